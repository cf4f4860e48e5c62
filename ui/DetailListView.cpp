/*
 * Shows a ListViewModel's rows through a ListSortProxy and turns mouse, keyboard and header input
 * into signals. Input arrives at view indexes in sorted order; rowAt maps these back to model rows
 * before a signal carries them, and viewIndex maps the other way. A left press leaves its row in
 * m_pressedRow, which the matching release compares and clears. The text measurements share one
 * cell margin, so the cut-cell test behind the tooltips and the suggested column widths agree.
 */
#include "ui/DetailListView.h"

#include "ui/ListSortProxy.h"
#include "ui/ListViewModel.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QToolTip>
#include <QMouseEvent>

DetailListView::DetailListView(ListViewModel *rows, QWidget *parent)
    : QTableView(parent), m_rows(rows), m_proxy(new ListSortProxy(rows, this))
{
    setModel(m_proxy);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    // Fixed rows all take the header's default section size, so setRowHeightFromFont sets the
    // height of the whole list in one step.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setContextMenuPolicy(Qt::PreventContextMenu); // the window pops up its own menu on release
    setSortingEnabled(false);                     // the header rule below decides the order

    QHeaderView *head = header();
    head->setSectionsClickable(true);
    // No sort arrow: it would cover the titles of the narrow count columns.
    head->setSortIndicatorShown(false);
    head->setSectionsMovable(false);
    head->setStretchLastSection(false);
    head->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    head->setHighlightSections(false);
    connect(head, &QHeaderView::sectionClicked, this, &DetailListView::onSectionClicked);
    setRowHeightFromFont();
}

void DetailListView::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    // Row height is derived from the font and stored in the header, so it must be worked out again
    // when the font changes.
    if (event->type() == QEvent::FontChange)
        setRowHeightFromFont();
}

int DetailListView::cellTextMargin() const
{
    // What the item delegate leaves on either side of a cell's text.
    return style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
}

bool DetailListView::isCellCut(const QModelIndex &viewIndex) const
{
    if (!viewIndex.isValid())
        return false;
    const QString text = viewIndex.data(Qt::DisplayRole).toString();
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        return true;
    const QVariant cellFont = viewIndex.data(Qt::FontRole);
    // The cell's own font names only what differs from the list's (bold).
    const QFontMetrics metrics(cellFont.isValid() ? cellFont.value<QFont>().resolve(font()) : font());
    // The margin comes off both sides: with a margin of 3, a column of 64 leaves 58 pixels, so
    // text 58 wide fits and text 59 wide is cut.
    return metrics.horizontalAdvance(text) > columnWidth(viewIndex.column()) - 2 * cellTextMargin();
}

int DetailListView::columnWidthFor(const QString &text, const QString &title) const
{
    QFont boldFont = font();
    boldFont.setBold(true); // marked rows are bold
    // The extra pixel keeps the text clear of the limit in isCellCut: text 100 wide with a margin
    // of 3 asks for 107, which leaves 101.
    const int cell = QFontMetrics(boldFont).horizontalAdvance(text) + 2 * cellTextMargin() + 1;
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header());
    const int head = header()->fontMetrics().horizontalAdvance(title) + 2 * margin + 1;
    return qMax(cell, head);
}

bool DetailListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex under = indexAt(help->pos());
        // Over empty space the index is invalid and isCellCut answers false, so the event goes on
        // to the base class.
        if (isCellCut(under)) {
            QToolTip::showText(help->globalPos(), under.data(Qt::DisplayRole).toString(), viewport(),
                               visualRect(under));
            return true;
        }
    }
    return QTableView::viewportEvent(event);
}

void DetailListView::setRowHeightFromFont()
{
    // One line of text per row, as in a list view.
    verticalHeader()->setMinimumSectionSize(1);
    // A font 16 pixels high gives rows of 20.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
}

void DetailListView::setColumns(const QStringList &titles, const QList<int> &widths)
{
    m_rows->setColumns(titles);
    // The model must have its columns before the header can size them. The shorter list ends the
    // loop, so titles without a width keep the header's own size.
    for (int column = 0; column < widths.size() && column < titles.size(); ++column)
        header()->resizeSection(column, widths.at(column));
}

void DetailListView::setSort(int sortKey, int sortOrder)
{
    m_proxy->setSort(sortKey, sortOrder);
}

int DetailListView::rowAt(const QModelIndex &viewIndex) const
{
    // mapToSource accepts only the proxy's own indexes, so an index of another model, even of
    // m_rows, counts as no row.
    if (!viewIndex.isValid() || viewIndex.model() != m_proxy)
        return -1;
    return m_proxy->mapToSource(viewIndex).row();
}

int DetailListView::rowAtPoint(const QPoint &viewportPos) const
{
    return rowAt(indexAt(viewportPos));
}

QModelIndex DetailListView::viewIndex(int row, int column) const
{
    return m_proxy->mapFromSource(m_rows->index(row, column));
}

void DetailListView::mousePressEvent(QMouseEvent *event)
{
    // The base class would make the row under the mouse current, so the press ends here.
    if (event->button() == Qt::RightButton && !m_rightPressSelects) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        const int row = rowAtPoint(event->position().toPoint());
        // A persistent index follows its row if rows are inserted or removed before the release.
        // Column 0 stands for the whole row, so press and release may be in different columns.
        m_pressedRow = row >= 0 ? QPersistentModelIndex(m_rows->index(row, 0)) : QPersistentModelIndex();
    }
    QTableView::mousePressEvent(event);
}

void DetailListView::mouseReleaseEvent(QMouseEvent *event)
{
    const Qt::MouseButton button = event->button();
    const QPoint globalPos = event->globalPosition().toPoint();
    // The base class did not see this button's press, so it does not get the release either.
    if (button == Qt::RightButton && !m_rightPressSelects) {
        event->accept();
        Q_EMIT mouseButtonReleased(button, globalPos);
        return;
    }
    int clickedRow = -1;
    if (button == Qt::LeftButton) {
        const int row = rowAtPoint(event->position().toPoint());
        // Pressing on row 3 and releasing on row 5 is no click.
        if (row >= 0 && m_pressedRow.isValid() && m_pressedRow.row() == row)
            clickedRow = row;
        m_pressedRow = QPersistentModelIndex();
    }
    // The base class is done with its indexes before a click handler may
    // rebuild the rows.
    QTableView::mouseReleaseEvent(event);
    if (clickedRow >= 0)
        Q_EMIT rowClicked(clickedRow);
    // Sent after rowClicked, so a listener to both handles the click first.
    Q_EMIT mouseButtonReleased(button, globalPos);
}

void DetailListView::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // Without a current row the key falls through to the base class.
        const int row = rowAt(currentIndex());
        if (row >= 0) {
            event->accept();
            Q_EMIT rowActivated(row);
            return;
        }
    }
    // Comparing the rows around the base call catches whichever key moved the highlight. Going
    // from row 4 to row 7 reports 7; moving sideways within a row reports nothing.
    const int before = rowAt(currentIndex());
    QTableView::keyPressEvent(event);
    const int after = rowAt(currentIndex());
    if (after >= 0 && after != before)
        Q_EMIT rowClicked(after);
}

QModelIndex DetailListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // As in a list, Home and End go to the first and the last row; a table
    // would go to the ends of the current row.
    const int shownRows = model()->rowCount();
    // These are positions in the sorted order: with 20 rows shown, End goes to position 19. The
    // column is kept, or is 0 when nothing is current.
    if ((action == MoveHome || action == MoveEnd) && shownRows > 0)
        return model()->index(action == MoveHome ? 0 : shownRows - 1, qMax(0, currentIndex().column()));
    return QTableView::moveCursor(action, modifiers);
}

void DetailListView::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    Q_EMIT focusLost(event->reason());
}

void DetailListView::onSectionClicked(int logicalIndex)
{
    // The header counts sections from 0, the proxy and the signal from 1, so section 0 goes out as
    // column 1.
    m_proxy->columnClick(logicalIndex + 1);
    Q_EMIT headerClicked(logicalIndex + 1);
}
