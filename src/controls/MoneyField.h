#pragma once
#include "controls/SelectAllEditField.h"

#include <functional>

// The field where the user types an amount. It rewrites its own text when it loses the
// focus and when the user types "=" (with no Shift, Control or Command held): in money mode
// as money text (rounded to cents, grouped, two decimals; left as typed with
// allowsUnlimitedAmount) with the sign then forced positive or negative unless both are allowed,
// in time mode with four decimals (a field of positive amounts leaves a negative one as typed). Rewriting its own result gives the same text again.
// A money text that does not read wholly as an amount (ValueText::readAmount) is left as
// typed, and the window refuses it on saving (checkAmount). No key beeps. The windows turn the modes on in their
// handler of the field's Open.
class MoneyField : public SelectAllEditField {
    Q_OBJECT
public:
    explicit MoneyField(QWidget* parent = nullptr);

    bool moneyMode = false;
    bool negativeMoneyMode = false;
    bool timeAmountMode = false;
    bool allowsUnlimitedAmount = false;
    bool allowsEitherSign = false;

    // The host's LostFocus handler: true keeps the text as typed (no rewrite). A handler set
    // through the base class's LostFocus is called too and counts as false.
    std::function<bool()> LostFocus;

    // Rewrites the text by the field's mode.
    void rewriteByMode();
    // A field of positive amounts: money mode, with neither the negative sign forced nor both
    // signs allowed. It leaves a negative amount as typed, and checkAmount refuses it.
    bool refusesNegative() const;
    // In money mode: true with the amount when the text reads (and has a sign the field takes);
    // otherwise shows the message, puts the focus here and answers false.
    bool checkAmount(double& value, QWidget* parent);
    // The message for an amount that does not read or is too large.
    static void refuseAmount(const QString& typed, QWidget* parent);
    // The message for a negative amount where only positive ones are taken.
    static void refuseNegativeAmount(const QString& typed, QWidget* parent);

protected:
    bool raiseKeyDown(const QString& key) override;
    void raiseLostFocus() override;
};
