#pragma once
#include <QDateTime>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

class CalendarWindow;

// One day of the calendar pop-up's grid. The window sets its day number, paint state and
// date for the month it shows; the cell paints the number over the picture of its state
// and, when a click ends inside it, hands its date to the window. Entering and leaving the
// cell drives the window's close countdown.
//
// States: 0 a day of the month shown, 1 the selected day, 2 today, 3 today and selected,
// 4 a day of the previous or next month; any other value paints no background.
class CalendarDayView : public QWidget {
    Q_OBJECT
public:
    explicit CalendarDayView(QWidget* parent = nullptr);

    QString dayNumberText;
    qint64 state = 0;
    QDateTime cellDate; // the cell's day at 00:00:00 (invalid: none)
    QPointer<CalendarWindow> owningCalendar;

    void onPaint(QPainter& g);
    bool onMouseDown(int x, int y);
    void onMouseUp(int x, int y);
    void onMouseEnter();
    void onMouseMove(int x, int y);
    void onMouseExit();

    // A named picture of the calendar ("datecell", "topbar", ...), loaded once and kept.
    static const QPixmap& picture(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};
