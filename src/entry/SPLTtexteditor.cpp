/*
 * Provides a one-line editor laid over a cell, which sends each text change to its line list with
 * -1 as the ID. Keys are offered to the list first, and those it declines are handled as in an
 * ordinary field. Without a list it is just that field.
 */
#include "entry/SPLTtexteditor.h"

#include "entry/LBSplitEditor.h"

#include <QKeyEvent>

SPLTtexteditor::SPLTtexteditor(QWidget* parent) : SelectAllEditField(parent)
{
    setFixedHeight(22);
    // Unlike textEdited, textChanged also fires for setText, so code that loads a cell must set
    // loadingme around it or the loading is reported as input.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (loadingme || !mylisttrns)
            return;
        mylisttrns->UpdateFromInput(text, -1);
    });
}

bool SPLTtexteditor::handleMenuCommand(const QString& itemName)
{
    if (itemName.compare(QLatin1String("EditCopy"), Qt::CaseInsensitive) == 0)
        return false; // copying is left to the platform's editing commands
    return SelectAllEditField::handleMenuCommand(itemName);
}

bool SPLTtexteditor::event(QEvent* e)
{
    // Tab and Shift-Tab move between cells instead of between the window's controls.
    if (e->type() == QEvent::KeyPress && mylisttrns) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            if (mylisttrns->EditorKeyDown(k->key(), k->modifiers(), false)) {
                k->accept();
                return true;
            }
        }
    }
    return SelectAllEditField::event(e);
}

void SPLTtexteditor::keyPressEvent(QKeyEvent* event)
{
    if (mylisttrns && mylisttrns->EditorKeyDown(event->key(), event->modifiers(), false)) {
        event->accept();
        return;
    }
    SelectAllEditField::keyPressEvent(event);
}
