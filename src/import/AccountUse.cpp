#include "import/AccountUse.h"

#include "model/AccountForRow.h"
#include "model/AccountInfo.h"
#include "model/Globals.h"
#include "model/Localization.h"
#include "model/PayeeIndex.h"
#include "model/PayeeInfo.h"
#include "platform/Db.h"

namespace ImportFilePost {

std::optional<bool> AccountUse::moneyGoesToIt() const
{
    if (amount == 0)
        return std::nullopt;
    return isFromSide ? amount < 0 : amount > 0;
}

void AccountUse::noteUnnamedLine(qint64 line)
{
    if (unnamedLines.size() < 3)
        unnamedLines.append(line);
    ++unnamedLineCount;
}

namespace {

// "Line 12 has no account. Which Account ...", "Lines 12, 30, 41 and 2 more have no account. ..."
QString unnamedLinesQuestion(const AccountUse& use)
{
    using Localization::localText;
    QStringList numbers;
    for (const qint64 line : use.unnamedLines)
        numbers << QString::number(line);
    const qint64 more = use.unnamedLineCount - use.unnamedLines.size();
    if (use.unnamedLineCount <= 1)
        return localText(QStringLiteral("Line")) + QLatin1Char(' ') + numbers.value(0) + QLatin1Char(' ') +
               localText(QStringLiteral("has no account. Which Account would you like to use for it?"));
    QString list;
    if (more > 0)
        list = numbers.join(QStringLiteral(", ")) + QLatin1Char(' ') + localText(QStringLiteral("and")) +
               QLatin1Char(' ') + QString::number(more) + QLatin1Char(' ') + localText(QStringLiteral("more"));
    else
        list = numbers.mid(0, numbers.size() - 1).join(QStringLiteral(", ")) + QLatin1Char(' ') +
               localText(QStringLiteral("and")) + QLatin1Char(' ') + numbers.last();
    return localText(QStringLiteral("Lines")) + QLatin1Char(' ') + list + QLatin1Char(' ') +
           localText(QStringLiteral("have no account. Which Account would you like to use for them?"));
}

// The person on file a payee text names (as the imports find payees), 0 for nobody.
qint64 personNamed(const QString& name)
{
    SQLite::Statement q(Db::conn(), "SELECT ID, FirstName, LastName, Company FROM People ORDER BY ID");
    while (q.executeStep()) {
        const QString first = Db::readText(q.getColumn(1));
        const QString last = Db::readText(q.getColumn(2));
        const QString company = Db::readText(q.getColumn(3));
        if (PayeeIndex::matches(first, last, name) ||
            PayeeInfo::composeName(first, last, company).compare(name, Qt::CaseInsensitive) == 0)
            return q.getColumn(0).getInt64();
    }
    return 0;
}

} // namespace

qint64 accountOfPersonsLatestRow(const QString& name, bool moneyGoesToIt, qint64 partnerID)
{
    if (name.trimmed().isEmpty())
        return 0;
    try {
        const qint64 person = personNamed(name.trimmed());
        if (person <= 0)
            return 0;
        SQLite::Statement rows(Db::conn(), "SELECT t.AccountTo, t.AccountFrom, t.Amount, a.Type FROM Transactions t "
                                           "JOIN Accounts a ON a.ID = CASE WHEN (t.Amount > 0) = ? THEN t.AccountTo "
                                           "ELSE t.AccountFrom END WHERE t.Payee = ? "
                                           "ORDER BY t.DateCreated DESC, t.ID DESC");
        // A row moves Amount From -> To: the money went to AccountTo when Amount is positive.
        rows.bind(1, moneyGoesToIt ? 1 : 0);
        rows.bind(2, static_cast<int64_t>(person));
        const qint64 partnerType = partnerID > 0 ? AccountInfo(partnerID).accountType() : -1;
        while (rows.executeStep()) {
            const bool wentTo = rows.getColumn(2).getDouble() > 0;
            const qint64 id = rows.getColumn(wentTo == moneyGoesToIt ? 0 : 1).getInt64();
            const qint64 type = rows.getColumn(3).getInt64();
            if (id != partnerID && (partnerType < 0 || AccountTypes::canExchange(partnerType, type)))
                return id;
        }
    } catch (const std::exception&) {
        // unread: the picker opens by the row's type
    }
    return 0;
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
    auto partnerTakes = [&](qint64 type) {
        return partnerID <= 0 || row.isAnyPairingAccepted || Globals::canMoveMoneyBetween(partnerID, -1, type);
    };
    // What the file says of the account stands over the direction's guess: the type its
    // account list gives, else the type its rows imply, else its word that this is the bank
    // side; then the account a person of that name last had on this side.
    if (use.fileType.has_value()) {
        row.type = *use.fileType;
    } else if (use.impliedType.has_value() && partnerTakes(*use.impliedType)) {
        row.type = *use.impliedType;
    } else if (use.isBankSide.value_or(false) && partnerTakes(0)) {
        row.type = 0;
    } else if (use.moneyGoesToIt().has_value()) {
        if (const qint64 id = accountOfPersonsLatestRow(use.askedName(), *use.moneyGoesToIt(), partnerID); id > 0) {
            row.firstChoiceID = id;
            row.type = AccountInfo(id).accountType();
        }
    }
    row.description = use.fileDescription;
    // The list writes its openings as its lines (a credit negative): the window shows the
    // opening as the type it opens on counts it.
    row.openingBalance = AccountInfo::startingBalanceOf(row.type, use.fileOpeningBalance);
    row.openingDate = use.firstDay;
    if (use.askedName().trimmed().isEmpty()) {
        // Lines without an account are asked for as such, and an account made for them takes
        // the name the user types.
        row.question = unnamedLinesQuestion(use);
        return Globals::askForAccount(QString(), row);
    }
    return Globals::askForAccount(use.askedName(), row);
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
