#pragma once

#include "substitute/snapshot/SnapshotLayout.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Builds the service's database from an OpenAlex works snapshot, in the
// corpus schema, so that serve answers from it as from the shipped corpus.
//
// Two steps; texts are streamed, never gathered. Reading: every partition
// (gzip JSON Lines) goes into a staging database beside the target
// (FILE.staging), one transaction per partition, the newest copy of a work
// kept by its id; a partition read before (same name and size) is not read
// again, so an interrupted or repeated import goes on where it stopped and
// never counts a work twice. Building (SnapshotDatabaseBuilder, holding a
// few numbers per work, link and authorship): merged and deleted ids are
// dropped (references to a merged work go to the work it was merged into),
// references are kept only between works of the set, counts are those
// links, and the database is written beside the target and renamed into
// place.
class SnapshotImporter
{
public:
    struct Summary
    {
        std::size_t partitionsRead = 0;
        std::size_t partitionsKeptFromBefore = 0;
        std::vector<std::string> partitionsFailed; // name: why
        std::uint64_t worksRead = 0;
        std::uint64_t linesSkipped = 0;
        std::uint64_t olderCopies = 0;   // a newer copy of the work was kept
        std::uint64_t worksRemoved = 0;  // merged away or deleted
        std::uint64_t works = 0;         // in the database
        std::uint64_t links = 0;
        std::uint64_t referencesOutside = 0; // to works not in the set
        std::vector<std::string> recordCountMismatch;
        std::vector<std::string> idFileProblems;
    };

    SnapshotImporter(std::string snapshotDir, std::string databasePath);

    // Progress and what was skipped go to `progress` (a terminal gets a
    // redrawn line). Throws std::runtime_error with a plain message when
    // the import cannot go on at all.
    Summary run(std::FILE *progress, bool terminal);

    const SnapshotLayout &layout() const { return m_layout; }
    std::string stagingPath() const { return m_databasePath + ".staging"; }

private:
    std::string m_snapshotDir;
    std::string m_databasePath;
    SnapshotLayout m_layout;
};
