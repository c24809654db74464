/*
 * Draws the overview pane from figures that were handed to the widget beforehand; painting
 * computes only layout, the Other sums and the chart scale. Each paint first empties the list of
 * regions, then each bar it draws adds its own rectangle, name and amount text. Mouse moves are
 * tested against the regions of the last paint, and the hit is remembered by ID, so the next paint
 * can find the same bar again and put the hover box over it. The code relies on both account lists
 * being sorted ascending by change, because it reads expenses and decreases from the front and
 * income and increases from the back.
 */
#include "mainwindow/OverviewView.h"

#include "model/CompanySettings.h"
#include "model/Formatters.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/Localization.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
// The text is read as Latin-1, so a literal with UTF-8 characters beyond ASCII would reach the
// lookup garbled.
QString tr8(const char* text)
{
    return Localization::localText(QString::fromLatin1(text));
}

// Changes the size only; family and weight stay as the painter has them.
void setTextSize(QPainter& g, int points)
{
    QFont f = g.font();
    f.setPointSize(points);
    g.setFont(f);
}

// Measures in the painter's current font, so the font must be set before the call, or
// right-aligned and centred-off text lands in the wrong place.
qint64 textWidth(QPainter& g, const QString& text)
{
    return QFontMetrics(g.font()).horizontalAdvance(text);
}

// Text form of an amount and of a position inside a region ID.
QString idText(double value)
{
    // 17 significant digits keep two different doubles apart, so bars with nearly equal amounts
    // still get different IDs.
    return QString::number(value, 'g', 17);
}
} // namespace

OverviewView::OverviewView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("overview"));
    // Without tracking, Qt sends move events only while a button is held, and the hover box would
    // not appear on plain pointing.
    setMouseTracking(true);
}

// The vertical bars and totals pass plus as false with amounts that are not negative; the balance
// change bars pass true with the signed change.
QString OverviewView::moneyText(double amount, bool plus)
{
    return Formatters::formatMoney(ValueText::formatAmount(amount, true), false, plus,
                                   CurrencyRates::currencySymbol(CurrencyRates::defaultCurrency()));
}

// Draws one bar standing on bottom, records its hover region and writes the name beside it. A
// colour name other than red or green keeps the painter's brush colour.
void OverviewView::drawBar(QPainter& g, qint64 x, qint64 top, qint64 width, qint64 bottom, double amount,
                                  double maximum, const QString& colourName, const QString& caption)
{
    const bool red = colourName == QLatin1String("red");
    QColor fill = g.brush().color();
    if (red)
        fill = QColor(206, 47, 47);
    else if (colourName == QLatin1String("green"))
        fill = QColor(158, 206, 47);
    // The bar takes its share of the full height: with 216 pixels between top and bottom, an
    // amount of 50 and a maximum of 200 give 54. A maximum of 0 makes the quotient infinite or
    // NaN, which must not be converted to an integer, so such a bar gets the minimum of 4 pixels.
    // Tiny amounts are raised to 4 as well, which keeps them visible and hoverable.
    const double q = amount / maximum;
    qint64 h = std::isfinite(q) ? qint64(double(bottom - top) * q) : 4;
    if (h < 4)
        h = 4;
    g.fillRect(QRect(int(x), int(bottom - h), int(width), int(h)), fill);

    ChartRegion r;
    r.name = caption;
    r.amount = moneyText(amount, false);
    // The position is part of the ID because two accounts may share name and amount. The ID must
    // come out the same in the next paint, or the hovered bar is no longer found.
    r.ID = caption + idText(amount) + QString::number(x);
    r.Left = x;
    r.Right = x + width;
    r.Top = bottom - h;
    r.Bottom = bottom;
    regions.append(r);

    g.setPen(QColor(100, 100, 100));
    QFont f = g.font();
    f.setFamily(QStringLiteral("Verdana"));
    g.setFont(f);
    // Saved after the pen and the family are set, so the restore takes back just the shrunken
    // font, the shift and the rotation.
    g.save();
    // The name stands along the bar's whole height: a smaller font where it is longer (a
    // small window, a large scale), down to 8 points, then cut with an ellipsis (the bar's
    // tip names it whole).
    const int room = int(std::max<qint64>(0, bottom - top));
    QString shown = caption;
    for (QFont smaller = g.font(); textWidth(g, shown) > room && smaller.pointSize() > 8;) {
        smaller.setPointSize(smaller.pointSize() - 1);
        g.setFont(smaller);
    }
    shown = QFontMetrics(g.font()).elidedText(shown, Qt::ElideRight, room);
    if (red) {
        // On an expense bar the name runs upwards along the left edge, starting at the foot of the
        // bar.
        g.translate(double(x - 3), double(bottom));
        g.rotate(-90);
    } else {
        // On an income bar the name runs downwards along the right edge. Starting one text width
        // above the foot makes it end there, so it has to be measured after shortening.
        g.translate(double(x + width + 3), double(bottom - textWidth(g, shown)));
        g.rotate(90);
    }
    g.drawText(QPoint(0, 0), shown);
    g.restore();
}

void OverviewView::drawHorizontalBar(QPainter& g, qint64 totalWidth, qint64 centreX, qint64 gap, qint64 top,
                                            qint64 height, double amount, double maximum, const QString& caption)
{
    // Here the colour follows the sign of the amount itself, while drawBar is told its colour.
    const QColor fill = amount < 0 ? QColor(206, 47, 47) : QColor(158, 206, 47);
    const double q = std::abs(amount) / maximum;
    // Half the width less the gap is the longest bar: a total width of 720 and a gap of 5 leave
    // 355 pixels, so a change of half the maximum gives 177. As in drawBar, a maximum of 0 falls
    // back to 4 pixels.
    qint64 len = std::isfinite(q) ? qint64((double(totalWidth) / 2.0 - double(gap)) * q) : 4;
    if (len < 4)
        len = 4;
    // Increases start at the centre and grow right. Decreases grow left, so their left edge
    // depends on the length.
    const qint64 bx = amount > 0 ? centreX + gap : centreX - gap - len;
    g.fillRect(QRect(int(bx), int(top), int(len), int(height)), fill);

    ChartRegion r;
    r.name = caption;
    r.amount = moneyText(amount, true);
    r.ID = caption + idText(amount) + QString::number(bx);
    r.Left = bx;
    r.Right = bx + len;
    r.Top = top;
    r.Bottom = top + height;
    regions.append(r);

    g.setPen(QColor(100, 100, 100));
    const qint64 w = textWidth(g, caption);
    // The caption hugs the centre line like its bar: it starts there for an increase and ends
    // there for a decrease.
    const qint64 tx = amount > 0 ? centreX + gap : centreX - gap - w;
    g.drawText(QPoint(int(tx), int(top + height + 11)), caption);
}

// Works out, for a pane width, how many bars fit on each side, how many accounts each side has and
// what its Other bar sums up. It draws nothing and changes no member.
OverviewView::SideCounts OverviewView::countSides(qint64 width) const
{
    SideCounts s;
    const qint64 cx = qint64(double(width) / 2.0);
    // A slot is a 35 pixel bar plus an 18 pixel gap; 40 pixels of margin and 5 beside the centre
    // line are taken off first. A width of 800 gives (400 - 45) / 53, so 6 slots. Below a width of
    // 196 the result is 0 or negative, which callers must treat as no room.
    s.slotCount = qint64(std::floor(double(cx - 40 - 5) / 53.0));
    QVector<double> changes;
    for (qint64 id : sortedExpenseAccounts) {
        // An account without an entry in the balances is left out here and in the drawing loops
        // alike; the counts would otherwise promise bars that never come.
        if (!accountBalances || !accountBalances->contains(id))
            continue;
        changes.append(accountBalances->value(id).balance);
    }
    // Expense side: from the first entry while negative; income side: from the last while positive.
    QVector<double> expense, income;
    for (double c : changes) {
        if (c >= 0)
            break;
        // Expenses arrive negative and are stored positive, so both sides can be summed by the
        // same code.
        expense.append(-c);
    }
    for (auto it = changes.crbegin(); it != changes.crend(); ++it) {
        if (*it <= 0)
            break;
        income.append(*it);
    }
    s.expenseCount = expense.size();
    s.incomeCount = income.size();
    // When a side has more accounts than freeSlots, its Other bar takes one slot, so every
    // account after the first (freeSlots - 1) is counted in Other.
    auto other = [&](const QVector<double>& side) {
        double sum = 0;
        // With 6 slots and 8 accounts, the accounts at index 5, 6 and 7 are summed, leaving five
        // named bars and one Other. With 6 accounts or fewer the sum stays 0, which the drawing
        // code reads as no Other bar.
        if (s.slotCount > 0 && side.size() > s.slotCount)
            for (qsizetype i = s.slotCount - 1; i < side.size(); ++i)
                sum += side.at(i);
        return sum;
    };
    s.expenseOther = other(expense);
    s.incomeOther = other(income);
    return s;
}

void OverviewView::Paint(QPainter& g)
{
    // Size comes from the painter's device rather than the widget, so the same code can paint on
    // another device such as an image.
    const qint64 W = g.device()->width();
    const qint64 H = g.device()->height();
    regions.clear();

    // 2. Frame.
    g.fillRect(QRect(1, 0, int(W), int(H)), QColor(255, 255, 255));
    g.setPen(QColor(210, 210, 210));
    g.drawLine(0, 0, 0, int(H));

    // Splits the height left under the 85 pixel header between the two charts: a pane 600 high
    // gives 235 each.
    const qint64 half = qint64(double(H - 85 - 25 - 20) / 2.0);
    const qint64 cx = qint64(double(W) / 2.0);
    const qint64 axisY = 85 + half - 14;
    const qint64 barBottom = 85 + half - 19;

    // 3. Axes of the income and expense chart.
    g.setPen(QColor(190, 190, 190));
    g.drawLine(40, int(axisY), int(W - 40), int(axisY));
    g.drawLine(int(cx), 85, int(cx), int(85 + half));

    // 4. Totals.
    setTextSize(g, 11);
    const QString expenseText = moneyText(std::abs(totalExpense), false) + QStringLiteral(" - ") + tr8("Expense");
    g.drawText(QPoint(int(cx - 5 - textWidth(g, expenseText)), int(85 + half)), expenseText);
    const QString incomeText = tr8("Income") + QStringLiteral(" - ") + moneyText(std::abs(totalIncome), false);
    g.drawText(QPoint(int(cx + 5), int(85 + half)), incomeText);

    // 5. and 6. Slots, Other sums and scale.
    const SideCounts counts = countSides(W);
    // An Other sum can exceed the largest single account. The scale is raised to it, since the bar
    // would otherwise rise above the chart's top.
    if (counts.incomeOther > maxExpenseAmount)
        maxExpenseAmount = counts.incomeOther;
    if (counts.expenseOther > maxExpenseAmount)
        maxExpenseAmount = counts.expenseOther;

    // The flag tells a missing account from one whose change is 0; both return 0.
    auto entryChange = [this](qint64 id, bool* found) {
        *found = accountBalances && accountBalances->contains(id);
        return *found ? accountBalances->value(id).balance : 0.0;
    };

    // 7. and 8. Vertical bars. A pane too narrow for one slot shows none.
    if (counts.slotCount > 0) {
        // Draws one side from its outer end towards the centre, largest account first. The Other
        // bar is put in before the first account that is smaller than it, which keeps the bars in
        // falling order. With 3 slots and expenses of 50, 40, 30 and 20, Other is 50, and the bars
        // are 50, Other, 40.
        auto side = [&](bool expenseSide) {
            const double otherSum = expenseSide ? counts.expenseOther : counts.incomeOther;
            // Capping at the side's own count stops the loop before it crosses zero. Amounts are
            // made absolute below, so an income account would otherwise be drawn as an expense.
            qint64 freeSlots = std::min(counts.slotCount, expenseSide ? counts.expenseCount : counts.incomeCount);
            // The start is chosen so that the last bar ends 5 pixels from the centre. For 3 bars
            // and a centre at 400, expenses stand at 254, 307 and 360, and income at 511, 458 and
            // 405.
            qint64 x = expenseSide ? cx - 5 - 35 * freeSlots - 18 * (freeSlots - 1) : cx + 5 + 53 * (freeSlots - 1);
            const qint64 step = expenseSide ? 53 : -53;
            const QString colour = expenseSide ? QStringLiteral("red") : QStringLiteral("green");
            bool otherDrawn = false;
            const qsizetype n = sortedExpenseAccounts.size();
            for (qsizetype k = 0; k < n; ++k) {
                const qint64 id = sortedExpenseAccounts.at(expenseSide ? k : n - 1 - k);
                bool found = false;
                const double amount = std::abs(entryChange(id, &found));
                if (!found)
                    continue;
                if (otherSum > amount && !otherDrawn) {
                    drawBar(g, x, 85, 35, barBottom, otherSum, maxExpenseAmount, colour, tr8("Other"));
                    otherDrawn = true;
                    x += step;
                    --freeSlots;
                }
                if (amount == 0 || freeSlots <= 0)
                    break;
                if (otherSum != 0 && !otherDrawn && freeSlots == 1) {
                    drawBar(g, x, 85, 35, barBottom, otherSum, maxExpenseAmount, colour, tr8("Other"));
                    otherDrawn = true;
                    x += step;
                    --freeSlots;
                    continue;
                }
                drawBar(g, x, 85, 35, barBottom, amount, maxExpenseAmount, colour,
                        accountBalances->value(id).name);
                x += step;
                --freeSlots;
            }
        };
        side(true);
        side(false);
    }

    // 9. Axes of the balance change chart.
    const qint64 top2 = 85 + half + 20 + 15;
    setTextSize(g, 11);
    g.setPen(QColor(190, 190, 190));
    g.drawLine(int(cx), int(top2 + 14), int(cx), int(top2 + half - 15));
    g.drawLine(40, int(top2 + 14), int(W - 40), int(top2 + 14));

    // 10. Balance change bars: increases from the largest, decreases from the largest.
    qint64 y = top2 + 19;
    for (qsizetype k = sortedBalanceAccounts.size() - 1; k >= 0; --k) {
        bool found = false;
        const double change = entryChange(sortedBalanceAccounts.at(k), &found);
        // Skips instead of stopping, so accounts of the other sign or without an entry take up no
        // row.
        if (!found || change <= 0)
            continue;
        drawHorizontalBar(g, W - 80, cx, 5, y, 18, change, maxAccountChange,
                          accountBalances->value(sortedBalanceAccounts.at(k)).name);
        // A row is the 18 pixel bar plus 14 pixels for the caption under it.
        y += 32;
    }
    // The decreases start again at the top, since they use the left half beside the increases.
    y = top2 + 19;
    for (qint64 id : sortedBalanceAccounts) {
        bool found = false;
        const double change = entryChange(id, &found);
        if (!found || change >= 0)
            continue;
        drawHorizontalBar(g, W - 80, cx, 5, y, 18, change, maxAccountChange, accountBalances->value(id).name);
        y += 32;
    }

    // 12. Header band.
    g.fillRect(QRect(1, 0, int(W), 85), QColor(255, 255, 255));

    // 13. Title.
    const QString company = companyName;
    const QString title = company.isEmpty() ? tr8("Company Overview") : company + QLatin1Char(' ') + tr8("Overview");
    g.setPen(QColor(170, 170, 170));
    setTextSize(g, 18);
    const qint64 titleBaseline =
        QFontMetrics(g.font()).boundingRect(QRect(0, 0, 2000, 100000), Qt::TextWordWrap, title).height() + 25;
    g.drawText(QPoint(int(W - 40 - textWidth(g, title)), int(titleBaseline)), title);

    // 14. Period line.
    setTextSize(g, 14);
    g.setPen(QColor(120, 120, 120));
    const QString line = tr8("Past 30 Days") + QStringLiteral(" - ") + ValueText::formatCount(transactionCount) +
                         QLatin1Char(' ') + (transactionCount == 1 ? tr8("Transaction") : tr8("Transactions"));
    g.drawText(QPoint(int(W - 40 - textWidth(g, line)), int(titleBaseline + 18)), line);

    // 11. Hover box, drawn last so the header band never hides part of it.
    if (!hoveredRegionID.isEmpty()) {
        // The hovered ID is looked up among the regions just rebuilt. If the figures or the layout
        // changed and no bar has this ID now, no box is drawn.
        for (const ChartRegion& r : std::as_const(regions)) {
            if (r.ID != hoveredRegionID)
                continue;
            const qint64 p = 6;
            setTextSize(g, 13);
            QFont f = g.font();
            f.setBold(false);
            g.setFont(f);
            const QString text = r.name + QStringLiteral(": ") + r.amount;
            const qint64 w = textWidth(g, text) + 2 * p;
            qint64 x = mousePosition.x();
            // The box is 25 pixels high and ends at the pointer, but is never placed above 25: a
            // pointer at 40 would put it at 15, so it moves down to 25.
            qint64 by = mousePosition.y();
            // Keeps 10 pixels free at the right edge: in a pane 800 wide, a box of 120 at pointer
            // position 750 is moved to 670.
            if (W - 10 < x + w)
                x = W - 10 - w;
            by = by - 2 * p - 13;
            if (by < 25)
                by = 25;
            g.save();
            g.setRenderHint(QPainter::Antialiasing);
            g.setPen(Qt::NoPen);
            g.setBrush(QColor(170, 170, 170));
            g.drawRoundedRect(QRectF(double(x), double(by), double(w), double(2 * p + 13)), 7.5, 7.5);
            g.restore();
            g.setPen(QColor(255, 255, 255));
            g.drawText(QPoint(int(x + p), int(by + p + 12)), text);
            break;
        }
    }
}

// The first region that contains the point wins, in the order of drawing. Each move over a bar
// asks for a repaint because the box follows the pointer; away from the bars one repaint removes
// the box, and further moves cost nothing.
void OverviewView::onMouseMove(qint64 x, qint64 y)
{
    mousePosition = QPoint(int(x), int(y));
    for (qsizetype i = 0; i < regions.size(); ++i) {
        if (regions.at(i).contains(x, y)) {
            hoveredRegionID = regions.at(i).ID;
            update();
            return;
        }
    }
    if (!hoveredRegionID.isEmpty()) {
        hoveredRegionID.clear();
        update();
    }
}

void OverviewView::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    Paint(g);
}

void OverviewView::mouseMoveEvent(QMouseEvent* e)
{
    onMouseMove(qint64(e->position().x()), qint64(e->position().y()));
}
