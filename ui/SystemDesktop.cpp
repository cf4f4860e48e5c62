/*
 * Puts questions to the user through Qt's modal dialogs and turns the outcome into plain values:
 * an answer, a file name, an optional number. Each of these calls runs its own event loop and
 * returns once the user is done, so other events can be handled while the caller waits. No result
 * is kept between calls; the file dialog and the menu are passed in by the caller.
 */
#include "ui/SystemDesktop.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

QMessageBox::Icon boxIcon(UserInteraction::Icon icon)
{
    switch (icon) {
    case UserInteraction::Icon::Information:
        return QMessageBox::Information;
    case UserInteraction::Icon::Warning:
        return QMessageBox::Warning;
    case UserInteraction::Icon::Error:
        return QMessageBox::Critical;
    case UserInteraction::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

SystemDesktop &SystemDesktop::instance()
{
    // Built on the first call and shared by all callers afterwards.
    static SystemDesktop desktop;
    return desktop;
}

UserInteraction::Answer SystemDesktop::showMessage(QWidget *parent, const QString &text, const QString &title,
                                                   UserInteraction::Icon icon, UserInteraction::Buttons buttons,
                                                   const QString &detailedText)
{
    using Answer = UserInteraction::Answer;
    using Buttons = UserInteraction::Buttons;
    QMessageBox box(boxIcon(icon), title.isEmpty() ? UserInteraction::applicationTitle() : title, text,
                    QMessageBox::NoButton, parent);
    // A non-empty detailed text makes Qt add a button that unfolds it; that button does not close
    // the box.
    if (!detailedText.isEmpty())
        box.setDetailedText(detailedText);
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case Buttons::RetryCancel:
        box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        break;
    }
    box.exec();
    // With no clicked button, standardButton() gives NoButton, which lands in default and goes on
    // to the second switch.
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Retry:
        return Answer::Retry;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    default:
        break;
    }
    // Closed without a button: the box's way of saying no.
    switch (buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::YesNo:
        return Answer::No;
    case Buttons::RetryCancel:
        break;
    }
    return Answer::Cancel;
}

QString SystemDesktop::chooseFile(QFileDialog &dialog, FileMode mode, const QString &fileName)
{
    if (!fileName.isEmpty()) {
        dialog.selectFile(fileName);
    } else if (auto *nameField = dialog.findChild<QLineEdit *>(u"fileNameEdit"_s)) {
        // selectFile() keeps the last name when given an empty one.
        nameField->clear();
    }
    // Both branches set the same three properties, so a dialog last used for saving carries none
    // of them over into opening, or the reverse.
    if (mode == FileMode::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // An existing Pearl List is replaced without a question.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    }
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // value(0) gives an empty string when the list is empty, so the caller sees the same result as
    // after a cancel.
    return dialog.selectedFiles().value(0);
}

void SystemDesktop::popUpMenu(QMenu &menu, const QPoint &globalPos)
{
    // Returns when the menu closes; the chosen action reports itself through its own triggered()
    // signal.
    menu.exec(globalPos);
}

void SystemDesktop::openUrl(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

std::optional<int> SystemDesktop::askNumber(QWidget *parent, const QString &title, const QString &label, int value,
                                            int minimum, int maximum)
{
    // Cancelling also yields an int, so only this flag tells it from a number the user entered.
    bool ok = false;
    const int number = QInputDialog::getInt(parent, title, label, value, minimum, maximum, 1, &ok);
    if (!ok)
        return std::nullopt;
    return number;
}
