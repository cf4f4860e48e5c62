#include "service/PendingRequest.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The reply's own buffer; the body is moved out of it as it arrives.
constexpr qint64 kReplyBufferBytes = 1024 * 1024;

// Keeps no cookies: a request is sent without headers of its own, as it
// was when every request had a client of its own.
class NoCookies : public QNetworkCookieJar
{
public:
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

QPointer<QNetworkAccessManager> &threadNetwork()
{
    thread_local QPointer<QNetworkAccessManager> network;
    return network;
}

// Called first thing when the application object goes, while it is still
// whole. Left to go with the application's children, the client would stop
// its HTTP thread only after the application had cleared itself, and that
// thread, still handling the events of an open connection, read the cleared
// application and crashed now and then at exit.
void deleteApplicationNetwork()
{
    delete threadNetwork().data();
}

// The one client of this thread. Every request goes through it, so the
// requests of a chain operation and of the operations after it reuse the
// connection to the service instead of opening one each. It goes when the
// application object starts to go (or with its thread, on another thread).
QNetworkAccessManager &sharedNetwork()
{
    QPointer<QNetworkAccessManager> &network = threadNetwork();
    if (!network) {
        network = new QNetworkAccessManager;
        network->setCookieJar(new NoCookies);
        QCoreApplication *const application = QCoreApplication::instance();
        if (application && application->thread() == QThread::currentThread()) {
            network->setParent(application);
            qAddPostRoutine(deleteApplicationNetwork);
        } else {
            QObject::connect(QThread::currentThread(), &QThread::finished, network.data(), &QObject::deleteLater);
        }
    }
    return *network;
}

bool isUsableURL(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() && (scheme == "http"_L1 || scheme == "https"_L1);
}

int statusCode(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Runs the event loop until the reply finishes or periodMs pass. User input
// is left for the window's own turn (processPendingEvents), so no command
// runs in here; what may run meanwhile is the chain's busy guard's concern.
void waitForReply(QNetworkReply &reply, int periodMs)
{
    QEventLoop loop;
    QTimer period;
    period.setSingleShot(true);
    QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&period, &QTimer::timeout, &loop, &QEventLoop::quit);
    period.start(periodMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// A connection reset inside the body can end a reply without an error;
// a body shorter than its declared length is such a broken transfer. The
// declared length of a compressed body is not the length read.
bool isTruncated(const QNetworkReply &reply, const QByteArray &body)
{
    const QVariant declared = reply.header(QNetworkRequest::ContentLengthHeader);
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    const bool identity = encoding.isEmpty() || encoding == "identity";
    return declared.isValid() && identity && body.size() < declared.toLongLong();
}

// The charset parameter of a Content-Type value, empty when there is none.
QByteArray declaredCharset(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts.at(i).trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

// The body in the declared character set; UTF-8 when none is declared or
// the declared one is unknown.
QString decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    const QByteArray charset = declaredCharset(contentType);
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    return utf8.decode(body);
}

} // namespace

std::unique_ptr<PendingRequest> PendingRequest::send(const QString &URI, qint64 maxBodyBytes, int maxRedirects)
{
    const QUrl url(URI, QUrl::TolerantMode);
    if (!isUsableURL(url))
        return nullptr;

    QNetworkRequest request(url);
    // Qt follows redirects to http and https only; this policy also refuses
    // a step down from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(maxRedirects);

    std::unique_ptr<PendingRequest> pending(new PendingRequest(URI, maxBodyBytes));
    pending->m_reply.reset(sharedNetwork().get(request));
    QNetworkReply *const r = pending->m_reply.get();
    r->setReadBufferSize(kReplyBufferBytes);
    PendingRequest *const self = pending.get();
    QObject::connect(r, &QNetworkReply::metaDataChanged, self->m_context.get(), [self] {
        const QVariant declared = self->m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid() && declared.toLongLong() > self->m_maxBodyBytes)
            self->refuse();
    });
    QObject::connect(r, &QNetworkReply::readyRead, self->m_context.get(), [self] { self->takeBody(); });
    return pending;
}

PendingRequest::PendingRequest(const QString &URI, qint64 maxBodyBytes)
    : m_uri(URI)
    , m_maxBodyBytes(maxBodyBytes)
    , m_context(std::make_unique<QObject>())
{
}

PendingRequest::~PendingRequest()
{
    m_context.reset();
    if (m_reply && !m_reply->isFinished())
        m_reply->abort();
}

bool PendingRequest::isFinished() const
{
    return m_reply->isFinished();
}

void PendingRequest::waitFor(int periodMs)
{
    waitForReply(*m_reply, periodMs);
}

int PendingRequest::statusCode() const
{
    return ::statusCode(*m_reply);
}

bool PendingRequest::failedUnanswered() const
{
    return m_reply->isFinished() && m_reply->error() != QNetworkReply::NoError && statusCode() == 0;
}

void PendingRequest::abort()
{
    m_reply->abort();
}

void PendingRequest::takeBody()
{
    // Read straight into the body, as much as has come: asking QIODevice for
    // a QByteArray of up to the limit makes it allocate the whole limit first.
    // One byte over the limit is enough to know the body is too large.
    const qint64 wanted = std::min(m_reply->bytesAvailable(), m_maxBodyBytes + 1 - m_body.size());
    if (wanted > 0) {
        const qsizetype had = m_body.size();
        m_body.resize(had + qsizetype(wanted));
        const qint64 got = m_reply->read(m_body.data() + had, wanted);
        m_body.resize(had + qsizetype(std::max<qint64>(got, 0)));
    }
    if (m_body.size() > m_maxBodyBytes)
        refuse();
}

void PendingRequest::refuse()
{
    m_refused = true;
    m_reply->abort();
}

bool PendingRequest::answer(QString &text)
{
    QNetworkReply &r = *m_reply;
    if (!m_refused && r.error() == QNetworkReply::NoError)
        takeBody();
    if (m_refused || r.error() != QNetworkReply::NoError || ::statusCode(r) != 200 || isTruncated(r, m_body))
        return false;
    text = decodeBody(m_body, r.header(QNetworkRequest::ContentTypeHeader).toByteArray());
    return true;
}
