/*
 * Builds small gzip snapshots in a temporary folder, runs the mas-substitute program on them as a
 * separate process, and compares the SQLite file it leaves with expected rows. Most tests go the
 * same way: workLine() or variedWorks() makes the JSON lines, writeGzip() stores them as
 * partitions, runImport() collects exit code and output, and rowsOf() and its wrappers read the
 * tables back. The gzip line reader and the work parser are also tested directly, without a
 * process. The tests share one temporary folder, so those that keep a database there use names of
 * their own.
 */
#include "service/ResultSet.h"
#include "service/ServiceSettings.h"
#include "support/GzipFile.h"
#include "support/ScriptedInteraction.h"
#include "support/SubstituteService.h"
#include "support/TestSettings.h"
#include "substitute/AnswerJson.h"
#include "substitute/corpus/PublicationBuilder.h"
#include "substitute/snapshot/GzipLineReader.h"
#include "substitute/snapshot/OpenAlexWork.h"
#include "substitute/sqlite/SqliteDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <csignal>
#include <map>
#include <random>

using Json = nlohmann::json;
using namespace Qt::StringLiterals;

namespace
{
const QString appId = SubstituteService::defaultApplicationID();

// The program's path comes from the build directory macro, joined to the rest as one literal by
// the compiler. The tests therefore run the binary of their own build tree, not one found through
// PATH.
QString program()
{
    // QStringLiteral needs a literal, so QUARLEN_BINARY_DIR must be defined as a quoted string.
    return QStringLiteral(QUARLEN_BINARY_DIR "/substitute/mas-substitute");
}

// One Work line in OpenAlex's shape, with the members the import reads and
// some it does not.
QByteArray workLine(qint64 id, const QString &title, const QList<qint64> &references = {},
                    const QString &doi = {}, int year = 2020)
{
    // Starting from Json::array() keeps "referenced_works" an empty array when there are no
    // references; a default Json value would be written as null.
    Json refs = Json::array();
    for (qint64 r : references)
        refs.push_back("https://openalex.org/W" + std::to_string(r));
    // nlohmann reads a braced list of pairs that start with a string as an object, which is why
    // the lists of objects are wrapped in Json::array(). A null title becomes JSON null while an
    // empty one stays an empty string; for the DOI, null and empty both become null. The count of
    // 99999 matches no expected row, so an import that took it over instead of counting links
    // would fail the comparisons.
    Json w = {
        {"id", "https://openalex.org/W" + std::to_string(id)},
        {"doi", doi.isEmpty() ? Json(nullptr) : Json("https://doi.org/" + doi.toStdString())},
        {"title", title.isNull() ? Json(nullptr) : Json(title.toStdString())},
        {"display_name", title.isNull() ? Json(nullptr) : Json(title.toStdString())},
        {"publication_year", year},
        {"type", "article"},
        {"authorships",
         Json::array({{{"author_position", "first"},
                       {"author", {{"id", "https://openalex.org/A1"}, {"display_name", "Ann B. Lee"}}},
                       {"raw_author_name", "Lee, A."}}})},
        {"primary_location",
         {{"pdf_url", nullptr}, {"source", {{"display_name", "Journal of Tests"}, {"type", "journal"}}}}},
        {"cited_by_count", 99999},
        {"referenced_works", refs},
        {"counts_by_year", Json::array({{{"year", 2021}, {"cited_by_count", 3}}})},
        {"abstract_inverted_index", {{"graphs", {1}}, {"On", {0}}}},
    };
    // dump() without an indent writes no raw line breaks, as those inside strings are escaped, so
    // one work is exactly one line. The newline added here lets callers join works with plain +.
    return QByteArray::fromStdString(w.dump()) + '\n';
}

// What one finished import left behind. An exitCode of -1 stands for a run that gave no usable
// exit status.
struct Run
{
    // Stays -1 when the program did not start, did not finish in time or crashed, so comparing it
    // with 0, 1 or 3 fails in those cases.
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the import, waits for it and returns its two output streams apart, because the tests look
// for warnings in err and for the closing summary in out. Arguments go to the program as a list,
// without a shell, so paths need no quoting here.
Run runImport(const QString &snapshot, const QString &db)
{
    QProcess p;
    p.start(program(), {u"import"_s, u"--openalex-snapshot"_s, snapshot, u"--db"_s, db});
    Run run;
    // False after 60 seconds and also when the program could not be started. The Run then goes
    // back with empty texts, and the destructor of QProcess ends a process that is still running.
    if (!p.waitForFinished(60000))
        return run;
    // After a crash exitCode() has no meaning, so the exit status is asked first.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// A query's rows, the columns joined by '|'.
QStringList rowsOf(const QString &db, const char *sql, int columns)
{
    // Opened read-only, so looking at the result cannot change or create the database under test.
    // The connection closes on return, which lets a test run the import on the same file again.
    SqliteDatabase d(db.toStdString(), SqliteDatabase::Mode::ReadOnly);
    // Declared after the database, so the statement is destroyed before the connection it was
    // prepared on.
    auto s = d.prepare(sql);
    QStringList out;
    while (s.step()) {
        QStringList row;
        // The columns argument must not exceed the number of columns the query selects. Numbers
        // are read as text too, so expected rows can be written as plain strings such as
        // "1|One|1|1".
        for (int c = 0; c < columns; ++c)
            row.append(QString::fromStdString(std::string(s.text(c))));
        out.append(row.join(u'|'));
    }
    return out;
}

// "id|title|citations|references" of every paper, in ID order.
QStringList papersOf(const QString &db)
{
    // The order is that of the numeric ID, so W7104728135 comes after W6, where an order by text
    // would put it first among equals of the digit 7 only. Expected lists must follow the numeric
    // order.
    return rowsOf(db, "SELECT id, title, citation_count, reference_count FROM paper ORDER BY id", 4);
}

// "citing|cited" of every link.
QStringList linksOf(const QString &db)
{
    return rowsOf(db, "SELECT citing, cited FROM link ORDER BY citing, cited", 2);
}

// Every paper's stored answer text, in ID order, joined.
QByteArray answersOf(const QString &db)
{
    // Joined into one byte array so that two databases, or one database before and after a second
    // run, can be compared with a single check that also notices a changed order of keys.
    SqliteDatabase d(db.toStdString(), SqliteDatabase::Mode::ReadOnly);
    auto s = d.prepare("SELECT publication FROM paper_answer ORDER BY id");
    QByteArray out;
    while (s.step())
        out += QByteArray::fromStdString(std::string(s.bytes(0))) + '\n';
    return out;
}

// The three lists run in parallel: entry i takes urls[i], sizes[i] and records[i], so sizes and
// records must be at least as long as urls. The result is the bare object with "entries"; the 2026
// layout needs it wrapped once more, which the caller does.
QByteArray manifest(const QStringList &urls, const QList<qint64> &sizes, const QList<int> &records)
{
    Json entries = Json::array();
    for (qsizetype i = 0; i < urls.size(); ++i)
        entries.push_back({{"url", urls[i].toStdString()},
                           {"meta", {{"content_length", sizes[i]}, {"record_count", records[i]}}}});
    return QByteArray::fromStdString(Json({{"entries", entries}}).dump());
}

// Works of a small made-up set in OpenAlex's shape, drawn from small pools so
// that authors, venues and keywords are shared, with texts that need JSON
// escapes, works without venue, year or authors, several full-text URLs,
// references to works outside the set, repeated ones and self-citations.
QByteArray variedWorks(std::mt19937 &rng, qint64 firstId, qint64 lastId, const QString &titlePrefix)
{
    // The last entry has spaces at both ends and several in the middle. A later check expects it
    // to be stored as last name "Name" and first name "Spaced".
    static const char *const names[] = {"Ann B. Lee", "Zo\u00eb \u00c5ngstr\u00f6m", "Bob O\"Brien",
                                        "Back\\slash Person", "Kim", "  Spaced   Name  "};
    static const char *const titles[] = {"On graphs", "Caf\u00e9 \"talks\"", "tab\there, newline\nthere",
                                         "control \x01 and \x1f", "emoji \U0001F600", "Graphs of graphs"};
    static const char *const keywords[] = {"graphs", "Caf\u00e9", "tab\there", "Networks"};
    // Gives a number from 0 to n - 1; n must be above zero. The generator is taken by reference,
    // so a second call of variedWorks() goes on in the sequence instead of repeating the works of
    // the first.
    const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    QByteArray out;
    for (qint64 id = firstId; id <= lastId; ++id) {
        Json authorships = Json::array();
        // pick(4) is evaluated once, as the loop's start value, so a work gets 0 to 3 authors. The
        // same name may be drawn twice for one work.
        for (int a = pick(4); a > 0; --a)
            authorships.push_back({{"author", {{"display_name", names[pick(6)]}}}});
        Json refs = Json::array();
        // One reference in five on average points at the work itself, the others at W1 to W70.
        // With works 1 to 60 in the set, W61 to W70 are references that lead outside it, and the
        // small range makes repeated ones likely.
        for (int r = pick(7); r > 0; --r)
            refs.push_back("https://openalex.org/W" + std::to_string(pick(5) == 0 ? id : 1 + pick(70)));
        Json kw = Json::array();
        for (int k = pick(3); k > 0; --k)
            kw.push_back({{"display_name", keywords[pick(4)]}});
        // Stays null when pick(4) gives 3, which makes the works without a venue. The three cases
        // name three different venues, the number the venue table is later checked for.
        Json location = nullptr;
        switch (pick(4)) {
        case 0:
            location = {{"pdf_url", "https://example.org/" + std::to_string(id) + ".pdf"},
                        {"source", {{"display_name", "Journal of Tests"}, {"type", "journal"}}}};
            break;
        case 1:
            location = {{"pdf_url", nullptr}, {"source", {{"display_name", "ACL"}, {"type", "conference"}}}};
            break;
        // Here "pdf_url" is left out altogether, while the case before has it as null, so both
        // forms of a missing URL reach the parser.
        case 2:
            location = {{"source", {{"display_name", "Proceedings of Tests"}, {"type", "conference"}}}};
            break;
        }
        // The elements of a braced list are evaluated from left to right, so the draws happen in
        // the order written. Adding, removing or moving a pick() changes the works that follow
        // from the same seed.
        const Json w = {
            {"id", "https://openalex.org/W" + std::to_string(id)},
            {"doi", pick(2) ? Json("https://doi.org/10.5/" + std::to_string(id)) : Json(nullptr)},
            {"title", (titlePrefix.toStdString() + titles[pick(6)])},
            {"publication_year", pick(6) == 0 ? Json(nullptr) : Json(1990 + pick(30))},
            {"type", pick(5) == 0 ? "book" : "article"},
            {"authorships", authorships},
            {"primary_location", location},
            {"best_oa_location", pick(3) == 0 ? Json({{"pdf_url", "https://oa.example.org/" + std::to_string(id)}})
                                              : Json(nullptr)},
            {"open_access", {{"oa_url", pick(3) == 0 ? Json("https://landing.example.org/x") : Json(nullptr)}}},
            {"keywords", kw},
            {"referenced_works", refs},
            {"abstract_inverted_index", pick(2) ? Json({{"Words", {0}}, {"of", {1}}, {"graphs", {2}}}) : Json(nullptr)},
        };
        // dump() throws on text that is not valid UTF-8, so the names and titles above must be
        // compiled as UTF-8.
        out += QByteArray::fromStdString(w.dump()) + '\n';
    }
    return out;
}

// The rows of two queries, for comparing a table with its definition.
void compareRows(const QString &db, const char *table, const char *definition, int columns)
{
    // Both arguments are whole queries, the first on the stored table and the second deriving the
    // same rows from other tables. They are compared as ordered lists, so each needs an ORDER BY
    // that gives the same order.
    const QStringList stored = rowsOf(db, table, columns), defined = rowsOf(db, definition, columns);
    // Two empty results would be equal and prove nothing, so the stored side must have rows. A
    // failed check returns from this helper only: the test is marked as failed, but its caller
    // goes on with the next comparison.
    QVERIFY2(!stored.isEmpty(), table);
    QCOMPARE(stored, defined);
}

} // namespace

// The import of OpenAlex works snapshots: the shared real partition, both
// layouts with their manifests, merged and deleted ids, newer copies, and
// imports that are cut short and run again.
class SnapshotImportTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls the private slots by itself: initTestCase() first, then the tests in the order
    // declared here. A slot ending in _data fills the table of rows for the test of the same name,
    // which then runs once per row.
    void initTestCase();
    void readsGzipLines_data();
    void readsGzipLines();
    void readsWorks_data();
    void readsWorks();
    void importsTheRealPartition();
    void tablesAndAnswersFollowTheirDefinitions();
    void honoursLayoutManifestAndIds_data();
    void honoursLayoutManifestAndIds();
    void keepsTheLastCopyReadInOnePartition();
    void rerunChangesNothing();
    void damagedPartitionIsNamedAndReadOnRerun_data();
    void damagedPartitionIsNamedAndReadOnRerun();
    void killedImportResumes();
    void progressOnATerminal();
    void refusesWhatIsNoSnapshot_data();
    void refusesWhatIsNoSnapshot();

private:
    // Only joins the name to the folder; nothing is created. The folder is removed when the test
    // object is destroyed, along with the snapshots and databases in it.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

// When a check in here fails, QtTest runs none of the tests, so a missing program is reported
// once, with its path, instead of as a failed import in test after test.
void SnapshotImportTest::initTestCase()
{
    isolateTestSettings();
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFileInfo::exists(program()), qPrintable(program()));
}

void SnapshotImportTest::readsGzipLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("members");
    QTest::addColumn<QStringList>("lines");
    // The empty line in the middle counts as a line, but the newline at the end does not start
    // another: four lines come out, not five.
    QTest::newRow("lines") << QByteArray("a\nbb\n\nccc\n") << 1 << QStringList{u"a"_s, u"bb"_s, u""_s, u"ccc"_s};
    QTest::newRow("last line without its end") << QByteArray("a\nb") << 1 << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << 1 << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("three gzip members, a line across two") << QByteArray("first line\nsecond line\nthird\n") << 3
                                                           << QStringList{u"first line"_s, u"second line"_s, u"third"_s};
    QByteArray many;
    QStringList manyLines;
    // The numbers 0 to 299999 with their newlines make 1988890 bytes, so lines are bound to lie
    // across the borders between buffer fills.
    for (int i = 0; i < 300000; ++i) { // past the reader's buffers
        many += QByteArray::number(i) + '\n';
        manyLines.append(QString::number(i));
    }
    QTest::newRow("more than a buffer") << many << 2 << manyLines;
    // No text gives no lines at all, rather than one empty line.
    QTest::newRow("empty") << QByteArray() << 1 << QStringList{};
}

// Writes the row's text in the given number of gzip members and reads it back line by line. All
// rows use the same file name, each replacing the file of the row before.
void SnapshotImportTest::readsGzipLines()
{
    QFETCH(QByteArray, text);
    QFETCH(int, members);
    const QString file = path(u"lines.gz"_s);
    writeGzip(file, text, members);
    GzipLineReader reader(file.toStdString());
    QStringList read;
    std::string_view line;
    // The line is a view into memory this test does not own, so its text is copied into a QString
    // before the next call.
    while (reader.next(line))
        read.append(QString::fromUtf8(line.data(), qsizetype(line.size())));
    // next() returning false just ends the loop; the error text tells whether the file was read to
    // its end. It is compared first, so a read error shows as such and not as a list that is too
    // short.
    QCOMPARE(QString::fromStdString(reader.error()), QString());
    QTEST(read, "lines");
}

// The summary holds the fields in the order given beside its column, with the venue as kind:name.
// In these rows a journal has kind 1, a conference 2 and no venue 0, and an unknown year or type
// is 0.
void SnapshotImportTest::readsWorks_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("summary"); // id|title|year|type|doi|authors|venue|abstract|references|urls
    // The author comes from "display_name", split into "Lee" and "Ann B.", although
    // "raw_author_name" has "Lee, A.". The DOI loses its resolver prefix but keeps its capital X,
    // and the repeated reference to W1 is still there: the parser passes on 1,2,1 and leaves
    // dropping repeats to later steps.
    QTest::newRow("generated") << workLine(7104728135, u"On graphs"_s, {1, 2, 1}, u"10.5/X"_s).trimmed() << true
                               << u"7104728135|On graphs|2020|1|10.5/X|Lee, Ann B.|1:Journal of Tests|On graphs|1,2,1|"_s;
    // Null is treated like an absent member and does not make the line fail. With no
    // "display_name" the author falls back to "raw_author_name", and a name of one word is all
    // last name, hence "Kim, " with nothing after it.
    QTest::newRow("nulls everywhere")
        << QByteArray(R"({"id":"https://openalex.org/W5","title":null,"display_name":null,"publication_year":null,)"
                      R"("type":"paratext","doi":null,"authorships":[{"author":{"id":null,"display_name":null},)"
                      R"("raw_author_name":"Kim"}],"primary_location":{"source":null,"pdf_url":null},)"
                      R"("best_oa_location":null,"open_access":{"oa_url":null},"abstract_inverted_index":null,)"
                      R"("referenced_works":[],"is_retracted":null})")
        << true << u"5||0|0||Kim, |0:|||"_s;
    QTest::newRow("conference, escapes, links")
        << QByteArray(R"({"id":"W77","display_name":"Caf\u00e9 \"talks\"","type":"book-chapter",)"
                      R"("primary_location":{"pdf_url":"http://a/p.pdf","source":{"type":"conference","display_name":"ACL"}},)"
                      R"("best_oa_location":{"pdf_url":"http://a/p.pdf"},"open_access":{"oa_url":"http://a/landing"},)"
                      R"("abstract_inverted_index":{"b":[1,3],"a":[0,2]},"keywords":[{"display_name":"x"},{"display_name":"x"}]})")
        << true << u"77|Café \"talks\"|0|2|||2:ACL|a b a b||http://a/p.pdf http://a/landing"_s;
    // Position 0 is claimed by a and b, position 1 by b, position 2 by c. Sorting by position and
    // then by word gives "a b b c"; no word is lost because another has its place.
    QTest::newRow("abstract: words sharing a position, in byte order")
        << QByteArray(R"({"id":"W8","abstract_inverted_index":{"c":[2],"b":[0,1],"a":[0]}})") << true
        << u"8||0|0|||0:|a b b c||"_s;
    // Positions serve for ordering alone, and gaps leave no trace: 3 gives "mid start", 4000 gives
    // "mid", 90000000 gives "end". An abstract built by setting up a slot for every position would
    // need ninety million of them for this one line.
    QTest::newRow("abstract: positions far apart")
        << QByteArray(R"({"id":"W9","abstract_inverted_index":{"end":[90000000],"start":[3],"mid":[4000,3]}})")
        << true << u"9||0|0|||0:|mid start mid end||"_s;
    // Typed as the bridge types them.
    QTest::newRow("peer review") << QByteArray(R"({"id":"W10","type":"peer-review"})") << true
                                 << u"10||0|1|||0:|||"_s;
    QTest::newRow("reference entry") << QByteArray(R"({"id":"W11","type":"reference-entry"})") << true
                                     << u"11||0|2|||0:|||"_s;
    // From here on the rows must be refused: text that is no JSON, JSON that is no object, an ID
    // with A instead of W, and a number of about 10^20, where 64 bits end near 1.8 * 10^19 even
    // without a sign.
    QTest::newRow("not JSON") << QByteArray("{\"id\": ") << false << QString();
    QTest::newRow("an array") << QByteArray("[1,2]") << false << QString();
    QTest::newRow("no W id") << QByteArray(R"({"id":"https://openalex.org/A5","title":"x"})") << false << QString();
    QTest::newRow("id past 64 bits") << QByteArray(R"({"id":"W99999999999999999999"})") << false << QString();
}

// Parses one line and flattens the result into a single string, so a row can state what it expects
// of the whole work in one place.
void SnapshotImportTest::readsWorks()
{
    QFETCH(QByteArray, line);
    OpenAlexWorkParser parser;
    OpenAlexWork w;
    std::string why;
    const bool ok = parser.parse(std::string_view(line.constData(), std::size_t(line.size())), w, why);
    QTEST(ok, "ok");
    // A refused line must come with a reason. The work is not looked at then, as its fields have
    // no defined content for a line that failed.
    if (!ok) {
        QVERIFY(!why.empty());
        return;
    }
    QStringList authors, refs;
    // Last and first name are joined with a comma to make the split visible: "Ann B. Lee" must
    // arrive as "Lee, Ann B.".
    for (const auto &a : w.authors)
        authors.append(QString::fromStdString(a.lastName + ", " + a.firstName));
    for (auto r : w.references)
        refs.append(QString::number(r));
    QStringList urls;
    for (const auto &u : w.fullVersionUrls)
        urls.append(QString::fromStdString(u));
    const QString summary = QString::number(w.id) + u'|' + QString::fromStdString(w.title) + u'|'
        + QString::number(w.year) + u'|' + QString::number(w.type) + u'|' + QString::fromStdString(w.doi) + u'|'
        + authors.join(u';') + u'|' + QString::number(w.venueKind) + u':' + QString::fromStdString(w.venueName)
        + u'|' + QString::fromStdString(w.abstract) + u'|' + refs.join(u',') + u'|' + urls.join(u' ');
    QTEST(summary, "summary");
}

// The real partition of the 2023 snapshot with the whole snapshot's
// manifest: its 27 works are imported, the 464 other partitions named as
// missing, and the service answers from the result with W numbers past 2^32.
void SnapshotImportTest::importsTheRealPartition()
{
    const QString db = path(u"real.sqlite"_s);
    const Run run = runImport(QStringLiteral(QUARLEN_FIXTURES_DIR "/openalex-snapshot"), db);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(u"imported 27 OpenAlex works"_s), qPrintable(run.out));
    // Missing partitions are a warning on the error stream, not a failure: the exit code checked
    // above is still 0.
    QVERIFY2(run.err.contains(u"464 partitions listed in the manifest are not here (244371817 works)"_s),
             qPrintable(run.err));
    QCOMPARE(papersOf(db).size(), 27);

    // The service gets the new database as its third argument and must be running before its URL
    // is handed to ServiceSettings, which in turn comes before the requests made through
    // ResultSet.
    SubstituteService service(QStringLiteral(QUARLEN_BINARY_DIR), {}, db);
    QVERIFY2(service.isRunning(), qPrintable(service.errorText()));
    ServiceSettings::setSearchServiceURL(service.searchServiceURL());
    ScriptedInteraction form;
    ResultSet results(form);
    // 4206759534 is beyond a signed 32-bit number, and 4312307182, found further down, is beyond
    // an unsigned one (4294967295). Either would come back as a different PK if an ID were
    // narrowed on the way.
    QVERIFY(results.RequestMASRetrieve(appId, u"4206759534"_s));
    const ArticleRecord r = results.DecodeResults().constFirst();
    QCOMPARE(r.PK, u"4206759534"_s);
    QCOMPARE(r.Title, u"Manufacturers' Literature"_s);
    QCOMPARE(r.DOI, u"10.1021/ac00033a733"_s);
    QCOMPARE(r.SourceName, u"Analytical Chemistry"_s);
    QCOMPARE(r.Year, u"1992"_s);
    // Asks with "AC" in capitals for a DOI stored as "ac", so the lookup must not depend on case.
    QVERIFY(results.RequestMASSearch(appId, 1, 10, {}, {}, {}, {}, {}, 0, 0, u"10.1021/AC00033A733"_s));
    QCOMPARE(results.DecodeResults().constFirst().PK, u"4206759534"_s);
    QVERIFY(results.RequestMASSearch(appId, 1, 10, {}, u"Anderson Transition"_s, {}, {}, {}, 0, 0));
    QCOMPARE(results.DecodeResults().constFirst().PK, u"4312307182"_s);
}

// The database built from a varied set, merged and deleted works among
// them, holds what the tables are defined to hold, each table checked
// against its definition written in SQL over the others, and every stored
// answer is the object PublicationBuilder builds from the tables.
void SnapshotImportTest::tablesAndAnswersFollowTheirDefinitions()
{
    const QString root = path(u"varied"_s);
    // The fixed seed keeps the set from changing between runs, so a failure can be repeated.
    std::mt19937 rng(7);
    writeGzip(root + u"/works/updated_date=2024-01-01/part_000.gz"_s, variedWorks(rng, 1, 60, {}));
    // Newer copies of some, and a work past 2^32.
    writeGzip(root + u"/works/updated_date=2024-02-01/part_000.gz"_s,
              variedWorks(rng, 20, 29, u"New: "_s) + variedWorks(rng, 7104728135, 7104728135, {}));
    // W5 merged into W6, W8 into a work outside the set, W7 deleted.
    writeGzip(root + u"/merged_ids/works/2024-02-02.csv.gz"_s,
              "merge_date,id,merge_into_id\n2024-02-02,W5,W6\n2024-02-02,W8,W999\n");
    // W5, W7 and W8 lie below the range of newer copies, 20 to 29, so the effects of merging,
    // deleting and replacing do not overlap in the numbers checked next.
    writeGzip(root + u"/works/deleted_ids.csv.gz"_s, "work_id,deleted_date\nhttps://openalex.org/W7,2024-02-03\n");
    const QString db = path(u"varied.sqlite"_s);
    const Run run = runImport(root, db);
    QCOMPARE(run.exitCode, 0);
    // Read are 60 + 10 + 1 = 71 works. Ten are older copies, which leaves 61, and W5, W7 and W8
    // go, which leaves 58. W8 goes even though the work it was merged into is not in the set.
    QVERIFY2(run.out.contains(u"imported 58 OpenAlex works"_s), qPrintable(run.out));
    QVERIFY2(run.out.contains(u"10 older copies"_s) && run.out.contains(u"3 works merged away or deleted"_s),
             qPrintable(run.out));
    // One number for two facts: the ten newer copies have replaced W20 to W29, and none of the
    // three removed works is left, since any of them would raise the count above 10.
    QCOMPARE(rowsOf(db, "SELECT count(*) FROM paper WHERE id IN (5, 7, 8) OR title LIKE 'New: %'", 1),
             QStringList{u"10"_s});

    // Counts are the links, which both link tables hold alike.
    compareRows(db, "SELECT id, citation_count, reference_count FROM paper ORDER BY id",
                "SELECT p.id, (SELECT count(*) FROM cited_by c WHERE c.cited = p.id),"
                " (SELECT count(*) FROM link l WHERE l.citing = p.id) FROM paper p ORDER BY p.id", 3);
    // The check above takes citations from cited_by and references from link. This one shows that
    // the two tables hold the same pairs, so either can be used for counting.
    compareRows(db, "SELECT citing, cited FROM link ORDER BY citing, cited",
                "SELECT citing, cited FROM cited_by ORDER BY citing, cited", 2);
    // Also makes sure that the drawn set has self-citations at all; without one the comparisons
    // above would say nothing about them.
    QVERIFY(!rowsOf(db, "SELECT citing FROM link WHERE citing = cited", 1).isEmpty()); // self-citations stay
    // A paper's references and its citing papers by citation count descending, then ID.
    compareRows(db, "SELECT citing, cited_rank, cited FROM link ORDER BY citing, cited_rank",
                "SELECT l.citing, row_number() OVER (PARTITION BY l.citing ORDER BY p.citation_count DESC, p.id),"
                " l.cited FROM link l JOIN paper p ON p.id = l.cited ORDER BY 1, 2", 3);
    // The same ranking from the other side: here the citing paper's own citation count decides.
    // Ranks start at 1 and ties go to the lower ID, so citing papers 10, 20 and 30 with counts 3,
    // 5 and 3 rank as 20, 10, 30.
    compareRows(db, "SELECT cited, citing_rank, citing FROM cited_by ORDER BY cited, citing_rank",
                "SELECT c.cited, row_number() OVER (PARTITION BY c.cited ORDER BY p.citation_count DESC, p.id),"
                " c.citing FROM cited_by c JOIN paper p ON p.id = c.citing ORDER BY 1, 2", 3);

    // Authors, keywords and venues, numbered in the order of their names,
    // with the counts of the papers naming them (h and g index for authors).
    compareRows(db, "SELECT id, last_name, first_name, publication_count, citation_count, h_index, g_index"
                    " FROM author ORDER BY id",
                "SELECT row_number() OVER (ORDER BY a.last_name, a.first_name), a.last_name, a.first_name, count(*),"
                " sum(r.c), max(CASE WHEN r.c >= r.rank THEN r.rank ELSE 0 END),"
                " max(CASE WHEN r.total >= r.rank * r.rank THEN r.rank ELSE 0 END)"
                " FROM (SELECT pa.author_id AS author, p.citation_count AS c, row_number() OVER win AS rank,"
                "       sum(p.citation_count) OVER win AS total FROM paper_author pa JOIN paper p ON p.id = pa.paper_id"
                "       WINDOW win AS (PARTITION BY pa.author_id ORDER BY p.citation_count DESC"
                "       ROWS UNBOUNDED PRECEDING)) r JOIN author a ON a.id = r.author"
                " GROUP BY a.id ORDER BY 1", 7);
    // The author query above ranks each author's papers by citations and keeps a running total.
    // Counts 5, 3, 1 have totals 5, 8, 9: the h index is 2, as 3 >= 2 but 1 < 3, and the g index
    // is 3, as 9 >= 3 * 3. Keywords need only the paper count and the sum of citations.
    compareRows(db, "SELECT id, name, publication_count, citation_count FROM keyword ORDER BY id",
                "SELECT row_number() OVER (ORDER BY k.name), k.name, count(*), sum(p.citation_count)"
                " FROM paper_keyword pk JOIN keyword k ON k.id = pk.keyword_id JOIN paper p ON p.id = pk.paper_id"
                " GROUP BY k.id ORDER BY 1", 4);
    // Kind comes before name in the numbering. A name without a space is its own short name, so
    // "ACL" has one and "Journal of Tests" has an empty one. Year 0 means unknown and is kept out
    // of the start year: papers of 0, 1995 and 2003 give 1995 to 2003, and 0 remains only when no
    // year is known.
    compareRows(db, "SELECT id, kind, full_name, short_name, start_year, end_year, publication_count, citation_count"
                    " FROM venue ORDER BY id",
                "SELECT row_number() OVER (ORDER BY v.kind, v.full_name), v.kind, v.full_name,"
                " CASE WHEN instr(v.full_name, ' ') = 0 THEN v.full_name ELSE '' END,"
                " coalesce(min(nullif(p.year, 0)), 0), max(p.year), count(*), sum(p.citation_count)"
                " FROM paper p JOIN venue v ON v.id = p.venue_id GROUP BY v.id ORDER BY 1", 8);
    // The works name three venues between them, so a venue stored once per paper, or split in two,
    // would show here.
    QCOMPARE(rowsOf(db, "SELECT count(*) FROM venue", 1), QStringList{u"3"_s});

    // The text index finds a paper by its title, authors as written and venue.
    compareRows(db, "SELECT rowid FROM paper_text WHERE paper_text MATCH '{authors} : (\"zoe\" \"angstrom\")'"
                    " ORDER BY rowid",
                "SELECT DISTINCT pa.paper_id FROM paper_author pa JOIN author a ON a.id = pa.author_id"
                " WHERE a.last_name = 'Ångström' ORDER BY 1", 1);
    // Phrases side by side must all match within the column. Two authors could supply one word
    // each, but in the pool of names "Spaced" and "Name" occur in a single entry, so the papers
    // found are exactly those of that author.
    compareRows(db, "SELECT rowid FROM paper_text WHERE paper_text MATCH '{authors} : (\"spaced\" \"name\")'"
                    " ORDER BY rowid",
                "SELECT DISTINCT pa.paper_id FROM paper_author pa JOIN author a ON a.id = pa.author_id"
                " WHERE a.last_name = 'Name' AND a.first_name = 'Spaced' ORDER BY 1", 1);
    compareRows(db, "SELECT rowid FROM paper_text WHERE paper_text MATCH '{venue} : (\"proceedings\")' ORDER BY rowid",
                "SELECT p.id FROM paper p JOIN venue v ON v.id = p.venue_id WHERE v.full_name LIKE 'Proc%' ORDER BY 1",
                1);
    // The index is asked for "cafe" and must find the keyword "Café", so accents and capitals make
    // no difference in a search, while the keyword table keeps the spelling as given.
    compareRows(db, "SELECT rowid FROM paper_text WHERE paper_text MATCH '{keywords} : (\"cafe\")' ORDER BY rowid",
                "SELECT DISTINCT pk.paper_id FROM paper_keyword pk JOIN keyword k ON k.id = pk.keyword_id"
                " WHERE k.name = 'Café' ORDER BY 1", 1);
    compareRows(db, "SELECT rowid FROM paper_text WHERE paper_text MATCH '{title} : (\"talks\")' ORDER BY rowid",
                "SELECT id FROM paper WHERE title LIKE '%\"talks\"%' ORDER BY 1", 1);

    SqliteDatabase d(db.toStdString(), SqliteDatabase::Mode::ReadOnly);
    PublicationBuilder builder(d);
    // The LEFT JOIN keeps a paper that has no stored answer in the result, where its empty text
    // fails the comparison; an inner join would pass over it silently.
    auto answers = d.prepare("SELECT p.id, a.publication FROM paper p LEFT JOIN paper_answer a ON a.id = p.id");
    int compared = 0;
    while (answers.step()) {
        // Compared as bytes, so member order and escapes must agree too, not just the values. This
        // is where the control characters, quotes and emoji in the titles are put to use.
        QCOMPARE(QByteArray::fromStdString(std::string(answers.text(1))),
                 QByteArray::fromStdString(AnswerJson::compact(builder.build(answers.integer(0)))));
        ++compared;
    }
    // Guards against a loop that compared too few papers or none.
    QCOMPARE(compared, 58);
}

// Both layouts, each with a manifest that lists a part not present and
// misses one present, two copies of a work, a merged and (2026) a deleted work.
void SnapshotImportTest::honoursLayoutManifestAndIds_data()
{
    QTest::addColumn<QString>("layout");
    QTest::newRow("until 2025") << u"old"_s;
    QTest::newRow("2026") << u"2026"_s;
}

void SnapshotImportTest::honoursLayoutManifestAndIds()
{
    // The two layouts differ in the folder of the works, the digits in the part names, the place
    // and shape of the manifest, and the folder of the merged IDs. The flag picks between them
    // throughout, while the works themselves are the same.
    QFETCH(QString, layout);
    const bool old = layout == u"old"_s;
    const QString root = path(u"layout-"_s + layout);
    const QString works = root + (old ? u"/data/works"_s : u"/data/jsonl/works"_s);
    const QString part = old ? u"part_000.gz"_s : u"part_0000.gz"_s;
    const qint64 big = 7104728135; // past 2^32
    // W3 is merged into W4, so W5's reference to W3 becomes one to W4.
    const QString first = works + u"/updated_date=2024-01-01/"_s + part;
    // The blank line before W6 must be passed over without a message, and the reference to W999
    // leads outside the set and must leave no link.
    writeGzip(first, workLine(1, u"One"_s, {2, 999}) + workLine(2, u"Two, old copy"_s)
                         + workLine(3, u"Three"_s) + "\n" + workLine(6, u"Six"_s, {1}));
    const QString second = works + u"/updated_date=2024-02-01/"_s + part;
    writeGzip(second, workLine(2, u"Two"_s, {big}) + workLine(4, u"Four"_s, {1}) + workLine(5, u"Five"_s, {3, 4})
                          + "not json\n" + workLine(big, u"Big"_s, {1}));
    // This partition is present but not listed. It has to be named in a warning and stay out of
    // the database: W8 is missing from the expected papers.
    const QString unlisted = works + u"/updated_date=2024-03-01/"_s + part;
    writeGzip(unlisted, workLine(8, u"Eight"_s));
    const QStringList urls{u"s3://openalex/data/works/updated_date=2024-01-01/"_s + part,
                           u"s3://openalex/data/works/updated_date=2024-02-01/"_s + part,
                           u"s3://openalex/data/works/updated_date=2023-12-01/"_s + part};
    // The sizes of the two partitions that exist are the real ones; the 10 belongs to the entry
    // that has no file.
    const QList<qint64> sizes{QFileInfo(first).size(), QFileInfo(second).size(), 10};
    QFile m(old ? works + u"/manifest"_s : root + u"/data/jsonl/manifest.json"_s);
    QVERIFY(m.open(QIODevice::WriteOnly));
    // The first partition has four works and a blank line, the second four works and one
    // unreadable line. As no differing record count may be reported, the unreadable line counts as
    // a record and the blank one does not.
    const QList<int> records{4, 5, 1};
    m.write(old ? manifest(urls, sizes, records) : "{\"works\":" + manifest(urls, sizes, records) + "}");
    // Closing writes out what is still buffered; the import is another process and would otherwise
    // find an incomplete manifest.
    m.close();
    writeGzip(root + (old ? u"/data/merged_ids/works/2024-02-02.csv.gz"_s
                          : u"/legacy-data/merged_ids/works/2024-02-02.csv.gz"_s),
              "merge_date,id,merge_into_id\n2024-02-02,W3,W4\n");
    // Only the 2026 run deletes W6. The expected rows below differ between the layouts for this
    // reason alone.
    if (!old)
        writeGzip(works + u"/deleted_ids.csv.gz"_s, "work_id,deleted_date\nhttps://openalex.org/W6,2024-02-03\n");

    const QString db = path(u"layout-"_s + layout + u".sqlite"_s);
    const Run run = runImport(root, db);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.contains(u"not in the manifest"_s) && run.err.contains(u"2024-03-01"_s), qPrintable(run.err));
    QVERIFY2(run.err.contains(u"1 partitions listed in the manifest are not here"_s), qPrintable(run.err));
    QVERIFY2(run.err.contains(u"skipped line 4 of updated_date=2024-02-01/"_s + part + u": not "_s),
             qPrintable(run.err));
    // The older copy is that of W2 in the first partition. W3, which was merged away, is not
    // counted as one.
    QVERIFY2(run.out.contains(u"1 older copies"_s), qPrintable(run.out));
    QVERIFY2(!run.out.contains(u"record count differs"_s), qPrintable(run.out));

    // Counts are the links inside the set: W1 is cited by W4, W6 (2026:
    // deleted), and the big one; W999 is outside.
    QStringList expected{u"1|One|"_s + (old ? u"3"_s : u"2"_s) + u"|1"_s, u"2|Two|1|1"_s, u"4|Four|1|1"_s,
                         u"5|Five|0|1"_s};
    if (old)
        expected.append(u"6|Six|0|1"_s);
    expected.append(u"7104728135|Big|1|1"_s);
    QCOMPARE(papersOf(db), expected);
    // W5 refers to W3 and W4. With W3 turned into W4 these are the same link, which is kept once:
    // "5|4" here, and a count of 1 for both papers above.
    QStringList links{u"1|2"_s, u"2|7104728135"_s, u"4|1"_s, u"5|4"_s};
    if (old)
        links.append(u"6|1"_s);
    links.append(u"7104728135|1"_s);
    QCOMPARE(linksOf(db), links);
}

// A work listed twice in one partition keeps only the copy read last: none
// of the first copy's references, even those not yet written when the
// second copy comes.
void SnapshotImportTest::keepsTheLastCopyReadInOnePartition()
{
    const QString root = path(u"twice"_s);
    writeGzip(root + u"/works/updated_date=2024-01-01/part_000.gz"_s,
              workLine(1, u"One, first copy"_s, {2}) + workLine(2, u"Two"_s) + workLine(3, u"Three"_s)
                  + workLine(1, u"One"_s, {3}));
    const QString db = path(u"twice.sqlite"_s);
    const Run run = runImport(root, db);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(u"1 older copies"_s), qPrintable(run.out));
    // W1 had W2 in its first copy and W3 in its last. Only the latter may remain, and the paper
    // counts below must agree: W2 with no citation, W3 with one.
    QCOMPARE(linksOf(db), QStringList{u"1|3"_s});
    QCOMPARE(papersOf(db), (QStringList{u"1|One|0|1"_s, u"2|Two|0|0"_s, u"3|Three|1|0"_s}));
}

void SnapshotImportTest::rerunChangesNothing()
{
    const QString root = path(u"rerun"_s);
    writeGzip(root + u"/works/updated_date=2024-01-01/part_000.gz"_s,
              workLine(1, u"One"_s, {2}) + workLine(2, u"Two"_s, {1}));
    const QString db = path(u"rerun.sqlite"_s);
    const Run first = runImport(root, db);
    QCOMPARE(first.exitCode, 0);
    // A snapshot without a manifest is imported all the same; its absence is just mentioned.
    QVERIFY2(first.err.contains(u"no manifest"_s), qPrintable(first.err));
    // Taken before the second run, which works on the same database file.
    const QByteArray answers = answersOf(db);
    const Run second = runImport(root, db);
    QCOMPARE(second.exitCode, 0);
    // The partition is recognised as already read, and the database must still hold the complete
    // result afterwards.
    QVERIFY2(second.out.contains(u"0 read now, 1 read by an earlier run"_s), qPrintable(second.out));
    QCOMPARE(answersOf(db), answers);
    QCOMPARE(papersOf(db), (QStringList{u"1|One|1|1"_s, u"2|Two|1|1"_s}));
}

void SnapshotImportTest::damagedPartitionIsNamedAndReadOnRerun_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reported");
    QTest::newRow("cut off") << u"cut"_s << u"cut off"_s;
    QTest::newRow("garbage midway") << u"garbage"_s << u"damaged compressed data"_s;
}

void SnapshotImportTest::damagedPartitionIsNamedAndReadOnRerun()
{
    QFETCH(QString, damage);
    const QString root = path(u"damaged-"_s + damage);
    // An intact partition next to the damaged one shows that one failure does not stop the others
    // from being imported. W1 refers to W10, which is in the partition to be damaged.
    writeGzip(root + u"/works/updated_date=2024-01-01/part_000.gz"_s, workLine(1, u"One"_s, {10}));
    QByteArray text;
    for (int i = 10; i < 2000; ++i)
        text += workLine(i, u"Work "_s + QString::number(i), {1});
    const QString second = root + u"/works/updated_date=2024-02-01/part_000.gz"_s;
    writeGzip(second, text);
    QFile file(second);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    const QByteArray good = bytes;
    if (damage == u"cut"_s) {
        // Half a gzip file ends in the middle of its data, so the works at the front can still be
        // unpacked. They must not be kept, as the check on the papers shows.
        bytes.truncate(bytes.size() / 2);
    } else {
        // XOR with a value other than zero changes every byte it touches, so all 64 bytes are
        // certain to differ. The length stays the same, which sets this case apart from the cut
        // one.
        for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
            bytes[i] = char(0xA5 ^ bytes[i]);
    }
    // WriteOnly empties the file first, so nothing of the longer content remains behind the
    // shorter one.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    const QString db = path(u"damaged-"_s + damage + u".sqlite"_s);
    const Run broken = runImport(root, db);
    // Exit code 3 means that a database was built but a partition failed, unlike 1, where nothing
    // is imported at all.
    QCOMPARE(broken.exitCode, 3);
    QVERIFY2(broken.out.contains(u"failed: updated_date=2024-02-01/part_000.gz"_s), qPrintable(broken.out));
    QFETCH(QString, reported);
    QVERIFY2(broken.out.contains(reported), qPrintable(broken.out));
    QCOMPARE(papersOf(db), QStringList{u"1|One|0|0"_s}); // nothing of the damaged part

    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(good);
    file.close();
    const Run repaired = runImport(root, db);
    QCOMPARE(repaired.exitCode, 0);
    // Just the partition that failed is read again; the intact one is known from the first run.
    QVERIFY2(repaired.out.contains(u"1 read now, 1 read by an earlier run"_s), qPrintable(repaired.out));
    const QStringList papers = papersOf(db);
    // W1 plus W10 to W1999 make 1 + 1990 = 1991 papers. Each of the 1990 refers to W1, and the
    // link from W1 to W10, absent after the broken run, is there now.
    QCOMPARE(papers.size(), 1991);
    QCOMPARE(papers.first(), u"1|One|1990|1"_s);
}

// An import killed part way (here: as soon as it has read its first
// partition) and started again ends with the database an uninterrupted one builds.
void SnapshotImportTest::killedImportResumes()
{
    const QString root = path(u"killed"_s);
    for (int p = 0; p < 6; ++p) {
        QByteArray text;
        for (int i = 0; i < 1500; ++i) {
            // Six partitions of 1500 give the IDs 100000 to 108999 without overlap. Each work
            // refers to the one before it, to the one 1500 earlier, which is at the same place in
            // the previous partition, and to 100000. Many links thus cross partitions, so one lost
            // or read twice would show in the counts.
            const qint64 id = 100000 + p * 1500 + i;
            text += workLine(id, u"Work "_s + QString::number(id), {id - 1, id - 1500, 100000});
        }
        writeGzip(root + u"/works/updated_date=2024-01-0"_s + QString::number(p + 1) + u"/part_000.gz"_s, text);
    }
    const QString whole = path(u"whole.sqlite"_s);
    // The uninterrupted import of the same snapshot into a file of its own is the yardstick for
    // the comparisons at the end.
    QCOMPARE(runImport(root, whole).exitCode, 0);

    const QString db = path(u"killed.sqlite"_s);
    QProcess p;
    p.start(program(), {u"import"_s, u"--openalex-snapshot"_s, root, u"--db"_s, db});
    QVERIFY(p.waitForStarted());
    QByteArray err;
    while (!err.contains("read updated_date=") && p.state() == QProcess::Running)
        if (p.waitForReadyRead(1000))
            err += p.readAllStandardError();
    p.kill();
    QVERIFY(p.waitForFinished(30000));

    const Run rerun = runImport(root, db);
    QCOMPARE(rerun.exitCode, 0);
    // Papers with their counts, links and stored answers must all match the uninterrupted
    // database. The comparison does not depend on how far the first run had come when it was
    // ended.
    QCOMPARE(papersOf(db), papersOf(whole));
    QCOMPARE(linksOf(db), linksOf(whole));
    QCOMPARE(answersOf(db), answersOf(whole));
    // No working file with this suffix may be left beside the finished database.
    QVERIFY(!QFileInfo::exists(db + u".part"_s));
}

// On a terminal the progress is one line drawn again in place, with works,
// rate and time left; in a pipe (every other test here) plain lines only.
void SnapshotImportTest::progressOnATerminal()
{
    const QString script = QStandardPaths::findExecutable(u"script"_s);
    // Without script(1) there is no terminal to offer, so the test is skipped rather than failed.
    if (script.isEmpty())
        QSKIP("no script(1) to give the import a terminal");
    const QString root = path(u"terminal"_s);
    QByteArray text;
    for (int i = 1; i <= 3000; ++i)
        text += workLine(i, u"Work"_s, {1});
    writeGzip(root + u"/works/updated_date=2024-01-01/part_000.gz"_s, text);
    // The same 3000 works again under a later date. The second partition is read in full, yet the
    // import ends with 3000 works, not 6000.
    writeGzip(root + u"/works/updated_date=2024-01-02/part_000.gz"_s, text);
    QProcess p;
    // script(1) runs the command on a new terminal and copies what it shows;
    // it hands the command to the shell, so every path is quoted.
    const auto quoted = [](QString text) { return u'\'' + text.replace(u"'"_s, u"'\\''"_s) + u'\''; };
    const QString command = quoted(program()) + u" import --openalex-snapshot "_s + quoted(root) + u" --db "_s
        + quoted(path(u"terminal.sqlite"_s));
    // -q leaves out script's own messages, -c gives the command, and -e passes on its exit code,
    // without which the check for 0 would say nothing about the import. The recording script makes
    // goes to /dev/null.
    p.start(script, {u"-qec"_s, command, u"/dev/null"_s});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const QByteArray shown = p.readAllStandardOutput();
    // The carriage return takes the cursor back to the start of the line, so each progress text
    // overwrites the last one.
    QVERIFY2(shown.contains("\r1024 works, "), shown.constData());
    QVERIFY2(shown.contains(" works/s, partition 1 of 2, "), shown.constData());
    // This sequence clears the rest of the line, so a shorter text leaves no remains of a longer
    // one. Output and error stream arrive together here, since both go to the terminal.
    QVERIFY2(shown.contains("\x1b[K"), shown.constData());
    QVERIFY2(shown.contains("read updated_date=2024-01-02/part_000.gz: 3000 works"), shown.constData());
    QVERIFY2(shown.contains("imported 3000 OpenAlex works"), shown.constData());
}

// What cannot be imported at all is said plainly, with exit status 1, and
// leaves the database already at the target as it was.
void SnapshotImportTest::refusesWhatIsNoSnapshot_data()
{
    // The folder column is more than a label: the test compares it with these exact words to
    // decide what to set up, so the two must be changed together.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("message");
    QTest::newRow("no folder") << u"missing"_s << u"is not a folder"_s;
    QTest::newRow("no partitions") << u"empty"_s << u"no OpenAlex works partitions"_s;
    QTest::newRow("manifest not JSON") << u"damaged manifest"_s << u"is not JSON"_s;
    QTest::newRow("staging of another version") << u"foreign staging"_s
                                                << u"was left by another version of the import"_s;
}

void SnapshotImportTest::refusesWhatIsNoSnapshot()
{
    QFETCH(QString, folder);
    QFETCH(QString, message);
    // Each row gets a folder of its own, so the staging file one row puts beside its database
    // cannot influence another.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.filePath(u"snapshot"_s);
    const QString db = dir.filePath(u"corpus.sqlite"_s);
    // For "missing" the folder is never made; for "empty" it is made and nothing is put in it.
    if (folder != u"missing"_s)
        QVERIFY(QDir().mkpath(root));
    // These two cases get a readable partition, so that the manifest or the staging file is the
    // sole reason to refuse.
    if (folder == u"damaged manifest"_s || folder == u"foreign staging"_s)
        writeGzip(root + u"/works/updated_date=2024-01-01/part_000.gz"_s, workLine(1, u"One"_s));
    if (folder == u"damaged manifest"_s) {
        QFile manifestFile(root + u"/works/manifest"_s);
        QVERIFY(manifestFile.open(QIODevice::WriteOnly));
        manifestFile.write(R"({"entries": [{"url": )");
    }
    // The staging file sits beside the database, with ".staging" added to its name. The temporary
    // object is destroyed at the end of the statement, which closes the connection before the
    // import opens the file.
    if (folder == u"foreign staging"_s)
        SqliteDatabase(db.toStdString() + ".staging", SqliteDatabase::Mode::Create).execute("PRAGMA user_version = 9");
    // Not a database at all, which does not matter: the text only has to be found unchanged, byte
    // for byte, after the refused import.
    const QByteArray before = "the database imported before";
    {
        // The inner block destroys the QFile before the import starts, so the text has been
        // written out and the file is closed by then.
        QFile existing(db);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write(before);
    }

    const Run run = runImport(root, db);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QFile after(db);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
}

// Supplies a main() with a QCoreApplication and no GUI, so the tests run without a display. The
// .moc file has to be included below because the Q_OBJECT class is declared in this source file
// and not in a header.
QTEST_GUILESS_MAIN(SnapshotImportTest)
#include "tst_snapshotimport.moc"
