/*
 * Turns a request into a finished JSON answer. answer() reduces it to a Lookup, asks the cache for
 * the Lookup's key and on a miss has build() borrow a reader, fetch one page and write its text.
 * The readers form a pool shared by the calling threads under m_readersMutex. The key must name
 * everything build() depends on: a new field in Lookup has to go into cacheKey() too, or different
 * requests would share an answer.
 */
#include "substitute/corpus/SearchService.h"

#include "substitute/AnswerJson.h"
#include "substitute/corpus/CorpusSchema.h"
#include "substitute/corpus/FullTextMatch.h"

#include <algorithm>
#include <cctype>
#include <sched.h>
#include <thread>

namespace
{
// The processors this process may run on.
std::size_t usableProcessors()
{
    // The affinity mask counts, not the machine's processors, so a process pinned to two gets 2.
    // If the mask cannot be read, hardware_concurrency stands in, raised to 1 because it may
    // return 0.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return std::size_t(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

// Holds one borrowed reader for a scope and gives it back however the scope is left, exceptions
// included. The service must outlive it.
class SearchService::Lease
{
public:
    explicit Lease(SearchService &service)
        : m_service(service)
        , m_reader(service.borrowReader())
    {
    }
    ~Lease() { m_service.returnReader(std::move(m_reader)); }
    Lease(const Lease &) = delete;
    Lease &operator=(const Lease &) = delete;
    CorpusReader &reader() { return *m_reader; }

private:
    SearchService &m_service;
    std::unique_ptr<CorpusReader> m_reader;
};

SearchService::SearchService(std::string databasePath, std::size_t cacheBytes)
    : m_databasePath(std::move(databasePath))
    , m_cache(cacheBytes)
    , m_readerLimit(2 * usableProcessors())
{
}

SearchService::~SearchService() = default;

// The reader opened here stays in the pool for a later request; a failure to open it leaves as an
// exception.
void SearchService::checkDatabase()
{
    auto reader = borrowReader();
    returnReader(std::move(reader));
}

// Hands out the idle reader returned last, or opens a new one while fewer than m_readerLimit
// exist; otherwise it waits for returnReader. m_openReaders counts idle and lent readers alike.
std::unique_ptr<CorpusReader> SearchService::borrowReader()
{
    {
        std::unique_lock lock(m_readersMutex);
        m_readerFree.wait(lock, [this] { return !m_idleReaders.empty() || m_openReaders < m_readerLimit; });
        if (!m_idleReaders.empty()) {
            auto reader = std::move(m_idleReaders.back());
            m_idleReaders.pop_back();
            return reader;
        }
        // The place is taken under the lock but the database opened outside it, so others can
        // borrow meanwhile and the limit still holds.
        ++m_openReaders;
    }
    try {
        return std::make_unique<CorpusReader>(m_databasePath);
    } catch (...) {
        // Gives the place back and wakes a waiter, which could otherwise go on waiting although a
        // reader may be opened again.
        std::lock_guard lock(m_readersMutex);
        --m_openReaders;
        m_readerFree.notify_one();
        throw;
    }
}

void SearchService::returnReader(std::unique_ptr<CorpusReader> reader)
{
    if (!reader)
        return;
    {
        std::lock_guard lock(m_readersMutex);
        m_idleReaders.push_back(std::move(reader));
    }
    m_readerFree.notify_one();
}

// Two threads that miss the same key at once both build its answer. Only finished answers are
// stored, so after Unavailable the next request tries the database again. The returned body shares
// ownership of the stored entry and stays valid even if the cache lets go of it.
SearchService::Answer SearchService::answer(const SearchRequest &request)
{
    Answer result;
    const auto lookup = lookupFor(request);
    if (!lookup) {
        result.resultCode = InvalidParameters;
        result.body = AnswerJson::errorAnswer(InvalidParameters);
        return result;
    }
    const std::string key = lookup->cacheKey();
    AnswerCache::Body stored = m_cache.find(key);
    result.fromCache = stored != nullptr;
    if (!stored) {
        try {
            stored = build(*lookup);
        } catch (const SqliteError &) {
            result.resultCode = Unavailable;
            result.body = AnswerJson::errorAnswer(Unavailable);
            return result;
        }
        m_cache.store(key, stored);
    }
    result.resultCount = stored->resultCount;
    // Shares the cached text without copying it.
    result.body = std::shared_ptr<const std::string>(stored, &stored->body);
    return result;
}

std::optional<SearchService::Lookup> SearchService::lookupFor(const SearchRequest &request)
{
    Lookup lookup;
    lookup.form = request.form;
    lookup.first = request.first;
    lookup.last = request.last;
    if (request.form != SearchRequest::Form::Search) {
        lookup.id = request.id;
        return lookup;
    }
    // A missing or negative year becomes 0, which does not count as a condition below.
    lookup.filter.yearFrom = std::max<std::int64_t>(request.yearFrom.value_or(0), 0);
    lookup.filter.yearTo = std::max<std::int64_t>(request.yearTo.value_or(0), 0);

    std::string match;
    bool tooManyWords = false;
    // The expressions of several texts are joined with AND, so a title and an author must both
    // match.
    const auto addText = [&](const std::optional<std::string> &text, std::string_view columns) {
        if (!text)
            return;
        const auto found = FullTextMatch::expression(columns, *text);
        if (found.outcome == FullTextMatch::Outcome::TooManyWords) {
            tooManyWords = true;
        } else if (found.outcome == FullTextMatch::Outcome::NoWord) {
            // Text without a single word cannot be met; leaving it out would
            // widen the search.
            lookup.matchesNothing = true;
        } else {
            if (!match.empty())
                match += " AND ";
            match += found.expression;
        }
    };
    addText(request.fullText, "title abstract keywords");
    addText(request.title, "title");
    addText(request.author, "authors");
    addText(request.journal, "venue");
    addText(request.conference, "venue");
    if (tooManyWords)
        return std::nullopt;
    const bool journal = request.journal.has_value();
    const bool conference = request.conference.has_value();
    if (journal && conference)
        lookup.matchesNothing = true; // a paper is in a journal or at a conference
    lookup.filter.venueKind = journal ? CorpusSchema::journalKind
                                      : conference ? CorpusSchema::conferenceKind : 0;
    if (!match.empty())
        lookup.filter.match = match;
    if (request.doi) {
        if (request.doi->empty())
            lookup.matchesNothing = true;
        else
            lookup.filter.doi = *request.doi;
    }
    // A search without any condition would list the whole corpus.
    if (!lookup.filter.match && !lookup.filter.doi && lookup.filter.yearFrom == 0 && lookup.filter.yearTo == 0)
        lookup.matchesNothing = true;
    return lookup;
}

// Searches that cannot match anything share one key per page, whatever they asked for: the form,
// then 1|10|none for results 1 to 10.
std::string SearchService::Lookup::cacheKey() const
{
    std::string key = std::to_string(int(form)) + '|' + std::to_string(first) + '|' + std::to_string(last);
    if (form != SearchRequest::Form::Search)
        return key + '|' + std::to_string(id);
    if (matchesNothing)
        return key + "|none";
    // The DOI goes in lower case (its case does not change the answer) and
    // with its length, so that no DOI can run into the match expression.
    std::string doi = filter.doi.value_or(std::string());
    for (char &c : doi)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // The match expression comes last, so it may hold any character, '|' included.
    return key + '|' + std::to_string(filter.yearFrom) + '|' + std::to_string(filter.yearTo) + '|'
           + std::to_string(filter.venueKind) + '|' + (filter.doi ? "doi" + std::to_string(doi.size()) + ':' + doi : std::string()) + '|'
           + filter.match.value_or(std::string());
}

AnswerCache::Body SearchService::build(const Lookup &lookup)
{
    // The page's texts are in the reader's buffer: it stays borrowed until
    // they are in the answer.
    std::optional<Lease> lease;
    CorpusReader::Page page;
    using Form = SearchRequest::Form;
    // A search that cannot match borrows no reader, so it never waits for one, and its page keeps
    // the default values.
    if (!(lookup.form == Form::Search && lookup.matchesNothing)) {
        CorpusReader &reader = lease.emplace(*this).reader();
        switch (lookup.form) {
        case Form::Retrieve:
            page = reader.retrieve(lookup.id);
            // The one paper is result 1, so a page that starts later is empty; totalItems stays as
            // the reader gave it.
            if (lookup.first > 1) {
                page.results = {};
                page.count = 0;
            }
            break;
        case Form::Citing:
            page = reader.citingPapers(lookup.id, lookup.first, lookup.last);
            break;
        case Form::References:
            page = reader.references(lookup.id, lookup.first, lookup.last);
            break;
        case Form::Search:
            page = reader.search(lookup.filter, lookup.first, lookup.last);
            break;
        }
    }
    auto stored = std::make_shared<AnswerCache::Stored>();
    stored->resultCount = page.count;
    stored->body = AnswerJson::publicationPage(lookup.first, page.count, page.totalItems, page.results);
    return stored;
}
