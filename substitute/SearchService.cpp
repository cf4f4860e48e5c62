#include "substitute/SearchService.h"

#include "substitute/CorpusSchema.h"
#include "substitute/FullTextMatch.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <stdexcept>

namespace
{
using Json = nlohmann::ordered_json;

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

// A decimal integer and nothing else: no blanks, no sign other than a
// leading "-", no overflow.
std::optional<std::int64_t> integerValue(const std::optional<std::string> &text)
{
    if (!text || text->empty())
        return std::nullopt;
    std::int64_t value = 0;
    const char *begin = text->data();
    const char *end = begin + text->size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

bool hasText(const std::optional<std::string> &value)
{
    return value && value->find_first_not_of(" \t\r\n") != std::string::npos;
}

Json envelope(int resultCode, Json publication)
{
    Json d = Json::object();
    d["__type"] = "Response:http://research.microsoft.com";
    d["Author"] = nullptr;
    d["Conference"] = nullptr;
    d["Domain"] = nullptr;
    d["Journal"] = nullptr;
    d["Keyword"] = nullptr;
    d["Organization"] = nullptr;
    d["Publication"] = std::move(publication);
    d["ResultCode"] = resultCode;
    d["Trend"] = nullptr;
    d["Version"] = "1.2";
    Json root = Json::object();
    root["d"] = std::move(d);
    return root;
}

std::string serialize(const Json &json)
{
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

const char *const searchKeys[] = {"FullTextQuery", "TitleQuery", "AuthorQuery", "JournalQuery",
                                  "ConferenceQuery", "YearStart", "YearEnd"};
} // namespace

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

SearchService::SearchService(std::string databasePath, std::vector<std::string> acceptedApplicationIds)
    : m_databasePath(std::move(databasePath))
{
    for (auto &id : acceptedApplicationIds)
        m_acceptedIds.insert(upper(id));
}

SearchService::~SearchService() = default;

void SearchService::checkDatabase()
{
    auto reader = borrowReader();
    returnReader(std::move(reader));
}

std::unique_ptr<CorpusReader> SearchService::borrowReader()
{
    {
        std::lock_guard lock(m_readersMutex);
        if (!m_idleReaders.empty()) {
            auto reader = std::move(m_idleReaders.back());
            m_idleReaders.pop_back();
            return reader;
        }
    }
    return std::make_unique<CorpusReader>(m_databasePath);
}

void SearchService::returnReader(std::unique_ptr<CorpusReader> reader)
{
    if (!reader)
        return;
    std::lock_guard lock(m_readersMutex);
    m_idleReaders.push_back(std::move(reader));
}

std::string SearchService::errorBody(int resultCode)
{
    return serialize(envelope(resultCode, nullptr));
}

SearchService::Answer SearchService::answer(const QueryParameters &query)
{
    Answer result;
    const auto appId = query.value("AppId");
    if (!appId || !m_acceptedIds.count(upper(*appId))) {
        result.resultCode = NoAccess;
    } else {
        try {
            Lease lease(*this);
            result = answerForm(query, lease.reader());
        } catch (const SqliteError &) {
            result = Answer();
            result.resultCode = Unavailable;
        }
    }
    if (result.body.empty())
        result.body = errorBody(result.resultCode);
    return result;
}

SearchService::Answer SearchService::answerForm(const QueryParameters &query, CorpusReader &reader)
{
    enum class Form { Retrieve, Citing, References, Search };
    Answer result;
    const auto referenceType = query.value("ReferenceType");
    const auto publicationId = query.value("PublicationID");
    const auto resultObjects = query.value("ResultObjects");
    const auto orderBy = query.value("OrderBy");
    const bool asksForPublications = !resultObjects || equalsIgnoringCase(resultObjects, "Publication");
    const bool hasSearchKey = std::any_of(std::begin(searchKeys), std::end(searchKeys),
                                          [&](const char *k) { return query.contains(k); });

    Form form;
    if (referenceType) {
        if (equalsIgnoringCase(referenceType, "Citation"))
            form = Form::Citing;
        else if (equalsIgnoringCase(referenceType, "Reference"))
            form = Form::References;
        else
            return {NotSupported, 0, {}};
        if (!asksForPublications || (orderBy && !equalsIgnoringCase(orderBy, "CitationCount")))
            return {NotSupported, 0, {}};
    } else if (publicationId) {
        if (!asksForPublications)
            return {NotSupported, 0, {}};
        form = Form::Retrieve;
    } else if (hasSearchKey) {
        if (!asksForPublications)
            return {NotSupported, 0, {}};
        form = Form::Search;
    } else {
        return {NotSupported, 0, {}};
    }

    const auto start = integerValue(query.value("StartIdx"));
    const auto end = integerValue(query.value("EndIdx"));
    if (!start || !end || *start < 1 || *end < *start || *end - *start + 1 > maximumPageSize)
        return {InvalidParameters, 0, {}};

    CorpusReader::Page page;
    if (form == Form::Search) {
        CorpusReader::SearchFilter filter;
        const auto presentValue = [&](const char *key) {
            auto v = query.value(key);
            return hasText(v) ? v : std::nullopt;
        };
        const auto yearFrom = presentValue("YearStart");
        const auto yearTo = presentValue("YearEnd");
        const auto from = integerValue(yearFrom);
        const auto to = integerValue(yearTo);
        if ((yearFrom && !from) || (yearTo && !to))
            return {InvalidParameters, 0, {}};
        filter.yearFrom = from.value_or(0);
        filter.yearTo = to.value_or(0);

        std::string match;
        bool matchesNothing = false;
        const auto addText = [&](const char *key, std::string_view columns) {
            const auto text = query.value(key);
            if (!hasText(text))
                return;
            const auto expression = FullTextMatch::expression(columns, *text);
            if (!expression) {
                // Text without a single word cannot be met; ignoring it would
                // widen the search.
                matchesNothing = true;
                return;
            }
            if (!match.empty())
                match += " AND ";
            match += *expression;
        };
        addText("FullTextQuery", "title abstract keywords");
        addText("TitleQuery", "title");
        addText("AuthorQuery", "authors");
        addText("JournalQuery", "venue");
        addText("ConferenceQuery", "venue");
        const bool journal = hasText(query.value("JournalQuery"));
        const bool conference = hasText(query.value("ConferenceQuery"));
        if (journal && conference)
            matchesNothing = true; // a paper is in a journal or at a conference
        filter.venueKind = journal ? CorpusSchema::journalKind
                                   : conference ? CorpusSchema::conferenceKind : 0;
        if (!match.empty())
            filter.match = match;
        const bool hasCondition = filter.match || filter.yearFrom > 0 || filter.yearTo > 0;
        if (!matchesNothing && hasCondition)
            page = reader.search(filter, *start, *end);
    } else {
        const auto id = integerValue(publicationId);
        if (!id)
            return {InvalidParameters, 0, {}};
        if (form == Form::Retrieve) {
            page = reader.retrieve(*id);
            if (*start > 1)
                page.results = Json::array();
        } else if (form == Form::Citing) {
            page = reader.citingPapers(*id, *start, *end);
        } else {
            page = reader.references(*id, *start, *end);
        }
    }

    Json publication = Json::object();
    publication["__type"] = "PublicationResponse:http://research.microsoft.com";
    publication["EndIdx"] = *start + std::int64_t(page.results.size()) - 1;
    result.resultCount = page.results.size();
    publication["Result"] = std::move(page.results);
    publication["StartIdx"] = *start;
    publication["TotalItem"] = page.totalItems;
    result.body = serialize(envelope(Success, std::move(publication)));
    return result;
}
