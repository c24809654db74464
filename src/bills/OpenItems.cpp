#include "bills/OpenItems.h"

#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/PayeeInfo.h"
#include "model/TransactionWriter.h"
#include "platform/Db.h"

#include <QHash>
#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <type_traits>

// Rows are moved, never copied, as the lists grow.
static_assert(std::is_nothrow_move_constructible_v<OpenItem>);

namespace OpenItems {

double signFactor(qint64 kind, bool listedOnToSide)
{
    if (kind == 6)
        return listedOnToSide ? -1.0 : 1.0;
    if (kind == 5)
        return listedOnToSide ? 1.0 : -1.0;
    return 1.0;
}

namespace {

// One row as read, with its stored date text kept for sorting as SQLite sorts it.
struct RawRow {
    OpenItem item;
    qint64 attachedTo = 0;
    bool hasDateText = false;
    std::string dateText;
};

// SQLite's order of DateCreated (NULL first, texts by their bytes), then ID.
bool storedOrder(const RawRow& a, const RawRow& b)
{
    if (a.hasDateText != b.hasDateText)
        return !a.hasDateText;
    if (a.hasDateText) {
        const int c = a.dateText.compare(b.dateText);
        if (c != 0)
            return c < 0;
    }
    return a.item.id < b.item.id;
}

} // namespace

QString amountText(double shownAmount)
{
    // the money text of the list (Formatters::formatMoney of formatAmount), in one step
    return ValueText::formatNumber(shownAmount, QStringLiteral("-###,###,###,###.00"));
}

QVector<OpenItem> list(qint64 kind, const std::function<bool()>& cancelled, OpenItemNames* names)
{
    SQLite::Database& db = Db::conn();
    auto stop = [&cancelled] { return cancelled && cancelled(); };

    // Names by ID, read once.
    QHash<qint64, QString> accountNames;
    QVector<qint64> accountsOfKind;
    {
        SQLite::Statement q(db, "SELECT ID, Name, Type FROM Accounts");
        while (q.executeStep()) {
            const qint64 id = q.getColumn(0).getInt64();
            accountNames.insert(id, Db::readText(q.getColumn(1)));
            if (!q.getColumn(2).isNull() && q.getColumn(2).getInt64() == kind)
                accountsOfKind.append(id);
        }
    }
    std::sort(accountsOfKind.begin(), accountsOfKind.end());
    if (accountsOfKind.isEmpty() || stop())
        return {};
    // Equal memos and currencies share one copy: tens of thousands of rows hold few texts.
    QSet<QString> texts;
    const auto shared = [&texts](QString&& text) {
        if (text.isEmpty())
            return QString();
        return *texts.insert(std::move(text));
    };

    // The rows placed so far as a tree: a further line hangs below the node of its first
    // line, the newest directly below it.
    struct Node {
        OpenItem item;
        QVector<int> below; // in the order placed
    };
    std::vector<Node> nodes;
    QVector<int> top;                 // nodes not placed below another, in order
    QHash<qint64, int> firstNodeOfID; // the first node listing a plain row or first line

    SQLite::Statement q(db, "SELECT ID, TransactionAttachedTo, DateCreated, Payee, AccountTo, AccountFrom, "
                            "CheckNumber, Memo, Amount, Currency, ExchangeRate, FiscalYear "
                            "FROM Transactions WHERE AccountTo = ? OR AccountFrom = ?");
    for (qint64 account : std::as_const(accountsOfKind)) {
        q.reset();
        q.bind(1, static_cast<int64_t>(account));
        q.bind(2, static_cast<int64_t>(account));
        std::deque<RawRow> rows; // grows without moving what it holds
        while (q.executeStep()) {
            if ((rows.size() & 1023) == 0 && stop())
                return {};
            RawRow r;
            OpenItem& it = r.item;
            it.id = q.getColumn(0).getInt64();
            r.attachedTo = q.getColumn(1).getInt64();
            const SQLite::Column date = q.getColumn(2);
            if (!date.isNull()) {
                r.hasDateText = true;
                r.dateText.assign(static_cast<const char*>(date.getBlob()), static_cast<size_t>(date.getBytes()));
                Db::DateFields f;
                if (Db::readDateFields(date, f))
                    it.day = QDate(f.year, f.month, f.day);
            }
            it.payee = q.getColumn(3).getInt64();
            const qint64 to = q.getColumn(4).getInt64();
            const qint64 from = q.getColumn(5).getInt64();
            it.listedAccount = account;
            it.listedOnToSide = to == account;
            it.otherAccount = it.listedOnToSide ? from : to;
            it.checkNumber = q.getColumn(6).getInt64();
            it.memo = shared(Db::readText(q.getColumn(7)));
            it.storedAmount = q.getColumn(8).getDouble();
            it.shownAmount = it.storedAmount * signFactor(kind, it.listedOnToSide);
            it.currency = shared(Db::readText(q.getColumn(9)));
            it.exchangeRate = CurrencyRates::readRate(q.getColumn(10));
            it.fiscalYear = q.getColumn(11).getInt64();
            it.furtherLine = r.attachedTo != 0 && r.attachedTo != -2;
            it.firstLineID = it.furtherLine ? r.attachedTo : it.id;
            rows.push_back(std::move(r));
        }
        q.reset();
        std::sort(rows.begin(), rows.end(), storedOrder);
        nodes.reserve(nodes.size() + rows.size());
        for (RawRow& r : rows) {
            const int node = int(nodes.size());
            const bool further = r.item.furtherLine;
            const qint64 id = r.item.id;
            nodes.push_back(Node{std::move(r.item), {}});
            const auto parent = further ? firstNodeOfID.constFind(nodes.at(node).item.firstLineID) : firstNodeOfID.cend();
            if (further && parent != firstNodeOfID.cend()) {
                nodes[*parent].below.append(node);
            } else {
                top.append(node);
                if (!further && !firstNodeOfID.contains(id))
                    firstNodeOfID.insert(id, node);
            }
        }
    }

    if (names) {
        names->accounts = std::move(accountNames);
        names->payees = PayeeInfo::allNames(db);
    }
    QVector<OpenItem> out;
    out.reserve(qsizetype(nodes.size()));
    // Depth first; the rows below a node newest first.
    std::vector<int> stack;
    for (int t : std::as_const(top)) {
        stack.push_back(t);
        while (!stack.empty()) {
            const int n = stack.back();
            stack.pop_back();
            out.push_back(std::move(nodes[n].item));
            for (int b : std::as_const(nodes[n].below))
                stack.push_back(b); // the newest is taken first
        }
    }
    return out;
}

PayOutcome pay(qint64 kind, qint64 paymentAccount, const QString& paymentMethod, const QVector<PayItem>& items,
               const std::function<void(int)>& progress)
{
    PayOutcome outcome;
    Db::WriteGroup group;
    SQLite::Database& db = Db::conn();
    QSet<qint64> ofKind;
    {
        SQLite::Statement q(db, "SELECT ID FROM Accounts WHERE Type = ?");
        q.bind(1, static_cast<int64_t>(kind));
        while (q.executeStep())
            ofKind.insert(q.getColumn(0).getInt64());
    }
    SQLite::Statement read(db, "SELECT AccountFrom, AccountTo FROM Transactions WHERE ID = ?");
    TransactionWriter writer;
    QSet<qint64> done;
    for (int i = 0; i < items.size(); ++i) {
        const PayItem& item = items.at(i);
        if (progress && (i & 255) == 0)
            progress(i);
        if (done.contains(item.id))
            continue; // a transaction listed twice is paid once
        read.reset();
        read.bind(1, static_cast<int64_t>(item.id));
        if (!read.executeStep()) {
            read.reset();
            outcome.passedOver.append(i);
            continue;
        }
        const qint64 from = read.getColumn(0).getInt64();
        const qint64 to = read.getColumn(1).getInt64();
        read.reset();
        const bool replaceFrom = item.listedOther == to;
        const qint64 replaced = replaceFrom ? from : to;
        const qint64 kept = replaceFrom ? to : from;
        if (!ofKind.contains(replaced) || kept != item.listedOther) {
            outcome.passedOver.append(i);
            continue;
        }
        TransactionLine changes;
        if (replaceFrom)
            changes.AccountFrom = paymentAccount;
        else
            changes.AccountTo = paymentAccount;
        if (item.amount && (kind == 5 || kind == 6))
            changes.Amount = *item.amount * signFactor(kind, /*listed account on the To side*/ !replaceFrom);
        changes.CheckNumber = item.checkNumber;
        if (item.date) {
            changes.DateCreated = *item.date;
            changes.FiscalYear = item.fiscalYear;
        }
        changes.Memo = item.memo;
        changes.PaymentMethod = paymentMethod;
        // The kept side's figures change only with the amount or the date: otherwise its
        // balance stays as computed (a bill's expense account keeps its cached balance).
        const bool figuresChange = changes.Amount.has_value() || changes.DateCreated.has_value();
        if (writer.update(item.id, changes, figuresChange ? QVector<qint64>{replaced, kept} : QVector<qint64>{replaced}) > 0) {
            done.insert(item.id);
            outcome.written.append(item.id);
        }
    }
    group.commit();
    outcome.touched = writer.touchedAccounts();
    if (progress)
        progress(int(items.size()));
    return outcome;
}

} // namespace OpenItems
