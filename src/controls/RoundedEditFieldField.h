#pragma once
#include "controls/SelectAllEditField.h"

#include <QPointer>

class RoundedEditFieldCanvas;

// The borderless field that sits inside a RoundedEditFieldCanvas. It keeps track of whether
// it has the focus (the frame reads it when it paints); getting and losing the focus are
// its own business and do not reach the host. No focus ring is drawn.
class RoundedEditFieldField : public SelectAllEditField {
    Q_OBJECT
public:
    explicit RoundedEditFieldField(QWidget* parent = nullptr);
    ~RoundedEditFieldField() override;

    QPointer<RoundedEditFieldCanvas> MyCanvas;
    bool UseRoundedFocusRing = false;
    // True from the moment the field gets the focus until it loses it.
    bool HasFocus = false;

    void Event_LostFocus();
    void Event_GotFocus();
    void SetCanvas(RoundedEditFieldCanvas* canvas);
    // The focus ring: draws nothing.
    void DrawFocus();
    void EraseFocus();

protected:
    void raiseLostFocus() override;
    void focusInEvent(QFocusEvent* event) override;
};
