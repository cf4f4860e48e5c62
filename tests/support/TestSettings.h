#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

// Test mode, the program's names, and settings and data folder private to
// this process.
// Test programs and benchmarks run side by side, and in test mode they would
// otherwise share one settings file, each reading the service address
// another one wrote.
// Call it first, before anything reads a setting.
inline void isolateTestSettings()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Quarlen"));
    QCoreApplication::setApplicationName(QStringLiteral("Quarlen Search"));
    static const QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    // The data folder too (test mode puts it under the home folder): the
    // window keeps its autosave and run lock there, and a test program that
    // died must not leave them to the next one.
    qputenv("HOME", QFile::encodeName(settingsDir.path()));
}
