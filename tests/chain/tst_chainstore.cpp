/*
 * Checks that a chain stores, returns, finds and forgets records, with the weight on lookup.
 * FindIndex answers from an index that has to follow each append, replacement and Clear, and
 * ChainBuilder::findIndexLinear works out the same answer by scanning, as the measure for it.
 * Tables fix single rules, and a seeded random run compares the two ways over many records and
 * queries. ChainBuilder can also force two rare states: a busy chain, and titles that share one
 * hash.
 */
#include "chain/ChainIndex.h"
#include "chain/MASCitationChain.h"
#include "service/ServiceSettings.h"
#include "support/ChainBuilder.h"
#include "support/TestSettings.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace Qt::StringLiterals;

// Creation, Clear, GetRecord and FindIndex, with the hash index checked
// against the plain scan.
class TestChainStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        isolateTestSettings();
    }

    void newChainIsEmptyAndTakesTheSetting()
    {
        ServiceSettings::setApplicationID(QStringLiteral("00112233445566778899AABBCCDDEEFF00112233"));
        MASCitationChain chain;
        // The chain took its ID from the settings when it was built, so this change must not reach
        // it; the chain built at the end does see it.
        ServiceSettings::setApplicationID(QString()); // back to the default for later tests
        QCOMPARE(chain.ApplicationID(), QStringLiteral("00112233445566778899AABBCCDDEEFF00112233"));
        QCOMPARE(chain.Count(), 0);
        QCOMPARE(chain.IndexSize(), 0);
        QCOMPARE(chain.CCType(), QStringLiteral("MAS"));
        QVERIFY(chain.EventHistory().isEmpty());
        QVERIFY(!chain.isBusy());
        for (qint32 index : {-1, 0, 1})
            QCOMPARE(chain.GetRecord(index), ArticleRecord{});
        QCOMPARE(MASCitationChain().ApplicationID(), ServiceSettings::defaultApplicationID());
    }

    void getRecordIsACopyAndBoundsAreChecked()
    {
        MASCitationChain chain;
        ChainBuilder::append(chain, QStringLiteral("1"), QStringLiteral("First"));
        ChainBuilder::append(chain, QStringLiteral("2"), QStringLiteral("Second"));
        // GetRecord hands out a copy, so writes to it must not reach the stored record.
        ArticleRecord copy = chain.GetRecord(2);
        QCOMPARE(copy.Title, QStringLiteral("Second"));
        copy.Title = QStringLiteral("Changed");
        copy.IsPearl = true;
        QCOMPARE(chain.GetRecord(2).Title, QStringLiteral("Second"));
        QVERIFY(!chain.GetRecord(2).IsPearl);
        QCOMPARE(chain.GetRecord(3), ArticleRecord{});
        QCOMPARE(chain.GetRecord(-1), ArticleRecord{});
        QCOMPARE(chain.IndexSize(), 2);
    }

    void clearEmptiesButKeepsTheApplicationID()
    {
        MASCitationChain chain;
        chain.setApplicationID(QStringLiteral("written"));
        const qint32 index = ChainBuilder::append(chain, QStringLiteral("1"), QStringLiteral("Title"));
        // RemovePearl logs even when the record is no pearl, which makes it a short way to get a
        // history line.
        QVERIFY(chain.RemovePearl(index)); // writes a history line
        QVERIFY(!chain.EventHistory().isEmpty());
        QVERIFY(chain.Clear());
        QCOMPARE(chain.Count(), 0);
        QVERIFY(chain.EventHistory().isEmpty());
        QCOMPARE(chain.ApplicationID(), QStringLiteral("written"));
        // the index went with the records
        QCOMPARE(chain.FindIndex(QStringLiteral("1"), QString(), QStringLiteral("Title")), 0);
        QCOMPARE(ChainBuilder::append(chain, QStringLiteral("9"), QString()), 1);
        QCOMPARE(chain.FindIndex(QStringLiteral("9"), QString(), QString()), 1);
    }

    void clearIsRefusedWhileBusy()
    {
        MASCitationChain chain;
        ChainBuilder::append(chain, QStringLiteral("1"), QStringLiteral("Title"));
        {
            ChainBuilder::Busy busy(chain);
            QVERIFY(chain.isBusy());
            QVERIFY(!chain.Clear());
            QCOMPARE(chain.Count(), 1);
        }
        QVERIFY(!chain.isBusy());
        QVERIFY(chain.Clear());
    }

    void findPKAndFindDOIAreEmpty()
    {
        MASCitationChain chain;
        ArticleRecord record;
        record.PK = QStringLiteral("5");
        record.DOI = QStringLiteral("10.1/x");
        ChainBuilder::append(chain, record);
        const auto before = ChainBuilder::records(chain);
        for (qint32 index : {0, 1, 2}) {
            QVERIFY(chain.FindPK(index, true, false).isEmpty());
            QVERIFY(chain.FindPK(index, false, true).isEmpty());
            QVERIFY(chain.FindDOI(index).isEmpty());
        }
        QCOMPARE(ChainBuilder::records(chain), before);
    }

    // Chain: each row's records as "PK|Title|ClusterID".
    void findIndex_data()
    {
        // The keys have a fixed rank: PK first, then title, then ak against the cluster ID. Empty
        // arguments are passed over, the lowest index wins within a key, and 0 means not found.
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QString>("pk");
        QTest::addColumn<QString>("ak");
        QTest::addColumn<QString>("title");
        QTest::addColumn<qint32>("expected");

        const QStringList twoCases{u"1|Graph Theory|"_s, u"2|GRAPH THEORY|"_s};
        QTest::newRow("empty chain") << QStringList{} << u"1"_s << u"c"_s << u"t"_s << 0;
        QTest::newRow("title in other case: lower index") << twoCases << QString() << QString()
                                                          << u"gRaPh tHeOrY"_s << 1;
        QTest::newRow("trailing space does not match") << twoCases << QString() << QString()
                                                       << u"Graph Theory "_s << 0;
        QTest::newRow("leading space does not match") << twoCases << QString() << QString()
                                                      << u" Graph Theory"_s << 0;
        QStringList pkLate;
        for (int i = 1; i <= 9; ++i)
            pkLate << QStringLiteral("%1|%2|").arg(100 + i).arg(i == 2 ? u"Wanted"_s : u"Other %1"_s.arg(i));
        pkLate[8] = u"77|Ninth|"_s;
        // The PK decides even when the title points to a lower index. Only a PK that isn't found,
        // such as 78 in the next row, lets the title be tried.
        QTest::newRow("PK at 9 beats title at 2") << pkLate << u"77"_s << QString() << u"wanted"_s << 9;
        QTest::newRow("PK miss falls to title") << pkLate << u"78"_s << QString() << u"WANTED"_s << 2;
        // The first record has empty fields that equal the empty arguments, so this row fails as
        // soon as an empty key is looked up.
        QTest::newRow("all three empty") << QStringList{u"||"_s, u"1||"_s} << QString() << QString()
                                         << QString() << 0;
        // Only the stored side is lower-cased, so "abc" finds the record ABC, while the next row
        // shows that "ABC" does not.
        QTest::newRow("record PK lower-cased, argument not")
            << QStringList{u"ABC|x|"_s} << u"abc"_s << QString() << QString() << 1;
        QTest::newRow("argument PK not lower-cased")
            << QStringList{u"ABC|x|"_s} << u"ABC"_s << QString() << QString() << 0;
        QTest::newRow("lowest PK of duplicates") << QStringList{u"5|a|"_s, u"6|b|"_s, u"5|c|"_s}
                                                 << u"5"_s << QString() << QString() << 1;
        // K1 alone would give record 1, so the answer 2 shows that the title was tried first.
        QTest::newRow("title beats cluster ID")
            << QStringList{u"1|a|K1"_s, u"2|b|"_s} << QString() << u"K1"_s << u"B"_s << 2;
        QTest::newRow("cluster ID exact")
            << QStringList{u"1|a|k1"_s, u"2|b|K1"_s} << QString() << u"K1"_s << QString() << 2;
        QTest::newRow("cluster ID other case") << QStringList{u"1|a|k1"_s} << QString() << u"K1"_s
                                               << QString() << 0;
        QTest::newRow("punctuation counts") << QStringList{u"1|On Trees.|"_s} << QString() << QString()
                                            << u"on trees"_s << 0;
        QTest::newRow("non-ASCII case") << QStringList{u"1|Über Graphen|"_s} << QString() << QString()
                                        << u"ÜBER GRAPHEN"_s << 1;
    }

    void findIndex()
    {
        QFETCH(QStringList, records);
        QFETCH(QString, pk);
        QFETCH(QString, ak);
        QFETCH(QString, title);
        QFETCH(qint32, expected);

        MASCitationChain chain;
        for (const QString &line : records) {
            const QStringList parts = line.split(u'|');
            ArticleRecord record;
            record.PK = parts[0];
            record.Title = parts[1];
            record.ClusterID = parts[2];
            ChainBuilder::append(chain, record);
        }
        QCOMPARE(chain.FindIndex(pk, ak, title), expected);
        // The scan is held to the same table, since the random test below measures the index
        // against it.
        QCOMPARE(ChainBuilder::findIndexLinear(chain, pk, ak, title), expected);
    }

    // The hash index must give exactly what the scan gives, also after
    // records change their keys in place.
    // With every title hashing alike, titles are told apart by their texts
    // alone, as two titles of one hash are.
    void indexAgreesWithScan_data()
    {
        // Fixed seeds make each run repeat the same records and queries, so a failing row can be
        // run again by its name.
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("titlesHashAlike");
        for (quint32 seed : {1u, 2u, 3u, 42u, 2024u})
            QTest::newRow(qPrintable(QString::number(seed))) << seed << false;
        for (quint32 seed : {5u, 77u})
            QTest::newRow(qPrintable(QString::number(seed) + u", titles hashing alike"_s)) << seed << true;
    }

    void indexAgreesWithScan()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, titlesHashAlike);
        QRandomGenerator random(seed);
        const QStringList titleStems{u"Graph Theory"_s, u"graph theory"_s, u"GRAPH THEORY"_s,
                                     u"Graph Theory "_s, u" Graph Theory"_s, u"Trees"_s, u"trees."_s,
                                     u"Über Bäume"_s, u"ÜBER BÄUME"_s, u"Straße"_s, u"İstanbul Notes"_s,
                                     u"ISTANBUL NOTES"_s, u"istanbul notes"_s, u"ΣΟΦΊΑ"_s, u"σοφία"_s,
                                     u"\u212Aelvin Scale"_s, u"kelvin scale"_s, QString()};
        const QStringList pks{u"1"_s, u"2"_s, u"10"_s, u"null"_s, u"NULL"_s, u"N/A"_s, u"Ab"_s,
                              u"ab"_s, QString()};
        const QStringList clusters{QString(), QString(), u"7"_s, u"K"_s, u"k"_s};
        auto pick = [&random](const QStringList &from) {
            return from[static_cast<int>(random.bounded(static_cast<quint32>(from.size())))];
        };
        auto randomRecord = [&] {
            ArticleRecord record;
            // One PK in three is a number below 400 and the rest come from the short list above,
            // so among 600 records many share a PK and the lowest index has to be found.
            record.PK = random.bounded(3) == 0 ? QString::number(random.bounded(400)) : pick(pks);
            record.Title = random.bounded(2) == 0 ? pick(titleStems)
                                                  : pick(titleStems) + QString::number(random.bounded(30));
            record.ClusterID = pick(clusters);
            return record;
        };

        MASCitationChain chain;
        // Set ahead of the first append, so that all titles go in under the same hash.
        ChainBuilder::setTitlesHashAlike(chain, titlesHashAlike);
        for (int i = 0; i < 600; ++i)
            ChainBuilder::append(chain, randomRecord());
        for (int i = 0; i < 60; ++i) {
            const qint32 index = static_cast<qint32>(random.bounded(1, chain.Count() + 1));
            // Replacing changes keys in place: the old PK, title and cluster ID must leave the
            // index, and another record with the same key may now be the lowest.
            ChainBuilder::replace(chain, index, randomRecord());
        }

        for (int i = 0; i < 3000; ++i) {
            const ArticleRecord probe = randomRecord();
            QString pk = random.bounded(4) == 0 ? QString() : probe.PK;
            // Upper-casing is not always undone by lower-casing: Straße becomes STRASSE, which
            // lower-cases to strasse. The index and the scan have to agree on such misses too.
            QString title = random.bounded(4) == 0 ? probe.Title.toUpper() : probe.Title;
            if (random.bounded(5) == 0)
                pk = pk.toUpper();
            const QString ak = probe.ClusterID;
            QCOMPARE(chain.FindIndex(pk, ak, title), ChainBuilder::findIndexLinear(chain, pk, ak, title));
        }
    }

    // The index's lower-casing takes a short way for plain ASCII; it must
    // give exactly what QString::toLower gives, wherever in the text the
    // capital or the letter beyond ASCII stands.
    void loweredIsToLower_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("lower") << u"graph theory"_s;
        QTest::newRow("capital first") << u"Graph theory"_s;
        // The capital O is the fourteenth character, so it is missed if only the first eight are
        // examined.
        QTest::newRow("capital after the first eight") << u"graph theory Of trees"_s;
        QTest::newRow("all capitals") << u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"_s;
        // @ and [ stand just outside A to Z, ` and { just outside a to z. A range check off by one
        // would turn @ into ` or [ into {.
        QTest::newRow("neighbours of the letters") << u"@[`{ @[`{ @[`{ \x7f"_s;
        QTest::newRow("beyond ASCII after a block") << u"abcdefghijklmnopÄ"_s;
        QTest::newRow("beyond ASCII in the first block") << u"Über Bäume"_s;
        // Lower-casing makes this text longer: İ becomes two code units, so the result can't be
        // written over the input one for one.
        QTest::newRow("dotted capital I") << u"İstanbul Notes"_s;
        QTest::newRow("title-case digraph") << u"ǅungla"_s;
        QTest::newRow("sharp s") << u"STRASSE straße"_s;
        // Seven characters in all, fewer than eight, with the capital met before the letter that
        // rules out the short way.
        QTest::newRow("capital, then beyond ASCII in the last few") << u"Trees Ä"_s;
        // The ê is the seventeenth character; lower-casing already done on the sixteen before it
        // must not spoil the result.
        QTest::newRow("capital, then beyond ASCII after a block") << u"Trees of the Forêt"_s;
    }

    void loweredIsToLower()
    {
        QFETCH(QString, text);
        QCOMPARE(ChainIndex::lowered(text), text.toLower());
    }

    void indexFollowsAReplacedRecord()
    {
        MASCitationChain chain;
        ChainBuilder::append(chain, QStringLiteral("1"), QString());
        ChainBuilder::append(chain, QStringLiteral("2"), QStringLiteral("Shared"));
        ChainBuilder::append(chain, QStringLiteral("3"), QStringLiteral("shared"));
        ArticleRecord stored;
        stored.PK = QStringLiteral("1");
        stored.Title = QStringLiteral("SHARED");
        // Record 1 now shares the title of 2 and 3 and, having the lowest index, must become the
        // answer.
        ChainBuilder::replace(chain, 1, stored);
        QCOMPARE(chain.FindIndex(QString(), QString(), QStringLiteral("shared")), 1);
        stored.PK = QStringLiteral("11");
        stored.Title = QStringLiteral("Own");
        // Both old keys have to go: PK 1 is not found any more, and "shared" falls back from 1 to
        // 2.
        ChainBuilder::replace(chain, 1, stored);
        QCOMPARE(chain.FindIndex(QStringLiteral("1"), QString(), QString()), 0);
        QCOMPARE(chain.FindIndex(QStringLiteral("11"), QString(), QString()), 1);
        QCOMPARE(chain.FindIndex(QString(), QString(), QStringLiteral("shared")), 2);
        // A blank record has no key to be found by, so the title moves on to record 3.
        ChainBuilder::replace(chain, 2, ArticleRecord{});
        QCOMPARE(chain.FindIndex(QString(), QString(), QStringLiteral("shared")), 3);
    }

    // Titles of one hash stay apart when the first of them loses its last
    // record and when one kept beside it loses its lowest.
    void titlesOfOneHashFollowReplacedRecords()
    {
        MASCitationChain chain;
        ChainBuilder::setTitlesHashAlike(chain, true);
        // Graph Theory is the first title under the shared hash and the others are kept beside it;
        // records 2 and 4 have the same title once lower-cased.
        ChainBuilder::append(chain, u"1"_s, u"Graph Theory"_s);
        ChainBuilder::append(chain, u"2"_s, u"Trees"_s);
        ChainBuilder::append(chain, u"3"_s, u"Forests"_s);
        ChainBuilder::append(chain, u"4"_s, u"trees"_s);
        const auto byTitle = [&](const QString &title) { return chain.FindIndex(QString(), QString(), title); };
        QCOMPARE(byTitle(u"GRAPH THEORY"_s), 1);
        QCOMPARE(byTitle(u"TREES"_s), 2);

        ArticleRecord replaced;
        replaced.PK = u"1"_s;
        // Record 1 was the only one with this title, and its replacement has none. The titles kept
        // beside it must survive the loss of the first.
        ChainBuilder::replace(chain, 1, replaced);
        QCOMPARE(byTitle(u"graph theory"_s), 0);
        QCOMPARE(byTitle(u"trees"_s), 2);
        QCOMPARE(byTitle(u"forests"_s), 3);
        replaced.Title = u"Meadows"_s;
        ChainBuilder::replace(chain, 1, replaced);
        QCOMPARE(byTitle(u"meadows"_s), 1);

        replaced.PK = u"2"_s;
        replaced.Title = u"Graph Theory"_s;
        // Record 2 leaves Trees, where 4 takes over as the lowest, and brings Graph Theory back
        // under the same hash.
        ChainBuilder::replace(chain, 2, replaced);
        QCOMPARE(byTitle(u"Trees"_s), 4);
        QCOMPARE(byTitle(u"Graph Theory"_s), 2);
        QCOMPARE(byTitle(u"Forests"_s), 3);
        QCOMPARE(byTitle(u"Meadows"_s), 1);
    }
};

QTEST_GUILESS_MAIN(TestChainStore)
#include "tst_chainstore.moc"
