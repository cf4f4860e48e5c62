#pragma once

#include <QString>
#include <QtGlobal>

// value in decimal with leading zeros up to `digits` digits, never cut:
// (5, 3) gives "005", (12000, 4) gives "12000", (-5, 3) gives "-005".
// The zeros make the lists' text sort follow the numbers.
QString PaddedNumber(qint64 value, int digits);
