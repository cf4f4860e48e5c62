/*
 * Starts the service as a process of its own and compares what it sends over TCP with known
 * papers, with the corpus files and with what the client's own classes build and decode. raw()
 * writes bytes on a new connection and readReply() splits what comes back; get() builds on raw(),
 * and answer() adds the checks of the JSON and returns a null value when one fails, so callers
 * test for null first. Tests about slow or waiting clients handle sockets themselves. Most tests
 * share one service, and those needing special options start another. The database's size and
 * time, noted before the start, are compared in the last slot, which must stay last.
 */
#include "support/TestSettings.h"
#include "service/ResultSet.h"
#include "support/ScriptedInteraction.h"
#include "support/SubstituteService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QUuid>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <memory>

using Json = nlohmann::ordered_json;

namespace
{
const QString appId = SubstituteService::defaultApplicationID();

// The ACL Anthology id inside a FullVersionURL ("https://aclanthology.org/J93-2004.pdf").
QString aanIdOf(const Json &publication)
{
    const auto &urls = publication["FullVersionURL"];
    // A paper without an address gives an empty string. In the tests that compare sets of IDs this
    // shows up as an entry that the corpus files do not have.
    if (urls.empty())
        return {};
    const QString url = QString::fromStdString(urls[0].get<std::string>());
    // Takes what follows the last slash and drops the four characters of the extension:
    // "J93-2004.pdf" becomes "J93-2004". The name must be at least four characters long.
    return url.section(QLatin1Char('/'), -1).chopped(4);
}

QString text(const Json &value)
{
    // Null and other values that are not strings give an empty string, so a missing first name or
    // journal name can go straight into the word checks.
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// A string member as the client's reader sees it: the text between the
// quotes, escapes not decoded.
QString escapedText(const Json &value)
{
    // Dumping puts the value back into its written form, and cutting one character from each end
    // removes the quotes: a"b is written as "a\"b" and comes back as a\"b. The value must be a
    // string, since null would lose its outer letters and give "ul".
    const std::string written = value.dump(-1, ' ', false);
    return QString::fromStdString(written.substr(1, written.size() - 2));
}
} // namespace

// The real service over HTTP on a free port: every request form, paging over
// the 770 citing papers of J93-2004, ordering, result codes, case-insensitive
// keys, hostile input and the limits of the HTTP front end. Every answer is
// read twice: with nlohmann::json, and with the client's own decoder.
class SubstituteHttpTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void retrievesPublications_data();
    void retrievesPublications();
    void pagesThroughTheCitingPapersOfJ932004();
    void listsReferencesInOrder();
    void countsSelfCitationsOnceEachWay();
    void searches_data();
    void searches();
    void pagesThroughSearchResults();
    void searchesByDOI_data();
    void searchesByDOI();
    void answersWithResultCodes_data();
    void answersWithResultCodes();
    void matchesKeysWithoutCase();
    void survivesHostileInput_data();
    void survivesHostileInput();
    void refusesOversizedHeads_data();
    void refusesOversizedHeads();
    void refusesEndlessRequestLineWithoutGrowing();
    void answersOthersWhileClientsAreSlow();
    void givesWorkersBackWhenAllAreTaken();
    void answersWhileHundredsOfConnectionsWait();
    void dropsClientsThatAreTooSlow();
    void holdsNewClientsBackAtTheConnectionLimit();
    void servesOnlyItsPath_data();
    void servesOnlyItsPath();
    void acceptsTheApplicationIdsItIsGiven();
    void logsOneLinePerRequestWithoutTheAppId();
    void leavesTheDatabaseUnchanged();

private:
    // A status of 0 means that no connection was made or no complete head arrived. After a timeout
    // the body may be shorter than the reply promised.
    struct Reply
    {
        int status = 0;
        QByteArray headers;
        QByteArray body;
    };

    // One request on a fresh connection, written as given.
    Reply raw(const QByteArray &request, int timeoutMs = 10000);
    // The reply to a request written on the socket.
    Reply readReply(QTcpSocket &socket, int timeoutMs = 10000);
    Reply get(const QByteArray &target);
    // GET, check the answer's shape, and return it parsed.
    Json answer(const QByteArray &target);
    // The same answer through the client's JSONDeserializer and DecodeResults.
    QList<ArticleRecord> decoded(const QByteArray &body);
    // A failing QVERIFY or QCOMPARE returns from this method only, so the caller has to ask Qt
    // Test afterwards whether the test has failed.
    void checkShape(const QByteArray &body, const Json &parsed);
    QByteArray clientTarget(const QString &url) const;

    // Expected links from the corpus files themselves.
    void readCorpusLinks();
    // The IDs named in the metadata file. Links are kept only if both of their ends are in this
    // set, so it has to be filled before the links are read.
    QSet<QString> m_aanIds;
    QMultiHash<QString, QString> m_citing;     // cited -> citing
    QMultiHash<QString, QString> m_references; // citing -> cited

    // Started in initTestCase and used by most of the tests. Its log and its memory use therefore
    // include what earlier tests sent.
    std::unique_ptr<SubstituteService> m_service;
    ScriptedInteraction m_interaction;
    // Read before the service starts and compared by leavesTheDatabaseUnchanged, so a change made
    // while starting up is noticed too.
    QDateTime m_databaseModified;
    qint64 m_databaseSize = 0;
};

void SubstituteHttpTest::initTestCase()
{
    isolateTestSettings();
    const QFileInfo database(QStringLiteral(QUARLEN_BINARY_DIR "/data/corpus.sqlite"));
    // Must come before the service is created; read later, these values could already include a
    // change that the service made on opening the file.
    m_databaseModified = database.lastModified();
    m_databaseSize = database.size();
    m_service = std::make_unique<SubstituteService>(QStringLiteral(QUARLEN_BINARY_DIR));
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    // A failed check inside returns only from readCorpusLinks, but it marks initTestCase as
    // failed, and Qt Test then runs none of the test functions.
    readCorpusLinks();
}

void SubstituteHttpTest::readCorpusLinks()
{
    const QString corpus = QStringLiteral(QUARLEN_FIXTURES_DIR "/../../../data/aan/");
    QFile metadata(corpus + QStringLiteral("acl-metadata.txt"));
    QVERIFY(metadata.open(QIODevice::ReadOnly));
    static const QRegularExpression idLine(QStringLiteral("^id = \\{(.*)\\}$"));
    while (!metadata.atEnd()) {
        // Trimming removes the line end, so that the closing brace is the last character and the
        // pattern's end anchor fits. A line "id = {J93-2004}" yields J93-2004.
        const auto match = idLine.match(QString::fromLatin1(metadata.readLine()).trimmed());
        if (match.hasMatch())
            m_aanIds.insert(match.captured(1));
    }
    QFile links(corpus + QStringLiteral("acl.txt"));
    QVERIFY(links.open(QIODevice::ReadOnly));
    while (!links.atEnd()) {
        const QStringList pair = QString::fromLatin1(links.readLine()).split(QLatin1Char(','));
        // Lines that are not exactly two fields are passed over; a blank line, for example, splits
        // into one.
        if (pair.size() != 2)
            continue;
        const QString citing = pair[0].trimmed(), cited = pair[1].trimmed();
        // A link listed twice is stored once, because the counts below and the service's totals
        // are of distinct papers. A paper that cites itself passes this test and is kept in both
        // maps.
        if (m_aanIds.contains(citing) && m_aanIds.contains(cited) && !m_citing.contains(cited, citing)) {
            m_citing.insert(cited, citing);
            m_references.insert(citing, cited);
        }
    }
    // Checks the expectations themselves before anything is compared with them: a corpus file that
    // was read wrongly would otherwise look like a fault of the service.
    QCOMPARE(m_aanIds.size(), 18041);
    QCOMPARE(m_citing.values(QStringLiteral("J93-2004")).size(), 770);
}

SubstituteHttpTest::Reply SubstituteHttpTest::raw(const QByteArray &request, int timeoutMs)
{
    const QUrl base(m_service->baseURL());
    QTcpSocket socket;
    socket.connectToHost(base.host(), quint16(base.port()));
    // The default reply has status 0, so a failed connection cannot be mistaken for any HTTP
    // status a test expects.
    if (!socket.waitForConnected(5000))
        return {};
    // write() only queues the bytes; the waits in readReply() send them. Sending and reading thus
    // go on together, and a refusal can be read although a large request has not gone out
    // completely.
    socket.write(request);
    return readReply(socket, timeoutMs);
}

SubstituteHttpTest::Reply SubstituteHttpTest::readReply(QTcpSocket &socket, int timeoutMs)
{
    Reply reply;
    QByteArray data;
    QElapsedTimer timer;
    timer.start();
    qsizetype headEnd = -1;
    qint64 length = -1;
    while (timer.elapsed() < timeoutMs) {
        // Data that already arrived is taken without waiting. Otherwise the wait is kept to 100 ms
        // so that the deadline is looked at regularly, and the loop ends early only when nothing
        // came and the connection is no longer open.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(100)
            && socket.state() != QAbstractSocket::ConnectedState)
            break;
        data += socket.readAll();
        // The blank line that ends the head may be split between two reads, so all data so far is
        // searched until it is found. The length is then taken from the head once; it stays -1 if
        // the field is absent.
        if (headEnd < 0 && (headEnd = data.indexOf("\r\n\r\n")) >= 0) {
            static const QRegularExpression lengthField(QStringLiteral("(?im)^content-length:\\s*(\\d+)"));
            const auto m = lengthField.match(QString::fromLatin1(data.left(headEnd)));
            length = m.hasMatch() ? m.captured(1).toLongLong() : -1;
        }
        // With a stated length the reply is complete without a close, which kept-alive connections
        // depend on: with the head's end at 120 and a length of 50, 174 bytes are enough. Without
        // one, or when a stated body does not come, reading goes on until the close or the
        // timeout.
        if (headEnd >= 0 && length >= 0 && data.size() >= headEnd + 4 + length)
            break;
    }
    // Picks up bytes that arrived together with the close, after the last read in the loop.
    data += socket.readAll();
    if (headEnd < 0)
        return reply;
    reply.headers = data.left(headEnd);
    // "HTTP/1.1 " is nine characters long, and the three digits of the status follow it.
    reply.status = reply.headers.mid(9, 3).toInt();
    // A length of -1 makes mid() take everything to the end. With a stated length, bytes beyond it
    // are left out.
    reply.body = data.mid(headEnd + 4, length >= 0 ? length : -1);
    return reply;
}

SubstituteHttpTest::Reply SubstituteHttpTest::get(const QByteArray &target)
{
    return raw("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

QByteArray SubstituteHttpTest::clientTarget(const QString &url) const
{
    // Cuts the service's base URL off the front and leaves the path and query. The URL must have
    // been built from the shared service's address, since the cut goes by length and compares
    // nothing.
    return url.mid(m_service->baseURL().size()).toUtf8();
}

void SubstituteHttpTest::checkShape(const QByteArray &body, const Json &parsed)
{
    // Written back compactly, members in the order read, UTF-8 as it is:
    // equal only if the answer is compact, in that order, and escapes no
    // more than JSON requires.
    QCOMPARE(QByteArray::fromStdString(parsed.dump(-1, ' ', false)), body);

    // __type first, then the members in alphabetical order, in every object.
    std::vector<const Json *> pending{&parsed};
    // Visits the values with a stack instead of recursion. The pointers refer into parsed, which
    // is not changed meanwhile, and the order of visits does not matter because an object's
    // members are compared only with each other.
    while (!pending.empty()) {
        const Json *value = pending.back();
        pending.pop_back();
        if (value->is_object()) {
            // Empty until a member other than __type has been seen, so the first such member has
            // nothing to be compared with. The comparison is by bytes and strict: EndIdx, Result,
            // StartIdx, TotalItem is in order.
            std::string previous;
            bool first = true;
            for (auto it = value->begin(); it != value->end(); ++it) {
                if (it.key() == "__type")
                    QVERIFY2(first, "__type is not the first member");
                else if (!previous.empty())
                    QVERIFY2(previous < it.key(), (previous + " before " + it.key()).c_str());
                if (it.key() != "__type")
                    previous = it.key();
                first = false;
                pending.push_back(&it.value());
            }
        } else if (value->is_array()) {
            for (const auto &element : *value)
                pending.push_back(&element);
        }
    }
    const Json &d = parsed["d"];
    QCOMPARE(d["__type"].get<std::string>(), std::string("Response:http://research.microsoft.com"));
    QCOMPARE(d["Version"].get<std::string>(), std::string("1.2"));
    for (const char *other : {"Author", "Conference", "Domain", "Journal", "Keyword", "Organization", "Trend"})
        QVERIFY(d[other].is_null());
    // An answer with an error code carries null in place of the publication object, so there are
    // no results to look at. The envelope above is checked in both cases.
    if (d["ResultCode"].get<int>() != 0) {
        QVERIFY(d["Publication"].is_null());
        return;
    }
    for (const auto &p : d["Publication"]["Result"]) {
        QCOMPARE(p.size(), std::size_t(14));
        QCOMPARE(p["__type"].get<std::string>(), std::string("Publication:http://research.microsoft.com"));
        // A paper may have a journal, a conference or neither, but not both.
        QVERIFY(p["Journal"].is_null() || p["Conference"].is_null());
        QVERIFY(p["ID"].is_number_integer() && p["CitationCount"].is_number_integer());
        for (const auto &a : p["Author"])
            QCOMPARE(a.size(), std::size_t(13));
    }
}

Json SubstituteHttpTest::answer(const QByteArray &target)
{
    // Problems are reported as a warning and a null value because QVERIFY and QCOMPARE return
    // without a value and so cannot be used in a function that returns Json.
    const Reply reply = get(target);
    if (reply.status != 200) {
        qWarning("status %d for %s", reply.status, target.left(200).constData());
        return Json();
    }
    // With exceptions switched off, the parser gives a discarded value for text that is not JSON,
    // and the next line turns that into a readable warning.
    const Json parsed = Json::parse(reply.body.toStdString(), nullptr, false);
    if (parsed.is_discarded()) {
        qWarning("not JSON: %s", reply.body.left(200).constData());
        return Json();
    }
    checkShape(reply.body, parsed);
    // checkShape cannot stop this function by itself, so the state of the running test is asked
    // for. The null value then ends the caller at its own check.
    if (QTest::currentTestFailed())
        return Json();

    // The client's decoder finds one record per result (or the "null" record).
    const auto records = decoded(reply.body);
    // Both branches of the conditional give a temporary, and binding it to a const reference keeps
    // it alive until the function ends. Error answers, where Publication is null, are treated like
    // an empty list.
    const Json &results = parsed["d"]["Publication"].is_null() ? Json::array() : parsed["d"]["Publication"]["Result"];
    if (results.empty()) {
        if (records.size() != 1 || records[0].PK != QStringLiteral("null"))
            qWarning("decoder did not give the null record");
    } else if (records.size() != qsizetype(results.size())) {
        qWarning("decoder read %lld records of %zu", qlonglong(records.size()), results.size());
        return Json();
    } else {
        for (qsizetype i = 0; i < records.size(); ++i) {
            const Json &p = results[std::size_t(i)];
            // The client holds the ID as text and the JSON as a number, hence the conversion.
            // Titles are compared in their written form because the client's decoder leaves
            // escapes in place.
            if (records[i].PK != QString::number(p["ID"].get<qint64>())
                || records[i].Title != escapedText(p["Title"])
                || records[i].CitationCount != p["CitationCount"].get<int>()) {
                qWarning("decoded record %lld differs: %s / %s", qlonglong(i), qPrintable(records[i].Title),
                         p.dump().c_str());
                return Json();
            }
        }
    }
    return parsed;
}

QList<ArticleRecord> SubstituteHttpTest::decoded(const QByteArray &body)
{
    // A fresh ResultSet for every body, so nothing from an earlier answer can take part in the
    // decoding.
    ResultSet results(m_interaction);
    results.setData(QString::fromUtf8(body));
    return results.DecodeResults();
}

void SubstituteHttpTest::retrievesPublications_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("firstAuthor");
    QTest::addColumn<QString>("sourceType");
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<QString>("doi");
    QTest::addColumn<QString>("fullVersionURL");
    QTest::addColumn<int>("citations");
    QTest::addColumn<int>("references");
    // The expected values are those of the client's record, not of the raw JSON: the first author
    // as last name, comma and first name, and "n/a" where there is no address. The 770 citations
    // agree with the link count that initTestCase takes from the corpus files.
    QTest::newRow("J93-2004, a journal paper")
        << QStringLiteral("109320040") << QStringLiteral("Building A Large Annotated Corpus Of English: The Penn Treebank")
        << QStringLiteral("1993") << QStringLiteral("Marcus, Mitchell P.") << QStringLiteral("Journal")
        << QStringLiteral("Computational Linguistics") << QString()
        << QStringLiteral("https://aclanthology.org/J93-2004.pdf") << 770 << 8;
    QTest::newRow("P02-1040, a conference paper")
        << QStringLiteral("160210400") << QStringLiteral("Bleu: A Method For Automatic Evaluation Of Machine Translation")
        << QStringLiteral("2002") << QStringLiteral("Papineni, Kishore") << QStringLiteral("Conference")
        << QStringLiteral("Annual Meeting Of The Association For Computational Linguistics") << QString()
        << QStringLiteral("https://aclanthology.org/P02-1040.pdf") << 583 << 0;
    QTest::newRow("Semantic Scholar record with a DOI and a Chinese name")
        << QStringLiteral("1223588394")
        << QStringLiteral("Attaching Importance to Mental Quality Education in Clinical Practice")
        << QStringLiteral("2006") << QStringLiteral("粟毅, ") << QString() << QString()
        << QStringLiteral("10.3760/CMA.J.ISSN.2095-1485.2006.01.019") << QStringLiteral("n/a") << 0 << 0;
    QTest::newRow("Semantic Scholar record with a German title")
        << QStringLiteral("1173519558") << QStringLiteral("Der Trust als Kläger im deutschen Zivilprozess")
        << QStringLiteral("2012") << QStringLiteral("Wilske, Stephan") << QString() << QString() << QString()
        << QStringLiteral("n/a") << 0 << 0;
}

void SubstituteHttpTest::retrievesPublications()
{
    QFETCH(QString, id);
    // The client's own code builds the URL, so the test also covers whether the service
    // understands the form in which the client asks.
    const QString url = ResultSet::retrieveURL(m_service->searchServiceURL(), appId, id);
    const Json parsed = answer(clientTarget(url));
    QVERIFY(!parsed.is_null());
    QCOMPARE(parsed["d"]["ResultCode"].get<int>(), 0);
    QCOMPARE(parsed["d"]["Publication"]["TotalItem"].get<int>(), 1);
    // answer() returns only the parsed JSON, so the request is made a second time to decode its
    // body into records. QTEST compares with the column named in its second argument for the
    // current row.
    const auto records = decoded(get(clientTarget(url)).body);
    QCOMPARE(records.size(), 1);
    const ArticleRecord &r = records[0];
    QCOMPARE(r.PK, id);
    QTEST(r.Title, "title");
    QTEST(r.Year, "year");
    QTEST(r.FirstAuthor, "firstAuthor");
    QTEST(r.SourceType, "sourceType");
    QTEST(r.SourceName, "sourceName");
    QTEST(r.DOI, "doi");
    QTEST(r.FullVersionURL, "fullVersionURL");
    QTEST(int(r.CitationCount), "citations");
    QTEST(int(r.ReferenceCount), "references");

    // An ID that names no paper: success, nothing found.
    const Json none = answer(clientTarget(ResultSet::retrieveURL(m_service->searchServiceURL(), appId,
                                                                 QStringLiteral("999"))));
    QVERIFY(!none.is_null());
    QCOMPARE(none["d"]["ResultCode"].get<int>(), 0);
    QCOMPARE(none["d"]["Publication"]["TotalItem"].get<int>(), 0);
    QVERIFY(none["d"]["Publication"]["Result"].empty());
}

void SubstituteHttpTest::pagesThroughTheCitingPapersOfJ932004()
{
    QStringList order;
    std::vector<std::pair<qint64, qint64>> keys; // (citations, ID)
    for (int page = 0; page < 8; ++page) {
        // StartIdx counts from 1, so the eight pages start at 1, 101 and so on up to 701. The last
        // one holds 70 papers, and its EndIdx is the last one present, 701 + 70 - 1 = 770, not the
        // 800 that was asked for.
        const int start = 1 + 100 * page;
        const QString url = ResultSet::citingArticlesURL(m_service->searchServiceURL(), appId,
                                                         QStringLiteral("109320040"), start, 100);
        const Json parsed = answer(clientTarget(url));
        QVERIFY(!parsed.is_null());
        const Json &publication = parsed["d"]["Publication"];
        QCOMPARE(publication["TotalItem"].get<int>(), 770);
        QCOMPARE(publication["StartIdx"].get<int>(), start);
        const int expected = page < 7 ? 100 : 70;
        QCOMPARE(publication["Result"].size(), std::size_t(expected));
        QCOMPARE(publication["EndIdx"].get<int>(), start + expected - 1);
        for (const auto &p : publication["Result"]) {
            order.append(aanIdOf(p));
            keys.emplace_back(p["CitationCount"].get<qint64>(), p["ID"].get<qint64>());
        }
    }
    const QStringList expectedCiting = m_citing.values(QStringLiteral("J93-2004"));
    // Sets ignore repeats and order. The size check that follows rules out a paper that came
    // twice, and the loop after it checks the order across page borders as well.
    QCOMPARE(QSet<QString>(order.begin(), order.end()), QSet<QString>(expectedCiting.begin(), expectedCiting.end()));
    QCOMPARE(order.size(), 770); // no paper twice
    for (std::size_t i = 1; i < keys.size(); ++i) {
        // Most cited first, and among equals the smaller ID first: (5, 30), (5, 40), (3, 10) is in
        // order. Two equal pairs fail, so the order leaves no ties, which is what keeps pages from
        // overlapping.
        const bool ordered = keys[i - 1].first > keys[i].first
                             || (keys[i - 1].first == keys[i].first && keys[i - 1].second < keys[i].second);
        QVERIFY2(ordered, qPrintable(QStringLiteral("out of order at %1").arg(i)));
    }

    // Past the end: an empty page that still counts all 770.
    const Json past = answer(clientTarget(ResultSet::citingArticlesURL(m_service->searchServiceURL(), appId,
                                                                       QStringLiteral("109320040"), 801, 100)));
    QVERIFY(!past.is_null());
    QCOMPARE(past["d"]["Publication"]["TotalItem"].get<int>(), 770);
    QVERIFY(past["d"]["Publication"]["Result"].empty());
}

void SubstituteHttpTest::listsReferencesInOrder()
{
    // P10-1142 has the most references inside the corpus: 88.
    const QString url = ResultSet::citedArticlesURL(m_service->searchServiceURL(), appId,
                                                    QStringLiteral("161011420"), 1, 100);
    const Json parsed = answer(clientTarget(url));
    QVERIFY(!parsed.is_null());
    const Json &results = parsed["d"]["Publication"]["Result"];
    QCOMPARE(parsed["d"]["Publication"]["TotalItem"].get<int>(), 88);
    QSet<QString> got;
    // With the largest possible count as its predecessor, the first result passes the order check
    // whatever its ID is.
    qint64 previousCount = std::numeric_limits<qint64>::max(), previousId = 0;
    for (const auto &p : results) {
        got.insert(aanIdOf(p));
        const qint64 count = p["CitationCount"].get<qint64>(), id = p["ID"].get<qint64>();
        QVERIFY(count < previousCount || (count == previousCount && id > previousId));
        previousCount = count;
        previousId = id;
    }
    const QStringList expected = m_references.values(QStringLiteral("P10-1142"));
    QCOMPARE(got, QSet<QString>(expected.begin(), expected.end()));
    QCOMPARE(results.size(), std::size_t(88));

    // Counts agree with the lists for a reference list split over pages.
    const Json second = answer(clientTarget(ResultSet::citedArticlesURL(m_service->searchServiceURL(), appId,
                                                                        QStringLiteral("161011420"), 51, 50)));
    QVERIFY(!second.is_null());
    // Asks for 51 to 100, but the list ends at 88, which leaves 38. Its first entry is
    // results[50], because StartIdx counts from 1 and the array from 0.
    QCOMPARE(second["d"]["Publication"]["Result"].size(), std::size_t(38));
    QCOMPARE(second["d"]["Publication"]["Result"][0]["ID"], results[50]["ID"]);
}

void SubstituteHttpTest::countsSelfCitationsOnceEachWay()
{
    // E03-1060 cites itself and nothing else, and nothing else cites it.
    QCOMPARE(m_citing.values(QStringLiteral("E03-1060")), QStringList{QStringLiteral("E03-1060")});
    const QString id = QStringLiteral("50310600");
    const Json self = answer(clientTarget(ResultSet::retrieveURL(m_service->searchServiceURL(), appId, id)));
    QVERIFY(!self.is_null());
    QCOMPARE(self["d"]["Publication"]["Result"][0]["CitationCount"].get<int>(), 1);
    QCOMPARE(self["d"]["Publication"]["Result"][0]["ReferenceCount"].get<int>(), 1);
    // The paper has to be in both of its own lists, once in each, so that the totals agree with
    // the two counts checked above.
    for (const QString &url : {ResultSet::citingArticlesURL(m_service->searchServiceURL(), appId, id, 1, 100),
                               ResultSet::citedArticlesURL(m_service->searchServiceURL(), appId, id, 1, 100)}) {
        const Json list = answer(clientTarget(url));
        QVERIFY(!list.is_null());
        QCOMPARE(list["d"]["Publication"]["TotalItem"].get<int>(), 1);
        QCOMPARE(list["d"]["Publication"]["Result"].size(), std::size_t(1));
        QCOMPARE(list["d"]["Publication"]["Result"][0]["ID"].get<qint64>(), id.toLongLong());
    }
}

void SubstituteHttpTest::searches_data()
{
    // The client's own URL from the topic-search fields, and a check that
    // every result must pass.
    QTest::addColumn<QString>("fullText");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("journal");
    QTest::addColumn<QString>("conference");
    // A year of 0 means no limit; searches() then leaves out the matching check. A title in
    // mustFind has to be among the first 100 results, as only one page is read.
    QTest::addColumn<int>("yearStart");
    QTest::addColumn<int>("yearEnd");
    QTest::addColumn<QString>("mustFind"); // a title among the results, or empty
    QTest::addColumn<int>("minimumTotal");
    QTest::newRow("title words") << QString() << QStringLiteral("The Penn Treebank") << QString() << QString()
                                 << QString() << 0 << 0
                                 << QStringLiteral("Building A Large Annotated Corpus Of English: The Penn Treebank") << 5;
    QTest::newRow("author and years") << QString() << QString() << QStringLiteral("Marcus") << QString() << QString()
                                      << 1993 << 1993
                                      << QStringLiteral("Building A Large Annotated Corpus Of English: The Penn Treebank") << 1;
    // Written without the accent, the name must still be found. The check can tell because words()
    // strips accents from both the query and the result before comparing.
    QTest::newRow("author without accent") << QString() << QString() << QStringLiteral("hal daume") << QString()
                                           << QString() << 0 << 0 << QString() << 10;
    QTest::newRow("journal") << QString() << QStringLiteral("treebank") << QString()
                             << QStringLiteral("Computational Linguistics") << QString() << 0 << 0
                             << QStringLiteral("Building A Large Annotated Corpus Of English: The Penn Treebank") << 1;
    QTest::newRow("conference") << QString() << QStringLiteral("bleu") << QString() << QString()
                                << QStringLiteral("Association For Computational Linguistics") << 0 << 0
                                << QStringLiteral("Bleu: A Method For Automatic Evaluation Of Machine Translation") << 1;
    QTest::newRow("full text finds keywords") << QStringLiteral("psychology") << QString() << QString() << QString()
                                              << QString() << 0 << 0
                                              << QStringLiteral("Attaching Importance to Mental Quality Education in Clinical Practice")
                                              << 1;
    QTest::newRow("umlaut") << QString() << QStringLiteral("Kläger") << QString() << QString() << QString() << 0 << 0
                            << QStringLiteral("Der Trust als Kläger im deutschen Zivilprozess") << 1;
    QTest::newRow("chinese author") << QString() << QString() << QStringLiteral("粟毅") << QString() << QString()
                                    << 0 << 0
                                    << QStringLiteral("Attaching Importance to Mental Quality Education in Clinical Practice")
                                    << 1;
    // The one row without any words to search for, and so the one that reaches the check of the
    // order by citation count.
    QTest::newRow("years only") << QString() << QString() << QString() << QString() << QString() << 2011 << 2011
                                << QString() << 1042;
}

void SubstituteHttpTest::searches()
{
    QFETCH(QString, fullText);
    QFETCH(QString, title);
    QFETCH(QString, author);
    QFETCH(QString, journal);
    QFETCH(QString, conference);
    QFETCH(int, yearStart);
    QFETCH(int, yearEnd);
    QFETCH(QString, mustFind);
    QFETCH(int, minimumTotal);
    const QString url = ResultSet::searchURL(m_service->searchServiceURL(), appId, 1, 100, fullText, title, author,
                                             journal, conference, qint16(yearStart), qint16(yearEnd));
    // toEncoded() gives the form used on the wire, with umlauts and Chinese characters
    // percent-encoded. The base URL has nothing to encode, so it keeps its length and the cut
    // falls in the right place.
    const Json parsed = answer(QUrl(url).toEncoded().mid(m_service->baseURL().size()));
    QVERIFY(!parsed.is_null());
    QCOMPARE(parsed["d"]["ResultCode"].get<int>(), 0);
    const Json &publication = parsed["d"]["Publication"];
    QVERIFY(publication["TotalItem"].get<int>() >= minimumTotal);
    QVERIFY(publication["Result"].size() <= 100);
    // A page must be full unless fewer papers were found: a total of 1042 gives 100 results, a
    // total of 5 gives 5.
    QCOMPARE(int(publication["Result"].size()), std::min(publication["TotalItem"].get<int>(), 100));

    // Splits text into bare words for comparison. Compatibility decomposition separates a letter
    // from its accent, the accents are removed, the rest is put into lower case and split at
    // everything that is neither letter nor digit. "Kläger" becomes "klager", and "English: The"
    // becomes "english" and "the".
    const auto words = [](const QString &s) {
        return s.normalized(QString::NormalizationForm_KD).remove(QRegularExpression(QStringLiteral("\\p{Mn}")))
            .toLower().split(QRegularExpression(QStringLiteral("[^\\p{L}\\p{N}]+")), Qt::SkipEmptyParts);
    };
    // True from the start when the row names no title, so that the final check asks for nothing.
    bool found = mustFind.isEmpty();
    std::pair<qint64, qint64> previous{std::numeric_limits<qint64>::max(), 0};
    for (const auto &p : publication["Result"]) {
        found = found || text(p["Title"]) == mustFind;
        const QStringList titleWords = words(text(p["Title"]));
        // All words of the query must be in the title as whole words; "treebanks" would not do for
        // "treebank".
        for (const QString &w : words(title))
            QVERIFY2(titleWords.contains(w), qPrintable(text(p["Title"])));
        // The names of all the paper's authors are pooled, so the words of the query need not
        // belong to one person.
        QStringList authorWords;
        for (const auto &a : p["Author"])
            authorWords += words(text(a["FirstName"]) + QLatin1Char(' ') + text(a["LastName"]));
        for (const QString &w : words(author))
            QVERIFY2(authorWords.contains(w), qPrintable(text(p["Title"])));
        if (!journal.isEmpty()) {
            QVERIFY(p["Journal"].is_object());
            for (const QString &w : words(journal))
                QVERIFY(words(text(p["Journal"]["FullName"])).contains(w));
        }
        // Only the presence of a conference is checked here, not the words of its name. For a
        // journal the words are compared too.
        if (!conference.isEmpty())
            QVERIFY(p["Conference"].is_object());
        if (yearStart > 0)
            QVERIFY(p["Year"].get<int>() >= yearStart);
        if (yearEnd > 0)
            QVERIFY(p["Year"].get<int>() <= yearEnd);
        // When there are words, results may come ranked by how well they fit, so the order is
        // checked only without them.
        if (fullText.isEmpty() && title.isEmpty() && author.isEmpty()) {
            // Without words to rank by: citation count, then ID.
            const std::pair<qint64, qint64> key{p["CitationCount"].get<qint64>(), p["ID"].get<qint64>()};
            QVERIFY(key.first < previous.first || (key.first == previous.first && key.second > previous.second));
            previous = key;
        }
    }
    QVERIFY2(found, qPrintable(mustFind));
}

void SubstituteHttpTest::pagesThroughSearchResults()
{
    QSet<qint64> seen;
    int total = -1;
    // Three separate requests must cut their pages from the same ordering. If equal ranks were
    // ordered differently from one request to the next, a paper could come twice and another not
    // at all.
    for (int start : {1, 101, 201}) {
        const Json parsed = answer(clientTarget(ResultSet::searchURL(m_service->searchServiceURL(), appId, start, 100,
                                                                     QStringLiteral("translation"), QString(), QString(),
                                                                     QString(), QString(), 0, 0)));
        QVERIFY(!parsed.is_null());
        const Json &publication = parsed["d"]["Publication"];
        // The first page sets the total, and the later ones have to repeat it.
        if (total < 0)
            total = publication["TotalItem"].get<int>();
        QCOMPARE(publication["TotalItem"].get<int>(), total);
        QCOMPARE(publication["Result"].size(), std::size_t(100));
        for (const auto &p : publication["Result"]) {
            QVERIFY(!seen.contains(p["ID"].get<qint64>())); // pages do not overlap
            seen.insert(p["ID"].get<qint64>());
        }
    }
    // More than 300 matches guarantee that the third page, 201 to 300, can be full, as the loop
    // demands.
    QVERIFY(total > 300);
    QCOMPARE(seen.size(), 300);
}

void SubstituteHttpTest::searchesByDOI_data()
{
    // The client's own URL for a DOI with other keys; the IDs of the papers
    // that must come back (in order).
    QTest::addColumn<QString>("doi");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("yearEnd");
    // An empty list means that the search succeeds and finds nothing; the test expects result code
    // 0 in all the rows.
    QTest::addColumn<QList<qint64>>("ids");
    const qint64 johnson = 1239483301; // "Duncan Starr Johnson", 10.1126/science.86.2219.29.a
    const qint64 attaching = 1223588394; // stored as 10.3760/CMA.J.ISSN.2095-1485.2006.01.019
    QTest::newRow("as stored") << QStringLiteral("10.1126/science.86.2219.29.a") << QString() << 0
                               << QList<qint64>{johnson};
    QTest::newRow("other letter case") << QStringLiteral("10.3760/cma.j.issn.2095-1485.2006.01.019") << QString() << 0
                                       << QList<qint64>{attaching};
    QTest::newRow("resolver link") << QStringLiteral("https://doi.org/10.1126/SCIENCE.86.2219.29.A") << QString() << 0
                                   << QList<qint64>{johnson};
    QTest::newRow("old resolver link") << QStringLiteral("http://dx.doi.org/10.1126/science.86.2219.29.a") << QString()
                                       << 0 << QList<qint64>{johnson};
    QTest::newRow("label") << QStringLiteral("doi:10.1126/science.86.2219.29.a") << QString() << 0
                           << QList<qint64>{johnson};
    QTest::newRow("a DOI's beginning is not the DOI") << QStringLiteral("10.1126/science.86") << QString() << 0
                                                      << QList<qint64>{};
    QTest::newRow("unknown DOI") << QStringLiteral("10.9999/none") << QString() << 0 << QList<qint64>{};
    // Sent by other means than the client's URL, this must find nothing. Treating the empty rest
    // as an absent condition would turn it into a search without limits.
    QTest::newRow("prefix without a DOI") << QStringLiteral("https://doi.org/") << QString() << 0 << QList<qint64>{};
    QTest::newRow("title that fits") << QStringLiteral("10.1126/science.86.2219.29.a") << QStringLiteral("Johnson")
                                     << 0 << QList<qint64>{johnson};
    QTest::newRow("title that does not fit") << QStringLiteral("10.1126/science.86.2219.29.a")
                                             << QStringLiteral("Penn Treebank") << 0 << QList<qint64>{};
    QTest::newRow("year that does not fit") << QStringLiteral("10.1126/science.86.2219.29.a") << QString() << 1900
                                            << QList<qint64>{};
}

void SubstituteHttpTest::searchesByDOI()
{
    QFETCH(QString, doi);
    QFETCH(QString, title);
    QFETCH(int, yearEnd);
    QFETCH(QList<qint64>, ids);
    // Sent with the DOI key in the client's spelling, and once more in
    // lower case: keys are matched without regard to case.
    QByteArray target = clientTarget(ResultSet::searchURL(m_service->searchServiceURL(), appId, 1, 10, QString(),
                                                          title, QString(), QString(), QString(), 0,
                                                          qint16(yearEnd), doi));
    // The client leaves out a DOI that is only a prefix; other clients may send it.
    if (!target.contains("&DOIQuery="))
        target += "&DOIQuery=" + QUrl::toPercentEncoding(doi);
    // replace() changes the array it is called on, so the second spelling is made on a copy. Both
    // requests have to give the same papers.
    for (const QByteArray &sent : {target, QByteArray(target).replace("&DOIQuery=", "&doiquery=")}) {
        const Json parsed = answer(sent);
        QVERIFY(!parsed.is_null());
        QCOMPARE(parsed["d"]["ResultCode"].get<int>(), 0);
        const Json &publication = parsed["d"]["Publication"];
        // The total is compared as well as the page, so surplus matches would be noticed even if
        // they were not among the results listed.
        QCOMPARE(publication["TotalItem"].get<qint64>(), qint64(ids.size()));
        QList<qint64> found;
        for (const auto &p : publication["Result"])
            found.append(p["ID"].get<qint64>());
        QCOMPARE(found, ids);
    }
}

void SubstituteHttpTest::answersWithResultCodes_data()
{
    QTest::addColumn<QByteArray>("query");
    // In these rows, 1 goes with an absent or unknown AppId, 2 with a number that is missing,
    // malformed or out of range, and 4 with a request for something the service does not offer.
    QTest::addColumn<int>("resultCode");
    // Starts with an ampersand so that rows can be put together in any way; the test removes it
    // when it comes first.
    const QByteArray id = "&AppId=" + appId.toLatin1();
    const QByteArray citing = id + "&PublicationID=109320040&PublicationContent=AllInfo&ReferenceType=Citation"
                                   "&OrderBy=CitationCount";
    QTest::newRow("success") << citing + "&StartIdx=1&EndIdx=100" << 0;
    QTest::newRow("no AppId") << QByteArray("PublicationID=1&ResultObjects=Publication&StartIdx=1&EndIdx=1") << 1;
    QTest::newRow("unknown AppId") << QByteArray("AppId=00000000000000000000000000000000000000000&PublicationID=1"
                                                 "&ResultObjects=Publication&StartIdx=1&EndIdx=1") << 1;
    QTest::newRow("empty AppId") << QByteArray("AppId=&TitleQuery=x&StartIdx=1&EndIdx=1") << 1;
    // Lower-cases the whole query, so the keys and the words AllInfo, Citation and CitationCount
    // change along with the AppId, and all must still be accepted.
    QTest::newRow("AppId in lower case letters") << citing.toLower() + "&StartIdx=1&EndIdx=1" << 0;
    QTest::newRow("StartIdx missing") << citing + "&EndIdx=100" << 2;
    QTest::newRow("EndIdx missing") << citing + "&StartIdx=1" << 2;
    QTest::newRow("StartIdx 0") << citing + "&StartIdx=0&EndIdx=99" << 2;
    QTest::newRow("StartIdx negative") << citing + "&StartIdx=-5&EndIdx=10" << 2;
    QTest::newRow("reversed") << citing + "&StartIdx=10&EndIdx=9" << 2;
    // A request may cover at most 100 results, counted as EndIdx - StartIdx + 1. From 1 to 101 is
    // one too many, while the next row's 2 to 101 is exactly 100.
    QTest::newRow("101 results") << citing + "&StartIdx=1&EndIdx=101" << 2;
    QTest::newRow("100 results") << citing + "&StartIdx=2&EndIdx=101" << 0;
    QTest::newRow("one result") << citing + "&StartIdx=5&EndIdx=5" << 0;
    QTest::newRow("not a number") << citing + "&StartIdx=one&EndIdx=100" << 2;
    QTest::newRow("number and text") << citing + "&StartIdx=1x&EndIdx=100" << 2;
    // The plus sign is escaped because a bare one in a query can be read as a blank. This way the
    // sign itself reaches the number parser, which accepts neither it nor a blank.
    QTest::newRow("plus sign") << citing + "&StartIdx=%2B1&EndIdx=100" << 2;
    QTest::newRow("blank") << citing + "&StartIdx=%201&EndIdx=100" << 2;
    QTest::newRow("fraction") << citing + "&StartIdx=1.0&EndIdx=100" << 2;
    QTest::newRow("PublicationID not a number") << id + "&PublicationID=J93-2004&ResultObjects=Publication"
                                                   "&StartIdx=1&EndIdx=1" << 2;
    QTest::newRow("citing without PublicationID") << id + "&ReferenceType=Citation&StartIdx=1&EndIdx=1" << 2;
    QTest::newRow("YearStart not a number") << id + "&TitleQuery=parsing&YearStart=1990s&StartIdx=1&EndIdx=10" << 2;
    QTest::newRow("only the AppId") << id << 4;
    // An empty query lacks both an AppId and a question. Code 1 instead of 4 shows that the AppId
    // is judged first.
    QTest::newRow("nothing at all") << QByteArray() << 1;
    QTest::newRow("unknown ReferenceType") << id + "&PublicationID=1&ReferenceType=Coauthor&StartIdx=1&EndIdx=1" << 4;
    QTest::newRow("other result objects") << id + "&AuthorQuery=marcus&ResultObjects=Author&StartIdx=1&EndIdx=10"
                                          << 4;
    QTest::newRow("other order") << QByteArray(citing).replace("OrderBy=CitationCount", "OrderBy=Year") + "&StartIdx=1&EndIdx=10"
                                 << 4;
    QTest::newRow("unknown keys only") << id + "&DomainID=5&StartIdx=1&EndIdx=10" << 4;
}

void SubstituteHttpTest::answersWithResultCodes()
{
    QFETCH(QByteArray, query);
    QFETCH(int, resultCode);
    // The fetched value is a local copy, so removing the separator leaves the row's data alone.
    if (query.startsWith('&'))
        query.remove(0, 1);
    const Json parsed = answer("/json.svc/search?" + query);
    QVERIFY(!parsed.is_null());
    QCOMPARE(parsed["d"]["ResultCode"].get<int>(), resultCode);
    QCOMPARE(parsed["d"]["Publication"].is_null(), resultCode != 0);
}

void SubstituteHttpTest::matchesKeysWithoutCase()
{
    const QString canonical = ResultSet::citingArticlesURL(m_service->searchServiceURL(), appId,
                                                           QStringLiteral("109320040"), 101, 100);
    const QByteArray expected = get(clientTarget(canonical)).body;
    // Makes sure that the reference is the real second page. Otherwise the variants could agree
    // with it merely by failing in the same way.
    QVERIFY(expected.contains("\"StartIdx\":101"));
    // The client asks for 100 papers from 101 on, which is EndIdx=200 here. The variants differ in
    // the case of keys and of values, and the second also leaves out PublicationContent, yet the
    // bodies must be identical.
    const QByteArray variants[] = {
        "/json.svc/search?APPID=" + appId.toLatin1() + "&publicationid=109320040&PUBLICATIONCONTENT=AllInfo"
            "&referencetype=citation&startidx=101&ENDIDX=200&orderby=citationcount",
        "/json.svc/search?AppID=" + appId.toLatin1() + "&PublicationId=109320040&ReferenceType=CITATION"
            "&StartIDX=101&EndIDX=200&OrderBy=CitationCount",
    };
    for (const QByteArray &target : variants)
        QCOMPARE(get(target).body, expected);

    // FullTextQuery as released clients also spelt it.
    const QByteArray a = get("/json.svc/search?AppId=" + appId.toLatin1()
                             + "&FullTextQuery=treebank&ResultObjects=Publication&StartIdx=1&EndIdx=20").body;
    const QByteArray b = get("/json.svc/search?appid=" + appId.toLatin1()
                             + "&FulltextQuery=treebank&resultobjects=publication&startidx=1&endidx=20").body;
    QCOMPARE(a, b);
    // Equal bodies alone would also fit two identical errors, so success is asked for as well.
    QVERIFY(a.contains("\"ResultCode\":0"));
}

void SubstituteHttpTest::survivesHostileInput_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<int>("resultCode");
    QTest::addColumn<int>("maximumTotal"); // -1: any
    const QByteArray id = "AppId=" + appId.toLatin1();
    const QByteArray page = "&ResultObjects=Publication&StartIdx=1&EndIdx=100";
    const QByteArray tenThousand(10000, 'q');
    // A limit of 0 in the last column means that nothing may be found. Operators and punctuation
    // in the query have to be treated as plain text, and the answer is still a success, not an
    // error.
    QTest::newRow("SQL in a title") << id + "&TitleQuery=%27%20OR%201%3D1%20--" + page << 0 << 0;
    QTest::newRow("SQL in an ID") << id + "&PublicationID=1%20OR%201%3D1&ResultObjects=Publication&StartIdx=1&EndIdx=1"
                                  << 2 << -1;
    QTest::newRow("SQL in StartIdx") << id + "&TitleQuery=parsing&StartIdx=1;DROP%20TABLE%20paper&EndIdx=2" << 2 << -1;
    QTest::newRow("FTS star") << id + "&TitleQuery=*" + page << 0 << 0;
    // Taken as a plain word, "pars" is in no title. Taken as a prefix it would find parsing and
    // parser.
    QTest::newRow("FTS prefix") << id + "&TitleQuery=pars*" + page << 0 << 0;
    QTest::newRow("FTS lone minus") << id + "&FullTextQuery=-" + page << 0 << 0;
    // As an ordinary word, OR has to be in the title too, so nothing fits. As an operator it would
    // bring in the titles that have either of the other words.
    QTest::newRow("FTS OR does not widen") << id + "&TitleQuery=treebank%20OR%20parsing" + page << 0 << 0;
    QTest::newRow("FTS NEAR(") << id + "&TitleQuery=NEAR(penn%20treebank)" + page << 0 << 0;
    QTest::newRow("FTS quote") << id + "&TitleQuery=%22penn%22%22%20treebank%22" + page << 0 << 25;
    QTest::newRow("FTS column filter") << id + "&TitleQuery=authors:marcus" + page << 0 << 0;
    QTest::newRow("FTS braces") << id + "&AuthorQuery=%7Btitle%7D%20:%20treebank" + page << 0 << 0;
    QTest::newRow("FTS parentheses") << id + "&FullTextQuery=((((" + page << 0 << 0;
    // A field that was filled in but contains no word must not count as left empty; then all
    // papers of the named author would come back.
    QTest::newRow("empty words with a real one") << id + "&TitleQuery=-&AuthorQuery=marcus" + page << 0 << 0;
    QTest::newRow("not UTF-8") << id + "&TitleQuery=%FF%FE%C0%AF" + page << 0 << 0;
    QTest::newRow("invalid escapes") << id + "&TitleQuery=%zz%%4" + page << 0 << 0;
    QTest::newRow("escaped NUL") << id + "&TitleQuery=penn%00treebank" + page << 0 << 25;
    QTest::newRow("10,000-character title") << id + "&TitleQuery=" + tenThousand + page << 0 << 0;
    // The four characters "a%20" repeated 2500 times make 10,000. The many repeats are accepted
    // with code 0, while the row after next sends 1,000 different words and is refused with code
    // 2.
    QTest::newRow("10,000 repeated words") << id + "&FullTextQuery=" + QByteArray("a%20").repeated(2500) + page << 0 << -1;
    QByteArray distinct;
    for (int i = 0; i < 1000; ++i)
        distinct += "w" + QByteArray::number(i) + "%20";
    QTest::newRow("1,000 distinct words") << id + "&FullTextQuery=" + distinct + page << 2 << -1;
    QTest::newRow("10,000-character AppId") << "AppId=" + tenThousand + "&TitleQuery=x" + page << 1 << -1;
    QTest::newRow("10,000-digit StartIdx") << id + "&TitleQuery=x&StartIdx=" + QByteArray(10000, '7') + "&EndIdx=1"
                                           << 2 << -1;
    QTest::newRow("10,000-character PublicationID") << id + "&PublicationID=" + QByteArray(10000, '1')
                                                           + "&ResultObjects=Publication&StartIdx=1&EndIdx=1" << 2 << -1;
    QTest::newRow("StartIdx overflows") << id + "&TitleQuery=x&StartIdx=99999999999999999999&EndIdx=99999999999999999999"
                                        << 2 << -1;
    // One more than the largest signed 64-bit number, so it has to be refused and not wrapped
    // round to a negative value.
    QTest::newRow("EndIdx overflows") << id + "&TitleQuery=x&StartIdx=1&EndIdx=9223372036854775808" << 2 << -1;
    // From 2147483549 to 2147483648 is exactly 100 results, so the page size is allowed, but the
    // end is one past the signed 32-bit range. The page lies beyond the list, while the total may
    // still count the 770 citing papers.
    QTest::newRow("beyond 32 bits") << id + "&PublicationID=109320040&ReferenceType=Citation&StartIdx=2147483549"
                                            "&EndIdx=2147483648" << 0 << 770;
    // Both ends are the largest signed 64-bit number. The range holds one result, and adding 1 to
    // EndIdx at any point before subtracting would overflow.
    QTest::newRow("largest 64-bit") << id + "&PublicationID=109320040&ReferenceType=Citation"
                                            "&StartIdx=9223372036854775807&EndIdx=9223372036854775807" << 0 << 770;
    QTest::newRow("PublicationID overflows") << id + "&PublicationID=9223372036854775808&ResultObjects=Publication"
                                                     "&StartIdx=1&EndIdx=1" << 2 << -1;
    // A negative number is well formed and merely names no paper, hence success with nothing found
    // and not code 2.
    QTest::newRow("negative PublicationID") << id + "&PublicationID=-109320040&ResultObjects=Publication"
                                                    "&StartIdx=1&EndIdx=1" << 0 << 0;
    QTest::newRow("YearStart overflows") << id + "&TitleQuery=parsing&YearStart=99999999999999999999" + page << 2 << -1;
    QTest::newRow("huge year") << id + "&TitleQuery=parsing&YearStart=9223372036854775807" + page << 0 << 0;
    // The two conditions together exclude all papers, since none has both a journal and a
    // conference.
    QTest::newRow("journal and conference") << id + "&JournalQuery=linguistics&ConferenceQuery=linguistics" + page
                                            << 0 << 0;
    QTest::newRow("every key twice") << id + "&" + id + "&TitleQuery=penn%20treebank&TitleQuery=bleu" + page + page
                                     << 0 << 25;
    QTest::newRow("markup") << id + "&TitleQuery=%3Cscript%3E%7B%7D%5C%22" + page << 0 << -1;
}

void SubstituteHttpTest::survivesHostileInput()
{
    QFETCH(QByteArray, query);
    QFETCH(int, resultCode);
    QFETCH(int, maximumTotal);
    const Json parsed = answer("/json.svc/search?" + query);
    QVERIFY(!parsed.is_null());
    QCOMPARE(parsed["d"]["ResultCode"].get<int>(), resultCode);
    // Rows that expect an error code must have -1 here, because Publication is then null and has
    // no TotalItem to read.
    if (maximumTotal >= 0)
        QVERIFY(parsed["d"]["Publication"]["TotalItem"].get<int>() <= maximumTotal);
}

void SubstituteHttpTest::refusesOversizedHeads_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    const QByteArray prefix = "GET /json.svc/search?AppId=" + appId.toLatin1() + "&TitleQuery=";
    // Fills the title with as many letters as are needed to reach the length asked for: prefix,
    // padding and the nine characters of the tail together make 16384 in the first row. The length
    // must not be less than prefix and tail.
    const auto line = [&](int length) {
        // A request line of exactly this length, not counting CRLF.
        const QByteArray tail = " HTTP/1.1";
        return prefix + QByteArray(length - prefix.size() - tail.size(), 'a') + tail + "\r\n";
    };
    QTest::newRow("request line of 16 KiB") << line(16384) + "Host: x\r\nConnection: close\r\n\r\n" << 200;
    // One byte over the limit, which itself is still allowed, as the row before shows.
    QTest::newRow("request line of 16 KiB + 1") << line(16385) + "Host: x\r\n\r\n" << 414;
    QTest::newRow("request line of 1 MiB") << line(1 << 20) + "\r\n" << 414;
    const QByteArray small = "GET /json.svc/search HTTP/1.1\r\n";
    QTest::newRow("headers under 16 KiB") << small + "X-Pad: " + QByteArray(16000, 'h') + "\r\nConnection: close\r\n\r\n"
                                          << 200;
    QTest::newRow("one header over 16 KiB") << small + "X-Pad: " + QByteArray(16400, 'h') + "\r\n\r\n" << 431;
    // The 2000 short headers come to 20,890 bytes, so together they pass 16 KiB although none is
    // long by itself.
    QByteArray many = small;
    for (int i = 0; i < 2000; ++i)
        many += "X-" + QByteArray::number(i) + ": v\r\n";
    QTest::newRow("many small headers") << many + "\r\n" << 431;
    QTest::newRow("no version") << QByteArray("GET /json.svc/search\r\n\r\n") << 400;
    QTest::newRow("unknown version") << QByteArray("GET /json.svc/search HTTP/2.0\r\n\r\n") << 400;
    QTest::newRow("header without colon") << small + "Nonsense\r\n\r\n" << 400;
    // The length is given because the array would otherwise end at the NUL. It has to be corrected
    // if the text is changed: three bytes for the method, 26 up to the end of the version and four
    // for the line ends.
    QTest::newRow("NUL in the method") << QByteArray("G\0T /json.svc/search HTTP/1.1\r\n\r\n", 33) << 400;
    QTest::newRow("control character in the target") << QByteArray("GET /json.svc/search?\x01 HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("blank lines before the request") << QByteArray("\r\n\r\nGET /json.svc/search HTTP/1.0\r\n\r\n") << 200;
    QTest::newRow("body on a GET") << QByteArray("GET /json.svc/search HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello") << 200;
    QTest::newRow("bare line feeds") << QByteArray("GET /json.svc/search HTTP/1.0\n\n") << 200;
}

void SubstituteHttpTest::refusesOversizedHeads()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QCOMPARE(raw(request).status, status);
}

namespace
{
// Gives the memory that a process has in RAM, in KiB, from Linux's /proc. It is -1 if the file
// cannot be opened or has no such line, so callers must check for that before they calculate with
// it.
qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The label is six characters long; of the rest, trimmed to something like "1234 kB", the
        // first word is the number.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}
} // namespace

void SubstituteHttpTest::refusesEndlessRequestLineWithoutGrowing()
{
    const qint64 before = residentKiB(m_service->processId());
    // Also rejects the -1 of a failed reading, which would make the growth computed at the end
    // meaningless.
    QVERIFY(before > 0);
    // Four clients each stream 4 MiB of request line that never ends.
    const QUrl base(m_service->baseURL());
    // The sockets are kept together so that all four are open at the same time, not one after
    // another.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    const QByteArray chunk(64 * 1024, 'z');
    for (int i = 0; i < 4; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(base.host(), quint16(base.port()));
        QVERIFY(socket->waitForConnected(5000));
        // These writes only fill Qt's own buffer, 64 pieces of 64 KiB for each client. The bytes
        // leave in the loop below, where the waits do the sending.
        socket->write("GET /json.svc/search?AppId=");
        for (int k = 0; k < 64; ++k)
            socket->write(chunk);
        sockets.push_back(std::move(socket));
    }
    QElapsedTimer timer;
    timer.start();
    int refused = 0;
    for (auto &socket : sockets) {
        QByteArray reply;
        // The ten seconds are shared by all four clients. No event loop runs here, so the first
        // wait pushes out queued data and the second picks up the reply, which may come long
        // before everything has been sent.
        while (timer.elapsed() < 10000 && !reply.contains("\r\n\r\n")) {
            socket->waitForBytesWritten(50);
            socket->waitForReadyRead(50);
            reply += socket->readAll();
            if (socket->state() != QAbstractSocket::ConnectedState)
                break;
        }
        refused += reply.startsWith("HTTP/1.1 414") ? 1 : 0;
    }
    QCOMPARE(refused, 4);
    const qint64 after = residentKiB(m_service->processId());
    // The clients have 16 MiB to send between them, and the service may grow by less than 4 MiB.
    // It therefore cannot be keeping the lines while it waits for their ends.
    QVERIFY2(after - before < 4 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(after - before)));
    // A plain request afterwards shows that the service still works and did not just stop reading.
    QCOMPARE(get("/json.svc/search?AppId=" + appId.toLatin1() + "&PublicationID=109320040&StartIdx=1&EndIdx=1").status,
             200);
}

void SubstituteHttpTest::answersOthersWhileClientsAreSlow()
{
    // Thirty-two clients that connect and then trickle or say nothing hold
    // their connections; a normal request is still answered, and the slow
    // ones were not dropped to make room for it.
    const QUrl base(m_service->baseURL());
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < 32; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(base.host(), quint16(base.port()));
        QVERIFY(socket->waitForConnected(5000));
        // Every second client starts a request that it does not finish, so half of the 32 are
        // waiting with part of a head and half with nothing.
        if (i % 2) {
            socket->write("GET /json.svc/search?AppId=");
            socket->flush();
        }
        slow.push_back(std::move(socket));
    }
    // The service accepts in the order clients connected: by the time the
    // next client is answered, all of these are its connections.
    const Reply reply = raw("GET /json.svc/search?AppId=" + appId.toLatin1()
                            + "&PublicationID=109320040&ResultObjects=Publication&StartIdx=1&EndIdx=1"
                              " HTTP/1.1\r\nConnection: close\r\n\r\n");
    QCOMPARE(reply.status, 200);
    int stillOpen = 0;
    for (auto &socket : slow) {
        // A socket notices that the other side has closed only when it is used or waited on. The
        // write and the wait give it that chance before its state is counted, and the extra byte
        // keeps an unfinished head unfinished.
        socket->write("a");
        socket->waitForBytesWritten(100);
        stillOpen += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    }
    QCOMPARE(stillOpen, 32);
}

void SubstituteHttpTest::givesWorkersBackWhenAllAreTaken()
{
    // Eight workers, sixteen clients that connect and say nothing or trickle:
    // waiting clients hold no worker, so a normal request is answered while
    // all of them are still connected, none dropped to free a worker.
    SubstituteService small(QStringLiteral(QUARLEN_BINARY_DIR), {QStringLiteral("--threads"), QStringLiteral("8")});
    QVERIFY2(small.isRunning(), qPrintable(small.errorText()));
    const QUrl base(small.baseURL());
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 16; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(base.host(), quint16(base.port()));
        QVERIFY(socket->waitForConnected(5000));
        if (i % 2) {
            socket->write("GET /json.svc/se");
            socket->flush();
        }
        idle.push_back(std::move(socket));
    }
    // Accepted in the order they connected: all before the client below.
    QTcpSocket client;
    // raw() would connect to the shared service, so the connection to this second one is made by
    // hand.
    client.connectToHost(base.host(), quint16(base.port()));
    QVERIFY(client.waitForConnected(5000));
    client.write("GET /json.svc/search?AppId=" + appId.toLatin1()
                 + "&PublicationID=109320040&StartIdx=1&EndIdx=1 HTTP/1.1\r\nConnection: close\r\n\r\n");
    const Reply reply = readReply(client);
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.body.contains("\"ResultCode\":0"));
    int stillOpen = 0;
    for (auto &socket : idle) {
        // A wait of zero takes in what has already arrived, including a close, so the state that
        // is counted next is current.
        socket->waitForReadyRead(0);
        stillOpen += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    }
    QCOMPARE(stillOpen, 16);
}

namespace
{
// The argument becomes the value of the Connection header: "close" for a single request,
// "keep-alive" to leave the connection open after the reply.
QByteArray retrieveRequest(const QByteArray &connection)
{
    return "GET /json.svc/search?AppId=" + appId.toLatin1()
           + "&PublicationID=109320040&StartIdx=1&EndIdx=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: "
           + connection + "\r\n\r\n";
}

// Sockets that connect to the service and send nothing yet.
std::vector<std::unique_ptr<QTcpSocket>> openConnections(const QUrl &base, int count)
{
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    // All the connections are started before any is waited for, so that their waits overlap.
    for (int i = 0; i < count; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(base.host(), quint16(base.port()));
    }
    for (auto &socket : sockets) {
        // One failure gives up the whole set, and the sockets opened so far are closed as the
        // vector goes away. Callers recognise this by the size, which is then 0.
        if (!socket->waitForConnected(10000))
            return {};
    }
    return sockets;
}

void writeNow(QTcpSocket &socket, const QByteArray &bytes)
{
    socket.write(bytes);
    // Waits until Qt's buffer is empty, so that bytes written one at a time also leave one at a
    // time and are not gathered into one piece. It gives up when a wait fails, for example after a
    // close.
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(1000)) {
    }
}

// Whether the service closed the socket before a deadline that only guards
// against a hang; what it sent before is appended to received.
bool closedByService(QTcpSocket &socket, QByteArray &received, int guardMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    // The short waits let the socket notice a close and keep the deadline in view. The result is
    // false only if the connection is still open when the guard time runs out.
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < guardMs) {
        socket.waitForReadyRead(100);
        received += socket.readAll();
    }
    // Takes what came with the close, so that a final reply is not cut short.
    received += socket.readAll();
    return socket.state() != QAbstractSocket::ConnectedState;
}
} // namespace

void SubstituteHttpTest::answersWhileHundredsOfConnectionsWait()
{
    // Three hundred clients that connect and say nothing, and one that
    // trickles its head, are more than the service has workers. While all
    // of them wait, a normal request is answered; then every one of them is
    // answered as well, because none was dropped to make room for it.
    const QUrl base(m_service->baseURL());
    auto idle = openConnections(base, 300);
    QCOMPARE(idle.size(), std::size_t(300));
    const QByteArray request = retrieveRequest("close");
    QTcpSocket trickler;
    trickler.connectToHost(base.host(), quint16(base.port()));
    QVERIFY(trickler.waitForConnected(10000));
    // Sends the first 20 bytes of the head singly and then pauses, which leaves the request
    // unfinished but still valid for completion further down.
    for (int i = 0; i < 20; ++i)
        writeNow(trickler, request.mid(i, 1));

    QCOMPARE(raw(request).status, 200);

    // The remaining bytes complete the same head. Status 200 shows that the service kept the first
    // 20 while it answered someone else in between.
    writeNow(trickler, request.mid(20));
    QCOMPARE(readReply(trickler).status, 200);
    for (auto &socket : idle)
        socket->write(request);
    int answered = 0;
    // Any client that was dropped during the wait gives status 0 here and is missing from the
    // count.
    for (auto &socket : idle)
        answered += readReply(*socket).status == 200 ? 1 : 0;
    QCOMPARE(answered, 300);
}

void SubstituteHttpTest::dropsClientsThatAreTooSlow()
{
    // Waiting costs no worker, but the limits on slow clients stay: a client
    // that says nothing is closed, one that sends its head a byte at a time
    // gets 408 once the head has taken too long however steadily it sends,
    // and a kept-alive connection that asks nothing more is closed.
    const QUrl base(m_service->baseURL());
    auto clients = openConnections(base, 3);
    QCOMPARE(clients.size(), std::size_t(3));
    QTcpSocket &silent = *clients[0];
    QTcpSocket &trickling = *clients[1];
    QTcpSocket &keptAlive = *clients[2];
    // The reply is read to its end now, so that anything that turns up on this connection later is
    // known to be unrequested.
    writeNow(keptAlive, retrieveRequest("keep-alive"));
    QCOMPARE(readReply(keptAlive).status, 200);

    // At 4,123 bytes without a line end, this stays far below the 16 KiB allowed for a request
    // line. The refusal can thus come from the time taken and not from the length.
    const QByteArray endless = "GET /json.svc/search?AppId=" + QByteArray(4096, 'a');
    QByteArray fromTrickling;
    QElapsedTimer guard;
    guard.start();
    // Sends a byte about every 200 ms, which would take more than 13 minutes for the whole text.
    // The loop is therefore ended by the service closing the connection or by the 60-second guard,
    // well before the bytes run out.
    for (int sent = 0; trickling.state() == QAbstractSocket::ConnectedState && sent < endless.size()
                       && guard.elapsed() < 60000;) {
        writeNow(trickling, endless.mid(sent++, 1));
        trickling.waitForReadyRead(200);
        fromTrickling += trickling.readAll();
    }
    // The reply may have been partly read in the loop, so the rest is appended to the same buffer
    // before its start is examined.
    QVERIFY(closedByService(trickling, fromTrickling));
    QVERIFY2(fromTrickling.startsWith("HTTP/1.1 408 "), fromTrickling.left(40).constData());

    QByteArray fromSilent, fromKeptAlive;
    QVERIFY(closedByService(silent, fromSilent));
    // A client that never sent anything is closed without a word, while the trickling one got a
    // status. The same silence is expected on the kept-alive connection, whose one reply was read
    // earlier.
    QCOMPARE(fromSilent, QByteArray());
    QVERIFY(closedByService(keptAlive, fromKeptAlive));
    QCOMPARE(fromKeptAlive, QByteArray());
}

void SubstituteHttpTest::holdsNewClientsBackAtTheConnectionLimit()
{
    // At its connection limit the service accepts no one more; being near
    // it, it shortens every wait, so idle clients are dropped and the one
    // held back in the listen queue is answered.
    SubstituteService small(QStringLiteral(QUARLEN_BINARY_DIR),
                            {QStringLiteral("--max-connections"), QStringLiteral("8")});
    QVERIFY2(small.isRunning(), qPrintable(small.errorText()));
    const QUrl base(small.baseURL());
    // Eight connections are exactly the limit given above, so the next client has to wait for one
    // of them to go.
    auto idle = openConnections(base, 8);
    QCOMPARE(idle.size(), std::size_t(8));
    QTcpSocket client;
    client.connectToHost(base.host(), quint16(base.port()));
    // This succeeds although the service has not accepted the client: the operating system
    // completes the connection and keeps it in the listen queue, together with the request that is
    // written next.
    QVERIFY(client.waitForConnected(10000));
    writeNow(client, retrieveRequest("close"));
    QCOMPARE(readReply(client, 30000).status, 200);
    // The client got in only after an idle one had been closed: that close
    // is already here.
    int closedBefore = 0;
    for (auto &socket : idle) {
        // Looks without waiting, so only closes that have already arrived are counted. A longer
        // wait could let a later close pass as one that made room for the client.
        socket->waitForReadyRead(0);
        closedBefore += socket->state() != QAbstractSocket::ConnectedState ? 1 : 0;
    }
    QVERIFY(closedBefore >= 1);
    int dropped = 0;
    for (auto &socket : idle) {
        QByteArray received;
        // The remaining idle clients are given time to be dropped. Each has to be closed without
        // having received anything, and those closed already return at once.
        dropped += closedByService(*socket, received) && received.isEmpty() ? 1 : 0;
    }
    QCOMPARE(dropped, 8);
}

void SubstituteHttpTest::servesOnlyItsPath_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("hasBody");
    const QByteArray query = "?AppId=" + appId.toLatin1() + "&PublicationID=109320040&StartIdx=1&EndIdx=1";
    const QByteArray tail = " HTTP/1.1\r\nConnection: close\r\n\r\n";
    QTest::newRow("GET") << "GET /json.svc/search" + query + tail << 200 << true;
    // The reply to HEAD has the same status as GET but no body. The request asks for the
    // connection to be closed, which ends the reading even if a length is stated.
    QTest::newRow("HEAD") << "HEAD /json.svc/search" + query + tail << 200 << false;
    QTest::newRow("POST") << "POST /json.svc/search" + query + tail << 405 << true;
    QTest::newRow("root") << "GET /" + tail << 404 << true;
    QTest::newRow("trailing slash") << "GET /json.svc/search/" + query + tail << 404 << true;
    QTest::newRow("other case") << "GET /json.svc/Search" + query + tail << 404 << true;
    QTest::newRow("longer name") << "GET /json.svc/searches" + query + tail << 404 << true;
    // %73 is an escaped s. The path is thus compared as it was sent, not after decoding, and
    // exactly: case, a trailing slash and further letters all lead to 404.
    QTest::newRow("escaped path") << "GET /json.svc/%73earch" + query + tail << 404 << true;
    // The path alone decides the HTTP status. What is wrong with the query is told by the result
    // code inside the JSON.
    QTest::newRow("no query") << "GET /json.svc/search" + tail << 200 << true;
}

void SubstituteHttpTest::servesOnlyItsPath()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(bool, hasBody);
    const Reply reply = raw(request);
    QCOMPARE(reply.status, status);
    QCOMPARE(!reply.body.isEmpty(), hasBody);
    if (status == 200)
        QVERIFY(reply.headers.contains("Content-Type: application/json; charset=utf-8"));
}

void SubstituteHttpTest::acceptsTheApplicationIdsItIsGiven()
{
    const QString own = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
    SubstituteService other(QStringLiteral(QUARLEN_BINARY_DIR),
                            {QStringLiteral("--accept-app-id"), own, QStringLiteral("--accept-app-id"),
                             QStringLiteral("FEDCBA9876543210FEDCBA9876543210FEDCBA98")});
    QVERIFY2(other.isRunning(), qPrintable(other.errorText()));
    // Asks the second service for one paper under the given AppId and returns the result code, or
    // -1 if no JSON came back. HTTP/1.0 without keep-alive has the service close after replying,
    // which ends the reading loop.
    const auto code = [&](const QString &id) {
        const QString url = ResultSet::retrieveURL(other.searchServiceURL(), id, QStringLiteral("109320040"));
        QTcpSocket socket;
        const QUrl u(url);
        socket.connectToHost(u.host(), quint16(u.port()));
        socket.waitForConnected(5000);
        socket.write("GET " + url.mid(other.baseURL().size()).toUtf8() + " HTTP/1.0\r\n\r\n");
        QByteArray data;
        while (socket.waitForReadyRead(2000))
            data += socket.readAll();
        const Json parsed = Json::parse(data.mid(data.indexOf("\r\n\r\n") + 4).toStdString(), nullptr, false);
        return parsed.is_discarded() ? -1 : parsed["d"]["ResultCode"].get<int>();
    };
    QCOMPARE(code(own), 0);
    // The ID is accepted in lower case too, and the next check shows that the option can be given
    // twice without the second replacing the first.
    QCOMPARE(code(own.toLower()), 0);
    QCOMPARE(code(QStringLiteral("FEDCBA9876543210FEDCBA9876543210FEDCBA98")), 0);
    QCOMPARE(code(appId), 1); // the default is not accepted once others are named
}

void SubstituteHttpTest::logsOneLinePerRequestWithoutTheAppId()
{
    // The service logs a request after answering it, so lines of requests
    // made one after another may come in any order, and late: each request
    // carries a mark of this test, and the lines are matched to the requests
    // by their text.
    const QByteArray mark = "Mark=" + QUuid::createUuid().toByteArray(QUuid::Id128);
    struct Expected
    {
        QByteArray target;
        QByteArray loggedAs; // the target as the log shows it
        QString outcome;
    };
    // Besides the plain form, the AppId is sent under a lower-case key, under a key with an
    // escaped A, and to a path that does not exist. In all four it has to be masked while the key
    // stays as it was written.
    const Expected expected[] = {
        {"/json.svc/search?AppId=" + appId.toLatin1() + "&PublicationID=109320040&StartIdx=1&EndIdx=1&" + mark,
         "\"GET /json.svc/search?AppId=***&PublicationID=109320040&StartIdx=1&EndIdx=1&" + mark + "\" 200 ",
         QStringLiteral("ResultCode=0 results=1")},
        {"/json.svc/search?appid=" + appId.toLatin1() + "&TitleQuery=bleu&StartIdx=1&EndIdx=2&" + mark,
         "\"GET /json.svc/search?appid=***&TitleQuery=bleu&StartIdx=1&EndIdx=2&" + mark + "\" 200 ",
         QStringLiteral("ResultCode=0 results=2")},
        {"/json.svc/search?%41ppId=" + appId.toLatin1() + "&TitleQuery=bleu&StartIdx=1&EndIdx=2&" + mark,
         "\"GET /json.svc/search?%41ppId=***&TitleQuery=bleu&StartIdx=1&EndIdx=2&" + mark + "\" 200 ",
         QStringLiteral("ResultCode=0 results=2")},
        {"/nowhere?AppId=" + appId.toLatin1() + "&" + mark, "\"GET /nowhere?AppId=***&" + mark + "\" 404 ",
         QString()},
    };
    // An empty outcome marks the request for the unknown path, which gets 404 and has no result
    // code to log.
    for (const Expected &request : expected)
        QCOMPARE(get(request.target).status, request.outcome.isEmpty() ? 404 : 200);

    // Reads the log afresh at each call, because lines can still be added after the replies have
    // arrived.
    const auto markedLines = [&] {
        QStringList marked;
        for (const QString &line : m_service->logText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.contains(QLatin1String(mark)))
                marked.append(line);
        }
        return marked;
    };
    // Repeats the call until all four lines are there or 30 seconds have passed. Only then is the
    // list taken for matching.
    QTRY_COMPARE_WITH_TIMEOUT(markedLines().size(), qsizetype(std::size(expected)), 30000);
    const QStringList lines = markedLines();
    for (const Expected &request : expected) {
        // Both parts must be in the same line, and exactly one line may fit. An empty outcome is
        // contained in any line, so the last request is matched by its target and status alone.
        const auto found = std::count_if(lines.begin(), lines.end(), [&](const QString &line) {
            return line.contains(QLatin1String(request.loggedAs)) && line.contains(request.outcome);
        });
        QVERIFY2(found == 1,
                 qPrintable(QString::fromLatin1(request.loggedAs) + QStringLiteral(" in:\n") + lines.join(u'\n')));
    }
    const QString log = m_service->logText();
    // Searches the whole log, with the lines of earlier tests, and not just the marked ones. The
    // second check also rules out a shortened form that shows the first 12 characters.
    QVERIFY(!log.contains(appId, Qt::CaseInsensitive));
    QVERIFY(!log.contains(appId.left(12), Qt::CaseInsensitive));
}

// Qt Test runs the slots in the order of their declaration, so this one sees the file after all
// the other requests. Tests added behind it would not be covered.
void SubstituteHttpTest::leavesTheDatabaseUnchanged()
{
    const QFileInfo database(QStringLiteral(QUARLEN_BINARY_DIR "/data/corpus.sqlite"));
    QCOMPARE(database.lastModified(), m_databaseModified);
    QCOMPARE(database.size(), m_databaseSize);
    // SQLite puts these files beside a database when it writes to it or uses write-ahead logging.
    // Finding one would mean that the file was not simply read.
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        QVERIFY(!QFileInfo::exists(database.filePath() + QLatin1String(suffix)));
}

// Sockets and timers need only a QCoreApplication, so the test runs without a display. The include
// below is needed because the class with Q_OBJECT is declared in this source and not in a header.
QTEST_GUILESS_MAIN(SubstituteHttpTest)
#include "tst_substitutehttp.moc"
