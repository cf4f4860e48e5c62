#pragma once

#include "ui/FormMain.h"
#include "ui/FormNewSession.h"

#include <QPushButton>

namespace UiTest {

// The window after start-up takes no input until the new-session dialog's
// "Start" is clicked; with its default option that is a cold start.
inline void startColdSession(FormMain &form)
{
    form.NewSession->Start->click();
}

} // namespace UiTest
