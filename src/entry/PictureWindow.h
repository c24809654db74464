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
    void ViewImage(const QImage& picture);
    QLabel* Canvas1() const { return m_canvas; }
    const QImage& shownImage() const { return m_image; }

private:
    QLabel* m_canvas = nullptr;
    QImage m_image;
};
