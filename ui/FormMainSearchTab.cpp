// What the "Search" tab's button and result list do in the window: a search
// runs as an operation, a click enables "Add to Pearl", the right button pops
// up the Article menu for the selected result, which it can add as a pearl.

#include "ui/FormMain.h"

#include "chain/MASCitationChain.h"
#include "ui/BusyPointer.h"
#include "ui/ChainListsPanel.h"
#include "ui/DetailListView.h"
#include "ui/SearchTab.h"
#include "ui/TextListModel.h"
#include "ui/WindowCommands.h"
#include "ui/WindowOperationGuard.h"

#include <QAction>

using namespace Qt::StringLiterals;

void FormMain::runSearch()
{
    if (operationRunning())
        return;
    {
        const WindowOperationGuard operation(*this);
        m_searchTab->runSearch(*this, m_applicationID);
    }
}

void FormMain::SearchResult_ItemClick(int row)
{
    m_searchTab->resultList()->setToolTip(m_searchTab->cellText(row, SearchTab::kAbstractColumn));
    m_commands->mAddPearl()->setEnabled(true);
}

void FormMain::SearchResult_MouseUp(Qt::MouseButton button, const QPoint &globalPos)
{
    m_commands->mDeleteArticle()->setVisible(false);
    m_commands->mRemovePearl()->setVisible(false);
    m_commands->mGetPrePrint()->setVisible(false);
    if (button == Qt::RightButton) {
        // The right press has selected the row under the mouse, which is the
        // row the pop-up's commands act on: it counts as a click on it.
        const int row = m_searchTab->selectedRow();
        if (row >= 0)
            SearchResult_ItemClick(row);
        m_selectedIndex = -1;
        popUpArticleMenu(globalPos);
    }
    m_commands->mGetPrePrint()->setVisible(true);
}

void FormMain::searchResultActivated(int row)
{
    if (operationRunning())
        return;
    // As a right click on the row followed by "Add to Pearl".
    SearchResult_ItemClick(row);
    m_selectedIndex = -1;
    AddSearchResultAsPearl();
}

void FormMain::AddSearchResultAsPearl()
{
    if (m_searchTab->resultRows().rowCount() == 0)
        return;
    const int row = m_searchTab->selectedRow();
    if (row < 0)
        return;

    const WindowOperationGuard operation(*this);
    bool added = false;
    {
        const BusyPointer busy;
        // The chain lists would let a click select, and look up, an article
        // while the add runs; they stay as they were when the add fails.
        const std::array<bool, 3> listsEnabled = {list(ChainListKind::Cited)->isEnabled(),
                                                  list(ChainListKind::Pearl)->isEnabled(),
                                                  list(ChainListKind::Citing)->isEnabled()};
        setChainListsEnabled(false);

        qint32 index = 0;
        added = m_chain->AddPearl(index, m_searchTab->cellText(row, SearchTab::kPKColumn), QString(), m_maxCiting,
                                  *this);
        if (added) {
            m_selectedIndex = index;
            RefreshChainLists();
            ShowArticleSummary(m_selectedIndex);
            setChainListsEnabled(true);
            list(ChainListKind::Pearl)->setFocus();
        } else {
            list(ChainListKind::Cited)->setEnabled(listsEnabled[0]);
            list(ChainListKind::Pearl)->setEnabled(listsEnabled[1]);
            list(ChainListKind::Citing)->setEnabled(listsEnabled[2]);
        }
    }
    if (!added)
        showMessage(u"Error adding search result"_s, applicationTitle(), Icon::Information, Buttons::Ok);
    setCaption(windowCaption());
}
