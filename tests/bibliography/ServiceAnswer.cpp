/*
 * Puts together, as text, the JSON answer of a publication search for tests. publications() has
 * publication() write one object per result, joins these with commas and sets them in a fixed
 * response around them, encoded as UTF-8.
 */
#include "ServiceAnswer.h"

using namespace Qt::StringLiterals;

namespace {

QString jsonString(const QString &text)
{
    QString out = u"\""_s;
    for (const QChar c : text) {
        // The text a"b becomes "a\"b" with its outer quotes.
        if (c == u'"' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out + u'"';
}

QString publication(const ServiceAnswer::Publication &p)
{
    QString authors;
    // The last name decides: without one the author list is empty, even if a first name is set.
    if (!p.AuthorLastName.isEmpty())
        authors = u"{\"__type\":\"Author:http://research.microsoft.com\",\"FirstName\":"_s
                  + jsonString(p.AuthorFirstName) + u",\"LastName\":"_s + jsonString(p.AuthorLastName)
                  + u"}"_s;
    // The ID goes in without quotes, so it must be the text of a number.
    return u"{\"__type\":\"Publication:http://research.microsoft.com\",\"Abstract\":\"\",\"Author\":["_s
           + authors + u"],\"CitationCount\":"_s + QString::number(p.CitationCount)
           + u",\"Conference\":null,\"DOI\":"_s + jsonString(p.DOI) + u",\"FullVersionURL\":[],\"ID\":"_s + p.ID
           + u",\"Journal\":null,\"Keyword\":[],\"ReferenceCount\":"_s + QString::number(p.ReferenceCount)
           + u",\"Title\":"_s + jsonString(p.Title) + u",\"Type\":1,\"Year\":2002}"_s;
}

} // namespace

QByteArray ServiceAnswer::publications(const QList<Publication> &results)
{
    QStringList items;
    for (const Publication &p : results)
        items.append(publication(p));
    // Serves as both last index and total: three results read as 1 to 3 of 3, a single full page.
    const QString n = QString::number(results.size());
    return (u"{\"d\":{\"__type\":\"Response:http://research.microsoft.com\",\"Author\":null,"
            "\"Conference\":null,\"Domain\":null,\"Journal\":null,\"Keyword\":null,\"Organization\":null,"
            "\"Publication\":{\"__type\":\"PublicationResponse:http://research.microsoft.com\",\"EndIdx\":"_s
            + n + u",\"Result\":["_s + items.join(u',') + u"],\"StartIdx\":1,\"TotalItem\":"_s + n
            + u"},\"ResultCode\":0,\"Trend\":null,\"Version\":\"1.2\"}}"_s)
        .toUtf8();
}
