#pragma once

#include "substitute/corpus/AnswerCache.h"
#include "substitute/corpus/CorpusReader.h"
#include "substitute/http/QueryParameters.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <variant>
#include <vector>

// Answers the four request forms of the retired academic search service from
// the corpus database: retrieving a publication, searching, and the citing
// papers and references of a publication. Thread-safe: every call borrows a
// reader (connection) of its own, at most twice as many at once as there are
// processors; finished answers are kept in a cache.
class SearchService
{
public:
    enum ResultCode {
        Success = 0,
        NoAccess = 1,
        InvalidParameters = 2,
        Unavailable = 3,
        NotSupported = 4,
    };

    struct Answer
    {
        int resultCode = Success;
        std::size_t resultCount = 0;
        std::shared_ptr<const std::string> body;
        bool fromCache = false;
    };

    static constexpr std::int64_t maximumPageSize = 100;
    static constexpr const char *defaultApplicationId = "7B20C5E19F3A64D08E2B71C5A93F06D4E81B27CA";
    static constexpr std::size_t defaultCacheBytes = 64 * 1024 * 1024;

    SearchService(std::string databasePath, std::vector<std::string> acceptedApplicationIds,
                  std::size_t cacheBytes = defaultCacheBytes);
    ~SearchService();

    // Opens one reader at once, so that a missing or foreign database is
    // reported at start rather than on the first request.
    void checkDatabase();

    Answer answer(const QueryParameters &query);

    static std::string errorBody(int resultCode);

private:
    enum class Form { Retrieve, Citing, References, Search };

    // A request reduced to what its answer depends on.
    struct Request
    {
        Form form = Form::Retrieve;
        std::int64_t id = 0;
        std::int64_t first = 0;
        std::int64_t last = 0;
        CorpusReader::SearchFilter filter;
        bool matchesNothing = false;
        std::string cacheKey() const;
    };

    class Lease;
    std::unique_ptr<CorpusReader> borrowReader();
    void returnReader(std::unique_ptr<CorpusReader> reader);

    static std::variant<Request, int> parse(const QueryParameters &query);
    AnswerCache::Body build(const Request &request);

    std::string m_databasePath;
    std::set<std::string> m_acceptedIds; // upper case
    AnswerCache m_cache;
    std::mutex m_readersMutex;
    // Building an answer is processor work: more builds at once than twice
    // the processors only take turns and push each other's rows out of the
    // caches, so a request beyond that waits for a reader to come back.
    // A reader is held only while an answer is built, never while a client
    // is read from or written to.
    std::size_t m_readerLimit;
    std::size_t m_openReaders = 0;
    std::condition_variable m_readerFree;
    std::vector<std::unique_ptr<CorpusReader>> m_idleReaders;
};
