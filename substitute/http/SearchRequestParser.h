#pragma once

#include "substitute/AnswerSource.h"
#include "substitute/SearchRequest.h"
#include "substitute/http/QueryParameters.h"

#include <variant>

// Reads a request's query string into a SearchRequest, or the ResultCode the
// retired service answered it with: 4 for a form it does not know, 2 for
// parameters out of range. The AppId is checked before (ServiceEndpoint).
namespace SearchRequestParser
{

constexpr std::int64_t maximumPageSize = 100;

std::variant<SearchRequest, AnswerSource::ResultCode> parse(const QueryParameters &query);

} // namespace SearchRequestParser
