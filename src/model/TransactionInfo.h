#pragma once
#include <QString>
#include <QtGlobal>

// The record of one Transactions row: holds only the row ID and reads the row when asked.
// TransactionAttachedTo is 0 on a plain row, -2 on the first line of a transaction of several
// lines and the first line's ID on each attached line.
class TransactionInfo {
public:
    TransactionInfo() = default;
    explicit TransactionInfo(qint64 id) : TransactionID(id) {}

    qint64 TransactionID = 0;

    // True when the row's AccountTo or AccountFrom is the account.
    bool isAttachedToAccount(qint64 accountID) const;
    // 0 when there is no such row, -1 when the value cannot be read.
    qint64 AccountTo() const;
    qint64 AccountFrom() const;
    qint64 TransactionAttachedTo() const;
    // The signed value of the row as the account's register shows it, in the account's
    // currency. `otherSide` receives the text of the other side; `counted` is only ever set
    // to false (the row is not counted for this account). The first line of a transaction of
    // several lines carries every line that touches the account, on whichever side; it reads
    // as "- split -" for the account all the lines share (SplitSides), and a further line is
    // not counted where its first line touches the account.
    double valueForAccount(qint64 accountID, bool& counted, QString& otherSide) const;
    QString memo() const;
};
