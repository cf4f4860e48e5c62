// The three chain lists: their rebuild and status lines, the article summary,
// and what clicks, the right mouse button and the pearl list's focus do.

#include "ui/FormMain.h"

#include "chain/MASCitationChain.h"
#include "ui/BusyPointer.h"
#include "ui/ChainListsPanel.h"
#include "ui/DetailListView.h"
#include "ui/LinkedPearls.h"
#include "ui/SummaryPane.h"
#include "ui/WindowCommands.h"
#include "ui/network/NetworkPanel.h"

#include <QAction>
#include <QScopedValueRollback>
#include <QTabWidget>

ChainListModel &FormMain::rows(ChainListKind kind) const
{
    return m_lists->rows(kind);
}

DetailListView *FormMain::list(ChainListKind kind) const
{
    return m_lists->list(kind);
}

void FormMain::RefreshChainLists()
{
    m_lists->rebuild(*m_chain);
    m_network->chainChanged();
    m_unsaved = true;
}

void FormMain::SetItemGreyed(ListViewModel &list, int row, bool greyed)
{
    list.setGreyed(row, greyed);
}

void FormMain::SetItemBold(ListViewModel &list, int row, bool bold)
{
    list.setBold(row, bold);
}

void FormMain::ShowArticleSummary(qint32 index)
{
    m_summary->showArticle(m_chain->GetRecord(index));
    m_network->setSelectedArticle(m_selectedIndex);
    setCaption(windowCaption());
    m_commands->mRemovePearl()->setVisible(true);
    m_commands->mDeleteArticle()->setVisible(true);
    m_commands->mDeleteArticle()->setEnabled(true);
    m_ssTab1->setCurrentWidget(m_summary);

    // The commands act on the selection, which need not be the article shown.
    const ArticleRecord selected = m_chain->GetRecord(m_selectedIndex);
    m_commands->mAddPearl()->setEnabled(!selected.IsPearl);
    m_commands->mRemovePearl()->setEnabled(selected.IsPearl);
}

// Bolds the rows whose chain index `linked` accepts and clears the others,
// then redraws the list once.
template<typename LinkedTo>
void FormMain::markRows(ChainListModel &rows, LinkedTo linked)
{
    rows.beginBoldBatch();
    const int count = rows.rowCount();
    for (int row = 0; row < count; ++row)
        SetItemBold(rows, row, linked(rows.chainIndexAt(row)));
    rows.endBoldBatch();
}

void FormMain::chainListRowClicked(ChainListKind kind, int row)
{
    switch (kind) {
    case ChainListKind::Cited:
        CitedList_ItemClick(row);
        break;
    case ChainListKind::Pearl:
        PearlList_ItemClick(row);
        break;
    case ChainListKind::Citing:
        CitingList_ItemClick(row);
        break;
    }
}

void FormMain::PearlList_ItemClick(int row)
{
    if (m_inListClick)
        return;
    const QScopedValueRollback guard(m_inListClick, true);

    m_selectedIndex = rows(ChainListKind::Pearl).chainIndexAt(row);
    ShowArticleSummary(m_selectedIndex);

    const QString entry = PearlLink::entryFor(m_selectedIndex);
    markRows(rows(ChainListKind::Cited),
             [&](qint32 index) { return m_chain->GetRecord(index).CitedByPearls.PearlIndexes.contains(entry); });
    markRows(rows(ChainListKind::Citing),
             [&](qint32 index) { return m_chain->GetRecord(index).CitesPearls.PearlIndexes.contains(entry); });
}

void FormMain::CitedList_ItemClick(int row)
{
    articleItemClick(ChainListKind::Cited, row);
}

void FormMain::CitingList_ItemClick(int row)
{
    articleItemClick(ChainListKind::Citing, row);
}

// A click on a cited or citing article: select and show it, fetch what is
// missing of it, and bold the pearls it is linked to in its list's direction.
void FormMain::articleItemClick(ChainListKind kind, int row)
{
    // The lookup below lets events through; a second click meanwhile would
    // work on rows that are about to be rebuilt.
    if (m_inListClick)
        return;
    const QScopedValueRollback guard(m_inListClick, true);

    m_selectedIndex = rows(kind).chainIndexAt(row);
    ShowArticleSummary(m_selectedIndex);

    if (m_chain->GetRecord(m_selectedIndex).PK.isEmpty())
        lookUpMissingFields();

    const ArticleRecord record = m_chain->GetRecord(m_selectedIndex);
    const LinkedPearls linked(kind == ChainListKind::Citing ? record.CitesPearls.PearlIndexes
                                                            : record.CitedByPearls.PearlIndexes);
    markRows(rows(ChainListKind::Pearl), [&](qint32 pearl) { return linked.contains(pearl); });
}

void FormMain::lookUpMissingFields()
{
    {
        const BusyPointer busy;
        m_summary->setLookingUp(true);
        processPendingEvents();

        m_chain->FindPK(m_selectedIndex, true, false);

        ShowArticleSummary(m_selectedIndex);
        RefreshChainLists();
    }
    m_summary->setLookingUp(false);
}

void FormMain::ChainList_MouseUp(ChainListKind kind, Qt::MouseButton button, const QPoint &globalPos)
{
    if (button != Qt::RightButton)
        return;
    if (kind == ChainListKind::Pearl) {
        // A pearl is already in the Pearl List.
        m_commands->mAddPearl()->setVisible(false);
        popUpArticleMenu(globalPos);
        m_commands->mAddPearl()->setVisible(true);
    } else {
        popUpArticleMenu(globalPos);
    }
}

void FormMain::popUpArticleMenu(const QPoint &globalPos)
{
    m_desktop->popUpMenu(*m_commands->mArticle(), globalPos);
}

void FormMain::PearlList_LostFocus(Qt::FocusReason reason)
{
    // A pop-up menu or another application taking the focus for a moment is
    // not the user leaving the list.
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
        return;
    markRows(rows(ChainListKind::Cited), [](qint32) { return false; });
    markRows(rows(ChainListKind::Citing), [](qint32) { return false; });
}
