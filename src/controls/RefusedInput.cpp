#include "controls/RefusedInput.h"

#include "model/Localization.h"
#include "model/ValueRanges.h"
#include "model/ValueText.h"
#include "platform/Prompter.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>

namespace RefusedInput {

namespace {
QString loc(const char* text) { return Localization::localText(QString::fromUtf8(text)); }
} // namespace

void focusField(QWidget* field)
{
    if (!field)
        return;
    field->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->selectAll();
    else if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(field))
        spin->selectAll();
}

void refuseDate(const QString& typed, const QString& unreadableMessage, const QString& unreadableExplanation,
                QWidget* parent)
{
    QDateTime unused;
    int year = 0;
    const ValueText::DateText read = ValueText::checkDate(typed, unused, false, &year);
    if (read == ValueText::DateText::NoSuchDate) {
        prompter().showMessageBox(loc("The date \"") + typed.trimmed() + loc("\" does not exist."),
                                  loc("Please check its day and its month."), parent);
        return;
    }
    if (read == ValueText::DateText::YearOutOfRange) {
        prompter().showMessageBox(loc("The year ") + QString::number(year) + loc(" is out of range."),
                                  loc("Please type a date from the year ") + QString::number(ValueRanges::kFirstYear)
                                      + loc(" to the year ") + QString::number(ValueRanges::kLastYear) + QStringLiteral("."),
                                  parent);
        return;
    }
    prompter().showMessageBox(unreadableMessage, unreadableExplanation, parent);
}

void refuseCellDate(const QString& typed, const QDate& example, QWidget* parent)
{
    refuseDate(typed, loc("The date \"") + typed + loc("\" cannot be read."),
               loc("Please type a date with its year, such as ") + ValueText::formatDate(example) + QStringLiteral("."),
               parent);
}

void refuseCheckNumber(const QString& typed, bool negative, QWidget* parent)
{
    prompter().showMessageBox(negative ? loc("A check number cannot be negative.")
                                       : loc("The check number \"") + typed + loc("\" cannot be read."),
                              loc("Please type a whole number, such as 1001."), parent);
}

void refuseRate(const QString& explanation, QWidget* parent)
{
    prompter().showMessageBox(loc("The exchange rate must be a number from ")
                                  + ValueText::formatNumber(ValueRanges::kSmallestRate, QStringLiteral("0.00000000"))
                                  + loc(" to ") + ValueText::formatNumber(ValueRanges::kLargestRate, QStringLiteral("#,###"))
                                  + QLatin1Char('.'),
                              explanation, parent);
}

} // namespace RefusedInput
