#pragma once

#include <QDialog>
#include <array>

class FormMain;
class QCloseEvent;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The small dialog every run begins with: it asks whether the session starts
// cold (a topic search) or hot (loading a bibliography as the Pearl List).
// The main window shows it once, non-modal and owned by the main window,
// while it stays disabled behind it; "Start" enables the main window and
// hides the dialog for the rest of the run.
//
// The user cannot close it: a close request from the window system (the
// close button, the system menu, Alt+F4) arrives as a spontaneous close
// event and is refused, and so is Escape. A close the program asks for
// itself (QWidget::close(), as the main window does when it unloads) is not
// spontaneous and goes through; so does the dialog's end with its owner.
// Once the session manager has asked the program to commit its data (the
// user's desktop session is ending), the window system's close requests go
// through as well, until the user works with the program again, which means
// that the end of the session was cancelled.
class FormNewSession : public QDialog
{
    Q_OBJECT

public:
    explicit FormNewSession(FormMain &owner);

    // Shows the dialog centred on the screen, with the focus on Start.
    void Form_Load();

    // The controls, named by role. Qt's parent chain owns them.
    QLabel *Label1 = nullptr; // "Quarlen"
    QLabel *Image1 = nullptr; // the logo
    QLabel *Label2 = nullptr; // version and credit
    QGroupBox *Frame1 = nullptr;
    std::array<QRadioButton *, 2> NewType{}; // 0 cold start, 1 hot start
    QPushButton *Start = nullptr;

public Q_SLOTS:
    void reject() override; // Escape

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Start_Click();
    void sessionEnding();

    FormMain &m_owner;
    bool m_sessionEnding = false;
};
