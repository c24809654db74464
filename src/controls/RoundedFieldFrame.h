#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>

class RoundedFieldEdit;

// A rounded frame drawn from three pictures (left end, stretched middle, right end) around
// a RoundedFieldEdit. The frame takes no clicks and no drops; the host hears none of
// its mouse events. setRoundedEdit attaches the field and places it inside the frame.
class RoundedFieldFrame : public QWidget {
    Q_OBJECT
public:
    explicit RoundedFieldFrame(QWidget* parent = nullptr);
    ~RoundedFieldFrame() override;

    QPointer<RoundedFieldEdit> roundedEdit;

    // Raised by drawField when asked to.
    std::function<void()> afterRefresh;

    // Attaches `field` and lays it out inside the frame: 2 pixels below the frame's top,
    // 10 pixels from its left, 40 pixels narrower than the frame and 17 high, on white;
    // the frame becomes 20 high and the field takes over the frame's locks of the window's
    // anchor layout.
    void setRoundedEdit(RoundedFieldEdit* field);
    // Draws the frame into `g`; raises afterRefresh afterwards when `raiseRefreshed`.
    void drawField(QPainter& g, bool raiseRefreshed);

    bool onMouseDown(qint64 x, qint64 y) { return false; }
    void onPaint(QPainter& g);

    // The frame pieces with their masks applied (kept for the life of the process).
    static const QImage& piece(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
