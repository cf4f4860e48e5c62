#pragma once

#include <QKeySequence>
#include <QObject>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QWidget;

// The main window's menus and their items: Session (the Pearl List files,
// the settings, the end of the session) and Article (the commands on the
// selected article, also the chain lists' pop-up menu). Items are QActions
// named as the menus' tables name them; the window connects them to its
// commands.
//
// Commands that start a chain operation, a search or a file command are
// "operation commands": they are disabled as one while an operation runs,
// without touching the enabled state their own rules give them.
class WindowCommands : public QObject
{
    Q_OBJECT

public:
    explicit WindowCommands(QMenuBar &menuBar, QObject *parent = nullptr);

    QMenu *mSession() const { return m_session; }
    QMenu *mArticle() const { return m_article; }
    QMenu *editMenu() const { return m_edit; }

    QAction *mNew() const { return m_new; }
    QAction *mImportRIS() const { return m_importRIS; }
    QAction *mExportRIS() const { return m_exportRIS; }
    QAction *mExportRISAs() const { return m_exportRISAs; }
    QAction *mSettings() const { return m_settings; }
    QAction *mEndSession() const { return m_endSession; }
    QAction *mAddPearl() const { return m_addPearl; }
    QAction *mRemovePearl() const { return m_removePearl; }
    QAction *mGoToSource() const { return m_goToSource; }
    QAction *mGetPrePrint() const { return m_getPrePrint; }
    QAction *mDeleteArticle() const { return m_deleteArticle; }
    QAction *undo() const { return m_undo; }

    // A new item named `name` in `menu`, before `before` (at the end when
    // null). An operation command is disabled while an operation runs.
    enum class Kind { Plain, Operation };
    QAction *addCommand(QMenu *menu, const char *name, const QString &text, Kind kind, QAction *before = nullptr);

    // While an operation runs, every operation command is disabled.
    void setOperationCommandsEnabled(bool enabled);

    // The Delete key deletes the chosen article while `widget` has the focus.
    void addDeleteKeyTo(QWidget *widget);

private:
    // The desktop's standard key, or `otherwise` where it binds none.
    static void setShortcut(QAction *item, QKeySequence::StandardKey key, const QKeySequence &otherwise);

    QMenu *m_session = nullptr;
    QMenu *m_article = nullptr;
    QMenu *m_edit = nullptr;
    QAction *m_new = nullptr;
    QAction *m_importRIS = nullptr;
    QAction *m_exportRIS = nullptr;
    QAction *m_exportRISAs = nullptr;
    QAction *m_settings = nullptr;
    QAction *m_endSession = nullptr;
    QAction *m_addPearl = nullptr;
    QAction *m_removePearl = nullptr;
    QAction *m_goToSource = nullptr;
    QAction *m_getPrePrint = nullptr;
    QAction *m_deleteArticle = nullptr;
    QAction *m_undo = nullptr;
    // Qt keeps an action's last explicit setEnabled() and shows it again once
    // its group is enabled, which is what an operation's end needs.
    QActionGroup *m_operationCommands = nullptr;
};
