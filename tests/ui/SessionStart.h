#pragma once

#include "WindowControls.h"

#include <QPushButton>

namespace UiTest {

// The window after start-up takes no input until the new-session dialog's
// "Start" is clicked; with its default option that is a cold start.
inline void startColdSession(FormMain &form)
{
    WindowControls::newSession(form)->Start->click();
}

} // namespace UiTest
