#pragma once

#include "substitute/http/HttpFrontEnd.h"
#include "substitute/http/ServiceEndpoint.h"
#include "substitute/openalex/OpenAlexSource.h"

#include <QString>

#include <memory>
#include <thread>

// The OpenAlex bridge in this process, behind the real HTTP front end on a
// free port of 127.0.0.1, for tests and benchmarks that drive the desktop's
// own client against it.
class BridgeServer
{
public:
    explicit BridgeServer(const OpenAlexSource::Options &options);
    ~BridgeServer();
    BridgeServer(const BridgeServer &) = delete;
    BridgeServer &operator=(const BridgeServer &) = delete;

    // "http://127.0.0.1:PORT/json.svc/search", the value for SearchServiceURL.
    QString searchServiceURL() const;
    OpenAlexSource &source() { return *m_source; }

private:
    std::unique_ptr<OpenAlexSource> m_source;
    std::unique_ptr<ServiceEndpoint> m_endpoint;
    std::unique_ptr<HttpFrontEnd> m_server;
    std::thread m_thread;
    int m_port = 0;
};
