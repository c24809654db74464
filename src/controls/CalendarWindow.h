#pragma once
#include "controls/CalendarDayView.h"

#include <QDateTime>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>

class SelectAllEditField;
class QTimer;

// A plain canvas of the calendar window (the header and the Today bar). The window binds
// its handlers to the canvas's events.
class CalendarPanelView : public QWidget {
    Q_OBJECT
public:
    explicit CalendarPanelView(QWidget* parent = nullptr);

    std::function<void(QPainter&)> Paint;
    std::function<bool(int x, int y)> MouseDown;
    std::function<void()> MouseEnter;
    std::function<void(int x, int y)> MouseMove;
    std::function<void()> MouseExit;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

// A member of the day-cell array "dayCell": a day cell that knows its index in the array.
class CalendarDayCell : public CalendarDayView {
    Q_OBJECT
public:
    CalendarDayCell(qint64 index, QWidget* parent);
    qint64 Index() const { return m_index; }

private:
    qint64 m_index;
};

// The calendar pop-up: one month of day cells under a header with the month's title and
// two arrows, and a bar that picks today. The calendar button of a date field makes a new
// one each time (see CalendarOpenerView::openCalendar), places it at the pointer, hands it
// the date field and the starting day, calls showMonth and shows it. A choice writes the
// date into the field as short-date text and closes the window; the window also closes by
// itself shortly after the pointer has left it. A closed window deletes itself.
class CalendarWindow : public QWidget {
    Q_OBJECT
public:
    explicit CalendarWindow(QWidget* parent = nullptr);
    ~CalendarWindow() override;

    // ---- properties --------------------------------------------------------------------
    QDateTime shownMonthDate;               // the month shown is this date's month
    QPointer<SelectAllEditField> targetDateField; // the date field that receives the choice (may be unset)
    QDateTime selectedDate;         // the day marked as selected
    qint64 closeCountdown = 0;         // the close countdown, in timer ticks
    bool showsTodayButton = false;   // set by showMonth: the bar picks today (else it clears the date)

    // ---- construction ------------------------------------------------------------------
    void Layout();
    void createControls();

    // ---- control accessors -------------------------------------------------------------
    CalendarPanelView* monthHeader() const;
    QTimer* closeTimer() const;
    CalendarDayView* dayCell(qint64 index) const;
    CalendarPanelView* clearButton() const;

    // ---- handlers ----------------------------------------------------------------------
    void paintMonthHeader(QPainter& g);
    bool onMonthHeaderPressed(int x, int y);
    void onMonthHeaderEntered();
    void onMonthHeaderLeft();
    void onMonthHeaderMoved(int x, int y);
    void onCloseTimerTick();
    void paintClearButton(QPainter& g);
    bool onClearButtonPressed(int x, int y);
    void onClearButtonEntered();
    void onClearButtonMoved(int x, int y);
    void onClearButtonLeft();
    void onOpen();

    // ---- operations --------------------------------------------------------------------
    // Writes the short date of `d` (the empty text for a missing date) into targetDateField
    // when it is set, then closes the window.
    void chooseDate(const QDateTime& d);
    // "Sun".."Sat" for 1..7; the empty text for any other number.
    QString shortDayName(qint64 n);
    // Fills the grid for the month of shownMonthDate, shows five or six week rows, places the
    // Today bar under them and fits the window's height.
    void showMonth();

    // The window's top-left corner for a pointer at `pointer` (screen coordinates): five
    // pixels up and left of the pointer, pulled back only where the window would pass the
    // right or bottom edge of a main screen of size `screen`.
    static QPoint placement(const QPoint& pointer, const QSize& screen, const QSize& window);

    // Design size of the window.
    static constexpr int DesignWidth = 250;
    static constexpr int DesignHeight = 249;

private:
    void setupCanvas(QWidget* canvas, int left, int top, int width, int height);

    CalendarPanelView* m_monthHeader = nullptr;
    QTimer* m_closeTimer = nullptr;
    QVector<CalendarDayCell*> m_dayCells;
    CalendarPanelView* m_clearButton = nullptr;
};
