#pragma once

#include "bibliography/ExportList.h"
#include "bibliography/ListExport.h"
#include "chain/ChainSession.h"
#include "chain/UserInteraction.h"
#include "ui/ChainListModel.h"
#include "ui/Desktop.h"

#include <QMainWindow>
#include <memory>

class ChainListsPanel;
class QAction;
class DetailListView;
class FormNewSession;
class ListViewModel;
class MASCitationChain;
class NetworkPanel;
class QFileDialog;
class QScrollArea;
class QTabWidget;
class SearchTab;
class SessionRecovery;
class SummaryPane;
class WindowCommands;
class WindowOperationGuard;

// The program's one main window. It owns the citation chain for the whole
// run, shows it in three lists side by side (articles cited by pearls, the
// pearls, articles citing pearls) above a two-tab control (the selected
// article's summary, the topic search), and carries the Session and Article
// menus. It is also the UserInteraction through which the chain asks the user.
//
// The window is a front over its parts: ChainListsPanel (the lists and their
// status lines), SummaryPane and SearchTab (the two tabs), WindowCommands
// (the menus) and a Desktop (message boxes, the file dialog, pop-up menus,
// the web browser). It keeps the window state and the commands; its source
// is spread over one file per area:
//   FormMain.cpp             parts, start-up, close, UserInteraction
//   FormMainLists.cpp        list rebuild, summary, clicks and pop-up in the chain lists
//   FormMainCommands.cpp     Session and Article menu commands, chain events, close question
//   FormMainFiles.cpp        loading and saving Pearl Lists through the file dialog Req
//   FormMainSearchTab.cpp    what the "Search" tab's list and button do
//   FormMainNewSession.cpp   how a session starts after start-up (FormNewSession)
//   FormMainSession.cpp      session files, the autosave and its restore, list exports
class FormMain : public QMainWindow, public UserInteraction
{
    Q_OBJECT

public:
    explicit FormMain(QWidget *parent = nullptr);
    ~FormMain() override;

    // Start-up, called once after construction: creates the chain, sets up
    // the lists and menus, shows the window disabled and starts a session.
    void Form_Load();

    // UserInteraction
    QString caption() const override;
    void setCaption(const QString &caption) override;
    void processPendingEvents() override;
    Answer showMessage(const QString &text, const QString &title, Icon icon, Buttons buttons,
                       const QString &detailedText = QString()) override;

    // What the window reaches outside itself for; null restores the system's.
    // Not owned.
    void setDesktop(Desktop *desktop);
    Desktop &desktop() const { return *m_desktop; }

    MASCitationChain &Chain() const { return *m_chain; }

    // True while an operation that lets events through runs (a pearl being
    // added, a search, a Pearl List loading). Its commands are disabled
    // meanwhile, and a close request waits for its end (WindowOperationGuard).
    bool operationRunning() const { return m_operationDepth > 0; }

    // "Load Pearl List": asks for an RIS file and makes its records the
    // pearls of a new chain. Also the hot start of the new-session dialog.
    void ImportRIS();

    // The pearls as XML records, to the file chosen in Req as it was last set
    // up; false when the dialog was cancelled or the file could not be written.
    // No command calls it.
    bool SavePearl(const QString &FileName);

    // Window state shared by the commands.
    qint32 SelectedIndex() const { return m_selectedIndex; }
    bool Unsaved() const { return m_unsaved; }
    qint32 MaxCitingValue() const { return m_maxCiting; }
    QString ApplicationID() const { return m_applicationID; }
    QString PearlListFileName() const { return m_pearlListFileName; }

    // Window routines shared by the commands.
    void RefreshChainLists();
    void SetItemGreyed(ListViewModel &list, int row, bool greyed);
    void ShowArticleSummary(qint32 index);
    void SetItemBold(ListViewModel &list, int row, bool bold);

    // The cold start of the new-session dialog: "Add to Pearl" disabled, the
    // window enabled and shown.
    void startColdSession();
    // The hot start: the window shown and enabled, then "Load Pearl List".
    void startHotSession();

    // Width in pixels of `units` of the 1024 logical units across the client area.
    int logicalWidth(int units) const;

    static QString windowCaption() { return QStringLiteral("Quarlen Search v1.00"); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // FormMain.cpp
    void buildParts();
    void connectCommands();
    void setUpListColumns();
    // The window's size with the whole client shown.
    QSize naturalSize() const;
    // The window at its natural size where the screen's available area holds
    // it, otherwise as large as that area, with the client scrolling.
    void fitToScreen();
    // Back where the last run left the window, where that is still on a screen.
    void restoreWindowPosition();
    void Form_Unload();

    // FormMainLists.cpp
    void chainListRowClicked(ChainListKind kind, int row);
    void PearlList_ItemClick(int row);
    void CitedList_ItemClick(int row);
    void CitingList_ItemClick(int row);
    void articleItemClick(ChainListKind kind, int row);
    void lookUpMissingFields();
    void ChainList_MouseUp(ChainListKind kind, Qt::MouseButton button, const QPoint &globalPos);
    void PearlList_LostFocus(Qt::FocusReason reason);
    void popUpArticleMenu(const QPoint &globalPos);
    template<typename LinkedTo>
    void markRows(ChainListModel &rows, LinkedTo linked);
    ChainListModel &rows(ChainListKind kind) const;
    DetailListView *list(ChainListKind kind) const;

    // FormMainCommands.cpp
    void mNew_Click();
    void mImportRIS_Click();
    void mExportRIS_Click();
    void mExportRISAs_Click();
    void mEndSession_Click();
    void mAddPearl_Click();
    void mRemovePearl_Click();
    // The chain index of the first pearl, 0 for none.
    qint32 firstPearlIndex() const;
    void mGoToSource_Click();
    void mGetPrePrint_Click();
    void mDeleteArticle_Click();
    void undo_Click(); // restores the article last deleted from all lists
    void setUndoDeletes(QList<qint32> deleted);
    void Chain_PearlAdded();
    void Chain_CitedAdded();
    void Chain_CitingAdded();
    void queryUnload(); // the close question, before the window unloads
    void mSettings_Click();
    void AddChainArticleAsPearl();
    void OpenArticleLink(qint32 index, qint32 mode);
    // Whether a close request may unload the window now; remembers one that
    // must wait for a running operation.
    bool readyToUnload();
    void setOperationCommandsEnabled(bool enabled);
    void setChainListsEnabled(bool enabled);
    // Escape or a notice's Cancel: the running add or load stops at its next
    // point of letting events through.
    void cancelOperation();

    // FormMainSearchTab.cpp
    void SearchResult_ItemClick(int row);
    void SearchResult_MouseUp(Qt::MouseButton button, const QPoint &globalPos);
    void searchResultActivated(int row); // Enter: the row is added as a pearl
    void runSearch();
    void AddSearchResultAsPearl();

    // FormMainFiles.cpp
    QString showReq(Desktop::FileMode mode);
    void savePearlListTo(const QString &FileName);
    // Req starts there next time, in this run and the next ones.
    void rememberPearlListFolder(const QString &fileName);

    // FormMainNewSession.cpp
    void showNewSessionDialog();

    // FormMainSession.cpp
    enum class ExportedList { Pearls, Cited, Citing, Search };
    void buildSessionCommands();
    ChainSession currentSession() const;
    void mSaveSession_Click();
    void mOpenSession_Click();
    // Replaces the chain with the file's session; false (chain unchanged,
    // message shown) when the file cannot be opened.
    bool openSessionFile(const QString &FileName, const QString &title);
    // After every chain operation: at once, or when the running operation ends.
    void scheduleAutosave();
    void autosave();
    // After a run that did not end normally: offers its autosave; true when
    // the session was restored.
    bool offerRestore();
    ExportList exportListOf(ExportedList which) const;
    void exportList(ExportedList which, ListExport::Format format);
    void mExportMinLinked_Click();

    // FormMainNetwork.cpp
    void networkArticleClicked(qint32 chainIndex);
    void networkArticleMenuRequested(qint32 chainIndex, const QPoint &globalPos);
    void saveNetworkPicture();
    // Finds the article's row in the list that shows it and highlights it.
    bool selectListRowOf(qint32 chainIndex, ChainListKind &kind, int &row);

    std::unique_ptr<MASCitationChain> m_chain;
    qint32 m_selectedIndex = 0;
    bool m_unsaved = false;
    qint32 m_maxCiting = 9999;
    QString m_applicationID;
    QString m_pearlListFileName;
    double m_unitWidth = 1.0; // pixels per logical unit across
    bool m_inListClick = false;
    QList<qint32> m_deleted; // articles deleted from all lists, last one last; Undo takes them back

    // The parts; Qt's parent chain owns them.
    QScrollArea *m_clientArea = nullptr;
    ChainListsPanel *m_lists = nullptr;
    QTabWidget *m_ssTab1 = nullptr;
    SummaryPane *m_summary = nullptr;
    SearchTab *m_searchTab = nullptr;
    NetworkPanel *m_network = nullptr;
    QFileDialog *m_pictureReq = nullptr;     // made when a picture is first saved
    WindowCommands *m_commands = nullptr;
    QFileDialog *m_req = nullptr;            // Req, shared by loading and saving Pearl Lists
    FormNewSession *m_newSession = nullptr;  // shown once at start-up
    Desktop *m_desktop = nullptr;
    QString m_reqFileName; // the file name Req starts from next time
    QAction *m_saveSession = nullptr;
    QAction *m_openSession = nullptr;
    QFileDialog *m_sessionDialog = nullptr;
    QFileDialog *m_exportDialog = nullptr;
    // The chain lists' exports take the rows linked to at least this many
    // pearls; 0 takes every row.
    qint32 m_exportMinLinked = 0;
    QAction *m_exportMinLinkedItem = nullptr;
    QString m_sessionFileName;
    std::unique_ptr<SessionRecovery> m_recovery;
    bool m_autosavePending = false;

    // WindowOperationGuard
    friend class WindowOperationGuard;
    int m_operationDepth = 0;
    bool m_closeRequested = false; // a close came while an operation ran
    enum class UnloadState { Open, Asking, Unloaded };
    UnloadState m_unloadState = UnloadState::Open;
};
