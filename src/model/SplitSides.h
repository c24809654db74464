#pragma once
#include <QtGlobal>

// The sides of the lines of a transaction of several lines as one account sees them. Every
// line of such a transaction has one account in common, the account the transaction belongs
// to: the program's own writer stores it in AccountTo of every line, files written by other
// code may hold it in AccountFrom. A reader that totals such a transaction for an account
// takes each line on whichever side the account is stored.
namespace SplitSides {

// +1 when `account` is the line's AccountTo (also when it is both of its sides), -1 when it
// is only its AccountFrom, 0 when the line does not touch it.
inline int sideOf(qint64 account, qint64 to, qint64 from)
{
    return to == account ? 1 : from == account ? -1 : 0;
}

// The account the lines share, found while they are read: the first line's AccountTo when
// every line has it on one side or the other, else its AccountFrom when every line has that,
// else (lines that share no account) the first line's AccountTo, where the program's writer
// puts it.
class SharedAccount {
public:
    SharedAccount(qint64 firstTo, qint64 firstFrom) : m_to(firstTo), m_from(firstFrom) {}
    void addLine(qint64 to, qint64 from)
    {
        m_toOnEvery = m_toOnEvery && (to == m_to || from == m_to);
        m_fromOnEvery = m_fromOnEvery && (to == m_from || from == m_from);
    }
    qint64 account() const { return !m_toOnEvery && m_fromOnEvery ? m_from : m_to; }

private:
    qint64 m_to = 0, m_from = 0;
    bool m_toOnEvery = true, m_fromOnEvery = true;
};

} // namespace SplitSides
