#pragma once

// The desktop of a window under test: each of its four parts can be
// replaced by a test's own; a part not replaced is the system's.

#include "ui/FormMain.h"
#include "ui/SystemDesktop.h"

#include <QObject>
#include <functional>

namespace UiTest {

class TestDesktop : public QObject, public SystemDesktop
{
public:
    // Messages go here when set.
    UserInteraction *messages = nullptr;
    std::function<QString(QFileDialog &dialog, FileMode mode, const QString &fileName)> fileChooser;
    std::function<void(QMenu *menu, const QPoint &globalPos)> popUp;
    std::function<void(const QUrl &url)> urlOpener;
    std::function<std::optional<int>(const QString &label, int value)> numberAsker;

    UserInteraction::Answer showMessage(QWidget *parent, const QString &text, const QString &title,
                                        UserInteraction::Icon icon, UserInteraction::Buttons buttons,
                                        const QString &detailedText = QString()) override
    {
        if (messages)
            return messages->showMessage(text, title, icon, buttons, detailedText);
        return SystemDesktop::showMessage(parent, text, title, icon, buttons, detailedText);
    }
    QString chooseFile(QFileDialog &dialog, FileMode mode, const QString &fileName) override
    {
        return fileChooser ? fileChooser(dialog, mode, fileName) : SystemDesktop::chooseFile(dialog, mode, fileName);
    }
    void popUpMenu(QMenu &menu, const QPoint &globalPos) override
    {
        if (popUp)
            popUp(&menu, globalPos);
        else
            SystemDesktop::popUpMenu(menu, globalPos);
    }
    std::optional<int> askNumber(QWidget *parent, const QString &title, const QString &label, int value,
                                 int minimum, int maximum) override
    {
        if (numberAsker)
            return numberAsker(label, value);
        return SystemDesktop::askNumber(parent, title, label, value, minimum, maximum);
    }
    void openUrl(const QUrl &url) override
    {
        if (urlOpener)
            urlOpener(url);
        else
            SystemDesktop::openUrl(url);
    }
};

// The window's test desktop, put in on first use and kept with the window.
inline TestDesktop &desktopOf(FormMain &form)
{
    auto *desktop = dynamic_cast<TestDesktop *>(
        form.findChild<QObject *>(QStringLiteral("TestDesktop"), Qt::FindDirectChildrenOnly));
    if (!desktop) {
        desktop = new TestDesktop;
        desktop->setObjectName(QStringLiteral("TestDesktop"));
        desktop->setParent(&form);
        form.setDesktop(desktop);
    }
    return *desktop;
}

} // namespace UiTest
