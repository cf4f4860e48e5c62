/*
 * Checks with Qt Test how BibTeX files and DOI lists are recognised, read into RisReference lists
 * and imported as pearls of a MASCitationChain. The earlier tests write or pick a file and call
 * the format check and the readers directly; the later ones run ImportRIS, whose requests go to
 * the scripted HTTP server. That server answers from two hashes the test fills beforehand and
 * records the request targets, which the test then counts or puts in order. Hashes, citation count
 * and records are shared by the tests, so they are emptied before each run.
 */
#include "ServiceAnswer.h"
#include "TestFiles.h"
#include "bibliography/BibTeXSeeds.h"
#include "bibliography/DoiListSeeds.h"
#include "bibliography/PearlListFormat.h"
#include "bibliography/RisFileCheck.h"
#include "chain/MASCitationChain.h"
#include "service/ServiceSettings.h"
#include "support/ChainBuilder.h"
#include "support/ScriptedHttpServer.h"
#include "support/ScriptedInteraction.h"

#include <QUrlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;
using Publication = ServiceAnswer::Publication;
using Format = PearlListFormat::Format;

namespace {

// The directory macro has to expand to a plain string literal: it is joined with "/bibtex/" at
// compile time, inside QStringLiteral.
QString bibFixture(const QString &name)
{
    return QStringLiteral(QUARLEN_FIXTURES_DIR "/bibtex/") + name;
}

QUrlQuery queryOf(const QByteArray &target)
{
    // A target without a question mark gives an empty query, so the handler's hasQueryItem() tests
    // all fail and it sends its empty answer.
    const qsizetype question = target.indexOf('?');
    return QUrlQuery(QString::fromUtf8(question < 0 ? QByteArray() : target.mid(question + 1)));
}

// Fields other than these three keep their defaults; the citation count, where a test needs one,
// is set by the server's handler.
Publication pub(const QString &ID, const QString &title, const QString &DOI = QString())
{
    Publication p;
    p.ID = ID;
    p.Title = title;
    p.DOI = DOI;
    return p;
}

} // namespace

// Pearl Lists that are no RIS files: BibTeX read with bibutils, and plain
// lists of DOIs, resolved as RIS records are, against a scripted service on
// 127.0.0.1 that knows some articles by DOI and some by title.
class TestSeedImport : public QObject
{
    Q_OBJECT

    TestFiles m_files;
    ScriptedHttpServer m_server;
    // The handler lowers the DOI of a request before looking it up, so a key with capitals would
    // never match. The DOI inside the stored publication may be spelled in any case.
    QHash<QString, Publication> m_byDOI;   // lower-case DOI
    QHash<QString, Publication> m_byTitle; // title in lower case, as the request sends it
    int m_citations = 0;                   // of every pearl retrieved by its ID

    QString write(const QByteArray &bytes) { return m_files.write(bytes); }

    // Picks the recorded requests that carry the given query item, whatever its value, in the
    // order the server recorded them. Tests use the size as a count of searches and at(0) as the
    // first one.
    QList<QUrlQuery> searches(const char *key) const
    {
        QList<QUrlQuery> found;
        for (const QByteArray &target : m_server.targets()) {
            const QUrlQuery query = queryOf(target);
            if (query.hasQueryItem(QString::fromLatin1(key)))
                found.append(query);
        }
        return found;
    }

private Q_SLOTS:
    // Runs once before the tests; if a check fails here, Qt Test runs none of them. The service
    // URL has to point at the scripted server before the first import.
    void initTestCase()
    {
        TestFiles::prepareApplication();
        QVERIFY(m_files.isValid());
        ServiceSettings::setSearchServiceURL(m_server.baseUrl());
        // The handler captures this and reads the hashes and m_citations at the time of each
        // request, so a test can change them after the handler is set. The order of the branches
        // matters: a DOI or title search is answered as such before the publication ID is looked
        // at.
        m_server.setHandler([this](const QByteArray &target) {
            const QUrlQuery query = queryOf(target);
            if (query.hasQueryItem(u"DOIQuery"_s)) {
                // FullyDecoded turns "%2F" back into a slash; the hash keys hold plain DOIs such
                // as "10.1000/known".
                const QString doi = query.queryItemValue(u"DOIQuery"_s, QUrl::FullyDecoded).toLower();
                return ScriptedHttpServer::json(ServiceAnswer::publications(
                    m_byDOI.contains(doi) ? QList<Publication>{m_byDOI.value(doi)} : QList<Publication>{}));
            }
            if (query.hasQueryItem(u"TitleQuery"_s)) {
                const QString title = query.queryItemValue(u"TitleQuery"_s, QUrl::FullyDecoded).toLower();
                return ScriptedHttpServer::json(ServiceAnswer::publications(
                    m_byTitle.contains(title) ? QList<Publication>{m_byTitle.value(title)} : QList<Publication>{}));
            }
            // Requests with a ReferenceType ask for the publications around a pearl and not for
            // the pearl itself. They fall through to the empty answer below, so citing pages can
            // be requested and counted without bringing in further articles.
            if (query.hasQueryItem(u"PublicationID"_s) && !query.hasQueryItem(u"ReferenceType"_s)) {
                const QString id = query.queryItemValue(u"PublicationID"_s);
                // Any ID is known here: asking for 32 gives an article titled "Pearl 32", whatever
                // title the hashes hold for that ID.
                Publication pearl = pub(id, u"Pearl "_s + id);
                pearl.CitationCount = m_citations;
                return ScriptedHttpServer::json(ServiceAnswer::publications({pearl}));
            }
            return ScriptedHttpServer::json(ServiceAnswer::publications({}));
        });
    }

    // Qt Test calls this before each data row as well as before each test without data, so request
    // counts and indexes in a test start from zero.
    void init()
    {
        m_server.clearRecords();
        m_byDOI.clear();
        m_byTitle.clear();
        m_citations = 0;
    }

    // Real bibliographies: every entry with a title comes through, names and
    // accents resolved by bibutils, macros and @preamble taken care of.
    void realBibTeXFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("references");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("firstAuthor");
        QTest::addColumn<QString>("DOI");
        // 40 "@" lines: 3 @string, 1 @preamble, and two @misc entries with only a note.
        QTest::newRow("xampl.bib") << u"xampl.bib"_s << 34
                                   << u"The Gnats and Gnus Document Preparation System"_s
                                   << u"Aamport, L[eslie] A."_s << QString();
        // 50: 1 @string, 1 @preamble.
        QTest::newRow("texnique.bib") << u"texnique.bib"_s << 48 << u"Table Making\u2014the INRSTeX Method"_s
                                      << u"Ferguson, Michael J."_s << QString();
        QTest::newRow("biblatex-examples.bib")
            // 100: 8 @string, and two @set entries that only group others.
            << u"biblatex-examples.bib"_s << 90
            << u"Comparison of methods for deriving atomic charges from the electrostatic potential and "
               "moments"_s
            << u"Sigfridsson, Emma"_s << u"10.1002/(SICI)1096-987X(199803)19:4<377::AID-JCC1>3.0.CO;2-P"_s;
    }

    void realBibTeXFiles()
    {
        QFETCH(QString, file);
        QFETCH(int, references);
        QFETCH(QString, title);
        QFETCH(QString, firstAuthor);
        QFETCH(QString, DOI);
        QCOMPARE(PearlListFormat::of(bibFixture(file)), Format::BibTeX);
        // The check made on Pearl Lists has to accept BibTeX too, although it is named after RIS.
        QCOMPARE(RisFileCheck::problemOf(bibFixture(file)), RisFileCheck::Problem::None);
        QList<RisReference> read;
        QVERIFY(BibTeXSeeds::read(bibFixture(file), read));
        QCOMPARE(read.size(), references);
        // The expected entry may stand anywhere in the file. Title and first author together pick
        // it out, and the DOI is compared only on that entry; without the flag, a file lacking it
        // would pass.
        bool found = false;
        for (const RisReference &reference : read) {
            QVERIFY(!reference.Title.isEmpty() || !reference.DOI.isEmpty());
            QVERIFY2(!reference.Title.contains(u'\\'), qPrintable(reference.Title)); // LaTeX resolved
            // simplified() reduces line breaks and runs of blanks to single blanks, so a title
            // wrapped over several lines still equals the expected one.
            if (reference.Title.simplified() == title && reference.FirstAuthor == firstAuthor) {
                QCOMPARE(reference.DOI, DOI);
                found = true;
            }
        }
        QVERIFY2(found, qPrintable(title));
    }

    void bibtexTexts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("firstAuthor");
        QTest::addColumn<QString>("DOI");
        // Braces that protect capitals vanish, the part after the colon stays in the title, and
        // the DOI keeps its capitals.
        QTest::newRow("LaTeX accents, braces, the whole title")
            << QByteArray("@Article{a, author = {M{\\\"u}ller, J{\\\"o}rg and Smith, Ann},\n"
                          "  title = {{\\'E}tudes on {G}raphs: a Survey}, doi = {10.1000/XYZ}}\n")
            << u"Études on Graphs: a Survey"_s << u"Müller, Jörg"_s << u"10.1000/XYZ"_s;
        // "小明 王" has no comma, so the last word is the surname and comes out first: "王, 小明". The
        // @string line must not count as a reference, since the test expects exactly one.
        QTest::newRow("UTF-8, First Last form, string macro")
            << QByteArray("@string{j = \"Journal\"}\n@inproceedings{b, title=\"中文标题\", author=\"小明 王\","
                          " booktitle=j}\n")
            << u"中文标题"_s << u"王, 小明"_s << QString();
        // These bytes are not valid UTF-8, so the right text comes out only if the file is read as
        // Latin-1. The literal is split after \xfc because the "be" of "ber" are hex digits and
        // would be taken into the escape.
        QTest::newRow("Latin-1 file") << QByteArray("@book{c, title={Caf\xe9" " \xfc" "ber alles}, author={Sch\xf6" "n, Eva}}\n")
                                      << u"Café über alles"_s << u"Schön, Eva"_s << QString();
        // The BibTeX reader hands the link on unchanged, whereas the DOI list reader strips the
        // same prefix. The missing author comes out as an empty string.
        QTest::newRow("resolver link as DOI") << QByteArray("@misc{d, title={T}, doi={https://doi.org/10.5/q}}\n")
                                              << u"T"_s << QString() << u"https://doi.org/10.5/q"_s;
    }

    void bibtexTexts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, title);
        QFETCH(QString, firstAuthor);
        QFETCH(QString, DOI);
        const QString file = write(bytes);
        QCOMPARE(PearlListFormat::of(file), Format::BibTeX);
        QList<RisReference> read;
        QVERIFY(BibTeXSeeds::read(file, read));
        // QCOMPARE leaves the test function on failure, so first() below is never called on an
        // empty list.
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.first().Title, title);
        QCOMPARE(read.first().FirstAuthor, firstAuthor);
        QCOMPARE(read.first().DOI, DOI);
    }

    // Entry types that bibutils resolves to nothing, with a crossref: the
    // file is read, the broken entry as a "misc" one.
    void entryTypesThatComeOutEmpty_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The second entry has no title of its own; the one it is expected to show comes from k1
        // through the crossref.
        QTest::newRow("LaTeX command") << QByteArray("@article{k1,title={On Trees}}\n@\\emph{k2,crossref={k1}}\n");
        QTest::newRow("after blanks, carriage returns")
            << QByteArray("@article{k1,title={On Trees}}\r  @ \\sin (k2,crossref={k1})\r");
        QTest::newRow("math") << QByteArray("@article{k1,title={On Trees}}\n@$${k2,crossref={k1}}\n");
        QTest::newRow("brace, Latin-1") << QByteArray("@e{k1,title={On Trees}}\n@}\r\xff,crossref=k1");
        // Three odd types and an ordinary @book refer to the same parent, so handling the first
        // odd type must not spoil the entries after it.
        QTest::newRow("several in one file")
            << QByteArray("@article{k1,title={On Trees}}\n@\\emph{k2,crossref={k1}}\n@$${k3,crossref={k1}}\n"
                          "  @}{k4,crossref={k1}}\n@book{k5,crossref={k1}}\n");
    }

    void entryTypesThatComeOutEmpty()
    {
        QFETCH(QByteArray, bytes);
        QList<RisReference> read;
        QVERIFY(BibTeXSeeds::read(write(bytes), read));
        // Needed because the loop below would pass on an empty list. The number of references is
        // left open; each one that is read must carry the parent's title.
        QVERIFY(!read.isEmpty());
        for (const RisReference &reference : std::as_const(read))
            QCOMPARE(reference.Title, u"On Trees"_s);
    }

    void doiLists_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("DOIs");
        QTest::newRow("bare, CRLF") << QByteArray("10.1000/a\r\n10.1000/b\r\n") << QStringList{u"10.1000/a"_s, u"10.1000/b"_s};
        QTest::newRow("line feeds alone, no last line end") << QByteArray("10.1000/a\n10.1000/b")
                                                            << QStringList{u"10.1000/a"_s, u"10.1000/b"_s};
        // Prefixes and labels are cut off, with or without a blank after the colon and in either
        // case, and so are blanks around the DOI.
        QTest::newRow("resolver prefixes and labels")
            << QByteArray("https://doi.org/10.1000/a\r\nhttp://dx.doi.org/10.1000/b\r\ndoi:10.1000/c\r\n"
                          "DOI: 10.1000/d\r\n  10.1000/e  \r\n")
            << QStringList{u"10.1000/a"_s, u"10.1000/b"_s, u"10.1000/c"_s, u"10.1000/d"_s, u"10.1000/e"_s};
        // Duplicates are found after the prefix is removed and without regard to case, and the
        // first spelling is kept: ABC, abc and the link to Abc leave just "10.1000/ABC".
        QTest::newRow("blanks and duplicates in any case")
            << QByteArray("\r\n10.1000/ABC\r\n\r\n   \r\n10.1000/abc\r\nhttps://doi.org/10.1000/Abc\r\n10.1000/x\r\n")
            << QStringList{u"10.1000/ABC"_s, u"10.1000/x"_s};
        // A line counts only if it is a DOI as a whole. "10.1000" has no suffix, "10.12/" has too
        // few digits after the dot, and a DOI within a sentence or behind another host is passed
        // over; such lines do not stop the file from being a DOI list.
        QTest::newRow("junk lines")
            << QByteArray("My reading list\r\n# comment\r\n10.1000\r\n10.12/too-short-prefix\r\n"
                          "see 10.1000/inside a sentence\r\n10.1000/ok\r\nhttps://example.org/10.1000/y\r\n")
            << QStringList{u"10.1000/ok"_s};
        // The mark must be dropped or the first line would not begin with "10.". The literal is
        // split after \xbf because the digits that follow would be read as part of the hex escape.
        // Brackets, colon and semicolon belong to the DOI.
        QTest::newRow("byte-order mark, real DOIs")
            << QByteArray("\xef\xbb\xbf" "10.1002/(SICI)1096-987X(199803)19:4<377::AID-JCC1>3.0.CO;2-P\r\n"
                          "10.1063/1.2172593\r\n")
            << QStringList{u"10.1002/(SICI)1096-987X(199803)19:4<377::AID-JCC1>3.0.CO;2-P"_s, u"10.1063/1.2172593"_s};
    }

    void doiLists()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, DOIs);
        const QString file = write(bytes);
        QCOMPARE(PearlListFormat::of(file), Format::DoiList);
        QCOMPARE(RisFileCheck::problemOf(file), RisFileCheck::Problem::None);
        QList<RisReference> read;
        QVERIFY(DoiListSeeds::read(file, read));
        QStringList got;
        for (const RisReference &reference : read) {
            // A seed from a DOI list holds nothing but the DOI, which is why its import can have
            // no title search to fall back on.
            QVERIFY(reference.Title.isEmpty() && reference.FirstAuthor.isEmpty() && !reference.hasServiceID());
            got.append(reference.DOI);
        }
        // Compares order as well as content: the seeds stay in the order of the lines.
        QCOMPARE(got, DOIs);
    }

    void formats_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("format");
        // The DOI here stands behind a tag, and the record must not be taken for a line of a DOI
        // list.
        QTest::newRow("RIS with a DOI line") << QByteArray("TY  - JOUR\r\nDO  - 10.1000/a\r\nER  - \r\n") << int(Format::Ris);
        QTest::newRow("RIS with an @ in a title") << QByteArray("TY  - JOUR\r\nTI  - @article{x, a}\r\nER  - \r\n")
                                                  << int(Format::Ris);
        // An "@" within a line, or an "@word{" with no entry following, is not enough to make a
        // file BibTeX.
        QTest::newRow("e-mail addresses only") << QByteArray("ann@example.org\r\n@home{\r\n") << int(Format::None);
        // A preamble is valid BibTeX but yields no reference, so the file counts as holding no
        // Pearl List.
        QTest::newRow("BibTeX holding only a preamble") << QByteArray("@preamble{\"\\relax\"}\n") << int(Format::None);
        QTest::newRow("prose") << QByteArray("Dear reader,\r\nno records here.\r\n") << int(Format::None);
    }

    void formats()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, format);
        QCOMPARE(int(PearlListFormat::of(write(bytes))), format);
    }

    // Each BibTeX entry is resolved as an RIS record would be: by its DOI
    // first, then by title and surname; the failures are listed at the end.
    void bibtexLoadedAsPearls()
    {
        // The title differs from the "Anything" in the file on purpose: a hit by DOI is accepted
        // without the titles agreeing. The DOI occurs in three spellings, Known in the file, known
        // as the key and KNOWN in the answer.
        m_byDOI.insert(u"10.1000/known"_s, pub(u"11"_s, u"Something else entirely"_s, u"10.1000/KNOWN"_s));
        m_byTitle.insert(u"found by its title"_s, pub(u"12"_s, u"Found by its title"_s));
        // Entry c has a DOI that is missing from m_byDOI, so its DOI search comes back empty and
        // the title search has to find it.
        m_byTitle.insert(u"a doi the service does not know"_s, pub(u"13"_s, u"A DOI the service does not know"_s));
        const QString file = write("@article{a, title={Anything}, author={Lee, Ann}, doi={10.1000/Known}}\n"
                                   "@article{b, title={Found by its title}, author={St. Clair, J.}}\n"
                                   "@article{c, title={A DOI the service does not know}, author={Roe, R},"
                                   " doi={10.1000/unknown}}\n"
                                   "@article{d, title={Nowhere to be found}, author={van der Berg, Piet}}\n");
        ScriptedInteraction form;
        MASCitationChain chain;
        qint32 maxCiting = 0;
        chain.ImportRIS(file, maxCiting, form);

        QCOMPARE(ChainBuilder::pearlPKs(chain), (QStringList{u"11"_s, u"12"_s, u"13"_s}));
        const QList<QUrlQuery> byDOI = searches("DOIQuery");
        // Entries a and c have a DOI; b and d have none and must not cause a DOI search.
        QCOMPARE(byDOI.size(), 2);
        QCOMPARE(byDOI.at(0).queryItemValue(u"DOIQuery"_s, QUrl::FullyDecoded), u"10.1000/Known"_s);
        const QList<QUrlQuery> byTitle = searches("TitleQuery");
        QCOMPARE(byTitle.size(), 3); // not for the entry found by its DOI
        // The first title search is for entry b. "St. Clair, J." is sent as the whole surname
        // without its full stop and without the initial.
        QCOMPARE(byTitle.at(0).queryItemValue(u"AuthorQuery"_s, QUrl::FullyDecoded).toLower(), u"st clair"_s);
        QCOMPARE(form.messages.size(), 1);
        QCOMPARE(form.messages.first().title, u"ZRM Import"_s);
        // The one failure is entry d. The surname keeps its particles and is put in capitals, and
        // each item ends in "; ", the last one too.
        QCOMPARE(form.messages.first().text,
                 u"Import of the following 1 articles failed: VAN DER BERG, Nowhere to be found; "_s);
    }

    // A DOI list: one DOI search per distinct DOI and never a title search;
    // unknown DOIs are listed by their DOI.
    void doiListLoadedAsPearls()
    {
        m_byDOI.insert(u"10.1000/a"_s, pub(u"21"_s, u"First"_s, u"10.1000/A"_s));
        m_byDOI.insert(u"10.1000/b"_s, pub(u"22"_s, u"Second"_s, u"10.1000/b"_s));
        // Holds three distinct DOIs: a, B behind a link, and missing. The blank line and "junk"
        // are skipped, and the later "10.1000/A" repeats the first line in another case.
        const QString file = write("10.1000/a\r\n\r\nhttps://doi.org/10.1000/B\r\njunk\r\n10.1000/A\r\n"
                                   "10.1000/missing\r\n");
        ScriptedInteraction form;
        MASCitationChain chain;
        qint32 maxCiting = 0;
        chain.ImportRIS(file, maxCiting, form);

        QCOMPARE(ChainBuilder::pearlPKs(chain), (QStringList{u"21"_s, u"22"_s}));
        QCOMPARE(searches("DOIQuery").size(), 3);
        QCOMPARE(searches("TitleQuery").size(), 0);
        QCOMPARE(form.messages.size(), 1);
        // With no author to show, "DOI" stands where the surname would be and the DOI itself takes
        // the place of the title.
        QCOMPARE(form.messages.first().text, u"Import of the following 1 articles failed: DOI, 10.1000/missing; "_s);
    }

    void lookupsGoOutAhead_data()
    {
        QTest::addColumn<QByteArray>("file");
        // Compared with the raw target, so it is written percent-encoded: "%20" for a blank and
        // "%2F" for the slash. Titles are sent in lower case, DOIs as spelled in the file.
        QTest::addColumn<QByteArray>("secondLookup"); // in the target of the second record's first request
        QTest::newRow("RIS, by title") << QByteArray("TY - JOUR\r\nAU - Lee, Ann\r\nTI - First pearl\r\nER - \r\n"
                                                     "TY - JOUR\r\nAU - St. Roe, R.\r\nTI - Second pearl\r\nER - \r\n")
                                       << QByteArray("TitleQuery=second%20pearl");
        // The second record's title is unknown to the server, so only its DOI can lead to pearl
        // 32.
        QTest::newRow("RIS, by DOI") << QByteArray("TY - JOUR\r\nTI - First pearl\r\nER - \r\n"
                                                   "TY - JOUR\r\nTI - Not its title\r\n"
                                                   "DO - 10.1000/Second\r\nER - \r\n")
                                     << QByteArray("DOIQuery=10.1000%2FSecond");
        // The TI line agrees with the handler's answer, which titles publication 32 "Pearl 32".
        // The "&ResultObjects" in the expected text ties the match to the parameter that directly
        // follows the ID.
        QTest::newRow("RIS, by an ID saved without its source")
            << QByteArray("TY - JOUR\r\nTI - First pearl\r\nER - \r\n"
                          "TY - JOUR\r\nAN - MAS:32\r\nTI - Pearl 32\r\nER - \r\n")
            << QByteArray("PublicationID=32&ResultObjects");
        QTest::newRow("BibTeX") << QByteArray("@article{a, title={First pearl}, author={Lee, Ann}}\n"
                                              "@article{b, title={Second pearl}, author={Roe, R}}\n")
                                << QByteArray("TitleQuery=second%20pearl");
        QTest::newRow("DOI list") << QByteArray("10.1000/first\r\n10.1000/second\r\n")
                                  << QByteArray("DOIQuery=10.1000%2Fsecond");
    }

    // The first lookup request of each record goes out before the pearl of
    // the record before it is added, so that the service answers it
    // meanwhile; the lookup then takes it over instead of asking again.
    void lookupsGoOutAhead()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, secondLookup);
        m_byTitle.insert(u"first pearl"_s, pub(u"31"_s, u"First pearl"_s, u"10.1000/first"_s));
        m_byTitle.insert(u"second pearl"_s, pub(u"32"_s, u"Second pearl"_s, u"10.1000/second"_s));
        // The same two publications are reachable by title and by DOI, so every row ends in pearls
        // 31 and 32 whichever way its records are looked up.
        m_byDOI.insert(u"10.1000/first"_s, m_byTitle.value(u"first pearl"_s));
        m_byDOI.insert(u"10.1000/second"_s, m_byTitle.value(u"second pearl"_s));
        m_citations = 150; // two citing pages each
        ScriptedInteraction form;
        MASCitationChain chain;
        qint32 maxCiting = 0;
        chain.ImportRIS(write(file), maxCiting, form);

        QCOMPARE(ChainBuilder::pearlPKs(chain), (QStringList{u"31"_s, u"32"_s}));
        QVERIFY(form.messages.isEmpty());
        // Taken as a copy after the import has returned; the indexes below stand for the order in
        // which the server recorded the requests.
        const QList<QByteArray> targets = m_server.targets();
        // Per record: its lookup, the pearl's own record and two citing
        // pages. A lookup sent ahead and then asked anew would be a ninth.
        QCOMPARE(targets.size(), 8);
        qsizetype lookup = -1;
        qsizetype lastPageOfFirst = -1;
        for (qsizetype i = 0; i < targets.size(); ++i) {
            // Keeps the first match only, because the same text might turn up again in a later
            // request for that record.
            if (lookup < 0 && targets.at(i).contains(secondLookup))
                lookup = i;
            const QByteArray &target = targets.at(i);
            // The "&" after 31 keeps longer IDs that begin with 31 from matching. With 150
            // citations the second page starts at 101, so this is the last request for the first
            // pearl.
            if (target.contains("PublicationID=31&") && target.contains("ReferenceType=Citation")
                && target.contains("StartIdx=101"))
                lastPageOfFirst = i;
        }
        QVERIFY2(lookup >= 0, targets.join('\n').constData());
        QVERIFY2(lastPageOfFirst >= 0, targets.join('\n').constData());
        // Sent strictly one record after the other, the first would take indexes 0 to 3 and the
        // second lookup would be 4, behind the last page at 3. A smaller index shows that it went
        // out while the first pearl was still being loaded.
        QVERIFY2(lookup < lastPageOfFirst, targets.join('\n').constData());
    }

    // An RIS file keeps its rules: a "TY " line makes the file RIS even when
    // it also holds DOI lines or "@" entries.
    void risStaysRis()
    {
        m_byTitle.insert(u"on graphs"_s, pub(u"5"_s, u"On graphs"_s));
        // The DOI line comes before the "TY " line, so the format cannot be settled by the first
        // line that looks like a seed.
        const QString file = write("10.1000/not-a-seed\r\nTY - JOUR\r\nAU - Lee, Ann\r\nTI - On graphs\r\nER - \r\n"
                                   "@article{x, title={Not a seed either}}\r\n");
        ScriptedInteraction form;
        MASCitationChain chain;
        qint32 maxCiting = 0;
        chain.ImportRIS(file, maxCiting, form);
        QCOMPARE(ChainBuilder::pearlPKs(chain), QStringList{u"5"_s});
        // Shows that the DOI line was ignored altogether, not merely looked up without success.
        QCOMPARE(searches("DOIQuery").size(), 0);
    }
};

// Starts a QCoreApplication without the GUI, so no display is needed. The .moc include below has
// to stay because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSeedImport)
#include "tst_seedimport.moc"
