/*
 * The tests feed CorpusText, PublicationId and CorpusImporter with small inputs and compare what
 * comes back, first one rule at a time and then in whole records. Most run from tables: a _data
 * slot fills rows of input and expected output, and its partner runs once for each row. The two
 * record tests at the end send the same quirks through the parsers, one from a fixture file and
 * one from JSON written in place, so that decoding, cleaning, name splitting and id mapping are
 * also seen working together.
 */
#include "support/TestSettings.h"
#include "substitute/corpus/CorpusImporter.h"
#include "substitute/corpus/CorpusText.h"
#include "substitute/corpus/PublicationId.h"

#include <QFile>
#include <QStandardPaths>
#include <QtTest>

// Curation of the corpus files: what the import makes of entities, BibTeX
// and LaTeX markup, stray bytes, author fields, ids and Semantic Scholar
// records.
class CorpusTextTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test function, and finds it by its name.
    void initTestCase();
    // Qt Test pairs a slot with the slot of the same name ending in _data, so a table and its test
    // must be renamed together.
    void decodesBytes_data();
    void decodesBytes();
    void cleansTitles_data();
    void cleansTitles();
    void splitsAanAuthors_data();
    void splitsAanAuthors();
    void splitsWrittenNames_data();
    void splitsWrittenNames();
    void mapsAanIds_data();
    void mapsAanIds();
    void parsesAanRecords();
    void parsesSemanticScholarRecords();
};

void CorpusTextTest::initTestCase()
{
    isolateTestSettings();
}

void CorpusTextTest::decodesBytes_data()
{
    // The input column holds bytes, not a QString, because several rows are not valid UTF-8. In
    // such literals a hex escape swallows every hex digit after it, so the next letter must not be
    // a to f: \xa4 followed by g is fine.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("utf-8") << QByteArray("Kl\xc3\xa4ger \xe5\xbb\xba") << QStringLiteral("Kläger 建");
    // 0x93 cannot begin a UTF-8 character, so the byte is read as windows-1252, where it is the
    // opening double quote.
    QTest::newRow("windows-1252 quote") << QByteArray("\x93tense?in") << QStringLiteral("“tense?in");
    QTest::newRow("windows-1252 apostrophe") << QByteArray("Let\x92s") << QStringLiteral("Let’s");
    QTest::newRow("latin letter") << QByteArray("Na\xefve G\xfcnter") << QStringLiteral("Naïve Günter");
    // E2 80 opens a three-byte character whose last byte would have to lie between 80 and BF. The
    // question mark is 3F, so the two bytes are dropped and the question mark stays.
    QTest::newRow("cut-short sequence dropped") << QByteArray("Users\xe2\x80?Evaluation")
                                                << QStringLiteral("Users?Evaluation");
    // windows-1252 has no character at 81. The byte leaves a replacement character behind and does
    // not vanish as a cut-short sequence does.
    QTest::newRow("hole of windows-1252") << QByteArray("a\x81z") << QStringLiteral("a\uFFFDz");
    // As UTF-8 these bytes would spell the slash, 2F, in three bytes where one is enough, which
    // the standard forbids. They are read singly instead: E0 is à, 80 is € and AF is ¯.
    QTest::newRow("overlong form") << QByteArray("\xe0\x80\xaf") << QStringLiteral("à€¯");
}

void CorpusTextTest::decodesBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(CorpusText::decodeBytes(std::string_view(bytes.constData(), std::size_t(bytes.size()))), text);
}

void CorpusTextTest::cleansTitles_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("title");
    QTest::newRow("bibtex braces") << QStringLiteral("{POS} Tagging on {A}rabic")
                                   << QStringLiteral("POS Tagging on Arabic");
    QTest::newRow("nested braces") << QStringLiteral("{{WM} Load}") << QStringLiteral("WM Load");
    QTest::newRow("named entities") << QStringLiteral("Caf&eacute; &amp; Stra&szlig;e &ndash; Q&amp;A")
                                    << QStringLiteral("Café & Straße – Q&A");
    QTest::newRow("numeric entities") << QStringLiteral("Ji&#x159;&iacute; &#233; &#x2013;")
                                      << QStringLiteral("Jiří é –");
    // 92 and 9E are control characters in Unicode but the apostrophe and ž in windows-1252, and
    // the latter are wanted.
    QTest::newRow("C1 reference is windows-1252") << QStringLiteral("D&#x92;Halleweyn Samard&#x9E;i&cacute;")
                                                  << QStringLiteral("D’Halleweyn Samardžić");
    // A name the decoder does not know stays as written, ampersand and semicolon included, so no
    // text is lost.
    QTest::newRow("unknown entity kept") << QStringLiteral("a &bogus; b") << QStringLiteral("a &bogus; b");
    QTest::newRow("bare ampersand kept") << QStringLiteral("R & D; AT&T") << QStringLiteral("R & D; AT&T");
    // Without the C++ escaping the text has \"a, \'a, \c{c} and \v{s}. An accent has to be read
    // before braces are removed: \c{c}a without them would be \cca, with no sign of where the
    // argument ends.
    QTest::newRow("latex accents") << QStringLiteral("FernUniversit\\\"at, S\\'ami, \\c{c}a, \\v{s}")
                                   << QStringLiteral("FernUniversität, Sámi, ça, š");
    QTest::newRow("latex escapes") << QStringLiteral("C\\&C, UC3M\\_13, Task \\#4, vs.\\ Non")
                                   << QStringLiteral("C&C, UC3M_13, Task #4, vs. Non");
    // The mark \- only allows a line break and goes away, while the real hyphen after Target
    // stays.
    QTest::newRow("discretionary hyphens") << QStringLiteral("Target-\\-Lan\\-gua\\-ge")
                                           << QStringLiteral("Target-Language");
    QTest::newRow("blanks collapsed") << QStringLiteral("  Two \t  blanks ") << QStringLiteral("Two blanks");
    // Unlike the LaTeX mark above, U+00AD between two words becomes a visible hyphen.
    QTest::newRow("soft hyphen") << QStringLiteral("English\u00ADHindi") << QStringLiteral("English-Hindi");
    // The neighbours of a quote tell its side: before a word or after a bracket it opens, after a
    // word it closes. The last one has no partner and still opens.
    QTest::newRow("typographic quotes") << QStringLiteral("The \"Noisier Channel\": (\"a\") \"b")
                                        << QStringLiteral("The “Noisier Channel”: (“a”) “b");
    // The letter e followed by the combining accent U+0301 becomes the single character é, so
    // titles that look alike also compare alike.
    QTest::newRow("nfc") << QStringLiteral("Re\u0301sume\u0301") << QStringLiteral("Résumé");
}

void CorpusTextTest::cleansTitles()
{
    QFETCH(QString, raw);
    QFETCH(QString, title);
    QCOMPARE(CorpusText::cleanTitle(raw), title);
}

void CorpusTextTest::splitsAanAuthors_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("names"); // "Last|First"
    QTest::newRow("plain") << QStringLiteral("Rush, Alexander M.; Sontag, David")
                           << QStringList{QStringLiteral("Rush|Alexander M."), QStringLiteral("Sontag|David")};
    // The semicolon that ends an entity must not part two persons, so a plain split of the field
    // at semicolons would not do.
    QTest::newRow("entity inside a name") << QStringLiteral("Tufi&scaron;, Dan; Ion, Radu")
                                          << QStringList{QStringLiteral("Tufiš|Dan"), QStringLiteral("Ion|Radu")};
    QTest::newRow("entity ends a name") << QStringLiteral("Tihanyi, L&aacute;szl&oacute; ; Csirik, J&aacute;nos")
                                        << QStringList{QStringLiteral("Tihanyi|László"), QStringLiteral("Csirik|János")};
    // Here a second semicolon stands after the entity where a blank belongs. It is taken as that
    // blank and the suffix stays with its last name; otherwise a person with the last name III
    // would come out.
    QTest::newRow("broken blank after entity, last name")
        << QStringLiteral("Daum&eacute;; III, Hal; Marcu, Daniel")
        << QStringList{QStringLiteral("Daumé III|Hal"), QStringLiteral("Marcu|Daniel")};
    QTest::newRow("broken blank after entity, particle")
        << QStringLiteral("&Oacute;; S&eacute;aghdha, Diarmuid")
        << QStringList{QStringLiteral("Ó Séaghdha|Diarmuid")};
    // Only a semicolon directly after an entity's own is read as a blank. The one after the
    // initials "A. R." follows no entity and ends the person as usual.
    QTest::newRow("broken blank after entity, first name")
        << QStringLiteral("Fonollosa, Jos&eacute;; A. R.; Gispert, Adri&agrave;; de; Byrne, William")
        << QStringList{QStringLiteral("Fonollosa|José A. R."), QStringLiteral("Gispert|Adrià de"),
                       QStringLiteral("Byrne|William")};
    // Of two commas, the first belongs to the last name if a suffix such as II follows it. In the
    // next row no suffix follows, and the later parts are joined into the first name.
    QTest::newRow("generational suffix") << QStringLiteral("Taylor, II, Charles T.")
                                         << QStringList{QStringLiteral("Taylor II|Charles T.")};
    QTest::newRow("two commas") << QStringLiteral("Callan, James, P.")
                                << QStringList{QStringLiteral("Callan|James P.")};
    // Without a comma there is nothing to tell the parts by: the whole goes into the last name and
    // the first name stays empty.
    QTest::newRow("group or single name") << QStringLiteral("The PLUM Research Group; Mausam")
                                          << QStringList{QStringLiteral("The PLUM Research Group|"),
                                                         QStringLiteral("Mausam|")};
    QTest::newRow("stray quote dropped") << QStringLiteral("Schl&uuml;&quot;ter, Ralf")
                                         << QStringList{QStringLiteral("Schlüter|Ralf")};
    QTest::newRow("misspelt entity") << QStringLiteral("Strau&slig;, Petra-Maria; Zidra&#scaron;co, Tatiana")
                                     << QStringList{QStringLiteral("Strauß|Petra-Maria"),
                                                    QStringLiteral("Zidrašco|Tatiana")};
    QTest::newRow("empty pieces") << QStringLiteral("; Lee, Ann;  ;") << QStringList{QStringLiteral("Lee|Ann")};
}

void CorpusTextTest::splitsAanAuthors()
{
    QFETCH(QString, field);
    QFETCH(QStringList, names);
    QStringList got;
    // Both parts go into one string, so a word that lands on the wrong side of the bar fails the
    // comparison.
    for (const auto &person : CorpusText::splitAanAuthors(field))
        got.append(person.lastName + QLatin1Char('|') + person.firstName);
    QCOMPARE(got, names);
}

void CorpusTextTest::splitsWrittenNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("lastName");
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("nativeName");
    // A western name is split at its last blank. The native name stays empty for names in Latin
    // letters, accented ones included.
    QTest::newRow("western") << QStringLiteral("Mitchell P. Marcus") << QStringLiteral("Marcus")
                             << QStringLiteral("Mitchell P.") << QString();
    QTest::newRow("single") << QStringLiteral("Irfandi") << QStringLiteral("Irfandi") << QString() << QString();
    // For a name in Han characters the part before the blank is the family name, and the name as
    // written is kept as the native name.
    QTest::newRow("japanese, family name first") << QStringLiteral("安江 俊明") << QStringLiteral("安江")
                                                 << QStringLiteral("俊明") << QStringLiteral("安江 俊明");
    QTest::newRow("chinese without blank") << QStringLiteral("粟毅") << QStringLiteral("粟毅") << QString()
                                           << QStringLiteral("粟毅");
    // Greek keeps the western order, last word as last name, but is not Latin script and so has a
    // native name too.
    QTest::newRow("greek") << QStringLiteral("Μαρία Χατζοπούλου") << QStringLiteral("Χατζοπούλου")
                           << QStringLiteral("Μαρία") << QStringLiteral("Μαρία Χατζοπούλου");
    QTest::newRow("accented latin is latin") << QStringLiteral("Zdeněk Placheta") << QStringLiteral("Placheta")
                                             << QStringLiteral("Zdeněk") << QString();
}

void CorpusTextTest::splitsWrittenNames()
{
    QFETCH(QString, name);
    const auto person = CorpusText::splitWrittenName(name);
    // QTEST compares with the named column of the current row, which is why the expected columns
    // are not fetched above.
    QTEST(person.lastName, "lastName");
    QTEST(person.firstName, "firstName");
    QTEST(person.nativeName, "nativeName");
}

void CorpusTextTest::mapsAanIds_data()
{
    QTest::addColumn<QString>("aanId");
    QTest::addColumn<qint64>("id"); // 0: not an id
    // The number is put together from the letter's place in the alphabet, the year, the four
    // digits and a last digit for the suffix: J is 10, then 93, 2004 and 0 for no suffix. In the
    // suffix row a gives 1.
    QTest::newRow("J93-2004") << QStringLiteral("J93-2004") << qint64(109320040);
    QTest::newRow("P02-1040") << QStringLiteral("P02-1040") << qint64(160210400);
    QTest::newRow("suffix") << QStringLiteral("J79-1001a") << qint64(107910011);
    QTest::newRow("largest") << QStringLiteral("Z99-9999i") << qint64(269999999);
    QTest::newRow("no dash") << QStringLiteral("J9322004") << qint64(0);
    QTest::newRow("lower letter") << QStringLiteral("j93-2004") << qint64(0);
    // U+0663 counts as a digit in Unicode, so the check has to accept 0 to 9 alone.
    QTest::newRow("arabic-indic digit") << QStringLiteral("J9\u0663-2004") << qint64(0);
    QTest::newRow("too long") << QStringLiteral("J93-20044") << qint64(0);
}

void CorpusTextTest::mapsAanIds()
{
    QFETCH(QString, aanId);
    QFETCH(qint64, id);
    QCOMPARE(PublicationId::fromAanId(aanId).value_or(0), id);
    // 244587496 by itself lies below the largest AAN id, so the mapping must move it up for the
    // two kinds of id to stay apart.
    QVERIFY(PublicationId::fromSemanticScholarCorpusId(244587496) > 269999999);
}

void CorpusTextTest::parsesAanRecords()
{
    QFile file(QStringLiteral(QUARLEN_FIXTURES_DIR "/aan-quirks.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto papers = CorpusImporter::parseAanMetadata(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    QCOMPARE(papers.size(), 3); // the record without a valid id is left out

    const auto &poster = papers[0];
    QCOMPARE(poster.sourceKey, QStringLiteral("aan:P04-9001"));
    QCOMPARE(poster.title, QStringLiteral("The Effect of POS Tagging on Arabic: Annotating “tense?in Naïve Users?Evaluation"));
    QCOMPARE(poster.venueName, QStringLiteral("COLING - POSTERS"));
    QCOMPARE(poster.type, 3);
    QCOMPARE(poster.venueKind, 2); // conference
    QCOMPARE(poster.year, 2004);
    QCOMPARE(poster.fullVersionUrls, QStringList{QStringLiteral("https://aclanthology.org/P04-9001.pdf")});
    QStringList names;
    for (const auto &a : poster.authors)
        names.append(a.lastName + QStringLiteral(", ") + a.firstName);
    // The extra brackets are needed: the preprocessor does not see braces as grouping and would
    // take the commas of the list for more macro arguments.
    QCOMPARE(names, (QStringList{QStringLiteral("Daumé III, Hal"), QStringLiteral("Ó Séaghdha, Diarmuid"),
                                 QStringLiteral("Gispert, Adrià de"), QStringLiteral("Tihanyi, László"),
                                 QStringLiteral("Samardžić, Tanja")}));

    const auto &journal = papers[1];
    // The same number as in the J93-2004 row of mapsAanIds.
    QCOMPARE(journal.id, qint64(109320040));
    QCOMPARE(journal.venueKind, 1);
    QCOMPARE(journal.type, 1);

    const auto &q = papers[2];
    QCOMPARE(q.venueKind, 1); // Q ids are journal papers too
    QCOMPARE(q.title, QStringLiteral("FUH (FernUniversität in Hagen): Sámi & C&C, Target-Language vs. Others & Q&A &bogus;"));
    QCOMPARE(q.authors.size(), 4);
    QCOMPARE(q.authors[2].lastName, QStringLiteral("The PLUM Research Group"));
    // The list belongs to no single paper and may hold entities met by other tests, so the test
    // looks for this one and does not compare the whole.
    QVERIFY(CorpusText::unknownEntitiesSeen().join(QLatin1Char(' ')).contains(QStringLiteral("&bogus;")));
}

void CorpusTextTest::parsesSemanticScholarRecords()
{
    const auto paper = CorpusImporter::parseSemanticScholarRecord(
        R"({"corpusid":223588394,"externalids":{"DOI":"10.3760/CMA.J.ISSN.2095-1485.2006.01.019","ACL":null},)"
        R"("url":"https://www.semanticscholar.org/paper/061be346","title":"Attaching  Importance",)"
        R"("authors":[{"authorId":"1","name":"粟毅"},{"authorId":"2","name":"L. Hartman"},{"authorId":null,"name":null}],)"
        R"("venue":"","year":2006,"publicationtypes":null,)"
        R"("s2fieldsofstudy":[{"category":"Education","source":"a"},{"category":"Education","source":"b"}],)"
        R"("journal":{"name":"Business Ethics Quarterly","pages":"50-51"}})");
    // 1,000,000,000 is added to the corpus id 223588394, which puts it above the AAN ids.
    QCOMPARE(paper.id, qint64(1'223'588'394));
    QCOMPARE(paper.sourceKey, QStringLiteral("s2:223588394"));
    QCOMPARE(paper.title, QStringLiteral("Attaching Importance"));
    QCOMPARE(paper.doi, QStringLiteral("10.3760/CMA.J.ISSN.2095-1485.2006.01.019"));
    QCOMPARE(paper.year, 2006);
    QCOMPARE(paper.venueName, QStringLiteral("Business Ethics Quarterly")); // from the journal when venue is empty
    QCOMPARE(paper.venueKind, 1);
    QCOMPARE(paper.type, 0); // no publication type known
    // Two sources name the same category; it becomes one keyword.
    QCOMPARE(paper.keywords, QStringList{QStringLiteral("Education")});
    // Three authors are listed, but the one whose name is null is left out.
    QCOMPARE(paper.authors.size(), 2);
    QCOMPARE(paper.authors[0].lastName, QStringLiteral("粟毅"));
    QCOMPARE(paper.authors[1].lastName, QStringLiteral("Hartman"));

    // Nearly every member is null here. The parser must give empty values and not fail, and the
    // publication type alone does not make a venue kind.
    const auto bare = CorpusImporter::parseSemanticScholarRecord(
        R"({"corpusid":1,"externalids":null,"title":null,"authors":null,"venue":null,"year":null,)"
        R"("publicationtypes":["Conference"],"journal":null})");
    QCOMPARE(bare.title, QString());
    QCOMPARE(bare.year, 0);
    QCOMPARE(bare.doi, QString());
    QCOMPARE(bare.venueKind, 0); // no venue known: neither journal nor conference
    QVERIFY(bare.authors.isEmpty());
}

// The moc file included next holds the meta-object code of a class declared in a .cpp file, so it
// has to come after the class.
QTEST_GUILESS_MAIN(CorpusTextTest)
#include "tst_corpustext.moc"
