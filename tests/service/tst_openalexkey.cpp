// The OpenAlex key: read from its store once per run, written there and not
// to the settings, and kept for the run when the store cannot keep it.

#include "service/OpenAlexKey.h"
#include "support/MemoryKeyStore.h"
#include "support/TestSettings.h"

#include <QSettings>
#include <QTest>

using namespace Qt::StringLiterals;

class tst_OpenAlexKey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateTestSettings(); }
    // The stores are locals of the test functions, so the pointer handed to setStore() would
    // dangle once a test returns. Qt Test runs cleanup() after each test, a failed one too, and
    // the store is dropped here before the next test starts.
    void cleanup() { OpenAlexKey::setStore(nullptr); }

    void keptKeyIsReadOnce();
    void writtenKeyGoesToTheStoreOnly();
    void storeThatFailsKeepsTheKeyForTheRun_data();
    void storeThatFailsKeepsTheKeyForTheRun();
    void unreadableStoreIsToldOnce();
    void forgettingRemovesTheKey();
};

void tst_OpenAlexKey::keptKeyIsReadOnce()
{
    MemoryKeyStore store;
    store.key = u"kept"_s;
    OpenAlexKey::setStore(&store);
    QCOMPARE(OpenAlexKey::read().key, u"kept"_s);
    QCOMPARE(OpenAlexKey::read().key, u"kept"_s);
    // The second read() was answered from what the run already knew, so the count stays at 1.
    QCOMPARE(store.reads, 1);
    // A new store is read afresh.
    MemoryKeyStore other;
    OpenAlexKey::setStore(&other);
    QCOMPARE(OpenAlexKey::read().key, QString());
    QCOMPARE(other.reads, 1);
}

void tst_OpenAlexKey::writtenKeyGoesToTheStoreOnly()
{
    MemoryKeyStore store;
    OpenAlexKey::setStore(&store);
    // write() returns the text to tell the user; an empty string means the store took the key.
    QCOMPARE(OpenAlexKey::write(u"sk-new-0815"_s), QString());
    QCOMPARE(store.key, u"sk-new-0815"_s);
    QCOMPARE(OpenAlexKey::read().key, u"sk-new-0815"_s);
    QCOMPARE(store.reads, 0); // the run knows it already
    QSettings settings;
    // sync() writes out pending changes and reloads the file, so the loop sees what is really
    // kept.
    settings.sync();
    for (const QString &key : settings.allKeys())
        QVERIFY(!settings.value(key).toString().contains(u"sk-new-0815"_s));
}

void tst_OpenAlexKey::storeThatFailsKeepsTheKeyForTheRun_data()
{
    QTest::addColumn<bool>("withStore");
    QTest::addColumn<QString>("notice");
    QTest::newRow("keyring fails") << true << u"could not be kept in the desktop's keyring (No keychain service available)"_s;
    QTest::newRow("no keyring") << false << u"There is no keyring"_s;
}

void tst_OpenAlexKey::storeThatFailsKeepsTheKeyForTheRun()
{
    QFETCH(bool, withStore);
    QFETCH(QString, notice);
    MemoryKeyStore store;
    store.failing = true;
    // The failing store is built for both rows but installed only in the first; the second runs
    // with no store at all.
    OpenAlexKey::setStore(withStore ? &store : nullptr);

    const QString told = OpenAlexKey::write(u"sk-run-only"_s);
    QVERIFY2(told.contains(notice), qPrintable(told));
    QVERIFY2(told.contains(u"until it ends"_s), qPrintable(told));
    // The notice is meant to be shown, so it must not carry the key itself.
    QVERIFY(!told.contains(u"sk-run-only"_s));
    QCOMPARE(OpenAlexKey::read().key, u"sk-run-only"_s);
    // write() has already told of the failure, and read() must not tell it again.
    QCOMPARE(OpenAlexKey::read().problem, QString());
}

void tst_OpenAlexKey::unreadableStoreIsToldOnce()
{
    MemoryKeyStore store;
    store.failing = true;
    OpenAlexKey::setStore(&store);
    const OpenAlexKey::Read first = OpenAlexKey::read();
    QCOMPARE(first.key, QString());
    QVERIFY2(first.problem.contains(u"could not be read"_s) && first.problem.contains(u"without a key"_s),
             qPrintable(first.problem));
    const OpenAlexKey::Read second = OpenAlexKey::read();
    QCOMPARE(second.key, QString());
    QCOMPARE(second.problem, QString());
    // The failed attempt counts as the one read of the run: the second call gives an empty key, no
    // problem text, and does not ask the store again.
    QCOMPARE(store.reads, 1);
}

void tst_OpenAlexKey::forgettingRemovesTheKey()
{
    MemoryKeyStore store;
    store.key = u"old"_s;
    OpenAlexKey::setStore(&store);
    QCOMPARE(OpenAlexKey::read().key, u"old"_s);
    // Writing an empty key means forgetting it: the store gets one removal.
    QCOMPARE(OpenAlexKey::write(QString()), QString());
    QCOMPARE(store.removals, 1);
    QCOMPARE(store.key, QString());
    QCOMPARE(OpenAlexKey::read().key, QString());

    // A removal the keyring refuses still stops the use in this run.
    store.key = u"stuck"_s;
    // The key was put into the store behind OpenAlexKey's back, so the store is installed again
    // before it begins to fail.
    OpenAlexKey::setStore(&store);
    store.failing = true;
    const QString told = OpenAlexKey::write(QString());
    QVERIFY2(told.contains(u"could not be removed"_s), qPrintable(told));
    QCOMPARE(OpenAlexKey::read().key, QString());
}

QTEST_GUILESS_MAIN(tst_OpenAlexKey)
#include "tst_openalexkey.moc"
