#include "chain/MASCitationChain.h"

QString MASCitationChain::remainingSecondsText(qint64 Bound, qint64 StartIdx, double ElapsedSeconds)
{
    // Written like the format "###": no leading zeros, no grouping, and
    // nothing at all for a value that rounds to 0.
    const double estimate = double(Bound - StartIdx) / kPageSize * ElapsedSeconds;
    const qint64 rounded = qRound64(estimate);
    return rounded == 0 ? QString() : QString::number(rounded);
}
