#include "charts/ChartView.h"
#include "model/StoredDates.h"

#include "app/App.h"
#include "charts/ChartLoadJob.h"
#include "charts/ChartsWindow.h"
#include "model/Formatters.h"
#include "model/ValueText.h"
#include "model/FiscalDates.h"
#include "model/Localization.h"
#include "platform/Beeper.h"
#include "platform/BusyFile.h"
#include "platform/Prompter.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTimer>
#include <cmath>

using Localization::localText;

int ChartView::PollInterval = 500;

namespace {

// A whole pixel position from a computed one: the fraction dropped, kept within reach.
int toInt(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int(std::trunc(std::clamp(v, -1.0e8, 1.0e8)));
}

// The drawing state of one chart drawing: colour, pen width, text size and boldness, as the
// drawing steps set them, and the primitives drawn with it.
class Ink {
public:
    explicit Ink(QPainter& g) : m_g(g)
    {
        m_font = g.font();
        m_font.setPixelSize(12);
        m_font.setBold(false);
    }
    QColor colour{0, 0, 0};
    int pen = 1;

    void setSize(int px) { m_font.setPixelSize(px); }
    void setBold(bool on) { m_font.setBold(on); }
    int width(const QString& text) const
    {
        return int(QFontMetricsF(m_font, m_g.device()).horizontalAdvance(text));
    }
    void line(double x1, double y1, double x2, double y2)
    {
        m_g.setPen(QPen(colour, pen));
        m_g.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }
    void fill(double x, double y, double w, double h) { m_g.fillRect(QRectF(x, y, w, h), colour); }
    void roundBox(double x, double y, double w, double h)
    {
        m_g.setPen(Qt::NoPen);
        m_g.setBrush(colour);
        m_g.drawRoundedRect(QRectF(x, y, w, h), 2.5, 2.5);
        m_g.setBrush(Qt::NoBrush);
    }
    void roundOutline(double x, double y, double w, double h)
    {
        m_g.setPen(QPen(colour, pen));
        m_g.setBrush(Qt::NoBrush);
        m_g.drawRoundedRect(QRectF(x, y, w, h), 2.5, 2.5);
    }
    void text(const QString& t, double x, double y)
    {
        m_g.setFont(m_font);
        m_g.setPen(colour);
        m_g.drawText(QPointF(x, y), t);
    }
    void centred(const QString& t, double x, double y) { text(t, x - width(t) / 2.0, y); }

private:
    QPainter& m_g;
    QFont m_font;
};

// One column of a drawing: its interval key, the hover title, the year it belongs to and its
// place within the year (month or quarter, year-to-year modes), and the texts under its tick.
struct Column {
    QString key;
    QString title;
    qint64 year = 0;
    int slot = 0;
    QString label1, label2;
};

// The columns of the range in the chart's mode.
QVector<Column> columnsOf(const ChartSeries::ChartData& c)
{
    QVector<Column> cols;
    const QDate o = c.oldestDate.date(), n = c.newestDate.date();
    const qint64 mode = c.displayMode;
    if (mode == 0 || mode == 1) {
        int y = o.year(), m = o.month();
        while (y < n.year() || (y == n.year() && m <= n.month())) {
            Column col;
            col.key = ChartSeries::keyFor(y, m, mode, c.keysFiscalStartMonth);
            col.title = Formatters::monthText(m, false) + QLatin1Char(' ') + QString::number(y);
            col.year = y;
            col.slot = m;
            col.label1 = Formatters::monthText(m, true);
            col.label2 = QString::number(y);
            cols.append(col);
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
    } else if (mode == 2 || mode == 3) {
        qint64 fy = 0, q = 0, fy1 = 0, q1 = 0;
        FiscalDates::quarterAndYearFor(c.keysFiscalStartMonth, o.year(), o.month(), fy, q);
        FiscalDates::quarterAndYearFor(c.keysFiscalStartMonth, n.year(), n.month(), fy1, q1);
        while (fy < fy1 || (fy == fy1 && q <= q1)) {
            Column col;
            col.key = QString::number(fy) + QLatin1Char('-') + QString::number(q);
            col.title = localText(QStringLiteral("Quarter")) + QLatin1Char(' ') + QString::number(q)
                        + QStringLiteral(", ") + QString::number(fy);
            col.year = fy;
            col.slot = int(q);
            if (mode == 2) {
                col.label1 = localText(QStringLiteral("Quarter")) + QLatin1Char(' ') + QString::number(q);
            } else {
                col.label1 = QStringLiteral("Q") + QString::number(q);
                col.label2 = QString::number(fy);
            }
            cols.append(col);
            if (++q > 4) {
                q = 1;
                ++fy;
            }
        }
    } else if (mode == 4 || mode == 5) {
        qint64 y0 = o.year(), y1 = n.year();
        if (mode == 4) {
            qint64 q = 0;
            FiscalDates::quarterAndYearFor(c.keysFiscalStartMonth, o.year(), o.month(), y0, q);
            FiscalDates::quarterAndYearFor(c.keysFiscalStartMonth, n.year(), n.month(), y1, q);
        }
        for (qint64 y = y0; y <= y1; ++y) {
            Column col;
            col.key = QString::number(y);
            col.year = y;
            if (mode == 4) {
                col.title = localText(QStringLiteral("FY")) + QLatin1Char(' ') + QString::number(y);
                col.label1 = QStringLiteral("FY");
                col.label2 = QString::number(y);
            } else {
                col.title = QString::number(y);
                col.label1 = QString::number(y);
            }
            cols.append(col);
        }
    }
    return cols;
}

// Positions of a series' keys, the first occurrence of a key counting.
QHash<QString, int> indexOf(const QVector<QString>& keys)
{
    QHash<QString, int> first;
    first.reserve(keys.size());
    for (int i = keys.size() - 1; i >= 0; --i)
        first.insert(keys.at(i), i);
    return first;
}

// Long-tick interval of a continuous mode from the column width.
int labelInterval(qint64 mode, int S)
{
    if (S < 5)
        return 11;
    if (mode == 1)
        return S <= 15 ? 5 : S <= 21 ? 3 : S <= 27 ? 2 : 1;
    if (mode == 3)
        return S <= 15 ? 5 : S <= 21 ? 3 : S <= 26 ? 2 : 1;
    return S <= 12 ? 5 : S <= 17 ? 3 : S <= 19 ? 2 : 1;
}

} // namespace

ChartView::ChartView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chartView"));
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    colors = {QColor(234, 176, 0),   QColor(0, 55, 234),   QColor(72, 234, 0),    QColor(234, 0, 0),
                 QColor(234, 0, 215),   QColor(234, 231, 0),  QColor(0, 234, 231),   QColor(139, 40, 161),
                 QColor(255, 154, 154), QColor(153, 199, 247), QColor(0, 0, 0),     QColor(150, 150, 150)};
    QRandomGenerator random(QRandomGenerator::global()->generate());
    for (int i = 12; i <= 40; ++i) {
        const int r = int(random.bounded(256)), g = int(random.bounded(256)), b = int(random.bounded(256));
        colors.append(QColor(r, g, b));
    }
}

ChartView::~ChartView()
{
    if (m_thread)
        m_thread->cancel(); // deleted with the canvas, after it has stopped
}

ChartLoadJob* ChartView::loadJob() const { return m_thread; }

bool ChartView::isLoading() const { return m_thread && m_thread->isLoadRunning(); }

void ChartView::loadChart(qint64 mode, const QVariant& choice, bool force)
{
    auto sameChoice = [](const QVariant& a, const QVariant& b) {
        if (!a.isValid() || !b.isValid())
            return false;
        const bool aText = a.typeId() == QMetaType::QString, bText = b.typeId() == QMetaType::QString;
        if (aText != bText)
            return false;
        return aText ? a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0 : a.toLongLong() == b.toLongLong();
    };
    if (mode == displayMode && sameChoice(choice, chartChoice) && !force) {
        redraw(false, -1, -1);
        return;
    }
    chartAccountType = ChartSeries::accountTypeFor(choice);
    chartChoice = choice;
    displayMode = mode;
    redraw(true, -1, -1);
}

void ChartView::stopLoading()
{
    if (!m_thread)
        return;
    ChartLoadJob* old = m_thread;
    m_thread = nullptr;
    old->cancel();
    // It ends on its own, soon; nothing it computed is taken. (deleteLater twice is harmless.)
    connect(old, &QThread::finished, old, &QObject::deleteLater);
    if (!old->isRunning())
        old->deleteLater();
}

void ChartView::redraw(bool reload, qint64, qint64)
{
    if (isLoading()) {
        if (!reload)
            return;
        stopLoading();
    }
    if (!reload) {
        update();
        return;
    }
    startLoad();
}

void ChartView::startLoad()
{
    // The chart's settings are read here: while another program holds the file, the chart
    // says so and loads once the file is free.
    if (!BusyFile::fileIsFree()) {
        stopLoading();
        BusyFile::readAgainWhenFree(this, "chart", [this] { startLoad(); });
        return;
    }
    BusyFile::forget(this, "chart");
    if (chartsWindow && chartsWindow->progressWheel())
        chartsWindow->progressWheel()->setVisible(true);
    hasLoaded = false;
    oldestDate = QDateTime();
    loadError.clear();
    update();

    stopLoading(); // the previous run, ended or not, delivers nothing now
    auto* thread = new ChartLoadJob(this);
    thread->Generation = ++m_generation;
    thread->seed(*this);
    m_thread = thread;

    delete m_timer;
    m_timer = new QTimer(this);
    m_timer->setInterval(PollInterval);
    connect(m_timer, &QTimer::timeout, this, [this] { takeResults(); });
    m_timer->start();
    thread->launch();
}

void ChartView::takeResults()
{
    if (!m_thread || m_thread->Generation != m_generation)
        return;
    ChartLoadJob::Handover h;
    if (!m_thread->take(h))
        return;
    if (h.outcome == ChartSeries::Outcome::RolledBack) {
        // It may have read rows that are gone: load again.
        startLoad();
        return;
    }
    if (h.outcome == ChartSeries::Outcome::Busy) {
        if (chartsWindow && chartsWindow->progressWheel())
            chartsWindow->progressWheel()->setVisible(false);
        BusyFile::readAgainWhenFree(this, "chart", [this] { startLoad(); });
        return;
    }
    if (h.outcome == ChartSeries::Outcome::Done) {
        static_cast<ChartSeries::ChartData&>(*this) = h.chart;
    } else {
        loadError = h.error;
    }
    if (chartsWindow && chartsWindow->progressWheel())
        chartsWindow->progressWheel()->setVisible(false);
    hasLoaded = true;
    update();
}

void ChartView::paintEvent(QPaintEvent*)
{
    App().addToMethodTrail(QStringLiteral("00503-0004"));
    QPainter p(this);
    drawChart(p, width(), height(), m_mouse.x(), m_mouse.y());
}

void ChartView::mouseMoveEvent(QMouseEvent* e)
{
    m_mouse = e->position().toPoint();
    onMouseMoved(m_mouse.x(), m_mouse.y());
}

void ChartView::leaveEvent(QEvent* e)
{
    m_mouse = QPoint(-10, -10);
    QWidget::leaveEvent(e);
}

void ChartView::onMouseMoved(qint64 X, qint64 Y)
{
    for (const QString& zone : hoverZones) {
        const QStringList f = zone.split(QLatin1Char(','));
        if (f.size() < 5)
            continue;
        if (f[0].toLongLong() <= X && X <= f[1].toLongLong() && f[2].toLongLong() <= Y && Y <= f[3].toLongLong()) {
            const QString key = f.mid(4).join(QLatin1Char(','));
            if (hoveredKey != key)
                redraw(false, X, Y);
            return;
        }
    }
    if (!hoveredKey.isEmpty()) {
        hoveredKey.clear();
        redraw(false, X, Y);
    }
}

void ChartView::drawChart(QPainter& g, int W, int H, qint64 mouseX, qint64 mouseY)
{
    Ink ink(g);
    const int seriesCount = chartAccountType == -2 ? 3 : 1;

    // Background and the rule along the top.
    ink.colour = QColor(255, 255, 255);
    ink.fill(0, 0, W, H);
    ink.colour = QColor(100, 100, 100);
    ink.line(0, 0, W, 0);

    const bool failed = hasLoaded && !loadError.isEmpty();
    if (failed || !oldestDate.isValid() || !newestDate.isValid()) {
        ink.colour = QColor(0, 0, 0);
        ink.setBold(true);
        const QString message =
            failed ? localText(QStringLiteral("The chart data could not be read."))
            : hasLoaded ? localText(QStringLiteral("There is no data for this Account during the selected period."))
                        : localText(QStringLiteral("Loading Chart Data..."));
        const int w = ink.width(message);
        ink.text(message, W / 2.0 - w / 2.0, H / 2.0);
        const QString note = failed ? loadError : StoredDates::leftOutNote(unreadableLeftOut);
        if (!note.isEmpty()) {
            ink.setBold(false);
            const int w2 = ink.width(note);
            ink.text(note, W / 2.0 - w2 / 2.0, H / 2.0 + 18);
        }
        return;
    }
    ink.setBold(false);
    // Rows another program stored with a date that does not read have no column: say so.
    if (const QString note = StoredDates::leftOutNote(unreadableLeftOut); !note.isEmpty())
        ink.text(note, W / 2.0 - ink.width(note) / 2.0, 14);
    hoverZones.clear();

    // Geometry. The value axis stands right of the widest value label, so no digit or minus
    // sign of a label falls off the left edge; the first column lies 10 pixels right of it.
    const ValueAxis axis = valueAxis(g, W, H);
    const int B = axis.baseline;
    const int G = axis.spacing;
    const int L = axis.left;
    const QVector<Column> cols = columnsOf(*this);
    const qint64 mode = displayMode;

    // The legend stands right of the plot, so it never covers a point: one box per year when
    // years are compared, one per series when expenses and income are.
    static const char* seriesNames[3] = {"Expenses", "Income", "Net"};
    QStringList legendTexts;
    if (mode == 0 || mode == 2) {
        qint64 lastYear = -2;
        for (const Column& col : cols)
            if (col.year != lastYear)
                legendTexts << QString::number(lastYear = col.year);
    } else if (chartAccountType == -2) {
        for (const char* name : seriesNames)
            legendTexts << localText(QString::fromLatin1(name));
    }
    int legendWidth = 0;
    for (const QString& text : std::as_const(legendTexts))
        legendWidth = std::max(legendWidth, std::max(60, ink.width(text) + 16));
    const int plotRight = legendWidth > 0 ? W - legendWidth - 25 : W;
    legendBoxes.clear();

    const int S = toInt((plotRight - L - 15) / (double(columnCount) + 0.75));
    const int X0 = L + 10;
    auto yOf = [&](double v) { return axis.yOf(v); };
    const int zero = yOf(0);

    // Gridlines and value labels, from the bottom up, each label ending 10 pixels left of the axis.
    for (const ValueAxis::Label& label : axis.labels) {
        ink.text(label.text, label.rect.left(), label.baseline);
        ink.line(L - 5, label.gridY, plotRight - 50, label.gridY);
    }
    const int top = B - 5 * G;
    ink.line(L, top - 6, L, B);
    ink.line(L - 5, B, plotRight, B);
    if (chartAccountType == -2) {
        ink.colour = QColor(2, 21, 137);
        ink.pen = 2;
        ink.line(L - 10, zero, plotRight - 40, zero);
        ink.pen = 1;
    }

    // The hover state of this drawing.
    QString hoverTitle, hoverValue;
    int hoverX = 0, hoverY = 0;

    auto legend = [&](int i, const QString& text, const QColor& c) {
        const QRect box(W - legendWidth - 10, i * 20 + 40, legendWidth, 18);
        if (!legendBoxes.contains(box))
            legendBoxes.append(box);
        ink.colour = QColor(255, 255, 255);
        ink.pen = 2;
        ink.roundBox(box.x(), box.y(), box.width(), box.height());
        ink.colour = c;
        ink.roundOutline(box.x(), box.y(), box.width(), box.height());
        ink.centred(text, box.center().x(), i * 20 + 54);
    };
    // Zone and hover test of a point.
    auto place = [&](int x, int y, const QString& key, int index, const QVector<double>& amounts, const QString& title) {
        hoverZones.append(QStringLiteral("%1,%2,%3,%4,%5").arg(x - 2).arg(x + 2).arg(y - 2).arg(y + 2).arg(key));
        if (x - 2 <= mouseX && mouseX <= x + 2 && y - 2 <= mouseY && mouseY <= y + 2) {
            hoverValue = index < 0 ? Formatters::formatMoney(QStringLiteral("0"), false, false, QString())
                                   : Formatters::formatMoney(ValueText::formatAmount(amounts.at(index), false), false,
                                                             false, QString());
            hoverTitle = title;
            hoverX = x + 2;
            hoverY = y - 2;
            hoveredKey = key;
        }
    };

    if (mode == 0 || mode == 2) {
        // Year to year: one line per (fiscal) year over the months or quarters of a year.
        const QHash<QString, int> at = indexOf(firstKeys);
        bool labelled[13] = {};
        int yearIndex = -1;
        qint64 lastYear = -2;
        int x = 0, px = 0, py = 0;
        bool first = true;
        for (const Column& col : cols) {
            const int index = at.value(col.key, -1);
            if (col.year != lastYear) {
                x = (col.slot - 1) * S + X0;
                first = true;
                ++yearIndex;
                legend(yearIndex, QString::number(col.year), colors.at(yearIndex % colors.size()));
            }
            lastYear = col.year;
            ink.colour = colors.at(yearIndex % colors.size());
            const int y = index < 0 ? zero : yOf(firstAmounts.at(index));
            ink.pen = 2;
            place(x, y, col.key, index, firstAmounts, col.title);
            if (!first)
                ink.line(px, py, x, y);
            first = false;
            ink.fill(x - 2, y - 2, 5, 5);
            if (col.slot >= 0 && col.slot <= 12 && !labelled[col.slot]) {
                labelled[col.slot] = true;
                ink.pen = 1;
                ink.colour = QColor(78, 78, 78);
                ink.line(x, B - 2, x, B + 2);
                ink.centred(col.label1, x, B + 15);
            }
            px = x;
            py = y;
            x += S;
        }
    } else if (mode == 1 || mode == 3 || mode == 4 || mode == 5) {
        // Continuous: the intervals one after another, one line per series.
        const int N = labelInterval(mode, S);
        int counter = N;
        static const QColor colours[3] = {QColor(255, 0, 0), QColor(0, 210, 0), QColor(108, 2, 227)};
        for (int n = 1; n <= seriesCount; ++n) {
            const QVector<double>& amounts =
                n == 1 ? firstAmounts : n == 2 ? secondAmounts : netAmounts;
            const QHash<QString, int> at =
                indexOf(n == 1 ? firstKeys : n == 2 ? secondKeys : netKeys);
            const QString name = localText(QString::fromLatin1(seriesNames[n - 1]));
            QString suffix;
            int x = X0, px = 0, py = 0;
            bool first = true;
            for (const Column& col : cols) {
                const int index = at.value(col.key, -1);
                const int y = index < 0 || index >= amounts.size() ? zero : yOf(amounts.at(index));
                ink.colour = colours[n - 1];
                if (chartAccountType == -2) {
                    legend(n - 1, name, colours[n - 1]);
                    suffix = QLatin1Char(' ') + name;
                }
                if (!first)
                    ink.line(px, py, x, y);
                first = false;
                ink.fill(x - 2, y - 2, 5, 5);
                place(x, y, col.key, index < amounts.size() ? index : -1, amounts, col.title + suffix);
                if (n == 1) {
                    ink.pen = 1;
                    ink.colour = QColor(78, 78, 78);
                    ink.line(x, B - 3, x, B + 3);
                    if (counter == N) {
                        counter = 1;
                        ink.setSize(10);
                        ink.pen = 2;
                        ink.line(x, B - 4, x, B + 4);
                        ink.pen = 1;
                        ink.centred(col.label1, x, B + 15);
                        if (!col.label2.isEmpty())
                            ink.centred(col.label2, x, B + 27);
                    } else {
                        ++counter;
                    }
                }
                px = x;
                py = y;
                x += S;
            }
        }
    }

    // The hover box.
    if (!hoverTitle.isEmpty()) {
        int bx = hoverX;
        const int by = hoverY;
        if (bx + 140 >= W)
            bx -= 140;
        ink.colour = QColor(180, 180, 180);
        ink.roundBox(bx, by - 35, 140, 35);
        ink.colour = QColor(100, 100, 100);
        ink.roundOutline(bx, by - 35, 140, 35);
        ink.colour = QColor(0, 0, 0);
        ink.setBold(true);
        ink.setSize(11);
        ink.text(hoverTitle, bx + 4, by - 20);
        ink.setBold(false);
        ink.setSize(10);
        ink.text(hoverValue, bx + 4, by - 6);
    }
}

int ChartView::ValueAxis::yOf(double value) const
{
    // Multiplied before dividing: whole amounts on a whole span land on their exact pixel,
    // with no rounding of the quotient to push them one pixel off.
    const double span = highest - lowest;
    return toInt(baseline - (value - lowest) * (5.0 * spacing) / (span > 0 ? span : 1.0));
}

namespace {

// The round step of at most six intervals over `span`: 1, 2, 2.5 or 5 times a power of ten,
// a whole number (the labels show whole amounts), at least span / 5.
double roundStep(double span)
{
    const double least = span / 5;
    if (!std::isfinite(least) || least <= 1)
        return 1;
    const double power = std::pow(10.0, std::floor(std::log10(least)));
    for (const double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        const double step = m * power;
        if (m == 2.5 && power < 10)
            continue; // 2.5 is no whole amount
        if (step >= least * (1 - 1e-12))
            return step;
    }
    return 10 * power;
}

} // namespace

ChartView::ValueAxis ChartView::valueAxis(const QPainter& g, int W, int H) const
{
    ValueAxis axis;
    axis.baseline = H - 50;
    axis.spacing = toInt((H - 90) / 5.0);
    const double low = std::isfinite(minAmount) ? std::min(minAmount, maxAmount) : 0;
    const double high = std::isfinite(maxAmount) ? std::max(minAmount, maxAmount) : 0;
    axis.step = roundStep(high - low);
    axis.lowest = std::floor(low / axis.step) * axis.step;
    axis.highest = std::ceil(high / axis.step) * axis.step;
    if (axis.highest <= axis.lowest)
        axis.highest = axis.lowest + axis.step;
    const int intervals = std::max(1, int(std::lround((axis.highest - axis.lowest) / axis.step)));
    QFont font = g.font();
    font.setPixelSize(12);
    font.setBold(false);
    const QFontMetricsF metrics(font, g.device());
    int widest = 0;
    for (int i = 0; i <= intervals; ++i) {
        ValueAxis::Label label;
        const double v = axis.lowest + axis.step * i;
        // The "#" pattern leaves zero blank; its gridline is labelled all the same.
        label.text = v == 0 ? QStringLiteral("0") : ValueText::formatNumber(v, QStringLiteral("-###,###,###"));
        label.gridY = axis.yOf(v);
        label.baseline = label.gridY + 4;
        const int w = int(std::ceil(metrics.horizontalAdvance(label.text)));
        label.rect = QRect(0, label.baseline - int(std::ceil(metrics.ascent())), w,
                           int(std::ceil(metrics.ascent() + metrics.descent())));
        widest = std::max(widest, w);
        axis.labels.append(label);
    }
    // The axis keeps its designed place while the labels fit left of it, and moves right by
    // what the widest label needs beyond that, keeping a few pixels from the edge. The plot
    // still keeps at least half the width.
    axis.left = std::clamp(widest + 14, 80, std::max(80, W / 2));
    for (ValueAxis::Label& label : axis.labels)
        label.rect.moveLeft(axis.left - 10 - label.rect.width());
    return axis;
}

void ChartView::printChart()
{
    if (!hasLoaded || isLoading()) {
        Beeper::beep(); // nothing to print until the chart has arrived
        return;
    }
    if (!App().printerPageSetup)
        App().printerPageSetup = std::make_unique<QPrinter>();
    QPrinter& printer = *App().printerPageSetup;
    if (!prompter().printDialog(printer, nullptr))
        return;
    QPainter g;
    if (!g.begin(&printer)) {
        prompter().showMessageBox(localText(QStringLiteral("The document could not be printed.")), QString(), window());
        return;
    }
    // 72 units per inch, so the chart keeps the proportions it has on the screen.
    const double scale = printer.resolution() / 72.0;
    g.scale(scale, scale);
    const QRectF page = printer.pageRect(QPrinter::Point);
    drawChart(g, toInt(page.width()), toInt(page.height()), -2, -2);
    g.end();
}
