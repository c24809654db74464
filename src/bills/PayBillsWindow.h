#pragma once
#include "bills/OpenItems.h"
#include "model/ConfirmStartDate.h"
#include "controls/LocalizedWindow.h"
#include "platform/BackgroundJob.h"
#include "platform/Db.h"
#include "platform/UnsavedWork.h"

#include <QFont>
#include <QHash>
#include <QVector>
#include <memory>
#include <utility>
#include <vector>

class AnchorLayout;
class LocalizedPushButton;
class LocalizedStaticText;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QTreeWidgetItem;
class AlternatingListBox;

// The open items handed from the loader (all at once, held as they came), or the progress
// and end of a payment.
struct PayBillsLoadSlice {
    QVector<OpenItem> items;
    std::shared_ptr<const OpenItemNames> names; // the names the rows show
    // (first-line ID, index into items), sorted by the ID: the rows of each transaction are
    // found by a search
    std::vector<std::pair<qint64, int>> byTransaction;
};
struct PayBillsPayStep {
    int done = 0;
    bool finished = false;
    bool ok = false;
    Db::WriteError error;
    OpenItems::PayOutcome outcome;
    QHash<qint64, QDate> startDateMoves; // stored with the payments
};

// The window that pays bills (kind 6, Accounts Payable) or receives payments (kind 5,
// Accounts Receivable): it lists the open items (read and ordered on a worker, handed over
// whole, made into rows and placed in the list in timed parts; a row of the list keeps no
// texts of its own but shows its item's, names by ID),
// the user checks those settled, may correct their date, number, memo and amount, chooses
// the paying account and a payment method, and OK pays them all in one group of writes on
// a worker. One shared instance, prepared again by each command.
class PayBillsWindow : public LocalizedWindow, public UnsavedWork {
    Q_OBJECT
public:
    explicit PayBillsWindow(QWidget* parent = nullptr);
    ~PayBillsWindow() override;

    static PayBillsWindow* instance();
    static PayBillsWindow* current();

    qint64 itemKind = 6;
    QString textBeforeEdit;

    // ---- controls ------------------------------------------------------------------------
    LocalizedStaticText* explanationLabel = nullptr;
    QComboBox* accountCombo = nullptr;
    QComboBox* methodCombo = nullptr;
    AlternatingListBox* itemList = nullptr;
    QCheckBox* selectAllCheckBox = nullptr;
    LocalizedPushButton* okButton = nullptr;
    LocalizedPushButton* cancelButton = nullptr;
    QLabel* accountLabel = nullptr;
    QLabel* methodLabel = nullptr;
    QLabel* balanceLabel = nullptr;
    QProgressBar* progressBar = nullptr; // loading and paying

    enum Column { ColCheck, ColDate, ColPayee, ColAccount, ColNum, ColMemo, ColAmount, ColCur };

    // ---- operations ------------------------------------------------------------------------
    void prepareForKind(qint64 kind);
    void showResultingBalance();
    bool checkAccount();
    // Starts paying the checked items (or closes when there is nothing to pay). False when
    // the payment account was refused; true when paying started or nothing was to be done.
    bool save();
    void loadItems();

    // ---- state for callers and tests ---------------------------------------------------------
    bool isLoading() const { return m_loading; }
    bool isPaying() const { return m_paying; }

    // ---- handlers ----------------------------------------------------------------------------
    void onAccountChanged();
    void setUpItemList();
    bool onItemCellClicked(qint64 row, qint64 column, qint64 x, qint64 y);
    void onItemCellChanged(qint64 row, qint64 column);
    void onSelectAllClicked();
    void onOkClicked();
    void onCancelClicked();
    // Checked rows or edited cells are the user's work: asks whether to close without paying
    // them. True when the window may close (nothing chosen, or the user let it go).
    bool settleUnsavedWork() override;

    // The editor opened for a payment account not on file: the new ID or -1. Tests replace it.
    static std::function<qint64(const QString& name)> createAccount;

signals:
    // The list is complete (every row placed).
    void listReady();
    // A payment ended: committed (true), or not (false: rolled back, nothing checked, or not
    // confirmed at the question on a larger amount).
    void payFinished(bool committed);

protected:
    void Open() override;
    bool keyDown(const QString& key) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class ItemRow;
    friend class ItemRow;
    class ItemCellDelegate;
    // What the window keeps of each listed row beside its item; its cells show both (an edited
    // text excepted).
    struct Row {
        const OpenItem* item = nullptr; // in m_items
        bool checked = false;
        double amount = 0;           // the amount the cell shows
        bool amountEdited = false;
        bool dateEdited = false;
        QDateTime editedDate;
        qint64 checkNumber = 0;
        QString memo;
        QTreeWidgetItem* cell = nullptr;
    };

    void setUpFrame();
    void createControls();
    void placeRows();
    void loadingDone();
    int rowIndexOf(const QTreeWidgetItem* item) const;
    void setMark(Row& row, bool checked);
    // What the list shows in a cell of the row at `index` (ItemRow::data).
    QVariant cellData(int index, int column, int role) const;
    // The rows listing the transaction whose first line is `firstLineID`.
    QVector<int> rowsOfTransaction(qint64 firstLineID) const;
    // OK: the checked rows in list order, gathered a timed part at a time; then the question
    // on larger amounts and the group of writes on a worker.
    struct PayGathering {
        bool active = false;
        qint64 paymentAccount = 0;
        QString method;
        int next = 0; // the list row looked at next
        QVector<OpenItems::PayItem> items;
        QVector<int> rows;
        QVector<int> unevenRows; // checked rows whose edited amount differs from the open amount
        // the checked rows by day and accounts, for the question on start dates
        QVector<Globals::DatedRow> datedRows;
        QHash<std::pair<qint64, qint64>, int> datedIndex; // (Julian day, other account) -> datedRows
    };
    void closeByCommand();
    bool gatherPayItems();
    bool gatherAndPay();
    void finishPayment(PayBillsPayStep& step);
    void setBusy(bool busy);
    // Keys of the list and its cell editor: F2 or typing open the editor of the current cell,
    // Return with no cell open presses OK; Tab, Shift+Tab, Return, Escape (and the arrows, by
    // preference) move and end the edit.
    static bool isEditableColumn(int column);
    // The item list, whose keys move to another row at its date and which frames the cell
    // that F2 or typing opens.
    AlternatingListBox* makeItemList(QWidget* parent);
    // The column F2 or typing opens on the current row: the current column when it takes
    // text, else the date. The list draws a frame on that cell.
    int keyColumn() const;
    bool beginCellEdit(int row, int column, const QString& typed = QString());
    bool listKey(QKeyEvent* key);
    bool editorKey(QWidget* editor, int row, int column, int key, Qt::KeyboardModifiers modifiers);

    QWidget* m_content = nullptr;
    AnchorLayout* m_layout = nullptr;
    std::vector<Row> m_rows;
    QVector<OpenItem> m_items;              // the listed items, as the loader handed them over
    quint64 m_loadGeneration = 0;           // a new listing drops the placing of the last one
    std::vector<std::pair<qint64, int>> m_rowsOfTransaction; // (first-line ID, row), sorted by the loader
    QList<QTreeWidgetItem*> m_madeCells; // rows made, not yet in the list
    std::shared_ptr<const OpenItemNames> m_names;
    mutable QHash<qint64, QString> m_dayTexts;      // short dates by Julian day
    mutable QHash<QString, QString> m_currencyTexts; // descriptive texts by currency ID
    QFont m_italic;
    bool m_quiet = false;       // cell changes made by code
    bool m_cellRefused = false; // the last committed cell text was refused with a word and put back
    bool m_loading = false;
    bool m_paying = false;
    bool m_okPending = false;
    bool m_checkAllPending = false;
    bool m_closingByCommand = false; // closed by the window itself (paid, or let go): nothing asked
    bool m_leaveAnswered = false;    // the user let the chosen rows go; a new choice asks again
    qint64 m_lastAccountIndex = -1;
    QVector<int> m_payingRows; // the rows being paid, in the order handed over
    PayGathering m_gathering;
    BackgroundJob<PayBillsLoadSlice> m_load{this};
    BackgroundJob<PayBillsPayStep> m_pay{this};
};
