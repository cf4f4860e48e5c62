#include "substitute/http/HttpFrontEnd.h"

#include "substitute/http/HttpConnection.h"

#include <sys/socket.h>

HttpFrontEnd::HttpFrontEnd(Handler handler, LogSink log, Limits limits)
    : m_handler(std::move(handler))
    , m_log(std::move(log))
    , m_limits(limits)
{
    const std::size_t threads = m_limits.workerThreads;
    new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    set_tcp_nodelay(true);
    const auto seconds = [](std::chrono::milliseconds ms) { return time_t(ms.count() / 1000); };
    const auto micros = [](std::chrono::milliseconds ms) { return time_t((ms.count() % 1000) * 1000); };
    set_read_timeout(seconds(m_limits.idleTimeout), micros(m_limits.idleTimeout));
    set_write_timeout(seconds(m_limits.writeTimeout), micros(m_limits.writeTimeout));
    // Only SO_REUSEADDR: the library's default also sets SO_REUSEPORT, which
    // would let a second service bind the same port and take half the calls.
    set_socket_options([](socket_t sock) {
        const int on = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
}

HttpFrontEnd::Reply HttpFrontEnd::Reply::plainText(int status, std::string text)
{
    Reply reply;
    reply.status = status;
    reply.contentType = "text/plain; charset=utf-8";
    reply.body = std::make_shared<const std::string>(std::move(text));
    return reply;
}

int HttpFrontEnd::bindTo(const std::string &host, int port)
{
    int bound = port;
    if (port == 0)
        bound = bind_to_any_port(host);
    else if (!bind_to_port(host, port))
        bound = -1;
    if (bound <= 0)
        return -1;
    // The library listens with a backlog of 5; a burst of connections (a
    // benchmark's 64) would see dropped SYNs and one-second retries.
    ::listen(svr_sock_, SOMAXCONN);
    return bound;
}

bool HttpFrontEnd::process_and_close_socket(socket_t sock)
{
    ++m_openConnections;
    {
        // Most workers busy: short keep-alive waits free them for new clients.
        const std::size_t busyAbove = m_limits.workerThreads * 3 / 4;
        HttpConnection connection(sock, m_limits, m_handler, m_log,
                                  [this, busyAbove] { return m_openConnections.load() > busyAbove; });
        connection.run();
    }
    --m_openConnections;
    return true;
}
