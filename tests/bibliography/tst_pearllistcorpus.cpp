#include "TestFiles.h"
#include "bibliography/RisFileCheck.h"
#include "chain/MASCitationChain.h"
#include "service/ServiceSettings.h"
#include "support/ScriptedInteraction.h"
#include "support/SubstituteService.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// ACL Anthology J93-2004, "Building A Large Annotated Corpus Of English: The
// Penn Treebank": 8 references and 770 citing papers in the corpus.
const QString kTreebank = u"109320040"_s;
const QByteArray kTreebankRecord = "AU - Marcus, Mitchell P.\r\n"
                                   "TI - Building a Large Annotated Corpus of English: the Penn Treebank\r\n"
                                   "ER - \r\n";
// A Semantic Scholar sample record: "Duncan Starr Johnson", DOI
// 10.1126/science.86.2219.29.a, no links.
const QString kJohnson = u"1239483301"_s;

// What a pearl is, for comparing the pearls of two chains.
QString pearlKey(const ArticleRecord &r)
{
    return QStringList{r.PK, r.Title, r.FirstAuthor, r.Year, QString::number(r.CitationCount),
                       QString::number(r.ReferenceCount)}
        .join(u'|');
}

QStringList sortedPearls(const MASCitationChain &chain)
{
    QStringList out;
    for (qint32 i = 1; i <= chain.Count(); ++i)
        if (chain.GetRecord(i).IsPearl)
            out.append(pearlKey(chain.GetRecord(i)));
    std::sort(out.begin(), out.end());
    return out;
}

// Every article of the chain with its link counts, independent of the order
// in which the articles came in.
QStringList sortedLinks(const MASCitationChain &chain)
{
    QStringList out;
    for (qint32 i = 1; i <= chain.Count(); ++i) {
        const ArticleRecord r = chain.GetRecord(i);
        out.append(r.PK + u'|' + QString::number(r.CitedByPearls.LinkCount) + u'|'
                   + QString::number(r.CitesPearls.LinkCount));
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// Loading and saving Pearl Lists against the substitute service serving the
// shipped corpus: resolution by ID and by title search, the hot-start sample,
// and a save and load round trip of a grown chain.
class TestPearlListCorpus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TestFiles::prepareApplication();
        QVERIFY(m_files.isValid());
        m_service = std::make_unique<SubstituteService>(QStringLiteral(QUARLEN_BINARY_DIR),
                                                        QStringList{u"--threads"_s, u"1"_s});
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
        ServiceSettings::setSearchServiceURL(m_service->searchServiceURL());
        ServiceSettings::setApplicationID(SubstituteService::defaultApplicationID());
    }

    void cleanupTestCase() { m_service.reset(); }

    void recordWithIDLineIsAddedByIDWithoutSearch()
    {
        const qsizetype before = requests().size();
        MASCitationChain chain;
        ScriptedInteraction form;
        qint32 maxCiting = 0;
        chain.ImportRIS(m_files.write("TY - JOUR\r\nAN - MAS:" + kTreebank.toLatin1() + "\r\n" + kTreebankRecord),
                        maxCiting, form);
        QCOMPARE(chain.GetRecord(1).PK, kTreebank);
        QVERIFY(chain.GetRecord(1).IsPearl);
        QCOMPARE(chain.GetRecord(1).Title, u"Building A Large Annotated Corpus Of English: The Penn Treebank"_s);
        const QStringList sent = requests().mid(before);
        QVERIFY(!sent.isEmpty());
        QVERIFY2(sent.first().contains(u"PublicationID="_s + kTreebank), qPrintable(sent.first()));
        QVERIFY(sent.filter(u"TitleQuery="_s).isEmpty());
        QVERIFY(sent.filter(u"AuthorQuery="_s).isEmpty());
    }

    void sameRecordWithoutIDLineIsFoundByTitleAndAuthor()
    {
        const qsizetype before = requests().size();
        MASCitationChain chain;
        ScriptedInteraction form;
        qint32 maxCiting = 0;
        chain.ImportRIS(m_files.write("TY - JOUR\r\n" + kTreebankRecord), maxCiting, form);
        QCOMPARE(chain.GetRecord(1).PK, kTreebank);
        QVERIFY(chain.GetRecord(1).IsPearl);
        // The service logs a request after answering it, so the last request
        // of the test before may still come after `before`.
        const QStringList titleSearches = requests().mid(before).filter(u"TitleQuery="_s);
        QVERIFY(!titleSearches.isEmpty());
        QVERIFY2(titleSearches.first().contains(u"TitleQuery=building%20a%20large%20annotated%20corpus%20of%20english"
                                                "%20%20the%20penn%20treebank&AuthorQuery=marcus&"_s),
                 qPrintable(titleSearches.first()));
        for (const ScriptedInteraction::Message &m : form.messages)
            QVERIFY2(m.title != u"ZRM Import"_s, qPrintable(m.text));
    }

    // A record with a DOI is found by it, whatever its title says; a DOI the
    // corpus does not know leaves the title search to find it.
    void doiBeforeTitle_data()
    {
        QTest::addColumn<QByteArray>("doiLine");
        QTest::addColumn<QString>("PK");
        QTest::addColumn<bool>("titleSearched");
        QTest::newRow("by DOI, the title names another paper")
            << QByteArray("DO  - 10.1126/SCIENCE.86.2219.29.A\r\n") << kJohnson << false;
        QTest::newRow("by DOI given as a resolver link")
            << QByteArray("DO - https://doi.org/10.1126/science.86.2219.29.a\r\n") << kJohnson << false;
        QTest::newRow("unknown DOI: by title") << QByteArray("DO - 10.9999/unknown\r\n") << kTreebank << true;
    }

    void doiBeforeTitle()
    {
        QFETCH(QByteArray, doiLine);
        const qsizetype before = requests().size();
        MASCitationChain chain;
        ScriptedInteraction form;
        qint32 maxCiting = 0;
        chain.ImportRIS(m_files.write("TY - JOUR\r\n" + doiLine + kTreebankRecord), maxCiting, form);
        QTEST(chain.GetRecord(1).PK, "PK");
        QVERIFY(chain.GetRecord(1).IsPearl);
        const QStringList sent = requests().mid(before);
        QVERIFY(!sent.isEmpty());
        // The service's log lines need not come in the order of the requests;
        // that the DOI decides shows in the PK when the title names another paper.
        QVERIFY2(!sent.filter(u"&DOIQuery="_s).isEmpty(), qPrintable(sent.join(u'\n')));
        QTEST(!sent.filter(u"TitleQuery="_s).isEmpty(), "titleSearched");
        for (const ScriptedInteraction::Message &m : form.messages)
            QVERIFY2(m.title != u"ZRM Import"_s, qPrintable(m.text));
    }

    // A saved ID counts only for the source it was saved against: when the
    // file names the source in use, or names none and the article behind
    // the ID has the saved title. Otherwise the record is found by its DOI
    // or its title.
    void savedIDAndItsSource_data()
    {
        QTest::addColumn<QString>("source"); // the DB line's value; null: no DB line
        QTest::addColumn<QString>("ID");
        QTest::addColumn<QByteArray>("lines"); // author, title, DOI
        QTest::addColumn<QString>("PK");
        QTest::addColumn<bool>("searched");
        const QString current = u"<current>"_s;
        const QByteArray johnsonLines = "AU - Duncan, Starr\r\nTI - Duncan Starr Johnson\r\n";
        const QByteArray treebankLines = kTreebankRecord.chopped(7); // without its ER line
        QTest::newRow("names the source in use") << current << kJohnson << treebankLines << kJohnson << false;
        QTest::newRow("names another source") << u"OpenAlex (online)"_s << kJohnson << treebankLines << kTreebank
                                              << true;
        QTest::newRow("names another source, has a DOI")
            << u"OpenAlex (online)"_s << kTreebank
            << QByteArray(treebankLines + "DO - 10.1126/science.86.2219.29.a\r\n") << kJohnson << true;
        QTest::newRow("names none, the title fits") << QString() << kJohnson << johnsonLines << kJohnson << false;
        QTest::newRow("names none, title in other letter case")
            << QString() << kJohnson << QByteArray("TI - duncan starr  JOHNSON\r\n") << kJohnson << false;
        QTest::newRow("names none, another title") << QString() << kJohnson << treebankLines << kTreebank << true;
        QTest::newRow("names none, ID unknown here") << QString() << u"999999999999"_s << treebankLines << kTreebank
                                                     << true;
    }

    void savedIDAndItsSource()
    {
        QFETCH(QString, source);
        QFETCH(QString, ID);
        QFETCH(QByteArray, lines);
        if (source == u"<current>"_s)
            source = ServiceSettings::dataSourceName();
        QByteArray record = "TY - JOUR\r\nAN - MAS:" + ID.toUtf8() + "\r\n" + lines;
        if (!source.isNull())
            record += "DB  - " + source.toUtf8() + "\r\n";
        record += "ER - \r\n";
        const qsizetype before = requests().size();
        MASCitationChain chain;
        ScriptedInteraction form;
        qint32 maxCiting = 0;
        chain.ImportRIS(m_files.write(record), maxCiting, form);
        QTEST(chain.GetRecord(1).PK, "PK");
        QVERIFY(chain.GetRecord(1).IsPearl);
        const QStringList searches = requests().mid(before).filter(u"ResultObjects=Publication"_s).filter(
            QRegularExpression(u"TitleQuery=|DOIQuery="_s));
        QTEST(!searches.isEmpty(), "searched");
        for (const ScriptedInteraction::Message &m : form.messages)
            QVERIFY2(m.title != u"ZRM Import"_s, qPrintable(m.text));
    }

    // The sample a new user loads for a hot start: eight ACL papers written
    // by hand with six-character prefixes, titles and authors only.
    void hotStartSampleResolvesByTitle()
    {
        const QString sample = QStringLiteral(QUARLEN_SOURCE_DIR "/data/hot-start-acl.ris");
        ScriptedInteraction check;
        QVERIFY(RisFileCheck::confirmLoadable(sample, check));
        MASCitationChain chain;
        ScriptedInteraction form;
        qint32 maxCiting = 0;
        chain.ImportRIS(sample, maxCiting, form);
        QStringList pearls;
        for (qint32 i = 1; i <= chain.Count(); ++i)
            if (chain.GetRecord(i).IsPearl)
                pearls.append(chain.GetRecord(i).Title);
        QVERIFY2(pearls.size() == 8, qPrintable(pearls.join(u"\n"_s)));
        for (const ScriptedInteraction::Message &m : form.messages)
            QVERIFY2(m.title != u"ZRM Import"_s, qPrintable(m.text));
        QVERIFY(pearls.contains(u"Bleu: A Method For Automatic Evaluation Of Machine Translation"_s));
        QVERIFY(pearls.contains(u"Accurate Unlexicalized Parsing"_s));
        QVERIFY(chain.Count() > 1000); // their references and citing papers came with them
    }

    void quotesInTitlesMatchEitherForm_data()
    {
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("title");     // as the reference gives it
        QTest::addColumn<QString>("found");     // the service's title of the paper
        // The service gives straight double quotes in titles as typographic ones.
        QTest::newRow("straight double quotes")
            << u"Ramsay, Allan"_s << u"Focus On \"Only\" And \"Not\""_s << u"Focus On “Only” And “Not”"_s;
        QTest::newRow("typographic double quotes")
            << u"Ramsay, Allan"_s << u"Focus On “Only” And “Not”"_s << u"Focus On “Only” And “Not”"_s;
        QTest::newRow("straight quotes round the title")
            << u"Mariani, Joseph"_s << u"\"Is Speech Language?\""_s << u"“Is Speech Language?”"_s;
        QTest::newRow("typographic apostrophe, straight in the corpus")
            << u"Picchi, Eugenio"_s << u"A Translator’s Workstation"_s << u"A Translator's Workstation"_s;
        QTest::newRow("straight apostrophe, typographic in the corpus")
            << u"Zinsmeister, Heike"_s << u"Freshmen's CL Curriculum"_s
            << u"Freshmen’s CL Curriculum: The Benefits of Redundancy"_s;
    }

    // A reference exported by another tool may write quotes and apostrophes
    // either way; the title match takes both forms as the same.
    void quotesInTitlesMatchEitherForm()
    {
        QFETCH(QString, author);
        QFETCH(QString, title);
        QFETCH(QString, found);
        MASCitationChain chain;
        ScriptedInteraction form;
        qint32 maxCiting = 0;
        chain.ImportRIS(m_files.write("TY  - CONF\nAU  - " + author.toUtf8() + "\nTI  - " + title.toUtf8()
                                      + "\nER  - \n"),
                        maxCiting, form);
        for (const ScriptedInteraction::Message &m : form.messages)
            QVERIFY2(m.title != u"ZRM Import"_s, qPrintable(m.text));
        QVERIFY(chain.Count() >= 1);
        QVERIFY(chain.GetRecord(1).IsPearl);
        QCOMPARE(chain.GetRecord(1).Title, found);
    }

    // Grow a chain over the corpus (by ID, from its lists, by a load), save
    // it, load the file into a fresh chain: the same pearls, the same
    // articles with the same link counts.
    void roundTripOverTheCorpus()
    {
        MASCitationChain grown;
        ScriptedInteraction form;
        qint32 maxCiting = 0;
        qint32 index = 0;
        QVERIFY(grown.AddPearl(index, kTreebank, QString(), maxCiting, form));
        grown.ImportRIS(m_files.write("TY  - CONF\nAU  - Koehn, Philipp\nTI  - Statistical Phrase-Based "
                                      "Translation\nER  - \n"),
                        maxCiting, form);
        qint32 cited = 0;
        qint32 citing = 0;
        for (qint32 i = 1; i <= grown.Count(); ++i) {
            const ArticleRecord r = grown.GetRecord(i);
            if (!r.IsPearl && r.CitedByPearls.Linked && cited == 0)
                cited = i;
            if (!r.IsPearl && r.CitesPearls.Linked && !r.CitedByPearls.Linked)
                citing = i; // the last one
        }
        QVERIFY(cited != 0 && citing != 0);
        QVERIFY(grown.AddPearl(cited, grown.GetRecord(cited).PK, QString(), maxCiting, form));
        QVERIFY(grown.AddPearl(citing, grown.GetRecord(citing).PK, QString(), maxCiting, form));
        QCOMPARE(sortedPearls(grown).size(), 4);

        const QString saved = m_files.path(u"grown.ris"_s);
        QVERIFY(grown.ExportRIS(saved, 0));
        MASCitationChain loaded;
        ScriptedInteraction loadForm;
        const qsizetype before = requests().size();
        loaded.ImportRIS(saved, maxCiting, loadForm);
        QVERIFY(requests().mid(before).filter(u"TitleQuery="_s).isEmpty());
        QCOMPARE(sortedPearls(loaded), sortedPearls(grown));
        QCOMPARE(sortedLinks(loaded), sortedLinks(grown));
    }

private:
    // Request lines of the service's log, with every request answered so far.
    QStringList requests() { return m_service->requestLines().filter(u"\"GET "_s); }

    TestFiles m_files;
    std::unique_ptr<SubstituteService> m_service;
};

QTEST_GUILESS_MAIN(TestPearlListCorpus)
#include "tst_pearllistcorpus.moc"
