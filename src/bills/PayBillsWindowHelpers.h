#pragma once
// Small helpers shared by the files of PayBillsWindow (the frame, its list's cells and the
// paying); not for other windows.
#include "model/Formatters.h"
#include "model/Localization.h"
#include "model/ValueText.h"

#include <QString>

namespace PayBillsWindowHelpers {

// The text shown to the user in the user's language.
inline QString L(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

// An amount as the list and the totals show it: grouped, two decimals, no currency sign.
inline QString moneyText(double v) { return Formatters::formatMoney(ValueText::formatAmount(v), false, false, QString()); }

} // namespace PayBillsWindowHelpers
