/*
 * Defines the tables of the corpus database and the numbers its rows and the code must agree on.
 * The tables paper, author, keyword and venue hold the facts; paper_author and paper_keyword join
 * them and keep the order by position. The remaining tables repeat these facts in forms made for
 * reading: the ranked links, the finished answer texts and the word index. A change to a fact
 * therefore has to reach its copies too.
 */
#pragma once

// The database layout shared by the import and the service. The service
// refuses a database whose user_version differs.
namespace CorpusSchema
{

// The script below does not set user_version, so the code that runs it has to store this number
// itself. Raise it when the tables or the form of the stored Publication texts change.
constexpr int version = 4;

// Values of venue.kind. PublicationBuilder writes kind 1 under "Journal", other nonzero kinds
// under "Conference", and takes 0 as no venue, so 0 must stay free.
constexpr int journalKind = 1;
constexpr int conferenceKind = 2;

// References 21 to 30 of paper 7 are the rows of link with citing 7 and cited_rank 21 to 30, which
// lie side by side. SQLite uses the partial index paper_doi only for a query that itself carries
// the condition doi <> ''. Columns of the contentless paper_text read back as NULL; a match yields
// its rowid and rank.
constexpr const char *definition = R"sql(
CREATE TABLE venue(
    id INTEGER PRIMARY KEY,
    kind INTEGER NOT NULL,
    full_name TEXT NOT NULL,
    short_name TEXT NOT NULL,
    start_year INTEGER NOT NULL,
    end_year INTEGER NOT NULL,
    publication_count INTEGER NOT NULL,
    citation_count INTEGER NOT NULL);
CREATE TABLE author(
    id INTEGER PRIMARY KEY,
    last_name TEXT NOT NULL,
    first_name TEXT NOT NULL,
    native_name TEXT NOT NULL,
    publication_count INTEGER NOT NULL,
    citation_count INTEGER NOT NULL,
    h_index INTEGER NOT NULL,
    g_index INTEGER NOT NULL);
CREATE TABLE keyword(
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    publication_count INTEGER NOT NULL,
    citation_count INTEGER NOT NULL);
CREATE TABLE paper(
    id INTEGER PRIMARY KEY,
    source_key TEXT NOT NULL UNIQUE,
    title TEXT NOT NULL,
    abstract TEXT NOT NULL,
    year INTEGER NOT NULL,
    doi TEXT NOT NULL,
    type INTEGER NOT NULL,
    venue_id INTEGER REFERENCES venue(id),
    full_version_urls TEXT NOT NULL,
    citation_count INTEGER NOT NULL,
    reference_count INTEGER NOT NULL);
CREATE TABLE paper_author(
    paper_id INTEGER NOT NULL REFERENCES paper(id),
    position INTEGER NOT NULL,
    author_id INTEGER NOT NULL REFERENCES author(id),
    PRIMARY KEY(paper_id, position)) WITHOUT ROWID;
CREATE TABLE paper_keyword(
    paper_id INTEGER NOT NULL REFERENCES paper(id),
    position INTEGER NOT NULL,
    keyword_id INTEGER NOT NULL REFERENCES keyword(id),
    PRIMARY KEY(paper_id, position)) WITHOUT ROWID;
-- The citation links inside the corpus, each pair once, kept twice: by the
-- citing paper in link, by the cited one in cited_by, so that a page of a
-- paper's references or of its citing papers is one range of a table's key.
-- cited_rank orders the references of one paper, citing_rank the papers
-- citing one paper; both by citation count descending, then ID, from 1.
CREATE TABLE link(
    citing INTEGER NOT NULL REFERENCES paper(id),
    cited_rank INTEGER NOT NULL,
    cited INTEGER NOT NULL REFERENCES paper(id),
    PRIMARY KEY(citing, cited_rank)) WITHOUT ROWID;
CREATE TABLE cited_by(
    cited INTEGER NOT NULL REFERENCES paper(id),
    citing_rank INTEGER NOT NULL,
    citing INTEGER NOT NULL REFERENCES paper(id),
    PRIMARY KEY(cited, citing_rank)) WITHOUT ROWID;
CREATE INDEX paper_year ON paper(year);
-- DOIs are looked up without regard to letter case; most papers have none.
CREATE INDEX paper_doi ON paper(doi COLLATE NOCASE) WHERE doi <> '';
-- Every paper's Publication object as the service writes it (compact
-- ordered_json text): what PublicationBuilder builds from the tables above.
CREATE TABLE paper_answer(
    id INTEGER PRIMARY KEY REFERENCES paper(id),
    publication TEXT NOT NULL);
-- The words of every paper, for MATCH and its rank only: the index keeps no
-- copy of the texts (contentless), the paper table and its answer have them.
CREATE VIRTUAL TABLE paper_text USING fts5(
    title, abstract, keywords, authors, venue,
    content = '', tokenize = 'unicode61 remove_diacritics 2');
)sql";

} // namespace CorpusSchema
