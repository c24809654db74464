#include "import/AccountUse.h"

#include "model/AccountForRow.h"
#include "model/Globals.h"

namespace ImportFilePost {

std::optional<bool> AccountUse::moneyGoesToIt() const
{
    if (amount == 0)
        return std::nullopt;
    return isFromSide ? amount < 0 : amount > 0;
}

qint64 askForAccount(const AccountUse& use, qint64 partnerID)
{
    return Globals::askForAccount(use.name, AccountForRow::facing(partnerID, use.moneyGoesToIt()));
}

} // namespace ImportFilePost
