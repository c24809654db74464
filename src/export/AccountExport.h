#pragma once
#include "model/ModCurrency.h"
#include "platform/WorkerThread.h"

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <atomic>
#include <vector>

// The export of one account's transactions to a tab-separated text file: the rows read in
// one unsorted pass (sorted here by date, then ID), the text built from them, the file
// written whole or not at all. Window-free; the export window runs it on THRExportAccount.
namespace AccountExport {

// One written line of the file: the row as the account's register reads it.
struct Row {
    qint64 id = 0;
    QDateTime date;        // the stored day and time (clock fields, no time zone); invalid: none
    QString payee;         // PayeeInfo::GetMyName of the row's payee
    QString otherSide;     // the other account's name, or "- split -"
    double value = 0.0;    // TransactionInfo::ValueForAccount of the row
    QString memo;
};

// The rows of `accountID` (either side) whose date lies within [from, to] (an invalid
// bound sets no limit; a row without a date is kept only when neither bound is set), with
// exactly the values, other sides and omissions of TransactionInfo::ValueForAccount, in the
// order of DateCreated, then ID. Reads through the shared connection: the rows and their
// further lines in one query each, names once per export. Returns false when `stop` was
// raised (or the read was interrupted); throws SQLite::Exception when a query fails.
bool readRows(qint64 accountID, const QDateTime& from, const QDateTime& to, const ModCurrency::Snapshot& currencies,
              std::vector<Row>& out, const std::function<bool()>& stop = {});

// A field as written: every tab, CR and LF becomes a blank, so a field never breaks its
// line or its columns.
QString fieldText(const QString& text);
// An amount as written: ModDataDoers::cstb passed through Formatters::formatmoney.
QString moneyText(double value);
// The whole file: the header, one line per row, an empty line and the total line (the sum
// of the unrounded values, formatted once), CR line ends, the last line without one; UTF-8
// without a byte-order mark.
QByteArray buildText(const std::vector<Row>& rows);

// Writes `bytes` to `path` through a temporary file in its folder that replaces the target
// only when complete: a failure leaves any old file as it was. On failure `error` holds the
// reason.
bool writeFile(const QString& path, const QByteArray& bytes, QString& error);

} // namespace AccountExport

// Runs one export on its own thread: reads, builds and writes. The owner polls hasFinished()
// and then takes result(). A stop request before the file is committed writes nothing.
class THRExportAccount : public WorkerThread {
    Q_OBJECT
public:
    enum class Outcome { Written, Cancelled, DatabaseError, FileError };
    struct Result {
        Outcome outcome = Outcome::Cancelled;
        int code = 0;          // the database's error code
        QString message;       // the database's message or the file's reason
        qint64 rows = 0;       // rows written
    };

    explicit THRExportAccount(QObject* parent = nullptr);
    ~THRExportAccount() override;

    // Inputs, set before start().
    qint64 AccountID = 0;
    QDateTime From, To;
    QString Path;

    Result result() const;

protected:
    void work() override;

private:
    ModCurrency::Snapshot m_currencies; // taken on the owner's thread at construction
    mutable QMutex m_mutex;
    Result m_result;
};
