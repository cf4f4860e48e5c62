/*
 * Holds the state of one client connection and the steps a caller drives it through. readSome()
 * gathers bytes in a buffer, scanHead() finds and parses a complete head there, answer() calls the
 * handler, sends the reply and drops the head, and waitForNextRequest() readies the next round.
 * Request bodies are not read as such: a head that announces one ends the connection after its
 * answer. startClosing() and drain() wind a connection down so that its last answer can still
 * arrive.
 */
#include "substitute/http/HttpConnection.h"

#include "substitute/http/RequestLog.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{
const char *reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
    }
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Whether a comma-separated header value holds the token (Connection: a, close).
bool hasToken(std::string_view value, std::string_view token)
{
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        if (equalsIgnoringCase(trim(value.substr(0, comma)), token))
            return true;
        if (comma == std::string_view::npos)
            break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

bool isTokenCharacter(char c)
{
    // strchr also finds the terminating zero of its string, so a zero byte has to be kept out by
    // hand.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
           || (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

// The constructor asks once and keeps the text for the log, because getpeername fails when the
// client is gone.
std::string remoteAddress(int socket)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return "-";
    char host[INET6_ADDRSTRLEN] = "";
    int port = 0;
    if (address.ss_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(&address);
        inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        port = ntohs(in->sin_port);
        return std::string(host) + ":" + std::to_string(port);
    }
    if (address.ss_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
        port = ntohs(in6->sin6_port);
        return "[" + std::string(host) + "]:" + std::to_string(port);
    }
    return "-";
}
} // namespace


// Takes over the socket, which the destructor closes. m_capacity fits the longest head that
// passes: the request line and its CRLF take up to requestLineBytes + 2, the headers and the blank
// line up to headerBytes + 2, and four bytes are to spare.
HttpConnection::HttpConnection(int socket, const HttpFrontEnd::Limits &limits, const HttpFrontEnd::LogSink &log)
    : m_socket(socket)
    , m_limits(limits)
    , m_log(log)
    , m_remote(remoteAddress(socket))
    , m_capacity(limits.requestLineBytes + limits.headerBytes + 8)
    , m_lineEnd(std::string::npos)
    , m_waitStarted(Clock::now())
{
    // Without this a short last segment could be held back until the client has acknowledged the
    // earlier ones.
    const int on = 1;
    setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

HttpConnection::~HttpConnection()
{
    ::close(m_socket);
}

// Does at most one recv into the free part of the buffer. An error and the client's end of sending
// both come back as Closed.
HttpConnection::ReadResult HttpConnection::readSome()
{
    if (!m_buffer) {
        // Not zeroed: only the pages a head reaches are ever touched.
        m_buffer.reset(new char[m_capacity]);
    }
    if (m_used == m_capacity)
        return ReadResult::Read; // full: scanHead refuses it
    const ssize_t got = ::recv(m_socket, m_buffer.get() + m_used, m_capacity - m_used, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        return ReadResult::WouldBlock;
    if (got <= 0)
        return ReadResult::Closed;
    // The clock starts with the head's first byte and later bytes do not move it, so a client that
    // sends slowly gains no time.
    if (!m_headBegun) {
        m_headBegun = true;
        m_headStarted = Clock::now();
    }
    m_used += std::size_t(got);
    return ReadResult::Read;
}

// Can be called after each read: m_lineEnd and m_scanned remember how far earlier calls came, so
// finished lines are not searched again. Both are offsets into the buffer and hold only until
// consume() moves its contents.
HttpConnection::HeadResult HttpConnection::scanHead()
{
    const std::size_t lineLimit = m_limits.requestLineBytes;
    const std::size_t headerLimit = m_limits.headerBytes;
    char *const buffer = m_buffer.get();
    while (true) {
        if (m_used == 0)
            return HeadResult::Incomplete;
        // Look for the end of the request line, then for the blank line.
        if (m_lineEnd == std::string::npos) {
            const char *found = static_cast<const char *>(std::memchr(buffer, '\n', m_used));
            if (found) {
                m_lineEnd = std::size_t(found - buffer);
                // Starting at the request line's own end finds a head without headers: in GET /
                // HTTP/1.1 followed by two CRLF, the line end is at 15, the blank line's at 17 and
                // headEnd is 18.
                m_scanned = m_lineEnd;
            } else if (m_used > lineLimit + 1) {
                // The byte past the limit may still be the CR of a line that fits: with a limit of
                // 10, 11 bytes without a line end may be fine, 12 cannot.
                return HeadResult::LineTooLong;
            }
        }
        if (m_lineEnd != std::string::npos) {
            const std::size_t visible = m_lineEnd > 0 && buffer[m_lineEnd - 1] == '\r' ? m_lineEnd - 1 : m_lineEnd;
            if (visible > lineLimit)
                return HeadResult::LineTooLong;
            if (visible == 0) {
                // A blank line before a request is tolerated (RFC 9112 2.2).
                consume(m_lineEnd + 1);
                continue;
            }
            for (std::size_t i = m_scanned; i < m_used; ++i) {
                if (buffer[i] != '\n')
                    continue;
                // A line end at i: is the next line empty?
                std::size_t next = i + 1;
                if (next < m_used && buffer[next] == '\r')
                    ++next;
                if (next < m_used && buffer[next] == '\n') {
                    const std::size_t headEnd = next + 1;
                    if (headEnd - (m_lineEnd + 1) > headerLimit + 2)
                        return HeadResult::HeadersTooLarge;
                    m_head = Head();
                    m_head.length = headEnd;
                    return parseHead(m_lineEnd, headEnd) ? HeadResult::Complete : HeadResult::Malformed;
                }
                if (next >= m_used) {
                    m_scanned = i; // look at this line end again once more has arrived
                    break;
                }
                m_scanned = i + 1;
            }
            if (m_used - (m_lineEnd + 1) > headerLimit + 2)
                return HeadResult::HeadersTooLarge;
        }
        if (m_used == m_capacity)
            return m_lineEnd == std::string::npos ? HeadResult::LineTooLong : HeadResult::HeadersTooLarge;
        return HeadResult::Incomplete;
    }
}

// bytes must not exceed m_used. The remembered offsets belong to the old contents, so they are
// cleared; m_headBegun stays, so blank lines before a request do not restart its clock.
void HttpConnection::consume(std::size_t bytes)
{
    // Keep what a pipelining client sent after this head.
    std::memmove(m_buffer.get(), m_buffer.get() + bytes, m_used - bytes);
    m_used -= bytes;
    m_lineEnd = std::string::npos;
    m_scanned = 0;
}

// A head under way counts from its first byte, a new connection from its construction, and one
// served before from the start of its wait, under the idle limit.
HttpConnection::Clock::time_point HttpConnection::deadline(bool busy) const
{
    const auto headTimeout = busy ? m_limits.busyHeadTimeout : m_limits.headTimeout;
    if (m_headBegun)
        return m_headStarted + headTimeout;
    if (m_served == 0)
        return m_waitStarted + headTimeout;
    return m_waitStarted + (busy ? m_limits.busyIdleTimeout : m_limits.idleTimeout);
}

// To be called after answer() has dropped the old head. Bytes left over belong to a pipelined
// request, whose time starts now because the previous answer held it up. With none left the buffer
// is freed, so waiting connections do not keep one.
void HttpConnection::waitForNextRequest()
{
    m_waitStarted = Clock::now();
    m_headBegun = m_used > 0;
    if (m_headBegun)
        m_headStarted = m_waitStarted;
    else
        m_buffer.reset();
}

bool HttpConnection::parseHead(std::size_t lineEnd, std::size_t headEnd)
{
    Head &head = m_head;
    std::string_view line(m_buffer.get(), lineEnd);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // Splitting at the first and last blank leaves inner blanks in the target, where the check
    // below refuses them: GET /a b HTTP/1.1 gives the target /a b.
    const std::size_t firstBlank = line.find(' ');
    const std::size_t lastBlank = line.rfind(' ');
    if (firstBlank == std::string_view::npos || firstBlank == lastBlank || firstBlank == 0)
        return false;
    head.method = std::string(line.substr(0, firstBlank));
    head.target = std::string(line.substr(firstBlank + 1, lastBlank - firstBlank - 1));
    head.version = std::string(line.substr(lastBlank + 1));
    if (!std::all_of(head.method.begin(), head.method.end(), isTokenCharacter) || head.target.empty())
        return false;
    for (char c : head.target) {
        // As a signed char, bytes from 0x80 up would be negative and fail the first test; this way
        // they pass.
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F)
            return false;
    }
    if (head.version != "HTTP/1.1" && head.version != "HTTP/1.0")
        return false;
    head.keepAlive = head.version == "HTTP/1.1";

    std::string_view headers(m_buffer.get() + lineEnd + 1, headEnd - lineEnd - 1);
    while (!headers.empty()) {
        const std::size_t newline = headers.find('\n');
        std::string_view field = headers.substr(0, newline);
        headers = newline == std::string_view::npos ? std::string_view() : headers.substr(newline + 1);
        if (!field.empty() && field.back() == '\r')
            field.remove_suffix(1);
        if (field.empty())
            break;
        // A leading blank marks a folded header line, which is refused rather than joined to the
        // one before.
        const std::size_t colon = field.find(':');
        if (colon == std::string_view::npos || colon == 0 || field.front() == ' ' || field.front() == '\t')
            return false;
        const std::string_view name = field.substr(0, colon);
        const std::string_view value = trim(field.substr(colon + 1));
        if (equalsIgnoringCase(name, "Connection")) {
            if (hasToken(value, "close"))
                head.keepAlive = false;
            else if (hasToken(value, "keep-alive"))
                head.keepAlive = true;
        } else if (equalsIgnoringCase(name, "Content-Length")) {
            if (value != "0")
                head.hasBody = true;
        } else if (equalsIgnoringCase(name, "Transfer-Encoding")) {
            head.hasBody = true;
        }
    }
    return true;
}

// Sends both parts in one call where the socket takes them, without joining them first.
// writeTimeout bounds the whole answer, not each write. On false, part of it may have gone out.
bool HttpConnection::sendAll(const std::string &head, const std::string &body)
{
    const auto deadline = Clock::now() + m_limits.writeTimeout;
    const std::size_t total = head.size() + body.size();
    std::size_t sent = 0;
    while (sent < total) {
        iovec parts[2];
        int count = 0;
        if (sent < head.size())
            parts[count++] = {const_cast<char *>(head.data() + sent), head.size() - sent};
        // With a head of 100 and a body of 50 bytes, sent = 120 leaves out the head and goes on at
        // byte 20 of the body.
        const std::size_t bodySent = sent > head.size() ? sent - head.size() : 0;
        if (bodySent < body.size())
            parts[count++] = {const_cast<char *>(body.data() + bodySent), body.size() - bodySent};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = std::size_t(count);
        // MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE, which by
        // default ends the process; MSG_DONTWAIT leaves the waiting to poll, which is given the
        // time left.
        const ssize_t n = ::sendmsg(m_socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd descriptor{m_socket, POLLOUT, 0};
            if (::poll(&descriptor, 1, int(left.count())) < 0 && errno != EINTR)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

// Needs the head of a Complete scanHead(). Returns whether the connection may serve another
// request; on false the caller has to end it.
bool HttpConnection::answer(const HttpFrontEnd::Handler &handler)
{
    const Head head = std::move(m_head);
    const auto started = m_headStarted;
    const bool isHead = head.method == "HEAD";
    HttpFrontEnd::Reply reply;
    std::string allow;
    if (head.method != "GET" && !isHead) {
        reply = HttpFrontEnd::Reply::plainText(405, "Method Not Allowed\n");
        allow = "Allow: GET, HEAD\r\n";
    } else {
        try {
            reply = handler({head.method, head.target, m_remote});
        } catch (const std::exception &) {
            reply = HttpFrontEnd::Reply::plainText(500, "Internal Server Error\n");
        }
    }
    static const std::string nothing;
    const std::string &body = reply.body ? *reply.body : nothing;
    // An announced body has not been read, so on a kept connection its bytes would be taken for
    // the next request.
    const bool keepAlive = head.keepAlive && !head.hasBody;
    std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
    response += "Content-Type: " + reply.contentType + "\r\n";
    // For HEAD this is still the size of the handler's body, though no body is sent.
    response += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    response += allow;
    response += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    const bool delivered = sendAll(response, isHead ? nothing : body);
    log(head.method + " " + RequestLog::maskedTarget(head.target), reply.status, body.size(), started,
        delivered ? reply.logNote : reply.logNote + " (client gone)");
    consume(head.length);
    ++m_served;
    return delivered && keepAlive && m_served < m_limits.requestsPerConnection;
}

// Sends a fixed error answer without waiting or checking that it arrived. The reason goes to the
// log alone; the client sees just the status.
void HttpConnection::refuse(int status, const std::string &reason)
{
    const std::string body = std::string(reasonPhrase(status)) + "\n";
    const std::string response = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status)
                                 + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
                                 + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    // A fresh connection's send buffer takes these few bytes at once.
    ssize_t sent;
    do
        sent = ::send(m_socket, response.data(), response.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    while (sent < 0 && errno == EINTR);
    log("-", status, body.size(), m_headStarted, reason);
}

// Ends only the sending side. Closing a socket with unread input can make TCP send a reset, which
// may destroy the answer before the client has read it, so drain() first takes in what still
// comes.
void HttpConnection::startClosing()
{
    ::shutdown(m_socket, SHUT_WR);
    m_closing = true;
    m_closingDeadline = Clock::now() + std::chrono::milliseconds(1000);
    m_buffer.reset();
    m_used = 0;
}

// True means more may come; false means the client has finished, the read failed or 1 MiB has been
// dropped, which m_dropped adds up over the calls.
bool HttpConnection::drain()
{
    char scratch[4096];
    while (m_dropped < 1024 * 1024) {
        const ssize_t n = ::recv(m_socket, scratch, sizeof scratch, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n <= 0)
            return false;
        m_dropped += std::size_t(n);
    }
    return false;
}

// The time runs from started to now, so for an answer it includes the sending: 1234 microseconds
// are written as 1.23ms.
void HttpConnection::log(const std::string &requestText, int status, std::size_t bytes,
                         Clock::time_point started, const std::string &note)
{
    if (!m_log)
        return;
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count();
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.2fms", double(micros) / 1000.0);
    std::string line = RequestLog::timestamp() + " " + m_remote + " \"" + requestText + "\" "
                       + std::to_string(status) + " " + std::to_string(bytes) + "B " + elapsed;
    if (!note.empty())
        line += " " + note;
    m_log(line);
}
