#pragma once

#include "chain/UserInteraction.h"

#include <optional>

class QFileDialog;
class QMenu;
class QPoint;
class QString;
class QUrl;
class QWidget;

// Everything the main window reaches outside itself for: modal message
// boxes, the file dialog, pop-up menus and the web browser. The window holds
// one; the program uses SystemDesktop, tests put in one that answers from a
// script, so that nothing blocks them and what the window asked is seen.
class Desktop
{
public:
    enum class FileMode { Open, Save };

    virtual ~Desktop() = default;

    // A modal message box over `parent`; an empty title means the
    // application's title. Closing the box without a button answers as its
    // "no" button does.
    virtual UserInteraction::Answer showMessage(QWidget *parent, const QString &text, const QString &title,
                                                UserInteraction::Icon icon, UserInteraction::Buttons buttons,
                                                const QString &detailedText = QString()) = 0;

    // Shows the file dialog, starting from `fileName`; the chosen file, empty
    // when the dialog was cancelled.
    virtual QString chooseFile(QFileDialog &dialog, FileMode mode, const QString &fileName) = 0;

    // Pops `menu` up at a screen position and returns when it has closed.
    virtual void popUpMenu(QMenu &menu, const QPoint &globalPos) = 0;

    // Hands the URL to the user's web browser, without waiting for it.
    virtual void openUrl(const QUrl &url) = 0;

    // Asks for a whole number from `minimum` to `maximum`, starting at
    // `value`; none when the user cancelled.
    virtual std::optional<int> askNumber(QWidget *parent, const QString &title, const QString &label, int value,
                                         int minimum, int maximum) = 0;
};
