/*
 * The tests ask an OpenAlexSource for publications in the query language of the search service,
 * while a FakeOpenAlex on this machine stands in for OpenAlex. A typical test fills the fake with
 * works, points the options at its address and at a cache file in a temporary directory, sends
 * queries through a ServiceEndpoint and reads the JSON answer into a Parsed. It then checks two
 * sides: the answer, and the calls the fake received, whose number tells an answer from the cache
 * from a fetched one. The fake, the directory and the log are made before the source that uses
 * them, so they outlive it. The last test starts the real program and talks to it over HTTP.
 */
#include "openalex/FakeOpenAlex.h"
#include "service/ResultSet.h"
#include "substitute/http/QueryParameters.h"
#include "substitute/http/ServiceEndpoint.h"
#include "substitute/openalex/OpenAlexSource.h"
#include "substitute/openalex/WorkMapper.h"
#include "support/ScriptedInteraction.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace
{
// The endpoint made in ask accepts this id; a request with another one gets result code 1, as the
// last test shows.
const std::string kAppId = "7B20C5E19F3A64D08E2B71C5A93F06D4E81B27CA";

// A missing file ends the whole run through qFatal, because QVERIFY returns without a value and so
// cannot stand in a function that has to return one.
Json fixture(const char *name)
{
    QFile file(QStringLiteral(QUARLEN_FIXTURES_DIR "/openalex/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return Json::parse(file.readAll().toStdString());
}

// The fixture is parsed and written again without blanks, so broken JSON in a fixture is noticed
// here and not inside a test.
std::string fixtureText(const char *name)
{
    return fixture(name).dump();
}

// StartIdx and EndIdx are the same, so one position is asked for. A start of 2 asks past the only
// work there can be.
std::string retrieveQuery(std::int64_t id, std::int64_t start = 1)
{
    return "AppId=" + kAppId + "&PublicationID=" + std::to_string(id)
           + "&ResultObjects=Publication&PublicationContent=AllInfo&StartIdx=" + std::to_string(start)
           + "&EndIdx=" + std::to_string(start);
}

// Positions count from 1 and both ends belong to the range: start 101 with count 100 asks for 101
// to 200.
std::string linkQuery(const char *type, std::int64_t id, std::int64_t start, std::int64_t count = 100)
{
    return "AppId=" + kAppId + "&PublicationID=" + std::to_string(id) + "&PublicationContent=AllInfo&ReferenceType="
           + type + "&StartIdx=" + std::to_string(start) + "&EndIdx=" + std::to_string(start + count - 1)
           + "&OrderBy=CitationCount";
}

// Citation asks for the works that cite the given one, Reference in the next function for the
// works it cites.
std::string citingQuery(std::int64_t id, std::int64_t start, std::int64_t count = 100)
{
    return linkQuery("Citation", id, start, count);
}

std::string referencesQuery(std::int64_t id, std::int64_t start, std::int64_t count = 100)
{
    return linkQuery("Reference", id, start, count);
}

// The keys are put in as they are: each needs its leading ampersand, and blanks in values must
// already be written as %20.
std::string searchQuery(const std::string &keys, std::int64_t start = 1, std::int64_t count = 10)
{
    return "AppId=" + kAppId + keys + "&ResultObjects=Publication&PublicationContent=AllInfo&StartIdx="
           + std::to_string(start) + "&EndIdx=" + std::to_string(start + count - 1);
}

// Through the front end's endpoint, as an HTTP request would come.
AnswerSource::Answer ask(OpenAlexSource &source, const std::string &query)
{
    // The endpoint is made anew for each question, so whatever is remembered between two questions
    // lives in the source or in its cache file.
    ServiceEndpoint endpoint(source, {kAppId});
    return endpoint.answer(query);
}

// The parts of an answer the tests look at. The code starts at -1, which no test expects, and ids
// keeps the order of the results.
struct Parsed
{
    int resultCode = -1;
    Json publication;
    std::vector<std::int64_t> ids;
};

Parsed parse(const AnswerSource::Answer &answer)
{
    Parsed parsed;
    // The whole answer is wrapped in a member named d.
    const Json d = Json::parse(*answer.body)["d"];
    parsed.resultCode = d["ResultCode"].get<int>();
    parsed.publication = d["Publication"];
    // In trouble the publication is null; the ids then stay empty and the test can still check the
    // result code.
    if (parsed.publication.is_object()) {
        for (const Json &result : parsed.publication["Result"])
            parsed.ids.push_back(result["ID"].get<std::int64_t>());
    }
    return parsed;
}

// Collects the bridge's log lines.
class Log
{
public:
    // The sink keeps a pointer to this object, so the log must outlive the source it is given to.
    // The tests declare the log first, and lines written while a source is being destroyed still
    // arrive. The lock is there for sources that log from several threads.
    OpenAlexSource::LogSink sink()
    {
        return [this](const std::string &line) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(line);
        };
    }
    bool contains(const std::string &text) const
    {
        std::lock_guard lock(m_mutex);
        return std::any_of(m_lines.begin(), m_lines.end(),
                           [&](const std::string &line) { return line.find(text) != std::string::npos; });
    }
    std::string all() const
    {
        // The mutex is mutable so that the const readers can lock it too.
        std::lock_guard lock(m_mutex);
        std::string text;
        for (const auto &line : m_lines)
            text += line + "\n";
        return text;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// The options hold the address of the fake and a path inside the directory, so both have to stay
// alive while a source uses them. With a new directory for each test the cache starts empty.
OpenAlexSource::Options optionsFor(const FakeOpenAlex &fake, const QTemporaryDir &dir,
                                   const char *cacheName = "cache.sqlite")
{
    OpenAlexSource::Options options;
    options.client.baseUrl = fake.url();
    // No timeout is set: the client's own (20 s) holds, as the fake answers
    // at once but a loaded machine may hold it back for seconds. Tests of a
    // stalled answer set a short one themselves.
    options.cachePath = dir.filePath(QLatin1String(cacheName)).toStdString();
    // A rate this high keeps the pacing from slowing the tests; pacesBelowTheCap sets a low one.
    options.perSecond = 1000;
    // Without prefetching, the calls the fake counts are those the test's own questions cause. The
    // prefetch tests switch it on.
    options.prefetch = false;
    return options;
}

// The same with an API key, which lets the bridge walk past the paging wall.
OpenAlexSource::Options keyedOptionsFor(const FakeOpenAlex &fake, const QTemporaryDir &dir, const char *cacheName)
{
    OpenAlexSource::Options options = optionsFor(fake, dir, cacheName);
    options.client.apiKey = "test-key";
    return options;
}

// A pearl with `references` works it cites and `citing` works citing it.
// Ids: the pearl, then its references from pearl + 1, its citing works from
// pearl + 100,000; citing works are cited less the later they come.
void addLinkedWorks(FakeOpenAlex &fake, std::int64_t pearl, int references, int citing)
{
    // With pearl 7000 the references are 7001, 7002 and so on, cited 4999, 4998 times, and the
    // citing works are 107001, 107002 and so on, cited 19999, 19998 times. Sorted by citations,
    // most first, both lists are thus in the order of their ids, and the tests can write the
    // expected ids down in rising order.
    std::vector<std::int64_t> refs;
    for (int i = 1; i <= references; ++i) {
        refs.push_back(pearl + i);
        fake.addWork(FakeOpenAlex::generatedWork(pearl + i, {}, 5000 - i, "Reference " + std::to_string(i)));
    }
    // The pearl's own citation count is the number of citing works added below, so what the bridge
    // reads from the pearl agrees with the list it can fetch.
    fake.addWork(FakeOpenAlex::generatedWork(pearl, refs, citing, "The pearl " + std::to_string(pearl)));
    for (int i = 1; i <= citing; ++i)
        fake.addWork(FakeOpenAlex::generatedWork(pearl + 100000 + i, {pearl}, 20000 - i, "Citing " + std::to_string(i)));
}

// The desktop's record of a Publication object, through its own decoder.
ArticleRecord decoded(const std::string &answerBody)
{
    // Reading the answer back with the client's own decoder checks that what the mapper writes can
    // be understood there, not only that it looks right as JSON.
    ScriptedInteraction interaction;
    ResultSet results(interaction);
    results.setData(QString::fromStdString(answerBody));
    // Takes the first record, so the answer must hold at least one.
    return results.DecodeResults().at(0);
}

std::string answerWithWork(const Json &work)
{
    // Works only for a work the mapper accepts, as the result is used unchecked below. The work is
    // then wrapped like the answer to a retrieve with one hit.
    const auto mapped = WorkMapper::map(work);
    AnswerJson::Json publication = AnswerJson::Json::object();
    publication["__type"] = "PublicationResponse:http://research.microsoft.com";
    publication["EndIdx"] = 1;
    publication["Result"] = AnswerJson::Json::array({mapped->publication});
    publication["StartIdx"] = 1;
    publication["TotalItem"] = 1;
    return AnswerJson::compact(AnswerJson::envelope(0, publication));
}
} // namespace

// The bridge to OpenAlex against a fake OpenAlex on a free port: the mapping
// of works, every request form, result codes for every kind of trouble, the
// cache, pacing, the budget, the paging wall and the prefetch.
class OpenAlexBridgeTest : public QObject
{
    Q_OBJECT

private slots:
    void mapsRecordedWorks_data();
    void mapsRecordedWorks();
    void mapsEdgeCases_data();
    void mapsEdgeCases();
    void writesMembersInTheServiceOrder();
    void answersEveryRequestForm_data();
    void answersEveryRequestForm();
    void answersTroubleWithResultCodes_data();
    void answersTroubleWithResultCodes();
    void followsMergedWorks();
    void answersMissingWorksAsNotFound();
    void answersShortReferencePages();
    void walksPastThePagingWallOnlyWithAKey();
    void answersFromTheCacheWithOpenAlexGone();
    void answersOfflineOnlyFromTheCache();
    void refreshesOldEntriesAndKeepsThemOnFailure_data();
    void refreshesOldEntriesAndKeepsThemOnFailure();
    void makesOneCallForConcurrentRequests();
    void sharesOneCacheBetweenTwoBridges();
    void refusesACacheOfAnotherVersion();
    void neverRepeatsACachedSearch();
    void pacesBelowTheCap();
    void stopsAfterA429UntilRetryAfter();
    void stopsWhenTheCreditsAreGone();
    void keepsTheKeyOutOfUrlsAndLogs();
    void prefetchesTheLinksOfARetrievedWork();
    void prefetchesTheRestOfTheCitingPagesAtTheSixth();
    void logsPrefetchesNeverAskedFor();
    void answersAlikeWithAndWithoutPrefetch();
    void runsAsTheBridgeCommand_data();
    void runsAsTheBridgeCommand();
};

void OpenAlexBridgeTest::mapsRecordedWorks_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    // Names are plain Latin-1 literals, while the expected text is a QString because it is
    // compared with decoded fields.
    const auto row = [](const char *name, const char *file, const char *field, const QString &expected) {
        QTest::newRow(name) << QString::fromLatin1(file) << QString::fromLatin1(field) << expected;
    };
    const char *oa = "work_W2741809807_with_abstract.json";
    const char *nature = "work_W2162348455.json";
    const char *nullTitle = "work_W4234567890_null_title.json";
    row("id", oa, "PK", QStringLiteral("2741809807"));
    row("title", oa, "Title",
        QStringLiteral("The state of OA: a large-scale analysis of the prevalence and impact of Open Access articles"));
    row("abstract rebuilt", oa, "Abstract",
        QStringLiteral("Despite growing interest in Open Access (OA) to scholarly literature, there is an unmet need"));
    // OpenAlex gives a name in one piece; the part after the last blank becomes the last name, and
    // the decoder puts it in front of the comma.
    row("first author split at the last blank", oa, "FirstAuthor", QStringLiteral("Piwowar, Heather"));
    row("journal", oa, "SourceName", QStringLiteral("PeerJ"));
    row("journal type", oa, "SourceType", QStringLiteral("Journal"));
    row("doi without resolver", oa, "DOI", QStringLiteral("10.7717/peerj.4375"));
    row("pdf url", oa, "FullVersionURL", QStringLiteral("https://peerj.com/articles/4375.pdf"));
    row("keywords", oa, "Keywords", QStringLiteral("Scholarly Communication,Web of science,Open Science,Citation analysis,"));
    row("no abstract", nature, "Abstract", QString());
    // The mapper itself keeps an address that is not a PDF, as the row with b.html in
    // mapsEdgeCases shows; the record read back from the answer has n/a.
    row("oa url not a pdf", nature, "FullVersionURL", QStringLiteral("n/a"));
    // 31026 lies just under 32767, the most a signed 16-bit number can hold.
    row("count near 16 bits", nature, "CitationCount", QStringLiteral("31026"));
    row("null title", nullTitle, "Title", QString());
    // An author without an id in OpenAlex is still named.
    row("author with null id", nullTitle, "FirstAuthor", QStringLiteral("Rasulev, Bakhtiyor"));
    row("paratext year", nullTitle, "Year", QStringLiteral("2018"));
    row("null title keeps its doi", nullTitle, "DOI", QStringLiteral("10.4018/jnn.20180101"));
}

void OpenAlexBridgeTest::mapsRecordedWorks()
{
    QFETCH(QString, file);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    // The Latin-1 bytes of the file name are a temporary that lives until the end of this
    // statement, long enough for fixture to read them.
    const ArticleRecord record = decoded(answerWithWork(fixture(file.toLatin1().constData())));
    // The table lets a row choose a field by name. The abstract is cut to the length of the
    // expected text, so a row need give only its beginning.
    const QMap<QString, QString> fields = {
        {QStringLiteral("PK"), record.PK}, {QStringLiteral("Title"), record.Title},
        {QStringLiteral("Abstract"), record.Abstract.left(expected.size())},
        {QStringLiteral("FirstAuthor"), record.FirstAuthor}, {QStringLiteral("SourceName"), record.SourceName},
        {QStringLiteral("SourceType"), record.SourceType}, {QStringLiteral("DOI"), record.DOI},
        {QStringLiteral("FullVersionURL"), record.FullVersionURL}, {QStringLiteral("Keywords"), record.Keywords},
        {QStringLiteral("CitationCount"), QString::number(record.CitationCount)},
        {QStringLiteral("Year"), record.Year}};
    // A name that is not in the table reads as an empty string, so a row for a new field needs an
    // entry in the table too.
    QCOMPARE(fields.value(field), expected);
}

void OpenAlexBridgeTest::mapsEdgeCases_data()
{
    QTest::addColumn<QString>("work");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("expected");
    // The id is the one member each work has. Whatever a row does not add is absent altogether,
    // which is a different case from the members given as null.
    const QString base = QString::fromLatin1("\"id\":\"https://openalex.org/W5000000001\"");
    // The members of a row are pasted in behind the id, so each text begins with a comma.
    const auto row = [&](const char *name, const char *members, const char *member, const char *expected) {
        QTest::newRow(name) << QStringLiteral("{") + base + QLatin1String(members) + QStringLiteral("}")
                            << QString::fromLatin1(member) << QString::fromUtf8(expected);
    };
    // 5000000001 is more than 4294967295, the largest unsigned 32-bit number, so ids need 64 bits
    // all the way.
    row("W number above 2^32", "", "ID", "5000000001");
    row("no authorships", R"(,"authorships":[])", "Author", "[]");
    row("null authorships", R"(,"authorships":null)", "Author", "[]");
    // The display name wins over the raw one and is split at its last blank, so a middle name
    // stays with the first name. The id is the number behind the A.
    row("display name preferred", R"(,"authorships":[{"author":{"id":"https://openalex.org/A12","display_name":"Ada King Lovelace"},"raw_author_name":"A. Lovelace"}])",
        "Author", R"([{"FirstName":"Ada King","ID":12,"LastName":"Lovelace"}])");
    // A null id becomes 0, and a name of one word goes into the last name.
    row("raw name when no display name", R"(,"authorships":[{"author":{"id":null,"display_name":null},"raw_author_name":"Plato"}])",
        "Author", R"([{"FirstName":"","ID":0,"LastName":"Plato"}])");
    // A name of blanks counts as no name; an author with neither kind of name is not written at
    // all.
    row("nameless authorship left out", R"(,"authorships":[{"author":null,"raw_author_name":" "}])", "Author", "[]");
    // A missing venue is written as null and not left out, as the members of an answer are fixed.
    row("no primary location", R"(,"primary_location":null)", "Journal", "null");
    row("no source", R"(,"primary_location":{"source":null})", "Conference", "null");
    row("conference source", R"(,"primary_location":{"source":{"id":"https://openalex.org/S9","display_name":"ACL","type":"conference"}})",
        "Conference", R"({"FullName":"ACL","ID":9})");
    // Conference is filled for a source of that type; a repository goes into Journal, so the
    // client still has a venue to show.
    row("repository source is a journal", R"(,"primary_location":{"source":{"id":"https://openalex.org/S8","display_name":"arXiv","type":"repository"}})",
        "Journal", R"({"FullName":"arXiv","ID":8})");
    row("title null, display name", R"(,"title":null,"display_name":"Shown")", "Title", R"("Shown")");
    row("both titles null", R"(,"title":null,"display_name":null)", "Title", R"("")");
    // 40001 would not fit into a signed 16-bit number. The mapper hands it on as it is and leaves
    // narrower limits to the reader.
    row("count above 16 bits unclamped", R"(,"cited_by_count":40001,"referenced_works_count":70000)", "CitationCount", "40001");
    row("null counts", R"(,"cited_by_count":null)", "CitationCount", "0");
    // 1e300 is a valid JSON number but fits no integer type, and converting it as it stands would
    // be undefined behaviour in C++. It counts as 0.
    row("count past 64 bits", R"(,"cited_by_count":1e300)", "CitationCount", "0");
    row("null year", R"(,"publication_year":null)", "Year", "0");
    // The resolver's address is cut off, but the capitals stay. A lookup by DOI writes it in small
    // letters instead, as the last row of answersEveryRequestForm shows.
    row("doi prefix and case", R"(,"doi":"https://doi.org/10.1000/ABC")", "DOI", R"("10.1000/ABC")");
    row("null doi", R"(,"doi":null)", "DOI", R"("")");
    // Two places name a.pdf and it is listed once; the open access address comes after the PDF
    // addresses.
    row("pdf urls without nulls or repeats",
        R"(,"best_oa_location":{"pdf_url":"a.pdf"},"primary_location":{"pdf_url":"a.pdf"},"open_access":{"oa_url":"b.html"})",
        "FullVersionURL", R"(["a.pdf","b.html"])");
    row("no locations", R"(,"best_oa_location":null,"open_access":null)", "FullVersionURL", "[]");
    // OpenAlex stores an abstract as words with the positions where they stand: a at 0 and 2, b at
    // 1 and 3, which reads a b a b.
    row("abstract words placed by position", R"(,"abstract_inverted_index":{"b":[1,3],"a":[0,2]})", "Abstract", R"("a b a b")");
    row("empty inverted index", R"(,"abstract_inverted_index":{})", "Abstract", R"("")");
    // Books and book chapters give 2, articles 1, and a type such as dataset gives 0.
    row("book", R"(,"type":"book-chapter")", "Type", "2");
    row("article", R"(,"type":"article")", "Type", "1");
    row("dataset", R"(,"type":"dataset")", "Type", "0");
    // Typed as the snapshot import types them.
    row("Crossref's journal article", R"(,"type":"journal-article")", "Type", "1");
    row("reference book", R"(,"type":"reference-book")", "Type", "2");
    // A null where a boolean is expected must not make the mapping of the rest fail.
    row("retraction flag null", R"(,"is_retracted":null,"title":"T")", "Title", R"("T")");
}

void OpenAlexBridgeTest::mapsEdgeCases()
{
    QFETCH(QString, work);
    QFETCH(QString, member);
    QFETCH(QString, expected);
    const auto mapped = WorkMapper::map(Json::parse(work.toStdString()));
    QVERIFY(mapped);
    // A copy, so that cutting it down below leaves the mapped work as it is.
    AnswerJson::Json value = mapped->publication[member.toStdString()];
    // Only the members an expected object names are compared.
    const AnswerJson::Json wanted = AnswerJson::Json::parse(expected.toStdString());
    // Keeps of an object only the members the expected one names; a member the mapper did not
    // write becomes null and so fails the comparison. A journal with all its members is cut down
    // to FullName and ID, for example. Values that are not objects pass unchanged.
    const auto trim = [](const AnswerJson::Json &got, const AnswerJson::Json &like) {
        if (!like.is_object())
            return got;
        AnswerJson::Json kept = AnswerJson::Json::object();
        for (auto it = like.begin(); it != like.end(); ++it)
            kept[it.key()] = got.contains(it.key()) ? got[it.key()] : AnswerJson::Json();
        return kept;
    };
    // Authors are cut down one by one. The loop ends with the shorter list, so surplus authors
    // stay in full and the comparison below still fails on them.
    if (value.is_array() && wanted.is_array() && !wanted.empty() && wanted[0].is_object()) {
        for (std::size_t i = 0; i < value.size() && i < wanted.size(); ++i)
            value[i] = trim(value[i], wanted[i]);
    } else {
        value = trim(value, wanted);
    }
    // The cut objects take over the member order of the expected ones, so this comparison of texts
    // does not depend on the order the mapper writes; the next test checks that.
    QCOMPARE(QString::fromStdString(AnswerJson::compact(value)), QString::fromStdString(AnswerJson::compact(wanted)));
}

void OpenAlexBridgeTest::writesMembersInTheServiceOrder()
{
    const auto mapped = WorkMapper::map(fixture("work_W2741809807_with_abstract.json"));
    QVERIFY(mapped);
    // Walks the object in the order its JSON type keeps, which is the order the answer is written
    // in.
    const auto keysOf = [](const AnswerJson::Json &object) {
        std::vector<std::string> keys;
        for (auto it = object.begin(); it != object.end(); ++it)
            keys.push_back(it.key());
        return keys;
    };
    const AnswerJson::Json &p = mapped->publication;
    // The names are in alphabetical order except that __type comes first. A JSON type that sorts
    // its keys by byte would put it last, as the underscore comes after the capitals, so the type
    // used for answers has to keep the order of insertion.
    QCOMPARE(keysOf(p), std::vector<std::string>({"__type", "Abstract", "Author", "CitationCount", "Conference", "DOI",
                                     "FullVersionURL", "ID", "Journal", "Keyword", "ReferenceCount", "Title",
                                     "Type", "Year"}));
    QCOMPARE(keysOf(p["Author"][0]),
             std::vector<std::string>({"__type", "Affiliation", "CitationCount", "FirstName", "GIndex", "HIndex", "HomepageURL",
                          "ID", "LastName", "MiddleName", "NativeName", "PublicationCount",
                          "ResearchInterestDomain"}));
    QCOMPARE(keysOf(p["Journal"]), std::vector<std::string>({"__type", "CitationCount", "EndYear", "FullName", "HomepageURL",
                                                "ID", "PublicationCount", "ShortName", "StartYear"}));
    QCOMPARE(keysOf(p["Keyword"][0]), std::vector<std::string>({"__type", "CitationCount", "ID", "Name", "PublicationCount"}));
}

void OpenAlexBridgeTest::answersEveryRequestForm_data()
{
    QTest::addColumn<QString>("query");
    // Only a piece of the address is given: enough to show the filter, the order and the page that
    // matter to the row.
    QTest::addColumn<QString>("upstream"); // a part of the one list call made
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<qint64>("total");
    const qint64 pearl = 7000;
    QTest::newRow("retrieve") << QString::fromStdString(retrieveQuery(pearl)) << QStringLiteral("/works/W7000?")
                              << QList<qint64>{pearl} << qint64(1);
    // The work is fetched and counted, but position 2 is past the only one: the total is 1 and the
    // list is empty.
    QTest::newRow("retrieve past the first position")
        << QString::fromStdString(retrieveQuery(pearl, 2)) << QStringLiteral("/works/W7000?") << QList<qint64>{}
        << qint64(1);
    QTest::newRow("citing, most cited first")
        << QString::fromStdString(citingQuery(pearl, 1, 3))
        << QStringLiteral("/works?filter=cites:W7000&sort=cited_by_count:desc&per_page=3&page=1")
        << QList<qint64>{107001, 107002, 107003} << qint64(150);
    // Positions 101 to 200 are exactly the second page of 100, and of 150 works 50 are left for
    // it.
    QTest::newRow("citing, second page of 100")
        << QString::fromStdString(citingQuery(pearl, 101))
        << QStringLiteral("cites:W7000&sort=cited_by_count:desc&per_page=100&page=2")
        << QList<qint64>{107101, 107102, 107103, 107104, 107105, 107106, 107107, 107108, 107109, 107110, 107111,
                         107112, 107113, 107114, 107115, 107116, 107117, 107118, 107119, 107120, 107121, 107122,
                         107123, 107124, 107125, 107126, 107127, 107128, 107129, 107130, 107131, 107132, 107133,
                         107134, 107135, 107136, 107137, 107138, 107139, 107140, 107141, 107142, 107143, 107144,
                         107145, 107146, 107147, 107148, 107149, 107150}
        << qint64(150);
    // OpenAlex gives only whole pages, and no page of 4 begins at position 99. The bridge takes
    // positions 99 and 100 from the first page of 100 and 101 and 102 from the second. The
    // expected text stops at the page number, so either call matches.
    QTest::newRow("citing, unaligned positions from pages of 100")
        << QString::fromStdString(citingQuery(pearl, 99, 4))
        << QStringLiteral("cites:W7000&sort=cited_by_count:desc&per_page=100&page=")
        << QList<qint64>{107099, 107100, 107101, 107102} << qint64(150);
    // A start beyond the end is no error: the answer is empty and still gives the right total.
    QTest::newRow("citing, beyond the end") << QString::fromStdString(citingQuery(pearl, 201))
                                            << QStringLiteral("per_page=100&page=3") << QList<qint64>{}
                                            << qint64(150);
    QTest::newRow("references")
        << QString::fromStdString(referencesQuery(pearl, 1, 2))
        << QStringLiteral("/works?filter=cited_by:W7000&sort=cited_by_count:desc&per_page=2&page=1")
        << QList<qint64>{7001, 7002} << qint64(3);
    QTest::newRow("title search")
        << QString::fromStdString(searchQuery("&TitleQuery=citing%20149"))
        << QStringLiteral("filter=title.search:citing%20149&sort=cited_by_count:desc")
        << QList<qint64>{107149} << qint64(1);
    // Both conditions go into one filter, joined by a comma, and the two years become a range.
    QTest::newRow("author and years")
        << QString::fromStdString(searchQuery("&AuthorQuery=author95&YearStart=2005&YearEnd=2007"))
        << QStringLiteral("raw_author_name.search:author95,publication_year:2005-2007")
        << QList<qint64>{107086} << qint64(1);
    // With no last year the range stays open behind the dash. The ampersand in the expected text
    // shows that nothing follows it.
    QTest::newRow("from a year on") << QString::fromStdString(searchQuery("&TitleQuery=reference&YearStart=2002"))
                                    << QStringLiteral("publication_year:2002-&") << QList<qint64>{7002, 7003}
                                    << qint64(2);
    // Full text goes into the search parameter and is sorted by relevance, while the link lists
    // and title searches are sorted by citations.
    QTest::newRow("full text, colon and comma become blanks")
        << QString::fromStdString(searchQuery("&FullTextQuery=pearl:7000,"))
        << QStringLiteral("search=pearl%207000&sort=relevance_score:desc") << QList<qint64>{pearl} << qint64(1);
    // A journal's name cannot be put into the filter for works directly: the bridge first looks up
    // the source by name and then filters by its id, here S77. The second source of the fake, a
    // conference called Tests, is there to be told apart from it.
    QTest::newRow("journal through a source lookup")
        << QString::fromStdString(searchQuery("&JournalQuery=Journal%20of%20Tests&TitleQuery=reference"))
        << QStringLiteral("primary_location.source.id:S77") << QList<qint64>{7001, 7002, 7003} << qint64(3);
    // Next to other keys the DOI becomes one more filter, in small letters and with its slash
    // encoded. Asked for alone it leads to a single work, which answersMissingWorksAsNotFound
    // checks.
    QTest::newRow("doi with other keys as a filter")
        << QString::fromStdString(searchQuery("&DOIQuery=10.5555/W7002&YearStart=1990"))
        << QStringLiteral("filter=doi:10.5555%2Fw7002,publication_year:1990-") << QList<qint64>{7002} << qint64(1);
}

void OpenAlexBridgeTest::answersEveryRequestForm()
{
    QFETCH(QString, query);
    QFETCH(QString, upstream);
    QFETCH(QList<qint64>, ids);
    QFETCH(qint64, total);
    FakeOpenAlex fake;
    addLinkedWorks(fake, 7000, 3, 150);
    fake.addSource(77, "Journal of Tests", "journal");
    fake.addSource(78, "Tests", "conference");
    QTemporaryDir dir;
    // The second argument is the log sink; an empty one means that no lines are collected.
    OpenAlexSource source(optionsFor(fake, dir), {});
    const Parsed answer = parse(ask(source, query.toStdString()));
    QCOMPARE(answer.resultCode, 0);
    QCOMPARE(QList<qint64>(answer.ids.begin(), answer.ids.end()), ids);
    QCOMPARE(answer.publication["TotalItem"].get<qint64>(), total);
    // The expected start is read from the question itself and is 1 when none is given.
    const qint64 start = QueryParameters(query.toStdString()).value("StartIdx").value_or("1") == "1"
                             ? 1
                             : std::stoll(*QueryParameters(query.toStdString()).value("StartIdx"));
    QCOMPARE(answer.publication["StartIdx"].get<qint64>(), start);
    // An empty page ends one before it starts: with start 201 and no ids, EndIdx is 200.
    QCOMPARE(answer.publication["EndIdx"].get<qint64>(), start + ids.size() - 1);
    const auto targets = fake.targets();
    // One matching call is enough, as some forms need more than one. On failure the message lists
    // each address the fake was asked for.
    QVERIFY2(std::any_of(targets.begin(), targets.end(),
                         [&](const std::string &t) { return t.find(upstream.toStdString()) != std::string::npos; }),
             (upstream.toStdString() + " not in\n" + [&] {
                 std::string all;
                 for (const auto &t : targets)
                     all += t + "\n";
                 return all;
             }()).c_str());
}

void OpenAlexBridgeTest::answersTroubleWithResultCodes_data()
{
    // The kind travels as an int, so the enumeration need not be registered as a type of Qt's
    // meta-object system.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<int>("resultCode");
    using M = FakeOpenAlex::Misbehaviour;
    const QString json = QStringLiteral("application/json");
    const QString html = QStringLiteral("text/html");
    const auto row = [&](const char *name, M kind, int status, const std::string &body, const QString &type, int code) {
        QTest::newRow(name) << int(kind) << status << QString::fromStdString(body) << type << code;
    };
    // A question OpenAlex does not accept gives 2, a refused key or access gives 1, and trouble
    // that may pass gives 3.
    row("400 unknown filter", M::Status, 400, fixtureText("error_400_unknown_filter.json"), json, 2);
    row("401 invalid key", M::Status, 401, fixtureText("error_401_invalid_api_key_cursor.json"), json, 1);
    row("403 of 2025", M::Status, 403, fixtureText("error_403_unknown_filter_2025-08.json"), json, 1);
    row("429", M::Status, 429, R"({"error":"Rate limit exceeded"})", json, 3);
    row("503 with html", M::Status, 503, "<html><body>Service Unavailable</body></html>", html, 3);
    // Status 200 alone proves nothing: the login page of a network arrives with it too. The body
    // must be JSON.
    row("200 with html", M::Status, 200, "<html><body>Log in to the network</body></html>", html, 3);
    // This is valid JSON, but the results are an object where a list has to be.
    row("200 not a list", M::Status, 200, R"({"meta":{},"results":{}})", json, 3);
    row("stalled body", M::StalledBody, 200, fixtureText("list_cites_per_page_1.json"), json, 3);
    // The connection ends before the whole body has come; the part received must not be used.
    row("dropped connection", M::DroppedBody, 200, fixtureText("list_cites_per_page_1.json"), json, 3);
    // Blanks in front of JSON are allowed, so this body would parse. What makes it fail is the
    // size limit, which the test lowers for it.
    row("oversized answer", M::Status, 200, std::string(5000, ' ') + fixtureText("list_cites_per_page_1.json"), json, 3);
}

void OpenAlexBridgeTest::answersTroubleWithResultCodes()
{
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, contentType);
    QFETCH(int, resultCode);
    FakeOpenAlex fake;
    // Returning nothing lets the fake answer as usual, so only the list call misbehaves. The
    // lambda refers to the fetched columns, which stay in place until the end of the test.
    fake.setScript([&](const std::string &path, const std::string &) -> std::optional<FakeOpenAlex::Scripted> {
        if (path != "/works")
            return std::nullopt;
        FakeOpenAlex::Scripted scripted;
        scripted.kind = FakeOpenAlex::Misbehaviour(kind);
        scripted.status = status;
        scripted.body = body.toStdString();
        scripted.contentType = contentType.toStdString();
        return scripted;
    });
    QTemporaryDir dir;
    auto options = optionsFor(fake, dir);
    // The stalled answer never finishes, so the test lasts as long as this timeout; a second keeps
    // it short.
    options.client.timeout = 1s;
    options.client.maximumBytes = 20000;
    OpenAlexSource source(options, {});
    const Parsed answer = parse(ask(source, citingQuery(3046863325, 1)));
    QCOMPARE(answer.resultCode, resultCode);
    QVERIFY(answer.publication.is_null()); // never a part as the whole
}

void OpenAlexBridgeTest::followsMergedWorks()
{
    FakeOpenAlex fake;
    addLinkedWorks(fake, 8000, 2, 3);
    fake.addMerge(8999, 8000);
    QTemporaryDir dir;
    OpenAlexSource source(optionsFor(fake, dir), {});
    // The retrieve teaches the bridge that 8999 was merged into 8000, and the answer carries the
    // id that survived.
    const Parsed merged = parse(ask(source, retrieveQuery(8999)));
    QCOMPARE(merged.resultCode, 0);
    QCOMPARE(merged.ids, std::vector<std::int64_t>{8000});
    // The desktop goes on asking with the id it had: the surviving work answers.
    const Parsed citing = parse(ask(source, citingQuery(8999, 1)));
    QCOMPARE(citing.ids, (std::vector<std::int64_t>{108001, 108002, 108003}));
    const auto targets = fake.targets();
    // The works of the fake cite 8000, so a list call with the old id would find none. No such
    // call may be made.
    QVERIFY(std::none_of(targets.begin(), targets.end(),
                         [](const std::string &t) { return t.find("cites:W8999") != std::string::npos; }));
}

void OpenAlexBridgeTest::answersMissingWorksAsNotFound()
{
    FakeOpenAlex fake;
    QTemporaryDir dir;
    OpenAlexSource source(optionsFor(fake, dir), {});
    // An unknown work is a proper answer with nothing in it, not trouble: the code is 0 and the
    // total 0.
    const Parsed missing = parse(ask(source, retrieveQuery(12345)));
    QCOMPARE(missing.resultCode, 0);
    QCOMPARE(missing.publication["TotalItem"].get<int>(), 0);
    QVERIFY(missing.ids.empty());
    // Known to be missing: not asked again.
    const std::size_t calls = fake.requestCount();
    // The absence is stored like any other answer, so the second question makes no call.
    QCOMPARE(parse(ask(source, retrieveQuery(12345))).ids.size(), std::size_t(0));
    QCOMPARE(fake.requestCount(), calls);
    // The DOI lookup: found through the redirect, and not found.
    fake.addWork(FakeOpenAlex::generatedWork(9100, {}, 0, "Found by DOI"));
    // The DOI may be given with the resolver's address in front; the bridge takes that off before
    // it asks.
    const Parsed found = parse(ask(source, searchQuery("&DOIQuery=https://doi.org/10.5555/W9100")));
    QCOMPARE(found.ids, std::vector<std::int64_t>{9100});
    const Parsed none = parse(ask(source, searchQuery("&DOIQuery=10.5555/nothing")));
    QCOMPARE(none.resultCode, 0);
    QVERIFY(none.ids.empty());
}

void OpenAlexBridgeTest::answersShortReferencePages()
{
    // The two seeds' 42 references of the recording, of which 38 exist.
    FakeOpenAlex fake;
    // The list recorded from OpenAlex gives real works with all their irregular members, which
    // generated works do not have.
    const Json recorded = fixture("list_cited_by_cursor_first.json");
    std::vector<std::int64_t> refs;
    for (const Json &work : recorded["results"]) {
        fake.addWork(work);
        refs.push_back(*WorkMapper::idNumber(work["id"].get<std::string>(), 'W'));
    }
    // Four ids that no work has are added to the 38 recorded ones, which makes the 42 references
    // the seed claims.
    for (std::int64_t gone = 1; gone <= 4; ++gone)
        refs.push_back(9900000000 + gone);
    fake.addWork(FakeOpenAlex::generatedWork(3046863325, refs, 7, "Seed"));
    QTemporaryDir dir;
    OpenAlexSource source(optionsFor(fake, dir), {});
    const Parsed pearl = parse(ask(source, retrieveQuery(3046863325)));
    // The work counts each reference it names, whether or not a work with that id still exists.
    QCOMPARE(pearl.publication["Result"][0]["ReferenceCount"].get<int>(), 42);
    const Parsed page = parse(ask(source, referencesQuery(3046863325, 1)));
    QCOMPARE(page.resultCode, 0);
    QCOMPARE(page.ids.size(), std::size_t(38));
    // The list counts only works that exist, so its total differs from the ReferenceCount above.
    // Total and end must follow the list, or a reader would wait for four works that never come.
    QCOMPARE(page.publication["TotalItem"].get<int>(), 38);
    QCOMPARE(page.publication["EndIdx"].get<int>(), 38);
    // Most cited first, and the works without a source have neither venue.
    const Json &results = page.publication["Result"];
    QCOMPARE(results[0]["CitationCount"].get<int>(), 32760);
    const auto withoutVenue = std::count_if(results.begin(), results.end(), [](const Json &r) {
        return r["Journal"].is_null() && r["Conference"].is_null();
    });
    QCOMPARE(int(withoutVenue), 11);
}

void OpenAlexBridgeTest::walksPastThePagingWallOnlyWithAKey()
{
    FakeOpenAlex fake;
    const std::int64_t pearl = 50;
    // The count matches the number of citing works, 150 more than the 10,000 results OpenAlex lets
    // anyone page through by number.
    fake.addWork(FakeOpenAlex::generatedWork(pearl, {}, 10150, "Much cited"));
    // The counts fall from 19999 by one each time, so the work at position n of the list has the
    // id 1000000 + n. The checks below rely on it.
    for (int i = 1; i <= 10150; ++i)
        fake.addWork(FakeOpenAlex::generatedWork(1000000 + i, {pearl}, 20000 - i, "Citing"));
    QTemporaryDir dir;
    {
        Log log;
        OpenAlexSource keyless(optionsFor(fake, dir, "keyless.sqlite"), log.sink());
        // Position 10001 begins page 101 of 100 results each, the first one behind the wall.
        const Parsed deep = parse(ask(keyless, citingQuery(pearl, 10001)));
        QCOMPARE(deep.resultCode, 4);
        QVERIFY2(log.contains("10,000-result wall"), log.all().c_str());
        // The bridge knows the wall and refuses without a call. Asking would only cost credits.
        QCOMPARE(fake.requestCount(), std::size_t(0));
        // Positions 9901 to 10000 are the last page in front of the wall and still come in full.
        QCOMPARE(parse(ask(keyless, citingQuery(pearl, 9901))).ids.size(), std::size_t(100));
    }
    // With a key the bridge follows cursors from page to page. The separate cache file keeps it
    // from finding pages the bridge without a key has stored.
    OpenAlexSource keyed(keyedOptionsFor(fake, dir, "keyed.sqlite"), {});
    const Parsed deep = parse(ask(keyed, citingQuery(pearl, 10101)));
    QCOMPARE(deep.resultCode, 0);
    // From position 10101 to the end at 10150 there are 50 works.
    QCOMPARE(deep.ids.size(), std::size_t(50));
    QCOMPARE(deep.ids.front(), std::int64_t(1010101));
    QCOMPARE(deep.publication["TotalItem"].get<int>(), 10150);
    // The walk kept its cursors: the page before is answered from the cache.
    const std::size_t calls = fake.requestCount();
    // Position 10001 lies on the way to 10101, so the walk has already passed it.
    QCOMPARE(parse(ask(keyed, citingQuery(pearl, 10001))).ids.front(), std::int64_t(1010001));
    QCOMPARE(fake.requestCount(), calls);
    // A page past the end of the list costs the one call that tells so, not
    // a walk to where the list ends.
    OpenAlexSource beyond(keyedOptionsFor(fake, dir, "beyond.sqlite"), {});
    const Parsed past = parse(ask(beyond, citingQuery(pearl, 50001)));
    QCOMPARE(past.resultCode, 0);
    QCOMPARE(past.ids.size(), std::size_t(0));
    QCOMPARE(past.publication["TotalItem"].get<int>(), 10150);
    // The first call tells the total of 10150, and from that the bridge knows that position 50001
    // does not exist.
    QCOMPARE(beyond.upstreamCalls(), std::int64_t(1));
}

void OpenAlexBridgeTest::answersFromTheCacheWithOpenAlexGone()
{
    // One question for each way the bridge has of asking OpenAlex. The last is for a work that
    // does not exist, whose absence must be remembered as well.
    const std::vector<std::string> requests = {
        retrieveQuery(7000), referencesQuery(7000, 1), citingQuery(7000, 1), citingQuery(7000, 101),
        searchQuery("&TitleQuery=citing%2012"), searchQuery("&DOIQuery=10.5555/W7002"),
        searchQuery("&JournalQuery=Journal%20of%20Tests&YearStart=2000"), retrieveQuery(424242)};
    QTemporaryDir dir;
    std::vector<std::string> first;
    // Held by a pointer so that the fake can be taken away in the middle of the test.
    auto fake = std::make_unique<FakeOpenAlex>();
    addLinkedWorks(*fake, 7000, 3, 150);
    fake->addSource(77, "Journal of Tests", "journal");
    const auto options = optionsFor(*fake, dir);
    {
        // This source is gone before the second one starts, so all the second one knows comes from
        // the cache file.
        OpenAlexSource source(options, {});
        for (const auto &request : requests) {
            const auto answer = ask(source, request);
            QCOMPARE(parse(answer).resultCode, 0);
            first.push_back(*answer.body);
        }
    }
    fake.reset(); // OpenAlex gone: connections are refused
    // The options still name the address of the fake, where nobody answers any more.
    OpenAlexSource again(options, {});
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const auto answer = ask(again, requests[i]);
        // The whole text is compared, so the same answer must come out of the cache letter for
        // letter.
        QCOMPARE(QString::fromStdString(*answer.body), QString::fromStdString(first[i]));
        QVERIFY(answer.fromCache);
    }
    // Not one attempt was made, so the answers did not come from the cache as a last resort after
    // failed calls.
    QCOMPARE(again.upstreamCalls(), std::int64_t(0));
    // Never asked: unavailable.
    QCOMPARE(parse(ask(again, citingQuery(7000, 201))).resultCode, 3);
}

void OpenAlexBridgeTest::answersOfflineOnlyFromTheCache()
{
    FakeOpenAlex fake;
    addLinkedWorks(fake, 7000, 3, 5);
    QTemporaryDir dir;
    auto options = optionsFor(fake, dir);
    {
        OpenAlexSource online(options, {});
        // This fills the cache with the five citing works; the pearl itself is not among them.
        QCOMPARE(parse(ask(online, citingQuery(7000, 1))).ids.size(), std::size_t(5));
    }
    const std::size_t calls = fake.requestCount();
    options.offline = true;
    options.refreshAfterSeconds = 0; // even old entries are answered
    OpenAlexSource offline(options, {});
    QCOMPARE(parse(ask(offline, citingQuery(7000, 1))).ids.size(), std::size_t(5));
    // A work seen in a list answers a retrieve; one never seen is a miss.
    QCOMPARE(parse(ask(offline, retrieveQuery(107001))).ids, std::vector<std::int64_t>{107001});
    // The pearl was only named in the filter and never came as a result. Nothing is known of it,
    // and offline that means code 3, unavailable, not an empty answer.
    QCOMPARE(parse(ask(offline, retrieveQuery(7000))).resultCode, 3);
    QCOMPARE(parse(ask(offline, referencesQuery(7000, 1))).resultCode, 3);
    QCOMPARE(fake.requestCount(), calls);
}

void OpenAlexBridgeTest::refreshesOldEntriesAndKeepsThemOnFailure_data()
{
    QTest::addColumn<QString>("request");
    // The number of calls one question makes when nothing in the cache is fresh enough.
    QTest::addColumn<int>("callsPerAsk");
    QTest::newRow("citing page") << QString::fromStdString(citingQuery(7000, 1)) << 1;
    // The DOI's look-up, then the work it points at.
    QTest::newRow("DOI") << QString::fromStdString(searchQuery("&DOIQuery=10.5555/W7002")) << 2;
}

void OpenAlexBridgeTest::refreshesOldEntriesAndKeepsThemOnFailure()
{
    QFETCH(QString, request);
    QFETCH(int, callsPerAsk);
    const std::string query = request.toStdString();
    FakeOpenAlex fake;
    addLinkedWorks(fake, 7000, 3, 5);
    QTemporaryDir dir;
    auto options = optionsFor(fake, dir);
    // With a limit of 0 seconds each entry is already due for a refresh when it is asked for
    // again.
    options.refreshAfterSeconds = 0; // every entry is old
    OpenAlexSource source(options, {});
    const auto first = ask(source, query);
    QCOMPARE(parse(first).resultCode, 0);
    ask(source, query);
    // Both questions went out: two calls for the citing page, four for the DOI.
    QCOMPARE(source.upstreamCalls(), std::int64_t(2 * callsPerAsk));
    // From here on each call fails with 503.
    fake.setScript([](const std::string &, const std::string &) {
        return std::optional<FakeOpenAlex::Scripted>(FakeOpenAlex::Scripted{FakeOpenAlex::Misbehaviour::Status, 503, "busy", "text/plain", {}});
    });
    const auto kept = ask(source, query);
    // The refresh failed, so the old entry is answered word for word; an old answer is worth more
    // than code 3.
    QCOMPARE(*kept.body, *first.body);
}

void OpenAlexBridgeTest::makesOneCallForConcurrentRequests()
{
    FakeOpenAlex fake;
    addLinkedWorks(fake, 7000, 3, 150);
    // The delay holds the first call open long enough for the other threads to ask the same
    // question meanwhile.
    fake.setDelay(300ms);
    QTemporaryDir dir;
    OpenAlexSource source(optionsFor(fake, dir), {});
    std::vector<std::thread> threads;
    // The list has its full size before the threads start. Each thread writes its own element and
    // nothing is moved, so no lock is needed.
    std::vector<std::string> bodies(8);
    // The index is copied into the thread because the loop goes on changing it.
    for (std::size_t i = 0; i < bodies.size(); ++i)
        threads.emplace_back([&, i] { bodies[i] = *ask(source, citingQuery(7000, 101)).body; });
    for (auto &thread : threads)
        thread.join();
    // One thread asks, and the others wait for its answer or find it in the cache.
    QCOMPARE(fake.requestCount(), std::size_t(1));
    for (const auto &body : bodies)
        QCOMPARE(body, bodies.front());
    // Equal bodies could also be equally wrong, so this checks that they hold the 50 works of the
    // second page.
    QCOMPARE(parse(ask(source, citingQuery(7000, 101))).ids.size(), std::size_t(50));
}

void OpenAlexBridgeTest::sharesOneCacheBetweenTwoBridges()
{
    FakeOpenAlex fake;
    addLinkedWorks(fake, 7000, 3, 150);
    QTemporaryDir dir;
    // Two sources on the same file act like two bridges running side by side.
    OpenAlexSource one(optionsFor(fake, dir), {});
    OpenAlexSource two(optionsFor(fake, dir), {});
    // Fifteen pages of ten works, written by one source while the other writes too. Neither may
    // fail because the file is locked. A failed check in here leaves only the lambda, so the
    // threads can be joined all the same.
    std::thread a([&] {
        for (int start = 1; start <= 150; start += 10)
            QCOMPARE(parse(ask(one, citingQuery(7000, start, 10))).resultCode, 0);
    });
    std::thread b([&] {
        // The remainder moves among 7002, 7003 and 7001, so these entries differ from those of the
        // first thread. The works have no references, and empty lists are answers as well.
        for (int start = 1; start <= 150; start += 10)
            QCOMPARE(parse(ask(two, referencesQuery(7000 + start % 3 + 1, 1, 10))).resultCode, 0);
    });
    a.join();
    b.join();
    // What one bridge fetched, the other answers without asking.
    const auto before = two.upstreamCalls();
    // The first bridge fetched positions 21 to 30, and the first of them is work 107021.
    QCOMPARE(parse(ask(two, citingQuery(7000, 21, 10))).ids.front(), std::int64_t(107021));
    QCOMPARE(two.upstreamCalls(), before);
}

// A cache file this bridge does not know how to read is refused, not
// rewritten: whoever wrote it keeps it as it was.
void OpenAlexBridgeTest::refusesACacheOfAnotherVersion()
{
    FakeOpenAlex fake;
    QTemporaryDir dir;
    const auto options = optionsFor(fake, dir);
    // Makes a database whose version number is 99 and closes it at the end of the statement,
    // before the bridge opens the file.
    SqliteDatabase(options.cachePath, SqliteDatabase::Mode::Create).execute("PRAGMA user_version = 99");
    try {
        OpenAlexSource source(options, {});
        // Reached only if no exception came; the constructor has to refuse the file itself.
        QFAIL("the cache of another version was opened");
    } catch (const SqliteError &e) {
        QVERIFY2(std::string(e.what()).find("is not a cache of this version") != std::string::npos, e.what());
    }
    // Opened for reading only, so that the check cannot change what it looks at.
    SqliteDatabase kept(options.cachePath, SqliteDatabase::Mode::ReadOnly);
    auto version = kept.prepare("PRAGMA user_version");
    QVERIFY(version.step());
    QCOMPARE(version.integer(0), std::int64_t(99));
    auto journal = kept.prepare("PRAGMA journal_mode");
    QVERIFY(journal.step());
    // SQLite stores a change to write-ahead logging in the file itself. The mode is still the
    // default, so the bridge must look at the version before it sets any mode.
    QCOMPARE(std::string(journal.text(0)), std::string("delete"));
    QCOMPARE(fake.requestCount(), std::size_t(0));
}

void OpenAlexBridgeTest::neverRepeatsACachedSearch()
{
    FakeOpenAlex fake;
    addLinkedWorks(fake, 7000, 3, 20);
    QTemporaryDir dir;
    OpenAlexSource source(optionsFor(fake, dir), {});
    const auto first = ask(source, searchQuery("&TitleQuery=citing&AuthorQuery=ann"));
    // The same search as the desktop may spell it again: other key case, other order.
    const auto second = ask(source, "appid=" + kAppId + "&authorquery=ann&titlequery=citing"
                                                      "&ResultObjects=Publication&StartIdx=1&EndIdx=10");
    QCOMPARE(*second.body, *first.body);
    // The second question also leaves out PublicationContent, yet one call serves both. Searches
    // are therefore recognized by what they ask and not by their text.
    QCOMPARE(fake.requestCount(), std::size_t(1));
}

void OpenAlexBridgeTest::pacesBelowTheCap()
{
    FakeOpenAlex fake;
    addLinkedWorks(fake, 7000, 3, 12);
    QTemporaryDir dir;
    auto options = optionsFor(fake, dir);
    options.perSecond = 4;
    OpenAlexSource source(options, {});
    std::vector<std::thread> threads;
    // Thread t asks for positions 1 + t and 7 + t, so the six threads together ask for each of the
    // 12 positions once. No answer can be shared or come from the cache, and 12 calls must go out.
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int start = 1 + t; start <= 12; start += 6)
                ask(source, citingQuery(7000, start, 1));
        });
    }
    for (auto &thread : threads)
        thread.join();
    QCOMPARE(fake.requestCount(), std::size_t(12));
    // Measured where the calls arrive. Six threads push at the same time, so the limit has to hold
    // for the source as a whole and not for each thread.
    QVERIFY2(fake.mostInOneSecond() <= 4, std::to_string(fake.mostInOneSecond()).c_str());
}

void OpenAlexBridgeTest::stopsAfterA429UntilRetryAfter()
{
    FakeOpenAlex fake;
    addLinkedWorks(fake, 7000, 3, 150);
    QTemporaryDir dir;
    Log log;
    OpenAlexSource source(optionsFor(fake, dir), log.sink());
    // Stores the first page, which has to remain available after the calls have stopped.
    QCOMPARE(parse(ask(source, citingQuery(7000, 1))).resultCode, 0);
    // Atomic because the script may run in a thread of the fake while the test changes the value.
    std::atomic<bool> limited{true};
    fake.setScript([&](const std::string &, const std::string &) -> std::optional<FakeOpenAlex::Scripted> {
        if (!limited)
            return std::nullopt;
        // Retry-After asks for two seconds without calls.
        return FakeOpenAlex::Scripted{FakeOpenAlex::Misbehaviour::Status, 429,
                                      R"({"error":"Rate limit exceeded","message":"Insufficient budget."})",
                                      "application/json", {{"Retry-After", "2"}, {"X-RateLimit-Remaining", "0"}}};
    });
    // The limit reaches the client as code 3, and this answer is what stops all further calls.
    QCOMPARE(parse(ask(source, citingQuery(7000, 101))).resultCode, 3);
    const std::size_t calls = fake.requestCount();
    // Stopped: the cache answers, nothing else is asked.
    QCOMPARE(parse(ask(source, citingQuery(7000, 1))).ids.size(), std::size_t(100));
    QCOMPARE(parse(ask(source, referencesQuery(7000, 1))).resultCode, 3);
    QCOMPARE(parse(ask(source, retrieveQuery(7000))).resultCode, 3);
    // Neither of the two refused questions reached the fake, not even the one for a single work.
    QCOMPARE(fake.requestCount(), calls);
    QVERIFY2(log.contains("calls stopped"), log.all().c_str());
    // After Retry-After the bridge asks again.
    limited = false;
    int code = -1;
    // Asks about every 100 ms for ten seconds or more, well beyond the two seconds of Retry-After,
    // and ends with the first success. A fixed wait would be either too short on a loaded machine
    // or always long.
    for (int attempt = 0; attempt < 100 && code != 0; ++attempt) {
        std::this_thread::sleep_for(100ms);
        code = parse(ask(source, referencesQuery(7000, 1))).resultCode;
    }
    QCOMPARE(code, 0);
}

void OpenAlexBridgeTest::stopsWhenTheCreditsAreGone()
{
    FakeOpenAlex fake;
    addLinkedWorks(fake, 7000, 3, 150);
    // Two credits are just enough for the two citing pages that follow.
    fake.setDailyCredits(2);
    QTemporaryDir dir;
    Log log;
    OpenAlexSource source(optionsFor(fake, dir), log.sink());
    QCOMPARE(parse(ask(source, citingQuery(7000, 1))).resultCode, 0);
    QCOMPARE(parse(ask(source, citingQuery(7000, 101))).resultCode, 0);
    // The bridge learns the state of the budget from the answers it gets and writes it to the log.
    QVERIFY2(log.contains("0 of 2 credits left"), log.all().c_str());
    const std::size_t calls = fake.requestCount();
    // A list costs a credit: not sent. A single work is free: still asked.
    QCOMPARE(parse(ask(source, referencesQuery(7000, 1))).resultCode, 3);
    // The bridge holds the list call back by itself and does not wait for OpenAlex to refuse it.
    QCOMPARE(fake.requestCount(), calls);
    QCOMPARE(parse(ask(source, retrieveQuery(7000))).resultCode, 3);
}

void OpenAlexBridgeTest::keepsTheKeyOutOfUrlsAndLogs()
{
    FakeOpenAlex fake;
    addLinkedWorks(fake, 7000, 3, 5);
    QTemporaryDir dir;
    Log log;
    auto options = optionsFor(fake, dir);
    options.client.apiKey = "SECRET-KEY-4711";
    OpenAlexSource source(options, log.sink());
    ask(source, retrieveQuery(7000));
    ask(source, citingQuery(7000, 1));
    // Addresses end up in the logs of servers and proxies, so the key must not be part of one.
    for (const auto &target : fake.targets())
        QVERIFY(target.find("SECRET") == std::string::npos);
    // The key travels in the Authorization header instead, with each call.
    for (const auto &authorization : fake.authorizations())
        QCOMPARE(authorization, std::string("Bearer SECRET-KEY-4711"));
    // Without this check the two after it would also pass if nothing had been logged.
    QVERIFY(!log.all().empty());
    QVERIFY(log.all().find("SECRET") == std::string::npos);
    // The client's application id must stay out of the log as well.
    QVERIFY(log.all().find(kAppId) == std::string::npos);
}

void OpenAlexBridgeTest::prefetchesTheLinksOfARetrievedWork()
{
    FakeOpenAlex fake;
    addLinkedWorks(fake, 7000, 250, 700);
    QTemporaryDir dir;
    auto options = optionsFor(fake, dir);
    options.prefetch = true;
    OpenAlexSource source(options, {});
    // Only the work is asked for; its answer sets off the prefetch of its links.
    ask(source, retrieveQuery(7000));
    // Prefetches run in the background, so the calls can be counted only when they have ended.
    source.waitForPrefetches();
    const auto targets = fake.targets();
    const auto count = [&](const std::string &part) {
        return std::count_if(targets.begin(), targets.end(),
                             [&](const std::string &t) { return t.find(part) != std::string::npos; });
    };
    // 250 references make three pages of 100, and all of them are fetched.
    QCOMPARE(count("cited_by:W7000"), 3);
    // 700 citing works would make seven pages, but the prefetch ends with the fifth: a much cited
    // work would otherwise use up calls for pages hardly anyone reads.
    QCOMPARE(count("cites:W7000"), 5);
    QCOMPARE(count("page=6"), 0);
    // The desktop's pages are now answered without a call.
    const std::size_t calls = fake.requestCount();
    for (int start = 1; start <= 201; start += 100)
        QVERIFY(ask(source, referencesQuery(7000, start)).fromCache);
    // The five prefetched pages begin at 1, 101, 201, 301 and 401.
    for (int start = 1; start <= 401; start += 100)
        QVERIFY(ask(source, citingQuery(7000, start)).fromCache);
    QCOMPARE(fake.requestCount(), calls);
}

void OpenAlexBridgeTest::prefetchesTheRestOfTheCitingPagesAtTheSixth()
{
    FakeOpenAlex fake;
    addLinkedWorks(fake, 7000, 0, 830);
    QTemporaryDir dir;
    auto options = optionsFor(fake, dir);
    options.prefetch = true;
    OpenAlexSource source(options, {});
    ask(source, retrieveQuery(7000));
    source.waitForPrefetches();
    // One call for the work and five for citing pages. The work has no references, and no call is
    // spent on finding that out.
    QCOMPARE(fake.requestCount(), std::size_t(6));
    // Position 501 begins the sixth page, which was not prefetched. Whoever asks for it is reading
    // the whole list, so the bridge then fetches the rest: 830 works make nine pages.
    QCOMPARE(parse(ask(source, citingQuery(7000, 501))).ids.size(), std::size_t(100));
    source.waitForPrefetches();
    QCOMPARE(fake.requestCount(), std::size_t(6 + 1 + 3)); // the sixth, then 601, 701 and 801
    QVERIFY(ask(source, citingQuery(7000, 801)).fromCache);
}

void OpenAlexBridgeTest::logsPrefetchesNeverAskedFor()
{
    FakeOpenAlex fake;
    addLinkedWorks(fake, 7000, 120, 150);
    QTemporaryDir dir;
    auto options = optionsFor(fake, dir);
    options.prefetch = true;
    Log log;
    {
        // The inner scope destroys the source before the log is read. Only then is it certain
        // which prefetched pages nobody asked for.
        OpenAlexSource source(options, log.sink());
        ask(source, retrieveQuery(7000));
        source.waitForPrefetches();
        ask(source, referencesQuery(7000, 1));
        ask(source, citingQuery(7000, 1));
        // Reference page 2 and citing page 2 are never asked for.
        QCOMPARE(fake.requestCount(), std::size_t(5));
    }
    QVERIFY2(log.contains("never asked for (one list call): /works?filter=cited_by:W7000&sort=cited_by_count:desc&per_page=100&page=2"),
             log.all().c_str());
    QVERIFY(log.contains("never asked for (one list call): /works?filter=cites:W7000&sort=cited_by_count:desc&per_page=100&page=2"));
    // The first page was asked for and must not be reported as wasted.
    QVERIFY(!log.contains("never asked for (one list call): /works?filter=cites:W7000&sort=cited_by_count:desc&per_page=100&page=1"));
}

void OpenAlexBridgeTest::answersAlikeWithAndWithoutPrefetch()
{
    // The desktop's requests for a pearl of 250 references and 700 citing works, limit declined.
    std::vector<std::string> requests = {retrieveQuery(7000)};
    // Three pages of references and seven of citing works, which with the retrieve makes eleven
    // questions.
    for (int start = 1; start <= 250; start += 100)
        requests.push_back(referencesQuery(7000, start));
    for (int start = 1; start <= 700; start += 100)
        requests.push_back(citingQuery(7000, start));
    FakeOpenAlex fake;
    addLinkedWorks(fake, 7000, 250, 700);
    // The answers without prefetch stand at index 0, those with it at index 1.
    std::vector<std::string> answers[2];
    for (int prefetch = 0; prefetch < 2; ++prefetch) {
        // A new directory for each round, or the second one would be answered from the cache of
        // the first.
        QTemporaryDir dir;
        auto options = optionsFor(fake, dir);
        options.prefetch = prefetch == 1;
        OpenAlexSource source(options, {});
        // The questions do not wait for the prefetches, so they may meet pages that are just being
        // fetched. The answers must be the same all the same.
        for (const auto &request : requests)
            answers[prefetch].push_back(*ask(source, request).body);
        source.waitForPrefetches();
    }
    QCOMPARE(answers[1].size(), answers[0].size());
    for (std::size_t i = 0; i < answers[0].size(); ++i)
        QVERIFY2(answers[1][i] == answers[0][i], requests[i].c_str());
}

void OpenAlexBridgeTest::runsAsTheBridgeCommand_data()
{
    QTest::addColumn<bool>("keyInFile");
    // The two columns choose where the key comes from and whether the program may call OpenAlex at
    // all.
    QTest::addColumn<bool>("offline");
    QTest::newRow("key from the environment") << false << false;
    QTest::newRow("key from a file") << true << false;
    QTest::newRow("offline") << false << true;
}

void OpenAlexBridgeTest::runsAsTheBridgeCommand()
{
    QFETCH(bool, keyInFile);
    QFETCH(bool, offline);
    FakeOpenAlex fake;
    addLinkedWorks(fake, 7000, 3, 5);
    QTemporaryDir dir;
    const QString key = QStringLiteral("KEY-FOR-THE-BRIDGE-0815");
    // Port 0 lets the system choose a free port, so test runs do not get in each other's way. The
    // program prints the port it got.
    QStringList arguments = {QStringLiteral("bridge"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                             QStringLiteral("--cache"), dir.filePath(QStringLiteral("cache.sqlite")),
                             QStringLiteral("--openalex-url"), QString::fromStdString(fake.url())};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (keyInFile) {
        QFile file(dir.filePath(QStringLiteral("key")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Key files often end with a line break. The header compared further down shows that it
        // does not become part of the key.
        file.write(key.toUtf8() + "\n");
        file.close();
        arguments << QStringLiteral("--api-key-file") << file.fileName();
        // A key inherited from the environment of the test run could hide that the file was not
        // read.
        environment.remove(QStringLiteral("QUARLEN_OPENALEX_KEY"));
    } else {
        environment.insert(QStringLiteral("QUARLEN_OPENALEX_KEY"), key);
    }
    if (offline)
        arguments << QStringLiteral("--offline");
    QProcess bridge;
    bridge.setProcessEnvironment(environment);
    // The log goes to a file and is read at the end; standard output is left for the line with the
    // address.
    bridge.setStandardErrorFile(dir.filePath(QStringLiteral("log.txt")));
    bridge.start(QStringLiteral(QUARLEN_BINARY_DIR "/substitute/mas-substitute"), arguments);
    QVERIFY(bridge.waitForStarted());
    // The first line comes only when the program is listening, so from here on questions can be
    // sent without a further wait.
    QVERIFY(bridge.waitForReadyRead(20000));
    const QString first = QString::fromUtf8(bridge.readLine()).trimmed();
    QVERIFY2(first.startsWith(QStringLiteral("listening on http://127.0.0.1:")), qPrintable(first));
    const QString base = first.mid(QStringLiteral("listening on ").size());

    auto network = std::make_unique<QNetworkAccessManager>();
    const auto get = [&](const std::string &query) {
        QNetworkReply *reply = network->get(QNetworkRequest(QUrl(base + QStringLiteral("/json.svc/search?")
                                                                + QString::fromStdString(query))));
        // The reply can finish only when the event loop runs, so a spy made right after the
        // request misses nothing.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // QVERIFY returns without a value, which this lambda cannot do because it returns JSON.
        // The inner lambda takes the return; a timeout is still recorded as a failure.
        [&] { QVERIFY(finished.wait(20000)); }();
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        // With exceptions switched off, a body that is not JSON gives a discarded value, which the
        // check for an object then rejects.
        return Json::parse(body.toStdString(), nullptr, false);
    };
    const Json answer = get(retrieveQuery(7000));
    QVERIFY(answer.is_object());
    if (offline) {
        // The cache is new and empty, so offline there is nothing to answer with.
        QCOMPARE(answer["d"]["ResultCode"].get<int>(), 3);
        QCOMPARE(fake.requestCount(), std::size_t(0));
    } else {
        QCOMPARE(answer["d"]["Publication"]["Result"][0]["ID"].get<std::int64_t>(), std::int64_t(7000));
        QCOMPARE(fake.authorizations().front(), "Bearer " + key.toStdString());
    }
    // An unknown application id is refused online and offline alike.
    QCOMPARE(get("AppId=wrong&PublicationID=7000&StartIdx=1&EndIdx=1")["d"]["ResultCode"].get<int>(), 1);
    network.reset(); // no kept-alive connection holds the bridge's stop back
    bridge.terminate();
    QVERIFY(bridge.waitForFinished(20000));
    // The program has to take the request to stop and end in order; a process simply killed by the
    // signal would not finish with a normal exit.
    QCOMPARE(bridge.exitCode(), 0);
    QFile log(dir.filePath(QStringLiteral("log.txt")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray logText = log.readAll();
    // Shows that questions are logged at all, so the two checks after it do not pass on an empty
    // log.
    QVERIFY2(logText.contains("json.svc/search"), logText.constData());
    QVERIFY(!logText.contains(key.toUtf8()));
    QVERIFY(!logText.contains(QByteArray::fromStdString(kAppId)));
    // The state of the credits is known only from answers of OpenAlex, so offline no such line may
    // appear.
    QCOMPARE(logText.contains("credits left"), !offline);
}

// No window system is needed, but the last test needs the event loop of the application object for
// its process and its network replies.
QTEST_GUILESS_MAIN(OpenAlexBridgeTest)
#include "tst_openalexbridge.moc"
