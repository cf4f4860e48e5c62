/*
 * Reads and writes the search settings through QSettings and decides which address a request goes
 * to. Text getters read through a QSettings object held per thread and fall back to a default;
 * setters write through a short-lived one. requestServiceURL either returns the stored address or
 * asks the registered local service, which may have to start first. Until setLocalSearchService
 * has been called, the stored address is used whatever the data source.
 */
#include "ServiceSettings.h"

#include "service/LocalSearchService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Renaming a key leaves values already stored under the old name unread, so the defaults would
// apply again.
const auto kApplicationID = QStringLiteral("ApplicationID");
const auto kSearchServiceURL = QStringLiteral("SearchServiceURL");
const auto kDOIResolverURL = QStringLiteral("DOIResolverURL");
const auto kGoogleScholarURL = QStringLiteral("GoogleScholarURL");
const auto kDataSource = QStringLiteral("DataSource");
const auto kOpenAlexOffline = QStringLiteral("OpenAlexOffline");
const auto kOpenAlexURL = QStringLiteral("OpenAlexURL");

// The stored names of the data sources; they never change with the captions.
const auto kAclAnthologyValue = QStringLiteral("acl");
const auto kOpenAlexValue = QStringLiteral("openalex");
const auto kOtherServiceValue = QStringLiteral("other");

// Not owned: nothing here deletes it, so whoever registers a service must replace it, for example
// with nullptr, before destroying it.
LocalSearchService *localService = nullptr;

// The settings as every request reads them: one object per thread rather
// than a new one, with its look-up of the file, for each value. It sees this
// program's changes at once, as all objects for one file share their values,
// and another program's within kResyncMs. A new application or organisation
// name (tests set them) means another file.
const QSettings &readSettings()
{
    static constexpr qint64 kResyncMs = 1000;
    struct Held
    {
        std::unique_ptr<QSettings> settings;
        QElapsedTimer sinceSync;
        QString organization;
        QString application;
    };
    thread_local Held held;
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    // Also true on a thread's first call, when no object is held yet.
    if (!held.settings || organization != held.organization || application != held.application) {
        held.settings = std::make_unique<QSettings>();
        held.organization = organization;
        held.application = application;
        held.sinceSync.start();
    } else if (held.sinceSync.elapsed() >= kResyncMs) {
        // With the last sync 400 ms ago the held values are used as they are; at 1200 ms the file
        // is looked at again and the clock restarts.
        held.settings->sync();
        held.sinceSync.start();
    }
    // Use the reference at once: a later call on this thread may replace the object behind it.
    return *held.settings;
}

QString read(const QString &key, const QString &fallback)
{
    const QString value = readSettings().value(key).toString();
    // An empty stored value counts as missing, so storing an empty text brings the default back.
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

DataSource dataSource()
{
    const QString stored = readSettings().value(kDataSource).toString();
    if (stored == kAclAnthologyValue)
        return DataSource::AclAnthology;
    if (stored == kOpenAlexValue)
        return DataSource::OpenAlex;
    if (stored == kOtherServiceValue)
        return DataSource::OtherService;
    // Reached when no known name is stored. A stored service address then means OtherService, and
    // none means AclAnthology. The empty fallback is essential: searchServiceURL() fills in its
    // default, so testing that instead would never select AclAnthology.
    return read(kSearchServiceURL, {}).isEmpty() ? DataSource::AclAnthology : DataSource::OtherService;
}

bool openAlexOffline() { return readSettings().value(kOpenAlexOffline, false).toBool(); }
// Empty when nothing is stored; ServiceLauncher::plan then leaves out the --openalex-url argument.
QString openAlexURL() { return read(kOpenAlexURL, {}); }

QString dataSourceName(DataSource source)
{
    switch (source) {
    case DataSource::AclAnthology:
        return u"ACL Anthology Network"_s;
    case DataSource::OpenAlex:
        return u"OpenAlex"_s;
    // Has no fixed caption, so its address serves as the name.
    case DataSource::OtherService:
        break;
    }
    return searchServiceURL();
}

QString dataSourceName() { return dataSourceName(dataSource()); }

void setApplicationID(const QString &value) { write(kApplicationID, value); }
void setSearchServiceURL(const QString &value) { write(kSearchServiceURL, value); }
void setDOIResolverURL(const QString &value) { write(kDOIResolverURL, value); }
void setGoogleScholarURL(const QString &value) { write(kGoogleScholarURL, value); }

void setDataSource(DataSource source)
{
    switch (source) {
    case DataSource::AclAnthology:
        write(kDataSource, kAclAnthologyValue);
        return;
    case DataSource::OpenAlex:
        write(kDataSource, kOpenAlexValue);
        return;
    case DataSource::OtherService:
        write(kDataSource, kOtherServiceValue);
        return;
    }
}

void setOpenAlexOffline(bool offline) { QSettings().setValue(kOpenAlexOffline, offline); }
void setOpenAlexURL(const QString &value) { write(kOpenAlexURL, value); }

void setLocalSearchService(LocalSearchService *service) { localService = service; }

QString requestServiceURL(UserInteraction &CallingForm)
{
    // OtherService must not reach the local service: ServiceLauncher's plan for it is only a
    // problem text.
    if (!localService || dataSource() == DataSource::OtherService)
        return searchServiceURL();
    // With a ServiceLauncher registered, this can block while the process starts, show messages
    // through CallingForm, and return an empty string when the start fails.
    return localService->searchServiceURL(CallingForm);
}

} // namespace ServiceSettings
