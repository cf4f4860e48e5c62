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

void setApplicationID(const QString &value);
void setSearchServiceURL(const QString &value);
void setDOIResolverURL(const QString &value);
void setGoogleScholarURL(const QString &value);

} // namespace ServiceSettings
