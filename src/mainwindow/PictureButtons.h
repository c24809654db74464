#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>

class QPainter;

// The drawn push buttons that act on an account list or a register: a picture for the
// normal, pressed and disabled states with a light line along the bottom edge. A press
// reports MouseDown (after the pressed picture is on screen, so a menu opened from it shows
// over the pressed button); a release inside the button, edges included, reports Clicked.
// A window that lets Tab reach the button (focus policy Qt::TabFocus) has it pressed by Space
// or Return as by a click (MouseDown, then Clicked); while it holds the focus it shows a ring
// inside its edge.
class PictureButton : public QWidget {
    Q_OBJECT
public:
    bool isPressed = false;
    // While set and disabled, the button draws its disabled picture.
    QPointer<QWidget> enableListener;

    // Draws the whole button into g.
    void drawAll(QPainter& g);
    // The picture names of the three states.
    virtual QString normalPicture() const = 0;
    virtual QString pressedPicture() const = 0;
    virtual QString disabledPicture() const = 0;
    // Whether the disabled picture is drawn.
    bool drawsDisabled() const;

signals:
    void MouseDown(int x, int y);
    void Clicked();

protected:
    explicit PictureButton(QWidget* parent);
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void pointerLeft();
};

class PlusButton : public PictureButton {
    Q_OBJECT
public:
    explicit PlusButton(QWidget* parent = nullptr) : PictureButton(parent) {}
    QString normalPicture() const override { return QStringLiteral("PICTBIGplus"); }
    QString pressedPicture() const override { return QStringLiteral("PICTBIGplus_Pressed"); }
    QString disabledPicture() const override { return QStringLiteral("PICTBIGplusdisabled"); }
};

class MinusButton : public PictureButton {
    Q_OBJECT
public:
    explicit MinusButton(QWidget* parent = nullptr) : PictureButton(parent) {}
    QString normalPicture() const override { return QStringLiteral("PICTBIGminus"); }
    QString pressedPicture() const override { return QStringLiteral("PICTBIGminus_Pressed"); }
    QString disabledPicture() const override { return QStringLiteral("PICTBIGminusdisabled"); }
};

class ActionsButton : public PictureButton {
    Q_OBJECT
public:
    explicit ActionsButton(QWidget* parent = nullptr) : PictureButton(parent) {}
    QString normalPicture() const override { return QStringLiteral("PICTBIGAction"); }
    QString pressedPicture() const override { return QStringLiteral("PICTBIGAction_Pressed"); }
    QString disabledPicture() const override { return QStringLiteral("PICTBIGActiondisabled"); }
};
