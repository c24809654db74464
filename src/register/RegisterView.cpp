#include "register/RegisterView.h"

#include "app/App.h"
#include "controls/ContextMenu.h"
#include "model/Localization.h"
#include "model/AccountInfo.h"
#include "model/CurrencyRates.h"
#include "model/FiscalYearSplit.h"
#include "model/TransactionInfo.h"
#include "model/ValueText.h"
#include "model/YearStartRefresh.h"
#include "platform/BackgroundJob.h"
#include "platform/BulkWriteGate.h"
#include "platform/Clock.h"
#include "platform/BusyFile.h"
#include "platform/CalendarDay.h"
#include "platform/ConnectionLocks.h"
#include "platform/Db.h"
#include "prefs/Preferences.h"
#include "register/RegisterComboEditor.h"
#include "register/RegisterTextEditor.h"

#include <QApplication>
#include <QHeaderView>
#include <QElapsedTimer>
#include <QScrollBar>
#include <cstdio>
#include <QTimer>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <atomic>
#include <utility>

using namespace RegisterColumns;

RegisterServices& registerServices()
{
    static RegisterServices services;
    return services;
}

namespace {

qint64 viewedFiscalYear()
{
    return std::atomic_ref<qint64>(FiscalYearSplit::selectedFiscalYear).load();
}

} // namespace

int RegisterView::threadedBalanceThreshold = 5000;
int RegisterView::balanceSliceRows = 20000;

RegisterView::RegisterView(QWidget* parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("registerView"));
    m_model = new RegisterModel(this);
    setModel(m_model);
    installRowPainter();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setSortingEnabled(false);
    setTabKeyNavigation(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(25);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(0);

    textEditor = new RegisterTextEditor(viewport());
    textEditor->setObjectName(QStringLiteral("textEditor"));
    textEditor->owningView = this;
    textEditor->hide();
    comboEditor = new RegisterComboEditor(viewport());
    comboEditor->setObjectName(QStringLiteral("comboEditor"));
    comboEditor->owningView = this;
    comboEditor->hide();
    // (Their focus leaving for another window: see eventFilter.)
    textEditor->installEventFilter(this);
    comboEditor->installEventFilter(this);

    m_loader = new RegisterLoadJob(this);
    setColumnWidths(QStringLiteral("0,80,50,*,*,80,28,80,40,100"));
    // A register left open across midnight proposes the new day in its entry row, and its
    // current-date line moves past the rows of the day that has ended.
    CalendarDay::onChange(this, [this] {
        keepEntryRowOnToday();
        placeCurrentDateLine();
    });
}

RegisterView::~RegisterView()
{
    // The cell editors outlive this body (they are children): closing the window takes their
    // focus, and a focus change must not reach a register that is half gone.
    for (QWidget* editor : {static_cast<QWidget*>(textEditor), static_cast<QWidget*>(comboEditor)}) {
        if (editor) {
            editor->blockSignals(true);
            editor->removeEventFilter(this);
        }
    }
    if (textEditor)
        textEditor->owningView = nullptr;
    if (comboEditor)
        comboEditor->owningView = nullptr;
    stopBackgroundWork();
    if (m_registered)
        Globals::unregisterView(this);
}

void RegisterView::setUpForAccount(qint64 accountID)
{
    const AccountInfo account(accountID);
    m_model->setHeading(Amount5, account.decreaseColumnCaption());
    m_model->setHeading(Amount7, account.increaseColumnCaption());
    m_forAccount = true;
    setColumnWidths(account.storedColumnWidths());
    viewedAccountType = account.accountType();
}

void RegisterView::showAccount(qint64 accountID)
{
    // While an import writes, the register keeps its rows until the commit or the rollback.
    if (BulkWriteGate::deferRead(this, "setup", [this, accountID] { showAccount(accountID); }))
        return;
    // The account shown already is loaded again in place: its rows, the scroll position and an
    // open edit stay until the new rows are in.
    if (accountID > 0 && accountID == viewedAccountID && listCount() > 0) {
        setUpForAccount(accountID);
        reloadInPlace(false);
        return;
    }
    cancelEdit(true);
    removeAllRows();
    currentDateLineRow = -1;
    if (accountID <= 0) {
        ++m_generation; // nothing of an earlier load may arrive any more
        if (m_loadTimer)
            m_loadTimer->stop();
        if (m_balanceTimer)
            m_balanceTimer->stop();
        viewedAccountID = 0;
        emit noAccountShown();
        return;
    }
    setUpForAccount(accountID);
    loadAccount(accountID, true, false);
}

void RegisterView::registerAsView(bool mainWindow)
{
    Globals::registerView(this, mainWindow);
    m_registered = true;
}

void RegisterView::reloadTotals()
{
    if (reloadHook)
        reloadHook();
    else if (viewedAccountID > 0)
        showAccount(viewedAccountID);
}

void RegisterView::showSavedTransactions(const QVector<qint64>& transactionIDs)
{
    if (viewedAccountID <= 0)
        return;
    // The keys stay with the entry row: a register where its window's keys go opens it now
    // (an edit with typed changes goes on as it is).
    if (!(isEditing && hasTypedChanges) && holdsWindowKeys())
        openEntryRowKeepingView();
    const qint64 year = viewedFiscalYear();
    const bool loadingThisYear = m_loadTimer && m_loadTimer->isActive() && m_loader && m_loader->fiscalYear == year;
    const bool listed = std::any_of(transactionIDs.cbegin(), transactionIDs.cend(),
                                    [this](qint64 id) { return m_model->rowOfTransaction(id) >= 0; });
    // A row listed already is marked now; a load of the year shown marks it again where its
    // rows put it.
    m_savedToSelect = transactionIDs;
    if (listed && m_rowsFiscalYear == year)
        selectSavedRow();
    if (loadingThisYear)
        m_savedToSelect = transactionIDs;
    else if (!listed || m_rowsFiscalYear != year)
        reloadInPlace(false);
}

void RegisterView::selectSavedRow()
{
    const QVector<qint64> saved = std::exchange(m_savedToSelect, {});
    int row = -1;
    for (qint64 id : saved) {
        if ((row = m_model->rowOfTransaction(id)) >= 0)
            break;
    }
    if (row < 0)
        return;
    // The saved row is marked and in view; the row the keys work on stays where it is (the
    // entry row after a save), its editor open over its cell, in view or not: what is typed
    // brings the entry row into view.
    m_markedSaved = transactionIDAt(row);
    // (Not while the user types a row of their own: that row stays where it is.)
    if (!(isEditing && hasTypedChanges))
        scrollTo(m_model->index(row, Date));
    if (isEditing && currentEditRow >= 0 && currentEditRow < listCount())
        openCellEditor(editedTransactionID, currentEditRow, currentEditColumn, true);
    viewport()->update();
}

void RegisterView::unmarkSavedRow(bool pending)
{
    if (pending)
        m_savedToSelect.clear();
    if (std::exchange(m_markedSaved, 0) != 0)
        viewport()->update();
}

// ---- list accessors -----------------------------------------------------------------------------------

int RegisterView::listIndex() const
{
    const QModelIndex i = currentIndex();
    if (!i.isValid() || !selectionModel() || !selectionModel()->isRowSelected(i.row(), QModelIndex()))
        return -1;
    return i.row();
}

void RegisterView::setListIndex(int row)
{
    if (row < 0 || row >= listCount()) {
        clearSelection();
        setCurrentIndex(QModelIndex());
        return;
    }
    const QModelIndex i = m_model->index(row, 1);
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    viewport()->update();
}

qint64 RegisterView::selectedTransactionID() const
{
    const int row = listIndex();
    return row < 0 ? -2 : transactionIDAt(row);
}

void RegisterView::removeAllRows()
{
    m_model->removeAllRows();
}

// ---- loading ------------------------------------------------------------------------------------------

void RegisterView::retire(QThread* thread)
{
    if (!thread)
        return;
    if (thread->isFinished() || !thread->isRunning()) {
        thread->deleteLater();
        return;
    }
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

void RegisterView::stopBackgroundWork()
{
    ++m_generation;
    ++m_balanceGeneration;
    if (m_loadTimer) {
        m_loadTimer->stop();
        m_loadTimer->deleteLater();
        m_loadTimer = nullptr;
    }
    stopBalanceTimer();
    if (m_editorPlaceTimer)
        m_editorPlaceTimer->stop();
    const ConnectionLocks::WindowWaitsForWorkers waiting;
    if (m_loader) {
        m_loader->cancel();
        m_loader->wait();
    }
    if (m_balanceJob) {
        m_balanceJob->cancel();
        m_balanceJob->wait();
    }
    // A load cut short still has its account's balance computed, on the file it was for.
    startRecalcAfterLoad();
}

void RegisterView::startRecalcAfterLoad()
{
    const qint64 account = std::exchange(m_recalcAfterLoad, 0);
    if (account > 0 && Db::isOpen() && App().companyFilePath == m_recalcFile)
        Globals::recalculateAccountBalance(account, -1, true);
}

void RegisterView::stopBalanceTimer()
{
    if (m_balanceTimer) {
        m_balanceTimer->stop();
        m_balanceTimer->deleteLater();
        m_balanceTimer = nullptr;
    }
}

void RegisterView::retireBalanceWorker()
{
    if (m_balanceJob && m_balanceJob->isRunning()) {
        m_balanceJob->cancel();
        retire(m_balanceJob);
        m_balanceJob = nullptr;
    }
}

void RegisterView::stopBalanceWork()
{
    stopBalanceTimer();
    retireBalanceWorker();
}

bool RegisterView::IsLoading() const
{
    return (m_loadTimer && m_loadTimer->isActive())
           || (m_balanceTimer && m_balanceTimer->isActive());
}

void RegisterView::reloadInPlace(bool editBlankRow)
{
    // A reload that replaces one still running keeps its promise to open the entry row.
    const bool inPlaceRunning = m_loadTimer && m_loadTimer->isActive() && m_loadTimer->inPlace;
    editBlankRow = editBlankRow || (inPlaceRunning && m_editEntryAfterReload);
    m_editEntryAfterReload = editBlankRow;
    const bool freshLoadRunning = m_loadTimer && m_loadTimer->isActive() && !m_loadTimer->inPlace;
    if (viewedAccountID <= 0 || listCount() == 0 || freshLoadRunning) {
        m_editEntryAfterReload = false;
        loadAccount(viewedAccountID, true, editBlankRow);
        return;
    }
    m_loadInPlace = true;
    loadAccount(viewedAccountID, true, editBlankRow);
}

void RegisterView::loadAccount(qint64 accountID, bool clearFirst, bool editBlankRow)
{
    BusyFile::forget(this, "load");
    const bool inPlace = std::exchange(m_loadInPlace, false) && clearFirst && accountID == viewedAccountID;
    if (BulkWriteGate::deferRead(this, "load", [this, accountID, clearFirst, editBlankRow, inPlace] {
            if (inPlace)
                reloadInPlace(editBlankRow);
            else
                loadAccount(accountID, clearFirst, editBlankRow);
        }))
        return;
    // A new load supersedes everything of the previous one: its loader and balance worker are
    // told to stop, and their timers go.
    ++m_generation;
    ++m_balanceGeneration;
    if (m_loader && m_loader->isRunning()) {
        m_loader->cancel();
        retire(m_loader);
        m_loader = nullptr;
    }
    if (!m_loader)
        m_loader = new RegisterLoadJob(this);
    stopBalanceWork();

    if (clearFirst && !inPlace)
        cancelEdit(true);
    m_showEntryRowOnLoad = clearFirst && !inPlace;
    if (!inPlace)
        currentDateLineRow = -1;
    // An account opened in the register gets its cached balance computed again from its rows,
    // so the sidebar shows the figure the register shows (a cache older than the rows, left by
    // an older version or a crash, is replaced once the account is looked at).
    // It starts once this load has filed its rows: both read the one connection. A load
    // replaced before that hands its account's recalculation on now.
    if (accountID != viewedAccountID) {
        unmarkSavedRow(true); // rows saved for the account shown before
        startRecalcAfterLoad();
        if (accountID > 0) {
            m_recalcAfterLoad = accountID;
            m_recalcFile = App().companyFilePath;
        }
    }
    viewedAccountID = accountID;
    try {
        accountStartDay = accountID > 0 ? AccountInfo(accountID).startDate().date() : QDate();
    } catch (...) {
        accountStartDay = QDate();
    }

    m_loader->owningView = this;
    m_loader->viewedAccountID = accountID;
    m_loader->withEntryRow = clearFirst;
    m_loader->editEntryRow = editBlankRow;
    m_loader->viewedAccountType = viewedAccountType;
    m_loader->registerColumnCount = Count;
    m_loader->displayOrder = Preferences::registerSortOrder;
    m_loader->fiscalYear = viewedFiscalYear();
    // Wall-clock time (as the rows are keyed): valid also on a day whose clocks skip 01:00.
    m_loader->referenceMoment = QDateTime(Clock::instance().today(), QTime(1, 0), Qt::UTC);
    m_loader->generation = m_generation;
    m_loader->rowPreferences = RegisterRows::RowPrefs::current();
    m_loader->gatherWhole = inPlace;

    if (m_loadTimer) {
        m_loadTimer->stop();
        m_loadTimer->deleteLater();
    }
    m_loadTimer = new RegisterLoadTimer(this, m_loader);
    m_loadTimer->generation = m_generation;
    m_loadTimer->inPlace = inPlace;
    m_loadTimer->start();

    m_loader->prepareStart();
    if (!inPlace)
        emit loadStarted(accountID);
    m_loader->start(QThread::LowPriority);
    // The old rows go while the loader reads: it never touches the list, and its rows reach
    // the list only through the load timer, on this thread, after this.
    if (clearFirst && !inPlace)
        removeAllRows();
}

RegisterRow RegisterView::entryRowCells() const
{
    RegisterRow blank;
    m_entryRowDay = CalendarDay::instance().check();
    blank.text[Date] = ValueText::formatDate(m_entryRowDay);
    blank.tag[ID] = qint64(-1);
    blank.tag[Date] = true;
    blank.text[Payee] = payeePlaceholder();
    blank.text[Account] = accountPlaceholder();
    return blank;
}

void RegisterView::swapInLoadedRows(RegisterModel::StagedRows&& rows,
                                    const std::shared_ptr<const RowLookups>& lookups, int entryAt, bool openEntryRow)
{
    QElapsedTimer swapClock;
    swapClock.start();
    m_editEntryAfterReload = false;
    const int scroll = verticalScrollBar()->value();
    const qint64 selected = selectedTransactionID();
    // Another year chosen in the pop-up opens at its newest rows, as a fresh load does; a
    // year turned to by a save shows the saved row instead.
    const qint64 year = m_loader ? m_loader->fiscalYear : viewedFiscalYear();
    const bool otherYear = std::exchange(m_rowsFiscalYear, year) != year && m_savedToSelect.isEmpty();
    // An open edit keeps its row, its cell and what was typed into the row.
    const bool editing = isEditing && currentEditRow >= 0 && currentEditRow < listCount();
    const qint64 editID = editedTransactionID;
    const qint64 editColumn = currentEditColumn;
    const RegisterRow typed = editing ? m_model->rowCells(int(currentEditRow)) : RegisterRow();
    // An edited row in view stays where it is on the screen (the user may be typing into it).
    const int editTop = editing ? rowViewportPosition(int(currentEditRow)) : -1;
    const bool editInView = editing && editTop >= 0 && editTop < viewport()->height();
    const int editRowsAbove = editInView ? int(currentEditRow) - scroll : 0;
    m_model->replaceWithStagedRows(std::move(rows), lookups);
    if (entryAt >= 0)
        m_model->insertRow(entryAt, entryRowCells());
    if (editing) {
        const int row = m_model->rowOfTransaction(editID);
        if (row >= 0) {
            // What was typed goes back only into the row of the same transaction.
            if (hasTypedChanges && typed.tag[ID].toLongLong() == editID)
                m_model->replaceRow(row, typed);
            currentEditRow = row;
            // A row selected beside the edit (a row just saved) stays selected.
            const int selectedRow = selected != editID ? m_model->rowOfTransaction(selected) : -1;
            setListIndex(selectedRow >= 0 ? selectedRow : row);
            openCellEditor(editID, row, editColumn, true);
        } else {
            // The edited transaction is gone (deleted in another window).
            editedTransactionID = -2;
            isEditing = false;
            hasTypedChanges = false;
            hideEditors();
        }
    } else if (openEntryRow && entryAt >= 0) {
        editEntryRow(entryAt);
    } else if (selected != -2) {
        setListIndex(m_model->rowOfTransaction(selected));
    }
    updateGeometries(); // the scroll range of the new rows, before the position is put back
    verticalScrollBar()->setValue(editInView && isEditing ? int(currentEditRow) - editRowsAbove : scroll);
    if (isEditing)
        openCellEditor(editedTransactionID, currentEditRow, currentEditColumn, true);
    if ((openEntryRow && !editing) || (otherYear && !(editing && editID > 0)))
        showEntryRow();
    if (qEnvironmentVariableIsSet("QM_REGISTER_TIMING"))
        std::fprintf(stderr, "in-place swap: %d rows in %lld ms\n", listCount(), swapClock.elapsed());
}

void RegisterView::finishLoad(RegisterLoadJob* thread)
{
    if (!thread || thread != m_loader)
        return;
    thread->hasFinishedLoading.store(false);
    m_rowsFiscalYear = thread->fiscalYear;
    const qint64 futureID = thread->currentDateLineID.load();
    if (futureID >= 0) {
        const int row = m_model->rowOfTransaction(futureID);
        if (row >= 0)
            currentDateLineRow = row;
    }
    // A load that began on the day before: the line goes where today puts it.
    if (thread->referenceMoment.date() != Clock::instance().today())
        placeCurrentDateLine();
    // A read cut short is made again as it was made: a reload in place keeps the rows shown
    // and the row being typed (whose save the same lock refused, or whose refused save rolled
    // back) as typed, in its editor; read afresh, that edit would end and the row be lost.
    const qint64 account = viewedAccountID;
    const bool inPlace = m_loadTimer && m_loadTimer->inPlace;
    const auto readAgain = [this, account, inPlace](bool setUp) {
        if (viewedAccountID != account)
            return;
        if (inPlace) {
            showAccount(account);
            return;
        }
        if (setUp)
            setUpForAccount(account);
        loadAccount(account, true, false);
    };
    if (thread->isAbortedByRollback()) {
        // A rollback on the shared connection cut the read short: read the account again.
        QTimer::singleShot(0, this, [readAgain] { readAgain(false); });
        return;
    }
    if (BusyFile::isBusyCode(thread->errorCode())) {
        // Another program holds the file: the register says so and reads the account again
        // once the file is free, with its captions, widths and type (read when it was shown,
        // they may have been refused too).
        BusyFile::readAgainWhenFree(this, "load", [readAgain] { readAgain(true); });
    } else if (thread->errorCode() != 0) {
        App().showDatabaseError(false, thread->errorCode(), thread->errorMessage());
    }
    const bool balancesInRows = thread->hasBalancesInRows();
    if (balancesInRows) {
        // The rows came with their balances: nothing is left to sum.
        stopBalanceWork();
        fitFigures(thread->longestBalance());
    } else {
        sumBalancesOnWorker(thread->takeBalanceRows());
    }
    if (m_showEntryRowOnLoad)
        showEntryRow();
    if (thread->errorCode() == 0)
        selectSavedRow(); // a load refused keeps the rows to select for the next one
    viewport()->update();
    const qint64 recalc = std::exchange(m_recalcAfterLoad, 0);
    const bool sameFile = App().companyFilePath == m_recalcFile;
    emit rowsLoaded();
    if (balancesInRows) {
        // Announced on the next turn, as a balance worker's results are.
        QTimer::singleShot(0, this, [this, generation = m_generation] {
            if (m_generation == generation && !IsLoading())
                finishBalances();
        });
    }
    if (recalc > 0 && sameFile && Db::isOpen())
        Globals::recalculateAccountBalance(recalc, -1, true);
}

void RegisterView::showEntryRow()
{
    const int blank = m_model->rowOfTransaction(-1);
    if (blank < 0)
        return;
    // The newest rows lie next to the entry row: at the bottom in date order, at the top in
    // the newest-first order.
    scrollTo(m_model->index(blank, Date), blank == 0 ? QAbstractItemView::PositionAtTop
                                                     : QAbstractItemView::PositionAtBottom);
    if (isEditing && currentEditRow >= 0)
        openCellEditor(editedTransactionID, currentEditRow, currentEditColumn, true);
}

void RegisterView::keepEntryRowOnToday()
{
    const QDate today = CalendarDay::instance().check();
    const int row = m_model->rowOfTransaction(-1);
    if (row < 0 || !m_entryRowDay.isValid() || m_entryRowDay == today)
        return;
    // A date the user typed into the new row stays.
    const bool editingEntryRow = isEditing && editedTransactionID == -1;
    if (editingEntryRow && m_dateChanged)
        return;
    const QString proposed = ValueText::formatDate(m_entryRowDay);
    if (cellText(row, Date) != proposed)
        return;
    const QString now = ValueText::formatDate(today);
    m_entryRowDay = today;
    setCellText(row, Date, now);
    // The open date editor shows the new day too, selected as it was.
    if (editingEntryRow && currentEditRow == row && currentEditColumn == Date && textEditor->text() == proposed) {
        const bool wholeSelected = textEditor->selectedText() == proposed;
        textEditor->isBeingLoaded = true;
        textEditor->setText(now);
        textEditor->isBeingLoaded = false;
        if (wholeSelected)
            textEditor->selectAll();
    }
    viewport()->update();
}

void RegisterView::placeCurrentDateLine()
{
    // Rows of a load still to come: the load places the line when it ends (see finishLoad).
    if (m_loadTimer && m_loadTimer->isActive())
        return;
    const QDate today = Clock::instance().today();
    RegisterRows::DateLine line(RegisterRows::sortKeyOf(QDateTime(today, QTime(1, 0), Qt::UTC)),
                                Preferences::registerSortOrder == 0, -1);
    for (int row = 0; row < listCount(); ++row) {
        if (m_model->transactionIDAt(row) != -1) // the entry row is no transaction's
            line.see(m_model->rowSortKey(row), row);
    }
    const qint64 placed = line.found() ? line.line() : -1;
    if (placed != currentDateLineRow) {
        currentDateLineRow = placed;
        viewport()->update();
    }
}

void RegisterView::addEntryRow()
{
    const int at = m_model->addRow(entryRowCells());
    setListIndex(at);
}

void RegisterView::reloadTransactionRow(qint64 transactionID, bool recalculate)
{
    if (transactionID == -10)
        transactionID = editedTransactionID;
    const int row = m_model->rowOfTransaction(transactionID);
    if (row < 0) {
        // A transaction new to the register: the account is loaded again on the loader while
        // the rows shown stay.
        reloadInPlace(false);
        return;
    }
    if (transactionID == -1) {
        // The blank entry row has nothing on file: it goes back to its placeholders.
        m_model->replaceRow(row, entryRowCells());
    } else {
        readRow(-1, transactionID, row);
    }
    if (recalculate)
        recalculateBalances();
}

void RegisterView::readRow(qint64, qint64 transactionID, int row)
{
    if (row < 0 || row >= listCount())
        return;
    try {
        SQLite::Database& db = Db::conn();
        RegisterRows::RowContext ctx(db, viewedAccountID, viewedAccountType, RegisterRows::RowPrefs::current());
        SQLite::Statement q(db, "SELECT ID, TransactionAttachedTo, AccountTo, AccountFrom, Payee, CheckNumber, "
                                "FiscalYear, DateCreated, Amount, ExchangeRate, Currency, Reconciled "
                                "FROM Transactions WHERE ID = ?");
        q.bind(1, static_cast<int64_t>(transactionID));
        if (!q.executeStep())
            return; // deleted meanwhile: the row keeps its cells
        TransactionRecord r;
        r.id = q.getColumn(0).getInt64();
        r.attachedTo = q.getColumn(1).getInt64();
        r.accountTo = q.getColumn(2).getInt64();
        r.accountFrom = q.getColumn(3).getInt64();
        r.payee = q.getColumn(4).getInt64();
        r.checkNumber = q.getColumn(5).getInt64();
        r.fiscalYear = q.getColumn(6).getInt64();
        r.date = RegisterRows::wallClock(Db::readDate(q.getColumn(7)));
        r.sortKey = RegisterRows::sortKeyOf(r.date);
        r.amount = q.getColumn(8).getDouble();
        r.exchangeRate = q.getColumn(9).getDouble();
        r.currency = Db::readText(q.getColumn(10));
        r.reconciled = q.getColumn(11).getInt64() != 0;

        RegisterRows::RowShape shape;
        if (r.attachedTo == -2) {
            shape.severalLines = true;
            // The further lines of this one transaction.
            std::vector<SplitLine> lines;
            SQLite::Statement l(db, "SELECT Amount, AccountTo, AccountFrom, Currency, ExchangeRate FROM Transactions "
                                    "WHERE TransactionAttachedTo = ?");
            l.bind(1, static_cast<int64_t>(r.id));
            while (l.executeStep()) {
                SplitLine line;
                line.attachedTo = r.id;
                line.amount = l.getColumn(0).getDouble();
                line.accountTo = l.getColumn(1).getInt64();
                line.accountFrom = l.getColumn(2).getInt64();
                line.currency = Db::readText(l.getColumn(3));
                line.exchangeRate = l.getColumn(4).getDouble();
                lines.push_back(line);
            }
            if (!lines.empty()) {
                QVector<const SplitLine*> own;
                for (const SplitLine& line : lines)
                    own.append(&line);
                shape.editable = false;
                shape.splitMark = true;
                RegisterRows::totalSplit(r, own, ctx, shape);
            }
        } else if (r.attachedTo != 0) {
            shape.severalLines = true;
            if (TransactionInfo(r.attachedTo).isAttachedToAccount(viewedAccountID))
                return; // carried by its first line's row
            shape.editable = false;
            shape.splitMark = true;
        }
        m_model->replaceRow(row, RegisterRows::buildRow(r, shape, ctx));

        if (currentDateLineRow == -1 && Preferences::registerSortOrder == 0 && r.sortKey >= 0
            && r.sortKey > RegisterRows::sortKeyOf(QDateTime(Clock::instance().today(), QTime(1, 0), Qt::UTC)))
            currentDateLineRow = row - 1;
    } catch (const SQLite::Exception& e) {
        App().showDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
    }
}

// ---- balances ------------------------------------------------------------------------------------------

void RegisterView::recalculateBalances()
{
    if (BulkWriteGate::deferRead(this, "balances", [this] { recalculateBalances(); }))
        return;
    // Year-start balances marked out of date (a crash after a save, another program's write)
    // are rebuilt on a worker first; the balances are put in once they are stored.
    if (YearStartRefresh::mustWaitFor(viewedAccountID, viewedFiscalYear())) {
        QTimer::singleShot(YearStartRefresh::QuietMs + 100, this, [this] { recalculateBalances(); });
        return;
    }
    const AccountInfo account(viewedAccountID);
    QDateTime start;
    double opening = 0;
    qint64 type = 0;
    try {
        start = account.startDate();
        opening = account.startingBalance(QString(), viewedFiscalYear());
        type = account.accountTypeOrThrow();
    } catch (...) {
        return;
    }
    if (accountStartDay != start.date()) {
        accountStartDay = start.date();
        viewport()->update();
    }
    const qint64 order = Preferences::registerSortOrder;
    const bool useCurrencies = CurrencyRates::currenciesEnabled();
    const int n = listCount();
    if (n > threadedBalanceThreshold) {
        // A large register: the amount cells are copied in slices, one slice per turn of the
        // event loop, and summed on the balance worker.
        m_gather = {};
        m_gather.cells.reserve(size_t(n));
        m_gather.generation = ++m_balanceGeneration;
        m_gather.start = start;
        m_gather.useCurrencies = useCurrencies;
        m_gather.type = type;
        m_gather.order = order;
        gatherBalanceSlice(m_gather.generation);
        return;
    }
    ++m_balanceGeneration;
    std::vector<LoadedBalanceRow> rows;
    std::vector<int> rowOf;
    for (int i = 0; i < n; ++i) {
        const qint64 id = m_model->transactionIDAt(i);
        if (id == -1 || !RegisterRows::countsInBalance(m_model->rowDate(i), start))
            continue;
        LoadedBalanceRow b;
        b.transactionID = id;
        b.change = m_model->rowBalanceChange(i, useCurrencies, type);
        rows.push_back(b);
        rowOf.push_back(i);
    }
    QString longest;
    RegisterBalances::sum(rows, opening, order, nullptr, &longest);
    std::vector<std::pair<int, double>> balances;
    int boldRow = -1;
    for (size_t k = 0; k < rows.size(); ++k) {
        if (!rows[k].isReady)
            continue;
        m_model->setCellBold(rowOf[k], Balance, false);
        balances.emplace_back(rowOf[k], rows[k].balance);
        if (rows[k].isBold)
            boldRow = rowOf[k];
    }
    showBalances(balances, boldRow);
    fitFigures(longest);
}

void RegisterView::gatherBalanceSlice(quint64 generation)
{
    if (generation != m_balanceGeneration)
        return; // a newer recalculation or load took over
    auto& cells = m_gather.cells;
    const int count = listCount();
    if (int(cells.size()) > count)
        cells.clear(); // rows went away meanwhile: start again
    const int end = std::min(count, int(cells.size()) + balanceSliceRows);
    for (int i = int(cells.size()); i < end; ++i) {
        RegisterBalanceJob::CellInput c;
        c.id = m_model->transactionIDAt(i);
        c.date = m_model->rowDate(i);
        c.change = m_model->rowBalanceChange(i, m_gather.useCurrencies, m_gather.type);
        cells.push_back(std::move(c));
    }
    if (int(cells.size()) < count) {
        BackgroundJobCore::afterWaitingEvents(this, [this, generation] { gatherBalanceSlice(generation); });
        return;
    }
    stopBalanceWork();
    if (!m_balanceJob)
        m_balanceJob = new RegisterBalanceJob(this);
    m_balanceJob->viewedAccountID = viewedAccountID;
    m_balanceJob->displayOrder = m_gather.order;
    m_balanceJob->fiscalYear = viewedFiscalYear();
    m_balanceJob->generation = m_generation;
    m_balanceJob->setCells(std::move(cells), m_gather.start, m_gather.useCurrencies, m_gather.type);
    m_gather = {};
    m_balanceTimer = new RegisterBalanceTimer(this, m_balanceJob);
    m_balanceTimer->generation = m_generation;
    m_balanceTimer->start();
    m_balanceJob->start(QThread::LowPriority);
}

void RegisterView::sumBalancesOnWorker(std::vector<LoadedBalanceRow>&& rows)
{
    retireBalanceWorker();
    if (!m_balanceJob)
        m_balanceJob = new RegisterBalanceJob(this);
    m_balanceJob->viewedAccountID = viewedAccountID;
    m_balanceJob->displayOrder = Preferences::registerSortOrder;
    m_balanceJob->fiscalYear = viewedFiscalYear();
    m_balanceJob->generation = m_generation;
    m_balanceJob->setRows(std::move(rows));
    stopBalanceTimer();
    m_balanceTimer = new RegisterBalanceTimer(this, m_balanceJob);
    m_balanceTimer->generation = m_generation;
    m_balanceTimer->start();
    m_balanceJob->start(QThread::LowPriority);
}

int RegisterView::writeBalances(const RegisterBalances::Results& results, int from, int count)
{
    std::vector<std::pair<int, double>> balances;
    int boldRow = -1;
    const int n = listCount();
    const int end = count >= n - from ? n : from + count;
    balances.reserve(size_t(std::max(0, end - from)));
    for (int i = std::max(0, from); i < end; ++i) {
        const qint64 id = m_model->transactionIDAt(i);
        const double* balance = results.find(id);
        if (!balance)
            continue;
        if (m_model->cellBold(i, Balance))
            m_model->setCellBold(i, Balance, false);
        balances.emplace_back(i, *balance);
        if (id == results.boldID)
            boldRow = i;
    }
    showBalances(balances, boldRow);
    if (from <= 0)
        fitFigures(results.longestText);
    return end;
}

void RegisterView::finishBalances()
{
    viewport()->update();
    emit balancesShown();
}

bool RegisterView::isEditTransactionKey(int key, Qt::KeyboardModifiers modifiers)
{
    return (key == Qt::Key_Return || key == Qt::Key_Enter) && (modifiers & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

void RegisterView::fillTransactionActions(ContextMenu* menu)
{
    menu->removeAllRows();
    menu->addRow(Localization::localText(QStringLiteral("Edit Transaction...")), QString());
    QAction* edit = menu->menuRows.last();
    edit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    edit->setShortcutVisibleInContextMenu(true);
    menu->addRow(Localization::localText(QStringLiteral("Delete Transaction...")), QString());
}
