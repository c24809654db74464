#include "controls/FocusShowingStyle.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace {
// Styles draw the focus only in windows marked as reached by the keyboard: every window is.
void markKeyboardFocus(QWidget* widget)
{
    if (widget && widget->window() && !widget->window()->testAttribute(Qt::WA_KeyboardFocusChange))
        widget->window()->setAttribute(Qt::WA_KeyboardFocusChange);
}

bool isFocused(const QStyleOption* option)
{
    return (option->state & QStyle::State_HasFocus) && (option->state & QStyle::State_Enabled);
}
} // namespace

FocusShowingStyle::FocusShowingStyle(QStyle* base) : QProxyStyle(base) {}

void FocusShowingStyle::install(QApplication* app)
{
    if (qobject_cast<FocusShowingStyle*>(QApplication::style()))
        return;
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    QApplication::setStyle(new FocusShowingStyle(base));
    QObject::connect(app, &QApplication::focusChanged, app, [](QWidget*, QWidget* now) { markKeyboardFocus(now); });
}

void FocusShowingStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    if (widget && widget->isWindow())
        widget->setAttribute(Qt::WA_KeyboardFocusChange);
}

void FocusShowingStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    if (!option || !painter || !isFocused(option))
        return;
    const QColor ring = option->palette.color(QPalette::Active, QPalette::Highlight);
    if (element == CE_PushButton) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(ring, 1));
        // Two pixels wide where the button has the room, one on a small one.
        const int inset = option->rect.height() >= 16 ? 2 : 1;
        const int width = option->rect.height() >= 20 ? 2 : 1;
        for (int i = 0; i < width; ++i)
            painter->drawRect(option->rect.adjusted(inset + i, inset + i, -inset - 1 - i, -inset - 1 - i));
        painter->restore();
    } else if (element == CE_ShapedFrame && qobject_cast<const QAbstractScrollArea*>(widget)) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(ring, 1));
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
}
