#include "controls/RoundedEditFieldField.h"

#include "controls/RoundedEditFieldCanvas.h"

#include <QFocusEvent>

RoundedEditFieldField::RoundedEditFieldField(QWidget* parent) : SelectAllEditField(parent)
{
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, QColor(255, 255, 255));
    setPalette(pal);
}

RoundedEditFieldField::~RoundedEditFieldField() = default;

void RoundedEditFieldField::SetCanvas(RoundedEditFieldCanvas* canvas) { MyCanvas = canvas; }

void RoundedEditFieldField::DrawFocus() {}

void RoundedEditFieldField::EraseFocus() {}

void RoundedEditFieldField::Event_GotFocus()
{
    DrawFocus();
    HasFocus = true;
}

void RoundedEditFieldField::Event_LostFocus()
{
    EraseFocus();
    HasFocus = false;
}

void RoundedEditFieldField::raiseLostFocus()
{
    // handled here; the host does not hear of it
    Event_LostFocus();
}

void RoundedEditFieldField::focusInEvent(QFocusEvent* event)
{
    SelectAllEditField::focusInEvent(event);
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return; // the counterpart of the focus losses the field does not count
    Event_GotFocus();
}
