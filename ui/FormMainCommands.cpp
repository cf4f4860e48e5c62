// The Session and Article menu commands, the chain's progress events while a
// pearl is added, and the question asked before the window closes.

#include "ui/FormMain.h"

#include "chain/MASCitationChain.h"
#include "service/ServiceSettings.h"
#include "ui/ArticleLink.h"
#include "ui/BusyPointer.h"
#include "ui/FormNewSession.h"
#include "ui/ChainListsPanel.h"
#include "ui/DetailListView.h"
#include "ui/SettingsDialog.h"
#include "ui/SearchTab.h"
#include "ui/SummaryPane.h"
#include "ui/WindowCommands.h"
#include "ui/WindowOperationGuard.h"

#include <QAction>
#include <QUrl>

using namespace Qt::StringLiterals;

// Turns the Session and Article menu commands into changes to the chain, then brings the lists,
// the summary and m_selectedIndex into line. That index is shared by the commands: a positive
// value is a chain article, 0 is none, and -1 stands for the row selected on the search tab.
// Commands that change the chain return at once while an operation runs. Adding a pearl is such an
// operation, and the Chain_ methods show its progress. A close asked for meanwhile is only noted
// by readyToUnload().
void FormMain::setOperationCommandsEnabled(bool enabled)
{
    m_commands->setOperationCommandsEnabled(enabled);
    m_searchTab->setSearchEnabled(enabled);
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
    // The emptied lists stay disabled until a pearl is added, a Pearl List is loaded or a session
    // is opened.
    setChainListsEnabled(false);
    // Set before ShowArticleSummary(), which takes the state of the Add and Remove commands from
    // this index and would otherwise look up an article of the erased chain.
    m_selectedIndex = 0;
    RefreshChainLists();
    ShowArticleSummary(0);
    // With no remembered name the next save asks for a file instead of writing over the previous
    // session's list.
    m_pearlListFileName.clear();
}

void FormMain::mEndSession_Click()
{
    // While an operation runs the close waits for its end, and so does the
    // dialog, which unloading closes with every other window.
    if (!operationRunning() && m_newSession)
        m_newSession->close();
    close();
}

void FormMain::mSettings_Click()
{
    if (operationRunning())
        return;
    SettingsDialog dialog(this);
    if (m_chain->Count() > 0)
        dialog.setArticlesFrom(ServiceSettings::dataSourceName());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The window hands its own copy to each search, so both that copy and the chain's have to be
    // renewed.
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
    // Declared first and so destroyed last: the pointer is restored before the operation ends and
    // a postponed close is carried out.
    const WindowOperationGuard operation(*this);
    const BusyPointer busy;
    setChainListsEnabled(false);

    // The add lets events through, and a right click on the search list sets
    // the selection meanwhile; the add's own index is what it ends with.
    qint32 index = m_selectedIndex;
    const bool added = m_chain->AddPearl(index, m_summary->shownPK(), m_summary->shownClusterID(), m_maxCiting, *this);
    m_selectedIndex = index;

    setChainListsEnabled(true);
    if (added) {
        ShowArticleSummary(m_selectedIndex);
        list(ChainListKind::Pearl)->setFocus();
    }
}

void FormMain::mRemovePearl_Click()
{
    if (operationRunning() || !m_chain->GetRecord(m_selectedIndex).IsPearl)
        return;
    m_chain->RemovePearl(m_selectedIndex);
    RefreshChainLists();
    m_selectedIndex = firstPearlIndex();
}

// Chain indexes run from 1 to IndexSize() inclusive, which leaves 0 free to mean that there is no
// pearl. With pearls at 3 and 5 the result is 3.
qint32 FormMain::firstPearlIndex() const
{
    const qint32 size = m_chain->IndexSize();
    for (qint32 index = 1; index <= size; ++index) {
        if (m_chain->GetRecord(index).IsPearl)
            return index;
    }
    return 0;
}

void FormMain::mDeleteArticle_Click()
{
    if (operationRunning() || !m_chain->SuppressDoc(m_selectedIndex, *this))
        return;
    m_deleted.append(m_selectedIndex);
    setUndoDeletes(m_deleted);
    m_selectedIndex = 1;
    RefreshChainLists();
    ShowArticleSummary(m_selectedIndex);
}

void FormMain::undo_Click()
{
    if (operationRunning() || m_deleted.isEmpty())
        return;
    // Deletes are undone last first: after deleting 4 and then 7, the first undo restores 7 and
    // the next 4. The entry is dropped even if the chain refuses it, so the next undo moves on to
    // an earlier one.
    const qint32 restored = m_deleted.takeLast();
    setUndoDeletes(m_deleted);
    if (!m_chain->restoreSuppressed(restored))
        return;
    RefreshChainLists();
}

// Takes the list by value, so a caller may pass m_deleted itself: the copy is moved back, and the
// Undo command is enabled only while something is left to undo.
void FormMain::setUndoDeletes(QList<qint32> deleted)
{
    m_deleted = std::move(deleted);
    m_commands->undo()->setEnabled(!m_deleted.isEmpty());
}

void FormMain::mGoToSource_Click()
{
    OpenArticleLink(m_selectedIndex, ArticleLink::kSourceMode);
}

void FormMain::mGetPrePrint_Click()
{
    OpenArticleLink(m_selectedIndex, ArticleLink::kArchivedVersionMode);
}

void FormMain::OpenArticleLink(qint32 index, qint32 mode)
{
    const QString doiResolver = ServiceSettings::doiResolverURL();
    const QString scholar = ServiceSettings::googleScholarURL();
    QString link;
    // Both 0 and -1 lead to the row selected on the search tab; the mode counts only for chain
    // articles.
    if (index <= 0) {
        const int row = m_searchTab->selectedRow();
        if (row < 0)
            return;
        link = ArticleLink::forSearchRow(m_searchTab->cellText(row, SearchTab::kDOIColumn),
                                         m_searchTab->cellText(row, SearchTab::kTitleColumn), doiResolver, scholar);
    } else {
        link = ArticleLink::forArticle(m_chain->GetRecord(index), mode, doiResolver, scholar);
    }
    if (link.isEmpty())
        return;

    const ArticleLink::Checked checked = ArticleLink::check(link);
    if (!checked.accepted()) {
        showMessage(ArticleLink::refusalMessage(link, checked.refusal), applicationTitle(), Icon::Warning,
                    Buttons::Ok);
        return;
    }
    // Opens the URL that the check produced, not the link text it was given.
    m_desktop->openUrl(checked.url);
}

void FormMain::cancelOperation()
{
    m_chain->requestCancel();
}

void FormMain::setChainListsEnabled(bool enabled)
{
    m_lists->setListsEnabled(enabled);
}

void FormMain::Chain_PearlAdded()
{
    RefreshChainLists();
    m_lists->setRetrievingCitedShown(true);
    // Lets the new pearl and the notice be painted before the chain goes on. It also lets clicks
    // through, which is one reason the commands test operationRunning().
    processPendingEvents();
}

void FormMain::Chain_CitedAdded()
{
    RefreshChainLists();
    m_lists->setRetrievingCitedShown(false);
    m_lists->setRetrievingCitingShown(true);
}

void FormMain::Chain_CitingAdded()
{
    RefreshChainLists();
    m_lists->setRetrievingCitingShown(false);
}

bool FormMain::readyToUnload()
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
    // Set before the question, because the message box lets events through and a second close
    // would otherwise ask again.
    m_unloadState = UnloadState::Asking;
    queryUnload();
    m_unloadState = UnloadState::Unloaded;
    return true;
}

// The answer decides only whether the pearls are saved; readyToUnload() goes on with the close
// either way.
void FormMain::queryUnload()
{
    if (!m_unsaved)
        return;
    if (showMessage(u"Save Bibliography before closing?"_s, applicationTitle(), Icon::None, Buttons::YesNo)
        == Answer::Yes)
        mExportRIS_Click();
}
