/*
 * Passes each connection back and forth between one reader thread and a pool of workers as a
 * unique_ptr, so one side owns it at a time. The thread inside run() owns m_connections, m_open
 * and the accept state, and uses them without a lock. Complete heads travel to the workers through
 * m_queue and answered connections come back through m_returned, each under its own mutex, with an
 * eventfd to wake the reader. bindTo() has to succeed before run(), and run() serves once, because
 * the stop flags are never reset.
 */
#include "substitute/http/HttpFrontEnd.h"

#include "substitute/http/HttpConnection.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>

namespace
{
// How often the reader looks for connections past their deadline: the
// limits hold to within this.
constexpr std::chrono::milliseconds kSweepInterval{50};

// After the process ran out of descriptors, accepting waits this long
// instead of waking again and again for the same waiting client.
constexpr std::chrono::milliseconds kAcceptPause{100};

// Descriptors kept free for everything but connections: the database
// readers, standard streams, the event queue.
constexpr std::size_t kReservedDescriptors = 256;

// The open-file limit, raised to the hard limit first.
std::size_t openFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    // RLIM_INFINITY is no usable count, so an unlimited process is treated as having 1048576
    // descriptors.
    if (limit.rlim_cur == RLIM_INFINITY)
        return std::size_t(1) << 20;
    return std::size_t(limit.rlim_cur);
}
} // namespace

HttpFrontEnd::HttpFrontEnd(Handler handler, LogSink log, Limits limits)
    : m_handler(std::move(handler))
    , m_log(std::move(log))
    , m_limits(limits)
{
    const std::size_t files = openFileLimit();
    // With 1024 files this leaves 768 for connections. At 512 or fewer the full reserve would take
    // half or more, so the files are split evenly instead: 400 gives 200.
    const std::size_t room = files > 2 * kReservedDescriptors ? files - kReservedDescriptors : files / 2;
    if (m_limits.maxConnections == 0 || m_limits.maxConnections > room)
        m_limits.maxConnections = room;
    m_limits.maxConnections = std::max<std::size_t>(m_limits.maxConnections, 1);
    // Without at least one worker, complete heads would stay in the queue unanswered.
    m_limits.workerThreads = std::max<std::size_t>(m_limits.workerThreads, 1);
    // A failure here leaves -1 in the member; setUpEvents() finds it and run() returns false.
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    m_wakeup = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

HttpFrontEnd::~HttpFrontEnd()
{
    stop();
    // Joins the workers before the descriptors are closed, since a worker giving back its
    // connection still writes to m_wakeup.
    shutDown();
    if (m_listener >= 0)
        ::close(m_listener);
    if (m_wakeup >= 0)
        ::close(m_wakeup);
    if (m_epoll >= 0)
        ::close(m_epoll);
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
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        errno = EADDRNOTAVAIL;
        return -1;
    }
    int bound = -1;
    // Keeps the last failure's errno, because close() and freeaddrinfo() may change errno before
    // the caller sees it.
    int error = EADDRNOTAVAIL;
    // Tries the resolved addresses in order and stops at the first one that both binds and
    // listens.
    for (addrinfo *a = found; a && bound < 0; a = a->ai_next) {
        const int sock = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (sock < 0) {
            error = errno;
            continue;
        }
        // Only SO_REUSEADDR: SO_REUSEPORT would let a second service bind
        // the same port and take half the calls.
        const int on = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // A burst of connections (a benchmark's 64, a crowd of idle ones)
        // waits in the kernel's queue rather than seeing dropped SYNs.
        if (::bind(sock, a->ai_addr, a->ai_addrlen) != 0 || ::listen(sock, SOMAXCONN) != 0) {
            error = errno;
            ::close(sock);
            continue;
        }
        // Asks the kernel for the port actually bound, which differs from the requested one when
        // that was 0.
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        getsockname(sock, reinterpret_cast<sockaddr *>(&address), &length);
        if (address.ss_family == AF_INET)
            bound = ntohs(reinterpret_cast<const sockaddr_in *>(&address)->sin_port);
        else
            bound = ntohs(reinterpret_cast<const sockaddr_in6 *>(&address)->sin6_port);
        if (m_listener >= 0)
            ::close(m_listener);
        m_listener = sock;
    }
    freeaddrinfo(found);
    if (bound < 0)
        errno = error;
    return bound;
}

void HttpFrontEnd::stop()
{
    // The flag is set before the wake-up, so a reader roused from epoll_wait() sees it when it
    // tests its loop condition. Called before run(), it makes run() start its workers and shut
    // them down again without serving.
    m_stopping = true;
    wake();
}

void HttpFrontEnd::wake()
{
    if (m_wakeup >= 0) {
        const std::uint64_t one = 1;
        // The result can be ignored: a non-blocking eventfd refuses a write only when its counter
        // is full, and then it is already readable and wakes the reader anyway.
        [[maybe_unused]] const ssize_t written = ::write(m_wakeup, &one, sizeof one);
    }
}

bool HttpFrontEnd::setUpEvents()
{
    if (m_epoll < 0 || m_wakeup < 0 || m_listener < 0)
        return false;
    epoll_event wakeEvent{};
    wakeEvent.events = EPOLLIN;
    wakeEvent.data.fd = m_wakeup;
    epoll_event listenEvent{};
    listenEvent.events = EPOLLIN;
    listenEvent.data.fd = m_listener;
    m_accepting = true;
    return epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wakeup, &wakeEvent) == 0
           && epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_listener, &listenEvent) == 0;
}

bool HttpFrontEnd::run()
{
    if (!setUpEvents())
        return false;
    for (std::size_t i = 0; i < m_limits.workerThreads; ++i)
        m_workers.emplace_back([this] { workerLoop(); });

    bool ok = true;
    auto nextSweep = Clock::now() + kSweepInterval;
    epoll_event events[256];
    while (!m_stopping) {
        // The wait ends at the next sweep even if no socket has anything to report, so deadlines
        // are checked on an idle server too. An overdue sweep gives a negative wait, which is
        // raised to 0, since epoll_wait() takes -1 as forever.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextSweep - Clock::now());
        const int ready = epoll_wait(m_epoll, events, int(std::size(events)), int(std::max<long long>(wait.count(), 0)));
        if (ready < 0 && errno != EINTR) {
            ok = false;
            break;
        }
        for (int i = 0; i < ready; ++i) {
            const int fd = events[i].data.fd;
            if (fd == m_listener) {
                if (events[i].events & EPOLLERR) {
                    ok = false;
                    m_stopping = true;
                } else {
                    acceptWaiting();
                }
            } else if (fd == m_wakeup) {
                // Reading resets the counter, and it has to come before the list is taken. A
                // connection given back after the list was swapped out then raises a new event
                // instead of being left behind.
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t got = ::read(m_wakeup, &count, sizeof count);
                takeBackFromWorkers();
            } else {
                readFrom(fd);
            }
        }
        if (Clock::now() >= nextSweep) {
            sweepDeadlines();
            nextSweep = Clock::now() + kSweepInterval;
        }
        // Runs after the whole batch and the sweep, so that connections closed in either count as
        // free room.
        updateAccepting();
    }
    shutDown();
    return ok;
}

void HttpFrontEnd::shutDown()
{
    {
        // The flag changes under the mutex so that a worker between testing its condition and
        // going to sleep can't miss the notification.
        std::lock_guard lock(m_queueMutex);
        m_workersStop = true;
    }
    m_queueReady.notify_all();
    // Waits for answers in progress; heads still in the queue are dropped unanswered. A second
    // call finds no workers and empty lists, so run() and the destructor can both call this.
    for (auto &worker : m_workers)
        worker.join();
    m_workers.clear();
    // Closes every connection still open.
    m_queue.clear();
    m_returned.clear();
    m_connections.clear();
    m_open = 0;
}

void HttpFrontEnd::acceptWaiting()
{
    while (m_accepting && m_open < m_limits.maxConnections) {
        const int sock = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (sock < 0) {
            // These errors concern a single client that is already gone, or an interrupted call,
            // so the next one is tried. An empty listen queue ends at the return below.
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                m_acceptPausedUntil = Clock::now() + kAcceptPause;
            return;
        }
        auto connection = std::make_unique<HttpConnection>(sock, m_limits, m_log);
        // The table is indexed by descriptor and at least doubles: socket 10 with 8 slots grows it
        // to 16, socket 40 with 16 slots to 41.
        if (std::size_t(sock) >= m_connections.size())
            m_connections.resize(std::max<std::size_t>(std::size_t(sock) + 1, m_connections.size() * 2));
        m_connections[std::size_t(sock)] = std::move(connection);
        // Counted before watch(), because closeConnection() takes the count back if watching
        // fails.
        ++m_open;
        if (!watch(sock))
            closeConnection(sock);
    }
}

void HttpFrontEnd::updateAccepting()
{
    // At the limit, or out of descriptors, new clients wait in the listen
    // queue until connections close.
    const bool shouldAccept = m_open < m_limits.maxConnections && Clock::now() >= m_acceptPausedUntil;
    if (shouldAccept == m_accepting)
        return;
    epoll_event event{};
    // With an empty event mask the listener stays registered but no longer reports waiting
    // clients, which would otherwise wake the level-triggered loop continuously.
    event.events = shouldAccept ? std::uint32_t(EPOLLIN) : 0u;
    event.data.fd = m_listener;
    if (epoll_ctl(m_epoll, EPOLL_CTL_MOD, m_listener, &event) == 0)
        m_accepting = shouldAccept;
}

bool HttpFrontEnd::watch(int socket)
{
    epoll_event event{};
    // Level-triggered: input left after one read is reported again, so readFrom() needs only a
    // single read per event.
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = socket;
    return epoll_ctl(m_epoll, EPOLL_CTL_ADD, socket, &event) == 0;
}

void HttpFrontEnd::readFrom(int socket)
{
    // An event from the current batch can name a socket that an earlier event of the same batch
    // closed or handed over; its slot is then empty.
    if (std::size_t(socket) >= m_connections.size() || !m_connections[std::size_t(socket)])
        return;
    HttpConnection &connection = *m_connections[std::size_t(socket)];
    if (connection.isClosing()) {
        if (!connection.drain())
            closeConnection(socket);
        return;
    }
    switch (connection.readSome()) {
    case HttpConnection::ReadResult::WouldBlock:
        return;
    case HttpConnection::ReadResult::Closed:
        closeConnection(socket);
        return;
    case HttpConnection::ReadResult::Read:
        examine(socket);
        return;
    }
}

void HttpFrontEnd::examine(int socket)
{
    // The slot must hold a connection. On a complete head the reference is dead after
    // handToWorker(), which is why that case returns at once, while the refusals go on to close.
    HttpConnection &connection = *m_connections[std::size_t(socket)];
    switch (connection.scanHead()) {
    case HttpConnection::HeadResult::Incomplete:
        return;
    case HttpConnection::HeadResult::Complete:
        handToWorker(socket);
        return;
    case HttpConnection::HeadResult::LineTooLong:
        connection.refuse(414, "request line too long");
        break;
    case HttpConnection::HeadResult::HeadersTooLarge:
        connection.refuse(431, "request headers too large");
        break;
    case HttpConnection::HeadResult::Malformed:
        connection.refuse(400, "malformed request head");
        break;
    }
    connection.startClosing();
}

void HttpFrontEnd::handToWorker(int socket)
{
    // Unregistered before the handover: the worker alone may touch the connection now, and watch()
    // could not add a socket that was still registered when it returns.
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, socket, nullptr);
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(std::move(m_connections[std::size_t(socket)]));
    }
    m_queueReady.notify_one();
}

void HttpFrontEnd::workerLoop()
{
    while (true) {
        std::unique_ptr<HttpConnection> connection;
        {
            std::unique_lock lock(m_queueMutex);
            m_queueReady.wait(lock, [this] { return m_workersStop || !m_queue.empty(); });
            // Tested before the queue, so stopping takes precedence over heads still waiting.
            if (m_workersStop)
                return;
            connection = std::move(m_queue.front());
            m_queue.pop_front();
        }
        const bool keepOpen = connection->answer(m_handler);
        giveBack(std::move(connection), keepOpen);
    }
}

void HttpFrontEnd::giveBack(std::unique_ptr<HttpConnection> connection, bool keepOpen)
{
    bool first = false;
    {
        std::lock_guard lock(m_returnMutex);
        // Only the connection that makes the list non-empty needs to wake the reader, which takes
        // the whole list at once.
        first = m_returned.empty();
        m_returned.emplace_back(std::move(connection), keepOpen);
    }
    if (first)
        wake();
}

void HttpFrontEnd::takeBackFromWorkers()
{
    std::vector<std::pair<std::unique_ptr<HttpConnection>, bool>> returned;
    {
        std::lock_guard lock(m_returnMutex);
        returned.swap(m_returned);
    }
    for (auto &[connection, keepOpen] : returned) {
        const int socket = connection->socket();
        if (keepOpen)
            connection->waitForNextRequest();
        else
            connection->startClosing();
        // The slot is free and still in range: the socket stayed open with the worker, so its
        // number was not reused, and the table does not shrink while serving.
        m_connections[std::size_t(socket)] = std::move(connection);
        if (!watch(socket))
            closeConnection(socket);
        else if (keepOpen)
            examine(socket); // a pipelined head may be there already
    }
}

void HttpFrontEnd::sweepDeadlines()
{
    // Most connections taken: short waits make room for new clients.
    const bool busy = m_open > m_limits.maxConnections * 3 / 4;
    const auto now = Clock::now();
    for (std::size_t socket = 0; socket < m_connections.size(); ++socket) {
        HttpConnection *connection = m_connections[socket].get();
        if (!connection)
            continue;
        if (connection->isClosing()) {
            if (now >= connection->closingDeadline())
                closeConnection(int(socket));
        } else if (now >= connection->deadline(busy)) {
            // A client that began a head is told why it is dropped; one that sent nothing is
            // closed without an answer.
            if (connection->hasInput()) {
                connection->refuse(408, "request head not complete in time");
                connection->startClosing();
            } else {
                closeConnection(int(socket));
            }
        }
    }
}

void HttpFrontEnd::closeConnection(int socket)
{
    // Closing the socket takes it out of the event set.
    m_connections[std::size_t(socket)].reset();
    --m_open;
}
