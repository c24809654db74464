#pragma once
#include <QToolButton>
#include <QVariant>
#include <QVector>
#include <functional>

// A bevel button (a tool button that may carry a menu) that translates its caption, but not
// its menu rows, when it opens. A press on a button with a menu pops the menu up under the
// button through the prompter.
class LocalizedBevelButton : public QToolButton {
    Q_OBJECT
public:
    explicit LocalizedBevelButton(QWidget* parent = nullptr);
    LocalizedBevelButton(const QString& caption, QWidget* parent = nullptr);

    // Raised once when the control opens, after its caption has been translated.
    std::function<void()> Open;

    // Translates the caption and raises Open. Runs once, when the control is first polished
    // (as its window is shown); later calls do nothing.
    void onOpen();
    bool hasOpened() const { return m_opened; }

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Space on a button with a menu opens the menu as a click does.
    void keyPressEvent(QKeyEvent* event) override;
    // Raises Open; a subclass that handles the event overrides this.
    virtual void raiseOpen();

private:
    // The button's menu, shown below it through the prompter.
    void openMenu();
    bool m_opened = false;
};
