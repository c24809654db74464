/*
 * Turns a line edit's Qt events into calls its host can answer. An event passes from the Qt
 * override to an on...() method, which does the field's own work, and then to a raise...() hook,
 * which calls the host's handler if one is set. For mouse presses and keys the host answers before
 * QLineEdit acts, and true keeps the event from it; polishing and loss of focus reach QLineEdit
 * first. The select-all command arrives by menu or by shortcut and ends in the same method.
 */
#include "controls/SelectAllEditField.h"

#include "app/App.h"
#include "controls/LocalizedKeys.h"
#include "platform/MenuCommands.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

SelectAllEditField::SelectAllEditField(QWidget* parent) : QLineEdit(parent) {}

SelectAllEditField::~SelectAllEditField() = default;

bool SelectAllEditField::event(QEvent* e)
{
    const bool result = QLineEdit::event(e);
    if (e->type() == QEvent::Polish && !m_opened)
        onOpen();
    return result;
}

void SelectAllEditField::onOpen()
{
    if (m_opened)
        return;
    // Set before the host is called, so a handler that leads back here does not open the field
    // twice.
    m_opened = true;
    App().addToMethodTrail(QStringLiteral("0001125"));
    raiseOpen();
}

bool SelectAllEditField::onMouseDown(qint64 x, qint64 y) { return raiseMouseDown(x, y); }

void SelectAllEditField::onEnableMenuItems()
{
    MenuCommands::enable(QStringLiteral("EditSelectAll"), true);
    raiseEnableMenuItems();
}

bool SelectAllEditField::onKeyDown(const QString& key)
{
    emit keyReported(key);
    return raiseKeyDown(key);
}

void SelectAllEditField::onLostFocus()
{
    if (isDateField)
        completeDate();
    raiseLostFocus();
}

bool SelectAllEditField::onEditSelectAll()
{
    App().addToMethodTrail(QStringLiteral("0001126"));
    setSelection(0, static_cast<int>(text().size()));
    return false;
}

void SelectAllEditField::completeDate() {}

// Qt gives -1 as the selection start when nothing is selected, so the caret position stands in for
// it.
int SelectAllEditField::selectionStartOrCursor() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }

int SelectAllEditField::selectedLength() const { return hasSelectedText() ? static_cast<int>(selectionLength()) : 0; }

bool SelectAllEditField::handleMenuCommand(const QString& itemName)
{
    if (itemName.compare(QLatin1String("EditSelectAll"), Qt::CaseInsensitive) == 0)
        return onEditSelectAll();
    return false;
}

void SelectAllEditField::enableMenuItems() { onEnableMenuItems(); }

bool SelectAllEditField::raiseMouseDown(qint64 x, qint64 y) { return MouseDown ? MouseDown(x, y) : false; }

void SelectAllEditField::raiseOpen()
{
    if (Open)
        Open();
}

bool SelectAllEditField::raiseKeyDown(const QString& key) { return keyDown ? keyDown(key) : false; }

void SelectAllEditField::raiseLostFocus()
{
    if (LostFocus)
        LostFocus();
}

void SelectAllEditField::raiseEnableMenuItems()
{
    if (EnableMenuItems)
        EnableMenuItems();
}

void SelectAllEditField::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (onMouseDown(p.x(), p.y())) {
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void SelectAllEditField::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        // the menu command's shortcut, which the field receives while it has the focus
        onEditSelectAll();
        event->accept();
        return;
    }
    // These shortcuts go straight to QLineEdit without the host hearing of them, as does a key for
    // which localizedKeyText gives no text.
    const bool editingShortcut = event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)
        || event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Undo)
        || event->matches(QKeySequence::Redo);
    const QString key = localizedKeyText(event);
    if (!editingShortcut && !key.isEmpty() && onKeyDown(key)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SelectAllEditField::focusOutEvent(QFocusEvent* event)
{
    // The menu bar taking the keys (Alt+F) keeps the selection, as a pop-up does: the keys typed
    // once a window its menu opened has closed replace the selected text, not add to it.
    const int selectedFrom = selectionStart();
    const int selectedLength = selectionLength();
    // QLineEdit drops the selection here for some focus reasons, which is why both values are read
    // first.
    QLineEdit::focusOutEvent(event);
    if (event->reason() == Qt::MenuBarFocusReason && selectedFrom >= 0 && selectedLength > 0)
        setSelection(selectedFrom, selectedLength);
    // a pop-up menu or another application taking the focus for a while is no loss of focus
    // within the window
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    // The menu bar taking the focus still counts as a loss; only the two reasons above return
    // early.
    onLostFocus();
}
