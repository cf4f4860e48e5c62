/*
 * Runs ResultSet's requests against a scripted local server and checks the text received, the
 * targets the server saw, the messages put to the user and how often events were processed. One
 * server serves the whole run; its default handler answers with m_reply, which init() resets
 * before each test, and a test changes it before it asks. Tests that need answers depending on the
 * target install their own handler and put the default one back at the end, because a handler
 * outlasts the test that set it.
 */
#include "service/ResultSet.h"
#include "service/ServiceSettings.h"
#include "support/ScriptedHttpServer.h"
#include "support/ScriptedInteraction.h"

#include "support/TestSettings.h"

#include <QTcpServer>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

using Reply = ScriptedHttpServer::Reply;
using Delivery = ScriptedHttpServer::Delivery;
using Answer = UserInteraction::Answer;

// Lets a Reply be a column of a test table. The macro has to stand at global scope, ahead of the
// addColumn and QFETCH calls that use the type.
Q_DECLARE_METATYPE(ScriptedHttpServer::Reply)

namespace {

const QString App = u"7B20C5E19F3A64D08E2B71C5A93F06D4E81B27CA"_s;
// The ID of 1 is what answeredRequest() expects back as PK after decoding.
const QByteArray Body = QByteArrayLiteral(R"({"d":{"Publication":{"Result":[{"ID":1,"Title":"A"}]}}})");

Reply withDelivery(Reply reply, Delivery delivery)
{
    reply.delivery = delivery;
    return reply;
}

// A body given by its length alone. With declared false no Content-Length is sent, so a reader
// learns the size only by counting what arrives.
Reply filler(qint64 bytes, bool declared)
{
    Reply reply = ScriptedHttpServer::json({});
    reply.fillerBytes = bytes;
    reply.sendContentLength = declared;
    return reply;
}

// bytes compressed for Content-Encoding: deflate (a zlib stream).
QByteArray deflated(const QByteArray &bytes)
{
    // qCompress puts a four-byte length ahead of the zlib stream; an HTTP client would not
    // understand it, so it is cut off.
    return qCompress(bytes, 9).mid(4);
}

Reply deflatedReply(const QByteArray &uncompressed)
{
    Reply reply = ScriptedHttpServer::json(deflated(uncompressed));
    reply.headers.append({QByteArrayLiteral("Content-Encoding"), QByteArrayLiteral("deflate")});
    return reply;
}

} // namespace

// Qt Test runs the private slots as tests, with initTestCase() once at the start and init() ahead
// of each test and each data row. A slot named with _data fills the table for the test of the same
// name.
class TestHttpRequest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void answeredRequest();
    void answers_data();
    void answers();
    void failures_data();
    void failures();
    void characterSets_data();
    void characterSets();
    void bodyThatNeverComes();
    void serverThatSaysNothing();
    void bodySlowerThanTheWaitPeriod();
    void redirectsWithinTheLimit();
    void redirectLoop();
    void unusableURI_data();
    void unusableURI();
    void connectionRefused();
    void failedRequestEmptiesData();
    void valuesArriveEncoded();
    void requestSentAhead_data();
    void requestSentAhead();
    void requestsSentAheadInTurn();
    void requestSentAheadThatNeverAnswers();
    void requestSentAheadWhoseConnectionFailed();

private:
    std::unique_ptr<ScriptedHttpServer> m_server;
    // The default handler reads this when a request arrives, not when the handler is installed, so
    // assigning it is enough to change the next answer.
    Reply m_reply;
};

// The settings are isolated before the service address is stored in them. A failed check here
// makes Qt Test skip the tests, as none could reach the server.
void TestHttpRequest::initTestCase()
{
    isolateTestSettings();
    m_server = std::make_unique<ScriptedHttpServer>();
    QVERIFY(m_server->port() != 0);
    m_server->setHandler([this](const QByteArray &) { return m_reply; });
    ServiceSettings::setSearchServiceURL(m_server->baseUrl());
}

// Clearing the records lets each test count targets from zero, whatever the tests before it asked
// for.
void TestHttpRequest::init()
{
    m_server->clearRecords();
    m_reply = ScriptedHttpServer::json(Body);
}

void TestHttpRequest::answeredRequest()
{
    ScriptedInteraction form;
    ResultSet results(form);
    QVERIFY(results.RequestMASRetrieve(App, u"1234"_s));
    QCOMPARE(results.Data(), QString::fromUtf8(Body));
    // Compares the whole list, so it fixes the order of the parameters and also that a single
    // request was sent.
    QCOMPARE(m_server->targets(),
             QList<QByteArray>{"/json.svc/search?AppId=" + App.toLatin1()
                               + "&PublicationID=1234&ResultObjects=Publication"
                                 "&PublicationContent=AllInfo&StartIdx=1&EndIdx=1"});
    QVERIFY(form.messages.isEmpty());
    QVERIFY(form.processEventsCalls >= 1);
    QCOMPARE(results.DecodeResults().at(0).PK, u"1"_s);
}

void TestHttpRequest::answers_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QByteArray>("expected");

    // 4096 bytes in pieces of 256 make 16 pieces, so the reader has to put the body together from
    // many arrivals.
    Reply trickle = ScriptedHttpServer::json(QByteArray(4096, 'a'));
    trickle.delivery = Delivery::Trickle;
    trickle.trickleBytes = 256;
    trickle.trickleIntervalMs = 10;
    QTest::newRow("trickling body") << trickle << QByteArray(4096, 'a');
    Reply unsized = ScriptedHttpServer::json(Body);
    unsized.sendContentLength = false;
    QTest::newRow("body without length") << unsized << Body;
    QTest::newRow("compressed body") << deflatedReply(Body) << Body;
    QTest::newRow("delayed answer") << [] {
        Reply delayed = ScriptedHttpServer::json(Body);
        delayed.delayMs = 300;
        return delayed;
    }() << Body;
    // The largest body still accepted; failures_data() has the matching rows with one byte more.
    QTest::newRow("body of exactly the limit")
        << filler(ResultSet::kMaxBodyBytes, false) << QByteArray(ResultSet::kMaxBodyBytes, ' ');
}

void TestHttpRequest::answers()
{
    QFETCH(Reply, reply);
    QFETCH(QByteArray, expected);
    m_reply = reply;
    ScriptedInteraction form;
    ResultSet results(form);
    QVERIFY(results.RequestMASSearch(App, 1, 10, {}, u"trees"_s, {}, {}, {}, 0, 0));
    // Sizes come first so that a cut-off body fails with two numbers instead of two very long
    // texts.
    QCOMPARE(results.Data().size(), expected.size());
    QCOMPARE(results.Data(), QString::fromUtf8(expected));
    QVERIFY(form.messages.isEmpty());
}

void TestHttpRequest::failures_data()
{
    QTest::addColumn<Reply>("reply");

    QTest::newRow("404") << ScriptedHttpServer::status(404, Body);
    QTest::newRow("500") << ScriptedHttpServer::status(500, Body);
    QTest::newRow("empty 200") << ScriptedHttpServer::json({});
    QTest::newRow("reset before the answer") << withDelivery(ScriptedHttpServer::json(Body), Delivery::Reset);
    // The reset comes after 200 bytes, less than the 4096 of the body. What arrived by then must
    // not be left in Data().
    Reply broken = withDelivery(ScriptedHttpServer::json(QByteArray(4096, 'a')), Delivery::Reset);
    broken.resetAfterBytes = 200;
    QTest::newRow("reset inside the body") << broken;
    QTest::newRow("redirect to file") << ScriptedHttpServer::redirect("file:///etc/passwd");
    QTest::newRow("redirect to ftp") << ScriptedHttpServer::redirect("ftp://127.0.0.1/x");
    QTest::newRow("body over the limit, declared") << filler(ResultSet::kMaxBodyBytes + 1, true);
    QTest::newRow("body over the limit, counted") << filler(ResultSet::kMaxBodyBytes + 1, false);
    QTest::newRow("far over the limit, counted") << filler(4 * ResultSet::kMaxBodyBytes, false);
    // 30 MiB of blanks in about 30 kB: under the body limit once inflated,
    // but a ratio that only a decompression bomb has.
    QTest::newRow("decompression bomb") << deflatedReply(QByteArray(30 * 1024 * 1024, ' '));
}

// These failures end the request without a question to the user, unlike a server that stays
// silent. Even a 404 or 500 that brings a readable body leaves Data() empty.
void TestHttpRequest::failures()
{
    QFETCH(Reply, reply);
    m_reply = reply;
    ScriptedInteraction form;
    ResultSet results(form);
    QVERIFY(!results.RequestMASCitedArticles(App, u"77"_s, 1, 100));
    QVERIFY(results.Data().isEmpty());
    QVERIFY(form.messages.isEmpty());
    QVERIFY(form.processEventsCalls >= 1);
}

void TestHttpRequest::characterSets_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QString>("text");

    // The byte FC is ü in Latin-1 but is not valid UTF-8, so the row passes only if the declared
    // character set is used.
    QTest::newRow("Latin-1 declared") << QByteArray("M\xfcller") << QByteArray("ISO-8859-1") << u"Müller"_s;
    QTest::newRow("Latin-1, quoted, other case")
        << QByteArray("M\xfcller") << QByteArray("\"iso-8859-1\"") << u"Müller"_s;
    // The byte 80 is the euro sign in Windows-1252 and a control character in Latin-1, which tells
    // the two apart.
    QTest::newRow("Windows-1252") << QByteArray("\x80 5") << QByteArray("windows-1252") << u"€ 5"_s;
    QTest::newRow("UTF-8 declared") << QByteArray("M\xc3\xbcller") << QByteArray("utf-8") << u"Müller"_s;
    QTest::newRow("none declared: UTF-8") << QByteArray("M\xc3\xbcller") << QByteArray() << u"Müller"_s;
    // An unknown name is treated like a missing one: the body is read as UTF-8 and the request
    // still succeeds.
    QTest::newRow("unknown: UTF-8") << QByteArray("M\xc3\xbcller") << QByteArray("x-unknown") << u"Müller"_s;
}

void TestHttpRequest::characterSets()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, charset);
    QFETCH(QString, text);
    m_reply = ScriptedHttpServer::jsonWithCharset(body, charset);
    ScriptedInteraction form;
    ResultSet results(form);
    QVERIFY(results.RequestMASRetrieve(App, u"1"_s));
    QCOMPARE(results.Data(), text);
}

// The headers arrive but no body does, so the message can name the status 200. The first wait
// period ends in Retry and the second in Cancel, which gives two messages and a failed request.
void TestHttpRequest::bodyThatNeverComes()
{
    m_reply = withDelivery(ScriptedHttpServer::json(Body), Delivery::HeadersOnly);
    ScriptedInteraction form;
    form.scriptAnswers({Answer::Retry, Answer::Cancel});
    ResultSet results(form);
    QVERIFY(!results.HttpRequest(m_server->baseUrl() + u"?AppId=A"_s, 1));
    QVERIFY(results.Data().isEmpty());
    QCOMPARE(form.messages.size(), 2);
    for (const ScriptedInteraction::Message &message : form.messages) {
        QCOMPARE(message.text, u"No response from server: Code 200"_s);
        QCOMPARE(message.title, u"HTTP Request Error"_s);
        QCOMPARE(message.buttons, UserInteraction::Buttons::RetryCancel);
    }
    // Once after every wait period.
    QCOMPARE(form.processEventsCalls, 2);
    // Retry waited for the same request.
    QCOMPARE(m_server->targets().size(), 1);
}

// Not even a status line arrives, so the message shows code 0 where bodyThatNeverComes() shows
// 200.
void TestHttpRequest::serverThatSaysNothing()
{
    m_reply = withDelivery(ScriptedHttpServer::json(Body), Delivery::Silent);
    ScriptedInteraction form;
    form.scriptAnswers({Answer::Cancel});
    ResultSet results(form);
    QVERIFY(!results.HttpRequest(m_server->baseUrl(), 1));
    QVERIFY(results.Data().isEmpty());
    QCOMPARE(form.messages.size(), 1);
    QCOMPARE(form.messages.at(0).text, u"No response from server: Code 0"_s);
}

// 600 bytes in pieces of 100 at 250 ms intervals take more than a second, longer than the wait
// period of 1 passed below. Retry must go on with the same transfer and keep the bytes already
// received. The number of questions depends on timing, so the test asks only for at least one.
void TestHttpRequest::bodySlowerThanTheWaitPeriod()
{
    Reply slow = ScriptedHttpServer::json(QByteArray(600, 'b'));
    slow.delivery = Delivery::Trickle;
    slow.trickleBytes = 100;
    slow.trickleIntervalMs = 250;
    m_reply = slow;
    ScriptedInteraction form;
    form.scriptAnswers({Answer::Retry, Answer::Retry, Answer::Retry});
    ResultSet results(form);
    QVERIFY(results.HttpRequest(m_server->baseUrl(), 1));
    QCOMPARE(results.Data(), QString(600, u'b'));
    QVERIFY(!form.messages.isEmpty());
    // Each period that ran out adds one call and one message; the last period, in which the body
    // was completed, adds a call but no message.
    QCOMPARE(form.processEventsCalls, form.messages.size() + 1);
}

// Hop n redirects to n + 1 until n reaches kMaxRedirects, where the body is served. The client
// therefore follows exactly the permitted number of redirects and must still succeed.
void TestHttpRequest::redirectsWithinTheLimit()
{
    m_server->setHandler([this](const QByteArray &target) {
        const int hop = target.mid(target.lastIndexOf('/') + 1).toInt();
        if (hop < ResultSet::kMaxRedirects)
            return ScriptedHttpServer::redirect(m_server->url(u"/hop/%1"_s.arg(hop + 1)).toLatin1());
        return ScriptedHttpServer::json(Body);
    });
    ScriptedInteraction form;
    ResultSet results(form);
    const bool answered = results.HttpRequest(m_server->url(u"/hop/0"_s), 4);
    // Restored ahead of the checks, since a failing QVERIFY or QCOMPARE returns from the function
    // at once.
    m_server->setHandler([this](const QByteArray &) { return m_reply; });
    QVERIFY(answered);
    QCOMPARE(results.Data(), QString::fromUtf8(Body));
    QCOMPARE(m_server->targets().last(), "/hop/" + QByteArray::number(ResultSet::kMaxRedirects));
}

void TestHttpRequest::redirectLoop()
{
    // Every answer sends the client one hop further, without end.
    m_server->setHandler([this](const QByteArray &target) {
        const int hop = target.mid(target.lastIndexOf('/') + 1).toInt();
        return ScriptedHttpServer::redirect(m_server->url(u"/loop/%1"_s.arg(hop + 1)).toLatin1());
    });
    ScriptedInteraction form;
    ResultSet results(form);
    const bool answered = results.HttpRequest(m_server->url(u"/loop/0"_s), 4);
    m_server->setHandler([this](const QByteArray &) { return m_reply; });
    QVERIFY(!answered);
    QVERIFY(results.Data().isEmpty());
    QVERIFY(form.messages.isEmpty());
    // The highest hop requested shows where the client stopped. Hop 0 is the first request, so
    // reaching kMaxRedirects means that many redirects were followed and the next one was refused.
    int furthest = 0;
    for (const QByteArray &target : m_server->targets())
        furthest = std::max(furthest, target.mid(target.lastIndexOf('/') + 1).toInt());
    QCOMPARE(furthest, ResultSet::kMaxRedirects);
}

void TestHttpRequest::unusableURI_data()
{
    QTest::addColumn<QString>("uri");
    QTest::newRow("empty") << QString();
    QTest::newRow("not a URL") << u"not a url"_s;
    QTest::newRow("relative") << u"/json.svc/search?AppId=A"_s;
    QTest::newRow("no host") << u"http:///json.svc/search"_s;
    // Port numbers end at 65535.
    QTest::newRow("port out of range") << u"http://127.0.0.1:99999/json.svc/search"_s;
    QTest::newRow("file") << u"file:///etc/passwd"_s;
    QTest::newRow("ftp") << u"ftp://127.0.0.1/json.svc/search"_s;
}

// The earlier answer is set so the test can see it emptied although no request goes out. No events
// processed and no target recorded show that the address is turned down before any waiting or
// sending.
void TestHttpRequest::unusableURI()
{
    QFETCH(QString, uri);
    ScriptedInteraction form;
    ResultSet results(form);
    results.setData(u"earlier answer"_s);
    QVERIFY(!results.HttpRequest(uri, 4));
    QVERIFY(results.Data().isEmpty());
    QVERIFY(form.messages.isEmpty());
    QCOMPARE(form.processEventsCalls, 0);
    QVERIFY(m_server->targets().isEmpty());
}

void TestHttpRequest::connectionRefused()
{
    // Listening on port 0 lets the system choose a free port. The listener closes at the end of
    // the block, so a connection to that port is then refused.
    quint16 port = 0;
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        port = closed.serverPort();
    }
    ScriptedInteraction form;
    ResultSet results(form);
    QVERIFY(!results.HttpRequest(u"http://127.0.0.1:%1/json.svc/search"_s.arg(port), 4));
    QVERIFY(results.Data().isEmpty());
    QVERIFY(form.messages.isEmpty());
}

// Shows that an earlier answer cannot be mistaken for the result of a later request that failed.
void TestHttpRequest::failedRequestEmptiesData()
{
    ScriptedInteraction form;
    ResultSet results(form);
    QVERIFY(results.RequestMASRetrieve(App, u"1"_s));
    QVERIFY(!results.Data().isEmpty());
    m_reply = ScriptedHttpServer::status(404, Body);
    QVERIFY(!results.RequestMASCitingArticles(App, u"1"_s, 1, 100));
    QVERIFY(results.Data().isEmpty());
    // Decoding empty data still gives a first record, with the text null as its PK, so at(0) is
    // valid here.
    QCOMPARE(results.DecodeResults().at(0).PK, u"null"_s);
}

// In the ID, the characters &, = and # must arrive as %26, %3D and %23, or the value would add a
// parameter of its own or cut the target short. Search words are also lower-cased and the
// apostrophe becomes a blank, so O'Neil arrives as o%20neil, while the ID keeps its capitals.
// Letters such as ü are encoded from their UTF-8 bytes, here C3 BC.
void TestHttpRequest::valuesArriveEncoded()
{
    ScriptedInteraction form;
    ResultSet results(form);
    QVERIFY(results.RequestMASRetrieve(App, u"1&ResultObjects=Author#x"_s));
    QVERIFY(results.RequestMASSearch(App, 1, 10, {}, u"Müller über Bäume"_s, u"O'Neil"_s, {}, {}, 0, 0));
    QCOMPARE(m_server->targets().size(), 2);
    QVERIFY(m_server->targets().at(0).contains(
        "&PublicationID=1%26ResultObjects%3DAuthor%23x&ResultObjects=Publication&"));
    QVERIFY(m_server->targets().at(1).contains(
        "&TitleQuery=m%C3%BCller%20%C3%BCber%20b%C3%A4ume&AuthorQuery=o%20neil&"));
}

void TestHttpRequest::requestSentAhead_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("answeredFirst"); // the answer is in before it is asked for
    QTest::newRow("taken over at once") << u"a"_s << u"a"_s << false;
    QTest::newRow("taken over once answered") << u"a"_s << u"a"_s << true;
    QTest::newRow("another address is asked for") << u"a"_s << u"b"_s << false;
    QTest::newRow("another address, the first answered") << u"a"_s << u"b"_s << true;
}

// A request sent ahead is the one a later request for its address waits for,
// never the answer to another address.
void TestHttpRequest::requestSentAhead()
{
    QFETCH(QString, sent);
    QFETCH(QString, asked);
    QFETCH(bool, answeredFirst);
    // The answer repeats the target it was asked for, so the text in Data() tells which request it
    // belongs to.
    m_server->setHandler([](const QByteArray &target) {
        return ScriptedHttpServer::json("{\"target\":\"" + target + "\"}");
    });
    const auto address = [this](const QString &name) { return m_server->url(u"/json.svc/search?q="_s + name); };
    const auto answerTo = [](const QString &name) { return u"{\"target\":\"/json.svc/search?q="_s + name + u"\"}"_s; };
    ScriptedInteraction form;
    {
        ResultSet results(form);
        results.sendAhead(address(sent));
        if (answeredFirst)
            QTRY_COMPARE(m_server->targets().size(), 1);
        QVERIFY(results.HttpRequest(address(asked), 1));
        QCOMPARE(results.Data(), answerTo(asked));
        // A count of 1 holds in both cases: the request sent ahead was taken over and not
        // repeated, or the other address was asked for once.
        QCOMPARE(m_server->targets().count("/json.svc/search?q=" + asked.toLatin1()), 1);
        // The one sent ahead is gone: asking for it again sends it again.
        QVERIFY(results.HttpRequest(address(sent), 1));
        QCOMPARE(results.Data(), answerTo(sent));
        // Left unasked when the ResultSet goes.
        results.sendAhead(address(u"never"_s));
    }
    // Made after the first ResultSet was destroyed with a request still unasked for; that request
    // must neither disturb this one nor supply its answer.
    ResultSet next(form);
    QVERIFY(next.HttpRequest(address(u"c"_s), 1));
    QCOMPARE(next.Data(), answerTo(u"c"_s));
    QVERIFY(form.messages.isEmpty());
    m_server->setHandler([this](const QByteArray &) { return m_reply; });
}

// Requests sent ahead one after another are each taken over by the request
// for its address. Asking for a later one drops those sent before it, and
// one sent beyond the most kept drops the oldest.
void TestHttpRequest::requestsSentAheadInTurn()
{
    m_server->setHandler([](const QByteArray &target) {
        return ScriptedHttpServer::json("{\"target\":\"" + target + "\"}");
    });
    const auto address = [this](const char *name) { return m_server->url(u"/json.svc/search?q="_s + QLatin1String(name)); };
    const auto timesAsked = [this](const char *name) {
        return m_server->targets().count("/json.svc/search?q=" + QByteArray(name));
    };
    ScriptedInteraction form;
    ResultSet results(form);
    // True only if the request succeeds and the answer names the same address, so an answer handed
    // to the wrong request counts as a failure.
    const auto takes = [&](const char *name) {
        return results.HttpRequest(address(name), 1)
            && results.Data() == u"{\"target\":\"/json.svc/search?q="_s + QLatin1String(name) + u"\"}"_s;
    };

    results.sendAhead(address("a"));
    results.sendAhead(address("b"));
    QTRY_COMPARE(m_server->targets().size(), 2);
    QVERIFY(takes("a"));
    QVERIFY(takes("b"));
    // Still two targets: both calls used the requests already sent.
    QCOMPARE(m_server->targets().size(), 2);

    results.sendAhead(address("c"));
    results.sendAhead(address("d"));
    QTRY_COMPARE(m_server->targets().size(), 4);
    // d was sent after c, so asking for it drops c. The request for c then has to be sent anew,
    // which makes its count 2 and the total 5.
    QVERIFY(takes("d"));
    QVERIFY(takes("c"));
    QCOMPARE(timesAsked("c"), 2);

    // The steps below depend on this limit: with e and f waiting, g is one too many and pushes out
    // e.
    QCOMPARE(ResultSet::kMaxAhead, 2);
    results.sendAhead(address("e"));
    results.sendAhead(address("f"));
    // The five targets so far, with c counted twice, and the two new ones make 7.
    QTRY_COMPARE(m_server->targets().size(), 7);
    results.sendAhead(address("g"));
    QTRY_COMPARE(m_server->targets().size(), 8);
    // f is asked for ahead of g, since the other order would drop f. e comes last because it was
    // pushed out and has to be sent again.
    QVERIFY(takes("f"));
    QVERIFY(takes("g"));
    QVERIFY(takes("e"));
    QCOMPARE(timesAsked("e"), 2);
    QCOMPARE(timesAsked("f"), 1);
    QCOMPARE(timesAsked("g"), 1);
    QVERIFY(form.messages.isEmpty());
    m_server->setHandler([this](const QByteArray &) { return m_reply; });
}

// A request sent ahead whose connection failed before any answer is sent
// again when it is asked for, as it would have been without sending ahead.
void TestHttpRequest::requestSentAheadWhoseConnectionFailed()
{
    Reply reset = ScriptedHttpServer::json(Body);
    reset.delivery = Delivery::Reset;
    reset.resetAfterBytes = 0;
    // Qt's client itself tries a reset connection once more; these resets
    // outlast that.
    constexpr int kResets = 2;
    int served = 0;
    m_server->setHandler([&](const QByteArray &) {
        return ++served <= kResets ? reset : ScriptedHttpServer::json(Body);
    });
    ScriptedInteraction form;
    ResultSet results(form);
    const QString address = m_server->baseUrl() + u"?AppId=A"_s;
    results.sendAhead(address);
    QTRY_VERIFY(!m_server->targets().isEmpty());
    // Whether the failure is in before the request is asked for or comes
    // while it is waited for, the request is sent once more.
    QVERIFY(results.HttpRequest(address, 1));
    QCOMPARE(results.Data(), QString::fromUtf8(Body));
    QCOMPARE(served, kResets + 1);
    QVERIFY(form.messages.isEmpty());
    // The handler refers to variables of this function, so it must not stay installed after the
    // function returns.
    m_server->setHandler([this](const QByteArray &) { return m_reply; });
}

// The wait periods and the Retry/Cancel question hold for a request that
// was sent ahead as for any other.
void TestHttpRequest::requestSentAheadThatNeverAnswers()
{
    m_reply = withDelivery(ScriptedHttpServer::json(Body), Delivery::HeadersOnly);
    ScriptedInteraction form;
    form.scriptAnswers({Answer::Retry, Answer::Cancel});
    ResultSet results(form);
    const QString address = m_server->baseUrl() + u"?AppId=A"_s;
    results.sendAhead(address);
    QVERIFY(!results.HttpRequest(address, 1));
    QVERIFY(results.Data().isEmpty());
    QCOMPARE(form.messages.size(), 2);
    QCOMPARE(form.messages.at(0).buttons, UserInteraction::Buttons::RetryCancel);
    // Neither asking for the address nor choosing Retry sent a second request; both waited for the
    // one sent ahead.
    QCOMPARE(m_server->targets().size(), 1);
}

// Runs the tests under a QCoreApplication, which gives the network classes their event loop
// without needing a display.
QTEST_GUILESS_MAIN(TestHttpRequest)
#include "tst_httprequest.moc"
