/*
 * Reads papers from the corpus database and turns them into JSON publications, one page at a time.
 * The constructor prepares the statements once; each lookup binds its values, steps through the
 * rows and resets the statement for the next call. Paper rows go through readPublications to
 * publication, which runs two further statements for the paper's authors and keywords. All calls
 * share these statements and take no lock, so two calls must not run on one reader at the same
 * time.
 */
#include "substitute/CorpusReader.h"

#include "substitute/CorpusSchema.h"

#include <limits>

namespace
{
// publication() reads these columns by number, 0 to 16, so a change of order here must be made
// there too. Columns 9 to 16 belong to the venue and are all NULL for a paper without one. A query
// that uses the list must name its tables p and v.
constexpr const char *publicationColumns =
    "SELECT p.id, p.title, p.abstract, p.year, p.doi, p.type, p.full_version_urls,"
    " p.citation_count, p.reference_count, v.id, v.kind, v.full_name, v.short_name,"
    " v.start_year, v.end_year, v.publication_count, v.citation_count ";

std::string sql(const char *rest)
{
    return std::string(publicationColumns) + rest;
}

const std::string publicationType = "Publication:http://research.microsoft.com";
const std::string authorType = "Author:http://research.microsoft.com";
const std::string journalType = "Journal:http://research.microsoft.com";
const std::string conferenceType = "Conference:http://research.microsoft.com";
const std::string keywordType = "Keyword:http://research.microsoft.com";

std::string str(std::string_view v)
{
    return std::string(v);
}

// An empty object with room for its members, so that filling it does not
// move the members it has already.
CorpusReader::Json objectOf(std::size_t members)
{
    CorpusReader::Json object = CorpusReader::Json::object();
    object.get_ref<CorpusReader::Json::object_t &>().reserve(members);
    return object;
}

// A year of 0 or less means no bound on that side. With yearFrom 0 and yearTo 2005, BETWEEN runs
// from the smallest 64-bit integer to 2005. A NULL year would still fail the test, even with both
// sides open.
std::int64_t lowerYear(std::int64_t y)
{
    return y > 0 ? y : std::numeric_limits<std::int64_t>::min();
}

std::int64_t upperYear(std::int64_t y)
{
    return y > 0 ? y : std::numeric_limits<std::int64_t>::max();
}
} // namespace

// The search statements share their parameter numbers so that search() can bind them alike: ?2 and
// ?3 are the years, and ?4 is the venue kind, where 0 switches that test off. A count statement
// must keep the same joins and conditions as its page statement, or the total would not fit the
// rows. Ordering ends with p.id so that ties fall the same way on each page; otherwise OFFSET
// could repeat or skip a paper.
CorpusReader::CorpusReader(const std::string &databasePath)
    : m_db(databasePath, SqliteDatabase::Mode::ReadOnly)
    , m_paper(m_db.prepare(sql("FROM paper p LEFT JOIN venue v ON v.id = p.venue_id WHERE p.id = ?1")))
    , m_counts(m_db.prepare("SELECT citation_count, reference_count FROM paper WHERE id = ?1"))
    , m_citingPage(m_db.prepare(sql(
          "FROM link l JOIN paper p ON p.id = l.citing LEFT JOIN venue v ON v.id = p.venue_id"
          " WHERE l.cited = ?1 AND l.citing_rank BETWEEN ?2 AND ?3 ORDER BY l.citing_rank")))
    , m_referencePage(m_db.prepare(sql(
          "FROM link l JOIN paper p ON p.id = l.cited LEFT JOIN venue v ON v.id = p.venue_id"
          " WHERE l.citing = ?1 AND l.cited_rank BETWEEN ?2 AND ?3 ORDER BY l.cited_rank")))
    , m_textSearch(m_db.prepare(sql(
          "FROM paper_text t JOIN paper p ON p.id = t.rowid LEFT JOIN venue v ON v.id = p.venue_id"
          " WHERE paper_text MATCH ?1 AND p.year BETWEEN ?2 AND ?3 AND (?4 = 0 OR v.kind = ?4)"
          " ORDER BY t.rank, p.citation_count DESC, p.id LIMIT ?5 OFFSET ?6")))
    , m_textCount(m_db.prepare(
          "SELECT count(*) FROM paper_text t JOIN paper p ON p.id = t.rowid"
          " LEFT JOIN venue v ON v.id = p.venue_id"
          " WHERE paper_text MATCH ?1 AND p.year BETWEEN ?2 AND ?3 AND (?4 = 0 OR v.kind = ?4)"))
    , m_yearSearch(m_db.prepare(sql(
          "FROM paper p LEFT JOIN venue v ON v.id = p.venue_id"
          " WHERE p.year BETWEEN ?2 AND ?3 AND (?4 = 0 OR v.kind = ?4)"
          " ORDER BY p.citation_count DESC, p.id LIMIT ?5 OFFSET ?6")))
    , m_yearCount(m_db.prepare(
          "SELECT count(*) FROM paper p LEFT JOIN venue v ON v.id = p.venue_id"
          " WHERE p.year BETWEEN ?2 AND ?3 AND (?4 = 0 OR v.kind = ?4)"))
    , m_authors(m_db.prepare(
          "SELECT a.id, a.last_name, a.first_name, a.native_name, a.publication_count,"
          " a.citation_count, a.h_index, a.g_index"
          " FROM paper_author pa JOIN author a ON a.id = pa.author_id"
          " WHERE pa.paper_id = ?1 ORDER BY pa.position"))
    , m_keywords(m_db.prepare(
          "SELECT k.id, k.name, k.publication_count, k.citation_count"
          " FROM paper_keyword pk JOIN keyword k ON k.id = pk.keyword_id"
          " WHERE pk.paper_id = ?1 ORDER BY pk.position"))
{
    // Lets SQLite read up to 256 MiB of the database file through a memory map instead of copying
    // pages with read calls.
    m_db.execute("PRAGMA mmap_size = 268435456");
}

CorpusReader::Page CorpusReader::retrieve(std::int64_t id)
{
    Page page;
    m_paper.bind(1, id);
    page.results = readPublications(m_paper);
    // An id that is not in the database gives an empty list and a total of 0, not an error.
    page.totalItems = std::int64_t(page.results.size());
    return page;
}

CorpusReader::Page CorpusReader::citingPapers(std::int64_t id, std::int64_t first, std::int64_t last)
{
    return linkedPage(m_citingPage, 0, id, first, last);
}

CorpusReader::Page CorpusReader::references(std::int64_t id, std::int64_t first, std::int64_t last)
{
    return linkedPage(m_referencePage, 1, id, first, last);
}

// The total is the count stored with the paper, not a count of link rows, so it costs one lookup
// however many links there are. countColumn picks it from m_counts: 0 for citations, 1 for
// references. The page itself is a range of stored ranks with both ends included, so a late page
// needs no OFFSET to step over earlier rows.
CorpusReader::Page CorpusReader::linkedPage(SqliteStatement &pageStatement, int countColumn, std::int64_t id,
                                            std::int64_t first, std::int64_t last)
{
    Page page;
    m_counts.bind(1, id);
    if (m_counts.step())
        page.totalItems = m_counts.integer(countColumn);
    // SQLite refuses new bindings on a statement that has been stepped but not reset, so this must
    // happen whether or not a row was found.
    m_counts.reset();
    pageStatement.bind(1, id).bind(2, first).bind(3, last);
    page.results = readPublications(pageStatement);
    return page;
}

CorpusReader::Page CorpusReader::search(const SearchFilter &filter, std::int64_t first,
                                        std::int64_t last)
{
    Page page;
    SqliteStatement &rows = filter.match ? m_textSearch : m_yearSearch;
    SqliteStatement &count = filter.match ? m_textCount : m_yearCount;
    for (SqliteStatement *s : {&rows, &count}) {
        // The year statements have no use for ?1, and without a match there is no value to
        // dereference.
        if (filter.match)
            s->bind(1, *filter.match);
        s->bind(2, lowerYear(filter.yearFrom)).bind(3, upperYear(filter.yearTo))
            .bind(4, std::int64_t(filter.venueKind));
    }
    if (count.step())
        page.totalItems = count.integer(0);
    count.reset();
    // Turns inclusive positions counted from 1 into a limit and an offset: 11 to 20 becomes LIMIT
    // 10 OFFSET 10. last must not be below first - 1, because SQLite takes a negative LIMIT as no
    // limit at all.
    rows.bind(5, last - first + 1).bind(6, first - 1);
    page.results = readPublications(rows);
    return page;
}

// Runs the same page, author and keyword statements as citingPapers but builds no JSON and skips
// the stored total. The result counts the rows of all three: two papers with 3 authors and 4
// keywords each give 2 * (1 + 3 + 4) = 16.
std::int64_t CorpusReader::stepThroughCitingPage(std::int64_t id, std::int64_t first, std::int64_t last)
{
    std::int64_t rows = 0;
    m_citingPage.bind(1, id).bind(2, first).bind(3, last);
    while (m_citingPage.step()) {
        const std::int64_t paperId = m_citingPage.integer(0);
        m_authors.bind(1, paperId);
        while (m_authors.step())
            ++rows;
        m_authors.reset();
        m_keywords.bind(1, paperId);
        while (m_keywords.step())
            ++rows;
        m_keywords.reset();
        ++rows;
    }
    m_citingPage.reset();
    return rows;
}

// The caller binds the statement first. It stays on its current row while publication() runs the
// author and keyword statements, which works because those are separate statements.
CorpusReader::Json CorpusReader::readPublications(SqliteStatement &statement)
{
    Json list = Json::array();
    while (statement.step())
        list.push_back(publication(statement));
    statement.reset();
    return list;
}

CorpusReader::Json CorpusReader::publication(const SqliteStatement &row)
{
    const std::int64_t id = row.integer(0);
    Json venue = nullptr;
    // The venue's id tells whether the LEFT JOIN found one. Without a venue, kind is 0 and venue
    // stays null.
    const std::int64_t kind = row.isNull(9) ? 0 : row.integer(10);
    if (kind) {
        venue = objectOf(9);
        // Any kind other than journalKind is written as a conference.
        venue["__type"] = kind == CorpusSchema::journalKind ? journalType : conferenceType;
        venue["CitationCount"] = row.integer(16);
        venue["EndYear"] = row.integer(14);
        venue["FullName"] = str(row.text(11));
        venue["HomepageURL"] = "";
        venue["ID"] = row.integer(9);
        venue["PublicationCount"] = row.integer(15);
        venue["ShortName"] = str(row.text(12));
        venue["StartYear"] = row.integer(13);
    }
    Json urls = Json::array();
    std::string_view urlText = row.text(6);
    // Splits the stored list at newlines. "a\nb" gives two addresses and a newline at the very end
    // adds nothing, but an empty line in the middle gives an empty string.
    while (!urlText.empty()) {
        const std::size_t newline = urlText.find('\n');
        urls.push_back(str(urlText.substr(0, newline)));
        urlText = newline == std::string_view::npos ? std::string_view() : urlText.substr(newline + 1);
    }

    // The number passed to objectOf matches the members set below; raise it when adding one, or
    // the object has to grow while it is filled.
    Json p = objectOf(14);
    p["__type"] = publicationType;
    p["Abstract"] = str(row.text(2));
    p["Author"] = authorsOf(id);
    p["CitationCount"] = row.integer(7);
    const bool isJournal = kind == CorpusSchema::journalKind;
    // The venue is moved into just one of Conference and Journal, and the other is null. Both
    // tests use the same isJournal, so the moved-from value is not read again. A paper without a
    // venue gets null in both.
    p["Conference"] = isJournal ? Json(nullptr) : std::move(venue);
    p["DOI"] = str(row.text(4));
    p["FullVersionURL"] = std::move(urls);
    p["ID"] = id;
    p["Journal"] = isJournal ? std::move(venue) : Json(nullptr);
    p["Keyword"] = keywordsOf(id);
    p["ReferenceCount"] = row.integer(8);
    p["Title"] = str(row.text(1));
    p["Type"] = row.integer(5);
    p["Year"] = row.integer(3);
    return p;
}

CorpusReader::Json CorpusReader::authorsOf(std::int64_t paperId)
{
    Json list = Json::array();
    m_authors.bind(1, paperId);
    while (m_authors.step()) {
        // Columns are taken by their place in the SELECT of m_authors, not in the order of the
        // members here: 1 is last_name, 5 is citation_count. Reordering that SELECT would put
        // values under the wrong names without any error.
        Json a = objectOf(13);
        a["__type"] = authorType;
        a["Affiliation"] = nullptr;
        a["CitationCount"] = m_authors.integer(5);
        a["FirstName"] = str(m_authors.text(2));
        a["GIndex"] = m_authors.integer(7);
        a["HIndex"] = m_authors.integer(6);
        a["HomepageURL"] = "";
        a["ID"] = m_authors.integer(0);
        a["LastName"] = str(m_authors.text(1));
        a["MiddleName"] = "";
        a["NativeName"] = str(m_authors.text(3));
        a["PublicationCount"] = m_authors.integer(4);
        a["ResearchInterestDomain"] = nullptr;
        list.push_back(std::move(a));
    }
    m_authors.reset();
    return list;
}

CorpusReader::Json CorpusReader::keywordsOf(std::int64_t paperId)
{
    // A paper without keywords gets an empty array, not null. The rows come in the order of their
    // stored position.
    Json list = Json::array();
    m_keywords.bind(1, paperId);
    while (m_keywords.step()) {
        Json k = objectOf(5);
        k["__type"] = keywordType;
        k["CitationCount"] = m_keywords.integer(3);
        k["ID"] = m_keywords.integer(0);
        k["Name"] = str(m_keywords.text(1));
        k["PublicationCount"] = m_keywords.integer(2);
        list.push_back(std::move(k));
    }
    // Frees the statement for the next paper on the page, which binds it again.
    m_keywords.reset();
    return list;
}
