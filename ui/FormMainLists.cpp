// The three chain lists: their rebuild and status lines, the article summary,
// and what clicks, the right mouse button and the pearl list's focus do.

#include "ui/FormMain.h"

#include "chain/MASCitationChain.h"
#include "ui/ArticleSummary.h"
#include "ui/BusyPointer.h"
#include "ui/ChainListModel.h"
#include "ui/DetailListView.h"
#include "ui/LinkedPearls.h"
#include "ui/NoticePanel.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTabWidget>

void FormMain::RefreshChainLists()
{
    const std::array<ChainListModel *, 3> lists = {CitedRows, PearlRows, CitingRows};
    for (ChainListModel *rows : lists)
        rows->beginRebuild();

    // One pass in ascending chain index; an article may get a row in two or
    // three lists.
    const qint32 size = m_chain->IndexSize();
    for (qint32 i = 1; i <= size; ++i) {
        const ArticleRecord record = m_chain->GetRecord(i);
        for (ChainListModel *rows : lists)
            rows->appendIfListed(i, record);
    }

    for (ChainListModel *rows : lists)
        rows->endRebuild();

    CitedStatus->setText(QString::number(CitedRows->rowCount()) + QStringLiteral(" articles cited by pearl articles"));
    PearlStatus->setText(QString::number(PearlRows->rowCount()) + QStringLiteral(" items in the pearl list"));
    CitingStatus->setText(QString::number(CitingRows->rowCount())
                          + QStringLiteral(" articles citing pearl articles"));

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
    const ArticleRecord shown = m_chain->GetRecord(index);
    IDNum[0]->setText(shown.PK);
    IDNum[1]->setText(shown.ClusterID);
    MetaData->setPlainText(ArticleSummaryText(shown));
    setCaption(WindowCaption());
    mRemovePearl->setVisible(true);
    mDeleteArticle->setVisible(true);
    mDeleteArticle->setEnabled(true);
    SSTab1->setCurrentIndex(0);

    // The commands act on the selection, which need not be the article shown.
    const ArticleRecord selected = m_chain->GetRecord(m_selectedIndex);
    mAddPearl->setEnabled(!selected.IsPearl);
    mRemovePearl->setEnabled(selected.IsPearl);
}

// Bolds the rows whose chain index `linked` accepts and clears the others,
// then redraws the list once.
template<typename LinkedTo>
void FormMain::MarkRows(ChainListModel &rows, LinkedTo linked)
{
    rows.beginBoldBatch();
    const int count = rows.rowCount();
    for (int row = 0; row < count; ++row)
        SetItemBold(rows, row, linked(rows.chainIndexAt(row)));
    rows.endBoldBatch();
}

void FormMain::PearlList_ItemClick(int row)
{
    if (m_inListClick)
        return;
    const QScopedValueRollback guard(m_inListClick, true);

    m_selectedIndex = PearlRows->chainIndexAt(row);
    ShowArticleSummary(m_selectedIndex);

    const QString entry = PearlLink::entryFor(m_selectedIndex);
    MarkRows(*CitedRows, [&](qint32 index) { return m_chain->GetRecord(index).CitedByPearls.PearlIndexes.contains(entry); });
    MarkRows(*CitingRows, [&](qint32 index) { return m_chain->GetRecord(index).CitesPearls.PearlIndexes.contains(entry); });
}

void FormMain::CitedList_ItemClick(int row)
{
    ArticleItemClick(*CitedRows, row);
}

void FormMain::CitingList_ItemClick(int row)
{
    ArticleItemClick(*CitingRows, row);
}

// A click on a cited or citing article: select and show it, fetch what is
// missing of it, and bold the pearls it is linked to in its list's direction.
void FormMain::ArticleItemClick(const ChainListModel &rows, int row)
{
    // The lookup below lets events through; a second click meanwhile would
    // work on rows that are about to be rebuilt.
    if (m_inListClick)
        return;
    const QScopedValueRollback guard(m_inListClick, true);

    const ChainListKind kind = rows.kind();
    m_selectedIndex = rows.chainIndexAt(row);
    ShowArticleSummary(m_selectedIndex);

    if (m_chain->GetRecord(m_selectedIndex).PK.isEmpty())
        LookUpMissingFields();

    const ArticleRecord record = m_chain->GetRecord(m_selectedIndex);
    const LinkedPearls linked(kind == ChainListKind::Citing ? record.CitesPearls.PearlIndexes
                                                            : record.CitedByPearls.PearlIndexes);
    MarkRows(*PearlRows, [&](qint32 pearl) { return linked.contains(pearl); });
}

void FormMain::LookUpMissingFields()
{
    {
        const BusyPointer busy;
        MessageFrame[0]->show();
        MetaData->setEnabled(false);
        processPendingEvents();

        m_chain->FindPK(m_selectedIndex, true, false);

        ShowArticleSummary(m_selectedIndex);
        RefreshChainLists();
    }
    MessageFrame[0]->hide();
    MetaData->setEnabled(true);
}

void FormMain::ChainList_MouseUp(const DetailListView *list, Qt::MouseButton button, const QPoint &globalPos)
{
    if (button != Qt::RightButton)
        return;
    if (list == PearlList) {
        // A pearl is already in the Pearl List.
        mAddPearl->setVisible(false);
        PopupArticleMenu(globalPos);
        mAddPearl->setVisible(true);
    } else {
        PopupArticleMenu(globalPos);
    }
}

void FormMain::PopupArticleMenu(const QPoint &globalPos)
{
    m_popupRunner(mArticle, globalPos);
}

void FormMain::PearlList_LostFocus(Qt::FocusReason reason)
{
    // A pop-up menu or another application taking the focus for a moment is
    // not the user leaving the list.
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
        return;
    MarkRows(*CitedRows, [](qint32) { return false; });
    MarkRows(*CitingRows, [](qint32) { return false; });
}
