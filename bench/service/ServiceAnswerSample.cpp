/*
 * Builds a JSON search answer by joining strings, which fixes the member order and the escaped
 * slashes exactly. serviceAnswerSample writes the envelope and calls publication for the IDs 1 to
 * n, which in turn puts in the authors, one venue and the keywords. Names, counts and years are
 * computed from the publication's ID, so the same arguments give the same bytes on each run.
 * Nothing here escapes text: whatever is added to a string must already be valid inside JSON
 * quotes.
 */
#include "ServiceAnswerSample.h"

namespace {

// The tail of a "__type" value: it continues the string a caller has opened with the class name
// and closes it, so callers write no closing quote of their own. The slashes come out as \/, which
// JSON reads as a plain slash.
const QByteArray kType = QByteArrayLiteral(":http:\\/\\/research.microsoft.com\"");

QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}

QByteArray author(int publication, int position)
{
    // Positions stay below 10, so two authors do not share an ID: publication 12 has the authors
    // 120, 121 and 122. Keywords are numbered the same way, so an ID is distinct only among
    // objects of one type.
    const QByteArray id = number(qint64(publication) * 10 + position);
    QByteArray affiliation = QByteArrayLiteral("null");
    if (position == 0)
        affiliation = "{\"__type\":\"Organization" + kType + ",\"CitationCount\":5120,\"ID\":" + id
            + ",\"Name\":\"University of Somewhere " + id + "\"}";
    return "{\"__type\":\"Author" + kType + ",\"Affiliation\":" + affiliation
        + ",\"CitationCount\":" + number(publication % 997) + ",\"FirstName\":\"Ann" + id
        + "\",\"GIndex\":12,\"HIndex\":9,\"HomepageURL\":\"\",\"ID\":" + id + ",\"LastName\":\"Lee"
        + id + "\",\"MiddleName\":\"\",\"NativeName\":\"\",\"PublicationCount\":41,"
               "\"ResearchInterestDomain\":null}";
}

QByteArray keyword(int publication, int position)
{
    const QByteArray id = number(qint64(publication) * 10 + position);
    return "{\"__type\":\"Keyword" + kType + ",\"CitationCount\":77,\"ID\":" + id
        + ",\"Name\":\"keyword " + id + "\",\"PublicationCount\":12}";
}

QByteArray venue(const char *type, int publication)
{
    // Venues repeat after 50 publications: 12 and 62 both name venue 12. As even IDs get journals
    // and odd ones conferences, there are at most 25 of each.
    return "{\"__type\":\"" + QByteArray(type) + kType + ",\"CitationCount\":880,\"EndYear\":0,"
        "\"FullName\":\"Proceedings of Venue " + number(publication % 50) + "\",\"HomepageURL\":\"\","
        "\"ID\":" + number(publication % 50) + ",\"PublicationCount\":300,\"ShortName\":\"V"
        + number(publication % 50) + "\",\"StartYear\":1990}";
}

QByteArray publication(int id, const QByteArray &abstract)
{
    // Exactly one of Journal and Conference is an object and the other null, which keeps the
    // object count per publication at nine.
    const bool journal = id % 2 == 0;
    QByteArray out = "{\"__type\":\"Publication" + kType + ",\"Abstract\":\"" + abstract + "\",\"Author\":[";
    for (int a = 0; a < 3; ++a)
        out += (a ? "," : "") + author(id, a);
    out += "],\"CitationCount\":" + number(id % 40000) + ",\"Conference\":"
        + (journal ? QByteArrayLiteral("null") : venue("Conference", id)) + ",\"DOI\":\"10.1000\\/x"
        + number(id) + "\",\"FullVersionURL\":[\"http:\\/\\/example.org\\/" + number(id)
        + ".html\",\"http:\\/\\/example.org\\/" + number(id) + ".pdf\"],\"ID\":" + number(id)
        + ",\"Journal\":" + (journal ? venue("Journal", id) : QByteArrayLiteral("null"))
        + ",\"Keyword\":[";
    for (int k = 0; k < 3; ++k)
        out += (k ? "," : "") + keyword(id, k);
    // Years run from 1980 to 2019 and then start over: ID 45 gives 1985, ID 80 gives 1980 again.
    out += "],\"ReferenceCount\":" + number(id % 60) + ",\"Title\":\"On the study of topic "
        + number(id) + "\",\"Type\":1,\"Year\":" + number(1980 + id % 40) + "}";
    return out;
}

} // namespace

QByteArray serviceAnswerSample(int publications, int abstractChars)
{
    QByteArray abstract;
    static const QByteArray words = QByteArrayLiteral("citation chaining grows a set of pearls ");
    while (abstract.size() < abstractChars)
        abstract += words;
    // The loop adds whole copies of 40 characters and may overshoot: 100 characters take three
    // copies, 120, cut back here. The words are ASCII without quotes or backslashes, so a cut at
    // any place leaves valid JSON.
    abstract.truncate(abstractChars);

    QByteArray out = "{\"d\":{\"__type\":\"Response" + kType
        + ",\"Author\":null,\"Conference\":null,\"Domain\":null,\"Journal\":null,\"Keyword\":null,"
          "\"Organization\":null,\"Publication\":{\"__type\":\"PublicationResponse" + kType
        + ",\"EndIdx\":" + number(publications) + ",\"Result\":[";
    // Room for the abstract and an estimated 3400 bytes around it, so that a large answer is not
    // copied again and again as it grows. A low estimate would only cost a reallocation. The cast
    // makes the product 64 bits wide on a 64-bit system.
    out.reserve(qsizetype(publications) * (abstractChars + 3400));
    for (int id = 1; id <= publications; ++id) {
        // The comma goes before each publication but the first, since JSON allows none after the
        // last.
        if (id > 1)
            out += ',';
        out += publication(id, abstract);
    }
    out += "],\"StartIdx\":1,\"TotalItem\":" + number(publications)
        + "},\"ResultCode\":0,\"Trend\":null,\"Version\":\"1.2\"}}";
    return out;
}
