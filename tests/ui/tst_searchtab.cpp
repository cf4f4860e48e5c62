// The "Search" tab against the substitute service: its controls, the search
// with its caption and notice, year fields, the result rows and their order,
// clicks on the result list and adding a result as a pearl.

#include "CorpusWindow.h"

#include "chain/MASCitationChain.h"
#include "service/ResultSet.h"
#include "ui/NoticePanel.h"
#include "ui/SearchYear.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>

using namespace Qt::StringLiterals;
using UiTest::CorpusWindow;

namespace {

// Broad enough to fill the 100 rows that a search asks for; several tests below rely on that
// number.
const QString kTopic = u"statistical machine translation"_s;
// "Bidirectional Phrase-based Statistical Machine Translation": 6 references, 1 citing paper.
const QString kSmallPearl = u"40911170"_s;

// What the window shows while the search waits, seen from a timer that fires
// in its first event processing.
struct DuringSearch
{
    // The defaults are the opposite of what a running search must show, so a field that the timer
    // did not fill in makes its check fail.
    bool seen = false;
    QString caption;
    bool noticeShown = false;
    bool listEnabled = true;
    bool searchEnabled = true;
    bool addEnabled = true;
};

} // namespace

// One service runs for the whole class, and each test gets a fresh CorpusWindow with an empty
// chain. Tests either type into the ASQField entries or call search(), then compare the rows, the
// window state, the recorded messages and the request log of the service.
class tst_SearchTab : public QObject
{
    Q_OBJECT

    std::unique_ptr<SubstituteService> m_service;
    std::unique_ptr<CorpusWindow> m_window;

    FormMain &form() { return *m_window->form; }
    const UiTest::WindowControls &ui() const { return m_window->ui(); }
    // Reads the rows of the model, not what the list displays, so a sort chosen by a header click
    // does not affect the result. Tests about the displayed order use shownColumn() instead.
    QStringList column(int column) const
    {
        QStringList texts;
        for (int row = 0; row < m_window->ui().SearchResultRows->rowCount(); ++row)
            texts.append(m_window->ui().SearchResultRows->cellText(row, column));
        return texts;
    }

private Q_SLOTS:
    void initTestCase()
    {
        UiTest::isolateSettings();
        // One worker: its log has every answered request, in order (requestLines).
        m_service = UiTest::startCorpusService({u"--threads"_s, u"1"_s});
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    }
    void init() { m_window = std::make_unique<CorpusWindow>(); }
    void cleanup() { m_window.reset(); }
    void cleanupTestCase() { m_service.reset(); }

    void controls()
    {
        const QStringList labels = {ui().Label3->text(), ui().Label4->text(), ui().Label5->text(),
                                    ui().Label6->text(), ui().Label7->text()};
        QCOMPARE(labels, QStringList({u"Text"_s, u"Title"_s, u"Author"_s, u"Year(s)"_s, u"To"_s}));
        QCOMPARE(ui().Search->text(), u"Search"_s);
        for (QLineEdit *field : ui().ASQField)
            QCOMPARE(field->parentWidget(), ui().Frame2);
        QVERIFY(!ui().SearchResult->isEnabled());
        QVERIFY(!ui().MessageFrame[1]->isVisible());
    }

    void firstYearCopiedToLastYear_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("2005") << u"2005"_s;
        QTest::newRow("20") << u"20"_s;
    }
    // The last year holds 1999 beforehand, so the test shows that typing overwrites it, even with
    // an unfinished year such as "20". The keys go in one at a time, as from a user.
    void firstYearCopiedToLastYear()
    {
        QFETCH(QString, typed);
        ui().ASQField[4]->setText(u"1999"_s);
        ui().ASQField[3]->setFocus();
        QTest::keyClicks(ui().ASQField[3], typed);
        QCOMPARE(ui().ASQField[3]->text(), typed);
        QCOMPARE(ui().ASQField[4]->text(), typed);
        // The last year alone may differ.
        ui().ASQField[4]->setText(u"2010"_s);
        // The copy works in one direction: a change to the last year leaves the first as typed.
        QCOMPARE(ui().ASQField[3]->text(), typed);
    }

    // The number at the start of the text counts and the rest is dropped; text without one gives
    // 0. Fractions round to the nearest whole number, with halves going to the even one, and the
    // result is held between -32768 and 32767.
    void yearReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("year");
        QTest::newRow("plain") << u"2005"_s << 2005;
        QTest::newRow("trailing letters") << u"2005x"_s << 2005;
        QTest::newRow("letters") << u"abc"_s << 0;
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("blanks before") << u"  1998"_s << 1998;
        QTest::newRow("negative") << u"-12"_s << -12;
        QTest::newRow("half to even, down") << u"2004.5"_s << 2004;
        QTest::newRow("half to even, up") << u"2005.5"_s << 2006;
        QTest::newRow("above half") << u"2004.51"_s << 2005;
        QTest::newRow("below half") << u"2004.49999"_s << 2004;
        QTest::newRow("fraction only") << u".7"_s << 1;
        QTest::newRow("point only") << u"."_s << 0;
        QTest::newRow("largest") << u"32767"_s << 32767;
        QTest::newRow("beyond, held") << u"99999"_s << 32767;
        QTest::newRow("far beyond, held") << u"123456789012345678901234567890"_s << 32767;
        // The half would round to the even 32768, one past the range, so the limit has to be
        // applied after rounding as well.
        QTest::newRow("rounds past the end") << u"32767.5"_s << 32767;
        QTest::newRow("below, held") << u"-99999"_s << -32768;
        QTest::newRow("sign without digits") << u"-x"_s << 0;
    }
    void yearReading()
    {
        QFETCH(QString, text);
        QFETCH(int, year);
        QCOMPARE(int(searchYear(text)), year);
    }

    // Rows in the service's order with their cells, against an independent
    // request for the same search.
    void searchFillsRows()
    {
        DuringSearch during;
        // Set before the search, because search() returns only when the rows are in. The timer
        // fires while the search processes events, which is the one chance to see the waiting
        // state.
        QTimer::singleShot(0, this, [&] {
            during.seen = true;
            during.caption = form().windowTitle();
            during.noticeShown = ui().MessageFrame[1]->isVisible();
            during.listEnabled = ui().SearchResult->isEnabled();
            during.searchEnabled = ui().Search->isEnabled();
            during.addEnabled = ui().mAddPearl->isEnabled();
        });
        m_window->search(kTopic);

        QVERIFY(during.seen);
        QCOMPARE(during.caption, u"Peforming Search..."_s);
        QVERIFY(during.noticeShown);
        QVERIFY(!during.listEnabled);
        QVERIFY(!during.searchEnabled);
        QVERIFY(!during.addEnabled);

        QCOMPARE(form().windowTitle(), FormMain::windowCaption());
        QVERIFY(!ui().MessageFrame[1]->isVisible());
        QVERIFY(ui().SearchResult->isEnabled());
        QVERIFY(ui().Search->isEnabled());
        QVERIFY(!form().operationRunning());

        ScriptedInteraction direct;
        ResultSet expected(direct);
        // Asks for results 1 to 100 with the same topic, empty other fields and 0 for both years.
        // It uses its own ResultSet, so the expected cells do not come from the window under test.
        QVERIFY(expected.RequestMASSearch(ServiceSettings::applicationID(), 1, 100, kTopic, {}, {}, {}, {}, 0, 0));
        const QList<ArticleRecord> records = expected.DecodeResults();
        QCOMPARE(records.size(), 100);
        QCOMPARE(ui().SearchResultRows->rowCount(), 100);
        QCOMPARE(column(0).constFirst(), u"001"_s);
        QCOMPARE(column(0).constLast(), u"100"_s);
        for (int row = 0; row < 100; ++row) {
            const ArticleRecord &r = records.at(row);
            // Position and citation count are padded with zeros: row 0 gives "001" and 12
            // citations give "0012". At equal width, text order and number order agree.
            const QStringList cells = {QStringLiteral("%1").arg(row + 1, 3, 10, QLatin1Char('0')),
                                       QStringLiteral("%1").arg(r.CitationCount, 4, 10, QLatin1Char('0')),
                                       r.FirstAuthor, r.Year, r.Title, r.SourceName, r.PK, r.DOI, r.Abstract};
            for (int c = 0; c < 9; ++c)
                QCOMPARE(ui().SearchResultRows->cellText(row, c), cells.at(c));
        }
        QVERIFY(m_service->requestLines().join(u'\n').contains(u"StartIdx=1&EndIdx=100"_s));
    }

    void enterInAnyFieldSearches_data()
    {
        QTest::addColumn<int>("field");
        for (int field = 0; field < 5; ++field)
            QTest::addRow("ASQField(%d)", field) << field;
    }
    // The title stays in ASQField(1) while Return is pressed in the field of the row, so the same
    // single article must turn up wherever the cursor is. Focus then has to move on to the Search
    // button.
    void enterInAnyFieldSearches()
    {
        QFETCH(int, field);
        ui().ASQField[1]->setText(u"duncan starr johnson"_s);
        QTest::keyClick(ui().ASQField[field], Qt::Key_Return);
        QCOMPARE(ui().SearchResultRows->rowCount(), 1);
        QCOMPARE(ui().SearchResultRows->cellText(0, 4), u"Duncan Starr Johnson"_s);
        QCOMPARE(form().focusWidget(), ui().Search);
        // Other keys type, nothing more.
        QTest::keyClick(ui().ASQField[field], Qt::Key_A);
        QCOMPARE(ui().SearchResultRows->rowCount(), 1);
    }

    // An empty `sent` or `absent` switches that check off. Text that reads as year 0, such as
    // "abc", must leave the year out of the request, and the end year may be sent without a start
    // year.
    void yearsInRequest_data()
    {
        QTest::addColumn<QString>("firstYear");
        QTest::addColumn<QString>("lastYear");
        QTest::addColumn<QString>("sent");   // what the request carries
        QTest::addColumn<QString>("absent"); // what it does not
        QTest::newRow("2005x") << u"2005x"_s << u"2005x"_s << u"&YearStart=2005&YearEnd=2005"_s << QString();
        QTest::newRow("abc") << u"abc"_s << u"abc"_s << QString() << u"Year"_s;
        QTest::newRow("nothing") << QString() << QString() << QString() << u"Year"_s;
        QTest::newRow("end only") << QString() << u"2006"_s << u"&YearEnd=2006"_s << u"YearStart"_s;
    }
    void yearsInRequest()
    {
        QFETCH(QString, firstYear);
        QFETCH(QString, lastYear);
        QFETCH(QString, sent);
        QFETCH(QString, absent);
        // The marker makes the request easy to find in the log; the row "end only" gives
        // "yearprobeendonly". Blanks are removed because they would be encoded in the request. Its
        // small "y" keeps it apart from the case-sensitive search for "Year".
        const QString marker = u"yearprobe%1"_s.arg(QString::fromLatin1(QTest::currentDataTag())).remove(u' ');
        ui().ASQField[0]->setText(marker);
        ui().ASQField[3]->setText(firstYear);
        // Set after the first year, so that a copy from that field cannot overwrite the value
        // meant for this one.
        ui().ASQField[4]->setText(lastYear);
        ui().Search->click();

        QString line;
        for (const QString &logged : m_service->requestLines()) {
            if (logged.contains(marker))
                line = logged;
        }
        // A missing line fails here with the last 500 characters of the service log, before the
        // checks on `line` could pass or fail on an empty string.
        QVERIFY2(!line.isEmpty(), qPrintable(m_service->logText().right(500)));
        if (!sent.isEmpty())
            QVERIFY2(line.contains(sent), qPrintable(line));
        if (!absent.isEmpty())
            QVERIFY2(!line.contains(absent), qPrintable(line));
    }

    void allFieldsEmpty()
    {
        m_window->search({});
        // The last line belongs to this search, because the service runs with one worker and logs
        // its requests in order.
        const QStringList lines = m_service->requestLines();
        QVERIFY(!lines.isEmpty());
        for (const char *part : {"FullTextQuery", "TitleQuery", "AuthorQuery", "JournalQuery", "ConferenceQuery",
                                 "YearStart", "YearEnd"})
            QVERIFY2(!lines.constLast().contains(QLatin1String(part)), qPrintable(lines.constLast()));
        QVERIFY(ui().SearchResult->isEnabled());
        QVERIFY(ui().SearchResultRows->rowCount() >= 1);
    }

    // A search without a match still yields one row. It is numbered like a result, has no
    // citations and carries the text "null" as its key in column 6; nullRowGivesError() shows what
    // adding it leads to.
    void noMatchShowsNullRow()
    {
        m_window->search({}, u"zzzqqq"_s);
        QCOMPARE(ui().SearchResultRows->rowCount(), 1);
        QCOMPARE(ui().SearchResultRows->cellText(0, 0), u"001"_s);
        QCOMPARE(ui().SearchResultRows->cellText(0, 1), u"0000"_s);
        QCOMPARE(ui().SearchResultRows->cellText(0, 6), u"null"_s);
        for (const int empty : {2, 3, 4, 5, 7, 8})
            QCOMPARE(ui().SearchResultRows->cellText(0, empty), QString());
    }

    // A dead service: the rows stay, and the window is as before the search.
    void failedSearchKeepsRows()
    {
        m_window->search(kTopic);
        QCOMPARE(ui().SearchResultRows->rowCount(), 100);
        // Listening without a port number lets the system pick a free one. Closing the server
        // again leaves an address on which a connection is refused at once, so the search fails
        // without a long wait.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString deadURL = u"http://127.0.0.1:%1/json.svc/search"_s.arg(closed.serverPort());
        closed.close();
        ServiceSettings::setSearchServiceURL(deadURL);
        m_window->search(u"anything"_s);
        // Put back before the checks, since a failed check returns from the test and the tests
        // after it would be left with the dead address.
        ServiceSettings::setSearchServiceURL(m_service->searchServiceURL());

        QCOMPARE(ui().SearchResultRows->rowCount(), 100);
        QCOMPARE(form().windowTitle(), FormMain::windowCaption());
        QVERIFY(ui().SearchResult->isEnabled());
        QVERIFY(!ui().MessageFrame[1]->isVisible());
        QVERIFY(m_window->messages.messages.isEmpty());
    }

    // Two header clicks lead to key 1 and order 1, both different from the 0 and 0 that a new
    // search must restore, so a reset of just one of them is noticed.
    void searchResetsSortToRel()
    {
        m_window->search(kTopic);
        UiTest::clickHeader(ui().SearchResult, 2);
        UiTest::clickHeader(ui().SearchResult, 2);
        QCOMPARE(ui().SearchResult->sortProxy()->sortKey(), 1);
        QCOMPARE(ui().SearchResult->sortProxy()->sortOrder(), 1);
        m_window->search(kTopic);
        QCOMPARE(ui().SearchResult->sortProxy()->sortKey(), 0);
        QCOMPARE(ui().SearchResult->sortProxy()->sortOrder(), 0);
        QCOMPARE(UiTest::shownColumn(ui().SearchResult, 0).mid(0, 3), QStringList({u"001"_s, u"002"_s, u"003"_s}));
    }

    void rowClickShowsAbstractAndEnablesAdd()
    {
        m_window->search(kTopic);
        QVERIFY(!ui().mAddPearl->isEnabled());
        // A left click on a result shows its abstract and enables adding, but the article selected
        // in the chain must stay the same.
        const qint32 before = form().SelectedIndex();
        UiTest::clickRow(ui().SearchResult, 4);
        QCOMPARE(ui().SearchResult->toolTip(), ui().SearchResultRows->cellText(4, SearchTab::kAbstractColumn));
        QVERIFY(ui().mAddPearl->isEnabled());
        QCOMPARE(form().SelectedIndex(), before);
    }

    void mouseUpHidesArticleOnlyItems_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
    }
    void mouseUpHidesArticleOnlyItems()
    {
        QFETCH(Qt::MouseButton, button);
        UiTest::add(form().Chain(), {u"7"_s, u"Shown"_s, {}, {}, 0, {}});
        ChainBuilder::setPearl(form().Chain(), 1);
        // Links the only article to itself, which gives the cited list a row to click. That click
        // shows the article and with it the menu items that a click on a search result has to
        // hide.
        ChainBuilder::linkCitedBy(form().Chain(), 1, 1);
        form().RefreshChainLists();
        UiTest::clickRow(ui().CitedList, 0);
        QVERIFY(ui().mRemovePearl->isVisible());
        m_window->search(kTopic);

        UiTest::clickRow(ui().SearchResult, 2, button);
        QVERIFY(!ui().mRemovePearl->isVisible());
        QVERIFY(!ui().mDeleteArticle->isVisible());
        QVERIFY(ui().mGetPrePrint->isVisible());
        if (button == Qt::RightButton) {
            // A right click gives up the chain selection and opens the popup, while a left click
            // keeps article 1 selected and opens none. Both hide the items that apply to chain
            // articles.
            QCOMPARE(form().SelectedIndex(), -1);
            QCOMPARE(m_window->popupItems,
                     QList<QStringList>({{u"Add to Pearl"_s, u"-"_s, u"Navigate to Source"_s, u"-"_s}}));
            // The right press selected the row under the mouse.
            QCOMPARE(ui().SearchResult->toolTip(), ui().SearchResultRows->cellText(2, 8));
        } else {
            QCOMPARE(form().SelectedIndex(), 1);
            QVERIFY(m_window->popupItems.isEmpty());
        }
        // Until the next summary shows them again.
        UiTest::clickRow(ui().CitedList, 0);
        QVERIFY(ui().mRemovePearl->isVisible());
        QVERIFY(ui().mDeleteArticle->isVisible());
    }

    void addSearchResultAsPearl()
    {
        m_window->search(kTopic);
        // The row is looked up by key, so the test does not depend on the rank of the article; a
        // negative row means that it is not among the results.
        const int row = m_window->searchRowOf(kSmallPearl);
        QVERIFY(row >= 0);
        m_window->chooseForSearchRow(row, ui().mAddPearl);

        MASCitationChain &chain = form().Chain();
        // The key alone is enough for the lookup, with title and the other field left empty. The
        // index found must be above 0, as 0 stands for no match.
        const qint32 pearl = chain.FindIndex(kSmallPearl, {}, {});
        QVERIFY(pearl > 0);
        QVERIFY(chain.GetRecord(pearl).IsPearl);
        QCOMPARE(form().SelectedIndex(), pearl);
        QCOMPARE(ui().PearlRows->rowCount(), 1);
        QVERIFY(ui().CitedRows->rowCount() > 0);
        QVERIFY(ui().CitedList->isEnabled() && ui().PearlList->isEnabled() && ui().CitingList->isEnabled());
        QCOMPARE(form().focusWidget(), ui().PearlList);
        QCOMPARE(ui().SSTab1->currentIndex(), 0);
        QCOMPARE(form().windowTitle(), FormMain::windowCaption());
        QVERIFY(m_window->messages.messages.isEmpty());
    }

    // Adding the placeholder row has to end in one message with an OK button and leave the chain
    // empty, with the caption and the lists back to normal.
    void nullRowGivesError()
    {
        m_window->search({}, u"zzzqqq"_s);
        m_window->chooseForSearchRow(0, ui().mAddPearl);
        QCOMPARE(m_window->messages.messages.size(), 1);
        const ScriptedInteraction::Message &message = m_window->messages.messages.constFirst();
        QCOMPARE(message.text, u"Error adding search result"_s);
        QCOMPARE(message.title, u"Quarlen Search"_s);
        QCOMPARE(message.icon, UserInteraction::Icon::Information);
        QCOMPARE(message.buttons, UserInteraction::Buttons::Ok);
        QCOMPARE(form().Chain().Count(), 0);
        QCOMPARE(form().windowTitle(), FormMain::windowCaption());
        // The chain lists are as they were before the add.
        QVERIFY(ui().CitedList->isEnabled() && ui().PearlList->isEnabled() && ui().CitingList->isEnabled());
    }

    void addWithoutSelectedRowDoesNothing()
    {
        m_window->search({}, u"duncan starr johnson"_s);
        QCOMPARE(ui().SearchResultRows->rowCount(), 1);
        ui().SearchResult->clearSelection();
        // A right click beside the rows selects none.
        QTest::mouseClick(ui().SearchResult->viewport(), Qt::RightButton, {},
                          ui().SearchResult->viewport()->rect().bottomRight() - QPoint(2, 2));
        QCOMPARE(form().SelectedIndex(), -1);
        // Triggering a disabled action does nothing, so it is enabled by hand. This way the
        // command itself runs and has to cope with there being no selected row.
        ui().mAddPearl->setEnabled(true);
        ui().mAddPearl->trigger();
        QCOMPARE(form().Chain().Count(), 0);
        QVERIFY(m_window->messages.messages.isEmpty());
    }
};

QTEST_MAIN(tst_SearchTab)
#include "tst_searchtab.moc"
