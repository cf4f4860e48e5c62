/*
 * Feeds the same work JSON to both answer paths and compares the Publications that come back. Each
 * data row gives a work, the other works of its set, whether the link counts can agree, and lines
 * the answer must hold. The test scripts a fake OpenAlex for the live path, writes and imports a
 * gzip partition for the stored path, and sends both endpoints the same retrieve query. Both
 * answers are reduced to lines of text, so a mismatch names the member that differs.
 */
#include "openalex/FakeOpenAlex.h"
#include "support/GzipFile.h"
#include "substitute/AnswerJson.h"
#include "substitute/corpus/SearchService.h"
#include "substitute/http/ServiceEndpoint.h"
#include "substitute/openalex/OpenAlexSource.h"
#include "substitute/snapshot/GzipLineReader.h"
#include "substitute/snapshot/SnapshotImporter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <memory>

using Json = AnswerJson::Json;
using namespace Qt::StringLiterals;

namespace
{
// With the same query for both endpoints, a difference comes from the source behind them. The
// range 1 to 1 asks for a single result, the only number publicationOf() accepts.
std::string retrieveQuery(std::int64_t id)
{
    return std::string("AppId=") + ServiceEndpoint::defaultApplicationId + "&PublicationID=" + std::to_string(id)
           + "&ResultObjects=Publication&PublicationContent=AllInfo&StartIdx=1&EndIdx=1";
}

// The one Publication of a retrieve answer; null when there is none.
Json publicationOf(const AnswerSource::Answer &answer)
{
    if (!answer.body)
        return nullptr;
    // Parses without exceptions: text that is not JSON gives a discarded value, which is not an
    // object, so the result is null and the caller's is_object() check reports it.
    const Json body = Json::parse(*answer.body, nullptr, false);
    const Json *results = nullptr;
    if (body.is_object() && body.contains("d") && body["d"].contains("Publication")
        && body["d"]["Publication"].is_object())
        results = &body["d"]["Publication"]["Result"];
    // Two results count as none, as one id must name one work. The element is returned as a copy,
    // since results points into the local body.
    return results && results->is_array() && results->size() == 1 ? (*results)[0] : Json(nullptr);
}

// An absent member, a null one and any member of a value that is not an object all come back as
// null, so callers need no checks of their own. A const lookup with [] requires the key to exist,
// which is why contains() comes first.
Json memberOf(const Json &object, const char *name)
{
    return object.is_object() && object.contains(name) ? object[name] : Json(nullptr);
}

QString line(const char *name, const Json &value)
{
    return QString::fromLatin1(name) + u' ' + QString::fromStdString(AnswerJson::compact(value));
}

// What the desktop program reads of a Publication, a line per member: the
// JSON value as written (null and "" differ there), authors as first and
// last names in order, venues by their full names, keywords by their names.
QStringList fieldsOf(const Json &p)
{
    QStringList out;
    for (const char *name : {"ID", "Title", "Year", "Abstract", "DOI", "FullVersionURL", "Type"})
        out.append(line(name, memberOf(p, name)));
    // Looping over null does nothing, so a publication without authors yields an empty list here.
    // Only the two names are copied, so other members of an author may differ between the answers.
    Json authors = Json::array();
    for (const Json &a : memberOf(p, "Author"))
        authors.push_back({{"FirstName", memberOf(a, "FirstName")}, {"LastName", memberOf(a, "LastName")}});
    out.append(line("Author", authors));
    for (const char *venue : {"Journal", "Conference"}) {
        const Json v = memberOf(p, venue);
        out.append(line(venue, v.is_object() ? Json({{"FullName", memberOf(v, "FullName")}}) : v));
    }
    Json keywords = Json::array();
    for (const Json &k : memberOf(p, "Keyword"))
        keywords.push_back(memberOf(k, "Name"));
    out.append(line("Keyword", keywords));
    return out;
}

// Kept apart from fieldsOf(), because counts may rightly differ between the two answers while the
// fields may not.
QStringList countsOf(const Json &p)
{
    return {line("CitationCount", memberOf(p, "CitationCount")), line("ReferenceCount", memberOf(p, "ReferenceCount"))};
}

std::int64_t idOf(const QByteArray &work)
{
    const Json w = Json::parse(work.toStdString());
    const std::string id = w["id"].get<std::string>();
    return std::stoll(id.substr(id.rfind('W') + 1));
}

// The work as OpenAlex answers a request with select=: only the members named.
std::string selected(const QByteArray &work, const std::string &query)
{
    const std::size_t at = query.find("select=");
    if (at == std::string::npos)
        return work.toStdString();
    // 7 is the length of "select=". When no & follows, find() returns npos and the length stays
    // huge, so substr() runs to the end of the query. The commas around the list and around each
    // key keep a short name from matching inside a longer one: ",id," is not found in
    // ",ids,title,".
    const std::string names = "," + query.substr(at + 7, query.find('&', at) - at - 7) + ",";
    const Json whole = Json::parse(work.toStdString());
    Json kept = Json::object();
    for (auto it = whole.begin(); it != whole.end(); ++it) {
        if (names.find("," + it.key() + ",") != std::string::npos)
            kept[it.key()] = it.value();
    }
    return AnswerJson::compact(kept);
}

QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(QUARLEN_FIXTURES_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// One line, members in the order OpenAlex wrote them.
QByteArray oneLine(const Json &work)
{
    // A snapshot partition holds one work per line, so a fixture spread over several lines must be
    // compacted before it is imported.
    return QByteArray::fromStdString(AnswerJson::compact(work));
}

// Whether OpenAlex counts no links for the work (missing counts are none).
bool countsNoLinks(const Json &work)
{
    const auto none = [&](const char *name) {
        const Json count = memberOf(work, name);
        return !count.is_number() || count.get<double>() == 0;
    };
    return none("cited_by_count") && none("referenced_works_count");
}
} // namespace

// One OpenAlex work reaches the service two ways: fetched live by the
// bridge, or imported from a snapshot into a database the corpus service
// answers from. A chain may mix both, so the desktop must read the same
// article from either: every recorded work, and small works for each rule.
class OpenAlexMappingTest : public QObject
{
    Q_OBJECT

private slots:
    void answersAWorkAlikeBothWays_data();
    void answersAWorkAlikeBothWays();
};

void OpenAlexMappingTest::answersAWorkAlikeBothWays_data()
{
    QTest::addColumn<QByteArray>("work");
    QTest::addColumn<QByteArrayList>("others"); // the rest of the imported set
    // False where OpenAlex reports links for a work that is imported alone; the last comparison of
    // the test is then expected to fail.
    QTest::addColumn<bool>("countsAgree");
    QTest::addColumn<QStringList>("expected"); // lines both answers hold

    // Recorded works: single answers, a list answer's works and the lines of a
    // snapshot partition. Imported alone, a work has no links in its set.
    for (const char *name : {"work_W2162348455.json", "work_W2741809807_with_abstract.json",
                             "work_W4234567890_null_title.json"}) {
        const Json work = Json::parse(fixture(u"openalex/"_s + QLatin1String(name)).toStdString());
        QTest::newRow(name) << oneLine(work) << QByteArrayList() << countsNoLinks(work) << QStringList();
    }
    const Json list = Json::parse(fixture(u"openalex/list_cited_by_cursor_first.json"_s).toStdString());
    for (const Json &work : list["results"]) {
        // 21 is the length of the address before the W, so the row is named by the W number.
        QTest::addRow("cited_by list %s", work["id"].get<std::string>().c_str() + 21)
            << oneLine(work) << QByteArrayList() << countsNoLinks(work) << QStringList();
    }
    GzipLineReader lines(QUARLEN_FIXTURES_DIR "/openalex-snapshot/works/updated_date=2023-05-16/part_000.gz");
    std::string_view text;
    while (lines.next(text)) {
        const Json work = Json::parse(text);
        QTest::addRow("snapshot line %s", work["id"].get<std::string>().c_str() + 21)
            << QByteArray(text.data(), qsizetype(text.size())) << QByteArrayList() << countsNoLinks(work)
            << QStringList();
    }
    // A reader that stopped on an error would otherwise only leave rows out, and the remaining
    // ones could still pass.
    QVERIFY(lines.error().empty());

    // Small works, one rule each.
    const auto work = [](qint64 id, const char *members) {
        // The members are spliced in behind the id, so they are either empty or start with a
        // comma. The rows pass them as raw strings: a \t or \n in them is a JSON escape, turned
        // into a tab or line end by the JSON parser and not by the compiler.
        return "{\"id\":\"https://openalex.org/W" + QByteArray::number(id) + '"' + QByteArray(members) + '}';
    };
    // One id serves all these works, as each row gets its own folder and databases. They carry no
    // counts, so both answers should report no links.
    const auto row = [&](const char *name, const char *members, const QStringList &expected) {
        QTest::newRow(name) << work(5000000001, members) << QByteArrayList() << true << expected;
    };
    // The display name steps in for a null or empty title; with both null the title is an empty
    // text and not null.
    row("title null: display name", R"(,"title":null,"display_name":"Shown")", {uR"(Title "Shown")"_s});
    row("title empty: display name", R"(,"title":"","display_name":"Shown")", {uR"(Title "Shown")"_s});
    row("both titles null", R"(,"title":null,"display_name":null)", {uR"(Title "")"_s});
    row("title without display name", R"(,"title":"On Trees")", {uR"(Title "On Trees")"_s});
    // Repeats are dropped by exact text, so "Graphs" stays beside "graphs".
    row("keywords repeated, empty or null",
        R"(,"keywords":[{"display_name":"graphs"},{"display_name":"graphs"},{"display_name":""},)"
        R"({"display_name":null},{"display_name":"trees"},{"display_name":"Graphs"}])",
        {uR"(Keyword ["graphs","trees","Graphs"])"_s});
    // The last word is the last name and all before it the first name: "Ann B. Lee" splits into
    // "Ann B." and "Lee". The raw name serves only when the display name is missing or blank.
    row("author null, raw name", R"(,"authorships":[{"author":null,"raw_author_name":"Ann B. Lee"}])",
        {uR"(Author [{"FirstName":"Ann B.","LastName":"Lee"}])"_s});
    row("author without name or id, raw name",
        R"(,"authorships":[{"author":{"id":null,"display_name":null},"raw_author_name":"Kim Lee"}])",
        {uR"(Author [{"FirstName":"Kim","LastName":"Lee"}])"_s});
    row("blank display name, raw name",
        R"(,"authorships":[{"author":{"display_name":"  "},"raw_author_name":"Kim Lee"}])",
        {uR"(Author [{"FirstName":"Kim","LastName":"Lee"}])"_s});
    row("display name before raw name",
        R"(,"authorships":[{"author":{"id":"https://openalex.org/A12","display_name":"Ada King Lovelace"},)"
        R"("raw_author_name":"A. Lovelace"}])",
        {uR"(Author [{"FirstName":"Ada King","LastName":"Lovelace"}])"_s});
    row("one-word name", R"(,"authorships":[{"author":{"display_name":"Plato"}}])",
        {uR"(Author [{"FirstName":"","LastName":"Plato"}])"_s});
    row("name with a tab and a line end", R"(,"authorships":[{"author":{"display_name":"Ann\tLee\n"}}])",
        {uR"(Author [{"FirstName":"Ann","LastName":"Lee"}])"_s});
    row("blanks around and inside a name", R"(,"authorships":[{"author":{"display_name":"  Spaced   Name  "}}])",
        {uR"(Author [{"FirstName":"Spaced","LastName":"Name"}])"_s});
    row("nameless authorship left out, order kept",
        R"(,"authorships":[{"author":{"display_name":"Zoe Young"}},{"author":null,"raw_author_name":" "},)"
        R"({"author":null,"raw_author_name":null},{"author":{"display_name":"Al Bert"}}])",
        {uR"(Author [{"FirstName":"Zoe","LastName":"Young"},{"FirstName":"Al","LastName":"Bert"}])"_s});
    row("no authorships", R"(,"authorships":null)", {u"Author []"_s});
    // Candidates are the PDF of the best location, the PDF of the primary one, then the open
    // access address. A repeat is dropped, so three candidates give two entries here.
    row("pdf url repeated in best and primary location",
        R"(,"best_oa_location":{"pdf_url":"http://a/p.pdf"},"primary_location":{"pdf_url":"http://a/p.pdf"},)"
        R"("open_access":{"oa_url":"http://a/landing"})",
        {uR"(FullVersionURL ["http://a/p.pdf","http://a/landing"])"_s});
    // The members stand in reverse order in this JSON, so the expected order can only come from
    // the rule and not from the input.
    row("urls best, primary, open access",
        R"(,"open_access":{"oa_url":"http://c/oa"},"primary_location":{"pdf_url":"http://b/p.pdf"},)"
        R"("best_oa_location":{"pdf_url":"http://a/best.pdf"})",
        {uR"(FullVersionURL ["http://a/best.pdf","http://b/p.pdf","http://c/oa"])"_s});
    row("url with a line break left out",
        R"(,"best_oa_location":{"pdf_url":"http://a/p.pdf\nhttp://b/q.pdf"},"primary_location":{"pdf_url":"http://c/r.pdf"})",
        {uR"(FullVersionURL ["http://c/r.pdf"])"_s});
    row("no locations", R"(,"best_oa_location":null,"primary_location":null,"open_access":null)",
        {u"FullVersionURL []"_s, u"Journal null"_s, u"Conference null"_s});
    // Of the types tried here only "conference" fills Conference; "journal" and "repository" fill
    // Journal. The venue not filled must be null, not an object without a name.
    row("conference source",
        R"(,"primary_location":{"source":{"id":"https://openalex.org/S9","display_name":"ACL","type":"conference"}})",
        {uR"(Conference {"FullName":"ACL"})"_s, u"Journal null"_s});
    row("journal source",
        R"(,"primary_location":{"source":{"id":"https://openalex.org/S7","display_name":"Nature","type":"journal"}})",
        {uR"(Journal {"FullName":"Nature"})"_s, u"Conference null"_s});
    row("repository source is a journal",
        R"(,"primary_location":{"source":{"display_name":"arXiv","type":"repository"}})",
        {uR"(Journal {"FullName":"arXiv"})"_s});
    row("source without a name", R"(,"primary_location":{"source":{"display_name":null,"type":"conference"}})",
        {u"Journal null"_s, u"Conference null"_s});
    row("missing source", R"(,"primary_location":{"source":null,"pdf_url":null})",
        {u"Journal null"_s, u"Conference null"_s});
    // Null, text, a negative number and five digits all end as year 0, while 2020.0 still counts
    // as the whole number 2020.
    row("null year", R"(,"publication_year":null)", {u"Year 0"_s});
    row("year", R"(,"publication_year":1998)", {u"Year 1998"_s});
    row("year past four digits", R"(,"publication_year":20201)", {u"Year 0"_s});
    row("negative year", R"(,"publication_year":-44)", {u"Year 0"_s});
    row("year written with a fraction", R"(,"publication_year":2020.0)", {u"Year 2020"_s});
    row("year as text", R"(,"publication_year":"2020")", {u"Year 0"_s});
    // The resolver prefix is cut without regard to case, but the rest keeps its own: "ABC" stays
    // in capitals.
    row("doi with resolver prefix", R"(,"doi":"https://doi.org/10.1000/ABC")", {uR"(DOI "10.1000/ABC")"_s});
    row("doi prefix in capitals", R"(,"doi":"HTTPS://DOI.ORG/10.1000/abc")", {uR"(DOI "10.1000/abc")"_s});
    row("doi with old resolver prefix", R"(,"doi":"http://dx.doi.org/10.1000/x")", {uR"(DOI "10.1000/x")"_s});
    row("null doi", R"(,"doi":null)", {uR"(DOI "")"_s});
    row("abstract null", R"(,"abstract_inverted_index":null)", {uR"(Abstract "")"_s});
    // The index maps each word to its positions, so the text is rebuilt in order of position: a at
    // 0, b at 1, a at 2, b at 3.
    row("abstract word at two positions", R"(,"abstract_inverted_index":{"b":[1,3],"a":[0,2]})",
        {uR"(Abstract "a b a b")"_s});
    // Position 0 is claimed by b, a and B. They come out as "B a b", since capitals precede small
    // letters in byte order; b at 1 and c at 2 follow.
    row("abstract words sharing a position, in byte order",
        R"(,"abstract_inverted_index":{"c":[2],"b":[0,1],"a":[0],"B":[0]})", {uR"(Abstract "B a b b c")"_s});
    row("abstract negative position left out", R"(,"abstract_inverted_index":{"x":[-1],"y":[0],"z":[1]})",
        {uR"(Abstract "y z")"_s});
    // Positions give only the order: 3 and 90000000 still leave one blank between the two words.
    row("abstract positions far apart", R"(,"abstract_inverted_index":{"end":[90000000],"start":[3]})",
        {uR"(Abstract "start end")"_s});
    row("abstract with escapes", R"(,"abstract_inverted_index":{"\"quoted\"":[1],"caf\u00e9":[0]})",
        {uR"(Abstract "café \"quoted\"")"_s});
    row("book chapter", R"(,"type":"book-chapter")", {u"Type 2"_s});
    row("article", R"(,"type":"article")", {u"Type 1"_s});
    row("dataset", R"(,"type":"dataset")", {u"Type 0"_s});
    // 2^32 is 4294967296, so an id cut to 32 bits would come back as another number.
    QTest::newRow("W number past 2^32") << work(7104728135, "") << QByteArrayList() << true
                                        << QStringList{u"ID 7104728135"_s};
    // A set that holds every work this one cites and every work citing it.
    QTest::newRow("counts of a set with every link")
        << work(11, R"(,"cited_by_count":1,"referenced_works_count":2,)"
                    R"("referenced_works":["https://openalex.org/W12","https://openalex.org/W13"])")
        << QByteArrayList{work(12, R"(,"cited_by_count":1)"), work(13, R"(,"cited_by_count":1)"),
                          work(14, R"(,"referenced_works_count":1,"referenced_works":["https://openalex.org/W11"])")}
        << true << QStringList{u"CitationCount 1"_s, u"ReferenceCount 2"_s};
}

void OpenAlexMappingTest::answersAWorkAlikeBothWays()
{
    QFETCH(QByteArray, work);
    QFETCH(QByteArrayList, others);
    QFETCH(bool, countsAgree);
    QFETCH(QStringList, expected);
    const std::int64_t id = idOf(work);
    // A new folder for each row keeps the bridge's cache and the imported database of one row from
    // answering another.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // Live: OpenAlex answers the bridge's retrieve with the work.
    Json live;
    {
        // The block ends the fake, the source and the endpoint before the import starts; only the
        // parsed answer outlives them.
        FakeOpenAlex fake;
        const std::string path = "/works/W" + std::to_string(id);
        fake.setScript([&](const std::string &p, const std::string &query) -> std::optional<FakeOpenAlex::Scripted> {
            if (p != path)
                return std::nullopt;
            FakeOpenAlex::Scripted answer;
            // The body honours select=, so a member that the bridge reads without asking for it is
            // absent here and shows up as a difference.
            answer.body = selected(work, query);
            return answer;
        });
        OpenAlexSource::Options options;
        options.client.baseUrl = fake.url();
        options.cachePath = dir.filePath(u"bridge.sqlite"_s).toStdString();
        options.perSecond = 1000;
        options.prefetch = false;
        OpenAlexSource source(options, {});
        ServiceEndpoint endpoint(source, {ServiceEndpoint::defaultApplicationId});
        live = publicationOf(endpoint.answer(retrieveQuery(id)));
    }
    QVERIFY2(live.is_object(), "the bridge answers no publication");

    // Imported: a snapshot partition of the work (and the rest of its set).
    const QString snapshot = dir.filePath(u"snapshot"_s);
    writeGzip(snapshot + u"/works/updated_date=2024-01-01/part_000.gz"_s, (QByteArrayList{work} + others).join('\n'));
    const std::string db = dir.filePath(u"snapshot.sqlite"_s).toStdString();
    {
        const std::unique_ptr<std::FILE, int (*)(std::FILE *)> progress(std::tmpfile(), &std::fclose);
        QVERIFY(progress);
        // The importer is a temporary, gone at the end of this statement and so before
        // SearchService opens the same database.
        const SnapshotImporter::Summary summary = SnapshotImporter(snapshot.toStdString(), db).run(progress.get(), false);
        QCOMPARE(summary.works, std::uint64_t(1 + others.size()));
    }
    SearchService service(db);
    ServiceEndpoint endpoint(service, {ServiceEndpoint::defaultApplicationId});
    const Json stored = publicationOf(endpoint.answer(retrieveQuery(id)));
    QVERIFY2(stored.is_object(), "the imported snapshot answers no publication");

    QCOMPARE(fieldsOf(stored), fieldsOf(live));
    const QStringList liveFields = fieldsOf(live) + countsOf(live);
    // Looking in the live lines is enough: the comparison above has shown the fields equal, and
    // the one below covers the counts.
    for (const QString &wanted : expected)
        QVERIFY2(liveFields.contains(wanted), qPrintable(wanted + u" is not in\n"_s + liveFields.join(u'\n')));
    // The mark applies to the next comparison only, so no other check may come between. If the
    // counts agree after all, Qt Test reports the unexpected pass as a failure, so countsAgree has
    // to be right both ways.
    if (!countsAgree)
        QEXPECT_FAIL("", "an imported set counts the links inside it, so that its pages hold what the counts say; "
                         "OpenAlex counts all of them", Continue);
    QCOMPARE(countsOf(stored), countsOf(live));
}

QTEST_GUILESS_MAIN(OpenAlexMappingTest)
#include "tst_openalexmapping.moc"
