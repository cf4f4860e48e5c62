#pragma once

#include "substitute/http/HttpFrontEnd.h"

#include <chrono>
#include <memory>
#include <string>

// One client connection of HttpFrontEnd, on a non-blocking socket that it
// closes when it goes. The front end's reader thread reads request heads into
// one fixed buffer (readSome, scanHead) and refuses what breaks the limits; a
// worker answers a complete head (answer). The buffer is only held while part
// of a head is in it, so a connection waiting for its next request costs this
// object and its socket.
class HttpConnection
{
public:
    using Clock = std::chrono::steady_clock;

    enum class ReadResult { Read, WouldBlock, Closed };
    enum class HeadResult { Incomplete, Complete, LineTooLong, HeadersTooLarge, Malformed };

    HttpConnection(int socket, const HttpFrontEnd::Limits &limits, const HttpFrontEnd::LogSink &log);
    ~HttpConnection();
    HttpConnection(const HttpConnection &) = delete;
    HttpConnection &operator=(const HttpConnection &) = delete;

    int socket() const { return m_socket; }

    // --- the reader thread's side

    // One recv() into the buffer.
    ReadResult readSome();
    // Whether the buffer starts with a complete head; remembers how far it
    // looked, so that a head arriving a byte at a time is scanned once.
    HeadResult scanHead();
    // When the wait for the current head ends: counted from the connection's
    // start for its first request, from the first byte of a head, and from
    // the last answer for a further request. Busy: the short waits.
    Clock::time_point deadline(bool busy) const;
    bool hasInput() const { return m_used > 0; }
    // After an answer, the wait for the next request starts.
    void waitForNextRequest();
    // Sends the short refusal without waiting (what does not fit is lost:
    // the connection closes anyway), and logs it.
    void refuse(int status, const std::string &reason);

    // Closing with unread input would reset the connection and could destroy
    // the answer before the client reads it: stop sending, then read and
    // drop what still comes, for a short while.
    void startClosing();
    bool isClosing() const { return m_closing; }
    // Reads and drops; false once the client is done or has sent too much.
    bool drain();
    Clock::time_point closingDeadline() const { return m_closingDeadline; }

    // --- a worker's side

    // Answers the complete head with the handler and takes it out of the
    // buffer; whether the connection stays open for another request.
    bool answer(const HttpFrontEnd::Handler &handler);

private:
    struct Head
    {
        std::string method;
        std::string target;
        std::string version;
        bool keepAlive = true;
        bool hasBody = false;
        std::size_t length = 0; // bytes of the head in the buffer, with the blank line
    };

    bool parseHead(std::size_t lineEnd, std::size_t headEnd);
    bool sendAll(const std::string &head, const std::string &body);
    void consume(std::size_t bytes);
    void log(const std::string &requestText, int status, std::size_t bytes, Clock::time_point started,
             const std::string &note);

    int m_socket;
    const HttpFrontEnd::Limits &m_limits;
    const HttpFrontEnd::LogSink &m_log;
    std::string m_remote;

    // Room for the longest head allowed: request line, headers and line ends.
    std::size_t m_capacity;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_used = 0;
    std::size_t m_scanned = 0;
    std::size_t m_lineEnd; // index of the request line's '\n', or npos
    Head m_head;

    std::size_t m_served = 0;
    Clock::time_point m_waitStarted;
    Clock::time_point m_headStarted;
    bool m_headBegun = false;

    bool m_closing = false;
    Clock::time_point m_closingDeadline;
    std::size_t m_dropped = 0;
};
