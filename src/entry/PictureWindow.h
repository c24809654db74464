#pragma once
#include "controls/LocalizedWindow.h"

#include <QImage>

class QLabel;

// The viewer of a transaction's picture: shows it unscaled from the top-left corner, the
// window taking the picture's size within 64 x 64 and 32000 x 32000.
class PictureWindow : public LocalizedWindow {
    Q_OBJECT
public:
    explicit PictureWindow(QWidget* parent = nullptr);
    void showPicture(const QImage& picture);
    QLabel* pictureLabel() const { return m_pictureLabel; }
    const QImage& shownImage() const { return m_image; }

private:
    QLabel* m_pictureLabel = nullptr;
    QImage m_image;
};
