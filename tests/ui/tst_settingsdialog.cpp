// The Settings dialog's data source choice: the three sources and the
// offline switch stored in the settings, the OpenAlex key in its store and
// never in the settings nor on the screen, and a keyring that cannot keep it.

#include "service/OpenAlexKey.h"
#include "service/ServiceSettings.h"
#include "support/MemoryKeyStore.h"
#include "support/TestSettings.h"
#include "ui/SettingsDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QTest>

using namespace Qt::StringLiterals;
using DataSource = ServiceSettings::DataSource;

namespace {

// Made of letters, digits and hyphens, which INI settings files hold unescaped, so a byte search
// of the file would find the key if it had been saved there.
const QString kSecret = u"sk-5e5ame-0pen"_s;

// The dialog with its key notices caught instead of shown in a message box.
class NoticeCatchingDialog : public SettingsDialog
{
public:
    // In the order they came. A case that expects a silent save checks that the list is empty.
    QStringList notices;

protected:
    // A real message box would wait for a click that nobody makes and hold up the test run.
    void showKeyNotice(const QString &notice) override { notices.append(notice); }
};

// The raw content of the file, so that a search covers every entry in it, whatever name a value
// was saved under. If the file cannot be opened, for example because nothing was written yet, the
// result is empty.
QByteArray settingsFileBytes()
{
    QSettings settings;
    // Changes can still be in memory only; this writes them out, so the bytes read next include
    // them.
    settings.sync();
    QFile file(settings.fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every text the dialog shows or holds in its controls.
QStringList shownTexts(const QWidget &dialog)
{
    QStringList texts;
    // The text is read besides the displayed text because a password field displays only mask
    // characters, and a key put back into it would go unnoticed. The search covers the whole
    // widget tree, so nested fields count too.
    for (const QLineEdit *field : dialog.findChildren<QLineEdit *>())
        texts << field->text() << field->placeholderText() << field->displayText();
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        texts << label->text() << label->toolTip();
    return texts;
}

} // namespace

// Each case drives a real dialog without showing it, then checks what reached the settings and the
// key store. Both are reset before every test function and every data row, so the cases do not
// depend on their order.
class tst_SettingsDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, ahead of the first init(), which clears the settings; the isolation has to be in
    // place by then.
    void initTestCase() { isolateTestSettings(); }
    void init();
    // Also runs after a failed check, so OpenAlexKey is not left pointing to this object's store.
    void cleanup() { OpenAlexKey::setStore(nullptr); }

    void choiceIsStored_data();
    void choiceIsStored();
    void choiceWithoutStoredOneFollowsTheAddress_data();
    void choiceWithoutStoredOneFollowsTheAddress();
    void keyGoesToTheStoreAndIsNeverShown();
    void keyTheKeyringCannotKeepIsUsedForTheRun();
    void keptKeyCanBeForgotten();
    void refusedAddressSavesNothing();
    void sourceOfTheArticlesInTheListsStays_data();
    void sourceOfTheArticlesInTheListsStays();

private:
    // Lent to OpenAlexKey by address. Its counters tell a write or a removal from a key that
    // merely looks right, and its failing flag plays a keyring that does not work.
    MemoryKeyStore m_keys;
};

void tst_SettingsDialog::init()
{
    QSettings().clear();
    // Assigning a new store resets the key, the counters and the failing flag, while the address
    // handed to OpenAlexKey stays the same.
    m_keys = MemoryKeyStore();
    OpenAlexKey::setStore(&m_keys);
}

// The option is the object name of a radio button, by which the test finds it. The other service
// is named by its address, so its row expects the URL that the test types.
void tst_SettingsDialog::choiceIsStored_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<DataSource>("source");
    QTest::addColumn<QString>("name");
    QTest::newRow("shipped corpus") << u"AclAnthologySource"_s << false << DataSource::AclAnthology
                                    << u"ACL Anthology Network"_s;
    QTest::newRow("OpenAlex") << u"OpenAlexSource"_s << false << DataSource::OpenAlex << u"OpenAlex"_s;
    QTest::newRow("OpenAlex offline") << u"OpenAlexSource"_s << true << DataSource::OpenAlex << u"OpenAlex"_s;
    QTest::newRow("other service") << u"OtherServiceSource"_s << false << DataSource::OtherService
                                   << u"http://127.0.0.1:4711/json.svc/search"_s;
}

void tst_SettingsDialog::choiceIsStored()
{
    QFETCH(QString, option);
    QFETCH(bool, offline);
    QFETCH(DataSource, source);
    QFETCH(QString, name);

    {
        // This dialog is gone before the settings are read, so the checks after the block cannot
        // rest on its controls.
        SettingsDialog dialog;
        dialog.findChild<QRadioButton *>(option)->setChecked(true);
        // Each source's own controls can be used only while it is chosen.
        QCOMPARE(dialog.OpenAlexKeyField->isEnabled(), source == DataSource::OpenAlex);
        QCOMPARE(dialog.OpenAlexOffline->isEnabled(), source == DataSource::OpenAlex);
        QCOMPARE(dialog.SearchServiceURLField->isEnabled(), source == DataSource::OtherService);
        dialog.OpenAlexOffline->setChecked(offline);
        // Setting the text works on a disabled field too, so the address is entered in every row,
        // also where another source is chosen.
        dialog.SearchServiceURLField->setText(u"http://127.0.0.1:4711/json.svc/search"_s);
        dialog.accept();
        // The result starts as Rejected and changes only when the dialog really closes as
        // accepted, so this tells a save from a refusal.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QCOMPARE(ServiceSettings::dataSource(), source);
    QCOMPARE(ServiceSettings::openAlexOffline(), offline);
    QCOMPARE(ServiceSettings::dataSourceName(), name);
    // Whatever the choice, the other service's address is kept for later.
    QCOMPARE(ServiceSettings::searchServiceURL(), u"http://127.0.0.1:4711/json.svc/search"_s);

    // Opened again, the dialog shows what was stored.
    const SettingsDialog again;
    QVERIFY(again.findChild<QRadioButton *>(option)->isChecked());
    QCOMPARE(again.OpenAlexOffline->isChecked(), offline);
}

void tst_SettingsDialog::choiceWithoutStoredOneFollowsTheAddress_data()
{
    QTest::addColumn<QString>("address"); // empty: none stored
    QTest::addColumn<DataSource>("source");
    QTest::newRow("fresh settings") << QString() << DataSource::AclAnthology;
    QTest::newRow("own service address") << u"http://search.example/json.svc/search"_s << DataSource::OtherService;
}

void tst_SettingsDialog::choiceWithoutStoredOneFollowsTheAddress()
{
    QFETCH(QString, address);
    QFETCH(DataSource, source);
    // The fresh row must store nothing, not even an empty address, to stand for settings that were
    // never written.
    if (!address.isEmpty())
        ServiceSettings::setSearchServiceURL(address);
    QCOMPARE(ServiceSettings::dataSource(), source);
    const SettingsDialog dialog;
    QCOMPARE(dialog.AclAnthologySource->isChecked(), source == DataSource::AclAnthology);
    QCOMPARE(dialog.OtherServiceSource->isChecked(), source == DataSource::OtherService);
}

// Saves a typed key, then opens a second dialog as a later run would, to check both the way into
// the store and what is shown of a key already there.
void tst_SettingsDialog::keyGoesToTheStoreAndIsNeverShown()
{
    {
        NoticeCatchingDialog dialog;
        // The dialog is never shown, so isVisible() would be false for every control; isHidden()
        // tells whether this one was hidden on its own account.
        QVERIFY(dialog.ForgetOpenAlexKey->isHidden()); // nothing kept yet
        dialog.OpenAlexSource->setChecked(true);
        QCOMPARE(dialog.OpenAlexKeyField->echoMode(), QLineEdit::Password);
        // Two spaces before the key and one after it, as pasting may bring along; the store is
        // expected to hold the key without them.
        dialog.OpenAlexKeyField->setText(u"  "_s + kSecret + u" "_s);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.notices.isEmpty());
        // The field is emptied on saving, so the closed dialog no longer holds the key.
        QCOMPARE(dialog.OpenAlexKeyField->text(), QString());
    }
    QCOMPARE(m_keys.key, kSecret);
    QCOMPARE(OpenAlexKey::read().key, kSecret);
    QVERIFY(!settingsFileBytes().contains(kSecret.toUtf8()));

    // A later run reads it from the store; the dialog says one is kept and
    // shows it nowhere.
    OpenAlexKey::setStore(&m_keys);
    NoticeCatchingDialog dialog;
    QVERIFY(!dialog.ForgetOpenAlexKey->isHidden());
    QVERIFY2(dialog.KeyState->text().contains(u"A key is kept"_s), qPrintable(dialog.KeyState->text()));
    for (const QString &text : shownTexts(dialog))
        QVERIFY2(!text.contains(kSecret), qPrintable(text));
    // Accepted without typing one, the kept key stays.
    dialog.accept();
    QCOMPARE(m_keys.key, kSecret);
    // Still the one write of the first dialog: accepting with an empty field neither removes the
    // key nor writes it again.
    QCOMPARE(m_keys.writes, 1);
}

void tst_SettingsDialog::keyTheKeyringCannotKeepIsUsedForTheRun()
{
    // Has to come before the dialog is built, because the state text checked next is already there
    // after construction.
    m_keys.failing = true;
    NoticeCatchingDialog dialog;
    // The keyring's failure is told where the key would be.
    QVERIFY2(dialog.KeyState->text().contains(u"could not be read"_s), qPrintable(dialog.KeyState->text()));
    dialog.OpenAlexSource->setChecked(true);
    dialog.OpenAlexKeyField->setText(kSecret);
    dialog.accept();

    // Saved all the same, with the user told that the key lasts this run.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(ServiceSettings::dataSource(), DataSource::OpenAlex);
    QCOMPARE(dialog.notices.size(), 1);
    QVERIFY2(dialog.notices.constFirst().contains(u"until it ends"_s), qPrintable(dialog.notices.constFirst()));
    QVERIFY(!dialog.notices.constFirst().contains(kSecret));
    // The store is failing, so the key can only come from memory here.
    QCOMPARE(OpenAlexKey::read().key, kSecret);
    QVERIFY(!settingsFileBytes().contains(kSecret.toUtf8()));
}

void tst_SettingsDialog::keptKeyCanBeForgotten()
{
    // Put in directly, past OpenAlexKey, so the dialog meets a key as an earlier run would have
    // left it.
    m_keys.key = kSecret;
    NoticeCatchingDialog dialog;
    dialog.ForgetOpenAlexKey->setChecked(true);
    dialog.accept();
    QCOMPARE(m_keys.key, QString());
    // An empty key could also come from writing an empty text; the count shows that it was
    // removed.
    QCOMPARE(m_keys.removals, 1);
    QCOMPARE(OpenAlexKey::read().key, QString());
    QVERIFY(dialog.notices.isEmpty());
}

// One refused field holds back the whole form: the source and the key are acceptable in
// themselves, yet neither may be saved.
void tst_SettingsDialog::refusedAddressSavesNothing()
{
    m_keys.key = kSecret;
    SettingsDialog dialog;
    dialog.OpenAlexSource->setChecked(true);
    dialog.OpenAlexKeyField->setText(u"sk-other"_s);
    dialog.DOIResolverField->setText(u"javascript:alert(1)"_s);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(dialog.Problem->text().contains(u"DOI resolver URL"_s));
    // Nothing was stored, so this is the default of fresh settings and not the OpenAlex choice
    // made above.
    QCOMPARE(ServiceSettings::dataSource(), DataSource::AclAnthology);
    QCOMPARE(m_keys.key, kSecret);
    QCOMPARE(m_keys.writes, 0);
}

// A row is accepted only if the source keeps its name. Spaces around the same address make no
// difference, while port 4712 instead of 4711 makes it another source.
void tst_SettingsDialog::sourceOfTheArticlesInTheListsStays_data()
{
    QTest::addColumn<DataSource>("stored");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("address"); // typed into the other service's field
    QTest::addColumn<bool>("accepted");

    const QString service = u"http://127.0.0.1:4711/json.svc/search"_s;
    QTest::newRow("same corpus") << DataSource::AclAnthology << u"AclAnthologySource"_s << service << true;
    QTest::newRow("corpus to OpenAlex") << DataSource::AclAnthology << u"OpenAlexSource"_s << service << false;
    QTest::newRow("OpenAlex to corpus") << DataSource::OpenAlex << u"AclAnthologySource"_s << service << false;
    QTest::newRow("corpus to other service") << DataSource::AclAnthology << u"OtherServiceSource"_s << service
                                             << false;
    QTest::newRow("same other service") << DataSource::OtherService << u"OtherServiceSource"_s
                                        << u" "_s + service + u" "_s << true;
    QTest::newRow("another address") << DataSource::OtherService << u"OtherServiceSource"_s
                                     << u"http://127.0.0.1:4712/json.svc/search"_s << false;
}

void tst_SettingsDialog::sourceOfTheArticlesInTheListsStays()
{
    QFETCH(DataSource, stored);
    QFETCH(QString, option);
    QFETCH(QString, address);
    QFETCH(bool, accepted);

    ServiceSettings::setSearchServiceURL(u"http://127.0.0.1:4711/json.svc/search"_s);
    ServiceSettings::setDataSource(stored);
    // For the other service this is the address just stored, which is why a new address counts as
    // a new source.
    const QString before = ServiceSettings::dataSourceName();
    SettingsDialog dialog;
    dialog.setArticlesFrom(before);
    dialog.findChild<QRadioButton *>(option)->setChecked(true);
    dialog.SearchServiceURLField->setText(address);
    // Offline or not, OpenAlex stays OpenAlex.
    dialog.OpenAlexOffline->setChecked(true);
    // A setting unrelated to the source serves as witness: it must change when the dialog is
    // accepted and stay as it was when the dialog refuses.
    dialog.ApplicationIDField->setText(u"CHANGED"_s);
    dialog.accept();

    QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
    // Holds either way: an accepted dialog names the same source, and a refused one has saved
    // nothing.
    QCOMPARE(ServiceSettings::dataSourceName(), before);
    QCOMPARE(ServiceSettings::applicationID() == u"CHANGED"_s, accepted);
    if (!accepted) {
        QVERIFY2(dialog.Problem->text().contains(before) && dialog.Problem->text().contains(u"New Pearl List"_s),
                 qPrintable(dialog.Problem->text()));
    }
}

// Creates the QApplication that widgets need. Since the test class is declared in a .cpp file, its
// moc output is included after it.
QTEST_MAIN(tst_SettingsDialog)
#include "tst_settingsdialog.moc"
