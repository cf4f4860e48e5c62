#pragma once

#include "chain/ArticleRecord.h"

#include <QList>
#include <QWidget>
#include <array>

class DetailListView;
class NoticePanel;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TextListModel;
class UserInteraction;

// The "Search" tab, a session's cold start: the five topic search fields,
// the Search button, the search result list and the notice shown while a
// search runs. The window decides when a search may run (searchRequested)
// and what the list's clicks do; the tab runs the search and fills the list.
class SearchTab : public QWidget
{
    Q_OBJECT

public:
    // Columns of the result list that the commands read (0 is "Rel").
    static constexpr int kTitleColumn = 4;
    static constexpr int kPKColumn = 6;
    static constexpr int kDOIColumn = 7;
    static constexpr int kAbstractColumn = 8;

    explicit SearchTab(QWidget *parent = nullptr);

    DetailListView *resultList() const { return m_searchResult; }
    TextListModel &resultRows() const { return *m_searchResultRows; }

    // Sets the nine columns; their widths are points, since the list sits
    // outside the window's scaling, and the narrow ones are at least as wide
    // as their usual contents.
    void setUpColumns();

    // Runs the search with the fields' values: progress in the caption of
    // `window`, the notice shown and the list disabled meanwhile. A failed
    // request leaves the rows as they were. The rows end sorted by "Rel".
    void runSearch(UserInteraction &window, const QString &applicationID);

    // The decoded record behind a row of the result list.
    ArticleRecord resultRecord(int row) const { return m_resultRecords.value(row); }

    // The selected row of the result list, -1 for none.
    int selectedRow() const;
    QString cellText(int row, int column) const;

    void setSearchEnabled(bool enabled);

    // The keyboard focus to the free-text field, where a cold start begins.
    void focusTextField();

Q_SIGNALS:
    // The Search button, or Enter in one of the fields (after the focus has
    // moved to the button).
    void searchRequested();

private:
    QFrame *m_frame2 = nullptr;
    std::array<QLineEdit *, 5> m_asqField{}; // free text, title words, author, first year, last year
    QPushButton *m_search = nullptr;
    TextListModel *m_searchResultRows = nullptr;
    DetailListView *m_searchResult = nullptr;
    NoticePanel *m_searching = nullptr;
    QList<ArticleRecord> m_resultRecords; // row k-1 is result k
    bool m_searchHadFocus = false;
};
