// The Session and Article menu commands, the chain's progress events while a
// pearl is added, and the question asked before the window closes.

#include "ui/FormMain.h"

#include "chain/MASCitationChain.h"
#include "service/ServiceSettings.h"
#include "ui/ArticleLink.h"
#include "ui/BusyPointer.h"
#include "ui/DetailListView.h"
#include "ui/FormNewSession.h"
#include "ui/NoticePanel.h"
#include "ui/SettingsDialog.h"
#include "ui/TextListModel.h"
#include "ui/WindowOperationGuard.h"

#include <QAction>
#include <QActionGroup>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QUrl>

using namespace Qt::StringLiterals;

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

    setUrlOpener(nullptr);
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

void FormMain::mNew_Click()
{
    if (operationRunning())
        return;
    if (showMessage(u"This action will erase the current session. Proceed?"_s, u"Start New Session"_s, Icon::None,
                    Buttons::YesNo)
        != Answer::Yes)
        return;
    // Refused only while the chain is busy, which the disabled command rules out.
    if (!m_chain->Clear())
        return;
    setChainListsEnabled(false);
    m_selectedIndex = 0;
    RefreshChainLists();
    ShowArticleSummary(0);
    m_pearlListFileName.clear();
}

void FormMain::mEndSession_Click()
{
    // While an operation runs the close waits for its end, and so does the
    // dialog, which unloading closes with every other window.
    if (!operationRunning() && NewSession)
        NewSession->close();
    close();
}

void FormMain::mSettings_Click()
{
    if (operationRunning())
        return;
    SettingsDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_applicationID = ServiceSettings::applicationID();
    m_chain->setApplicationID(m_applicationID);
}

void FormMain::mAddPearl_Click()
{
    if (operationRunning())
        return;
    if (m_selectedIndex == -1)
        AddSearchResultAsPearl();
    else
        AddChainArticleAsPearl();
}

void FormMain::AddChainArticleAsPearl()
{
    const WindowOperationGuard operation(*this);
    const BusyPointer busy;
    setChainListsEnabled(false);

    // The add lets events through, and a right click on the search list sets
    // the selection meanwhile; the add's own index is what it ends with.
    qint32 index = m_selectedIndex;
    const bool added = m_chain->AddPearl(index, IDNum[0]->text(), IDNum[1]->text(), m_maxCiting, *this);
    m_selectedIndex = index;

    setChainListsEnabled(true);
    if (added) {
        ShowArticleSummary(m_selectedIndex);
        PearlList->setFocus();
    }
}

void FormMain::mRemovePearl_Click()
{
    if (operationRunning() || !m_chain->GetRecord(m_selectedIndex).IsPearl)
        return;
    m_chain->RemovePearl(m_selectedIndex);
    RefreshChainLists();

    m_selectedIndex = 0;
    const qint32 size = m_chain->IndexSize();
    for (qint32 index = 1; index <= size; ++index) {
        if (m_chain->GetRecord(index).IsPearl) {
            m_selectedIndex = index;
            break;
        }
    }
}

void FormMain::mDeleteArticle_Click()
{
    if (operationRunning() || !m_chain->SuppressDoc(m_selectedIndex, *this))
        return;
    m_selectedIndex = 1;
    RefreshChainLists();
    ShowArticleSummary(m_selectedIndex);
}

void FormMain::mGoToSource_Click()
{
    OpenArticleLink(m_selectedIndex, ArticleLink::SourceMode);
}

void FormMain::mGetPrePrint_Click()
{
    OpenArticleLink(m_selectedIndex, ArticleLink::ArchivedVersionMode);
}

void FormMain::OpenArticleLink(qint32 index, qint32 mode)
{
    const QString doiResolver = ServiceSettings::doiResolverURL();
    const QString scholar = ServiceSettings::googleScholarURL();
    QString link;
    if (index <= 0) {
        const int row = SelectedSearchRow();
        if (row < 0)
            return;
        link = ArticleLink::ForSearchRow(SearchResultRows->cellText(row, SearchDOIColumn),
                                         SearchResultRows->cellText(row, SearchTitleColumn), doiResolver, scholar);
    } else {
        link = ArticleLink::ForArticle(m_chain->GetRecord(index), mode, doiResolver, scholar);
    }
    if (link.isEmpty())
        return;

    const ArticleLink::Checked checked = ArticleLink::Check(link);
    if (!checked.accepted()) {
        showMessage(ArticleLink::RefusalMessage(link, checked.refusal), applicationTitle(), Icon::Warning,
                    Buttons::Ok);
        return;
    }
    m_urlOpener(checked.url);
}

void FormMain::setChainListsEnabled(bool enabled)
{
    for (DetailListView *list : {CitedList, PearlList, CitingList})
        list->setEnabled(enabled);
}

void FormMain::Chain_PearlAdded()
{
    RefreshChainLists();
    MessageFrame[2]->show();
    processPendingEvents();
}

void FormMain::Chain_CitedAdded()
{
    RefreshChainLists();
    MessageFrame[2]->hide();
    MessageFrame[3]->show();
}

void FormMain::Chain_CitingAdded()
{
    RefreshChainLists();
    MessageFrame[3]->hide();
}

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

void FormMain::QueryUnload()
{
    if (!m_unsaved)
        return;
    if (showMessage(u"Save Bibliography before closing?"_s, applicationTitle(), Icon::None, Buttons::YesNo)
        == Answer::Yes)
        mExportRIS_Click();
}
