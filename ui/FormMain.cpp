#include "ui/FormMain.h"

#include "chain/MASCitationChain.h"
#include "service/ServiceSettings.h"
#include "ui/ChainListModel.h"
#include "ui/ControlLook.h"
#include "ui/DetailListView.h"
#include "ui/ListSortProxy.h"
#include "ui/NoticePanel.h"
#include "ui/TextListModel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The client area below the menu bar, in pixels; the logical scale of the
// column widths divides its width into 1024 units.
constexpr int ClientWidth = 1280;
constexpr int ClientHeight = 729;
constexpr int LogicalUnitsAcross = 1024;

const QColor WindowBackground(192, 192, 192);
const QColor LightOrange(255, 224, 192);
const QColor Orange(255, 192, 128);

using ControlLook::namedFont;
using ControlLook::setBackground;

DetailListView *makeChainList(ListViewModel *rows, const char *name, const QRect &place, const QColor &background,
                              QWidget *parent)
{
    auto *list = new DetailListView(rows, parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setGeometry(place);
    list->setFont(namedFont("Arial Narrow", 8.25));
    setBackground(list, QPalette::Base, background);
    return list;
}

QLabel *makeStatusLine(const char *name, const QRect &place, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    label->setFont(namedFont("Arial", 8.25));
    return label;
}

NoticePanel *makeNotice(const char *text, const char *labelName, const QRect &place, QWidget *parent)
{
    auto *panel = new NoticePanel(QString::fromLatin1(text), QString::fromLatin1(labelName), parent);
    panel->setGeometry(place);
    return panel;
}

QMessageBox::Icon boxIcon(UserInteraction::Icon icon)
{
    switch (icon) {
    case UserInteraction::Icon::Information:
        return QMessageBox::Information;
    case UserInteraction::Icon::Warning:
        return QMessageBox::Warning;
    case UserInteraction::Icon::Error:
        return QMessageBox::Critical;
    case UserInteraction::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

FormMain::FormMain(QWidget *parent) : QMainWindow(parent)
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(namedFont("MS Sans Serif", 9.75));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, WindowBackground);
    colours.setColor(QPalette::WindowText, Qt::black);
    colours.setColor(QPalette::Text, Qt::black);
    setPalette(colours);

    m_popupRunner = [](QMenu *menu, const QPoint &globalPos) { menu->exec(globalPos); };

    BuildControls();
    BuildMenus();
    BuildSessionCommands();
    BuildSearchTab();
    setFixedSize(sizeHint());
}

FormMain::~FormMain()
{
    // QWidget's destructor hides the lists, which takes their focus; by then
    // this window's handlers must no longer be called.
    for (DetailListView *list : {CitedList, PearlList, CitingList, SearchResult})
        disconnect(list, nullptr, this, nullptr);
}

void FormMain::BuildControls()
{
    auto *client = new QWidget(this);
    client->setFixedSize(ClientWidth, ClientHeight);
    setCentralWidget(client);

    CitedRows = new ChainListModel(ChainListKind::Cited, this);
    PearlRows = new ChainListModel(ChainListKind::Pearl, this);
    CitingRows = new ChainListModel(ChainListKind::Citing, this);
    SearchResultRows = new TextListModel(this);

    CitedList = makeChainList(CitedRows, "CitedList", {8, 8, 409, 321}, LightOrange, client);
    PearlList = makeChainList(PearlRows, "PearlList", {432, 8, 417, 321}, Orange, client);
    CitingList = makeChainList(CitingRows, "CitingList", {864, 8, 409, 321}, LightOrange, client);

    CitedStatus = makeStatusLine("CitedStatus", {16, 331, 385, 17}, client);
    PearlStatus = makeStatusLine("PearlStatus", {440, 331, 393, 17}, client);
    CitingStatus = makeStatusLine("CitingStatus", {864, 331, 393, 17}, client);

    MessageFrame[2] = makeNotice("Retrieving cited articles...", "CitedListMessage", {64, 80, 297, 49}, client);
    MessageFrame[3] = makeNotice("Retrieving citing articles...", "CitingListMessage", {920, 80, 297, 49}, client);

    SSTab1 = new QTabWidget(client);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    SSTab1->setGeometry(112, 360, 1049, 361);
    SSTab1->tabBar()->setFont(namedFont("Arial", 12));

    auto *summaryPage = new QWidget;
    SummaryFrame = new QFrame(summaryPage);
    SummaryFrame->setObjectName(QStringLiteral("SummaryFrame"));
    SummaryFrame->setFrameShape(QFrame::NoFrame);
    setBackground(SummaryFrame, QPalette::Window, WindowBackground);
    auto *summaryPageLayout = new QVBoxLayout(summaryPage);
    summaryPageLayout->setContentsMargins(4, 4, 4, 4);
    summaryPageLayout->addWidget(SummaryFrame);

    MetaData = new QPlainTextEdit(SummaryFrame);
    MetaData->setObjectName(QStringLiteral("MetaData"));
    MetaData->setReadOnly(true);
    MetaData->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    MetaData->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MetaData->setFont(namedFont("Courier New", 9.75));
    setBackground(MetaData, QPalette::Base, LightOrange);
    auto *summaryLayout = new QVBoxLayout(SummaryFrame);
    summaryLayout->setContentsMargins(8, 8, 8, 8);
    summaryLayout->addWidget(MetaData);
    MessageFrame[0] = makeNotice("Searching for missing fields...", "Label8", {376, 144, 297, 49}, SummaryFrame);

    auto *searchPage = new QWidget;
    Frame2 = new QFrame(searchPage);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setFrameShape(QFrame::NoFrame);
    setBackground(Frame2, QPalette::Window, WindowBackground);
    auto *searchPageLayout = new QVBoxLayout(searchPage);
    searchPageLayout->setContentsMargins(4, 4, 4, 4);
    searchPageLayout->addWidget(Frame2);

    SearchResult = new DetailListView(SearchResultRows, Frame2);
    SearchResult->setObjectName(QStringLiteral("SearchResult"));
    SearchResult->setGeometry(288, 8, 713, 313);
    MessageFrame[1] = makeNotice("Searching for matching records...", "Label9", {472, 80, 353, 49}, Frame2);

    SSTab1->addTab(summaryPage, QStringLiteral("Article Summary"));
    SSTab1->addTab(searchPage, QStringLiteral("Search"));
    SSTab1->setCurrentIndex(1);

    for (int i = 0; i < 2; ++i) {
        IDNum[i] = new QLineEdit(client);
        IDNum[i]->setObjectName(QStringLiteral("IDNum%1").arg(i));
        IDNum[i]->setEnabled(false);
        IDNum[i]->hide();
    }

    for (NoticePanel *panel : MessageFrame)
        panel->raise();

    connect(PearlList, &DetailListView::rowClicked, this, &FormMain::PearlList_ItemClick);
    connect(CitedList, &DetailListView::rowClicked, this, &FormMain::CitedList_ItemClick);
    connect(CitingList, &DetailListView::rowClicked, this, &FormMain::CitingList_ItemClick);
    for (DetailListView *list : {CitedList, PearlList, CitingList}) {
        connect(list, &DetailListView::mouseButtonReleased, this,
                [this, list](Qt::MouseButton button, const QPoint &globalPos) {
                    ChainList_MouseUp(list, button, globalPos);
                });
    }
    connect(PearlList, &DetailListView::focusLost, this, &FormMain::PearlList_LostFocus);
    connect(SearchResult, &DetailListView::rowClicked, this, &FormMain::SearchResult_ItemClick);
    connect(SearchResult, &DetailListView::mouseButtonReleased, this, &FormMain::SearchResult_MouseUp);
}

void FormMain::BuildMenus()
{
    auto addItem = [this](QMenu *menu, const char *name, const char *text, void (FormMain::*command)()) {
        QAction *item = menu->addAction(QString::fromLatin1(text));
        item->setObjectName(QString::fromLatin1(name));
        connect(item, &QAction::triggered, this, command);
        return item;
    };

    mSession = menuBar()->addMenu(QStringLiteral("&Session"));
    mSession->setObjectName(QStringLiteral("mSession"));
    mNew = addItem(mSession, "mNew", "New Pearl List", &FormMain::mNew_Click);
    mImportRIS = addItem(mSession, "mImportRIS", "Load Pearl List", &FormMain::mImportRIS_Click);
    mSession->addSeparator();
    mExportRIS = addItem(mSession, "mExportRIS", "Save Pearl List", &FormMain::mExportRIS_Click);
    mExportRISAs = addItem(mSession, "mExportRISAs", "Save Pearl List As", &FormMain::mExportRISAs_Click);
    mSession->addSeparator();
    mEndSession = addItem(mSession, "mEndSession", "End Session (Exit)", &FormMain::mEndSession_Click);

    mArticle = menuBar()->addMenu(QStringLiteral("&Article"));
    mArticle->setObjectName(QStringLiteral("mArticle"));
    mAddPearl = addItem(mArticle, "mAddPearl", "Add to Pearl", &FormMain::mAddPearl_Click);
    mRemovePearl = addItem(mArticle, "mRemovePearl", "Remove from Pearl", &FormMain::mRemovePearl_Click);
    mArticle->addSeparator();
    mGoToSource = addItem(mArticle, "mGoToSource", "Navigate to Source", &FormMain::mGoToSource_Click);
    mGetPrePrint = addItem(mArticle, "mGetPrePrint", "Navigate to Archived Version", &FormMain::mGetPrePrint_Click);
    mArticle->addSeparator();
    mDeleteArticle = addItem(mArticle, "mDeleteArticle", "Delete from all lists", &FormMain::mDeleteArticle_Click);
}

void FormMain::Form_Load()
{
    // 1. The chain, for the whole run.
    m_chain = std::make_unique<MASCitationChain>();
    connect(m_chain.get(), &MASCitationChain::PearlAdded, this, &FormMain::Chain_PearlAdded);
    connect(m_chain.get(), &MASCitationChain::CitedAdded, this, &FormMain::Chain_CitedAdded);
    connect(m_chain.get(), &MASCitationChain::CitingAdded, this, &FormMain::Chain_CitingAdded);

    // 2.
    m_applicationID = ServiceSettings::applicationID();

    // 3. Column widths of the chain lists are in 1024ths of the client width.
    m_unitWidth = double(centralWidget()->width()) / LogicalUnitsAcross;

    // 4.
    setCaption(WindowCaption());

    // 5.
    Req = new QFileDialog(this);
    Req->setObjectName(QStringLiteral("Req"));
    Req->setDefaultSuffix(QStringLiteral("ris"));
    Req->setNameFilters({QStringLiteral("ris (*.ris)")});
    Req->selectNameFilter(Req->nameFilters().constFirst());
    Req->setDirectory(QDir::currentPath());

    // 6.
    SetUpListColumns();

    // 7. Enabled once a topic search has results.
    SearchResult->setEnabled(false);

    // 8.
    m_maxCiting = 9999;

    // 9.
    mAddPearl->setEnabled(false);
    mRemovePearl->setEnabled(false);
    mDeleteArticle->setEnabled(false);

    // 10. Visible, but taking no input until a session starts.
    show();
    setEnabled(false);

    // 11.
    ShowNewSessionDialog();
}

void FormMain::SetUpListColumns()
{
    const QList<int> chainWidths = {LogicalWidth(24),  LogicalWidth(32),  LogicalWidth(64), LogicalWidth(32),
                                    LogicalWidth(128), LogicalWidth(128), LogicalWidth(64), LogicalWidth(24)};
    CitedList->setColumns(ChainListModel::columnTitles(ChainListKind::Cited), chainWidths);
    PearlList->setColumns(ChainListModel::columnTitles(ChainListKind::Pearl), chainWidths);
    CitingList->setColumns(ChainListModel::columnTitles(ChainListKind::Citing), chainWidths);

    // The search list sits outside the window's scaling: its widths are points.
    const double pixelsPerPoint = SearchResult->logicalDpiX() / 72.0;
    QList<int> searchWidths;
    for (const int points : {25, 25, 50, 25, 150, 150, 25, 25, 150})
        searchWidths.append(qRound(points * pixelsPerPoint));
    SearchResult->setColumns({QStringLiteral("Rel"), QStringLiteral("Cited"), QStringLiteral("Author"),
                              QStringLiteral("Year"), QStringLiteral("Title"), QStringLiteral("Source"),
                              QStringLiteral("PK"), QStringLiteral("DOI"), QStringLiteral("Abstract")},
                             searchWidths);
}

int FormMain::LogicalWidth(int units) const
{
    return qRound(units * m_unitWidth);
}

void FormMain::closeEvent(QCloseEvent *event)
{
    if (!ReadyToUnload()) {
        event->ignore();
        return;
    }
    event->accept();
    Form_Unload();
}

void FormMain::Form_Unload()
{
    // Nothing is saved here; every other window goes and the program ends.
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
                                              Buttons buttons)
{
    if (m_messageResponder)
        return m_messageResponder->showMessage(text, title, icon, buttons);

    QMessageBox box(boxIcon(icon), title.isEmpty() ? applicationTitle() : title, text, QMessageBox::NoButton,
                    this);
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case Buttons::RetryCancel:
        box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        break;
    }
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Retry:
        return Answer::Retry;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    default:
        break;
    }
    // Closed without a button: the box's way of saying no.
    switch (buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::YesNo:
        return Answer::No;
    case Buttons::RetryCancel:
        break;
    }
    return Answer::Cancel;
}

void FormMain::setPopupRunner(PopupRunner runner)
{
    m_popupRunner = runner ? std::move(runner) : [](QMenu *menu, const QPoint &globalPos) { menu->exec(globalPos); };
}
