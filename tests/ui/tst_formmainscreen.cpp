// The main window on screens of different sizes. The offscreen platform
// takes its screens from a configuration file read at start-up, so each
// screen size is checked in a child process of this program.

#include "SessionStart.h"
#include "UiTestSupport.h"

#include "ui/FormMain.h"
#include "ui/WindowSettings.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The program plays two parts, chosen by this environment variable. Without it, Qt Test runs
// fitsTheScreen() once per screen size; each row writes a screen configuration and starts the same
// executable again with the variable set. That child runs screenCheck() on its one screen, prints
// each failed check and reports the result in its exit code. The parent then judges both the exit
// code and the printed output.
constexpr char kScreenCheck[] = "QUARLEN_SCREEN_CHECK";

// The window opens where the last run left it, as long as it fits there.
template<typename Check>
void positionCheck(FormMain &form, Check &check)
{
    const QRect available = form.screen()->availableGeometry();
    const QSize outer = form.frameGeometry().size();
    // QRect::right() is the last pixel inside, hence the + 1. On an available width of 1600,
    // right() is 1599, so a frame 1296 wide starts at 304 and ends exactly at the screen's edge.
    const QPoint corner(available.right() + 1 - outer.width(), available.bottom() + 1 - outer.height());
    form.move(corner);
    QCoreApplication::processEvents();
    // The position is read back after the move, so the next window is compared with the place
    // really taken, not the one asked for.
    const QPoint left = form.pos();
    form.close();

    {
        // The inner block destroys this window before another position is written to the settings
        // below.
        FormMain next;
        next.Form_Load();
        QCoreApplication::processEvents();
        check(next.pos() == left, u"the window opens where it was closed"_s);
    }

    // Far outside the largest screen tested, 1600 x 1000.
    WindowSettings::setWindowPosition(QPoint(30000, 20000));
    FormMain next;
    next.Form_Load();
    QCoreApplication::processEvents();
    check(available.contains(next.frameGeometry()), u"a place off every screen is not taken"_s);
}

// The checks in the child, on the one screen the platform was given. Prints
// every failed check and returns how many failed.
int screenCheck()
{
    // The child is a process of its own, so it has to isolate its settings itself, before the
    // first window reads them.
    UiTest::isolateSettings();
    int failed = 0;
    // A failed check is printed and counted but does not stop the run, so one child reports
    // everything that is wrong on its screen.
    auto check = [&](bool ok, const QString &what) {
        if (!ok) {
            std::printf("FAILED: %s\n", qPrintable(what));
            ++failed;
        }
    };

    FormMain form;
    form.Form_Load();
    UiTest::startColdSession(form);
    QCoreApplication::processEvents();

    const QRect available = form.screen()->availableGeometry();
    auto *area = form.findChild<QScrollArea *>(u"ClientScrollArea"_s);
    check(area, u"the client area scrolls"_s);
    // The checks below all need the scroll area; its absence has already been counted as a
    // failure.
    if (!area)
        return failed;
    const QWidget *client = area->widget();
    // The menu lies outside the scroll area, so its height is added to the client's. The window
    // frame is not included.
    const QSize natural(client->width(), client->height() + form.menuWidget()->sizeHint().height());
    const bool room = available.width() >= natural.width() && available.height() >= natural.height();

    check(available.contains(form.frameGeometry()),
          u"the window (%1,%2 %3x%4) lies in the available area (%5x%6)"_s.arg(form.frameGeometry().x())
              .arg(form.frameGeometry().y()).arg(form.frameGeometry().width()).arg(form.frameGeometry().height())
              .arg(available.width()).arg(available.height()));
    check(form.minimumSize() == form.maximumSize(), u"the window keeps a fixed size"_s);
    // The layout is the same on every screen.
    check(client->size() == QSize(1280, 729), u"the client is 1280 x 729"_s);
    // A logical width of 1024 covers the whole client, a scale of 1.25.
    check(form.logicalWidth(1024) == 1280, u"the logical scale follows the client"_s);
    check(UiTest::controls(form).CitedList->geometry() == QRect(8, 8, 409, 321), u"CitedList keeps its place"_s);
    check(UiTest::controls(form).CitingList->geometry() == QRect(864, 8, 409, 321),
          u"CitingList keeps its place"_s);

    if (room) {
        check(form.size() == natural, u"the window has its natural size where the screen holds it"_s);
        check(!area->horizontalScrollBar()->isVisible() && !area->verticalScrollBar()->isVisible(),
              u"nothing scrolls where the screen holds the window"_s);
    } else {
        // The natural width leaves out the frame, so the frame's share is added before comparing.
        // On a screen 1024 wide the available width is the smaller value.
        check(form.frameGeometry().width() == qMin(available.width(), natural.width() + form.frameGeometry().width()
                                                                            - form.width()),
              u"the window takes the available width"_s);
    }

    // Every part of the client can be scrolled into view, and every control
    // the viewport can hold is then wholly visible.
    const QSize viewport = area->viewport()->size();
    // With a viewport 1000 wide, the 1280 wide client needs a scroll range of at least 280. A
    // viewport larger than the client gives a negative number, which any range meets.
    check(area->horizontalScrollBar()->maximum() >= client->width() - viewport.width(),
          u"the whole width can be reached"_s);
    check(area->verticalScrollBar()->maximum() >= client->height() - viewport.height(),
          u"the whole height can be reached"_s);
    const UiTest::WindowControls &ui = UiTest::controls(form);
    const QList<QWidget *> controls = {ui.CitedList, ui.PearlList, ui.CitingList, ui.CitedStatus, ui.PearlStatus,
                                       ui.CitingStatus, ui.SSTab1->tabBar(), ui.ASQField[0], ui.ASQField[4],
                                       ui.Search, ui.SearchResult};
    for (QWidget *control : controls) {
        // Scrolled as far as needed to show the control's far edges, then
        // back to its near edges, as a user would.
        const QRect inClient(control->mapTo(client, QPoint(0, 0)), control->size());
        QScrollBar *across = area->horizontalScrollBar();
        QScrollBar *down = area->verticalScrollBar();
        // Brings the far edge to the viewport's edge. CitingList ends at 1273, so a viewport 1000
        // wide scrolls to 273; a negative value is clamped to the start of the range.
        across->setValue(inClient.right() + 1 - viewport.width());
        down->setValue(inClient.bottom() + 1 - viewport.height());
        // Matters for a control wider than the viewport: at a width of 300 the step above gives
        // 973, and this goes back to 864, where CitingList begins.
        across->setValue(qMin(across->value(), inClient.left()));
        down->setValue(qMin(down->value(), inClient.top()));
        QCoreApplication::processEvents();
        const QRect shown(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
        // A control larger than the viewport cannot be seen whole at any scroll position, so it is
        // excused.
        check(area->viewport()->rect().contains(shown) || control->width() > viewport.width()
                  || control->height() > viewport.height(),
              u"%1 can be seen whole"_s.arg(control->objectName()));
    }
    // Comes last because it closes the form that the checks above use.
    positionCheck(form, check);
    return failed;
}

// Writes a configuration with a single screen and returns the bare file name, or an empty string
// if the file cannot be opened. The file is closed on return, before the child reads it.
QString writeScreenConfig(const QTemporaryDir &dir, int width, int height)
{
    const QJsonObject screen{{u"name"_s, u"Test"_s}, {u"x"_s, 0},           {u"y"_s, 0},
                             {u"width"_s, width},   {u"height"_s, height}, {u"logicalDpi"_s, 96}};
    const QString path = dir.filePath(u"screen-%1x%2.json"_s.arg(width).arg(height));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QJsonDocument(QJsonObject{{u"screens"_s, QJsonArray{screen}}}).toJson());
    return QFileInfo(path).fileName();
}

} // namespace

class tst_FormMainScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fitsTheScreen_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // The client is 1280 x 729, so the sizes run from ample room, through a screen of exactly
        // the client's width, to screens that are too narrow.
        QTest::newRow("1600x1000") << 1600 << 1000;
        QTest::newRow("1366x768") << 1366 << 768;
        QTest::newRow("1280x740") << 1280 << 740;
        QTest::newRow("1024x700") << 1024 << 700;
        QTest::newRow("800x600") << 800 << 600;
    }

    void fitsTheScreen()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        // The folder is removed at the end of the test, so it has to outlive the child, which
        // reads its configuration there.
        const QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString config = writeScreenConfig(dir, width, height);
        QVERIFY(!config.isEmpty());

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kScreenCheck), u"1"_s);
        // The offscreen platform takes its argument as Latin-1, so the file
        // is named relative to the child's working folder, whatever the
        // temporary folder's path holds.
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen:configfile="_s + config);
        child.setProcessEnvironment(environment);
        child.setWorkingDirectory(dir.path());
        // Both output channels are read as one, so a failure message also shows the child's Qt
        // warnings.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(50000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        // The exit code has a meaning only after a normal exit, so a crash is tested for first.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
        QVERIFY2(!output.contains(u"FAILED"_s), qPrintable(output));
    }
};

// Written out instead of QTEST_MAIN, because the child must branch off to screenCheck() before any
// test is run.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The number of failures is reduced to 0 or 1, since a Unix exit status keeps only eight bits.
    if (qEnvironmentVariableIsSet(kScreenCheck))
        return screenCheck() == 0 ? 0 : 1;
    tst_FormMainScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_formmainscreen.moc"
