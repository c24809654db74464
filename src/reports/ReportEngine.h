#pragma once
// The report engine: reads what one report needs from the company file in one unsorted pass
// (summed and sorted here), then draws the report onto a drawing surface: the screen picture
// of the reports window or printer pages. Window-free: the reports window, its canvas and
// the benchmarks drive it.
#include "model/StoredDates.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <string>
#include <vector>

class QPainter;

namespace Reports {

// Report kind codes: the rows of the reports window's kind pop-up, separators counted.
enum Kind : qint64 {
    TaxableIncome = 0,
    DeductibleExpenses = 1,
    TaxableIncomeAndDeductibleExpenses = 2,
    NonTaxableIncome = 4,
    NonDeductibleExpenses = 5,
    NonTaxableIncomeAndNonDeductibleExpenses = 6,
    AllIncome = 8,
    AllExpenses = 9,
    AllIncomeAndExpenses = 10,
    SpecificAccount = 12,
    BalanceSheet = 14,
    ProfitAndLoss = 15,
    CashFlows = 16,
    GeneralLedger = 18,
};

// The options of one report, as the reports window sets them on its canvas.
struct Options {
    qint64 reportType = 0;
    QDateTime startDate; // invalid: the period has no start (the balance sheet: now)
    QDateTime stopDate;  // invalid: the period has no end
    qint64 accountID = -1;
    bool drawEachItem = false;
    qint64 fontAdjustment = 0;
    QString displayedCurrency; // a currency ID, or "trans"
    QVector<qint64> excludedAccounts;
    QStringList accountTypeNames; // the account type names; empty: the built-in English ones
};

// ---- what a report reads ------------------------------------------------------------------

struct AccountRec {
    qint64 id = 0;
    QString name;
    qint64 type = -1;
    qint64 parent = -1;
    qint64 taxable = -1; // -1: neither 0 nor 1
    QString currency;
    double startingBalance = 0;
    QDate startDay; // the day of StartDate, invalid when none
};

// One transaction row drawn under an account.
struct ItemRow {
    qint64 id = 0;
    qint64 other = 0;
    qint64 payee = 0;
    qint64 check = 0;
    double shown = 0;
    quint32 dateOffset = 0;
    quint32 dateLength = 0;
    quint32 memoOffset = 0;
    quint32 memoLength = 0;
    int currency = -1; // index into Data::currencyNames; -1: the row has none
};

// An account listed by the account block: its counted rows within the report's dates.
struct Block {
    double counted = 0;
    std::vector<ItemRow> rows; // only when items are drawn
};

// An account figure as AccountInfo::calculateBalance computes it: rows whose DateCreated lies
// in the window (by the day its stored text names), plus the opening balance when asked, in two currencies
// (the shown one and the one totals are summed in).
struct Figure {
    StoredDates::Window window; // by the rows' stored dates, as the balance computation
    bool withOpening = false;
    QString shownCurrency;   // as calculateBalance takes it ("" the account's own)
    QString totalCurrency;
    double shown = 0;
    double total = 0;
};

struct Data {
    QHash<qint64, AccountRec> accounts;
    QVector<qint64> byName;                   // every account, by name without regard to case
    QHash<qint64, QVector<qint64>> children;  // sub-accounts of each account, by name
    QHash<qint64, Block> blocks;
    QHash<qint64, Figure> figures;
    QHash<qint64, QString> payees;
    QVector<QString> currencyNames;           // currencies of the rows and accounts read
    QVector<QString> currencyTexts;           // the text shown after an amount of each
    QString legalName;                        // the company's legal name (balance sheet title)
    std::string dates;
    std::string memos;
    QString defaultCurrency;
    double cashAtStart = 0;       // cash flows: cash at the end of the day before the start
    QString error;                // a read that failed: the report ends with a notice
    qint64 unreadableLeftOut = 0; // rows of the shown accounts whose date does not read and
                                  // that fall outside the report's window (a note says so)
    int errorCode = 0;            // its SQLite code (0: none, or not the database's)
    bool cancelled = false;

    const AccountRec* account(qint64 id) const;
    QString accountName(qint64 id) const;
};

// Asked now and then while a report is read or drawn: true stops the work.
using StopTest = std::function<bool()>;

// Reads what the report needs. Runs on any thread; polls `stop` while it reads (a
// cancelled read returns with `cancelled` set). The rows are read over a read-only connection
// of its own (Db::OwnReader), in one read transaction, so a report shows one committed state
// of the file. The reader steps aside while this program writes; it then goes on from the row
// it had reached when nothing it had read was changed, else reads again from the start, and
// after one such restart it holds its read to the end (the writes wait for it). A file
// without a path is read through the shared connection, where a rollback while it reads makes
// it read again. A failed read leaves the message in `error` (another program's lock:
// `errorCode` SQLITE_BUSY, after a short wait).
Data load(const Options& options, const StopTest& stop = {});

// ---- drawing ------------------------------------------------------------------------------

// Where a report is drawn. Sizes are in the surface's units (picture pixels; on paper
// 72 units per inch).
class Graphics {
public:
    virtual ~Graphics() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual void setColor(const QColor& c) = 0;
    virtual void setTextSize(int size) = 0;
    virtual void setBold(bool bold) = 0;
    virtual void drawString(const QString& text, double x, double y) = 0;
    virtual void drawLine(int x1, int y1, int x2, int y2) = 0;
    virtual void fillRect(int x, int y, int w, int h) = 0;
    // The text's width in the current font, cut toward zero.
    virtual int stringWidth(const QString& text) = 0;
    // Paper: starts the next page (false when it could not).
    virtual bool nextPage() { return true; }
    // Paper: the sheet's height and its top edge relative to the printable area (<= 0).
    virtual bool hasPageSetup() const { return false; }
    virtual double pageHeight() const { return 0; }
    virtual double pageTop() const { return 0; }
};

// Draws onto a QPainter (a picture, or a printer the painter was opened on).
class PainterGraphics : public Graphics {
public:
    PainterGraphics(QPainter& painter, int width, int height);
    int width() const override { return m_width; }
    int height() const override { return m_height; }
    void setColor(const QColor& c) override;
    void setTextSize(int size) override;
    void setBold(bool bold) override;
    void drawString(const QString& text, double x, double y) override;
    void drawLine(int x1, int y1, int x2, int y2) override;
    void fillRect(int x, int y, int w, int h) override;
    int stringWidth(const QString& text) override;

protected:
    void applyFont();
    QPainter& m_painter;
    int m_width;
    int m_height;
    QColor m_color = Qt::black;
    int m_size = 12;
    bool m_bold = false;
};

// What a drawing leaves behind.
struct DrawResult {
    qint64 reportHeight = 0;
    qint64 reportWidth = 0; // -1: keeps its previous value (a stopped report)
    bool stopped = false;   // the screen picture was full
    bool cancelled = false;
};

// The title of the report ("All Expenses - From 1/1/2024 To 12/31/2024").
QString reportTitle(const Options& options, const Data& data);

// Draws the report (drawReport). On screen the drawing ends when the picture is full; on paper
// it starts new pages. `stop` is polled between lines.
DrawResult drawReport(const Options& options, const Data& data, Graphics& g, bool toScreen,
                     const StopTest& stop = {});

// The message drawn when the report could not be read.
QString readFailureNotice(const QString& error);

// The money text of a report amount (two decimals, grouped, "-" when negative, with `plus`
// "+" when positive).
QString amountText(double value, bool plus = false);

} // namespace Reports
