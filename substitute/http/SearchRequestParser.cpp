/*
 * Turns query parameters into a SearchRequest in a fixed order: first the form of the request,
 * then the page range, then either one publication ID or the search criteria. The first check that
 * fails decides the ResultCode, so an unknown form is NotSupported even if its page range is wrong
 * as well. Nothing is kept between calls.
 */
#include "substitute/http/SearchRequestParser.h"

#include "substitute/DoiText.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace
{
bool equalsIgnoringCase(const std::optional<std::string> &value, std::string_view expected)
{
    // A missing value matches nothing, so callers test for absence separately where it is allowed.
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
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // from_chars stops at the first character it cannot use: "12x" leaves ptr at the x and is
    // refused. A number too large for 64 bits is reported in ec.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

bool hasText(const std::optional<std::string> &value)
{
    return value && value->find_first_not_of(" \t\r\n") != std::string::npos;
}

// Any of these, even without a value, makes a request without ReferenceType
// or PublicationID a search.
const char *const searchKeys[] = {"FullTextQuery", "TitleQuery", "AuthorQuery", "JournalQuery",
                                  "ConferenceQuery", "YearStart", "YearEnd", "DOIQuery"};
} // namespace

namespace SearchRequestParser
{

std::variant<SearchRequest, AnswerSource::ResultCode> parse(const QueryParameters &query)
{
    using Form = SearchRequest::Form;
    SearchRequest request;
    const auto referenceType = query.value("ReferenceType");
    const auto publicationId = query.value("PublicationID");
    const auto resultObjects = query.value("ResultObjects");
    const auto orderBy = query.value("OrderBy");
    const bool asksForPublications = !resultObjects || equalsIgnoringCase(resultObjects, "Publication");
    const bool hasSearchKey = std::any_of(std::begin(searchKeys), std::end(searchKeys),
                                          [&](const char *k) { return query.contains(k); });

    // ReferenceType decides before PublicationID does: with both present the request is for
    // citations or references, and the ID says of which publication. OrderBy is examined in this
    // branch alone.
    if (referenceType) {
        if (equalsIgnoringCase(referenceType, "Citation"))
            request.form = Form::Citing;
        else if (equalsIgnoringCase(referenceType, "Reference"))
            request.form = Form::References;
        else
            return AnswerSource::NotSupported;
        if (!asksForPublications || (orderBy && !equalsIgnoringCase(orderBy, "CitationCount")))
            return AnswerSource::NotSupported;
    } else if (publicationId) {
        request.form = Form::Retrieve;
    } else if (hasSearchKey) {
        request.form = Form::Search;
    } else {
        return AnswerSource::NotSupported;
    }
    if (!asksForPublications)
        return AnswerSource::NotSupported;

    const auto start = integerValue(query.value("StartIdx"));
    const auto end = integerValue(query.value("EndIdx"));
    // Both ends are included, so 1 to 100 is 100 entries and passes, while 1 to 101 is refused.
    // Testing the start and the order first keeps the subtraction from overflowing.
    if (!start || !end || *start < 1 || *end < *start || *end - *start + 1 > maximumPageSize)
        return AnswerSource::InvalidParameters;
    request.first = *start;
    request.last = *end;

    if (request.form != Form::Search) {
        // Also catches a ReferenceType without PublicationID, since a missing value gives no
        // integer.
        const auto id = integerValue(publicationId);
        if (!id)
            return AnswerSource::InvalidParameters;
        request.id = *id;
        return request;
    }

    const auto presentValue = [&](const char *key) {
        // A blank value counts as absent; any other is passed on with its surrounding blanks.
        auto v = query.value(key);
        return hasText(v) ? v : std::nullopt;
    };
    const auto yearFrom = presentValue("YearStart");
    const auto yearTo = presentValue("YearEnd");
    request.yearFrom = integerValue(yearFrom);
    request.yearTo = integerValue(yearTo);
    // A year that is blank sets no bound, but one with text that is not an integer, such as
    // "199x", refuses the whole request.
    if ((yearFrom && !request.yearFrom) || (yearTo && !request.yearTo))
        return AnswerSource::InvalidParameters;
    request.fullText = presentValue("FullTextQuery");
    request.title = presentValue("TitleQuery");
    request.author = presentValue("AuthorQuery");
    request.journal = presentValue("JournalQuery");
    request.conference = presentValue("ConferenceQuery");
    if (const auto doi = presentValue("DOIQuery"))
        request.doi = DoiText::bare(*doi);
    return request;
}

} // namespace SearchRequestParser
