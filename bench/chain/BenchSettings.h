#pragma once

#include <QCoreApplication>
#include <QStandardPaths>

// Benchmarks write settings (the service address); keep them apart from the user's.
inline void isolateBenchSettings()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Quarlen"));
    QCoreApplication::setApplicationName(QStringLiteral("Quarlen Search"));
}
