/*
 * Works out which partition files of a snapshot folder can be imported, and in what order. find()
 * picks the works folder, reads the manifest if there is one into a map from partition name to
 * listed size and record count, and collects the files on disk into a second map with the same
 * keys. Comparing the two maps sorts each partition into one of the layout's lists: to import,
 * unlisted, of the wrong size, or missing. The key comes from partitionName() on both sides, so a
 * manifest url and a local path meet under one name.
 */
#include "substitute/snapshot/SnapshotLayout.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <stdexcept>

namespace fs = std::filesystem;

namespace
{
// The error_code overload makes a path that is absent or cannot be examined count as no folder
// instead of throwing, so find() can probe its candidates freely.
bool isDir(const fs::path &p)
{
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool isFile(const fs::path &p)
{
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

bool hasPartitionFolders(const fs::path &dir)
{
    std::error_code ec;
    // With an error code, a folder that cannot be opened gives an empty loop, and so false.
    for (const auto &entry : fs::directory_iterator(dir, ec)) {
        if (entry.is_directory() && entry.path().filename().string().rfind("updated_date=", 0) == 0)
            return true;
    }
    return false;
}

// "updated_date=2023-05-16/part_000.gz" from a manifest url or a path.
std::optional<std::string> partitionName(const std::string &text)
{
    // The pattern is tied to the end of the text only, so whatever stands before the date folder
    // is ignored: ".../works/updated_date=2023-05-16/part_000.gz" gives
    // "updated_date=2023-05-16/part_000.gz". Part numbers may have any number of digits.
    static const std::regex name(R"((updated_date=[0-9]{4}-[0-9]{2}-[0-9]{2})/(part_[0-9]+\.gz)$)");
    std::smatch m;
    if (!std::regex_search(text, m, name))
        return std::nullopt;
    return m[1].str() + "/" + m[2].str();
}

// What the manifest says of one partition. An absent value means that nothing was stated, which is
// not the same as zero: the size check is then skipped.
struct Listed
{
    std::optional<std::uint64_t> bytes;
    std::optional<std::uint64_t> records;
};

// The parser stores non-negative integers as unsigned, so a negative number, a fraction or a
// quoted number counts as not stated. An object that is really null or an array does too.
std::optional<std::uint64_t> unsignedMember(const nlohmann::json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_number_unsigned())
        return std::nullopt;
    return object[key].get<std::uint64_t>();
}

// Every entry whose url names a works partition, wherever the manifest keeps
// its entries (the old one at the top, the combined one per entity).
void collectEntries(const nlohmann::json &node, std::map<std::string, Listed> &listed)
{
    if (node.is_object()) {
        if (node.contains("url") && node["url"].is_string()) {
            const std::string url = node["url"].get<std::string>();
            // Partitions of other entities can have the same date and part number, so without this
            // test their entries would overwrite those of the works under the same key.
            if (url.find("/works/") != std::string::npos || url.rfind("works/", 0) == 0) {
                if (const auto n = partitionName(url)) {
                    const nlohmann::json meta = node.value("meta", nlohmann::json::object());
                    listed[*n] = Listed{unsignedMember(meta, "content_length"), unsignedMember(meta, "record_count")};
                }
            }
        }
        // An entry's own members are searched as well, so nesting depth does not matter. If a name
        // turns up twice, the entry visited last stays.
        for (const auto &[key, value] : node.items())
            collectEntries(value, listed);
    } else if (node.is_array()) {
        for (const auto &value : node)
            collectEntries(value, listed);
    }
}

void addGzFiles(const fs::path &dir, std::vector<std::string> &out)
{
    if (!isDir(dir))
        return;
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(dir, ec)) {
        const std::string file = entry.path().filename().string();
        // The size test leaves out a file named just ".gz". Paths are made canonical so that one
        // file reached through two folders gives equal strings, which find() needs to drop
        // repeats.
        if (entry.is_regular_file() && file.size() > 3 && file.compare(file.size() - 3, 3, ".gz") == 0)
            found.push_back(fs::weakly_canonical(entry.path(), ec).string());
    }
    std::sort(found.begin(), found.end());
    out.insert(out.end(), found.begin(), found.end());
}
} // namespace

SnapshotLayout SnapshotLayout::find(const std::string &dir)
{
    const fs::path root(dir);
    if (!isDir(root))
        throw std::runtime_error(dir + " is not a folder");

    // The works folder, and the folders that hold the manifest and the id lists.
    fs::path works;
    // The first match wins, so the jsonl layout goes before data/works when a folder holds both.
    // The root itself comes last, for a caller who names the works folder directly.
    for (const fs::path &candidate : {root / "data" / "jsonl" / "works", root / "jsonl" / "works",
                                      root / "data" / "works", root / "works", root}) {
        if (isDir(candidate) && (hasPartitionFolders(candidate) || isFile(candidate / "manifest"))) {
            works = candidate;
            break;
        }
    }
    if (works.empty())
        throw std::runtime_error("no OpenAlex works partitions (updated_date=.../part_*.gz) under " + dir);

    SnapshotLayout layout;
    layout.worksDir = works.string();
    const fs::path parent = works.parent_path();
    // A manifest inside the works folder is preferred to one beside it.
    for (const fs::path &manifest : {works / "manifest", works / "manifest.json", parent / "manifest.json",
                                     parent / "manifest"}) {
        if (isFile(manifest)) {
            layout.manifestPath = manifest.string();
            break;
        }
    }

    std::map<std::string, Listed> listed;
    if (layout.manifestPath) {
        std::ifstream in(*layout.manifestPath);
        nlohmann::json manifest;
        try {
            manifest = nlohmann::json::parse(in);
        } catch (const nlohmann::json::exception &e) {
            // Going on without the list would take every partition present as complete, so a
            // manifest that cannot be parsed ends the search.
            throw std::runtime_error("the manifest " + *layout.manifestPath + " is not JSON: " + e.what());
        }
        collectEntries(manifest, listed);
    }

    std::error_code ec;
    std::map<std::string, fs::path> present;
    for (const auto &folder : fs::directory_iterator(works, ec)) {
        if (!folder.is_directory())
            continue;
        for (const auto &file : fs::directory_iterator(folder.path(), ec)) {
            if (!file.is_regular_file())
                continue;
            // Files whose folder and name do not fit the partition pattern are passed over without
            // being reported.
            if (const auto n = partitionName(file.path().string()))
                present[*n] = file.path();
        }
    }

    for (const auto &[name, path] : present) {
        Partition p;
        p.path = path.string();
        p.name = name;
        // The prefix has 13 characters, so the 10 after it are the date:
        // "updated_date=2023-05-16/part_000.gz" gives "2023-05-16".
        p.updatedDate = name.substr(std::string_view("updated_date=").size(), 10);
        p.bytes = fs::file_size(path, ec);
        if (layout.manifestPath) {
            const auto it = listed.find(name);
            if (it == listed.end()) {
                layout.unlisted.push_back(name);
                continue;
            }
            // A partition listed with 1000 bytes but 900 on disk is reported as "NAME (900 bytes,
            // listed 1000)" and not imported.
            if (it->second.bytes && *it->second.bytes != p.bytes) {
                layout.sizeMismatch.push_back(name + " (" + std::to_string(p.bytes) + " bytes, listed "
                                              + std::to_string(*it->second.bytes) + ")");
                continue;
            }
            p.listedRecords = it->second.records;
        }
        layout.partitions.push_back(std::move(p));
    }
    // Without a manifest the map is empty and nothing counts as missing. Partitions of the wrong
    // size are present, so their records are not added here.
    for (const auto &[name, entry] : listed) {
        if (!present.count(name)) {
            layout.missing.push_back(name);
            layout.listedRecordsMissing += entry.records.value_or(0);
        }
    }
    // Oldest first, so that the newest copy of a work is the one kept.
    std::sort(layout.partitions.begin(), layout.partitions.end(), [](const Partition &a, const Partition &b) {
        // Dates written year first sort as text in calendar order; the name settles ties, so the
        // order is the same on every run.
        return a.updatedDate != b.updatedDate ? a.updatedDate < b.updatedDate : a.name < b.name;
    });

    // Id lists: beside the works, in the snapshot's data/ folder or its
    // legacy copy; a file reached two ways counts once.
    for (const fs::path &base : {parent, parent.parent_path(), root, root / "data", root / "legacy-data",
                                 root / "legacy-data" / "data"}) {
        addGzFiles(base / "merged_ids" / "works", layout.mergedIdFiles);
    }
    std::sort(layout.mergedIdFiles.begin(), layout.mergedIdFiles.end());
    // unique() drops only neighbouring repeats, hence the sort before it.
    layout.mergedIdFiles.erase(std::unique(layout.mergedIdFiles.begin(), layout.mergedIdFiles.end()),
                               layout.mergedIdFiles.end());
    for (const fs::path &deleted : {works / "deleted_ids.csv.gz", parent / "deleted_ids.csv.gz"}) {
        if (isFile(deleted))
            layout.deletedIdFiles.push_back(deleted.string());
    }
    return layout;
}
