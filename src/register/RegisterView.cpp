#include "register/RegisterView.h"

#include "app/App.h"
#include "controls/CellKeyRouter.h"
#include "controls/MoneyField.h"
#include "model/BalanceCacheMarks.h"
#include "model/YearStartRefresh.h"
#include "model/AccountInfo.h"
#include "model/ConfirmStartDate.h"
#include "model/Formatters.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/ValueRanges.h"
#include "model/FiscalYearSplit.h"
#include "model/PayeeInfo.h"
#include "model/TransactionInfo.h"
#include "model/TransactionWriter.h"
#include "model/Localization.h"
#include "platform/BackgroundJob.h"
#include "platform/Clock.h"
#include "platform/BulkWriteGate.h"
#include "platform/Db.h"
#include "platform/MenuCommands.h"
#include "platform/Prompter.h"
#include "prefs/Preferences.h"
#include "register/RegisterComboEditor.h"
#include "register/RegisterTextEditor.h"

#include <QTimer>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QStyledItemDelegate>
#include <SQLiteCpp/SQLiteCpp.h>
#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>

using namespace RegisterColumns;

RegisterServices& registerServices()
{
    static RegisterServices services;
    return services;
}

namespace {

QString loc(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

qint64 viewedFiscalYear()
{
    return std::atomic_ref<qint64>(FiscalYearSplit::CurrentSelectedFiscalYear).load();
}

// Paints the register's cells: the marked rows, the column separators, the current-date line,
// the row colours, the grey placeholders of the untouched blank row and the balance colours.
class RegisterDelegate : public QStyledItemDelegate {
public:
    explicit RegisterDelegate(RegisterView* view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const RegisterModel* m = m_view->model();
        const int row = index.row();
        const int column = index.column();
        const RegisterRow& r = m->Row(row);
        const qint64 id = r.id();
        const bool marked = id == m_view->CurrentlyEditingRecord || row == m_view->ListIndex();
        const QRect rect = option.rect;
        painter->save();
        painter->fillRect(rect, marked ? QColor(225, 225, 225) : QColor(255, 255, 255));

        QColor pen(0, 0, 0);
        bool italic = false;
        if (id == -1) {
            const bool untouched = r.text[Number].isEmpty()
                                   && r.text[Payee] == RegisterView::PayeePlaceholder()
                                   && r.text[Account] == RegisterView::AccountPlaceholder()
                                   && r.text[Amount5].isEmpty() && r.text[Amount7].isEmpty();
            if (untouched) {
                pen = QColor(150, 150, 150);
                italic = true;
            }
        } else if (column == Balance) {
            const double value = ValueText::readNumber(r.text[Balance]);
            pen = Preferences::GetColor(value < 0 ? QStringLiteral("negativebalance") : QStringLiteral("positivebalance"));
        } else if (m_view->RowBeforeStart(row)) {
            pen = QColor(150, 150, 150); // before the start date: listed, not counted
        } else {
            const QVariant c = r.tag[Reconciled];
            pen = c.canConvert<QColor>() ? c.value<QColor>() : QColor(0, 0, 0);
            if (!pen.isValid())
                pen = QColor(0, 0, 0);
        }

        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        opt.backgroundBrush = Qt::NoBrush;
        opt.palette.setColor(QPalette::Text, pen);
        opt.palette.setColor(QPalette::HighlightedText, pen);
        opt.font.setItalic(italic);
        opt.font.setBold(column == Balance && r.balanceBold);
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);

        if (column != Count - 1) {
            painter->setPen(QColor(220, 220, 240));
            painter->drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
        }
        if (row == m_view->AddedFuturesLine) {
            const QColor line = marked ? QColor(240, 0, 0) : Preferences::GetColor(QStringLiteral("currentdateline"));
            if (marked || line != QColor(255, 255, 255))
                painter->fillRect(QRect(rect.left(), rect.bottom() - 2, rect.width(), 3), line);
        }
        painter->restore();
    }

private:
    RegisterView* m_view;
};

} // namespace

bool RegisterView::RowBeforeStart(int row) const
{
    if (!AccountStartDay.isValid() || row < 0 || row >= ListCount())
        return false;
    const RegisterRow& r = m_model->Row(row);
    if (r.id() == -1)
        return false;
    const QDate day = r.tag[Number].toDateTime().date();
    return day.isValid() && day < AccountStartDay;
}

int RegisterView::ThreadedBalanceThreshold = 5000;
int RegisterView::BalanceSliceRows = 20000;

RegisterView::RegisterView(QWidget* parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("ListTransactions"));
    m_model = new RegisterModel(this);
    setModel(m_model);
    setItemDelegate(new RegisterDelegate(this));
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

    MyEditingField = new RegisterTextEditor(viewport());
    MyEditingField->setObjectName(QStringLiteral("EditingField"));
    MyEditingField->mylisttrns = this;
    MyEditingField->hide();
    MYComboField = new RegisterComboEditor(viewport());
    MYComboField->setObjectName(QStringLiteral("ComboingField"));
    MYComboField->mylisttrns = this;
    MYComboField->hide();

    mythr = new RegisterLoadJob(this);
    SetColumnWidths(QStringLiteral("0,80,50,*,*,80,28,80,40,100"));
}

RegisterView::~RegisterView()
{
    // The cell editors outlive this body (they are children): closing the window takes their
    // focus, and a focus change must not reach a register that is half gone.
    for (QWidget* editor : {static_cast<QWidget*>(MyEditingField), static_cast<QWidget*>(MYComboField)}) {
        if (editor)
            editor->blockSignals(true);
    }
    if (MyEditingField)
        MyEditingField->mylisttrns = nullptr;
    if (MYComboField)
        MYComboField->mylisttrns = nullptr;
    StopWork();
    if (m_registered)
        Globals::unregisterView(this);
}

QString RegisterView::PayeePlaceholder() { return loc("Payee..."); }
QString RegisterView::AccountPlaceholder() { return loc("Account..."); }

// ---- set-up ------------------------------------------------------------------------------------------

void RegisterView::SetColumnWidths(const QString& widths)
{
    m_columnWidths = widths;
    applyWidths();
}

int RegisterView::neededWidth(int column) const
{
    // The amount columns hold up to 999,999,999.99 and the balance its negative, the date
    // column the widest date; each in the list's font with the cell's margins, and at least
    // as wide as its heading.
    QString widest;
    switch (column) {
    case Amount5:
    case Amount7: widest = Formatters::formatMoney(ValueText::formatAmount(ValueRanges::kLargestAmount), false, false, QString()); break;
    case Balance: widest = Formatters::formatMoney(ValueText::formatAmount(-ValueRanges::kLargestAmount), false, false, QString()); break;
    case Date: widest = ValueText::formatDate(QDateTime(QDate(2026, 12, 28), QTime())); break;
    default: return 0;
    }
    const QFontMetrics cell(font());
    const QFontMetrics head(horizontalHeader()->font());
    const QString heading = model() ? model()->headerData(column, Qt::Horizontal).toString() : QString();
    return std::max(cell.horizontalAdvance(widest), head.horizontalAdvance(heading)) + 12;
}

void RegisterView::applyWidths()
{
    // The amount columns keep their widest values whole; when they leave the Payee and Account
    // columns too little room for their headings, the register takes smaller type, down to
    // three pixels less than its own.
    if (!m_hasDesignFont) {
        m_designFont = font();
        m_hasDesignFont = true;
    }
    const QFontMetrics head(horizontalHeader()->font());
    const int least = std::max(head.horizontalAdvance(loc("Payee")), head.horizontalAdvance(loc("Account"))) + 24;
    QFont f = m_designFont;
    for (int step = 0;; ++step) {
        m_fittingFont = true;
        if (font() != f)
            setFont(f);
        m_fittingFont = false;
        const int fixed = applyFixedWidths();
        int stretching = 0;
        for (int c = 0; c < Count; ++c)
            if (!isColumnHidden(c) && horizontalHeader()->sectionResizeMode(c) == QHeaderView::Stretch)
                ++stretching;
        const int room = width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width() - fixed;
        if (width() <= 100 || stretching == 0 || room >= stretching * least) {
            setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            break;
        }
        if (step >= 2) {
            // Still too narrow: the Payee and Account columns keep the width of their headings
            // and the register scrolls sideways rather than cut them.
            for (int c = 0; c < Count; ++c) {
                if (!isColumnHidden(c) && horizontalHeader()->sectionResizeMode(c) == QHeaderView::Stretch) {
                    horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
                    horizontalHeader()->resizeSection(c, std::max(least, room / stretching));
                }
            }
            setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            break;
        }
        if (f.pixelSize() > 0)
            f.setPixelSize(f.pixelSize() - 1);
        else
            f.setPointSizeF(f.pointSizeF() - 0.75);
    }
}

int RegisterView::applyFixedWidths()
{
    const QStringList fields = m_columnWidths.split(QLatin1Char(','));
    QHeaderView* h = horizontalHeader();
    int fixed = 0;
    for (int c = 0; c < Count; ++c) {
        const QString f = fields.value(c).trimmed();
        if (f == QLatin1String("*")) {
            setColumnHidden(c, false);
            h->setSectionResizeMode(c, QHeaderView::Stretch);
            continue;
        }
        int w = std::max(f.toInt(), f.toInt() > 0 ? neededWidth(c) : 0);
        // Without currencies an account's currency column would stay empty: its room goes to
        // the Payee and Account columns.
        if (c == Currency && m_forAccount && !CurrencyRates::enablecurrencies())
            w = 0;
        h->setSectionResizeMode(c, QHeaderView::Fixed);
        if (w <= 0) {
            setColumnHidden(c, true);
        } else {
            setColumnHidden(c, false);
            h->resizeSection(c, w);
        }
        if (!isColumnHidden(c))
            fixed += h->sectionSize(c);
    }
    return fixed;
}

void RegisterView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange && !m_fittingFont) {
        m_designFont = font(); // a font given from outside is the one to fit from
        m_hasDesignFont = true;
    }
}

void RegisterView::SetupForAccount(qint64 accountID)
{
    const AccountInfo account(accountID);
    m_model->SetHeading(Amount5, account.GetColumnFiveName());
    m_model->SetHeading(Amount7, account.GetColumnSevenName());
    m_forAccount = true;
    SetColumnWidths(account.GetColumnWidths());
    MYAccountType = account.GetMyAccountType();
}

void RegisterView::IRFLoadTransactions(qint64 accountID)
{
    // While an import writes, the register keeps its rows until the commit or the rollback.
    if (BulkWriteGate::deferRead(this, "setup", [this, accountID] { IRFLoadTransactions(accountID); }))
        return;
    InputCancelled(true);
    DeleteAllRows();
    AddedFuturesLine = -1;
    if (accountID <= 0) {
        ++m_generation; // nothing of an earlier load may arrive any more
        if (MyThreadedLoadTimer)
            MyThreadedLoadTimer->stop();
        if (MyThreadedBalanceLoadTimer)
            MyThreadedBalanceLoadTimer->stop();
        MyAccountFrom = 0;
        emit noAccountShown();
        return;
    }
    SetupForAccount(accountID);
    LoadAccount(accountID, true, false);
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
    else if (MyAccountFrom > 0)
        IRFLoadTransactions(MyAccountFrom);
}

// ---- list accessors -----------------------------------------------------------------------------------

int RegisterView::ListIndex() const
{
    const QModelIndex i = currentIndex();
    if (!i.isValid() || !selectionModel() || !selectionModel()->isRowSelected(i.row(), QModelIndex()))
        return -1;
    return i.row();
}

void RegisterView::SetListIndex(int row)
{
    if (row < 0 || row >= ListCount()) {
        clearSelection();
        setCurrentIndex(QModelIndex());
        return;
    }
    const QModelIndex i = m_model->index(row, 1);
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    viewport()->update();
}

qint64 RegisterView::SelectedTransactionID() const
{
    const int row = ListIndex();
    return row < 0 ? -2 : RowID(row);
}

void RegisterView::DeleteAllRows()
{
    m_model->DeleteAllRows();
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

void RegisterView::StopWork()
{
    ++m_generation;
    ++m_balanceGeneration;
    if (MyThreadedLoadTimer) {
        MyThreadedLoadTimer->stop();
        MyThreadedLoadTimer->deleteLater();
        MyThreadedLoadTimer = nullptr;
    }
    stopBalanceTimer();
    if (MyFixerTimerHere)
        MyFixerTimerHere->stop();
    if (mythr) {
        mythr->cancel();
        mythr->wait();
    }
    if (MBalThr) {
        MBalThr->cancel();
        MBalThr->wait();
    }
    // A load cut short still has its account's balance computed, on the file it was for.
    startRecalcAfterLoad();
}

void RegisterView::startRecalcAfterLoad()
{
    const qint64 account = std::exchange(m_recalcAfterLoad, 0);
    if (account > 0 && Db::isOpen() && App().OrdersDBPath == m_recalcFile)
        Globals::UpdateAccountBalances(account, -1, true);
}

void RegisterView::stopBalanceTimer()
{
    if (MyThreadedBalanceLoadTimer) {
        MyThreadedBalanceLoadTimer->stop();
        MyThreadedBalanceLoadTimer->deleteLater();
        MyThreadedBalanceLoadTimer = nullptr;
    }
}

void RegisterView::retireBalanceWorker()
{
    if (MBalThr && MBalThr->isRunning()) {
        MBalThr->cancel();
        retire(MBalThr);
        MBalThr = nullptr;
    }
}

void RegisterView::stopBalanceWork()
{
    stopBalanceTimer();
    retireBalanceWorker();
}

bool RegisterView::IsLoading() const
{
    return (MyThreadedLoadTimer && MyThreadedLoadTimer->isActive())
           || (MyThreadedBalanceLoadTimer && MyThreadedBalanceLoadTimer->isActive());
}

void RegisterView::LoadAccount(qint64 accountID, bool clearFirst, bool editBlankRow)
{
    if (BulkWriteGate::deferRead(this, "load",
                                 [this, accountID, clearFirst, editBlankRow] { LoadAccount(accountID, clearFirst, editBlankRow); }))
        return;
    // A new load supersedes everything of the previous one: its loader and balance worker are
    // told to stop, and their timers go.
    ++m_generation;
    ++m_balanceGeneration;
    if (mythr && mythr->isRunning()) {
        mythr->cancel();
        retire(mythr);
        mythr = nullptr;
    }
    if (!mythr)
        mythr = new RegisterLoadJob(this);
    stopBalanceWork();

    if (clearFirst)
        InputCancelled(true);
    m_showEntryRowOnLoad = clearFirst;
    AddedFuturesLine = -1;
    // An account opened in the register gets its cached balance computed again from its rows,
    // so the sidebar shows the figure the register shows (a cache older than the rows, left by
    // an older version or a crash, is replaced once the account is looked at).
    // It starts once this load has filed its rows: both read the one connection. A load
    // replaced before that hands its account's recalculation on now.
    if (accountID != MyAccountFrom) {
        startRecalcAfterLoad();
        if (accountID > 0) {
            m_recalcAfterLoad = accountID;
            m_recalcFile = App().OrdersDBPath;
        }
    }
    MyAccountFrom = accountID;
    try {
        AccountStartDay = accountID > 0 ? AccountInfo(accountID).GetStartDate().date() : QDate();
    } catch (...) {
        AccountStartDay = QDate();
    }

    mythr->mylbfor = this;
    mythr->MyAccountFrom = accountID;
    mythr->loadblank = clearFirst;
    mythr->editthatblank = editBlankRow;
    mythr->MyAccountType = MYAccountType;
    mythr->MyColumnCount = Count;
    mythr->DisplayOrder = Preferences::DisplayOrder;
    mythr->FiscalYear = viewedFiscalYear();
    // Wall-clock time (as the rows are keyed): valid also on a day whose clocks skip 01:00.
    mythr->ReferenceMoment = QDateTime(Clock::instance().today(), QTime(1, 0), Qt::UTC);
    mythr->Generation = m_generation;
    mythr->Prefs = RegisterRows::RowPrefs::current();

    if (MyThreadedLoadTimer) {
        MyThreadedLoadTimer->stop();
        MyThreadedLoadTimer->deleteLater();
    }
    MyThreadedLoadTimer = new RegisterLoadTimer(this, mythr);
    MyThreadedLoadTimer->Generation = m_generation;
    MyThreadedLoadTimer->start();

    mythr->SetupToStart();
    emit loadStarted(accountID);
    mythr->start(QThread::LowPriority);
    // The old rows go while the loader reads: it never touches the list, and its rows reach
    // the list only through the load timer, on this thread, after this.
    if (clearFirst)
        DeleteAllRows();
}

void RegisterView::finishLoad(RegisterLoadJob* thread)
{
    if (!thread || thread != mythr)
        return;
    thread->HasFinishedLoading.store(false);
    const qint64 futureID = thread->AddedFuturesLineID.load();
    if (futureID >= 0) {
        const int row = m_model->FindRowByID(futureID);
        if (row >= 0)
            AddedFuturesLine = row;
    }
    if (thread->AbortedByRollback()) {
        // A rollback on the shared connection cut the read short: read the account again.
        const qint64 account = MyAccountFrom;
        QTimer::singleShot(0, this, [this, account] {
            if (MyAccountFrom == account)
                LoadAccount(account, true, false);
        });
        return;
    }
    if (thread->ErrorCode() != 0)
        App().DisplayDatabaseError(false, thread->ErrorCode(), thread->ErrorMessage());
    PutInBalancesThreaded(thread->TakeBalanceRows());
    if (m_showEntryRowOnLoad)
        showEntryRow();
    viewport()->update();
    const qint64 recalc = std::exchange(m_recalcAfterLoad, 0);
    const bool sameFile = App().OrdersDBPath == m_recalcFile;
    emit rowsLoaded();
    if (recalc > 0 && sameFile && Db::isOpen())
        Globals::UpdateAccountBalances(recalc, -1, true);
}

void RegisterView::showEntryRow()
{
    const int blank = m_model->FindRowByID(-1);
    if (blank < 0)
        return;
    // The newest rows lie next to the entry row: at the bottom in date order, at the top in
    // the newest-first order.
    scrollTo(m_model->index(blank, Date), blank == 0 ? QAbstractItemView::PositionAtTop
                                                     : QAbstractItemView::PositionAtBottom);
    if (IsEditing && CurrentEditRow >= 0)
        EditRecord(CurrentlyEditingRecord, CurrentEditRow, CurrentEditColumn, true);
}

void RegisterView::AddBlankLine()
{
    RegisterRow row;
    row.text[Date] = ValueText::formatDate(Clock::instance().today());
    row.tag[ID] = qint64(-1);
    row.tag[Date] = true;
    row.text[Payee] = PayeePlaceholder();
    row.text[Account] = AccountPlaceholder();
    const int at = m_model->AddRow(row);
    SetListIndex(at);
}

void RegisterView::LoadRecordBack(qint64 transactionID, bool recalculate)
{
    if (transactionID == -10)
        transactionID = CurrentlyEditingRecord;
    const int row = m_model->FindRowByID(transactionID);
    if (row < 0) {
        LoadAccount(MyAccountFrom, true, false);
        return;
    }
    if (transactionID == -1) {
        // The blank entry row has nothing on file: it goes back to its placeholders.
        RegisterRow blank;
        blank.text[Date] = ValueText::formatDate(Clock::instance().today());
        blank.tag[ID] = qint64(-1);
        blank.tag[Date] = true;
        blank.text[Payee] = PayeePlaceholder();
        blank.text[Account] = AccountPlaceholder();
        m_model->ReplaceRow(row, blank);
    } else {
        DoActualAccountLoad(-1, transactionID, row);
    }
    if (recalculate)
        PutInBalances();
}

void RegisterView::DoActualAccountLoad(qint64, qint64 transactionID, int row)
{
    if (row < 0 || row >= ListCount())
        return;
    try {
        SQLite::Database& db = Db::conn();
        RegisterRows::RowContext ctx(db, MyAccountFrom, MYAccountType, RegisterRows::RowPrefs::current());
        SQLite::Statement q(db, "SELECT ID, TransactionAttachedTo, AccountTo, AccountFrom, Payee, CheckNumber, "
                                "FiscalYear, DateCreated, Amount, ExchangeRate, Currency, Reconciled "
                                "FROM Transactions WHERE ID = ?");
        q.bind(1, static_cast<int64_t>(transactionID));
        if (!q.executeStep())
            return; // deleted meanwhile: the row keeps its cells
        TransRecord r;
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
            if (TransactionInfo(r.attachedTo).IsAttachedToAccount(MyAccountFrom))
                return; // carried by its first line's row
            shape.editable = false;
            shape.splitMark = true;
        }
        m_model->ReplaceRow(row, RegisterRows::buildRow(r, shape, ctx));

        if (AddedFuturesLine == -1 && Preferences::DisplayOrder == 0 && r.sortKey >= 0
            && r.sortKey > RegisterRows::sortKeyOf(QDateTime(Clock::instance().today(), QTime(1, 0), Qt::UTC)))
            AddedFuturesLine = row - 1;
    } catch (const SQLite::Exception& e) {
        App().DisplayDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
    }
}

// ---- balances ------------------------------------------------------------------------------------------

void RegisterView::PutInBalances()
{
    if (BulkWriteGate::deferRead(this, "balances", [this] { PutInBalances(); }))
        return;
    // Year-start balances marked out of date (a crash after a save, another program's write)
    // are rebuilt on a worker first; the balances are put in once they are stored.
    if (YearStartRefresh::mustWaitFor(MyAccountFrom, viewedFiscalYear())) {
        QTimer::singleShot(YearStartRefresh::QuietMs + 100, this, [this] { PutInBalances(); });
        return;
    }
    const AccountInfo account(MyAccountFrom);
    QDateTime start;
    double opening = 0;
    qint64 type = 0;
    try {
        start = account.GetStartDate();
        opening = account.GetStartingBalance(QString(), viewedFiscalYear());
        type = account.GetMyType();
    } catch (...) {
        return;
    }
    if (AccountStartDay != start.date()) {
        AccountStartDay = start.date();
        viewport()->update();
    }
    const qint64 order = Preferences::DisplayOrder;
    const bool useCurrencies = CurrencyRates::enablecurrencies();
    const int n = ListCount();
    if (n > ThreadedBalanceThreshold) {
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
        const qint64 id = m_model->RowID(i);
        if (id == -1 || !RegisterRows::countsInBalance(m_model->RowDate(i), start))
            continue;
        LoadedBalanceRow b;
        b.forID = id;
        b.valueToAdd = m_model->RowBalanceChange(i, useCurrencies, type);
        rows.push_back(b);
        rowOf.push_back(i);
    }
    RegisterBalances::sum(rows, opening, order);
    std::vector<std::pair<int, QString>> texts;
    int boldRow = -1;
    for (size_t k = 0; k < rows.size(); ++k) {
        if (!rows[k].isReadyToDisplay)
            continue;
        m_model->SetCellBold(rowOf[k], Balance, false);
        texts.emplace_back(rowOf[k], rows[k].calculatedBalance);
        if (rows[k].isBold)
            boldRow = rowOf[k];
    }
    m_model->SetBalances(texts, boldRow);
}

void RegisterView::gatherBalanceSlice(quint64 generation)
{
    if (generation != m_balanceGeneration)
        return; // a newer recalculation or load took over
    auto& cells = m_gather.cells;
    const int count = ListCount();
    if (int(cells.size()) > count)
        cells.clear(); // rows went away meanwhile: start again
    const int end = std::min(count, int(cells.size()) + BalanceSliceRows);
    for (int i = int(cells.size()); i < end; ++i) {
        RegisterBalanceJob::CellInput c;
        c.id = m_model->RowID(i);
        c.date = m_model->RowDate(i);
        c.change = m_model->RowBalanceChange(i, m_gather.useCurrencies, m_gather.type);
        cells.push_back(std::move(c));
    }
    if (int(cells.size()) < count) {
        BackgroundJobCore::afterWaitingEvents(this, [this, generation] { gatherBalanceSlice(generation); });
        return;
    }
    stopBalanceWork();
    if (!MBalThr)
        MBalThr = new RegisterBalanceJob(this);
    MBalThr->MyAccountFrom = MyAccountFrom;
    MBalThr->DisplayOrder = m_gather.order;
    MBalThr->FiscalYear = viewedFiscalYear();
    MBalThr->Generation = m_generation;
    MBalThr->setCells(std::move(cells), m_gather.start, m_gather.useCurrencies, m_gather.type);
    m_gather = {};
    MyThreadedBalanceLoadTimer = new RegisterBalanceTimer(this, MBalThr);
    MyThreadedBalanceLoadTimer->Generation = m_generation;
    MyThreadedBalanceLoadTimer->start();
    MBalThr->start(QThread::LowPriority);
}

void RegisterView::PutInBalancesThreaded(std::vector<LoadedBalanceRow>&& rows)
{
    retireBalanceWorker();
    if (!MBalThr)
        MBalThr = new RegisterBalanceJob(this);
    MBalThr->MyAccountFrom = MyAccountFrom;
    MBalThr->DisplayOrder = Preferences::DisplayOrder;
    MBalThr->FiscalYear = viewedFiscalYear();
    MBalThr->Generation = m_generation;
    MBalThr->setRows(std::move(rows));
    stopBalanceTimer();
    MyThreadedBalanceLoadTimer = new RegisterBalanceTimer(this, MBalThr);
    MyThreadedBalanceLoadTimer->Generation = m_generation;
    MyThreadedBalanceLoadTimer->start();
    MBalThr->start(QThread::LowPriority);
}

int RegisterView::WriteBalances(const QHash<qint64, std::pair<QString, bool>>& results, int from, int count)
{
    std::vector<std::pair<int, QString>> texts;
    int boldRow = -1;
    const int n = ListCount();
    const int end = count >= n - from ? n : from + count;
    texts.reserve(size_t(std::max(0, end - from)));
    for (int i = std::max(0, from); i < end; ++i) {
        const auto it = results.constFind(m_model->RowID(i));
        if (it == results.constEnd())
            continue;
        if (m_model->CellBold(i, Balance))
            m_model->SetCellBold(i, Balance, false);
        texts.emplace_back(i, it->first);
        if (it->second)
            boldRow = i;
    }
    m_model->SetBalances(texts, boldRow);
    return end;
}

void RegisterView::finishBalances()
{
    viewport()->update();
    emit balancesShown();
}

// ---- editing -------------------------------------------------------------------------------------------

bool RegisterView::rowEditable(int row) const
{
    return row >= 0 && row < ListCount() && CellTag(row, Date).toBool();
}

qint64 RegisterView::rowFiscalYear(int row) const
{
    // The stored date of a loaded row is exact; its text may carry a two-digit year.
    const QDateTime stored = CellTag(row, Number).toDateTime();
    if (stored.isValid())
        return FiscalYearSplit::GetFiscalYearForDate(stored);
    QDateTime date;
    if (ValueText::parseDate(Cell(row, Date), date, false))
        return FiscalYearSplit::GetFiscalYearForDate(date);
    return 0;
}

void RegisterView::EditRecord(qint64 transactionID, qint64 row, qint64 column, bool repositionOnly)
{
    if (row == -2 || row < 0 || row > ListCount() - 1)
        return;
    const bool newRecord = !IsEditing || transactionID != CurrentlyEditingRecord;
    CurrentlyEditingRecord = transactionID;
    // What the row stood for before the edit, for the save's recalculations: taken when the
    // edit opens on a record (and again after each save), never from half-typed cells.
    if (newRecord && !repositionOnly) {
        PreviousFiscalYear = rowFiscalYear(int(row));
        PreviousAccountFrom = CellTag(int(row), Account).toLongLong();
        m_dateChanged = false;
        m_amountChanged = false;
    }
    IsEditing = true;
    CurrentEditColumn = column;
    CurrentEditRow = row;
    const qint64 now = Ticks();
    MyEditingField->lastClickTicks = now;
    MYComboField->lastClickTicks = now;
    const bool editable = rowEditable(int(row));
    MyEditingField->Editable = editable;
    MyEditingField->setReadOnly(!editable);
    MYComboField->Editable = editable;
    if (QLineEdit* le = MYComboField->lineEdit())
        le->setReadOnly(!editable);

    QWidget* used = nullptr;
    switch (column) {
    case Date:
    case Number:
    case Amount5:
    case Amount7:
        used = MyEditingField;
        MYComboField->hide();
        break;
    case Payee:
    case Account:
        used = MYComboField;
        MyEditingField->hide();
        break;
    case Currency:
    case Balance:
        MyEditingField->hide();
        MYComboField->hide();
        break;
    default:
        return;
    }
    if (!used) {
        viewport()->update();
        return;
    }
    // A cell opened for editing is brought into view first (a move up or down, the entry row).
    if (!repositionOnly)
        scrollTo(m_model->index(int(row), int(column)));
    const QRect cell = visualRect(m_model->index(int(row), int(column)));
    used->setGeometry(cell.adjusted(0, 0, 0, 0));
    const bool inView = cell.isValid() && cell.bottom() > 0 && cell.top() < viewport()->height();
    used->setVisible(inView);
    if (inView)
        used->raise();

    if (!repositionOnly) {
        if (used == MyEditingField) {
            QString text = Cell(int(row), int(column));
            if (column == Number && text.isEmpty() && CurrentlyEditingRecord == -1) {
                const qint64 next = AccountInfo(MyAccountFrom).GetNextCheckNumber();
                if (next != -1) {
                    text = QString::number(next);
                    SetCell(int(row), Number, text);
                }
            }
            MyEditingField->loadingme = true;
            MyEditingField->setText(text);
            MyEditingField->loadingme = false;
            MyEditingField->setAlignment(column == Date || column == Number ? Qt::AlignCenter
                                                                            : (Qt::AlignRight | Qt::AlignVCenter));
            MyEditingField->setFocus(Qt::OtherFocusReason);
            MyEditingField->selectAll();
        } else {
            MYComboField->loadingme = true;
            MYComboField->setEditCell(row, column);
            MYComboField->itemtype = column == Payee ? 1 : 0;
            Globals::LoadInfoToCombo(MYComboField, column == Payee ? 1 : 0, CellTag(int(row), int(column)).toLongLong(),
                                     Cell(int(row), int(column)), MyAccountFrom, -1);
            MYComboField->loadingme = false;
            MYComboField->setFocus(Qt::OtherFocusReason);
            if (QLineEdit* le = MYComboField->lineEdit())
                le->selectAll();
        }
    }
    viewport()->update();
}

void RegisterView::InputConfirmed()
{
    const qint64 noted = CurrentlyEditingRecord;
    if (ChangedCurrent) {
        if (!SaveRecord(true, true))
            return;
        if (noted == -1)
            return;
    }
    HideInputs();
    CurrentlyEditingRecord = -2;
    IsEditing = false;
    ChangedCurrent = false;
}

void RegisterView::InputCancelled(bool keepRow)
{
    if (ChangedCurrent && !keepRow)
        LoadRecordBack(-10, false);
    CurrentlyEditingRecord = -2;
    IsEditing = false;
    ChangedCurrent = false;
    HideInputs();
}

void RegisterView::HideInputs()
{
    const bool hadFocus = (MyEditingField && MyEditingField->hasFocus())
                          || (MYComboField && (MYComboField->hasFocus() || (MYComboField->lineEdit()
                                                                             && MYComboField->lineEdit()->hasFocus())));
    // The cell is let go first: a combo box confirms its text when it loses the focus, and
    // that late text must not reach the row the edit left (Escape puts it back).
    CurrentEditRow = -2;
    CurrentEditColumn = -2;
    MyEditingField->hide();
    MYComboField->hide();
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    viewport()->update();
}

void RegisterView::UpdateFromInput(const QString& text, qint64 id)
{
    const int row = int(CurrentEditRow);
    if (row < 0 || row >= ListCount())
        return;
    // A row of a transaction of several lines takes nothing typed.
    if (!rowEditable(row))
        return;
    switch (CurrentEditColumn) {
    case Date: {
        // A text that does not read as a date stays in the cell as typed (the save refuses
        // it), never the last date that read on the way ("2/3" of "2/30/2024").
        QDateTime date;
        SetCell(row, Date, ValueText::parseDate(text, date, true) ? ValueText::formatDate(date) : text);
        m_dateChanged = true;
        ChangedCurrent = true;
        break;
    }
    case Number:
        SetCell(row, Number, text);
        ChangedCurrent = true;
        break;
    case Payee:
    case Account:
        SetCell(row, int(CurrentEditColumn), text);
        SetCellTag(row, int(CurrentEditColumn), id);
        ChangedCurrent = true;
        break;
    case Amount5:
    case Amount7: {
        const int other = CurrentEditColumn == Amount5 ? Amount7 : Amount5;
        // An amount that does not read stays as typed; the save refuses it.
        SetCell(row, int(CurrentEditColumn), ValueText::amountCellText(text));
        SetCell(row, other, QString());
        m_amountChanged = true;
        ChangedCurrent = true;
        break;
    }
    default:
        break;
    }
}

void RegisterView::PutPersonInfoIn(qint64 personID)
{
    const int row = int(CurrentEditRow);
    SetCell(row, Payee, PayeeInfo(personID).GetMyName());
    SetCellTag(row, Payee, personID);
}

void RegisterView::PutAccountInfoIn(qint64 accountID)
{
    const int row = int(CurrentEditRow);
    SetCell(row, Account, AccountInfo(accountID).GetMyName());
    SetCellTag(row, Account, accountID);
}

void RegisterView::refuseSplitEdit()
{
    prompter().msgBox(loc("You cannot edit split transactions here!"),
                      loc("Double click the transaction to edit it in a separate window."), window());
}

void RegisterView::reopenRefusedCell(int row, int column)
{
    // The refused cell's editor, its text selected (EditRecord selects it), wherever the
    // edit had moved to; still the same record's edit.
    IsEditing = true;
    EditRecord(CurrentlyEditingRecord, row, column, false);
}

bool RegisterView::SaveRecord(bool ask, bool restoreOnDecline)
{
    const int row = int(CurrentEditRow);
    if (row < 0 || row >= ListCount())
        return false;
    if (!rowEditable(row)) {
        refuseSplitEdit();
        return false;
    }
    // The date and the amounts as typed: a text that does not read is refused, never stored
    // as something else.
    QDateTime typedDate;
    if (!ValueText::parseDate(Cell(row, Date), typedDate, false)) {
        prompter().msgBox(loc("The date of this transaction cannot be read."),
                          loc("Please type the date again before saving."), window());
        reopenRefusedCell(row, Date);
        return false;
    }
    for (const int column : {int(Amount5), int(Amount7)}) {
        double value = 0;
        if (!ValueText::readAmount(Cell(row, column), value)) {
            MoneyField::refuseAmount(Cell(row, column), window());
            reopenRefusedCell(row, column);
            return false;
        }
    }
    // The user's confirmation comes first, so that nothing (a quick-added person, a new
    // account) is created for a row the user then chooses not to save.
    if (Preferences::ConfirmSavingChanges && ask) {
        const QString answer = prompter().askButtons(
            loc("Would you like to save the changes to this Transaction?"),
            loc("If you would like to always save changes to Transaction lists without confirmation, this notification "
               "can be turned off in the Preferences window."),
            {loc("Save"), loc("Don't Save"), loc("Cancel")}, 2, Prompter::Icon::Caution, window());
        if (answer == loc("Don't Save")) {
            if (restoreOnDecline) {
                LoadRecordBack(-10, false);
                ChangedCurrent = false;
                // The open editor shows the stored value again too.
                EditRecord(CurrentlyEditingRecord, CurrentEditRow, CurrentEditColumn, false);
            }
            return true;
        }
        if (answer != loc("Save"))
            return false;
    }
    // 1. The payee.
    if (CellTag(row, Payee).toLongLong() < 1) {
        const QString name = Cell(row, Payee);
        if (!name.isEmpty() && name != PayeePlaceholder()) {
            const QString answer =
                prompter().askButtons(loc("The Payee named ") + QLatin1Char('"') + name + QLatin1Char('"') + loc(" does not exist?"),
                                      loc("Would you like to set up this person now?"),
                                      {loc("Quick Add"), loc("Cancel")}, 1, Prompter::Icon::Caution, window());
            if (answer != loc("Quick Add"))
                return false;
            const auto& add = registerServices().quickAddPerson;
            const qint64 id = add ? add(name, window()) : -1;
            if (id < 1)
                return false;
            PutPersonInfoIn(id);
        }
    }
    // 2. The account.
    if (CellTag(row, Account).toLongLong() < 1) {
        const QString name = Cell(row, Account);
        if (name.isEmpty() || name == AccountPlaceholder()) {
            prompter().msgBox(loc("You must select an account for this transaction."),
                              loc("A transaction must move money from from one account to another. Please select an "
                                 "account for this transaction."),
                              window());
            return false;
        }
        const QString answer =
            prompter().askButtons(loc("The Account named ") + QLatin1Char('"') + name + QLatin1Char('"') + loc(" does not exist?"),
                                  loc("Would you like to set up this account now?"), {loc("Yes"), loc("No")}, 1,
                                  Prompter::Icon::Caution, window());
        if (answer != loc("Yes"))
            return false;
        const auto& create = registerServices().createAccount;
        const qint64 id = create ? create(name, window()) : -1;
        if (id < 1)
            return false;
        PutAccountInfoIn(id);
    }
    // 3. May the two accounts exchange money?
    if (!Globals::CheckAccountToAccount(CellTag(row, Account).toLongLong(), MyAccountFrom, -1)) {
        prompter().msgBox(loc("These account types are not compatible!"),
                          loc("You cannot create a transaction between these two account types. Check the help "
                             "documentation for more information."),
                          window());
        return false;
    }
    // 4. A date before either account's start date: the row would not count in the balance.
    if (!Globals::ConfirmDateBeforeStart(typedDate, {MyAccountFrom, CellTag(row, Account).toLongLong()},
                                         CurrentlyEditingRecord, window()))
        return false;
    // 5. A check number used twice.
    const double number = ValueText::readNumber(Cell(row, Number));
    if (number != 0) {
        qint64 payer = 0;
        if (ValueText::readNumber(Cell(row, Amount5)) > 0)
            payer = MyAccountFrom;
        else if (ValueText::readNumber(Cell(row, Amount7)) > 0)
            payer = CellTag(row, Account).toLongLong();
        if (payer != 0
            && !Globals::ConfirmCheckNumber(qint64(std::trunc(number)), payer, CurrentlyEditingRecord))
            return false;
    }
    return DoActualSave();
}

bool RegisterView::DoActualSave()
{
    if (!IsEditing)
        return false;
    const int row = int(CurrentEditRow);
    if (row < 0 || row >= ListCount())
        return false;
    if (!rowEditable(row)) {
        refuseSplitEdit();
        return false;
    }
    const qint64 type = MYAccountType;
    const qint64 accountTo = CellTag(row, Account).toLongLong();
    qint64 payee = CellTag(row, Payee).toLongLong();
    if (payee < 1)
        payee = 0; // no payee
    const qint64 checkNumber = qint64(std::trunc(ValueText::readNumber(Cell(row, Number))));
    QDateTime date;
    const bool dateRead = ValueText::parseDate(Cell(row, Date), date, false);
    const bool isNew = CurrentlyEditingRecord == -1;
    if (isNew && !dateRead) {
        prompter().msgBox(loc("The date of this transaction cannot be read."),
                          loc("Please type the date again before saving."), window());
        return false;
    }

    auto amountByRule = [&]() -> double {
        const QString t5 = Cell(row, Amount5);
        const QString t7 = Cell(row, Amount7);
        const double v5 = ValueText::readNumber(t5);
        const double v7 = ValueText::readNumber(t7);
        switch (type) {
        case 0:
        case 1:
        case 2:
        case 7:
            return !t5.isEmpty() ? v5 : (!t7.isEmpty() ? -v7 : 0.0);
        case 8:
        case 9:
            return !t7.isEmpty() ? v7 : (!t5.isEmpty() ? -v5 : 0.0);
        case 3:
        case 6:
            return v5;
        case 4:
        case 5:
            return -v5;
        default:
            return 0.0;
        }
    };

    qint64 rowYear = 0;
    bool vanished = false;
    qint64 newID = -1;
    const bool ok = Db::runWrite([&] {
        SQLite::Database& db = Db::conn();
        if (isNew) {
            QString currency = AccountInfo(MyAccountFrom).GetMyCurrencyID();
            double rate = 1;
            const QString def = CurrencyRates::defaultcurrency();
            if (currency.isEmpty() || currency.compare(def, Qt::CaseInsensitive) == 0) {
                currency = def;
            } else {
                const qint64 spot = CurrencyRates::findcurrencyspot(currency);
                const CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
                if (spot >= 0 && spot < table.size())
                    rate = ValueText::readNumberText(table.at(int(spot)).value(3));
            }
            rowYear = FiscalYearSplit::GetFiscalYearForDate(date);
            TransactionLine line;
            line.AccountFrom = MyAccountFrom;
            line.AccountTo = accountTo;
            line.Payee = payee;
            line.CheckNumber = checkNumber;
            line.Amount = amountByRule();
            line.Currency = currency;
            line.ExchangeRate = rate;
            line.DateCreated = date;
            line.FiscalYear = rowYear;
            newID = TransactionWriter().writeLine(line);
            return;
        }
        SQLite::Statement sel(db, "SELECT AccountTo, AccountFrom, Amount, FiscalYear FROM Transactions WHERE ID = ?");
        sel.bind(1, static_cast<int64_t>(CurrentlyEditingRecord));
        if (!sel.executeStep()) {
            vanished = true;
            return;
        }
        const qint64 storedTo = sel.getColumn(0).getInt64();
        const qint64 storedFrom = sel.getColumn(1).getInt64();
        const double storedAmount = sel.getColumn(2).getDouble();
        const qint64 storedYear = sel.getColumn(3).getInt64();
        sel.reset();

        double amount;
        if (m_amountChanged) {
            // A negative figure moves to the other column as a positive one.
            if (type == 0 || type == 1 || type == 2 || type == 7 || type == 8 || type == 9) {
                const RegisterRows::TextCache texts;
                if (ValueText::readNumber(Cell(row, Amount5)) < 0) {
                    SetCell(row, Amount7, texts.money(-ValueText::readNumber(Cell(row, Amount5))));
                    SetCell(row, Amount5, QString());
                }
                if (ValueText::readNumber(Cell(row, Amount7)) < 0) {
                    SetCell(row, Amount5, texts.money(-ValueText::readNumber(Cell(row, Amount7))));
                    SetCell(row, Amount7, QString());
                }
            }
            amount = amountByRule();
        } else {
            // The stored figure is kept exactly; written from the viewed account's side, a row
            // stored from the other side turns its sign so the money still moves the same way.
            amount = storedFrom == MyAccountFrom ? storedAmount : -storedAmount;
        }
        const bool writeDate = m_dateChanged && dateRead;
        rowYear = writeDate ? FiscalYearSplit::GetFiscalYearForDate(date) : storedYear;
        QString sql = QStringLiteral("UPDATE Transactions SET AccountFrom = ?, AccountTo = ?, Payee = ?, "
                                     "CheckNumber = ?, Amount = ?, Reconciled = ?");
        if (writeDate)
            sql += QStringLiteral(", DateCreated = ?, FiscalYear = ?");
        sql += QStringLiteral(" WHERE ID = ?");
        SQLite::Statement up(db, sql.toStdString());
        int k = 1;
        up.bind(k++, static_cast<int64_t>(MyAccountFrom));
        up.bind(k++, static_cast<int64_t>(accountTo));
        up.bind(k++, static_cast<int64_t>(payee));
        up.bind(k++, static_cast<int64_t>(checkNumber));
        up.bind(k++, amount);
        Db::bindBool(up, k++, CellCheck(row, Reconciled));
        if (writeDate) {
            Db::bindDate(up, k++, date);
            up.bind(k++, static_cast<int64_t>(rowYear));
        }
        up.bind(k++, static_cast<int64_t>(CurrentlyEditingRecord));
        if (up.exec() == 0)
            vanished = true;
        else
            BalanceCache::markNotComputed({MyAccountFrom, accountTo, storedTo, storedFrom, PreviousAccountFrom});
    });
    if (!ok)
        return false;
    if (vanished) {
        prompter().msgBox(loc("This transaction is no longer on file."),
                          loc("It was deleted in another window. The register is loaded again."), window());
        LoadAccount(MyAccountFrom, true, false);
        return false;
    }

    const qint64 year = (rowYear != PreviousFiscalYear && PreviousFiscalYear != 0) ? -2 : rowYear;
    const qint64 previous = PreviousAccountFrom;
    // What the row stands for now, for the next save of the same edit.
    PreviousFiscalYear = rowYear;
    PreviousAccountFrom = accountTo;
    m_dateChanged = false;
    m_amountChanged = false;
    const qint64 viewed = MyAccountFrom;
    if (previous > 0 && previous != accountTo)
        Globals::UpdateAccountBalances(previous, year, true);
    Globals::UpdateAccountBalances(viewed, year, true);
    Globals::UpdateAccountBalances(accountTo, year, false);
    if (isNew) {
        Q_UNUSED(newID);
        LoadAccount(viewed, true, true);
    } else {
        PutInBalances();
    }
    return true;
}

bool RegisterView::DoSaveRec(qint64 transactionID, bool reconciled)
{
    if (transactionID <= 0)
        return false;
    bool vanished = false;
    const bool ok = Db::runWrite([&] {
        SQLite::Statement up(Db::conn(), "UPDATE Transactions SET Reconciled = ? WHERE ID = ?");
        Db::bindBool(up, 1, reconciled);
        up.bind(2, static_cast<int64_t>(transactionID));
        if (up.exec() == 0)
            vanished = true;
    });
    if (!ok) {
        const int row = m_model->FindRowByID(transactionID);
        if (row >= 0)
            SetCellCheck(row, Reconciled, !reconciled);
        return false;
    }
    if (vanished) {
        prompter().msgBox(loc("This transaction is no longer on file."),
                          loc("It was deleted in another window. The register is loaded again."), window());
        LoadAccount(MyAccountFrom, true, false);
        return false;
    }
    return true;
}

bool RegisterView::MoveEdit(const QString& direction)
{
    const int row = int(CurrentEditRow);
    if (direction == QLatin1String("left") || direction == QLatin1String("right")) {
        if (row < 0 || row >= ListCount())
            return false;
        const bool right = direction == QLatin1String("right");
        const bool incomeExpense = MYAccountType == 3 || MYAccountType == 4;
        auto filled = [&](int c) { return ValueText::readNumber(Cell(row, c)) != 0; };
        int next = 0;
        switch (CurrentEditColumn) {
        case Date:
            next = right ? Number : (incomeExpense ? Amount5 : (filled(Amount5) ? Amount5 : Amount7));
            break;
        case Number:
            next = right ? Payee : Date;
            break;
        case Payee:
            next = right ? Account : Number;
            break;
        case Account:
            next = right ? (incomeExpense ? Amount5 : (filled(Amount7) ? Amount7 : Amount5)) : Payee;
            break;
        case Amount5:
            next = right ? (incomeExpense ? Date : (!filled(Amount5) ? Amount7 : Date)) : Account;
            break;
        case Amount7:
            next = right ? Date : (filled(Amount7) ? Account : Amount5);
            break;
        default:
            next = 0;
            break;
        }
        EditRecord(RowID(row), row, next, false);
        return true;
    }
    if (direction != QLatin1String("up") && direction != QLatin1String("down"))
        return false;
    if (ChangedCurrent && !SaveRecord(true, true))
        return false;
    ChangedCurrent = false;
    const int count = ListCount();
    if (count == 0 || CurrentEditRow < 0)
        return false;
    int target;
    if (direction == QLatin1String("down"))
        target = CurrentEditRow >= count - 1 ? 0 : int(CurrentEditRow) + 1;
    else
        target = CurrentEditRow <= 0 ? count - 1 : int(CurrentEditRow) - 1;
    if (target >= count)
        return false;
    SetListIndex(target);
    EditRecord(RowID(target), target, CurrentEditColumn, false);
    return true;
}

bool RegisterView::settleUnsavedWork()
{
    if (!IsEditing || !ChangedCurrent)
        return true;
    if (!SaveRecord(true, true))
        return false;
    InputCancelled(true);
    return true;
}

bool RegisterView::EditorKeyDown(int key, Qt::KeyboardModifiers modifiers, bool comboEditor, bool editable)
{
    using CellKeys::Action;
    const Action action = CellKeys::actionFor(key, modifiers, comboEditor, Preferences::ArrowKeyFunction);
    switch (action) {
    case Action::Delete:
        TellDeleteTransaction();
        return true;
    case Action::Confirm:
        InputConfirmed();
        return true;
    case Action::Cancel:
        InputCancelled(false);
        return true;
    case Action::Left:
    case Action::Right:
    case Action::Up:
    case Action::Down: {
        static const char* const names[] = {"", "left", "right", "up", "down"};
        const bool moved = MoveEdit(QString::fromLatin1(names[int(action)]));
        // Tab stays in the register even when the edit cannot move.
        return moved || key == Qt::Key_Tab || key == Qt::Key_Backtab;
    }
    case Action::None:
        break;
    }
    if (editable || key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta)
        return false;
    // A row of a transaction of several lines: the keys that move within a cell change nothing
    // (in a combo they would pick another entry); anything typed is refused.
    if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down
        || key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End)
        return comboEditor;
    refuseSplitEdit();
    return true;
}

// ---- commands ------------------------------------------------------------------------------------------

void RegisterView::EditSelectedTransactionInSeparateWindow()
{
    if (IsEditing && ChangedCurrent && !SaveRecord(true, false))
        return;
    HideInputs();
    IsEditing = false;
    CurrentEditRow = CurrentEditColumn = CurrentlyEditingRecord = -2;
    ChangedCurrent = false;
    const int row = ListIndex();
    if (row < 0)
        return;
    Globals::EditTransaction(QVariant(RowID(row)), MyAccountFrom);
}

void RegisterView::TellDeleteTransaction()
{
    const int row = ListIndex();
    if (row < 0)
        return;
    if (!Globals::TryDeleteTransaction(RowID(row)))
        return;
    InputCancelled(false);
    const int now = ListIndex();
    if (now >= 0 && now < ListCount())
        m_model->RemoveRow(now);
    PutInBalances();
}

void RegisterView::DoDuplicate()
{
    const int row = ListIndex();
    if (row < 0)
        return;
    if (!Globals::TryDuplicateTransaction(RowID(row)))
        return;
    InputCancelled(false);
    PutInBalances();
}

// ---- events ----------------------------------------------------------------------------------------------

qint64 RegisterView::Ticks()
{
    static QElapsedTimer clock;
    static std::once_flag started;
    std::call_once(started, [] { clock.start(); });
    return clock.elapsed() * 60 / 1000 + 1000;
}

qint64 RegisterView::DoubleClickLimitTicksFor(qint64 systemValue)
{
    return systemValue >= 1 && systemValue <= 100 ? systemValue : 30;
}

qint64 RegisterView::DoubleClickLimitTicks()
{
    return DoubleClickLimitTicksFor(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

bool RegisterView::Event_KeyDown(const QString& key, Qt::KeyboardModifiers modifiers)
{
    const QChar c = key.isEmpty() ? QChar() : key.at(0);
    // Ctrl+Delete or Ctrl+Backspace, and Delete on a selected row of the list itself (an open
    // cell editor keeps its own Delete), delete the row after the delete command's question.
    const bool onRow = c == QChar(127) && hasFocus() && ListIndex() >= 0;
    if (((c == QChar(127) || c == QChar(8)) && (modifiers & Qt::ControlModifier)) || onRow) {
        TellDeleteTransaction();
        return true;
    }
    return false;
}

bool RegisterView::Event_MouseDown(int x, int y)
{
    const int row = rowAt(y);
    const int column = columnAt(x);
    if (column == Reconciled) {
        // The check box toggles and is stored at once; an open editor stays where it is.
        if (row >= 0 && row < ListCount()) {
            SetCellCheck(row, Reconciled, !CellCheck(row, Reconciled));
            Event_CellAction(row, Reconciled);
        }
        return false;
    }
    if (row < 0 || row >= ListCount()) {
        if (!IsEditing)
            return false;
        if (ChangedCurrent && !SaveRecord(true, true))
            return true;
        CurrentlyEditingRecord = -2;
        IsEditing = false;
        ChangedCurrent = false;
        HideInputs();
        return false;
    }
    const qint64 id = RowID(row);
    if (IsEditing && ChangedCurrent) {
        if (id == CurrentlyEditingRecord) {
            SetListIndex(row);
            EditRecord(id, row, column, false);
            return true;
        }
        if (SaveRecord(true, true)) {
            ChangedCurrent = false;
            SetListIndex(row);
        }
        return true;
    }
    SetListIndex(row);
    EditRecord(id, row, column, false);
    return true;
}

void RegisterView::Event_MouseUp(int x, int)
{
    const qint64 now = Ticks();
    const int column = columnAt(x);
    if (now - lastClickTicks <= DoubleClickLimitTicks() && ListIndex() == LastClickRow && column == LastClickColumn)
        EditSelectedTransactionInSeparateWindow();
    lastClickTicks = now;
    LastClickRow = ListIndex();
    LastClickColumn = column;
}

void RegisterView::Event_CellAction(int row, int column)
{
    if (column != Reconciled || row < 0 || row >= ListCount())
        return;
    const qint64 id = RowID(row);
    if (id == -1) {
        if (CellCheck(row, Reconciled))
            SetCellCheck(row, Reconciled, false);
        return;
    }
    DoSaveRec(id, CellCheck(row, Reconciled));
}

void RegisterView::Event_DoubleClick() { EditSelectedTransactionInSeparateWindow(); }

void RegisterView::Event_MouseWheel()
{
    if (!IsEditing)
        return;
    if (!MyFixerTimerHere) {
        MyFixerTimerHere = new QTimer(this);
        MyFixerTimerHere->setSingleShot(true);
        MyFixerTimerHere->setInterval(75);
        connect(MyFixerTimerHere, &QTimer::timeout, this, [this] {
            EditRecord(CurrentlyEditingRecord, CurrentEditRow, CurrentEditColumn, true);
        });
    }
    MyFixerTimerHere->start();
}

bool RegisterView::_EditDuplicate_Action()
{
    DoDuplicate();
    return true;
}

bool RegisterView::handleMenuCommand(const QString& itemName)
{
    if (itemName.compare(QLatin1String("EditDuplicate"), Qt::CaseInsensitive) == 0)
        return _EditDuplicate_Action();
    return false;
}

void RegisterView::enableMenuItems() { MenuCommands::enable(QStringLiteral("EditDuplicate")); }

void RegisterView::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    m_pressConsumed = Event_MouseDown(p.x(), p.y());
    // An editor laid over the pressed cell keeps the focus it was given.
    if (!MyEditingField->isVisible() && !MYComboField->isVisible())
        setFocus(Qt::MouseFocusReason);
    event->accept();
}

void RegisterView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressConsumed) {
        const QPoint p = event->position().toPoint();
        Event_MouseUp(p.x(), p.y());
    }
    m_pressConsumed = false;
    event->accept();
}

void RegisterView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click: handled as a press; the release recognises it.
    mousePressEvent(event);
}

void RegisterView::keyPressEvent(QKeyEvent* event)
{
    QString key = event->text();
    if (event->key() == Qt::Key_Delete)
        key = QString(QChar(127));
    else if (event->key() == Qt::Key_Backspace)
        key = QString(QChar(8));
    if (Event_KeyDown(key, event->modifiers())) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void RegisterView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    // The column separators run on below the last row, down to the bottom of the list.
    const int count = ListCount();
    const int top = count > 0 ? rowViewportPosition(count - 1) + rowHeight(count - 1) : 0;
    if (top >= viewport()->height())
        return;
    QPainter p(viewport());
    p.setPen(QColor(220, 220, 240));
    for (int c = 0; c < Count - 1; ++c) {
        if (isColumnHidden(c) || columnWidth(c) <= 0)
            continue;
        const int x = columnViewportPosition(c) + columnWidth(c) - 1;
        p.drawLine(x, std::max(top, 0), x, viewport()->height());
    }
}

void RegisterView::wheelEvent(QWheelEvent* event)
{
    Event_MouseWheel();
    QTableView::wheelEvent(event);
}

void RegisterView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    if (event->oldSize().width() != event->size().width())
        applyWidths();
    if (IsEditing)
        EditRecord(CurrentlyEditingRecord, CurrentEditRow, CurrentEditColumn, true);
}
