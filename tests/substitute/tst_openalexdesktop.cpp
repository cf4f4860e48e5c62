/*
 * Builds citation chains from a small made-up citation graph and checks the records and links that
 * arrive. Setup loads two pearls with their neighbours into the fake, starts one bridge on it, and
 * points the desktop settings at that bridge. Each test then builds a chain of its own and reads
 * it back record by record. The expected numbers follow from the graph laid out in setup, so the
 * two have to change together.
 */
#include "chain/MASCitationChain.h"
#include "openalex/BridgeServer.h"
#include "openalex/FakeOpenAlex.h"
#include "service/ServiceSettings.h"
#include "support/ScriptedInteraction.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// A pearl with its references (pearl + 1 ...) and citing works (pearl + 100,000 + 1 ...).
void addLinkedWorks(FakeOpenAlex &fake, std::int64_t pearl, int references, int citing)
{
    // Ids must not collide between pearls: 7000 with 3 references and 5 citing works takes 7001 to
    // 7003 and 107001 to 107005, clear of 9000 and its neighbours.
    std::vector<std::int64_t> refs;
    for (int i = 1; i <= references; ++i) {
        refs.push_back(pearl + i);
        fake.addWork(FakeOpenAlex::generatedWork(pearl + i, {}, 500 - i, "Reference " + std::to_string(pearl + i)));
    }
    fake.addWork(FakeOpenAlex::generatedWork(pearl, refs, citing, "The pearl " + std::to_string(pearl)));
    for (int i = 1; i <= citing; ++i)
        fake.addWork(FakeOpenAlex::generatedWork(pearl + 100000 + i, {pearl}, 900 - i, "Citing " + std::to_string(pearl + i)));
}

QStringList pearlsOf(const MASCitationChain &chain)
{
    // Records are numbered from 1 to Count() inclusive. The sort is by text and makes the
    // comparison independent of the order of records in the chain.
    QStringList pearls;
    for (qint32 i = 1; i <= chain.Count(); ++i) {
        if (chain.GetRecord(i).IsPearl)
            pearls << chain.GetRecord(i).PK;
    }
    pearls.sort();
    return pearls;
}
} // namespace

// The desktop's own chain and client through the OpenAlex bridge, served in
// this process, against a fake OpenAlex: adding a pearl, and loading a Pearl
// List whose records carry DOIs.
class OpenAlexDesktopTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        addLinkedWorks(m_fake, 7000, 3, 5);
        addLinkedWorks(m_fake, 9000, 2, 2);
        OpenAlexSource::Options options;
        options.client.baseUrl = m_fake.url();
        options.cachePath = m_dir.filePath(QStringLiteral("cache.sqlite")).toStdString();
        options.perSecond = 1000;
        m_bridge = std::make_unique<BridgeServer>(options);
        ServiceSettings::setSearchServiceURL(m_bridge->searchServiceURL());
        ServiceSettings::setApplicationID(QString::fromLatin1(ServiceEndpoint::defaultApplicationId));
    }

    // Ends the bridge while the fake it asks and the folder with its cache still exist.
    void cleanupTestCase() { m_bridge.reset(); }

    void addsAPearlByItsId()
    {
        MASCitationChain chain;
        ScriptedInteraction ui;
        qint32 index = 0;
        qint32 maxCiting = 0;
        QVERIFY(chain.AddPearl(index, QStringLiteral("7000"), QString(), maxCiting, ui));
        QCOMPARE(chain.Count(), 1 + 3 + 5);
        const ArticleRecord pearl = chain.GetRecord(index);
        QCOMPARE(pearl.Title, QStringLiteral("The pearl 7000"));
        QCOMPARE(pearl.FirstAuthor, QStringLiteral("Author16, Ann")); // 7000 % 97 = 16
        QCOMPARE(pearl.SourceName, QStringLiteral("Journal of Tests"));
        QCOMPARE(pearl.DOI, QStringLiteral("10.5555/W7000"));
        QCOMPARE(pearl.ReferenceCount, 3);
        QCOMPARE(pearl.CitationCount, 5);
        QCOMPARE(maxCiting, 5);
        // Links are summed over all records: each of the 3 references should carry one link from
        // the pearl and each of the 5 citing works one link to it, so a doubled or missing link
        // changes a sum even when Count() is right.
        int cited = 0, citing = 0;
        for (qint32 i = 1; i <= chain.Count(); ++i) {
            cited += chain.GetRecord(i).CitedByPearls.LinkCount;
            citing += chain.GetRecord(i).CitesPearls.LinkCount;
        }
        QCOMPARE(cited, 3);
        QCOMPARE(citing, 5);
    }

    void loadsAPearlListByDois()
    {
        QFile file(m_dir.filePath(QStringLiteral("pearls.ris")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // By DOI whatever the title says; as a resolver link; a reference of the other pearl.
        file.write("TY  - JOUR\r\nTI  - A title OpenAlex does not have\r\nDO  - 10.5555/W9000\r\nER  - \r\n"
                   "TY  - JOUR\r\nTI  - Another\r\nDO  - https://doi.org/10.5555/w7000\r\nER  - \r\n"
                   "TY  - JOUR\r\nTI  - Reference 9001\r\nDO  - 10.5555/W9001\r\nER  - \r\n");
        // Closing writes out what QFile still buffers, so the import by file name finds all three
        // records.
        file.close();
        MASCitationChain chain;
        ScriptedInteraction ui;
        qint32 maxCiting = 0;
        chain.ImportRIS(file.fileName(), maxCiting, ui);
        QCOMPARE(pearlsOf(chain), QStringList({QStringLiteral("7000"), QStringLiteral("9000"), QStringLiteral("9001")}));
        // Any message under this title fails the test and prints its text.
        for (const ScriptedInteraction::Message &m : ui.messages)
            QVERIFY2(m.title != QStringLiteral("ZRM Import"), qPrintable(m.text));
        // 9001 is both a pearl and a reference of pearl 9000: linked, not doubled.
        qint32 found = 0;
        for (qint32 i = 1; i <= chain.Count(); ++i)
            found += chain.GetRecord(i).PK == QStringLiteral("9001");
        QCOMPARE(found, 1);
    }

private:
    FakeOpenAlex m_fake;
    QTemporaryDir m_dir;
    std::unique_ptr<BridgeServer> m_bridge;
};

QTEST_GUILESS_MAIN(OpenAlexDesktopTest)
#include "tst_openalexdesktop.moc"
