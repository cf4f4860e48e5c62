#pragma once

#include "chain/UserInteraction.h"

#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>

class ChainListModel;
class FormNewSession;
class DetailListView;
class ListViewModel;
class MASCitationChain;
class NoticePanel;
class TextListModel;
class QAction;
class QActionGroup;
class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QUrl;
class WindowOperationGuard;

// The program's one main window. It owns the citation chain for the whole
// run, shows it in three lists side by side (articles cited by pearls, the
// pearls, articles citing pearls) above a two-tab control (the selected
// article's summary, the topic search), and carries the Session and Article
// menus. It is also the UserInteraction through which the chain asks the user.
//
// The class is spread over several files, one per area:
//   FormMain.cpp             controls, start-up, close, UserInteraction
//   FormMainLists.cpp        list rebuild, summary, clicks and pop-up in the chain lists
//   FormMainCommands.cpp     Session and Article menu commands, chain events, close question
//   FormMainFiles.cpp        loading and saving Pearl Lists through the file dialog Req
//   FormMainSearchTab.cpp    the "Search" tab's controls and the search result list
//   FormMainNewSession.cpp   how a session starts after start-up (FormNewSession)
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
    Answer showMessage(const QString &text, const QString &title, Icon icon, Buttons buttons) override;

    // For tests: messages go to `responder` instead of modal boxes (null
    // restores the boxes), and the Article menu pops up through `runner`
    // instead of QMenu::exec().
    void setMessageResponder(UserInteraction *responder) { m_messageResponder = responder; }
    using PopupRunner = std::function<void(QMenu *menu, const QPoint &globalPos)>;
    void setPopupRunner(PopupRunner runner);

    MASCitationChain &Chain() const { return *m_chain; }

    // True while an operation that lets events through runs (a pearl being
    // added, a search, a Pearl List loading). Its commands are disabled
    // meanwhile, and a close request waits for its end (WindowOperationGuard).
    bool operationRunning() const { return m_operationDepth > 0; }

    // For tests: URLs for the web browser go to `opener` instead of
    // QDesktopServices (null restores the browser).
    using UrlOpener = std::function<void(const QUrl &url)>;
    void setUrlOpener(UrlOpener opener);

    // How Req is shown, with the file name it starts from. The runner returns
    // the chosen file name, empty when the dialog was cancelled. Tests set one
    // so that no dialog blocks them (null restores the real dialog).
    enum class FileDialogMode { Open, Save };
    using FileDialogRunner =
        std::function<QString(QFileDialog &dialog, FileDialogMode mode, const QString &fileName)>;
    void setFileDialogRunner(FileDialogRunner runner) { m_fileDialogRunner = std::move(runner); }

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

    // Width in pixels of `units` of the 1024 logical units across the client area.
    int LogicalWidth(int units) const;

    // The controls, named by role. Qt's parent chain owns them.
    ChainListModel *CitedRows = nullptr;
    ChainListModel *PearlRows = nullptr;
    ChainListModel *CitingRows = nullptr;
    TextListModel *SearchResultRows = nullptr;
    DetailListView *CitedList = nullptr;
    DetailListView *PearlList = nullptr;
    DetailListView *CitingList = nullptr;
    DetailListView *SearchResult = nullptr;
    // Columns of SearchResult that the commands read (0 is "Rel").
    static constexpr int SearchTitleColumn = 4;
    static constexpr int SearchPKColumn = 6;
    static constexpr int SearchDOIColumn = 7;
    static constexpr int SearchAbstractColumn = 8;
    QLabel *CitedStatus = nullptr;
    QLabel *PearlStatus = nullptr;
    QLabel *CitingStatus = nullptr;
    // 0 missing fields, 1 topic search, 2 cited articles, 3 citing articles
    std::array<NoticePanel *, 4> MessageFrame{};
    QTabWidget *SSTab1 = nullptr;
    QFrame *SummaryFrame = nullptr;
    QPlainTextEdit *MetaData = nullptr;
    QFrame *Frame2 = nullptr;
    std::array<QLineEdit *, 2> IDNum{}; // hidden: PK and ClusterID of the article shown
    QFileDialog *Req = nullptr;         // shared by loading and saving Pearl Lists
    FormNewSession *NewSession = nullptr; // the new-session dialog, shown once at start-up

    QMenu *mSession = nullptr;
    QAction *mNew = nullptr;
    QAction *mImportRIS = nullptr;
    QAction *mExportRIS = nullptr;
    QAction *mExportRISAs = nullptr;
    QAction *mSettings = nullptr;
    QAction *mEndSession = nullptr;
    QMenu *mArticle = nullptr; // also the chain lists' pop-up menu
    QAction *mAddPearl = nullptr;
    QAction *mRemovePearl = nullptr;
    QAction *mGoToSource = nullptr;
    QAction *mGetPrePrint = nullptr;
    QAction *mDeleteArticle = nullptr;

    // The "Search" tab, on Frame2 (FormMainSearchTab.cpp).
    QLabel *Label3 = nullptr; // "Text"
    QLabel *Label4 = nullptr; // "Title"
    QLabel *Label5 = nullptr; // "Author"
    QLabel *Label6 = nullptr; // "Year(s)"
    QLabel *Label7 = nullptr; // "To"
    // 0 free text, 1 title words, 2 author, 3 first year, 4 last year
    std::array<QLineEdit *, 5> ASQField{};
    QPushButton *Search = nullptr;

    static QString WindowCaption() { return QStringLiteral("Quarlen Search v1.00"); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // FormMain.cpp
    void BuildControls();
    void BuildMenus();
    void SetUpListColumns();
    void Form_Unload();

    // FormMainLists.cpp
    void PearlList_ItemClick(int row);
    void CitedList_ItemClick(int row);
    void CitingList_ItemClick(int row);
    void ArticleItemClick(const ChainListModel &rows, int row);
    void LookUpMissingFields();
    void ChainList_MouseUp(const DetailListView *list, Qt::MouseButton button, const QPoint &globalPos);
    void PearlList_LostFocus(Qt::FocusReason reason);
    void PopupArticleMenu(const QPoint &globalPos);
    template<typename LinkedTo>
    void MarkRows(ChainListModel &rows, LinkedTo linked);

    // FormMainCommands.cpp
    void mNew_Click();
    void mImportRIS_Click();
    void mExportRIS_Click();
    void mExportRISAs_Click();
    void mEndSession_Click();
    void mAddPearl_Click();
    void mRemovePearl_Click();
    void mGoToSource_Click();
    void mGetPrePrint_Click();
    void mDeleteArticle_Click();
    void Chain_PearlAdded();
    void Chain_CitedAdded();
    void Chain_CitingAdded();
    void QueryUnload(); // the close question, before the window unloads
    void BuildSessionCommands();
    void mSettings_Click();
    void AddChainArticleAsPearl();
    void OpenArticleLink(qint32 index, qint32 mode);
    // Whether a close request may unload the window now; remembers one that
    // must wait for a running operation.
    bool ReadyToUnload();
    void SetOperationCommandsEnabled(bool enabled);
    void setChainListsEnabled(bool enabled);

    // FormMainSearchTab.cpp
    void BuildSearchTab();
    void SearchResult_ItemClick(int row);
    void SearchResult_MouseUp(Qt::MouseButton button, const QPoint &globalPos);
    void RunSearch();
    void AddSearchResultAsPearl();
    int SelectedSearchRow() const; // the selected row of SearchResult, -1 for none

    // FormMainFiles.cpp
    QString ShowReq(FileDialogMode mode);
    void SavePearlListTo(const QString &FileName);

    // FormMainNewSession.cpp
    void ShowNewSessionDialog();

    std::unique_ptr<MASCitationChain> m_chain;
    qint32 m_selectedIndex = 0;
    bool m_unsaved = false;
    qint32 m_maxCiting = 9999;
    QString m_applicationID;
    QString m_pearlListFileName;
    double m_unitWidth = 1.0; // pixels per logical unit across
    bool m_inListClick = false;

    UserInteraction *m_messageResponder = nullptr;
    PopupRunner m_popupRunner;
    UrlOpener m_urlOpener;
    FileDialogRunner m_fileDialogRunner;
    QString m_reqFileName; // the file name Req starts from next time

    // WindowOperationGuard
    friend class WindowOperationGuard;
    int m_operationDepth = 0;
    QActionGroup *m_operationCommands = nullptr; // disabled as one while an operation runs
    bool m_closeRequested = false;               // a close came while an operation ran
    enum class UnloadState { Open, Asking, Unloaded };
    UnloadState m_unloadState = UnloadState::Open;
};
