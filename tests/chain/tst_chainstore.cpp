#include "chain/MASCitationChain.h"
#include "service/ServiceSettings.h"
#include "support/ChainBuilder.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QtTest>

// Creation, Clear, GetRecord, FindIndex and the hash index behind it.
class TestChainStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("Quarlen"));
        QCoreApplication::setApplicationName(QStringLiteral("Quarlen Search"));
    }

    void newChainIsEmpty()
    {
        MASCitationChain chain;
        QCOMPARE(chain.Count(), 0);
        QCOMPARE(chain.IndexSize(), 0);
        QCOMPARE(chain.CCType(), QStringLiteral("MAS"));
        QVERIFY(chain.EventHistory().isEmpty());
        QCOMPARE(chain.ApplicationID(), ServiceSettings::applicationID());
        for (qint32 index : {-1, 0, 1})
            QCOMPARE(chain.GetRecord(index), ArticleRecord{});
    }

    void builderAppends()
    {
        MASCitationChain chain;
        QCOMPARE(ChainBuilder::append(chain, QStringLiteral("7"), QStringLiteral("A")), 1);
        QCOMPARE(chain.FindIndex(QStringLiteral("7"), QString(), QString()), 1);
    }
};

QTEST_GUILESS_MAIN(TestChainStore)
#include "tst_chainstore.moc"
