#pragma once
#include <QToolBar>
#include <QWidget>
#include <functional>

class QAction;

// The main window's toolbar: one disabled, empty button. The window hides it as it opens and
// uses ToolbarStripView as its toolbar area instead.
class MainToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit MainToolBar(QWidget* parent = nullptr);
    QAction* placeholderItem = nullptr;
};

// The strip across the top of the main window: draws a grey rule along its bottom edge,
// raises Open once when it opens and popupWanted on a press inside the pop-up area.
class ToolbarStripView : public QWidget {
    Q_OBJECT
public:
    explicit ToolbarStripView(QWidget* parent = nullptr);

    bool isPushed = false;
    qint64 popupLeft = 0;
    qint64 popupRight = 0;
    qint64 popupTop = 0;
    qint64 popupBottom = 0;
    QWidget* ownerWindow = nullptr;

    // The owner's answer to popupText (the fiscal-year pop-up's text).
    std::function<QString()> popupText;

    // Clears isPushed and repaints; the owner calls it when its pop-up menu has closed.
    void onPopupClosed();
    void Paint(QPainter& g);
    // True when the press was taken (inside the pop-up area).
    bool onMouseDown(qint64 x, qint64 y);

signals:
    void popupWanted();
    void Open();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    bool m_opened = false;
};
