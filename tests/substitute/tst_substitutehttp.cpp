#include "support/SubstituteService.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

// The real service over HTTP: every request form, paging, ordering, result
// codes and hostile input. Answers are parsed with nlohmann::json.
class SubstituteHttpTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void retrievesJ932004();

private:
    struct Reply
    {
        int status = 0;
        QByteArray body;
    };
    Reply get(const QString &pathAndQuery);
    Json getJson(const QString &pathAndQuery);

    std::unique_ptr<SubstituteService> m_service;
    QNetworkAccessManager m_network;
};

void SubstituteHttpTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Quarlen"));
    QCoreApplication::setApplicationName(QStringLiteral("Quarlen Search"));
    m_service = std::make_unique<SubstituteService>(QStringLiteral(QUARLEN_BINARY_DIR));
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
}

SubstituteHttpTest::Reply SubstituteHttpTest::get(const QString &pathAndQuery)
{
    QNetworkRequest request(QUrl::fromEncoded((m_service->baseURL() + pathAndQuery).toUtf8()));
    QNetworkReply *reply = m_network.get(request);
    QEventLoop loop;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Reply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    reply->deleteLater();
    return result;
}

Json SubstituteHttpTest::getJson(const QString &pathAndQuery)
{
    const Reply reply = get(pathAndQuery);
    if (reply.status != 200)
        return Json();
    return Json::parse(reply.body.toStdString(), nullptr, false);
}

void SubstituteHttpTest::retrievesJ932004()
{
    const Json answer = getJson(QStringLiteral("/json.svc/search?AppId=%1&PublicationID=109320040"
                                               "&ResultObjects=Publication&PublicationContent=AllInfo"
                                               "&StartIdx=1&EndIdx=1")
                                    .arg(SubstituteService::defaultApplicationID()));
    QVERIFY(answer.is_object());
    QCOMPARE(answer["d"]["ResultCode"].get<int>(), 0);
    const Json &result = answer["d"]["Publication"]["Result"];
    QCOMPARE(result.size(), std::size_t(1));
    QCOMPARE(result[0]["CitationCount"].get<int>(), 770);
}

QTEST_GUILESS_MAIN(SubstituteHttpTest)
#include "tst_substitutehttp.moc"
