#pragma once

#include <QtGlobal>

class FormMain;

// Marks the main window busy with an operation that lets events through (a
// pearl being added, a topic search, a Pearl List loading) for as long as it
// lives. Meanwhile every command that would start another chain operation, a
// search or a file command is disabled, and a request to close the window is
// remembered instead of carried out. When the outermost guard goes, those
// commands take the enabled state their own rules last gave them, and a
// remembered close is carried out once, right after the current event has
// been handled.
//
// Guards nest; only the outermost one changes anything.
class WindowOperationGuard
{
public:
    explicit WindowOperationGuard(FormMain &window);
    ~WindowOperationGuard();
    Q_DISABLE_COPY_MOVE(WindowOperationGuard)

private:
    FormMain &m_window;
};
