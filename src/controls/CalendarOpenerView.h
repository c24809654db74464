#pragma once
#include <QPoint>
#include <QWidget>
#include <functional>

class SelectAllEditField;
class CalendarWindow;

// The small calendar picture beside a date field. The window handles its MouseDown by
// calling openCalendar with the date field, which opens a new calendar pop-up at the
// pointer on the month of the field's date (or of today); choosing a day there writes it
// into the field.
class CalendarOpenerView : public QWidget {
    Q_OBJECT
public:
    explicit CalendarOpenerView(QWidget* parent = nullptr);

    // The canvas's mouse press, for the window to handle (answer true: handled).
    std::function<bool(qint64 x, qint64 y)> MouseDown;

    // Shows the picture "minical1". Runs once, when the button is first polished.
    void onOpen();

    // Opens a new calendar pop-up for `field`, starting at the date read from `text` (today
    // when it is no complete date), placed at the pointer. `unused` has no effect. Returns
    // the pop-up, or nullptr when the button is disabled.
    CalendarWindow* openCalendar(SelectAllEditField* field, const QString& text, bool unused);
    // The same with the pointer's screen position given.
    CalendarWindow* openCalendar(SelectAllEditField* field, const QString& text, bool unused,
                                             const QPoint& pointer);

    // The button's picture, loaded once.
    static const QPixmap& picture();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool m_opened = false;
};
