#pragma once
// An account name that an import's rows use, and the questions for the names not on file.
#include <QDate>
#include <QString>
#include <QVector>
#include <QtGlobal>
#include <functional>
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
    // What the file says of that row: true when the named account is its bank account (the
    // head of an IIF check or deposit), false when the other side is; none: the file says
    // nothing.
    std::optional<bool> isBankSide;
    // What the file's own account list gives the name: its type (none: the list does not
    // name it), description and opening balance. An account made for the name starts so.
    std::optional<qint64> fileType;
    QString fileDescription;
    double fileOpeningBalance = 0;
    // The rows are stored between the accounts the file names whatever their two types (an
    // IIF file is a journal: its lines pair income with expense, a bank with a receivable):
    // no type is refused for the name, and its picker opens on the type asked.
    bool isAnyPairingAccepted = false;
    // The day of the earliest row that names it (none: no row gives a day).
    QDate firstDay;

    // Whether the row's money goes to the named account; none for an amount of 0.
    std::optional<bool> moneyGoesToIt() const;
    // Whether the account is made before its partner `other` when neither is on file: the one
    // whose type the file's account list gives, when it gives only one of the two; else the
    // one the file calls the bank account (of a type from the list: one that is neither
    // income nor expense), else the one the money leaves (or goes either way). Made first,
    // it opens as the file's type, else as a bank account; its partner then opens as the
    // file's type, else as the type that faces it (an expense account for the money paid to
    // it, an income account for the money it gives).
    bool isMadeBefore(const AccountUse& other) const;
};
using AccountUses = QVector<AccountUse>;

// Asks the user for the account of a name not on file (Globals::askForAccount): an account
// made there fits the row, facing `partnerID`, the account on the row's other side (0 or
// less: not known): it starts as the type the file's account list gives the name (with its
// description and opening balance), else as the type facing the partner, and opens on the day
// of the name's first row. The picker opens on an account of that type the partner can
// exchange money with (any account of that type when any pairing is accepted), and passes
// over the partner.
qint64 askForAccount(const AccountUse& use, qint64 partnerID);

// The accounts of `uses`, in their order: `onFile[i]` for a name on file (not 0), else the
// user's answer (-1: cancelled). Where a name's partner is not on file either, the one made
// first (isMadeBefore) is asked first, so the other faces it. `indexOf(name)`: the index of the
// use of a partner's name, -1 when the import has none (then it is looked up on file);
// `otherSide`: the partner of a use without one (the account the import picked for every
// row's other side, 0 when none).
QVector<qint64> askForMissingAccounts(const AccountUses& uses, const QVector<qint64>& onFile,
                                      const std::function<int(const QString& name)>& indexOf, qint64 otherSide = 0);

} // namespace ImportFilePost
