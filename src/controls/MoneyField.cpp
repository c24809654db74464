#include "controls/MoneyField.h"

#include "controls/RefusedInput.h"
#include "app/App.h"
#include "model/Formatters.h"
#include "model/ValueText.h"
#include "model/ValueRanges.h"
#include "model/Localization.h"
#include "platform/Prompter.h"

#include <QGuiApplication>

MoneyField::MoneyField(QWidget* parent)
    : SelectAllEditField(parent)
{
}

void MoneyField::rewriteByMode()
{
    App().addToMethodTrail(QStringLiteral("0001099"));
    QString t = text();
    if (moneyMode) {
        double typed = 0;
        if (!allowsUnlimitedAmount && !ValueText::readAmount(t, typed))
            return; // kept as typed: the window refuses it when saving
        // A field of positive amounts leaves a negative one as typed ("-50", "(50)"): the
        // window refuses it on saving, never stores it as 50.
        if (!allowsUnlimitedAmount && refusesNegative() && typed < 0)
            return;
        if (!allowsUnlimitedAmount)
            t = ValueText::amountCellText(t);
        if (!allowsEitherSign) {
            const bool negative = t.startsWith(QLatin1Char('-'));
            if (negativeMoneyMode && !negative)
                t.prepend(QLatin1Char('-'));
            else if (!negativeMoneyMode && negative)
                t.remove(0, 1);
        }
    } else if (timeAmountMode) {
        t = Formatters::formatTime(t);
    } else {
        return;
    }
    if (t != text())
        setText(t);
}

bool MoneyField::refusesNegative() const { return moneyMode && !allowsEitherSign && !negativeMoneyMode; }

bool MoneyField::checkAmount(double& value, QWidget* parent)
{
    if (ValueText::readAmount(text(), value)) {
        if (!refusesNegative() || value >= 0)
            return true;
        refuseNegativeAmount(text(), parent);
        RefusedInput::focusField(this);
        return false;
    }
    refuseAmount(text(), parent);
    RefusedInput::focusField(this);
    return false;
}

void MoneyField::refuseAmount(const QString& typed, QWidget* parent)
{
    const auto loc = [](const char* t) { return Localization::localText(QString::fromUtf8(t)); };
    double unused = 0;
    const QString largest = ValueText::formatAmount(ValueRanges::kLargestAmount);
    if (ValueText::checkAmount(typed, unused) == ValueText::AmountText::TooLarge) {
        prompter().showMessageBox(loc("The amount \"") + typed + loc("\" is too large."),
                          loc("Amounts may be at most ") + largest + loc(", in either sign."), parent);
        return;
    }
    prompter().showMessageBox(loc("The amount \"") + typed + loc("\" cannot be read."),
                      loc("Please type an amount such as ") + ValueText::formatAmount(1234.56) + loc(", at most ") + largest
                          + QStringLiteral("."),
                      parent);
}

void MoneyField::refuseNegativeAmount(const QString& typed, QWidget* parent)
{
    const auto loc = [](const char* t) { return Localization::localText(QString::fromUtf8(t)); };
    prompter().showMessageBox(loc("The amount \"") + typed + loc("\" is negative."),
                              loc("Please type the amount without a sign."), parent);
}

bool MoneyField::raiseKeyDown(const QString& key)
{
    if (key == QLatin1String("=") && (moneyMode || timeAmountMode)) {
        // The live keyboard state decides, not the state recorded with the key.
        const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
        if (!(held & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier))) {
            rewriteByMode();
            setSelection(0, static_cast<int>(text().size())); // the whole new text
            return true;
        }
    }
    return SelectAllEditField::raiseKeyDown(key);
}

void MoneyField::raiseLostFocus()
{
    bool keep = false;
    if (LostFocus)
        keep = LostFocus();
    if (SelectAllEditField::LostFocus)
        SelectAllEditField::LostFocus();
    if (!keep)
        rewriteByMode();
}
