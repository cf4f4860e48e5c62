// The main window right after start-up: controls, columns, menus, window
// state; and the window as the chain's UserInteraction.

#include "SessionStart.h"
#include "TestDesktop.h"
#include "UiTestSupport.h"

#include "service/ServiceSettings.h"
#include "support/ScriptedInteraction.h"
#include "ui/FormMain.h"
#include "ui/NoticePanel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Builds the main window anew for each test, loads it, starts a cold session and compares its
// controls with fixed expectations. init() leaves the window in m_form and cleanup() destroys it,
// so what one test changes in the window does not reach the next. The tests reach the controls
// through ui(), which needs a living window. Later tests use the window as a UserInteraction for
// caption, queued work and message boxes, the boxes being answered by a polling timer or by a
// script. Helpers outside the class turn columns and menus into texts that can be compared.
QString shownTitle(int column)
{
    return QStringList({u"Rel"_s, u"Cited"_s, u"Author"_s, u"Year"_s, u"Title"_s, u"Source"_s, u"PK"_s, u"DOI"_s,
                        u"Abstract"_s})
        .at(column);
}

} // namespace

// Qt Test runs init() and cleanup() around each data row, not just around each test function. The
// _data functions run before init(), when m_form is still null, so they must fill their tables
// without touching the window.
class tst_FormMainStartUp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UiTest::isolateSettings(); }
    void init();
    // Destroying the window here, rather than in the next init(), means that two main windows do
    // not exist at the same time.
    void cleanup() { m_form.reset(); }

    void windowStateAtStart();
    void captionAndWindow();
    void chainListColumns();
    void searchResultColumns();
    void searchResultColumnsHoldTheirUsualContents_data();
    void searchResultColumnsHoldTheirUsualContents();
    void listsEmptyAndColoured();
    void tabsAndSummaryBox();
    void noticePanelsHidden_data();
    void noticePanelsHidden();
    void menus();
    void articleMenuEnablingAtStart();
    void fileDialogSetUp();
    void captionIsTheWindowTitle();
    void processPendingEventsRunsQueuedWork();
    void messageBox_data();
    void messageBox();
    void messagesGoToResponderWhenSet();
    void closingClosesOtherWindows();

private:
    std::unique_ptr<FormMain> m_form;
    // Dereferences m_form, so it may be called only between init() and cleanup().
    const UiTest::WindowControls &ui() const { return UiTest::controls(*m_form); }
};

void tst_FormMainStartUp::init()
{
    // Set before the window is built and loaded; windowStateAtStart() expects the window to report
    // this same ID.
    ServiceSettings::setApplicationID(u"ABCDEF0123"_s);
    m_form = std::make_unique<FormMain>();
    // Construction alone is not the start-up state: the tests expect what Form_Load() and then the
    // cold session leave behind, such as the enabled window.
    m_form->Form_Load();
    UiTest::startColdSession(*m_form);
}

void tst_FormMainStartUp::windowStateAtStart()
{
    QCOMPARE(m_form->SelectedIndex(), 0);
    QCOMPARE(m_form->Unsaved(), false);
    QCOMPARE(m_form->MaxCitingValue(), 9999);
    QCOMPARE(m_form->ApplicationID(), u"ABCDEF0123"_s);
    QCOMPARE(m_form->PearlListFileName(), QString());
    for (QLineEdit *field : ui().IDNum) {
        // isHidden() asks for the field's own hidden flag. !isVisible() would also hold for a
        // field that is merely on a tab page not shown at the moment.
        QVERIFY(field->isHidden());
        QVERIFY(!field->isEnabled());
        QCOMPARE(field->text(), QString());
    }
    QCOMPARE(m_form->Chain().Count(), 0);
}

void tst_FormMainStartUp::captionAndWindow()
{
    QCOMPARE(m_form->windowTitle(), u"Quarlen Search v1.00"_s);
    QVERIFY(m_form->isVisible());
    QVERIFY(m_form->isEnabled()); // the cold start enabled it
    // Equal minimum and maximum sizes mean that the user cannot resize the window, whatever the
    // size itself is.
    QCOMPARE(m_form->minimumSize(), m_form->maximumSize());
    QVERIFY(!(m_form->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(m_form->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(m_form->palette().color(QPalette::Window), QColor(192, 192, 192));
    // font() returns the family that was asked for, not the one the system substitutes, so this
    // holds on machines without the font too.
    QCOMPARE(m_form->font().family(), u"MS Sans Serif"_s);
    // Compared as a floating-point size because pointSize() would round 9.75 to a whole number.
    QCOMPARE(m_form->font().pointSizeF(), 9.75);
}

void tst_FormMainStartUp::chainListColumns()
{
    // Widths are 1024ths of the 1280 pixel client width.
    const QList<int> widths = {30, 40, 80, 40, 160, 160, 80, 30};
    const QList<DetailListView *> lists = {ui().CitedList, ui().PearlList, ui().CitingList};
    for (DetailListView *list : lists) {
        QCOMPARE(list->model()->columnCount(), 8);
        for (int column = 0; column < 8; ++column)
            QCOMPARE(list->header()->sectionSize(column), widths.at(column));
        QCOMPARE(list->font().family(), u"Arial Narrow"_s);
        QCOMPARE(list->font().pointSizeF(), 8.25);
        // 496 of 1024 units: wider than a third of the window, so it scrolls sideways.
        QVERIFY(list->header()->length() > list->viewport()->width());
    }
    QCOMPARE(m_form->logicalWidth(1024), 1280);
    // The first title follows the direction of the links: the cited and pearl lists say "Cited
    // By", the citing list says "Cites".
    QCOMPARE(ui().CitedList->model()->headerData(0, Qt::Horizontal).toString(), u"Cited By"_s);
    QCOMPARE(ui().PearlList->model()->headerData(0, Qt::Horizontal).toString(), u"Cited By"_s);
    QCOMPARE(ui().CitingList->model()->headerData(0, Qt::Horizontal).toString(), u"Cites"_s);
    QCOMPARE(ui().CitingList->model()->headerData(7, Qt::Horizontal).toString(), u"GI"_s);

    // Three lists side by side, above the tabs.
    QVERIFY(ui().CitedList->geometry().right() < ui().PearlList->geometry().left());
    // geometry() is in parent coordinates, so these comparisons need the lists and the tab widget
    // to share a parent. QRect::right() is left + width - 1, so lists that touch still pass: one
    // at 0 with width 400 ends at 399, and the next may start at 400.
    QVERIFY(ui().PearlList->geometry().right() < ui().CitingList->geometry().left());
    QVERIFY(ui().CitedList->geometry().bottom() < ui().SSTab1->geometry().top());
}

void tst_FormMainStartUp::searchResultColumns()
{
    // Same order as shownTitle(), which the test of the usual contents uses; a renamed or moved
    // column has to change in both.
    const QStringList titles = {u"Rel"_s,    u"Cited"_s, u"Author"_s, u"Year"_s,    u"Title"_s,
                                u"Source"_s, u"PK"_s,    u"DOI"_s,    u"Abstract"_s};
    const QList<int> points = {25, 25, 50, 25, 150, 150, 25, 25, 150};
    const QAbstractItemModel *shown = ui().SearchResult->model();
    QCOMPARE(shown->columnCount(), 9);
    // A point is 1/72 inch. At 96 dpi this gives 1.333 pixels, so 25 points become 33 pixels, 50
    // become 67 and 150 become 200.
    const double pixelsPerPoint = ui().SearchResult->logicalDpiX() / 72.0;
    for (int column = 0; column < 9; ++column) {
        QCOMPARE(shown->headerData(column, Qt::Horizontal).toString(), titles.at(column));
        // The given widths, widened where the usual contents would be cut.
        QVERIFY(ui().SearchResult->header()->sectionSize(column) >= qRound(points.at(column) * pixelsPerPoint));
        // Columns 0, 1, 3 and 6 may be wider than given, so they have just the lower bound above.
        // The other columns must match to the pixel, which shows that widening has not spread to
        // them.
        if (!QList<int>({0, 1, 3, 6}).contains(column))
            QCOMPARE(ui().SearchResult->header()->sectionSize(column), qRound(points.at(column) * pixelsPerPoint));
    }
    QCOMPARE(shown->rowCount(), 0);
    QVERIFY(!ui().SearchResult->isEnabled());
    QCOMPARE(ui().SearchResult->geometry(), QRect(288, 8, 713, 313));
}

// One row for each column that searchResultColumns() lets grow: 0, 1, 3 and 6. A further widened
// column needs an entry in both places.
void tst_FormMainStartUp::searchResultColumnsHoldTheirUsualContents_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::newRow("Rel") << 0 << u"100"_s;
    QTest::newRow("Cited, five digits") << 1 << u"12345"_s;
    QTest::newRow("Year") << 3 << u"2005"_s;
    QTest::newRow("PK, nine digits") << 6 << u"123456789"_s;
}

// Puts one sample text into an otherwise empty row, then asks the view whether that cell is cut,
// first plain and then bold. Both states count because bold text usually takes more room than
// plain text.
void tst_FormMainStartUp::searchResultColumnsHoldTheirUsualContents()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    ListRows rows(9);
    // The row has all nine columns, so the column number from the data row can index it directly;
    // the remaining cells stay empty.
    rows.appendRow()[column] = text;
    // The rows are moved into the model, so the local variable must not be used after this.
    ui().SearchResultRows->replaceRows(std::move(rows));
    const QModelIndex cell = ui().SearchResult->viewIndex(0, column);
    QVERIFY(!ui().SearchResult->isCellCut(cell));
    ui().SearchResultRows->setBold(0, true);
    QVERIFY(!ui().SearchResult->isCellCut(cell));
    // The title is cut in the header neither.
    const QString title = shownTitle(column);
    QVERIFY(ui().SearchResult->columnWidthFor(QString(), title) <= ui().SearchResult->header()->sectionSize(column));
}

void tst_FormMainStartUp::listsEmptyAndColoured()
{
    QCOMPARE(ui().CitedList->model()->rowCount(), 0);
    QCOMPARE(ui().PearlList->model()->rowCount(), 0);
    QCOMPARE(ui().CitingList->model()->rowCount(), 0);
    // Base is the background role for lists and text fields, unlike Window, which
    // captionAndWindow() checks for the form itself.
    QCOMPARE(ui().CitedList->palette().color(QPalette::Base), QColor(255, 224, 192));
    QCOMPARE(ui().PearlList->palette().color(QPalette::Base), QColor(255, 192, 128));
    QCOMPARE(ui().CitingList->palette().color(QPalette::Base), QColor(255, 224, 192));
    for (QLabel *status : {ui().CitedStatus, ui().PearlStatus, ui().CitingStatus}) {
        QCOMPARE(status->text(), QString());
        QCOMPARE(status->font().family(), u"Arial"_s);
        QCOMPARE(status->font().pointSizeF(), 8.25);
    }
}

void tst_FormMainStartUp::tabsAndSummaryBox()
{
    // The two tabs, then the network picture beside Search.
    QCOMPARE(ui().SSTab1->count(), 3);
    QCOMPARE(ui().SSTab1->tabText(0), u"Article Summary"_s);
    QCOMPARE(ui().SSTab1->tabText(1), u"Search"_s);
    QCOMPARE(ui().SSTab1->tabText(2), u"Network"_s);
    // Search is the open page at the start, so controls on the other two pages are not visible
    // even when they are not hidden themselves.
    QCOMPARE(ui().SSTab1->currentIndex(), 1);
    QCOMPARE(ui().SSTab1->tabBar()->font().family(), u"Arial"_s);
    QCOMPARE(ui().SSTab1->tabBar()->font().pointSizeF(), 12.0);
    QCOMPARE(ui().MetaData->font().family(), u"Courier New"_s);
    QCOMPARE(ui().MetaData->palette().color(QPalette::Base), QColor(255, 224, 192));
    QCOMPARE(ui().MetaData->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Wrapping at the widget's width keeps long lines inside the box, so reading a summary takes
    // vertical scrolling alone.
    QCOMPARE(ui().MetaData->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // isAncestorOf() accepts any depth, so containers may be put between page and control without
    // breaking these checks. Moving a control to another page does break them.
    QVERIFY(ui().SSTab1->widget(0)->isAncestorOf(ui().MetaData));
    QVERIFY(ui().SSTab1->widget(1)->isAncestorOf(ui().Frame2));
    QVERIFY(ui().Frame2->isAncestorOf(ui().SearchResult));
}

// The panel number is the index into MessageFrame, so the order of the frames is tested along with
// their labels and texts.
void tst_FormMainStartUp::noticePanelsHidden_data()
{
    QTest::addColumn<int>("panel");
    QTest::addColumn<QString>("labelName");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << u"Label8"_s << u"Searching for missing fields..."_s;
    QTest::newRow("1") << 1 << u"Label9"_s << u"Searching for matching records..."_s;
    QTest::newRow("2") << 2 << u"CitedListMessage"_s << u"Retrieving cited articles..."_s;
    QTest::newRow("3") << 3 << u"CitingListMessage"_s << u"Retrieving citing articles..."_s;
}

void tst_FormMainStartUp::noticePanelsHidden()
{
    QFETCH(int, panel);
    QFETCH(QString, labelName);
    QFETCH(QString, text);
    NoticePanel *notice = ui().MessageFrame.at(panel);
    // Asks for the panel's own hidden flag, because a panel inside a hidden parent would be
    // invisible without having been hidden itself.
    QVERIFY(notice->isHidden());
    QCOMPARE(notice->palette().color(QPalette::Window), QColor(255, 192, 128));
    QCOMPARE(notice->label()->objectName(), labelName);
    QCOMPARE(notice->label()->text(), text);
    QCOMPARE(notice->label()->alignment(), Qt::AlignCenter);
    QVERIFY(notice->label()->font().bold());
    QCOMPARE(notice->label()->font().pointSizeF(), 12.0);
    QCOMPARE(notice->label()->palette().color(QPalette::WindowText), QColor(64, 64, 64));
}

namespace {

// Writes a separator as "-", so that one list comparison covers the captions, their order and
// their grouping. actions() also returns hidden entries, so an invisible item would still appear
// in the result.
QStringList captions(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *item : menu->actions())
        texts.append(item->isSeparator() ? u"-"_s : item->text());
    return texts;
}

} // namespace

void tst_FormMainStartUp::menus()
{
    const QList<QAction *> bar = m_form->menuBar()->actions();
    // Edit holds Undo, for deletes from all lists.
    QCOMPARE(bar.size(), 3);
    // The size check returns from the test when it fails, so at(0) to at(2) cannot go out of
    // range.
    QCOMPARE(bar.at(0)->text(), u"&Session"_s);
    QCOMPARE(bar.at(1)->text(), u"&Edit"_s);
    QCOMPARE(bar.at(2)->text(), u"&Article"_s);
    // The exact list also means that adding an entry to this menu has to be reflected here.
    QCOMPARE(captions(bar.at(1)->menu()), QStringList({u"&Undo"_s}));
    QCOMPARE(captions(ui().mSession), QStringList({u"New Pearl List"_s, u"Load Pearl List"_s, u"-"_s,
                                                      u"Save Pearl List"_s, u"Save Pearl List As"_s, u"-"_s,
                                                      u"Save Session"_s, u"Open Session"_s, u"Export List"_s, u"-"_s,
                                                      u"Settings..."_s, u"-"_s, u"End Session (Exit)"_s}));
    QCOMPARE(captions(ui().mArticle),
             QStringList({u"Add to Pearl"_s, u"Remove from Pearl"_s, u"-"_s, u"Navigate to Source"_s,
                          u"Navigate to Archived Version"_s, u"-"_s, u"Delete from all lists"_s}));
    QCOMPARE(ui().mAddPearl->objectName(), u"mAddPearl"_s);
    QCOMPARE(ui().mExportRISAs->objectName(), u"mExportRISAs"_s);
}

// Expects add, remove and delete to be greyed but still shown, while the listed navigation, file
// and exit actions can be used at once.
void tst_FormMainStartUp::articleMenuEnablingAtStart()
{
    for (QAction *item : {ui().mAddPearl, ui().mRemovePearl, ui().mDeleteArticle}) {
        // Passes the caption as the failure message; otherwise a failure inside the loop would not
        // tell which action it was.
        QVERIFY2(!item->isEnabled(), qPrintable(item->text()));
        QVERIFY(item->isVisible());
    }
    for (QAction *item : {ui().mGoToSource, ui().mGetPrePrint, ui().mNew, ui().mImportRIS,
                          ui().mExportRIS, ui().mExportRISAs, ui().mEndSession})
        QVERIFY2(item->isEnabled(), qPrintable(item->text()));
}

void tst_FormMainStartUp::fileDialogSetUp()
{
    // The lines below dereference the dialog, and a failed QVERIFY returns before they are
    // reached.
    QVERIFY(ui().Req);
    // The suffix is held without a dot, while the name filter contains the pattern "*.ris".
    QCOMPARE(ui().Req->defaultSuffix(), u"ris"_s);
    QCOMPARE(ui().Req->nameFilters().size(), 1);
    QVERIFY(ui().Req->nameFilters().constFirst().contains(u"*.ris"_s));
    QCOMPARE(ui().Req->selectedNameFilter(), ui().Req->nameFilters().constFirst());
    // Canonical paths resolve symbolic links, so two spellings of the same directory compare
    // equal.
    QCOMPARE(QDir(ui().Req->directory()).canonicalPath(), QDir::current().canonicalPath());
    QVERIFY(!ui().Req->isVisible());
}

void tst_FormMainStartUp::captionIsTheWindowTitle()
{
    // Goes through the base class, as a caller that knows just the interface would. The text set
    // there must come back from caption() and also show in the title bar.
    UserInteraction &form = *m_form;
    form.setCaption(u"Retrieving 3 of 7"_s);
    QCOMPARE(m_form->windowTitle(), u"Retrieving 3 of 7"_s);
    QCOMPARE(form.caption(), u"Retrieving 3 of 7"_s);
}

void tst_FormMainStartUp::processPendingEventsRunsQueuedWork()
{
    bool ran = false;
    // A queued call is posted as an event and does not run inside invokeMethod(), so ran stays
    // false until events are processed. That makes the next call the one being tested.
    QMetaObject::invokeMethod(m_form.get(), [&ran] { ran = true; }, Qt::QueuedConnection);
    m_form->processPendingEvents();
    QVERIFY(ran);
}

// The first four columns are what goes in and which button is pressed; the last four are what the
// box must show and return. Enum values travel as int and are converted back in messageBox(). A
// row without a title expects the application's name in the title bar.
void tst_FormMainStartUp::messageBox_data()
{
    using UI = UserInteraction;
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("press"); // QMessageBox::StandardButton, or 0 to close the box
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<int>("shownIcon");
    QTest::addColumn<int>("shownButtons");
    QTest::addColumn<int>("answer");

    QTest::newRow("no title, information, ok")
        << QString() << int(UI::Icon::Information) << int(UI::Buttons::Ok) << int(QMessageBox::Ok)
        << u"Quarlen Search"_s << int(QMessageBox::Information) << int(QMessageBox::Ok) << int(UI::Answer::Ok);
    // A title given by the caller must appear unchanged, and Icon::None must give a box without an
    // icon rather than a default one.
    QTest::newRow("own title, no icon, yes")
        << u"Start New Session"_s << int(UI::Icon::None) << int(UI::Buttons::YesNo) << int(QMessageBox::Yes)
        << u"Start New Session"_s << int(QMessageBox::NoIcon) << int(QMessageBox::Yes | QMessageBox::No)
        << int(UI::Answer::Yes);
    QTest::newRow("warning, no")
        << QString() << int(UI::Icon::Warning) << int(UI::Buttons::YesNo) << int(QMessageBox::No)
        << u"Quarlen Search"_s << int(QMessageBox::Warning) << int(QMessageBox::Yes | QMessageBox::No)
        << int(UI::Answer::No);
    QTest::newRow("error, retry")
        << QString() << int(UI::Icon::Error) << int(UI::Buttons::RetryCancel) << int(QMessageBox::Retry)
        << u"Quarlen Search"_s << int(QMessageBox::Critical) << int(QMessageBox::Retry | QMessageBox::Cancel)
        << int(UI::Answer::Retry);
    // Closing the box without a button counts as its escape button. With Retry and Cancel, Qt
    // takes Cancel.
    QTest::newRow("retry box closed means cancel")
        << QString() << int(UI::Icon::Error) << int(UI::Buttons::RetryCancel) << 0 << u"Quarlen Search"_s
        << int(QMessageBox::Critical) << int(QMessageBox::Retry | QMessageBox::Cancel) << int(UI::Answer::Cancel);
    // There is no Cancel here, but No is the one button with the "no" role, so Qt makes it the
    // escape button.
    QTest::newRow("yes/no box closed means no")
        << QString() << int(UI::Icon::None) << int(UI::Buttons::YesNo) << 0 << u"Quarlen Search"_s
        << int(QMessageBox::NoIcon) << int(QMessageBox::Yes | QMessageBox::No) << int(UI::Answer::No);
}

// showMessage() does not return until its box is closed, so the box has to be read and answered
// from inside its event loop. A timer started beforehand does this: it waits for the box, records
// what it shows, then presses the button or closes it.
void tst_FormMainStartUp::messageBox()
{
    QFETCH(QString, title);
    QFETCH(int, icon);
    QFETCH(int, buttons);
    QFETCH(int, press);
    QFETCH(QString, shownTitle);
    QFETCH(int, shownIcon);
    QFETCH(int, shownButtons);
    QFETCH(int, answer);

    QString seenTitle, seenText;
    // -1 marks "no box seen". If showMessage() returned without opening one, the comparisons below
    // would fail instead of passing by chance.
    int seenIcon = -1;
    int seenButtons = -1;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        // The timer may fire before the box is up; the cast then gives null and the next tick
        // tries again 10 ms later.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before the box is answered, so that no later tick reads or presses it a second
        // time.
        poll.stop();
        seenTitle = box->windowTitle();
        seenText = box->text();
        seenIcon = box->icon();
        seenButtons = int(box->standardButtons());
        // Title, text, icon and buttons are copied before this point because the answer ends the
        // box, which the test cannot reach afterwards.
        if (press)
            box->button(QMessageBox::StandardButton(press))->click();
        else
            box->close();
    });
    poll.start();
    const UserInteraction::Answer got = m_form->showMessage(u"Something happened"_s, title, UserInteraction::Icon(icon),
                                                            UserInteraction::Buttons(buttons));
    QCOMPARE(seenText, u"Something happened"_s);
    QCOMPARE(seenTitle, shownTitle);
    QCOMPARE(seenIcon, shownIcon);
    QCOMPARE(seenButtons, shownButtons);
    QCOMPARE(int(got), answer);
}

// With a responder set, the answer comes from the script and the call returns without a modal box,
// so no timer is needed here.
void tst_FormMainStartUp::messagesGoToResponderWhenSet()
{
    ScriptedInteraction script;
    script.scriptAnswers({UserInteraction::Answer::No});
    UiTest::desktopOf(*m_form).messages = &script;
    QCOMPARE(m_form->showMessage(u"Proceed?"_s, u"Start New Session"_s, UserInteraction::Icon::None,
                                 UserInteraction::Buttons::YesNo),
             UserInteraction::Answer::No);
    // Exactly one entry shows that the question reached the script and was asked once.
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.messages.at(0).title, u"Start New Session"_s);
}

void tst_FormMainStartUp::closingClosesOtherWindows()
{
    // It has no parent, so it is a top-level window of its own and would not disappear merely as a
    // child of the main window.
    QWidget other;
    other.show();
    // Without this check the last one could pass for a window that had never been shown.
    QVERIFY(other.isVisible());
    // close() returns false when the window refuses to close, so this also shows that a fresh
    // session does not hold up the exit.
    QVERIFY(m_form->close());
    QVERIFY(!m_form->isVisible());
    QVERIFY(!other.isVisible());
}

// Supplies main() with an application object. The moc include after it is needed because the
// Q_OBJECT class is declared in a .cpp file; without it the program would not link.
QTEST_MAIN(tst_FormMainStartUp)
#include "tst_formmainstartup.moc"
