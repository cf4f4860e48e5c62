#pragma once

#include <QList>
#include <QStringView>
#include <QtGlobal>

// The pearls named in a PearlIndexes text: exactly those p for which the
// text contains ";" + p + ";". Read once, it answers for every row of a long
// pearl list without searching the text again for each.
class LinkedPearls
{
public:
    explicit LinkedPearls(QStringView pearlIndexes);

    bool contains(qint32 pearl) const;
    // The pearls, ascending, each once.
    const QList<qint32> &pearls() const { return m_sorted; }

private:
    QList<qint32> m_sorted;
};
