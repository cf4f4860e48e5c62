#include "chain/MASCitationChain.h"

// Pearl growing needs the search client, which is not in the tree yet; until
// then every call is refused and changes nothing.
bool MASCitationChain::AddPearl(qint32 &IndexNum, const QString &PK, const QString &AK, qint32 &MaxCiting,
                                UserInteraction &CallingForm)
{
    Q_UNUSED(IndexNum)
    Q_UNUSED(PK)
    Q_UNUSED(AK)
    Q_UNUSED(MaxCiting)
    Q_UNUSED(CallingForm)
    return false;
}
