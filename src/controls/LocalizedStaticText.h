#pragma once
#include <QLabel>
#include <functional>

// A label that translates its text when it opens. A text ending in one colon is looked up
// without that colon, which is put back after the translation ("Name:" is looked up as
// "Name").
class LocalizedStaticText : public QLabel {
    Q_OBJECT
public:
    explicit LocalizedStaticText(QWidget* parent = nullptr);
    LocalizedStaticText(const QString& text, QWidget* parent = nullptr);

    // When true, the label keeps its text as laid out when it opens (SetText still
    // translates).
    bool keepsLaidOutText = false;

    // Raised once when the label opens, before its text is translated: a text set here is
    // translated too.
    std::function<void()> Open;

    // Raises Open, then translates the text unless keepsLaidOutText. Runs once, when the label is
    // first polished (as its window is shown); later calls do nothing.
    void onOpen();
    bool hasOpened() const { return m_opened; }
    // Sets the label's text to the translation of `text`, by the colon rule.
    void SetText(const QString& text);

    // The translation of `text` by the colon rule.
    static QString translated(const QString& text);

protected:
    bool event(QEvent* e) override;
    virtual void raiseOpen();

private:
    bool m_opened = false;
};
