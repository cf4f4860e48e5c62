/*
 * Answers retrieve, citation, reference and search requests from the cache, and asks OpenAlex when
 * an entry is missing or too old. answerRequest turns a request into a work lookup or a list
 * query; listRange cuts the wanted positions out of whole pages, and each page passes through the
 * cache, then through singleFlight, and then through call, which paces and logs the request.
 * Results travel as an Outcome, either a Page of work numbers or a result code, and answerOf reads
 * the texts for those numbers back from the cache. Worker threads fetch likely next pages along
 * the same path. The prefetch mutex and the flights mutex are never held together.
 */
#include "substitute/openalex/OpenAlexSource.h"

#include "substitute/AnswerJson.h"
#include "substitute/DoiText.h"
#include "substitute/openalex/WorkMapper.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace
{
// Only the members the mapping reads, to keep answers small.
constexpr const char *kWorkFields = "id,doi,title,display_name,publication_year,type,authorships,"
                                    "primary_location,best_oa_location,open_access,cited_by_count,"
                                    "referenced_works_count,keywords,abstract_inverted_index";
// Sources a journal or conference name is looked up among.
constexpr std::int64_t kSourcesPerName = 25;

// Added only to the address that is sent, never to the cache key, so the list of fields is no part
// of an entry's name. "/works/W5" gets "?select=", a target that already has a query gets
// "&select=".
std::string withSelect(const std::string &target, const char *fields)
{
    return target + (target.find('?') == std::string::npos ? "?" : "&") + "select=" + fields;
}

// Free text as an OpenAlex filter value: ",", "|" and ":" would end it or
// split it, so they become blanks; runs of blanks become one.
std::string filterText(std::string_view text)
{
    std::string out;
    // Starting as if after a blank drops leading blanks: "a:b, c " becomes "a b c", and text of
    // separators alone becomes empty, which callers take as a condition that cannot be met.
    bool blank = true;
    for (char c : text) {
        if (c == ',' || c == '|' || c == ':' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!blank)
                out.push_back(' ');
            blank = true;
        } else {
            out.push_back(c);
            blank = false;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// Rounds up: were a block 100 works, 200 works would make (200 + 99) / 100 = 2 pages and 201 works
// 3.
std::int64_t pagesFor(std::int64_t count)
{
    return count <= 0 ? 0 : (count + OpenAlexSource::kBlock - 1) / OpenAlexSource::kBlock;
}
} // namespace

// The result is part of the address and also the name under which pages and cursors are cached.
// Changing the order of the parts or their encoding would leave the stored entries unreachable.
// Parts without a value are left out, as in "/works?filter=cites:W5&sort=cited_by_count:desc".
std::string OpenAlexSource::ListQuery::base() const
{
    std::string query;
    const auto add = [&](const char *name, const std::string &value) {
        if (value.empty())
            return;
        query += query.empty() ? "?" : "&";
        query += name;
        query += '=';
        query += value;
    };
    // The three kept characters are the filter's own syntax. Those in a user's text were already
    // made blanks by filterText.
    add("filter", OpenAlexClient::encode(filter, ":,|"));
    add("search", OpenAlexClient::encode(search));
    add("sort", OpenAlexClient::encode(sort, ":"));
    return (kind == Kind::Works ? "/works" : "/sources") + query;
}

// The page size is part of the key, so the same works fetched with another size are a separate
// entry.
std::string OpenAlexSource::ListQuery::pageKey(std::int64_t perPage, std::int64_t page) const
{
    const std::string start = base();
    return start + (start.find('?') == std::string::npos ? "?" : "&") + "per_page=" + std::to_string(perPage)
           + "&page=" + std::to_string(page);
}

// The first rate is nine tenths of the cap for an assumed daily limit, which depends on there
// being a key; call corrects it once an answer names the real limit. A rate set in the options
// replaces both. m_options has taken over the contents of the parameter, so the other members must
// be built from m_options.
OpenAlexSource::OpenAlexSource(Options options, LogSink log)
    : m_options(std::move(options))
    , m_log(std::move(log))
    , m_client(m_options.client)
    , m_cache(m_options.cachePath)
    , m_pacer(m_options.perSecond.value_or(
          UpstreamBudget::capForDailyLimit(m_client.hasKey() ? 10000 : 1000) * 9 / 10))
{
    if (m_options.prefetch && !m_options.offline) {
        // With no thread at all nothing would empty the queue, and waitForPrefetches would wait
        // until shutdown.
        for (std::size_t i = 0; i < std::max<std::size_t>(1, m_options.prefetchThreads); ++i)
            m_prefetchThreads.emplace_back([this] { runPrefetches(); });
    }
}

// The flag is set under the lock so that no worker can miss it between testing its condition and
// going to sleep. Tasks still queued are dropped, but one already running is waited for, because
// it uses this object. The last log comes after the joins, when no worker can add to the set any
// more.
OpenAlexSource::~OpenAlexSource()
{
    {
        std::lock_guard lock(m_prefetchMutex);
        m_stopping = true;
        m_prefetchQueue.clear();
    }
    m_prefetchChanged.notify_all();
    for (std::thread &thread : m_prefetchThreads)
        thread.join();
    logUnusedPrefetches();
}

void OpenAlexSource::log(const std::string &line)
{
    if (m_log)
        m_log(line);
}

// An exception thrown while answering ends here as an Unavailable answer, so that one bad request
// does not reach the caller as an exception.
AnswerSource::Answer OpenAlexSource::answer(const SearchRequest &request)
{
    try {
        return answerRequest(request);
    } catch (const std::exception &e) {
        log(std::string("openalex: answer failed: ") + e.what());
    }
    Answer answer;
    answer.resultCode = Unavailable;
    answer.body = AnswerJson::errorAnswer(Unavailable);
    return answer;
}

AnswerSource::Answer OpenAlexSource::answerRequest(const SearchRequest &request)
{
    Outcome outcome = Unavailable;
    switch (request.form) {
    case SearchRequest::Form::Retrieve:
        outcome = retrieve(request.id);
        if (Page *page = std::get_if<Page>(&outcome)) {
            // The id comes from the outcome and not from the request, so after a merge the links
            // of the surviving work are fetched.
            if (!page->ids.empty() && request.first == 1)
                prefetchLinks(page->ids.front());
            if (request.first > 1)
                page->ids.clear();
        }
        break;
    case SearchRequest::Form::Citing:
    case SearchRequest::Form::References: {
        // Links are listed and cached under the surviving work's number, so an old number and the
        // new one share their pages.
        const std::int64_t id = knownMerge(request.id).value_or(request.id);
        // Asking for the sixth citing page means no limit: the rest go along with it.
        if (request.form == SearchRequest::Form::Citing && request.first == kPrefetchCitingPages * kBlock + 1)
            prefetchRestOfCiting(id);
        // Prefetches queued just above can already run beside this call. Those for references are
        // queued after it, so the page asked for goes first.
        outcome = listRange(linkQuery(request.form, id), request.first, request.last);
        if (std::holds_alternative<Page>(outcome) && request.form == SearchRequest::Form::References
            && request.first == 1)
            prefetchLinks(id);
        break;
    }
    case SearchRequest::Form::Search: {
        // Three results are possible: a code, a finished page (a DOI lookup, or conditions nothing
        // can meet), or a query still to be listed.
        auto query = searchQuery(request);
        if (const int *code = std::get_if<int>(&query))
            outcome = *code;
        else if (Page *page = std::get_if<Page>(&query))
            outcome = *page;
        else
            outcome = listRange(std::get<ListQuery>(query), request.first, request.last);
        if (Page *page = std::get_if<Page>(&outcome); page && !std::holds_alternative<ListQuery>(query)
                                                      && request.first > 1)
            page->ids.clear(); // a DOI names one work
        break;
    }
    }
    if (const int *code = std::get_if<int>(&outcome)) {
        AnswerSource::Answer answer;
        answer.resultCode = *code;
        answer.body = AnswerJson::errorAnswer(*code);
        return answer;
    }
    return answerOf(std::get<Page>(outcome), request.first);
}

AnswerSource::Answer OpenAlexSource::answerOf(const Page &page, std::int64_t first)
{
    AnswerSource::Answer answer;
    const auto texts = m_cache.publications(page.ids);
    if (!texts) {
        // The works of a page are stored with it; one gone means a damaged cache.
        answer.resultCode = Unavailable;
        answer.body = AnswerJson::errorAnswer(answer.resultCode);
        return answer;
    }
    // Each text is a finished JSON object, so the page is made by joining them with commas,
    // without parsing them again.
    std::string joined;
    for (const std::string &text : *texts) {
        if (!joined.empty())
            joined.push_back(',');
        joined.append(text);
    }
    answer.resultCode = Success;
    answer.resultCount = page.ids.size();
    answer.fromCache = page.fromCache;
    answer.body = std::make_shared<const std::string>(
        AnswerJson::publicationPage(first, page.ids.size(), page.total, joined));
    return answer;
}

// The limit itself is already too old: with 3600, an entry of 3599 seconds is fresh and one of
// 3600 is not.
bool OpenAlexSource::fresh(std::int64_t fetchedAt) const
{
    return BridgeCache::now() - fetchedAt < m_options.refreshAfterSeconds;
}

// Gives the last work of the chain, or nothing when the work is not known to be merged, so callers
// fall back to the number they have. With 5 into 7 and 7 into 9 stored, 5 gives 9 and 9 gives
// nothing.
std::optional<std::int64_t> OpenAlexSource::knownMerge(std::int64_t id)
{
    std::optional<std::int64_t> into;
    // A chain of merges ends; a loop in a damaged cache must not hang.
    for (int hop = 0; hop < 8; ++hop) {
        const auto next = m_cache.mergedInto(into.value_or(id));
        if (!next || *next == into.value_or(id))
            break;
        into = next;
    }
    return into;
}

// "cites:W5" lists the works that cite W5, and "cited_by:W5" those that W5 itself cites. Requests
// and prefetches both build their queries here; otherwise their keys would differ and a prefetched
// page would not be found.
OpenAlexSource::ListQuery OpenAlexSource::linkQuery(SearchRequest::Form form, std::int64_t id) const
{
    ListQuery query;
    query.filter = (form == SearchRequest::Form::Citing ? "cites:W" : "cited_by:W") + std::to_string(id);
    query.sort = "cited_by_count:desc";
    return query;
}

// The failure is tested first, because the status means nothing when the exchange broke off. A 404
// falls under Unavailable here; lookUpWork deals with it before asking for a code.
int OpenAlexSource::resultCodeOf(const OpenAlexClient::Reply &reply)
{
    if (reply.failure != OpenAlexClient::Reply::Failure::None)
        return Unavailable;
    switch (reply.status) {
    case 200:
        return Success;
    case 400:
        return InvalidParameters;
    case 401:
    case 403:
        return NoAccess;
    default:
        return Unavailable; // 429, 5xx and anything unforeseen
    }
}

// Every request to OpenAlex goes through here, so pacing, counting and the budget see them all.
// The slot is held only for the exchange itself and is free again before the logging.
OpenAlexClient::Reply OpenAlexSource::call(const std::string &target)
{
    OpenAlexClient::Reply reply;
    {
        RequestPacer::Slot slot(m_pacer);
        reply = m_client.get(target);
    }
    ++m_calls;
    m_budget.note(reply);
    // A fixed rate from the options is left alone; otherwise the pace follows the daily limit that
    // the answer reports.
    if (!m_options.perSecond) {
        if (const auto limit = reply.integerHeader("x-ratelimit-limit"))
            m_pacer.setRate(UpstreamBudget::capForDailyLimit(*limit) * 9 / 10);
    }
    const std::string outcome = reply.failure == OpenAlexClient::Reply::Failure::None
                                    ? std::to_string(reply.status)
                                    : reply.failure == OpenAlexClient::Reply::Failure::TooLarge
                                          ? "refused: answer over the size limit"
                                          : "failed: " + reply.failureText;
    log("openalex GET " + target + " -> " + outcome + "; " + m_budget.describe());
    return reply;
}

// Lets one thread fetch a key while others that want the same key wait for its outcome. The first
// to arrive puts a future in the map and runs fetch; later ones find that future, so ten threads
// asking for one page make one fetch.
OpenAlexSource::Outcome OpenAlexSource::singleFlight(const std::string &key, const std::function<Outcome()> &fetch)
{
    std::promise<Outcome> promise;
    std::shared_future<Outcome> future;
    {
        std::lock_guard lock(m_flightsMutex);
        const auto it = m_flights.find(key);
        if (it != m_flights.end()) {
            future = it->second;
        } else {
            m_flights.emplace(key, promise.get_future().share());
        }
    }
    // Only a caller that found a flight has a valid future. It waits without the lock, so flights
    // for other keys can start and end meanwhile.
    if (future.valid()) {
        Outcome joined = future.get();
        if (Page *page = std::get_if<Page>(&joined))
            page->fromCache = true; // someone else's call
        return joined;
    }
    // The outcome is Unavailable beforehand, so that after an exception in fetch the waiting
    // threads still get a value and the key still leaves the map.
    Outcome outcome = Unavailable;
    try {
        outcome = fetch();
    } catch (const std::exception &e) {
        log(std::string("openalex: ") + e.what());
    }
    // The value is set before the key is removed, so a caller arriving in between gets the
    // finished outcome at once.
    promise.set_value(outcome);
    std::lock_guard lock(m_flightsMutex);
    m_flights.erase(key);
    return outcome;
}

// Tries the stored work first, then the stored outcome of an earlier lookup, and then OpenAlex. An
// entry past its age still answers when asking is not possible or turns out to fail.
OpenAlexSource::Outcome OpenAlexSource::retrieve(std::int64_t askedId)
{
    const std::int64_t id = knownMerge(askedId).value_or(askedId);
    const std::string key = "/works/W" + std::to_string(id);
    const bool mayNotAsk = m_options.offline || m_budget.stopped();
    const auto cached = m_cache.work(id);
    if (cached && (fresh(cached->fetchedAt) || mayNotAsk))
        return Page{1, {id}, true};
    // A lookup that ended in 404 was stored as an empty list, so a number that does not exist is
    // not asked for again until that entry grows old.
    const auto gone = m_cache.list(key);
    if (!cached && gone && (fresh(gone->fetchedAt) || mayNotAsk))
        return Page{gone->total, gone->ids, true};
    if (m_options.offline)
        return Unavailable;
    Outcome outcome = singleFlight(key, [&] { return lookUpWork(key, key, id); });
    // Only Unavailable falls back to the old entry. Other codes, such as NoAccess, reach the
    // caller even when a copy is there.
    if (cached && std::holds_alternative<int>(outcome) && std::get<int>(outcome) == Unavailable) {
        log("openalex: answering W" + std::to_string(id) + " from the cache, OpenAlex could not be asked");
        return Page{1, {id}, true};
    }
    return outcome;
}

// The cache key holds the DOI as it is, the address holds it encoded with its slash kept: "10.1/a
// b" is sent as "10.1/a%20b". The 0 says that no work number was asked for, so no merge is
// recorded.
OpenAlexSource::Outcome OpenAlexSource::lookUpDoi(const std::string &doi)
{
    const std::string key = "/works/doi:" + doi;
    const std::string path = "/works/doi:" + OpenAlexClient::encode(doi, "/");
    return listThroughCache(key, [&] { return lookUpWork(path, key, 0); });
}

// Follows redirects by hand, since the client does not, and stores the result under the key first
// asked for, however many hops it took.
OpenAlexSource::Outcome OpenAlexSource::lookUpWork(const std::string &path, const std::string &key,
                                                   std::int64_t askedId)
{
    std::string target = path;
    // At most four calls: the first and up to three redirects followed. Each costs a request, so
    // the budget is tested each time round.
    for (int hop = 0; hop < 4; ++hop) {
        if (!m_budget.allows(UpstreamBudget::kSingleWorkCost))
            return Unavailable;
        const OpenAlexClient::Reply reply = call(withSelect(target, kWorkFields));
        if (reply.failure == OpenAlexClient::Reply::Failure::None) {
            if (reply.status == 404) {
                // Storing the empty list is what lets retrieve and lookUpDoi answer the next
                // request for this key without a call.
                m_cache.storeList(key, {0, {}, BridgeCache::now()}, {});
                return Page{0, {}, false};
            }
            if (reply.status == 301 || reply.status == 302 || reply.status == 303 || reply.status == 307
                || reply.status == 308) {
                // A merged work, or a DOI, points at the work that answers for it.
                std::string location = reply.header("location").value_or(std::string());
                location = location.substr(0, location.find('?'));
                const auto into = WorkMapper::idNumber(location, 'W');
                if (!into) {
                    log("openalex: a redirect to " + location + " names no work");
                    return Unavailable;
                }
                target = "/works/W" + std::to_string(*into);
                continue;
            }
        }
        if (const int code = resultCodeOf(reply); code != Success)
            return code;
        // With exceptions turned off, broken JSON gives a discarded value and not a throw.
        const nlohmann::json work = nlohmann::json::parse(reply.body, nullptr, false);
        const auto mapped = WorkMapper::map(work);
        if (!mapped) {
            log("openalex: the answer to " + target + " is no work");
            return Unavailable;
        }
        const std::int64_t now = BridgeCache::now();
        const BridgeCache::StoredWork stored{
            mapped->id,
            {AnswerJson::compact(mapped->publication), mapped->citationCount, mapped->referenceCount, now}};
        // The work and the list that names it are stored together, so a reader does not find the
        // number without its text.
        m_cache.storeList(key, {1, {mapped->id}, now}, {stored});
        // A different number in the answer means the asked work now lives elsewhere. Remembering
        // that lets knownMerge go straight to it the next time, without the redirect.
        if (askedId && mapped->id != askedId) {
            m_cache.storeMerge(askedId, mapped->id);
            log("openalex: W" + std::to_string(askedId) + " was merged into W" + std::to_string(mapped->id));
        }
        return Page{1, {mapped->id}, false};
    }
    log("openalex: too many redirects from " + path);
    return Unavailable;
}

// Turns the search texts into one list query. Conditions that no work can meet give an empty page
// without listing any works; a DOI on its own is looked up at once, and a code comes back when a
// lookup on the way fails.
std::variant<OpenAlexSource::ListQuery, OpenAlexSource::Page, int>
OpenAlexSource::searchQuery(const SearchRequest &request)
{
    const Page nothing{0, {}, false};
    ListQuery query;
    std::vector<std::string> filters;
    bool searches = false;
    const std::string fullText = request.fullText.value_or(std::string());
    const std::string title = request.title.value_or(std::string());
    const std::string author = request.author.value_or(std::string());
    const std::string journalName = request.journal.value_or(std::string());
    const std::string conferenceName = request.conference.value_or(std::string());
    // Years of 0 or less bound nothing.
    const std::int64_t yearFrom = std::max<std::int64_t>(0, request.yearFrom.value_or(0));
    const std::int64_t yearTo = std::max<std::int64_t>(0, request.yearTo.value_or(0));
    const bool othersGiven = !fullText.empty() || !title.empty() || !author.empty() || !journalName.empty()
                             || !conferenceName.empty() || yearFrom || yearTo;
    if (request.doi) {
        // DOIs ignore letter case: one spelling per DOI in the cache.
        std::string doi = *request.doi;
        std::transform(doi.begin(), doi.end(), doi.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
        // A DOI that is given but empty matches nothing, whereas an absent one sets no condition.
        // The other texts make no such difference.
        if (doi.empty())
            return nothing;
        // On its own a DOI names one work, which a single lookup finds. Beside other conditions it
        // becomes one more filter, so the work is found only if it meets them all.
        if (!othersGiven) {
            Outcome found = lookUpDoi(doi);
            if (const int *code = std::get_if<int>(&found))
                return *code;
            return std::get<Page>(found);
        }
        filters.push_back("doi:" + filterText(doi));
    }
    // True means the search can go on, with the filter added or with no text given. False means
    // there was text but nothing was left of it, as with ",:", and the search must find nothing;
    // ignoring the text would widen the search.
    const auto addSearchFilter = [&](const char *name, const std::string &text) {
        if (text.empty())
            return true;
        const std::string value = filterText(text);
        if (value.empty())
            return false; // text without a word cannot be met
        filters.push_back(std::string(name) + ":" + value);
        searches = true;
        return true;
    };
    if (!fullText.empty()) {
        query.search = filterText(fullText);
        if (query.search.empty())
            return nothing;
        searches = true;
    }
    if (!addSearchFilter("title.search", title) || !addSearchFilter("raw_author_name.search", author))
        return nothing;
    if (!journalName.empty() && !conferenceName.empty())
        return nothing; // a work is in a journal or at a conference
    if (!journalName.empty() || !conferenceName.empty()) {
        const bool journal = !journalName.empty();
        // Works are filtered by source number, not by name, so the name is first looked up among
        // the sources. That list is paged and cached like any other, so a repeated name needs no
        // new call while its entry is fresh.
        ListQuery sources;
        sources.kind = ListQuery::Kind::Sources;
        sources.filter = journal ? "type:journal" : "type:conference";
        sources.search = filterText(journal ? journalName : conferenceName);
        sources.cost = UpstreamBudget::kSearchCost;
        if (sources.search.empty())
            return nothing;
        Outcome found = fetchPage(sources, kSourcesPerName, 1, Purpose::Asked);
        if (const int *code = std::get_if<int>(&found))
            return *code;
        const Page &named = std::get<Page>(found);
        if (named.ids.empty()) {
            log("openalex: no " + std::string(journal ? "journal" : "conference") + " is named \"" + sources.search
                + "\"");
            return nothing;
        }
        // "|" means "or" within one filter: sources 3 and 8 give "S3|S8", and a work in either of
        // them matches.
        std::string ids;
        for (const std::int64_t id : named.ids)
            ids += (ids.empty() ? "S" : "|S") + std::to_string(id);
        filters.push_back("primary_location.source.id:" + ids);
    }
    if (yearFrom && yearTo && yearFrom > yearTo)
        return nothing;
    if (yearFrom || yearTo) {
        // A missing bound leaves its side open: "2010-2015", "2010-" or "-2015".
        filters.push_back("publication_year:" + (yearFrom ? std::to_string(yearFrom) : "") + "-"
                          + (yearTo ? std::to_string(yearTo) : ""));
    }
    if (filters.empty() && query.search.empty())
        return nothing; // a search without a condition would list every work
    // A comma means "and" between filters, so a work must meet every one.
    for (const std::string &filter : filters)
        query.filter += (query.filter.empty() ? "" : ",") + filter;
    // A title or author filter costs as much as a full-text search. The order is by relevance only
    // when the full text is searched, and by citations otherwise.
    query.cost = searches ? UpstreamBudget::kSearchCost : UpstreamBudget::kListCost;
    query.sort = query.search.empty() ? "cited_by_count:desc" : "relevance_score:desc";
    return query;
}

// Collects the works at positions first to last, counted from 1. last must not lie before first,
// since the size of the range is used as a divisor.
OpenAlexSource::Outcome OpenAlexSource::listRange(const ListQuery &query, std::int64_t first, std::int64_t last)
{
    const std::int64_t size = last - first + 1;
    std::vector<std::pair<std::int64_t, std::int64_t>> pages; // per_page, page
    // A range that is itself a whole page is asked for as one: 101 to 150 is page 3 of 50. Others
    // are cut from blocks: were a block 100, 81 to 130 would take the end of page 1 and the start
    // of page 2. Ranges beyond the wall need blocks as well, because the cursor walk moves in
    // steps of kBlock.
    if (last <= kPagingWall && (first - 1) % size == 0) {
        pages.emplace_back(size, (first - 1) / size + 1);
    } else {
        for (std::int64_t page = (first - 1) / kBlock + 1; page <= (last - 1) / kBlock + 1; ++page)
            pages.emplace_back(kBlock, page);
    }
    Page range;
    range.fromCache = true;
    bool haveTotal = false;
    for (const auto &[perPage, page] : pages) {
        // The first page brings the total, and this test uses it to save calls: with 100 results
        // in pages of 100, page 2 would start after the last one.
        if (haveTotal && (page - 1) * perPage >= range.total)
            break; // beyond the last result
        Outcome outcome = fetchPage(query, perPage, page, Purpose::Asked);
        if (const int *code = std::get_if<int>(&outcome))
            return *code; // never a part presented as the whole
        const Page &got = std::get<Page>(outcome);
        if (!haveTotal)
            range.total = got.total;
        haveTotal = true;
        // One page that had to be fetched is enough for the whole range not to count as cached.
        range.fromCache = range.fromCache && got.fromCache;
        // The position of the page's first work: page 2 of 100 starts at 101.
        const std::int64_t offset = (page - 1) * perPage + 1;
        for (std::size_t i = 0; i < got.ids.size(); ++i) {
            const std::int64_t position = offset + std::int64_t(i);
            if (position >= first && position <= last)
                range.ids.push_back(got.ids[i]);
        }
    }
    return range;
}

OpenAlexSource::Outcome OpenAlexSource::fetchPage(const ListQuery &query, std::int64_t perPage, std::int64_t page,
                                                  Purpose purpose)
{
    const std::string key = query.pageKey(perPage, page);
    // A prefetch does not count as asking, so its key stays in the set until a real request wants
    // the page.
    if (purpose == Purpose::Asked)
        noteAsked(key);
    // The cache is read again inside the flight, because a caller may have missed the entry, been
    // held up, and arrived after the earlier flight had stored it and left the map.
    return listThroughCache(key, [&]() -> Outcome {
        // Another call may have stored it a moment ago.
        const auto again = m_cache.list(key);
        if (again && fresh(again->fetchedAt))
            return Page{again->total, again->ids, true};
        return fetchPageUpstream(query, perPage, page, key);
    });
}

// The rule shared by list pages and DOI lookups: a fresh entry answers at once, an old one answers
// when asking is ruled out or ends in Unavailable, and everything else goes through one shared
// fetch. Offline, a missing entry is Unavailable.
OpenAlexSource::Outcome OpenAlexSource::listThroughCache(const std::string &key, const std::function<Outcome()> &fetch)
{
    const auto cached = m_cache.list(key);
    if (cached && (fresh(cached->fetchedAt) || m_options.offline || m_budget.stopped()))
        return Page{cached->total, cached->ids, true};
    if (m_options.offline)
        return Unavailable;
    Outcome outcome = singleFlight(key, fetch);
    if (cached && std::holds_alternative<int>(outcome) && std::get<int>(outcome) == Unavailable) {
        log("openalex: answering " + key + " from the cache, OpenAlex could not be asked");
        return Page{cached->total, cached->ids, true};
    }
    return outcome;
}

OpenAlexSource::Outcome OpenAlexSource::fetchPageUpstream(const ListQuery &query, std::int64_t perPage,
                                                          std::int64_t page, const std::string &key)
{
    // The test is on the page's last position. Numbered pages reach only as far as the wall;
    // listRange uses no size but kBlock beyond it, so the page number can be passed on without the
    // size.
    if (perPage * page > kPagingWall)
        return fetchDeepPage(query, page, key);
    if (!m_budget.allows(query.cost)) {
        log("openalex: not asking for " + key + " (" + m_budget.describe() + ")");
        return Unavailable;
    }
    // For sources only the numbers are used, so nothing else is asked for.
    const char *fields = query.kind == ListQuery::Kind::Works ? kWorkFields : "id";
    const OpenAlexClient::Reply reply = call(withSelect(key, fields));
    return storeListAnswer(query, key, reply, nullptr);
}

// The cursor of a page comes only with the answer to the page before it, so a deep page is reached
// by walking. To reach page 105 with the cursor of 103 stored, it fetches 103, 104 and 105 and
// stores the cursors of 104 and 105 on the way.
OpenAlexSource::Outcome OpenAlexSource::fetchDeepPage(const ListQuery &query, std::int64_t page,
                                                      const std::string &key)
{
    if (!m_client.hasKey()) {
        log("openalex: " + key + " lies beyond OpenAlex's 10,000-result wall; reaching it needs cursor paging,"
            " which needs an API key (ResultCode 4)");
        return NotSupported;
    }
    const std::string base = query.base();
    // Start from the deepest page whose cursor is known.
    std::int64_t start = page;
    std::optional<std::string> cursor;
    // Searches downwards from the wanted page, so the first cursor found makes the shortest walk.
    // Page 1 is left out because it needs no stored cursor.
    for (; start > 1 && !cursor; --start) {
        cursor = m_cache.cursor(base, start);
        if (cursor)
            break;
    }
    if (!cursor) {
        // "*" is how OpenAlex is asked to start a cursor walk at the first page.
        start = 1;
        cursor = "*";
    }
    for (std::int64_t at = start; at <= page; ++at) {
        // Tested at each step, since a long walk can use up the budget midway. The pages and
        // cursors stored so far remain, so a later try can start further on.
        if (!m_budget.allows(query.cost)) {
            log("openalex: not walking to " + key + " (" + m_budget.describe() + ")");
            return Unavailable;
        }
        // Pages passed on the way are stored under their numbered keys, so a later request for one
        // finds it like any other page.
        const std::string pageKey = query.pageKey(kBlock, at);
        const std::string target = base + (base.find('?') == std::string::npos ? "?" : "&")
                                   + "per_page=" + std::to_string(kBlock)
                                   + "&cursor=" + OpenAlexClient::encode(*cursor);
        std::optional<std::string> next;
        Outcome outcome = storeListAnswer(query, pageKey, call(withSelect(target, kWorkFields)), &next);
        if (at == page || std::holds_alternative<int>(outcome))
            return outcome;
        // The list ends before this page: nothing further is worth a call.
        const std::int64_t total = std::get<Page>(outcome).total;
        // The wanted page starts at (page - 1) * kBlock + 1. When the total does not reach that
        // far, the answer is an empty page with the true total, not an error.
        if (!next || (page - 1) * kBlock >= total)
            return Page{total, {}, false};
        m_cache.storeCursor(base, at + 1, *next);
        cursor = next;
    }
    return Unavailable;
}

// Checks that the reply is a list, stores the page with its works, and returns the page. Nothing
// is stored for a failed or malformed reply, so an older entry under the key survives. nextCursor
// is null for numbered pages.
OpenAlexSource::Outcome OpenAlexSource::storeListAnswer(const ListQuery &query, const std::string &key,
                                                        const OpenAlexClient::Reply &reply,
                                                        std::optional<std::string> *nextCursor)
{
    if (const int code = resultCodeOf(reply); code != Success)
        return code;
    const nlohmann::json answer = nlohmann::json::parse(reply.body, nullptr, false);
    const auto results = answer.is_object() ? answer.find("results") : answer.end();
    const auto meta = answer.is_object() ? answer.find("meta") : answer.end();
    if (!answer.is_object() || results == answer.end() || !results->is_array() || meta == answer.end()
        || !meta->is_object() || !meta->contains("count") || !(*meta)["count"].is_number_integer()) {
        log("openalex: the answer to " + key + " is not an OpenAlex list");
        return Unavailable;
    }
    if (nextCursor) {
        const auto cursor = meta->find("next_cursor");
        // At the end of a list next_cursor is null and not text, so the caller's optional stays
        // empty and ends the walk.
        if (cursor != meta->end() && cursor->is_string())
            *nextCursor = cursor->get<std::string>();
    }
    const std::int64_t now = BridgeCache::now();
    // The total is the count OpenAlex gives for the whole list, not the number of results on this
    // page.
    BridgeCache::List list{(*meta)["count"].get<std::int64_t>(), {}, now};
    std::vector<BridgeCache::StoredWork> works;
    for (const nlohmann::json &result : *results) {
        if (query.kind == ListQuery::Kind::Sources) {
            if (const auto id = WorkMapper::idNumber(result.value("id", std::string()), 'S'))
                list.ids.push_back(*id);
            continue;
        }
        const auto mapped = WorkMapper::map(result);
        if (!mapped)
            continue; // a work without an id cannot be named
        list.ids.push_back(mapped->id);
        works.push_back({mapped->id,
                         {AnswerJson::compact(mapped->publication), mapped->citationCount,
                          mapped->referenceCount, now}});
    }
    m_cache.storeList(key, list, works);
    return Page{list.total, list.ids, false};
}

// Queues the pages likely to be asked for once a work is opened. The stored counts of the work
// tell how many pages there are, so a work that is not in the cache queues nothing.
void OpenAlexSource::prefetchLinks(std::int64_t id)
{
    if (!m_options.prefetch || m_options.offline)
        return;
    {
        std::lock_guard lock(m_prefetchMutex);
        // The set is never emptied, so each work gets this once in the life of the object.
        if (!m_prefetchedWorks.insert(id).second)
            return;
    }
    logUnusedPrefetches(); // those of the pearls before
    const auto work = m_cache.work(id);
    if (!work)
        return;
    const std::int64_t wallPages = kPagingWall / kBlock;
    // References are queued before citing works, and the workers take tasks from the front. All
    // reference pages up to the wall are fetched, but only the first few citing pages, because a
    // much cited work can have a great many.
    for (std::int64_t page = 1; page <= std::min(pagesFor(work->referenceCount), wallPages); ++page)
        schedulePrefetch(linkQuery(SearchRequest::Form::References, id), page);
    for (std::int64_t page = 1; page <= std::min(pagesFor(work->citationCount), kPrefetchCitingPages); ++page)
        schedulePrefetch(linkQuery(SearchRequest::Form::Citing, id), page);
}

void OpenAlexSource::prefetchRestOfCiting(std::int64_t id)
{
    if (!m_options.prefetch || m_options.offline)
        return;
    // The desktop asks as many as the work's count says.
    const auto work = m_cache.work(id);
    if (!work)
        return;
    const std::int64_t total = work->citationCount;
    {
        std::lock_guard lock(m_prefetchMutex);
        // Work numbers are positive, so the negative number can share the set with prefetchLinks
        // without being taken for another work.
        if (!m_prefetchedWorks.insert(-id).second) // the rest of this work's citing pages
            return;
    }
    // Deep pages need a cursor walk, one page after the other: they are fetched when asked.
    const std::int64_t last = std::min(pagesFor(total), kPagingWall / kBlock);
    // The page right after the first kPrefetchCitingPages is the one being asked for at this
    // moment, so the rest starts one further on.
    for (std::int64_t page = kPrefetchCitingPages + 2; page <= last; ++page)
        schedulePrefetch(linkQuery(SearchRequest::Form::Citing, id), page);
}

// Only queues the work. The task tests budget, cache and flights when it runs, because all three
// may have changed while it waited. It holds its own copy of the query; the object it points to
// outlives it, as the destructor joins the workers.
void OpenAlexSource::schedulePrefetch(const ListQuery &query, std::int64_t page)
{
    {
        std::lock_guard lock(m_prefetchMutex);
        if (m_stopping)
            return;
        m_prefetchQueue.push_back([this, query, page] {
            const std::string key = query.pageKey(kBlock, page);
            if (!m_budget.allows(query.cost))
                return;
            const auto cached = m_cache.list(key);
            if (cached && fresh(cached->fetchedAt))
                return;
            {
                std::lock_guard flights(m_flightsMutex);
                if (m_flights.count(key))
                    return; // already being fetched for someone who asked
            }
            {
                std::lock_guard lock(m_prefetchMutex);
                // Noted before the fetch, so that someone who asks for the page while it is on its
                // way can already take the key out again.
                m_prefetchedUnasked.insert(key);
            }
            fetchPage(query, kBlock, page, Purpose::Prefetch);
        });
    }
    m_prefetchChanged.notify_one();
}

// The loop of each worker thread. The lock is held while it looks at the queue and released while
// a task runs, because tasks take the same mutex themselves and would otherwise block forever.
void OpenAlexSource::runPrefetches()
{
    std::unique_lock lock(m_prefetchMutex);
    while (true) {
        m_prefetchChanged.wait(lock, [this] { return m_stopping || !m_prefetchQueue.empty(); });
        if (m_stopping)
            return;
        auto task = std::move(m_prefetchQueue.front());
        m_prefetchQueue.pop_front();
        // Counted under the same lock that took the task out, so waitForPrefetches cannot see an
        // empty queue and no running task while one is in hand.
        ++m_prefetchesRunning;
        lock.unlock();
        try {
            // An exception leaving a thread would end the whole program, so a failed prefetch is
            // only logged and the worker goes on.
            task();
        } catch (const std::exception &e) {
            log(std::string("openalex: prefetch failed: ") + e.what());
        }
        lock.lock();
        --m_prefetchesRunning;
        // The same condition variable serves waitForPrefetches, which must look again after each
        // finished task.
        m_prefetchChanged.notify_all();
    }
}

// Returns once nothing is queued or running, or when the object is being stopped. A task queued
// later is not waited for.
void OpenAlexSource::waitForPrefetches()
{
    std::unique_lock lock(m_prefetchMutex);
    m_prefetchChanged.wait(lock, [this] {
        return m_stopping || (m_prefetchQueue.empty() && m_prefetchesRunning == 0);
    });
}

void OpenAlexSource::noteAsked(const std::string &key)
{
    std::lock_guard lock(m_prefetchMutex);
    m_prefetchedUnasked.erase(key);
}

// Takes the whole set out under the lock and logs afterwards, so the log sink is never called with
// the mutex held and each noted key is reported once.
void OpenAlexSource::logUnusedPrefetches()
{
    std::set<std::string> unused;
    {
        std::lock_guard lock(m_prefetchMutex);
        unused.swap(m_prefetchedUnasked);
    }
    for (const std::string &key : unused)
        log("openalex: prefetched and never asked for (one list call): " + key);
}
