#pragma once

#include "substitute/http/HttpFrontEnd.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// One client connection of HttpFrontEnd: reads request heads into a fixed
// buffer, answers them one after another (keep-alive, pipelining) and closes.
class HttpConnection
{
public:
    HttpConnection(int socket, const HttpFrontEnd::Limits &limits, const HttpFrontEnd::Handler &handler,
                   const HttpFrontEnd::LogSink &log, std::function<bool()> serverBusy);
    ~HttpConnection();
    HttpConnection(const HttpConnection &) = delete;
    HttpConnection &operator=(const HttpConnection &) = delete;

    void run();

private:
    using Clock = std::chrono::steady_clock;

    enum class HeadResult { Complete, Closed, TimedOut, LineTooLong, HeadersTooLarge, Malformed };

    struct Head
    {
        std::string method;
        std::string target;
        std::string version;
        bool keepAlive = true;
        bool hasBody = false;
        std::size_t length = 0; // bytes of the head in the buffer, with the blank line
    };

    HeadResult readHead(Head &head, bool firstRequest);
    bool parseHead(std::size_t lineEnd, std::size_t headEnd, Head &head);
    bool waitReadable(const std::function<Clock::time_point()> &deadline);
    bool sendAll(const std::string &head, const std::string &body);
    void answer(const Head &head);
    void refuse(int status, const std::string &reason);
    void lingeringClose();
    void log(const std::string &requestText, int status, std::size_t bytes, Clock::time_point started,
             const std::string &note);

    int m_socket;
    const HttpFrontEnd::Limits &m_limits;
    const HttpFrontEnd::Handler &m_handler;
    const HttpFrontEnd::LogSink &m_log;
    std::function<bool()> m_serverBusy;
    std::string m_remote;
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
    Clock::time_point m_headStarted;
};
