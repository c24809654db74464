#pragma once
#include <QString>

// The interface-text lookup every text shown to the user passes through.
namespace Localization {

// Returns the translation of `text` when one is loaded; otherwise `text` unchanged.
QString localText(const QString& text);

// A count with its noun, singular for 1: "1 transaction", "36,500 transactions" (the count
// grouped as figures are, the noun passing through localText).
QString countedText(qint64 count, const char* one, const char* many);

} // namespace Localization
