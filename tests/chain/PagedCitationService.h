#pragma once

#include "support/ScriptedHttpServer.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// A search service for AddPearl tests, answering the retrieve, reference and
// citing requests from a small table of articles, in pages as asked. Pages
// can be made to fail or to answer without any article.
class PagedCitationService
{
public:
    struct Article
    {
        QString id;
        QString title;
        qint32 citationCount = 0;
        qint32 referenceCount = 0;
        QStringList references; // ids of the articles it cites, in the service's order
        QStringList citing;     // ids of the articles citing it
    };

    enum class Kind { Retrieve, References, Citing, Other };

    struct Request
    {
        Kind kind = Kind::Other;
        QString id;
        qint32 startIdx = 0;
        qint32 endIdx = 0;
    };

    PagedCitationService();

    // The endpoint to put into the SearchServiceURL setting.
    QString baseUrl() const { return m_server.baseUrl(); }

    void add(const Article &article) { m_articles.insert(article.id, article); }
    // An article named only in lists: id and title.
    void add(const QString &id, const QString &title) { add(Article{id, title, 0, 0, {}, {}}); }

    void failPage(Kind kind, qint32 startIdx) { m_failing.insert(key(kind, startIdx)); }
    void answerEmpty(Kind kind, qint32 startIdx) { m_empty.insert(key(kind, startIdx)); }
    // The server behind it, to keep connections open and count them.
    ScriptedHttpServer &server() { return m_server; }
    // The page's answer waits until the other page has been asked for.
    void holdPageUntil(Kind kind, qint32 startIdx, Kind otherKind, qint32 otherStartIdx)
    {
        m_holds.insert(key(kind, startIdx), key(otherKind, otherStartIdx));
    }
    // Pages answered after this many milliseconds.
    void setDelay(int ms) { m_delayMs = ms; }

    // In the order they came.
    QList<Request> requests() const;
    // The StartIdx of every request of that kind, lowest first: pages kept
    // in flight together may come in either order.
    QList<qint32> startsOf(Kind kind) const;

    // The answer envelope around the given articles, as the service writes it.
    static QByteArray answer(const QList<Article> &articles);

private:
    static QString key(Kind kind, qint32 startIdx) { return QString::number(int(kind)) + u':' + QString::number(startIdx); }
    static Request parse(const QByteArray &target);
    ScriptedHttpServer::Reply reply(const QByteArray &target) const;

    ScriptedHttpServer m_server;
    QHash<QString, Article> m_articles;
    QSet<QString> m_failing;
    QSet<QString> m_empty;
    QHash<QString, QString> m_holds; // page held, page it waits for
    int m_delayMs = 0;
};
