#include "controls/RoundedFieldEdit.h"

#include "controls/RoundedFieldFrame.h"

#include <QFocusEvent>

RoundedFieldEdit::RoundedFieldEdit(QWidget* parent) : SelectAllEditField(parent)
{
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, QColor(255, 255, 255));
    setPalette(pal);
}

RoundedFieldEdit::~RoundedFieldEdit() = default;

void RoundedFieldEdit::setRoundedFrame(RoundedFieldFrame* canvas) { roundedFrame = canvas; }

void RoundedFieldEdit::drawFocusRing() {}

void RoundedFieldEdit::eraseFocusRing() {}

void RoundedFieldEdit::onGotFocus()
{
    drawFocusRing();
    isFocused = true;
}

void RoundedFieldEdit::onLostFocus()
{
    eraseFocusRing();
    isFocused = false;
}

void RoundedFieldEdit::raiseLostFocus()
{
    // handled here; the host does not hear of it
    onLostFocus();
}

void RoundedFieldEdit::focusInEvent(QFocusEvent* event)
{
    SelectAllEditField::focusInEvent(event);
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return; // the counterpart of the focus losses the field does not count
    onGotFocus();
}
