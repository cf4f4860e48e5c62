#pragma once

#include "substitute/AnswerSource.h"
#include "substitute/SearchRequest.h"
#include "substitute/openalex/BridgeCache.h"
#include "substitute/openalex/OpenAlexClient.h"
#include "substitute/openalex/RequestPacer.h"
#include "substitute/openalex/UpstreamBudget.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

// Answers the desktop program's requests from OpenAlex, through a cache that
// keeps every work and every list page it has fetched, so that a chain grown
// once grows again without any network. Retrieving a work is OpenAlex's free
// single-work call; citing works are the list filter cites:W, references
// cited_by:W, both ordered by citation count; searches become filters and
// OpenAlex's search. Thread-safe: the HTTP front end calls it from many
// threads at once; requests for the same page wait for one upstream call.
//
// Refresh policy: an entry younger than refreshAfter is answered from the
// cache; an older one is fetched again when OpenAlex can be asked, and still
// answered from the cache when it cannot (offline, budget stop, failure).
//
// Prefetch: a retrieve starts fetching the work's reference pages and its
// first five citing pages (the 500 the desktop offers as a limit) in the
// background, within the pacing and the budget; asking for the sixth citing
// page starts the rest. A prefetched page nobody asked for cost one list call
// and is logged as such.
class OpenAlexSource : public AnswerSource
{
public:
    using LogSink = std::function<void(const std::string &line)>;

    struct Options
    {
        OpenAlexClient::Options client;
        std::string cachePath;
        bool offline = false;
        bool prefetch = true;
        // Calls per second; unset: below the cap OpenAlex sets for the budget.
        std::optional<int> perSecond;
        std::int64_t refreshAfterSeconds = 30 * 24 * 3600;
        std::size_t prefetchThreads = 8;
    };

    OpenAlexSource(Options options, LogSink log);
    ~OpenAlexSource();
    OpenAlexSource(const OpenAlexSource &) = delete;
    OpenAlexSource &operator=(const OpenAlexSource &) = delete;

    Answer answer(const SearchRequest &request) override;

    // Calls made to OpenAlex so far.
    std::int64_t upstreamCalls() const { return m_calls.load(); }
    // Waits until no prefetch is queued or running.
    void waitForPrefetches();

    static constexpr std::int64_t kPagingWall = 10000;
    static constexpr std::int64_t kBlock = 100;
    static constexpr std::int64_t kPrefetchCitingPages = 5;

private:
    // An OpenAlex list without its paging.
    struct ListQuery
    {
        enum class Kind { Works, Sources };
        Kind kind = Kind::Works;
        std::string filter;
        std::string search;
        std::string sort;
        int cost = UpstreamBudget::kListCost;
        std::string base() const;
        std::string pageKey(std::int64_t perPage, std::int64_t page) const;
    };

    // One page: the ids on it (W numbers, or S numbers of sources) and the total.
    struct Page
    {
        std::int64_t total = 0;
        std::vector<std::int64_t> ids;
        bool fromCache = false;
    };
    using Outcome = std::variant<Page, int>; // or a ResultCode
    enum class Purpose { Asked, Prefetch };

    Answer answerRequest(const SearchRequest &request);
    Outcome retrieve(std::int64_t id);
    Outcome lookUpDoi(const std::string &doi);
    Outcome lookUpWork(const std::string &path, const std::string &key, std::int64_t askedId);
    Outcome listRange(const ListQuery &query, std::int64_t first, std::int64_t last);
    Outcome fetchPage(const ListQuery &query, std::int64_t perPage, std::int64_t page, Purpose purpose);
    // The list stored under key when it is fresh or OpenAlex may not be
    // asked; else what fetch gets (one call for all who ask at once), and
    // the stale list when OpenAlex could not answer.
    Outcome listThroughCache(const std::string &key, const std::function<Outcome()> &fetch);
    Outcome fetchPageUpstream(const ListQuery &query, std::int64_t perPage, std::int64_t page,
                              const std::string &key);
    Outcome fetchDeepPage(const ListQuery &query, std::int64_t page, const std::string &key);
    Outcome storeListAnswer(const ListQuery &query, const std::string &key, const OpenAlexClient::Reply &reply,
                            std::optional<std::string> *nextCursor);
    std::variant<ListQuery, Page, int> searchQuery(const SearchRequest &request);
    std::optional<std::int64_t> knownMerge(std::int64_t id);
    ListQuery linkQuery(SearchRequest::Form form, std::int64_t id) const;

    OpenAlexClient::Reply call(const std::string &target);
    bool fresh(std::int64_t fetchedAt) const;
    static int resultCodeOf(const OpenAlexClient::Reply &reply);
    Outcome singleFlight(const std::string &key, const std::function<Outcome()> &fetch);

    void prefetchLinks(std::int64_t id);
    void prefetchRestOfCiting(std::int64_t id);
    void schedulePrefetch(const ListQuery &query, std::int64_t page);
    void noteAsked(const std::string &key);
    void logUnusedPrefetches();
    void runPrefetches();

    Answer answerOf(const Page &page, std::int64_t first);
    void log(const std::string &line);

    Options m_options;
    LogSink m_log;
    OpenAlexClient m_client;
    BridgeCache m_cache;
    RequestPacer m_pacer;
    UpstreamBudget m_budget;
    std::atomic<std::int64_t> m_calls{0};

    std::mutex m_flightsMutex;
    std::map<std::string, std::shared_future<Outcome>> m_flights;

    std::mutex m_prefetchMutex;
    std::condition_variable m_prefetchChanged;
    std::deque<std::function<void()>> m_prefetchQueue;
    std::size_t m_prefetchesRunning = 0;
    std::set<std::string> m_prefetchedUnasked;
    std::set<std::int64_t> m_prefetchedWorks;
    bool m_stopping = false;
    std::vector<std::thread> m_prefetchThreads;
};
