#pragma once
#include "model/AccountForRow.h"
#include "model/Globals.h"
#include "platform/CommandHandler.h"
#include "platform/UnsavedWork.h"
#include "register/RegisterLoadJob.h"
#include "register/RegisterModel.h"
#include "register/RegisterBalanceJob.h"

#include <QDate>
#include <array>
#include <QHash>
#include <QPointer>
#include <QTableView>
#include <climits>
#include <QTimer>
#include <functional>
#include <memory>

class RegisterTextEditor;
class RegisterComboEditor;
class ContextMenu;

// What the register asks of other windows: the quick-add window for a typed payee that is not
// on file, and the account editor for a typed account name (with what the row needs of the
// account). Each returns the ID of the row it created, or -1 when the user cancelled. The
// people and accounts modules set them; while one is missing, the register cannot create that
// record and the row stays in editing.
struct RegisterServices {
    std::function<qint64(const QString& name, QWidget* parent)> quickAddPerson;
    std::function<qint64(const QString& name, const AccountForRow& row, QWidget* parent)> createAccount;
};
RegisterServices& registerServices();

// The register: the editable list of one account's transactions. A QTableView over a
// RegisterModel whose rows carry the cell tags (column 0 the transaction ID, column 1 the
// editable flag, column 2 the date, 3 the person's ID, 4 the other account's ID, 5 and 7 the
// converted amounts while currencies are on, 6 the row colour, 8 the currency ID).
//
// A host window (the main window, an account window) sets the columns for the account with
// setUpForAccount and loads it with loadAccount; rows arrive from the background loader, the
// running balances from the balance worker. Cells are edited in place through the register's
// own two editors (EditingField, ComboingField), which lie over the edited cell.
class RegisterView : public QTableView, public Globals::RegisterObserver, public CommandHandler, public UnsavedWork {
    Q_OBJECT
public:
    explicit RegisterView(QWidget* parent = nullptr);
    ~RegisterView() override;

    RegisterModel* model() const { return m_model; }

    // ---- state ---------------------------------------------------------------------------
    qint64 editedTransactionID = -2; // -1 the blank entry row, -2 no edit
    bool isEditing = false;
    bool hasTypedChanges = false;
    qint64 currentEditColumn = -2;
    qint64 currentEditRow = -2;
    qint64 viewedAccountID = 0;
    qint64 viewedAccountType = 0;
    qint64 lastClickTicks = 0;
    qint64 lastClickRow = 0;
    qint64 lastClickColumn = 0;
    qint64 currentDateLineRow = -1;
    // The account's start date as of the last balance pass (invalid: none). Rows dated before
    // it count nothing in the balance and are drawn grey.
    QDate accountStartDay;
    // True for a row dated before accountStartDay (drawn grey).
    bool isRowBeforeStart(int row) const;
    qint64 previousFiscalYear = 0;
    qint64 previousOtherAccount = 0;

    RegisterTextEditor* textEditor = nullptr;
    RegisterComboEditor* comboEditor = nullptr;

    // ---- host set-up -----------------------------------------------------------------------
    // Column widths as ten comma-separated fields, each pixels or "*" (shares the rest).
    void setColumnWidths(const QString& widths);
    QString columnWidths() const { return m_columnWidths; }
    // Widths, headings of columns 5 and 7 and viewedAccountType from the account.
    void setUpForAccount(qint64 accountID);
    // The host's whole reload: empties the list; with an account (> 0) sets it up and loads
    // it, otherwise ends any edit and announces that no account is shown.
    void showAccount(qint64 accountID);
    // Registers with the shared broadcast (the main window's register with mainWindow true).
    void registerAsView(bool mainWindow);
    // Run by a totals refresh (Globals::reloadAllTotals). When unset the register reloads its
    // own account.
    std::function<void()> reloadHook;

    // ---- list accessors --------------------------------------------------------------------
    int listCount() const { return m_model->listCount(); }
    int listIndex() const;
    void setListIndex(int row);
    QString cellText(int row, int column) const { return m_model->cellText(row, column); }
    void setCellText(int row, int column, const QString& text) { m_model->setCellText(row, column, text); }
    QVariant cellTag(int row, int column) const { return m_model->cellTag(row, column); }
    void setCellTag(int row, int column, const QVariant& tag) { m_model->setCellTag(row, column, tag); }
    bool cellCheck(int row, int column) const { return m_model->cellCheck(row, column); }
    void setCellCheck(int row, int column, bool on) { m_model->setCellCheck(row, column, on); }
    qint64 transactionIDAt(int row) const { return cellTag(row, 0).toLongLong(); }
    // The transaction ID of the selected row (-1 the blank entry row, -2 no selection).
    qint64 selectedTransactionID() const;
    void removeAllRows();

    // ---- loading -------------------------------------------------------------------------------
    void loadAccount(qint64 accountID, bool clearFirst, bool editBlankRow);
    // Loads the shown account again on the loader while its rows stay in the list, then puts
    // the new rows in at once, keeping the scroll position, the selected row and an open
    // edit (what the user typed included). A register showing no rows of the account loads
    // it afresh instead.
    void reloadInPlace(bool editBlankRow);
    // True while rows or balances of the current load are still to come.
    bool IsLoading() const;
    void addEntryRow();
    // The cells of the blank entry row (today's date, the placeholders).
    RegisterRow entryRowCells() const;
    // The entry row proposes today: a date it proposed on an earlier day, which nobody typed,
    // becomes today's (in its open date editor too). Run when the day turns and whenever the
    // user turns to the entry row.
    void keepEntryRowOnToday();
    // Puts the current-date line under the row where today's boundary lies among the rows
    // shown, as a load places it (run when the day turns).
    void placeCurrentDateLine();
    // Scrolls the blank entry row (and the newest rows beside it) into view.
    void showEntryRow();
    // The keys of the register's window come here, as to the home of typing: an edit with
    // typed changes goes on where it is, else the entry row's date opens for them.
    void takeKeys();
    // The row last saved (by any window) is marked: drawn as a chosen row and brought into
    // view, while the entry row stays the row the keys work on (0: none marked).
    qint64 markedSavedTransaction() const { return m_markedSaved; }
    void reloadTransactionRow(qint64 transactionID, bool recalculate);
    void readRow(qint64 account, qint64 transactionID, int row);
    // Stops the loader, the balance worker and both timers (the window closes).
    void stopBackgroundWork();
    RegisterLoadJob* loader() const { return m_loader; }

    // ---- balances -------------------------------------------------------------------------------
    // On a large register the immediate recalculation hands the work to the balance worker.
    static int threadedBalanceThreshold;
    // Rows whose cells the recalculation copies per turn of the event loop on that path.
    static int balanceSliceRows;
    void recalculateBalances();
    void sumBalancesOnWorker(std::vector<LoadedBalanceRow>&& rows);
    // Writes finished balances into `count` rows from row `from` on (the balance timer's pass);
    // returns the row after the last one looked at.
    int writeBalances(const RegisterBalances::Results& results, int from = 0, int count = INT_MAX);

    // ---- editing ---------------------------------------------------------------------------
    void openCellEditor(qint64 transactionID, qint64 row, qint64 column, bool repositionOnly);
    // After a refused date or amount: the editor on that cell again, its text selected.
    void reopenRefusedCell(int row, int column);
    // Says why the row's Date cell does not read.
    void refuseDateCell(int row);
    // Return or Enter in a cell editor: stores the row's changes (a new row is loaded again
    // with a fresh entry row open); after a stored row the entry row's date opens.
    void confirmEdit();
    // Opens the date of the blank entry row (at `row`, or wherever it is) for a new row.
    void editEntryRow(int row = -1);
    void cancelEdit(bool keepRow);
    void hideEditors();
    void takeEditorText(const QString& text, qint64 id);
    // Checks the edited row and writes it: what was typed must read (date, amounts, a whole
    // check number, an amount that is not zero), then the payee and the account must be on
    // file (offered to be created), the accounts able to exchange money, the date on or after
    // their start dates and the check number unused (both asked), and last the user asked
    // whether to save, where the preferences say so. True when written or its changes
    // dropped ("Don't Save"); false with the refused cell open and its text selected.
    bool saveRow(bool ask, bool restoreOnDecline);
    // Writes the edited row, and in the same group the accounts' start dates the user chose
    // to move for it; false (reported, rolled back) when the write failed.
    bool writeRow(const QHash<qint64, QDate>& startDateMoves = {});
    // The text of the row's Number cell that is stored: a number the register proposed and
    // nobody typed goes only with a row that pays out of the shown account (a check).
    QString numberToStore(int row) const;
    // "These account types are not compatible!", over `parent`.
    static void refuseIncompatibleAccounts(QWidget* parent);
    bool saveReconciled(qint64 transactionID, bool reconciled);
    bool moveEdit(const QString& direction);
    // A key of a cell editor (routed by CellKeyRouter): moves, saves, cancels or deletes by
    // CellKeys::actionFor; on a row that cannot be edited here any other key is refused with a
    // message. True when the key was used up.
    bool handleEditorKey(int key, Qt::KeyboardModifiers modifiers, bool comboEditor, bool editable);
    void putPerson(qint64 personID);
    void putAccount(qint64 accountID);
    // A name the Payee or Account cell shows without the ID of a person or account (the
    // editor's list was not read, or left it out) is looked up on file: a name on file becomes
    // that person or account. False, with the cell open again, when the file could not be read
    // (said already).
    bool takeNamesOnFile(int row);
    // The cell shows a name (not empty, not the blank row's placeholder).
    bool showsName(int row, int column) const;

    // ---- commands --------------------------------------------------------------------------
    void editSelectedTransactionInWindow();
    // Ctrl+Return (or Ctrl+Enter), on the list or in an open cell editor, opens the selected
    // row in the transaction window as Edit Transaction... does.
    static bool isEditTransactionKey(int key, Qt::KeyboardModifiers modifiers);
    // Fills the transaction actions menu of a window holding a register: "Edit
    // Transaction..." (showing its key) and "Delete Transaction...".
    static void fillTransactionActions(ContextMenu* menu);
    void deleteSelectedRow();
    void duplicateSelectedRow();

    // ---- events ------------------------------------------------------------------------------
    bool handleKey(const QString& key, Qt::KeyboardModifiers modifiers);
    // A key on the list itself (no cell editor open): F2, Return or Enter opens the editor of
    // the selected row's cell (the cell edited last, else the date; the blank entry row when
    // no row is selected), and a typed character opens it and replaces the cell's text. True
    // when the key began an edit (or was used up by the save of the row it left).
    bool beginEditFromKey(QKeyEvent* key);
    // The row keys on the list work on: the selected row, else the blank entry row (-1: none).
    // While the list has the focus it is drawn framed in the highlight colour.
    int keyRow() const;
    bool handleMousePress(int x, int y);
    void handleMouseRelease(int x, int y);
    void onCellToggled(int row, int column);
    void onDoubleClicked();
    void onWheel();
    bool onDuplicateCommand();

    // The time in ticks (1/60 s) of a monotonic clock, and the double-click limit in ticks.
    static qint64 ticksNow();
    static qint64 doubleClickLimitTicks();
    static qint64 doubleClickLimitTicksFor(qint64 systemValue);

    // ---- Globals::RegisterObserver -----------------------------------------------------------------
    qint64 registerAccount() const override { return viewedAccountID; }
    void reloadTransaction(qint64 transactionID) override { reloadTransactionRow(transactionID, true); }
    void reloadTotals() override;
    // The saved row is marked and brought into view (once a load of the fiscal year now shown
    // has filed its rows, when the row is not listed yet), and the entry row keeps the keys.
    void showSavedTransactions(const QVector<qint64>& transactionIDs) override;

    // ---- UnsavedWork -----------------------------------------------------------------------------
    // A row typed and not saved (a new row or a stored one changed): what anything that shows
    // something else in the register's place settles first.
    bool hasUnsavedRow() const { return isEditing && hasTypedChanges; }
    // Settles that row as choosing another row does, by the same save: with the save question
    // on, Save stores it, Don't Save puts back what is stored, Cancel keeps it as typed with
    // its editor open; with it off the row is stored, or says why it cannot be and stays. The
    // edit then ends. Nothing is asked when nothing was typed. False when the row stays.
    bool settleUnsavedWork() override;

    // ---- menu commands -------------------------------------------------------------------------
    bool handleMenuCommand(const QString& itemName) override;
    void enableMenuItems() override;

    // Placeholder texts of the blank entry row.
    static QString payeePlaceholder();
    static QString accountPlaceholder();

signals:
    // A load starts for the account (the totals bar follows the account).
    void loadStarted(qint64 accountID);
    // Every row of the load is in the list.
    void rowsLoaded();
    // Every running balance of the load is in the list: the totals bar recomputes.
    void balancesShown();
    // The register shows no account (the totals bar clears).
    void noAccountShown();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class RegisterLoadTimer;
    friend class RegisterBalanceTimer;
    // Puts in the delegate that paints the rows (RegisterViewPainting.cpp).
    void installRowPainter();
    void finishLoad(RegisterLoadJob* thread);
    void swapInLoadedRows(RegisterModel::StagedRows&& rows, const std::shared_ptr<const RowLookups>& lookups,
                          int entryAt, bool openEntryRow);
    // The running load replaces the rows in the list (reloadInPlace).
    bool m_loadInPlace = false;
    // The in-place reload running was asked to open the entry row's editor when it ends.
    bool m_editEntryAfterReload = false;
    void finishBalances();
    // Gives the columns their widths (and the register its type size) for its width, its
    // figures and its headings.
    void applyWidths();
    // The least width of a fixed column that shows its heading and the widest value it holds.
    int neededWidth(int column) const;
    // Shows balances in their rows.
    void showBalances(const std::vector<std::pair<int, double>>& balances, int boldRow);
    // Once the balances are summed the widest figures are known (`longestBalance` the longest
    // balance text, the amounts read from the rows): the columns are fitted to them.
    void fitFigures(const QString& longestBalance);
    // The texts the widest figure of columns 5, 7 and 9 is among.
    std::array<QStringList, RegisterColumns::Count> m_figureTexts;
    bool rowEditable(int row) const;
    void refuseSplitEdit();
    qint64 rowFiscalYear(int row) const;
    // The row's Amount as stored from the viewed account's side, read from its amount cells.
    double rowAmount(int row) const;

    RegisterModel* m_model = nullptr;
    QString m_columnWidths;
    // The font the register was given, and whether applyWidths is setting a smaller one.
    QFont m_designFont;
    bool m_hasDesignFont = false;
    bool m_fittingFont = false;
    // What the widths were last fitted to, and what they came to: a reload with the same
    // inputs (every save reloads the registers) leaves the register as it is instead of
    // setting its font down the steps again (each change of font reaches every control in it).
    struct FittedWidths {
        QStringList inputs;
        std::array<QStringList, RegisterColumns::Count> figures;
        QFont designFont;
        QFont font;
        QVector<int> sections; // each column's width, -1 hidden, -2 stretched
        bool operator==(const FittedWidths& o) const
        {
            return inputs == o.inputs && figures == o.figures && designFont == o.designFont && font == o.font
                   && sections == o.sections;
        }
    };
    FittedWidths fittedWidthsNow() const;
    FittedWidths m_fittedWidths;
    bool m_forAccount = false; // set up for an account (setUpForAccount)
    RegisterLoadJob* m_loader = nullptr;
    QPointer<RegisterLoadTimer> m_loadTimer;
    RegisterBalanceJob* m_balanceJob = nullptr;
    QPointer<RegisterBalanceTimer> m_balanceTimer;
    QPointer<QTimer> m_editorPlaceTimer;
    quint64 m_generation = 0;
    quint64 m_balanceGeneration = 0;
    // The account whose cached balance is computed again once its load has filed the rows
    // (both read the one connection: the rows come first), and the file it belongs to.
    qint64 m_recalcAfterLoad = 0;
    QString m_recalcFile;
    // The recalculation of a large register being copied slice by slice.
    struct BalanceGather {
        std::vector<RegisterBalanceJob::CellInput> cells;
        quint64 generation = 0;
        QDateTime start;
        bool useCurrencies = false;
        qint64 type = 0;
        qint64 order = 0;
    } m_gather;
    void gatherBalanceSlice(quint64 generation);
    bool m_registered = false;
    // Transactions just saved whose row is marked once the running load has filed its rows
    // (the first one listed), and that mark, scrolled into view.
    QVector<qint64> m_savedToSelect;
    qint64 m_rowsFiscalYear = 0; // the fiscal year of the rows shown
    void selectSavedRow();
    // The running load is a fresh one: when it ends, the entry row is scrolled into view.
    bool m_showEntryRowOnLoad = false;
    bool m_pressConsumed = false;
    // The row saved last, marked (markedSavedTransaction).
    qint64 m_markedSaved = 0;
    // The ID of the new row the register stored last.
    qint64 m_lastStoredNewID = 0;
    // The mark goes (the user types on); with pending, also the mark a running load would set
    // (the user moves to another row).
    void unmarkSavedRow(bool pending);
    // The entry row's date opened for the keys, the view and the marked row left where they
    // are (the entry row comes into view as the user types); an entry row already open, or an
    // edit with typed changes, only takes the focus back (an open entry row nothing was typed
    // into with its proposed text selected again).
    void openEntryRowKeepingView();
    // The entry row's open cell, nothing typed into the row yet: its whole text selected.
    void selectUntouchedEntryCell();
    // The register (a cell editor or the list) is where its window's keys go.
    bool holdsWindowKeys() const;
    // The transaction window this register opened (Edit Transaction...): once it closes, the
    // keys come back to the register's entry row.
    QPointer<QWidget> m_entryWindow;
    // The cell column edited last, where an edit begun from the keyboard opens.
    qint64 m_keyEditColumn = RegisterColumns::Date;
    // A key went into the open cell editor since it was loaded (typed, or one that moves its
    // caret): what it holds is the user's, and a window change leaves its caret where it is.
    bool m_keyTypedInCell = false;
    // Which cells the open edit changed (a date or an amount is written only when typed).
    bool m_dateChanged = false;
    bool m_amountChanged = false;
    // The day the entry row's Date cell proposes (invalid before the first entry row).
    mutable QDate m_entryRowDay;
    // The check number proposed in the entry row's Number cell, until something is typed there.
    QString m_proposedNumber;
    // Old workers still running are kept until they end, then deleted.
    void retire(QThread* thread);
    // The balance timer stopped and dropped; a running balance worker cancelled and retired.
    void stopBalanceTimer();
    void retireBalanceWorker();
    void stopBalanceWork();
    void startRecalcAfterLoad();
};
