#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QNetworkReply;

// One GET to the service on the thread's shared client, from sending it to
// its checked answer. The body is taken out of the reply as it arrives and
// refused past ResultSet::kMaxBodyBytes, so a request may be sent, left
// alone while the caller works, and waited for later.
class PendingRequest
{
public:
    // Sends the GET of URI; nullptr when URI is not an absolute http or
    // https URL.
    static std::unique_ptr<PendingRequest> send(const QString &URI, qint64 maxBodyBytes, int maxRedirects);
    ~PendingRequest();
    Q_DISABLE_COPY_MOVE(PendingRequest)

    const QString &uri() const { return m_uri; }
    bool isFinished() const;
    // Runs the event loop until the answer is complete or periodMs pass.
    void waitFor(int periodMs);
    int statusCode() const;
    // Finished with a transfer error before any status line came.
    bool failedUnanswered() const;
    void abort();
    // After it finished: true for status 200 with a whole body within the
    // limit, which is then in text (decoded by its declared character set).
    bool answer(QString &text);

private:
    PendingRequest(const QString &URI, qint64 maxBodyBytes);
    void takeBody();
    void refuse();

    QString m_uri;
    qint64 m_maxBodyBytes;
    QByteArray m_body;
    bool m_refused = false; // the body is too large
    std::unique_ptr<QNetworkReply> m_reply;
    // Owns the connections to the reply; goes before the reply does.
    std::unique_ptr<QObject> m_context;
};
