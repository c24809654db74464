#pragma once
#include "controls/SelectAllEditField.h"

#include <QPointer>

class RoundedFieldFrame;

// The borderless field that sits inside a RoundedFieldFrame. It keeps track of whether
// it has the focus (the frame reads it when it paints); getting and losing the focus are
// its own business and do not reach the host. No focus ring is drawn.
class RoundedFieldEdit : public SelectAllEditField {
    Q_OBJECT
public:
    explicit RoundedFieldEdit(QWidget* parent = nullptr);
    ~RoundedFieldEdit() override;

    QPointer<RoundedFieldFrame> roundedFrame;
    // True from the moment the field gets the focus until it loses it.
    bool isFocused = false;

    void onLostFocus();
    void onGotFocus();
    void setRoundedFrame(RoundedFieldFrame* canvas);
    // The focus ring: draws nothing.
    void drawFocusRing();
    void eraseFocusRing();

protected:
    void raiseLostFocus() override;
    void focusInEvent(QFocusEvent* event) override;
};
