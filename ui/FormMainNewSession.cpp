// How a session starts once the window is loaded: the new-session dialog
// asks for a cold or a hot start and enables the window.

#include "ui/FormMain.h"

#include "ui/FormNewSession.h"

void FormMain::ShowNewSessionDialog()
{
    // Owned by the window, so it stays above it and goes with it.
    NewSession = new FormNewSession(*this);
    NewSession->Form_Load();
}
