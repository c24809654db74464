#pragma once
#include <QString>

// The interface-text lookup every text shown to the user passes through.
namespace localizations {

// Returns the translation of `text` when one is loaded; otherwise `text` unchanged.
QString getlocalstring(const QString& text);

} // namespace localizations
