#include "entry/PictureWindow.h"

#include "platform/AnchorLayout.h"

#include <QLabel>
#include <QPixmap>

PictureWindow::PictureWindow(QWidget* parent) : LocalizedWindow(parent, Document)
{
    setObjectName(QStringLiteral("PictureWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setWindowTitle(QStringLiteral("View Image"));
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    resize(600, 400);
    m_canvas = new QLabel(this);
    m_canvas->setObjectName(QStringLiteral("Canvas1"));
    m_canvas->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_canvas->setFocusPolicy(Qt::NoFocus);
    auto* layout = new AnchorLayout(this, QSize(600, 400));
    layout->place(m_canvas, 0, 0, 600, 400, QStringLiteral("LTRB"));
}

void PictureWindow::ViewImage(const QImage& picture)
{
    if (picture.isNull())
        return;
    m_image = picture;
    m_canvas->setPixmap(QPixmap::fromImage(picture)); // unscaled, from the top-left corner
    resize(std::clamp(picture.width(), 64, 32000), std::clamp(picture.height(), 64, 32000));
}
