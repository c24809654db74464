#pragma once
#include "platform/CommandHandler.h"

#include <QLineEdit>
#include <QPointer>
#include <functional>

// The single-line text field the windows place for typed entry. While it has the focus it
// enables Edit > Select All and carries the command out itself by selecting its whole text.
// It passes its Open, MouseDown, keyDown, LostFocus and EnableMenuItems on to its host
// through the handlers below; a handler that answers true has handled the event, and a
// missing handler answers false. A subclass handles these events by overriding the
// raise...() hooks, so the field's own handling always runs first.
class SelectAllEditField : public QLineEdit, public CommandHandler {
    Q_OBJECT
public:
    explicit SelectAllEditField(QWidget* parent = nullptr);
    ~SelectAllEditField() override;

    // ---- properties ------------------------------------------------------------------------
    // A date field runs completeDate() each time it loses the focus, before its host hears
    // of it.
    bool isDateField = false;

    // ---- events relayed to the host ----------------------------------------------------------
    std::function<bool(qint64 x, qint64 y)> MouseDown;
    std::function<void()> Open;
    std::function<bool(const QString& key)> keyDown;
    std::function<void()> LostFocus;
    std::function<void()> EnableMenuItems;

    // ---- handlers ----------------------------------------------------------------------------
    // Runs once, when the field is first polished (as its window is shown).
    void onOpen();
    bool hasOpened() const { return m_opened; }
    bool onMouseDown(qint64 x, qint64 y);
    void onEnableMenuItems();
    bool onKeyDown(const QString& key);
    void onLostFocus();
    // Edit > Select All: selects the whole text. Answers false (the command goes on to be
    // routed as usual).
    bool onEditSelectAll();
    // Run when a date field loses the focus; does nothing here.
    virtual void completeDate();

signals:
    // A key the field reports through keyDown, sent before the host's handler hears of it.
    void keyReported(const QString& key);

public:

    // The selection as the windows read it: its start (the caret when nothing is selected)
    // and its length in characters.
    int selectionStartOrCursor() const;
    int selectedLength() const;

    // ---- menu commands -------------------------------------------------------------------------
    bool handleMenuCommand(const QString& itemName) override;
    void enableMenuItems() override;

protected:
    virtual bool raiseMouseDown(qint64 x, qint64 y);
    virtual void raiseOpen();
    virtual bool raiseKeyDown(const QString& key);
    virtual void raiseLostFocus();
    virtual void raiseEnableMenuItems();

    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_opened = false;
};
