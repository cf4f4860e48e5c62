#pragma once

#include <QString>

// The program's four settings, kept in QSettings. Each getter returns the
// stored value or its default; the setters write it back.
namespace ServiceSettings {

QString defaultApplicationID();
QString defaultSearchServiceURL();
QString defaultDOIResolverURL();
QString defaultGoogleScholarURL();

QString applicationID();
QString searchServiceURL();
QString doiResolverURL();
QString googleScholarURL();

// The name of the data source answering the requests, as Pearl Lists record it
// in their "DB  - " line and the new-session dialog shows it. For a service the
// program does not start itself, the service's address.
QString dataSourceName();

void setApplicationID(const QString &value);
void setSearchServiceURL(const QString &value);
void setDOIResolverURL(const QString &value);
void setGoogleScholarURL(const QString &value);

} // namespace ServiceSettings
