#pragma once

#include "substitute/AnswerSource.h"
#include "substitute/http/HttpFrontEnd.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

// Maps HTTP requests onto an answer source: only /json.svc/search exists;
// every other path is 404. A request without an accepted AppId is answered
// with ResultCode 1, one that cannot be read with its ResultCode, before the
// source sees it.
class ServiceEndpoint
{
public:
    static constexpr const char *path = "/json.svc/search";
    static constexpr const char *defaultApplicationId = "7B20C5E19F3A64D08E2B71C5A93F06D4E81B27CA";

    ServiceEndpoint(AnswerSource &source, const std::vector<std::string> &acceptedApplicationIds);

    HttpFrontEnd::Reply handle(const HttpFrontEnd::Request &request);

    // The answer to a query string (the part of the target after "?").
    AnswerSource::Answer answer(std::string_view queryString);

private:
    AnswerSource &m_source;
    std::set<std::string> m_acceptedIds; // upper case
};
