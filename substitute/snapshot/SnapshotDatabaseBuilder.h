#pragma once

#include "substitute/sqlite/SqliteDatabase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Writes the service's tables from the staging database in a few ordered
// passes, each table in the order of its key. What is kept in memory are
// numbers: per work its place, counts and venue; per link its two works and
// ranks; per authorship and keyword use the work's place and the ID; per
// author and keyword their counts; and per venue its texts. Every text of a
// work is read from the staging tables when it is written and not kept: the
// papers' rows, their full-text index rows and their Publication texts
// (written directly, see PublicationText) come from one pass over the works
// beside their authors and keywords.
//
// The connection holds the new database in the corpus schema, with the
// staging database attached as "s" and the merged and deleted ids in
// temp.removed(id, into_id), an into_id for a merged work.
class SnapshotDatabaseBuilder
{
public:
    struct Counts
    {
        std::uint64_t works = 0;
        std::uint64_t links = 0;
        std::uint64_t referencesOutside = 0; // staged references that are not links
    };

    // `stageDone` is told each step's name as it ends.
    SnapshotDatabaseBuilder(SqliteDatabase &db, std::function<void(const char *)> stageDone);
    ~SnapshotDatabaseBuilder();
    SnapshotDatabaseBuilder(const SnapshotDatabaseBuilder &) = delete;
    SnapshotDatabaseBuilder &operator=(const SnapshotDatabaseBuilder &) = delete;

    // Inside the caller's transaction.
    Counts build();

private:
    struct State;
    SqliteDatabase &m_db;
    std::function<void(const char *)> m_stageDone;
    std::unique_ptr<State> m_state;
};
