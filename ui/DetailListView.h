#pragma once

#include <QList>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QTableView>

class ListSortProxy;
class ListViewModel;

// A list view in detail view: column headers, one line per row, sorted as
// text by the column last chosen with a header click (ListSortProxy's rule).
// Signals speak in rows of the ListViewModel, never in sorted positions.
//
// A table view without grid and row headers rather than a tree view: its
// cost of a reset or a change of all rows' marks does not grow with the
// number of rows, only with the rows on screen.
class DetailListView : public QTableView
{
    Q_OBJECT

public:
    explicit DetailListView(ListViewModel *rows, QWidget *parent = nullptr);

    ListViewModel *rows() const { return m_rows; }
    ListSortProxy *sortProxy() const { return m_proxy; }
    QHeaderView *header() const { return horizontalHeader(); }

    // Sets the columns' titles and widths in pixels; all rows go.
    void setColumns(const QStringList &titles, const QList<int> &widths);

    // Sorts as header clicks would leave it.
    void setSort(int sortKey, int sortOrder);

    // The model row behind a view index, -1 for none.
    int rowAt(const QModelIndex &viewIndex) const;
    // The model row shown at a point of the viewport, -1 for none.
    int rowAtPoint(const QPoint &viewportPos) const;
    // The view index showing a model row's column.
    QModelIndex viewIndex(int row, int column = 0) const;

    // Whether a cell's text does not fit its column (or holds a line break),
    // so that only part of it shows; such a cell shows its whole text as a
    // tooltip.
    bool isCellCut(const QModelIndex &viewIndex) const;

    // The width in pixels a column needs to show `text` whole in its cells
    // and `title` whole in its header.
    int columnWidthFor(const QString &text, const QString &title) const;

    // Whether a right-button press moves the selection to the row under the
    // mouse. Off for the chain lists: their commands act on the row last
    // clicked with the left button, which must stay the highlighted one.
    void setRightPressSelects(bool selects) { m_rightPressSelects = selects; }

Q_SIGNALS:
    // A left click on a row, or the keyboard moving the highlight onto one
    // (arrows, Page Up/Down, Home, End, typing): either way the highlighted
    // row is the one the window's commands act on.
    void rowClicked(int row);
    void headerClicked(int column); // 1 for the first column, after re-sorting
    void mouseButtonReleased(Qt::MouseButton button, const QPoint &globalPos);
    // Enter or Return on the highlighted row.
    void rowActivated(int row);
    void focusLost(Qt::FocusReason reason);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void changeEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void onSectionClicked(int logicalIndex);
    void setRowHeightFromFont();
    int cellTextMargin() const;

    ListViewModel *m_rows;
    ListSortProxy *m_proxy;
    bool m_rightPressSelects = false;
    QPersistentModelIndex m_pressedRow;
};
