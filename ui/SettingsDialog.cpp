/*
 * Edits the stored settings: the constructor fills the controls from ServiceSettings and
 * OpenAlexKey, and accept writes them back. Choosing a source only switches controls on and off
 * through followSourceChoice; nothing is stored until OK. accept first asks firstProblem, which
 * compares chosenSourceName with m_articlesFrom and checks the addresses, and a problem keeps the
 * dialog open with nothing saved. For the source to be held, setArticlesFrom has to be called
 * before the user presses OK.
 */
#include "ui/SettingsDialog.h"

#include "service/OpenAlexKey.h"
#include "service/ServiceSettings.h"
#include "ui/ArticleLink.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using DataSource = ServiceSettings::DataSource;

namespace {

// A field left empty is passed on by accept as an empty string, so opening the dialog and pressing
// OK turns a stored copy of the default into an empty value.
QLineEdit *makeField(const char *name, const QString &value, const QString &defaultValue, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setPlaceholderText(defaultValue);
    field->setMinimumWidth(360);
    // A value equal to the default is shown as the default, so a later change
    // of the default reaches it.
    if (value != defaultValue)
        field->setText(value);
    return field;
}

template<typename Control>
Control *named(Control *control, const char *name)
{
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

QString trimmed(const QLineEdit *field)
{
    return field->text().trimmed();
}

// The problem with an address field, empty when it is empty or usable.
QString addressProblem(const QString &label, const QString &address)
{
    if (address.isEmpty())
        return {};
    const ArticleLink::Checked checked = ArticleLink::check(address);
    if (checked.accepted())
        return {};
    return label + u": "_s + checked.refusal + u'.';
}

// The controls under an option, indented below it.
QFormLayout *indentedForm(QVBoxLayout *group)
{
    auto *form = new QFormLayout;
    form->setContentsMargins(24, 0, 0, 6);
    group->addLayout(form);
    return form;
}

} // namespace

SettingsDialog::SettingsDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"SettingsDialog"_s);
    setWindowTitle(u"Settings"_s);

    auto *sources = new QGroupBox(u"Data source"_s, this);
    auto *sourceRows = new QVBoxLayout(sources);

    // All three options have the group box as parent, which makes them exclude each other although
    // other controls stand between them in the layout.
    AclAnthologySource = named(new QRadioButton(u"ACL Anthology Network (shipped, offline)"_s, sources),
                               "AclAnthologySource");
    sourceRows->addWidget(AclAnthologySource);

    OpenAlexSource = named(new QRadioButton(u"OpenAlex (online)"_s, sources), "OpenAlexSource");
    sourceRows->addWidget(OpenAlexSource);
    OpenAlexKeyField = named(new QLineEdit(sources), "OpenAlexKeyField");
    OpenAlexKeyField->setEchoMode(QLineEdit::Password);
    OpenAlexKeyField->setMinimumWidth(360);
    // Nothing the user types here may end up anywhere else.
    OpenAlexKeyField->setContextMenuPolicy(Qt::NoContextMenu);
    OpenAlexKeyField->setPlaceholderText(u"type a key to keep it in the desktop's keyring"_s);
    KeyState = named(new QLabel(sources), "KeyState");
    KeyState->setWordWrap(true);
    ForgetOpenAlexKey = named(new QCheckBox(u"Forget the kept key"_s, sources), "ForgetOpenAlexKey");
    OpenAlexOffline = named(new QCheckBox(u"Offline: answer only from the cache of earlier answers"_s, sources),
                            "OpenAlexOffline");
    OpenAlexOffline->setChecked(ServiceSettings::openAlexOffline());
    QFormLayout *openAlexRows = indentedForm(sourceRows);
    openAlexRows->addRow(u"API key"_s, OpenAlexKeyField);
    openAlexRows->addRow(QString(), KeyState);
    openAlexRows->addRow(QString(), ForgetOpenAlexKey);
    openAlexRows->addRow(QString(), OpenAlexOffline);

    OtherServiceSource = named(new QRadioButton(u"Other service URL"_s, sources), "OtherServiceSource");
    sourceRows->addWidget(OtherServiceSource);
    SearchServiceURLField = makeField("SearchServiceURLField", ServiceSettings::searchServiceURL(),
                                      ServiceSettings::defaultSearchServiceURL(), sources);
    indentedForm(sourceRows)->addRow(u"Search service URL"_s, SearchServiceURLField);

    // Whether a key is kept; the key itself is never shown.
    const OpenAlexKey::Read key = OpenAlexKey::read();
    // The problem is tested first: when the key could not be read it may be empty too, and "No key
    // is kept" would then be a wrong answer.
    if (!key.problem.isEmpty())
        KeyState->setText(key.problem);
    else if (key.key.isEmpty())
        KeyState->setText(u"No key is kept: OpenAlex answers within its daily budget for requests without a key."_s);
    else
        KeyState->setText(u"A key is kept; a key typed above replaces it."_s);
    ForgetOpenAlexKey->setVisible(!key.key.isEmpty());

    switch (ServiceSettings::dataSource()) {
    case DataSource::AclAnthology:
        AclAnthologySource->setChecked(true);
        break;
    case DataSource::OpenAlex:
        OpenAlexSource->setChecked(true);
        break;
    case DataSource::OtherService:
        OtherServiceSource->setChecked(true);
        break;
    }
    // The saved choice was set before these connections, so it causes no call, and
    // followSourceChoice is run once by hand below. Later a switch toggles two buttons and calls
    // it twice, which does no harm because it only reads the current state.
    for (QRadioButton *option : {AclAnthologySource, OpenAlexSource, OtherServiceSource})
        connect(option, &QRadioButton::toggled, this, &SettingsDialog::followSourceChoice);
    followSourceChoice();

    ApplicationIDField = makeField("ApplicationIDField", ServiceSettings::applicationID(),
                                   ServiceSettings::defaultApplicationID(), this);
    DOIResolverField = makeField("DOIResolverField", ServiceSettings::doiResolverURL(),
                                 ServiceSettings::defaultDOIResolverURL(), this);
    GoogleScholarField = makeField("GoogleScholarField", ServiceSettings::googleScholarURL(),
                                   ServiceSettings::defaultGoogleScholarURL(), this);

    auto *form = new QFormLayout;
    form->addRow(u"Application ID"_s, ApplicationIDField);
    form->addRow(u"DOI resolver URL"_s, DOIResolverField);
    form->addRow(u"Google Scholar URL"_s, GoogleScholarField);

    Problem = new QLabel(this);
    Problem->setObjectName(u"Problem"_s);
    Problem->setWordWrap(true);
    QPalette colours = Problem->palette();
    colours.setColor(QPalette::WindowText, QColor(160, 0, 0));
    Problem->setPalette(colours);
    Problem->hide();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // This reaches the override below, so OK may leave the dialog open. Cancel goes to reject and
    // stores nothing.
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"An empty field uses the value shown in grey."_s, this));
    layout->addWidget(sources);
    layout->addLayout(form);
    layout->addWidget(Problem);
    layout->addWidget(buttons);
}

// Only the enabled state changes. Text in a disabled field stays, and accept still reads it, so an
// address typed for another service survives a switch to OpenAlex and back.
void SettingsDialog::followSourceChoice()
{
    const bool openAlex = OpenAlexSource->isChecked();
    // Forgetting a kept key stays possible whatever the choice.
    OpenAlexKeyField->setEnabled(openAlex);
    OpenAlexOffline->setEnabled(openAlex);
    SearchServiceURLField->setEnabled(OtherServiceSource->isChecked());
}

ServiceSettings::DataSource SettingsDialog::chosenSource() const
{
    if (OpenAlexSource->isChecked())
        return DataSource::OpenAlex;
    if (OtherServiceSource->isChecked())
        return DataSource::OtherService;
    return DataSource::AclAnthology;
}

// For another service the name is its address, so going from one address to another counts as a
// change of source, just like going from OpenAlex to the ACL corpus. An emptied field counts as
// the default address.
QString SettingsDialog::chosenSourceName() const
{
    if (chosenSource() != DataSource::OtherService)
        return ServiceSettings::dataSourceName(chosenSource());
    const QString address = trimmed(SearchServiceURLField);
    return address.isEmpty() ? ServiceSettings::defaultSearchServiceURL() : address;
}

// Gives one problem at a time, a refused source change before any address, so a second one shows
// only after the first is corrected and OK is pressed again. With m_articlesFrom empty, any source
// may be chosen.
QString SettingsDialog::firstProblem() const
{
    if (!m_articlesFrom.isEmpty() && chosenSourceName() != m_articlesFrom) {
        // One arg call with both values fills the markers in a single pass. With two chained
        // calls, a "%1F" inside the first address would be taken for a marker by the second.
        return u"The articles in the lists come from %1, and their IDs name other articles in %2. To change the "
               "data source, save the Pearl List, start a new one (Session > New Pearl List) and change it "
               "then; loading the saved list afterwards finds its articles in %2 by DOI and title."_s
            .arg(m_articlesFrom, chosenSourceName());
    }
    // All three are checked whatever source is chosen, since accept saves all three.
    for (const QString &problem :
         {addressProblem(u"Search service URL"_s, trimmed(SearchServiceURLField)),
          addressProblem(u"DOI resolver URL"_s, trimmed(DOIResolverField)),
          addressProblem(u"Google Scholar URL"_s, trimmed(GoogleScholarField))}) {
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}

void SettingsDialog::accept()
{
    const QString problem = firstProblem();
    if (!problem.isEmpty()) {
        Problem->setText(problem);
        Problem->show();
        return;
    }

    // The DOI is appended to the resolver as it is, and the title search
    // follows the Scholar address after a "/": the two are kept in that form.
    QString doiResolver = trimmed(DOIResolverField);
    // An empty field has to stay empty, or "/" would be stored in place of the default. A resolver
    // address that already ends in a slash is left as it is.
    if (!doiResolver.isEmpty() && !doiResolver.endsWith(u'/'))
        doiResolver += u'/';
    QString scholar = trimmed(GoogleScholarField);
    // An address ending in "//" loses both slashes; an empty one ends the loop at once.
    while (scholar.endsWith(u'/'))
        scholar.chop(1);

    ServiceSettings::setDataSource(chosenSource());
    ServiceSettings::setOpenAlexOffline(OpenAlexOffline->isChecked());
    ServiceSettings::setApplicationID(trimmed(ApplicationIDField));
    ServiceSettings::setSearchServiceURL(trimmed(SearchServiceURLField));
    ServiceSettings::setDOIResolverURL(doiResolver);
    ServiceSettings::setGoogleScholarURL(scholar);

    // A key is a single word; blanks around a pasted one are not part of it.
    const QString key = trimmed(OpenAlexKeyField);
    QString keyNotice;
    // A typed key wins over a ticked Forget box, which writes an empty key. With neither, nothing
    // is written, so an OK for some other setting leaves the kept key alone. isHidden() tells
    // whether the box itself was hidden by the constructor, not whether the dialog is on screen.
    if (!key.isEmpty())
        keyNotice = OpenAlexKey::write(key);
    else if (!ForgetOpenAlexKey->isHidden() && ForgetOpenAlexKey->isChecked())
        keyNotice = OpenAlexKey::write(QString());
    OpenAlexKeyField->clear();
    // The settings are already saved here, and the notice does not stop the dialog from closing as
    // accepted.
    if (!keyNotice.isEmpty())
        showKeyNotice(keyNotice);
    QDialog::accept();
}

// The message box waits for the user, so accept closes the dialog only afterwards. A subclass can
// override this to take the notice without a box.
void SettingsDialog::showKeyNotice(const QString &notice)
{
    QMessageBox::warning(this, windowTitle(), notice);
}
