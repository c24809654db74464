#pragma once
#include "model/AccountTypes.h"

#include <QDate>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

class QWidget;

// What a row that names an account not on file asks of the account made for it (the register,
// the transaction and bill windows, and the imports' account picker open the account window
// with it).
struct AccountForRow {
    // The type the account window starts with.
    qint64 type = 0;
    // The row's own test of a type the user chose: false after it has shown, over `parent`,
    // why the row cannot take an account of that type. Empty: every type will do.
    std::function<bool(qint64 type, QWidget* parent)> acceptsType;
    // The Opening Date the account window starts with: the day of the row's first use of the
    // name (none: today).
    QDate openingDate;
    // The account on the row's other side (0: none known): an account picker opens on another
    // account and refuses this one, so no row moves money from an account to itself.
    qint64 otherSideID = 0;
    // The row is stored whatever the types of its two accounts (an imported journal line): a
    // picker then opens on an account of `type` whether or not the other side could exchange
    // money with it in a register.
    bool isAnyPairingAccepted = false;
    // The Description and Opening Balance the account window starts with (a file's own
    // account list gives them).
    QString description;
    double openingBalance = 0;
    // The account a picker opens on when the row points at one (the account a payee's latest
    // row had); 0: the first account of `type`.
    qint64 firstChoiceID = 0;
    // A picker's question in place of the one for a name not on file (lines that name no
    // account are asked for by their numbers); empty: that one.
    QString question;

    // The type that fits an account on the other side of a row from an account of
    // `partnerType`: Expense when the row's money goes to it, Income when the money comes
    // from it, so long as the partner can exchange money with that type; Bank otherwise.
    static qint64 typeFacing(qint64 partnerType, bool moneyGoesToIt)
    {
        const qint64 wanted = moneyGoesToIt ? 4 : 3;
        return AccountTypes::canExchange(partnerType, wanted) ? wanted : 0;
    }

    // The account on the other side of a row from the account `partnerID`: it starts as the
    // type facing the partner (Bank when the row's direction is not known) and a type the
    // partner cannot exchange money with is refused through `refuse` (by default
    // refuseIncompatibleTypes). A partner of 0 or less (not known yet): Bank, every type
    // accepted. The partner is the row's other side (otherSideID).
    static AccountForRow facing(qint64 partnerID, std::optional<bool> moneyGoesToIt,
                                std::function<void(QWidget* parent)> refuse = {});
    // "These account types are not compatible!", over `parent`.
    static void refuseIncompatibleTypes(QWidget* parent);
};
