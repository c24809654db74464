#include "import/AccountUse.h"

#include "model/AccountForRow.h"
#include "model/Globals.h"

namespace ImportFilePost {

std::optional<bool> AccountUse::moneyGoesToIt() const
{
    if (amount == 0)
        return std::nullopt;
    return isFromSide ? amount < 0 : amount > 0;
}

bool AccountUse::isMadeBefore(const AccountUse& other) const
{
    if (fileType.has_value() != other.fileType.has_value())
        return fileType.has_value();
    if (fileType.has_value())
        return *fileType != 3 && *fileType != 4;
    if (isBankSide.has_value())
        return *isBankSide;
    return !moneyGoesToIt().value_or(false);
}

qint64 askForAccount(const AccountUse& use, qint64 partnerID)
{
    AccountForRow row = AccountForRow::facing(partnerID, use.moneyGoesToIt());
    if (use.isAnyPairingAccepted) {
        row.acceptsType = {};
        row.isAnyPairingAccepted = true;
    }
    // What the file says of the account stands over the direction's guess. The type its
    // account list gives is the one the account starts as, with the list's description and
    // opening balance; its word that this is the bank side counts so long as the partner can
    // exchange money with a bank.
    if (use.fileType.has_value()) {
        row.type = *use.fileType;
        row.description = use.fileDescription;
        row.openingBalance = use.fileOpeningBalance;
    } else if (use.isBankSide.value_or(false) &&
               (partnerID <= 0 || row.isAnyPairingAccepted || Globals::canMoveMoneyBetween(partnerID, -1, 0))) {
        row.type = 0;
    }
    row.openingDate = use.firstDay;
    return Globals::askForAccount(use.name, row);
}

namespace {

class MissingAccounts {
public:
    MissingAccounts(const AccountUses& uses, const QVector<qint64>& onFile,
                    const std::function<int(const QString&)>& indexOf, qint64 otherSide)
        : m_uses(uses), m_ids(onFile), m_state(uses.size(), Unasked), m_indexOf(indexOf), m_otherSide(otherSide)
    {
    }

    QVector<qint64> resolveAll()
    {
        for (int i = 0; i < m_uses.size(); ++i)
            resolve(i);
        return m_ids;
    }

private:
    enum State : char { Unasked, Asking, Known };

    qint64 resolve(int i)
    {
        if (m_state[i] == Asking)
            return 0; // its question waits for this one's partner: not known yet
        if (m_state[i] == Known)
            return m_ids[i];
        m_state[i] = Asking;
        if (m_ids[i] == 0)
            m_ids[i] = askForAccount(m_uses[i], partnerOf(m_uses[i]));
        m_state[i] = Known;
        return m_ids[i];
    }

    qint64 partnerOf(const AccountUse& use)
    {
        if (use.partnerName.isEmpty())
            return use.partnerID > 0 ? use.partnerID : m_otherSide;
        const int p = m_indexOf(use.partnerName);
        if (p < 0)
            return Globals::findAccountByName(use.partnerName, false);
        if (m_ids[p] != 0 || m_state[p] != Unasked)
            return m_ids[p]; // on file, answered, or waiting for this one
        // Neither is on file: the one made first is asked first, and the other faces it.
        return use.isMadeBefore(m_uses[p]) ? 0 : resolve(p);
    }

    const AccountUses& m_uses;
    QVector<qint64> m_ids;
    QVector<State> m_state;
    const std::function<int(const QString&)>& m_indexOf;
    qint64 m_otherSide;
};

} // namespace

QVector<qint64> askForMissingAccounts(const AccountUses& uses, const QVector<qint64>& onFile,
                                      const std::function<int(const QString& name)>& indexOf, qint64 otherSide)
{
    return MissingAccounts(uses, onFile, indexOf, otherSide).resolveAll();
}

} // namespace ImportFilePost
