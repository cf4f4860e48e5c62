#include "ui/CellFormat.h"

QString PaddedNumber(qint64 value, int digits)
{
    if (value < 0)
        return QLatin1Char('-') + QString::number(-value).rightJustified(digits, u'0');
    return QString::number(value).rightJustified(digits, u'0');
}
