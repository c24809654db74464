#pragma once
#include <QString>

// The interface-text lookup every text shown to the user passes through.
namespace Localization {

// Returns the translation of `text` when one is loaded; otherwise `text` unchanged.
QString localText(const QString& text);

} // namespace Localization
