#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

// The program's four settings, edited in one small dialog: the application
// ID, the search service's address, and the two web addresses that article
// links start with. An empty field stands for the setting's default. The
// values are saved when the dialog is accepted, and only when every address
// is a web address the program can use.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(QWidget *parent = nullptr);

    QLineEdit *ApplicationIDField = nullptr;
    QLineEdit *SearchServiceURLField = nullptr;
    QLineEdit *DOIResolverField = nullptr;
    QLineEdit *GoogleScholarField = nullptr;
    QLabel *Problem = nullptr; // why the values cannot be saved yet

    // Checks and saves the values; stays open with the reason shown when an
    // address is unusable.
    void accept() override;

private:
    QString firstProblem() const;
};
