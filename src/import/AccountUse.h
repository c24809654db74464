#pragma once
// An account name that an import's rows use, and the question for it when it is not on file.
#include <QString>
#include <QVector>
#include <QtGlobal>
#include <optional>

namespace ImportFilePost {

// How an import's rows use an account name: the side of the row it stands on, the row's
// amount (money moves From -> To; a negative amount the other way) and what stands on the
// other side. The first row that uses the name with an amount other than 0 counts, else its
// first row.
struct AccountUse {
    QString name;
    bool isFromSide = false;
    double amount = 0;
    // The other side: the account a name gives, else the account `partnerID` (0: the one the
    // import picks for every row).
    QString partnerName;
    qint64 partnerID = 0;

    // Whether the row's money goes to the named account; none for an amount of 0.
    std::optional<bool> moneyGoesToIt() const;
};
using AccountUses = QVector<AccountUse>;

// Asks the user for the account of a name not on file (Globals::askForAccount): an account
// made there fits the row, facing `partnerID`, the account on the row's other side (0 or
// less: not known).
qint64 askForAccount(const AccountUse& use, qint64 partnerID);

} // namespace ImportFilePost
