/*
 * Locks the input controls under a widget while the company database is read-only. One walk over
 * all descendants tests each against the keep list, then against the control kinds it knows. A
 * widget of another kind, such as a plain list or a label, matches no branch and stays as it is.
 * Nothing here unlocks a control again.
 */
#include "controls/ViewingOnly.h"

#include "platform/DbFileState.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace ViewingOnly {

void lockEditing(QWidget* area, const QList<QWidget*>& keep)
{
    if (!area || !Db::isReadOnly())
        return;
    auto kept = [&keep](QWidget* w) {
        for (QWidget* k : keep)
            if (k && (k == w || k->isAncestorOf(w)))
                return true;
        return false;
    };
    for (QWidget* w : area->findChildren<QWidget*>()) {
        if (kept(w))
            continue;
        if (auto* line = qobject_cast<QLineEdit*>(w)) {
            // The line of an editable pop-up goes with its pop-up.
            if (!qobject_cast<QComboBox*>(line->parentWidget()))
                line->setReadOnly(true);
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
            plain->setReadOnly(true);
        } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
            rich->setReadOnly(true);
        } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
            spin->setReadOnly(true);
        } else if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w)) {
            // Buttons and pop-ups have no read-only state in Qt, so disabling is the way to stop
            // them.
            w->setEnabled(false);
        }
    }
}

} // namespace ViewingOnly
