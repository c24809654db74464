#pragma once
#include <QScrollArea>
#include <QSize>

// The pane that holds a window's content area: as large as the content, but never larger
// than the screen leaves room for (the window's frame, title bar and menu bar around it);
// the content then scrolls within it, so that at a large scale every control can still be
// reached.
class ScreenFitPane : public QScrollArea {
public:
    explicit ScreenFitPane(QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Lays `window` out as one such pane over a content area of the fixed size `designed`
    // (the window keeps that size where the screen has room for it) and returns the content
    // area, in which the window's controls are built.
    static QWidget* fixedContentArea(QWidget* window, QSize designed);

    // The room the screen leaves for the content area of `window`: its screen's available area
    // less the window manager's frame and the window's menu bar. A window whose designed
    // content is larger can choose a compact arrangement that fits it.
    static QSize room(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSize fitted(const QSize& wanted) const;
};
