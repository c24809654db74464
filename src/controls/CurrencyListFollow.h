#pragma once
// A window's list of currencies that follows the company's currency table while the window is
// open: a currency added, removed, renamed or made the default shows in it at once.
#include <functional>

class QComboBox;
class QObject;
class QString;

namespace CurrencyListFollow {

// Runs `follow` after every change of the currency table or of the default currency, until
// `owner` is destroyed.
void listen(QObject* owner, std::function<void()> follow);

// Fills `list` again through `load`, given the ID of the chosen currency (empty when none is
// chosen); `load` chooses that currency when the table still has it, else its own default.
// True when the chosen currency was replaced by another one.
bool reload(const QComboBox* list, const std::function<void(const QString& chosenID)>& load);

} // namespace CurrencyListFollow
