#pragma once

#include "ui/ChainListModel.h"

#include <QWidget>
#include <array>

class DetailListView;
class MASCitationChain;
class NoticePanel;
class QLabel;

// The top of the main window: the three chain lists side by side (articles
// cited by pearls, the pearls, articles citing pearls), the status line
// under each, and the notices shown over the outer lists while a pearl's
// references and citing articles arrive. Places are those of the window's
// client area, which the panel covers from its top-left corner.
//
// The panel knows rows, not commands: it reports clicks, right-button
// releases and the pearl list's loss of focus, and the window decides.
class ChainListsPanel : public QWidget
{
    Q_OBJECT

public:
    explicit ChainListsPanel(QWidget *parent = nullptr);

    ChainListModel &rows(ChainListKind kind) const { return *m_rows[index(kind)]; }
    DetailListView *list(ChainListKind kind) const { return m_lists[index(kind)]; }

    // Sets the eight columns of each list, with these widths in pixels. The
    // cited and citing lists start sorted by their link count, descending.
    void setUpColumns(const QList<int> &widths);

    // Rebuilds the rows of the three lists from the chain in ascending chain
    // index and writes the status lines from the new row counts.
    void rebuild(const MASCitationChain &chain);

    void setListsEnabled(bool enabled);

    // The notices "Retrieving cited articles..." and "Retrieving citing articles...".
    void setRetrievingCitedShown(bool shown);
    void setRetrievingCitingShown(bool shown);

Q_SIGNALS:
    // A row click, or a keyboard move of the highlight onto a row.
    void rowClicked(ChainListKind kind, int row);
    void mouseButtonReleased(ChainListKind kind, Qt::MouseButton button, const QPoint &globalPos);
    void pearlListLostFocus(Qt::FocusReason reason);
    // The Cancel button of a notice: the pearl being added should stop.
    void cancelRequested();

private:
    static constexpr int index(ChainListKind kind) { return int(kind); }

    std::array<ChainListModel *, 3> m_rows{};
    std::array<DetailListView *, 3> m_lists{};
    std::array<QLabel *, 3> m_status{};
    NoticePanel *m_retrievingCited = nullptr;
    NoticePanel *m_retrievingCiting = nullptr;
};
