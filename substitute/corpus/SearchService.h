#pragma once

#include "substitute/AnswerSource.h"
#include "substitute/corpus/AnswerCache.h"
#include "substitute/corpus/CorpusReader.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Answers the four request forms of the retired academic search service from
// the corpus database: retrieving a publication, searching, and the citing
// papers and references of a publication. Thread-safe: every call borrows a
// reader (connection) of its own, at most twice as many at once as there are
// processors; finished answers are kept in a cache.
class SearchService : public AnswerSource
{
public:
    static constexpr std::size_t defaultCacheBytes = 64 * 1024 * 1024;

    explicit SearchService(std::string databasePath, std::size_t cacheBytes = defaultCacheBytes);
    ~SearchService() override;

    // Opens one reader at once, so that a missing or foreign database is
    // reported at start rather than on the first request.
    void checkDatabase();

    Answer answer(const SearchRequest &request) override;

private:
    // A request reduced to what its answer from the corpus depends on.
    struct Lookup
    {
        SearchRequest::Form form = SearchRequest::Form::Retrieve;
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

    // None for a search with more words than the index is asked for
    // (answered with InvalidParameters).
    static std::optional<Lookup> lookupFor(const SearchRequest &request);
    AnswerCache::Body build(const Lookup &lookup);

    std::string m_databasePath;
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
