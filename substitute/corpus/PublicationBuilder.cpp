/*
 * Builds the Publication JSON object of one paper from the corpus tables. build() steps the
 * paper's row, publication() turns it into the object, and authorsOf() and keywordsOf() fill its
 * lists with statements of their own. The three prepared statements are shared by all calls, so
 * each is reset after use and an instance serves one call at a time.
 */
#include "substitute/corpus/PublicationBuilder.h"

#include "substitute/corpus/CorpusSchema.h"

namespace
{
using Json = PublicationBuilder::Json;

std::string str(std::string_view v)
{
    return std::string(v);
}

// An empty object with room for its members, so that filling it does not
// move the members it has already.
Json objectOf(std::size_t members)
{
    // ordered_json keeps its members in a vector, in order of insertion. The order of the
    // assignments below is therefore the order in the written text.
    Json object = Json::object();
    object.get_ref<Json::object_t &>().reserve(members);
    return object;
}
} // namespace

// The column numbers used below are the positions in these SELECT lists, so both must change
// together. The LEFT JOIN keeps papers without a venue, whose venue columns are then NULL.
PublicationBuilder::PublicationBuilder(SqliteDatabase &db)
    : m_paper(db.prepare(
          "SELECT p.id, p.title, p.abstract, p.year, p.doi, p.type, p.full_version_urls,"
          " p.citation_count, p.reference_count, v.id, v.kind, v.full_name, v.short_name,"
          " v.start_year, v.end_year, v.publication_count, v.citation_count"
          " FROM paper p LEFT JOIN venue v ON v.id = p.venue_id WHERE p.id = ?1"))
    , m_authors(db.prepare(
          "SELECT a.id, a.last_name, a.first_name, a.native_name, a.publication_count,"
          " a.citation_count, a.h_index, a.g_index"
          " FROM paper_author pa JOIN author a ON a.id = pa.author_id"
          " WHERE pa.paper_id = ?1 ORDER BY pa.position"))
    , m_keywords(db.prepare(
          "SELECT k.id, k.name, k.publication_count, k.citation_count"
          " FROM paper_keyword pk JOIN keyword k ON k.id = pk.keyword_id"
          " WHERE pk.paper_id = ?1 ORDER BY pk.position"))
{
}

// Returns JSON null if no paper has this ID.
PublicationBuilder::Json PublicationBuilder::build(std::int64_t paperId)
{
    Json result = nullptr;
    m_paper.bind(1, paperId);
    if (m_paper.step())
        result = publication(m_paper);
    // Needed with or without a row, since SQLite refuses to bind a statement that was stepped and
    // not reset. The texts have been copied into the result by then.
    m_paper.reset();
    return result;
}

// The row must stay on its step until the end, as columns are read after the lists are built. That
// works because the lists step other statements.
PublicationBuilder::Json PublicationBuilder::publication(const SqliteStatement &row)
{
    const std::int64_t id = row.integer(0);
    Json venue = nullptr;
    // Without a venue, or with kind 0, both "Conference" and "Journal" become null.
    const std::int64_t kind = row.isNull(9) ? 0 : row.integer(10);
    if (kind) {
        venue = objectOf(9);
        venue["__type"] = kind == CorpusSchema::journalKind ? AnswerJson::kJournalType : AnswerJson::kConferenceType;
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
    // URLs are stored one per line: "a\nb" gives "a" and "b". An empty text gives an empty array,
    // and a newline at the end adds no entry.
    while (!urlText.empty()) {
        const std::size_t newline = urlText.find('\n');
        urls.push_back(str(urlText.substr(0, newline)));
        urlText = newline == std::string_view::npos ? std::string_view() : urlText.substr(newline + 1);
    }

    Json p = objectOf(14);
    p["__type"] = AnswerJson::kPublicationType;
    p["Abstract"] = str(row.text(2));
    p["Author"] = authorsOf(id);
    p["CitationCount"] = row.integer(7);
    const bool isJournal = kind == CorpusSchema::journalKind;
    // The venue goes to one of the two members and the other is null. Only the chosen branch moves
    // it, so it is still whole when a journal reaches the second line.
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

PublicationBuilder::Json PublicationBuilder::authorsOf(std::int64_t paperId)
{
    Json list = Json::array();
    m_authors.bind(1, paperId);
    // Rows come in the order of position, which the array keeps. A paper without authors gets an
    // empty array, not null.
    while (m_authors.step()) {
        Json a = objectOf(13);
        a["__type"] = AnswerJson::kAuthorType;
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

PublicationBuilder::Json PublicationBuilder::keywordsOf(std::int64_t paperId)
{
    Json list = Json::array();
    m_keywords.bind(1, paperId);
    while (m_keywords.step()) {
        Json k = objectOf(5);
        k["__type"] = AnswerJson::kKeywordType;
        k["CitationCount"] = m_keywords.integer(3);
        k["ID"] = m_keywords.integer(0);
        k["Name"] = str(m_keywords.text(1));
        k["PublicationCount"] = m_keywords.integer(2);
        list.push_back(std::move(k));
    }
    m_keywords.reset();
    return list;
}
