/*
 * Serves pages of publications whose JSON was rendered at import: a statement picks the papers'
 * keys, joins them to paper_answer, and the rows are strung together with commas. Statements are
 * prepared once, bound anew for each call and reset after stepping. They and the result buffer
 * belong to the reader, so two calls on one reader must not overlap. Page bounds are ranks counted
 * from 1, both ends included, and for links and searches the total is read apart from the page.
 */
#include "substitute/corpus/CorpusReader.h"

#include <limits>

namespace
{
std::int64_t lowerYear(std::int64_t y)
{
    // A year of 0 or less means no bound. With no lower bound, papers stored with year 0, the
    // unknown ones, match as well; a lower bound of 1990 shuts them out.
    return y > 0 ? y : std::numeric_limits<std::int64_t>::min();
}

std::int64_t upperYear(std::int64_t y)
{
    return y > 0 ? y : std::numeric_limits<std::int64_t>::max();
}
} // namespace

// A search page is ordered and cut on the papers' keys alone; only its rows
// are then joined to their texts, so the sort never carries them.
CorpusReader::CorpusReader(const std::string &databasePath)
    : m_db(databasePath, SqliteDatabase::Mode::Immutable)
    , m_paper(m_db.prepare("SELECT publication FROM paper_answer WHERE id = ?1"))
    , m_counts(m_db.prepare("SELECT citation_count, reference_count FROM paper WHERE id = ?1"))
    , m_citingPage(m_db.prepare(
          "SELECT a.publication FROM cited_by l JOIN paper_answer a ON a.id = l.citing"
          " WHERE l.cited = ?1 AND l.citing_rank BETWEEN ?2 AND ?3 ORDER BY l.citing_rank"))
    , m_referencePage(m_db.prepare(
          "SELECT a.publication FROM link l JOIN paper_answer a ON a.id = l.cited"
          " WHERE l.citing = ?1 AND l.cited_rank BETWEEN ?2 AND ?3 ORDER BY l.cited_rank"))
    , m_textSearch(m_db.prepare(
          "SELECT a.publication FROM ("
          "  SELECT p.id AS id, t.rank AS relevance, p.citation_count AS citations"
          "  FROM paper_text t JOIN paper p ON p.id = t.rowid LEFT JOIN venue v ON v.id = p.venue_id"
          "  WHERE paper_text MATCH ?1 AND p.year BETWEEN ?2 AND ?3 AND (?4 = 0 OR v.kind = ?4)"
          "  ORDER BY t.rank, p.citation_count DESC, p.id LIMIT ?5 OFFSET ?6) page"
          " JOIN paper_answer a ON a.id = page.id"
          " ORDER BY page.relevance, page.citations DESC, page.id"))
    , m_textCount(m_db.prepare(
          "SELECT count(*) FROM paper_text t JOIN paper p ON p.id = t.rowid"
          " LEFT JOIN venue v ON v.id = p.venue_id"
          " WHERE paper_text MATCH ?1 AND p.year BETWEEN ?2 AND ?3 AND (?4 = 0 OR v.kind = ?4)"))
    , m_yearSearch(m_db.prepare(
          "SELECT a.publication FROM ("
          "  SELECT p.id AS id, p.citation_count AS citations"
          "  FROM paper p LEFT JOIN venue v ON v.id = p.venue_id"
          "  WHERE p.year BETWEEN ?2 AND ?3 AND (?4 = 0 OR v.kind = ?4)"
          "  ORDER BY p.citation_count DESC, p.id LIMIT ?5 OFFSET ?6) page"
          " JOIN paper_answer a ON a.id = page.id"
          " ORDER BY page.citations DESC, page.id"))
    , m_yearCount(m_db.prepare(
          "SELECT count(*) FROM paper p LEFT JOIN venue v ON v.id = p.venue_id"
          " WHERE p.year BETWEEN ?2 AND ?3 AND (?4 = 0 OR v.kind = ?4)"))
    // A DOI names one article or a few; the other keys only narrow them.
    , m_doiSearch(m_db.prepare(
          "SELECT a.publication FROM ("
          "  SELECT p.id AS id, p.citation_count AS citations"
          "  FROM paper p LEFT JOIN venue v ON v.id = p.venue_id"
          "  WHERE p.doi = ?7 COLLATE NOCASE AND p.doi <> '' AND p.year BETWEEN ?2 AND ?3 AND (?4 = 0 OR v.kind = ?4)"
          "    AND (?1 IS NULL OR p.id IN (SELECT rowid FROM paper_text WHERE paper_text MATCH ?1))"
          "  ORDER BY p.citation_count DESC, p.id LIMIT ?5 OFFSET ?6) page"
          " JOIN paper_answer a ON a.id = page.id"
          " ORDER BY page.citations DESC, page.id"))
    , m_doiCount(m_db.prepare(
          "SELECT count(*) FROM paper p LEFT JOIN venue v ON v.id = p.venue_id"
          " WHERE p.doi = ?7 COLLATE NOCASE AND p.doi <> '' AND p.year BETWEEN ?2 AND ?3 AND (?4 = 0 OR v.kind = ?4)"
          "   AND (?1 IS NULL OR p.id IN (SELECT rowid FROM paper_text WHERE paper_text MATCH ?1))"))
{
    // Lets SQLite map up to 256 MiB of the file into memory instead of copying pages through read
    // calls.
    m_db.execute("PRAGMA mmap_size = 268435456");
}

CorpusReader::Page CorpusReader::retrieve(std::int64_t id)
{
    Page page;
    m_paper.bind(1, id);
    readPublications(m_paper, page);
    // An unknown ID is no error: no row is found, and both count and total are 0.
    page.totalItems = std::int64_t(page.count);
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

// Column 0 holds the citations and column 1 the references, in the order of the SELECT behind
// m_counts. The stored number is read, so no links are counted here; an unknown ID gives 0.
std::int64_t CorpusReader::linkCount(int countColumn, std::int64_t id)
{
    std::int64_t count = 0;
    m_counts.bind(1, id);
    if (m_counts.step())
        count = m_counts.integer(countColumn);
    // SQLite refuses new bindings on a stepped statement until it is reset.
    m_counts.reset();
    return count;
}

CorpusReader::Page CorpusReader::linkedPage(SqliteStatement &pageStatement, int countColumn, std::int64_t id,
                                            std::int64_t first, std::int64_t last)
{
    Page page;
    // The total does not depend on the page, so a range past the last rank gives no rows but still
    // the full total.
    page.totalItems = linkCount(countColumn, id);
    pageStatement.bind(1, id).bind(2, first).bind(3, last);
    readPublications(pageStatement, page);
    return page;
}

CorpusReader::Page CorpusReader::search(const SearchFilter &filter, std::int64_t first,
                                        std::int64_t last)
{
    Page page;
    // A DOI takes precedence, then a text match, then years and venue kind alone. The count
    // statement below must be chosen by the same rule, or the total would belong to another
    // search.
    SqliteStatement &rows = filter.doi ? m_doiSearch : filter.match ? m_textSearch : m_yearSearch;
    SqliteStatement &count = filter.doi ? m_doiCount : filter.match ? m_textCount : m_yearCount;
    for (SqliteStatement *s : {&rows, &count}) {
        // The DOI statements also contain the text condition, and a NULL switches it off. The year
        // statements do not use ?1, so it is left alone for them.
        if (filter.match)
            s->bind(1, *filter.match);
        else if (filter.doi)
            s->bindNull(1);
        if (filter.doi)
            s->bind(7, *filter.doi);
        s->bind(2, lowerYear(filter.yearFrom)).bind(3, upperYear(filter.yearTo))
            .bind(4, std::int64_t(filter.venueKind));
    }
    if (count.step())
        page.totalItems = count.integer(0);
    count.reset();
    // Items 11 to 20 become a limit of 10 and an offset of 10. Only the row statement is cut to a
    // page; the count covers all matches.
    rows.bind(5, last - first + 1).bind(6, first - 1);
    readPublications(rows, page);
    return page;
}

// Runs the same statements as citingPapers but only adds up the row sizes, without building a
// result text.
std::int64_t CorpusReader::stepThroughCitingPage(std::int64_t id, std::int64_t first, std::int64_t last)
{
    linkCount(0, id); // the total, read as for an answer
    std::int64_t bytes = 0;
    m_citingPage.bind(1, id).bind(2, first).bind(3, last);
    while (m_citingPage.step())
        bytes += std::int64_t(m_citingPage.bytes(0).size());
    m_citingPage.reset();
    return bytes;
}

void CorpusReader::readPublications(SqliteStatement &statement, Page &page)
{
    // The buffer is shared by all reads of this reader, so the text of the call before has to go
    // first.
    m_results.clear();
    while (statement.step()) {
        // The old count decides on the comma and the new one includes this row: three rows give
        // two commas, and none stands in front.
        if (page.count++)
            m_results += ',';
        // The bytes must be taken before the next step, which ends the life of SQLite's column
        // memory.
        m_results += statement.bytes(0);
    }
    statement.reset();
    page.results = m_results;
}
