#include "import/ImportFilePost.h"

#include "model/Globals.h"
#include "model/ModFiscalDates.h"
#include "model/ModYearSplit.h"
#include "model/PayeeIndex.h"
#include "model/localizations.h"

#include <QMap>
#include <memory>

namespace ImportFilePost {

namespace {

QString foldedKey(const QString& name) { return name.toCaseFolded(); }

// Adds the line when both of its accounts resolved (a cancelled or missing name leaves it out).
void keep(QVector<Line>& lines, Line&& line)
{
    if (line.row.AccountTo.value_or(0) > 0 && line.row.AccountFrom.value_or(0) > 0)
        lines.append(std::move(line));
}

} // namespace

qint64 AccountNames::resolve(const QString& name)
{
    const QString key = foldedKey(name);
    const auto it = m_ids.constFind(key);
    if (it != m_ids.constEnd())
        return it.value();
    const qint64 id = Globals::FindAccountFromName(name, true);
    m_ids.insert(key, id);
    return id;
}

qint64 Plan::rowCount() const
{
    qint64 n = accounts.size() + people.size() + contacts.size();
    for (const auto& t : transactions)
        n += t.size();
    return n;
}

Plan planIIF(const ImportIIF::Result& parsed)
{
    Plan plan;
    plan.accounts = parsed.accounts;
    plan.people = parsed.people;
    AccountNames names;
    for (const ImportIIF::Transaction& t : parsed.transactions) {
        QVector<Line> lines;
        const qint64 to = names.resolve(t.account);
        for (const ImportIIF::SplitLine& s : t.splits) {
            Line l;
            l.row.DateCreated = t.date;
            l.row.Amount = -s.amount;
            l.row.AccountTo = to;
            l.row.AccountFrom = names.resolve(s.account);
            l.row.Memo = s.memo;
            l.payee = s.name;
            keep(lines, std::move(l));
        }
        if (!lines.isEmpty())
            plan.transactions.append(std::move(lines));
    }
    return plan;
}

Plan planQIF(const ImportQIF::Result& parsed, qint64 target)
{
    Plan plan;
    AccountNames names;
    const QString unknown = localizations::getlocalstring(QStringLiteral("Unknown Account"));
    auto firstOf = [&unknown](std::initializer_list<QString> texts) {
        for (const QString& t : texts)
            if (!t.isEmpty())
                return t;
        return unknown;
    };
    for (const ImportQIF::Record& r : parsed.records) {
        QVector<Line> lines;
        auto add = [&](double amount, const QString& fromName, const QString& memo) {
            Line l;
            l.row.DateCreated = r.date;
            l.row.Amount = amount;
            l.row.AccountTo = target;
            l.row.AccountFrom = names.resolve(fromName);
            l.row.Memo = memo;
            l.payee = r.payee;
            keep(lines, std::move(l));
        };
        if (r.split) {
            for (const ImportQIF::Split& s : r.splits)
                add(s.amount, firstOf({s.category, s.memo}), s.memo);
        } else {
            add(r.amount, firstOf({r.category, r.memo, r.payee}), r.memo);
        }
        if (!lines.isEmpty())
            plan.transactions.append(std::move(lines));
    }
    return plan;
}

namespace {

class Writer {
public:
    Writer(const Plan& plan, Control& control, Outcome& out) : m_plan(plan), m_control(control), m_out(out) {}

    void run()
    {
        if (!m_plan.transactions.isEmpty())
            writeTransactions();
        if (!m_plan.accounts.isEmpty())
            writeAccounts();
        if (!m_plan.people.isEmpty())
            writePeople();
        if (!m_plan.contacts.isEmpty())
            writeContacts();
    }

private:
    void step()
    {
        if (m_control.cancel.load())
            throw Db::AlreadyReported{};
        if (m_control.beforeRow)
            m_control.beforeRow(m_control.done.load());
        if (m_control.cancel.load())
            throw Db::AlreadyReported{};
    }
    void done(qint64 rows = 1) { m_control.done.fetch_add(rows); }

    void writeTransactions()
    {
        PayeeIndex payees;
        payees.load();
        SQLite::Statement newPerson(Db::conn(), "INSERT INTO People (Type, FirstName, LastName) VALUES (3, ?, ?)");
        auto payeeFor = [&](const QString& name) -> qint64 {
            if (name.trimmed().isEmpty())
                return 0;
            if (const qint64 id = payees.find(name))
                return id;
            const QString first = Globals::SplitNameFromString(name, QStringLiteral("first"));
            const QString last = Globals::SplitNameFromString(name, QStringLiteral("last"));
            newPerson.reset();
            Db::bindText(newPerson, 1, first);
            Db::bindText(newPerson, 2, last);
            newPerson.exec();
            const qint64 id = Db::conn().getLastInsertRowid();
            payees.add(id, first, last);
            return id;
        };
        const ModFiscalDates::YearStartDay start = ModFiscalDates::ReadYearStartSetting("FiscalYearStartDate");
        TransactionWriter writer;
        QVector<TransactionLine> rows;
        for (const QVector<Line>& t : m_plan.transactions) {
            rows.clear();
            for (const Line& l : t) {
                step();
                TransactionLine row = l.row;
                row.Payee = payeeFor(l.payee);
                const qint64 year =
                    row.DateCreated ? ModYearSplit::FiscalYearOf(row.DateCreated->date(), start.month, start.day) : 0;
                row.FiscalYear = year;
                if (!m_out.fiscalYears.contains(year))
                    m_out.fiscalYears.append(year);
                rows.append(std::move(row));
            }
            if (rows.size() == 1) {
                rows.first().TransactionAttachedTo = 0;
                writer.writeLine(rows.first());
            } else {
                writer.write(rows); // -2 on the first line, its ID on the others
            }
            done(rows.size());
        }
        m_out.touched = writer.touchedAccounts();
    }

    void writeAccounts()
    {
        SQLite::Database& db = Db::conn();
        SQLite::Statement inUse(db, "SELECT ID FROM Accounts WHERE Name = ? LIMIT 1");
        SQLite::Statement ins(db, "INSERT INTO Accounts (Type, AccountAttachedTo, StartingBalance, Name, Description, "
                                  "Association, TotalsFields, Inactive, Taxable) VALUES (?, -1, ?, ?, ?, 'None', ?, 0, 1)");
        for (const ImportIIF::Account& a : m_plan.accounts) {
            step();
            inUse.reset();
            Db::bindText(inUse, 1, a.name);
            const bool taken = inUse.executeStep();
            inUse.reset();
            if (taken) {
                ++m_out.skipped; // an account of that name exists (also one added just before)
            } else {
                ins.reset();
                ins.bind(1, a.type);
                ins.bind(2, a.startingBalance);
                Db::bindText(ins, 3, a.name);
                Db::bindText(ins, 4, a.description);
                ins.bind(5, (a.type == 3 || a.type == 4) ? "7,17,13,20,9,18," : "0,2,3,5,7,4,");
                ins.exec();
                ++m_out.imported;
            }
            done();
        }
    }

    void writePeople()
    {
        for (const ImportIIF::Person& p : m_plan.people) {
            step();
            // A column named twice keeps its later value; the names come from the reader's
            // fixed table, never from the file.
            QMap<QString, QString> values;
            QStringList order;
            for (const auto& [column, value] : p.columns) {
                if (!values.contains(column))
                    order.append(column);
                values.insert(column, value);
            }
            QString sql = QStringLiteral("INSERT INTO People (Type");
            for (const QString& c : order)
                sql += QStringLiteral(", ") + c;
            sql += QStringLiteral(") VALUES (?") + QStringLiteral(", ?").repeated(order.size()) + QLatin1Char(')');
            SQLite::Statement ins(Db::conn(), sql.toStdString());
            ins.bind(1, p.type);
            for (int i = 0; i < order.size(); ++i)
                Db::bindText(ins, i + 2, values.value(order.at(i)));
            ins.exec();
            ++m_out.imported;
            done();
        }
    }

    void writeContacts()
    {
        for (const AddressBookContact& c : m_plan.contacts) {
            step();
            const qint64 r = ModDataDoers::importAddressBookPersonMBS(c, m_plan.contactType);
            if (r == 2)
                ++m_out.imported;
            else if (r == 1)
                ++m_out.updated;
            done();
        }
    }

    const Plan& m_plan;
    Control& m_control;
    Outcome& m_out;
};

} // namespace

Outcome write(const Plan& plan, Control& control)
{
    Outcome out;
    Outcome inside;
    out.ok = Db::runWrite(
        [&] {
            inside = Outcome();
            Writer(plan, control, inside).run();
        },
        false, &out.error);
    if (out.ok) {
        inside.ok = true;
        return inside;
    }
    out.cancelled = control.cancel.load();
    return out;
}

} // namespace ImportFilePost
