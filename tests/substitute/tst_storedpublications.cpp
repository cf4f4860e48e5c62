#include "support/TestSettings.h"
#include "substitute/AnswerJson.h"
#include "substitute/corpus/PublicationBuilder.h"
#include "substitute/sqlite/SqliteDatabase.h"

#include <QtTest>

#include <algorithm>
#include <memory>

using Json = AnswerJson::Json;

// Answers carry the Publication texts that the import stored, not objects
// built per request. These must be exactly what the JSON library writes for
// the objects built from the tables now, and an answer put together from
// them exactly what the library writes for the whole answer.
class StoredPublicationsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void storedTextsEqualFreshlyBuiltOnes();
    void answerWithStoredTextsEqualsTheWholeAnswerWritten_data();
    void answerWithStoredTextsEqualsTheWholeAnswerWritten();

private:
    std::unique_ptr<SqliteDatabase> m_db;
};

void StoredPublicationsTest::initTestCase()
{
    isolateTestSettings();
    m_db = std::make_unique<SqliteDatabase>(QUARLEN_BINARY_DIR "/data/corpus.sqlite",
                                            SqliteDatabase::Mode::ReadOnly);
}

void StoredPublicationsTest::storedTextsEqualFreshlyBuiltOnes()
{
    PublicationBuilder builder(*m_db);
    auto papers = m_db->prepare("SELECT p.id, a.publication FROM paper p LEFT JOIN paper_answer a ON a.id = p.id"
                                " ORDER BY p.id");
    int compared = 0, nonAscii = 0;
    while (papers.step()) {
        const std::int64_t id = papers.integer(0);
        QVERIFY2(!papers.isNull(1), qPrintable(QStringLiteral("no stored text for %1").arg(id)));
        const std::string stored(papers.text(1));
        const std::string fresh = AnswerJson::compact(builder.build(id));
        if (stored != fresh)
            QFAIL(qPrintable(QStringLiteral("paper %1 stored as\n%2\nbuilt as\n%3")
                                 .arg(id)
                                 .arg(QString::fromStdString(stored), QString::fromStdString(fresh))));
        nonAscii += std::any_of(stored.begin(), stored.end(), [](char c) { return c & 0x80; });
        ++compared;
    }
    QCOMPARE(compared, 18141);
    QVERIFY(nonAscii > 100);
    auto strays = m_db->prepare("SELECT count(*) FROM paper_answer WHERE id NOT IN (SELECT id FROM paper)");
    QVERIFY(strays.step());
    QCOMPARE(strays.integer(0), std::int64_t(0));
}

void StoredPublicationsTest::answerWithStoredTextsEqualsTheWholeAnswerWritten_data()
{
    QTest::addColumn<QList<qint64>>("papers");
    QTest::addColumn<QByteArray>("extraTitle"); // a publication made here, with text the corpus lacks
    QTest::newRow("none") << QList<qint64>() << QByteArray();
    QTest::newRow("one") << QList<qint64>{109320040} << QByteArray();
    // A Semantic Scholar record with non-ASCII names, between two papers of the ACL Anthology.
    QTest::newRow("three") << QList<qint64>{109320040, 1161263249, 160210400} << QByteArray();
    QTest::newRow("escapes")
        << QList<qint64>{109320040}
        << QByteArray("\"quoted\" back\\slash, tab\t, newline\n, \x01, {braces}, \xC3\xA9, stray \xFF byte");
}

void StoredPublicationsTest::answerWithStoredTextsEqualsTheWholeAnswerWritten()
{
    QFETCH(QList<qint64>, papers);
    QFETCH(QByteArray, extraTitle);
    PublicationBuilder builder(*m_db);
    Json publications = Json::array();
    for (const qint64 id : papers) {
        publications.push_back(builder.build(id));
        QVERIFY(publications.back().is_object());
    }
    if (!extraTitle.isEmpty()) {
        Json made = publications.back();
        made["Title"] = extraTitle.toStdString();
        made["Author"][0]["LastName"] = extraTitle.toStdString();
        publications.push_back(made);
    }
    std::string texts;
    for (const Json &p : publications)
        texts += (texts.empty() ? "" : ",") + AnswerJson::compact(p);

    const auto answer = [](Json result) {
        Json publication = Json::object();
        publication["__type"] = "PublicationResponse:http://research.microsoft.com";
        publication["EndIdx"] = 7;
        publication["Result"] = std::move(result);
        publication["StartIdx"] = 1;
        Json d = Json::object();
        d["__type"] = "Response:http://research.microsoft.com";
        d["Publication"] = std::move(publication);
        d["ResultCode"] = 0;
        Json root = Json::object();
        root["d"] = std::move(d);
        return root;
    };
    const std::string whole = AnswerJson::compact(answer(publications));
    QCOMPARE(AnswerJson::withResults(answer(Json::array()), texts), whole);
}

QTEST_GUILESS_MAIN(StoredPublicationsTest)
#include "tst_storedpublications.moc"
