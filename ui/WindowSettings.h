#pragma once

#include <QPoint>
#include <QString>
#include <optional>

// What the main window remembers between runs, in QSettings: the folder of
// the last Pearl List loaded or saved, and where the window was.
namespace WindowSettings {

// The remembered folder while it still exists, otherwise empty.
QString pearlListFolder();
// Remembers the folder that holds `fileName`.
void rememberPearlListFile(const QString &fileName);

std::optional<QPoint> windowPosition();
void setWindowPosition(const QPoint &position);

} // namespace WindowSettings
