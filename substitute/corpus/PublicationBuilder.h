#pragma once

#include "substitute/AnswerJson.h"
#include "substitute/sqlite/SqliteDatabase.h"

#include <cstdint>

// Writes a paper of the corpus database as the service's Publication object,
// from the paper, venue, author and keyword tables. The import stores every
// paper's compact text (paper_answer), so that answering a request copies
// texts instead of building hundreds of objects; built afresh, a paper's
// object is what the stored text must equal.
class PublicationBuilder
{
public:
    using Json = AnswerJson::Json;

    // Prepares its statements on the connection, which must outlive it.
    explicit PublicationBuilder(SqliteDatabase &db);

    // Null when no paper has this ID.
    Json build(std::int64_t paperId);

private:
    Json publication(const SqliteStatement &row);
    Json authorsOf(std::int64_t paperId);
    Json keywordsOf(std::int64_t paperId);

    SqliteStatement m_paper;
    SqliteStatement m_authors;
    SqliteStatement m_keywords;
};
