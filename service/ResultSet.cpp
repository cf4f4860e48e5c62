#include "ResultSet.h"

#include "service/DOIText.h"
#include "service/JSONDeserializer.h"
#include "service/PendingRequest.h"
#include "service/ServiceSettings.h"
#include "service/TextBlock.h"
#include "service/TextScan.h"

#include <QMultiHash>
#include <QUrl>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Every character that is not an unreserved URL character, percent-encoded
// as UTF-8, so a value cannot add or change query keys. Digits and letters
// pass unchanged, so real service IDs stay as they are.
QString urlValue(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString lastIndex(qint32 StartIdx, qint32 NumResults)
{
    return QString::number(qint64(StartIdx) + qint64(NumResults) - 1);
}

QString referencesURL(const QString &ServiceURL, const QString &AppID,
                      const QString &PublicationID, qint32 StartIdx, qint32 NumResults,
                      QLatin1StringView ReferenceType)
{
    return ServiceURL + "?AppId="_L1 + urlValue(AppID) + "&PublicationID="_L1 + urlValue(PublicationID)
        + "&PublicationContent=AllInfo"_L1 + "&ReferenceType="_L1 + ReferenceType + "&StartIdx="_L1
        + QString::number(StartIdx) + "&EndIdx="_L1 + lastIndex(StartIdx, NumResults)
        + "&OrderBy=CitationCount"_L1;
}

// The decimal number at the start of text, rounded half to even, kept
// within 32 bits; 0 when text does not start with a number.
qint32 countFromText(QStringView text)
{
    // The common case, a short run of digits that ends the text, without
    // going through a conversion to double.
    if (!text.isEmpty() && text.size() <= 9) {
        qint32 value = 0;
        bool digits = true;
        for (const QChar c : text) {
            digits = c >= u'0' && c <= u'9';
            if (!digits)
                break;
            value = value * 10 + (c.unicode() - u'0');
        }
        if (digits)
            return value;
    }
    qsizetype end = 0;
    const auto isDigit = [&](qsizetype i) { return i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128; };
    if (end < text.size() && (text.at(end) == u'-' || text.at(end) == u'+'))
        ++end;
    qsizetype digits = 0;
    for (; isDigit(end); ++end)
        ++digits;
    if (end < text.size() && text.at(end) == u'.') {
        ++end;
        for (; isDigit(end); ++end)
            ++digits;
    }
    if (digits == 0)
        return 0;
    if (end < text.size() && (text.at(end) == u'e' || text.at(end) == u'E')) {
        qsizetype exponent = end + 1;
        if (exponent < text.size() && (text.at(exponent) == u'-' || text.at(exponent) == u'+'))
            ++exponent;
        if (isDigit(exponent)) {
            while (isDigit(exponent))
                ++exponent;
            end = exponent;
        }
    }
    const double rounded = std::nearbyint(text.left(end).toDouble());
    if (rounded >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (rounded <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return qint32(rounded);
}

// Whether ".pdf" stands in text, in exact case.
bool containsPdf(QStringView text)
{
    static constexpr char16_t kPdf[] = u".pdf";
    const char16_t *chars = reinterpret_cast<const char16_t *>(text.data());
    bool found = false;
    TextScan::forEachOf(chars, 0, text.size() - 3, u'.', u'.', [&](qsizetype i) {
        found = std::char_traits<char16_t>::compare(chars + i, kPdf, 4) == 0;
        return !found;
    });
    return found;
}

bool containsPdfAnyCase(QStringView piece)
{
    static constexpr char16_t kPdf[] = u"pdf";
    for (qsizetype i = 0; i + 4 <= piece.size(); ++i) {
        if (piece[i] != u'.')
            continue;
        bool same = true;
        for (int k = 0; k < 3 && same; ++k) {
            const char16_t c = piece[i + 1 + k].unicode();
            // Letters beyond ASCII take Qt's case folding.
            same = c < 128 ? (c | 0x20) == kPdf[k]
                           : piece.sliced(i + 1 + k, 1).compare(QStringView(kPdf + k, 1), Qt::CaseInsensitive) == 0;
        }
        if (same)
            return true;
    }
    return false;
}

// The first full-text URL of a list that holds ".pdf": a view of member, or
// of cleaned where backslashes and brackets had to be dropped; empty when
// none does.
QStringView firstPdfURLView(QStringView member, QString &cleaned)
{
    // Most lists hold no backslash or bracket and are read in place.
    QStringView urls = member;
    const char16_t *chars = reinterpret_cast<const char16_t *>(member.data());
    bool plain = true;
    static constexpr char16_t kDropped[] = {u'\\', u'[', u']'};
    TextScan::forEachOfAny(chars, member.size(), kDropped, 3, [&](qsizetype) { return plain = false; });
    if (!plain) {
        cleaned.resize(member.size());
        QChar *out = cleaned.data();
        for (const QChar c : member) {
            if (c != u'\\' && c != u'[' && c != u']')
                *out++ = c;
        }
        cleaned.truncate(out - cleaned.constData());
        urls = cleaned;
    }
    if (!containsPdf(urls))
        return {};
    // A single URL is the piece that holds ".pdf".
    if (!urls.contains(u','))
        return urls;
    for (const QStringView piece : urls.tokenize(u',')) {
        if (containsPdfAnyCase(piece))
            return piece;
    }
    return {};
}

const QString kNoPdf = u"n/a"_s;

QString firstPdfURL(QStringView member)
{
    QString cleaned;
    const QStringView url = firstPdfURLView(member, cleaned);
    if (url.isEmpty())
        return kNoPdf;
    return url.toString();
}

void readPublication(const JSONDeserializer &reader, qint32 object, ArticleRecord &record)
{
    const auto member = [&](const QString &name) { return reader.GetElementInObject(object, name); };
    record.Title = member(u"Title"_s);
    record.Year = member(u"Year"_s);
    if (record.Year == "0"_L1)
        record.Year = u"n/a"_s;
    record.Abstract = member(u"Abstract"_s);
    record.PK = member(u"ID"_s);
    if (record.PK.isEmpty())
        record.PK = u"null"_s;
    record.CitationCount = countFromText(member(u"CitationCount"_s));
    record.ReferenceCount = countFromText(member(u"ReferenceCount"_s));
    record.DOI = member(u"DOI"_s).remove(u'\\');
    record.FullVersionURL = firstPdfURL(member(u"FullVersionURL"_s));
}

void readSource(const JSONDeserializer &reader, qint32 object, const QString &type,
                ArticleRecord &record)
{
    record.SourceType = type;
    const QString name = reader.GetElementInObject(object, u"FullName"_s);
    if (name != "null"_L1)
        record.SourceName = name;
}

// What an object of the answer gives the record of the publication that
// holds it, worked out once however many publications hold it (nested
// "Result" objects all hold the innermost one). Texts are views of the
// reader's text, or of the strings the decoding keeps beside it
// (DecodedTexts), until they are written into a record.
struct ObjectValues
{
    enum class Kind : quint8 { Unread, Other, Publication, Author, Keyword, Journal, Conference };
    Kind kind = Kind::Unread;
    qint32 citationCount = 0;
    qint32 referenceCount = 0;
    // A publication's title; a keyword's name.
    QStringView text;
    // An author's last and first name.
    QStringView lastName;
    QStringView firstName;
    QStringView abstract;
    QStringView pk;
    QStringView doi;
    // A publication's full-text URL; empty for none.
    QStringView fullVersionURL;
    // A source's FullName, shared with other records; a publication's year,
    // mostly one that many records share.
    QString sourceName;
    QString year;
    // Where a publication's texts stand in DecodedTexts::shared once the
    // first of several records has taken them; -1 before.
    qint32 shared = -1;
};

const QString kNull = u"null"_s;
const QString kResult = u"Result"_s;
const QString kAuthor = u"Author"_s;
const QString kKeyword = u"Keyword"_s;
const QString kJournal = u"Journal"_s;
const QString kConference = u"Conference"_s;
const JSONDeserializer::MemberNames kPublicationMembers({u"Title"_s, u"Year"_s, u"Abstract"_s, u"ID"_s,
                                                        u"CitationCount"_s, u"ReferenceCount"_s, u"DOI"_s,
                                                        u"FullVersionURL"_s});
const JSONDeserializer::MemberNames kAuthorMembers({u"LastName"_s, u"FirstName"_s});
const JSONDeserializer::MemberNames kKeywordMembers({u"Name"_s});
const JSONDeserializer::MemberNames kSourceMembers({u"FullName"_s});

// A member's text held as chain records keep it for long: nothing allocated
// for an empty text, and texts that many records carry ("null", a year)
// shared with every other record that has them.
QString kept(QStringView text)
{
    // Years of the last two centuries and the next one, made once.
    static constexpr int kFirstYear = 1900;
    static const std::vector<QString> kYears = [] {
        std::vector<QString> years;
        for (int year = kFirstYear; year < kFirstYear + 300; ++year)
            years.push_back(QString::number(year));
        return years;
    }();
    if (text.isEmpty())
        return QString();
    if (text == kNull)
        return kNull;
    if (text.size() == 4) {
        int year = 0;
        for (const QChar c : text)
            year = c >= u'0' && c <= u'9' ? year * 10 + (c.unicode() - u'0') : -1000000;
        if (year >= kFirstYear && year < kFirstYear + int(kYears.size()))
            return kYears[size_t(year - kFirstYear)];
    }
    return text.toString();
}

// A journal's or conference's name, shared with the records of earlier
// answers that name the same source: a chain holds a few hundred sources for
// hundreds of thousands of records. Kept per thread, at most kSourcesKept.
QString sharedSourceName(QStringView name)
{
    static constexpr qsizetype kSourcesKept = 4096;
    thread_local QMultiHash<size_t, QString> sources;
    if (name.isEmpty() || name == "null"_L1)
        return kept(name);
    // Names are told apart by their whole text below; the key only needs
    // to spread them, from their length and their ends.
    static constexpr qsizetype kEnd = 12;
    const size_t hash = name.size() <= 2 * kEnd
        ? qHash(name)
        : qHash(name.first(kEnd), qHash(name.last(kEnd), size_t(name.size())));
    for (auto it = sources.constFind(hash); it != sources.constEnd() && it.key() == hash; ++it) {
        if (it.value() == name)
            return it.value();
    }
    if (sources.size() >= kSourcesKept)
        sources.clear();
    const QString held = name.toString();
    sources.insert(hash, held);
    return held;
}

// A publication's title, abstract, PK, DOI and full-text URL as a record holds them.
using PublicationTexts = std::array<QString, 5>;

// The texts that the values of an answer's objects show, beside the
// reader's own: texts the reader had to build (a view of a QString stays
// valid while the QString is moved, so these may grow), and a publication's
// title, abstract, PK, DOI and full-text URL as the records of nested
// "Result" objects share them.
struct DecodedTexts
{
    std::vector<QString> built;
    std::vector<PublicationTexts> shared;
};

// Whether a record holds a text in its block: an empty one is nothing, and
// "null" is shared with every other record that has it.
bool goesInBlock(QStringView text)
{
    return !text.isEmpty() && text != kNull;
}

// A text from the answer as a record holds it.
QString recordText(QStringView text, TextBlock &block)
{
    if (!goesInBlock(text))
        return text.isEmpty() ? QString() : kNull;
    block.append(text);
    return block.take();
}

void setPublicationTexts(ArticleRecord &record, PublicationTexts texts)
{
    record.Title = std::move(texts[0]);
    record.Abstract = std::move(texts[1]);
    record.PK = std::move(texts[2]);
    record.DOI = std::move(texts[3]);
    record.FullVersionURL = std::move(texts[4]);
}

PublicationTexts publicationTexts(const ObjectValues &publication, TextBlock &block)
{
    return {recordText(publication.text, block), recordText(publication.abstract, block),
            recordText(publication.pk, block), recordText(publication.doi, block),
            publication.fullVersionURL.isEmpty() ? kNoPdf : recordText(publication.fullVersionURL, block)};
}

// Objects' kinds by their names. Objects of one name show the same text of
// the reader's, so each name is compared with the known ones only once.
class KindsByName
{
public:
    using Kind = ObjectValues::Kind;
    Kind of(QStringView name)
    {
        for (const Known &known : m_known) {
            if (known.chars == name.data() && known.size == name.size())
                return known.kind;
        }
        const Kind kind = named(name);
        if (m_known.size() < kKnownAtMost)
            m_known.push_back({name.data(), name.size(), kind});
        return kind;
    }

private:
    static Kind named(QStringView name)
    {
        if (name == kAuthor)
            return Kind::Author;
        if (name == kKeyword)
            return Kind::Keyword;
        if (name == kJournal)
            return Kind::Journal;
        if (name == kConference)
            return Kind::Conference;
        if (name == kResult)
            return Kind::Publication;
        return Kind::Other;
    }
    // Answers hold a few names; a document of many is compared object by object.
    static constexpr qsizetype kKnownAtMost = 16;
    struct Known
    {
        const QChar *chars;
        qsizetype size;
        Kind kind;
    };
    QVarLengthArray<Known, kKnownAtMost> m_known;
};

void readObject(const JSONDeserializer &reader, qint32 object, ObjectValues::Kind kind, ObjectValues &values,
                DecodedTexts &texts)
{
    using Kind = ObjectValues::Kind;
    values.kind = kind;
    JSONDeserializer::MemberValues member;
    // A member's view, kept valid: a view of the reader's text, or of the
    // string the reader built, which is kept here.
    const auto view = [&](qsizetype n) -> QStringView {
        if (member.views[n].data() != member.built[n].constData())
            return member.views[n];
        texts.built.push_back(std::move(member.built[n]));
        return texts.built.back();
    };
    switch (kind) {
    case Kind::Author:
        // Held as views: most authors are only ever copied into a list.
        reader.getElementViews(object, kAuthorMembers, member);
        values.lastName = view(0);
        values.firstName = view(1);
        break;
    case Kind::Keyword:
        reader.getElementViews(object, kKeywordMembers, member);
        values.text = view(0);
        break;
    case Kind::Journal:
    case Kind::Conference:
        reader.getElementViews(object, kSourceMembers, member);
        values.sourceName = sharedSourceName(member.views[0]);
        break;
    case Kind::Publication: {
        reader.getElementViews(object, kPublicationMembers, member);
        values.text = view(0);
        values.year = member.views[1] == "0"_L1 ? u"n/a"_s : kept(member.views[1]);
        values.abstract = view(2);
        values.pk = member.views[3].isEmpty() ? QStringView(kNull) : view(3);
        values.citationCount = countFromText(member.views[4]);
        values.referenceCount = countFromText(member.views[5]);
        const QStringView doi = view(6);
        if (doi.contains(u'\\')) {
            texts.built.push_back(doi.toString().remove(u'\\'));
            values.doi = texts.built.back();
        } else {
            values.doi = doi;
        }
        QString cleaned;
        values.fullVersionURL = firstPdfURLView(view(7), cleaned);
        if (!cleaned.isNull())
            texts.built.push_back(std::move(cleaned)); // the view stays valid
        break;
    }
    case Kind::Unread:
    case Kind::Other:
        break;
    }
}

} // namespace

ResultSet::ResultSet(UserInteraction &CallingForm)
    : m_callingForm(CallingForm)
{
}

ResultSet::~ResultSet() = default; // drops a request sent ahead and never asked for

QString ResultSet::retrieveURL(const QString &ServiceURL, const QString &AppID,
                               const QString &PublicationID)
{
    return ServiceURL + "?AppId="_L1 + urlValue(AppID) + "&PublicationID="_L1 + urlValue(PublicationID)
        + "&ResultObjects=Publication"_L1 + "&PublicationContent=AllInfo"_L1 + "&StartIdx=1"_L1
        + "&EndIdx=1"_L1;
}

QString ResultSet::searchURL(const QString &ServiceURL, const QString &AppID, qint32 StartIdx,
                             qint32 NumResults, const QString &FullText, const QString &Title,
                             const QString &Author, const QString &Journal,
                             const QString &Conference, qint16 YearStart, qint16 YearEnd,
                             const QString &DOI)
{
    const QString blank = u"%20"_s;
    QString url = ServiceURL + "?AppId="_L1 + urlValue(AppID);
    if (!FullText.isEmpty())
        url += "&FullTextQuery="_L1 + CleanQueryText(FullText, blank);
    if (!Title.isEmpty())
        url += "&TitleQuery="_L1 + CleanQueryText(Title, blank);
    if (!Author.isEmpty())
        url += "&AuthorQuery="_L1 + CleanQueryText(Author, blank);
    if (!Journal.isEmpty())
        url += "&JournalQuery="_L1 + urlValue(Journal);
    if (!Conference.isEmpty())
        url += "&ConferenceQuery="_L1 + urlValue(Conference);
    if (YearStart > 0)
        url += "&YearStart="_L1 + QString::number(YearStart);
    if (YearEnd > 0)
        url += "&YearEnd="_L1 + QString::number(YearEnd);
    // A DOI holds slashes, semicolons and brackets that belong to it, so it
    // is encoded whole rather than cleaned like free text.
    const QString doi = DOIText::bare(DOI);
    if (!doi.isEmpty())
        url += "&DOIQuery="_L1 + urlValue(doi);
    return url + "&ResultObjects=Publication"_L1 + "&PublicationContent=AllInfo"_L1 + "&StartIdx="_L1
        + QString::number(StartIdx) + "&EndIdx="_L1 + lastIndex(StartIdx, NumResults);
}

QString ResultSet::citingArticlesURL(const QString &ServiceURL, const QString &AppID,
                                     const QString &PublicationID, qint32 StartIdx,
                                     qint32 NumResults)
{
    return referencesURL(ServiceURL, AppID, PublicationID, StartIdx, NumResults, "Citation"_L1);
}

QString ResultSet::citedArticlesURL(const QString &ServiceURL, const QString &AppID,
                                    const QString &PublicationID, qint32 StartIdx,
                                    qint32 NumResults)
{
    return referencesURL(ServiceURL, AppID, PublicationID, StartIdx, NumResults, "Reference"_L1);
}

QString ResultSet::CleanQueryText(const QString &Text, const QString &Replacement)
{
    QString text = Text;
    for (QChar &c : text) {
        const char16_t code = c.unicode();
        if ((code >= 33 && code <= 47) || (code >= 58 && code <= 64))
            c = u' ';
    }
    // Only blanks are trimmed: tabs and line breaks are left to the service.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == u' ')
        ++first;
    while (last > first && text.at(last - 1) == u' ')
        --last;
    return text.mid(first, last - first).replace(u' ', Replacement).toLower();
}

QString ResultSet::serviceURL()
{
    // Asked anew for every request, so a service that ended meanwhile is
    // started again before the request goes out.
    return ServiceSettings::requestServiceURL(m_callingForm);
}

bool ResultSet::RequestMASRetrieve(const QString &AppID, const QString &PublicationID)
{
    return HttpRequest(retrieveURL(serviceURL(), AppID, PublicationID), kRequestWait);
}

bool ResultSet::RequestMASSearch(const QString &AppID, qint32 StartIdx, qint32 NumResults,
                                 const QString &FullText, const QString &Title,
                                 const QString &Author, const QString &Journal,
                                 const QString &Conference, qint16 YearStart, qint16 YearEnd,
                                 const QString &DOI)
{
    return HttpRequest(searchURL(serviceURL(), AppID, StartIdx, NumResults, FullText, Title, Author,
                                 Journal, Conference, YearStart, YearEnd, DOI),
                       kRequestWait);
}

bool ResultSet::RequestMASCitingArticles(const QString &AppID, const QString &PublicationID,
                                         qint32 StartIdx, qint32 NumResults)
{
    return HttpRequest(citingArticlesURL(serviceURL(), AppID, PublicationID, StartIdx, NumResults),
                       kRequestWait);
}

bool ResultSet::RequestMASCitedArticles(const QString &AppID, const QString &PublicationID,
                                        qint32 StartIdx, qint32 NumResults)
{
    return HttpRequest(citedArticlesURL(serviceURL(), AppID, PublicationID, StartIdx, NumResults),
                       kRequestWait);
}

void ResultSet::sendAhead(const QString &URI)
{
    if (qsizetype(m_ahead.size()) == kMaxAhead)
        m_ahead.erase(m_ahead.begin());
    if (auto pending = PendingRequest::send(URI, kMaxBodyBytes, kMaxRedirects))
        m_ahead.push_back(std::move(pending));
}

void ResultSet::sendCitingArticlesAhead(const QString &AppID, const QString &PublicationID, qint32 StartIdx,
                                        qint32 NumResults)
{
    sendAhead(citingArticlesURL(serviceURL(), AppID, PublicationID, StartIdx, NumResults));
}

void ResultSet::sendCitedArticlesAhead(const QString &AppID, const QString &PublicationID, qint32 StartIdx,
                                       qint32 NumResults)
{
    sendAhead(citedArticlesURL(serviceURL(), AppID, PublicationID, StartIdx, NumResults));
}

void ResultSet::sendSearchAhead(const QString &AppID, qint32 StartIdx, qint32 NumResults, const QString &FullText,
                                const QString &Title, const QString &Author, const QString &Journal,
                                const QString &Conference, qint16 YearStart, qint16 YearEnd, const QString &DOI)
{
    sendAhead(searchURL(serviceURL(), AppID, StartIdx, NumResults, FullText, Title, Author, Journal, Conference,
                        YearStart, YearEnd, DOI));
}

void ResultSet::sendRetrieveAhead(const QString &AppID, const QString &PublicationID)
{
    sendAhead(retrieveURL(serviceURL(), AppID, PublicationID));
}

bool ResultSet::HttpRequest(const QString &URI, qint32 Wait)
{
    m_data.clear();
    std::unique_ptr<PendingRequest> pending;
    const auto ahead = std::find_if(m_ahead.begin(), m_ahead.end(),
                                    [&](const std::unique_ptr<PendingRequest> &sent) { return sent->uri() == URI; });
    bool sentAhead = ahead != m_ahead.end();
    if (sentAhead) {
        // Those sent before it will not be asked for; those after it may be.
        pending = std::move(*ahead);
        m_ahead.erase(m_ahead.begin(), ahead + 1);
    } else {
        m_ahead.clear();
        pending = PendingRequest::send(URI, kMaxBodyBytes, kMaxRedirects);
    }
    if (!pending)
        return false;

    const int periodMs = 1000 * qBound(1, Wait, INT_MAX / 1000);
    for (;;) {
        if (!waitForAnswer(*pending, periodMs)) {
            pending->abort();
            return false;
        }
        // One sent ahead whose connection failed before any answer came is
        // sent once more, as it would have been sent only now.
        if (!sentAhead || !pending->failedUnanswered())
            break;
        sentAhead = false;
        pending = PendingRequest::send(URI, kMaxBodyBytes, kMaxRedirects);
        if (!pending)
            return false;
    }
    return pending->answer(m_data) && !m_data.isEmpty();
}

bool ResultSet::waitForAnswer(PendingRequest &pending, int periodMs)
{
    for (;;) {
        if (!pending.isFinished())
            pending.waitFor(periodMs);
        bool leave = pending.isFinished();
        bool cancelled = false;
        if (!leave) {
            const UserInteraction::Answer answer = m_callingForm.showMessage(
                u"No response from server: Code "_s + QString::number(pending.statusCode()),
                u"HTTP Request Error"_s, UserInteraction::Icon::None,
                UserInteraction::Buttons::RetryCancel);
            cancelled = answer != UserInteraction::Answer::Retry;
            leave = cancelled;
        }
        m_callingForm.processPendingEvents();
        if (leave)
            return !cancelled;
    }
}

QList<ArticleRecord> ResultSet::DecodeResults() const
{
    using Kind = ObjectValues::Kind;
    JSONDeserializer reader;
    reader.Read(m_data);
    const qint32 objects = reader.ObjectCount();
    std::vector<ObjectValues> values(size_t(objects) + 1);
    DecodedTexts texts;
    KindsByName kinds;
    const auto valuesOf = [&](qint32 object) -> const ObjectValues & {
        ObjectValues &v = values[size_t(object)];
        if (v.kind == Kind::Unread)
            readObject(reader, object, kinds.of(reader.objectNameView(object)), v, texts);
        return v;
    };

    QList<ArticleRecord> records;
    records.reserve(reader.ObjectCount(kResult));
    // The k-th "Result" object in table order becomes record k.
    for (qint32 first = 1; first <= objects; ++first) {
        if (valuesOf(first).kind != Kind::Publication)
            continue;
        ArticleRecord record;
        const qint32 last = reader.LastChild(first);
        // Objects further in (a "Result" inside this one, its sources) give
        // their values after those before them, so the last one counts.
        ObjectValues *publication = nullptr;
        const ObjectValues *firstAuthor = nullptr;
        qsizetype coAuthorLength = 0;
        qsizetype keywordLength = 0;
        for (qint32 e = first; e <= last; ++e) {
            const ObjectValues &v = valuesOf(e);
            switch (v.kind) {
            case Kind::Author:
                if (firstAuthor == nullptr)
                    firstAuthor = &v;
                else
                    coAuthorLength += v.lastName.size() + v.firstName.size() + 4;
                break;
            case Kind::Keyword:
                keywordLength += v.text.size() + 1;
                break;
            case Kind::Journal:
            case Kind::Conference:
                record.SourceType = v.kind == Kind::Journal ? kJournal : kConference;
                if (v.sourceName != kNull)
                    record.SourceName = v.sourceName;
                break;
            case Kind::Publication:
                publication = &values[size_t(e)];
                break;
            case Kind::Unread:
            case Kind::Other:
                break;
            }
        }

        // All the record's own texts go into one block.
        qsizetype characters = coAuthorLength + keywordLength;
        qsizetype blockTexts = (coAuthorLength > 0 ? 1 : 0) + (keywordLength > 0 ? 1 : 0);
        if (publication->shared < 0) {
            for (const QStringView text : {publication->text, publication->abstract, publication->pk,
                                           publication->doi, publication->fullVersionURL}) {
                if (goesInBlock(text)) {
                    characters += text.size();
                    ++blockTexts;
                }
            }
        }
        if (firstAuthor != nullptr) {
            characters += firstAuthor->lastName.size() + 2 + firstAuthor->firstName.size();
            ++blockTexts;
        }
        TextBlock block(characters, blockTexts);

        // The record's own publication object is used by no later record;
        // one inside it is by the records of the "Result" objects between.
        const bool ownPublication = publication == &values[size_t(first)];
        if (ownPublication && publication->shared < 0) {
            setPublicationTexts(record, publicationTexts(*publication, block));
        } else {
            if (publication->shared < 0) {
                publication->shared = qint32(texts.shared.size());
                texts.shared.push_back(publicationTexts(*publication, block));
            }
            PublicationTexts &shared = texts.shared[size_t(publication->shared)];
            setPublicationTexts(record, ownPublication ? std::move(shared) : shared);
        }
        record.Year = publication->year;
        record.CitationCount = publication->citationCount;
        record.ReferenceCount = publication->referenceCount;
        if (firstAuthor != nullptr) {
            block.append(firstAuthor->lastName);
            block.append(", "_L1);
            block.append(firstAuthor->firstName);
            record.FirstAuthor = block.take();
        }
        if (coAuthorLength > 0) {
            for (qint32 e = first; e <= last; ++e) {
                const ObjectValues &v = values[size_t(e)];
                if (v.kind != Kind::Author || &v == firstAuthor)
                    continue;
                block.append(v.lastName);
                block.append(", "_L1);
                block.append(v.firstName);
                block.append(", "_L1);
            }
            record.CoAuthors = block.take();
        }
        if (keywordLength > 0) {
            for (qint32 e = first; e <= last; ++e) {
                const ObjectValues &v = values[size_t(e)];
                if (v.kind != Kind::Keyword)
                    continue;
                block.append(v.text);
                block.append(","_L1);
            }
            record.Keywords = block.take();
        }
        records.append(std::move(record));
    }
    if (records.isEmpty())
        records.append(noPublication());
    return records;
}

QList<ArticleRecord> ResultSet::decodeResultsPlain(const QString &Data)
{
    JSONDeserializer reader(JSONDeserializer::Reading::Plain);
    reader.Read(Data);
    QList<ArticleRecord> records;
    const qint32 objects = reader.ObjectCount();
    // The k-th "Result" object in table order becomes record k.
    for (qint32 first = 1; first <= objects; ++first) {
        if (reader.ObjectName(first) != kResult)
            continue;
        ArticleRecord record;
        const qint32 last = reader.LastChild(first);
        for (qint32 e = first; e <= last; ++e) {
            const QString name = reader.ObjectName(e);
            if (name == kAuthor) {
                const QString person = reader.GetElementInObject(e, u"LastName"_s) + ", "_L1
                    + reader.GetElementInObject(e, u"FirstName"_s);
                if (record.FirstAuthor.isEmpty())
                    record.FirstAuthor = person;
                else
                    record.CoAuthors += person + ", "_L1;
            } else if (name == kKeyword) {
                record.Keywords += reader.GetElementInObject(e, u"Name"_s) + u',';
            } else if (name == kJournal || name == kConference) {
                readSource(reader, e, name, record);
            } else if (name == kResult) {
                readPublication(reader, e, record);
            }
        }
        records.append(record);
    }
    if (records.isEmpty())
        records.append(noPublication());
    return records;
}

ArticleRecord ResultSet::noPublication()
{
    ArticleRecord none;
    none.PK = u"null"_s;
    return none;
}
