#pragma once
#include <QColor>
#include <QString>
#include <QVariant>
#include <QVector>

// The per-user preferences: held in memory as the properties below and stored in the tagged
// text file "Quillmark Prefs" directly in the user's configuration folder
// (QStandardPaths::GenericConfigLocation). The file is read once at start-up and rewritten
// whole after every change: a caller that changes a preference calls savePreferences().
// The viewed fiscal year, also stored in the file, is FiscalYearSplit::selectedFiscalYear.
namespace Preferences {

extern qint64 arrowKeyMode;            // 0..3, arrow keys in cell editors
extern qint64 registerSortOrder;                // 0 oldest first, 1 newest first
extern bool confirmSavingChanges;
extern bool showErrorWarnings;
extern bool showAccountIcons;
extern bool limitBackups;
extern bool wasFullScreen;
extern bool includeSubAccountsInTotalsBar;
extern qint64 backupInterval;              // 0 never, 1 daily, 2 weekly, 3 monthly
extern qint64 backupLimit;           // MB or number of backups
extern qint64 backupLimitMode;             // 0 MB, 1 files
extern QString backupFolder;       // empty: the default folder
extern QString lastBackupDate;       // "yyyy-MM-dd HH:mm:ss" or empty
extern qint64 accountFilterMode;           // 0..3
extern bool toolBarHidden;
extern bool checkForUpdatesAutomatically;
extern QString toolBarSetup;
extern QString mainWindowGeometry;            // "left,top,width,height"
extern qint64 sidebarWidth;                   // the main window's sidebar width; 0: as designed
extern QString payPalImportSettings;
extern QString lastOpenedFilePath;         // "-1": none
// The company files closed last, each with SQLite's change counter when it was closed: a file
// whose counter moved since was written by another program. Entries "counter:path" (the path
// percent-encoded), joined by "|".
extern QString closedFileCounters;
extern QString transactionWindowGeometry;
extern QString recurringWindowGeometry;
extern QString peopleWindowGeometry;
extern qint64 registerColorMode;                   // 0 none, 2 by account, 3 by kind of transaction
extern qint64 splitTabStaysOnRow;   // 0 next row, 1 same row
// The addresses of the web services, set by editing the file (empty: none, nothing is sent):
// the exchange-rate service's base address, the update check's script (also asked for the
// release notes), the page the update notice's Download button opens, and the web site the
// about box links to.
extern QString currencyServiceAddress;
extern QString updateCheckAddress;
extern QString downloadAddress;
extern QString webSiteAddress;

// One colour per account type (index = type number); QuillmarkApp::loadAccountTypes sizes it to ten.
extern QVector<QColor> accountColors;
// Eleven colours: 0 split, 1 payment, 2 deposit, 3 transfer, 4 currentdateline,
// 5 positivebalance, 6 negativebalance, 7..10 unnamed.
extern QVector<QColor> otherColors;

// The file's full path ("<config folder>/Quillmark Prefs").
QString preferencesFilePath();

// Reads the file (a missing or unreadable file gives every default) and sets every preference.
void loadPreferences();
// Sets every preference from the text of a preferences file (the reading of loadPreferences).
void loadPreferencesFromText(const QString& text);

// Builds the file's text from the values in memory.
QString preferencesText();
// Rewrites the file from the values in memory: written to a temporary file beside it and
// renamed over it, so a failed write keeps the old file. The folder is created when missing.
// Returns false when nothing could be written (nothing is shown).
bool savePreferences();

// Colours by key: a whole number selects an account type, a text one of the names
// "split", "payment", "deposit", "transfer", "currentdateline", "positivebalance",
// "negativebalance" (letter case ignored). Any other key selects nothing: colorFor gives
// black and setColorFor changes nothing. setColorFor does not write the file.
QColor colorFor(const QVariant& key);
void setColorFor(const QVariant& key, const QColor& color);
// Puts the defaults of the seven named colours in place (entries 7..10 and the account
// colours stay).
void loadDefaultOtherColors();

// The folder automatic backups go to: backupFolder when it names something that
// exists, else "Quillmark Backups" in the application-data folder, created when missing.
// Empty (with the reason in *why) when that folder cannot be made.
QString automaticBackupFolder(QString* why = nullptr);

// Every preference back to its default value (the state of a run without a preferences file).
void resetToDefaults();

} // namespace Preferences
