#pragma once

#include <QString>

class LocalSearchService;
class UserInteraction;

// The program's settings, kept in QSettings (the OpenAlex key is not among
// them: see OpenAlexKey). Each getter returns the stored value or its
// default; the setters write it back. Getters see this program's changes at
// once and another program's within a second.
namespace ServiceSettings {

// Where the answers come from. The first two are served by mas-substitute,
// which the program starts itself; the third is a service somebody else runs
// at the SearchServiceURL setting.
enum class DataSource { AclAnthology, OpenAlex, OtherService };

QString defaultApplicationID();
QString defaultSearchServiceURL();
QString defaultDOIResolverURL();
QString defaultGoogleScholarURL();

QString applicationID();
// The address of the other service (the "Other service URL" setting). It
// is where requests go when the data source is OtherService; see
// requestServiceURL for the address requests go to in every case.
QString searchServiceURL();
QString doiResolverURL();
QString googleScholarURL();
// Without a stored choice, a stored service address of its own means the
// other service (as before there was a choice); otherwise the shipped corpus.
DataSource dataSource();
// OpenAlex answered only from the cache, without the network.
bool openAlexOffline();
// Where the bridge asks OpenAlex; empty for OpenAlex's own address. Not in
// the Settings dialog: for a mirror, or a stand-in in tests.
QString openAlexURL();

// The name of the data source answering the requests, as Pearl Lists record it
// in their "DB  - " line and the new-session dialog shows it. For a service the
// program does not start itself, the service's address.
QString dataSourceName();
QString dataSourceName(DataSource source);

void setApplicationID(const QString &value);
void setSearchServiceURL(const QString &value);
void setDOIResolverURL(const QString &value);
void setGoogleScholarURL(const QString &value);
void setDataSource(DataSource source);
void setOpenAlexOffline(bool offline);
void setOpenAlexURL(const QString &value);

// The service the program starts for the first two data sources; the
// program sets it at start-up (nullptr to unset). Without one, requests go to
// searchServiceURL() whatever the data source.
void setLocalSearchService(LocalSearchService *service);

// The address a request goes to now: the other service's, or that of the
// service started for the chosen data source, starting or restarting it when
// needed (failures are reported to CallingForm). Empty when no service can
// answer, so the request fails at once.
QString requestServiceURL(UserInteraction &CallingForm);

} // namespace ServiceSettings
