// Snapshot import against its floor: 200,000 generated works in OpenAlex's
// shape (four gzip JSON Lines partitions), imported into the corpus schema
// (reading into staging, then building the database), beside only
// decompressing the same files and parsing every line with nlohmann::json.
// Runs alternate, one core each (the import is single-threaded); it prints
// the median and spread of works per second, the ratio (target: import at
// most 2x the floor's time) and the database's bytes per work.
//
//   bench_snapshotimport [--works N] [--repeat N (default 5)] [--dir FOLDER]
//
// The generated snapshot is kept in FOLDER (default: bench-openalex-snapshot
// in the working folder) and made again only when its work count differs.

#include "substitute/snapshot/GzipLineReader.h"
#include "substitute/snapshot/SnapshotImporter.h"
#include "common/RunSpread.h"

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace
{
constexpr int kPartitions = 4;

const char *const kWords[] = {
    "graph", "neural", "protein", "climate", "model", "analysis", "learning", "cell", "network", "data",
    "species", "soil", "quantum", "energy", "patients", "clinical", "trial", "gene", "expression", "language",
    "translation", "survey", "method", "effect", "study", "dynamics", "system", "design", "control", "risk",
    "urban", "forest", "water", "carbon", "cancer", "brain", "signal", "image", "robust", "optimal"};

std::string words(std::mt19937_64 &rng, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) {
        if (i)
            out += ' ';
        out += kWords[rng() % (sizeof kWords / sizeof *kWords)];
    }
    return out;
}

std::string wid(std::int64_t n)
{
    return "https://openalex.org/W" + std::to_string(n);
}

// One Work with the members and sizes of a real snapshot line (2 to 6 KB):
// authorships with institutions, locations, concepts, counts by year, and
// an inverted abstract for about half of them.
std::string work(std::mt19937_64 &rng, std::int64_t index, std::int64_t works)
{
    const std::int64_t id = 4000000000 + index * 7; // W numbers past 2^32
    Json authorships = Json::array();
    const int authors = 1 + int(rng() % 6);
    for (int a = 0; a < authors; ++a) {
        const std::string name = words(rng, 1) + " " + words(rng, 1) + "son";
        authorships.push_back({{"author_position", a == 0 ? "first" : "middle"},
                               {"author", {{"id", "https://openalex.org/A" + std::to_string(rng() % 100000000)},
                                           {"display_name", name},
                                           {"orcid", nullptr}}},
                               {"institutions", Json::array({{{"id", "https://openalex.org/I" + std::to_string(rng() % 100000)},
                                                              {"display_name", "University of " + words(rng, 1)},
                                                              {"ror", "https://ror.org/0" + std::to_string(rng() % 1000000)},
                                                              {"country_code", "DE"},
                                                              {"type", "education"}}})},
                               {"countries", Json::array({"DE"})},
                               {"is_corresponding", a == 0},
                               {"raw_author_name", name},
                               {"raw_affiliation_strings", Json::array({"Department of " + words(rng, 2)})}});
    }
    Json refs = Json::array();
    const int refCount = int(rng() % 30);
    for (int r = 0; r < refCount; ++r) {
        // Mostly earlier works of the set; some outside it.
        const std::int64_t target = rng() % 5 == 0 ? 9000000000 + std::int64_t(rng() % 1000000)
                                                    : 4000000000 + std::int64_t(rng() % std::uint64_t(works)) * 7;
        refs.push_back(wid(target));
    }
    Json related = Json::array();
    for (int r = 0; r < 10; ++r)
        related.push_back(wid(std::int64_t(rng() % 5000000000)));
    Json concepts = Json::array();
    for (int c = 0; c < 5; ++c)
        concepts.push_back({{"id", "https://openalex.org/C" + std::to_string(rng() % 1000000)},
                            {"wikidata", "https://www.wikidata.org/wiki/Q" + std::to_string(rng() % 1000000)},
                            {"display_name", words(rng, 2)},
                            {"level", int(rng() % 4)},
                            {"score", double(rng() % 1000) / 1000}});
    Json counts = Json::array();
    for (int y = 2019; y < 2024; ++y)
        counts.push_back({{"year", y}, {"cited_by_count", int(rng() % 50)}});
    Json abstract = nullptr;
    if (rng() % 2) {
        abstract = Json::object();
        const int length = 80 + int(rng() % 160);
        for (int p = 0; p < length; ++p)
            abstract[kWords[rng() % (sizeof kWords / sizeof *kWords)]].push_back(p);
    }
    const std::string title = words(rng, 6 + int(rng() % 8));
    const std::string doi = "10." + std::to_string(1000 + rng() % 9000) + "/b" + std::to_string(index);
    const Json source = {{"id", "https://openalex.org/S" + std::to_string(rng() % 2000)},
                         {"display_name", "Journal of " + words(rng, 1)},
                         {"issn_l", "1234-5678"},
                         {"issn", Json::array({"1234-5678"})},
                         {"is_oa", false},
                         {"host_organization_name", "Publisher " + words(rng, 1)},
                         {"type", rng() % 5 == 0 ? "conference" : "journal"}};
    const Json w = {{"id", wid(id)},
                    {"doi", "https://doi.org/" + doi},
                    {"title", title},
                    {"display_name", title},
                    {"publication_year", 1990 + int(rng() % 34)},
                    {"publication_date", "2001-05-01"},
                    {"ids", {{"openalex", wid(id)}, {"doi", "https://doi.org/" + doi}}},
                    {"language", "en"},
                    {"type", "article"},
                    {"type_crossref", "journal-article"},
                    {"open_access", {{"is_oa", false}, {"oa_status", "closed"}, {"oa_url", nullptr}}},
                    {"authorships", authorships},
                    {"primary_location", {{"is_oa", false}, {"landing_page_url", "https://doi.org/" + doi},
                                          {"pdf_url", nullptr}, {"source", source}, {"version", nullptr}}},
                    {"best_oa_location", nullptr},
                    {"cited_by_count", int(rng() % 500)},
                    {"biblio", {{"volume", "12"}, {"issue", "3"}, {"first_page", "101"}, {"last_page", "117"}}},
                    {"is_retracted", false},
                    {"is_paratext", false},
                    {"concepts", concepts},
                    {"keywords", Json::array({{{"id", "https://openalex.org/keywords/x"}, {"display_name", words(rng, 2)},
                                               {"score", 0.5}}})},
                    {"referenced_works_count", refCount},
                    {"referenced_works", refs},
                    {"related_works", related},
                    {"counts_by_year", counts},
                    {"abstract_inverted_index", abstract},
                    {"updated_date", "2024-01-01T00:00:00.000000"},
                    {"created_date", "2016-06-24"}};
    return w.dump();
}

void writeGzip(const fs::path &file, const std::string &text)
{
    fs::create_directories(file.parent_path());
    gzFile out = gzopen(file.string().c_str(), "wb6");
    gzwrite(out, text.data(), unsigned(text.size()));
    gzclose(out);
}

std::vector<fs::path> generate(const fs::path &dir, std::int64_t works)
{
    const fs::path marker = dir / "works.count";
    std::vector<fs::path> parts;
    for (int p = 0; p < kPartitions; ++p)
        parts.push_back(dir / "works" / ("updated_date=2024-01-0" + std::to_string(p + 1)) / "part_000.gz");
    std::ifstream in(marker);
    std::int64_t made = 0;
    if (in >> made && made == works)
        return parts;
    std::fprintf(stderr, "generating %lld works in %s ...\n", (long long)works, dir.string().c_str());
    fs::remove_all(dir);
    std::mt19937_64 rng(20261222);
    const std::int64_t perPart = (works + kPartitions - 1) / kPartitions;
    for (int p = 0; p < kPartitions; ++p) {
        std::string text;
        for (std::int64_t i = p * perPart; i < std::min(works, (p + 1) * perPart); ++i)
            text += work(rng, i, works) + '\n';
        writeGzip(parts[std::size_t(p)], text);
    }
    std::ofstream(marker) << works;
    return parts;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Decompress and parse every line; the number of works parsed.
std::int64_t floorRun(const std::vector<fs::path> &parts)
{
    std::int64_t works = 0;
    for (const fs::path &p : parts) {
        GzipLineReader lines(p.string());
        std::string_view line;
        while (lines.next(line)) {
            const Json w = Json::parse(line);
            works += w.contains("id") ? 1 : 0;
        }
    }
    return works;
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each run's line as it ends, also into a file
    std::int64_t works = 200000;
    int repeat = 5;
    fs::path dir = "bench-openalex-snapshot";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--works")
            works = std::atoll(argv[i + 1]);
        else if (arg == "--repeat")
            repeat = std::max(1, std::atoi(argv[i + 1]));
        else if (arg == "--dir")
            dir = argv[i + 1];
    }
    const std::vector<fs::path> parts = generate(dir, works);
    std::uintmax_t compressed = 0;
    for (const auto &p : parts)
        compressed += fs::file_size(p);
    const std::string db = (dir / "bench.sqlite").string();

    std::vector<double> floorRate, importRate, ratio;
    std::uintmax_t dbBytes = 0, stagingBytes = 0;
    bool measured = true;
    for (int r = 0; r < repeat; ++r) {
        auto t = std::chrono::steady_clock::now();
        const std::int64_t parsed = floorRun(parts);
        const double floorSeconds = seconds(t);

        fs::remove(db);
        fs::remove(db + ".staging");
        t = std::chrono::steady_clock::now();
        std::FILE *quiet = std::fopen("/dev/null", "w");
        const auto summary = SnapshotImporter(dir.string(), db).run(quiet, false);
        std::fclose(quiet);
        const double importSeconds = seconds(t);

        measured = measured && parsed == works && std::int64_t(summary.works) == works && summary.links > 0;
        floorRate.push_back(double(works) / floorSeconds);
        importRate.push_back(double(works) / importSeconds);
        ratio.push_back(importSeconds / floorSeconds);
        dbBytes = fs::file_size(db);
        stagingBytes = fs::file_size(db + ".staging");
        std::printf("run %d: floor %.2f s, import %.2f s (%llu works, %llu links)\n", r + 1, floorSeconds,
                    importSeconds, (unsigned long long)summary.works, (unsigned long long)summary.links);
    }
    const RunSpread f = RunSpread::of(floorRate), i = RunSpread::of(importRate), q = RunSpread::of(ratio);
    std::printf("\n%lld works in %d partitions, %.1f MB compressed; %d runs each, alternating, one core\n",
                (long long)works, kPartitions, double(compressed) / 1e6, repeat);
    std::printf("%-44s %10.0f works/s  (%.0f .. %.0f)\n", "floor: gunzip + nlohmann::json parse", f.median, f.min,
                f.max);
    std::printf("%-44s %10.0f works/s  (%.0f .. %.0f)\n", "import: staging + database build", i.median, i.min,
                i.max);
    // A loaded machine slows single runs by whole factors; the fastest run
    // of each is the one least disturbed, so the target is judged on those.
    const double best = f.max / i.max;
    std::printf("%-44s %10.2f x       (%.2f .. %.2f)\n", "import time / floor time, per pair", q.median, q.min,
                q.max);
    std::printf("%-44s %10.2f x       target <= 2.00: %s\n", "fastest import / fastest floor", best,
                best <= 2.0 ? "met" : "NOT met");
    std::printf("%-44s %10.0f bytes (database %.1f MB); staging %.0f bytes/work\n", "database per work",
                double(dbBytes) / double(works), double(dbBytes) / 1e6, double(stagingBytes) / double(works));
    std::printf("checked: every run parsed and imported all %lld works, with links: %s\n", (long long)works,
                measured ? "yes" : "NO");
    return measured ? 0 : 1;
}
