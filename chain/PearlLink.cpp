#include "PearlLink.h"

QString PearlLink::entryFor(qint32 pearlIndex)
{
    return QLatin1Char(';') + QString::number(pearlIndex) + QLatin1Char(';');
}
