#include "import/DelimitedImport.h"

#include "import/ImportFilePost.h"
#include "import/ImportFileText.h"
#include "model/ConfirmStartDate.h"
#include "model/Formatters.h"
#include "model/Globals.h"
#include "model/ValueText.h"
#include "model/ValueRanges.h"
#include "model/FiscalYearSplit.h"
#include "model/PayeeIndex.h"
#include "model/TransactionWriter.h"
#include "model/Localization.h"
#include "platform/LocalDays.h"

#include <QSet>
#include <cmath>

using Localization::localText;

namespace DelimitedImport {

namespace {

const QString Blank = QStringLiteral(" ");

bool sameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The index in `labels` of the first label the heading equals (each label through the
// interface-text lookup); -1 for a blank heading and for a heading that is no label here.
int labelIndex(const QString& heading, const QStringList& labels)
{
    if (heading == Blank)
        return -1;
    for (int i = 0; i < labels.size(); ++i)
        if (sameText(heading, localText(labels[i])))
            return i;
    return -1;
}

QVector<int> kindsOf(const Labelled& labelled, const QStringList& labels)
{
    QVector<int> kinds(labelled.columnCount());
    for (int c = 0; c < kinds.size(); ++c)
        kinds[c] = labelIndex(labelled.heading(c), labels);
    return kinds;
}

// Every 500th row: reports it, and answers whether the work should stop.
class RowTicker {
public:
    RowTicker(const Progress& progress, qint64 lastRow) : m_progress(progress), m_last(lastRow) {}
    bool stop(qint64 row)
    {
        if (++m_count < 500)
            return false;
        m_count = 0;
        if (m_progress.cancelled && m_progress.cancelled())
            return true;
        if (m_progress.report)
            m_progress.report(row, m_last);
        return false;
    }

private:
    const Progress& m_progress;
    qint64 m_last;
    int m_count = 0;
};

// "INSERT INTO table (a, b) VALUES (?, ?)" for the columns an import writes.
std::string insertStatement(const char* table, const QStringList& columns)
{
    return (QStringLiteral("INSERT INTO ") + QLatin1String(table) + QStringLiteral(" (") +
            columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
            QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + QLatin1Char(')'))
        .toStdString();
}

// Calls `body` with each row that has content, reporting every 500th row; false when the
// work was asked to stop.
template <class Body> bool forEachRowWithContent(const Labelled& labelled, const Progress& progress, Body&& body)
{
    RowTicker ticker(progress, labelled.rowCount() - 1);
    for (int r = 0; r < labelled.rowCount(); ++r) {
        if (ticker.stop(r))
            return false;
        if (!labelled.rowIsEmpty(r))
            body(r);
    }
    return true;
}

// Thrown out of a write group when the work is asked to stop: the group rolls back.
struct Stopped {};

// Runs `body` as one group of writes without showing anything (a worker cannot), and fills
// the outcome's state.
void runGroup(Outcome& out, const std::function<void()>& body)
{
    bool stopped = false;
    out.ok = Db::runBulkWrite(
        [&] {
            try {
                body();
            } catch (const Stopped&) {
                stopped = true;
                throw Db::AlreadyReported{};
            }
        },
        false, &out.error);
    out.cancelled = stopped;
    if (!out.ok) {
        out.written = out.skipped = out.duplicates = 0;
        out.touchedAccounts.clear();
    }
}

bool readDate(const QString& cell, QDateTime& date)
{
    return !cell.isEmpty() && ValueText::parseDate(cell, date, false);
}

// Dates of one import by cell text: a file repeats its dates many times.
class DateCache {
public:
    explicit DateCache(const std::optional<ImportDates::Order>& order = std::nullopt) : m_order(order) {}
    bool read(const QString& cell, QDateTime& date)
    {
        auto it = m_dates.constFind(cell);
        if (it == m_dates.constEnd()) {
            QDateTime d;
            it = m_dates.insert(cell, readDateCell(cell, m_order, d) ? d : QDateTime());
        }
        date = *it;
        return date.isValid();
    }

private:
    std::optional<ImportDates::Order> m_order;
    QHash<QString, QDateTime> m_dates;
};

// The transaction labels, in the order a heading is compared with them.
enum TransactionLabel { To, From, Payee, Credit, Debit, AmountLabel, Number, Memo, Date };
const QStringList& transactionLabels()
{
    static const QStringList labels{
        QStringLiteral("Account To"),    QStringLiteral("Account From"), QStringLiteral("Payee"),
        QStringLiteral("Credit Amount"), QStringLiteral("Debit Amount"), QStringLiteral("Amount"),
        QStringLiteral("Number"),        QStringLiteral("Memo"),         QStringLiteral("Date")};
    return labels;
}

// A check number is a whole number ("1001", "1001.00"): "12.9" is named among the cells that do
// not read, and Import Anyway then reads it as far as it reads (12), as that question says.
qint64 checkNumberOf(const QString& cell, bool* readable)
{
    const double v = ValueText::readNumber(cell, readable);
    if (!std::isfinite(v) || std::fabs(v) >= 1.0e18) {
        if (readable)
            *readable = false;
        return 0;
    }
    if (readable && v != std::trunc(v))
        *readable = false;
    return qint64(std::trunc(v));
}

} // namespace

// ---- dates in a chosen order ---------------------------------------------------------------

bool readDateCell(const QString& cell, const std::optional<ImportDates::Order>& order, QDateTime& date)
{
    // A date of fields in the chosen order reads in that order or not at all; other forms
    // (ISO dates with a time, the user's long date) as the user's dates read.
    if (order && ImportDates::isFieldDate(cell)) {
        QDate d;
        if (!ImportDates::read(cell, *order, ImportDates::Years::Typed, d))
            return false;
        date = LocalDays::start(d);
        return true;
    }
    return readDate(cell, date);
}

void checkDates(TransactionScan& scan, const std::optional<ImportDates::Order>& order)
{
    for (const QString& text : std::as_const(scan.dateTexts)) {
        QDateTime d;
        if (readDateCell(text, order, d))
            continue;
        const TransactionScan::DateUse use = scan.dateUses.value(text);
        for (qint64 i = 0; i < use.cells; ++i)
            scan.bad.add(use.row, use.column, text);
    }
}

// ---- the labelled table ----------------------------------------------------------------------

QString Labelled::cell(int row, int column) const
{
    if (!table)
        return QString();
    return DelimitedText::trimQualifier(table->cell(row, column), qualifierMode);
}

QString Labelled::heading(int column) const
{
    return column >= 0 && column < headings.size() ? headings[column] : Blank;
}

bool Labelled::rowIsEmpty(int row) const
{
    if (!table || row < 0 || row >= table->rowCount())
        return true;
    // As the labelled list shows the cells: a qualifier pair alone is an empty cell.
    for (int c = 0, n = table->storedCells(row); c < n; ++c) {
        const QByteArrayView v = table->cellView(row, c);
        if (v.isEmpty())
            continue;
        // a qualifier pair alone
        if (v.size() == 2 && qualifierMode != 2 && v[0] == v[1] && v[0] == (qualifierMode == 0 ? '"' : '\''))
            continue;
        if (v.size() == 1 && qualifierMode != 2 && v[0] == (qualifierMode == 0 ? '"' : '\''))
            continue;
        return false;
    }
    return true;
}

QVector<int> Labelled::columnsOf(const QString& label) const
{
    QVector<int> out;
    for (int c = 0; c < columnCount(); ++c)
        if (sameText(heading(c), label))
            out.append(c);
    return out;
}

void cellCheck::add(int row, int column, const QString& text)
{
    if (first.size() < Named)
        first.append(BadCell{row, column, text});
    ++count;
}

QString describeBadCells(const cellCheck& check, const Labelled& labelled, qint64 startRow)
{
    QStringList lines;
    for (const BadCell& b : check.first)
        lines << localText(QStringLiteral("Row")) + QLatin1Char(' ') + QString::number(startRow + labelled.table->lineOf(b.row) + 1) +
                     QStringLiteral(", ") + localText(QStringLiteral("column")) + QLatin1Char(' ') +
                     QString::number(b.column + 1) + QStringLiteral(" (") + labelled.heading(b.column).trimmed() +
                     QStringLiteral("): \"") + b.text + QLatin1Char('"');
    if (check.count > check.first.size())
        lines << QString::number(check.count - check.first.size()) + QLatin1Char(' ') +
                     localText(QStringLiteral("more."));
    return lines.join(QLatin1Char('\n'));
}

namespace {
// The text begins with a number as readNumber reads one: a sign, one currency sign, then a
// digit or the decimal separator and a digit.
bool beginsWithNumber(const QString& input)
{
    const QString text = input.trimmed();
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+' || text[i] == QChar(0x2212)))
        ++i;
    if (i < text.size() && !text[i].isLetterOrNumber() && !text[i].isSpace() && !text.mid(i).startsWith(ValueText::decimalSeparator()))
        ++i;
    if (text.mid(i).startsWith(ValueText::decimalSeparator()))
        i += ValueText::decimalSeparator().size();
    return i < text.size() && text[i].isDigit() && text[i].unicode() < 128;
}
} // namespace

std::optional<double> readAmountCell(const QString& cell, bool* readable)
{
    QString text = cell;
    Formatters::withoutCurrency(text);
    double v = 0;
    const bool whole = !text.trimmed().isEmpty() &&
                       ImportFileText::readStatementAmount(cell, v) == ValueText::AmountText::Read;
    if (readable)
        *readable = whole;
    if (whole)
        return v;
    // Read as far as it reads, but never an amount beyond the largest one, nor an amount
    // made up for a cell that holds none.
    if (!beginsWithNumber(text))
        return std::nullopt;
    v = ValueText::readNumber(text);
    if (!ValueRanges::amountInRange(v))
        return std::nullopt;
    return v;
}

// ---- transactions --------------------------------------------------------------------------

int firstRowWithContent(const Labelled& labelled)
{
    for (int r = 0; r < labelled.rowCount(); ++r)
        if (!labelled.rowIsEmpty(r))
            return r;
    return -1;
}

namespace {

// How the amount cells of one row read.
struct AmountRead {
    std::optional<double> value; // as stored: signed for From -> To
    QVector<int> unreadable;     // non-empty amount cells that did not read whole
    int lastColumn = -1;         // the right-most amount column
};

AmountRead readRowAmount(const Labelled& labelled, const QVector<int>& kinds, int row, const TransactionOptions& options)
{
    AmountRead out;
    // A Debit leaves the file's account: the To account when one was picked for every row,
    // else the From account, which the amount moves money out of when positive.
    const double debitSign = options.pickedTo > 0 ? -1.0 : 1.0;
    const double invertSign = options.invert ? -1.0 : 1.0;
    for (int c = 0; c < kinds.size(); ++c) {
        const int k = kinds[c];
        if (k != Credit && k != Debit && k != AmountLabel)
            continue;
        out.lastColumn = c;
        const QString cell = labelled.cell(row, c);
        if (cell.trimmed().isEmpty())
            continue; // an empty cell sets nothing
        bool whole = true;
        const std::optional<double> v = readAmountCell(cell, &whole);
        if (!whole)
            out.unreadable.append(c);
        if (!v)
            continue;
        double amount = *v;
        if (k == Debit)
            amount = std::fabs(amount) * debitSign;
        else if (k == Credit)
            amount = -std::fabs(amount) * debitSign;
        out.value = amount * invertSign + 0.0;
    }
    return out;
}

} // namespace

std::optional<double> rowAmount(const Labelled& labelled, int row, const TransactionOptions& options, bool* readable)
{
    const AmountRead read = readRowAmount(labelled, kindsOf(labelled, transactionLabels()), row, options);
    if (readable)
        *readable = read.unreadable.isEmpty();
    return read.value;
}

int firstRowWithAmount(const Labelled& labelled, const TransactionOptions& options, double* amount)
{
    const QVector<int> kinds = kindsOf(labelled, transactionLabels());
    for (int r = 0; r < labelled.rowCount(); ++r) {
        if (labelled.rowIsEmpty(r))
            continue;
        if (const std::optional<double> v = readRowAmount(labelled, kinds, r, options).value) {
            if (amount)
                *amount = *v;
            return r;
        }
    }
    return -1;
}

bool hasAmountColumn(const Labelled& labelled)
{
    for (int k : kindsOf(labelled, transactionLabels()))
        if (k == Credit || k == Debit || k == AmountLabel)
            return true;
    return false;
}

TransactionScan scanTransactions(const Labelled& labelled, const TransactionOptions& options, const Progress& progress)
{
    TransactionScan scan;
    const QVector<int> kinds = kindsOf(labelled, transactionLabels());
    auto isFromColumn = [&options](int k) { return k == From || (k == Payee && options.fromPayeeText); };
    const bool finished = forEachRowWithContent(labelled, progress, [&](int r) {
        const AmountRead amount = readRowAmount(labelled, kinds, r, options);
        // The text of the row's To or From side as the writer reads it: its last column.
        auto sideText = [&](bool isFromSide) {
            QString text;
            for (int c = 0; c < kinds.size(); ++c)
                if (isFromSide ? isFromColumn(kinds[c]) : kinds[c] == To)
                    text = labelled.cell(r, c).trimmed();
            return text;
        };
        auto noteAccountText = [&](const QString& cell, bool isFromSide) {
            // Names are looked up as the user reads them: without surrounding blanks.
            const QString text = cell.trimmed();
            const double value = amount.value.value_or(0.0);
            auto use = scan.accountUses.find(text);
            const bool isNew = use == scan.accountUses.end();
            if (isNew) {
                scan.accountTexts.append(text);
                use = scan.accountUses.insert(text, ImportFilePost::AccountUse());
                use->name = text;
            }
            if (text.isEmpty())
                use->noteUnnamedLine(labelled.table->lineOf(r) + 1); // counted from the start row
            if (!isNew && (use->amount != 0 || value == 0))
                return; // the row that shows which way its money goes is known
            use->isFromSide = isFromSide;
            use->amount = value;
            use->partnerID = isFromSide ? options.pickedTo : options.pickedFrom;
            use->partnerName = use->partnerID > 0 ? QString() : sideText(!isFromSide);
        };
        QVector<int> badColumns; // of this row, named in reading order
        for (int c = 0; c < kinds.size(); ++c) {
            const int k = kinds[c];
            if (k < 0)
                continue;
            const QString cell = labelled.cell(r, c);
            bool ok = true;
            switch (k) {
            case To: noteAccountText(cell, false); break;
            case From: noteAccountText(cell, true); break;
            case Payee:
                if (options.fromPayeeText)
                    noteAccountText(cell, true);
                break;
            case Number:
                if (!cell.isEmpty())
                    checkNumberOf(cell, &ok);
                break;
            case Date:
                if (!cell.isEmpty()) {
                    auto use = scan.dateUses.find(cell);
                    if (use == scan.dateUses.end()) {
                        use = scan.dateUses.insert(cell, TransactionScan::DateUse{r, c, 0});
                        scan.dateTexts.append(cell);
                    }
                    ++use->cells;
                }
                break;
            default: break;
            }
            if (!ok)
                badColumns.append(c);
        }
        // The amount: every cell that does not read whole is named, and so is a row that
        // gives no amount at all (its cells empty), which is not written.
        badColumns += amount.unreadable;
        if (!amount.value && amount.unreadable.isEmpty() && amount.lastColumn >= 0)
            badColumns.append(amount.lastColumn);
        std::sort(badColumns.begin(), badColumns.end());
        for (int c : std::as_const(badColumns))
            scan.bad.add(r, c, labelled.cell(r, c));
    });
    if (!finished)
        return TransactionScan();
    for (const QString& text : std::as_const(scan.accountTexts))
        scan.accounts.insert(text, Globals::findAccountByName(text, false));
    return scan;
}

namespace {

// The two accounts and the date of a row as they are stored: the picked accounts, else the
// cells that name them (the last of several columns counts); the import's date when the
// row's Date cell is missing or does not read.
struct RowSides {
    qint64 to = -1;
    qint64 from = -1;
    QDateTime date;
};
// Whether a column of the kind names an account of the row (a Payee column does when the
// payee names the From account).
bool namesAccount(int kind, const TransactionOptions& options)
{
    return kind == To || kind == From || (kind == Payee && options.fromPayeeText);
}

RowSides rowSides(const Labelled& labelled, const QVector<int>& kinds, int row, const TransactionOptions& options,
                  const QHash<QString, qint64>& accounts, DateCache& dates)
{
    RowSides sides{options.pickedTo, options.pickedFrom, options.now};
    for (int c = 0; c < kinds.size(); ++c) {
        const int k = kinds[c];
        if (k != Date && !namesAccount(k, options))
            continue;
        const QString cell = labelled.cell(row, c);
        if (k == Date) {
            QDateTime d;
            sides.date = dates.read(cell, d) ? d : options.now;
        } else {
            (k == To ? sides.to : sides.from) = accounts.value(cell.trimmed(), -1);
        }
    }
    return sides;
}

// Whether a row's two accounts may exchange money, asked once for each pair.
class PairCheck {
public:
    // Two accounts (a row from an account to itself moves nothing) that may exchange money.
    bool passes(qint64 to, qint64 from)
    {
        if (to == from)
            return false;
        const QPair<qint64, qint64> pair(to, from);
        auto check = m_pairs.constFind(pair);
        if (check == m_pairs.constEnd()) {
            QVariantMap record;
            record.insert(QStringLiteral("AccountTo"), to);
            record.insert(QStringLiteral("AccountFrom"), from);
            check = m_pairs.insert(pair, Globals::hasExchangingAccounts(&record));
        }
        return *check;
    }

private:
    QHash<QPair<qint64, qint64>, bool> m_pairs;
};

} // namespace

QHash<qint64, QDate> firstDays(const Labelled& labelled, const TransactionOptions& options,
                               const QHash<QString, qint64>& accounts, const Progress& progress)
{
    ImportFilePost::FirstDays days;
    const QVector<int> kinds = kindsOf(labelled, transactionLabels());
    DateCache dates(options.dateOrder);
    PairCheck pairs;
    forEachRowWithContent(labelled, progress, [&](int r) {
        if (!readRowAmount(labelled, kinds, r, options).value)
            return; // left out by the writer
        const RowSides sides = rowSides(labelled, kinds, r, options, accounts, dates);
        if (!pairs.passes(sides.to, sides.from))
            return;
        ImportFilePost::noteFirstDay(days, sides.to, sides.date.date());
        ImportFilePost::noteFirstDay(days, sides.from, sides.date.date());
    });
    return days;
}

QHash<QString, QDate> firstDaysOfTexts(const Labelled& labelled, const TransactionOptions& options,
                                       const QSet<QString>& texts, const Progress& progress)
{
    QHash<QString, QDate> days;
    const QVector<int> kinds = kindsOf(labelled, transactionLabels());
    const QHash<QString, qint64> noAccounts;
    DateCache dates(options.dateOrder);
    forEachRowWithContent(labelled, progress, [&](int r) {
        if (!readRowAmount(labelled, kinds, r, options).value)
            return; // left out by the writer
        std::optional<QDate> day; // read once the row names one of the texts
        for (int c = 0; c < kinds.size(); ++c) {
            if (!namesAccount(kinds[c], options))
                continue;
            const QString text = labelled.cell(r, c).trimmed();
            if (!texts.contains(text))
                continue;
            if (!day)
                day = rowSides(labelled, kinds, r, options, noAccounts, dates).date.date();
            auto it = days.find(text);
            if (it == days.end())
                days.insert(text, *day);
            else if (*day < *it)
                *it = *day;
        }
    });
    return days;
}

Outcome writeTransactions(const Labelled& labelled, const TransactionOptions& options,
                          const QHash<QString, qint64>& accounts, const Progress& progress)
{
    Outcome out;
    const QVector<int> kinds = kindsOf(labelled, transactionLabels());
    runGroup(out, [&] {
        PayeeIndex index;
        index.load();
        QHash<QString, qint64> payees; // one cell text, one person
        QHash<QDate, qint64> fiscalYears;
        PairCheck pairs;
        Globals::writeStartDates(options.newStartDates);
        auto payeeFor = [&](const QString& name) -> qint64 {
            if (name.isEmpty())
                return 0; // a blank name names nobody
            if (const auto it = payees.constFind(name); it != payees.constEnd())
                return *it;
            const qint64 id = index.findOrAdd(name);
            payees.insert(name, id);
            return id;
        };
        TransactionWriter writer;
        DateCache dates(options.dateOrder);
        // The names of the accounts the account texts gave, to tell a name from a description.
        QHash<qint64, QString> accountNames;
        auto isAccountName = [&](const QString& text, qint64 id) {
            auto it = accountNames.constFind(id);
            if (it == accountNames.constEnd())
                it = accountNames.insert(id, Globals::accountNameOf(id));
            return it->compare(text, Qt::CaseInsensitive) == 0;
        };
        const bool finished = forEachRowWithContent(labelled, progress, [&](int r) {
            const std::optional<double> amount = readRowAmount(labelled, kinds, r, options).value;
            if (!amount) {
                ++out.withoutAmount; // named before the import; never written as 0.00
                return;
            }
            const RowSides sides = rowSides(labelled, kinds, r, options, accounts, dates);
            TransactionLine line;
            line.AccountTo = sides.to;
            line.AccountFrom = sides.from;
            line.DateCreated = sides.date;
            line.TransactionAttachedTo = 0;
            line.Currency = options.currency;
            line.ExchangeRate = options.rate;
            line.Amount = *amount;
            QStringList descriptions; // account texts that name no account by themselves
            QString memo;
            auto noteDescription = [&](const QString& cell) {
                const QString text = cell.trimmed();
                const qint64 id = accounts.value(text, -1);
                if (!text.isEmpty() && id > 0 && !isAccountName(text, id) && !descriptions.contains(text))
                    descriptions.append(text);
            };
            for (int c = 0; c < kinds.size(); ++c) {
                const int k = kinds[c];
                if (k < 0)
                    continue;
                const QString cell = labelled.cell(r, c);
                switch (k) {
                case To:
                case From: noteDescription(cell); break;
                case Payee:
                    if (const qint64 id = payeeFor(cell.trimmed()))
                        line.Payee = id;
                    break;
                case Number:
                    // an empty cell (or no number above 0) is no check number, as in a QIF file
                    if (const qint64 n = checkNumberOf(cell, nullptr); n > 0)
                        line.CheckNumber = n;
                    break;
                case Memo: memo = cell; break;
                default: break;
                }
            }
            if (!memo.isEmpty())
                descriptions.append(memo);
            if (!descriptions.isEmpty() || kinds.contains(Memo))
                line.Memo = descriptions.join(QStringLiteral(" - "));
            const QDate day = line.DateCreated->date();
            auto fy = fiscalYears.constFind(day);
            if (fy == fiscalYears.constEnd())
                fy = fiscalYears.insert(day, FiscalYearSplit::fiscalYearForDate(*line.DateCreated));
            line.FiscalYear = *fy;

            if (pairs.passes(sides.to, sides.from)) {
                writer.writeLine(line);
                ++out.written;
            } else {
                ++out.skipped;
            }
        });
        if (!finished)
            throw Stopped{};
        out.touchedAccounts = writer.touchedAccounts();
        // Accounts whose start date moved: their figures change too.
        for (auto it = options.newStartDates.constBegin(); it != options.newStartDates.constEnd(); ++it)
            if (!out.touchedAccounts.contains(it.key()))
                out.touchedAccounts.append(it.key());
    });
    return out;
}

// ---- accounts ------------------------------------------------------------------------------

namespace {
enum AccountLabel {
    AName,
    AOpeningDate,
    AOpeningBalance,
    ANotes,
    ADescription,
    ANumber,
    AAssociation,
    AType,
    ATaxable
};
const QStringList& accountLabels()
{
    static const QStringList labels{
        QStringLiteral("Name"),        QStringLiteral("Opening Date"), QStringLiteral("Opening Balance"),
        QStringLiteral("Notes"),       QStringLiteral("Description"),  QStringLiteral("Account Number"),
        QStringLiteral("Association"), QStringLiteral("Type"),         QStringLiteral("Taxable")};
    return labels;
}
} // namespace

cellCheck scanAccounts(const Labelled& labelled, const Progress& progress)
{
    cellCheck bad;
    const QVector<int> kinds = kindsOf(labelled, accountLabels());
    const bool finished = forEachRowWithContent(labelled, progress, [&](int r) {
        for (int c = 0; c < kinds.size(); ++c) {
            const QString cell = labelled.cell(r, c);
            if (cell.isEmpty())
                continue;
            bool ok = true;
            if (kinds[c] == AOpeningDate) {
                QDateTime d;
                ok = readDate(cell, d);
            } else if (kinds[c] == AOpeningBalance) {
                readAmountCell(cell, &ok);
            } else if (kinds[c] == AType) {
                ValueText::accountTypeFromText(cell, &ok);
            }
            if (!ok)
                bad.add(r, c, cell);
        }
    });
    if (!finished)
        return cellCheck();
    return bad;
}

Outcome writeAccounts(const Labelled& labelled, const QDateTime& now, const Progress& progress)
{
    Outcome out;
    const QVector<int> kinds = kindsOf(labelled, accountLabels());
    auto has = [&kinds](int label) { return kinds.contains(label); };
    // The columns written: the same for every row, by the labels on the columns.
    QStringList columns{QStringLiteral("Association"), QStringLiteral("AccountAttachedTo"), QStringLiteral("Type"),
                        QStringLiteral("StartDate")};
    const struct {
        int label;
        const char* column;
    } optionalColumns[] = {{AName, "Name"},
                           {ANumber, "BankNo"},
                           {ADescription, "Description"},
                           {ANotes, "Notes"},
                           {AOpeningBalance, "StartingBalance"},
                           {ATaxable, "Taxable"}};
    for (const auto& oc : optionalColumns)
        if (has(oc.label))
            columns << QString::fromLatin1(oc.column);
    const std::string sql = insertStatement("Accounts", columns);
    runGroup(out, [&] {
        SQLite::Statement insert(Db::conn(), sql);
        QSet<QString> names; // imported by this run
        const bool finished = forEachRowWithContent(labelled, progress, [&](int r) {
            QVariantMap rec;
            rec.insert(QStringLiteral("Association"), localText(QStringLiteral("None")));
            rec.insert(QStringLiteral("AccountAttachedTo"), qint64(-1));
            rec.insert(QStringLiteral("Type"), qint64(0));
            rec.insert(QStringLiteral("StartDate"), now);
            for (int c = 0; c < kinds.size(); ++c) {
                const QString cell = labelled.cell(r, c);
                switch (kinds[c]) {
                case AName: rec.insert(QStringLiteral("Name"), cell.trimmed()); break;
                case ANotes: rec.insert(QStringLiteral("Notes"), cell); break;
                case ADescription: rec.insert(QStringLiteral("Description"), cell); break;
                case ANumber: rec.insert(QStringLiteral("BankNo"), cell); break;
                case AOpeningDate: {
                    QDateTime d;
                    rec.insert(QStringLiteral("StartDate"), readDate(cell, d) ? d : now);
                    break;
                }
                case AOpeningBalance:
                    rec.insert(QStringLiteral("StartingBalance"), readAmountCell(cell).value_or(0.0));
                    break;
                case AAssociation:
                    if (!cell.isEmpty())
                        rec.insert(QStringLiteral("Association"), cell);
                    break;
                case AType: rec.insert(QStringLiteral("Type"), ValueText::accountTypeFromText(cell)); break;
                case ATaxable:
                    rec.insert(QStringLiteral("Taxable"), ValueText::isTaxableText(cell));
                    break;
                default: break;
                }
            }
            if (has(AName)) {
                // The account editor refuses a second account of one name: so does the import.
                const QString name = rec.value(QStringLiteral("Name")).toString();
                if (names.contains(name) || !Globals::checkAccountNameFree(name, -1, false)) {
                    ++out.duplicates;
                    return;
                }
                names.insert(name);
            }
            insert.reset();
            insert.clearBindings();
            for (int i = 0; i < columns.size(); ++i) {
                const QVariant v = rec.value(columns[i]);
                if (v.typeId() == QMetaType::QDateTime)
                    Db::bindDate(insert, i + 1, v.toDateTime());
                else
                    Db::bindValue(insert, i + 1, v);
            }
            insert.exec();
            ++out.written;
        });
        if (!finished)
            throw Stopped{};
    });
    return out;
}

// ---- people ----------------------------------------------------------------------------------

Outcome writePeople(const Labelled& labelled, qint64 type, const Progress& progress)
{
    Outcome out;
    // Labels, in the order a heading is compared with them, and the columns they fill.
    static const struct {
        const char* label;
        const char* column;
    } map[] = {{"Full Name", nullptr},
               {"First Name", "FirstName"},
               {"Last Name", "LastName"},
               {"Title", "Title"},
               {"Email", "Email"},
               {"Address 1", "Address1"},
               {"Address 2", "Address2"},
               {"City", "City"},
               {"State", "State"},
               {"Postal Code", "Zip"},
               {"Country", "Country"},
               {"Work Phone", "Phone1"},
               {"Home Phone", "Phone2"},
               {"Mobile", "Mobile"},
               {"Fax", "Fax"},
               {"Notes", "Notes"},
               {"Company", "Company"}};
    QStringList labels;
    for (const auto& m : map)
        labels << QString::fromLatin1(m.label);
    const QVector<int> kinds = kindsOf(labelled, labels);
    QStringList columns{QStringLiteral("Type")};
    for (int c = 0; c < kinds.size(); ++c) {
        if (kinds[c] < 0)
            continue;
        const QStringList filled = kinds[c] == 0 ? QStringList{QStringLiteral("FirstName"), QStringLiteral("LastName")}
                                                 : QStringList{QString::fromLatin1(map[kinds[c]].column)};
        for (const QString& f : filled)
            if (!columns.contains(f))
                columns << f;
    }
    const std::string sql = insertStatement("People", columns);
    runGroup(out, [&] {
        SQLite::Statement insert(Db::conn(), sql);
        const bool finished = forEachRowWithContent(labelled, progress, [&](int r) {
            QHash<QString, QString> rec;
            for (int c = 0; c < kinds.size(); ++c) {
                if (kinds[c] < 0)
                    continue;
                const QString cell = labelled.cell(r, c);
                if (kinds[c] == 0) {
                    // Names are stored as the user reads them: without surrounding blanks.
                    const QString name = cell.trimmed();
                    rec.insert(QStringLiteral("FirstName"), Globals::personNamePart(name, QStringLiteral("first")));
                    rec.insert(QStringLiteral("LastName"), Globals::personNamePart(name, QStringLiteral("last")));
                } else if (kinds[c] <= 2) { // First Name, Last Name
                    rec.insert(QString::fromLatin1(map[kinds[c]].column), cell.trimmed());
                } else {
                    rec.insert(QString::fromLatin1(map[kinds[c]].column), cell);
                }
            }
            insert.reset();
            insert.bind(1, static_cast<int64_t>(type));
            for (int i = 1; i < columns.size(); ++i)
                Db::bindText(insert, i + 1, rec.value(columns[i]));
            insert.exec();
            ++out.written;
        });
        if (!finished)
            throw Stopped{};
    });
    return out;
}

} // namespace DelimitedImport
