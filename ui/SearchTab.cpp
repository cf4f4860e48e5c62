/*
 * Lays out the search form and its result list, and runs a search when the owner asks for one. The
 * button and Enter in a field only emit searchRequested; the owner decides and calls runSearch.
 * That reads the fields, asks ResultSet and, on success, replaces the list's rows and
 * m_resultRecords together, so one row number serves both. setUpColumns has to come before the
 * first search.
 */
#include "ui/SearchTab.h"

#include "chain/ArticleRecord.h"
#include "chain/UserInteraction.h"
#include "service/ResultSet.h"
#include "ui/BusyPointer.h"
#include "ui/CellFormat.h"
#include "ui/ControlLook.h"
#include "ui/DetailListView.h"
#include "ui/FormMain.h"
#include "ui/ListRows.h"
#include "ui/NoticePanel.h"
#include "ui/SearchYear.h"
#include "ui/TextListModel.h"

#include <QFrame>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

using namespace Qt::StringLiterals;
using ControlLook::namedFont;
using ControlLook::setBackground;

namespace {

// The service is asked for this many results, and no more are shown.
constexpr qint32 kSearchResults = 100;

QLabel *makeFieldLabel(const QString &text, const char *name, const QRect &place, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    label->setFont(namedFont("Arial", 9.75));
    return label;
}

QLineEdit *makeField(int number, const QRect &place, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(u"ASQField%1"_s.arg(number));
    field->setGeometry(place);
    field->setFont(namedFont("MS Sans Serif", 8.25));
    setBackground(field, QPalette::Base, QColor(255, 224, 192));
    return field;
}

} // namespace

SearchTab::SearchTab(QWidget *parent) : QWidget(parent)
{
    m_frame2 = new QFrame(this);
    m_frame2->setObjectName(u"Frame2"_s);
    m_frame2->setFrameShape(QFrame::NoFrame);
    setBackground(m_frame2, QPalette::Window, QColor(192, 192, 192));
    // The layout only stretches the frame. Everything inside the frame sits at fixed pixel
    // positions, so a new control there needs free coordinates.
    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(4, 4, 4, 4);
    pageLayout->addWidget(m_frame2);

    m_searchResultRows = new TextListModel(this);
    m_searchResult = new DetailListView(m_searchResultRows, m_frame2);
    m_searchResult->setObjectName(u"SearchResult"_s);
    m_searchResult->setGeometry(288, 8, 713, 313);
    // A right click selects the row under the mouse: the pop-up's commands
    // act on the selected search row.
    m_searchResult->setRightPressSelects(true);

    makeFieldLabel(u"Text"_s, "Label3", {24, 64, 25, 25}, m_frame2);
    m_asqField[0] = makeField(0, {56, 56, 201, 25}, m_frame2);
    makeFieldLabel(u"Title"_s, "Label4", {16, 96, 33, 25}, m_frame2);
    m_asqField[1] = makeField(1, {56, 88, 201, 25}, m_frame2);
    makeFieldLabel(u"Author"_s, "Label5", {8, 128, 41, 25}, m_frame2);
    m_asqField[2] = makeField(2, {56, 120, 201, 25}, m_frame2);
    makeFieldLabel(u"Year(s)"_s, "Label6", {8, 160, 41, 25}, m_frame2);
    m_asqField[3] = makeField(3, {56, 152, 81, 25}, m_frame2);
    makeFieldLabel(u"To"_s, "Label7", {144, 160, 17, 17}, m_frame2);
    m_asqField[4] = makeField(4, {176, 152, 81, 25}, m_frame2);

    m_search = new QPushButton(u"Search"_s, m_frame2);
    m_search->setObjectName(u"Search"_s);
    m_search->setGeometry(56, 192, 201, 41);
    m_search->setFont(namedFont("Arial", 12));
    setBackground(m_search, QPalette::Button, QColor(224, 224, 224));

    m_searching = new NoticePanel(u"Searching for matching records..."_s, u"Label9"_s, m_frame2);
    m_searching->setObjectName(u"MessageFrame1"_s);
    m_searching->setGeometry(472, 80, 353, 49);
    // The notice shares the frame with the list and lies over it, from x 472 to 825 inside the
    // list's 288 to 1001. Raising it keeps it in front; it stays hidden until runSearch shows it.
    m_searching->raise();

    connect(m_search, &QPushButton::clicked, this, &SearchTab::searchRequested);
    for (QLineEdit *field : m_asqField) {
        // The focus moves before the signal goes out, so a handler that calls
        // setSearchEnabled(false) finds the button focused, and enabling it later gives the focus
        // back.
        connect(field, &QLineEdit::returnPressed, this, [this] {
            m_search->setFocus();
            Q_EMIT searchRequested();
        });
    }
    // The tab order follows the layout: the fields top to bottom, the
    // button, then the result list beside them.
    for (int i = 0; i + 1 < int(m_asqField.size()); ++i)
        setTabOrder(m_asqField[i], m_asqField[i + 1]);
    setTabOrder(m_asqField[4], m_search);
    setTabOrder(m_search, m_searchResult);

    // The last year follows the first while it is typed.
    connect(m_asqField[3], &QLineEdit::textChanged, m_asqField[4], &QLineEdit::setText);
}

void SearchTab::setUpColumns()
{
    // The narrow columns are widened to what they usually hold: three-digit
    // ranks, five-digit counts, four-digit years, nine-digit IDs.
    struct Column
    {
        QString title;
        int points;
        QString usual;
    };
    // The order fixes the column numbers: Title, PK, DOI and Abstract must stay at 4, 6, 7 and 8,
    // the constants in the class, and runSearch fills the others by plain index.
    const std::array<Column, 9> columns = {{{u"Rel"_s, 25, u"000"_s},
                                            {u"Cited"_s, 25, u"00000"_s},
                                            {u"Author"_s, 50, {}},
                                            {u"Year"_s, 25, u"0000"_s},
                                            {u"Title"_s, 150, {}},
                                            {u"Source"_s, 150, {}},
                                            {u"PK"_s, 25, u"000000000"_s},
                                            {u"DOI"_s, 25, {}},
                                            {u"Abstract"_s, 150, {}}}};
    const double pixelsPerPoint = m_searchResult->logicalDpiX() / 72.0;
    QStringList titles;
    QList<int> widths;
    for (const Column &column : columns) {
        titles.append(column.title);
        // A point is 1/72 inch: at 96 dots per inch 25 points become 33 pixels and 150 become 200.
        // A column without a usual text keeps this width; for the others it is the minimum.
        const int given = qRound(column.points * pixelsPerPoint);
        widths.append(column.usual.isEmpty() ? given
                                             : qMax(given, m_searchResult->columnWidthFor(column.usual, column.title)));
    }
    m_searchResult->setColumns(titles, widths);
}

// The caption, the disabled list and the notice are put back after the inner block, whether the
// request succeeded or not. An early return added inside the block would leave the list disabled
// and the notice showing.
void SearchTab::runSearch(UserInteraction &window, const QString &applicationID)
{
    {
        window.setCaption(u"Peforming Search..."_s);
        const BusyPointer busy;
        m_searchResult->setEnabled(false);
        m_searching->show();
        // Gives the caption and the notice a chance to be painted before the request starts;
        // otherwise they might appear only when the search is over.
        window.processPendingEvents();

        const QString fullText = m_asqField[0]->text();
        const QString title = m_asqField[1]->text();
        const QString author = m_asqField[2]->text();
        const qint16 yearStart = searchYear(m_asqField[3]->text());
        const qint16 yearEnd = searchYear(m_asqField[4]->text());

        ResultSet results(window);
        if (results.RequestMASSearch(applicationID, 1, kSearchResults, fullText, title, author, QString(), QString(),
                                     yearStart, yearEnd)) {
            const QList<ArticleRecord> records = results.DecodeResults();
            // An answer of 250 records is cut to 100, and one of 12 stays 12. An answer with no
            // records still replaces the rows and so empties the list.
            const int shown = int(qMin<qsizetype>(records.size(), kSearchResults));
            // The row width comes from the model's column count, and the loop writes cells 0 to 8,
            // so all nine columns must exist by now.
            ListRows rows(m_searchResultRows->columnCount());
            rows.reserve(shown);
            for (int k = 1; k <= shown; ++k) {
                const ArticleRecord &record = records.at(k - 1);
                const std::span<QString> cells = rows.appendRow();
                cells[0] = paddedNumber(k, 3);
                cells[1] = paddedNumber(record.CitationCount, 4);
                cells[2] = record.FirstAuthor;
                cells[3] = record.Year;
                cells[kTitleColumn] = record.Title;
                cells[5] = record.SourceName;
                cells[kPKColumn] = record.PK;
                cells[kDOIColumn] = record.DOI;
                cells[kAbstractColumn] = record.Abstract;
            }
            m_searchResultRows->replaceRows(std::move(rows));
            // Cut to the same length as the rows: the row ranked 1 is record 0, and no row is
            // without its record.
            m_resultRecords = records.mid(0, shown);
        }
    }
    window.setCaption(FormMain::windowCaption());
    m_searchResult->setEnabled(true);
    m_searching->hide();
    m_searchResult->setSort(0, 0);
}

int SearchTab::selectedRow() const
{
    const QModelIndexList selected = m_searchResult->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : m_searchResult->rowAt(selected.constFirst());
}

QString SearchTab::cellText(int row, int column) const
{
    return m_searchResultRows->cellText(row, column);
}

void SearchTab::focusTextField()
{
    m_asqField[0]->setFocus(Qt::OtherFocusReason);
}

// The flag carries the focus across a disabled spell. It is set only when the button held the
// focus at the moment of disabling, and enabling reads and clears it in one step, so a second
// enable does not take the focus again. Asking the window for its focus widget also works while
// another window is active, when hasFocus() would be false.
void SearchTab::setSearchEnabled(bool enabled)
{
    // Disabling the button takes the focus away from it; it gets it back.
    if (!enabled && m_search->window()->focusWidget() == m_search)
        m_searchHadFocus = true;
    m_search->setEnabled(enabled);
    if (enabled && std::exchange(m_searchHadFocus, false))
        m_search->setFocus();
}
