#include "controls/RoundedFieldFrame.h"

#include "controls/RoundedFieldEdit.h"
#include "platform/AnchorLayout.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHash>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

RoundedFieldFrame::RoundedFieldFrame(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAcceptDrops(false);
}

RoundedFieldFrame::~RoundedFieldFrame() = default;

const QImage& RoundedFieldFrame::piece(const QString& name)
{
    static QHash<QString, QImage> pieces;
    auto it = pieces.find(name);
    if (it != pieces.end())
        return it.value();
    // the picture gets its mask as transparency: black in the mask is opaque, white clear
    QImage pic(QStringLiteral(":/images/%1Pic.png").arg(name));
    const QImage mask = QImage(QStringLiteral(":/images/%1Mask.png").arg(name)).convertToFormat(QImage::Format_Grayscale8);
    pic = pic.convertToFormat(QImage::Format_ARGB32);
    if (!mask.isNull() && mask.size() == pic.size()) {
        for (int y = 0; y < pic.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(pic.scanLine(y));
            const uchar* m = mask.constScanLine(y);
            for (int x = 0; x < pic.width(); ++x)
                line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), 255 - m[x]);
        }
    }
    return pieces.insert(name, pic).value();
}

void RoundedFieldFrame::setRoundedEdit(RoundedFieldEdit* field)
{
    roundedEdit = field;
    if (!field)
        return;
    // in the coordinates of the frame's parent
    const QRect frame = geometry();
    const QRect fieldRect(frame.left() + 10, frame.top() + 2, frame.width() - 40, 17);
    QPalette pal = field->palette();
    pal.setColor(QPalette::Base, QColor(255, 255, 255));
    field->setPalette(pal);

    AnchorLayout* layout = AnchorLayout::of(this);
    QWidget* window = layout ? layout->window() : nullptr;
    auto toWindow = [&](const QRect& r) {
        return window && parentWidget() != window ? r.translated(parentWidget()->mapTo(window, QPoint(0, 0))) : r;
    };
    if (layout) {
        const QRect frameNow = toWindow(QRect(frame.topLeft(), QSize(frame.width(), 20)));
        layout->setRect(this, frameNow);
        const AnchorLayout::Locks locks = layout->locks(this);
        QRect fieldWindowRect = toWindow(fieldRect);
        layout->place(field, fieldWindowRect, locks); // measured at the design size...
        layout->setRect(field, fieldWindowRect);      // ...and from the window's present size
    } else {
        resize(width(), 20);
        QWidget* fieldParent = field->parentWidget();
        QRect local = fieldRect;
        if (fieldParent == this)
            local.translate(-frame.topLeft());
        else if (fieldParent && fieldParent != parentWidget() && parentWidget())
            local.moveTopLeft(fieldParent->mapFromGlobal(parentWidget()->mapToGlobal(fieldRect.topLeft())));
        field->setGeometry(local);
    }
    if (field->parentWidget() == parentWidget())
        field->raise();
}

void RoundedFieldFrame::drawField(QPainter& g, bool raiseRefreshed)
{
    const int w = width();
    const QImage& left = piece(QStringLiteral("REFLeft"));
    const QImage& middle = piece(QStringLiteral("REFMiddle"));
    const QImage& right = piece(QStringLiteral("REFRight"));
    const QRect middleRect(10, 0, w - 20, middle.height());
    if (roundedEdit) {
        g.drawImage(QPoint(0, 0), left);
        g.drawImage(middleRect, middle);
        g.drawImage(QPoint(w - 10, 0), right);
    } else {
        g.drawImage(QPoint(0, 0), left);
        g.drawImage(QPoint(w - 10, 0), right);
        g.drawImage(middleRect, middle);
    }
    if (raiseRefreshed && afterRefresh)
        afterRefresh();
}

void RoundedFieldFrame::onPaint(QPainter& g)
{
    drawField(g, false);
    if (roundedEdit && roundedEdit->isFocused)
        roundedEdit->drawFocusRing();
}

void RoundedFieldFrame::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    onPaint(g);
}

// The frame takes no clicks, moves or drops, and its host hears none of them.
void RoundedFieldFrame::mousePressEvent(QMouseEvent* event) { event->accept(); }
void RoundedFieldFrame::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void RoundedFieldFrame::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void RoundedFieldFrame::enterEvent(QEnterEvent*) {}
void RoundedFieldFrame::leaveEvent(QEvent*) {}
void RoundedFieldFrame::dragEnterEvent(QDragEnterEvent* event) { event->ignore(); }
void RoundedFieldFrame::dropEvent(QDropEvent* event) { event->ignore(); }
