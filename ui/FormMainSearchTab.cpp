// The "Search" tab: the topic search controls on Frame2 and the search
// result list SearchResult (its columns are set up at start-up, its header
// clicks sort like the chain lists).

#include "ui/FormMain.h"

#include "chain/MASCitationChain.h"
#include "service/ResultSet.h"
#include "ui/BusyPointer.h"
#include "ui/CellFormat.h"
#include "ui/ControlLook.h"
#include "ui/DetailListView.h"
#include "ui/ListRows.h"
#include "ui/NoticePanel.h"
#include "ui/SearchYear.h"
#include "ui/TextListModel.h"
#include "ui/WindowOperationGuard.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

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

void FormMain::BuildSearchTab()
{
    Label3 = makeFieldLabel(u"Text"_s, "Label3", {24, 64, 25, 25}, Frame2);
    ASQField[0] = makeField(0, {56, 56, 201, 25}, Frame2);
    Label4 = makeFieldLabel(u"Title"_s, "Label4", {16, 96, 33, 25}, Frame2);
    ASQField[1] = makeField(1, {56, 88, 201, 25}, Frame2);
    Label5 = makeFieldLabel(u"Author"_s, "Label5", {8, 128, 41, 25}, Frame2);
    ASQField[2] = makeField(2, {56, 120, 201, 25}, Frame2);
    Label6 = makeFieldLabel(u"Year(s)"_s, "Label6", {8, 160, 41, 25}, Frame2);
    ASQField[3] = makeField(3, {56, 152, 81, 25}, Frame2);
    Label7 = makeFieldLabel(u"To"_s, "Label7", {144, 160, 17, 17}, Frame2);
    ASQField[4] = makeField(4, {176, 152, 81, 25}, Frame2);

    Search = new QPushButton(u"Search"_s, Frame2);
    Search->setObjectName(u"Search"_s);
    Search->setGeometry(56, 192, 201, 41);
    Search->setFont(namedFont("Arial", 12));
    setBackground(Search, QPalette::Button, QColor(224, 224, 224));
    Search->setEnabled(!operationRunning());

    // A right click selects the row under the mouse: the pop-up's commands
    // act on the selected search row.
    SearchResult->setRightPressSelects(true);
    MessageFrame[1]->raise();

    connect(Search, &QPushButton::clicked, this, &FormMain::RunSearch);
    for (QLineEdit *field : ASQField) {
        connect(field, &QLineEdit::returnPressed, this, [this] {
            Search->setFocus();
            RunSearch();
        });
    }
    // The last year follows the first while it is typed.
    connect(ASQField[3], &QLineEdit::textChanged, ASQField[4], &QLineEdit::setText);
}

void FormMain::RunSearch()
{
    if (operationRunning())
        return;
    // Disabling the button for the search takes the focus away from it.
    const bool searchHadFocus = focusWidget() == Search;
    {
        const WindowOperationGuard operation(*this);
        setCaption(u"Peforming Search..."_s);
        const BusyPointer busy;
        SearchResult->setEnabled(false);
        MessageFrame[1]->show();
        processPendingEvents();

        const QString fullText = ASQField[0]->text();
        const QString title = ASQField[1]->text();
        const QString author = ASQField[2]->text();
        const qint16 yearStart = SearchYear(ASQField[3]->text());
        const qint16 yearEnd = SearchYear(ASQField[4]->text());

        ResultSet results(*this);
        if (results.RequestMASSearch(m_applicationID, 1, kSearchResults, fullText, title, author, QString(),
                                     QString(), yearStart, yearEnd)) {
            const QList<ArticleRecord> records = results.DecodeResults();
            const int shown = int(qMin<qsizetype>(records.size(), kSearchResults));
            ListRows rows(SearchResultRows->columnCount());
            rows.reserve(shown);
            for (int k = 1; k <= shown; ++k) {
                const ArticleRecord &record = records.at(k - 1);
                const std::span<QString> cells = rows.appendRow();
                cells[0] = PaddedNumber(k, 3);
                cells[1] = PaddedNumber(record.CitationCount, 4);
                cells[2] = record.FirstAuthor;
                cells[3] = record.Year;
                cells[SearchTitleColumn] = record.Title;
                cells[5] = record.SourceName;
                cells[SearchPKColumn] = record.PK;
                cells[SearchDOIColumn] = record.DOI;
                cells[SearchAbstractColumn] = record.Abstract;
            }
            SearchResultRows->replaceRows(std::move(rows));
        }
    }
    setCaption(WindowCaption());
    SearchResult->setEnabled(true);
    MessageFrame[1]->hide();
    SearchResult->setSort(0, 0);
    if (searchHadFocus)
        Search->setFocus();
}

int FormMain::SelectedSearchRow() const
{
    const QModelIndexList selected = SearchResult->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : SearchResult->rowAt(selected.constFirst());
}

void FormMain::SearchResult_ItemClick(int row)
{
    SearchResult->setToolTip(SearchResultRows->cellText(row, SearchAbstractColumn));
    mAddPearl->setEnabled(true);
}

void FormMain::SearchResult_MouseUp(Qt::MouseButton button, const QPoint &globalPos)
{
    mDeleteArticle->setVisible(false);
    mRemovePearl->setVisible(false);
    mGetPrePrint->setVisible(false);
    if (button == Qt::RightButton) {
        // The right press has selected the row under the mouse, which is the
        // row the pop-up's commands act on: it counts as a click on it.
        const int row = SelectedSearchRow();
        if (row >= 0)
            SearchResult_ItemClick(row);
        m_selectedIndex = -1;
        PopupArticleMenu(globalPos);
    }
    mGetPrePrint->setVisible(true);
}

void FormMain::AddSearchResultAsPearl()
{
    if (SearchResultRows->rowCount() == 0)
        return;
    const int row = SelectedSearchRow();
    if (row < 0)
        return;

    const WindowOperationGuard operation(*this);
    bool added = false;
    {
        const BusyPointer busy;
        // The chain lists would let a click select, and look up, an article
        // while the add runs; they stay as they were when the add fails.
        const std::array<bool, 3> listsEnabled = {CitedList->isEnabled(), PearlList->isEnabled(),
                                                  CitingList->isEnabled()};
        setChainListsEnabled(false);

        qint32 index = 0;
        added = m_chain->AddPearl(index, SearchResultRows->cellText(row, SearchPKColumn), QString(), m_maxCiting,
                                  *this);
        if (added) {
            m_selectedIndex = index;
            RefreshChainLists();
            ShowArticleSummary(m_selectedIndex);
            setChainListsEnabled(true);
            PearlList->setFocus();
        } else {
            CitedList->setEnabled(listsEnabled[0]);
            PearlList->setEnabled(listsEnabled[1]);
            CitingList->setEnabled(listsEnabled[2]);
        }
    }
    if (!added)
        showMessage(u"Error adding search result"_s, applicationTitle(), Icon::Information, Buttons::Ok);
    setCaption(WindowCaption());
}
