/*
 * Shows a small picture beside a date field and builds the calendar pop-up for that field. A mouse
 * press goes to the bound MouseDown handler, and calling openCalendar is left to that handler.
 * openCalendar creates the window, sets its month, selected day, position and target field, and
 * then fills the grid before showing it. The pop-up deletes itself when closed, so a caller that
 * keeps the returned pointer needs a QPointer.
 */
#include "controls/CalendarOpenerView.h"

#include "app/App.h"
#include "controls/SelectAllEditField.h"
#include "controls/CalendarWindow.h"
#include "model/ValueText.h"
#include "platform/Clock.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

CalendarOpenerView::CalendarOpenerView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("calendarOpener"));
    setFocusPolicy(Qt::NoFocus);
    resize(13, 13);
}

const QPixmap& CalendarOpenerView::picture()
{
    // Loaded on the first call, because a QPixmap needs a running QGuiApplication and cannot be
    // made during static initialisation.
    static const QPixmap pic(QStringLiteral(":/images/minical1.png"));
    return pic;
}

bool CalendarOpenerView::event(QEvent* e)
{
    const bool result = QWidget::event(e);
    // Qt polishes a widget before it is first shown, so m_opened is set in time for the first
    // paint.
    if (e->type() == QEvent::Polish && !m_opened)
        onOpen();
    return result;
}

void CalendarOpenerView::onOpen()
{
    m_opened = true;
    update();
}

void CalendarOpenerView::paintEvent(QPaintEvent*)
{
    if (!m_opened)
        return;
    QPainter p(this);
    p.drawPixmap(0, 0, picture());
}

void CalendarOpenerView::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // With no handler bound, or one that answers false, the base class gets the press and lets it
    // go on to the parent.
    if (MouseDown && MouseDown(p.x(), p.y()))
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

CalendarWindow* CalendarOpenerView::openCalendar(SelectAllEditField* field, const QString& text, bool unused)
{
    return openCalendar(field, text, unused, QCursor::pos());
}

CalendarWindow* CalendarOpenerView::openCalendar(SelectAllEditField* field, const QString& text, bool,
                                                             const QPoint& pointer)
{
    App().addToMethodTrail(QStringLiteral("0001080"));
    if (!isEnabled())
        return nullptr;
    // The opener's window is the parent, so the pop-up is destroyed with it at the latest.
    auto* popup = new CalendarWindow(window());

    // the starting day: the field's date when the text is a complete date, else today
    QDateTime parsed;
    if (ValueText::parseDate(text, parsed, false)) {
        popup->shownMonthDate = ValueText::dayFromDateOrText(parsed, QString());
        popup->selectedDate = ValueText::dayFromDateOrText(parsed, QString());
    } else {
        popup->shownMonthDate = Clock::instance().now();
        popup->selectedDate = Clock::instance().now();
    }

    // at the pointer, held inside the right and bottom edges of the first screen
    const QList<QScreen*> screens = QGuiApplication::screens();
    // With no screen known, the huge size keeps placement from moving the window.
    const QSize screen = screens.isEmpty() ? QSize(INT_MAX, INT_MAX) : screens.first()->geometry().size();
    const QPoint topLeft = CalendarWindow::placement(pointer, screen, popup->size());
    popup->setGeometry(QRect(topLeft, popup->size()));

    popup->targetDateField = field;
    // showMonth reads shownMonthDate and selectedDate, so both must be set before this call.
    popup->showMonth();
    popup->show();
    return popup;
}
