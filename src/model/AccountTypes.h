#pragma once
#include <QString>
#include <QtGlobal>

// The account types of the company file: number, name (before translation) and the types an
// account of it may exchange money with (",0,1,...,"; the relation is symmetric).
namespace AccountTypes {

struct Row {
    const char* name;
    qint64 id;
    const char* acceptable;
};

constexpr Row kRows[] = {
    {"Bank", 0, ",0,1,2,3,4,7,8,9,"},
    {"Cash", 1, ",0,1,2,3,4,7,8,9,"},
    {"Credit Card", 2, ",0,1,2,3,4,7,8,9,"},
    {"Income", 3, ",0,1,2,5,6,7,8,"},
    {"Expense", 4, ",0,1,2,5,6,7,8,"},
    {"Accounts Receivable", 5, ",3,4,7,8,"},
    {"Accounts Payable", 6, ",3,4,7,8,"},
    {"Asset", 7, ",0,1,2,3,4,5,6,9,"},
    {"Liability", 8, ",0,1,2,3,4,5,6,9,"},
    {"Equity", 9, ",0,1,2,7,8,"},
};

// The partner list of the type ("" when the type is unknown).
inline QString partnerList(qint64 type)
{
    for (const Row& row : kRows)
        if (row.id == type)
            return QString::fromLatin1(row.acceptable);
    return QString();
}

// Whether accounts of the two types may exchange money (`b` is in the partner list of `a`).
inline bool canExchange(qint64 a, qint64 b)
{
    return partnerList(a).contains(QLatin1Char(',') + QString::number(b) + QLatin1Char(','));
}

// The totals-bar kinds an account of the type starts with, as `TotalsFields` stores them:
// This Month, Last Month, This and Last Calendar Year, This and Last Fiscal Quarter for
// income and expense; Balance, All Time High, All Time Low, This Week, This Month and Today
// for every other type. Every account the program makes gets them; an account stored
// without any keeps showing Balance in every slot.
inline QString newAccountTotalsFields(qint64 type)
{
    return (type == 3 || type == 4) ? QStringLiteral("7,17,13,20,9,18,") : QStringLiteral("0,2,3,5,7,4,");
}

} // namespace AccountTypes
