/*
 * Answers a query string with a JSON text. answer() checks the application id, lets parse() make a
 * Request or an error code, and looks the request up in the cache; on a miss build() reads the
 * corpus and the result is stored. Readers come from a pool shared by the calling threads:
 * borrowReader hands out an idle one, opens another up to a limit, or waits, and Lease brings it
 * back. The mutex guards the idle list and the count of open readers, not the reading itself.
 */
#include "substitute/SearchService.h"

#include "substitute/AnswerJson.h"
#include "substitute/CorpusSchema.h"
#include "substitute/FullTextMatch.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <sched.h>
#include <thread>

namespace
{
using Json = AnswerJson::Json;

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

bool equalsIgnoringCase(const std::optional<std::string> &value, std::string_view expected)
{
    return value && QueryParameters::keysEqual(*value, expected);
}

// A decimal integer and nothing else: no blanks, no "+", no overflow.
std::optional<std::int64_t> integerValue(const std::optional<std::string> &text)
{
    if (!text || text->empty())
        return std::nullopt;
    std::int64_t value = 0;
    const char *begin = text->data();
    const char *end = begin + text->size();
    // from_chars takes a minus sign, so "-5" is a number; "12a" stops early and ptr != end rejects
    // it.
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

bool hasText(const std::optional<std::string> &value)
{
    return value && value->find_first_not_of(" \t\r\n") != std::string::npos;
}

// The processors this process may run on.
std::size_t usableProcessors()
{
    // A process pinned to 2 of 16 processors gets 2 here. The fallback below may report 0, hence
    // its floor of 1.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return std::size_t(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

const char *const searchKeys[] = {"FullTextQuery", "TitleQuery", "AuthorQuery", "JournalQuery",
                                  "ConferenceQuery", "YearStart", "YearEnd"};

// The answers for the error codes never change.
std::shared_ptr<const std::string> errorAnswer(int resultCode)
{
    // Built once, on the first error, and shared from then on. The index is the code itself, so a
    // further code needs an entry and a wider clamp.
    static const std::shared_ptr<const std::string> answers[] = {
        std::make_shared<const std::string>(SearchService::errorBody(0)),
        std::make_shared<const std::string>(SearchService::errorBody(1)),
        std::make_shared<const std::string>(SearchService::errorBody(2)),
        std::make_shared<const std::string>(SearchService::errorBody(3)),
        std::make_shared<const std::string>(SearchService::errorBody(4))};
    return answers[std::clamp(resultCode, 0, 4)];
}
} // namespace

// Holds a borrowed reader for a scope and gives it back on leaving, exceptions included. A reader
// not given back would keep its place under the limit, and enough of them would leave borrowReader
// waiting forever.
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

// The limit is twice the usable processors: 8 readers on 4. None is opened here, so a bad path
// shows only at the first borrow.
SearchService::SearchService(std::string databasePath, std::vector<std::string> acceptedApplicationIds,
                             std::size_t cacheBytes)
    : m_databasePath(std::move(databasePath))
    , m_cache(cacheBytes)
    , m_readerLimit(2 * usableProcessors())
{
    for (auto &id : acceptedApplicationIds)
        m_acceptedIds.insert(upper(id));
}

SearchService::~SearchService() = default;

// Lets through what opening a reader throws. The reader stays in the pool for the next request; if
// one is idle already, nothing is opened.
void SearchService::checkDatabase()
{
    auto reader = borrowReader();
    returnReader(std::move(reader));
}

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
        // The place is taken before the lock is let go; otherwise two threads could both see room
        // for one more and pass the limit. Opening happens outside the lock, so others can borrow
        // and return meanwhile.
        ++m_openReaders;
    }
    try {
        return std::make_unique<CorpusReader>(m_databasePath);
    } catch (...) {
        // A failed opening gives its place back and wakes a waiter, which may then try itself.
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
        // m_openReaders stays as it is: it counts idle and lent readers alike.
        std::lock_guard lock(m_readersMutex);
        m_idleReaders.push_back(std::move(reader));
    }
    m_readerFree.notify_one();
}

std::string SearchService::errorBody(int resultCode)
{
    return AnswerJson::compact(AnswerJson::envelope(resultCode, nullptr));
}

SearchService::Answer SearchService::answer(const QueryParameters &query)
{
    Answer result;
    const auto appId = query.value("AppId");
    if (!appId || !m_acceptedIds.count(upper(*appId))) {
        result.resultCode = NoAccess;
        result.body = errorAnswer(NoAccess);
        return result;
    }
    const auto parsed = parse(query);
    if (const int *code = std::get_if<int>(&parsed)) {
        result.resultCode = *code;
        result.body = errorAnswer(*code);
        return result;
    }
    const Request &request = std::get<Request>(parsed);
    const std::string key = request.cacheKey();
    AnswerCache::Body stored = m_cache.find(key);
    result.fromCache = stored != nullptr;
    if (!stored) {
        try {
            // No lock is held here from the lookup to the store, so two threads missing the same
            // key may both build it.
            stored = build(request);
        } catch (const SqliteError &) {
            // Returned without storing, so the next such request tries the database again.
            result.resultCode = Unavailable;
            result.body = errorAnswer(Unavailable);
            return result;
        }
        m_cache.store(key, stored);
    }
    result.resultCount = stored->resultCount;
    // Shares the cached text without copying it.
    result.body = std::shared_ptr<const std::string>(stored, &stored->body);
    return result;
}

std::variant<SearchService::Request, int> SearchService::parse(const QueryParameters &query)
{
    Request request;
    const auto referenceType = query.value("ReferenceType");
    const auto publicationId = query.value("PublicationID");
    const auto resultObjects = query.value("ResultObjects");
    const auto orderBy = query.value("OrderBy");
    const bool asksForPublications = !resultObjects || equalsIgnoringCase(resultObjects, "Publication");
    const bool hasSearchKey = std::any_of(std::begin(searchKeys), std::end(searchKeys),
                                          [&](const char *k) { return query.contains(k); });

    // ReferenceType outranks PublicationID, which outranks the search keys: with PublicationID and
    // TitleQuery the title is ignored. An empty ReferenceType still counts as given and is not
    // supported.
    if (referenceType) {
        if (equalsIgnoringCase(referenceType, "Citation"))
            request.form = Form::Citing;
        else if (equalsIgnoringCase(referenceType, "Reference"))
            request.form = Form::References;
        else
            return NotSupported;
        if (!asksForPublications || (orderBy && !equalsIgnoringCase(orderBy, "CitationCount")))
            return NotSupported;
    } else if (publicationId) {
        request.form = Form::Retrieve;
    } else if (hasSearchKey) {
        request.form = Form::Search;
    } else {
        return NotSupported;
    }
    if (!asksForPublications)
        return NotSupported;

    const auto start = integerValue(query.value("StartIdx"));
    const auto end = integerValue(query.value("EndIdx"));
    // The order matters: with start at least 1 and end no smaller, the subtraction cannot
    // overflow. Both ends count, so 1 to 10 is 10 entries.
    if (!start || !end || *start < 1 || *end < *start || *end - *start + 1 > maximumPageSize)
        return InvalidParameters;
    request.first = *start;
    request.last = *end;

    if (request.form != Form::Search) {
        const auto id = integerValue(publicationId);
        if (!id)
            return InvalidParameters;
        request.id = *id;
        return request;
    }

    // A key given blank is treated as not given, though it did make the query a search.
    const auto presentValue = [&](const char *key) {
        auto v = query.value(key);
        return hasText(v) ? v : std::nullopt;
    };
    const auto yearFrom = presentValue("YearStart");
    const auto yearTo = presentValue("YearEnd");
    const auto from = integerValue(yearFrom);
    const auto to = integerValue(yearTo);
    // Tells a malformed year from a missing one: "abc" or " 1999" is an error, a blank value is no
    // bound.
    if ((yearFrom && !from) || (yearTo && !to))
        return InvalidParameters;
    request.filter.yearFrom = std::max<std::int64_t>(from.value_or(0), 0);
    request.filter.yearTo = std::max<std::int64_t>(to.value_or(0), 0);

    std::string match;
    bool tooManyWords = false;
    const auto addText = [&](const char *key, std::string_view columns) {
        const auto text = presentValue(key);
        if (!text)
            return;
        const auto found = FullTextMatch::expression(columns, *text);
        if (found.outcome == FullTextMatch::Outcome::TooManyWords) {
            // The lambda cannot return from parse(), so this is noted and checked after the last
            // key.
            tooManyWords = true;
        } else if (found.outcome == FullTextMatch::Outcome::NoWord) {
            // Text without a single word cannot be met; leaving it out would
            // widen the search.
            request.matchesNothing = true;
        } else {
            if (!match.empty())
                match += " AND ";
            match += found.expression;
        }
    };
    addText("FullTextQuery", "title abstract keywords");
    addText("TitleQuery", "title");
    addText("AuthorQuery", "authors");
    addText("JournalQuery", "venue");
    addText("ConferenceQuery", "venue");
    if (tooManyWords)
        return InvalidParameters;
    const bool journal = presentValue("JournalQuery").has_value();
    const bool conference = presentValue("ConferenceQuery").has_value();
    if (journal && conference)
        request.matchesNothing = true; // a paper is in a journal or at a conference
    // Both queries look in the venue column, so the kind is what keeps a JournalQuery from finding
    // conferences.
    request.filter.venueKind = journal ? CorpusSchema::journalKind
                                       : conference ? CorpusSchema::conferenceKind : 0;
    if (!match.empty())
        request.filter.match = match;
    // A search without any condition would list the whole corpus.
    if (!request.filter.match && request.filter.yearFrom == 0 && request.filter.yearTo == 0)
        request.matchesNothing = true;
    return request;
}

// Must name everything build() depends on, or different requests would share an answer. The match
// text goes last because it alone has free form; numbers stand before it, so a '|' inside it
// cannot be taken for a separator.
std::string SearchService::Request::cacheKey() const
{
    std::string key = std::to_string(int(form)) + '|' + std::to_string(first) + '|' + std::to_string(last);
    if (form != Form::Search)
        return key + '|' + std::to_string(id);
    if (matchesNothing)
        return key + "|none";
    return key + '|' + std::to_string(filter.yearFrom) + '|' + std::to_string(filter.yearTo) + '|'
           + std::to_string(filter.venueKind) + '|' + filter.match.value_or(std::string());
}

AnswerCache::Body SearchService::build(const Request &request)
{
    // The page's texts are in the reader's buffer: it stays borrowed until
    // they are in the answer.
    std::optional<Lease> lease;
    CorpusReader::Page page;
    // A search known to find nothing borrows no reader, so it neither waits nor touches the
    // database; page keeps its defaults.
    if (!(request.form == Form::Search && request.matchesNothing)) {
        CorpusReader &reader = lease.emplace(*this).reader();
        switch (request.form) {
        case Form::Retrieve:
            page = reader.retrieve(request.id);
            // A publication by id fills one place, so a page starting past 1 is empty; totalItems
            // stays as the reader gave it.
            if (request.first > 1) {
                page.results = {};
                page.count = 0;
            }
            break;
        case Form::Citing:
            page = reader.citingPapers(request.id, request.first, request.last);
            break;
        case Form::References:
            page = reader.references(request.id, request.first, request.last);
            break;
        case Form::Search:
            page = reader.search(request.filter, request.first, request.last);
            break;
        }
    }
    auto stored = std::make_shared<AnswerCache::Stored>();
    stored->resultCount = page.count;
    Json publication = Json::object();
    publication["__type"] = "PublicationResponse:http://research.microsoft.com";
    // First 11 with 3 results ends at 13; an empty page ends one before its start, at 10.
    publication["EndIdx"] = request.first + std::int64_t(page.count) - 1;
    publication["Result"] = Json::array(); // the stored Publication texts go here
    publication["StartIdx"] = request.first;
    publication["TotalItem"] = page.totalItems;
    stored->body = AnswerJson::withResults(AnswerJson::envelope(Success, std::move(publication)), page.results);
    return stored;
}
