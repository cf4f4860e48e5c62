/*
 * Runs MASCitationChain::AddPearl against a local paged service and checks what it leaves behind.
 * For each test row a new service is created and its address stored in the settings; the test then
 * describes articles, builds a chain and starts the run through the add helper. Results are read
 * from four places: the chain's records, the messages and captions collected by the scripted
 * interaction, the recorded signals, and the requests the service received. Failures, empty pages,
 * holds and scripted answers have to be set before the run, because they take effect while it is
 * going on.
 */
#include "PagedCitationService.h"

#include "chain/MASCitationChain.h"
#include "service/ServiceSettings.h"
#include "support/ChainBuilder.h"
#include "support/ScriptedInteraction.h"
#include "support/TestSettings.h"

#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;

using Kind = PagedCitationService::Kind;
using Answer = UserInteraction::Answer;

namespace {

// A failed own record and a failed reference page show this same text; only the message titles
// tell them apart.
const QString kNoResponse = u"Cannot retrieve document summary record: No response from server"_s;

// Both ends are included, and an end below the start gives an empty list: ids(1001, 1000) is how a
// pearl without references is made.
QStringList ids(int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list << QString::number(i);
    return list;
}

// Records the three events in the order they arrive.
struct EventLog
{
    // The lambdas write into this object, so it must stay alive and in place through the last run
    // on the chain.
    explicit EventLog(MASCitationChain &chain)
    {
        QObject::connect(&chain, &MASCitationChain::PearlAdded, &chain, [this] { events << u"PearlAdded"_s; });
        QObject::connect(&chain, &MASCitationChain::CitedAdded, &chain, [this] { events << u"CitedAdded"_s; });
        QObject::connect(&chain, &MASCitationChain::CitingAdded, &chain, [this] { events << u"CitingAdded"_s; });
    }
    QStringList events;
};

// Compared as a whole list, so a missing, repeated or misplaced signal fails the test. The order
// holds even for runs that fetch no pages.
const QStringList kAllEvents{u"PearlAdded"_s, u"CitedAdded"_s, u"CitingAdded"_s};

} // namespace

// AddPearl against a scripted service answering fixed pages.
class TestAddPearl : public QObject
{
    Q_OBJECT

    PagedCitationService *m_service = nullptr;

    // A pearl (id 1) with the given counts, referencing and cited by articles
    // numbered from 1001 and 5001.
    PagedCitationService::Article pearl(qint32 references, qint32 citing)
    {
        // Article takes the citation count before the reference count, the reverse of this
        // method's parameters. pearl(2, 1) gives citationCount 1, referenceCount 2, references
        // 1001 and 1002, and citing 5001.
        PagedCitationService::Article article{u"1"_s, u"The Pearl"_s, citing, references,
                                              ids(1001, 1000 + references), ids(5001, 5000 + citing)};
        m_service->add(article);
        return article;
    }

    // Tests using these rows pass either the article's position or index 0, which leaves AddPearl
    // to find it by ID.
    static void byIndexOrByID()
    {
        QTest::addColumn<bool>("byIndex");
        QTest::newRow("by index") << true;
        QTest::newRow("by ID") << false;
    }

    // The index goes in and comes out: after a successful run it holds the pearl's position in the
    // chain.
    bool add(MASCitationChain &chain, qint32 &index, const QString &pk, ScriptedInteraction &ui,
             qint32 *maxCiting = nullptr)
    {
        // No real limit is negative, so finding -7 afterwards proves that a refused call left the
        // parameter alone.
        qint32 limit = -7;
        const bool added = chain.AddPearl(index, pk, QString(), limit, ui);
        if (maxCiting)
            *maxCiting = limit;
        return added;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Has to come before init stores a service address, so that the test run does not write to
        // the user's settings.
        isolateTestSettings();
    }

    void init()
    {
        // Qt Test calls init before every data row, so tables and recorded requests start empty.
        // The address belongs to the new server and must be stored again.
        m_service = new PagedCitationService;
        ServiceSettings::setSearchServiceURL(m_service->baseUrl());
    }

    void cleanup()
    {
        // Qt Test also calls cleanup after a failed check has left the test function early, so the
        // service is released then too.
        delete m_service;
        m_service = nullptr;
    }

    // The first three rows use index 0 with an unusable ID. The last two use a usable ID, so only
    // the index can cause the refusal; the chain holds two records, which makes 3 the first
    // position past the end.
    void refusedWithoutAMessage_data()
    {
        QTest::addColumn<qint32>("index");
        QTest::addColumn<QString>("pk");
        QTest::newRow("N/A") << 0 << u"N/A"_s;
        QTest::newRow("empty") << 0 << QString();
        QTest::newRow("null") << 0 << u"null"_s;
        QTest::newRow("index -1") << -1 << u"1"_s;
        QTest::newRow("index past Count") << 3 << u"1"_s;
    }

    void refusedWithoutAMessage()
    {
        QFETCH(qint32, index);
        QFETCH(QString, pk);
        MASCitationChain chain;
        // These records carry the unusable IDs themselves, so a plain lookup by ID would find them
        // and the call must still be refused.
        ChainBuilder::append(chain, u"null"_s, u"Has no ID"_s);
        ChainBuilder::append(chain, u"N/A"_s, u"Odd ID"_s);
        // The link gives the chain a stale count that a run would raise, so a run that started by
        // mistake changes the snapshot.
        ChainBuilder::linkCitedBy(chain, 1, 2);
        const auto before = ChainBuilder::records(chain);
        EventLog log(chain);
        ScriptedInteraction ui;
        qint32 maxCiting = 0;
        const qint32 asked = index;
        QVERIFY(!add(chain, index, pk, ui, &maxCiting));
        QCOMPARE(index, asked);
        QCOMPARE(maxCiting, -7);
        QCOMPARE(ChainBuilder::records(chain), before);
        QVERIFY(chain.EventHistory().isEmpty());
        QVERIFY(ui.messages.isEmpty());
        QVERIFY(log.events.isEmpty());
        // The refusal must come before any network traffic.
        QVERIFY(m_service->requests().isEmpty());
    }

    void alreadyAPearlIsRefusedWithAMessage_data() { byIndexOrByID(); }

    void alreadyAPearlIsRefusedWithAMessage()
    {
        QFETCH(bool, byIndex);
        MASCitationChain chain;
        ChainBuilder::append(chain, u"1"_s, u"The Pearl"_s);
        ChainBuilder::setPearl(chain, 1);
        ChainBuilder::append(chain, u"2"_s, u"Cited"_s);
        ChainBuilder::linkCitedBy(chain, 2, 1);
        const auto before = ChainBuilder::records(chain);
        ScriptedInteraction ui;
        // Index 0 makes AddPearl find the record through its ID; both ways must notice that it is
        // a pearl already.
        qint32 index = byIndex ? 1 : 0;
        QVERIFY(!add(chain, index, u"1"_s, ui));
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages[0].text, u"Record already in Pearl list"_s);
        QCOMPARE(ui.messages[0].title, UserInteraction::applicationTitle());
        QCOMPARE(ui.messages[0].icon, UserInteraction::Icon::Information);
        QCOMPARE(ui.messages[0].buttons, UserInteraction::Buttons::Ok);
        QCOMPARE(ChainBuilder::records(chain), before); // no stale count raised either
        QVERIFY(chain.EventHistory().isEmpty());
        QVERIFY(m_service->requests().isEmpty());
    }

    void addingByIDFetchesTheOwnRecord()
    {
        pearl(2, 1);
        MASCitationChain chain;
        // An unrelated first record makes the new pearl land at position 2, so a returned index of
        // 1 would be noticed.
        ChainBuilder::append(chain, u"900"_s, u"Already here"_s);
        EventLog log(chain);
        ScriptedInteraction ui;
        qint32 index = 0;
        qint32 maxCiting = 0;
        QVERIFY(add(chain, index, u"1"_s, ui, &maxCiting));
        QCOMPARE(index, 2);
        QCOMPARE(maxCiting, 1);
        // One earlier record, the pearl, two references and one citing article.
        QCOMPARE(chain.Count(), 5);
        const ArticleRecord stored = chain.GetRecord(2);
        QCOMPARE(stored.PK, u"1"_s);
        QCOMPARE(stored.Title, u"The Pearl"_s);
        QCOMPARE(stored.ReferenceCount, 2);
        // The service gives every article the same author, first name Ann and last name Lee; the
        // chain stores the last name first.
        QCOMPARE(stored.FirstAuthor, u"Lee, Ann"_s);
        QVERIFY(stored.IsPearl);
        QCOMPARE(m_service->startsOf(Kind::Retrieve), QList<qint32>{1});
        QCOMPARE(log.events, kAllEvents);
        QVERIFY(ui.messages.isEmpty());

        // the own record arrives before PearlAdded, the references after
        const QStringList &captions = ui.captions;
        // value() returns an empty string past the end, so a short list fails a comparison instead
        // of stopping the program.
        QCOMPARE(captions.value(0), u"Retrieving Pearl meta-data"_s);
        QCOMPARE(captions.value(1), u"Retrieving articles CITED BY The Pearl"_s);
        QCOMPARE(captions.value(2), u"Retrieving articles CITED BY The Pearl."_s);
        QCOMPARE(captions.value(3), u"Retrieving articles CITING The Pearl"_s);
        // The number is missing because the only citing page starts at 1 and the bound is 1, which
        // leaves nothing to estimate.
        QCOMPARE(captions.value(4), u"Retrieving articles CITING The Pearl... [ seconds remaining]"_s);
        QCOMPARE(captions.size(), 5);

        QCOMPARE(chain.EventHistory(),
                 u"<EVENT type=\"ADD\" ut=\"1\" recid=\"\" author=\"Lee, Ann\" year=\"2004\"/>\r\n"_s);
    }

    void articleInTheChainIsNotFetchedAgain_data() { byIndexOrByID(); }

    void articleInTheChainIsNotFetchedAgain()
    {
        QFETCH(bool, byIndex);
        pearl(1, 0);
        MASCitationChain chain;
        ChainBuilder::append(chain, u"77"_s, u"Other"_s);
        // The title differs from the service's "The Pearl", so a second fetch that overwrote the
        // record would be visible.
        ArticleRecord cited;
        cited.PK = u"1"_s;
        cited.Title = u"Known from a page"_s;
        cited.ReferenceCount = 1; // the counts of that page are used
        ChainBuilder::append(chain, cited);
        ScriptedInteraction ui;
        qint32 index = byIndex ? 2 : 0;
        QVERIFY(add(chain, index, u"1"_s, ui));
        QCOMPARE(index, 2);
        QVERIFY(m_service->startsOf(Kind::Retrieve).isEmpty());
        // This single page follows from the stored ReferenceCount of 1, as no retrieval took place
        // to supply a count.
        QCOMPARE(m_service->startsOf(Kind::References), QList<qint32>{1});
        QCOMPARE(chain.GetRecord(2).Title, u"Known from a page"_s);
        QVERIFY(chain.GetRecord(2).IsPearl);
    }

    void referencePages_data()
    {
        // The rows sit around the page size of 100: 100 references fit one page, 101 need a second
        // one starting at 101, and 250 need three.
        QTest::addColumn<qint32>("references");
        QTest::addColumn<QList<qint32>>("starts");
        QTest::newRow("0") << 0 << QList<qint32>{};
        QTest::newRow("100") << 100 << QList<qint32>{1};
        QTest::newRow("101") << 101 << QList<qint32>{1, 101};
        QTest::newRow("250") << 250 << QList<qint32>{1, 101, 201};
    }

    void referencePages()
    {
        QFETCH(qint32, references);
        QFETCH(QList<qint32>, starts);
        pearl(references, 0);
        MASCitationChain chain;
        EventLog log(chain);
        ScriptedInteraction ui;
        qint32 index = 0;
        QVERIFY(add(chain, index, u"1"_s, ui));
        QCOMPARE(m_service->startsOf(Kind::References), starts);
        // The end index is not cut to the count: for 250 references the last request asks for 201
        // to 300 and the service stops at 250.
        for (const auto &request : m_service->requests()) {
            if (request.kind == Kind::References)
                QCOMPARE(request.endIdx, request.startIdx + 99);
        }
        QCOMPARE(chain.Count(), 1 + references);
        // Starts at 2 because the chain was empty and the pearl took position 1.
        for (qint32 i = 2; i <= chain.Count(); ++i) {
            const ArticleRecord r = chain.GetRecord(i);
            // Each pearl index is stored between semicolons, so a search for ";1;" does not hit an
            // entry such as ";11;".
            QCOMPARE(r.CitedByPearls.PearlIndexes, u";1;"_s);
            QCOMPARE(r.CitedByPearls.LinkCount, qint16(1));
            QVERIFY(!r.CitesPearls.Linked);
            QVERIFY(!r.IsPearl);
        }
        QCOMPARE(log.events, kAllEvents);
        QCOMPARE(ui.captions.last(), u"Retrieving articles CITING The Pearl"_s); // no citing page
        // One dot is added per good page, so 250 references end in three dots and 0 references in
        // none. This is the last caption but one, because the citing phase adds just its opening
        // caption here.
        QCOMPARE(ui.captions.value(ui.captions.size() - 2),
                 u"Retrieving articles CITED BY The Pearl"_s + QString(starts.size(), u'.'));
    }

    void citingLimit_data()
    {
        QTest::addColumn<qint32>("citations");
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<qint32>("maxCiting");
        QTest::addColumn<QList<qint32>>("starts");
        const QList<qint32> five{1, 101, 201, 301, 401};
        // The question appears only above 500. Yes keeps the limit at 500, so the last page starts
        // at 401; No raises it to the full 501, which adds a sixth page for a single article.
        QTest::newRow("500: no question") << 500 << QList<Answer>{} << false << 500 << five;
        QTest::newRow("501, Yes") << 501 << QList<Answer>{Answer::Yes} << true << 500 << five;
        QTest::newRow("501, No") << 501 << QList<Answer>{Answer::No} << true << 501
                                 << (five + QList<qint32>{501});
        QTest::newRow("0") << 0 << QList<Answer>{} << false << 0 << QList<qint32>{};
    }

    void citingLimit()
    {
        QFETCH(qint32, citations);
        QFETCH(QList<Answer>, answers);
        QFETCH(bool, asked);
        QFETCH(qint32, maxCiting);
        QFETCH(QList<qint32>, starts);
        pearl(0, citations);
        MASCitationChain chain;
        EventLog log(chain);
        ScriptedInteraction ui;
        // The question is asked in the middle of the run, so its answer must be ready beforehand.
        ui.scriptAnswers(answers);
        qint32 index = 0;
        qint32 limit = 0;
        QVERIFY(add(chain, index, u"1"_s, ui, &limit));
        QCOMPARE(limit, maxCiting);
        QCOMPARE(m_service->startsOf(Kind::Citing), starts);
        QCOMPARE(ui.messages.size(), asked ? 1 : 0);
        if (asked) {
            // The count can be fixed in the text because both rows that ask use 501 citations.
            QCOMPARE(ui.messages[0].text,
                     u"The Pearl has a large citation count (501 times). This may take some time to download. "
                     "Click YES to limit the number of retrieved records to the 500 most cited"_s);
            QCOMPARE(ui.messages[0].title, u"ZRM"_s);
            QCOMPARE(ui.messages[0].icon, UserInteraction::Icon::None);
            QCOMPARE(ui.messages[0].buttons, UserInteraction::Buttons::YesNo);
        }
        // After Yes this is 1 + min(501, 500) = 501 records; after No it is 502.
        QCOMPARE(chain.Count(), 1 + qMin(citations, maxCiting));
        for (qint32 i = 2; i <= chain.Count(); ++i) {
            QCOMPARE(chain.GetRecord(i).CitesPearls.PearlIndexes, u";1;"_s);
            QVERIFY(!chain.GetRecord(i).CitedByPearls.Linked);
        }
        QCOMPARE(log.events, kAllEvents);
        // The number depends on how long the pages took and may be missing altogether, so only the
        // form of the caption is checked.
        static const QRegularExpression progress(
            uR"(^Retrieving articles CITING The Pearl\.\.\. \[\d*\ seconds remaining\]$)"_s);
        // The last captions are one per citing page; with no pages the loop does not run.
        for (qsizetype i = ui.captions.size() - starts.size(); i < ui.captions.size(); ++i)
            QVERIFY2(progress.match(ui.captions[i]).hasMatch(), qPrintable(ui.captions[i]));
    }

    // The retrieval, the reference pages and the citing pages of one run, and
    // the runs after it, go over kept-alive connections to the service: one
    // for each page kept in flight, not one per request.
    void requestsShareKeptAliveConnections()
    {
        // Has to be set before the first request opens a connection.
        m_service->server().setKeepAlive(true);
        pearl(250, 501);
        // Its references and citing articles are all among those of the first pearl, so the second
        // run adds no record but the pearl itself.
        m_service->add(PagedCitationService::Article{u"2"_s, u"Second Pearl"_s, 120, 30,
                                                     ids(1001, 1030), ids(5001, 5120)});
        MASCitationChain chain;
        ScriptedInteraction ui;
        // One answer is enough: the first pearl's 501 citations exceed the limit, the second's 120
        // do not.
        ui.scriptAnswers({Answer::No});
        qint32 first = 0;
        qint32 second = 0;
        QVERIFY(add(chain, first, u"1"_s, ui));
        QVERIFY(add(chain, second, u"2"_s, ui));
        // 1 + 3 + 6 requests for the first pearl, 1 + 1 + 2 for the second.
        QCOMPARE(m_service->requests().size(), 14);
        QCOMPARE(chain.Count(), 1 + 250 + 501 + 1);
        // A third connection would mean that one was not reused or that more than two pages were
        // in flight.
        QVERIFY2(m_service->server().connectionCount() <= 2,
                 qPrintable(QString::number(m_service->server().connectionCount())));
    }

    // While one page is merged the next ones are already on their way: each
    // held page is answered only once the page after it has been asked for,
    // which a run asking for one page at a time would never do.
    void nextPageGoesOutWhileOneIsAnswered_data()
    {
        QTest::addColumn<qint32>("references");
        QTest::addColumn<qint32>("citing");
        QTest::addColumn<Kind>("heldKind");
        QTest::addColumn<qint32>("heldStart");
        QTest::addColumn<Kind>("untilKind");
        QTest::addColumn<qint32>("untilStart");
        // The held page lies in the middle of the list, with one page before it and the awaited
        // one after it.
        QTest::newRow("reference pages") << 250 << 0 << Kind::References << 101 << Kind::References << 201;
        // Crosses the border between the phases: the only reference page is released by the first
        // citing request, so that request must not wait for the references to be merged.
        QTest::newRow("last reference page, first citing page")
            << 50 << 150 << Kind::References << 1 << Kind::Citing << 1;
        QTest::newRow("citing pages") << 0 << 350 << Kind::Citing << 101 << Kind::Citing << 201;
        // 650 citations bring up the question, and the pages at 501 and 601 exist only because the
        // answer is No.
        QTest::newRow("beyond the limit, after No") << 0 << 650 << Kind::Citing << 501 << Kind::Citing << 601;
    }

    void nextPageGoesOutWhileOneIsAnswered()
    {
        QFETCH(qint32, references);
        QFETCH(qint32, citing);
        QFETCH(Kind, heldKind);
        QFETCH(qint32, heldStart);
        QFETCH(Kind, untilKind);
        QFETCH(qint32, untilStart);
        pearl(references, citing);
        m_service->holdPageUntil(heldKind, heldStart, untilKind, untilStart);
        MASCitationChain chain;
        ScriptedInteraction ui;
        // Only the row with 650 citations uses this answer; the others stay at or below the limit.
        ui.scriptAnswers({Answer::No});
        qint32 index = 0;
        QVERIFY(add(chain, index, u"1"_s, ui));
        // The full count shows that the held page was merged in the end and not given up.
        QCOMPARE(chain.Count(), 1 + references + citing);
        // Only the limit question, when there is one; no page waited for a
        // whole wait period.
        for (const auto &message : std::as_const(ui.messages))
            QVERIFY2(message.title == u"ZRM"_s, qPrintable(message.text));
    }

    void citingCaptionCutsTheTitle()
    {
        // 68 characters: the progress caption keeps the first 64 and loses TAIL.
        const QString longTitle = QString(64, u'x') + u"TAIL"_s;
        // With 101 citations the second page starts at 101, which is also the bound. The remaining
        // time is then empty however long the pages took, and the last caption can be compared
        // exactly.
        m_service->add({u"1"_s, longTitle, 101, 0, {}, ids(5001, 5101)});
        MASCitationChain chain;
        ScriptedInteraction ui;
        qint32 index = 0;
        QVERIFY(add(chain, index, u"1"_s, ui));
        QCOMPARE(ui.captions.last(), u"Retrieving articles CITING "_s + QString(64, u'x')
                                         + u"... [ seconds remaining]"_s);
        // The caption that opens the citing phase still has the whole title.
        QVERIFY(ui.captions.contains(u"Retrieving articles CITING "_s + longTitle));
    }

    void remainingSeconds_data()
    {
        QTest::addColumn<qint64>("bound");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<QString>("text");
        // The rows fit (bound - start) * elapsed / 100, rounded to whole seconds: 499 * 2.5 / 100
        // = 12.475 gives 12. A result that rounds to 0 gives an empty text.
        QTest::newRow("12.475") << qint64(500) << qint64(1) << 2.5 << u"12"_s;
        QTest::newRow("last page") << qint64(500) << qint64(401) << 0.4 << QString(); // 0.396
        QTest::newRow("just below a half") << qint64(500) << qint64(1) << 0.1 << QString(); // 0.499
        QTest::newRow("just above a half") << qint64(500) << qint64(1) << 0.101 << u"1"_s;
        // 100000 * 1.5 / 100 = 1500, written without a thousands separator.
        QTest::newRow("no grouping") << qint64(100001) << qint64(1) << 1.5 << u"1500"_s;
        QTest::newRow("bound reached") << qint64(501) << qint64(501) << 3.0 << QString();
    }

    void remainingSeconds()
    {
        QFETCH(qint64, bound);
        QFETCH(qint64, start);
        QFETCH(double, elapsed);
        QFETCH(QString, text);
        QCOMPARE(ChainBuilder::remainingSecondsText(bound, start, elapsed), text);
    }

    void mergesLinkEachArticleOncePerRun()
    {
        // 1001 on two pages; 1002 again under a new ID with its title in
        // capitals; 1003 both cited by and citing the pearl.
        QStringList references = ids(1001, 1100);
        // These land at positions 101 to 103 and so on the second page, which makes the repeats
        // meet records merged from an earlier page.
        references << u"1001"_s << u"2002"_s << u"1003"_s;
        m_service->add({u"1"_s, u"The Pearl"_s, 2, 103, references, {u"1003"_s, u"1001"_s}});
        m_service->add(u"1002"_s, u"Second Reference"_s);
        m_service->add(u"2002"_s, u"SECOND REFERENCE"_s);
        m_service->add(u"1003"_s, u"Both Ways"_s);
        MASCitationChain chain;
        ScriptedInteraction ui;
        qint32 index = 0;
        QVERIFY(add(chain, index, u"1"_s, ui));
        QCOMPARE(m_service->startsOf(Kind::References), (QList<qint32>{1, 101}));
        // The pearl and 100 distinct articles. The three extra references and both citing entries
        // match records already there.
        QCOMPARE(chain.Count(), 101);
        const qint32 first = chain.FindIndex(u"1001"_s, QString(), QString());
        // Listed twice in one run, the article is still linked once; being a citing article as
        // well goes into the separate CitesPearls link.
        QCOMPARE(chain.GetRecord(first).CitedByPearls.LinkCount, qint16(1));
        QCOMPARE(chain.GetRecord(first).CitedByPearls.PearlIndexes, u";1;"_s);
        QCOMPARE(chain.GetRecord(first).CitesPearls.PearlIndexes, u";1;"_s);
        // FindIndex gives 0 for an ID it cannot find. 2002 was merged into 1002 by its title,
        // ignoring case, and its own ID was not kept.
        QCOMPARE(chain.FindIndex(u"2002"_s, QString(), QString()), 0);
        const qint32 second = chain.FindIndex(u"1002"_s, QString(), QString());
        // The first spelling stays; the capitals of the later match do not replace it.
        QCOMPARE(chain.GetRecord(second).Title, u"Second Reference"_s);
        QCOMPARE(chain.GetRecord(second).CitedByPearls.LinkCount, qint16(1));
        const ArticleRecord both = chain.GetRecord(chain.FindIndex(u"1003"_s, QString(), QString()));
        QCOMPARE(both.CitedByPearls.PearlIndexes, u";1;"_s);
        QCOMPARE(both.CitesPearls.PearlIndexes, u";1;"_s);
        // A link made in the current run is not stale.
        QCOMPARE(both.CitedByPearls.StaleCount, quint8(0));
    }

    void laterPearlRaisesCountsAndAppendsItsIndex()
    {
        m_service->add({u"1"_s, u"First Pearl"_s, 0, 2, {u"10"_s, u"11"_s}, {}});
        m_service->add({u"2"_s, u"Second Pearl"_s, 0, 2, {u"11"_s, u"12"_s}, {}});
        m_service->add(u"10"_s, u"Ten"_s);
        m_service->add(u"11"_s, u"Eleven"_s);
        m_service->add(u"12"_s, u"Twelve"_s);
        MASCitationChain chain;
        ScriptedInteraction ui;
        qint32 first = 0;
        QVERIFY(add(chain, first, u"1"_s, ui));
        qint32 second = 0;
        QVERIFY(add(chain, second, u"2"_s, ui));
        // The first run filled positions 1 to 3 with the pearl, 10 and 11, so the second pearl
        // follows at 4 and article 12 at 5.
        QCOMPARE(second, 4);
        const ArticleRecord shared = chain.GetRecord(chain.FindIndex(u"11"_s, QString(), QString()));
        QCOMPARE(shared.CitedByPearls.LinkCount, qint16(2));
        // Entries are appended whole, which puts two semicolons between neighbours.
        QCOMPARE(shared.CitedByPearls.PearlIndexes, u";1;;4;"_s);
        const ArticleRecord onlyFirst = chain.GetRecord(chain.FindIndex(u"10"_s, QString(), QString()));
        QCOMPARE(onlyFirst.CitedByPearls.PearlIndexes, u";1;"_s);
        QVERIFY(onlyFirst.CitedByPearls.StaleCount != 0); // not renewed in the second run
        QCOMPARE(chain.EventHistory().count(u"<EVENT type=\"ADD\""_s), 2);

        // removed and added again: the same index, no duplicate entries
        QVERIFY(chain.RemovePearl(first));
        QCOMPARE(chain.GetRecord(chain.FindIndex(u"11"_s, QString(), QString())).CitedByPearls.PearlIndexes,
                 u";4;"_s);
        // Passing the old position instead of 0 adds the record that RemovePearl left in the
        // chain.
        qint32 again = first;
        QVERIFY(add(chain, again, u"1"_s, ui));
        QCOMPARE(again, first);
        // Still the two pearls and articles 10, 11 and 12: neither the removal nor the new run
        // changed the number of records.
        QCOMPARE(chain.Count(), 5);
        const ArticleRecord relinked = chain.GetRecord(chain.FindIndex(u"11"_s, QString(), QString()));
        // Entries stand in the order of linking, not by number, so the pearl added again comes
        // last.
        QCOMPARE(relinked.CitedByPearls.PearlIndexes, u";4;;1;"_s);
        QCOMPARE(relinked.CitedByPearls.LinkCount, qint16(2));
    }

    void staleCountSaturates()
    {
        m_service->add({u"1"_s, u"The Pearl"_s, 0, 0, {}, {}});
        MASCitationChain chain;
        ArticleRecord old;
        old.PK = u"50"_s;
        old.Title = u"Old"_s;
        // The stale count starts one below the largest value a quint8 can hold.
        old.CitedByPearls = {true, 1, 254, u";9;"_s};
        ChainBuilder::append(chain, old);
        ScriptedInteraction ui;
        // None of these pearls has references, so nothing renews the old link. The first run takes
        // the count from 254 to 255; the next two must leave it there instead of wrapping to 0.
        for (const QString &pk : {u"1"_s, u"2"_s, u"3"_s}) {
            m_service->add({pk, u"Pearl "_s + pk, 0, 0, {}, {}});
            qint32 index = 0;
            QVERIFY(add(chain, index, pk, ui));
            QCOMPARE(chain.GetRecord(1).CitedByPearls.StaleCount, quint8(255));
        }
    }

    void failedOwnRecordStillRunsToTheEnd()
    {
        // The own record is requested with StartIdx 1, and the service's failure table is keyed by
        // that start index.
        m_service->failPage(Kind::Retrieve, 1);
        MASCitationChain chain;
        EventLog log(chain);
        ScriptedInteraction ui;
        qint32 index = 0;
        // A failed retrieval does not undo the addition: the call still succeeds and the pearl
        // stays in the chain.
        QVERIFY(add(chain, index, u"1"_s, ui));
        QCOMPARE(index, 1);
        ArticleRecord expected;
        expected.PK = u"1"_s;
        expected.IsPearl = true;
        // Comparing the whole record shows that nothing but the ID and the pearl mark was set.
        QCOMPARE(chain.GetRecord(1), expected);
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages[0].text, kNoResponse);
        QCOMPARE(ui.messages[0].title, u"Retrieving target document data"_s);
        QCOMPARE(ui.messages[0].icon, UserInteraction::Icon::Error);
        // Without a fetched record both counts are 0, so no reference or citing page is asked for.
        QCOMPARE(m_service->requests().size(), 1);
        QCOMPARE(log.events, kAllEvents);
        QCOMPARE(chain.EventHistory(),
                 u"<EVENT type=\"ADD\" ut=\"1\" recid=\"\" author=\"\" year=\"\"/>\r\n"_s);
    }

    void answersWithoutArticlesAddNothing()
    {
        pearl(150, 150);
        m_service->answerEmpty(Kind::References, 101);
        m_service->answerEmpty(Kind::Citing, 1);
        MASCitationChain chain;
        ScriptedInteraction ui;
        qint32 index = 0;
        QVERIFY(add(chain, index, u"1"_s, ui));
        // The emptied reference page costs its 50 articles and leaves 100; the emptied citing page
        // costs 100 and leaves the 50 of the second page.
        QCOMPARE(chain.Count(), 1 + 100 + 50);
        // An answer without articles must not leave a record with the ID null behind.
        QCOMPARE(chain.FindIndex(u"null"_s, QString(), QString()), 0);

        // nor does an own record that comes back empty
        m_service->answerEmpty(Kind::Retrieve, 1);
        qint32 unknown = 0;
        // Emptying goes by kind and start index, not by ID, so it covers this article too. The
        // service knows the title Three, and the checks below make sure it does not get through.
        m_service->add({u"3"_s, u"Three"_s, 0, 0, {}, {}});
        QVERIFY(add(chain, unknown, u"3"_s, ui));
        QCOMPARE(chain.GetRecord(unknown).PK, u"3"_s);
        QVERIFY(chain.GetRecord(unknown).Title.isEmpty());
        QVERIFY(chain.GetRecord(unknown).IsPearl);
    }

    void failingPages()
    {
        pearl(250, 250);
        m_service->failPage(Kind::References, 101);
        m_service->failPage(Kind::Citing, 1);
        MASCitationChain chain;
        EventLog log(chain);
        ScriptedInteraction ui;
        qint32 index = 0;
        QVERIFY(add(chain, index, u"1"_s, ui));
        // The failure at 101 does not keep the page at 201 from being requested.
        QCOMPARE(m_service->startsOf(Kind::References), (QList<qint32>{1, 101, 201}));
        QCOMPARE(m_service->startsOf(Kind::Citing), (QList<qint32>{1, 101, 201}));
        QCOMPARE(ui.messages.size(), 1); // the citing page fails silently
        QCOMPARE(ui.messages[0].text, kNoResponse);
        QCOMPARE(ui.messages[0].title, u"Retrieving cited document data"_s);
        QCOMPARE(ui.messages[0].icon, UserInteraction::Icon::Error);
        // The references lose the 100 articles of their failed page and keep 150; the citing
        // articles lose their first 100 and keep 150.
        QCOMPARE(chain.Count(), 1 + 150 + 150); // earlier pages stay merged
        // Only good pages add a dot, so three pages with one failure stop at two dots. contains()
        // compares whole captions, so the longer text is checked separately.
        QVERIFY(ui.captions.contains(u"Retrieving articles CITED BY The Pearl.."_s));
        QVERIFY(!ui.captions.contains(u"Retrieving articles CITED BY The Pearl..."_s));
        QCOMPARE(log.events, kAllEvents);
    }

    // Pending events are processed before the own record is fetched and after
    // every good page, before it is merged.
    void eventsAreProcessedBeforeEachMerge()
    {
        pearl(150, 150);
        m_service->failPage(Kind::Citing, 101);
        MASCitationChain chain;
        ScriptedInteraction ui;
        QList<std::pair<QString, qint32>> seen;
        // Each entry pairs the caption with the number of records at that moment, which shows
        // whether a page had been merged yet.
        ui.onProcessEvents = [&] { seen.append({ui.caption(), chain.Count()}); };
        qint32 index = 0;
        QVERIFY(add(chain, index, u"1"_s, ui));
        // The pearl is counted before its own data has been fetched. These checks look for single
        // entries, so further rounds of event processing do no harm.
        QVERIFY(seen.contains(std::pair{u"Retrieving Pearl meta-data"_s, qint32(1)}));
        QVERIFY(seen.contains(std::pair{u"Retrieving articles CITED BY The Pearl."_s, qint32(1)}));
        // The second page has arrived, as the second dot shows, but the count is still the pearl
        // and the first 100 references.
        QVERIFY(seen.contains(std::pair{u"Retrieving articles CITED BY The Pearl.."_s, qint32(101)}));
        // 151 is the pearl and its 150 references: the first citing page has arrived and is not
        // merged yet.
        QVERIFY(seen.contains(std::pair{u"Retrieving articles CITING The Pearl"_s, qint32(151)}));
        // the failed second citing page is not merged, and nothing waits for it
        QCOMPARE(chain.Count(), 251);
    }

    void reentrantCallsAreRefused()
    {
        pearl(120, 120);
        m_service->add({u"2"_s, u"Another"_s, 0, 0, {}, {}});
        MASCitationChain chain;
        // A removable pearl at 1 and a plain article at 2 give the nested AddPearl and RemovePearl
        // calls valid arguments, so the run in progress is what refuses them.
        ChainBuilder::append(chain, u"9"_s, u"Earlier Pearl"_s);
        ChainBuilder::setPearl(chain, 1);
        ChainBuilder::append(chain, u"8"_s, u"Plain Article"_s);
        ScriptedInteraction ui;
        int attempts = 0;
        bool refusedAll = true;
        bool unchanged = true;
        // Runs inside AddPearl. A failing QVERIFY here leaves only the lambda, so the outcomes are
        // collected in flags and checked once the run is over.
        ui.onProcessEvents = [&] {
            ++attempts;
            QVERIFY(chain.isBusy());
            const auto before = ChainBuilder::records(chain);
            const QString history = chain.EventHistory();
            qint32 other = 0;
            qint32 limit = 0;
            // A separate interaction keeps messages of the nested calls apart from those of the
            // outer run; it must stay empty, as these refusals are silent.
            ScriptedInteraction inner;
            // Once one call is not refused, the flag stays false and the calls after it are
            // skipped.
            refusedAll = refusedAll && !chain.AddPearl(other, u"2"_s, QString(), limit, inner);
            qint32 byIndex = 2;
            refusedAll = refusedAll && !chain.AddPearl(byIndex, u"8"_s, QString(), limit, inner);
            refusedAll = refusedAll && !chain.RemovePearl(1);
            refusedAll = refusedAll && !chain.SuppressDoc(2, inner);
            refusedAll = refusedAll && !chain.Clear();
            unchanged = unchanged && other == 0 && byIndex == 2 && inner.messages.isEmpty()
                && ChainBuilder::records(chain) == before && chain.EventHistory() == history;
        };
        qint32 index = 0;
        QVERIFY(add(chain, index, u"1"_s, ui));
        // Once before the own record is fetched and once for each good page: two reference pages
        // and two citing pages for 120 articles each.
        QVERIFY(attempts >= 5);
        QVERIFY(refusedAll);
        QVERIFY(unchanged);
        QVERIFY(!chain.isBusy());
        // The two earlier records and the new pearl make 3.
        QCOMPARE(chain.Count(), 3 + 120 + 120);
        QCOMPARE(m_service->startsOf(Kind::Retrieve), QList<qint32>{1}); // pearl 2 never asked for

        // released after the run: the same calls work now
        ui.onProcessEvents = nullptr;
        // The pearl is removed before Clear because clearing would leave nothing to remove. The
        // callback is unset first, since it expects a busy chain.
        QVERIFY(chain.RemovePearl(1));
        QVERIFY(chain.Clear());
    }
};

// Gives the tests a QCoreApplication, so they run without a display.
QTEST_GUILESS_MAIN(TestAddPearl)
#include "tst_addpearl.moc"
