#pragma once
// The shared operations every window uses: balance recalculation and the change broadcast
// to open registers, name lookups, list fillers, menu builders, transaction checks,
// deleting and duplicating records, editor openers and transaction navigation.
// Company settings live in CompanySettings.h (the same namespace).
#include "model/AccountForRow.h"
#include "model/CompanySettings.h"

#include <QDateTime>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QVector>
#include <functional>

class QAction;
class QComboBox;
class QMenu;
class QWidget;

namespace SQLite {
class Statement;
}

namespace Globals {

// ---- open registers ------------------------------------------------------------------
// A window that shows one account's register (the main window, an account window). It
// registers itself while it exists, so changes reach it.
class RegisterObserver {
public:
    virtual ~RegisterObserver();
    // The account whose transactions the register lists (0 or less: none).
    virtual qint64 registerAccount() const = 0;
    // Reloads the row of the transaction and the running balances; a register that does
    // not list the ID reloads its whole account.
    virtual void reloadTransaction(qint64 transactionID) = 0;
    // Reloads the register, the balance texts shown beside it and its totals bar.
    virtual void reloadTotals() = 0;
    // Loads the register again in the fiscal year now shown and, once the rows are in,
    // selects the first of the transactions it lists and scrolls it into view.
    virtual void showSavedTransactions(const QVector<qint64>& transactionIDs) { Q_UNUSED(transactionIDs); }
};

// The main window registers with `mainWindow` true; it is served before every other view.
void registerView(RegisterObserver* view, bool mainWindow = false);
void unregisterView(RegisterObserver* view);
QVector<RegisterObserver*> registeredViews(); // main window first, then in registration order

// ---- recalculation and broadcast -------------------------------------------------------
// Recalculates the account's balance on a worker (the cache columns of its Accounts row)
// and, unless skipReload, reloads the open views at once through reloadAllTotals. When the
// worker has stored the balance, the account is queued for the main window's timer.
void recalculateAccountBalance(qint64 accountID, qint64 fiscalYearSelection, bool skipReload);
// Reloads the main window's register, balance texts and totals bar, then every other view.
void reloadAllTotals();
// Every open register showing one of the row's two accounts reloads the row.
void broadcastTransaction(qint64 transactionID);
// Rows just saved never drop out of sight: when an open register shows one of a row's
// accounts but not the row's fiscal year, the registers are brought to that year (to All Time
// when the rows lie in several years or in none) through chooseShownFiscalYear; every register
// showing one of the rows' accounts marks the saved row and brings it into view (loading
// again where it does not list it yet). Call it after the write has been committed.
void showSavedRows(const QVector<qint64>& transactionIDs);
// Chooses the fiscal year the registers show (-1 All Time) as the user's choice would (the
// main window's year pop-up sets it). Unset, only FiscalYearSplit::selectedFiscalYear changes.
extern std::function<void(qint64 fiscalYear)> chooseShownFiscalYear;
// The sum of the balances of every bank and cash account at `date`, each converted into the
// default currency first; 0 for an invalid date or on any failure.
double cashTotalAtDate(const QDateTime& date);

// One recalculation, run by a balance worker: stores the account's balance and queues it.
class BalanceCalculation {
public:
    qint64 accountID = 0;
    qint64 fiscalYearSelection = -2;
    void run();
};

// The accounts whose recalculation has finished and not been shown yet (a copy).
QVector<qint64> pendingBalanceUpdates();
// The main window's one-second timer: when accounts are queued, takes them all in one step,
// calls `refreshTexts` with their IDs (so the balance texts are read again after the new
// balances were stored), then `repaint`. Returns the IDs taken (empty: nothing was done).
QVector<qint64> drainBalanceUpdates(const std::function<void(const QVector<qint64>&)>& refreshTexts,
                                           const std::function<void()>& repaint);
// Called on the user-interface thread soon after recalculations have queued accounts (once
// per batch of them), so the views take the new figures without waiting for their timer.
// An empty function removes the listener.
void setBalanceUpdateListener(std::function<void()> listener);
// Waits until every started recalculation has finished (-1: no limit). Must not be called
// while a write group is open. True when none is left running.
bool waitForBalanceWorkers(int msecs = -1);

// ---- name lookups ----------------------------------------------------------------------
// The account whose Name is the name: exact, else the first (by ID) equal to it ignoring
// letter case; 0 when none. Throws on a failed query. Every lookup of a typed account name
// goes through it, so no second account is made for a name that differs only in case.
qint64 accountIDForName(const QString& name);
// accountIDForName, with failures read as not found. Not found: 0, or with `ask` the account the
// user picks instead (-1: none).
qint64 findAccountByName(const QString& name, bool ask);
// The person whose name as the name lists show it (PayeeInfo::composeName), or whose company
// for a person known by the company alone, equals the name ignoring letter case: the first by
// ID; 0 when none. Throws on a failed query.
qint64 personIDForName(const QString& name);
// A name typed into an account or payee field, looked up on file as the entry is saved: its
// list may not have held the name (another program held the file while the list was read, or
// the list leaves out accounts the row may not use). The ID on file (accountIDForName,
// personIDForName); 0 when no account or person has the name; NameLookupRefused when the file
// could not be read, which has been shown to the user ("The company file is busy." when another
// program holds it): the save stops and keeps what was typed, and nothing is offered for creation.
enum class NamedRecord { Account, Person };
inline constexpr qint64 NameLookupRefused = -3;
qint64 idOnFileForName(NamedRecord kind, const QString& name);
// The account picker for a name a row gives that is not on file: the account the user picks
// or makes there (a new one gets what `row` asks of it), -1 when none.
qint64 askForAccount(const QString& name, const AccountForRow& row = {});
// The person whose first name, last name or "first last" equals the name ignoring case, or
// a new person (type Other) created for it inside the caller's group. 0 for an empty or
// blank name, and when the lookup or the insert failed.
qint64 findOrCreatePayee(const QString& name);
// True when the name may be saved for the account (-1: an account not saved yet).
bool checkAccountNameFree(const QString& name, qint64 accountID, bool showMessage);
// "first" (any case) gives the first name, any other word the last name.
QString personNamePart(const QString& name, const QString& part);
QString accountNameOf(qint64 accountID);
QString personNameOf(qint64 personID);

// ---- list fillers ----------------------------------------------------------------------
// Fills `combo` with accounts (kind 0) or people (any other kind), each row's data the ID.
// relatedAccountID -2: every account; otherwise that account is left out and only partners
// of relatedType (-1: the related account's type) are listed.
// A list refused by another program's lock is filled again by itself once the file is free;
// `aroundRefill`, when given, is called then with that refill to run (a window that was clean
// before it stays clean).
void fillNameCombo(QComboBox* combo, qint64 kind, qint64 selectedID, const QString& currentText,
                     qint64 relatedAccountID, qint64 relatedType,
                     std::function<void(const std::function<void()>& refill)> aroundRefill = {});
// Empties such a list and its text, and drops the refill it waits for.
void emptyNameCombo(QComboBox* combo);
// While such a list waits (the busy notice shows over the field, or where its window said with
// BusyFile::showNoticeIn, and the field keeps what is typed), a name
// not in it may well be on file: isNameListWaiting says so.
bool isNameListWaiting(const QComboBox* combo);
// Fills a pop-up with every account (kinds 0 and 3) and selects `selectedID` or the first row.
void fillAccountPopup(QComboBox* popup, qint64 kind, qint64 selectedID);
// Sorted distinct values; with a combo box, also fills it under "None" and a separator.
QStringList listAssociations(QComboBox* combo = nullptr);
QStringList listCompanies(QComboBox* combo = nullptr);
QStringList listCardTypes(QComboBox* combo = nullptr);

// ---- menu builders ---------------------------------------------------------------------
// Opens the one-account report of the account (set by the reports window's module).
extern std::function<void(qint64 accountID)> openAccountReport;
// The "Specific Account Report" submenu of the application's Reports menu (set by the
// application when it starts; unset: none).
extern std::function<QMenu*()> specificAccountReportMenu;
// Refills that submenu (nothing without one).
void buildAccountsMenu();
void buildAccountsMenu(QMenu* submenu);
QAction* makeMenuItem(const QString& caption, const QPixmap& icon, const QPixmap& icon2x, qint64 tag,
                           bool enabled, bool finalCaption, bool last);
QAction* makeMenuSeparator();
float scalingFactor();

// ---- transaction checks ----------------------------------------------------------------
// May money move between account A and account B (typeOfB used only when B is -1)?
bool canMoveMoneyBetween(qint64 accountA, qint64 accountB, qint64 typeOfB);
// Whether the stored row `transactionID` already moves money between accounts A and B, either
// way round. Such a row keeps its pairing when it is edited, whatever the two types: an
// imported file may join accounts the program would not pair for a new row. False for a new
// row (ID below 1) or one that cannot be read.
bool isStoredBetween(qint64 transactionID, qint64 accountA, qint64 accountB);
// "" every type; "bank" 0-2; "bankinc" 0-3; "expense" 3-4; anything else none.
bool accountTypeMatchesFilter(qint64 accountType, const QString& filter);
// Asks whether to go on when the check number was already used for a payment out of the
// account by another row; true to go on.
bool confirmCheckNumber(qint64 checkNumber, qint64 accountID, qint64 transactionID);
// The same, where every row in `ownRows` is no second use (the lines of one transaction paid
// with one check).
bool confirmCheckNumber(qint64 checkNumber, qint64 accountID, const QSet<qint64>& ownRows);
// A record prepared for Transactions (column name -> value; nullptr: none): true when both
// accounts are set and may exchange money.
bool hasExchangingAccounts(const QVariantMap* record);

// ---- check print formats ---------------------------------------------------------------
// The name of a check print format (Accounts.CheckPrintFormat, CheckPrintFormats.ActualType):
// 0 "Full Check", 1 to 4 "Onto Preprinted Check Type n"; the empty text for any other number.
QString checkPrintFormatName(qint64 format);

// ---- deleting --------------------------------------------------------------------------
// Each remover is one group of writes (joining the caller's group when one is open): on
// failure it rolls back, reports the error and returns false.
bool confirmAndDeleteTransaction(qint64 transactionID);
bool removeTransaction(qint64 transactionID, bool thisRowOnly, bool noBalanceUpdate);
bool confirmAndDeleteAccount(qint64 accountID);
bool removeAccount(qint64 accountID);
bool removePerson(qint64 personID);

// ---- duplicating -----------------------------------------------------------------------
bool confirmAndDuplicateTransaction(qint64 transactionID);
bool duplicateTransaction(qint64 transactionID, bool thisRowOnly, bool noBalanceUpdate);
// Inserts a copy of the row the statement stands on (all Transactions columns); an attached
// line points to `newFirstLineID`. Returns the copy's ID, or -1 when the insert failed
// (rolled back and reported).
qint64 duplicateTransactionRow(SQLite::Statement& row, qint64 newFirstLineID);

// ---- editor openers and navigation -----------------------------------------------------
// The windows the openers create. Each window's module sets its entry when it exists; an
// opener whose window is not there yet does nothing.
struct WindowOpeners {
    // A new transaction window for an existing transaction (id, preset account).
    std::function<void(qint64 transactionID, qint64 presetAccount)> openTransaction;
    // A new blank transaction window; presetAccount -1: no To account chosen.
    std::function<void(qint64 presetAccount)> openBlankTransaction;
    std::function<void(qint64 personID, bool fromCompanySettings)> openPerson;       // -1: new
    std::function<void(qint64 accountID, bool fromCompanySettings)> openAccount;     // -1: new
    std::function<void(qint64 recurringID)> openRecurringItem;                       // -1: new
    std::function<void(const QString& association)> openAssociation;
    std::function<void(qint64 accountID, const QString& title)> openAccountWindow;
    // The account picker for a missing account name: the chosen ID, or -1. An account made
    // there gets what `row` asks of it (its type, the types it refuses).
    std::function<qint64(const QString& name, const AccountForRow& row)> pickAccountForName;
    // The account picker with the prompt of `mode` (1 Account From, 2 Account To, 3 the default
    // account of an import): the chosen ID, or -1.
    std::function<qint64(qint64 mode)> pickImportAccount;
    // The sidebar's selection: the tag of the selected row's first cell (invalid: none).
    std::function<QVariant()> sidebarSelectedTag;
    // The check layout window for a check print format (0 to 4), shown within `parent`.
    std::function<void(QWidget* parent, int n)> editCheckFormat;
};
WindowOpeners& openers();

void editTransaction(const QVariant& transactionID, qint64 presetAccount);
void editPerson(const QVariant& personID, bool fromCompanySettings);
void editAccount(const QVariant& accountID, bool fromCompanySettings);
void editRecurringTransaction(const QVariant& recurringID);
void editAssociation(const QString& association);
void openAccountInNewWindow(qint64 accountID);
// The transaction before ("previous") or after ("next") the given one in the account's
// register order, or -1.
qint64 findNextTransaction(const QString& direction, qint64 transactionID, qint64 accountID,
                           qint64 splitParentID);
// Opens the folder that holds the file in the system's file browser.
void revealInFileBrowser(const QString& filePath);

} // namespace Globals
