/*
 * Checks, character for character, the request URLs that ResultSet builds, and the cleaning of
 * query text and DOIs that goes into them. Nothing is sent: the functions under test are static
 * and return text. Each table function ending in _data fills rows of input and expected result,
 * and Qt Test then runs the function of the same name once per row. One further test parses the
 * built URLs again, to show that an inserted value stays a single value under its own key.
 */
#include "service/DOIText.h"
#include "service/ResultSet.h"

#include "support/TestSettings.h"

#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

const QString S = u"http://127.0.0.1:8371/json.svc/search"_s;
const QString App = u"7B20C5E19F3A64D08E2B71C5A93F06D4E81B27CA"_s;

} // namespace

class TestRequestURLs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void urls_data();
    void urls();
    void cleanQueryText_data();
    void cleanQueryText();
    void insertedValuesCannotAddKeys_data();
    void insertedValuesCannotAddKeys();
    void bareDOI_data();
    void bareDOI();
};

void TestRequestURLs::initTestCase()
{
    isolateTestSettings();
}

// The url column holds the result of the call itself, so the builders run while the table is
// filled and urls() merely compares. Whole strings are compared, which makes the order of the keys
// part of what is checked.
void TestRequestURLs::urls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");

    QTest::newRow("retrieve") << ResultSet::retrieveURL(S, u"A"_s, u"1234"_s)
                              << S + u"?AppId=A&PublicationID=1234&ResultObjects=Publication"
                                     "&PublicationContent=AllInfo&StartIdx=1&EndIdx=1"_s;
    QTest::newRow("retrieve with a real ID") << ResultSet::retrieveURL(S, App, u"2003789"_s)
                                             << S + u"?AppId="_s + App
            + u"&PublicationID=2003789&ResultObjects=Publication&PublicationContent=AllInfo"
              "&StartIdx=1&EndIdx=1"_s;
    // The builder takes a first index and a count, and the URL carries the last index: 101 + 100 -
    // 1 = 200.
    QTest::newRow("citing, second page") << ResultSet::citingArticlesURL(S, u"A"_s, u"77"_s, 101, 100)
                                         << S + u"?AppId=A&PublicationID=77&PublicationContent=AllInfo"
                                                "&ReferenceType=Citation&StartIdx=101&EndIdx=200"
                                                "&OrderBy=CitationCount"_s;
    QTest::newRow("cited, first page") << ResultSet::citedArticlesURL(S, u"A"_s, u"77"_s, 1, 100)
                                       << S + u"?AppId=A&PublicationID=77&PublicationContent=AllInfo"
                                              "&ReferenceType=Reference&StartIdx=1&EndIdx=100"
                                              "&OrderBy=CitationCount"_s;
    // Title text is lowered and each punctuation mark becomes a blank, so the comma and the blank
    // after it give two %20. Empty parts and years of 0 leave their keys out.
    QTest::newRow("search, title only")
        << ResultSet::searchURL(S, u"A"_s, 1, 10, {}, u"The Art of Computer Programming, Vol. 1"_s,
                                {}, {}, {}, 0, 0)
        << S + u"?AppId=A&TitleQuery=the%20art%20of%20computer%20programming%20%20vol%20%201"
               "&ResultObjects=Publication&PublicationContent=AllInfo&StartIdx=1&EndIdx=10"_s;
    // Full text, title and author are cleaned, while journal and conference keep their case. In
    // "Knuth, D." the final period becomes a blank and is then trimmed away.
    QTest::newRow("search, every part")
        << ResultSet::searchURL(S, u"A"_s, 1, 100, u"Graph Theory"_s, u"Trees"_s, u"Knuth, D."_s,
                                u"JACM"_s, u"STOC"_s, 1990, 2005)
        << S + u"?AppId=A&FullTextQuery=graph%20theory&TitleQuery=trees&AuthorQuery=knuth%20%20d"
               "&JournalQuery=JACM&ConferenceQuery=STOC&YearStart=1990&YearEnd=2005"
               "&ResultObjects=Publication&PublicationContent=AllInfo&StartIdx=1&EndIdx=100"_s;
    QTest::newRow("search, end year only")
        << ResultSet::searchURL(S, u"A"_s, 1, 100, u"x"_s, {}, {}, {}, {}, 0, 2005)
        << S + u"?AppId=A&FullTextQuery=x&YearEnd=2005&ResultObjects=Publication"
               "&PublicationContent=AllInfo&StartIdx=1&EndIdx=100"_s;
    QTest::newRow("search, negative years left out")
        << ResultSet::searchURL(S, u"A"_s, 1, 100, u"x"_s, {}, {}, {}, {}, -5, -1)
        << S + u"?AppId=A&FullTextQuery=x&ResultObjects=Publication"
               "&PublicationContent=AllInfo&StartIdx=1&EndIdx=100"_s;
    // Whether a key appears depends on the text as given, not on the cleaned text: "?!" is not
    // empty, so TitleQuery stays with an empty value.
    QTest::newRow("search, text that cleans to nothing keeps its key")
        << ResultSet::searchURL(S, u"A"_s, 1, 10, {}, u"?!"_s, {}, {}, {}, 0, 0)
        << S + u"?AppId=A&TitleQuery=&ResultObjects=Publication"
               "&PublicationContent=AllInfo&StartIdx=1&EndIdx=10"_s;
    // Indexes are not clamped: -3 + 2 - 1 = -2.
    QTest::newRow("numbers in decimal, negative with a minus")
        << ResultSet::citedArticlesURL(S, u"A"_s, u"1"_s, -3, 2)
        << S + u"?AppId=A&PublicationID=1&PublicationContent=AllInfo&ReferenceType=Reference"
               "&StartIdx=-3&EndIdx=-2&OrderBy=CitationCount"_s;
    // 2147483647 + 100 - 1 = 2147483746 does not fit a signed 32-bit integer, so the sum has to be
    // made in a wider type.
    QTest::newRow("last index past 32 bits")
        << ResultSet::citingArticlesURL(S, u"A"_s, u"1"_s, 2147483647, 100)
        << S + u"?AppId=A&PublicationID=1&PublicationContent=AllInfo&ReferenceType=Citation"
               "&StartIdx=2147483647&EndIdx=2147483746&OrderBy=CitationCount"_s;
    // These two values are percent-encoded as UTF-8 instead of cleaned, so ü becomes %C3%BC. A
    // bare & would begin a new key and a bare # would end the query.
    QTest::newRow("journal and conference encoded")
        << ResultSet::searchURL(S, u"A"_s, 1, 10, {}, {}, {}, u"Zeitschrift für Physik"_s,
                                u"R&D #1"_s, 0, 0)
        << S + u"?AppId=A&JournalQuery=Zeitschrift%20f%C3%BCr%20Physik&ConferenceQuery=R%26D%20%231"
               "&ResultObjects=Publication&PublicationContent=AllInfo&StartIdx=1&EndIdx=10"_s;
    QTest::newRow("search by DOI alone")
        << ResultSet::searchURL(S, u"A"_s, 1, 10, {}, {}, {}, {}, {}, 0, 0, u"10.1002/(SICI)1097-4571;2-X"_s)
        << S + u"?AppId=A&DOIQuery=10.1002%2F%28SICI%291097-4571%3B2-X&ResultObjects=Publication"
               "&PublicationContent=AllInfo&StartIdx=1&EndIdx=10"_s;
    // The DOI is trimmed and loses its resolver prefix before it is encoded, but keeps its case.
    // Its key follows the years.
    QTest::newRow("DOI after the other keys, its resolver prefix dropped")
        << ResultSet::searchURL(S, u"A"_s, 1, 10, {}, u"On graphs"_s, u"Lee"_s, {}, {}, 0, 2005,
                                u" https://doi.org/10.1000/XYZ "_s)
        << S + u"?AppId=A&TitleQuery=on%20graphs&AuthorQuery=lee&YearEnd=2005"
               "&DOIQuery=10.1000%2FXYZ&ResultObjects=Publication"
               "&PublicationContent=AllInfo&StartIdx=1&EndIdx=10"_s;
    // Unlike a title that cleans to nothing, a DOI that is empty after trimming leaves no key
    // behind.
    QTest::newRow("DOI of blanks only: the plain search form")
        << ResultSet::searchURL(S, u"A"_s, 1, 10, {}, u"x"_s, {}, {}, {}, 0, 0, u"  "_s)
        << S + u"?AppId=A&TitleQuery=x&ResultObjects=Publication"
               "&PublicationContent=AllInfo&StartIdx=1&EndIdx=10"_s;
    QTest::newRow("unreserved characters stay")
        << ResultSet::retrieveURL(S, u"a-b.c_d~E9"_s, u"0xFF-1.2_3~"_s)
        << S + u"?AppId=a-b.c_d~E9&PublicationID=0xFF-1.2_3~&ResultObjects=Publication"
               "&PublicationContent=AllInfo&StartIdx=1&EndIdx=1"_s;
}

void TestRequestURLs::urls()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(url, expected);
}

void TestRequestURLs::cleanQueryText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cleaned");

    // Marks must turn into blanks before the trimming; the other way round, the blanks left by the
    // parentheses would stay at both ends.
    QTest::newRow("parentheses and outer blanks") << u" (Smith) "_s << u"smith"_s;
    QTest::newRow("hyphen") << u"a-b"_s << u"a%20b"_s;
    QTest::newRow("ampersand") << u"R&D"_s << u"r%20d"_s;
    QTest::newRow("run of blanks") << u"a   b"_s << u"a%20%20%20b"_s;
    // Fifteen marks give fifteen %20. The percent sign is among them, so marks must be replaced
    // before blanks become %20, or the inserted percent signs would be replaced too.
    QTest::newRow("every punctuation mark from 33 to 47")
        << u"a!\"#$%&'()*+,-./b"_s << u"a%20%20%20%20%20%20%20%20%20%20%20%20%20%20%20b"_s;
    QTest::newRow("every mark from 58 to 64") << u"a:;<=>?@b"_s << u"a%20%20%20%20%20%20%20b"_s;
    QTest::newRow("only punctuation") << u"?!."_s << QString();
    QTest::newRow("digits stay") << u"Vol 12"_s << u"vol%2012"_s;
    QTest::newRow("other characters pass") << u"[x]\\^_`{|}~"_s << u"[x]\\^_`{|}~"_s;
    // Only blanks are trimmed at the ends; QString::trimmed() would take the tabs as well.
    QTest::newRow("tabs and line breaks stay, not trimmed") << u"\ta\nb\t"_s << u"\ta\nb\t"_s;
    QTest::newRow("letters of any script, lowered") << u"Ärger Straße ΣΟΦΙΑ"_s
                                                    << u"ärger%20straße%20σοφια"_s;
}

void TestRequestURLs::cleanQueryText()
{
    QFETCH(QString, text);
    QFETCH(QString, cleaned);
    QCOMPARE(ResultSet::CleanQueryText(text, u"%20"_s), cleaned);
}

void TestRequestURLs::insertedValuesCannotAddKeys_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("ampersand and equals") << u"1&ResultObjects=Author"_s;
    QTest::newRow("number sign") << u"1#x"_s;
    QTest::newRow("question mark") << u"1?StartIdx=5"_s;
    // The percent sign itself must be encoded, or this value would come back as "1&x".
    QTest::newRow("percent") << u"1%26x"_s;
    QTest::newRow("blank and line break") << u"1 2\r\nHost: x"_s;
    QTest::newRow("plus") << u"1+2"_s;
}

void TestRequestURLs::insertedValuesCannotAddKeys()
{
    // A publication ID read from a user's file must come back from the query
    // as the same single value, whatever it holds.
    QFETCH(QString, value);
    for (const QString &url : {ResultSet::retrieveURL(S, value, value),
                               ResultSet::citingArticlesURL(S, value, value, 1, 100),
                               ResultSet::searchURL(S, value, 1, 10, {}, {}, {}, value, value, 0, 0, value)}) {
        // Strict mode rejects a malformed URL, where the tolerant default would mend stray
        // characters and hide a missing encoding.
        const QUrl parsed(url, QUrl::StrictMode);
        QVERIFY2(parsed.isValid(), qPrintable(url));
        QVERIFY(!parsed.hasFragment());
        const QUrlQuery query(parsed);
        const auto items = query.queryItems(QUrl::FullyDecoded);
        QStringList keys;
        for (const auto &[key, itemValue] : items) {
            keys.append(key);
            if (key == "AppId"_L1 || key == "PublicationID"_L1 || key == "JournalQuery"_L1
                || key == "ConferenceQuery"_L1)
                QCOMPARE(itemValue, value);
            // The DOI is trimmed on its way into the URL, so it is compared with the trimmed
            // value.
            if (key == "DOIQuery"_L1)
                QCOMPARE(itemValue, value.trimmed());
        }
        // A value that broke out would repeat a key. With "1&ResultObjects=Author" put in bare
        // twice, the retrieve URL would have 8 items but 6 different keys.
        keys.removeDuplicates();
        QCOMPARE(keys.size(), items.size());
    }
}

void TestRequestURLs::bareDOI_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("bare");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("same");

    // bare() keeps the case of the DOI, while same() ignores it.
    QTest::newRow("bare, other case") << u"10.1000/XYZ"_s << u"10.1000/XYZ"_s << u"10.1000/xyz"_s << true;
    QTest::newRow("resolver link") << u"https://doi.org/10.1000/xyz"_s << u"10.1000/xyz"_s << u"10.1000/xyz"_s
                                   << true;
    QTest::newRow("old resolver over http") << u"http://dx.doi.org/10.5/a"_s << u"10.5/a"_s
                                            << u"HTTPS://DOI.ORG/10.5/A"_s << true;
    // Blanks are removed around the whole text and again after the label; the label matches in
    // either case.
    QTest::newRow("label and blanks") << u"  DOI: 10.5/a \t"_s << u"10.5/a"_s << u"doi:10.5/a"_s << true;
    // One prefix is taken off and no more, so "doi:10.5/a" remains and differs from "10.5/a".
    QTest::newRow("prefix only once") << u"doi:doi:10.5/a"_s << u"doi:10.5/a"_s << u"10.5/a"_s << false;
    QTest::newRow("a prefix inside stays") << u"10.5/https://doi.org/x"_s << u"10.5/https://doi.org/x"_s
                                           << u"x"_s << false;
    QTest::newRow("other resolver kept") << u"https://example.org/10.5/a"_s << u"https://example.org/10.5/a"_s
                                         << u"10.5/a"_s << false;
    // Two texts that name no DOI do not count as the same, though both come out empty.
    QTest::newRow("empty names none") << u"  "_s << QString() << QString() << false;
    QTest::newRow("prefix without DOI names none") << u"https://doi.org/"_s << QString() << QString() << false;
    QTest::newRow("longer DOI differs") << u"10.5/a"_s << u"10.5/a"_s << u"10.5/ab"_s << false;
}

void TestRequestURLs::bareDOI()
{
    QFETCH(QString, text);
    QFETCH(QString, other);
    QTEST(DOIText::bare(text), "bare");
    QTEST(DOIText::same(text, other), "same");
    // The comparison must not depend on which side carries the prefix, so it is made in both
    // directions.
    QTEST(DOIText::same(other, text), "same");
}

QTEST_GUILESS_MAIN(TestRequestURLs)
#include "tst_requesturls.moc"
