#include "service/ResultSet.h"
#include "support/ScriptedHttpServer.h"
#include "support/ScriptedInteraction.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The client that every request of the window's thread goes through, as the
// application object goes at exit. Its HTTP thread handles the events of the
// connections it keeps until it is stopped, so the client must go while the
// application is still whole: an HTTP thread that went on past that point
// read the cleared application and crashed now and then at exit.
class TestNetworkTeardown : public QObject
{
    Q_OBJECT

private slots:
    void clientGoesWhileTheApplicationIsWhole_data();
    void clientGoesWhileTheApplicationIsWhole();
};

void TestNetworkTeardown::clientGoesWhileTheApplicationIsWhole_data()
{
    QTest::addColumn<bool>("keepAlive");
    QTest::newRow("connection kept open") << true;
    QTest::newRow("connection closed after the answer") << false;
}

void TestNetworkTeardown::clientGoesWhileTheApplicationIsWhole()
{
    QFETCH(bool, keepAlive);
    static int argc = 1;
    static char name[] = "tst_networkteardown";
    static char *argv[] = {name, nullptr};
    auto application = std::make_unique<QCoreApplication>(argc, argv);

    bool clientWent = false;
    bool applicationWhole = false;
    {
        ScriptedHttpServer server;
        server.setKeepAlive(keepAlive);
        server.setHandler([](const QByteArray &) { return ScriptedHttpServer::json(R"({"d":{}})"); });
        ScriptedInteraction ui;
        ResultSet results(ui);
        QVERIFY(results.HttpRequest(server.url(u"/json.svc/search"_s), ResultSet::kRequestWait));

        const auto clients = application->findChildren<QNetworkAccessManager *>(Qt::FindDirectChildrenOnly);
        QCOMPARE(clients.size(), 1);
        connect(clients.first(), &QObject::destroyed, [&] {
            clientWent = true;
            applicationWhole = QCoreApplication::instance() != nullptr;
        });
    }
    application.reset();
    QVERIFY(clientWent);
    QVERIFY2(applicationWhole, "the client went only after the application had cleared itself");
}

QTEST_APPLESS_MAIN(TestNetworkTeardown)

#include "tst_networkteardown.moc"
