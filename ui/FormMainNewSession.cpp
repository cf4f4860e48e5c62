// How a session starts once the window is loaded: the new-session dialog
// asks for a cold or a hot start and enables the window.

#include "ui/FormMain.h"

#include "ui/FormNewSession.h"
#include "ui/SearchTab.h"
#include "ui/WindowCommands.h"

#include <QAction>

void FormMain::showNewSessionDialog()
{
    // Owned by the window, so it stays above it and goes with it.
    m_newSession = new FormNewSession(*this);
    m_newSession->Form_Load();
}

void FormMain::startColdSession()
{
    m_commands->mAddPearl()->setEnabled(false);
    setEnabled(true);
    show();
    // Typing goes to the topic search at once.
    activateWindow();
    m_searchTab->focusTextField();
}

void FormMain::startHotSession()
{
    show();
    setEnabled(true);
    ImportRIS();
}
