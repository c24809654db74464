#pragma once
#include "controls/LocalizedWindow.h"
#include "model/Pictures.h"
#include "platform/UnsavedWork.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QLabel>
#include <QMimeData>
#include <QVector>
#include <functional>

class AnchorLayout;
class TransactionWriter;
class CalendarOpenerView;
class SplitLineList;
class LocalizedPopupMenu;
class LocalizedPushButton;
class QComboBox;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QToolButton;
class SplitComboEditor;
class SplitTextEditor;
class SelectAllEditField;
class MoneyField;
class PictureWindow;
namespace SQLite {
class Statement;
}

// The image well of the transaction window's Picture page: shows the thumbnail, takes
// dropped picture files and pictures, and reports presses.
class PictureWell : public QLabel {
public:
    explicit PictureWell(QWidget* parent = nullptr);
    std::function<void(const QMimeData* dropped)> DropObject;
    std::function<void()> MouseDown;
    // Whether a drop of this data is accepted (a picture, or a file of a picture type).
    static bool acceptsDrop(const QMimeData* data);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// The window that creates or edits one transaction of one or more lines: To account, date,
// currency and exchange rate, the lines, notes and a picture of the receipt. A new window is
// made for every request (Globals::EditTransaction).
//
// Saving (DoSave) checks the date, the To account, the lines' accounts, payees and check
// numbers, then writes every line and removes the lines taken out of the list in ONE group
// of writes: a failure rolls everything back, undoes what the attempt changed in the window
// and leaves the window as typed. Registers and balances follow after the commit.
//
// The window remembers each stored line as it read or wrote it. Inside the save's group it
// first makes sure those lines are still on file as they were: a transaction deleted in
// another window (whose row IDs a later transaction may have been given) or changed there is
// neither brought back nor overwritten; the save writes nothing, says so and keeps the window
// as typed.
class TransactionWindow : public LocalizedWindow, public UnsavedWork {
    Q_OBJECT
    Q_PROPERTY(qint64 TransIDHere MEMBER TransIDHere)
public:
    explicit TransactionWindow(QWidget* parent = nullptr);
    ~TransactionWindow() override;

    // ---- properties ----------------------------------------------------------------------
    qint64 TransIDHere = 0;
    QVector<qint64> DeletedTransactions;
    qint64 AccountToID = -1;
    qint64 LoadedTransaction = 0;
    qint64 LoadedAccount = 0;
    StoredPicture TempImage;
    bool boolloading = false;
    qint64 PreviousFiscalYear = 0;
    qint64 buttonMode() const { return buttonmodes; }
    const QVector<qint64>& accountsToUpdate() const { return accountnumberstoupdatebalances; }

    // ---- controls ------------------------------------------------------------------------
    QTabWidget* TabPanel1 = nullptr;
    SelectAllEditField* DateField = nullptr;
    SplitLineList* ListBox1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLabel* StaticText4 = nullptr;
    CalendarOpenerView* CanvCalendarOpener1 = nullptr;
    QLabel* StaticText1 = nullptr;
    QComboBox* CombAccountTo = nullptr;
    QLabel* StaticText3 = nullptr;
    LocalizedPopupMenu* PopCurrency = nullptr;
    QLabel* StaticText8 = nullptr;
    MoneyField* EDexchangerate = nullptr;
    QTextEdit* EDnotes = nullptr;
    PictureWell* ImageWell1 = nullptr;
    QLabel* StaticText6 = nullptr;
    QToolButton* BevelButton1 = nullptr;
    QToolButton* BevelButton2 = nullptr;
    QToolButton* BevelButton3 = nullptr;
    LocalizedPushButton* PushButton1 = nullptr;
    LocalizedPushButton* PushButton2 = nullptr;
    QPushButton* PushButton3 = nullptr;
    QPushButton* PushButton4 = nullptr;
    SplitComboEditor* SPLCOMB = nullptr;
    SplitTextEditor* SPLTEXT = nullptr;
    QLabel* StaticText5 = nullptr;
    QWidget* contentArea() const { return m_content; }

    // ---- handlers ------------------------------------------------------------------------
    void TabPanel1_Change();
    void ListBox1_Open();
    void ListBox1_DeletedRow(qint64 lineID);
    void ListBox1_TellingToGoToDateInputs();
    bool CanvCalendarOpener1_MouseDown(qint64 x, qint64 y);
    bool CombAccountTo_MouseDown(qint64 x, qint64 y);
    bool CombAccountTo_KeyDown(int key);
    void PopCurrency_Change();
    bool ImageWell1_MouseDown(qint64 x, qint64 y);
    void ImageWell1_DropObject(const QMimeData* item);
    void BevelButton1_Action();
    void BevelButton2_Action();
    void BevelButton3_Action();
    void PushButton1_Action();
    void PushButton2_Action();
    void PushButton3_Action();
    void PushButton4_Action();
    void Event_Resizing();
    bool _FilePrintSelectedTransactionasCheck_Action();

    // ---- loading -------------------------------------------------------------------------
    void loadblanktransaction(bool keep);
    void loadintransaction();
    // Appends one line from the statement's current Transactions row (nullptr: nothing).
    void AddLine(SQLite::Statement* row);
    void LoadAccountToMenu(qint64 accountID);
    // True when an account on file is selected in CombAccountTo (found by its name, or just
    // created); that account is the one the save writes.
    bool checkaccountforto();

    // ---- saving and helpers --------------------------------------------------------------
    bool DoSave(bool unused);
    bool ClearBlanksAndCheckAccounts(qint64 row);
    void ShowAccountString();
    void DoCloseAndPosSave();
    void GetOpenMyImageFile(const QMimeData* item);
    void loadcurrencies(const QString& currencyID);
    void ViewLargerImage();
    void ClearAllFields(bool keep);
    QImage GetThumbnailForProduct(const QImage& source) const;
    // The thumbnail size for a picture of `source` in a well of `well` size.
    static QSize thumbnailSize(const QSize& source, const QSize& well);
    // Applies a stored "left,top,width,height" position (an empty text centres the window).
    void restorePosition(const QString& stored);

    // The dialogs the save opens for a missing payee or account; they answer the new ID or -1.
    // Tests replace them.
    static std::function<qint64(const QString& name)> quickAddPerson;
    static std::function<qint64(const QString& name)> createAccount;
    // Prints the transaction of a line as a check. Empty until check printing installs it;
    // while empty the print command stays disabled.
    static std::function<void(qint64 transactionID)> printCheck;

    bool handleMenuCommand(const QString& itemName) override;
    void enableMenuItems() override;

    // ---- unsaved work ----------------------------------------------------------------------
    // True when what the window shows differs from what it showed when it was loaded or last
    // saved (date, accounts, currency, rate, lines, notes, picture).
    bool hasUnsavedChanges() const;
    // Takes what the window shows now as saved.
    void markClean();
    // With changes: "Save" saves (false when the save is refused or fails), "Don't Save"
    // drops them, "Cancel" answers false.
    bool settleUnsavedWork() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void Open() override;
    bool KeyDown(const QString& key) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Layout();
    void CreateControls();
    
    void SaveLine(qint64 row);
    // Whether the first line loaded and every stored line in the list are on file as this
    // window last read or wrote them. Reads inside the caller's group; throws on a read failure.
    bool storedLinesAsKnown() const;
    // The stored lines now in the list as they are on file, by ID. Throws on a read failure.
    QHash<qint64, QByteArray> storedLinesNow() const;
    void stepTo(const QString& direction);
    void makeDefault(QPushButton* button);
    qint64 lineTag(int row, int column) const;

    qint64 buttonmodes = 0;
    QVector<qint64> accountnumberstoupdatebalances;
    qint64 m_checkedToAccount = -1; // the To account checkaccountforto found or created
    QDateTime m_saveDate;           // the date of the save in progress
    TransactionWriter* m_writer = nullptr; // the writer of the save in progress
    // the stored lines as this window last read or wrote them, by ID (see storedLinesAsKnown)
    QHash<qint64, QByteArray> m_storedLines;
    qint64 m_firstStoredLine = -1;  // the first line of the transaction shown (-1: none stored)
    QWidget* m_content = nullptr;
    AnchorLayout* m_layout = nullptr;
    QString contentSnapshot() const;
    QString m_cleanSnapshot;
    bool m_shownOnce = false;
    bool m_closingByCommand = false;
};
