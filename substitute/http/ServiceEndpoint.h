#pragma once

#include "substitute/http/HttpFrontEnd.h"
#include "substitute/corpus/SearchService.h"

// Maps HTTP requests onto the search service: only /json.svc/search exists;
// every other path is 404.
class ServiceEndpoint
{
public:
    static constexpr const char *path = "/json.svc/search";

    explicit ServiceEndpoint(SearchService &service);
    HttpFrontEnd::Reply handle(const HttpFrontEnd::Request &request);

private:
    SearchService &m_service;
};
