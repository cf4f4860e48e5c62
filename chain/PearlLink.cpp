#include "PearlLink.h"

#include <vector>

QString PearlLink::entryFor(qint32 pearlIndex)
{
    // Made once per pearl index and shared: every record linked to a pearl
    // in a run takes the same entry, and a list holding only it shares it.
    static constexpr qint32 kEntriesKept = 1024;
    thread_local std::vector<QString> entries;
    if (pearlIndex < 0 || pearlIndex >= kEntriesKept)
        return QLatin1Char(';') + QString::number(pearlIndex) + QLatin1Char(';');
    if (size_t(pearlIndex) >= entries.size())
        entries.resize(size_t(pearlIndex) + 1);
    QString &entry = entries[size_t(pearlIndex)];
    if (entry.isNull())
        entry = QLatin1Char(';') + QString::number(pearlIndex) + QLatin1Char(';');
    return entry;
}
