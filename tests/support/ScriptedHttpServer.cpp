/*
 * A local HTTP server that answers requests with prepared replies, including slow, silent, held
 * back and broken ones. A request head is collected, recorded and matched to a reply from the
 * handler, else the queue, else a 404. The reply may wait for another request or a delay before it
 * is started, then goes out by its delivery mode. Everything runs on signals and timers of the
 * event loop, so that loop must run for anything to be served. Connections are owned by the server
 * and freed when the socket disconnects or the server is destroyed.
 */
#include "ScriptedHttpServer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

#include <algorithm>
#include <memory>

namespace {

constexpr qint64 kChunkBytes = 64 * 1024;
// Streaming stops topping up the socket while this much is still unsent, so
// a client that stops reading holds the server back instead of its memory.
constexpr qint64 kMaxQueuedBytes = 256 * 1024;
constexpr char kFiller = ' ';

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return QByteArrayLiteral("OK");
    case 301: return QByteArrayLiteral("Moved Permanently");
    case 302: return QByteArrayLiteral("Found");
    case 307: return QByteArrayLiteral("Temporary Redirect");
    case 404: return QByteArrayLiteral("Not Found");
    case 500: return QByteArrayLiteral("Internal Server Error");
    case 503: return QByteArrayLiteral("Service Unavailable");
    default: return QByteArrayLiteral("Status");
    }
}

} // namespace

// State of one client socket, reused for successive requests when the connection is kept alive. It
// does not own the socket, so whoever deletes it must also dispose of the socket.
struct ScriptedHttpServer::Connection
{
    QTcpSocket *socket = nullptr;
    // Context of every callback for this connection; deleting it cancels them
    // all, including timers that would otherwise outlive the connection.
    std::unique_ptr<QObject> guard = std::make_unique<QObject>();
    // Bytes received but not yet consumed: a partial head, or requests that arrived while a reply
    // was under way.
    QByteArray request;
    bool answered = false;
    Reply reply;
    QByteArray head;
    qint64 bodySent = 0;
    QTimer *timer = nullptr;

    qint64 bodySize() const { return reply.body.size() + reply.fillerBytes; }

    // Up to maxBytes of the body from offset bodySent on.
    QByteArray nextBodyBytes(qint64 maxBytes) const
    {
        // Filler follows the real body. With a 10 byte body, 100 filler bytes, bodySent 8 and
        // maxBytes 20, the end is 28: 2 bytes come from the body and 18 are filler. The caller
        // advances bodySent.
        QByteArray out;
        qint64 offset = bodySent;
        const qint64 end = std::min(bodySize(), bodySent + maxBytes);
        if (offset < reply.body.size()) {
            const qint64 fromBody = std::min<qint64>(reply.body.size(), end) - offset;
            out += reply.body.mid(offset, fromBody);
            offset += fromBody;
        }
        if (offset < end)
            out += QByteArray(end - offset, kFiller);
        return out;
    }
};

ScriptedHttpServer::ScriptedHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::onNewConnection);
    // Port 0 lets the system pick a free port, which port() reports afterwards.
    m_server.listen(QHostAddress::LocalHost, 0);
}

ScriptedHttpServer::~ScriptedHttpServer()
{
    m_server.close();
    const auto connections = m_connections;
    for (Connection *connection : connections) {
        QTcpSocket *socket = connection->socket;
        // Deleting the connection first removes its guard, so the disconnected signal from abort()
        // cannot reach drop() and free it twice.
        delete connection;
        socket->abort();
        delete socket;
    }
}

quint16 ScriptedHttpServer::port() const
{
    return m_server.serverPort();
}

QString ScriptedHttpServer::baseUrl() const
{
    return url(QStringLiteral("/json.svc/search"));
}

QString ScriptedHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void ScriptedHttpServer::clearRecords()
{
    // Forgetting targets also affects holding: a reply's heldUntil then matches only requests that
    // arrive later.
    m_targets.clear();
    m_heads.clear();
}

ScriptedHttpServer::Reply ScriptedHttpServer::json(const QByteArray &body)
{
    return jsonWithCharset(body, QByteArrayLiteral("utf-8"));
}

ScriptedHttpServer::Reply ScriptedHttpServer::jsonWithCharset(const QByteArray &body,
                                                              const QByteArray &charset)
{
    Reply reply;
    QByteArray type = QByteArrayLiteral("application/json");
    if (!charset.isEmpty())
        type += QByteArrayLiteral("; charset=") + charset;
    reply.headers.append({QByteArrayLiteral("Content-Type"), type});
    reply.body = body;
    return reply;
}

ScriptedHttpServer::Reply ScriptedHttpServer::status(int code, const QByteArray &body)
{
    Reply reply;
    reply.status = code;
    reply.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/plain")});
    reply.body = body;
    return reply;
}

ScriptedHttpServer::Reply ScriptedHttpServer::redirect(const QByteArray &location, int code)
{
    Reply reply;
    reply.status = code;
    reply.headers.append({QByteArrayLiteral("Location"), location});
    return reply;
}

void ScriptedHttpServer::onNewConnection()
{
    // One signal may stand for several waiting clients, so take them all.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto *connection = new Connection;
        connection->socket = socket;
        ++m_connectionCount;
        m_connections.append(connection);
        QObject *guard = connection->guard.get();
        connect(socket, &QTcpSocket::readyRead, guard, [this, connection] { onReadyRead(connection); });
        connect(socket, &QTcpSocket::bytesWritten, guard, [this, connection] { pumpBody(connection); });
        connect(socket, &QTcpSocket::disconnected, guard, [this, connection] { drop(connection); });
    }
}

void ScriptedHttpServer::onReadyRead(Connection *connection)
{
    connection->request += connection->socket->readAll();
    // While a reply is under way, new bytes just collect; finish() calls back here for them on a
    // kept connection.
    if (connection->answered)
        return;
    const qsizetype headEnd = connection->request.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    connection->answered = true;
    const QByteArray head = connection->request.left(headEnd);
    connection->request.remove(0, headEnd + 4);
    const QByteArray requestLine = head.left(head.indexOf("\r\n"));
    const QList<QByteArray> parts = requestLine.split(' ');
    // "GET /a HTTP/1.1" gives "/a"; a line without a second word gives an empty target.
    const QByteArray target = parts.size() >= 2 ? parts.at(1) : QByteArray();
    m_targets.append(target);
    m_heads.append(head);
    emit requestReceived(target);

    if (m_handler)
        connection->reply = m_handler(target);
    else if (!m_queue.isEmpty())
        connection->reply = m_queue.dequeue();
    else
        connection->reply = status(404, QByteArrayLiteral("not scripted"));

    // Iterate over a copy, since released connections are removed from m_held inside the loop.
    const auto held = m_held;
    for (Connection *waiting : held) {
        if (waiting->reply.heldUntil(target)) {
            m_held.removeOne(waiting);
            startReplyInTime(waiting);
        }
    }
    const auto &until = connection->reply.heldUntil;
    // m_targets already contains this request, so a condition met by it or by an earlier recorded
    // one does not hold the reply back.
    if (until && std::none_of(m_targets.cbegin(), m_targets.cend(), until)) {
        m_held.append(connection);
        return;
    }
    startReplyInTime(connection);
}

void ScriptedHttpServer::startReplyInTime(Connection *connection)
{
    // With the guard as context, the delayed start is cancelled if the client disconnects first.
    if (connection->reply.delayMs > 0)
        QTimer::singleShot(connection->reply.delayMs, connection->guard.get(),
                           [this, connection] { startReply(connection); });
    else
        startReply(connection);
}

void ScriptedHttpServer::startReply(Connection *connection)
{
    const Reply &reply = connection->reply;
    QByteArray &head = connection->head;
    head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    if (reply.sendContentLength)
        head += "Content-Length: " + QByteArray::number(connection->bodySize()) + "\r\n";
    // Keeping the connection open needs a Content-Length, as the client could not otherwise tell
    // where the body ends. finish() tests the same conditions, so change both together.
    const bool keepAlive = m_keepAlive && reply.delivery == Delivery::Whole && reply.sendContentLength;
    head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";

    switch (reply.delivery) {
    case Delivery::Silent:
        return;
    case Delivery::HeadersOnly:
        connection->socket->write(head);
        return;
    case Delivery::Reset: {
        // The limit counts head and body together: with a 120 byte head and a limit of 150, 30
        // body bytes follow.
        QByteArray start = head.left(reply.resetAfterBytes);
        if (start.size() < reply.resetAfterBytes)
            start += connection->nextBodyBytes(reply.resetAfterBytes - start.size());
        connection->socket->write(start);
        connection->socket->flush();
        // Give the bytes time to reach the client before the reset discards them.
        QTimer::singleShot(50, connection->guard.get(), [this, connection] { resetConnection(connection); });
        return;
    }
    case Delivery::Trickle:
        connection->socket->write(head);
        connection->timer = new QTimer(connection->guard.get());
        connect(connection->timer, &QTimer::timeout, connection->guard.get(),
                [this, connection] { trickle(connection); });
        connection->timer->start(std::max(1, reply.trickleIntervalMs));
        return;
    case Delivery::Whole:
        connection->socket->write(head);
        pumpBody(connection);
        return;
    }
}

void ScriptedHttpServer::pumpBody(Connection *connection)
{
    // bytesWritten fires for every delivery mode and also between replies. Only a started Whole
    // reply, marked by its non-empty head, may be pumped.
    if (connection->head.isEmpty() || connection->reply.delivery != Delivery::Whole)
        return;
    QTcpSocket *socket = connection->socket;
    // Stops at the queue limit and resumes when bytesWritten calls again. An empty body skips the
    // loop and finishes at once.
    while (connection->bodySent < connection->bodySize() && socket->bytesToWrite() < kMaxQueuedBytes) {
        const QByteArray chunk = connection->nextBodyBytes(kChunkBytes);
        socket->write(chunk);
        connection->bodySent += chunk.size();
    }
    if (connection->bodySent >= connection->bodySize())
        finish(connection);
}

void ScriptedHttpServer::trickle(Connection *connection)
{
    // At least one byte per tick, so the reply is sure to end.
    const QByteArray chunk = connection->nextBodyBytes(std::max(1, connection->reply.trickleBytes));
    connection->socket->write(chunk);
    connection->bodySent += chunk.size();
    if (connection->bodySent >= connection->bodySize()) {
        connection->timer->stop();
        finish(connection);
    }
}

void ScriptedHttpServer::resetConnection(Connection *connection)
{
#ifdef Q_OS_UNIX
    // Linger with a zero timeout makes close() send RST instead of FIN.
    const linger abortive{1, 0};
    ::setsockopt(int(connection->socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive,
                 sizeof abortive);
#endif
    // drop() deletes the connection, so keep the socket pointer. The socket itself survives until
    // the event loop runs, which leaves time for abort().
    QTcpSocket *socket = connection->socket;
    drop(connection);
    socket->abort();
}

void ScriptedHttpServer::finish(Connection *connection)
{
    if (m_keepAlive && connection->reply.delivery == Delivery::Whole && connection->reply.sendContentLength) {
        // Ready for the next request on this connection.
        connection->answered = false;
        // An empty head makes pumpBody() ignore bytesWritten signals still arriving for the
        // finished reply.
        connection->head.clear();
        connection->bodySent = 0;
        // These bytes have already left the socket, so no readyRead would announce them again.
        if (!connection->request.isEmpty())
            onReadyRead(connection);
        return;
    }
    // Closes once everything queued has been written.
    connection->socket->disconnectFromHost();
}

void ScriptedHttpServer::drop(Connection *connection)
{
    // The list doubles as the record of which connections are alive; a second call finds nothing
    // and returns before touching freed memory.
    if (!m_connections.removeOne(connection))
        return;
    // Otherwise a later request would examine the deleted connection among the held ones.
    m_held.removeOne(connection);
    QTcpSocket *socket = connection->socket;
    delete connection;
    // Deferred because this can run inside a signal of the same socket.
    socket->deleteLater();
}
