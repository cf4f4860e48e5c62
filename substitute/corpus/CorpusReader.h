#pragma once

#include "substitute/sqlite/SqliteDatabase.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Reads pages of publications from the corpus database: the stored compact
// texts of their Publication objects (see PublicationBuilder), in the order
// of the request. One reader per thread: it owns a read-only connection and
// its prepared statements.
class CorpusReader
{
public:
    struct Page
    {
        // The Publication texts, separated by commas; in the reader's buffer,
        // valid until its next page.
        std::string_view results;
        std::size_t count = 0;
        std::int64_t totalItems = 0;
    };

    struct SearchFilter
    {
        std::optional<std::string> match; // FTS5 expression; none: no text condition
        std::int64_t yearFrom = 0;        // 0: no bound
        std::int64_t yearTo = 0;
        int venueKind = 0;                // 0: any
        std::optional<std::string> doi;   // bare DOI, any letter case; none: no DOI condition
    };

    explicit CorpusReader(const std::string &databasePath);

    Page retrieve(std::int64_t id);
    Page citingPapers(std::int64_t id, std::int64_t first, std::int64_t last);
    Page references(std::int64_t id, std::int64_t first, std::int64_t last);
    Page search(const SearchFilter &filter, std::int64_t first, std::int64_t last);

    // The SQL of a citing page as citingPapers runs it, with the rows' texts
    // only looked at, not copied: the benchmark's yardstick. Returns the
    // bytes of the texts.
    std::int64_t stepThroughCitingPage(std::int64_t id, std::int64_t first, std::int64_t last);

private:
    // The paper's count of citing papers or references, read from the given
    // column of m_counts: the total of a linked page.
    std::int64_t linkCount(int countColumn, std::int64_t id);
    Page linkedPage(SqliteStatement &pageStatement, int countColumn, std::int64_t id, std::int64_t first,
                    std::int64_t last);
    void readPublications(SqliteStatement &statement, Page &page);

    SqliteDatabase m_db;
    SqliteStatement m_paper;
    SqliteStatement m_counts;
    SqliteStatement m_citingPage;
    SqliteStatement m_referencePage;
    SqliteStatement m_textSearch;
    SqliteStatement m_textCount;
    SqliteStatement m_yearSearch;
    SqliteStatement m_yearCount;
    SqliteStatement m_doiSearch;
    SqliteStatement m_doiCount;
    std::string m_results; // kept between pages, so that its memory is reused
};
