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
    // name it, or gives a type word without a counterpart here), description and opening
    // balance (as the file writes it: a debit positive, a credit negative). An account made
    // for the name starts so, its opening counted as a first line of that amount would.
    std::optional<qint64> fileType;
    QString fileDescription;
    double fileOpeningBalance = 0;
    // The type the file's rows imply for the name where its account list gives none (the
    // head of an IIF invoice a receivable, a QIF transfer a bank ...): an account made for it
    // starts as that type, and its picker opens on an account of it.
    std::optional<qint64> impliedType;
    // The name of the account the file means, when it wraps it in its own marks (a QIF
    // transfer's square brackets): looked up when `name` is not on file, and asked for and
    // given to an account made for it. Empty: `name` itself.
    QString bareName;
    // For the empty name (lines that name no account): the numbers of the first few such
    // lines in the file, and how many there are. Their picker asks for them by line.
    QVector<qint64> unnamedLines;
    qint64 unnamedLineCount = 0;
    // The rows are stored between the accounts the file names whatever their two types (an
    // IIF file is a journal: its lines pair income with expense, a bank with a receivable):
    // no type is refused for the name, and its picker opens on the type asked.
    bool isAnyPairingAccepted = false;
    // The day of the earliest row that names it (none: no row gives a day).
    QDate firstDay;

    // Whether the row's money goes to the named account; none for an amount of 0.
    std::optional<bool> moneyGoesToIt() const;
    // The name the user is asked for: bareName, else name.
    QString askedName() const { return bareName.isEmpty() ? name : bareName; }
    // Notes a line of the file that names no account.
    void noteUnnamedLine(qint64 line);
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

// Asks the user for the account of a name not on file (Globals::askForAccount), facing
// `partnerID`, the account on the row's other side (0 or less: not known). The picker opens
// on, and an account made there starts as, the first that applies of:
//   the type the file's account list gives the name;
//   the type the file's rows imply (impliedType), or a bank for the file's bank side;
//   for the name of a person on file, the account of that person's latest row on the row's
//   side (the account the money went to when the row pays the name, came from when the
//   name pays), so long as the partner can exchange money with it;
//   the type facing the partner: an expense account for a payment, an income account for a
//   deposit.
// A type the partner cannot exchange money with is passed over unless any pairing is
// accepted. The account made starts with the list's description and opening balance and opens
// on the day of the name's first row; the picker passes over the partner. Lines that name no
// account are asked for by their line numbers.
qint64 askForAccount(const AccountUse& use, qint64 partnerID);

// The account the person named `name` (a payee on file) last had on a row's side: of that
// person's rows, latest first, the account the money went to (`moneyGoesToIt`) or came from,
// the first that is not `partnerID` and that the partner can exchange money with (any, for
// a partner of 0 or less). 0 when the name is nobody's or none fits.
qint64 accountOfPersonsLatestRow(const QString& name, bool moneyGoesToIt, qint64 partnerID);

// The accounts of `uses`, in their order: `onFile[i]` for a name on file (not 0), else the
// user's answer (-1: cancelled). Where a name's partner is not on file either, the one made
// first (isMadeBefore) is asked first, so the other faces it. `indexOf(name)`: the index of the
// use of a partner's name, -1 when the import has none (then it is looked up on file);
// `otherSide`: the partner of a use without one (the account the import picked for every
// row's other side, 0 when none).
QVector<qint64> askForMissingAccounts(const AccountUses& uses, const QVector<qint64>& onFile,
                                      const std::function<int(const QString& name)>& indexOf, qint64 otherSide = 0);

} // namespace ImportFilePost
