#include "ServiceSettings.h"

#include <QSettings>

namespace {

const auto kApplicationID = QStringLiteral("ApplicationID");
const auto kSearchServiceURL = QStringLiteral("SearchServiceURL");
const auto kDOIResolverURL = QStringLiteral("DOIResolverURL");
const auto kGoogleScholarURL = QStringLiteral("GoogleScholarURL");

QString read(const QString &key, const QString &fallback)
{
    const QString value = QSettings().value(key).toString();
    return value.isEmpty() ? fallback : value;
}

void write(const QString &key, const QString &value)
{
    QSettings().setValue(key, value);
}

} // namespace

namespace ServiceSettings {

QString defaultApplicationID() { return QStringLiteral("7B20C5E19F3A64D08E2B71C5A93F06D4E81B27CA"); }
// The substitute service listens here unless told otherwise.
QString defaultSearchServiceURL() { return QStringLiteral("http://127.0.0.1:8371/json.svc/search"); }
QString defaultDOIResolverURL() { return QStringLiteral("https://doi.org/"); }
QString defaultGoogleScholarURL() { return QStringLiteral("https://scholar.google.com"); }

QString applicationID() { return read(kApplicationID, defaultApplicationID()); }
QString searchServiceURL() { return read(kSearchServiceURL, defaultSearchServiceURL()); }
QString doiResolverURL() { return read(kDOIResolverURL, defaultDOIResolverURL()); }
QString googleScholarURL() { return read(kGoogleScholarURL, defaultGoogleScholarURL()); }

QString dataSourceName() { return searchServiceURL(); }

void setApplicationID(const QString &value) { write(kApplicationID, value); }
void setSearchServiceURL(const QString &value) { write(kSearchServiceURL, value); }
void setDOIResolverURL(const QString &value) { write(kDOIResolverURL, value); }
void setGoogleScholarURL(const QString &value) { write(kGoogleScholarURL, value); }

} // namespace ServiceSettings
