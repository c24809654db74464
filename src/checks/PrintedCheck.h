#pragma once
#include <QDateTime>
#include <QString>
#include <QtGlobal>

// The data of one check, filled by the check-print command from the lines being paid and
// the bank account they are paid from, and read by the canvas that draws the check. Never
// stored; lives for one print.
class PrintedCheck {
public:
    double Amount = 0;       // never negative
    QDateTime Date;          // invalid: none
    QString Memo;
    qint64 CheckNumber = 0;  // 0: none
    qint64 PayeeNumber = 0;  // People.ID; 0: none
    QString PayeeName;
    QString PayeeAddress;    // lines separated by "\n"
    QString AccountNumber;   // as typed
    QString RoutingNumber;   // as typed
};
