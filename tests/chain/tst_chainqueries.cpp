/*
 * Fixes the exact answers of the chain's query methods, edge cases included: 0 for a search
 * without a match, and empty values where there is no such record or field. Each test fills a
 * chain through ChainBuilder and asks by title, by numeric cluster ID, by record index or by field
 * number. Records are numbered from 1, and where several match a search the lowest index is given.
 */
#include "chain/MASCitationChain.h"
#include "support/ChainBuilder.h"
#include "support/TestSettings.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// TitleIndex, ClusterIDIndex, IndexItemStrArr, Reference and LastFieldValue.
class TestChainQueries : public QObject
{
    Q_OBJECT

    static ArticleRecord full(const QString &n)
    {
        ArticleRecord r;
        r.PK = n;
        r.Title = u"Title "_s + n;
        r.Year = u"200"_s + n;
        r.FirstAuthor = u"Lee, Ann"_s;
        r.CoAuthors = u"Kim, Bo, "_s;
        r.SourceName = u"J. Test"_s;
        r.SourceType = u"Journal"_s;
        r.Abstract = u"About "_s + n;
        return r;
    }

private Q_SLOTS:
    void initTestCase()
    {
        isolateTestSettings();
    }

    void titleIndex_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<qint32>("expected");
        QTest::newRow("other case, only at 5") << u"FIFTH ARTICLE"_s << 5;
        QTest::newRow("first of two") << u"twice"_s << 2;
        QTest::newRow("trailing space") << u"Twice "_s << 0;
        // Record 4 has an empty title, and here an empty argument is a key like any other.
        // FindIndex differs: it passes over an empty title.
        QTest::newRow("empty matches the empty title") << QString() << 4;
        QTest::newRow("absent") << u"nothing"_s << 0;
    }

    void titleIndex()
    {
        QFETCH(QString, title);
        QFETCH(qint32, expected);
        MASCitationChain chain;
        QCOMPARE(chain.TitleIndex(title), 0);
        for (const QString &t : {u"First"_s, u"Twice"_s, u"TWICE"_s, QString(), u"Fifth Article"_s})
            ChainBuilder::append(chain, QString::number(chain.Count() + 1), t);
        QCOMPARE(chain.TitleIndex(title), expected);
    }

    void clusterIDIndex_data()
    {
        QTest::addColumn<QStringList>("clusterIDs");
        QTest::addColumn<qint32>("wanted");
        QTest::addColumn<qint32>("expected");
        QTest::newRow("all empty") << QStringList{QString(), QString()} << 0 << 0;
        // Cluster IDs are compared as numbers: "0012" and "12" both equal 12, and the earlier of
        // them, index 2, is given.
        QTest::newRow("read as a number") << QStringList{u"x"_s, u"0012"_s, u"12"_s} << 12 << 2;
        // Text that is no number must be skipped rather than read as 0, or "abc" would match a
        // search for 0.
        QTest::newRow("not a number never matches") << QStringList{u"abc"_s} << 0 << 0;
        QTest::newRow("negative") << QStringList{u"5"_s, u"-5"_s} << -5 << 2;
        QTest::newRow("decimal text") << QStringList{u"7.0"_s} << 7 << 1;
    }

    void clusterIDIndex()
    {
        QFETCH(QStringList, clusterIDs);
        QFETCH(qint32, wanted);
        QFETCH(qint32, expected);
        MASCitationChain chain;
        QCOMPARE(chain.ClusterIDIndex(wanted), 0);
        for (const QString &id : clusterIDs) {
            ArticleRecord r;
            r.ClusterID = id;
            ChainBuilder::append(chain, r);
        }
        QCOMPARE(chain.ClusterIDIndex(wanted), expected);
    }

    void indexItemStrArr()
    {
        MASCitationChain chain;
        ArticleRecord r = full(u"1"_s);
        r.Year = u"n/a"_s;
        ChainBuilder::append(chain, r);
        // The order is fixed: co-authors, year, title, source name, source type, abstract. The
        // first author is not part of it, and the year passes through as text.
        QCOMPARE(chain.IndexItemStrArr(1),
                 (QStringList{u"Kim, Bo, "_s, u"n/a"_s, u"Title 1"_s, u"J. Test"_s, u"Journal"_s, u"About 1"_s}));
        for (qint32 outside : {0, 2, -1})
            QCOMPARE(chain.IndexItemStrArr(outside), QStringList(6, QString()));
    }

    void reference()
    {
        MASCitationChain chain;
        ChainBuilder::append(chain, full(u"1"_s));
        ChainBuilder::append(chain, ArticleRecord{});
        QCOMPARE(chain.Reference(1), u"Lee, Ann (2001) Title 1 J. Test"_s);
        // The pattern is author, year in brackets, title and source with fixed separators. An
        // empty record leaves just the brackets and spaces, and an index past the end reads the
        // same.
        QCOMPARE(chain.Reference(2), u" ()  "_s);
        QCOMPARE(chain.Reference(3), u" ()  "_s);
    }

    void lastFieldValue()
    {
        MASCitationChain chain;
        QVERIFY(chain.LastFieldValue(1).isEmpty());
        for (const QString &n : {u"1"_s, u"2"_s, u"3"_s}) {
            ArticleRecord r = full(n);
            r.ClusterID = u"C"_s + n;
            ChainBuilder::append(chain, r);
        }
        // The last record, 3, is the one read. Field 1 is its title and field 0 its cluster ID; 7
        // and -1 name no field and give empty text.
        QCOMPARE(chain.LastFieldValue(1), u"Title 3"_s);
        QCOMPARE(chain.LastFieldValue(0), u"C3"_s);
        QVERIFY(chain.LastFieldValue(7).isEmpty());
        QVERIFY(chain.LastFieldValue(-1).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestChainQueries)
#include "tst_chainqueries.moc"
