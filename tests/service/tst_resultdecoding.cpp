/*
 * Checks how ResultSet turns the text of a search service's JSON answer into ArticleRecord values.
 * Answers mostly go through decode(), which loads them into a fresh ResultSet, and the records
 * that come back are compared with ones built by hand. Slots ending in _data fill the rows for the
 * test of the same name. Two tests go beyond short hand-written answers: one compares thousands of
 * generated answers with a second decoder, the other decodes a deeply nested answer around a huge
 * title.
 */
#include "service/ResultSet.h"
#include "support/ScriptedInteraction.h"

#include "GeneratedAnswers.h"
#include "support/TestSettings.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Answers are written with ' for the double quote, as they are easier to read so.
QString answer(const char16_t *text)
{
    // Every single quote is replaced, so an answer cannot hold an apostrophe. A backslash in front
    // of one stays, which is how the literals write an escaped quote inside a JSON string.
    return QString::fromUtf16(text).replace(u'\'', u'"');
}

QList<ArticleRecord> decode(const QString &data)
{
    ScriptedInteraction form;
    ResultSet results(form);
    results.setData(data);
    return results.DecodeResults();
}

// What the decoder gives when it finds no publication: a record whose PK is the text null, with
// the other fields at their defaults. The rows of members_data() start from it too, since a
// publication without an ID keeps that PK.
ArticleRecord nullRecord()
{
    ArticleRecord record;
    record.PK = u"null"_s;
    return record;
}

// Goes field by field so that a failure names the field. A failed QCOMPARE returns from this
// helper and not from the calling test, so the test runs on, though it is marked as failed.
void compareRecords(const ArticleRecord &actual, const ArticleRecord &expected)
{
    QCOMPARE(actual.PK, expected.PK);
    QCOMPARE(actual.Title, expected.Title);
    QCOMPARE(actual.Year, expected.Year);
    QCOMPARE(actual.Abstract, expected.Abstract);
    QCOMPARE(actual.FirstAuthor, expected.FirstAuthor);
    QCOMPARE(actual.CoAuthors, expected.CoAuthors);
    QCOMPARE(actual.Keywords, expected.Keywords);
    QCOMPARE(actual.SourceType, expected.SourceType);
    QCOMPARE(actual.SourceName, expected.SourceName);
    QCOMPARE(actual.DOI, expected.DOI);
    QCOMPARE(actual.FullVersionURL, expected.FullVersionURL);
    QCOMPARE(actual.CitationCount, expected.CitationCount);
    QCOMPARE(actual.ReferenceCount, expected.ReferenceCount);
    // The fields the decoder never fills.
    QVERIFY(actual == expected);
}

} // namespace

// Lets addColumn() and QFETCH carry an ArticleRecord as test data. The macro has to stand outside
// all namespaces.
Q_DECLARE_METATYPE(ArticleRecord)

class TestResultDecoding : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void twoPublications();
    void noPublication_data();
    void noPublication();
    void members_data();
    void members();
    void counts_data();
    void counts();
    void answerInTheServiceShape();
    void decodingLeavesDataAlone();
    void agreesWithThePlainReading_data();
    void agreesWithThePlainReading();
    void nestedResultsAroundALongTitle_data();
    void nestedResultsAroundALongTitle();
};

void TestResultDecoding::initTestCase()
{
    isolateTestSettings();
}

// The second publication has no authors, no keywords and a null journal after a first one that has
// them all, so values carried over from one record to the next would show.
void TestResultDecoding::twoPublications()
{
    const QList<ArticleRecord> records = decode(answer(
        u"{'x':{'Result':[{'Abstract':'S','Author':[{'FirstName':'Ann','LastName':'Lee'},"
        u"{'FirstName':'Bo','LastName':'Kim'}],'CitationCount':12,'Conference':null,"
        u"'DOI':'10.1000\\/xyz','FullVersionURL':['p.html','q.PDF','r.pdf'],'ID':42,"
        u"'Journal':{'FullName':'J. Test'},'Keyword':[{'Name':'graphs'},{'Name':'trees'}],"
        u"'ReferenceCount':3,'Title':'On Trees','Year':0},{'Abstract':null,'Author':[],"
        u"'CitationCount':0,'Conference':{'FullName':null},'DOI':null,'FullVersionURL':['s.PDF'],"
        u"'ID':43,'Journal':null,'Keyword':[],'ReferenceCount':0,'Title':'Second','Year':2011}]}}"));
    QCOMPARE(records.size(), 2);

    ArticleRecord first;
    first.PK = u"42"_s;
    first.Title = u"On Trees"_s;
    first.Year = u"n/a"_s;
    first.Abstract = u"S"_s;
    first.FirstAuthor = u"Lee, Ann"_s;
    // Each co-author is appended as last name, first name and a separator, so the text ends in a
    // comma and a blank. Keywords end in a comma in the same way.
    first.CoAuthors = u"Kim, Bo, "_s;
    first.Keywords = u"graphs,trees,"_s;
    first.SourceType = u"Journal"_s;
    first.SourceName = u"J. Test"_s;
    first.DOI = u"10.1000/xyz"_s;
    // The list is p.html, q.PDF, r.pdf. The first entry that matches in any case is taken, but a
    // lower-case .pdf must occur in the list: s.PDF alone, in the second publication, gives n/a.
    first.FullVersionURL = u"q.PDF"_s;
    first.CitationCount = 12;
    first.ReferenceCount = 3;
    compareRecords(records.at(0), first);

    ArticleRecord second;
    second.PK = u"43"_s;
    second.Title = u"Second"_s;
    second.Year = u"2011"_s;
    second.Abstract = u"null"_s;
    // The conference object sets the type although its name is null, and the null journal after it
    // changes nothing. SourceName stays empty.
    second.SourceType = u"Conference"_s;
    second.DOI = u"null"_s;
    second.FullVersionURL = u"n/a"_s;
    compareRecords(records.at(1), second);
}

void TestResultDecoding::noPublication_data()
{
    QTest::addColumn<QString>("data");
    QTest::newRow("empty") << QString();
    QTest::newRow("error answer") << answer(u"{'d':{'Publication':null,'ResultCode':2}}");
    QTest::newRow("empty result list")
        << answer(u"{'d':{'Publication':{'Result':[],'TotalItem':0},'ResultCode':0}}");
    QTest::newRow("not an answer") << u"<html><body>Service unavailable</body></html>"_s;
    QTest::newRow("lower-case name") << answer(u"{'d':{'result':[{'ID':1}]}}");
}

// Finding nothing gives one placeholder record and not an empty list, so the list's size does not
// tell the two apart. FullVersionURL stays empty here, whereas a publication that was found
// without a link gets n/a.
void TestResultDecoding::noPublication()
{
    QFETCH(QString, data);
    const QList<ArticleRecord> records = decode(data);
    QCOMPARE(records.size(), 1);
    compareRecords(records.at(0), nullRecord());
}

void TestResultDecoding::members_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<ArticleRecord>("expected");

    ArticleRecord record = nullRecord();
    record.FullVersionURL = u"n/a"_s;
    QTest::newRow("no members") << answer(u"{'d':{'Result':[{'Other':1}]}}") << record;

    record = nullRecord();
    record.Title = u"T"_s;
    record.Year = u"null"_s;
    record.FullVersionURL = u"n/a"_s;
    QTest::newRow("no ID, null year") << answer(u"{'d':{'Result':[{'Title':'T','Year':null}]}}")
                                      << record;

    record = nullRecord();
    record.FirstAuthor = u"Lee, null"_s;
    record.CoAuthors = u"Kim, Bo, Day, Al, "_s;
    record.FullVersionURL = u"n/a"_s;
    QTest::newRow("authors, null first name")
        << answer(u"{'d':{'Result':[{'Author':[{'FirstName':null,'LastName':'Lee'},"
                  u"{'FirstName':'Bo','LastName':'Kim'},{'FirstName':'Al','LastName':'Day'}]}]}}")
        << record;

    record = nullRecord();
    // The journal comes later and so sets the type, even with a null name. That null does not
    // replace the name C already taken from the conference.
    record.SourceType = u"Journal"_s;
    record.SourceName = u"C"_s;
    record.FullVersionURL = u"n/a"_s;
    QTest::newRow("conference, then journal without name")
        << answer(u"{'d':{'Result':[{'Conference':{'FullName':'C'},'Journal':{'FullName':null}}]}}")
        << record;
    // SourceName C and the URL are kept from the row above. Here the conference comes last and has
    // a name, so it replaces both the journal's type and its name J.
    record.SourceType = u"Conference"_s;
    QTest::newRow("journal then conference, both named")
        << answer(u"{'d':{'Result':[{'Journal':{'FullName':'J'},'Conference':{'FullName':'C'}}]}}")
        << record;

    record = nullRecord();
    record.PK = u"9"_s;
    record.Title = u"Caf\\u00e9 \\"_s;
    record.DOI = u"10.1/a/b"_s;
    record.FullVersionURL = u"http://x.org/a.pdf"_s;
    QTest::newRow("escapes kept in titles, dropped from DOI and URLs")
        << answer(u"{'d':{'Result':[{'DOI':'10.1\\/a\\/b','FullVersionURL':['http:\\/\\/x.org\\/a.pdf'],"
                  u"'ID':9,'Title':'Caf\\u00e9 \\'open\\''}]}}")
        << record;

    record = nullRecord();
    record.FullVersionURL = u"b.Pdf"_s;
    QTest::newRow("first piece with .pdf in any case")
        << answer(u"{'d':{'Result':[{'FullVersionURL':['a.html','b.Pdf','c.pdf']}]}}") << record;
    // Used for three rows: an upper-case link alone, an empty list and a null. The null gives n/a
    // here, while a null DOI becomes the text null.
    record.FullVersionURL = u"n/a"_s;
    QTest::newRow("only upper-case .PDF")
        << answer(u"{'d':{'Result':[{'FullVersionURL':['a.PDF']}]}}") << record;
    QTest::newRow("no URL") << answer(u"{'d':{'Result':[{'FullVersionURL':[]}]}}") << record;
    QTest::newRow("null URL") << answer(u"{'d':{'Result':[{'FullVersionURL':null}]}}") << record;

    record = nullRecord();
    // A null keyword name is kept as the text null. The ID 1 inside the keyword must not become
    // the publication's PK.
    record.Keywords = u"graphs,null,"_s;
    record.FullVersionURL = u"n/a"_s;
    QTest::newRow("keywords")
        << answer(u"{'d':{'Result':[{'Keyword':[{'ID':1,'Name':'graphs'},{'Name':null}]}]}}")
        << record;

    record = nullRecord();
    record.PK = u"5"_s;
    record.FullVersionURL = u"n/a"_s;
    QTest::newRow("result anywhere in the document")
        << answer(u"{'a':{'b':{'c':{'Result':{'ID':5}}}}}") << record;
}

void TestResultDecoding::members()
{
    QFETCH(QString, data);
    QFETCH(ArticleRecord, expected);
    const QList<ArticleRecord> records = decode(data);
    QCOMPARE(records.size(), 1);
    compareRecords(records.at(0), expected);
}

// The rows pin how a number is read: from the start of the text as far as it goes, halves rounded
// to even, the result held within 32 bits, and 0 where the text does not begin with a number.
void TestResultDecoding::counts_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint32>("count");

    QTest::newRow("integer") << u"12"_s << 12;
    QTest::newRow("zero") << u"0"_s << 0;
    QTest::newRow("above 16 bits") << u"40000"_s << 40000;
    QTest::newRow("largest 32-bit") << u"2147483647"_s << 2147483647;
    QTest::newRow("beyond 32 bits saturates") << u"99999999999"_s << 2147483647;
    QTest::newRow("huge exponent saturates") << u"1e400"_s << 2147483647;
    QTest::newRow("negative") << u"-3"_s << -3;
    // Written as a difference because 2147483648 does not fit an int. Its negation would have a
    // wider type than the qint32 column, and Qt Test wants the exact type.
    QTest::newRow("far negative saturates") << u"-99999999999"_s << -2147483647 - 1;
    QTest::newRow("half to even, down") << u"12.5"_s << 12;
    QTest::newRow("half to even, up") << u"13.5"_s << 14;
    QTest::newRow("fraction") << u"7.6"_s << 8;
    QTest::newRow("exponent") << u"1.5e3"_s << 1500;
    QTest::newRow("number then text") << u"12abc"_s << 12;
    QTest::newRow("null") << u"null"_s << 0;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("blank first") << u" 12"_s << 0;
    QTest::newRow("quoted number") << u"'12'"_s << 12;
}

void TestResultDecoding::counts()
{
    QFETCH(QString, value);
    QFETCH(qint32, count);
    // The value goes in unchanged, so the quotes of '12' are still single here and become double
    // in the replace() below. Both counts get the same text and must read alike.
    QString data = answer(u"{'d':{'Result':[{'CitationCount':") + value
        + answer(u",'ReferenceCount':") + value + answer(u",'ID':1}]}}");
    const QList<ArticleRecord> records = decode(data.replace(u'\'', u'"'));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.at(0).CitationCount, count);
    QCOMPARE(records.at(0).ReferenceCount, count);
}

// A full answer with much that the decoder has to pass over. In the first publication the
// affiliation, the authors, the journal and the keyword have an ID and a CitationCount of their
// own, some of them earlier in the text, yet 1001 and 40000 must be the values taken.
void TestResultDecoding::answerInTheServiceShape()
{
    const QString data = answer(
        u"{'d':{'__type':'Response:http:\\/\\/research.microsoft.com','Author':null,'Conference':null,"
        u"'Domain':null,'Journal':null,'Keyword':null,'Organization':null,'Publication':{"
        u"'__type':'PublicationResponse:http:\\/\\/research.microsoft.com','EndIdx':2,'Result':["
        u"{'__type':'Publication:http:\\/\\/research.microsoft.com','Abstract':'About graphs.',"
        u"'Author':[{'__type':'Author:http:\\/\\/research.microsoft.com','Affiliation':{"
        u"'__type':'Organization:http:\\/\\/research.microsoft.com','CitationCount':5,'ID':3,"
        u"'Name':'Univ'},'CitationCount':100,'FirstName':'Ann','GIndex':1,'HIndex':2,"
        u"'HomepageURL':'','ID':11,'LastName':'Lee','MiddleName':'','NativeName':'',"
        u"'PublicationCount':9,'ResearchInterestDomain':null},{'__type':'Author:http:\\/\\/"
        u"research.microsoft.com','Affiliation':null,'CitationCount':1,'FirstName':'Bo','GIndex':0,"
        u"'HIndex':0,'HomepageURL':'','ID':12,'LastName':'Kim','MiddleName':'','NativeName':'',"
        u"'PublicationCount':1,'ResearchInterestDomain':null}],'CitationCount':40000,"
        u"'Conference':null,'DOI':'10.5\\/g','FullVersionURL':['http:\\/\\/a.org\\/g.pdf'],"
        u"'ID':1001,'Journal':{'__type':'Journal:http:\\/\\/research.microsoft.com',"
        u"'CitationCount':7,'EndYear':0,'FullName':'Graph Journal','HomepageURL':'','ID':4,"
        u"'PublicationCount':8,'ShortName':'GJ','StartYear':1990},'Keyword':[{'__type':"
        u"'Keyword:http:\\/\\/research.microsoft.com','CitationCount':3,'ID':5,'Name':'graphs',"
        u"'PublicationCount':4}],'ReferenceCount':17,'Title':'Graphs','Type':1,'Year':1999},"
        u"{'__type':'Publication:http:\\/\\/research.microsoft.com','Abstract':'','Author':[],"
        u"'CitationCount':0,'Conference':{'__type':'Conference:http:\\/\\/research.microsoft.com',"
        u"'CitationCount':1,'EndYear':0,'FullName':'Tree Conference','HomepageURL':'','ID':6,"
        u"'PublicationCount':2,'ShortName':'TC','StartYear':2000},'DOI':'','FullVersionURL':[],"
        u"'ID':1002,'Journal':null,'Keyword':[],'ReferenceCount':0,'Title':'Trees','Type':1,"
        u"'Year':0}],'StartIdx':1,'TotalItem':2},'ResultCode':0,'Trend':null,'Version':'1.2'}}");
    const QList<ArticleRecord> records = decode(data);
    QCOMPARE(records.size(), 2);

    ArticleRecord first;
    first.PK = u"1001"_s;
    first.Title = u"Graphs"_s;
    first.Year = u"1999"_s;
    first.Abstract = u"About graphs."_s;
    first.FirstAuthor = u"Lee, Ann"_s;
    first.CoAuthors = u"Kim, Bo, "_s;
    first.Keywords = u"graphs,"_s;
    first.SourceType = u"Journal"_s;
    first.SourceName = u"Graph Journal"_s;
    first.DOI = u"10.5/g"_s;
    first.FullVersionURL = u"http://a.org/g.pdf"_s;
    first.CitationCount = 40000;
    first.ReferenceCount = 17;
    compareRecords(records.at(0), first);

    // Abstract and DOI are empty strings in the answer and stay empty, unlike null, so they are
    // left unset here. A null QString and an empty one compare equal.
    ArticleRecord second;
    second.PK = u"1002"_s;
    second.Title = u"Trees"_s;
    second.Year = u"n/a"_s;
    second.SourceType = u"Conference"_s;
    second.SourceName = u"Tree Conference"_s;
    second.FullVersionURL = u"n/a"_s;
    compareRecords(records.at(1), second);
}

void TestResultDecoding::decodingLeavesDataAlone()
{
    ScriptedInteraction form;
    ResultSet results(form);
    const QString data = answer(u"{'d':{'Result':[{'ID':1,'Title':'A'},{'ID':2,'Title':'B'}]}}");
    results.setData(data);
    const QList<ArticleRecord> once = results.DecodeResults();
    QCOMPARE(results.Data(), data);
    QCOMPARE(results.DecodeResults(), once);
    QCOMPARE(once.size(), 2);
    QCOMPARE(once.at(1).Title, u"B"_s);
}

void TestResultDecoding::agreesWithThePlainReading_data()
{
    QTest::addColumn<bool>("mutate");
    QTest::addColumn<quint32>("seed");
    QTest::newRow("service shaped") << false << 21u;
    QTest::newRow("edited") << true << 22u;
}

void TestResultDecoding::agreesWithThePlainReading()
{
    QFETCH(bool, mutate);
    QFETCH(quint32, seed);
    // One generator serves all rounds, so each round draws new data. The seed is fixed, so a
    // failing round comes back on the next run.
    QRandomGenerator random(seed);
    for (int round = 0; round < 3000; ++round) {
        QString data = GeneratedAnswers::serviceShaped(random);
        if (mutate)
            data = GeneratedAnswers::mutated(data, random);
        // The plain decoder supplies the expected records, so even edited answers need no
        // expectation written by hand.
        if (decode(data) != ResultSet::decodeResultsPlain(data))
            QFAIL(qPrintable(u"decoded differently: "_s + data));
    }
}

void TestResultDecoding::nestedResultsAroundALongTitle_data()
{
    QTest::addColumn<int>("titleLength");
    // The length counts characters, and a QString holds two bytes for each. At 30 million the
    // title takes 60 MB, and 254 separate copies would need about 15 GB.
    QTest::newRow("4 MB") << 4 * 1000 * 1000;
    QTest::newRow("30 MB") << 30 * 1000 * 1000;
}

// 254 "Result" objects, each inside the one before, around one long title:
// every one is a publication whose walk ends at the innermost, so each
// record takes the innermost one's members. The records share the one
// title instead of holding a copy each, which would take gigabytes.
void TestResultDecoding::nestedResultsAroundALongTitle()
{
    QFETCH(int, titleLength);
    constexpr int depth = 254;
    const QString data = u'{' + u"\"Result\":{"_s.repeated(depth) + u"\"Title\":\""_s
        + QString(titleLength, u't') + u"\",\"ID\":7"_s + QString(depth, u'}') + u'}';
    const QList<ArticleRecord> records = decode(data);
    QCOMPARE(records.size(), depth);
    ArticleRecord expected;
    expected.Title = QString(titleLength, u't');
    expected.PK = u"7"_s;
    expected.FullVersionURL = u"n/a"_s;
    for (const ArticleRecord &record : records) {
        QCOMPARE(record.Title.size(), titleLength);
        // Compares addresses and not text: equal pointers show that the records share one buffer.
        // constData() does not detach, so the check itself creates no copy.
        QCOMPARE(record.Title.constData(), records.front().Title.constData());
        QVERIFY(record == expected);
    }
}

QTEST_GUILESS_MAIN(TestResultDecoding)
#include "tst_resultdecoding.moc"
