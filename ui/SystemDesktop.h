#pragma once

#include "ui/Desktop.h"

// The desktop as it is: Qt's message boxes and file dialog, QMenu::exec()
// and QDesktopServices.
class SystemDesktop : public Desktop
{
public:
    UserInteraction::Answer showMessage(QWidget *parent, const QString &text, const QString &title,
                                        UserInteraction::Icon icon, UserInteraction::Buttons buttons,
                                        const QString &detailedText = QString()) override;
    QString chooseFile(QFileDialog &dialog, FileMode mode, const QString &fileName) override;
    void popUpMenu(QMenu &menu, const QPoint &globalPos) override;
    void openUrl(const QUrl &url) override;
    std::optional<int> askNumber(QWidget *parent, const QString &title, const QString &label, int value,
                                 int minimum, int maximum) override;

    // The one instance, for windows that were given no other desktop.
    static SystemDesktop &instance();
};
