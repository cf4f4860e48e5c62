#include "substitute/snapshot/SnapshotImporter.h"

#include "substitute/AnswerJson.h"
#include "substitute/corpus/CorpusSchema.h"
#include "substitute/corpus/PublicationBuilder.h"
#include "substitute/snapshot/GzipLineReader.h"
#include "substitute/snapshot/ImportProgress.h"
#include "substitute/snapshot/OpenAlexWork.h"
#include "substitute/sqlite/SqliteDatabase.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace
{
// The staging database's own layout; a staging file of another version is
// refused rather than mixed.
constexpr int kStagingVersion = 1;

constexpr const char *kStagingSchema = R"sql(
CREATE TABLE IF NOT EXISTS partition(
    name TEXT PRIMARY KEY,
    bytes INTEGER NOT NULL,
    works INTEGER NOT NULL,
    skipped INTEGER NOT NULL);
-- One row per work, its newest copy: "updated" is the partition's date.
CREATE TABLE IF NOT EXISTS work(
    id INTEGER PRIMARY KEY,
    updated TEXT NOT NULL,
    title TEXT NOT NULL,
    abstract TEXT NOT NULL,
    year INTEGER NOT NULL,
    doi TEXT NOT NULL,
    type INTEGER NOT NULL,
    venue_kind INTEGER NOT NULL,
    venue_name TEXT NOT NULL,
    full_version_urls TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS work_author(
    work_id INTEGER NOT NULL,
    position INTEGER NOT NULL,
    last_name TEXT NOT NULL,
    first_name TEXT NOT NULL,
    PRIMARY KEY(work_id, position)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS work_keyword(
    work_id INTEGER NOT NULL,
    position INTEGER NOT NULL,
    name TEXT NOT NULL,
    PRIMARY KEY(work_id, position)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS work_reference(
    citing INTEGER NOT NULL,
    cited INTEGER NOT NULL,
    PRIMARY KEY(citing, cited)) WITHOUT ROWID;
)sql";

std::string joined(const std::vector<std::string> &parts, char separator)
{
    std::string out;
    for (const std::string &p : parts) {
        if (!out.empty())
            out += separator;
        out += p;
    }
    return out;
}

// Writes works of one partition into the staging database.
class StagingWriter
{
public:
    explicit StagingWriter(SqliteDatabase &db)
        : m_updatedOf(db.prepare("SELECT updated FROM work WHERE id = ?1"))
        , m_insert(db.prepare("INSERT OR REPLACE INTO work VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"))
        , m_dropAuthors(db.prepare("DELETE FROM work_author WHERE work_id = ?1"))
        , m_dropKeywords(db.prepare("DELETE FROM work_keyword WHERE work_id = ?1"))
        , m_dropReferences(db.prepare("DELETE FROM work_reference WHERE citing = ?1"))
        , m_author(db.prepare("INSERT INTO work_author VALUES(?1, ?2, ?3, ?4)"))
        , m_keyword(db.prepare("INSERT INTO work_keyword VALUES(?1, ?2, ?3)"))
        , m_reference(db.prepare("INSERT OR IGNORE INTO work_reference VALUES(?1, ?2)"))
    {
    }

    // True when an older copy of the work went: the one staged before, or
    // this one because a copy from a newer partition is staged already.
    bool write(const OpenAlexWork &w, const std::string &updated)
    {
        m_updatedOf.bind(1, w.id);
        const bool known = m_updatedOf.step();
        const std::string before = known ? std::string(m_updatedOf.text(0)) : std::string();
        m_updatedOf.reset();
        if (known) {
            if (before > updated)
                return true;
            for (SqliteStatement *drop : {&m_dropAuthors, &m_dropKeywords, &m_dropReferences}) {
                drop->bind(1, w.id);
                drop->run();
            }
        }
        m_insert.bind(1, w.id).bind(2, updated).bind(3, w.title).bind(4, w.abstract)
            .bind(5, std::int64_t(w.year)).bind(6, w.doi).bind(7, std::int64_t(w.type))
            .bind(8, std::int64_t(w.venueKind)).bind(9, w.venueName).bind(10, joined(w.fullVersionUrls, '\n'));
        m_insert.run();
        for (std::size_t i = 0; i < w.authors.size(); ++i) {
            m_author.bind(1, w.id).bind(2, std::int64_t(i + 1)).bind(3, w.authors[i].lastName)
                .bind(4, w.authors[i].firstName);
            m_author.run();
        }
        for (std::size_t i = 0; i < w.keywords.size(); ++i) {
            m_keyword.bind(1, w.id).bind(2, std::int64_t(i + 1)).bind(3, w.keywords[i]);
            m_keyword.run();
        }
        for (const std::int64_t cited : w.references) {
            m_reference.bind(1, w.id).bind(2, cited);
            m_reference.run();
        }
        return known;
    }

private:
    SqliteStatement m_updatedOf, m_insert, m_dropAuthors, m_dropKeywords, m_dropReferences;
    SqliteStatement m_author, m_keyword, m_reference;
};

std::vector<std::string> csvFields(std::string_view line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        std::string_view f = line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (f.size() >= 2 && f.front() == '"' && f.back() == '"')
            f = f.substr(1, f.size() - 2);
        fields.emplace_back(f);
        if (comma == std::string_view::npos)
            return fields;
        start = comma + 1;
    }
}

std::int64_t scalar(SqliteDatabase &db, const char *sql)
{
    auto statement = db.prepare(sql);
    return statement.step() ? statement.integer(0) : 0;
}

// The link table from raw_link, with both ranks: a paper's citing papers
// and its references each by citation count descending, then ID. Sorting
// every link twice is what a window query would do; instead the papers are
// ranked once (their order "g"), the citing papers are visited in that
// order, so a cited paper's next citing rank is a counter, and each paper's
// few references are sorted on their own. Memory: one counter per paper.
// The link indexes are made after the rows, in one sorted pass each.
void writeLinks(SqliteDatabase &db)
{
    std::vector<std::string> indexes;
    {
        auto list = db.prepare("SELECT name, sql FROM main.sqlite_master WHERE type = 'index' AND tbl_name = 'link'"
                               " AND sql IS NOT NULL");
        std::vector<std::string> names;
        while (list.step()) {
            names.emplace_back(list.text(0));
            indexes.emplace_back(list.text(1));
        }
        for (const std::string &name : names)
            db.execute("DROP INDEX main.\"" + name + "\"");
    }
    db.execute("CREATE TEMP TABLE paper_order(g INTEGER PRIMARY KEY, id INTEGER NOT NULL);"
               "INSERT INTO paper_order(id) SELECT id FROM paper ORDER BY citation_count DESC, id;"
               "CREATE TEMP TABLE order_of(id INTEGER PRIMARY KEY, g INTEGER NOT NULL);"
               "INSERT INTO order_of SELECT id, g FROM paper_order ORDER BY id");
    std::vector<std::int32_t> citingRank(std::size_t(scalar(db, "SELECT count(*) FROM paper_order")) + 1, 0);
    auto papers = db.prepare("SELECT g, id FROM paper_order ORDER BY g");
    auto references = db.prepare("SELECT r.cited, o.g FROM raw_link r JOIN order_of o ON o.id = r.cited"
                                 " WHERE r.citing = ?1");
    auto insert = db.prepare("INSERT INTO link(citing, cited, citing_rank, cited_rank) VALUES(?1, ?2, ?3, ?4)");
    std::vector<std::pair<std::int64_t, std::int64_t>> cited; // (g, id)
    while (papers.step()) {
        const std::int64_t citing = papers.integer(1);
        cited.clear();
        references.bind(1, citing);
        while (references.step())
            cited.emplace_back(references.integer(1), references.integer(0));
        references.reset();
        std::sort(cited.begin(), cited.end());
        for (std::size_t i = 0; i < cited.size(); ++i) {
            const auto [g, id] = cited[i];
            insert.bind(1, citing).bind(2, id).bind(3, std::int64_t(++citingRank[std::size_t(g)]))
                .bind(4, std::int64_t(i + 1));
            insert.run();
        }
    }
    for (const std::string &sql : indexes)
        db.execute(sql);
    db.execute("DROP TABLE paper_order; DROP TABLE order_of");
}
} // namespace

SnapshotImporter::SnapshotImporter(std::string snapshotDir, std::string databasePath)
    : m_snapshotDir(std::move(snapshotDir))
    , m_databasePath(std::move(databasePath))
    , m_layout(SnapshotLayout::find(m_snapshotDir))
{
}

SnapshotImporter::Summary SnapshotImporter::run(std::FILE *out, bool terminal)
{
    Summary summary;
    SqliteDatabase staging(stagingPath(), SqliteDatabase::Mode::Create);
    const std::int64_t stagingVersion = scalar(staging, "PRAGMA user_version");
    if (stagingVersion != 0 && stagingVersion != kStagingVersion)
        throw std::runtime_error(stagingPath() + " was left by another version of the import; remove it and import again");
    // A killed import loses only its open transaction: the partition it was reading.
    staging.execute("PRAGMA journal_mode = DELETE; PRAGMA synchronous = NORMAL; PRAGMA cache_size = -65536;"
                    "PRAGMA temp_store = FILE");
    staging.execute(kStagingSchema);
    staging.execute("PRAGMA user_version = " + std::to_string(kStagingVersion));

    // What was read before, and is the same file still.
    std::vector<const SnapshotLayout::Partition *> toRead;
    std::uint64_t bytesToRead = 0;
    {
        auto done = staging.prepare("SELECT bytes FROM partition WHERE name = ?1");
        for (const auto &p : m_layout.partitions) {
            done.bind(1, p.name);
            const bool same = done.step() && std::uint64_t(done.integer(0)) == p.bytes;
            done.reset();
            if (same) {
                ++summary.partitionsKeptFromBefore;
            } else {
                toRead.push_back(&p);
                bytesToRead += p.bytes;
            }
        }
    }

    ImportProgress progress(out, terminal, bytesToRead, toRead.size());
    if (!m_layout.manifestPath)
        progress.note("no manifest in " + m_layout.worksDir + ": every partition there is read, "
                      "but the snapshot may be incomplete");
    if (!m_layout.missing.empty()) {
        // A lab's subset lacks most of them; a few names say enough.
        std::string names;
        for (std::size_t i = 0; i < m_layout.missing.size() && i < 3; ++i)
            names += (i ? ", " : "") + m_layout.missing[i];
        if (m_layout.missing.size() > 3)
            names += " and " + std::to_string(m_layout.missing.size() - 3) + " more";
        progress.note(std::to_string(m_layout.missing.size()) + " partitions listed in the manifest are not here ("
                      + std::to_string(m_layout.listedRecordsMissing) + " works), so this is a subset: " + names);
    }
    for (const auto &name : m_layout.unlisted)
        progress.note("skipped " + name + ": not in the manifest (written after it?)");
    for (const auto &name : m_layout.sizeMismatch)
        progress.note("skipped " + name + ": its size differs from the manifest (incomplete download?)");
    if (summary.partitionsKeptFromBefore)
        progress.note(std::to_string(summary.partitionsKeptFromBefore) + " partitions were read by an earlier run");

    OpenAlexWorkParser parser;
    OpenAlexWork work;
    std::string why;
    StagingWriter writer(staging);
    auto markDone = staging.prepare("INSERT OR REPLACE INTO partition VALUES(?1, ?2, ?3, ?4)");
    for (const SnapshotLayout::Partition *p : toRead) {
        GzipLineReader lines(p->path);
        std::uint64_t works = 0, skipped = 0, lineCount = 0;
        staging.execute("BEGIN");
        std::string_view line;
        while (lines.next(line)) {
            ++lineCount;
            if (line.find_first_not_of(" \t\r") == std::string_view::npos)
                continue;
            if (!parser.parse(line, work, why)) {
                if (skipped < 5)
                    progress.note("skipped line " + std::to_string(lineCount) + " of " + p->name + ": " + why);
                ++skipped;
                continue;
            }
            ++works;
            if (writer.write(work, p->updatedDate))
                ++summary.olderCopies;
            if ((works & 1023) == 0)
                progress.update(works, lines.compressedBytesRead());
        }
        if (!lines.error().empty()) {
            staging.execute("ROLLBACK");
            summary.partitionsFailed.push_back(p->name + ": " + lines.error());
            progress.partitionFailed(p->name, lines.error(), p->bytes);
            continue;
        }
        markDone.bind(1, p->name).bind(2, std::int64_t(p->bytes)).bind(3, std::int64_t(works))
            .bind(4, std::int64_t(skipped));
        markDone.run();
        staging.execute("COMMIT");
        ++summary.partitionsRead;
        summary.worksRead += works;
        summary.linesSkipped += skipped;
        if (p->listedRecords && *p->listedRecords != works + skipped)
            summary.recordCountMismatch.push_back(p->name + ": " + std::to_string(works + skipped) + " lines, "
                                                  + std::to_string(*p->listedRecords) + " in the manifest");
        progress.partitionDone(p->name, works, skipped, p->bytes);
    }

    // The database, written beside the target.
    progress.note("building " + m_databasePath);
    const std::string temporaryPath = m_databasePath + ".part";
    std::remove(temporaryPath.c_str());
    {
        SqliteDatabase db(temporaryPath, SqliteDatabase::Mode::Create);
        db.execute("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA page_size = 4096;"
                   "PRAGMA cache_size = -131072; PRAGMA temp_store = FILE");
        db.execute(CorpusSchema::definition);
        {
            auto attach = db.prepare("ATTACH DATABASE ?1 AS s");
            attach.bind(1, stagingPath());
            attach.run();
        }
        // The build reads the staging tables over and over: give every schema
        // a cache of its own (an attached one starts with SQLite's small default).
        db.execute("PRAGMA s.cache_size = -131072; PRAGMA temp.cache_size = -131072; PRAGMA s.mmap_size = 1073741824");
        db.execute("BEGIN");
        auto stageStart = std::chrono::steady_clock::now();
        const auto stage = [&](const char *what) {
            const auto now = std::chrono::steady_clock::now();
            char text[160];
            std::snprintf(text, sizeof text, "built %s in %.1f s", what,
                          std::chrono::duration<double>(now - stageStart).count());
            progress.note(text);
            stageStart = now;
        };
        // Merged and deleted ids, read afresh every time.
        db.execute("CREATE TEMP TABLE removed(id INTEGER PRIMARY KEY, into_id INTEGER)");
        {
            auto insertRemoved = db.prepare("INSERT OR REPLACE INTO removed VALUES(?1, ?2)");
            const auto readIds = [&](const std::string &file, bool merged) {
                GzipLineReader lines(file);
                std::string_view line;
                int idColumn = -1, intoColumn = -1;
                while (lines.next(line)) {
                    const std::vector<std::string> fields = csvFields(line);
                    if (idColumn < 0) {
                        for (std::size_t i = 0; i < fields.size(); ++i) {
                            if (fields[i] == "id" || fields[i] == "work_id")
                                idColumn = int(i);
                            else if (fields[i] == "merge_into_id")
                                intoColumn = int(i);
                        }
                        if (idColumn < 0) {
                            summary.idFileProblems.push_back(file + ": no id column in its first line");
                            return;
                        }
                        continue;
                    }
                    if (std::size_t(idColumn) >= fields.size())
                        continue;
                    const std::int64_t id = OpenAlexWork::workNumber(fields[std::size_t(idColumn)]);
                    if (!id)
                        continue;
                    insertRemoved.bind(1, id);
                    const std::int64_t into = merged && intoColumn >= 0 && std::size_t(intoColumn) < fields.size()
                                                  ? OpenAlexWork::workNumber(fields[std::size_t(intoColumn)])
                                                  : 0;
                    if (into && into != id)
                        insertRemoved.bind(2, into);
                    else
                        insertRemoved.bindNull(2);
                    insertRemoved.run();
                }
                if (!lines.error().empty())
                    summary.idFileProblems.push_back(file + ": " + lines.error());
            };
            for (const auto &f : m_layout.mergedIdFiles)
                readIds(f, true);
            for (const auto &f : m_layout.deletedIdFiles)
                readIds(f, false);
        }
        summary.worksRemoved = std::uint64_t(scalar(db, "SELECT count(*) FROM s.work WHERE id IN (SELECT id FROM removed)"));

        db.execute(R"sql(
            -- The links inside the set; a reference to a merged work goes to
            -- the work it was merged into.
            CREATE TEMP TABLE raw_link(citing INTEGER, cited INTEGER, PRIMARY KEY(citing, cited)) WITHOUT ROWID;
            INSERT OR IGNORE INTO raw_link
            SELECT r.citing, coalesce(m.into_id, r.cited) AS target
            FROM s.work_reference r LEFT JOIN removed m ON m.id = r.cited
            WHERE r.citing NOT IN (SELECT id FROM removed)
              AND (m.id IS NULL OR m.into_id IS NOT NULL)
              AND EXISTS (SELECT 1 FROM s.work w WHERE w.id = coalesce(m.into_id, r.cited))
              AND coalesce(m.into_id, r.cited) NOT IN (SELECT id FROM removed);
            CREATE TEMP TABLE cites(id INTEGER PRIMARY KEY, n INTEGER);
            INSERT INTO cites SELECT cited, count(*) FROM raw_link GROUP BY cited;
            CREATE TEMP TABLE refs(id INTEGER PRIMARY KEY, n INTEGER);
            INSERT INTO refs SELECT citing, count(*) FROM raw_link GROUP BY citing;

            CREATE TEMP TABLE venue_key(kind INTEGER, name TEXT, id INTEGER, PRIMARY KEY(kind, name)) WITHOUT ROWID;
            INSERT INTO venue_key
            SELECT venue_kind, venue_name, row_number() OVER (ORDER BY venue_kind, venue_name)
            FROM (SELECT DISTINCT venue_kind, venue_name FROM s.work
                  WHERE venue_kind > 0 AND id NOT IN (SELECT id FROM removed));
            INSERT INTO venue
            SELECT k.id, k.kind, k.name, CASE WHEN instr(k.name, ' ') = 0 THEN k.name ELSE '' END,
                   coalesce(min(nullif(w.year, 0)), 0), max(w.year), count(*), coalesce(sum(c.n), 0)
            FROM s.work w JOIN venue_key k ON k.kind = w.venue_kind AND k.name = w.venue_name
            LEFT JOIN cites c ON c.id = w.id
            WHERE w.id NOT IN (SELECT id FROM removed)
            GROUP BY k.id ORDER BY k.id;

            INSERT INTO paper
            SELECT w.id, 'openalex:W' || w.id, w.title, w.abstract, w.year, w.doi, w.type, k.id,
                   w.full_version_urls, coalesce(c.n, 0), coalesce(r.n, 0)
            FROM s.work w
            LEFT JOIN venue_key k ON k.kind = w.venue_kind AND k.name = w.venue_name
            LEFT JOIN cites c ON c.id = w.id
            LEFT JOIN refs r ON r.id = w.id
            WHERE w.id NOT IN (SELECT id FROM removed)
            ORDER BY w.id;

            CREATE TEMP TABLE author_key(id INTEGER PRIMARY KEY, last_name TEXT, first_name TEXT,
                                         UNIQUE(last_name, first_name));
            INSERT INTO author_key
            SELECT row_number() OVER (ORDER BY last_name, first_name), last_name, first_name
            FROM (SELECT DISTINCT a.last_name, a.first_name FROM s.work_author a JOIN paper p ON p.id = a.work_id);
            INSERT INTO paper_author
            SELECT a.work_id, a.position, k.id FROM s.work_author a
            JOIN paper p ON p.id = a.work_id
            JOIN author_key k ON k.last_name = a.last_name AND k.first_name = a.first_name;
            -- h: the largest h such that h papers have at least h citations
            -- each; g: the largest g such that the top g have g*g together.
            INSERT INTO author
            SELECT k.id, k.last_name, k.first_name, '', count(*), sum(ranked.c),
                   max(CASE WHEN ranked.c >= ranked.rank THEN ranked.rank ELSE 0 END),
                   max(CASE WHEN ranked.total >= ranked.rank * ranked.rank THEN ranked.rank ELSE 0 END)
            FROM (SELECT pa.author_id AS author, p.citation_count AS c,
                         row_number() OVER win AS rank, sum(p.citation_count) OVER win AS total
                  FROM paper_author pa JOIN paper p ON p.id = pa.paper_id
                  WINDOW win AS (PARTITION BY pa.author_id ORDER BY p.citation_count DESC
                                 ROWS UNBOUNDED PRECEDING)) ranked
            JOIN author_key k ON k.id = ranked.author
            GROUP BY k.id ORDER BY k.id;

            CREATE TEMP TABLE keyword_key(id INTEGER PRIMARY KEY, name TEXT UNIQUE);
            INSERT INTO keyword_key
            SELECT row_number() OVER (ORDER BY name), name
            FROM (SELECT DISTINCT kw.name FROM s.work_keyword kw JOIN paper p ON p.id = kw.work_id);
            INSERT INTO paper_keyword
            SELECT kw.work_id, kw.position, k.id FROM s.work_keyword kw
            JOIN paper p ON p.id = kw.work_id JOIN keyword_key k ON k.name = kw.name;
            INSERT INTO keyword
            SELECT k.id, k.name, count(*), sum(p.citation_count)
            FROM paper_keyword pk JOIN keyword_key k ON k.id = pk.keyword_id JOIN paper p ON p.id = pk.paper_id
            GROUP BY k.id ORDER BY k.id;

)sql");
        stage("papers, authors, venues and keywords");
        writeLinks(db);
        stage("links");
        db.execute(R"sql(
            INSERT INTO paper_text(rowid, title, abstract, keywords, authors, venue)
            SELECT p.id, p.title, p.abstract,
                   coalesce((SELECT group_concat(kw.name, '; ') FROM s.work_keyword kw WHERE kw.work_id = p.id), ''),
                   coalesce((SELECT group_concat(trim(a.first_name || ' ' || a.last_name), '; ')
                             FROM s.work_author a WHERE a.work_id = p.id), ''),
                   coalesce(v.full_name, '')
            FROM paper p LEFT JOIN venue v ON v.id = p.venue_id;
        )sql");
        stage("text index");
        summary.links = std::uint64_t(scalar(db, "SELECT count(*) FROM link"));
        summary.referencesOutside =
            std::uint64_t(scalar(db, "SELECT (SELECT count(*) FROM s.work_reference) - (SELECT count(*) FROM raw_link)"));
        summary.works = std::uint64_t(scalar(db, "SELECT count(*) FROM paper"));
        // Every paper's Publication object, once: its counts are final now.
        {
            PublicationBuilder builder(db);
            auto ids = db.prepare("SELECT id FROM paper ORDER BY id");
            auto insertAnswer = db.prepare("INSERT INTO paper_answer VALUES(?1, ?2)");
            while (ids.step()) {
                const std::int64_t id = ids.integer(0);
                insertAnswer.bind(1, id).bind(2, AnswerJson::compact(builder.build(id)));
                insertAnswer.run();
            }
        }
        stage("answers");
        db.execute("INSERT INTO paper_text(paper_text) VALUES('optimize')");
        db.execute("PRAGMA user_version = " + std::to_string(CorpusSchema::version));
        db.execute("COMMIT");
        db.execute("DETACH DATABASE s");
        // Statistics for the query planner from a sample of each index: the
        // shape of the data is what counts, not exact numbers.
        db.execute("PRAGMA analysis_limit = 1000; ANALYZE");
        stage("statistics");
    }
    std::error_code ec;
    fs::rename(temporaryPath, m_databasePath, ec);
    if (ec)
        throw std::runtime_error("cannot move " + temporaryPath + " to " + m_databasePath + ": " + ec.message());
    return summary;
}
