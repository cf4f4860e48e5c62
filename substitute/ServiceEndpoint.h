#pragma once

#include "substitute/HttpFrontEnd.h"
#include "substitute/SearchService.h"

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
