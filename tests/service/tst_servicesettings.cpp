#include "service/ServiceSettings.h"
#include "support/ScriptedInteraction.h"
#include "support/TestSettings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QTest>

using namespace Qt::StringLiterals;

// Requests read the settings through one object kept for the thread; what
// they see must still follow every change.
class TestServiceSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { isolateTestSettings(); }

    // A change through the setters or through any other QSettings object of
    // this program is seen by the very next request.
    void ownChangesAreSeenAtOnce()
    {
        ScriptedInteraction ui;
        ServiceSettings::setSearchServiceURL(u"http://127.0.0.1:1/one/json.svc/search"_s);
        QCOMPARE(ServiceSettings::requestServiceURL(ui), u"http://127.0.0.1:1/one/json.svc/search"_s);
        ServiceSettings::setSearchServiceURL(u"http://127.0.0.1:1/two/json.svc/search"_s);
        QCOMPARE(ServiceSettings::requestServiceURL(ui), u"http://127.0.0.1:1/two/json.svc/search"_s);
        QSettings().setValue(u"SearchServiceURL"_s, u"http://127.0.0.1:1/three/json.svc/search"_s);
        QCOMPARE(ServiceSettings::requestServiceURL(ui), u"http://127.0.0.1:1/three/json.svc/search"_s);
        QCOMPARE(ServiceSettings::searchServiceURL(), u"http://127.0.0.1:1/three/json.svc/search"_s);
    }

    // Another program writes the settings file; its change is seen soon,
    // not only after a restart.
    void anotherProgramsChangeIsSeen()
    {
        ScriptedInteraction ui;
        ServiceSettings::setSearchServiceURL(u"http://127.0.0.1:1/ours/json.svc/search"_s);
        QCOMPARE(ServiceSettings::requestServiceURL(ui), u"http://127.0.0.1:1/ours/json.svc/search"_s);
        QString fileName;
        {
            QSettings settings;
            settings.sync();
            fileName = settings.fileName();
        }
        QFile written(fileName);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(written.readAll());
        written.close();
        QVERIFY(text.contains(u"/ours/"_s));
        text.replace(u"/ours/"_s, u"/the_other_programs/"_s);
        QSaveFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        QVERIFY(file.commit());

        const QString theirs = u"http://127.0.0.1:1/the_other_programs/json.svc/search"_s;
        QElapsedTimer waited;
        waited.start();
        while (ServiceSettings::requestServiceURL(ui) != theirs && waited.elapsed() < 10000)
            QTest::qWait(50);
        QCOMPARE(ServiceSettings::requestServiceURL(ui), theirs);
    }
};

QTEST_GUILESS_MAIN(TestServiceSettings)
#include "tst_servicesettings.moc"
