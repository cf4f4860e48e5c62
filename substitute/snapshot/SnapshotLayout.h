#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The works of an OpenAlex snapshot folder, in either layout: until 2025
// data/works/updated_date=YYYY-MM-DD/part_NNN.gz beside data/works/manifest
// and data/merged_ids/works/*.csv.gz; from 2026 data/jsonl/works/... (four
// digit parts), data/jsonl/manifest.json, data/jsonl/works/deleted_ids.csv.gz
// and the old files under legacy-data/. The folder given may be the snapshot
// itself, its data/ or data/jsonl/ folder, or the works folder.
//
// With a manifest, only the partitions it lists are complete: a listed part
// that is missing or whose size differs, and a part it does not list (still
// being written when the manifest was made), are named and left out.
struct SnapshotLayout
{
    struct Partition
    {
        std::string path;         // the file
        std::string name;         // "updated_date=2023-05-16/part_000.gz"
        std::string updatedDate;  // "2023-05-16"; orders the partitions
        std::uint64_t bytes = 0;
        std::optional<std::uint64_t> listedRecords; // the manifest's record_count
    };

    std::string worksDir;
    std::optional<std::string> manifestPath; // none: no manifest found
    std::vector<Partition> partitions;       // to import, oldest first
    std::vector<std::string> missing;        // listed, not present
    std::vector<std::string> unlisted;       // present, not listed
    std::vector<std::string> sizeMismatch;   // present, size differs from the manifest
    std::uint64_t listedRecordsMissing = 0;  // works of the missing partitions
    std::vector<std::string> mergedIdFiles;  // merge_date,id,merge_into_id
    std::vector<std::string> deletedIdFiles; // work_id,deleted_date

    // Throws std::runtime_error when the folder holds no works partitions and
    // no manifest.
    static SnapshotLayout find(const std::string &dir);
};
