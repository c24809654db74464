#include "controls/ScreenFitPane.h"

#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Room for the window manager's frame around a window (a title bar above, borders beside
// and below), in the window's own coordinates.
const QSize kFrame(8, 30);

} // namespace

ScreenFitPane::ScreenFitPane(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("contentPane"));
    setFrameShape(QFrame::NoFrame);
    setBackgroundRole(QPalette::Window);
    setFocusPolicy(Qt::NoFocus); // no stop of its own in the window's Tab chain
}

QSize ScreenFitPane::sizeHint() const
{
    if (!widget())
        return QScrollArea::sizeHint();
    return fitted(widgetResizable() ? widget()->minimumSize().expandedTo(widget()->size()) : widget()->size());
}

QSize ScreenFitPane::minimumSizeHint() const
{
    if (!widget())
        return QScrollArea::minimumSizeHint();
    return fitted(widgetResizable() ? widget()->minimumSize() : widget()->size());
}

bool ScreenFitPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget() && event->type() == QEvent::Resize && !widgetResizable())
        updateGeometry(); // a content area made larger or smaller by its window
    return QScrollArea::eventFilter(watched, event);
}

QSize ScreenFitPane::room(const QWidget* window)
{
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QSize around = kFrame;
    if (const QLayout* layout = window->layout(); layout && layout->menuBar())
        around.rheight() += layout->menuBar()->sizeHint().height();
    return screen->availableGeometry().size() - around;
}

QSize ScreenFitPane::fitted(const QSize& wanted) const
{
    const QSize room = ScreenFitPane::room(window());
    QSize size = wanted.boundedTo(room);
    // a scroll bar where the content does not fit the other way
    if (size.height() < wanted.height())
        size.rwidth() = std::min(room.width(), size.width() + verticalScrollBar()->sizeHint().width());
    if (size.width() < wanted.width())
        size.rheight() = std::min(room.height(), size.height() + horizontalScrollBar()->sizeHint().height());
    return size;
}

QWidget* ScreenFitPane::fixedContentArea(QWidget* window, QSize designed)
{
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    auto* pane = new ScreenFitPane(window);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("ContentArea"));
    content->setFixedSize(designed);
    pane->setWidget(content);
    outer->addWidget(pane);
    return content;
}
