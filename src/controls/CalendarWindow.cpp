/*
 * Runs the calendar pop-up: it builds a header, 42 day cells and a bottom bar, fills the cells for
 * one month, and closes after a choice or shortly after the pointer leaves. The constructor builds
 * the widgets but shows no month; showMonth has to run once shownMonthDate and selectedDate are
 * set, and again after either changes. The header and the bar draw and react through the functions
 * that createControls binds to them. Choices from a cell or the bar meet in chooseDate. Header,
 * bar and cells all write closeCountdown, which a repeating timer counts down.
 */
#include "controls/CalendarWindow.h"

#include "app/App.h"
#include "controls/SelectAllEditField.h"
#include "model/Formatters.h"
#include "model/ValueText.h"
#include "model/Localization.h"
#include "platform/CalendarDay.h"
#include "platform/Clock.h"
#include "platform/LocalDays.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>

// ---- CalendarPanelView ----------------------------------------------------------------

CalendarPanelView::CalendarPanelView(QWidget* parent)
    : QWidget(parent)
{
    // Needed for MouseMove to arrive while no button is held; the window uses those moves to hold
    // off closing.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

void CalendarPanelView::paintEvent(QPaintEvent*)
{
    if (!Paint)
        return;
    QPainter g(this);
    g.setRenderHint(QPainter::TextAntialiasing);
    Paint(g);
}

void CalendarPanelView::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // The handler's answer decides who owns the press. Both handlers of this window act and then
    // answer false, so the press still goes on to the parent.
    if (event->button() == Qt::LeftButton && MouseDown && MouseDown(p.x(), p.y()))
        event->accept();
    else
        event->ignore();
}

void CalendarPanelView::mouseMoveEvent(QMouseEvent* event)
{
    if (MouseMove) {
        const QPoint p = event->position().toPoint();
        MouseMove(p.x(), p.y());
    }
}

void CalendarPanelView::enterEvent(QEnterEvent*)
{
    if (MouseEnter)
        MouseEnter();
}

void CalendarPanelView::leaveEvent(QEvent*)
{
    if (MouseExit)
        MouseExit();
}

// ---- CalendarDayCell ----------------------------------------------------------

CalendarDayCell::CalendarDayCell(qint64 index, QWidget* parent)
    : CalendarDayView(parent)
    , m_index(index)
{
    setObjectName(QStringLiteral("dayCell"));
    setProperty("index", index);
}

// ---- CalendarWindow --------------------------------------------------------------

CalendarWindow::CalendarWindow(QWidget* parent)
    : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("CalendarWindow"));
    setAttribute(Qt::WA_DeleteOnClose); // a closed calendar is never reused
    // The order matters: onOpen writes to the cells that createControls makes.
    Layout();
    createControls();
    onOpen();
}

CalendarWindow::~CalendarWindow() = default;

void CalendarWindow::Layout()
{
    resize(DesignWidth, DesignHeight);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    setWindowTitle(Localization::localText(QStringLiteral("Untitled")));
    setWindowFlag(Qt::WindowCloseButtonHint, true);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setAutoFillBackground(false);
}

void CalendarWindow::setupCanvas(QWidget* canvas, int left, int top, int width, int height)
{
    // Also shows the canvas, so a control that must start hidden has to be hidden after this call.
    canvas->setGeometry(left, top, width, height);
    canvas->setAttribute(Qt::WA_TranslucentBackground);
    canvas->setVisible(true);
}

void CalendarWindow::createControls()
{
    m_monthHeader = new CalendarPanelView(this);
    m_monthHeader->setObjectName(QStringLiteral("monthHeader"));
    setupCanvas(m_monthHeader, 0, 0, 251, 44);
    m_monthHeader->Paint = [this](QPainter& g) { paintMonthHeader(g); };
    m_monthHeader->MouseDown = [this](int x, int y) { return onMonthHeaderPressed(x, y); };
    m_monthHeader->MouseEnter = [this] { onMonthHeaderEntered(); };
    m_monthHeader->MouseExit = [this] { onMonthHeaderLeft(); };
    m_monthHeader->MouseMove = [this](int x, int y) { onMonthHeaderMoved(x, y); };

    m_closeTimer = new QTimer(this);
    m_closeTimer->setObjectName(QStringLiteral("closeTimer"));
    m_closeTimer->setSingleShot(false);
    m_closeTimer->setInterval(300);
    connect(m_closeTimer, &QTimer::timeout, this, &CalendarWindow::onCloseTimerTick);
    // The timer runs from construction on; with closeCountdown at its initial 0 it does not close
    // the window, so a calendar the pointer has not yet entered stays open.
    m_closeTimer->start();

    m_dayCells.reserve(42);
    for (int i = 0; i <= 41; ++i) {
        auto* cell = new CalendarDayCell(i, this);
        // Cells are 37 x 35 but step by 36 and 34, so neighbours overlap by one pixel and share a
        // border line. Cell 9 is row 1, column 2, and sits at x = -2 + 72 = 70, y = 44 + 34 = 78.
        setupCanvas(cell, -2 + 36 * (i % 7), 44 + 34 * (i / 7), 37, 35);
        m_dayCells.append(cell);
    }

    m_clearButton = new CalendarPanelView(this);
    m_clearButton->setObjectName(QStringLiteral("clearButton"));
    setupCanvas(m_clearButton, 0, 249, 250, 20);
    // Hidden until showMonth has found its place under the last visible week row.
    m_clearButton->setVisible(false);
    m_clearButton->Paint = [this](QPainter& g) { paintClearButton(g); };
    m_clearButton->MouseDown = [this](int x, int y) { return onClearButtonPressed(x, y); };
    m_clearButton->MouseEnter = [this] { onClearButtonEntered(); };
    m_clearButton->MouseMove = [this](int x, int y) { onClearButtonMoved(x, y); };
    m_clearButton->MouseExit = [this] { onClearButtonLeft(); };
    // Open across midnight, the month shown marks the new day as today.
    CalendarDay::onChange(this, [this] {
        // The flag is set by the first showMonth; before that there is no month on display to
        // refresh, and the dates may still be unset.
        if (showsTodayButton)
            showMonth();
    });
}

CalendarPanelView* CalendarWindow::monthHeader() const { return m_monthHeader; }
QTimer* CalendarWindow::closeTimer() const { return m_closeTimer; }
CalendarPanelView* CalendarWindow::clearButton() const { return m_clearButton; }

CalendarDayView* CalendarWindow::dayCell(qint64 index) const
{
    // The loops in this class stay within 0 to 41 and use the result unchecked; a caller with
    // another index must test for null.
    if (index < 0 || index >= m_dayCells.size())
        return nullptr;
    return m_dayCells.at(static_cast<int>(index));
}

void CalendarWindow::onOpen()
{
    // Without this back pointer a cell can neither hand over its date nor touch the countdown.
    for (int i = 0; i <= 41; ++i)
        dayCell(i)->owningCalendar = this;
}

// ---- the month grid ------------------------------------------------------------------------

void CalendarWindow::showMonth()
{
    // Everything below compares plain dates, so the time of day in the two properties has no
    // influence. An invalid selectedDate equals no cell and marks nothing.
    const QDate today = Clock::instance().now().date();
    const QDate shown = shownMonthDate.date();
    const QDate selected = selectedDate.date();
    showsTodayButton = true;

    // The grid starts on the Sunday on or before the 1st. August 2024 begins on a Thursday, so the
    // walk stops at 28 July and cells 0 to 3 belong to July. shownMonthDate must be valid, since
    // the walk needs a real day to reach a Sunday.
    QDate d(shown.year(), shown.month(), 1);
    while (d.dayOfWeek() != Qt::Sunday)
        d = d.addDays(-1);

    bool fiveWeeks = false;
    for (int i = 0; i <= 41; ++i) {
        CalendarDayView* cell = dayCell(i);
        if (d.month() == shown.month() && d.year() == shown.year()) {
            if (d == selected)
                cell->state = d == today ? 3 : 1;
            else
                cell->state = d == today ? 2 : 0;
        } else {
            cell->state = 4;
            // From cell 7 on, a day outside the month lies after its end, so a hit up to cell 35
            // means the sixth row holds no day of the month. August 2024 ends in cell 34, so five
            // rows do; June 2024 starts on a Saturday and has its 30th in cell 35, so it needs
            // six.
            if (i >= 7 && i <= 35)
                fiveWeeks = true;
        }
        cell->dayNumberText = QString::number(d.day());
        cell->cellDate = LocalDays::start(d);
        d = d.addDays(1);
    }

    m_clearButton->setVisible(true);
    int barTop;
    if (fiveWeeks) {
        for (int i = 35; i <= 41; ++i)
            dayCell(i)->setVisible(false);
        // Five rows end at 44 + 4 * 34 + 35 = 215, which with the 20-pixel bar makes the window
        // 235 high.
        barTop = dayCell(28)->y() + dayCell(28)->height();
    } else {
        // A five-week month shown before may have hidden this row. Six rows end at 249, and the
        // window becomes 269 high.
        for (int i = 35; i <= 41; ++i)
            dayCell(i)->setVisible(true);
        barTop = dayCell(35)->y() + dayCell(35)->height();
    }
    m_clearButton->move(m_clearButton->x(), barTop);
    resize(width(), barTop + m_clearButton->height());
    update(); // the whole window, header and cells included
}

QString CalendarWindow::shortDayName(qint64 n)
{
    App().addToMethodTrail(QStringLiteral("0001144"));
    static const char* const keys[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    if (n < 1 || n > 7)
        return QString();
    // n counts from 1 and the array from 0: 3 reads keys[2], "Tue", which is then translated.
    return Localization::localText(QString::fromLatin1(keys[n - 1]));
}

void CalendarWindow::chooseDate(const QDateTime& d)
{
    // An invalid date means "no date": the bar sends one before showMonth has run, and the field
    // is emptied.
    if (!d.isValid()) {
        if (targetDateField)
            targetDateField->setText(QString());
        close();
        return;
    }
    // The bar passes the current moment and a cell the start of its day; both are reduced to the
    // day here.
    const QDateTime s = LocalDays::start(d.date());
    // The QPointer is null when no field was set or the field has since been destroyed; the window
    // closes all the same.
    if (targetDateField)
        targetDateField->setText(ValueText::formatDate(s));
    // With WA_DeleteOnClose the deletion is left to the event loop, so the cell or bar whose mouse
    // handler led here still exists when the call returns.
    close();
}

// ---- the header ----------------------------------------------------------------------------

void CalendarWindow::paintMonthHeader(QPainter& g)
{
    const int W = m_monthHeader->width();
    const int H = m_monthHeader->height();
    g.drawPixmap(0, 0, CalendarDayView::picture(QStringLiteral("topbar")));

    g.setPen(QColor(50, 50, 50));
    // Text sizes are design points of the pixel-exact layout, where one point is one pixel.
    QFont f = g.font();
    f.setPixelSize(14);
    f.setBold(true);
    g.setFont(f);
    const QDate shown = shownMonthDate.date();
    const QString title = Formatters::monthText(shown.month(), false) + QLatin1Char(' ')
                          + QString::number(shown.year());
    // For a width of 96.7 in the 251-pixel header, t is 96 and the title starts at 125.5 - 48 =
    // 77.5.
    qreal t = std::trunc(QFontMetricsF(g.font(), g.device()).horizontalAdvance(title));
    g.drawText(QPointF(W / 2.0 - t / 2.0, 22), title);

    const QPixmap& left = CalendarDayView::picture(QStringLiteral("leftarrow"));
    const QPixmap& right = CalendarDayView::picture(QStringLiteral("rightarrow"));
    // onMonthHeaderPressed repeats these offsets, 15 from either side and 8 from the top, for its
    // hit test; change them together.
    g.drawPixmap(15, 8, left);
    g.drawPixmap(W - 15 - right.width(), 8, right);

    f.setBold(false);
    f.setPixelSize(11);
    g.setFont(f);
    g.setPen(QColor(150, 150, 150));
    for (int n = 1; n <= 7; ++n) {
        const QString label = shortDayName(n);
        t = std::trunc(QFontMetricsF(g.font(), g.device()).horizontalAdvance(label));
        // Label n stands over column n - 1. The cell's x can be used directly because the header
        // starts at x = 0 of the same window.
        const CalendarDayView* cell = dayCell(n - 1);
        g.drawText(QPointF(cell->x() + cell->width() / 2.0 - t / 2.0, H - 3), label);
    }
}

bool CalendarWindow::onMonthHeaderPressed(int x, int y)
{
    const int W = m_monthHeader->width();
    const QPixmap& left = CalendarDayView::picture(QStringLiteral("leftarrow"));
    const QPixmap& right = CalendarDayView::picture(QStringLiteral("rightarrow"));
    const bool inArrowRow = y >= 8 && y <= 8 + left.height();
    if (x >= 15 && x <= 15 + left.width() && inArrowRow) {
        // addMonths keeps the day inside the new month, so the month always moves by one.
        shownMonthDate = shownMonthDate.addMonths(-1);
        // selectedDate is left alone while paging, so the selected day is marked again when its
        // month comes back.
        showMonth();
    } else if (x >= W - right.width() - 15 && x <= W - 15 && inArrowRow) {
        shownMonthDate = shownMonthDate.addMonths(1);
        showMonth();
    }
    return false;
}

// Going from the header to a cell or the bar first sets 4 on leaving and then 0 on entering the
// other, so the countdown survives only when the pointer ends up on none of them.
void CalendarWindow::onMonthHeaderEntered() { closeCountdown = 0; }
void CalendarWindow::onMonthHeaderLeft() { closeCountdown = 4; }
void CalendarWindow::onMonthHeaderMoved(int, int) { closeCountdown = 0; }

// ---- the close countdown -------------------------------------------------------------------

void CalendarWindow::onCloseTimerTick()
{
    // Leaving sets 4, and the ticks make it 3, 2 and 1, so the window closes on the third tick,
    // between 600 and 900 ms later. From 0 the count runs downwards through -1 and cannot meet 1;
    // at -100 it is put back to 0, which keeps it bounded.
    closeCountdown -= 1;
    if (closeCountdown == 1)
        close();
    else if (closeCountdown == -100)
        closeCountdown = 0;
}

// ---- the Today bar -------------------------------------------------------------------------

void CalendarWindow::paintClearButton(QPainter& g)
{
    const int W = m_clearButton->width();
    // Larger than the bar on purpose of covering it whole; the painter clips to the widget.
    g.fillRect(QRect(0, 0, 400, 400), QColor(70, 70, 70));
    QFont f = g.font();
    f.setPixelSize(11); // one design point is one pixel: the caption fits its 16-pixel label
    f.setBold(true);
    g.setFont(f);
    // until showMonth has run the bar clears the date instead of picking today
    const QString caption = Localization::localText(showsTodayButton ? QStringLiteral("Today")
                                                                          : QStringLiteral("Clear Date Selection"));
    const qreal t = std::trunc(QFontMetricsF(g.font(), g.device()).horizontalAdvance(caption));
    // The box leaves 5 pixels on either side of the caption. With W = 250 and t = 31 it starts at
    // 125 - 20.5, cut to 104, and is 41 wide, while the text starts at 109.5.
    const int boxLeft = static_cast<int>(std::trunc(W / 2.0 - (t + 10) / 2.0));
    const QRect box(boxLeft, 3, static_cast<int>(t) + 10, 16);
    g.fillRect(box, QColor(200, 200, 200));
    g.setPen(QColor(100, 100, 100));
    g.setBrush(Qt::NoBrush);
    g.drawRect(box.adjusted(0, 0, -1, -1)); // the frame lies inside the box
    g.setPen(QColor(50, 50, 50));
    g.drawText(QPointF(W / 2.0 - t / 2.0, 15), caption);
}

bool CalendarWindow::onClearButtonPressed(int, int)
{
    // Today is read at the moment of the press; the invalid QDateTime makes chooseDate empty the
    // field.
    chooseDate(showsTodayButton ? Clock::instance().now() : QDateTime());
    return false;
}

void CalendarWindow::onClearButtonEntered() { closeCountdown = 0; }
void CalendarWindow::onClearButtonMoved(int, int) { closeCountdown = 0; }
void CalendarWindow::onClearButtonLeft() { closeCountdown = 4; }

// ---- placement ------------------------------------------------------------------------------

QPoint CalendarWindow::placement(const QPoint& pointer, const QSize& screen, const QSize& window)
{
    // A 250-wide window for a pointer at x = 1900 on a 1920-wide screen would start at 1895 and
    // end at 2145, so left becomes 1920 - 250 = 1670. Left and top have no lower limit: a pointer
    // at 2 gives -3.
    int left = pointer.x() - 5;
    int top = pointer.y() - 5;
    if (screen.width() < left + window.width())
        left = screen.width() - window.width();
    if (screen.height() < top + window.height())
        top = screen.height() - window.height();
    return {left, top};
}
