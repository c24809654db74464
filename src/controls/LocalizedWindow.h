#pragma once
#include "platform/CommandHandler.h"

#include <QDialog>

// The base of the program's ordinary windows. When the window opens its title passes
// through the interface-text lookup before the window's own Open runs; Esc closes a window
// laid out as a sheet (a window-modal dialog) unless the sheet's own keyDown takes it, and
// reaches every other window's own keyDown, which decides what it does (a plain dialog does
// not close itself on Esc); centerOnScreen
// centres the window on the first screen. Windows answer menu commands through
// CommandHandler.
class LocalizedWindow : public QDialog, public CommandHandler {
    Q_OBJECT
public:
    // The frame kinds windows are laid out with (numbered as the window frame codes).
    enum FrameKind { Document = 0, MovableModal = 1, ModalDialog = 2, Sheet = 8 };

    explicit LocalizedWindow(QWidget* parent = nullptr, FrameKind frame = Document);

    FrameKind frameKind() const { return m_frame; }
    // Sets the frame kind (before the window is shown): a sheet is window-modal, the
    // modal dialogs are application-modal, a document window is a plain window.
    void setFrameKind(FrameKind frame);
    bool isSheet() const { return m_frame == Sheet; }

    // The handler of the window's opening: translates the title, then runs Open(). Runs
    // once, when the window is first shown; later calls do nothing.
    void onOpen();
    bool hasOpened() const { return m_opened; }
    // The handler of a key press: every key goes to keyDown() and its answer is returned;
    // Esc on a sheet that keyDown() leaves closes the sheet (true).
    bool onKeyDown(const QString& key);
    // The handler of a pointer move over the window: passes it to MouseMove().
    void onMouseMove(qint64 x, qint64 y);

    // Centres the window on the first screen (screen 0, whatever screen it is on).
    void centerOnScreen();
    // The position centerOnScreen gives a window of `window` size on a first screen of `screen`
    // size: half the screen minus half the window, truncated toward zero.
    static QPoint centredPosition(const QSize& screen, const QSize& window);

protected:
    // The window's own events, for derived windows to override.
    virtual void Open() {}
    // Answers true when the key was handled.
    virtual bool keyDown(const QString& key) { return false; }
    // For a keyDown whose Esc closes the window like its Cancel button: closes the window and
    // answers true on Esc, answers false for any other key.
    bool closeOnEscape(const QString& key);
    virtual void MouseMove(qint64 x, qint64 y) {}

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    FrameKind m_frame = Document;
    bool m_opened = false;
};
