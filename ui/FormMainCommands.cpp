// The Session and Article menu commands, the chain's progress events while a
// pearl is added, and the question asked before the window closes.

#include "ui/FormMain.h"

#include "chain/MASCitationChain.h"
#include "ui/WindowOperationGuard.h"

#include <QAction>
#include <QActionGroup>
#include <QDesktopServices>
#include <QMenu>
#include <QPushButton>
#include <QUrl>

void FormMain::BuildSessionCommands()
{
    mSettings = new QAction(QStringLiteral("Settings..."), this);
    mSettings->setObjectName(QStringLiteral("mSettings"));
    connect(mSettings, &QAction::triggered, this, &FormMain::mSettings_Click);
    mSession->insertAction(mEndSession, mSettings);
    mSession->insertSeparator(mEndSession);

    // The commands that start a chain operation, a search or a file command.
    // In one group, so that disabling them for an operation leaves their own
    // enabled state alone: Qt keeps an action's last explicit setEnabled()
    // and shows it again once the group is enabled.
    m_operationCommands = new QActionGroup(this);
    m_operationCommands->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    for (QAction *command : {mNew, mImportRIS, mExportRIS, mExportRISAs, mSettings, mAddPearl, mRemovePearl,
                             mDeleteArticle})
        m_operationCommands->addAction(command);

    m_urlOpener = [](const QUrl &url) { QDesktopServices::openUrl(url); };
}

void FormMain::SetOperationCommandsEnabled(bool enabled)
{
    m_operationCommands->setEnabled(enabled);
    if (Search)
        Search->setEnabled(enabled);
}

void FormMain::setUrlOpener(UrlOpener opener)
{
    m_urlOpener = opener ? std::move(opener) : [](const QUrl &url) { QDesktopServices::openUrl(url); };
}

void FormMain::mNew_Click() {}
void FormMain::mEndSession_Click() {}
void FormMain::mSettings_Click() {}
void FormMain::mAddPearl_Click() {}
void FormMain::AddChainArticleAsPearl() {}
void FormMain::mRemovePearl_Click() {}
void FormMain::mGoToSource_Click() {}
void FormMain::mGetPrePrint_Click() {}
void FormMain::mDeleteArticle_Click() {}
void FormMain::OpenArticleLink(qint32, qint32) {}

void FormMain::Chain_PearlAdded() {}
void FormMain::Chain_CitedAdded() {}
void FormMain::Chain_CitingAdded() {}

bool FormMain::ReadyToUnload()
{
    switch (m_unloadState) {
    case UnloadState::Unloaded:
        return true;
    case UnloadState::Asking:
        // The close under way decides; this one adds nothing.
        return false;
    case UnloadState::Open:
        break;
    }
    if (operationRunning()) {
        // Carried out by the operation's guard once it has ended.
        m_closeRequested = true;
        return false;
    }
    m_unloadState = UnloadState::Asking;
    QueryUnload();
    m_unloadState = UnloadState::Unloaded;
    return true;
}

void FormMain::QueryUnload() {}
