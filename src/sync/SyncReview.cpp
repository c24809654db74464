/*
 * Turns one reply's payload into the rows a review list shows and decides for each record whether
 * it may be imported. buildRows asks pageFor which kind of reply it has and hands the payload to
 * the routine for types, people or transfers. That routine parses it, matches the records against
 * the lookup cache and appends rows to an Out, which keeps them or passes them on in batches. The
 * verdict travels as a number in the tag of a mark column (3, or 5 for transfers): -1 locks the
 * row, and other values tell the window's startImport how to write it.
 */
#include "sync/SyncReview.h"

#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/PayeeInfo.h"
#include "model/Localization.h"
#include "sync/SyncImport.h"
#include "sync/SyncProtocol.h"

using Localization::localText;

namespace SyncReview {

namespace {

// The rows made so far; with a sink they leave in batches small enough to be listed between
// two repaints.
constexpr qsizetype BatchRows = 128;
// Holds the sink by reference, so an Out must not outlive it; buildRows keeps both within one
// call. The vector is cleared after the move because a moved-from vector has no promised contents.
// With 300 rows the sink gets 128, then 128, and buildRows sends the last 44.
struct Out {
    const Sink& sink;
    QVector<Row> rows;
    void append(Row&& r)
    {
        rows.append(std::move(r));
        if (sink && rows.size() >= BatchRows) {
            sink(std::move(rows));
            rows.clear();
        }
    }
    // With a sink no more than one batch is held at a time, so room for 128 rows is enough even
    // when 10000 items were parsed.
    void reserve(qsizetype n) { rows.reserve(sink ? std::min<qsizetype>(n, BatchRows) : n); }
};

QString L(const char* text) { return localText(QString::fromLatin1(text)); }

void types(const QString& payload, const SyncLookups::Cache& cache, Out& out,
           const std::function<bool()>& cancelled)
{
    for (const SyncProtocol::TypeRecord& t : SyncProtocol::parseTypes(payload)) {
        if (cancelled && cancelled())
            return;
        Row r;
        r.cells = QStringList{QStringLiteral(" "), t.name, QString(), QString()};
        r.tags.insert(0, t.id);
        const bool onFile = cache.accountFromDebtID(t.id) > 0;
        const char* kind = nullptr;
        const char* as = nullptr;
        qint64 tag = 0;
        // Codes 0 and 2 are proposed as income accounts (tag 3) and code 1 as an expense account
        // (tag 4). Any other code leaves columns 2 and 3 empty and sets no mark: the row is
        // listed, but startImport takes only marks 3 and 4.
        if (t.code == QLatin1String("0")) {
            kind = "Expense", as = "Income", tag = 3;
        } else if (t.code == QLatin1String("1")) {
            kind = "Credit/Discount", as = "Expense", tag = 4;
        } else if (t.code == QLatin1String("2")) {
            kind = "Hourly", as = "Income", tag = 3;
        }
        if (kind) {
            r.cells[2] = L(kind);
            r.cells[3] = onFile ? L("Already Imported") : L(as);
            r.tags.insert(3, onFile ? qint64(-1) : tag);
        }
        out.append(std::move(r));
    }
}

void people(const QString& payload, const SyncLookups::Cache& cache, Out& out,
            const std::function<bool()>& cancelled)
{
    // Both values carry over from one record to the next, so the payload's order matters. Once a
    // BLANKLINE record has passed, later people not on file are proposed as employees; before it,
    // only those with an EM ID are.
    QString indent;
    bool blankLine = false;
    for (const SyncProtocol::PersonRecord& p : SyncProtocol::parsePeople(payload)) {
        if (cancelled && cancelled())
            return;
        Row r;
        r.cells = QStringList{QStringLiteral(" "), QString(), QString(), QString()};
        // This row gets no ID tag and no record tag, so ticking by ID prefix passes it by and
        // startImport finds nothing to write for it.
        if (SyncProtocol::same(p.id, QStringLiteral("BLANKLINE"))) {
            r.cells[3] = QStringLiteral(" ");
            r.tags.insert(3, qint64(-1));
            r.cells[1] = p.firstName;
            blankLine = true;
            out.append(std::move(r));
            continue;
        }
        r.tags.insert(0, p.id);
        if (SyncProtocol::startsWith(p.id, QStringLiteral("CL"))) {
            indent.clear();
            r.cells[2] = L("Client");
            r.paneMode = 0;
        } else if (SyncProtocol::startsWith(p.id, QStringLiteral("CN"))) {
            indent = QStringLiteral("     ");
            r.cells[2] = L("Contact");
            r.paneMode = 0;
        } else if (SyncProtocol::startsWith(p.id, QStringLiteral("EM"))) {
            indent.clear();
            r.cells[2] = L("Employee");
            r.paneMode = 1;
        }
        r.cells[1] = indent + PayeeInfo::composeName(p.firstName, p.lastName, QString());
        r.tags.insert(1, p.text);
        // Being on file wins over any proposed type. The other tags, 1 and 2, are positions in the
        // window's Vendor, Employee, Customer, Other list, which starts at 0.
        if (cache.personFromIDAndABID(p.id, p.addressBookID) != -1) {
            r.cells[3] = L("Already Imported");
            r.tags.insert(3, qint64(-1));
        } else if (blankLine || SyncProtocol::startsWith(p.id, QStringLiteral("EM"))) {
            r.cells[3] = L("Employee");
            r.tags.insert(3, qint64(1));
        } else {
            r.cells[3] = L("Customer");
            r.tags.insert(3, qint64(2));
        }
        out.append(std::move(r));
    }
}

void transfers(bool debts, const QString& payload, const SyncLookups::Cache& cache, Out& out,
               const std::function<bool()>& cancelled)
{
    const QVector<SyncProtocol::TransferItem> items = SyncProtocol::parseTransferItems(payload);
    out.reserve(items.size());
    // Each amount is shown with its currency: the code the company gave it (else its symbol),
    // or the ID received for a currency the company does not have.
    QHash<QString, QString> labels;
    for (const QStringList& row : CurrencyRates::currencies()) {
        const QString label = !row.value(2).trimmed().isEmpty() && !SyncProtocol::same(row.value(2), QStringLiteral("None"))
                                  ? row.value(2)
                                  : !row.value(1).isEmpty() ? row.value(1) : row.value(0);
        // Keys are upper-cased here and at each lookup, so "usd" in a reply finds the company's
        // "USD".
        labels.insert(row.value(0).toUpper(), label);
    }
    const QString defaultLabel = labels.value(CurrencyRates::defaultCurrency().toUpper());
    auto currencyText = [&](const QString& id) {
        return id.isEmpty() ? defaultLabel : labels.value(id.toUpper(), id);
    };
    for (const SyncProtocol::TransferItem& t : items) {
        if (cancelled && cancelled())
            return;
        Row r;
        const QString currency = currencyText(t.currency);
        r.cells = QStringList{QStringLiteral(" "), QString(), t.description,
                              currency.isEmpty() ? t.amountText : t.amountText + QLatin1Char(' ') + currency,
                              QString(), QString()};
        r.tags.insert(0, t.id);
        r.tags.insert(2, t.text);
        r.tags.insert(3, t.currency);
        auto state = [&r](const char* text, qint64 code) {
            r.cells[5] = L(text);
            r.tags.insert(5, code);
        };
        // An unknown currency has no rate to convert with, so it skips the range check and can
        // reach the "Unknown Currency" state below instead of being called unreadable.
        const bool fits = !SyncImport::currencyOnFile(t.currency) ||
                          SyncImport::convertsWithinRange(t.amount, t.currency, t.hasExchange, t.exchange);
        if (!t.readable || t.id.isEmpty() || !fits) {
            // an amount, date or rate that does not read, an amount beyond the file's in the
            // default currency (or no ID): shown, never imported
            r.tags.insert(4, qint64(-1));
            state("Cannot Be Read", -1);
            out.append(std::move(r));
            continue;
        }
        if (t.date.isValid())
            r.cells[1] = ValueText::formatDate(t.date);
        // Payments are looked up with an empty type; only debts pass the item's own type on.
        const qint64 account = cache.accountFromItemAndType(t.id, debts ? t.debtType : QString());
        const bool known = cache.accountExists(account);
        if (known)
            r.cells[4] = cache.accountName(account);
        r.tags.insert(4, known ? account : qint64(-1));
        // The answer 1 leads to a first import, which also needs a known currency and an existing
        // account, and 0 to a locked row. Any other answer matters for debts only, where an item
        // now paid gets state 2.
        const qint64 info = cache.importInfo(t.id);
        if (info == 1) {
            if (!SyncImport::currencyOnFile(t.currency))
                state("Unknown Currency", -1); // the company lacks it: never booked at a made-up rate
            else if (known)
                state("First Import", 1);
            else
                state("No Income Account", -1);
        } else if (info == 0) {
            state("Already Imported", -1);
        } else if (debts) {
            if (SyncProtocol::same(t.paid, QStringLiteral("yes")))
                state("Update to Paid", 2);
            else
                state("Not Yet Paid", -1);
        }
        out.append(std::move(r));
    }
}

} // namespace

// For example (-1, 2) gives the people page 1, (0, 1) the transfer page 2, and data type 3 gives
// -1 in every mode.
int pageFor(qint64 importMode, qint64 dataType)
{
    if (dataType != 1 && dataType != 2)
        return -1;
    if (importMode == -1)
        return dataType == 1 ? 0 : 1;
    return 2;
}

QVector<Row> buildRows(qint64 importMode, qint64 dataType, const QString& payload, const SyncLookups::Cache& cache,
                       const std::function<bool()>& cancelled, const Sink& sink)
{
    Out out{sink, {}};
    switch (pageFor(importMode, dataType)) {
    case 0:
        types(payload, cache, out, cancelled);
        break;
    case 1:
        people(payload, cache, out, cancelled);
        break;
    case 2:
        transfers(dataType == 1, payload, cache, out, cancelled);
        break;
    default:
        break;
    }
    // The last, partly filled batch leaves here. This also happens after a cancellation, so the
    // sink may still be called once with the rows made up to that point.
    if (sink) {
        if (!out.rows.isEmpty())
            sink(std::move(out.rows));
        return {};
    }
    return out.rows;
}

} // namespace SyncReview
