#pragma once
#include <QtGlobal>
#include <functional>

// The preferences that model code follows. They are kept by prefs/Preferences, which model code
// does not include: the application hands in how to read them when it starts (QuillmarkApp's
// constructor). Without a reader each gives the preference's default.
namespace PreferenceValues {

struct Readers {
    // Preferences::registerSortOrder: 0 oldest first, 1 newest first (default 0).
    std::function<qint64()> displayOrder;
    // Preferences::includeSubAccountsInTotalsBar: an account's figures with sub-accounts
    // asked for add those of its sub-accounts (default false).
    std::function<bool()> includeSubAccountTotals;
};
// Set once at start-up, before any worker reads them.
void setReaders(Readers readers);

qint64 displayOrder();
bool includeSubAccountTotals();

} // namespace PreferenceValues
