#pragma once

#include <QString>
#include <QUrl>

struct ArticleRecord;

// Where "Navigate to Source" and "Navigate to Archived Version" lead, and
// the check every such link passes before the web browser gets it. Links
// come from service answers, from bibliography files and from the settings,
// so none of them is trusted.
namespace ArticleLink {

// The `LinkMode` of OpenArticleLink.
constexpr qint32 kSourceMode = 1;
constexpr qint32 kArchivedVersionMode = 2;

// The Google Scholar search for a title: every space becomes "+", nothing
// else of the title changes.
QString googleScholarTitleSearch(const QString &scholarBaseURL, const QString &title);

// The link of a chain article: the DOI (source mode only), else the
// full-text link, else a title search. Empty when there is nothing to open
// (no usable DOI or full-text link, and no title to search for).
QString forArticle(const ArticleRecord &record, qint32 mode, const QString &doiResolverURL,
                   const QString &scholarBaseURL);

// The link of a search result row: its DOI, else a title search for its
// title. Empty when the row has neither.
QString forSearchRow(const QString &doi, const QString &title, const QString &doiResolverURL,
                     const QString &scholarBaseURL);

// The URL the browser may open, or why it may not. Only absolute http and
// https URLs with a host and without control characters pass.
struct Checked
{
    QUrl url;
    QString refusal; // empty when the URL may be opened
    bool accepted() const { return refusal.isEmpty(); }
};
Checked check(const QString &link);

// The message shown for a refused link: the reason and the link itself, with
// control characters made visible and cut to a readable length.
QString refusalMessage(const QString &link, const QString &refusal);

} // namespace ArticleLink
