#pragma once
#include "model/CurrencyRates.h"
#include "platform/WorkerThread.h"

#include <QByteArray>
#include <QHash>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

// The export of one account's transactions to a tab-separated text file: the IDs of the
// account's rows read from the two account indexes, then the rows by ID (as the register reads
// them), sorted here by date, then ID; the text built from them, the file written whole or not
// at all. Window-free; the export window runs it on AccountExportJob.
namespace AccountExport {

// One written line of the file: the row as the account's register reads it.
struct Row {
    qint64 id = 0;
    QDateTime date;        // the stored day and time (clock fields, no time zone); invalid: none
    QString payee;         // PayeeInfo::name of the row's payee
    QString otherSide;     // the other account's name, or "- split -"
    double value = 0.0;    // TransactionInfo::valueForAccount of the row
    QString memo;
};

// The lines of one export, in the file's order, kept compact: each line holds its figures and
// the IDs of its names, its memo lies in one pool of stored text, the names once per export.
// A line becomes a Row only when asked for one.
class Rows {
public:
    size_t size() const { return m_lines.size(); }
    bool empty() const { return m_lines.empty(); }
    Row row(size_t index) const;
    size_t memoBytes() const { return m_memos.size(); }

    // One line as kept.
    struct Line {
        qint64 id = 0;
        qint64 clock = 0;           // the stored day and time in seconds on one scale
        double value = 0.0;
        qint64 payee = 0;
        qint64 otherAccount = 0;
        quint32 memoOffset = 0, memoLength = 0;
        quint32 storedDate = 0;     // how the stored date orders (see the reader)
        quint8 dateKind = 0;
        bool split = false;         // written as "- split -"
    };

private:
    friend bool readRows(qint64, const QDateTime&, const QDateTime&, const CurrencyRates::Snapshot&, Rows&,
                         const std::function<bool()>&);
    friend bool produceText(const Rows&, QByteArray&, qsizetype, const std::function<bool(QByteArray&)>&);

    std::vector<Line> m_lines;
    std::string m_memos;            // the memos as stored (UTF-8), one after the other
    QHash<qint64, QString> m_payees, m_accounts;
    QString m_split;
};

// The rows of `accountID` (either side) whose date lies within [from, to] (an invalid
// bound sets no limit; a row without a date is kept only when neither bound is set), with
// exactly the values, other sides and omissions of TransactionInfo::valueForAccount, in the
// order of DateCreated, then ID. Reads through the shared connection: the rows in batches by
// ID, the further lines of the account's transactions of several lines in one query per
// batch, names once per export. Returns false when `stop` was raised (or the read was
// interrupted); throws SQLite::Exception when a query fails.
bool readRows(qint64 accountID, const QDateTime& from, const QDateTime& to, const CurrencyRates::Snapshot& currencies,
              Rows& out, const std::function<bool()>& stop = {});

// A field as written: every tab, CR and LF becomes a blank, so a field never breaks its
// line or its columns.
QString fieldText(const QString& text);
// An amount as written: ValueText::formatMoneyValue(value, false).
QString moneyText(double value);
// The whole file: the header, one line per row, an empty line and the total line (the sum
// of the unrounded values, formatted once), CR line ends, the last line without one; UTF-8
// without a byte-order mark.
QByteArray buildText(const Rows& rows);
// Builds that text into `buffer`, handing the buffer to `spill` whenever it holds `chunk`
// bytes or more, and once at the end; `spill` empties it, or returns false to stop (then
// false).
bool produceText(const Rows& rows, QByteArray& buffer, qsizetype chunk, const std::function<bool(QByteArray&)>& spill);

// Writes the text of `rows` (as buildText) to `path` in pieces of about `chunk` bytes through a
// temporary file in its folder that replaces the target only when complete: a failure, or
// `stop` turning true on the way, leaves any old file as it was. On failure `error` holds the
// reason (empty when stopped).
constexpr qsizetype WriteChunk = 256 * 1024;
bool writeFile(const QString& path, const Rows& rows, QString& error, const std::function<bool()>& stop = {},
               qsizetype chunk = WriteChunk);

} // namespace AccountExport

// Runs one export on its own thread: reads, builds and writes. The owner polls hasFinished()
// and then takes result(). A stop request before the file is committed writes nothing.
class AccountExportJob : public WorkerThread {
    Q_OBJECT
public:
    enum class Outcome { Written, Cancelled, DatabaseError, FileError };
    struct Result {
        Outcome outcome = Outcome::Cancelled;
        int code = 0;          // the database's error code
        QString message;       // the database's message or the file's reason
        qint64 rows = 0;       // rows written
    };

    explicit AccountExportJob(QObject* parent = nullptr);
    ~AccountExportJob() override;

    // Inputs, set before start().
    qint64 accountID = 0;
    QDateTime from, to;
    QString path;

    Result result() const;

protected:
    void work() override;

private:
    CurrencyRates::Snapshot m_currencies; // taken on the owner's thread at construction
    mutable QMutex m_mutex;
    Result m_result;
};
