/*
 * Answers HTTP requests on a local port in the manner of the OpenAlex API, from works and sources
 * that a test adds in memory. A request is recorded, held back by the set delay and passed to
 * handle(), where a script may answer it outright; otherwise the per-second cap and the daily
 * credits are checked before the path selects one work, a list of works or a list of sources. The
 * test's thread and the server's threads share records, data and limits under m_mutex. stop() sets
 * m_stopping and signals m_stopped, which ends the waits of requests still in progress.
 */
#include "openalex/FakeOpenAlex.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>
#include <tuple>

namespace
{
// References are compared as whole strings built with this prefix, so referenced_works must hold
// this exact form for the cites and cited_by filters to match.
constexpr const char *kWorkPrefix = "https://openalex.org/W";

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Empty parts are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty part, so
// the result has at least one element.
std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// The whole text has to be a number in range: "", "12x" and an overflowing value give nullopt,
// while "-5" is accepted.
std::optional<std::int64_t> number(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Reads what follows the last slash, so the full link to W12, "W12" and "w12" all give 12. The
// letter must be passed in upper case.
std::optional<std::int64_t> idOf(const std::string &text, char letter)
{
    std::string_view id = text;
    if (const std::size_t slash = id.rfind('/'); slash != std::string_view::npos)
        id.remove_prefix(slash + 1);
    if (id.empty() || std::toupper(static_cast<unsigned char>(id.front())) != letter)
        return std::nullopt;
    return number(id.substr(1));
}

std::string bareDoi(std::string doi)
{
    doi = lower(doi);
    for (const char *prefix : {"https://doi.org/", "doi:"}) {
        if (doi.rfind(prefix, 0) == 0)
            doi.erase(0, std::string(prefix).size());
    }
    return doi;
}

// Every word of the query appears in the text (case-insensitive).
bool containsWords(const std::string &text, const std::string &query)
{
    // Words match as substrings, so "art" is found in "smart"; an empty query matches every text.
    const std::string haystack = lower(text);
    for (const std::string &word : split(lower(query), ' ')) {
        if (!word.empty() && haystack.find(word) == std::string::npos)
            return false;
    }
    return true;
}

std::string text(const nlohmann::json &value)
{
    return value.is_string() ? value.get<std::string>() : std::string();
}

// A member without a copy; null when missing.
const nlohmann::json &at(const nlohmann::json &object, const char *name)
{
    // Static because a reference to it is returned. Looping over a null value runs zero times, so
    // callers can iterate over a missing array without a check.
    static const nlohmann::json none;
    if (!object.is_object())
        return none;
    const auto it = object.find(name);
    return it == object.end() ? none : *it;
}

std::int64_t integer(const nlohmann::json &value)
{
    return value.is_number_integer() ? value.get<std::int64_t>() : 0;
}
} // namespace

// Carries a reply from handle() to the request handler, where kind decides whether the body is
// sent whole or broken off halfway.
struct FakeOpenAlex::Answer
{
    Misbehaviour kind = Misbehaviour::None;
    int status = 200;
    std::string body;
    // The server library compresses "application/json" for a client that
    // accepts it (as OpenAlex does); with a parameter it sends the body as
    // it is, which keeps large generated answers quick.
    std::string contentType = "application/json; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    int cost = 0;
};

FakeOpenAlex::FakeOpenAlex()
    : m_server(std::make_unique<httplib::Server>())
{
    // The library calls this on its worker threads, several at a time, so shared members are
    // touched under the mutex.
    m_server->Get(".*", [this](const httplib::Request &request, httplib::Response &response) {
        std::chrono::milliseconds delay;
        {
            std::lock_guard lock(m_mutex);
            // Recorded before the delay and before any refusal, so requests that end in an error
            // count too, and handle() finds this request among the arrivals.
            m_targets.push_back(request.target);
            m_arrivals.push_back(Clock::now());
            m_authorizations.push_back(request.get_header_value("Authorization"));
            delay = m_delay;
        }
        if (delay.count() > 0) {
            // Waiting on the condition variable releases the mutex, so other requests proceed
            // during the delay and stop() can cut it short.
            std::unique_lock lock(m_mutex);
            m_stopped.wait_for(lock, delay, [this] { return m_stopping; });
        }
        Answer answer = handle(request);
        response.status = answer.status;
        for (const auto &[name, value] : answer.headers)
            response.set_header(name, value);
        if (answer.kind == Misbehaviour::StalledBody || answer.kind == Misbehaviour::DroppedBody) {
            const bool stall = answer.kind == Misbehaviour::StalledBody;
            const std::string body = answer.body;
            // The full size is announced but half is written: for a 100-byte body the client is
            // told 100 and gets 50. The body is captured by value because the provider runs after
            // this handler has returned.
            response.set_content_provider(
                body.size(), answer.contentType,
                [this, body, stall](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                    if (offset == 0)
                        sink.write(body.data(), body.size() / 2);
                    if (stall) {
                        std::unique_lock lock(m_mutex);
                        // A stalled body holds the connection for up to 60 seconds, unless stop()
                        // comes first.
                        m_stopped.wait_for(lock, std::chrono::seconds(60), [this] { return m_stopping; });
                    }
                    return false; // the connection goes before the body is whole
                });
            return;
        }
        response.set_content(answer.body, answer.contentType);
    });
    // Bound before the thread starts, so url() has the port as soon as the constructor is done.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] {
        m_server->listen_after_bind();
        // Set when listening fails too, so that the wait below ends in that case.
        m_listenEnded = true;
    });
    // The server's stop() does nothing until its loop runs, so a fake that is
    // stopped at once would never end: it is ready only once it listens.
    while (!m_server->is_running() && !m_listenEnded)
        std::this_thread::yield();
}

FakeOpenAlex::~FakeOpenAlex()
{
    stop();
}

void FakeOpenAlex::stop()
{
    {
        // The flag changes under the mutex so that a waiter that has just tested it cannot miss
        // the notification. Waiters are woken before the join, as the listening thread ends only
        // after its requests do.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopped.notify_all();
    m_server->stop();
    // A test may call stop() itself; the destructor's second call then finds nothing to join.
    if (m_thread.joinable())
        m_thread.join();
}

std::string FakeOpenAlex::url() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void FakeOpenAlex::addWork(const Json &work)
{
    // A work whose id cannot be read as W and a number is left out silently.
    const auto id = idOf(text(at(work, "id")), 'W');
    if (!id)
        return;
    std::lock_guard lock(m_mutex);
    m_works[*id] = work;
    // Builds the reverse index that listWorks() uses for cites: work 5 with a reference to W9 puts
    // 5 under 9, whether or not work 9 has been added.
    for (const Json &reference : at(work, "referenced_works")) {
        if (const auto cited = idOf(text(reference), 'W'))
            m_citing[*cited].push_back(*id);
    }
}

// Builds a work without adding it. What isn't passed in follows from the id, so equal arguments
// give equal works: id 1234 gets the year 1990 + 4 = 1994, the author name "Ann Author70" and the
// author id A235.
FakeOpenAlex::Json FakeOpenAlex::generatedWork(std::int64_t id, const std::vector<std::int64_t> &references,
                                               std::int64_t citedByCount, const std::string &title)
{
    Json refs = Json::array();
    for (const std::int64_t r : references)
        refs.push_back(kWorkPrefix + std::to_string(r));
    const std::string name = "Ann Author" + std::to_string(id % 97);
    return Json{
        {"id", kWorkPrefix + std::to_string(id)},
        {"doi", "https://doi.org/10.5555/W" + std::to_string(id)},
        {"title", title},
        {"display_name", title},
        {"publication_year", 1990 + id % 30},
        {"type", "article"},
        {"authorships",
         Json::array({Json{{"author_position", "first"},
                           {"author", Json{{"id", "https://openalex.org/A" + std::to_string(id % 1000 + 1)},
                                           {"display_name", name}}},
                           {"raw_author_name", name}}})},
        {"primary_location",
         Json{{"pdf_url", nullptr},
              {"source", Json{{"id", "https://openalex.org/S77"}, {"display_name", "Journal of Tests"},
                              {"type", "journal"}}}}},
        {"best_oa_location", nullptr},
        {"open_access", Json{{"is_oa", false}, {"oa_url", nullptr}}},
        {"cited_by_count", citedByCount},
        {"referenced_works_count", std::int64_t(references.size())},
        {"referenced_works", refs},
        {"keywords", Json::array()},
        {"abstract_inverted_index", nullptr},
    };
}

// The merge affects lookups of a single work by id; lists and filters take no notice of it.
void FakeOpenAlex::addMerge(std::int64_t from, std::int64_t into)
{
    std::lock_guard lock(m_mutex);
    m_merges[from] = into;
}

void FakeOpenAlex::addSource(std::int64_t id, const std::string &name, const std::string &type)
{
    std::lock_guard lock(m_mutex);
    m_sources.push_back(Json{{"id", "https://openalex.org/S" + std::to_string(id)}, {"display_name", name},
                             {"type", type}});
}

void FakeOpenAlex::setScript(Script script)
{
    std::lock_guard lock(m_mutex);
    m_script = std::move(script);
}

void FakeOpenAlex::setDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_mutex);
    m_delay = delay;
}

// A cap of zero or less switches the check off.
void FakeOpenAlex::setPerSecondCap(int cap)
{
    std::lock_guard lock(m_mutex);
    m_cap = cap;
}

// Credits already used stay used, so a new limit counts them too.
void FakeOpenAlex::setDailyCredits(std::int64_t credits)
{
    std::lock_guard lock(m_mutex);
    m_dailyCredits = credits;
}

std::vector<std::string> FakeOpenAlex::targets() const
{
    std::lock_guard lock(m_mutex);
    return m_targets;
}

std::size_t FakeOpenAlex::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_targets.size();
}

std::vector<std::string> FakeOpenAlex::authorizations() const
{
    std::lock_guard lock(m_mutex);
    return m_authorizations;
}

// Slides a window over the sorted arrivals and keeps its largest size. Arrivals at 0, 400, 900 and
// 1300 ms give 3: when 1300 comes in, 0 drops out and 400, 900 and 1300 remain.
int FakeOpenAlex::mostInOneSecond() const
{
    std::lock_guard lock(m_mutex);
    std::vector<Clock::time_point> times = m_arrivals;
    std::sort(times.begin(), times.end());
    int most = 0;
    std::size_t begin = 0;
    for (std::size_t end = 0; end < times.size(); ++end) {
        // Two arrivals exactly one second apart do not share a window.
        while (times[end] - times[begin] >= std::chrono::seconds(1))
            ++begin;
        most = std::max(most, int(end - begin + 1));
    }
    return most;
}

FakeOpenAlex::Answer FakeOpenAlex::handle(const httplib::Request &request)
{
    // The script is copied and then called without the lock, so it may use this object's own
    // methods, such as requestCount(), without a deadlock.
    Script script;
    {
        std::lock_guard lock(m_mutex);
        script = m_script;
    }
    const std::size_t question = request.target.find('?');
    const std::string query = question == std::string::npos ? std::string() : request.target.substr(question + 1);
    if (script) {
        // A scripted answer skips the cap, the credits and the rate limit headers; a script that
        // returns nothing lets the request go on as usual.
        if (auto scripted = script(request.path, query)) {
            Answer answer;
            // Status asks for an ordinary response with the given code, so the handler must not
            // treat it as a broken body.
            answer.kind = scripted->kind == Misbehaviour::Status ? Misbehaviour::None : scripted->kind;
            answer.status = scripted->status;
            answer.body = scripted->body;
            answer.contentType = scripted->contentType;
            answer.headers = scripted->headers;
            return answer;
        }
    }

    Answer answer;
    const std::string &path = request.path;
    // A search costs 10 credits whether it comes as the search parameter or as a filter such as
    // title.search; a plain list costs 1 and a single work 0.
    const bool search = request.has_param("search") || request.get_param_value("filter").find(".search") != std::string::npos;
    const int cost = path == "/works" || path == "/sources" ? (search ? 10 : 1) : 0;
    std::unique_lock lock(m_mutex);
    const auto now = Clock::now();
    if (m_cap > 0) {
        const auto recent = std::count_if(m_arrivals.begin(), m_arrivals.end(),
                                          [&](Clock::time_point t) { return now - t < std::chrono::seconds(1); });
        // This request is already among the arrivals, hence "greater than": with a cap of 3, the
        // fourth within a second is refused. Refused requests keep counting.
        if (recent > m_cap) {
            answer.status = 429;
            answer.body = R"({"error":"Rate limit exceeded","message":"Rate limit exceeded: )"
                          + std::to_string(m_cap) + R"( requests per second. Please slow down."})";
            answer.headers = {{"Retry-After", "1"}};
            return answer;
        }
    }
    // With 10 credits and 5 used, a search is refused but a plain list passes. When all 10 are
    // used, the lookup of a single work still passes, as it costs nothing.
    if (m_creditsUsed + cost > m_dailyCredits) {
        answer.status = 429;
        answer.body = R"({"error":"Rate limit exceeded","message":"Insufficient budget. Resets at midnight UTC."})";
        answer.headers = {{"Retry-After", "3600"}, {"X-RateLimit-Limit", std::to_string(m_dailyCredits)},
                          {"X-RateLimit-Remaining", std::to_string(m_dailyCredits - m_creditsUsed)},
                          {"X-RateLimit-Reset", "3600"}};
        return answer;
    }
    // listWorks() and listSources() lock the mutex themselves, so it must be free by now.
    lock.unlock();

    if (path.rfind("/works/", 0) == 0) {
        const std::string id = path.substr(7);
        std::lock_guard relock(m_mutex);
        // A DOI lookup answers with a redirect to the work's id, not with the work. The Location
        // names the public API's host, so a client that follows it literally leaves this server.
        if (lower(id).rfind("doi:", 0) == 0) {
            const std::string doi = bareDoi(id);
            answer.status = 404;
            answer.body = R"({"error":"Not found"})";
            for (const auto &[number, work] : m_works) {
                if (bareDoi(text(at(work, "doi"))) == doi) {
                    answer.status = 301;
                    answer.body.clear();
                    answer.headers = {{"Location", "https://api.openalex.org/works/W" + std::to_string(number)}};
                }
            }
        } else if (const auto number = idOf(id, 'W'); number && m_merges.count(*number)) {
            // Merges are looked up before works, so a merged id redirects even if a work with that
            // id was added.
            answer.status = 301;
            answer.headers = {{"Location", "https://api.openalex.org/works/W" + std::to_string(m_merges[*number])}};
        } else if (number && m_works.count(*number)) {
            answer.body = m_works[*number].dump();
        } else {
            answer.status = 404;
            answer.body = R"({"error":"Not found","message":"The entity you requested was not found."})";
        }
    } else if (path == "/works") {
        answer = listWorks(request);
    } else if (path == "/sources") {
        answer = listSources(request);
    } else {
        answer.status = 404;
        answer.body = R"({"error":"Not found"})";
    }
    lock.lock();
    // Charged only now that the outcome is known: a 400 or 404 costs nothing.
    if (answer.status < 400)
        m_creditsUsed += cost;
    // Appended, not assigned, so that a Location set above survives; the remaining credits already
    // include this request's charge.
    answer.headers.emplace_back("X-RateLimit-Limit", std::to_string(m_dailyCredits));
    answer.headers.emplace_back("X-RateLimit-Remaining", std::to_string(m_dailyCredits - m_creditsUsed));
    answer.headers.emplace_back("X-RateLimit-Credits-Used", std::to_string(answer.status < 400 ? cost : 0));
    answer.headers.emplace_back("X-RateLimit-Reset", "3600");
    return answer;
}

// Tests one filter against one work. "|" separates alternatives for cites, doi and the source id,
// while the word searches and the year take the value whole. cited_by is handled in listWorks(),
// as it needs the other works.
bool FakeOpenAlex::matches(const Json &work, const std::string &filter, const std::string &value) const
{
    const std::vector<std::string> alternatives = split(value, '|');
    const auto any = [&](const std::function<bool(const std::string &)> &test) {
        return std::any_of(alternatives.begin(), alternatives.end(), test);
    };
    if (filter == "cites") {
        const Json &refs = at(work, "referenced_works");
        return any([&](const std::string &id) {
            // Rebuilding the link from the number lets "W9", "w9" and the full link find the same
            // reference.
            const std::string wanted = kWorkPrefix + std::to_string(idOf(id, 'W').value_or(-1));
            return std::find(refs.begin(), refs.end(), Json(wanted)) != refs.end();
        });
    }
    if (filter == "doi")
        return any([&](const std::string &doi) { return bareDoi(text(at(work, "doi"))) == bareDoi(doi); });
    if (filter == "title.search")
        return containsWords(text(at(work, "title")), value);
    if (filter == "raw_author_name.search") {
        for (const Json &authorship : at(work, "authorships")) {
            if (containsWords(text(at(authorship, "raw_author_name")), value))
                return true;
        }
        return false;
    }
    if (filter == "publication_year") {
        const std::int64_t year = integer(at(work, "publication_year"));
        const std::size_t dash = value.find('-');
        // A side that is empty or unreadable leaves the range open: "2001-2005" has both limits,
        // "-2005" only the upper and "2001-" only the lower, while "2003" sets both to one year.
        const auto from = number(value.substr(0, dash));
        const auto to = dash == std::string::npos ? from : number(value.substr(dash + 1));
        return (!from || year >= *from) && (!to || year <= *to);
    }
    if (filter == "primary_location.source.id") {
        const Json &source = at(at(work, "primary_location"), "source");
        const auto id = idOf(text(at(source, "id")), 'S');
        // Without the test of id, a work that has no source would match an unreadable value, since
        // two empty optionals compare equal.
        return any([&](const std::string &wanted) { return id && idOf(wanted, 'S') == id; });
    }
    return false;
}

FakeOpenAlex::Answer FakeOpenAlex::listWorks(const httplib::Request &request)
{
    Answer answer;
    static const std::set<std::string> known = {"cites", "cited_by", "doi", "title.search", "raw_author_name.search",
                                                "publication_year", "primary_location.source.id"};
    std::vector<std::pair<std::string, std::string>> filters;
    const std::string filterText = request.get_param_value("filter");
    if (!filterText.empty()) {
        for (const std::string &part : split(filterText, ',')) {
            // Only the first colon separates name and value, so a DOI given as a link keeps its
            // own.
            const std::size_t colon = part.find(':');
            const std::string name = lower(part.substr(0, colon));
            if (colon == std::string::npos || !known.count(name)) {
                answer.status = 400;
                answer.body = R"({"error":"Invalid query parameters error.","message":")" + name
                              + R"( is not a valid field."})";
                return answer;
            }
            filters.emplace_back(name, part.substr(colon + 1));
        }
    }
    const std::int64_t perPage = number(request.get_param_value("per_page")).value_or(25);
    const std::string cursor = request.get_param_value("cursor");
    const std::int64_t page = number(request.get_param_value("page")).value_or(1);
    if (perPage < 1 || perPage > 200) {
        answer.status = 400;
        answer.body = R"({"error":"Invalid query parameters error.","message":"per-page parameter must be between 1 and 200"})";
        return answer;
    }
    // Page 50 of 200 reaches exactly 10,000 and passes; page 51 is refused. A cursor has no such
    // limit.
    if (cursor.empty() && page * perPage > 10000) {
        answer.status = 400;
        answer.body = R"({"error":"Pagination error.","message":"Maximum results size of 10,000 records is exceeded. Cursor pagination is required for records beyond 10,000"})";
        return answer;
    }
    const std::string search = request.get_param_value("search");

    std::vector<std::tuple<std::int64_t, std::int64_t, const Json *>> found; // cited_by_count, id
    // Held to the end of the method, because the lists below keep pointers into m_works.
    std::lock_guard lock(m_mutex);
    // A single cites: filter starts from the works known to cite.
    std::vector<std::pair<std::int64_t, const Json *>> candidates;
    const auto cites = std::find_if(filters.begin(), filters.end(), [](const auto &f) { return f.first == "cites"; });
    if (cites != filters.end() && cites->second.find('|') == std::string::npos) {
        // When the id is unreadable or nobody cites it, there are no candidates and the answer is
        // an empty list, not an error.
        const auto citing = m_citing.find(idOf(cites->second, 'W').value_or(-1));
        if (citing != m_citing.end()) {
            for (const std::int64_t id : citing->second)
                candidates.emplace_back(id, &m_works[id]);
        }
    } else {
        for (const auto &[id, work] : m_works)
            candidates.emplace_back(id, &work);
    }
    for (const auto &[id, pointer] : candidates) {
        const Json &work = *pointer;
        // The search and all filters must hold. cites is tested again here, so the index above
        // merely shortens the list.
        bool all = search.empty() || containsWords(text(at(work, "title")), search);
        for (const auto &[name, value] : filters) {
            if (!all)
                break;
            if (name == "cited_by") {
                // The works this one refers to: resolved against the works that exist.
                bool any = false;
                // cited_by:W5 keeps work 9 if the references of work 5 include W9; one fitting
                // alternative is enough.
                for (const std::string &alternative : split(value, '|')) {
                    const auto citing = idOf(alternative, 'W');
                    const auto it = citing ? m_works.find(*citing) : m_works.end();
                    if (it == m_works.end())
                        continue;
                    const Json &refs = at(it->second, "referenced_works");
                    any = any || std::find(refs.begin(), refs.end(), Json(kWorkPrefix + std::to_string(id))) != refs.end();
                }
                all = any;
            } else {
                all = matches(work, name, value);
            }
        }
        if (all)
            found.emplace_back(integer(at(work, "cited_by_count")), id, &work);
    }
    // Most cited first, and the higher id first among equals, so the order is the same for each
    // page of a query.
    std::sort(found.begin(), found.end(), std::greater<>());
    std::int64_t offset = (page - 1) * perPage;
    // "*" asks for the start, and later cursors are "o" and an offset: at 25 per page the first
    // answer hands out "o25", the next "o50". An unreadable offset starts over at 0.
    if (!cursor.empty())
        offset = cursor == "*" ? 0 : number(std::string_view(cursor).substr(1)).value_or(0);
    Json results = Json::array();
    for (std::int64_t i = offset; i < std::int64_t(found.size()) && i < offset + perPage; ++i)
        results.push_back(*std::get<2>(found[std::size_t(i)]));
    Json meta{{"count", found.size()}, {"db_response_time_ms", 3}, {"page", cursor.empty() ? Json(page) : Json()},
              {"per_page", perPage}, {"groups_count", nullptr}};
    // A null cursor marks the end: with 50 works found and 25 per page, the second page gets it.
    if (!cursor.empty())
        meta["next_cursor"] = offset + perPage < std::int64_t(found.size()) ? Json("o" + std::to_string(offset + perPage)) : Json();
    answer.body = Json{{"meta", meta}, {"results", results}, {"group_by", Json::array()}}.dump();
    return answer;
}

FakeOpenAlex::Answer FakeOpenAlex::listSources(const httplib::Request &request)
{
    Answer answer;
    const std::string search = request.get_param_value("search");
    const std::string filter = request.get_param_value("filter");
    // A filter that does not begin with "type:" has no effect here, and sources of every type
    // remain.
    const std::string type = filter.rfind("type:", 0) == 0 ? filter.substr(5) : std::string();
    Json results = Json::array();
    std::lock_guard lock(m_mutex);
    for (const Json &source : m_sources) {
        // Without a search text the name test passes for each source. The matches go out together,
        // whatever page is asked for.
        if ((type.empty() || source["type"] == type) && containsWords(source["display_name"].get<std::string>(), search))
            results.push_back(source);
    }
    Json meta{{"count", results.size()}, {"db_response_time_ms", 2}, {"page", 1}, {"per_page", 25},
              {"groups_count", nullptr}};
    answer.body = Json{{"meta", meta}, {"results", results}, {"group_by", Json::array()}}.dump();
    return answer;
}
