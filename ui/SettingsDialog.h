#pragma once

#include "service/ServiceSettings.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// The program's settings, edited in one small dialog: where the answers come
// from (the shipped corpus, OpenAlex with its key and an offline switch, or
// another service's address), the application ID, and the two web addresses
// that article links start with. An empty field stands for the setting's
// default. The values are saved when the dialog is accepted, and only when
// every address is a web address the program can use.
//
// The OpenAlex key is never shown: its field starts empty, and a key typed
// there replaces the kept one. It goes to OpenAlexKey (the desktop's
// keyring), not to the settings; when the keyring cannot keep it, the user
// is told that it is used for this run only.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(QWidget *parent = nullptr);

    QRadioButton *AclAnthologySource = nullptr;
    QRadioButton *OpenAlexSource = nullptr;
    QRadioButton *OtherServiceSource = nullptr;
    QLineEdit *OpenAlexKeyField = nullptr;
    QCheckBox *ForgetOpenAlexKey = nullptr; // shown while a key is kept
    QCheckBox *OpenAlexOffline = nullptr;
    QLabel *KeyState = nullptr; // whether a key is kept, or why that is unknown
    QLineEdit *SearchServiceURLField = nullptr;
    QLineEdit *ApplicationIDField = nullptr;
    QLineEdit *DOIResolverField = nullptr;
    QLineEdit *GoogleScholarField = nullptr;
    QLabel *Problem = nullptr; // why the values cannot be saved yet

    // The lists hold articles from this data source (by its name, as
    // ServiceSettings::dataSourceName gives it). Their IDs name other
    // articles in another source, so while they are there the dialog keeps
    // the data source: a change is refused with the way to make it.
    void setArticlesFrom(const QString &sourceName) { m_articlesFrom = sourceName; }

    // Checks and saves the values; stays open with the reason shown when an
    // address is unusable or the data source cannot change now. Tells the
    // user when the key could not be kept.
    void accept() override;

protected:
    // Tells why the key could not be kept, in a message box.
    virtual void showKeyNotice(const QString &notice);

private:
    QString firstProblem() const;
    void followSourceChoice();
    ServiceSettings::DataSource chosenSource() const;
    QString chosenSourceName() const;

    QString m_articlesFrom;
};
