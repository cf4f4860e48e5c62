#include "ui/SettingsDialog.h"

#include "service/ServiceSettings.h"
#include "ui/ArticleLink.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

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

QString trimmed(const QLineEdit *field)
{
    return field->text().trimmed();
}

// The problem with an address field, empty when it is empty or usable.
QString addressProblem(const QString &label, const QString &address)
{
    if (address.isEmpty())
        return {};
    const ArticleLink::Checked checked = ArticleLink::Check(address);
    if (checked.accepted())
        return {};
    return label + u": "_s + checked.refusal + u'.';
}

} // namespace

SettingsDialog::SettingsDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"SettingsDialog"_s);
    setWindowTitle(u"Settings"_s);

    ApplicationIDField = makeField("ApplicationIDField", ServiceSettings::applicationID(),
                                   ServiceSettings::defaultApplicationID(), this);
    SearchServiceURLField = makeField("SearchServiceURLField", ServiceSettings::searchServiceURL(),
                                      ServiceSettings::defaultSearchServiceURL(), this);
    DOIResolverField = makeField("DOIResolverField", ServiceSettings::doiResolverURL(),
                                 ServiceSettings::defaultDOIResolverURL(), this);
    GoogleScholarField = makeField("GoogleScholarField", ServiceSettings::googleScholarURL(),
                                   ServiceSettings::defaultGoogleScholarURL(), this);

    auto *form = new QFormLayout;
    form->addRow(u"Application ID"_s, ApplicationIDField);
    form->addRow(u"Search service URL"_s, SearchServiceURLField);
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
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"An empty field uses the value shown in grey."_s, this));
    layout->addLayout(form);
    layout->addWidget(Problem);
    layout->addWidget(buttons);
}

QString SettingsDialog::firstProblem() const
{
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
    if (!doiResolver.isEmpty() && !doiResolver.endsWith(u'/'))
        doiResolver += u'/';
    QString scholar = trimmed(GoogleScholarField);
    while (scholar.endsWith(u'/'))
        scholar.chop(1);

    ServiceSettings::setApplicationID(trimmed(ApplicationIDField));
    ServiceSettings::setSearchServiceURL(trimmed(SearchServiceURLField));
    ServiceSettings::setDOIResolverURL(doiResolver);
    ServiceSettings::setGoogleScholarURL(scholar);
    QDialog::accept();
}
