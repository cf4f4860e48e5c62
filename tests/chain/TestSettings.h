#pragma once

#include <QCoreApplication>
#include <QStandardPaths>

// Settings of the test run, kept apart from the user's.
inline void isolateTestSettings()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Quarlen"));
    QCoreApplication::setApplicationName(QStringLiteral("Quarlen Search"));
}
