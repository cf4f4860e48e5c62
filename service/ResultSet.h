#pragma once

#include "chain/ArticleRecord.h"
#include "chain/UserInteraction.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

class PendingRequest;

// One conversation with the academic search service: builds the request URL
// for one of four kinds of request, performs the HTTP GET while keeping the
// window alive, and keeps the raw answer text in Data. DecodeResults turns
// that text into article records.
//
// Callers create a ResultSet, call one request operation and, when it
// reports true, call DecodeResults on the same object. A ResultSet may carry
// several requests one after another; each request first empties Data.
// All ResultSets of a thread send their requests through one HTTP client,
// so requests one after another reuse the connection to the service.
//
// Re-entrancy: HttpRequest lets the window process its pending events after
// every wait period, so other handlers can run while a request is
// outstanding. The chain's busy guard and the window's disabled lists keep
// chain operations from starting meanwhile; a ResultSet itself must not be
// used again from inside its own request.
class ResultSet
{
public:
    // Each request asks ServiceSettings::requestServiceURL() for the endpoint.
    explicit ResultSet(UserInteraction &CallingForm);
    ~ResultSet();
    Q_DISABLE_COPY_MOVE(ResultSet)

    // Each returns true when the service answered with status 200 and a
    // body that is not empty; false otherwise (Data is then empty).
    // A search with a DOI asks for the articles carrying that DOI; without
    // one its URL is the plain search form.
    bool RequestMASSearch(const QString &AppID, qint32 StartIdx, qint32 NumResults,
                          const QString &FullText, const QString &Title, const QString &Author,
                          const QString &Journal, const QString &Conference, qint16 YearStart,
                          qint16 YearEnd, const QString &DOI = QString());
    bool RequestMASRetrieve(const QString &AppID, const QString &PublicationID);
    bool RequestMASCitingArticles(const QString &AppID, const QString &PublicationID,
                                  qint32 StartIdx, qint32 NumResults);
    bool RequestMASCitedArticles(const QString &AppID, const QString &PublicationID,
                                 qint32 StartIdx, qint32 NumResults);

    // GET of URI, waiting in periods of Wait seconds (at least 1). After a
    // period without the complete answer the user is asked whether to wait
    // another period; after every period the window processes its pending
    // events. True for status 200 with a body that is not empty, which is
    // then in Data, decoded by its declared character set (UTF-8 when none
    // or an unknown one is declared). Fails, with Data empty and nothing
    // asked: a URI that is not an absolute http or https URL (at once), a
    // failed or broken transfer, any other status, more than kMaxRedirects
    // redirects or one to another scheme, and a body over kMaxBodyBytes.
    // Qt's check against decompression bombs stays on.
    bool HttpRequest(const QString &URI, qint32 Wait);

    // Sends the request for URI at once without waiting for it. An
    // HttpRequest for the same URI takes that request over instead of sending
    // its own, so the service works on it while the caller is busy with the
    // last answer. Up to kMaxAhead wait to be taken over, oldest first: one
    // more drops the oldest, taking one over drops those sent before it, and
    // a request for any other URI, or the ResultSet going away, drops them
    // all. Nothing waits here; the address is asked for as for every request.
    void sendAhead(const QString &URI);
    void sendCitingArticlesAhead(const QString &AppID, const QString &PublicationID, qint32 StartIdx,
                                 qint32 NumResults);
    void sendCitedArticlesAhead(const QString &AppID, const QString &PublicationID, qint32 StartIdx,
                                qint32 NumResults);
    void sendSearchAhead(const QString &AppID, qint32 StartIdx, qint32 NumResults, const QString &FullText,
                         const QString &Title, const QString &Author, const QString &Journal,
                         const QString &Conference, qint16 YearStart, qint16 YearEnd,
                         const QString &DOI = QString());
    void sendRetrieveAhead(const QString &AppID, const QString &PublicationID);

    const QString &Data() const { return m_data; }
    void setData(const QString &data) { m_data = data; }

    // One record per "Result" object of Data, in document order; a single
    // record with PK "null" when there is none. Does not change Data.
    QList<ArticleRecord> DecodeResults() const;
    // The same records, read member by member with a plain reader (own texts
    // by removal, one search per member): what DecodeResults stands for, kept
    // for the tests and benchmarks that compare the two.
    static QList<ArticleRecord> decodeResultsPlain(const QString &Data);

    // The request URLs, built without sending anything. ServiceURL is the
    // endpoint every URL starts with.
    static QString retrieveURL(const QString &ServiceURL, const QString &AppID,
                               const QString &PublicationID);
    static QString searchURL(const QString &ServiceURL, const QString &AppID, qint32 StartIdx,
                             qint32 NumResults, const QString &FullText, const QString &Title,
                             const QString &Author, const QString &Journal,
                             const QString &Conference, qint16 YearStart, qint16 YearEnd,
                             const QString &DOI = QString());
    static QString citingArticlesURL(const QString &ServiceURL, const QString &AppID,
                                     const QString &PublicationID, qint32 StartIdx,
                                     qint32 NumResults);
    static QString citedArticlesURL(const QString &ServiceURL, const QString &AppID,
                                    const QString &PublicationID, qint32 StartIdx,
                                    qint32 NumResults);

    // Free query text prepared for a query key: punctuation becomes blanks,
    // the ends are trimmed, inner blanks become Replacement, all lower case.
    static QString CleanQueryText(const QString &Text, const QString &Replacement);

    // Seconds of one wait period for the four request operations.
    static constexpr qint32 kRequestWait = 4;
    // Largest answer body accepted, in bytes.
    static constexpr qint64 kMaxBodyBytes = qint64(32) * 1024 * 1024;
    // Most redirects followed for one request.
    static constexpr int kMaxRedirects = 5;
    // Most requests sent ahead and not yet asked for.
    static constexpr qsizetype kMaxAhead = 2;

private:
    static ArticleRecord noPublication();
    QString serviceURL();
    // Waits in periods, asking after each unanswered one; false when the
    // user cancelled.
    bool waitForAnswer(PendingRequest &pending, int periodMs);

    UserInteraction &m_callingForm;
    QString m_data;
    // Sent ahead and not yet asked for, oldest first.
    std::vector<std::unique_ptr<PendingRequest>> m_ahead;
};
