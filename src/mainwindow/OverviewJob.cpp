#include "mainwindow/OverviewJob.h"
#include "platform/BusyFile.h"

#include "app/App.h"
#include "model/AccountCurrencies.h"
#include "model/AccountInfo.h"
#include "model/CompanySettings.h"
#include "model/CurrencyRates.h"
#include "model/Formatters.h"
#include "model/StoredDates.h"
#include "model/ValueText.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "platform/DbFileState.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <memory>
#include <numeric>
#include <sqlite3.h>

void OverviewJob::prepareStart()
{
    accountBalances = std::make_shared<OverviewBalances>();
    balancedAccounts.clear();
    balancedAccountAmounts.clear();
    incomeAccounts.clear();
    incomeAccountAmounts.clear();
    maxExpenseAmount = 0;
    totalIncome = 0;
    totalExpense = 0;
    maxAccountChange = 0;
    transactionCount = 0;
    companyName.clear();
    errorMessage.clear();
    errorCode = 0;
    m_stop = false;
}

void OverviewJob::work()
{
    const quint64 refusedBefore = Db::busyRefusals();
    compute();
    // A read another program's lock refused inside a figure (which carries on without it):
    // these figures are not the file's.
    if (errorMessage.isEmpty() && Db::busyRefusals() != refusedBefore) {
        errorCode = SQLITE_BUSY;
        errorMessage = QStringLiteral("database is locked");
    }
}

// Sorts the amounts ascending and the IDs with them (equal amounts keep their order).
static void sortTogether(QVector<qint64>& ids, QVector<double>& amounts)
{
    QVector<int> order(ids.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return amounts.at(a) < amounts.at(b); });
    QVector<qint64> sortedIds;
    QVector<double> sortedAmounts;
    for (int i : order) {
        sortedIds.append(ids.at(i));
        sortedAmounts.append(amounts.at(i));
    }
    ids = sortedIds;
    amounts = sortedAmounts;
}

void OverviewJob::compute()
{
    runningnow = true;
    if (!accountBalances)
        accountBalances = std::make_shared<OverviewBalances>();
    try {
        companyName =
            Globals::readCompanySetting(QStringLiteral("CompanyName"), QStringLiteral("string"), 1).toString();
        const QDateTime end = Clock::instance().now();
        const QDateTime start = end.addDays(-daysBack);
        struct Acct {
            qint64 id, type;
            QString name;
        };
        QVector<Acct> accounts;
        QHash<qint64, double> sums;
        // Rows dated before the start date of a bank, cash or card account do not count in it.
        QHash<qint64, QByteArray> startDays;
        {
            SQLite::Statement q(Db::conn(),
                                "SELECT ID, Type, Name, StartDate FROM Accounts WHERE Type IN ( 0 , 1 , 2 , 3 , 4 )");
            while (q.executeStep()) {
                accounts.append(Acct{q.getColumn(0).getInt64(), q.getColumn(1).getInt64(), Db::readText(q.getColumn(2))});
                sums.insert(accounts.last().id, 0.0);
                const QDateTime startDate = Db::readDate(q.getColumn(3));
                if (accounts.last().type <= 2 && startDate.isValid())
                    startDays.insert(accounts.last().id, StoredDates::dayText(startDate.date()));
            }
        }
        const auto countsIn = [&startDays](qint64 account, const QByteArray& day) {
            const auto it = startDays.constFind(account);
            return it == startDays.constEnd() || day >= *it;
        };
        QHash<qint64, int> signs;
        for (const Acct& a : accounts)
            signs.insert(a.id, AccountInfo::balanceSign(a.type));
        // Accounts with historical figures are computed one by one below.
        QSet<qint64> historical;
        {
            SQLite::Statement q(Db::conn(), "SELECT DISTINCT AccountFor FROM HistoricalData");
            while (q.executeStep())
                historical.insert(q.getColumn(0).getInt64());
        }

        // One pass over the period's rows gives both the count (rows up to this moment) and
        // every account's movement (rows up to the end of today), each amount converted into
        // the default currency as the balance computation converts it. No index orders the
        // rows by date, so the pass walks the whole table: it reads over a connection of its
        // own, which leaves the shared connection free (one step from a matching row to the
        // next could hold it for most of the table), and steps aside for the program's writes.
        const QString currency = CurrencyRates::defaultCurrency();
        const CurrencyRates::Snapshot rates;
        const QString target = currency.isEmpty() ? rates.defaultCurrency() : currency;
        // A row stored without a currency is in the one its accounts keep.
        AccountCurrencies accountCurrencies(rates);
        accountCurrencies.readAccounts();
        {
            Db::OwnReader reader(Db::OwnReader::sharedFilePath(), [this] { return m_stop.load(); },
                                 Db::WorkerBusyWaitMs);
            reader.setPauses(30, 2);
            sqlite3_stmt* raw = nullptr;
            sqlite3* handle = reader.handle();
            const int prepared = sqlite3_prepare_v2(handle,
                                                    "SELECT ID, AccountFrom, AccountTo, Amount, Currency, ExchangeRate, "
                                                    "DateCreated <= ?2, DateCreated FROM Transactions "
                                                    "WHERE ID > ?1 AND DateCreated >= ?3 AND DateCreated < ?4 ORDER BY ID",
                                                    -1, &raw, nullptr);
            const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> q(raw, sqlite3_finalize);
            if (prepared != SQLITE_OK)
                throw SQLite::Exception(handle, prepared);
            const auto bindText = [&q](int index, const QString& text) {
                const QByteArray bytes = text.toUtf8();
                sqlite3_bind_text(q.get(), index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            };
            bindText(2, Db::dateText(end));
            // The days of the period, its last one whole (a row stored at 24:00:00 on it too).
            const QByteArray first = StoredDates::dayText(start.date()), past = StoredDates::pastDayText(end.date());
            sqlite3_bind_text(q.get(), 3, first.constData(), int(first.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(q.get(), 4, past.constData(), int(past.size()), SQLITE_TRANSIENT);
            qint64 n = 0;
            QString lastCurrency;
            bool lastKnown = false, lastSame = true;
            qint64 lastFrom = 0, lastTo = 0;
            bool lastPairKnown = false;
            QString lastPairCurrency;
            const auto readText = [](sqlite3_stmt* st, int column) {
                return QString::fromUtf8(static_cast<const char*>(sqlite3_column_blob(st, column)),
                                         sqlite3_column_bytes(st, column));
            };
            const bool whole = reader.readInIDOrder(
                q.get(), "Transactions",
                [&](sqlite3_stmt* st) {
                    // A date that does not read counts in no figure (StoredDates), as in balances.
                    if (!StoredDates::reads(st, 7))
                        return;
                    if (sqlite3_column_int(st, 6) != 0)
                        ++n;
                    const qint64 from = sqlite3_column_int64(st, 1);
                    const qint64 to = sqlite3_column_int64(st, 2);
                    bool toCounts = sums.contains(to);
                    bool fromCounts = from != to && sums.contains(from);
                    if (!toCounts && !fromCounts)
                        return;
                    if (!startDays.isEmpty()) {
                        const QByteArray day(static_cast<const char*>(sqlite3_column_blob(st, 7)),
                                             std::min(sqlite3_column_bytes(st, 7), 10));
                        toCounts = toCounts && countsIn(to, day);
                        fromCounts = fromCounts && countsIn(from, day);
                        if (!toCounts && !fromCounts)
                            return;
                    }
                    double amount = sqlite3_column_double(st, 3);
                    QString cur = readText(st, 4);
                    if (cur.isEmpty()) {
                        if (!lastPairKnown || from != lastFrom || to != lastTo) {
                            lastPairCurrency = accountCurrencies.ofRowWithout(from, to);
                            lastFrom = from;
                            lastTo = to;
                            lastPairKnown = true;
                        }
                        cur = lastPairCurrency;
                    }
                    if (!lastKnown || cur != lastCurrency) {
                        lastCurrency = cur;
                        lastKnown = true;
                        lastSame = !target.isEmpty() && cur.compare(target, Qt::CaseInsensitive) == 0;
                    }
                    if (!lastSame)
                        amount = rates.recordAmountIn(amount, CurrencyRates::storedRate(st, 5), cur, currency);
                    if (toCounts)
                        sums[to] += signs.value(to) * amount;
                    if (fromCounts)
                        sums[from] -= signs.value(from) * amount;
                },
                [&] {
                    n = 0;
                    for (double& sum : sums)
                        sum = 0;
                });
            if (whole) // else stopped: the figures below are not computed either
                transactionCount = n;
        }
        for (const Acct& a : accounts) {
            if (m_stop)
                break;
            double change;
            if (historical.contains(a.id)) {
                const AccountInfo info(a.id);
                change = ValueText::readNumber(info.calculateBalance(55, QDateTime(), start, end, false, currency, -1));
            } else {
                // Income is shown as earned: the computation negates its sum.
                const double total = a.type == 3 ? -sums.value(a.id) : sums.value(a.id);
                change = ValueText::readNumber(Formatters::formatMoney(ValueText::formatAmount(total)));
            }
            if (a.type == 4)
                change = -change;
            accountBalances->insert(a.id, OverviewAccountEntry{a.name, a.type, change});
            if (a.type <= 2) {
                balancedAccounts.append(a.id);
                balancedAccountAmounts.append(change);
                if (std::abs(change) > maxAccountChange)
                    maxAccountChange = std::abs(change);
            } else {
                incomeAccounts.append(a.id);
                incomeAccountAmounts.append(change);
                if (std::abs(change) > maxExpenseAmount)
                    maxExpenseAmount = std::abs(change);
                if (change > 0)
                    totalIncome += change;
                else
                    totalExpense += change;
            }
        }
        sortTogether(balancedAccounts, balancedAccountAmounts);
        sortTogether(incomeAccounts, incomeAccountAmounts);
    } catch (const SQLite::Exception& e) {
        errorMessage = QString::fromUtf8(e.what());
        errorCode = e.getErrorCode();
    } catch (const std::exception& e) {
        errorMessage = QString::fromUtf8(e.what());
    }
    // A failed run ends too: the pane gets what was computed and the wheel stops.
    runningnow = false;
    HasFinishedLoading.store(true, std::memory_order_release);
}

OverviewTimer::OverviewTimer(QObject* parent) : QTimer(parent)
{
    connect(this, &QTimer::timeout, this, &OverviewTimer::onTimeout);
}

void OverviewTimer::onTimeout()
{
    if (!job || !overviewView)
        return;
    OverviewJob* w = job;
    if (!w->HasFinishedLoading.load(std::memory_order_acquire))
        return;
    if (BusyFile::isBusyCode(w->errorCode) && runAgain) {
        // Another program holds the file: the pane keeps what it showed, says so, and is read
        // again once the file is free.
        w->HasFinishedLoading = false;
        if (progressWheel)
            progressWheel->hide();
        stop();
        emit finishedRun();
        BusyFile::readAgainWhenFree(overviewView, "overview", runAgain);
        return;
    }
    OverviewView* c = overviewView;
    c->accountBalances = w->accountBalances;
    c->sortedBalanceAccounts = w->balancedAccounts;
    c->sortedExpenseAccounts = w->incomeAccounts;
    c->maxExpenseAmount = w->maxExpenseAmount;
    c->maxAccountChange = w->maxAccountChange;
    c->totalIncome = w->totalIncome;
    c->totalExpense = w->totalExpense;
    c->transactionCount = w->transactionCount;
    c->companyName = w->companyName;
    c->update();
    w->HasFinishedLoading = false;
    if (progressWheel)
        progressWheel->hide();
    stop();
    const QString error = w->errorMessage;
    const int code = w->errorCode;
    emit finishedRun();
    if (!error.isEmpty() && (code & 0xff) != SQLITE_ABORT && (code & 0xff) != SQLITE_INTERRUPT)
        App().showDatabaseError(false, code, error);
}

void startOverviewRun(OverviewJob*& worker, std::unique_ptr<OverviewTimer>& timer, OverviewView* canvas,
                         QWidget* progressWheel, QObject* owner, std::function<void()> again)
{
    BusyFile::forget(canvas, "overview");
    if (!worker || worker->isBusy()) {
        WorkerThread::abandon(worker);
        worker = new OverviewJob(owner);
    }
    if (progressWheel)
        progressWheel->show();
    worker->HasFinishedLoading = false;
    auto next = std::make_unique<OverviewTimer>(owner);
    next->progressWheel = progressWheel;
    next->overviewView = canvas;
    next->job = worker;
    next->runAgain = std::move(again);
    next->setInterval(250);
    next->setSingleShot(false);
    timer = std::move(next); // the previous timer stops with it
    worker->notifyReadyTo(timer.get(), &OverviewTimer::onTimeout);
    timer->start();
    worker->prepareStart();
    worker->start(QThread::LowPriority);
}
