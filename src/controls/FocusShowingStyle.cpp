#include "controls/FocusShowingStyle.h"

#include "controls/GraphicsExtras.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>
#include <cmath>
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

bool isTextArea(const QWidget* widget)
{
    return qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget);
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
        // The whole frame, filled: the contents start right inside it, so nothing of the ring
        // is covered, whatever the scale.
        const int width = isTextArea(widget) ? pixelMetric(PM_DefaultFrameWidth, option, widget) : 1;
        GraphicsExtras::fillEdge(*painter, option->rect, std::max(1, width), ring);
    }
}

int FocusShowingStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    const int value = QProxyStyle::pixelMetric(metric, option, widget);
    if (metric != PM_DefaultFrameWidth || !isTextArea(widget) || value != 1)
        return value;
    // A frame of one pixel is a pixel and a half at 150 %: the contents, placed on whole
    // pixels, would cover half the focus ring. Two there make three whole pixels.
    const qreal ratio = widget->devicePixelRatioF();
    return ratio == std::floor(ratio) ? value : 2;
}

void FocusShowingStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                           QPainter* painter, const QWidget* widget) const
{
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control != CC_ScrollBar || !option || !painter || !isFocused(option))
        return;
    GraphicsExtras::fillEdge(*painter, option->rect, 2, option->palette.color(QPalette::Active, QPalette::Highlight));
}
