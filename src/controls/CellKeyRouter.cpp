#include "controls/CellKeyRouter.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace CellKeys {

Action actionFor(int key, Qt::KeyboardModifiers modifiers, bool comboEditor, qint64 arrows)
{
    switch (key) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        return modifiers.testFlag(Qt::ControlModifier) ? Action::Delete : Action::None;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Action::Confirm;
    case Qt::Key_Escape:
        return Action::Cancel;
    case Qt::Key_Tab:
        return modifiers.testFlag(Qt::ShiftModifier) ? Action::Left : Action::Right;
    case Qt::Key_Backtab:
        return Action::Left;
    case Qt::Key_Left:
        return arrows > 1 ? Action::Left : Action::None;
    case Qt::Key_Right:
        return arrows > 1 ? Action::Right : Action::None;
    case Qt::Key_Up:
        return arrows > 0 ? Action::Up : Action::None;
    case Qt::Key_Down:
        if (comboEditor)
            return arrows == 1 || arrows == 3 ? Action::Down : Action::None;
        return arrows > 0 ? Action::Down : Action::None;
    default:
        return Action::None;
    }
}

} // namespace CellKeys

CellKeyRouter::CellKeyRouter(QWidget* editor, Handler handler) : QObject(editor), m_handler(std::move(handler)) {}

CellKeyRouter* CellKeyRouter::install(QWidget* editor, Handler handler)
{
    auto* router = new CellKeyRouter(editor, std::move(handler));
    editor->installEventFilter(router);
    if (auto* combo = qobject_cast<QComboBox*>(editor); combo && combo->lineEdit())
        combo->lineEdit()->installEventFilter(router);
    return router;
}

bool CellKeyRouter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    auto* k = static_cast<QKeyEvent*>(event);
    const int key = k->key();
    const bool tab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
    if (type == QEvent::ShortcutOverride) {
        // The keys that end or move the edit belong to the editor, not to a window shortcut
        // (a dialog's Escape, a menu's Return).
        const CellKeys::Action a = CellKeys::actionFor(key, k->modifiers(), false, 0);
        if (a == CellKeys::Action::Confirm || a == CellKeys::Action::Cancel || a == CellKeys::Action::Delete || tab)
            k->accept();
        return false;
    }
    const bool used = m_handler && m_handler(key, k->modifiers());
    if (used || tab) {
        k->accept();
        return true;
    }
    return false;
}
