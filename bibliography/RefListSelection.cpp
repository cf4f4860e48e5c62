/*
 * Maps a selector value to the one record flag it stands for.
 */
#include "bibliography/RefListSelection.h"

bool RefListSelection::selects(quint8 RefList, const ArticleRecord &record)
{
    switch (RefList) {
    case Pearls: return record.IsPearl;
    case CitedByPearls: return record.CitedByPearls.Linked;
    case CitingPearls: return record.CitesPearls.Linked;
    // An export given such a value runs normally but writes no record.
    default: return false;
    }
}
