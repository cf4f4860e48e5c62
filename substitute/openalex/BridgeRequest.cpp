/*
 * Turns the query parameters of one request into a BridgeRequest, or into the ResultCode that
 * refuses it. The checks run from the outside in: the AppId, the form, the kind of result, the
 * positions, and last either the publication number or the years and search texts. The first check
 * that fails decides the code, so a request without an AppId gets NoAccess whatever else is wrong
 * with it.
 */
#include "substitute/openalex/BridgeRequest.h"

#include "substitute/SearchService.h"

#include <algorithm>
#include <charconv>

namespace
{
bool equalsIgnoringCase(const std::optional<std::string> &value, std::string_view expected)
{
    return value && QueryParameters::keysEqual(*value, expected);
}

// The whole text must be one number that fits: "12" gives 12, while "12a", " 12", "+12" and a
// number too large for 64 bits give nothing, since from_chars skips no blanks and ptr must reach
// the end.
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

const char *const kSearchKeys[] = {"FullTextQuery", "TitleQuery", "AuthorQuery", "JournalQuery",
                                   "ConferenceQuery", "YearStart", "YearEnd", "DOIQuery"};
} // namespace

std::variant<BridgeRequest, int> BridgeRequest::parse(const QueryParameters &query)
{
    BridgeRequest request;
    if (!hasText(query.value("AppId")))
        return SearchService::NoAccess;
    const auto referenceType = query.value("ReferenceType");
    const auto publicationId = query.value("PublicationID");
    const auto resultObjects = query.value("ResultObjects");
    const auto orderBy = query.value("OrderBy");
    const bool asksForPublications = !resultObjects || equalsIgnoringCase(resultObjects, "Publication");
    const bool hasSearchKey = std::any_of(std::begin(kSearchKeys), std::end(kSearchKeys),
                                          [&](const char *k) { return query.contains(k); });
    // ReferenceType wins over PublicationID, and that wins over the search keys. OrderBy is looked
    // at for the two link forms alone.
    if (referenceType) {
        if (equalsIgnoringCase(referenceType, "Citation"))
            request.form = Form::Citing;
        else if (equalsIgnoringCase(referenceType, "Reference"))
            request.form = Form::References;
        else
            return SearchService::NotSupported;
        if (orderBy && !equalsIgnoringCase(orderBy, "CitationCount"))
            return SearchService::NotSupported;
    } else if (publicationId) {
        request.form = Form::Retrieve;
    } else if (hasSearchKey) {
        request.form = Form::Search;
    } else {
        return SearchService::NotSupported;
    }
    if (!asksForPublications)
        return SearchService::NotSupported;

    const auto start = integerValue(query.value("StartIdx"));
    const auto end = integerValue(query.value("EndIdx"));
    // The order of the tests matters: with start at least 1 and end not before it, the subtraction
    // cannot overflow. 1 to 100 makes 100 positions and passes, 1 to 101 makes 101 and is refused.
    if (!start || !end || *start < 1 || *end < *start || *end - *start + 1 > kMaximumPageSize)
        return SearchService::InvalidParameters;
    request.first = *start;
    request.last = *end;

    if (request.form != Form::Search) {
        // A link form without a PublicationID ends here too, because integerValue gives nothing
        // for absent text.
        const auto id = integerValue(publicationId);
        if (!id || *id <= 0)
            return SearchService::InvalidParameters;
        request.id = *id;
        return request;
    }

    const auto textOf = [&](const char *key) {
        const auto v = query.value(key);
        return hasText(v) ? *v : std::string();
    };
    const auto yearFrom = textOf("YearStart");
    const auto yearTo = textOf("YearEnd");
    // A blank year counts as absent, but text that is no number, even " 2010" with its leading
    // blank, is refused and not silently dropped.
    const auto from = integerValue(yearFrom.empty() ? std::nullopt : std::optional(yearFrom));
    const auto to = integerValue(yearTo.empty() ? std::nullopt : std::optional(yearTo));
    if ((!yearFrom.empty() && !from) || (!yearTo.empty() && !to))
        return SearchService::InvalidParameters;
    // A negative year becomes 0, the same value an absent one has.
    request.yearFrom = std::max<std::int64_t>(from.value_or(0), 0);
    request.yearTo = std::max<std::int64_t>(to.value_or(0), 0);
    request.fullText = textOf("FullTextQuery");
    request.title = textOf("TitleQuery");
    request.author = textOf("AuthorQuery");
    request.journal = textOf("JournalQuery");
    request.conference = textOf("ConferenceQuery");
    request.doi = textOf("DOIQuery");
    return request;
}
