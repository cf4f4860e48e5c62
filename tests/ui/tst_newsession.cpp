// The new-session dialog: its controls, the cold and the hot start, and the
// close requests it refuses. Hot starts load the shipped sample against the
// substitute service.

#include "CorpusWindow.h"
#include "ScriptedFileDialog.h"
#include "UiTestSupport.h"

#include "service/ServiceSettings.h"
#include "support/ScriptedInteraction.h"
#include "support/SubstituteService.h"
#include "ui/FormMain.h"
#include "ui/FormNewSession.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMetaMethod>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QWindow>
#include <QTabWidget>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The build has to define QUARLEN_SOURCE_DIR as a quoted string, because it is joined with the
// literal next to it at compile time.
const QString kSample = QStringLiteral(QUARLEN_SOURCE_DIR "/data/hot-start-acl.ris");

// Chain indexes run from 1 up to and including Count(), so an empty chain gives 0.
qint32 pearlCount(const MASCitationChain &chain)
{
    qint32 pearls = 0;
    for (qint32 i = 1; i <= chain.Count(); ++i)
        pearls += chain.GetRecord(i).IsPearl ? 1 : 0;
    return pearls;
}

// Sizes are compared with pointSizeF(), as values such as 9.75 and 26.25 would be lost in whole
// points. A mismatch marks the test as failed but by default returns only from this helper.
void verifyFont(const QFont &font, const QString &family, double pointSize, bool bold)
{
    QCOMPARE(font.family(), family);
    QCOMPARE(font.pointSizeF(), pointSize);
    QCOMPARE(font.bold(), bold);
}

} // namespace

// The service is started once for the class, while init() gives each test a new window with its
// dialog and fresh scripts for files and messages. A test therefore begins with the dialog open
// and nothing chosen yet.
class tst_NewSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_service.reset(); }
    void init();
    void cleanup();

    void dialogOverTheDisabledWindow();
    void controlsAndCaptions();
    void creditNamesTheDataSource_data();
    void creditNamesTheDataSource();
    void optionsFormOneGroup();
    void coldStartByDefault_data();
    void coldStartByDefault();
    void hotStartLoadsTheSample();
    void hotStartCancelledLeavesAnEmptyWindow();
    void userCloseRequestIsRefused_data();
    void userCloseRequestIsRefused();
    void sessionEndClosesTheDialog();
    void cancelledSessionEndRefusesAgain_data();
    void cancelledSessionEndRefusesAgain();
    void programCloseGoesThrough();
    void closingTheWindowClosesTheDialog();

private:
    void chooseHotStart();
    // Looked up through the window on each call, so it needs a living m_form. A closed dialog must
    // still be found: many tests ask it for isVisible() after it has gone from the screen.
    FormNewSession *dialog() const { return UiTest::WindowControls::newSession(*m_form); }

    std::unique_ptr<SubstituteService> m_service;
    std::unique_ptr<FormMain> m_form;
    const UiTest::WindowControls &ui() const { return UiTest::controls(*m_form); }
    std::unique_ptr<UiTest::ScriptedFileDialog> m_req;
    // The window is handed the address of this object, so it has to outlive the window; cleanup()
    // ends the window after each test.
    ScriptedInteraction m_ui;
};

void tst_NewSession::initTestCase()
{
    UiTest::isolateSettings();
    m_service = UiTest::startCorpusService();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
}

void tst_NewSession::init()
{
    // Assigned in place, which drops the messages and answers of the previous test while the
    // object stays at the same address.
    m_ui = ScriptedInteraction();
    m_form = std::make_unique<FormMain>();
    // Messages and file dialogs are redirected before Form_Load(), so anything asked for during
    // loading already reaches the scripts instead of a real box that would wait for a user.
    UiTest::desktopOf(*m_form).messages = &m_ui;
    m_req = std::make_unique<UiTest::ScriptedFileDialog>(*m_form);
    m_form->Form_Load();
    // The dialog is opened by Form_Load(). The tests use dialog() without a null check and rely on
    // this one.
    QVERIFY(dialog());
}

void tst_NewSession::cleanup()
{
    // The window goes first, while the file dialog script attached to it still exists.
    m_form.reset();
    m_req.reset();
}

// Only selects the option, entry 1 of NewType; nothing is loaded until Start is pressed.
void tst_NewSession::chooseHotStart()
{
    QTest::mouseClick(dialog()->NewType[1], Qt::LeftButton);
    QVERIFY(dialog()->NewType[1]->isChecked());
}

void tst_NewSession::dialogOverTheDisabledWindow()
{
    QVERIFY(m_form->isVisible());
    // The dialog is not modal, so it is the disabling that keeps the user out of the window. Qt
    // passes a disabled state on to children, and the dialog is a child of this window; being a
    // window itself, it can still be enabled, which is checked below.
    QVERIFY(!m_form->isEnabled());
    QVERIFY(dialog()->isVisible());
    QVERIFY(dialog()->isEnabled());
    QVERIFY(!dialog()->isModal());
    QCOMPARE(dialog()->parentWidget(), m_form.get()); // owned by the window
    // With the focus on Start, Space works without a click first.
    QCOMPARE(dialog()->focusWidget(), dialog()->Start);
    QVERIFY(m_req->shown.isEmpty());

    // Centred on the screen.
    const QPoint offset = dialog()->frameGeometry().center() - dialog()->screen()->availableGeometry().center();
    // Centres are whole pixels, so odd sizes can shift them slightly; two pixels are allowed for
    // in either direction.
    QVERIFY2(qAbs(offset.x()) <= 2 && qAbs(offset.y()) <= 2, qPrintable(u"%1,%2"_s.arg(offset.x()).arg(offset.y())));

    // A tool window of fixed size with a close button and nothing else.
    QCOMPARE(dialog()->windowType(), Qt::Tool);
    const Qt::WindowFlags flags = dialog()->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes are what makes the size fixed.
    QCOMPARE(dialog()->minimumSize(), dialog()->maximumSize());
    QVERIFY(dialog()->rect().contains(dialog()->Frame1->geometry()));
    QCOMPARE(dialog()->palette().color(QPalette::Window), QColor(192, 192, 192));
}

void tst_NewSession::controlsAndCaptions()
{
    const FormNewSession *d = dialog();
    QCOMPARE(d->windowTitle(), u"New Session"_s);

    QCOMPARE(d->Label1->text(), u"Quarlen"_s);
    verifyFont(d->Label1->font(), u"Arial Narrow"_s, 26.25, true);
    QCOMPARE(d->Label1->alignment(), Qt::AlignCenter);

    // The credit names the service the test points the program at.
    QCOMPARE(d->Label2->toolTip(), u"v1.00 - Powered by "_s + m_service->searchServiceURL());
    verifyFont(d->Label2->font(), u"Arial Narrow"_s, 9.75, false);

    // The logo: 241 x 240 pixels without transparency, stretched to its box.
    const QPixmap logo = d->Image1->pixmap();
    QCOMPARE(logo.size(), QSize(241, 240));
    QVERIFY(!logo.hasAlphaChannel());
    QVERIFY(d->Image1->hasScaledContents());
    QCOMPARE(d->Image1->geometry(), QRect(8, 56, 121, 104));

    QCOMPARE(d->Frame1->title(), u"How do you want to start?"_s);
    verifyFont(d->Frame1->font(), u"Arial"_s, 12, true);
    QCOMPARE(d->Frame1->palette().color(QPalette::Window), QColor(255, 192, 128));

    QCOMPARE(d->NewType[0]->text(), u"New Topic Search (Cold Start)"_s);
    QCOMPARE(d->NewType[1]->text(), u"Import Bibliography (Hot Start)"_s);
    QVERIFY(d->NewType[0]->isChecked());
    QVERIFY(!d->NewType[1]->isChecked());
    // Qt makes radio buttons exclusive among those with the same parent, so the shared parent
    // checked here is what optionsFormOneGroup() depends on. An option moved to another parent
    // would no longer switch the other off.
    for (const QRadioButton *option : d->NewType) {
        QCOMPARE(option->parentWidget(), d->Frame1);
        verifyFont(option->font(), u"Arial"_s, 9.75, false);
    }

    QCOMPARE(d->Start->text(), u"Start"_s);
    QCOMPARE(d->Start->parentWidget(), d->Frame1);
    verifyFont(d->Start->font(), u"Arial"_s, 15.75, true);
    QCOMPARE(d->Start->palette().color(QPalette::Button), QColor(224, 224, 224));
}

void tst_NewSession::creditNamesTheDataSource_data()
{
    QTest::addColumn<ServiceSettings::DataSource>("source");
    QTest::addColumn<QString>("credit");
    QTest::newRow("shipped corpus") << ServiceSettings::DataSource::AclAnthology
                                    << u"v1.00 - Powered by ACL Anthology Network"_s;
    QTest::newRow("OpenAlex") << ServiceSettings::DataSource::OpenAlex << u"v1.00 - Powered by OpenAlex"_s;
    // This source has no name to show, so the credit is the address itself, which is long enough
    // here to try the shortening of the line.
    QTest::newRow("other service") << ServiceSettings::DataSource::OtherService
                                   << u"v1.00 - Powered by http://127.0.0.1:8371/a/very/long/path/to/the/"
                                      "search/service/json.svc/search"_s;
}

void tst_NewSession::creditNamesTheDataSource()
{
    QFETCH(ServiceSettings::DataSource, source);
    QFETCH(QString, credit);
    // The settings are shared by the whole program. They are put back before the first check,
    // since a failing check returns at once and would leave them changed for the tests that
    // follow.
    const QString testService = ServiceSettings::searchServiceURL();
    ServiceSettings::setSearchServiceURL(u"http://127.0.0.1:8371/a/very/long/path/to/the/search/service/json.svc/search"_s);
    ServiceSettings::setDataSource(source);
    // The dialog takes its credit from the settings while it is constructed, so restoring them
    // afterwards does not alter what is compared. It is a second dialog, separate from the one
    // dialog() finds.
    const FormNewSession shown(*m_form);
    ServiceSettings::setSearchServiceURL(testService);
    ServiceSettings::setDataSource(ServiceSettings::DataSource::OtherService);

    // The whole credit in the tool tip; the line itself on one line of its box.
    QCOMPARE(shown.Label2->toolTip(), credit);
    QVERIFY(QFontMetrics(shown.Label2->font()).horizontalAdvance(shown.Label2->text()) <= shown.Label2->width());
    // Whether the credit fits depends on the metrics of the font in use, so both outcomes are
    // accepted. It is either shown whole or cut behind its beginning; only the address may be cut,
    // as the named sources do not contain http.
    if (QFontMetrics(shown.Label2->font()).horizontalAdvance(credit) <= shown.Label2->width())
        QCOMPARE(shown.Label2->text(), credit);
    else
        QVERIFY(shown.Label2->text().startsWith(u"v1.00 - Powered by http://"_s));
}

void tst_NewSession::optionsFormOneGroup()
{
    const auto &options = dialog()->NewType;
    QTest::mouseClick(options[1], Qt::LeftButton);
    QVERIFY(options[1]->isChecked());
    QVERIFY(!options[0]->isChecked());
    // A checked radio button ignores another click, so the group cannot be left without a choice.
    QTest::mouseClick(options[1], Qt::LeftButton); // a second click keeps it
    QVERIFY(options[1]->isChecked());
    QTest::mouseClick(options[0], Qt::LeftButton);
    QVERIFY(options[0]->isChecked());
    QVERIFY(!options[1]->isChecked());
}

void tst_NewSession::coldStartByDefault_data()
{
    QTest::addColumn<int>("how");
    // Any number other than 0 and 1 takes the default branch of the switch, which sends Enter.
    QTest::newRow("Start clicked") << 0;
    QTest::newRow("Space on Start") << 1;
    QTest::newRow("Enter in the dialog") << 2;
}

void tst_NewSession::coldStartByDefault()
{
    QFETCH(int, how);
    switch (how) {
    case 0:
        QTest::mouseClick(dialog()->Start, Qt::LeftButton);
        break;
    case 1:
        QTest::keyClick(dialog()->Start, Qt::Key_Space);
        break;
    default:
        // Sent to the dialog and not to Start: QDialog turns Enter into a click on its default
        // button, so this fails if Start is not the default.
        QTest::keyClick(dialog(), Qt::Key_Return);
        break;
    }

    // Checked without waiting, so the dialog has to be gone and the window enabled by the time the
    // click or key returns.
    QVERIFY(!dialog()->isVisible());
    QVERIFY(m_form->isVisible());
    QVERIFY(m_form->isEnabled());
    // Nothing is selected in the empty chain, so there is no article to make a pearl.
    QVERIFY(!ui().mAddPearl->isEnabled());
    QCOMPARE(ui().SSTab1->currentIndex(), 1); // "Search"
    QVERIFY(m_req->shown.isEmpty());
    QCOMPARE(m_form->Chain().Count(), 0);
    // Lets queued events run, so a dialog reopened with a delay would be noticed.
    QTest::qWait(20);
    QVERIFY(!dialog()->isVisible());
}

void tst_NewSession::hotStartLoadsTheSample()
{
    // One pearl added while the dialog is visible or the window disabled turns this false for
    // good. It would also stay true if no pearl arrived, which the count of 8 below rules out.
    bool dialogGoneWhileLoading = true;
    connect(&m_form->Chain(), &MASCitationChain::PearlAdded, m_form.get(), [&] {
        dialogGoneWhileLoading = dialogGoneWhileLoading && !dialog()->isVisible() && m_form->isEnabled();
    });
    chooseHotStart();
    // The answer must be queued before the click, because the file dialog is asked for and the
    // sample loaded before mouseClick() returns.
    m_req->answers.enqueue(kSample);
    QTest::mouseClick(dialog()->Start, Qt::LeftButton);

    QCOMPARE(m_req->shown.size(), 1);
    QCOMPARE(m_req->shown.first().title, u"Load Pearl List"_s);
    QCOMPARE(m_req->shown.first().mode, Desktop::FileMode::Open);
    QVERIFY(dialogGoneWhileLoading);
    QVERIFY(!dialog()->isVisible());
    QVERIFY(m_form->isEnabled());
    // The chain and the pearl list are counted separately, so a load that did not reach the screen
    // would fail on the next line.
    QCOMPARE(pearlCount(m_form->Chain()), 8);
    QCOMPARE(ui().PearlRows->rowCount(), 8);
    QVERIFY(ui().CitingRows->rowCount() > 0);
    QCOMPARE(m_form->SelectedIndex(), 1);
    QVERIFY(ui().PearlList->isEnabled());
}

void tst_NewSession::hotStartCancelledLeavesAnEmptyWindow()
{
    chooseHotStart();
    QTest::mouseClick(dialog()->Start, Qt::LeftButton); // the file dialog is cancelled

    QCOMPARE(m_req->shown.size(), 1);
    QVERIFY(m_form->isEnabled());
    QVERIFY(!dialog()->isVisible());
    QCOMPARE(m_form->Chain().Count(), 0);
    QCOMPARE(ui().CitedRows->rowCount(), 0);
    QCOMPARE(ui().PearlRows->rowCount(), 0);
    QCOMPARE(ui().CitingRows->rowCount(), 0);
    // Cancelling is no error and must not raise a message.
    QVERIFY(m_ui.messages.isEmpty());

    // Nothing brings it back, not even a new Pearl List.
    m_ui.scriptAnswers({UserInteraction::Answer::Yes});
    ui().mNew->trigger();
    QTest::qWait(20);
    QVERIFY(!dialog()->isVisible());
    QCOMPARE(m_req->shown.size(), 1);
}

void tst_NewSession::userCloseRequestIsRefused_data()
{
    QTest::addColumn<bool>("escape"); // else the close button
    QTest::newRow("close button") << false;
    QTest::newRow("Escape") << true;
}

void tst_NewSession::userCloseRequestIsRefused()
{
    QFETCH(bool, escape);
    // The cold start is the default, so a hot start still chosen at the end shows that the dialog
    // was left as it was and not set up again.
    chooseHotStart();
    if (escape) {
        // QDialog normally closes on Escape, so the refusal has to cover the key as well as the
        // close button.
        QTest::keyClick(dialog(), Qt::Key_Escape);
    } else {
        // The window system's close request, as the platform delivers it.
        QCloseEvent request;
        // A spontaneous event is one from the window system, and this mark separates the user's
        // request from close() called by the program. The event goes straight to notify(), as
        // sendEvent() would clear the mark.
        QSpontaneKeyEvent::setSpontaneous(&request);
        QApplication::instance()->notify(dialog(), &request);
        QVERIFY(!request.isAccepted());
    }
    QTest::qWait(20);

    QVERIFY(dialog()->isVisible());
    QVERIFY(!m_form->isEnabled());
    QVERIFY(dialog()->NewType[1]->isChecked());
    // The hot start is chosen, yet a refused close must not act like Start and ask for a file.
    QVERIFY(m_req->shown.isEmpty());
    QCOMPARE(dialog()->result(), 0);
}

namespace {

// What the session manager's "save yourself" makes the application signal.
// A QSessionManager is made only by Qt itself, and the dialog's handler does
// not read it, so the signal is raised without one.
void raiseCommitDataRequest()
{
    const QMetaMethod signal = QMetaMethod::fromSignal(&QGuiApplication::commitDataRequest);
    void *manager = nullptr;
    // Qt's raw form of a signal call: the first entry is the place for a return value, unused
    // here, and the next is the address of the argument.
    void *arguments[] = {nullptr, &manager};
    QMetaObject::activate(qGuiApp, signal.methodIndex(), arguments);
}

// A close request of the window system, delivered to the dialog's window
// as the platform delivers it; true when the dialog accepted it.
bool systemCloseRequest(QWidget *dialog)
{
    QCloseEvent request;
    QSpontaneKeyEvent::setSpontaneous(&request);
    // Goes to the native window instead of the widget, and the widget's answer comes back in the
    // same event. windowHandle() is null until the dialog has a native window, so the dialog must
    // have been shown.
    QApplication::instance()->notify(dialog->windowHandle(), &request);
    return request.isAccepted();
}

} // namespace

void tst_NewSession::sessionEndClosesTheDialog()
{
    // The order matters: without the session request first, the same close request is refused, as
    // userCloseRequestIsRefused() shows.
    raiseCommitDataRequest();
    QVERIFY(systemCloseRequest(dialog()));
    QTest::qWait(20);
    QVERIFY(!dialog()->isVisible());
    QVERIFY(m_req->shown.isEmpty());
}

void tst_NewSession::cancelledSessionEndRefusesAgain_data()
{
    QTest::addColumn<bool>("mouse"); // else a key
    QTest::newRow("mouse press") << true;
    QTest::newRow("key press") << false;
}

// The user working with the program again means the session did not end;
// the next close request is the user's own and is refused.
void tst_NewSession::cancelledSessionEndRefusesAgain()
{
    QFETCH(bool, mouse);
    raiseCommitDataRequest();
    // Either kind of input has to withdraw the leave to close that the session request gave. Shift
    // alone does not press Start, so in the second row it is the key event itself that counts.
    if (mouse)
        QTest::mouseClick(dialog()->NewType[1], Qt::LeftButton);
    else
        QTest::keyClick(dialog()->Start, Qt::Key_Shift);
    QVERIFY(!systemCloseRequest(dialog()));
    QTest::qWait(20);
    QVERIFY(dialog()->isVisible());
    QVERIFY(!m_form->isEnabled());
    QVERIFY(m_req->shown.isEmpty());
}

void tst_NewSession::programCloseGoesThrough()
{
    // close() sends an event without the window system's mark, so it is accepted where the user's
    // request is refused.
    QVERIFY(dialog()->close());
    QVERIFY(!dialog()->isVisible());
    // Closing is not starting: no file is asked for.
    QVERIFY(m_req->shown.isEmpty());
}

void tst_NewSession::closingTheWindowClosesTheDialog()
{
    // The window is disabled at this point, but that blocks only user input, not close(). The
    // dialog has to go with it and must not refuse.
    QVERIFY(m_form->close());
    UiTest::rearmEventLoops();
    QVERIFY(!m_form->isVisible());
    QVERIFY(!dialog()->isVisible());
}

// Supplies main() with a QApplication. The moc file is included below because a class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_NewSession)
#include "tst_newsession.moc"
