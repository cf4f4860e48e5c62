/*
 * Reads and writes two QSettings values, each call through its own short-lived QSettings object,
 * and checks what it reads before handing it out.
 */
#include "ui/WindowSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace {

const QString kPearlListFolder = u"window/pearlListFolder"_s;
const QString kPosition = u"window/position"_s;

} // namespace

namespace WindowSettings {

QString pearlListFolder()
{
    const QString folder = QSettings().value(kPearlListFolder).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void rememberPearlListFile(const QString &fileName)
{
    // absolutePath() drops the file name, so "/a/b/list.ris" is stored as "/a/b".
    QSettings().setValue(kPearlListFolder, QFileInfo(fileName).absolutePath());
}

std::optional<QPoint> windowPosition()
{
    const QVariant stored = QSettings().value(kPosition);
    // Keeps a missing value apart from a stored position of (0, 0).
    if (!stored.isValid() || !stored.canConvert<QPoint>())
        return std::nullopt;
    return stored.toPoint();
}

void setWindowPosition(const QPoint &position)
{
    QSettings().setValue(kPosition, position);
}

} // namespace WindowSettings
