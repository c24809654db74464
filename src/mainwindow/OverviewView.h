#pragma once
#include <QHash>
#include <QPoint>
#include <QString>
#include <QVector>
#include <QWidget>
#include <functional>
#include <memory>

class QPainter;

// One account of the overview: name, type and signed change over the period.
struct OverviewAccountEntry {
    QString name;
    qint64 type = 0;
    double balance = 0;
};
using OverviewBalances = QHash<qint64, OverviewAccountEntry>;

// The hover rectangle of one overview bar.
class ChartRegion {
public:
    qint64 Left = 0;
    qint64 Top = 0;
    qint64 Bottom = 0;
    qint64 Right = 0;
    QString name;
    QString amount;
    QString ID;
    bool contains(qint64 x, qint64 y) const { return Left <= x && x <= Right && Top <= y && y <= Bottom; }
};

// The company overview pane: the last 30 days in a chart of income and expense bars (with
// "Other" bars for the accounts beyond the slots) and a chart of balance changes, with a
// hover box over the bar under the pointer. OverviewJob computes the figures; OverviewTimer
// hands them over.
class OverviewView : public QWidget {
    Q_OBJECT
public:
    explicit OverviewView(QWidget* parent = nullptr);

    std::shared_ptr<const OverviewBalances> accountBalances;
    QVector<qint64> sortedBalanceAccounts;
    QVector<qint64> sortedExpenseAccounts;
    double maxExpenseAmount = 0;
    QVector<ChartRegion> regions;
    QString hoveredRegionID;
    double totalIncome = 0;
    double totalExpense = 0;
    qint64 transactionCount = 0;
    double maxAccountChange = 0;
    // The company's name for the title, read with the figures (a paint reads no file).
    QString companyName;
    // The pointer position used for the hover box (pane coordinates).
    QPoint mousePosition;

    // The figures a paint works out before drawing bars.
    struct SideCounts {
        qint64 slotCount = 0;      // bar slots per side
        qint64 expenseCount = 0;
        qint64 incomeCount = 0;
        double expenseOther = 0;
        double incomeOther = 0;
    };
    SideCounts countSides(qint64 width) const;

    void Paint(QPainter& g);
    void drawBar(QPainter& g, qint64 x, qint64 top, qint64 width, qint64 bottom, double amount, double maximum,
                 const QString& colourName, const QString& caption);
    void drawHorizontalBar(QPainter& g, qint64 totalWidth, qint64 centreX, qint64 gap, qint64 top, qint64 height,
                           double amount, double maximum, const QString& caption);
    void onMouseMove(qint64 x, qint64 y);

    // The money text of an amount in the default currency.
    static QString moneyText(double amount, bool plus);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
};
