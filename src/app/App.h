#pragma once
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <SQLiteCpp/Database.h>
#include <exception>

#include "model/CompanySettings.h"
#include "model/ValueText.h"
#include <memory>
#include <optional>

class QPrinter;
class QToolBar;
class QWidget;

// The one application object. Holds what the whole program shares: the open company file,
// the account-type tables, the company-setting defaults, the payment methods, the printer
// page setup, the command lock of the password prompt and the method trail.
class QuillmarkApp : public QApplication {
    Q_OBJECT
public:
    QuillmarkApp(int& argc, char** argv);
    ~QuillmarkApp() override;

    static QuillmarkApp* instance();

    // ---- shared state --------------------------------------------------------------
    // The open company file. Only loadCompanyFile replaces it (after stopping every worker).
    std::unique_ptr<SQLite::Database> companyDb;
    QString companyFilePath; // path of the open company file
    // Where a file chooser opens: the open company file's folder, else the Documents
    // folder (the home folder where there is none); never the program's working folder.
    QString chooserFolder() const;

    QStringList accountTypeNames;                // index = type number
    QVector<qint64> accountTypeIDs;               // parallel to accountTypeNames
    QStringList acceptableTransactionsByType;   // ",0,1,2,..." per type
    QStringList defaultPaymentMethods;
    std::unique_ptr<QPrinter> printerPageSetup;   // page setup of every print job
    bool isLocked = false;                       // the password prompt is open
    QString versionText = QStringLiteral("4.1.1"); // the running version ("b": a beta build)
    qint64 buildNumber = 2182;             // the build number
    bool hasOpenedMainWindow = false;
    const QString transactionColumnsWithoutImage = QStringLiteral(
        "FiscalYear, ExchangeRate, ID, TransactionAttachedTo, AccountFrom, AccountTo, Payee, DateCreated, "
        "Amount, ExchangeRate, Currency, Reconciled, CheckNumber, Memo, PaymentMethod, BrackenwellID, "
        "BrackenwellType, ExtraNotes");

    // ---- start-up ------------------------------------------------------------------
    // The Open event: prepares the shared state and opens the company file.
    void onOpen();
    void loadAccountTypes();
    void loadCompanySettingDefaults();

    // ---- company file --------------------------------------------------------------
    // Opens (or, with an empty path, proposes/creates) a company file. Returns true when a
    // company file is open afterwards.
    bool loadCompanyFile(const QString& file, bool refreshMainWindow, bool proposeDefaultFile);
    // New Company: the file is chosen (a folder that does not exist or may not be written in
    // is refused in those words, and chosen again) and made before the open company is closed;
    // when it cannot be made the user is told why and the open company stays open.
    void createNewCompany(bool proposeDefaultFile, bool offerChoicesOnCancel);
    void chooseFileToOpen(bool offerChoicesOnCancel);
    void offerOpenChoices(qint64 reason);
    void setCompanyPassword();
    void showCompanyFileInFolder();
    void closeCalendarWindows();
    // Switches to another company file: commits an open transaction (a failure is shown and
    // cancels the switch, returning false), closes every window and the connection, then
    // opens `file` with loadCompanyFile(file, true, false). Used by Open and handed-over documents.
    bool switchToCompanyFile(const QString& file);
    // Schema steps of loadCompanyFile: creating a new file at `path` into companyDb (false after
    // the failure was shown and the open-failure choices ran), the upgrade statements, and
    // the version step (numbering older files' fiscal years).
    bool createCompanyFile(const QString& path);
    void upgradeCompanyFile();
    void runVersionSteps();
    // The company file that was open before a switch or New Company; the open-failure choices
    // offer to open it again. Cleared once a file opened.
    QString previousCompanyPath;
    // Set when the user chose to quit from the open-failure choices (exit code 0).
    bool quitRequested = false;
    // Returns the ID of the Accounts Receivable (5) or Accounts Payable (6) account,
    // creating both when missing; 0 when a statement failed (reported).
    qint64 findOrCreateReceivablePayable(qint64 accountType);
    // Fills the open company file with three years of sample data in one group of writes and
    // shows the charts window; false (reported, nothing written) on failure.
    bool generateSampleData();
    // Seed of the sample-data generator; unset: a random seed.
    std::optional<quint32> sampleDataSeed;

    // ---- the main window, as the menu commands reach it -----------------------------
    // The open main window, or nullptr.
    QWidget* existingMainWindow() const;
    // Builds the main window when none exists, shows it and brings it to the front.
    void bringMainWindowToFront();
    // The open main window's toolbar, or nullptr.
    QToolBar* mainToolBar() const;
    // Whether the main window's register is there, and Delete and Duplicate of its selected row.
    bool hasMainRegister() const;
    void deleteInMainRegister();
    void duplicateInMainRegister();

    // ---- errors --------------------------------------------------------------------
    void addToMethodTrail(const QString& code);
    QStringList methodTrail() const;
    // "Database Error: <code>\n\n<message>". With no code/message given, the connection's last
    // error is shown. With `rollback`, any open transaction is rolled back first.
    void showDatabaseError(bool rollback, int code = -1, const QString& message = QString());
    bool isDebugComputer();
    // The unhandled-error report: shows the kind of error and the trail, offers to copy them
    // and open the support page, or to stop showing reports. Always returns true.
    bool onUnhandledException(std::exception_ptr error);
    // Called once by the Open event: with Ctrl held, switches the trace file on (three beeps).
    void setUpDebugTrace(bool ctrlHeld);
    // Settings fixed at build time (tests may change them).
    static QString debugComputerAddresses; // "AA:BB:CC:DD:EE:FF,..."
    static QString supportRequestUrl;
    static QString helpUrl;
    static QString suggestionUrl;

    // ---- menus and documents -------------------------------------------------------
    // Builds the menu bar's actions, binds the application's handlers and installs the
    // enabling pass (called once by the Open event, before the company file opens). The
    // card-processor statement import item stays visible only on a debug computer or when
    // Alt is held. Windows that show the menu bar take it from MenuBar::createMenuBar.
    void installMenuBar();
    // The same with the visibility of the card-processor statement import item given.
    void installMenuBar(bool braintreeVisible);
    // The enabling pass of the application: Company caption and per-account report submenu.
    void enableAppMenuItems();
    // A document handed over by the system (command line or a second instance).
    void onOpenDocument(const QString& path);
    // The desktop asks the running program to come to the front.
    void onReopen();

    // Dispatches events; errors that escape a handler go to the unhandled-error report.
    bool notify(QObject* receiver, QEvent* event) override;
    // What notify does with an error that escaped a handler: rolls back the writes it
    // abandoned and shows the report. A slot reached through a signal of a Qt class catches
    // its errors and hands them here: an exception must not unwind through Qt's own frames,
    // which are built without cleanups for it. `outermost`: no frame below can hold a write
    // group any more (notify's outermost level); a slot's callers still may, so their open
    // group is left to them.
    void reportEscapedError(std::exception_ptr error, bool outermost = false);

private:
    QStringList recentMethods = QStringList(11, QString());
    bool debugMode = false;
    QString debugFile;

protected:
    bool addedLineThisSession = false;
};

// The global accessor of the one application object.
QuillmarkApp& App();
