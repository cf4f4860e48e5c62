/*
 * Filters a list's rows by their number of linked pearls, keeping their order.
 */
#include "bibliography/ExportList.h"

QList<ExportRow> ExportList::rowsLinkedToAtLeast(qint32 minLinked) const
{
    // A negative minimum counts as 0 and keeps unlinked rows too.
    if (minLinked <= 0)
        return rows;
    QList<ExportRow> selected;
    for (const ExportRow &row : rows) {
        if (row.linkedPearls >= minLinked)
            selected.append(row);
    }
    return selected;
}
