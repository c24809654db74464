#pragma once
#include <QDateTime>
#include <QString>
#include <QtGlobal>

// The data of one check, filled by the check-print command from the lines being paid and
// the bank account they are paid from, and read by the canvas that draws the check. Never
// stored; lives for one print.
class PrintedCheck {
public:
    double amount = 0;       // never negative
    QDateTime date;          // invalid: none
    QString memo;
    qint64 checkNumber = 0;  // 0: none
    qint64 payeeID = 0;  // People.ID; 0: none
    QString payeeName;
    QString payeeAddress;    // lines separated by "\n"
    QString accountNumber;   // as typed
    QString routingNumber;   // as typed
};
