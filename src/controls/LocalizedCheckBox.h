#pragma once
#include <QCheckBox>
#include <functional>

// A check box that translates its caption when it opens.
class LocalizedCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit LocalizedCheckBox(QWidget* parent = nullptr);
    LocalizedCheckBox(const QString& caption, QWidget* parent = nullptr);

    // Raised once when the control opens, after its caption has been translated.
    std::function<void()> Open;

    // Translates the caption and raises Open. Runs once, when the control is first polished
    // (as its window is shown); later calls do nothing.
    void onOpen();
    bool hasOpened() const { return m_opened; }

protected:
    bool event(QEvent* e) override;
    // Raises Open; a subclass that handles the event overrides this.
    virtual void raiseOpen();

private:
    bool m_opened = false;
};
