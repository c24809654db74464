#pragma once
#include <QWidget>
#include <functional>

// A canvas that shows the pointing hand while the mouse is over it.
class PointingHandView : public QWidget {
    Q_OBJECT
public:
    explicit PointingHandView(QWidget* parent = nullptr);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

// The link arrow: the picture "I8Arrow" with a help tag. A press on it is kept (so its
// release comes to it wherever the button is let go) and raises onReleased; the owner opens
// its address with openAddress.
class WebLinkView : public PointingHandView {
    Q_OBJECT
public:
    explicit WebLinkView(QWidget* parent = nullptr);

    // Raised on the release of a press that began on the arrow, with its position.
    std::function<void(int x, int y)> onReleased;

    // Opens `address` in the system's browser.
    void openAddress(const QString& address);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
};
