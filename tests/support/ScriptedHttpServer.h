#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QTcpServer>
#include <functional>
#include <utility>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 (ephemeral port) for tests. Every
// request is answered by the handler when one is set, otherwise by the next
// queued reply, otherwise with 404. Each connection serves one request and
// is closed afterwards, unless the server keeps connections open. The server runs on the test's thread, so it answers
// while the code under test waits in an event loop.
class ScriptedHttpServer : public QObject
{
    Q_OBJECT

public:
    enum class Delivery {
        Whole,       // status line, headers and body at once
        Trickle,     // the body in chunks of trickleBytes every trickleIntervalMs
        HeadersOnly, // status line and headers; the body never comes
        Silent,      // nothing at all; the connection stays open
        Reset,       // the first resetAfterBytes bytes of the response, then a TCP reset
    };

    struct Reply
    {
        int status = 200;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Generated body of this many filler bytes, appended to body and
        // streamed as the client reads, so huge bodies cost no memory.
        qint64 fillerBytes = 0;
        bool sendContentLength = true;
        Delivery delivery = Delivery::Whole;
        int delayMs = 0; // before anything is sent
        int trickleBytes = 16;
        int trickleIntervalMs = 20;
        qint64 resetAfterBytes = 0;
        // When set, nothing is sent until a request whose target it accepts
        // has come, on this connection or another.
        std::function<bool(const QByteArray &target)> heldUntil;
    };

    using Handler = std::function<Reply(const QByteArray &target)>;

    explicit ScriptedHttpServer(QObject *parent = nullptr);
    ~ScriptedHttpServer() override;

    quint16 port() const;
    // "http://127.0.0.1:<port>/json.svc/search", the form of the service endpoint.
    QString baseUrl() const;
    // "http://127.0.0.1:<port>" followed by path.
    QString url(const QString &path) const;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Whole replies leave the connection open for the next request (keep-alive).
    void setKeepAlive(bool keepAlive) { m_keepAlive = keepAlive; }
    // Connections accepted so far.
    int connectionCount() const { return m_connectionCount; }
    void enqueue(const Reply &reply) { m_queue.enqueue(reply); }

    // Request targets (path and query, as sent) in the order received.
    const QList<QByteArray> &targets() const { return m_targets; }
    // Whole request heads (request line and header lines) in the order received.
    const QList<QByteArray> &requestHeads() const { return m_heads; }
    void clearRecords();

    // 200 with Content-Type application/json; charset=utf-8.
    static Reply json(const QByteArray &body);
    // 200 with Content-Type application/json and the given charset parameter
    // (none when charset is empty).
    static Reply jsonWithCharset(const QByteArray &body, const QByteArray &charset);
    static Reply status(int code, const QByteArray &body = {});
    static Reply redirect(const QByteArray &location, int code = 302);

signals:
    void requestReceived(const QByteArray &target);

private:
    struct Connection;

    void onNewConnection();
    void onReadyRead(Connection *connection);
    void startReplyInTime(Connection *connection);
    void startReply(Connection *connection);
    void sendHead(Connection *connection);
    void pumpBody(Connection *connection);
    void trickle(Connection *connection);
    void resetConnection(Connection *connection);
    void finish(Connection *connection);
    void drop(Connection *connection);

    QTcpServer m_server;
    Handler m_handler;
    QQueue<Reply> m_queue;
    QList<QByteArray> m_targets;
    QList<QByteArray> m_heads;
    QList<Connection *> m_connections;
    QList<Connection *> m_held;
    bool m_keepAlive = false;
    int m_connectionCount = 0;
};
