/*
 * Wraps a list as 1-based record access, answering an index outside the list with a default
 * record.
 */
#include "bibliography/ChainRecords.h"

ChainRecords ChainRecords::fromList(const QList<ArticleRecord> &records)
{
    // The lambda captures the list by value, so it stays usable after the caller's list is gone.
    return {qint32(records.size()), [records](qint32 index) {
                return index >= 1 && index <= records.size() ? records.at(index - 1) : ArticleRecord{};
            }};
}
