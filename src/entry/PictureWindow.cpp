/*
 * Shows one image in a window of its own that deletes itself on closing. The constructor pins a
 * label to all four edges, and showPicture then fills the label and sizes the window to the image.
 * A null image changes nothing.
 */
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
    m_pictureLabel = new QLabel(this);
    m_pictureLabel->setObjectName(QStringLiteral("pictureLabel"));
    m_pictureLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pictureLabel->setFocusPolicy(Qt::NoFocus);
    auto* layout = new AnchorLayout(this, QSize(600, 400));
    layout->place(m_pictureLabel, 0, 0, 600, 400, QStringLiteral("LTRB"));
}

void PictureWindow::showPicture(const QImage& picture)
{
    if (picture.isNull())
        return;
    m_image = picture;
    m_pictureLabel->setPixmap(QPixmap::fromImage(picture)); // unscaled, from the top-left corner
    // The window can be larger than a small picture: one of 40 x 3000 gives a window of 64 x 3000.
    resize(std::clamp(picture.width(), 64, 32000), std::clamp(picture.height(), 64, 32000));
}
