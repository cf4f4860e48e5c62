#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// The service's HTTP/1.1 server. cpp-httplib provides the listening socket,
// the accept loop, the socket timeouts and the worker pool; every connection
// is then read here, because Debian's build of the library fixes its limits
// at compile time (an 8 KiB request line, headers refused with 400) and
// buffers a line of any length before checking it. Here the request head is
// read into one fixed buffer per connection: a request line over the limit is
// refused with 414 and a header block over the limit with 431, without the
// memory growing, and a client that sends its head too slowly is dropped.
class HttpFrontEnd : public httplib::Server
{
public:
    struct Limits
    {
        std::size_t requestLineBytes = 16 * 1024;
        std::size_t headerBytes = 16 * 1024;
        std::chrono::milliseconds idleTimeout{5000};      // keep-alive wait for the next request
        std::chrono::milliseconds headTimeout{10000};     // a whole request head, from its first byte
        // The same while more than three quarters of the workers are taken.
        std::chrono::milliseconds busyIdleTimeout{200};
        std::chrono::milliseconds busyHeadTimeout{1000};
        std::chrono::milliseconds writeTimeout{5000};
        std::size_t requestsPerConnection = 100000;
        std::size_t workerThreads = 128;
    };

    struct Request
    {
        std::string method;
        std::string target;
        std::string remote;
    };

    struct Reply
    {
        int status = 200;
        std::string contentType = "application/json; charset=utf-8";
        std::shared_ptr<const std::string> body; // shared: cached answers are sent without a copy
        std::string logNote;                     // appended to the request's log line

        static Reply plainText(int status, std::string text);
    };

    using Handler = std::function<Reply(const Request &)>;
    using LogSink = std::function<void(const std::string &line)>;

    HttpFrontEnd(Handler handler, LogSink log, Limits limits);

    // Binds host:port (port 0 picks a free one); returns the port, or -1.
    int bindTo(const std::string &host, int port);

    std::size_t openConnections() const { return m_openConnections.load(); }

private:
    bool process_and_close_socket(socket_t sock) override;

    Handler m_handler;
    LogSink m_log;
    Limits m_limits;
    std::atomic<std::size_t> m_openConnections{0};
};
