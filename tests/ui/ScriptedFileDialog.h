#pragma once

#include "TestDesktop.h"

#include <QFileDialog>
#include <QList>
#include <QPointer>
#include <QQueue>
#include <QString>

namespace UiTest {

// Stands in for the window's file dialog Req: records how it was shown and
// answers from a script, so that no dialog blocks a test. An empty answer,
// or none left, is a cancelled dialog; so is every dialog after this
// object has gone.
class ScriptedFileDialog
{
public:
    struct Shown
    {
        QString title;
        Desktop::FileMode mode;
        QString fileName; // the name the dialog started from
    };

    explicit ScriptedFileDialog(FormMain &form) : m_desktop(&desktopOf(form))
    {
        m_desktop->fileChooser = [this](QFileDialog &dialog, Desktop::FileMode mode, const QString &name) {
            shown.append({dialog.windowTitle(), mode, name});
            return answers.isEmpty() ? QString() : answers.dequeue();
        };
    }
    ~ScriptedFileDialog()
    {
        if (m_desktop)
            m_desktop->fileChooser = [](QFileDialog &, Desktop::FileMode, const QString &) { return QString(); };
    }
    Q_DISABLE_COPY_MOVE(ScriptedFileDialog)

    QQueue<QString> answers;
    QList<Shown> shown;

private:
    QPointer<TestDesktop> m_desktop; // goes with its window
};

} // namespace UiTest
