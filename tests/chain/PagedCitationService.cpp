/*
 * Answers each request the scripted server receives from in-memory tables. The target's query is
 * parsed into a kind, an ID and a range, the failure, empty and hold tables are looked up by kind
 * and start index, and the chosen articles are wrapped in a JSON envelope. No parsed request is
 * stored: the query methods parse the server's recorded targets again, so tests see what the
 * replies were based on. The tables are read while a reply is built, so set them before the
 * request they should affect.
 */
#include "PagedCitationService.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

PagedCitationService::PagedCitationService()
{
    // The lambda keeps this pointer, so the service has to stay at one address while the server
    // can call it.
    m_server.setHandler([this](const QByteArray &target) { return reply(target); });
}

// ReferenceType decides first; without it a non-empty PublicationID means a retrieval. Missing or
// non-numeric indexes become 0.
PagedCitationService::Request PagedCitationService::parse(const QByteArray &target)
{
    const QUrlQuery query(QUrl::fromEncoded(target).query());
    Request request;
    request.id = query.queryItemValue(QStringLiteral("PublicationID"));
    request.startIdx = query.queryItemValue(QStringLiteral("StartIdx")).toInt();
    request.endIdx = query.queryItemValue(QStringLiteral("EndIdx")).toInt();
    const QString type = query.queryItemValue(QStringLiteral("ReferenceType"));
    if (type == u"Reference")
        request.kind = Kind::References;
    else if (type == u"Citation")
        request.kind = Kind::Citing;
    else if (!request.id.isEmpty())
        request.kind = Kind::Retrieve;
    return request;
}

QList<PagedCitationService::Request> PagedCitationService::requests() const
{
    QList<Request> all;
    for (const QByteArray &target : m_server.targets())
        all.append(parse(target));
    return all;
}

QList<qint32> PagedCitationService::startsOf(Kind kind) const
{
    // Duplicates are kept, so a page asked for twice shows up in a comparison.
    QList<qint32> starts;
    for (const Request &request : requests()) {
        if (request.kind == kind)
            starts.append(request.startIdx);
    }
    std::sort(starts.begin(), starts.end());
    return starts;
}

ScriptedHttpServer::Reply PagedCitationService::reply(const QByteArray &target) const
{
    const Request request = parse(target);
    if (request.kind == Kind::Other)
        return ScriptedHttpServer::status(404);
    // Failure wins over an empty answer, a delay and a hold.
    if (m_failing.contains(key(request.kind, request.startIdx)))
        return ScriptedHttpServer::status(500);

    QList<Article> page;
    const auto article = m_articles.constFind(request.id);
    // An unknown ID is answered like an emptied page: a valid envelope with no articles.
    if (article != m_articles.constEnd() && !m_empty.contains(key(request.kind, request.startIdx))) {
        if (request.kind == Kind::Retrieve) {
            page.append(*article);
        } else {
            const QStringList &ids = request.kind == Kind::References ? article->references : article->citing;
            // Indexes count from 1 and include the end: with 103 ids, 101 to 200 yields ids[100]
            // to ids[102]. An ID missing from the table gets itself as title.
            for (qint32 i = request.startIdx; i <= request.endIdx && i <= ids.size(); ++i)
                page.append(m_articles.value(ids[i - 1], Article{ids[i - 1], ids[i - 1], 0, 0, {}, {}}));
        }
    }
    ScriptedHttpServer::Reply answered = ScriptedHttpServer::json(answer(page));
    answered.delayMs = m_delayMs;
    const auto hold = m_holds.constFind(key(request.kind, request.startIdx));
    if (hold != m_holds.constEnd()) {
        // Copied because the lambda outlives this call.
        const QString awaited = *hold;
        answered.heldUntil = [awaited](const QByteArray &other) {
            const Request asked = parse(other);
            return key(asked.kind, asked.startIdx) == awaited;
        };
    }
    return answered;
}

QByteArray PagedCitationService::answer(const QList<Article> &articles)
{
    QByteArray results;
    for (const Article &article : articles) {
        if (!results.isEmpty())
            results += ',';
        results += "{\"__type\":\"Publication:http://research.microsoft.com\",\"Abstract\":\"\","
                   "\"Author\":[{\"__type\":\"Author:http://research.microsoft.com\",\"FirstName\":\"Ann\","
                   "\"LastName\":\"Lee\"}],\"CitationCount\":"
            + QByteArray::number(article.citationCount)
            + ",\"Conference\":null,\"DOI\":\"\",\"FullVersionURL\":[],\"ID\":" + article.id.toUtf8()
            + ",\"Journal\":{\"__type\":\"Journal:http://research.microsoft.com\",\"FullName\":\"J. Test\"},"
              "\"Keyword\":[],\"ReferenceCount\":"
            + QByteArray::number(article.referenceCount) + ",\"Title\":\"" + article.title.toUtf8()
            + "\",\"Type\":1,\"Year\":2004}";
    }
    // The totals cover this page only, so a client must page by the article's own counts.
    return "{\"d\":{\"__type\":\"Response:http://research.microsoft.com\",\"Author\":null,\"Conference\":null,"
           "\"Domain\":null,\"Journal\":null,\"Keyword\":null,\"Organization\":null,\"Publication\":{"
           "\"__type\":\"PublicationResponse:http://research.microsoft.com\",\"EndIdx\":"
        + QByteArray::number(articles.size()) + ",\"Result\":[" + results
        + "],\"StartIdx\":1,\"TotalItem\":" + QByteArray::number(articles.size())
        + "},\"ResultCode\":0,\"Trend\":null,\"Version\":\"1.2\"}}";
}
