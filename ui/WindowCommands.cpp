/*
 * Builds the menu bar's three menus and hands out their actions. Each item goes through
 * addCommand(), which also puts the operation commands into one action group, so
 * setOperationCommandsEnabled() can switch them with a single call. Shortcuts are given once the
 * items exist, from the desktop's own key bindings where there are some.
 */
#include "ui/WindowCommands.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

using namespace Qt::StringLiterals;

WindowCommands::WindowCommands(QMenuBar &menuBar, QObject *parent)
    : QObject(parent), m_operationCommands(new QActionGroup(this))
{
    // A new group is exclusive, which would let only one checkable action be checked at a time;
    // this group is there just for enabling and disabling.
    m_operationCommands->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    using enum Kind;

    m_session = menuBar.addMenu(u"&Session"_s);
    m_session->setObjectName(u"mSession"_s);
    m_new = addCommand(m_session, "mNew", u"New Pearl List"_s, Operation);
    m_importRIS = addCommand(m_session, "mImportRIS", u"Load Pearl List"_s, Operation);
    m_session->addSeparator();
    m_exportRIS = addCommand(m_session, "mExportRIS", u"Save Pearl List"_s, Operation);
    m_exportRISAs = addCommand(m_session, "mExportRISAs", u"Save Pearl List As"_s, Operation);
    m_session->addSeparator();
    m_settings = addCommand(m_session, "mSettings", u"Settings..."_s, Operation);
    m_session->addSeparator();
    // Plain, so it is outside the group and stays usable while an operation runs, as do the two
    // navigation commands below.
    m_endSession = addCommand(m_session, "mEndSession", u"End Session (Exit)"_s, Plain);

    m_edit = menuBar.addMenu(u"&Edit"_s);
    m_edit->setObjectName(u"editMenu"_s);
    m_undo = addCommand(m_edit, "undo", u"&Undo"_s, Operation);

    m_article = menuBar.addMenu(u"&Article"_s);
    m_article->setObjectName(u"mArticle"_s);
    m_addPearl = addCommand(m_article, "mAddPearl", u"Add to Pearl"_s, Operation);
    m_removePearl = addCommand(m_article, "mRemovePearl", u"Remove from Pearl"_s, Operation);
    m_article->addSeparator();
    m_goToSource = addCommand(m_article, "mGoToSource", u"Navigate to Source"_s, Plain);
    m_getPrePrint = addCommand(m_article, "mGetPrePrint", u"Navigate to Archived Version"_s, Plain);
    m_article->addSeparator();
    m_deleteArticle = addCommand(m_article, "mDeleteArticle", u"Delete from all lists"_s, Operation);

    // An empty fallback leaves the item without a shortcut where the desktop binds no key.
    setShortcut(m_new, QKeySequence::New, QKeySequence());
    setShortcut(m_undo, QKeySequence::Undo, QKeySequence(Qt::CTRL | Qt::Key_Z));
    setShortcut(m_importRIS, QKeySequence::Open, QKeySequence());
    setShortcut(m_exportRIS, QKeySequence::Save, QKeySequence());
    setShortcut(m_exportRISAs, QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    setShortcut(m_settings, QKeySequence::Preferences, QKeySequence(Qt::CTRL | Qt::Key_Comma));
    setShortcut(m_endSession, QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Delete acts where the article was chosen: in the widgets that get this
    // action with addToWidgets(), the chain lists. Shown in the menu all the same.
    m_deleteArticle->setShortcut(QKeySequence::Delete);
    m_deleteArticle->setShortcutContext(Qt::WidgetShortcut);
}

void WindowCommands::setShortcut(QAction *item, QKeySequence::StandardKey key, const QKeySequence &otherwise)
{
    // Some desktops bind no key to some standard keys.
    const QList<QKeySequence> bound = QKeySequence::keyBindings(key);
    // Takes all the bound keys, not just the first. Where Quit has none, for example, the fallback
    // gives it Ctrl+Q.
    if (!bound.isEmpty())
        item->setShortcuts(bound);
    else if (!otherwise.isEmpty())
        item->setShortcut(otherwise);
}

void WindowCommands::addDeleteKeyTo(QWidget *widget)
{
    // A widget shortcut fires only while a widget holding the action has the focus, so adding the
    // action is what makes the key work there.
    widget->addAction(m_deleteArticle);
}

QAction *WindowCommands::addCommand(QMenu *menu, const char *name, const QString &text, Kind kind,
                                    QAction *before)
{
    // The menu is the item's parent and deletes it; insertAction() alone would not take ownership.
    auto *item = new QAction(text, menu);
    item->setObjectName(QString::fromLatin1(name));
    menu->insertAction(before, item);
    if (kind == Kind::Operation)
        m_operationCommands->addAction(item);
    return item;
}

void WindowCommands::setOperationCommandsEnabled(bool enabled)
{
    m_operationCommands->setEnabled(enabled);
}
