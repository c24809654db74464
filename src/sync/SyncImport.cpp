/*
 * Books what Brackenwell's replies bring into the company file: accounts, people, debts and
 * payments, and invoices. The writers take parsed rows and put their inserts and updates through
 * one group of writes, then hand back an outcome with the failure, counts or lists of what was
 * passed over; they show nothing by themselves, so a caller shows the outcome later on the
 * user-interface thread. Stored BrackenwellID values tie the replies together: a writer looks them
 * up before it inserts, so a repeated reply does not book an identified item twice. The write gate
 * and its worker state let one such write run in the background at a time, with its follow-up run
 * after the thread has been joined.
 */
#include "sync/SyncImport.h"

#include "model/ValueRanges.h"

#include "app/App.h"
#include "model/AccountTypes.h"
#include "model/CompanySettings.h"
#include "model/CurrencyRates.h"
#include "model/FiscalYearSplit.h"
#include "model/TransactionWriter.h"
#include "model/Localization.h"
#include "platform/Db.h"
#include "platform/Prompter.h"
#include "platform/WorkerThread.h"

#include <QSet>
#include <cmath>

using Localization::localText;

namespace SyncImport {

namespace {

// The value of Accounts.Type for Accounts Receivable. It is stored in company files, and
// receivableAndPayableOnFile() has the same 5 inside its SQL text, so the two must agree.
constexpr qint64 ReceivableType = 5;

// Reads a company setting that holds an account ID. The fraction is cut off, so 12.9 gives 12; a
// result of 0 is refused later by accountType(), which takes IDs from 1 up.
qint64 wholeSetting(const char* name)
{
    const double v =
        Globals::readCompanySetting(QString::fromLatin1(name), QStringLiteral("number"), 10).toDouble();
    // Converting NaN or infinity to an integer is undefined in C++, hence the test before the
    // cast.
    return std::isfinite(v) ? qint64(v) : 0;
}

// The account's type, or -1 when no such account is on file.
qint64 accountType(qint64 id)
{
    // An unset default account arrives here as 0 and is answered without a query.
    if (id < 1)
        return -1;
    SQLite::Statement st(Db::conn(), "SELECT Type FROM Accounts WHERE ID = ?");
    st.bind(1, static_cast<int64_t>(id));
    return st.executeStep() ? st.getColumn(0).getInt64() : -1;
}

// Collects the accounts whose balances a write changed, in order of first use. With bank 7 and
// rows on accounts 3, 4 and 3 the list ends as 3, 7, 4. The search is linear, which suits the few
// accounts of one reply.
void appendOnce(QVector<qint64>& list, qint64 id)
{
    if (id > 0 && !list.contains(id))
        list.append(id);
}

QString settingMessage(const char* first)
{
    return localText(QString::fromLatin1(first)) + QStringLiteral("\r\r")
           + localText(QStringLiteral("Please modify this setting in your Company Settings > Brackenwell Syncing section."));
}

// Runs `body` as one group of writes (any thread: nothing is shown), filling the outcome's
// failure.
template <class Body>
bool runGroup(Outcome& out, Body&& body)
{
    Db::WriteError error;
    // Tells a failure the user has seen already from one still to be shown. In the first case the
    // outcome gets ok = false but no message, and showFailure() then stays silent.
    bool alreadyShown = false;
    const bool ok = Db::runWrite(
        [&] {
            try {
                body();
            } catch (const Db::AlreadyReported&) {
                alreadyShown = true;
                // Rethrown so that Db::runWrite() still sees the failure; swallowing it here would
                // make the group look successful.
                throw;
            }
        },
        false, &error);
    out.ok = ok;
    if (!ok && !alreadyShown) {
        out.dbError = true;
        out.code = error.code;
        out.message = error.message;
    }
    return ok;
}

} // namespace

// Opens message windows, so it belongs on the user-interface thread, after the write has ended. An
// outcome without a message shows nothing, even if it failed; dbError chooses between the database
// error window and a plain message.
void showFailure(const Outcome& out)
{
    if (out.ok || out.message.isEmpty())
        return;
    if (out.dbError)
        App().showDatabaseError(false, out.code, out.message);
    else
        prompter().showMessageBox(out.message);
}

// The gate is a QObject and belongs to the thread that calls this first. The queued finish in
// startWrite() runs on that thread, so the first call has to come from the user-interface thread.
WriteGate& WriteGate::instance()
{
    static WriteGate gate;
    return gate;
}

namespace {
// The write running on a worker and what follows it on the user-interface thread. The
// generation tells a finish handed over from an earlier write from the current one's.
TaskThread* g_writer = nullptr;
quint64 g_writerGeneration = 0;
// What startWrite() left to be run once the current worker has ended; empty when no worker runs.
std::function<void()> g_finish;

// The write has ended (its thread is joined): its thread goes and `done` runs.
void writeEnded()
{
    // Both globals are emptied before the finish runs. A finishWrite() called from inside it then
    // finds no writer and returns, and a slot of idle() that starts the next write can fill them
    // again without having its values wiped here.
    delete std::exchange(g_writer, nullptr);
    if (const std::function<void()> finish = std::exchange(g_finish, {}))
        finish();
}
} // namespace

// Blocks until the running write has ended and runs its follow-up within this call; does nothing
// when no write runs. The finished signal still queued for that worker arrives later and is
// ignored, as g_writer is null by then or the generation has moved on.
void finishWrite()
{
    if (!g_writer)
        return;
    g_writer->wait(); // no stop is asked: the write ends whole
    writeEnded();
}

// Runs `work`, then `done`, then reports the gate idle. On a worker, the call returns at once and
// the rest follows through the event loop; with `here` set, or inside a group this thread holds
// open, everything has happened before the call returns.
void startWrite(std::function<void()> work, std::function<void()> done, bool here)
{
    // The gate holds every other write back while one runs; should one start all the same,
    // the running one ends first.
    finishWrite();
    WriteGate& gate = WriteGate::instance();
    gate.m_busy = true;
    // `done` runs while the gate still counts as busy, so writes held back by the gate do not slip
    // in before it. The flag is cleared before idle() is emitted, because a listener may start the
    // next write straight from that signal.
    auto finish = [&gate, done = std::move(done)] {
        if (done)
            done();
        gate.m_busy = false;
        emit gate.idle();
    };
    // This thread holds an open group when it holds the write lock (taking it again succeeds
    // on the same thread) with a group open. Another thread holding the lock (a worker's short
    // write of balances) is no reason to write here: the worker waits for it.
    bool callerHoldsGroup = false;
    {
        // The attempt does not block the window when a worker holds the lock. The braces release
        // the lock again before the write begins.
        std::unique_lock<std::recursive_mutex> lock(Db::writeLock(), std::try_to_lock);
        callerHoldsGroup = lock.owns_lock() && Db::WriteGroup::openDepth() > 0;
    }
    // A worker would wait for the group this thread holds open, so the work is done in place and
    // becomes part of that group.
    if (here || callerHoldsGroup) {
        work();
        finish();
        return;
    }
    // On a thread of the program's own, never on Qt's shared pool: painting hands its work to
    // that pool and waits for it, so a long write there would freeze the window on a machine
    // with one processor. As every worker, it waits while an import's long group of writes is
    // open and reads once that has been committed.
    auto* writer = new TaskThread(std::move(work));
    // Captured by value below. If finishWrite() ends write 1 and write 2 starts, the late signal
    // of write 1 carries generation 1, finds 2 and leaves the new writer alone.
    const quint64 generation = ++g_writerGeneration;
    g_writer = writer;
    g_finish = std::move(finish);
    // The queued connection moves the follow-up to the gate's thread, since finished() is emitted
    // on the worker. The globals are set before start(), so even a write that ends at once finds
    // them filled.
    QObject::connect(writer, &QThread::finished, &gate, [generation] {
        if (g_writer && g_writerGeneration == generation) {
            // finished() is emitted shortly before the thread has really ended, and destroying a
            // QThread that still runs aborts the program; the wait closes that gap.
            g_writer->wait();
            writeEnded();
        }
    }, Qt::QueuedConnection);
    writer->start();
}

// An item without a currency passes, because the writers then book it in the money of the account
// it goes to. The company's default currency passes without being looked up in the currency table.
bool currencyOnFile(const QString& currency)
{
    if (currency.isEmpty() || SyncProtocol::same(currency, CurrencyRates::defaultCurrency()))
        return true;
    for (const QStringList& row : CurrencyRates::currencies())
        if (SyncProtocol::same(row.value(0), currency))
            return true;
    return false;
}

// An item A17 in EUR becomes "A17 (EUR)", so the message names the currency the user has to add.
QString itemWithCurrency(const QString& id, const QString& currency)
{
    return id + QStringLiteral(" (") + currency + QLatin1Char(')');
}

// Gives an empty text when both lists are empty, which lets callers test the result instead of the
// lists. The blank line between the two parts is added just when both are there.
QString passedOverMessage(const QStringList& alreadyOnFile, const QStringList& unknownCurrency)
{
    QString text;
    if (!alreadyOnFile.isEmpty())
        text += localText(QStringLiteral("These items were not imported because they are in the company file "
                                              "already:"))
                + QLatin1Char('\r') + alreadyOnFile.join(QStringLiteral(", "));
    if (!unknownCurrency.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\r\r");
        text += localText(QStringLiteral("These items were not imported because their currency is not set up "
                                              "in this company (add it under Company Settings > Currencies, then "
                                              "import them again):"))
                + QLatin1Char('\r') + unknownCurrency.join(QStringLiteral(", "));
    }
    return text;
}

// Invoices that were on file and needed no settling appear in none of the counts, so the numbers
// may add up to less than the reply held. The lines about skipped invoices and unknown currencies
// appear only when there is something to say.
QString invoiceResultMessage(const InvoiceOutcome& out)
{
    using Localization::countedText;
    QString text = localText(QStringLiteral("Brackenwell Import Complete!")) + QStringLiteral("\r\r")
                   + countedText(out.added, "new invoice", "new invoices") + QLatin1Char(' ')
                   + localText(QStringLiteral("imported to AR.")) + QLatin1Char('\r')
                   + countedText(out.updated, "existing invoice transaction", "existing invoice transactions")
                   + QLatin1Char(' ') + localText(QStringLiteral("updated."));
    if (out.skipped > 0)
        text += QLatin1Char('\r') + countedText(out.skipped, "invoice", "invoices") + QLatin1Char(' ')
                + localText(out.skipped == 1 ? QStringLiteral("could not be read or had no ID and was skipped.")
                                             : QStringLiteral("could not be read or had no ID and were skipped."));
    const QString passed = passedOverMessage({}, out.unknownCurrency);
    if (!passed.isEmpty())
        text += QStringLiteral("\r\r") + passed;
    return text;
}

bool receivableAndPayableOnFile()
{
    try {
        // Counting distinct types matters: two accounts of type 5 and none of type 6 give 1, not
        // 2. A failed read counts as "not on file".
        SQLite::Statement st(Db::conn(), "SELECT COUNT(DISTINCT Type) FROM Accounts WHERE Type IN (5, 6)");
        return st.executeStep() && st.getColumn(0).getInt() == 2;
    } catch (const SQLite::Exception&) {
        return false;
    }
}

// The order of the tests decides: the default currency is worth 1 even if the item states another
// rate, then the item's own rate wins, and the currency table's current rate serves the rest.
double exchangeRateFor(const QString& currency, bool hasOwnRate, double ownRate)
{
    if (SyncProtocol::same(currency, CurrencyRates::defaultCurrency()))
        return 1;
    if (hasOwnRate)
        return ownRate;
    return CurrencyRates::currentExchangeRate(currency);
}

// Tests the amount in the item's own terms times the rate, and then the figure convertAmount()
// gives in the default currency. An amount of 200 at 1.5 must pass with 300 first and with the
// converted figure after that. The writers call this before booking, so an amount that fails is
// passed over instead of stored.
bool convertsWithinRange(double amount, const QString& currency, bool hasOwnRate, double ownRate)
{
    const double rate = exchangeRateFor(currency, hasOwnRate, ownRate);
    if (!ValueRanges::amountInRange(amount * rate))
        return false;
    return ValueRanges::amountInRange(
        CurrencyRates::convertAmount(amount, currency, CurrencyRates::defaultCurrency(), rate));
}

// Maps Brackenwell's ID of a person to the ID in People. The writers build it once per group,
// which spares a query for each row.
QHash<QString, qint64> peopleByBrackenwellID()
{
    QHash<QString, qint64> ids;
    SQLite::Statement st(Db::conn(), "SELECT ID, BrackenwellID FROM People WHERE BrackenwellID > ''");
    while (st.executeStep()) {
        const qint64 id = st.getColumn(0).getInt64();
        const QString b = Db::readText(st.getColumn(1));
        auto it = ids.find(b);
        // Where people share a BrackenwellID the lowest ID wins, whatever order the rows come in:
        // with 12 and 4 the map ends with 4.
        if (it == ids.end() || *it > id)
            ids.insert(b, id);
    }
    return ids;
}

// ---- types as accounts ---------------------------------------------------------------------------

Outcome writeAccounts(const QVector<AccountRow>& rows, QStringList* skippedNames)
{
    // Adds one account per row unless its type or its name is there already. A known BrackenwellID
    // is passed over silently, while a name held by another account is reported through
    // skippedNames, since that type gets no account of its own.
    Outcome out;
    QStringList skipped;
    runGroup(out, [&] {
        // Cleared inside the body, so that a body run again would start from an empty list.
        skipped.clear();
        SQLite::Database& db = Db::conn();
        QSet<QString> names, ids;
        {
            SQLite::Statement st(db, "SELECT Name, BrackenwellID FROM Accounts");
            while (st.executeStep()) {
                // Names are compared without regard to case, so "Fees" and "fees" clash; the IDs
                // are compared exactly.
                names.insert(Db::readText(st.getColumn(0)).toCaseFolded());
                ids.insert(Db::readText(st.getColumn(1)));
            }
        }
        SQLite::Statement ins(db, "INSERT INTO Accounts (AccountAttachedTo, Association, Name, Type, BrackenwellID, "
                                  "Inactive, Taxable, TotalsFields) VALUES (-1, ?, ?, ?, ?, 0, 1, ?)");
        for (const AccountRow& r : rows) {
            const QString key = r.name.toCaseFolded();
            // This test has to come before the one on names: an account made by an earlier reply
            // usually still has its name too, and would otherwise be reported as a clash.
            if (!r.brackenwellID.isEmpty() && ids.contains(r.brackenwellID))
                continue; // made from this type already (by an earlier reply)
            if (names.contains(key)) {
                skipped.append(r.name);
                continue;
            }
            // Adding the new name and ID keeps a later row of the same reply from making a second
            // account.
            names.insert(key);
            ids.insert(r.brackenwellID);
            // SQLite refuses new bindings on a statement that has been stepped and not reset. The
            // old values survive a reset, so all five are bound again for each row.
            ins.reset();
            Db::bindText(ins, 1, QStringLiteral("Brackenwell Accounts"));
            Db::bindText(ins, 2, r.name);
            ins.bind(3, static_cast<int64_t>(r.type));
            Db::bindText(ins, 4, r.brackenwellID);
            Db::bindText(ins, 5, AccountTypes::newAccountTotalsFields(r.type));
            ins.exec();
        }
    });
    // The list is optional, and it is handed over after a failed group as well; the outcome's ok
    // says whether the accounts were kept.
    if (skippedNames)
        *skippedNames = skipped;
    return out;
}

// ---- people --------------------------------------------------------------------------------------

Outcome writePeople(const QVector<PersonRow>& rows, QStringList* skippedIDs)
{
    // The order is that of the first 20 columns of the INSERT below, and some names differ:
    // WorkPhone goes to Phone1, HomePhone to Phone2, Postal to Zip and ID to BrackenwellID. A tag
    // added, removed or moved here needs the same change there.
    static const char* const tags[] = {"FirstName", "LastName", "Email",    "Company",  "Title",  "WorkPhone",
                                       "HomePhone", "Mobile",   "Fax",      "Address1", "Address2", "City",
                                       "State",     "Postal",   "Country",  "Other1",   "Other2", "Notes",
                                       "ID",        "AddressBookID"};
    Outcome out;
    QStringList skipped;
    runGroup(out, [&] {
        skipped.clear();
        QSet<QString> onFile;
        {
            SQLite::Statement st(Db::conn(), "SELECT BrackenwellID FROM People WHERE BrackenwellID > ''");
            while (st.executeStep())
                onFile.insert(Db::readText(st.getColumn(0)));
        }
        SQLite::Statement ins(Db::conn(),
                              "INSERT INTO People (FirstName, LastName, Email, Company, Title, Phone1, Phone2, Mobile, "
                              "Fax, Address1, Address2, City, State, Zip, Country, Other1, Other2, Notes, "
                              "BrackenwellID, AddressBookID, Type) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                              "?, ?, ?, ?, ?, ?, ?)");
        for (const PersonRow& r : rows) {
            const SyncProtocol::Fields fields(r.recordText);
            const QString id = fields.value(QStringLiteral("</ID/>"));
            // A person without an ID cannot be recognised again and is therefore inserted each
            // time; one with an ID is written once, also when the ID comes twice in this reply.
            if (!id.isEmpty() && onFile.contains(id)) {
                skipped.append(id); // on file already (an earlier reply wrote it)
                continue;
            }
            onFile.insert(id);
            ins.reset();
            int i = 1;
            for (const char* tag : tags)
                Db::bindText(ins, i++, fields.value(QStringLiteral("</") + QLatin1String(tag) + QStringLiteral("/>")));
            // After the 20 tags `i` stands at 21, the place of Type, which comes from the row and
            // not from the record text.
            ins.bind(i, static_cast<int64_t>(r.type));
            ins.exec();
        }
    });
    if (skippedIDs)
        *skippedIDs = skipped;
    return out;
}

// ---- debts and payments --------------------------------------------------------------------------

TransferOutcome writeTransfers(const QVector<TransferRow>& rows, qint64 bank, const QDateTime& requestTime,
                               const QDateTime& now)
{
    TransferOutcome out;
    // Checked before the group opens: without a bank account nothing is written, the time of the
    // last sync included.
    out.message = transferRefusal(bank);
    if (!out.message.isEmpty())
        return out;
    runGroup(out, [&] {
        // The counts and lists start afresh with the body, so they describe one run of it.
        out.written = out.settled = 0;
        out.touched.clear();
        out.alreadyOnFile.clear();
        out.unknownCurrency.clear();
        SQLite::Database& db = Db::conn();
        const QHash<QString, qint64> payees = peopleByBrackenwellID();
        TransactionWriter writer;
        // Used by both branches below. If several transactions carry the ID, the one with the
        // lowest ID is taken.
        SQLite::Statement find(db, "SELECT ID, AccountTo, AccountFrom FROM Transactions WHERE BrackenwellID = ? "
                                   "ORDER BY ID LIMIT 1");
        SQLite::Statement typeOf(db, "SELECT Type FROM Accounts WHERE ID = ?");
        // Keeps one prepared statement for the whole group, where accountType() would prepare a
        // new one for each call. A missing account gives -1, which matches no type.
        auto type = [&typeOf](qint64 id) {
            typeOf.reset();
            typeOf.bind(1, static_cast<int64_t>(id));
            return typeOf.executeStep() ? typeOf.getColumn(0).getInt64() : qint64(-1);
        };
        const QDateTime settleDate(now.date(), QTime(0, 0));
        for (const TransferRow& r : rows) {
            const SyncProtocol::TransferItem& item = r.item;
            // Without an ID an item could be neither found again nor kept from being booked twice.
            if (!item.readable || item.id.isEmpty())
                continue;
            if (r.state == 2) {
                // Update to Paid: the Accounts Receivable side of the stored row becomes the bank
                find.reset();
                Db::bindText(find, 1, item.id);
                if (!find.executeStep())
                    continue;
                const qint64 id = find.getColumn(0).getInt64();
                const qint64 to = find.getColumn(1).getInt64();
                const qint64 from = find.getColumn(2).getInt64();
                const char* column = nullptr;
                qint64 receivable = 0;
                // Looks for the side that is still receivable, AccountTo first. A row from 9 to 3,
                // with 3 receivable and bank 7, becomes 9 to 7. A row settled before has no
                // receivable side left and is passed over, so settling twice changes nothing.
                if (type(to) == ReceivableType) {
                    column = "AccountTo";
                    receivable = to;
                } else if (type(from) == ReceivableType) {
                    column = "AccountFrom";
                    receivable = from;
                }
                if (!column)
                    continue;
                // The row keeps the money it was booked in (the writer stamps a row stored
                // without one with the currency it had, so moving it onto the bank keeps its worth).
                TransactionLine paid;
                if (receivable == to)
                    paid.AccountTo = bank;
                else
                    paid.AccountFrom = bank;
                paid.DateCreated = settleDate;
                // The fiscal year follows the new date; left alone, the row would keep the year of
                // its first booking.
                paid.FiscalYear = FiscalYearSplit::fiscalYearForDate(settleDate);
                // Both the account left and the bank count as touched, since the move changes the
                // balance of each.
                writer.update(id, paid, {receivable});
                appendOnce(out.touched, receivable);
                appendOnce(out.touched, bank);
                ++out.settled;
                continue;
            }
            // Rows in other states, and rows for which no account was chosen, are left out without
            // a message.
            if (r.state != 1 || r.account < 1)
                continue;
            // an item is booked once: also when an earlier reply (or an earlier row) wrote it
            find.reset();
            Db::bindText(find, 1, item.id);
            if (find.executeStep()) {
                out.alreadyOnFile.append(item.id);
                continue;
            }
            // Comes after the search, so an item on file already is reported as such even if its
            // currency is unknown.
            if (!currencyOnFile(item.currency)) {
                out.unknownCurrency.append(itemWithCurrency(item.id, item.currency));
                continue;
            }
            if (!convertsWithinRange(item.amount, item.currency, item.hasExchange, item.exchange))
                continue; // shown as unreadable in the review
            TransactionLine line;
            line.Amount = item.amount;
            // An item brings a date but no time, so the present time of day is added: 3 March
            // written at 14:20 is stored as 3 March 14:20. Without a valid date the moment of
            // writing serves.
            line.DateCreated = item.date.isValid() ? QDateTime(item.date, now.time()) : now;
            line.Memo = item.description;
            if (item.currency.isEmpty()) {
                // Received without a currency: in the money of the bank it is paid into.
                const CurrencyRates::RowCurrency money = writer.currencyOfAccount(bank);
                line.Currency = money.currency;
                line.ExchangeRate = money.rate;
            } else {
                line.Currency = item.currency;
                line.ExchangeRate = exchangeRateFor(item.currency, item.hasExchange, item.exchange);
            }
            line.AccountFrom = r.account;
            line.AccountTo = bank;
            // A payee who is not in People yields 0 and does not stop the item from being booked.
            line.Payee = item.payeeID.isEmpty() ? 0 : payees.value(item.payeeID, 0);
            line.BrackenwellID = item.id;
            writer.write({line});
            appendOnce(out.touched, r.account);
            appendOnce(out.touched, bank);
            ++out.written;
        }
        // Stores when the request was made, not when the rows were written, so whatever
        // Brackenwell took in between lies after the stored time. As part of the group it is saved
        // together with the rows, and also when no row was booked.
        Globals::writeCompanySetting(QStringLiteral("BRKSYNClasttime"), Db::dateText(requestTime));
    });
    return out;
}

// Gives the reason why transfers cannot be written, or an empty text when they can. The bank
// account merely has to exist; its type is not looked at, and a failed read counts as a missing
// account.
QString transferRefusal(qint64 bank)
{
    try {
        if (accountType(bank) >= 0)
            return QString();
    } catch (const SQLite::Exception&) {
    }
    return settingMessage("The default Bank Account could not be loaded!");
}

// ---- invoices ------------------------------------------------------------------------------------

InvoiceOutcome writeInvoices(const QVector<SyncProtocol::SyncInvoice>& invoices, const QString& mode,
                             const QDateTime& now)
{
    InvoiceOutcome out;
    const qint64 income = wholeSetting("BRKSYNCdefaultincome");
    const qint64 bank = wholeSetting("BRKSYNCdefaultbank");
    out.bank = bank;
    // The bank account is needed just for paid invoices; a reply with unpaid ones alone goes
    // through without that setting.
    bool anyPaid = false;
    for (const auto& inv : invoices)
        anyPaid = anyPaid || inv.paid();
    try {
        // These checks come before the group, so a wrong setting is answered with its own message
        // and no write is begun.
        if (accountType(income) < 0) {
            out.message = localText(QStringLiteral("The Default Income Account for Brackenwell items could not be loaded!"))
                          + QStringLiteral("\r\r")
                          + localText(QStringLiteral("Please choose it under Default Income Account in your Company "
                                                          "Settings > Brackenwell Syncing section."));
            return out;
        }
        if (anyPaid && accountType(bank) < 0) {
            out.message = localText(QStringLiteral("The Default Bank Account for Brackenwell items could not be loaded!"))
                          + QStringLiteral("\r\r")
                          + localText(QStringLiteral("Please choose it under Default Bank Account in your Company "
                                                          "Settings > Brackenwell Syncing section."));
            return out;
        }
    } catch (const SQLite::Exception& e) {
        out.message = QString::fromUtf8(e.what());
        return out;
    }
    // Mode "04" allows invoices on file to be settled. In another mode an invoice that is found
    // stays as it is, and new ones are added either way.
    const bool settle = SyncProtocol::same(mode, QStringLiteral("04"));
    runGroup(out, [&] {
        out.added = out.updated = out.skipped = 0;
        out.touched.clear();
        out.unknownCurrency.clear();
        // Runs inside the group, so an account created here belongs to the same group as the
        // invoices that use it.
        const qint64 receivable = App().findOrCreateReceivablePayable(ReceivableType);
        // Leaves the group with no message in the outcome, so that showFailure() does not add a
        // second one.
        if (receivable < 1)
            throw Db::AlreadyReported{};
        out.receivable = receivable;
        SQLite::Database& db = Db::conn();
        const QHash<QString, qint64> payees = peopleByBrackenwellID();
        TransactionWriter writer;
        SQLite::Statement find(db, "SELECT ID, AccountTo FROM Transactions WHERE BrackenwellID = ? ORDER BY ID LIMIT 1");
        for (const SyncProtocol::SyncInvoice& inv : invoices) {
            double amount = 0, rate = 0;
            QDate from, paidOn;
            bool hasRate = false;
            if (!inv.read(amount, from, paidOn, hasRate, rate)) {
                ++out.skipped;
                continue;
            }
            const bool paid = inv.paid();
            // A paid invoice takes its payment date, otherwise its own date, and the present
            // moment if neither is valid. One dated 1 May and paid on 9 May is booked on 9 May, at
            // midnight.
            QDate day = paid && paidOn.isValid() ? paidOn : from;
            const QDateTime date = day.isValid() ? QDateTime(day, QTime(0, 0)) : now;
            const double exchange = exchangeRateFor(inv.currency, hasRate, rate);
            if (!convertsWithinRange(amount, inv.currency, hasRate, rate)) {
                ++out.skipped;
                continue;
            }
            find.reset();
            Db::bindText(find, 1, inv.id);
            if (find.executeStep()) {
                const qint64 id = find.getColumn(0).getInt64();
                const qint64 to = find.getColumn(1).getInt64();
                // A row counts as open while its AccountTo is the receivable account. Once settled
                // it points at the bank, so the same reply received again leaves it alone.
                if (settle && paid && to == receivable && !currencyOnFile(inv.currency)) {
                    out.unknownCurrency.append(itemWithCurrency(inv.id, inv.currency));
                } else if (settle && paid && to == receivable) {
                    // settled: the money moves on to the bank; the booked income, payee and memo stay
                    TransactionLine settled;
                    settled.AccountTo = bank;
                    settled.DateCreated = date;
                    settled.FiscalYear = FiscalYearSplit::fiscalYearForDate(date);
                    // Unlike the settling of transfers, this takes over the invoice's present
                    // amount, and its currency and rate together when a currency is given.
                    settled.Amount = amount;
                    if (!inv.currency.isEmpty()) {
                        settled.Currency = inv.currency;
                        settled.ExchangeRate = exchange;
                    }
                    writer.update(id, settled, {receivable});
                    appendOnce(out.touched, bank);
                    appendOnce(out.touched, receivable);
                    ++out.updated;
                }
                // Reached by every invoice found on file, settled or not, so that none of them is
                // inserted again below.
                continue;
            }
            if (!currencyOnFile(inv.currency)) {
                out.unknownCurrency.append(itemWithCurrency(inv.id, inv.currency));
                continue;
            }
            TransactionLine line;
            line.AccountFrom = income;
            // An invoice that is paid when first seen goes straight from income to the bank. With
            // income 20, receivable 3 and bank 7 it is booked 20 to 7; an unpaid one is booked 20
            // to 3 and can be moved to 7 by a later reply.
            line.AccountTo = paid ? bank : receivable;
            line.DateCreated = date;
            line.Amount = amount;
            if (inv.currency.isEmpty()) {
                // The account is the one just chosen, so an invoice without a currency takes the
                // money of the bank when paid and of the receivable account when not.
                const CurrencyRates::RowCurrency money = writer.currencyOfAccount(*line.AccountTo);
                line.Currency = money.currency;
                line.ExchangeRate = money.rate;
            } else {
                line.Currency = inv.currency;
                line.ExchangeRate = exchange;
            }
            line.Payee = inv.payeeID.isEmpty() ? 0 : payees.value(inv.payeeID, 0);
            line.Memo = inv.memo;
            line.BrackenwellID = inv.id;
            writer.write({line});
            appendOnce(out.touched, paid ? bank : receivable);
            appendOnce(out.touched, income);
            ++out.added;
        }
    });
    return out;
}

} // namespace SyncImport
