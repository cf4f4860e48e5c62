// mas-substitute: answers the retired academic search service's requests from
// a corpus in SQLite.
//
//   mas-substitute import --corpus DIR --db FILE
//   mas-substitute import --openalex-snapshot DIR --db FILE
//   mas-substitute serve --db FILE [--listen HOST:PORT] [--accept-app-id ID ...]
//                        [--threads N] [--max-connections N] [--answer-cache-mb N] [--quiet]
//   mas-substitute query-time --db FILE --id ID [--first N --last N] [--repeat N]
//   mas-substitute bridge --listen HOST:PORT --cache FILE [--openalex-url URL]
//                         [--api-key-file FILE] [--offline] [--accept-app-id ID ...]

#include "substitute/corpus/CorpusImporter.h"
#include "substitute/corpus/CorpusReader.h"
#include "substitute/corpus/CorpusSchema.h"
#include "substitute/corpus/SearchService.h"
#include "substitute/http/HttpFrontEnd.h"
#include "substitute/http/RequestLog.h"
#include "substitute/http/ServiceEndpoint.h"
#include "substitute/openalex/OpenAlexSource.h"
#include "substitute/snapshot/SnapshotImporter.h"
#include "substitute/sqlite/SqliteDatabase.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <map>
#include <optional>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// A loopback address, so serve can be reached only from the same machine unless --listen says
// otherwise. bridge has no such default and insists on the option.
constexpr const char *defaultListen = "127.0.0.1:8371";

// Returns the exit status as well, so that a command can end with "return usage()". The text goes
// to standard error, which leaves standard output to results and the "listening on" line.
int usage()
{
    std::fputs("usage:\n"
               "  mas-substitute import --corpus DIR --db FILE\n"
               "  mas-substitute import --openalex-snapshot DIR --db FILE\n"
               "  mas-substitute serve --db FILE [--listen HOST:PORT] [--accept-app-id ID ...]\n"
               "                       [--threads N] [--max-connections N] [--answer-cache-mb N] [--quiet]\n"
               "  mas-substitute query-time --db FILE --id ID [--first N] [--last N] [--repeat N]\n"
               "  mas-substitute bridge --listen HOST:PORT --cache FILE [--openalex-url URL]\n"
               "                        [--api-key-file FILE] [--offline] [--accept-app-id ID ...]\n"
               "serve listens on 127.0.0.1:8371 unless told otherwise (port 0: any free port) and\n"
               "accepts the application ID 7B20C5E19F3A64D08E2B71C5A93F06D4E81B27CA unless\n"
               "--accept-app-id names others. bridge answers from OpenAlex through the cache\n"
               "FILE; the API key comes from --api-key-file or QUARLEN_OPENALEX_KEY.\n",
               stderr);
    return 2;
}

// Options of the form --name value; --accept-app-id may repeat.
struct Options
{
    // A multimap, because an option that repeats must keep each of its values.
    std::multimap<std::string, std::string> values;
    std::vector<std::string> flags;
    // Set when an argument could not be placed. Parsing goes on after it, and the commands test it
    // before they do any work.
    std::optional<std::string> error;

    std::optional<std::string> get(const std::string &name) const
    {
        const auto it = values.find(name);
        if (it == values.end())
            return std::nullopt;
        return it->second;
    }
    bool has(const std::string &flag) const
    {
        return std::find(flags.begin(), flags.end(), flag) != flags.end();
    }
};

// Starts at index first, which lets main skip the program name and the command. Names in flagNames
// stand alone; any other argument that starts with "--" takes the next one as its value. An option
// at the very end has no value left and sets error, as does a word without dashes.
Options parseOptions(int argc, char **argv, int first, const std::vector<std::string> &flagNames)
{
    Options options;
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        // Flags are looked for first; otherwise "--quiet --db x" would store "--db" as the value
        // of --quiet and leave x over.
        if (std::find(flagNames.begin(), flagNames.end(), arg) != flagNames.end()) {
            options.flags.push_back(arg);
        } else if (arg.rfind("--", 0) == 0 && i + 1 < argc) {
            // The increment uses up the value, so the loop does not read it again as an option.
            // Its text is not examined, and may itself start with dashes.
            options.values.emplace(arg, argv[++i]);
        } else {
            options.error = "unexpected argument: " + arg;
        }
    }
    return options;
}

// Reads the whole text as a decimal number or gives nothing. Missing and unreadable text look the
// same to the caller, who supplies a default or an error.
std::optional<long> number(const std::optional<std::string> &text)
{
    if (!text || text->empty())
        return std::nullopt;
    char *end = nullptr;
    // strtol reports overflow through errno but does not clear it on success, so an older error
    // would be taken for its own.
    errno = 0;
    const long value = std::strtol(text->c_str(), &end, 10);
    // end points at the first character not used: for "80x" that is the x, and the text is
    // refused.
    if (errno || *end)
        return std::nullopt;
    return value;
}

// The --accept-app-id values, or the default ID when none is given.
std::vector<std::string> acceptedApplicationIds(const Options &options)
{
    std::vector<std::string> accepted;
    // equal_range gives the values in the order they were inserted, which is that of the command
    // line.
    for (auto [it, end] = options.values.equal_range("--accept-app-id"); it != end; ++it)
        accepted.push_back(it->second);
    // One --accept-app-id is enough to drop the default ID; to keep it as well, it has to be named
    // too.
    if (accepted.empty())
        accepted.push_back(ServiceEndpoint::defaultApplicationId);
    return accepted;
}

// Exit status 0: every partition read; 1: it could not be done; 3: the
// database was built, but partitions failed (named) and a rerun should follow.
int runSnapshotImport(const std::string &snapshot, const std::string &db)
{
    try {
        // The steady clock is not moved when the system time is set, so a long import still shows
        // its true duration.
        const auto started = std::chrono::steady_clock::now();
        SnapshotImporter importer(snapshot, db);
        // Progress goes to standard error, and the second argument tells run whether that is a
        // terminal. The summary below goes to standard output.
        const auto s = importer.run(stderr, isatty(STDERR_FILENO) != 0);
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The casts match %llu whatever integer type the counters have on the platform.
        std::printf("imported %llu OpenAlex works into %s in %.1f s: %llu links inside the set, %llu references "
                    "to works outside it left out\n",
                    (unsigned long long)s.works, db.c_str(), seconds, (unsigned long long)s.links,
                    (unsigned long long)s.referencesOutside);
        std::printf("partitions: %zu read now, %zu read by an earlier run, %zu failed; %llu works read, "
                    "%llu lines skipped, %llu older copies of works dropped for newer ones, %llu works merged away or "
                    "deleted\n",
                    s.partitionsRead, s.partitionsKeptFromBefore, s.partitionsFailed.size(),
                    (unsigned long long)s.worksRead, (unsigned long long)s.linesSkipped,
                    (unsigned long long)s.olderCopies, (unsigned long long)s.worksRemoved);
        // The counts of partitions left out are printed only if at least one of the three is not
        // zero. They do not change the exit status; failed partitions do.
        const SnapshotLayout &layout = importer.layout();
        if (!layout.missing.empty() || !layout.unlisted.empty() || !layout.sizeMismatch.empty())
            std::printf("left out: %zu partitions listed in the manifest but not present, %zu present but not "
                        "listed, %zu whose size differs from the manifest\n",
                        layout.missing.size(), layout.unlisted.size(), layout.sizeMismatch.size());
        for (const auto &m : s.recordCountMismatch)
            std::printf("record count differs from the manifest: %s\n", m.c_str());
        for (const auto &p : s.idFileProblems)
            std::printf("merged or deleted ids not read: %s\n", p.c_str());
        for (const auto &f : s.partitionsFailed)
            std::printf("failed: %s\n", f.c_str());
        std::printf("staging kept in %s for the next run\n", importer.stagingPath().c_str());
        return s.partitionsFailed.empty() ? 0 : 3;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "mas-substitute import: %s\n", e.what());
        return 1;
    }
}

// Chooses between the two kinds of import. --corpus and --openalex-snapshot exclude each other:
// with both given, the first test fails and the snapshot option is not used. Exit status 2 is for
// wrong arguments, 1 for an import that threw.
int runImport(const Options &options)
{
    const auto corpus = options.get("--corpus");
    const auto snapshot = options.get("--openalex-snapshot");
    const auto db = options.get("--db");
    if (snapshot && db && !corpus && !options.error)
        return runSnapshotImport(*snapshot, *db);
    if (!corpus || !db || options.error)
        return usage();
    try {
        const auto started = std::chrono::steady_clock::now();
        const auto summary = CorpusImporter(QString::fromStdString(*corpus)).importInto(*db);
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("imported %d ACL Anthology papers and %d Semantic Scholar records; "
                    "%d of %d links inside the corpus (%d self-citations) into %s in %.1f s\n",
                    summary.aanPapers, summary.semanticScholarPapers, summary.linksInside,
                    summary.linksRead, summary.selfCitations, db->c_str(), seconds);
        if (!summary.unknownEntities.isEmpty())
            std::printf("left as written (unknown entities): %s\n",
                        summary.unknownEntities.join(QStringLiteral(", ")).toUtf8().constData());
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "mas-substitute import: %s\n", e.what());
        return 1;
    }
}

// Every answer is a fresh block of up to a few hundred KB, freed once it is
// sent. glibc would give such blocks back to the system (mmap, or trimming
// the heap) and fault their pages in again for the next answer; keep them.
void keepAnswerMemory()
{
    // Blocks below 8 MB now come from the heap instead of a mapping of their own. Setting the
    // threshold also stops glibc from adjusting it while the program runs.
    mallopt(M_MMAP_THRESHOLD, 8 * 1024 * 1024);
    // Free memory at the top of the heap is handed back only when it exceeds 64 MB, so blocks of a
    // few hundred KB stay available for the next answer.
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

// Splits at the last colon, since an IPv6 host contains colons too: "[::1]:8371" gives host "::1"
// and port 8371. When it returns false, host may already have been changed, but port has not. Port
// 0 is accepted and leaves the choice to the system.
bool splitHostPort(const std::string &listen, std::string &host, int &port)
{
    const std::size_t colon = listen.rfind(':');
    if (colon == std::string::npos)
        return false;
    host = listen.substr(0, colon);
    // Brackets only separate an IPv6 address from its port and are not part of it. "[]:80" becomes
    // an empty host here and is refused below.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const auto p = number(listen.substr(colon + 1));
    if (host.empty() || !p || *p < 0 || *p > 65535)
        return false;
    port = int(*p);
    return true;
}

// Throws unless the database carries the schema number this program was built with. The commands
// call it before their first query, so a file from another layout ends in a clear message instead
// of an SQL error. The connection is its own and is closed on return.
void checkSchema(const std::string &path)
{
    SqliteDatabase db(path, SqliteDatabase::Mode::ReadOnly);
    auto version = db.prepare("PRAGMA user_version");
    version.step();
    if (version.integer(0) != CorpusSchema::version)
        throw SqliteError(path + " was not built by this version of mas-substitute import"
                          " (run the import again)");
}

// Signals go to one waiting thread, which stops the server cleanly; every
// other thread, also those started before the server, must block them.
sigset_t blockStopSignals()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // New threads inherit the mask of the thread that creates them, so this has to run before they
    // start. A second call changes nothing, which lets runBridge call it early and runServer
    // again.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed then fails with EPIPE instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    return stopSignals;
}

// Listens, prints the "listening on" line, and serves until a stop signal.
int runServer(const std::string &host, int port, const char *command, RequestLog *log,
              HttpFrontEnd::Limits limits, HttpFrontEnd::Handler handler)
{
    const sigset_t stopSignals = blockStopSignals();

    // Without a log the server gets an empty LogSink. With one, the lambda keeps the pointer, so
    // the log must outlive the server; both callers hold it in a local variable until runServer
    // returns.
    HttpFrontEnd server(std::move(handler),
                        log ? [log](const std::string &line) { log->write(line); } : HttpFrontEnd::LogSink(),
                        limits);
    // Binding comes before the announcement, because with port 0 the real port is known only now.
    // That is why bound is printed below, not port.
    const int bound = server.bindTo(host, port);
    if (bound < 0) {
        std::fprintf(stderr, "mas-substitute %s: cannot listen on %s:%d (%s)\n", command, host.c_str(), port,
                     std::strerror(errno));
        return 1;
    }
    // Puts back the brackets that splitHostPort removed: "::1" is shown as "[::1]", which a URL
    // needs.
    const std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    std::printf("listening on http://%s:%d\n", shownHost.c_str(), bound);
    // Standard output into a pipe is buffered in blocks. Without the flush, a program waiting for
    // this line would not see it while the server runs.
    std::fflush(stdout);

    // The thread uses stopSignals and server by reference, so it has to be joined before either
    // goes out of scope.
    std::thread stopper([&] {
        int received = 0;
        // sigwait takes a pending signal from the set, which works reliably only while the signals
        // are blocked in every thread.
        sigwait(&stopSignals, &received);
        server.stop();
    });
    // Blocks for the life of the server. True means an ordered stop, false that the listening
    // socket failed; the exit status follows from it.
    const bool ok = server.run();
    if (!ok)
        std::fprintf(stderr, "mas-substitute %s: the listening socket failed\n", command);
    // run also returns when the socket fails: wake the stopper.
    pthread_kill(stopper.native_handle(), SIGTERM);
    // A std::thread destroyed while still joinable would terminate the process.
    stopper.join();
    return ok ? 0 : 1;
}

// Settles the options first, with status 2 for a bad one, and then checks the database, with
// status 1 if that fails. The port is opened last, so a service that announces itself has already
// passed these checks.
int runServe(const Options &options)
{
    const auto db = options.get("--db");
    if (!db || options.error)
        return usage();
    std::string host;
    int port = 0;
    if (!splitHostPort(options.get("--listen").value_or(defaultListen), host, port)) {
        std::fputs("mas-substitute serve: --listen needs HOST:PORT\n", stderr);
        return 2;
    }
    const std::vector<std::string> accepted = acceptedApplicationIds(options);

    HttpFrontEnd::Limits limits;
    // Without the option, limits keeps the default it was constructed with; the same holds for
    // --max-connections.
    if (const auto threads = number(options.get("--threads"))) {
        if (*threads < 1 || *threads > 4096) {
            std::fputs("mas-substitute serve: --threads needs 1 to 4096\n", stderr);
            return 2;
        }
        limits.workerThreads = std::size_t(*threads);
    }
    if (const auto connections = number(options.get("--max-connections"))) {
        if (*connections < 1) {
            std::fputs("mas-substitute serve: --max-connections needs at least 1\n", stderr);
            return 2;
        }
        limits.maxConnections = std::size_t(*connections);
    }

    std::size_t cacheBytes = SearchService::defaultCacheBytes;
    if (const auto megabytes = number(options.get("--answer-cache-mb"))) {
        // The upper bound also keeps the product below in range: 65536 MB is 2 to the power 36
        // bytes, which a 64-bit size_t holds easily. Zero is allowed.
        if (*megabytes < 0 || *megabytes > 65536) {
            std::fputs("mas-substitute serve: --answer-cache-mb needs 0 to 65536\n", stderr);
            return 2;
        }
        cacheBytes = std::size_t(*megabytes) * 1024 * 1024;
    }
    SearchService service(*db, cacheBytes);
    try {
        // The schema number is checked first, so a database of another layout is reported as such
        // and not as damaged.
        checkSchema(*db);
        service.checkDatabase();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "mas-substitute serve: %s\n", e.what());
        return 1;
    }

    RequestLog log(stderr);
    // The endpoint refers to service, and the handler refers to the endpoint. All are locals that
    // live until runServer returns, and it returns only after the server has finished.
    ServiceEndpoint endpoint(service, accepted);
    return runServer(host, port, "serve", options.has("--quiet") ? nullptr : &log, limits,
                     [&](const HttpFrontEnd::Request &r) { return endpoint.handle(r); });
}

// The key as the first line of a file, else from QUARLEN_OPENALEX_KEY; never
// from the command line, where other users could read it.
std::optional<std::string> apiKeyFrom(const Options &options)
{
    // An empty result and no result differ: empty means that no key is configured, which runBridge
    // accepts, while nullopt means that the named file could not be opened. A file that is given
    // wins over the environment, even if its first line is empty.
    std::string key;
    if (const auto file = options.get("--api-key-file")) {
        std::ifstream in(*file);
        if (!in)
            return std::nullopt;
        std::getline(in, key);
    } else if (const char *fromEnvironment = std::getenv("QUARLEN_OPENALEX_KEY")) {
        key = fromEnvironment;
    }
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // Trims both ends, which also removes the carriage return getline leaves from a file with
    // Windows line ends.
    while (!key.empty() && blank(key.back()))
        key.pop_back();
    while (!key.empty() && blank(key.front()))
        key.erase(key.begin());
    return key;
}

// Puts the same HTTP front as serve before an OpenAlexSource. A key file that cannot be read ends
// the command, so that it does not quietly run without the key the user named.
int runBridge(const Options &options)
{
    const auto cache = options.get("--cache");
    const auto listen = options.get("--listen");
    if (!cache || !listen || options.error)
        return usage();
    std::string host;
    int port = 0;
    if (!splitHostPort(*listen, host, port)) {
        std::fputs("mas-substitute bridge: --listen needs HOST:PORT\n", stderr);
        return 2;
    }
    const auto key = apiKeyFrom(options);
    if (!key) {
        std::fputs("mas-substitute bridge: cannot read the --api-key-file\n", stderr);
        return 1;
    }
    const std::vector<std::string> accepted = acceptedApplicationIds(options);

    OpenAlexSource::Options settings;
    settings.cachePath = *cache;
    settings.offline = options.has("--offline");
    settings.client.apiKey = *key;
    if (const auto url = options.get("--openalex-url"))
        settings.client.baseUrl = *url;
    blockStopSignals(); // before the source starts its threads
    // Declared before source because the source's callback writes to it: locals are destroyed in
    // reverse order, so the log outlives the source.
    RequestLog log(stderr);
    // A pointer, so that construction can fail inside the try block while the source stays usable
    // after it.
    std::unique_ptr<OpenAlexSource> source;
    try {
        source = std::make_unique<OpenAlexSource>(
            settings, [&](const std::string &line) { log.write(RequestLog::timestamp() + " " + line); });
    } catch (const std::exception &e) {
        std::fprintf(stderr, "mas-substitute bridge: %s\n", e.what());
        return 1;
    }
    // Tells only whether there is a key; the key itself must not reach the log.
    log.write(RequestLog::timestamp() + " bridge to " + settings.client.baseUrl
              + (settings.client.apiKey.empty() ? " without an API key" : " with an API key")
              + (settings.offline ? ", offline: answering from the cache only" : "") + "; cache " + *cache);
    ServiceEndpoint endpoint(*source, accepted);
    return runServer(host, port, "bridge", &log, HttpFrontEnd::Limits(),
                     [&](const HttpFrontEnd::Request &r) { return endpoint.handle(r); });
}

struct Timing
{
    // Both values are in microseconds.
    double median = 0;
    double p99 = 0;
};

// Needs at least one sample, since it indexes without a check. With 2000 samples the sorted
// positions are 1000 and 1980; with a single one both are 0. The vector is a copy or moved in, so
// sorting it does not disturb the caller.
Timing timingOf(std::vector<double> micros)
{
    std::sort(micros.begin(), micros.end());
    return {micros[micros.size() / 2], micros[micros.size() * 99 / 100]};
}

// Microseconds of `repeat` runs of each, the two taking turns so that both
// meet the same machine; after a few runs of each that are not counted.
template<typename First, typename Second>
std::pair<Timing, Timing> timeSideBySide(long repeat, First first, Second second)
{
    const auto microsOf = [](auto &run) {
        const auto started = std::chrono::steady_clock::now();
        run();
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count();
    };
    // The first runs meet cold caches and pages not yet loaded, and would distort the high
    // percentile most.
    for (int i = 0; i < 50; ++i) {
        microsOf(first);
        microsOf(second);
    }
    std::vector<double> firstMicros, secondMicros;
    // Space is reserved beforehand so that the vectors do not grow, and move memory about, between
    // timed runs.
    firstMicros.reserve(std::size_t(repeat));
    secondMicros.reserve(std::size_t(repeat));
    for (long i = 0; i < repeat; ++i) {
        firstMicros.push_back(microsOf(first));
        secondMicros.push_back(microsOf(second));
    }
    return {timingOf(std::move(firstMicros)), timingOf(std::move(secondMicros))};
}

// Times the SQL of a citing page on its own, for the load benchmark, and
// beside it the whole answer to that request without HTTP and without the
// answer cache.
int runQueryTime(const Options &options)
{
    const auto db = options.get("--db");
    const auto id = number(options.get("--id"));
    if (!db || !id || options.error)
        return usage();
    const long first = number(options.get("--first")).value_or(1);
    const long last = number(options.get("--last")).value_or(100);
    // At least one run, because timingOf cannot work on an empty vector. The default page, 1 to
    // 100, is the largest SearchRequestParser accepts.
    const long repeat = std::max(1L, number(options.get("--repeat")).value_or(2000));
    try {
        checkSchema(*db);
        CorpusReader reader(*db);
        // A cache of zero bytes, so that repeats of one request are computed again and not
        // answered from memory.
        SearchService service(*db, 0);
        ServiceEndpoint endpoint(service, {ServiceEndpoint::defaultApplicationId});
        // The query carries the ID the endpoint was just given; without it each run would time the
        // short NoAccess answer. ReferenceType=Citation selects the same citing page the bare SQL
        // steps through.
        const std::string query = "AppId=" + std::string(ServiceEndpoint::defaultApplicationId)
                                  + "&PublicationID=" + std::to_string(*id)
                                  + "&PublicationContent=AllInfo&ReferenceType=Citation&StartIdx="
                                  + std::to_string(first) + "&EndIdx=" + std::to_string(last)
                                  + "&OrderBy=CitationCount";
        std::int64_t bytes = 0;
        std::size_t answerBytes = 0;
        // The lambdas store their sizes in the variables above, which keep the result of the last
        // run.
        const auto [bare, whole] = timeSideBySide(
            repeat, [&] { bytes = reader.stepThroughCitingPage(*id, first, last); },
            [&] { answerBytes = endpoint.answer(query).body->size(); });
        std::printf("bare citing-page SQL: %ld runs, %lld bytes of publications each, median %.1f us, p99 %.1f us\n",
                    repeat, static_cast<long long>(bytes), bare.median, bare.p99);
        std::printf("whole answer, no HTTP: %ld runs, %zu bytes each, median %.1f us, p99 %.1f us\n", repeat,
                    answerBytes, whole.median, whole.p99);
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "mas-substitute query-time: %s\n", e.what());
        return 1;
    }
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGXFSZ, SIG_IGN); // a file-size limit fails the write, it does not kill the service
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    // Index 2 is the first argument after the command. The flags are the same for all commands.
    const Options options = parseOptions(argc, argv, 2, {"--quiet", "--offline"});
    if (command == "import")
        return runImport(options);
    // Has to come before the answers are allocated, so it stands before the command starts and its
    // threads with it.
    if (command == "serve" || command == "query-time")
        keepAnswerMemory();
    if (command == "serve")
        return runServe(options);
    if (command == "query-time")
        return runQueryTime(options);
    if (command == "bridge")
        return runBridge(options);
    return usage();
}
