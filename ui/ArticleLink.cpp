/*
 * Builds the web address for an article or a search row and decides whether an address may go to
 * the browser. The building functions only join texts and check nothing, so their result has to
 * pass through check(), which gives either a parsed URL or a reason for refusal. That reason and
 * the link then make up the text of refusalMessage().
 */
#include "ui/ArticleLink.h"

#include "chain/ArticleRecord.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kShownLinkLength = 200;

bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control;
}

} // namespace

namespace ArticleLink {

QString googleScholarTitleSearch(const QString &scholarBaseURL, const QString &title)
{
    QString query = title;
    query.replace(u' ', u'+');
    return scholarBaseURL + u"/scholar?q=allintitle:"_s + query;
}

QString forArticle(const ArticleRecord &record, qint32 mode, const QString &doiResolverURL,
                   const QString &scholarBaseURL)
{
    if (!record.DOI.isEmpty() && mode == kSourceMode)
        return doiResolverURL + record.DOI;
    // Both "n/a" and an empty text stand for no full-text link.
    if (record.FullVersionURL != u"n/a" && !record.FullVersionURL.isEmpty())
        return record.FullVersionURL;
    if (record.Title.isEmpty())
        return {};
    return googleScholarTitleSearch(scholarBaseURL, record.Title);
}

QString forSearchRow(const QString &doi, const QString &title, const QString &doiResolverURL,
                     const QString &scholarBaseURL)
{
    if (!doi.isEmpty())
        return doiResolverURL + doi;
    if (title.isEmpty())
        return {};
    return googleScholarTitleSearch(scholarBaseURL, title);
}

Checked check(const QString &link)
{
    Checked checked;
    // Looks at the raw text, before the tolerant parser can change it.
    if (std::any_of(link.cbegin(), link.cend(), isControl)) {
        checked.refusal = u"it contains control characters"_s;
        return checked;
    }
    const QUrl url(link, QUrl::TolerantMode);
    if (!url.isValid()) {
        checked.refusal = u"it is not a valid web address"_s;
        return checked;
    }
    const QString scheme = url.scheme().toLower();
    // A bare host and path parse as a valid relative URL, so they are caught here.
    if (scheme.isEmpty()) {
        checked.refusal = u"it is not a complete web address (it names no scheme such as https)"_s;
        return checked;
    }
    if (scheme != u"http" && scheme != u"https") {
        checked.refusal = u"its scheme \""_s + url.scheme()
            + u"\" is not http or https, and only web pages are opened"_s;
        return checked;
    }
    // A text such as "https:page" gets this far: it has a scheme but no host.
    if (url.host().isEmpty()) {
        checked.refusal = u"it names no host"_s;
        return checked;
    }
    checked.url = url;
    return checked;
}

QString refusalMessage(const QString &link, const QString &refusal)
{
    QString shown;
    shown.reserve(qMin(link.size(), kShownLinkLength) + 3);
    // Replaced one for one, so a line break inside the link cannot split the message.
    for (const QChar c : link.left(kShownLinkLength))
        shown.append(isControl(c) ? QChar(0xFFFD) : c);
    if (link.size() > kShownLinkLength)
        shown.append(u"..."_s);
    return u"The link cannot be opened: "_s + refusal + u".\n\n"_s + shown;
}

} // namespace ArticleLink
