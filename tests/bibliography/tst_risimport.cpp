/*
 * Runs citation imports against a local HTTP server and judges them by the requests they sent and
 * by what the scripted form recorded. A test puts the server's answers into the candidate lists
 * and status members, builds a fresh chain and form, and calls FindPKFromRef or ImportRIS. It then
 * looks at the server's recorded targets, the form's messages and captions, and the chain's
 * pearls. The answers and the record of requests are shared by all tests, so init() resets them
 * before each data row. The failure list is also tested by itself, without chain or server.
 */
#include "ServiceAnswer.h"
#include "TestFiles.h"
#include "bibliography/RisImportFailures.h"
#include "chain/MASCitationChain.h"
#include "service/ServiceSettings.h"
#include "support/ChainBuilder.h"
#include "support/ScriptedHttpServer.h"
#include "support/ScriptedInteraction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;
using Publication = ServiceAnswer::Publication;

// Lets lists of publications travel through QVariant, which QTest::addColumn and QFETCH need for
// the candidate columns below.
Q_DECLARE_METATYPE(QList<ServiceAnswer::Publication>)

namespace {

// Takes everything after the first question mark, so "/search?A=1" gives the item A with value 1.
// A target without a question mark gives an empty query rather than the whole path read as a
// parameter.
QUrlQuery queryOf(const QByteArray &target)
{
    const qsizetype question = target.indexOf('?');
    return QUrlQuery(QString::fromUtf8(question < 0 ? QByteArray() : target.mid(question + 1)));
}

// Only the ID and the title are set. Rows that test the DOI lookup fill in the DOI afterwards.
Publication pub(const QString &ID, const QString &title)
{
    Publication p;
    p.ID = ID;
    p.Title = title;
    return p;
}

// A search and the retrieval of one record both carry ResultObjects, so it takes the absence of
// PublicationID to tell them apart.
bool isSearch(const QByteArray &target)
{
    return target.contains("ResultObjects=") && !target.contains("PublicationID=");
}

// A search by DOI also passes isSearch(). The handler has to ask this question first, and
// searches() returns both kinds.
bool isDOISearch(const QByteArray &target)
{
    return isSearch(target) && target.contains("&DOIQuery=");
}

// Records of a real export (six-character prefixes) that have a DOI.
qsizetype recordsWithDOI(const QByteArray &bytes)
{
    // The \S demands a visible character right behind the six-character prefix, so an empty DO
    // line does not count as a DOI.
    static const QRegularExpression doiLine(u"\nDO  - \\S"_s);
    // The added line feed lets a TY line at the very start of the file match the same "\nTY  - "
    // separator as the later ones. Line ends are reduced to line feeds for the same reason.
    const QString text = QString::fromUtf8(QByteArray("\n" + bytes).replace("\r\n", "\n"));
    qsizetype count = 0;
    // mid(1) drops whatever stands before the first TY line. A record adds at most 1 however many
    // DO lines it has: with two DO lines in the first record and none in the second, the result is
    // 1.
    for (const QString &record : text.split(u"\nTY  - "_s).mid(1))
        count += doiLine.match(record).hasMatch() ? 1 : 0;
    return count;
}

} // namespace

// Loading an RIS file through the chain and resolving its references, against
// a scripted service on 127.0.0.1: the ID line, the title search and its
// candidate order, the closing failure message, the checks of the file, and
// the chain's busy guard.
class TestRisImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The service address has to point at the scripted server before any test sends a request, so
    // both are set up here once for the whole run.
    void initTestCase()
    {
        TestFiles::prepareApplication();
        QVERIFY(m_files.isValid());
        ServiceSettings::setSearchServiceURL(m_server.baseUrl());
        // The handler reads the members anew at each request. A test therefore changes the answers
        // by assigning to them before its call, without installing another handler.
        m_server.setHandler([this](const QByteArray &target) {
            // The DOI question comes before the general one, because the next branch would also
            // accept this target and answer it with the title candidates.
            if (isDOISearch(target))
                return m_doiStatus == 200 ? ScriptedHttpServer::json(ServiceAnswer::publications(m_doiCandidates))
                                          : ScriptedHttpServer::status(m_doiStatus);
            if (isSearch(target))
                return m_searchStatus == 200 ? ScriptedHttpServer::json(ServiceAnswer::publications(m_candidates))
                                             : ScriptedHttpServer::status(m_searchStatus);
            // What is left here with ResultObjects names a PublicationID. The answer repeats that
            // ID in its title, 42 giving "Pearl 42", so that a test can see which record was
            // fetched.
            const QUrlQuery query = queryOf(target);
            if (query.hasQueryItem(u"ResultObjects"_s)) { // retrieving a pearl's own record
                const QString id = query.queryItemValue(u"PublicationID"_s);
                return ScriptedHttpServer::json(ServiceAnswer::publications({pub(id, u"Pearl "_s + id)}));
            }
            // Other requests get a well-formed but empty answer, so they add nothing to the chain
            // and do not fail.
            return ScriptedHttpServer::json(ServiceAnswer::publications({}));
        });
    }

    // Qt Test calls this before each data row too, so neither recorded requests nor answers carry
    // over from one row to the next.
    void init()
    {
        m_server.clearRecords();
        m_candidates.clear();
        m_searchStatus = 200;
        m_doiCandidates.clear();
        m_doiStatus = 200;
    }

    // The rows set out which candidate is accepted for a reference title. "N/A" is the result when
    // none is.
    void candidates_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QList<Publication>>("candidates");
        QTest::addColumn<QString>("PK");

        const QString survey = u"Deep learning for graphs: a survey"_s;
        // In lower case the candidate is "deep learning for graphs", which the survey title begins
        // with; the missing rest of the title does not matter.
        QTest::newRow("head contained, any case") << survey << QList<Publication>{pub(u"1"_s, u"Deep Learning for Graphs"_s)}
                                                  << u"1"_s;
        QTest::newRow("neither end contained")
            << survey << QList<Publication>{pub(u"2"_s, u"Graph learning in practice"_s)} << u"N/A"_s;
        // Here the candidate's beginning is foreign to the survey title, but its end "for graphs:
        // a survey" occurs in it, which is enough.
        QTest::newRow("tail contained")
            << survey << QList<Publication>{pub(u"3"_s, u"Other topic for graphs: a survey"_s)} << u"3"_s;
        QTest::newRow("short candidate title")
            << survey << QList<Publication>{pub(u"4"_s, u"GRAPHS"_s)} << u"4"_s;
        // IDs 10 to 19 in service order: 10 does not match, 11 matches by its beginning, and 12 to
        // 19 have the exact title. The result 11 shows that the order of the answer counts and not
        // the closeness of the match.
        QList<Publication> ten;
        ten.append(pub(u"10"_s, u"Unrelated work on parsing"_s));
        ten.append(pub(u"11"_s, u"deep learning for graphs"_s));
        for (int i = 12; i < 20; ++i)
            ten.append(pub(QString::number(i), survey));
        QTest::newRow("second of ten is the first accepted") << survey << ten << u"11"_s;
        // The ID is the text "null", which counts as no ID. The matching title still ends the
        // search through the candidates, so the usable ID 5 behind it is not taken.
        QTest::newRow("first accepted has no ID: later ones not looked at")
            << survey << QList<Publication>{pub(u"null"_s, survey), pub(u"5"_s, survey)} << u"N/A"_s;
        // An empty candidate title is accepted for a reference that has one, and being first it
        // wins over the exact match 7.
        QTest::newRow("candidate without title accepted")
            << survey << QList<Publication>{pub(u"6"_s, QString()), pub(u"7"_s, survey)} << u"6"_s;
        // This row and the next two have differing quote characters on the two sides, and each is
        // expected to match. Comparing the raw characters would reject them.
        QTest::newRow("straight quotes match typographic ones")
            << u"Focus On \"Only\" And \"Not\""_s
            << QList<Publication>{pub(u"21"_s, u"Focus On “Only” And “Not”"_s)} << u"21"_s;
        QTest::newRow("typographic apostrophes match straight ones")
            << u"‘A’ Parser Doesn’t"_s << QList<Publication>{pub(u"22"_s, u"'A' Parser Doesn't"_s)} << u"22"_s;
        QTest::newRow("low and high quotes match")
            << u"„Parser“ Doesn't Fail"_s << QList<Publication>{pub(u"24"_s, u"“Parser” Doesn’t Fail"_s)}
            << u"24"_s;
        QTest::newRow("guillemets are not quotes")
            << u"«Only» Not"_s << QList<Publication>{pub(u"23"_s, u"\"Only\" Not"_s)} << u"N/A"_s;
        QTest::newRow("no result") << survey << QList<Publication>{} << u"N/A"_s;
        // The counterpart to the candidate without a title: when the reference itself has none,
        // even an equally empty candidate is refused.
        QTest::newRow("reference without title accepts nothing")
            << QString() << QList<Publication>{pub(u"8"_s, QString())} << u"N/A"_s;
    }

    void candidates()
    {
        QFETCH(QString, title);
        QFETCH(QList<Publication>, candidates);
        m_candidates = candidates;
        MASCitationChain chain;
        ScriptedInteraction form;
        // FindPKFromRef may change the author text, so it gets a named variable and not a literal.
        QString author = u"Lee"_s;
        // With true as third argument an unresolved reference stays silent, which the check of the
        // messages relies on in the "N/A" rows. QTEST compares with the PK column of the current
        // row.
        QTEST(chain.FindPKFromRef(title, author, true, form), "PK");
        QVERIFY(form.messages.isEmpty());
        // One request per reference, also for the row without a title: the candidates come from a
        // single answer and no second page is asked for.
        QCOMPARE(searches().size(), 1);
    }

    // An HTTP error gives the same "N/A" as an answer without a match, so a caller cannot tell the
    // two apart by the result.
    void failedSearchIsUnresolved()
    {
        m_searchStatus = 404;
        MASCitationChain chain;
        ScriptedInteraction form;
        QString author = u"Lee"_s;
        QCOMPARE(chain.FindPKFromRef(u"On graphs"_s, author, true, form), u"N/A"_s);
    }

    // Follows one reference through the exact request text, the warning for an unresolved article,
    // and a second call that succeeds.
    void searchRequestAndWarning()
    {
        MASCitationChain chain;
        chain.setApplicationID(u"ABCDEF"_s);
        ScriptedInteraction form;
        QString author = u"St. Clair."_s;
        QCOMPARE(chain.FindPKFromRef(u"On Graphs, Vol. 1"_s, author, false, form), u"N/A"_s);
        QCOMPARE(author, u"St Clair"_s); // the caller's text loses its dots
        const QList<QByteArray> sent = searches();
        QCOMPARE(sent.size(), 1);
        // The title is put in lower case and its comma and dot each become a blank. With the blank
        // already behind them this gives two: "Graphs, Vol. 1" is sent as
        // "graphs%20%20vol%20%201". In the author the dots are removed instead, so "St. Clair." is
        // sent as "st%20clair".
        QCOMPARE(sent.first(), QByteArray("/json.svc/search?AppId=ABCDEF&TitleQuery=on%20graphs%20%20vol%20%201"
                                          "&AuthorQuery=st%20clair&ResultObjects=Publication"
                                          "&PublicationContent=AllInfo&StartIdx=1&EndIdx=10"));
        QCOMPARE(form.messages.size(), 1);
        // The warning joins the author without dots and the title as the caller gave it, not the
        // cleaned form that was sent.
        QCOMPARE(form.messages.first().text, u"Failed to resolve Article ID for St Clair. On Graphs, Vol. 1"_s);
        QCOMPARE(form.messages.first().title, u"ZRM"_s);
        QCOMPARE(form.messages.first().icon, UserInteraction::Icon::Warning);
        QCOMPARE(form.messages.first().buttons, UserInteraction::Buttons::Ok);

        // The same reference now has a match. Even with false as third argument a resolved
        // reference must not bring up the warning.
        m_candidates = {pub(u"9"_s, u"On graphs"_s)};
        ScriptedInteraction resolvedForm;
        QCOMPARE(chain.FindPKFromRef(u"On Graphs, Vol. 1"_s, author, false, resolvedForm), u"9"_s);
        QVERIFY(resolvedForm.messages.isEmpty());
    }

    // Each row gives the lines between TY and ER, the search terms expected from them, and the
    // entry expected in the closing message, because nothing is found.
    void searchTerms_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("titleQuery");
        QTest::addColumn<QString>("authorQuery"); // null: no AuthorQuery sent
        QTest::addColumn<QString>("failure");
        // The first AU line counts and is cut at its comma: "St. Clair, J." gives "St. Clair",
        // sent as "st%20clair" and listed as "ST CLAIR".
        QTest::newRow("surname before the comma")
            << QByteArray("AU - St. Clair, J.\r\nAU - Other, O\r\nTI - On graphs\r\n")
            << u"on%20graphs"_s << u"st%20clair"_s << u"ST CLAIR, On graphs; "_s;
        // The value starts after five characters, so "AU  - Lee, Ann" leaves " Lee, Ann" with a
        // leading blank. The search terms lose that blank, while the failure entry keeps it before
        // both the name and the title.
        QTest::newRow("six-character prefixes")
            << QByteArray("AU  - Lee, Ann\r\nTI  - On graphs\r\n") << u"on%20graphs"_s << u"lee"_s
            << u" LEE,  On graphs; "_s;
        QTest::newRow("author without comma") << QByteArray("AU - Aristotle\r\nTI - Poetics\r\n") << u"poetics"_s
                                              << u"aristotle"_s << u"ARISTOTLE, Poetics; "_s;
        // Without an author the request leaves AuthorQuery out altogether, and the failure entry
        // starts with its comma.
        QTest::newRow("no author line") << QByteArray("TI - Poetics\r\nPY - 2001\r\n") << u"poetics"_s << QString()
                                        << u", Poetics; "_s;
        // "2019-651" lacks the MAS: mark, so the record is searched for by title like one without
        // an AN line. A1 and T1 serve as author and title here.
        QTest::newRow("AN line of another tool") << QByteArray("AN - 2019-651\r\nA1 - Ng, A\r\nT1 - X\r\n")
                                                 << u"x"_s << u"ng"_s << u"NG, X; "_s;
    }

    void searchTerms()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, titleQuery);
        QFETCH(QString, authorQuery);
        QFETCH(QString, failure);
        ScriptedInteraction form;
        MASCitationChain chain;
        qint32 maxCiting = 0;
        chain.ImportRIS(write("TY - JOUR\r\n" + record + "ER - \r\n"), maxCiting, form);
        const QList<QByteArray> sent = searches();
        // None of the rows has a DO line, so the single search is the one by title.
        QCOMPARE(sent.size(), 1);
        const QUrlQuery query = queryOf(sent.first());
        // The values are compared fully encoded, so that the percent escapes of the request itself
        // are checked and not a decoded form.
        QCOMPARE(query.queryItemValue(u"TitleQuery"_s, QUrl::FullyEncoded), titleQuery);
        QCOMPARE(query.hasQueryItem(u"AuthorQuery"_s), !authorQuery.isNull());
        // For the row without an author both sides are empty and compare equal. The line above is
        // what tells a missing parameter from an empty one.
        QCOMPARE(query.queryItemValue(u"AuthorQuery"_s, QUrl::FullyEncoded), authorQuery);
        QCOMPARE(form.messages.size(), 1);
        QCOMPARE(form.messages.first().text, u"Import of the following 1 articles failed: "_s + failure);
    }

    // A record with a DOI is looked up by it first; the title search comes
    // only when that finds no article carrying the DOI.
    void doiBeforeTitle_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QList<Publication>>("doiAnswer");
        QTest::addColumn<int>("doiStatus");
        QTest::addColumn<QString>("doiQuery"); // null: no search by DOI
        QTest::addColumn<QString>("PK");
        QTest::addColumn<int>("titleSearches");

        const QByteArray onGraphs = "AU - Lee, Ann\r\nTI - On graphs\r\n";
        // The title has nothing in common with "On graphs", so ID 21 can be reached through the
        // DOI alone. The capital A in the DOI also shows that case is ignored when it is compared
        // with the file's "10.5/a(1)".
        Publication carrying = pub(u"21"_s, u"Another title altogether"_s);
        carrying.DOI = u"10.5/A(1)"_s;
        QTest::newRow("found by DOI") << QByteArray(onGraphs + "DO - 10.5/a(1)\r\n") << QList<Publication>{carrying}
                                      << 200 << u"10.5%2Fa%281%29"_s << u"21"_s << 0;
        QTest::newRow("resolver link in the file")
            << QByteArray(onGraphs + "DO  - http://dx.doi.org/10.5/A(1)\r\n") << QList<Publication>{carrying} << 200
            << u"10.5%2FA%281%29"_s << u"21"_s << 0;
        // The empty DO line is passed over, the next one is used, and the third is ignored.
        QTest::newRow("first DO line counts")
            << QByteArray(onGraphs + "DO - \r\nDO - 10.5/a(1)\r\nDO - 10.9/b\r\n") << QList<Publication>{carrying}
            << 200 << u"10.5%2Fa%281%29"_s << u"21"_s << 0;
        QTest::newRow("DOI unknown: title search")
            << QByteArray(onGraphs + "DO - 10.5/z\r\n") << QList<Publication>{} << 200 << u"10.5%2Fz"_s << u"5"_s << 1;
        // This publication has the very title of the reference but a different DOI. The DOI search
        // must not take it, so the title search runs and gives 5.
        Publication other = pub(u"22"_s, u"On graphs"_s);
        other.DOI = u"10.9/other"_s;
        QTest::newRow("service ignoring the DOI: its answer is not taken")
            << QByteArray(onGraphs + "DO - 10.5/a(1)\r\n") << QList<Publication>{other} << 200
            << u"10.5%2Fa%281%29"_s << u"5"_s << 1;
        // An entry without a usable ID is skipped here and the next one is looked at, giving 21.
        // In the title search an accepted candidate without an ID ends the matter.
        Publication withoutID = pub(u"null"_s, u"On graphs"_s);
        withoutID.DOI = u"10.5/a(1)"_s;
        QTest::newRow("answer without an ID")
            << QByteArray(onGraphs + "DO - 10.5/a(1)\r\n") << QList<Publication>{withoutID, carrying} << 200
            << u"10.5%2Fa%281%29"_s << u"21"_s << 0;
        // The matching publication is set up, but the status 503 keeps it from being sent. A
        // failed DOI search leads on to the title search just like an unknown DOI.
        QTest::newRow("DOI search fails") << QByteArray(onGraphs + "DO - 10.5/a(1)\r\n")
                                          << QList<Publication>{carrying} << 503 << u"10.5%2Fa%281%29"_s << u"5"_s
                                          << 1;
        // Nothing is left of the DO value once its blanks are gone, so no DOI request is made.
        QTest::newRow("empty DO line") << QByteArray(onGraphs + "DO -  \r\n") << QList<Publication>{carrying} << 200
                                       << QString() << u"5"_s << 1;
        QTest::newRow("no DO line") << onGraphs << QList<Publication>{carrying} << 200 << QString() << u"5"_s << 1;
    }

    // The title search would answer 5 in every row, so the resulting pearl tells which of the two
    // searches resolved the record.
    void doiBeforeTitle()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, doiQuery);
        QFETCH(QString, PK);
        QFETCH(int, titleSearches);
        QFETCH(QList<Publication>, doiAnswer);
        QFETCH(int, doiStatus);
        m_doiCandidates = doiAnswer;
        m_doiStatus = doiStatus;
        m_candidates = {pub(u"5"_s, u"On graphs"_s)};
        ScriptedInteraction form;
        MASCitationChain chain;
        qint32 maxCiting = 0;
        chain.ImportRIS(write("TY - JOUR\r\n" + record + "ER - \r\n"), maxCiting, form);
        QCOMPARE(ChainBuilder::pearlPKs(chain), QStringList{PK});
        QVERIFY(form.messages.isEmpty());
        const QList<QByteArray> byDOI = doiSearches();
        QCOMPARE(byDOI.size(), doiQuery.isNull() ? 0 : 1);
        if (!doiQuery.isNull()) {
            const QUrlQuery query = queryOf(byDOI.first());
            QCOMPARE(query.queryItemValue(u"DOIQuery"_s, QUrl::FullyEncoded), doiQuery);
            // a search by DOI alone
            QVERIFY(!query.hasQueryItem(u"TitleQuery"_s) && !query.hasQueryItem(u"AuthorQuery"_s));
            // The searches are kept in the order they arrived, so this proves that the DOI was
            // tried first.
            QVERIFY(searches().first() == byDOI.first());
        }
        // searches() holds both kinds, and the difference is the number of title searches. An
        // unknown DOI gives 2 - 1 = 1, one that is found gives 1 - 1 = 0.
        QCOMPARE(searches().size() - byDOI.size(), titleSearches);
    }

    void closingMessageListsUnresolvedInFileOrder()
    {
        // The DB line names the source in use, so the IDs in the AN lines of this file belong to
        // the service that is asked.
        const QByteArray source = "DB  - " + ServiceSettings::dataSourceName().toUtf8() + "\r\n";
        // Four records: one to be searched for, one with ID 77, another to be searched for, and
        // one whose ID is empty. The unresolved ones surround the resolved one, so a changed order
        // would show.
        const QString file = write("TY - JOUR\r\nAU - St. Clair, J.\r\nTI - First title\r\nER - \r\n"
                                   "TY - JOUR\r\nAN - MAS:77\r\nAU - Known, K\r\nTI - Known title\r\n" + source
                                   + "ER - \r\n"
                                   "TY - JOUR\r\nAU - van der Berg, P.\r\nTI - Second title\r\nER - \r\n"
                                   "TY - JOUR\r\nAN - MAS:\r\nAU - Empty, E.\r\nTI - Empty ID\r\n" + source
                                   + "ER - \r\n");
        ScriptedInteraction form;
        MASCitationChain chain;
        qint32 maxCiting = 0;
        chain.ImportRIS(file, maxCiting, form);
        QCOMPARE(searches().size(), 2); // neither record with an ID line is searched for
        // The number counts the records handed over, not their place in the file: record 77 stands
        // second but is item 1. The unresolved records do not get a number.
        QCOMPARE(form.captions.first(), u"Import item #1"_s);
        QCOMPARE(form.captions.count(u"Import item #1"_s), 1);
        QVERIFY(!form.captions.contains(u"Import item #2"_s));
        const ScriptedInteraction::Message closing = form.messages.last();
        // Records that were searched for are listed by surname without dots. The one with the
        // empty ID never went through a search and keeps its whole author text, hence "EMPTY, E.,
        // Empty ID".
        QCOMPARE(closing.text, u"Import of the following 3 articles failed: ST CLAIR, First title; "
                               "VAN DER BERG, Second title; EMPTY, E., Empty ID; "_s);
        QCOMPARE(closing.title, u"ZRM Import"_s);
        QCOMPARE(closing.icon, UserInteraction::Icon::Information);
        QCOMPARE(closing.buttons, UserInteraction::Buttons::Ok);
    }

    // The number of entries shown in the box is limited by a count and by the length of the text;
    // the rows reach both limits and step over them.
    void longFailureListsKeepEveryEntryInTheDetails_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("titleLength");
        QTest::addColumn<int>("shown"); // entries in the box's own text
        QTest::newRow("one") << 1 << 10 << 1;
        QTest::newRow("as many as are shown") << RisImportFailures::kEntriesShown << 10
                                              << RisImportFailures::kEntriesShown;
        QTest::newRow("one more than are shown") << RisImportFailures::kEntriesShown + 1 << 10
                                                 << RisImportFailures::kEntriesShown;
        QTest::newRow("100,000") << 100000 << 60 << RisImportFailures::kEntriesShown;
        // An entry takes 1007 characters: "LEE, ", a title of 1000, and "; ". The text has room
        // for three of these, so the length ends the list before the count does.
        QTest::newRow("long titles: as many as fit") << 50 << 1000 << 3;
        // One entry of 10007 characters does not fit, and it is left out whole instead of being
        // cut.
        QTest::newRow("first title too long to show") << 2 << 10000 << 0;
    }

    // The closing message keeps its text for the first entries and says how
    // many more there are; the box's details hold every entry, one a line.
    void longFailureListsKeepEveryEntryInTheDetails()
    {
        QFETCH(int, failures);
        QFETCH(int, titleLength);
        QFETCH(int, shown);
        RisImportFailures list;
        QString allEntries;
        QStringList lines;
        for (int i = 1; i <= failures; ++i) {
            // Padding with x makes titles of the wanted length that still differ: number 7 at
            // length 10 becomes "7xxxxxxxxx".
            const QString title = QString::number(i).leftJustified(titleLength, u'x');
            list.add(u"Lee"_s, title);
            // The same entries in two shapes: one running text with a blank behind every
            // semicolon, and separate lines without it for the details.
            allEntries += u"LEE, "_s + title + u"; "_s;
            lines.append(u"LEE, "_s + title + u";"_s);
        }
        ScriptedInteraction form;
        list.report(form);
        QCOMPARE(form.messages.size(), 1);
        const ScriptedInteraction::Message message = form.messages.first();
        QCOMPARE(message.title, u"ZRM Import"_s);
        // list() gives the complete text even when the box shows a part of it.
        QCOMPARE(list.list(), allEntries);

        // The last shown entry is followed by a blank. With none shown the opening sentence
        // already ends in one, so no second blank is added.
        const QString head = u"Import of the following "_s + QString::number(failures) + u" articles failed: "_s
                             + QStringList(lines.mid(0, shown)).join(u" "_s) + (shown > 0 ? u" "_s : QString());
        // When everything fits, there is no closing sentence and the details stay empty.
        if (shown == failures) {
            QCOMPARE(message.text, head);
            QCOMPARE(message.detailedText, QString());
            return;
        }
        // With 50 failures and 3 shown this reads "... and 47 more".
        QCOMPARE(message.text, head + u"\n\n... and "_s + QString::number(failures - shown)
                                   + u" more, all of them listed under \"Show Details...\"."_s);
        // The 200 characters leave room for the opening and closing sentences on top of the limit
        // for the entries.
        QVERIFY(message.text.size() <= RisImportFailures::kShownTextLength + 200);
        QCOMPARE(message.detailedText, lines.join(u'\n') + u'\n');
    }

    void resolvedRecordsBecomePearlsInFileOrder()
    {
        // This candidate is accepted for "On graphs" and also for "On graphs, again", so the first
        // and the third record both resolve to 5.
        m_candidates = {pub(u"5"_s, u"On graphs"_s)};
        ScriptedInteraction form;
        MASCitationChain chain;
        // The odd starting value makes it visible that the import writes the variable; starting at
        // 0 would prove nothing.
        qint32 maxCiting = -7;
        chain.ImportRIS(write("TY - JOUR\nTI - On graphs\nER - \nTY - JOUR\nAN - MAS:42\nDB  - "
                              + ServiceSettings::dataSourceName().toUtf8()
                              + "\nER - \nTY - JOUR\nTI - On graphs, again\nER - \n"),
                        maxCiting, form);
        QCOMPARE(ChainBuilder::pearlPKs(chain), (QStringList{u"5"_s, u"42"_s}));
        QCOMPARE(chain.GetRecord(2).Title, u"Pearl 42"_s); // its own record was fetched by ID
        QCOMPARE(maxCiting, 0);                            // passed on to AddPearl, which sets it
        // The first and the third record are searched for. The second has its ID in the file, and
        // fetching it by ID is not a search.
        QCOMPARE(searches().size(), 2);
        // The third record names pearl 5 again: AddPearl refuses it with its
        // own message; it counts as handed over, not as unresolved.
        QCOMPARE(form.messages.size(), 1);
        QCOMPARE(form.messages.first().text, u"Record already in Pearl list"_s);
        QCOMPARE(form.captions.filter(u"Import item #"_s),
                 (QStringList{u"Import item #1"_s, u"Import item #2"_s, u"Import item #3"_s}));
        QVERIFY(!chain.isBusy());
    }

    // A saved Pearl List loads back to the same pearls, by ID alone.
    void savedPearlListLoadsBackByID()
    {
        MASCitationChain saved;
        // The IDs are in no numeric order, so the comparison at the end also shows that the order
        // of the list survives saving and loading.
        const QStringList pks{u"31"_s, u"7"_s, u"1200"_s};
        for (const QString &pk : pks) {
            ArticleRecord r;
            r.PK = pk;
            // The title holds characters that some formats would escape. They must not keep the
            // record from being read back.
            r.Title = u"Title & <"_s + pk + u">, with \"quotes\""_s;
            r.FirstAuthor = u"St. Clair, J."_s;
            r.IsPearl = true;
            ChainBuilder::append(saved, r);
        }
        // The export must leave this record out, otherwise 99 would turn up among the loaded
        // pearls.
        ChainBuilder::append(saved, u"99"_s, u"not a pearl"_s);
        const QString file = m_files.path(u"pearls.ris"_s);
        QVERIFY(saved.ExportRIS(file, 0));

        ScriptedInteraction form;
        MASCitationChain loaded;
        qint32 maxCiting = 0;
        loaded.ImportRIS(file, maxCiting, form);
        QCOMPARE(ChainBuilder::pearlPKs(loaded), pks);
        // The export wrote an ID for each pearl, so no search by DOI or by title may be sent.
        QVERIFY(searches().isEmpty());
        QVERIFY(form.messages.isEmpty());
    }

    void chainExportsReportFailure()
    {
        MASCitationChain chain;
        ChainBuilder::append(chain, u"1"_s, u"A"_s);
        const QString file = m_files.path(u"nothing.ris"_s);
        QVERIFY(!chain.ExportRIS(file, 0)); // no pearl: nothing written, the file exists
        QVERIFY(QFile::exists(file));
        // With its record now marked as a pearl, the same call on the same file goes from false to
        // true.
        ChainBuilder::setPearl(chain, 1);
        QVERIFY(chain.ExportRIS(file, 0));
        QVERIFY(!chain.ExportRIS(m_files.path(), 0)); // a folder: the write fails
        QVERIFY(chain.ExportWOS(m_files.path(u"pearls.txt"_s), 0));
        // The chain and the folder are the same as in the line before. With 1 as second argument
        // the result is false all the same.
        QVERIFY(!chain.ExportWOS(m_files.path(u"cited.txt"_s), 1));
        QVERIFY(!chain.ExportWOS(m_files.path(), 0));
    }

    void lineFeedFileReadsLikeCrLf()
    {
        // The "Header" line before the first record and the missing ER line of the last one are
        // meant to make the two readings differ if line ends are handled unevenly.
        const QByteArray crlf = "Header\r\nTY - JOUR\r\nAU - A, a\r\nTI - One\r\nER - \r\n\r\n"
                                "TY - JOUR\r\nAU - B, b\r\nTI - Two\r\n";
        QList<QByteArray> sent[2];
        QString closing[2];
        int i = 0;
        // The replacement works on a copy, so the first pass really gets the carriage returns.
        // Results are stored by pass: 0 for CRLF, 1 for line feeds.
        for (const QByteArray &bytes : {crlf, QByteArray(crlf).replace("\r\n", "\n")}) {
            m_server.clearRecords();
            ScriptedInteraction form;
            MASCitationChain chain;
            qint32 maxCiting = 0;
            chain.ImportRIS(write(bytes), maxCiting, form);
            sent[i] = m_server.targets();
            closing[i] = form.messages.isEmpty() ? QString() : form.messages.last().text;
            ++i;
        }
        QCOMPARE(sent[1], sent[0]);
        QCOMPARE(closing[1], closing[0]);
        // Checks the text itself as well, since two equal but wrong readings would pass the
        // comparisons above.
        QCOMPARE(closing[0], u"Import of the following 2 articles failed: A, One; B, Two; "_s);
    }

    void fileProblemsAreReportedAndChangeNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("missing") << m_files.path(u"missing.ris"_s);
        // path() without a name is the folder of the test files.
        QTest::newRow("folder") << m_files.path();
        QTest::newRow("empty") << write("");
        QTest::newRow("no TY line") << TestFiles::fixture(u"12_jabref_corrupted_no_TY.ris"_s);
        QTest::newRow("Web of Science text") << TestFiles::fixture(u"15_NOT_RIS_wos_plaintext_isi_format.txt"_s);
    }

    void fileProblemsAreReportedAndChangeNothing()
    {
        QFETCH(QString, file);
        MASCitationChain chain;
        ChainBuilder::append(chain, u"1"_s, u"Kept"_s);
        ChainBuilder::setPearl(chain, 1);
        // A snapshot of the whole records, so that a change in any compared field is noticed and
        // not just a lost record.
        const QList<ArticleRecord> before = ChainBuilder::records(chain);
        ScriptedInteraction form;
        qint32 maxCiting = 0;
        chain.ImportRIS(file, maxCiting, form);
        QCOMPARE(form.messages.size(), 1);
        QCOMPARE(form.messages.first().title, u"Load Pearl List"_s);
        QCOMPARE(ChainBuilder::records(chain), before);
        // The problem has to be found before the service is asked for anything at all.
        QVERIFY(m_server.targets().isEmpty());
        QVERIFY(!chain.isBusy());
    }

    // The file would load by itself, so the silence comes from the busy guard. The import gives up
    // without a message, a caption or a request.
    void refusedWhileTheChainIsBusy()
    {
        MASCitationChain chain;
        ScriptedInteraction form;
        qint32 maxCiting = 0;
        {
            // The inner block ends the busy state before the checks are made.
            ChainBuilder::Busy busy(chain);
            chain.ImportRIS(write("TY - \r\nTI - x\r\nER - \r\n"), maxCiting, form);
        }
        QVERIFY(m_server.targets().isEmpty());
        QVERIFY(form.messages.isEmpty());
        QVERIFY(form.captions.isEmpty());
    }

    // The window processes its events after every line read inside a record;
    // meanwhile the chain refuses other changes and a second import.
    void busyWhileRunning()
    {
        MASCitationChain chain;
        ChainBuilder::append(chain, u"1"_s, u"Kept"_s);
        ScriptedInteraction form;
        int calls = 0;
        bool allRefused = true;
        // Called from inside the running import, which makes it the place to try a change and a
        // nested import on the same chain.
        form.onProcessEvents = [&] {
            ++calls;
            // A single pass that was not refused leaves allRefused false for good, so the check
            // after the import covers all calls.
            allRefused = allRefused && chain.isBusy() && !chain.Clear();
            ScriptedInteraction inner;
            qint32 innerMax = 0;
            // The nested import gets a loadable file, so the empty messages and captions of its
            // form mean that it was refused and not that the file was bad.
            chain.ImportRIS(TestFiles::fixture(u"10_jabref_aip_leading_blank_lines.ris"_s), innerMax, inner);
            allRefused = allRefused && inner.messages.isEmpty() && inner.captions.isEmpty();
        };
        qint32 maxCiting = 0;
        chain.ImportRIS(write("TY - \r\nTI - a\r\nAU - b\r\nER - \r\nTY - \r\nTI - c\r\n"), maxCiting, form);
        // The lines read behind the two TY lines are TI, AU, ER and TI, which makes four. More
        // calls are allowed, because events may be processed at other points too.
        QVERIFY(calls >= 4);
        QVERIFY(allRefused);
        QVERIFY(!chain.isBusy());
        // The record put in beforehand is still the only one: Clear() did not empty the chain and
        // neither import added to it.
        QCOMPARE(chain.Count(), 1);
        // One search for title a and one for title c. A nested import that got through would have
        // raised the number.
        QCOMPARE(searches().size(), 2);
    }

    // The rows come from the folder, so a new .ris file there is tested without a change here.
    void realExports_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : QDir(TestFiles::fixture(QString())).entryList({u"*.ris"_s}))
            QTest::newRow(qPrintable(name)) << name;
    }

    // Every record of a real export is either resolved or listed as
    // unresolved (here the service knows none of them).
    void realExports()
    {
        QFETCH(QString, name);
        QFile file(TestFiles::fixture(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        // With the byte-order mark in front, the first TY line would not be recognised by
        // startsWith() below.
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        // A TY line at the very start has no line feed before it and is added separately.
        const qsizetype records = bytes.count("\nTY  - ") + (bytes.startsWith("TY  - ") ? 1 : 0);

        ScriptedInteraction form;
        MASCitationChain chain;
        qint32 maxCiting = 0;
        chain.ImportRIS(TestFiles::fixture(name), maxCiting, form);
        QCOMPARE(form.messages.size(), 1);
        // A file without a record is refused with the message of the load check and sends nothing,
        // so the counts below do not apply.
        if (records == 0) {
            QCOMPARE(form.messages.first().title, u"Load Pearl List"_s);
            return;
        }
        // Records with a DOI are looked up by it first; the service knows
        // none of them, so every record is then searched by its title.
        QCOMPARE(searches().size() - doiSearches().size(), records);
        QCOMPARE(doiSearches().size(), recordsWithDOI(bytes));
        const QRegularExpressionMatch counted =
            QRegularExpression(u"^Import of the following (\\d+) articles failed: "_s).match(form.messages.first().text);
        QVERIFY2(counted.hasMatch(), qPrintable(form.messages.first().text));
        // The number in the opening sentence covers all failures, also when the text lists just
        // the first of them.
        QCOMPARE(counted.captured(1).toLongLong(), qlonglong(records));
        QVERIFY(form.captions.filter(u"Import item #"_s).isEmpty());
    }

private:
    // Gives the searches in the order they arrived, by DOI and by title together, without the
    // retrievals of single records.
    QList<QByteArray> searches() const
    {
        QList<QByteArray> out;
        for (const QByteArray &target : m_server.targets())
            if (isSearch(target))
                out.append(target);
        return out;
    }

    QList<QByteArray> doiSearches() const
    {
        QList<QByteArray> out;
        for (const QByteArray &target : searches())
            if (isDOISearch(target))
                out.append(target);
        return out;
    }

    QString write(const QByteArray &bytes) { return m_files.write(bytes); }

    TestFiles m_files;
    ScriptedHttpServer m_server;
    // The answer to a title search, in the order the service would rank it.
    QList<Publication> m_candidates;
    // Any status other than 200 is sent by itself, and the candidates are then not used.
    int m_searchStatus = 200;
    QList<Publication> m_doiCandidates; // the answer to a search by DOI
    int m_doiStatus = 200;
};

// The tests need an event loop but no windows. The class is declared in a .cpp file, so its moc
// output has to be included below.
QTEST_GUILESS_MAIN(TestRisImport)
#include "tst_risimport.moc"
