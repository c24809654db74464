/*
 * Builds the request for a new account that will stand opposite a known partner: the type it
 * starts with, and a test to run on the type the user picks.
 */
#include "model/AccountForRow.h"

#include "model/AccountInfo.h"
#include "model/Globals.h"
#include "model/Localization.h"
#include "platform/Prompter.h"

AccountForRow AccountForRow::facing(qint64 partnerID, std::optional<bool> moneyGoesToIt,
                                    std::function<void(QWidget* parent)> refuse)
{
    AccountForRow request;
    if (partnerID <= 0)
        return request;
    request.otherSideID = partnerID;
    if (moneyGoesToIt.has_value())
        request.type = typeFacing(AccountInfo(partnerID).accountType(), *moneyGoesToIt);
    // Must be filled in before the lambda copies it, since calling an empty std::function throws.
    if (!refuse)
        refuse = &AccountForRow::refuseIncompatibleTypes;
    // Captures by value because the test runs after this function has returned, when its
    // parameters are gone.
    request.acceptsType = [partnerID, refuse](qint64 type, QWidget* parent) {
        if (Globals::canMoveMoneyBetween(partnerID, -1, type))
            return true;
        refuse(parent);
        return false;
    };
    return request;
}

void AccountForRow::refuseIncompatibleTypes(QWidget* parent)
{
    using Localization::localText;
    prompter().showMessageBox(localText(QStringLiteral("These account types are not compatible!")),
                              localText(QStringLiteral("You cannot create a transaction between these two account "
                                                       "types. Check the help documentation for more information.")),
                              parent);
}
