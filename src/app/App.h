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
#include <memory>

class QPrinter;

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
    // The open company file. Only LoadDataBase replaces it (after stopping every worker).
    std::unique_ptr<SQLite::Database> OrdersDB;
    QString OrdersDBPath; // path of the open company file

    QStringList AccountTypeNames;                // index = type number
    QVector<qint64> AccountTypeID;               // parallel to AccountTypeNames
    QStringList AccountAcceptableTransactions;   // ",0,1,2,..." per type
    QVector<QVariant> CompanySettingDefaults;    // by index, see LoadCompanySettingDefaults
    QStringList DefaultPaymentMethods;
    std::unique_ptr<QPrinter> GlobalPageSetup;   // page setup of every print job
    bool ISLOCKED = false;                       // the password prompt is open
    bool HASOPENEDMAINWIN = false;
    qint64 DATEFORMATUSED = 0;                   // 0: Qt's short-date reader, 2: ModDataDoers::validDate
    const QString TransactionFieldsWithoutImage = QStringLiteral(
        "FiscalYear, ExchangeRate, ID, TransactionAttachedTo, AccountFrom, AccountTo, Payee, DateCreated, "
        "Amount, ExchangeRate, Currency, Reconciled, CheckNumber, Memo, PaymentMethod, BrackenwellID, "
        "BrackenwellType, ExtraNotes");

    // ---- start-up ------------------------------------------------------------------
    // The Open event: prepares the shared state and opens the company file.
    void Event_Open();
    void LoadAccountTypes();
    void LoadCompanySettingDefaults();

    // ---- company file --------------------------------------------------------------
    // Opens (or, with an empty path, proposes/creates) a company file. Returns true when a
    // company file is open afterwards.
    bool LoadDataBase(const QString& file, bool refreshMainWindow, bool proposeDefaultFile);
    void DoNewCompany(bool proposeDefaultFile, bool offerChoicesOnCancel);
    void SelectFileToOpen(bool offerChoicesOnCancel);
    void DoWhatNow(qint64 reason);
    void SetCompanyPassword();
    void ShowDataFileInFinder();
    void checkclosecalendarwindows();
    // Returns the ID of the Accounts Receivable (5) or Accounts Payable (6) account,
    // creating both when missing; 0 when a statement failed (reported).
    qint64 CheckForAndCreateAPAR(qint64 accountType);
    void DoGenerateRandomData();

    // ---- errors --------------------------------------------------------------------
    void addcurrentmethod(const QString& code);
    QStringList methodTrail() const;
    // "Database Error: <code>\n\n<message>". With no code/message given, the connection's last
    // error is shown. With `rollback`, any open transaction is rolled back first.
    void DisplayDatabaseError(bool rollback, int code = -1, const QString& message = QString());
    bool CheckIfDebugComp();

    // Dispatches events; errors that escape a handler go to the unhandled-error report.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    QStringList currentmethod = QStringList(11, QString());
    bool debugmode = false;
    QString debugfile;

protected:
    bool addedlinethissession = false;
};

// The global accessor of the one application object.
QuillmarkApp& App();
