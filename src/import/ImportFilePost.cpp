#include "import/ImportFilePost.h"

#include "model/AccountInfo.h"
#include "model/AccountTypes.h"
#include "model/ConfirmStartDate.h"
#include "model/Globals.h"
#include "model/FiscalDates.h"
#include "model/FiscalYearSplit.h"
#include "model/PayeeIndex.h"
#include "model/ValueText.h"
#include "model/Localization.h"
#include "platform/LocalDays.h"
#include "platform/Prompter.h"

#include <QMap>
#include <QSet>
#include <memory>

namespace ImportFilePost {

QString accountKey(const QString& name) { return name.toCaseFolded(); }

namespace {

QString unknownAccount() { return Localization::localText(QStringLiteral("Unknown Account")); }

// The other side's name of a QIF row: the first text that is not empty (the empty text:
// the unknown account).
FileText firstOf(std::initializer_list<FileText> texts)
{
    for (const FileText t : texts)
        if (!t.isEmpty())
            return t;
    return FileText();
}

FileText qifFromName(const ImportQIF::Record& r) { return firstOf({r.category, r.memo, r.payee}); }
FileText qifFromName(const ImportQIF::Split& s) { return firstOf({s.category, s.memo}); }

// Per spelling of a file's texts (its bytes as the file holds them), something made once: the
// texts of a file repeat, so each is decoded once.
template <class V>
class BySpelling {
public:
    explicit BySpelling(const FileTexts& texts) : m_texts(texts) {}
    // The value for the text, made by `make(text)` the first time its spelling comes.
    template <class F>
    const V& value(FileText t, F&& make)
    {
        return (t.isSide() ? m_side : m_file).value(m_texts.view(t), [&](QByteArrayView) { return make(m_texts.text(t)); });
    }

private:
    const FileTexts& m_texts;
    PerSpelling<V> m_file, m_side; // file bytes and UTF-8 side texts apart
};

// The names of a file's rows, each with its use (AccountUse), in order of first use.
class NameList {
public:
    explicit NameList(const FileTexts& texts) : m_texts(texts), m_spellings(texts) {}
    // One side of a row: the name that stands on it (the empty text: `otherwise`), the day of
    // the row, and what stands on the other side (`partner`; empty: the account the import
    // picks for every row).
    struct Side {
        FileText name;
        bool isFromSide = false;
        double amount = 0;
        QDate day;
        FileText partner;
        std::optional<bool> isBankSide;
    };
    void add(const Side& side, const QString& otherwise = QString())
    {
        const qsizetype known = m_uses.size();
        const int index = side.name.isEmpty()
                              ? indexOf(otherwise)
                              : m_spellings.value(side.name, [this](const QString& text) { return indexOf(text); });
        AccountUse& use = m_uses[index];
        if (side.day.isValid() && (!use.firstDay.isValid() || side.day < use.firstDay))
            use.firstDay = side.day;
        if (index < known && (use.amount != 0 || side.amount == 0))
            return; // a direction is known, or this row gives none either
        use.isFromSide = side.isFromSide;
        use.amount = side.amount;
        use.partnerName = side.partner.isEmpty() ? QString() : m_texts.text(side.partner);
        use.isBankSide = side.isBankSide;
    }
    AccountUses uses() const { return m_uses; }

private:
    int indexOf(const QString& name)
    {
        const QString key = accountKey(name);
        auto it = m_index.constFind(key);
        if (it == m_index.constEnd()) {
            AccountUse use;
            use.name = name;
            m_uses.append(use);
            it = m_index.insert(key, int(m_uses.size() - 1));
        }
        return *it;
    }
    const FileTexts& m_texts;
    BySpelling<int> m_spellings;
    QHash<QString, int> m_index;
    AccountUses m_uses;
};

// The resolved ID of a name; the names of a file repeat, so each spelling is folded once.
class AccountLookup {
public:
    AccountLookup(const FileTexts& texts, const AccountIDs& accounts, const QString& otherwise = QString())
        : m_accounts(accounts), m_bySpelling(texts), m_otherwise(accounts.value(accountKey(otherwise), -1))
    {
    }
    // The ID of a name (the empty text: of `otherwise`).
    qint64 operator()(FileText name)
    {
        if (name.isEmpty())
            return m_otherwise;
        return m_bySpelling.value(name, [this](const QString& text) { return m_accounts.value(accountKey(text), -1); });
    }

private:
    const AccountIDs& m_accounts;
    BySpelling<qint64> m_bySpelling;
    qint64 m_otherwise;
};

// The first moment of each day, made once per day.
class DayStarts {
public:
    QDateTime operator()(const QDate& day)
    {
        if (day != m_day) {
            m_day = day;
            auto it = m_starts.constFind(day.toJulianDay());
            if (it == m_starts.constEnd())
                it = m_starts.insert(day.toJulianDay(), LocalDays::start(day));
            m_start = *it;
        }
        return m_start;
    }

private:
    QDate m_day;
    QDateTime m_start;
    QHash<qint64, QDateTime> m_starts;
};

} // namespace

namespace {

// The types of the accounts on file by name (accountKey); none when they cannot be read.
QHash<QString, qint64> typesOnFile()
{
    QHash<QString, qint64> types;
    try {
        SQLite::Statement q(Db::conn(), "SELECT Name, Type FROM Accounts");
        while (q.executeStep())
            types.insert(accountKey(Db::readText(q.getColumn(0))), q.getColumn(1).getInt64());
    } catch (const std::exception&) {
        types.clear();
    }
    return types;
}

// The types an IIF file's rows imply for its names, and the lines that name no account.
// Each line of a transaction stands for the type its TRNSTYPE gives it (ImportIIF::lineType);
// a journal's line (GENERAL JOURNAL, or a type that says nothing of its lines) by its sign: a
// debit an expense; a credit an income when the journal brings money into a bank account (a
// payout of sales), else a liability (what a payroll withholds, what is owed). A name takes
// the type of its first line that its transaction's type tells, else of its first journal
// line. The head's amount is what its split lines leave (its own AMOUNT is not read).
void noteImpliedTypes(const ImportIIF::Result& parsed, AccountUses& uses)
{
    constexpr qint64 income = 3, expense = 4, liability = 8;
    QHash<QString, int> index;
    for (int i = 0; i < uses.size(); ++i)
        index.insert(accountKey(uses[i].name), i);
    BySpelling<int> indexOf(parsed.texts);
    auto useOf = [&](FileText name) {
        return indexOf.value(name, [&index](const QString& text) { return index.value(accountKey(text), -1); });
    };
    // What is known of each name's type: its account list's, else the account's on file.
    const QHash<QString, qint64> onFile = typesOnFile();
    QVector<qint64> known(uses.size(), -1);
    for (int i = 0; i < uses.size(); ++i)
        known[i] = uses[i].fileType.value_or(onFile.value(accountKey(uses[i].name), -1));
    auto isBankLike = [](qint64 type) { return type >= 0 && type <= 2; };
    QVector<int> strength(uses.size(), -1); // 1: by the transaction's type; 0: a journal's sign
    auto note = [&](int i, std::optional<qint64> type, int level) {
        if (i < 0 || !type.has_value() || strength[i] >= level)
            return;
        uses[i].impliedType = type;
        strength[i] = level;
    };
    for (const ImportIIF::Transaction& t : parsed.transactions) {
        const auto splits = parsed.splitsOf(t);
        double headAmount = 0;
        for (const ImportIIF::SplitLine& s : splits)
            headAmount -= s.amount;
        const int head = useOf(t.account);
        if (t.account.isEmpty() && head >= 0)
            uses[head].noteUnnamedLine(t.line);
        for (const ImportIIF::SplitLine& s : splits)
            if (s.account.isEmpty())
                if (const int i = useOf(s.account); i >= 0)
                    uses[i].noteUnnamedLine(s.line);
        if (t.type != ImportIIF::TransactionType::Journal) {
            note(head, ImportIIF::lineType(t.type, true, headAmount), 1);
            for (const ImportIIF::SplitLine& s : splits)
                note(useOf(s.account), ImportIIF::lineType(t.type, false, s.amount), 1);
            continue;
        }
        bool bankDebited = head >= 0 && isBankLike(known[head]) && headAmount > 0;
        for (const ImportIIF::SplitLine& s : splits) {
            const int i = useOf(s.account);
            bankDebited = bankDebited || (i >= 0 && isBankLike(known[i]) && s.amount > 0);
        }
        auto bySign = [&](double amount) -> std::optional<qint64> {
            if (amount == 0)
                return std::nullopt;
            return amount > 0 ? expense : bankDebited ? income : liability;
        };
        note(head, bySign(headAmount), 0);
        for (const ImportIIF::SplitLine& s : splits)
            note(useOf(s.account), bySign(s.amount), 0);
    }
}

// The account a QIF category names when it is a transfer, "[Savings]" (a class may follow:
// "[Savings]/Trip"): "Savings"; else the empty text.
QString transferAccountName(const QString& category)
{
    const QString text = category.trimmed();
    const qsizetype close = text.indexOf(QLatin1Char(']'));
    if (!text.startsWith(QLatin1Char('[')) || close < 0 ||
        (close + 1 < text.size() && text.at(close + 1) != QLatin1Char('/')))
        return QString();
    return text.mid(1, close - 1).trimmed();
}

} // namespace

AccountUses accountUses(const ImportIIF::Result& parsed)
{
    // A row goes To the head's account From the split line's, its amount the split's times -1.
    // A check's or deposit's head is its bank account, and its split lines are not.
    NameList list(parsed.texts);
    for (const ImportIIF::Transaction& t : parsed.transactions) {
        const auto splits = parsed.splitsOf(t);
        const ImportIIF::SplitLine* first = splits.empty() ? nullptr : &splits.front();
        const std::optional<bool> headIsBank = t.headIsBank ? std::optional<bool>(true) : std::nullopt;
        const std::optional<bool> splitIsBank = t.headIsBank ? std::optional<bool>(false) : std::nullopt;
        list.add({t.account, false, first ? -first->amount : 0.0, t.date, first ? first->account : FileText(),
                  headIsBank});
        for (const ImportIIF::SplitLine& s : splits)
            list.add({s.account, true, -s.amount, t.date, t.account, splitIsBank});
    }
    AccountUses uses = list.uses();
    // The file's own account list gives the types (a name listed twice: its first line).
    QHash<QString, const ImportIIF::Account*> listed;
    for (const ImportIIF::Account& a : parsed.namedAccounts) {
        const QString key = accountKey(parsed.texts.text(a.name));
        if (!listed.contains(key))
            listed.insert(key, &a);
    }
    for (AccountUse& use : uses) {
        // Every line is stored between the two accounts the file names, as its journal has it.
        use.isAnyPairingAccepted = true;
        if (const ImportIIF::Account* a = listed.value(accountKey(use.name))) {
            if (a->type >= 0)
                use.fileType = a->type;
            use.fileDescription = parsed.texts.text(a->description);
            use.fileOpeningBalance = a->startingBalance;
        }
    }
    noteImpliedTypes(parsed, uses);
    return uses;
}

AccountUses accountUses(const ImportQIF::Result& parsed)
{
    // A row goes To the import's target From the account its category (memo, payee) names.
    NameList list(parsed.texts);
    const QString unknown = unknownAccount();
    const int first = ImportQIF::openingBalance(parsed) ? 1 : 0; // the opening record names no account
    for (const ImportQIF::Record& r : partOf(parsed.records, first, int(parsed.records.size()) - first)) {
        if (r.split) {
            for (const ImportQIF::Split& s : parsed.splitsOf(r))
                list.add({qifFromName(s), true, s.amount, r.date, FileText(), std::nullopt}, unknown);
        } else {
            list.add({qifFromName(r), true, r.amount, r.date, FileText(), std::nullopt}, unknown);
        }
    }
    AccountUses uses = list.uses();
    // A category in square brackets is a transfer: money moved to or from another account of
    // the owner's, a bank account unless the file is known to say otherwise.
    for (AccountUse& use : uses) {
        use.bareName = transferAccountName(use.name);
        if (!use.bareName.isEmpty())
            use.impliedType = 0;
    }
    return uses;
}

AccountIDs resolveAccounts(const AccountUses& uses, qint64 otherSide)
{
    QHash<QString, int> index;
    QVector<qint64> onFile;
    onFile.reserve(uses.size());
    for (int i = 0; i < uses.size(); ++i) {
        index.insert(accountKey(uses[i].name), i);
        qint64 id = Globals::findAccountByName(uses[i].name, false);
        if (id == 0 && !uses[i].bareName.isEmpty())
            id = Globals::findAccountByName(uses[i].bareName, false);
        onFile.append(id);
    }
    const QVector<qint64> found = askForMissingAccounts(
        uses, onFile, [&index](const QString& name) { return index.value(accountKey(name), -1); }, otherSide);
    AccountIDs ids;
    for (int i = 0; i < uses.size(); ++i)
        ids.insert(accountKey(uses[i].name), found[i]);
    return ids;
}

qint64 rowCount(const ImportIIF::Result& parsed)
{
    return parsed.accounts.size() + parsed.people.size() + parsed.splitLines.size();
}

qint64 rowCount(const ImportQIF::Result& parsed)
{
    qint64 n = 0;
    for (const auto& r : parsed.records)
        n += r.split ? r.splitCount : 1;
    return ImportQIF::openingBalance(parsed) ? n - 1 : n;
}

qint64 Plan::rowCount() const { return accounts.size() + people.size() + contacts.size() + transactionRows; }

namespace {

// Counts what the plan's transactions give (walking them once, nothing kept): the lines and
// each account's first day; the lines left out are the `expected` ones not given.
void countTransactions(Plan& plan, qint64 expected)
{
    auto note = [&plan](const std::optional<qint64>& account, const QDate& day) {
        noteFirstDay(plan.firstDays, account.value_or(0), day);
    };
    plan.transactions([&](const QVector<Line>& lines) {
        plan.transactionRows += lines.size();
        for (const Line& l : lines) {
            const QDate day = l.row.DateCreated ? l.row.DateCreated->date() : QDate();
            note(l.row.AccountTo, day);
            note(l.row.AccountFrom, day);
        }
    });
    plan.leftOut = expected - plan.transactionRows; // toItself among them
}

// Whether a line is written: both its accounts found, and two of them (a row from an account
// to itself moves nothing; such lines are counted in `toItself`).
class LineFilter {
public:
    LineFilter() : m_toItself(std::make_shared<qint64>(0)) {}
    void restart() const { *m_toItself = 0; }
    bool passes(const Line& l) const
    {
        const qint64 to = l.row.AccountTo.value_or(0);
        const qint64 from = l.row.AccountFrom.value_or(0);
        if (to > 0 && to == from)
            ++*m_toItself;
        return to > 0 && from > 0 && to != from;
    }
    qint64 toItself() const { return *m_toItself; }

private:
    std::shared_ptr<qint64> m_toItself; // shared by the copies the plan's transactions hold
};

} // namespace

Plan planIIF(const ImportIIF::Result& parsed, const AccountIDs& accounts)
{
    Plan plan;
    plan.texts = parsed.texts;
    plan.accounts = parsed.accounts;
    plan.people = parsed.people;
    plan.personValues = parsed.personValues;
    const LineFilter filter;
    plan.transactions = [&parsed, accounts, filter](const std::function<void(const QVector<Line>&)>& take) {
        filter.restart();
        AccountLookup idOf(parsed.texts, accounts);
        DayStarts dayStart;
        QVector<Line> lines;
        for (const ImportIIF::Transaction& t : parsed.transactions) {
            lines.clear();
            const qint64 to = idOf(t.account);
            for (const ImportIIF::SplitLine& s : parsed.splitsOf(t)) {
                Line l;
                l.row.DateCreated = dayStart(t.date);
                l.row.Amount = -s.amount;
                l.row.AccountTo = to;
                l.row.AccountFrom = idOf(s.account);
                l.memo = s.memo;
                l.payee = s.name;
                if (filter.passes(l))
                    lines.append(std::move(l));
            }
            if (!lines.isEmpty())
                take(lines);
        }
    };
    countTransactions(plan, parsed.splitLines.size());
    plan.toItself = filter.toItself();
    return plan;
}

Plan planQIF(const ImportQIF::Result& parsed, qint64 target, const AccountIDs& accounts,
             const std::optional<OpeningBalance>& opening)
{
    Plan plan;
    plan.texts = parsed.texts;
    plan.opening = opening;
    const LineFilter filter;
    // The opening-balance record gives the target's starting balance (or nothing), never a row.
    const int first = ImportQIF::openingBalance(parsed) ? 1 : 0;
    plan.transactions = [&parsed, target, accounts, filter, first](const std::function<void(const QVector<Line>&)>& take) {
        filter.restart();
        AccountLookup idOf(parsed.texts, accounts, unknownAccount());
        DayStarts dayStart;
        QVector<Line> lines;
        for (const ImportQIF::Record& r : partOf(parsed.records, first, int(parsed.records.size()) - first)) {
            lines.clear();
            const QDateTime date = dayStart(r.date);
            auto add = [&](double amount, FileText fromName, FileText memo, FileText notes = FileText()) {
                Line l;
                l.notes = notes;
                l.row.DateCreated = date;
                l.row.Amount = amount;
                l.row.AccountTo = target;
                l.row.AccountFrom = idOf(fromName);
                if (r.checkNumber > 0)
                    l.row.CheckNumber = r.checkNumber;
                l.memo = memo;
                l.payee = r.payee;
                if (filter.passes(l))
                    lines.append(std::move(l));
            };
            if (r.split) {
                // The record's own memo (M) stays with the transaction: it is the first row's
                // memo when that split line has none of its own (E), and the transaction's
                // notes either way.
                bool first = true;
                for (const ImportQIF::Split& s : parsed.splitsOf(r)) {
                    if (first)
                        add(s.amount, qifFromName(s), s.memo.isEmpty() ? r.memo : s.memo, r.memo);
                    else
                        add(s.amount, qifFromName(s), s.memo);
                    first = false;
                }
            } else {
                add(r.amount, qifFromName(r), r.memo);
            }
            if (!lines.isEmpty())
                take(lines);
        }
    };
    countTransactions(plan, rowCount(parsed));
    plan.toItself = filter.toItself();
    return plan;
}

void noteFirstDay(FirstDays& days, qint64 account, const QDate& day)
{
    if (account <= 0 || !day.isValid())
        return;
    auto it = days.find(account);
    if (it == days.end())
        days.insert(account, day);
    else if (day < *it)
        *it = day;
}

bool offerStartDates(Plan& plan)
{
    FirstDays startsSet;
    if (plan.opening && plan.opening->use == OpeningBalance::Use::Set)
        startsSet.insert(plan.opening->account, plan.opening->date);
    return offerStartDates(plan.firstDays, plan.newStartDates, nullptr, startsSet);
}

bool offerStartDates(const FirstDays& first, FirstDays& newStartDates, QWidget* parent, const FirstDays& startsSet)
{
    QStringList lines;
    FirstDays moves;
    SQLite::Statement q(Db::conn(), "SELECT Name, StartDate FROM Accounts WHERE ID = ?");
    for (auto it = first.constBegin(); it != first.constEnd(); ++it) {
        q.reset();
        q.bind(1, static_cast<int64_t>(it.key()));
        if (!q.executeStep())
            continue;
        const auto set = startsSet.constFind(it.key());
        if (set == startsSet.constEnd() && q.getColumn(1).isNull())
            continue;
        const QDateTime start = set != startsSet.constEnd() ? LocalDays::start(*set) : Db::readDate(q.getColumn(1));
        if (!start.isValid() || start.date() <= it.value())
            continue;
        moves.insert(it.key(), it.value());
        lines << Db::readText(q.getColumn(0)) + QStringLiteral(": ") + ValueText::formatDate(start.date()) +
                     QStringLiteral(" \u2192 ") + ValueText::formatDate(it.value());
    }
    if (moves.isEmpty())
        return true;
    lines.sort();
    const QString move = Localization::localText(QStringLiteral("Move Start Dates"));
    const QString keep = Localization::localText(QStringLiteral("Keep Start Dates"));
    const QString cancel = Localization::localText(QStringLiteral("Cancel"));
    Prompter::Request r;
    r.message = Localization::localText(
        QStringLiteral("Some imported rows are dated before the start date of their account."));
    r.explanation = Localization::localText(
                        QStringLiteral("Rows dated before an account's start date do not count in its balance. Move "
                                       "each start date back to the account's first imported row?")) +
                    QStringLiteral("\n") + lines.mid(0, 10).join(QLatin1Char('\n')) +
                    (lines.size() > 10 ? QStringLiteral("\n...") : QString());
    r.buttons = {move, keep, cancel};
    r.defaultIndex = 2; // Return moves and imports nothing
    r.cancelIndex = 2;
    r.icon = Prompter::Icon::Question;
    r.parent = parent;
    const QString answer = prompter().ask(r);
    if (answer == move)
        newStartDates = moves;
    return answer == move || answer == keep;
}

OpeningCheck readOpeningCheck(qint64 account, const ImportQIF::Opening& opening)
{
    OpeningCheck check;
    OpeningBalance& o = check.opening;
    o.account = account;
    o.date = opening.date;
    o.startingBalance = opening.amount;
    SQLite::Statement q(Db::conn(), "SELECT Name, Type, StartingBalance, StartDate FROM Accounts WHERE ID = ?");
    q.bind(1, static_cast<int64_t>(account));
    if (!q.executeStep())
        throw std::runtime_error("The Account chosen for the import is no longer in the company file.");
    o.accountName = Db::readText(q.getColumn(0));
    const qint64 type = q.getColumn(1).getInt64();
    check.storedBalance = q.getColumn(2).isNull() ? 0.0 : q.getColumn(2).getDouble();
    check.storedStart = q.getColumn(3).isNull() ? QDateTime() : Db::readDate(q.getColumn(3));
    if (type == 3 || type == 4) {
        o.use = OpeningBalance::Use::NoStartingBalance; // its balance counts no starting balance
        return check;
    }
    // A starting balance counts as a first row into the account would: a credit card's or a
    // liability's opening of -500.00 in the file is 500.00 owed.
    o.startingBalance = AccountInfo::startingBalanceOf(type, opening.amount);
    // The rows that count now (from the stored start date on) and would not from the opening's day.
    const bool from = check.storedStart.isValid();
    SQLite::Statement rows(Db::conn(), from ? "SELECT COUNT(*) FROM Transactions WHERE (AccountTo = ? OR AccountFrom = ?) "
                                              "AND DateCreated < ? AND DateCreated >= ?"
                                            : "SELECT COUNT(*) FROM Transactions WHERE (AccountTo = ? OR AccountFrom = ?) "
                                              "AND DateCreated < ?");
    rows.bind(1, static_cast<int64_t>(account));
    rows.bind(2, static_cast<int64_t>(account));
    Db::bindDate(rows, 3, LocalDays::start(opening.date));
    if (from)
        Db::bindDate(rows, 4, LocalDays::start(check.storedStart.date()));
    if (rows.executeStep())
        check.rowsThatStopCounting = rows.getColumn(0).getInt64();
    return check;
}

bool offerOpeningBalance(const OpeningCheck& check, OpeningBalance& decided, QWidget* parent)
{
    decided = check.opening;
    if (decided.use != OpeningBalance::Use::Set)
        return true;
    const bool sameStart = check.storedStart.isValid() && check.storedStart.date() == decided.date;
    const bool replacesBalance = check.storedBalance != 0 && !(check.storedBalance == decided.startingBalance && sameStart);
    if (!replacesBalance && check.rowsThatStopCounting == 0)
        return true;
    const QString name = decided.accountName;
    QStringList explanation;
    if (replacesBalance)
        explanation << name + QLatin1Char(' ') + Localization::localText(QStringLiteral("has a starting balance of")) +
                           QLatin1Char(' ') + ValueText::formatMoneyValue(check.storedBalance, false) +
                           (check.storedStart.isValid() ? QStringLiteral(" (") +
                                                              Localization::localText(QStringLiteral("start date")) +
                                                              QLatin1Char(' ') +
                                                              ValueText::formatDate(check.storedStart.date()) +
                                                              QLatin1Char(')')
                                                        : QString()) +
                           QLatin1Char('.');
    if (check.rowsThatStopCounting > 0)
        explanation << Localization::countedText(check.rowsThatStopCounting, "transaction", "transactions") +
                           QLatin1Char(' ') + Localization::localText(QStringLiteral("of")) + QLatin1Char(' ') + name +
                           QLatin1Char(' ') +
                           Localization::localText(QString::fromLatin1(check.rowsThatStopCounting == 1 ? "is dated before"
                                                                                                      : "are dated before")) +
                           QLatin1Char(' ') + ValueText::formatDate(decided.date) + QStringLiteral(": ") +
                           Localization::localText(QString::fromLatin1(check.rowsThatStopCounting == 1
                                                                           ? "it would no longer count in its balance."
                                                                           : "they would no longer count in its balance."));
    const QString replace = Localization::localText(QStringLiteral("Replace Starting Balance"));
    const QString keep = Localization::localText(QStringLiteral("Keep Starting Balance"));
    const QString cancel = Localization::localText(QStringLiteral("Cancel"));
    explanation << Localization::localText(QStringLiteral(
        "Replace Starting Balance makes the file's opening balance and its date the account's starting balance and "
        "start date. Keep Starting Balance leaves them as they are and imports the other records."));
    const QString message = Localization::localText(QStringLiteral("The file gives")) + QLatin1Char(' ') + name +
                            QLatin1Char(' ') + Localization::localText(QStringLiteral("an opening balance of")) +
                            QLatin1Char(' ') + ValueText::formatMoneyValue(decided.startingBalance, false) +
                            QLatin1Char(' ') + Localization::localText(QStringLiteral("on")) + QLatin1Char(' ') +
                            ValueText::formatDate(decided.date) + QLatin1Char('.');
    // It replaces what the account holds: Return and Escape import nothing.
    const QString answer = prompter().askButtons(Prompter::Kind::Warn, message, explanation.join(QStringLiteral("\n\n")),
                                                 {replace, keep, cancel}, 2, Prompter::Icon::Caution, parent);
    if (answer == keep)
        decided.use = OpeningBalance::Use::Kept;
    return answer == replace || answer == keep;
}

namespace {

class Writer {
public:
    Writer(const Plan& plan, Control& control, Outcome& out) : m_plan(plan), m_control(control), m_out(out) {}

    void run()
    {
        if (m_plan.opening && m_plan.opening->use == OpeningBalance::Use::Set)
            writeOpening(*m_plan.opening);
        if (!m_plan.newStartDates.isEmpty())
            moveStartDates();
        if (m_plan.transactions && m_plan.transactionRows > 0)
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
        auto payeeFor = [&](const QString& name) -> qint64 {
            bool created = false;
            const qint64 id = payees.findOrAdd(name, &created);
            if (created)
                ++m_out.payeesAdded;
            return id;
        };
        // The payees of a file repeat: each spelling is looked up (or added) once.
        BySpelling<qint64> payeeIDs(m_plan.texts);
        const FiscalDates::YearStartDay start = FiscalDates::readYearStartSetting("FiscalYearStartDate");
        TransactionWriter writer;
        QVector<TransactionLine> rows;
        m_plan.transactions([&](const QVector<Line>& t) {
            rows.clear();
            for (const Line& l : t) {
                step();
                TransactionLine row = l.row;
                if (!row.Currency || row.Currency->isEmpty()) {
                    // In the money of the account the file books into (a QIF file's target, an
                    // IIF transaction's head account).
                    const CurrencyRates::RowCurrency money = writer.currencyOfAccount(row.AccountTo.value_or(0));
                    row.Currency = money.currency;
                    row.ExchangeRate = money.rate;
                }
                row.Memo = m_plan.texts.text(l.memo);
                if (!l.notes.isEmpty())
                    row.ExtraNotes = m_plan.texts.text(l.notes);
                row.Payee = payeeIDs.value(l.payee, payeeFor);
                const qint64 year =
                    row.DateCreated ? FiscalYearSplit::fiscalYearOf(row.DateCreated->date(), start.month, start.day) : 0;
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
            ++m_out.transactions;
            m_out.rows += int(rows.size());
        });
        for (const qint64 id : writer.touchedAccounts())
            if (!m_out.touched.contains(id))
                m_out.touched.append(id);
    }

    void writeOpening(const OpeningBalance& o)
    {
        SQLite::Statement up(Db::conn(), "UPDATE Accounts SET StartingBalance = ?, StartDate = ? WHERE ID = ?");
        up.bind(1, o.startingBalance);
        Db::bindDate(up, 2, o.date);
        up.bind(3, static_cast<int64_t>(o.account));
        up.exec();
        if (!m_out.touched.contains(o.account))
            m_out.touched.append(o.account);
    }

    void moveStartDates()
    {
        Globals::writeStartDates(m_plan.newStartDates);
        for (auto it = m_plan.newStartDates.constBegin(); it != m_plan.newStartDates.constEnd(); ++it)
            if (!m_out.touched.contains(it.key()))
                m_out.touched.append(it.key());
    }

    void writeAccounts()
    {
        SQLite::Database& db = Db::conn();
        SQLite::Statement ins(db, "INSERT INTO Accounts (Type, AccountAttachedTo, StartingBalance, Name, Description, "
                                  "Association, TotalsFields, Inactive, Taxable) VALUES (?, -1, ?, ?, ?, 'None', ?, 0, 1)");
        for (const ImportIIF::Account& a : m_plan.accounts) {
            step();
            const QString name = m_plan.texts.text(a.name);
            if (Globals::accountIDForName(name) != 0) {
                // an account of that name, in any letter case, exists (also one added just before)
                ++m_out.skipped;
            } else {
                ins.reset();
                ins.bind(1, a.type);
                // The list's opening is written as its lines are (a credit negative): it counts
                // as a first line of that amount into the account would.
                ins.bind(2, AccountInfo::startingBalanceOf(a.type, a.startingBalance));
                Db::bindText(ins, 3, name);
                Db::bindText(ins, 4, m_plan.texts.text(a.description));
                Db::bindText(ins, 5, AccountTypes::newAccountTotalsFields(a.type));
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
            for (const ImportIIF::PersonValue& v : ImportIIF::valuesOf(m_plan.personValues, p)) {
                const QString column = ImportIIF::columnName(v.column);
                if (!values.contains(column))
                    order.append(column);
                values.insert(column, m_plan.texts.text(v.value));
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
        ValueText::AddressBookPeople people;
        for (const int index : m_plan.contacts) {
            step();
            const AddressBookContact& c = m_plan.addressBook->at(index);
            const qint64 r = people.store(m_plan.texts, c, m_plan.contactType);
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
    out.ok = Db::runBulkWrite(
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
