/*
 * Checks that a publication's JSON text is the same byte for byte whichever way it is made: read
 * from the paper_answer table, built as an object by PublicationBuilder and dumped, or written
 * straight from database rows by PublicationText. The dumped object is the reference, and for
 * single strings the JSON library's own output is. The database is opened once in initTestCase and
 * shared by the later functions. Those that walk the whole corpus count what they compared, so an
 * empty or incomplete table cannot pass unnoticed.
 */
#include "support/TestSettings.h"
#include "substitute/AnswerJson.h"
#include "substitute/corpus/PublicationBuilder.h"
#include "substitute/corpus/PublicationText.h"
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
    void writtenStringsEqualTheLibrarys_data();
    void writtenStringsEqualTheLibrarys();
    void writtenPublicationsEqualBuiltOnes();

private:
    // Opened by initTestCase, which Qt Test runs first. The builders and statements made from it
    // are locals of the test functions, so they are gone before it is closed.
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
    // The left join keeps a paper that has no stored text, with column 1 null, so it fails in the
    // loop below. An inner join would drop such a paper silently.
    auto papers = m_db->prepare("SELECT p.id, a.publication FROM paper p LEFT JOIN paper_answer a ON a.id = p.id"
                                " ORDER BY p.id");
    int compared = 0, nonAscii = 0;
    while (papers.step()) {
        const std::int64_t id = papers.integer(0);
        QVERIFY2(!papers.isNull(1), qPrintable(QStringLiteral("no stored text for %1").arg(id)));
        const std::string stored(papers.text(1));
        const std::string fresh = AnswerJson::compact(builder.build(id));
        // Compared by hand so that a failure names the paper and prints both texts. The two texts
        // go into one arg() call, which fills %2 and %3 in a single pass; a percent sign inside
        // the first text is then not taken for a placeholder.
        if (stored != fresh)
            QFAIL(qPrintable(QStringLiteral("paper %1 stored as\n%2\nbuilt as\n%3")
                                 .arg(id)
                                 .arg(QString::fromStdString(stored), QString::fromStdString(fresh))));
        // A byte with its top bit set belongs to a non-ASCII character in UTF-8. any_of yields
        // true or false, so a paper adds at most one however many such bytes it has.
        nonAscii += std::any_of(stored.begin(), stored.end(), [](char c) { return c & 0x80; });
        ++compared;
    }
    // An exact count, so missing or surplus papers fail even when all the compared texts agree.
    // The next check makes sure that text beyond ASCII was really among them.
    QCOMPARE(compared, 18141);
    QVERIFY(nonAscii > 100);
    // The loop starts from paper and cannot see stored answers whose paper does not exist, so
    // those are counted separately.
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
    // This row needs a paper in its list, because the test copies the last publication and changes
    // its title and first author. The text mixes characters that JSON must escape, braces that
    // could mislead a search for the insertion point, and a byte that UTF-8 does not allow.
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
    // Joined with commas but without the array's brackets: withResults must put the text between
    // the brackets already in the answer. For three papers this is "a,b,c", for none it is empty
    // and the array has to stay empty.
    std::string texts;
    for (const Json &p : publications)
        texts += (texts.empty() ? "" : ",") + AnswerJson::compact(p);

    // Wraps a result array in a shortened answer, called once with the full array and once with an
    // empty one. Result has members on both sides, so the texts have to go into the middle of an
    // object, and the later ResultCode must not be mistaken for it.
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

// The snapshot import writes Publication texts from its values instead of
// building objects: every string as the library writes it, damaged UTF-8
// included, ...
void StoredPublicationsTest::writtenStringsEqualTheLibrarys_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("plain") << QByteArray("Graph neural networks: a survey (2020)");
    QTest::newRow("quotes and backslashes") << QByteArray("\"a\" \\ b\\\"");
    // Filled in a loop because the first control character is NUL, at which a QByteArray made from
    // a plain literal would end.
    QByteArray controls;
    for (char c = 0; c < 0x20; ++c)
        controls += c;
    QTest::newRow("every control character, DEL, slash") << controls + "\x7F/";
    QTest::newRow("two, three and four bytes") << QByteArray("Caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80");
    QTest::newRow("stray byte") << QByteArray("stray \xFF byte");
    // The literal is in two pieces because the compiler would otherwise read the b as a further
    // digit of the hexadecimal escape.
    QTest::newRow("lone continuation") << QByteArray("a\x80" "b");
    QTest::newRow("cut off at the end") << QByteArray("Caf\xC3");
    // Overlong forms spell a character in more bytes than it needs: here a slash, 0x2F, in two
    // bytes and in the next row in three. A decoder that just adds up the bits would accept both.
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF");
    QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF");
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80x");
    // These four bytes add up to 0x110000, one more than the largest Unicode code point.
    QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80");
    QTest::newRow("five bytes") << QByteArray("\xF8\x88\x80\x80\x80");
    // The three-byte character stops after two bytes, and a quote follows. The quote must still be
    // escaped, not swallowed as the missing third byte.
    QTest::newRow("good, then damaged, then escapes") << QByteArray("\xC3\xA9\xE4\xB8\"\n");
}

void StoredPublicationsTest::writtenStringsEqualTheLibrarys()
{
    QFETCH(QByteArray, text);
    std::string written;
    // The length is passed along because the text may hold NUL. The output starts and ends with
    // quotes, as the library's does.
    PublicationText::appendString(written, std::string_view(text.constData(), std::size_t(text.size())));
    QCOMPARE(QByteArray::fromStdString(written), QByteArray::fromStdString(AnswerJson::compact(Json(text.toStdString()))));
}

// ... and every paper of the shipped corpus, written from its rows, as the
// object built from them is written.
void StoredPublicationsTest::writtenPublicationsEqualBuiltOnes()
{
    PublicationBuilder builder(*m_db);
    // Papers without a venue stay in through the left join. Their venue columns are null, which is
    // why the loop tests column 9, the venue's ID, before it reads columns 10 to 16.
    auto papers = m_db->prepare(
        "SELECT p.id, p.title, p.abstract, p.doi, p.full_version_urls, p.year, p.type, p.citation_count,"
        " p.reference_count, v.id, v.kind, v.full_name, v.short_name, v.start_year, v.end_year,"
        " v.publication_count, v.citation_count FROM paper p LEFT JOIN venue v ON v.id = p.venue_id ORDER BY p.id");
    auto authors = m_db->prepare(
        "SELECT a.id, a.last_name, a.first_name, a.native_name, a.publication_count, a.citation_count, a.h_index,"
        " a.g_index FROM paper_author pa JOIN author a ON a.id = pa.author_id WHERE pa.paper_id = ?1"
        " ORDER BY pa.position");
    auto keywords = m_db->prepare(
        "SELECT k.id, k.name, k.publication_count, k.citation_count FROM paper_keyword pk"
        " JOIN keyword k ON k.id = pk.keyword_id WHERE pk.paper_id = ?1 ORDER BY pk.position");
    int compared = 0, withVenue = 0, withKeywords = 0;
    while (papers.step()) {
        const std::int64_t id = papers.integer(0);
        // Declared outside the blocks that fill them, so that they still exist when
        // appendPublication reads p, whether its members are copies or views.
        std::string venue, authorTexts, keywordTexts;
        PublicationText::Paper p;
        if (!papers.isNull(9)) {
            PublicationText::appendVenue(venue, {papers.integer(9), int(papers.integer(10)), papers.text(11),
                                                 papers.text(12), papers.integer(13), papers.integer(14),
                                                 papers.integer(15), papers.integer(16)});
            p.venueKind = int(papers.integer(10));
            p.venue = venue;
            ++withVenue;
        }
        authors.bind(1, id);
        while (authors.step()) {
            if (!authorTexts.empty())
                authorTexts += ',';
            PublicationText::appendAuthor(authorTexts, {authors.integer(0), authors.text(1), authors.text(2),
                                                        authors.text(3), authors.integer(4), authors.integer(5),
                                                        authors.integer(6), authors.integer(7)});
        }
        // The statement is prepared once and run again for the next paper. SQLite refuses to bind
        // a parameter on a statement that was stepped and not reset.
        authors.reset();
        keywords.bind(1, id);
        while (keywords.step()) {
            if (!keywordTexts.empty())
                keywordTexts += ',';
            PublicationText::appendKeyword(keywordTexts, {keywords.integer(0), keywords.text(1), keywords.integer(2),
                                                          keywords.integer(3)});
        }
        keywords.reset();
        withKeywords += !keywordTexts.empty();
        p.id = id;
        p.title = papers.text(1);
        p.abstract = papers.text(2);
        p.doi = papers.text(3);
        p.fullVersionUrls = papers.text(4);
        p.year = papers.integer(5);
        p.type = papers.integer(6);
        p.citationCount = papers.integer(7);
        p.referenceCount = papers.integer(8);
        p.authors = authorTexts;
        p.keywords = keywordTexts;
        std::string written;
        PublicationText::appendPublication(written, p);
        const std::string built = AnswerJson::compact(builder.build(id));
        if (written != built)
            QFAIL(qPrintable(QStringLiteral("paper %1 written as\n%2\nbuilt as\n%3")
                                 .arg(id)
                                 .arg(QString::fromStdString(written), QString::fromStdString(built))));
        ++compared;
    }
    QCOMPARE(compared, 18141);
    QVERIFY(withVenue > 1000 && withVenue < compared); // both with and without
    QVERIFY(withKeywords > 10);
}

QTEST_GUILESS_MAIN(StoredPublicationsTest)
#include "tst_storedpublications.moc"
