#include "service/ServiceLocation.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

// The build defines the places relative to the program's folder:
// QUARLEN_INSTALLED_SERVICE and QUARLEN_INSTALLED_DATABASE as installed,
// QUARLEN_BUILT_SERVICE and QUARLEN_BUILT_DATABASE in the build tree.

namespace {

QString firstExisting(const QDir &base, const char *installed, const char *built)
{
    const QString installedPath = QDir::cleanPath(base.filePath(QString::fromUtf8(installed)));
    if (QFileInfo(installedPath).isFile())
        return installedPath;
    const QString builtPath = QDir::cleanPath(base.filePath(QString::fromUtf8(built)));
    if (QFileInfo(builtPath).isFile())
        return builtPath;
    return installedPath;
}

} // namespace

ServiceLocation ServiceLocation::find(const QString &applicationDir)
{
    const QDir base(applicationDir);
    ServiceLocation location;
    location.program = firstExisting(base, QUARLEN_INSTALLED_SERVICE, QUARLEN_BUILT_SERVICE);
    location.corpusDatabase = firstExisting(base, QUARLEN_INSTALLED_DATABASE, QUARLEN_BUILT_DATABASE);
    location.dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return location;
}
