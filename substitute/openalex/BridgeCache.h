#pragma once

#include "substitute/sqlite/SqliteDatabase.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The bridge's memory of OpenAlex, in one SQLite file: every work seen in any
// answer (its Publication text, by W number), every list page by its
// normalised request (the W numbers in order and the total), where merged
// works went, and the cursors of deep pages. Each entry carries the time it
// was fetched. The file is in WAL mode and every change is one transaction,
// so a crash mid-write loses at most that change, and several bridges may
// share one file. Thread-safe (one connection, taken in turn).
class BridgeCache
{
public:
    struct Work
    {
        std::string publication;
        std::int64_t citationCount = 0;
        std::int64_t referenceCount = 0;
        std::int64_t fetchedAt = 0; // seconds since the epoch
    };

    struct List
    {
        std::int64_t total = 0;
        std::vector<std::int64_t> ids;
        std::int64_t fetchedAt = 0;
    };

    struct StoredWork
    {
        std::int64_t id = 0;
        Work work;
    };

    explicit BridgeCache(const std::string &path);

    std::optional<Work> work(std::int64_t id);
    std::optional<List> list(const std::string &request);
    // The Publication texts of these works, in order; nothing when one is missing.
    std::optional<std::vector<std::string>> publications(const std::vector<std::int64_t> &ids);

    // A page and the works on it, at once.
    void storeList(const std::string &request, const List &list, const std::vector<StoredWork> &works);

    std::optional<std::int64_t> mergedInto(std::int64_t id);
    void storeMerge(std::int64_t id, std::int64_t into);

    std::optional<std::string> cursor(const std::string &request, std::int64_t block);
    void storeCursor(const std::string &request, std::int64_t block, const std::string &cursor);

    static std::int64_t now();

private:
    void putWork(std::int64_t id, const Work &work);

    std::mutex m_mutex;
    SqliteDatabase m_db;
};
