/*
 * Chains source, endpoint and HTTP front end, and runs the front end on a thread of its own.
 * Binding comes before the thread starts, so the port is known once the constructor returns.
 */
#include "openalex/BridgeServer.h"

BridgeServer::BridgeServer(const OpenAlexSource::Options &options)
    : m_source(std::make_unique<OpenAlexSource>(options, OpenAlexSource::LogSink()))
    , m_endpoint(std::make_unique<ServiceEndpoint>(
          *m_source, std::vector<std::string>{ServiceEndpoint::defaultApplicationId}))
    , m_server(std::make_unique<HttpFrontEnd>([this](const HttpFrontEnd::Request &r) { return m_endpoint->handle(r); },
                                              HttpFrontEnd::LogSink(), HttpFrontEnd::Limits()))
{
    m_port = m_server->bindTo("127.0.0.1", 0);
    m_thread = std::thread([this] { m_server->run(); });
}

BridgeServer::~BridgeServer()
{
    // run() must return before join() can, and the members must outlive the thread.
    m_server->stop();
    m_thread.join();
}

QString BridgeServer::searchServiceURL() const
{
    return QStringLiteral("http://127.0.0.1:%1/json.svc/search").arg(m_port);
}
