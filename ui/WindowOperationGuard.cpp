/*
 * Counts the living guards in the window's m_operationDepth: the step from 0 to 1 disables the
 * commands, the step back to 0 enables them and carries out a remembered close.
 */
#include "ui/WindowOperationGuard.h"

#include "ui/FormMain.h"

#include <QMetaObject>
#include <utility>

WindowOperationGuard::WindowOperationGuard(FormMain &window) : m_window(window)
{
    if (m_window.m_operationDepth++ == 0)
        m_window.setOperationCommandsEnabled(false);
}

WindowOperationGuard::~WindowOperationGuard()
{
    if (--m_window.m_operationDepth > 0)
        return;
    m_window.setOperationCommandsEnabled(true);
    // Queued, so that the command that ran the operation finishes first.
    if (std::exchange(m_window.m_closeRequested, false))
        QMetaObject::invokeMethod(&m_window, [window = &m_window] { window->close(); }, Qt::QueuedConnection);
}
