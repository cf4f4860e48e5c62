#pragma once

#include <QString>
#include <QtGlobal>

// A year field of the topic search read as a number: the decimal number at
// the start of the text (blanks before it and a sign allowed), taken to the
// nearest whole number with a half going to the even neighbour; 0 when the
// text does not start with a number. Years beyond the 16-bit range are held
// at its ends: a last year of 99999 still limits nothing, and a first year
// of 99999 still finds nothing, just as the typed year would.
qint16 searchYear(const QString &text);
