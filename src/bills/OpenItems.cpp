#include "bills/OpenItems.h"

#include "model/AccountCurrencies.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/PayeeInfo.h"
#include "model/TransactionWriter.h"
#include "platform/Db.h"

#include <QHash>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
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

// Where a row stands in SQLite's order of DateCreated (NULL first, texts by their bytes), then
// ID: its stored date text is kept in one pool for the account's rows.
struct SortKey {
    qint64 id = 0;
    quint32 dateOffset = 0;
    quint32 dateLength = 0;
    bool hasDateText = false;
};

// Rows held in blocks of a fixed size: growing moves nothing, and each block is large enough
// to go back to the system as soon as it is freed (Memory::setUpAllocator).
class ItemBlocks {
public:
    static constexpr size_t Block = 8192;
    OpenItem& emplace_back()
    {
        if (m_count % Block == 0)
            m_blocks.push_back(std::make_unique<OpenItem[]>(Block));
        const size_t at = m_count++;
        return m_blocks[at / Block][at % Block];
    }
    OpenItem& operator[](size_t i) { return m_blocks[i / Block][i % Block]; }
    size_t size() const { return m_count; }
    // Moves every row out in order, freeing each block once it is empty.
    QVector<OpenItem> takeAll()
    {
        QVector<OpenItem> out;
        out.reserve(qsizetype(m_count));
        for (size_t i = 0; i < m_count; ++i) {
            out.append(std::move((*this)[i]));
            if (i % Block == Block - 1)
                m_blocks[i / Block].reset();
        }
        m_blocks.clear();
        m_count = 0;
        return out;
    }

private:
    std::vector<std::unique_ptr<OpenItem[]>> m_blocks;
    size_t m_count = 0;
};

// Puts items[first + k] at place first + k for every k, taking it from first + order[k].
template <class Items>
void permute(Items& items, size_t first, std::vector<quint32>& order)
{
    // Each cycle of the permutation is followed once; a place done is marked by its own index.
    for (size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start)
            continue;
        auto held = std::move(items[first + start]);
        size_t at = start;
        for (;;) {
            const size_t from = order[at];
            order[at] = quint32(at);
            if (from == start) {
                items[first + at] = std::move(held);
                break;
            }
            items[first + at] = std::move(items[first + from]);
            at = from;
        }
    }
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
    // A row stored without a currency is in the one its accounts keep.
    AccountCurrencies accountCurrencies{CurrencyRates::Snapshot(), &db};
    {
        SQLite::Statement q(db, "SELECT ID, Name, Type, Currency FROM Accounts");
        while (q.executeStep()) {
            const qint64 id = q.getColumn(0).getInt64();
            accountNames.insert(id, Db::readText(q.getColumn(1)));
            accountCurrencies.setAccountCurrency(id, Db::readText(q.getColumn(3)));
            if (!q.getColumn(2).isNull() && q.getColumn(2).getInt64() == kind)
                accountsOfKind.append(id);
        }
    }
    accountCurrencies.setAccountsRead();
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

    // The rows in the order placed, held once: each account's rows are read in, put in their
    // order where they stand, then placed. A further line goes below the first row of its
    // first line already placed (so further lines come newest first below it), any other row
    // at the end of the list.
    ItemBlocks items;
    std::vector<int> top;                    // rows not placed below another, in order
    std::vector<int> lastBelow, nextBelow;   // the rows below a row, newest first (-1: none)
    QHash<qint64, int> firstRowOfID;         // the first row listing a plain row or first line
    std::vector<SortKey> keys;
    std::vector<quint32> order;
    std::string datePool;

    SQLite::Statement q(db, "SELECT ID, TransactionAttachedTo, DateCreated, Payee, AccountTo, AccountFrom, "
                            "CheckNumber, Memo, Amount, Currency, ExchangeRate, FiscalYear "
                            "FROM Transactions WHERE AccountTo = ? OR AccountFrom = ?");
    for (qint64 account : std::as_const(accountsOfKind)) {
        q.reset();
        q.bind(1, static_cast<int64_t>(account));
        q.bind(2, static_cast<int64_t>(account));
        const size_t first = items.size();
        keys.clear();
        datePool.clear();
        while (q.executeStep()) {
            if ((keys.size() & 1023) == 0 && stop())
                return {};
            OpenItem& it = items.emplace_back();
            SortKey& key = keys.emplace_back();
            it.id = key.id = q.getColumn(0).getInt64();
            const qint64 attachedTo = q.getColumn(1).getInt64();
            const SQLite::Column date = q.getColumn(2);
            if (!date.isNull()) {
                key.hasDateText = true;
                key.dateOffset = quint32(datePool.size());
                key.dateLength = quint32(date.getBytes());
                datePool.append(static_cast<const char*>(date.getBlob()), size_t(date.getBytes()));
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
            it.rowCurrency = it.currency.isEmpty() ? accountCurrencies.ofRowWithout(from, to) : it.currency;
            it.exchangeRate = CurrencyRates::readRate(q.getColumn(10));
            it.fiscalYear = q.getColumn(11).getInt64();
            it.furtherLine = attachedTo != 0 && attachedTo != -2;
            it.firstLineID = it.furtherLine ? attachedTo : it.id;
        }
        q.reset();
        // SQLite's order of DateCreated (NULL first, texts by their bytes), then ID.
        order.resize(keys.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = quint32(k);
        const std::string_view pool(datePool);
        std::sort(order.begin(), order.end(), [&](quint32 x, quint32 y) {
            const SortKey& a = keys[x];
            const SortKey& b = keys[y];
            if (a.hasDateText != b.hasDateText)
                return !a.hasDateText;
            if (a.hasDateText) {
                const int c = pool.substr(a.dateOffset, a.dateLength).compare(pool.substr(b.dateOffset, b.dateLength));
                if (c != 0)
                    return c < 0;
            }
            return a.id < b.id;
        });
        permute(items, first, order);
        lastBelow.resize(items.size(), -1);
        nextBelow.resize(items.size(), -1);
        for (size_t k = first; k < items.size(); ++k) {
            const OpenItem& it = items[k];
            const int row = int(k);
            const auto parent = it.furtherLine ? firstRowOfID.constFind(it.firstLineID) : firstRowOfID.cend();
            if (it.furtherLine && parent != firstRowOfID.cend()) {
                nextBelow[size_t(row)] = lastBelow[size_t(*parent)];
                lastBelow[size_t(*parent)] = row;
            } else {
                top.push_back(row);
                if (!it.furtherLine && !firstRowOfID.contains(it.id))
                    firstRowOfID.insert(it.id, row);
            }
        }
    }
    keys = {};
    datePool = {};
    firstRowOfID = {};

    if (names) {
        names->accounts = std::move(accountNames);
        names->payees = PayeeInfo::allNames(db);
    }
    // Each row of `top`, then the rows below it newest first; put in that order where they
    // stand, then moved out as the list grows.
    order.clear();
    order.reserve(items.size());
    for (int t : top) {
        order.push_back(quint32(t));
        for (int b = lastBelow[size_t(t)]; b >= 0; b = nextBelow[size_t(b)])
            order.push_back(quint32(b));
    }
    top = {};
    lastBelow = {};
    nextBelow = {};
    permute(items, 0, order);
    order = {};
    return items.takeAll();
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
