#include "ui/FormMain.h"

#include "chain/MASCitationChain.h"
#include "service/ServiceSettings.h"
#include "ui/ChainListsPanel.h"
#include "ui/ControlLook.h"
#include "ui/DetailListView.h"
#include "ui/SearchTab.h"
#include "ui/SessionRecovery.h"
#include "ui/SummaryPane.h"
#include "ui/SystemDesktop.h"
#include "ui/WindowCommands.h"
#include "ui/WindowSettings.h"
#include "ui/network/NetworkPanel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QScrollArea>
#include <QWindow>
#include <QTabBar>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace {

// The client area below the menu bar, in pixels; the logical scale of the
// column widths divides its width into 1024 units.
constexpr int kClientWidth = 1280;
constexpr int kClientHeight = 729;
constexpr int kLogicalUnitsAcross = 1024;

} // namespace

FormMain::FormMain(QWidget *parent) : QMainWindow(parent), m_desktop(&SystemDesktop::instance())
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(ControlLook::namedFont("MS Sans Serif", 9.75));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(192, 192, 192));
    colours.setColor(QPalette::WindowText, Qt::black);
    colours.setColor(QPalette::Text, Qt::black);
    setPalette(colours);

    buildParts();
    connectCommands();
    setFixedSize(naturalSize());
}

FormMain::~FormMain()
{
    // QWidget's destructor hides the lists, which takes their focus; by then
    // this window's handlers must no longer be called.
    disconnect(m_lists, nullptr, this, nullptr);
    disconnect(m_searchTab->resultList(), nullptr, this, nullptr);
}

void FormMain::buildParts()
{
    // The client keeps its size and layout on every screen; where the screen
    // cannot hold the window, the window is smaller and the client scrolls.
    auto *client = new QWidget;
    client->setObjectName(u"ClientArea"_s);
    client->setFixedSize(kClientWidth, kClientHeight);
    m_clientArea = new QScrollArea(this);
    m_clientArea->setObjectName(u"ClientScrollArea"_s);
    m_clientArea->setFrameShape(QFrame::NoFrame);
    m_clientArea->setWidgetResizable(false);
    m_clientArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_clientArea->setFocusPolicy(Qt::NoFocus);
    m_clientArea->setWidget(client);
    setCentralWidget(m_clientArea);

    m_lists = new ChainListsPanel(client);
    m_lists->move(0, 0);

    m_ssTab1 = new QTabWidget(client);
    m_ssTab1->setObjectName(u"SSTab1"_s);
    m_ssTab1->setGeometry(112, 360, 1049, 361);
    m_ssTab1->tabBar()->setFont(ControlLook::namedFont("Arial", 12));
    m_summary = new SummaryPane;
    m_searchTab = new SearchTab;
    m_ssTab1->addTab(m_summary, u"Article Summary"_s);
    m_ssTab1->addTab(m_searchTab, u"Search"_s);
    m_network = new NetworkPanel;
    m_ssTab1->addTab(m_network, u"Network"_s);
    m_ssTab1->setCurrentIndex(1);

    m_commands = new WindowCommands(*menuBar(), this);
    for (const ChainListKind kind : {ChainListKind::Cited, ChainListKind::Pearl, ChainListKind::Citing})
        m_commands->addDeleteKeyTo(m_lists->list(kind));
    // The tab order follows the layout: the lists left to right, then the tabs.
    setTabOrder(m_lists->list(ChainListKind::Citing), m_ssTab1);

    m_req = new QFileDialog(this);
    m_req->setObjectName(u"Req"_s);

    buildSessionCommands();
}

void FormMain::connectCommands()
{
    connect(m_lists, &ChainListsPanel::rowClicked, this, &FormMain::chainListRowClicked);
    connect(m_lists, &ChainListsPanel::mouseButtonReleased, this, &FormMain::ChainList_MouseUp);
    connect(m_lists, &ChainListsPanel::pearlListLostFocus, this, &FormMain::PearlList_LostFocus);
    connect(m_lists, &ChainListsPanel::cancelRequested, this, &FormMain::cancelOperation);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &FormMain::cancelOperation);
    connect(m_searchTab, &SearchTab::searchRequested, this, &FormMain::runSearch);
    connect(m_searchTab->resultList(), &DetailListView::rowClicked, this, &FormMain::SearchResult_ItemClick);
    connect(m_searchTab->resultList(), &DetailListView::mouseButtonReleased, this, &FormMain::SearchResult_MouseUp);
    connect(m_searchTab->resultList(), &DetailListView::rowActivated, this, &FormMain::searchResultActivated);
    connect(m_network, &NetworkPanel::articleClicked, this, &FormMain::networkArticleClicked);
    connect(m_network, &NetworkPanel::articleMenuRequested, this, &FormMain::networkArticleMenuRequested);
    connect(m_network, &NetworkPanel::exportRequested, this, &FormMain::saveNetworkPicture);

    const WindowCommands &c = *m_commands;
    connect(c.mNew(), &QAction::triggered, this, &FormMain::mNew_Click);
    connect(c.mImportRIS(), &QAction::triggered, this, &FormMain::mImportRIS_Click);
    connect(c.mExportRIS(), &QAction::triggered, this, &FormMain::mExportRIS_Click);
    connect(c.mExportRISAs(), &QAction::triggered, this, &FormMain::mExportRISAs_Click);
    connect(c.mSettings(), &QAction::triggered, this, &FormMain::mSettings_Click);
    connect(c.mEndSession(), &QAction::triggered, this, &FormMain::mEndSession_Click);
    connect(c.mAddPearl(), &QAction::triggered, this, &FormMain::mAddPearl_Click);
    connect(c.mRemovePearl(), &QAction::triggered, this, &FormMain::mRemovePearl_Click);
    connect(c.mGoToSource(), &QAction::triggered, this, &FormMain::mGoToSource_Click);
    connect(c.mGetPrePrint(), &QAction::triggered, this, &FormMain::mGetPrePrint_Click);
    connect(c.mDeleteArticle(), &QAction::triggered, this, &FormMain::mDeleteArticle_Click);
    connect(c.undo(), &QAction::triggered, this, &FormMain::undo_Click);
}

void FormMain::Form_Load()
{
    // 1. The chain, for the whole run.
    m_chain = std::make_unique<MASCitationChain>();
    connect(m_chain.get(), &MASCitationChain::PearlAdded, this, &FormMain::Chain_PearlAdded);
    connect(m_chain.get(), &MASCitationChain::CitedAdded, this, &FormMain::Chain_CitedAdded);
    connect(m_chain.get(), &MASCitationChain::CitingAdded, this, &FormMain::Chain_CitingAdded);
    // A new chain, by a new Pearl List or a load, has nothing to undo.
    connect(m_chain.get(), &MASCitationChain::cleared, this, [this] { setUndoDeletes({}); });
    m_network->setChain(m_chain.get());

    // 2.
    m_applicationID = ServiceSettings::applicationID();

    // 3. Column widths of the chain lists are in 1024ths of the client width.
    m_unitWidth = double(m_clientArea->widget()->width()) / kLogicalUnitsAcross;

    // 4.
    setCaption(windowCaption());

    // 5.
    m_req->setDefaultSuffix(u"ris"_s);
    m_req->setNameFilters({u"ris (*.ris)"_s});
    m_req->selectNameFilter(m_req->nameFilters().constFirst());
    const QString rememberedFolder = WindowSettings::pearlListFolder();
    m_req->setDirectory(rememberedFolder.isEmpty() ? QDir::currentPath() : rememberedFolder);

    // 6.
    setUpListColumns();

    // 7. Enabled once a topic search has results.
    m_searchTab->resultList()->setEnabled(false);

    // 8.
    m_maxCiting = 9999;

    // 9.
    m_commands->mAddPearl()->setEnabled(false);
    m_commands->mRemovePearl()->setEnabled(false);
    m_commands->mDeleteArticle()->setEnabled(false);
    setUndoDeletes({});

    // 10. Visible, but taking no input until a session starts. The frame's
    // size is known for certain once the window is shown.
    fitToScreen();
    restoreWindowPosition();
    show();
    fitToScreen();
    setEnabled(false);

    // 11. After a run that did not end normally its last session is
    // offered first; restored, it needs no new-session dialog.
    m_recovery = std::make_unique<SessionRecovery>();
    if (!offerRestore())
        showNewSessionDialog();
}

void FormMain::setUpListColumns()
{
    QList<int> widths;
    for (const int units : {24, 32, 64, 32, 128, 128, 64, 24})
        widths.append(logicalWidth(units));
    m_lists->setUpColumns(widths);
    m_searchTab->setUpColumns();
}

QSize FormMain::naturalSize() const
{
    const QSize client = m_clientArea->widget()->size();
    return {client.width(), client.height() + menuBar()->sizeHint().height()};
}

void FormMain::fitToScreen()
{
    const QScreen *shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shownOn)
        return;
    const QRect available = shownOn->availableGeometry();
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize room = available.size().shrunkBy(frame);
    const QSize natural = naturalSize();
    const QSize size = natural.boundedTo(room);
    setFixedSize(size);
    if (size != natural)
        move(available.topLeft());
}

void FormMain::restoreWindowPosition()
{
    const std::optional<QPoint> remembered = WindowSettings::windowPosition();
    if (!remembered)
        return;
    const QRect place(*remembered, frameGeometry().size());
    for (const QScreen *shown : QGuiApplication::screens()) {
        if (shown->availableGeometry().contains(place)) {
            move(*remembered);
            return;
        }
    }
}

int FormMain::logicalWidth(int units) const
{
    return qRound(units * m_unitWidth);
}

void FormMain::setDesktop(Desktop *desktop)
{
    m_desktop = desktop ? desktop : &SystemDesktop::instance();
}

void FormMain::closeEvent(QCloseEvent *event)
{
    if (!readyToUnload()) {
        event->ignore();
        return;
    }
    event->accept();
    Form_Unload();
}

void FormMain::Form_Unload()
{
    // The run ends normally: no session to offer back at the next start.
    if (m_recovery)
        m_recovery->endNormally();
    // Nothing of the session is saved here, only where the window was; every
    // other window goes and the program ends.
    WindowSettings::setWindowPosition(pos());
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window != this && window->isVisible())
            window->close();
    }
    QCoreApplication::exit(0);
}

QString FormMain::caption() const
{
    return windowTitle();
}

void FormMain::setCaption(const QString &caption)
{
    setWindowTitle(caption);
}

void FormMain::processPendingEvents()
{
    QCoreApplication::processEvents();
}

UserInteraction::Answer FormMain::showMessage(const QString &text, const QString &title, Icon icon,
                                              Buttons buttons, const QString &detailedText)
{
    return m_desktop->showMessage(this, text, title, icon, buttons, detailedText);
}
