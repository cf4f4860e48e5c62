#pragma once

#include "substitute/SqliteDatabase.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

// Reads publications from the corpus database and writes them as the
// service's Publication objects. One reader per thread: it owns a read-only
// connection and its prepared statements.
class CorpusReader
{
public:
    using Json = nlohmann::ordered_json;

    struct Page
    {
        Json results = Json::array();
        std::int64_t totalItems = 0;
    };

    struct SearchFilter
    {
        std::optional<std::string> match; // FTS5 expression; none: no text condition
        std::int64_t yearFrom = 0;        // 0: no bound
        std::int64_t yearTo = 0;
        int venueKind = 0;                // 0: any
    };

    explicit CorpusReader(const std::string &databasePath);

    Page retrieve(std::int64_t id);
    Page citingPapers(std::int64_t id, std::int64_t first, std::int64_t last);
    Page references(std::int64_t id, std::int64_t first, std::int64_t last);
    Page search(const SearchFilter &filter, std::int64_t first, std::int64_t last);

    // The SQL of a citing page, run bare and its rows only stepped through:
    // the benchmark's yardstick.
    std::int64_t stepThroughCitingPage(std::int64_t id, std::int64_t first, std::int64_t last);

private:
    // A page of citing papers or references; the paper's count of them, read
    // from the given column of m_counts, is the total.
    Page linkedPage(SqliteStatement &pageStatement, int countColumn, std::int64_t id, std::int64_t first,
                    std::int64_t last);
    Json readPublications(SqliteStatement &statement);
    Json publication(const SqliteStatement &row);
    Json authorsOf(std::int64_t paperId);
    Json keywordsOf(std::int64_t paperId);

    SqliteDatabase m_db;
    SqliteStatement m_paper;
    SqliteStatement m_counts;
    SqliteStatement m_citingPage;
    SqliteStatement m_referencePage;
    SqliteStatement m_textSearch;
    SqliteStatement m_textCount;
    SqliteStatement m_yearSearch;
    SqliteStatement m_yearCount;
    SqliteStatement m_authors;
    SqliteStatement m_keywords;
};
