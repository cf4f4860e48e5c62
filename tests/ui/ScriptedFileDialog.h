#pragma once

#include "ui/FormMain.h"

#include <QFileDialog>
#include <QList>
#include <QQueue>
#include <QString>

namespace UiTest {

// Stands in for the window's file dialog Req: records how it was shown and
// answers from a script, so that no dialog blocks a test. An empty answer,
// or none left, is a cancelled dialog.
class ScriptedFileDialog
{
public:
    struct Shown
    {
        QString title;
        FormMain::FileDialogMode mode;
        QString fileName; // the name the dialog started from
    };

    explicit ScriptedFileDialog(FormMain &form)
    {
        form.setFileDialogRunner([this](QFileDialog &dialog, FormMain::FileDialogMode mode, const QString &name) {
            shown.append({dialog.windowTitle(), mode, name});
            return answers.isEmpty() ? QString() : answers.dequeue();
        });
    }

    QQueue<QString> answers;
    QList<Shown> shown;
};

} // namespace UiTest
