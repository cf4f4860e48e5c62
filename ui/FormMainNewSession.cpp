// How a session starts once the window is loaded.

#include "ui/FormMain.h"

#include <QAction>

void FormMain::ShowNewSessionDialog()
{
    // Stand-in for the new-session dialog until it exists: a cold start at
    // once, as its "Start" button would make it.
    mAddPearl->setEnabled(false);
    setEnabled(true);
}
