/*
 * Turns a snapshot of compressed work records into a corpus database in two phases. The first
 * parses each partition's lines into a staging database that stays on disk between runs, so a
 * later run reads just the partitions that are new or differ in size. The second attaches that
 * staging file to a fresh database, loads the merged and deleted ids into a temporary table, lets
 * the builder fill the corpus tables and renames the result into place. Each partition is one
 * transaction that also records it as done, and reading must be over before the second phase opens
 * the staging file.
 */
#include "substitute/snapshot/SnapshotImporter.h"

#include "substitute/corpus/CorpusSchema.h"
#include "substitute/snapshot/GzipLineReader.h"
#include "substitute/snapshot/ImportProgress.h"
#include "substitute/snapshot/OpenAlexWork.h"
#include "substitute/snapshot/SnapshotDatabaseBuilder.h"
#include "substitute/sqlite/SqliteDatabase.h"
#include "substitute/sqlite/SqliteRowBatch.h"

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

// The inserts below give values by position, so column order here is part of their contract. IF
// NOT EXISTS leaves a table from an earlier run as it is, so a changed column needs a new
// kStagingVersion to take effect.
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

// The separator goes in only once there is text before it: "a" and "b" with a newline give "a\nb",
// one part gives itself, and no parts give an empty string.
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
    // The statements are prepared once and reused for every partition. The tables must exist by
    // then, which is why run() applies the schema before it makes a writer.
    explicit StagingWriter(SqliteDatabase &db)
        : m_updatedOf(db.prepare("SELECT updated FROM work WHERE id = ?1"))
        , m_insert(db.prepare("INSERT OR REPLACE INTO work VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"))
        , m_dropAuthors(db.prepare("DELETE FROM work_author WHERE work_id = ?1"))
        , m_dropKeywords(db.prepare("DELETE FROM work_keyword WHERE work_id = ?1"))
        , m_dropReferences(db.prepare("DELETE FROM work_reference WHERE citing = ?1"))
        , m_author(db.prepare("INSERT INTO work_author VALUES(?1, ?2, ?3, ?4)"))
        , m_keyword(db.prepare("INSERT INTO work_keyword VALUES(?1, ?2, ?3)"))
        , m_references(db, "INSERT OR IGNORE INTO work_reference(citing, cited)")
    {
    }

    // True when an older copy of the work went: the one staged before, or
    // this one because a copy from a newer partition is staged already.
    bool write(const OpenAlexWork &w, const std::string &updated)
    {
        // Looks up the staged copy's date first, as it decides between keeping that copy,
        // replacing it and inserting a new work.
        m_updatedOf.bind(1, w.id);
        const bool known = m_updatedOf.step();
        const std::string before = known ? std::string(m_updatedOf.text(0)) : std::string();
        // The date was copied into a string above because SQLite's column text does not outlive
        // the reset. The reset also frees the statement for the next bind.
        m_updatedOf.reset();
        if (known) {
            // Dates are compared as text, which orders them when written year first: "2024-02-01"
            // is greater than "2024-01-15". On equal dates the copy read last wins.
            if (before > updated)
                return true;
            m_references.finish(); // some may be the older copy's
            // The old rows must go before the new ones come: an author at an occupied position
            // would break the primary key, and a newer copy with two authors would keep the third
            // of an older one. References still queued would escape this delete and be written
            // after it, hence the finish() first.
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
            // Positions count from 1 and keep the order of the record; with the work's id they
            // form the key.
            m_author.bind(1, w.id).bind(2, std::int64_t(i + 1)).bind(3, w.authors[i].lastName)
                .bind(4, w.authors[i].firstName);
            m_author.run();
        }
        for (std::size_t i = 0; i < w.keywords.size(); ++i) {
            m_keyword.bind(1, w.id).bind(2, std::int64_t(i + 1)).bind(3, w.keywords[i]);
            m_keyword.run();
        }
        // Only queued here, so a reference may reach the table well after its work. A work that
        // lists the same reference twice ends up with one row, through INSERT OR IGNORE.
        for (const std::int64_t cited : w.references)
            m_references.add({w.id, cited});
        return known;
    }

    // Before the partition's transaction ends: commit, or roll back.
    void finish() { m_references.finish(); }
    // Drops queued references before a rollback. Left in the queue, they would be written within
    // the next partition's transaction, although their works were rolled back.
    void discard() { m_references.discard(); }

private:
    SqliteStatement m_updatedOf, m_insert, m_dropAuthors, m_dropKeywords, m_dropReferences;
    SqliteStatement m_author, m_keyword;
    SqliteRowBatch<2> m_references; // the most rows by far: many to a statement
};

// Splits at each comma and strips one pair of enclosing quotes from a field. For example, a,,"b"
// gives a, an empty field and b; an empty line gives one empty field, so the result always has at
// least one.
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

// First column of the first row, or 0 when there is no row.
std::int64_t scalar(SqliteDatabase &db, const char *sql)
{
    auto statement = db.prepare(sql);
    return statement.step() ? statement.integer(0) : 0;
}

} // namespace

// The layout is found from the member m_snapshotDir, as the parameter has been moved from by then.
// That member must therefore be declared before m_layout.
SnapshotImporter::SnapshotImporter(std::string snapshotDir, std::string databasePath)
    : m_snapshotDir(std::move(snapshotDir))
    , m_databasePath(std::move(databasePath))
    , m_layout(SnapshotLayout::find(m_snapshotDir))
{
}

// A partition that cannot be read, or an id file with a problem, is put in the summary and the run
// goes on, so the database is built from whatever is staged. A staging version mismatch or a
// failed rename throws.
SnapshotImporter::Summary SnapshotImporter::run(std::FILE *out, bool terminal)
{
    Summary summary;
    SqliteDatabase staging(stagingPath(), SqliteDatabase::Mode::Create);
    // SQLite reports 0 for a new file, so 0 passes as well as the current version. The check comes
    // before the schema is applied, so a refused file keeps its tables untouched.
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
        // A partition's row is committed together with its works, so finding it with the same size
        // means all of them are staged. One whose size changed is read again, and its works
        // replace their staged copies.
        auto done = staging.prepare("SELECT bytes FROM partition WHERE name = ?1");
        for (const auto &p : m_layout.partitions) {
            done.bind(1, p.name);
            const bool same = done.step() && std::uint64_t(done.integer(0)) == p.bytes;
            done.reset();
            if (same) {
                ++summary.partitionsKeptFromBefore;
            } else {
                // These pointers lead into m_layout.partitions, which must not change while toRead
                // is in use.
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
        // With five missing partitions the text becomes "a, b, c and 2 more"; with three or fewer,
        // all are named.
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
        // The works and the partition's row share this transaction. If the run is killed before
        // the commit, neither is there, and the next run reads the partition from its start.
        staging.execute("BEGIN");
        std::string_view line;
        while (lines.next(line)) {
            // Blank lines count here, so the notes give true line numbers, but they are neither
            // works nor skipped records.
            ++lineCount;
            if (line.find_first_not_of(" \t\r") == std::string_view::npos)
                continue;
            if (!parser.parse(line, work, why)) {
                // Notes the first five bad lines of a partition; further ones are only counted.
                if (skipped < 5)
                    progress.note("skipped line " + std::to_string(lineCount) + " of " + p->name + ": " + why);
                ++skipped;
                continue;
            }
            ++works;
            if (writer.write(work, p->updatedDate))
                ++summary.olderCopies;
            // Reports progress once every 1024 works rather than for each line.
            if ((works & 1023) == 0)
                progress.update(works, lines.compressedBytesRead());
        }
        // The loop also ends when reading fails, so the error has to be checked before anything is
        // committed. The partition is not marked done and will be read again by the next run.
        if (!lines.error().empty()) {
            writer.discard();
            staging.execute("ROLLBACK");
            summary.partitionsFailed.push_back(p->name + ": " + lines.error());
            progress.partitionFailed(p->name, lines.error(), p->bytes);
            continue;
        }
        // The queued references must be written before the commit, or the partition would be
        // recorded as done without them.
        writer.finish();
        markDone.bind(1, p->name).bind(2, std::int64_t(p->bytes)).bind(3, std::int64_t(works))
            .bind(4, std::int64_t(skipped));
        markDone.run();
        staging.execute("COMMIT");
        ++summary.partitionsRead;
        summary.worksRead += works;
        summary.linesSkipped += skipped;
        // Skipped lines are records too: 998 works and 2 skipped lines agree with 1000 listed. A
        // difference is only reported; the partition stays committed.
        if (p->listedRecords && *p->listedRecords != works + skipped)
            summary.recordCountMismatch.push_back(p->name + ": " + std::to_string(works + skipped) + " lines, "
                                                  + std::to_string(*p->listedRecords) + " in the manifest");
        progress.partitionDone(p->name, works, skipped, p->bytes);
    }

    // The database, written beside the target; the reading's cache is let go first.
    staging.execute("PRAGMA shrink_memory");
    progress.note("building " + m_databasePath);
    const std::string temporaryPath = m_databasePath + ".part";
    // Clears what a stopped build may have left, so the build starts from an empty file. The
    // result is ignored because usually there is nothing to remove.
    std::remove(temporaryPath.c_str());
    {
        // Written whole and renamed into place only when complete: no journal.
        // Pages of 16 KB hold several stored answers (about 2 KB each), where
        // 4 KB pages mostly held one and left the rest empty.
        SqliteDatabase db(temporaryPath, SqliteDatabase::Mode::Create);
        // The page size can only be chosen while the database is still empty, so this precedes the
        // schema.
        db.execute("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA page_size = 16384;"
                   "PRAGMA cache_size = -65536; PRAGMA temp_store = FILE");
        db.execute(CorpusSchema::definition);
        {
            auto attach = db.prepare("ATTACH DATABASE ?1 AS s");
            // Bound as a value, so a quote in the path needs no escaping. The staging connection
            // is still open, but its transactions have all ended, so this one can read the file.
            attach.bind(1, stagingPath());
            attach.run();
        }
        // The build reads the staging tables in order, a few times, and sorts
        // some of them: modest caches of their own (an attached schema starts
        // with SQLite's small default) keep the memory bounded.
        db.execute("PRAGMA s.cache_size = -16384; PRAGMA temp.cache_size = -65536");
        db.execute("BEGIN");
        auto stageStart = std::chrono::steady_clock::now();
        // Each time runs from the end of the previous step, as stageStart moves on with every
        // call. It captures locals by reference, so it must not be used outside this block.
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
                // -1 means not found yet. While idColumn is negative, the line is taken as the
                // header: "date,id,merge_into_id" gives idColumn 1 and intoColumn 2, and data
                // starts on the next line.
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
                            // Without an id column no row can be used, so the whole file is passed
                            // over and reported.
                            summary.idFileProblems.push_back(file + ": no id column in its first line");
                            return;
                        }
                        continue;
                    }
                    // Rows too short to hold an id, or whose id gives the number 0, are left out
                    // without a report.
                    if (std::size_t(idColumn) >= fields.size())
                        continue;
                    const std::int64_t id = OpenAlexWork::workNumber(fields[std::size_t(idColumn)]);
                    if (!id)
                        continue;
                    insertRemoved.bind(1, id);
                    // Stays 0 for a deleted id, for a file without a target column and for a row
                    // that ends before it.
                    const std::int64_t into = merged && intoColumn >= 0 && std::size_t(intoColumn) < fields.size()
                                                  ? OpenAlexWork::workNumber(fields[std::size_t(intoColumn)])
                                                  : 0;
                    // A missing target, or a work merged into itself, is stored as null: removed,
                    // with no work to take its place. The null is bound explicitly because SQLite
                    // keeps bindings between runs, and the previous row's target would otherwise
                    // be stored again.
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
            // Read after the merged ids, so an id in both kinds of file ends up as deleted: the
            // later row replaces the earlier one and its into_id becomes null.
            for (const auto &f : m_layout.deletedIdFiles)
                readIds(f, false);
        }
        // Counts staged works, not listed ids, so an id that was never staged adds nothing.
        summary.worksRemoved = std::uint64_t(scalar(db, "SELECT count(*) FROM s.work WHERE id IN (SELECT id FROM removed)"));

        // The builder is a temporary, so it and its State are gone at the end of this statement,
        // before the commit below.
        const SnapshotDatabaseBuilder::Counts built = SnapshotDatabaseBuilder(db, stage).build();
        summary.works = built.works;
        summary.links = built.links;
        summary.referencesOutside = built.referencesOutside;
        db.execute("PRAGMA user_version = " + std::to_string(CorpusSchema::version));
        db.execute("COMMIT");
        // The staging database can be detached only once the transaction that read it has ended.
        db.execute("DETACH DATABASE s");
        // Statistics for the query planner from a sample of each index: the
        // shape of the data is what counts, not exact numbers.
        db.execute("PRAGMA analysis_limit = 1000; ANALYZE");
        stage("statistics");
    }
    std::error_code ec;
    // The connection was closed with the block above, so the file is complete before it moves. An
    // existing database at the target is replaced only here; if the build throws earlier, it stays
    // as it was.
    fs::rename(temporaryPath, m_databasePath, ec);
    if (ec)
        throw std::runtime_error("cannot move " + temporaryPath + " to " + m_databasePath + ": " + ec.message());
    return summary;
}
