#pragma once
#include <QProxyStyle>

class QApplication;

// The application's style: the platform's own, except that every control shows when it
// holds the keyboard focus, however the focus came there (Tab, a click, or a window placing
// it), and in a way that differs from any other state it can be drawn in:
//   - the focus is always drawn as after a keyboard move, never only once Tab was pressed;
//   - a push button with the focus gets a ring inside its edge, so a default button (drawn
//     with the same highlighted edge as a focused one) shows it too;
//   - a list, tree or text area with the focus draws its frame in the highlight colour, also
//     when it has no rows or no current row to mark; a text area's frame is two pixels at a
//     scale of a fraction (150 %), so that it shows whole on whole device pixels;
//   - a scroll bar that takes the focus (the report's, whose arrow keys scroll it) gets a ring
//     along its edge.
class FocusShowingStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit FocusShowingStyle(QStyle* base = nullptr);

    // Makes this the application's style, wrapping the style it has now.
    static void install(QApplication* app);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;
};
