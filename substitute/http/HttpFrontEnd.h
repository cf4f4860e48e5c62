#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class HttpConnection;

// The service's HTTP/1.1 server. One reader thread waits on every open
// connection at once (epoll): it accepts, reads request heads into each
// connection's fixed buffer, refuses heads over the limits (414, 431, 400)
// and drops clients that send their head too slowly (408). Only a complete
// head goes to a worker of the pool, which answers it and gives the
// connection back. A connection that idles or trickles therefore costs its
// socket and a little memory, never a worker, and many thousands of them do
// not keep others from being answered.
class HttpFrontEnd
{
public:
    struct Limits
    {
        std::size_t requestLineBytes = 16 * 1024;
        std::size_t headerBytes = 16 * 1024;
        std::chrono::milliseconds idleTimeout{5000};      // keep-alive wait for the next request
        std::chrono::milliseconds headTimeout{10000};     // a whole request head, from its first byte
        // The same while more than three quarters of maxConnections are open.
        std::chrono::milliseconds busyIdleTimeout{200};
        std::chrono::milliseconds busyHeadTimeout{1000};
        std::chrono::milliseconds writeTimeout{5000};
        std::size_t requestsPerConnection = 100000;
        std::size_t workerThreads = 128;
        // Connections open at once; more wait in the listen queue. 0: as
        // many as the open-file limit leaves room for.
        std::size_t maxConnections = 0;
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

    // Raises the process's open-file limit to its hard limit, so that the
    // connections are not held to the default 1024 descriptors.
    HttpFrontEnd(Handler handler, LogSink log, Limits limits);
    ~HttpFrontEnd();
    HttpFrontEnd(const HttpFrontEnd &) = delete;
    HttpFrontEnd &operator=(const HttpFrontEnd &) = delete;

    // Binds host:port (port 0 picks a free one); returns the port, or -1
    // with errno set.
    int bindTo(const std::string &host, int port);

    // Serves on the bound socket until stop(); false if serving failed.
    bool run();
    // From any thread, also from before run().
    void stop();

    std::size_t maxConnections() const { return m_limits.maxConnections; }

private:
    using Clock = std::chrono::steady_clock;

    bool setUpEvents();
    void acceptWaiting();
    void updateAccepting();
    void readFrom(int socket);
    void examine(int socket);
    void handToWorker(int socket);
    void takeBackFromWorkers();
    void sweepDeadlines();
    void closeConnection(int socket);
    bool watch(int socket);
    void wake();
    void workerLoop();
    void giveBack(std::unique_ptr<HttpConnection> connection, bool keepOpen);
    void shutDown();

    Handler m_handler;
    LogSink m_log;
    Limits m_limits;
    int m_listener = -1;
    int m_epoll = -1;
    int m_wakeup = -1; // eventfd: stop() and workers giving connections back

    // The reader thread's own: connections by socket, waiting for a head or
    // closing; those a worker holds are counted in m_open but not here.
    std::vector<std::unique_ptr<HttpConnection>> m_connections;
    std::size_t m_open = 0;
    bool m_accepting = false;
    Clock::time_point m_acceptPausedUntil{};

    std::atomic<bool> m_stopping{false};

    std::mutex m_queueMutex;
    std::condition_variable m_queueReady;
    std::deque<std::unique_ptr<HttpConnection>> m_queue; // complete heads waiting for a worker
    bool m_workersStop = false;
    std::vector<std::thread> m_workers;

    std::mutex m_returnMutex;
    std::vector<std::pair<std::unique_ptr<HttpConnection>, bool>> m_returned; // with: keep open
};
