#pragma once
#include "model/AccountForRow.h"
#include "controls/LocalizedWindow.h"
#include "model/Pictures.h"
#include "platform/UnsavedWork.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSet>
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
// dropped picture files and pictures, and reports presses. It is the page's one stop for the
// keys (its buttons are pressed with the mouse): it shows the focus, and Space presses it.
class PictureWell : public QLabel {
public:
    explicit PictureWell(QWidget* parent = nullptr);
    std::function<void(const QMimeData* dropped)> onDropped;
    std::function<void()> onPressed;
    // Whether a drop of this data is accepted (a picture, or a file of a picture type).
    static bool acceptsDrop(const QMimeData* data);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// The window that creates or edits one transaction of one or more lines: To account, date,
// currency and exchange rate, the lines, notes and a picture of the receipt. A new window is
// made for every request (Globals::editTransaction).
//
// Saving (saveTransaction) checks the date, the To account, the lines' accounts, payees and
// check numbers, then writes every line and removes the lines taken out of the list in ONE group
// of writes: a failure rolls everything back, undoes what the attempt changed in the window
// and leaves the window as typed. Registers and balances follow after the commit.
//
// The window remembers each stored line as it read or wrote it. Inside the save's group it
// first makes sure those lines are still on file as they were: a transaction deleted in
// another window (whose row IDs a later transaction may have been given) or changed there is
// neither brought back nor overwritten; the save writes nothing, says so and keeps the window
// as typed.
//
// The currency follows the To account the user picks or types (an account of no currency of
// its own: the default's) until the user chooses one in the currency box; a stored transaction
// keeps its stored currency and rate while its To account stays the one it was read with.
//
// Its members are defined in four files: TransactionWindow.cpp (building, loading, pictures,
// closing), TransactionWindowLines.cpp (the line list), TransactionWindowSaving.cpp
// (checking and saving) and TransactionWindowCurrency.cpp (the currency and the To account).
class TransactionWindow : public LocalizedWindow, public UnsavedWork {
    Q_OBJECT
    Q_PROPERTY(qint64 transactionID MEMBER transactionID)
public:
    explicit TransactionWindow(QWidget* parent = nullptr);
    ~TransactionWindow() override;

    // ---- properties ----------------------------------------------------------------------
    qint64 transactionID = 0;
    QVector<qint64> deletedLines;
    qint64 toAccountID = -1;
    qint64 openedTransactionID = 0;
    qint64 openedAccountID = 0;
    StoredPicture receiptPicture;
    bool isLoading = false;
    qint64 previousFiscalYear = 0;
    qint64 buttonMode() const { return m_buttonMode; }
    const QVector<qint64>& accountsToUpdate() const { return m_accountsToUpdate; }

    // ---- controls ------------------------------------------------------------------------
    QTabWidget* pages = nullptr;
    SelectAllEditField* dateField = nullptr;
    SplitLineList* lineList = nullptr;
    QLabel* dateLabel = nullptr;
    QLabel* toAccountLabel = nullptr;
    CalendarOpenerView* calendarOpener = nullptr;
    QLabel* summaryLabel = nullptr;
    QComboBox* toAccountCombo = nullptr;
    QLabel* currencyLabel = nullptr;
    LocalizedPopupMenu* currencyPopup = nullptr;
    QLabel* exchangeRateLabel = nullptr;
    MoneyField* exchangeRateField = nullptr;
    QTextEdit* notesField = nullptr;
    PictureWell* pictureWell = nullptr;
    QLabel* pictureLabel = nullptr;
    QToolButton* removePictureButton = nullptr;
    QToolButton* choosePictureButton = nullptr;
    QToolButton* viewPictureButton = nullptr;
    LocalizedPushButton* okButton = nullptr;
    LocalizedPushButton* cancelButton = nullptr;
    QPushButton* previousButton = nullptr;
    QPushButton* nextButton = nullptr;
    SplitComboEditor* lineComboEditor = nullptr;
    SplitTextEditor* lineTextEditor = nullptr;
    QLabel* accountLabel = nullptr;
    QWidget* contentArea() const { return m_content; }

    // ---- handlers ------------------------------------------------------------------------
    void onPageChanged();
    void onLineListOpened();
    void onLineDeleted(qint64 lineID);
    void onLineListBackToDate();
    bool onCalendarOpenerPressed(qint64 x, qint64 y);
    bool onToAccountPressed(qint64 x, qint64 y);
    bool onToAccountKey(int key);
    void onCurrencyChanged();
    bool onPictureWellPressed(qint64 x, qint64 y);
    void onPictureDropped(const QMimeData* item);
    void onRemovePictureClicked();
    void onChoosePictureClicked();
    void onViewPictureClicked();
    void onOkClicked();
    void onCancelClicked();
    void onPreviousClicked();
    void onNextClicked();
    void onResized();
    bool printSelectedLineAsCheck();

    // ---- loading -------------------------------------------------------------------------
    void loadBlankTransaction(bool keep);
    void loadTransaction();
    // Appends one line from the statement's current Transactions row (nullptr: nothing).
    void addLine(SQLite::Statement* row);
    void loadToAccountMenu(qint64 accountID);
    // True when an account on file is selected in toAccountCombo (found by its name, or just
    // created); that account is the one the save writes.
    bool checkToAccount();

    // ---- saving and helpers --------------------------------------------------------------
    bool saveTransaction(bool unused);
    bool clearBlanksAndCheckAccounts(qint64 row);
    // "This transaction cannot be saved!": not every line's account can exchange money with
    // the To account.
    void refuseIncompatibleLines(QWidget* parent);
    void showAccountLabel();
    void closeAndStorePosition();
    void takePicture(const QMimeData* item);
    void loadCurrencies(const QString& currencyID);
    void viewLargerPicture();
    void clearAllFields(bool keep);
    QImage thumbnailFor(const QImage& source) const;
    // The thumbnail size for a picture of `source` in a well of `well` size.
    static QSize thumbnailSize(const QSize& source, const QSize& well);
    // Applies a stored "left,top,width,height" position (an empty text centres the window).
    void restorePosition(const QString& stored);

    // The dialogs the save opens for a missing payee or account; they answer the new ID or -1.
    // An account starts as the type its line needs (an income account for money coming in to
    // the To account, an expense account for money going out). Tests replace them.
    static std::function<qint64(const QString& name)> quickAddPerson;
    static std::function<qint64(const QString& name, const AccountForRow& row)> createAccount;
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
    bool keyDown(const QString& key) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpFrame();
    void createControls();
    // Makes the window wide enough for the line list to show every line's texts whole, as far
    // as its screen allows (never narrower).
    void widenForLines();
    // Makes the window `missing` pixels wider, as far as its screen allows.
    void growBy(int missing);

    void saveLine(qint64 row);
    // Whether the first line loaded and every stored line in the list are on file as this
    // window last read or wrote them. Reads inside the caller's group; throws on a read failure.
    bool storedLinesAsKnown() const;
    // The stored lines now in the list as they are on file, by ID. Throws on a read failure.
    QHash<qint64, QByteArray> storedLinesNow() const;
    void stepTo(const QString& direction);
    void makeDefault(QPushButton* button);
    qint64 lineTag(int row, int column) const;
    // The line's check number as the save checked it readable (an empty cell is 0).
    qint64 lineCheckNumber(int row) const;

    qint64 m_buttonMode = 0;
    QVector<qint64> m_accountsToUpdate;
    qint64 m_checkedToAccount = -1; // the To account checkToAccount found or created
    QDateTime m_saveDate;           // the date of the save in progress
    TransactionWriter* m_writer = nullptr; // the writer of the save in progress
    // the stored lines as this window last read or wrote them, by ID (see storedLinesAsKnown)
    QHash<qint64, QByteArray> m_storedLines;
    qint64 m_firstStoredLine = -1;  // the first line of the transaction shown (-1: none stored)
    // Stored lines whose row holds the window's account as AccountFrom (the program writes it
    // as AccountTo; another program may not): the save writes them back in that form.
    QSet<qint64> m_linesStoredFromWindowSide;

    // ---- the currency following the To account (TransactionWindowCurrency.cpp) ----
    void followToAccountOnChanges();
    void stopFollowingToAccount();
    // Fills the To account list with accountID selected; the currency follows once it is full
    // (also when another program held the file and the list fills later), not row by row.
    void fillToAccountList(qint64 accountID);
    // The account the To box's text names by the type-ahead rule (its name, else the first
    // name that begins with it); -1 for none. Selects nothing.
    qint64 accountNamedInToBox() const;
    // Shows the currency of the account the To box names, unless the user chose one here;
    // `typing`: while the name is typed, the summary sentence waits for the field to be left.
    void followToAccountCurrency(bool typing);
    // The list follows a change of the company's currencies: the chosen currency stays (at
    // the rate it was taken at) while the table has it, else the default currency is chosen.
    void followCurrencies();
    bool m_currencyPicked = false;      // the user chose the currency in this window
    bool m_fillingCurrencies = false;   // loadCurrencies is selecting the row
    bool m_fillingToAccounts = false;   // the To account list is being filled
    bool m_followingTypedName = false;  // the currency follows a name being typed
    qint64 m_currencyAccount = -1;      // the To account whose currency the box shows
    qint64 m_storedToAccount = -1;      // the stored transaction's To account (-1: a new one)
    QString m_storedCurrency;           // its currency and rate as read
    QString m_storedRateText;
    QWidget* m_content = nullptr;
    AnchorLayout* m_layout = nullptr;
    QString contentSnapshot() const;
    std::function<void(const std::function<void()>&)> keepCleanAcrossRefill();
    QString m_cleanSnapshot;
    // What the window showed when its stored transaction was read or last saved: a save while
    // it still shows that has nothing to store.
    QString m_storedSnapshot;
    QDateTime m_storedDate; // the stored transaction's date and time, kept while its day stays
    bool m_shownOnce = false;
    bool m_closingByCommand = false;
};
