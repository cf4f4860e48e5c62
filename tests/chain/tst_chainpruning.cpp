/*
 * Checks what removing a pearl and suppressing a record change in a chain, what they leave alone
 * and when they refuse. Chains are filled through ChainBuilder with hand-made links, then the
 * records, the event history and the scripted messages are compared with what is expected. Links
 * are text lists of pearl indexes kept on the linked records, so removing a pearl means editing
 * those lists, while suppressing marks a record and keeps its place.
 */
#include "chain/MASCitationChain.h"
#include "support/ChainBuilder.h"
#include "support/ScriptedInteraction.h"
#include "support/TestSettings.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Compared in full with the message text, so even a changed space fails the test; the two literals
// join into one string.
const QString kPearlWarning = u"This article is a member of your Pearl List. Remove from the Pearl List "
                              "first and then delete"_s;

// Sets a link as earlier runs would have left it: entries in this order.
void setLinks(PearlLink &link, const QList<qint32> &pearls)
{
    // Starting from a blank link keeps text and count in step: {3, 13} gives ";3;;13;", LinkCount
    // 2, Linked true and StaleCount 1.
    link = PearlLink{};
    for (qint32 pearl : pearls) {
        link.PearlIndexes += PearlLink::entryFor(pearl);
        ++link.LinkCount;
    }
    link.Linked = link.LinkCount > 0;
    // A linked record starts with a stale count of 1 rather than 0, so a test can see whether the
    // value gets reset.
    link.StaleCount = link.Linked ? 1 : 0;
}

} // namespace

// RemovePearl, SuppressDoc and the event history lines they write.
class TestChainPruning : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        isolateTestSettings();
    }

    void removePearlWithdrawsItsLinks_data()
    {
        QTest::addColumn<QList<qint32>>("citedBy");
        QTest::addColumn<QList<qint32>>("cites");
        QTest::addColumn<QString>("citedByAfter");
        QTest::addColumn<qint16>("citedByCountAfter");
        QTest::addColumn<QString>("citesAfter");
        QTest::addColumn<qint16>("citesCountAfter");

        // The pearl removed is index 3 in each row. Its entry must go while 13 stays: the
        // semicolons keep 3 from matching inside ";13;".
        QTest::newRow("3 of ;3;;13;") << QList<qint32>{3, 13} << QList<qint32>{} << u";13;"_s << qint16(1)
                                      << QString() << qint16(0);
        QTest::newRow("only ;13; untouched") << QList<qint32>{13} << QList<qint32>{} << u";13;"_s
                                             << qint16(1) << QString() << qint16(0);
        QTest::newRow("only pearl 3") << QList<qint32>{3} << QList<qint32>{} << QString() << qint16(0)
                                      << QString() << qint16(0);
        // Each direction has its own list and count; taking 3 out of ";30;;3;" must leave ";30;"
        // and a count of 1.
        QTest::newRow("both directions") << QList<qint32>{3} << QList<qint32>{30, 3} << QString()
                                         << qint16(0) << u";30;"_s << qint16(1);
        // Cutting out a middle entry leaves its neighbours in order: ";1;;3;;33;" becomes
        // ";1;;33;".
        QTest::newRow("middle entry") << QList<qint32>{1, 3, 33} << QList<qint32>{} << u";1;;33;"_s
                                      << qint16(2) << QString() << qint16(0);
    }

    void removePearlWithdrawsItsLinks()
    {
        QFETCH(QList<qint32>, citedBy);
        QFETCH(QList<qint32>, cites);
        QFETCH(QString, citedByAfter);
        QFETCH(qint16, citedByCountAfter);
        QFETCH(QString, citesAfter);
        QFETCH(qint16, citesCountAfter);

        MASCitationChain chain;
        ArticleRecord article;
        article.PK = u"100"_s;
        setLinks(article.CitedByPearls, citedBy);
        setLinks(article.CitesPearls, cites);
        ChainBuilder::append(chain, article);
        // Record 2 is a filler that puts the pearl at index 3. Indexes such as 13 or 33 have no
        // record here and occur only in the link text.
        ChainBuilder::append(chain, u"2"_s, u"Second"_s);
        ChainBuilder::append(chain, u"3"_s, u"Pearl"_s);
        ChainBuilder::setPearl(chain, 3);

        QVERIFY(chain.RemovePearl(3));
        QVERIFY(!chain.GetRecord(3).IsPearl);
        // Removing a pearl takes away its status, not its record, so the indexes that links refer
        // to don't move.
        QCOMPARE(chain.Count(), 3);
        const ArticleRecord after = chain.GetRecord(1);
        QCOMPARE(after.CitedByPearls.PearlIndexes, citedByAfter);
        QCOMPARE(after.CitedByPearls.LinkCount, citedByCountAfter);
        // Linked has to follow the count: it turns false when the last entry goes and stays true
        // while one is left.
        QCOMPARE(after.CitedByPearls.Linked, citedByCountAfter > 0);
        QCOMPARE(after.CitesPearls.PearlIndexes, citesAfter);
        QCOMPARE(after.CitesPearls.LinkCount, citesCountAfter);
        QCOMPARE(after.CitesPearls.Linked, citesCountAfter > 0);
        // the stale counts are not RemovePearl's business
        QCOMPARE(after.CitedByPearls.StaleCount, article.CitedByPearls.StaleCount);
        QCOMPARE(after.CitesPearls.StaleCount, article.CitesPearls.StaleCount);
    }

    // The links a pearl has from other pearls are not withdrawn with it: RemovePearl(2) takes out
    // entries that name 2, so ";1;" on record 2 stays.
    void removedPearlKeepsItsOwnLinks()
    {
        MASCitationChain chain;
        ChainBuilder::append(chain, u"1"_s, u"Other pearl"_s);
        ChainBuilder::setPearl(chain, 1);
        ChainBuilder::append(chain, u"2"_s, u"Pearl"_s);
        ChainBuilder::setPearl(chain, 2);
        ChainBuilder::linkCitedBy(chain, 2, 1);
        QVERIFY(chain.RemovePearl(2));
        QCOMPARE(chain.GetRecord(2).CitedByPearls.PearlIndexes, u";1;"_s);
    }

    void invalidIndexChangesNothing_data()
    {
        QTest::addColumn<qint32>("index");
        QTest::newRow("0") << 0;
        QTest::newRow("-1") << -1;
        // The chain in the test has two records, so 3 is the first index past the end.
        QTest::newRow("Count + 1") << 3;
    }

    void invalidIndexChangesNothing()
    {
        QFETCH(qint32, index);
        MASCitationChain chain;
        ChainBuilder::append(chain, u"1"_s, u"A"_s);
        ChainBuilder::append(chain, u"2"_s, u"B"_s);
        // Gives the chain a link, so that an unwanted change to it would show in the comparison.
        ChainBuilder::linkCitedBy(chain, 1, 2);
        const auto before = ChainBuilder::records(chain);
        ScriptedInteraction ui;
        QVERIFY(!chain.RemovePearl(index));
        QVERIFY(!chain.SuppressDoc(index, ui));
        QCOMPARE(ChainBuilder::records(chain), before);
        QVERIFY(chain.EventHistory().isEmpty());
        QVERIFY(ui.messages.isEmpty());
    }

    void suppressingAPearlWarnsUntilRemoved()
    {
        MASCitationChain chain;
        ChainBuilder::append(chain, u"1"_s, u"Pearl"_s);
        ChainBuilder::setPearl(chain, 1);
        ScriptedInteraction ui;
        QVERIFY(!chain.SuppressDoc(1, ui));
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages[0].text, kPearlWarning);
        QCOMPARE(ui.messages[0].title, UserInteraction::applicationTitle());
        QCOMPARE(ui.messages[0].icon, UserInteraction::Icon::Warning);
        QCOMPARE(ui.messages[0].buttons, UserInteraction::Buttons::Ok);
        QVERIFY(!chain.GetRecord(1).Suppressed);
        QVERIFY(chain.EventHistory().isEmpty());

        QVERIFY(chain.RemovePearl(1));
        QVERIFY(chain.SuppressDoc(1, ui));
        // Still the one message from the first attempt: once the record is no pearl, suppressing
        // it shows nothing.
        QCOMPARE(ui.messages.size(), 1);
        QVERIFY(chain.GetRecord(1).Suppressed);
    }

    void suppressedRecordStaysFindable()
    {
        MASCitationChain chain;
        ChainBuilder::append(chain, u"1"_s, u"Hidden"_s);
        ChainBuilder::linkCitedBy(chain, 1, 5);
        ScriptedInteraction ui;
        QVERIFY(chain.SuppressDoc(1, ui));
        // Both lookups, by PK and by title in other case, still give index 1, and the link text is
        // untouched.
        QCOMPARE(chain.FindIndex(u"1"_s, QString(), QString()), 1);
        QCOMPARE(chain.FindIndex(QString(), QString(), u"hidden"_s), 1);
        QCOMPARE(chain.GetRecord(1).CitedByPearls.PearlIndexes, u";5;"_s);
    }

    void eventLinesAreExact()
    {
        MASCitationChain chain;
        ArticleRecord pearl;
        pearl.PK = u"42"_s;
        pearl.FirstAuthor = u"O\"Brien & <Sons>, Pat"_s;
        pearl.Year = u"1999"_s;
        pearl.IsPearl = true;
        ChainBuilder::append(chain, pearl);
        ArticleRecord other;
        other.PK = u"7"_s;
        other.Year = u"n/a"_s;
        ChainBuilder::append(chain, other);

        ScriptedInteraction ui;
        QVERIFY(chain.RemovePearl(1));
        QVERIFY(chain.SuppressDoc(2, ui));
        QVERIFY(chain.RemovePearl(2)); // not a pearl: still logged
        // The author goes into the line as stored, with its quote, ampersand and angle brackets
        // unchanged. Each line ends in CR LF, and a value the record lacks is written as an empty
        // attribute.
        QCOMPARE(chain.EventHistory(),
                 u"<EVENT type=\"REMOVE\" ut=\"42\" recid=\"\" author=\"O\"Brien & <Sons>, Pat\" year=\"1999\"/>\r\n"
                 "<EVENT type=\"SUPPRESS\" ut=\"7\" recid=\"\" author=\"\" year=\"n/a\"/>\r\n"
                 "<EVENT type=\"REMOVE\" ut=\"7\" recid=\"\" author=\"\" year=\"n/a\"/>\r\n"_s);
        QVERIFY(chain.Clear());
        QVERIFY(chain.EventHistory().isEmpty());
    }

    void refusedWhileBusy()
    {
        MASCitationChain chain;
        ChainBuilder::append(chain, u"1"_s, u"Pearl"_s);
        ChainBuilder::setPearl(chain, 1);
        ChainBuilder::append(chain, u"2"_s, u"Cited"_s);
        ChainBuilder::linkCitedBy(chain, 2, 1);
        const auto before = ChainBuilder::records(chain);
        ScriptedInteraction ui;
        {
            // The chain stays busy until this object goes out of scope at the closing brace, which
            // is why RemovePearl succeeds again further down.
            ChainBuilder::Busy busy(chain);
            QVERIFY(!chain.RemovePearl(1));
            QVERIFY(!chain.SuppressDoc(2, ui));
            QVERIFY(!chain.SuppressDoc(1, ui)); // no warning either: nothing was tried
            QVERIFY(!chain.Clear());
        }
        QCOMPARE(ChainBuilder::records(chain), before);
        QVERIFY(chain.EventHistory().isEmpty());
        QVERIFY(ui.messages.isEmpty());
        QVERIFY(chain.RemovePearl(1));
    }
};

QTEST_GUILESS_MAIN(TestChainPruning)
#include "tst_chainpruning.moc"
