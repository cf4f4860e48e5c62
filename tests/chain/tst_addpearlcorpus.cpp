/*
 * Checks that adding an article as a pearl brings its references and citing articles into the
 * chain, each linked to the pearl's index. One substitute service is started before the first test
 * and shared, while each test builds its own chain and scripted answers. The expected articles
 * come from pages(), which asks the same service through a ResultSet of its own; verifyLinked()
 * then finds each of them in the chain and reads its link. The settings must point to the service
 * before a request goes out.
 */
#include "chain/MASCitationChain.h"
#include "service/ResultSet.h"
#include "service/ServiceSettings.h"
#include "support/ScriptedInteraction.h"
#include "support/SubstituteService.h"
#include "support/TestSettings.h"

#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

using Answer = UserInteraction::Answer;

namespace {

// ACL Anthology J93-2004: 8 references and 770 citing papers in the corpus.
const QString kTreebank = u"109320040"_s;
// M91-1021 shares three of those references.
const QString kSharing = u"139110210"_s;

} // namespace

// AddPearl against the substitute service serving the shipped corpus.
class TestAddPearlCorpus : public QObject
{
    Q_OBJECT

    std::unique_ptr<SubstituteService> m_service;

    // The pages the service answers, requested independently of the chain.
    QList<ArticleRecord> pages(const QString &pk, bool citing, qint32 bound)
    {
        ScriptedInteraction ui;
        ResultSet results(ui);
        QList<ArticleRecord> all;
        // Starts count from 1 in steps of 100: a bound of 8 needs one request, 500 needs five (1
        // to 401) and 770 needs eight (1 to 701).
        for (qint32 start = 1; start <= bound; start += 100) {
            const bool answered = citing
                ? results.RequestMASCitingArticles(ServiceSettings::applicationID(), pk, start, 100)
                : results.RequestMASCitedArticles(ServiceSettings::applicationID(), pk, start, 100);
            // An unanswered page adds nothing and so shows up as a shorter list, which
            // limitQuestion() catches by size.
            if (answered)
                all += results.DecodeResults();
        }
        return all;
    }

    // A failed check returns from this helper only: the failure is recorded, but the calling test
    // runs on.
    static void verifyLinked(const MASCitationChain &chain, const QList<ArticleRecord> &articles, bool citing,
                             const QString &entry)
    {
        for (const ArticleRecord &article : articles) {
            const qint32 k = chain.FindIndex(article.PK, QString(), article.Title);
            QVERIFY2(k != 0, qPrintable(article.PK));
            // A citing article cites the pearl, so its link is in CitesPearls; a reference is
            // cited by the pearl and has it in CitedByPearls.
            const PearlLink link = citing ? chain.GetRecord(k).CitesPearls : chain.GetRecord(k).CitedByPearls;
            QVERIFY2(link.PearlIndexes.contains(entry), qPrintable(article.PK + u' ' + link.PearlIndexes));
            // An entry is an index between two semicolons, so ";1;;12;" has four of them and must
            // go with a LinkCount of 2.
            QCOMPARE(link.PearlIndexes.count(u';') / 2, int(link.LinkCount));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Isolation comes ahead of the two setters below. A failure in initTestCase keeps the test
        // functions from running, so none of them goes on without the service.
        isolateTestSettings();
        m_service = std::make_unique<SubstituteService>(QStringLiteral(QUARLEN_BINARY_DIR));
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
        ServiceSettings::setSearchServiceURL(m_service->searchServiceURL());
        ServiceSettings::setApplicationID(SubstituteService::defaultApplicationID());
    }

    void cleanupTestCase() { m_service.reset(); }

    void limitQuestion_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<qint32>("maxCiting");
        QTest::addColumn<int>("citingPages");
        QTest::newRow("Yes: the 500 most cited") << Answer::Yes << 500 << 5;
        QTest::newRow("No: all 770") << Answer::No << 770 << 8;
    }

    void limitQuestion()
    {
        QFETCH(Answer, answer);
        QFETCH(qint32, maxCiting);
        QFETCH(int, citingPages);

        MASCitationChain chain;
        ScriptedInteraction ui;
        ui.scriptAnswers({answer});
        int pagesSeen = 0;
        // Each signal overwrites the count of matching captions so far, so the value left at the
        // end is the one at the last CitingAdded.
        QObject::connect(&chain, &MASCitationChain::CitingAdded, &chain, [&] {
            pagesSeen = int(ui.captions.filter(u"seconds remaining]"_s).size());
        });
        qint32 index = 0;
        qint32 limit = 0;
        QVERIFY(chain.AddPearl(index, kTreebank, QString(), limit, ui));
        QCOMPARE(index, 1);
        QCOMPARE(limit, maxCiting);
        QCOMPARE(pagesSeen, citingPages);
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages[0].title, u"ZRM"_s);
        QVERIFY(ui.messages[0].text.contains(u" has a large citation count (770 times). "_s));

        const ArticleRecord pearl = chain.GetRecord(1);
        QVERIFY(pearl.IsPearl);
        QCOMPARE(pearl.PK, kTreebank);
        QCOMPARE(pearl.CitationCount, 770);
        QCOMPARE(pearl.ReferenceCount, 8);

        const QList<ArticleRecord> references = pages(kTreebank, false, pearl.ReferenceCount);
        QCOMPARE(references.size(), 8);
        verifyLinked(chain, references, false, u";1;"_s);
        const QList<ArticleRecord> citing = pages(kTreebank, true, maxCiting);
        // Five full pages make 500; for 770 it takes seven full pages and a last one of 70.
        QCOMPARE(citing.size(), maxCiting);
        verifyLinked(chain, citing, true, u";1;"_s);

        // nothing but the pearl's own pages in the chain, each linked to it
        for (qint32 i = 2; i <= chain.Count(); ++i) {
            const ArticleRecord r = chain.GetRecord(i);
            QVERIFY(r.CitedByPearls.Linked || r.CitesPearls.Linked);
            QVERIFY(!r.IsPearl);
        }
        // A ceiling, not an equality: an article that is both a reference and a citing article
        // needs just one record. With 500 citing articles the ceiling is 509.
        QVERIFY(chain.Count() <= 1 + 8 + maxCiting);
        QVERIFY(chain.EventHistory().startsWith(u"<EVENT type=\"ADD\" ut=\"109320040\" recid=\"\" author=\""_s));
    }

    void secondPearlSharesReferences()
    {
        MASCitationChain chain;
        ScriptedInteraction ui;
        ui.scriptAnswers({Answer::Yes});
        qint32 first = 0;
        qint32 limit = 0;
        QVERIFY(chain.AddPearl(first, kTreebank, QString(), limit, ui));
        const qint32 before = chain.Count();
        qint32 second = 0;
        QVERIFY(chain.AddPearl(second, kSharing, QString(), limit, ui));
        QVERIFY(second > 1);
        const QString entry = PearlLink::entryFor(second);

        const QList<ArticleRecord> shared = pages(kSharing, false, chain.GetRecord(second).ReferenceCount);
        QVERIFY(!shared.isEmpty());
        verifyLinked(chain, shared, false, entry);
        int raised = 0;
        for (const ArticleRecord &article : shared) {
            const PearlLink link = chain.GetRecord(chain.FindIndex(article.PK, QString(), article.Title)).CitedByPearls;
            // A reference already in the chain for pearl 1 keeps its record and gets the new entry
            // appended: with second at 12 it would read ";1;;12;". A reference without a link to
            // pearl 1 has the new entry alone.
            if (link.LinkCount == 2) {
                QCOMPARE(link.PearlIndexes, u";1;"_s + entry);
                ++raised;
            } else {
                QCOMPARE(link.PearlIndexes, entry);
            }
        }
        QCOMPARE(raised, 3);
        QVERIFY(chain.Count() > before);
        QCOMPARE(chain.EventHistory().count(u"<EVENT type=\"ADD\""_s), 2);
    }
};

QTEST_GUILESS_MAIN(TestAddPearlCorpus)
#include "tst_addpearlcorpus.moc"
