#include "bills/PayBillsWindow.h"

#include "accounts/AccountWindow.h"
#include "app/App.h"
#include "app/MenuBar.h"
#include "bills/BillWindows.h"
#include "controls/LocalizedPushButton.h"
#include "controls/LocalizedStaticText.h"
#include "controls/CellKeyRouter.h"
#include "controls/TypeAhead.h"
#include "controls/TextFit.h"
#include "controls/AlternatingListBox.h"
#include "controls/MoneyField.h"
#include "controls/RefusedInput.h"
#include "model/AccountInfo.h"
#include "model/CheckNumbers.h"
#include "model/ConfirmStartDate.h"
#include "model/Formatters.h"
#include "model/Globals.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/ValueRanges.h"
#include "model/FiscalYearSplit.h"
#include "model/Localization.h"
#include "platform/AnchorLayout.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "platform/Memory.h"
#include "platform/Prompter.h"
#include "prefs/Preferences.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {
QString L(const char* text) { return Localization::localText(QString::fromUtf8(text)); }
QPointer<PayBillsWindow> g_instance;

constexpr int kRowIndexRole = Qt::UserRole + 2; // column 0: the index into the window's rows
constexpr int kPlaceRows = 500;                 // rows made between two clock reads
constexpr int kGatherRows = 200;               // rows looked at between two clock reads on OK
constexpr int kBroadcastLimit = 200;            // more rows: the final full reload serves instead

const char* const kPayExplanation =
    "In this window you can \"pay\" bills you've already created in Quillmark using the New Payable Bill window. Paid "
    "bills are associated with your Accounts Payable, but when the item is \"paid,\" a bank/cash/credit Account will "
    "become associated with the item in place of your Accounts Payable account.";
const char* const kReceiveExplanation =
    "In this window you can \"receive\" payments you've already created in Quillmark using the New Receivable "
    "Payment window. Received payments are associated with your Accounts Receivable, but when the item is "
    "\"received,\" a bank/cash/credit Account will become associated with the item in place of your Accounts "
    "Receivable account.";

QString moneyText(double v) { return Formatters::formatMoney(ValueText::formatAmount(v), false, false, QString()); }
} // namespace

std::function<qint64(const QString&)> PayBillsWindow::createAccount = [](const QString& name) -> qint64 {
    AccountWindow editor(QApplication::activeWindow());
    return editor.showModal(name);
};

PayBillsWindow::PayBillsWindow(QWidget* parent) : LocalizedWindow(parent, Document)
{
    setUpFrame();
    createControls();
    m_load.setPollInterval(250);
    m_load.busyWhere = itemList;
    m_load.onResult = [this](PayBillsLoadSlice& s) {
        m_names = std::move(s.names);
        m_items = std::move(s.items);
        m_rowsOfTransaction = std::move(s.byTransaction);
    };
    m_load.onFinished = [this](BackgroundJobOutcome o, const QString&) {
        if (o == BackgroundJobOutcome::LoadAgain) {
            loadItems();
            return;
        }
        loadingDone();
    };
    m_pay.setPollInterval(100);
    m_pay.reportErrors = false; // the last step carries the outcome and is shown here
    m_pay.onResult = [this](PayBillsPayStep& s) {
        if (s.finished)
            finishPayment(s);
        else if (progressBar->maximum() > 0)
            progressBar->setValue(s.done);
    };
    m_pay.onFinished = [this](BackgroundJobOutcome o, const QString& error) {
        if (m_paying && o == BackgroundJobOutcome::Failed) {
            // the work ended before its last step
            PayBillsPayStep s;
            s.finished = true;
            s.error.code = -1;
            s.error.message = error;
            finishPayment(s);
        }
    };
}

PayBillsWindow::~PayBillsWindow()
{
    // An editor still open commits as the list goes: nothing of this window may answer it.
    m_quiet = true;
    disconnect(itemList, nullptr, this, nullptr);
    m_load.cancelAndWait();
    qDeleteAll(std::exchange(m_madeCells, {}));
    itemList->removeAllRowsAside();
    if (m_rows.size() >= size_t(LocalizedListBox::LongList)) {
        // A long list's records go on the freeing thread, and their memory back to the system
        // after them: tens of thousands of small records take tens of milliseconds to free.
        Memory::freeLater(std::move(m_rows));
        Memory::freeLater(std::move(m_rowsOfTransaction));
        Memory::freeLater(std::move(m_items));
        Memory::giveBackFreed();
    }
}

PayBillsWindow* PayBillsWindow::instance() { return Bills::sharedWindow(g_instance); }

PayBillsWindow* PayBillsWindow::current() { return g_instance; }

void PayBillsWindow::setUpFrame()
{
    setObjectName(QStringLiteral("PayBillsWindow"));
    setWindowTitle(QStringLiteral("Pay Bills"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinMaxButtonsHint);
    setModal(false);
    m_content = MenuBar::instance().createContentArea(this, QSize(705, 413), QSize(600, 413));
    m_layout = new AnchorLayout(m_content, QSize(705, 413));
    setMaximumWidth(900);
}

void PayBillsWindow::createControls()
{
    auto place = [this](QWidget* w, const char* name, int l, int t, int wd, int h, const char* locks) {
        w->setObjectName(QString::fromLatin1(name));
        m_layout->place(w, l, t, wd, h, QString::fromLatin1(locks));
    };
    // The designed sizes are relative to the system font standing for 12 points; the
    // explanation is a point smaller.
    const QFont twelve = m_content->font();

    explanationLabel = new LocalizedStaticText(QString::fromUtf8(kPayExplanation), m_content);
    explanationLabel->setWordWrap(true);
    explanationLabel->setAlignment(Qt::AlignCenter);
    QFont eleven = twelve;
    if (twelve.pointSizeF() > 7)
        eleven.setPointSizeF(twelve.pointSizeF() - 1);
    explanationLabel->setFont(eleven);
    place(explanationLabel, "explanationLabel", 20, 14, 665, 48, "LTR");

    accountCombo = new QComboBox(m_content);
    accountCombo->setEditable(true);
    accountCombo->setInsertPolicy(QComboBox::NoInsert);
    TypeAhead::install(accountCombo);
    accountCombo->installEventFilter(this);
    if (accountCombo->lineEdit())
        accountCombo->lineEdit()->installEventFilter(this);
    place(accountCombo, "accountCombo", 150, 74, 228, 20, "LT");

    methodCombo = new QComboBox(m_content);
    methodCombo->setEditable(true);
    methodCombo->setInsertPolicy(QComboBox::NoInsert);
    TypeAhead::install(methodCombo);
    place(methodCombo, "methodCombo", 150, 104, 123, 20, "LT");

    itemList = new AlternatingListBox(m_content);
    itemList->SetHeadings({QStringLiteral(" "), QStringLiteral("Date"), QStringLiteral("Payee"),
                           QStringLiteral("Expense Acct."), QStringLiteral("Num"), QStringLiteral("Memo"),
                           QStringLiteral("Amount"), QStringLiteral("Cur")});
    itemList->setRootIsDecorated(false);
    itemList->setUniformRowHeights(true);
    itemList->setSelectionMode(QAbstractItemView::SingleSelection);
    itemList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    itemList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    itemList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    itemList->header()->setSectionsMovable(false);
    itemList->header()->setStretchLastSection(false);
    place(itemList, "itemList", 20, 143, 665, 218, "LTRB");
    itemList->Open = [this] { setUpItemList(); };
    setUpItemList();
    itemList->CellClick = [this](qint64 r, qint64 c, qint64 x, qint64 y) { return onItemCellClicked(r, c, x, y); };
    itemList->installEventFilter(this);
    connect(itemList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (!m_quiet)
            onItemCellChanged(itemList->indexOfTopLevelItem(item), column);
    });

    selectAllCheckBox = new QCheckBox(QStringLiteral("Select/Deselect All"), m_content);
    place(selectAllCheckBox, "selectAllCheckBox", 20, 373, 208, 20, "LB");
    connect(selectAllCheckBox, &QCheckBox::clicked, this, [this] { onSelectAllClicked(); });

    progressBar = new QProgressBar(m_content);
    progressBar->setTextVisible(false);
    place(progressBar, "progressBar", 240, 375, 260, 16, "LRB");
    progressBar->setVisible(false);

    okButton = new LocalizedPushButton(QStringLiteral("OK"), m_content);
    okButton->setDefault(true);
    place(okButton, "okButton", 605, 373, 80, 20, "RB");
    cancelButton = new LocalizedPushButton(QStringLiteral("Cancel"), m_content);
    place(cancelButton, "cancelButton", 513, 373, 80, 20, "RB");
    connect(okButton, &QPushButton::clicked, this, [this] { onOkClicked(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { onCancelClicked(); });

    auto label = [&](const char* name, const char* text, int t) {
        auto* s = new QLabel(QString::fromUtf8(text), m_content);
        s->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        place(s, name, 20, t, 121, 20, "LT");
        return s;
    };
    accountLabel = label("accountLabel", "To Account:", 74);
    methodLabel = label("methodLabel", "Payment Method:", 104);

    balanceLabel = new QLabel(m_content);
    balanceLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    balanceLabel->setStyleSheet(QStringLiteral("color: rgb(130,130,130);"));
    place(balanceLabel, "balanceLabel", 368, 106, 317, 31, "TR");
    balanceLabel->setVisible(false);

    setTabOrder(accountCombo, methodCombo);
    setTabOrder(methodCombo, itemList);
    setTabOrder(itemList, selectAllCheckBox);
    setTabOrder(selectAllCheckBox, okButton);
    setTabOrder(okButton, cancelButton);

    // A name typed in any letter case is that account once the box is left (Tab, Return).
    connect(accountCombo->lineEdit(), &QLineEdit::editingFinished, this, [this] { Bills::matchTypedRow(accountCombo); });
    connect(accountCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index == m_lastAccountIndex)
            return;
        m_lastAccountIndex = index;
        onAccountChanged();
    });
}

void PayBillsWindow::setUpItemList()
{
    itemList->sizeSortColumns();
    const int widths[] = {20, 80, 0, 0, 40, 100, 80, 40};
    for (int c = 0; c < 8; ++c) {
        if (widths[c] > 0) {
            itemList->header()->setSectionResizeMode(c, QHeaderView::Fixed);
            itemList->setColumnWidth(c, widths[c]);
        } else {
            itemList->header()->setSectionResizeMode(c, QHeaderView::Stretch);
        }
    }
    // Every date and the largest amount show whole.
    TextFit::fitDateColumn(itemList, ColDate);
    TextFit::fitColumnTo(itemList, ColAmount, {moneyText(-ValueRanges::kLargestAmount)});
    if (itemList->dateSortColumns.size() >= 8) {
        itemList->dateSortColumns[ColDate] = true;
        itemList->numberSortColumns[ColNum] = true;
        itemList->numberSortColumns[ColAmount] = true;
    }
    itemList->headerItem()->setTextAlignment(ColAmount, Qt::AlignRight | Qt::AlignVCenter);
    TextFit::fitColumns(itemList);
}

void PayBillsWindow::Open() { centerOnScreen(); }

bool PayBillsWindow::keyDown(const QString& key)
{
    if (key != QString(QChar(27)))
        return false;
    onCancelClicked(); // Escape is Cancel
    return true;
}

void PayBillsWindow::closeEvent(QCloseEvent* event)
{
    if (m_paying) {
        // the group of writes is running: the window stays until it has ended
        event->ignore();
        return;
    }
    // The close box and the program closing its windows ask as Escape and Cancel do.
    if (!m_closingByCommand && !settleUnsavedWork()) {
        event->ignore();
        return;
    }
    m_load.cancel();
    LocalizedWindow::closeEvent(event);
    if (!event->isAccepted() || !testAttribute(Qt::WA_DeleteOnClose))
        return;
    // A new request makes a new window, also before this one is gone.
    if (g_instance == this)
        g_instance = nullptr;
    if (itemList->listCount() >= LocalizedListBox::LongList) {
        // A long list's rows go a slice at a time after the window has gone, the window after
        // them: the main window, shown again, paints and takes its balances meanwhile. Nothing
        // of this window answers the list any more.
        setAttribute(Qt::WA_DeleteOnClose, false);
        m_quiet = true;
        disconnect(itemList, nullptr, this, nullptr);
        itemList->removeAllRowsInSlices([this] { deleteLater(); });
    }
}

bool PayBillsWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == itemList && event->type() == QEvent::KeyPress && listKey(static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == itemList)
        CellKeys::chooseFirstRowOnTabIn(itemList, event, ColCheck);
    // The account box: Backspace or Delete empties it, Return or Enter chooses the row its
    // text names.
    if ((watched == accountCombo || watched == accountCombo->lineEdit()) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
            accountCombo->setCurrentIndex(-1);
            accountCombo->setEditText(QString());
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const QString text = accountCombo->currentText();
            for (int i = 0; i < accountCombo->count(); ++i) {
                if (accountCombo->itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
                    accountCombo->setCurrentIndex(i);
                    break;
                }
            }
        }
    }
    return LocalizedWindow::eventFilter(watched, event);
}

// ---- preparing and listing ------------------------------------------------------------------

void PayBillsWindow::prepareForKind(qint64 kind)
{
    if (m_paying)
        return; // the payment in progress finishes first; the window is brought up as it is
    itemKind = kind;
    if (kind == 5 || kind == 6) {
        const bool pay = kind == 6;
        setWindowTitle(L(pay ? "Pay Bills" : "Receive Payments"));
        accountLabel->setText(L(pay ? "From Account:" : "To Account:"));
        itemList->setHeading(ColAccount, L(pay ? "Expense Acct." : "Income Acct."));
        explanationLabel->setText(L(pay ? kPayExplanation : kReceiveExplanation));
        Globals::fillNameCombo(accountCombo, 0, 0, QString(), 0, pay ? 4 : 3);
        accountCombo->setCurrentIndex(-1);
        accountCombo->setEditText(QString());
    }
    methodCombo->clear();
    methodCombo->setEditText(QString());
    for (const QString& method : std::as_const(App().defaultPaymentMethods))
        methodCombo->addItem(method);
    methodCombo->setCurrentIndex(-1);
    methodCombo->setEditText(QString());
    loadItems();
    accountCombo->setFocus(Qt::OtherFocusReason);
}

void PayBillsWindow::loadItems()
{
    m_load.cancel();
    m_quiet = true;
    itemList->setSortingEnabled(false);
    itemList->removeAllRows();
    m_quiet = false;
    qDeleteAll(std::exchange(m_madeCells, {}));
    ++m_loadGeneration;
    m_items = {};
    m_rows.clear();
    m_rowsOfTransaction.clear();
    m_names.reset();
    m_dayTexts.clear();
    m_currencyTexts.clear();
    m_loading = true;
    progressBar->setRange(0, 0); // busy
    progressBar->setVisible(true);
    const qint64 kind = itemKind;
    m_load.start([kind](JobRun<PayBillsLoadSlice>& run) {
        auto names = std::make_shared<OpenItemNames>();
        QVector<OpenItem> all = OpenItems::list(kind, [&run] { return run.cancelled(); }, names.get());
        if (run.cancelled())
            return;
        PayBillsLoadSlice whole;
        whole.byTransaction.reserve(size_t(all.size()));
        for (int index = 0; index < int(all.size()); ++index)
            whole.byTransaction.emplace_back(all.at(index).firstLineID, index);
        std::stable_sort(whole.byTransaction.begin(), whole.byTransaction.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        if (run.cancelled())
            return;
        whole.items = std::move(all);
        whole.names = std::move(names);
        run.post(std::move(whole));
    });
}

// A row of the item list: its cells show the window's record of the row (texts made as they
// are drawn, names by ID), so tens of thousands of rows hold no texts of their own. A text the
// user edits is kept by the row itself, as any list row keeps its texts.
class PayBillsWindow::ItemRow : public LocalizedListRow {
public:
    ItemRow(PayBillsWindow* window, int index) : m_window(window), m_index(index)
    {
        setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    }

    QVariant data(int column, int role) const override
    {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: {
            const QVariant edited = QTreeWidgetItem::data(column, role);
            return edited.isValid() ? edited : m_window->cellData(m_index, column, role);
        }
        case Qt::CheckStateRole:
        case Qt::TextAlignmentRole:
        case Qt::FontRole:
        case Qt::UserRole + 1:
        case kRowIndexRole:
            return m_window->cellData(m_index, column, role);
        default:
            return LocalizedListRow::data(column, role);
        }
    }

    void setData(int column, int role, const QVariant& value) override
    {
        if (role != Qt::CheckStateRole || column != ColCheck) {
            LocalizedListRow::setData(column, role, value);
            return;
        }
        if (size_t(m_index) < m_window->m_rows.size())
            m_window->m_rows[size_t(m_index)].checked = value.toInt() == Qt::Checked;
        shown();
    }

    // Tells the list that the row's check mark changed (the list redraws it and reports the
    // change of column 0, as for a mark set in the cell itself).
    void shown()
    {
        const bool flip = QTreeWidgetItem::data(ColCheck, kChangeRole).toBool();
        LocalizedListRow::setData(ColCheck, kChangeRole, !flip);
    }

private:
    static constexpr int kChangeRole = Qt::UserRole + 9;
    PayBillsWindow* m_window;
    int m_index;
};

QVariant PayBillsWindow::cellData(int index, int column, int role) const
{
    if (index < 0 || size_t(index) >= m_rows.size())
        return {};
    const Row& row = m_rows[size_t(index)];
    const OpenItem& it = *row.item;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (column) {
        case ColCheck:
            return QStringLiteral(" ");
        case ColDate: {
            if (!it.day.isValid())
                return QString();
            auto text = m_dayTexts.constFind(it.day.toJulianDay());
            if (text == m_dayTexts.cend())
                text = m_dayTexts.insert(it.day.toJulianDay(), ValueText::formatDate(it.day));
            return *text;
        }
        case ColPayee:
            return m_names ? m_names->payee(it.payee) : QString();
        case ColAccount:
            return m_names ? m_names->account(it.otherAccount) : QString();
        case ColNum:
            return it.checkNumber != 0 ? QString::number(it.checkNumber) : QString();
        case ColMemo:
            return it.memo;
        case ColAmount:
            return OpenItems::amountText(it.shownAmount);
        case ColCur: {
            auto text = m_currencyTexts.constFind(it.currency);
            if (text == m_currencyTexts.cend())
                text = m_currencyTexts.insert(it.currency, CurrencyRates::currencyDescription(it.currency));
            return *text;
        }
        default:
            return {};
        }
    case Qt::CheckStateRole:
        return column == ColCheck ? QVariant(row.checked ? Qt::Checked : Qt::Unchecked) : QVariant();
    case Qt::UserRole + 1: // the cell tags
        switch (column) {
        case ColCheck:
            return it.id;
        case ColDate:
            return it.firstLineID;
        case ColPayee:
            return it.furtherLine;
        case ColAccount:
            return it.otherAccount;
        case ColCur:
            return it.currency;
        default:
            return {};
        }
    case kRowIndexRole:
        return column == ColCheck ? QVariant(index) : QVariant();
    case Qt::TextAlignmentRole:
        if (column == ColDate || column == ColCur)
            return int(Qt::AlignCenter);
        if (column == ColAmount)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::FontRole:
        return it.furtherLine ? QVariant(m_italic) : QVariant();
    default:
        return {};
    }
}

void PayBillsWindow::placeRows()
{
    if (m_rows.empty()) {
        // room for the whole list at once: growing by copies would hold the window up
        m_rows.reserve(size_t(m_items.size()));
        m_italic = itemList->font();
        m_italic.setItalic(true);
    }
    const int end = std::min<int>(int(m_items.size()), int(m_rows.size()) + kPlaceRows);
    QList<QTreeWidgetItem*>& made = m_madeCells;
    made.reserve(m_items.size());
    for (int index = int(m_rows.size()); index < end; ++index) {
        const OpenItem& it = m_items.at(index);
        Row row;
        row.item = &it;
        row.amount = ValueText::roundHalfAway(it.shownAmount, 2);
        row.checkNumber = it.checkNumber;
        row.memo = it.memo;
        // a further line placed after its transaction was ticked goes with it
        for (int other : rowsOfTransaction(it.firstLineID))
            if (size_t(other) < m_rows.size() && m_rows[size_t(other)].checked)
                row.checked = true;
        row.cell = new ItemRow(this, index);
        made.append(row.cell);
        m_rows.push_back(std::move(row));
    }
    // The list takes every row at once: each addition lays out and draws the whole list again.
    if (m_rows.size() == size_t(m_items.size()))
        itemList->addTopLevelItems(std::exchange(made, {}));
}

QVector<int> PayBillsWindow::rowsOfTransaction(qint64 firstLineID) const
{
    auto at = std::lower_bound(m_rowsOfTransaction.begin(), m_rowsOfTransaction.end(), firstLineID,
                               [](const std::pair<qint64, int>& a, qint64 id) { return a.first < id; });
    QVector<int> rows;
    for (; at != m_rowsOfTransaction.end() && at->first == firstLineID; ++at)
        rows.append(at->second);
    return rows;
}

void PayBillsWindow::loadingDone()
{
    // Tens of thousands of rows go into the list a part at a time, each turn of the event loop
    // placing what it can in its share of time, so the window keeps painting and taking input.
    const quint64 generation = m_loadGeneration;
    QElapsedTimer budget;
    budget.start();
    m_quiet = true;
    while (m_rows.size() < size_t(m_items.size()) && budget.elapsed() < BackgroundJobCore::SliceMs)
        placeRows();
    m_quiet = false;
    if (m_rows.size() < size_t(m_items.size())) {
        BackgroundJobCore::afterWaitingEvents(this, [this, generation] {
            if (generation == m_loadGeneration && m_loading)
                loadingDone();
        });
        return;
    }
    m_loading = false;
    if (!m_paying)
        progressBar->setVisible(false);
    itemList->setSortingEnabled(false);
    emit listReady();
    if (m_checkAllPending) {
        m_checkAllPending = false;
        onSelectAllClicked();
    }
    if (m_okPending) {
        m_okPending = false;
        onOkClicked();
    }
}

int PayBillsWindow::rowIndexOf(const QTreeWidgetItem* item) const
{
    if (!item)
        return -1;
    bool ok = false;
    const int index = item->data(ColCheck, kRowIndexRole).toInt(&ok);
    return ok && index >= 0 && index < int(m_rows.size()) ? index : -1;
}

// ---- the list's cells ---------------------------------------------------------------------

bool PayBillsWindow::onItemCellClicked(qint64 row, qint64 column, qint64, qint64)
{
    return beginCellEdit(int(row), int(column));
}

bool PayBillsWindow::isEditableColumn(int column)
{
    return column == ColDate || column == ColNum || column == ColMemo || column == ColAmount;
}

bool PayBillsWindow::beginCellEdit(int row, int column, const QString& typed)
{
    if (row < 0 || row >= itemList->listCount() || m_paying || !isEditableColumn(column))
        return false;
    QTreeWidgetItem* item = itemList->Row(row);
    textBeforeEdit = item->text(column);
    m_quiet = true;
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    m_quiet = false;
    CellKeys::openLineEditor(itemList, item, column, typed,
                             [this, row, column](QWidget* editor, int key, Qt::KeyboardModifiers modifiers) {
                                 return editorKey(editor, row, column, key, modifiers);
                             });
    return true;
}

bool PayBillsWindow::listKey(QKeyEvent* key)
{
    if (m_paying || QApplication::focusWidget() != itemList) // not a key an open editor let through
        return false;
    // Return with no cell open presses OK, as it does from the account box; F2 opens a cell.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (okButton->isEnabled())
            okButton->click();
        return true;
    }
    const int row = itemList->listIndex();
    if (row < 0)
        return false;
    int column = itemList->currentColumn();
    if (!isEditableColumn(column))
        column = ColDate;
    const Qt::KeyboardModifiers held = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    // Space ticks or unticks the row, whichever of its cells is the current one.
    if (held == Qt::NoModifier && key->key() == Qt::Key_Space) {
        if (!key->isAutoRepeat()) {
            QTreeWidgetItem* item = itemList->Row(row);
            item->setCheckState(ColCheck, item->checkState(ColCheck) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        }
        return true;
    }
    // F2 opens the cell; typing on a row starts editing it with what was typed (Return was taken
    // above, Space stays the check box's).
    QString typed;
    return CellKeys::opensCellEditor(key, typed) && beginCellEdit(row, column, typed);
}

bool PayBillsWindow::editorKey(QWidget* editor, int row, int column, int key, Qt::KeyboardModifiers modifiers)
{
    using CellKeys::Action;
    const Action action = CellKeys::actionFor(key, modifiers, false, Preferences::arrowKeyMode);
    if (action == Action::None || action == Action::Delete)
        return false;
    if (action == Action::Cancel) {
        CellKeys::endLineEdit(itemList, editor, false);
        itemList->setFocus(Qt::OtherFocusReason);
        return true;
    }
    // The cell's text is taken (and checked) before the edit moves.
    m_cellRefused = false;
    CellKeys::endLineEdit(itemList, editor, true);
    if (m_cellRefused) {
        // Refused: the cell shows its text before the edit, selected, to be typed again.
        beginCellEdit(row, column);
        return true;
    }
    static const int order[] = {ColDate, ColNum, ColMemo, ColAmount};
    const int at = int(std::find(std::begin(order), std::end(order), column) - std::begin(order));
    int nextRow = row;
    int nextColumn = column;
    switch (action) {
    case Action::Right:
        if (at < 3)
            nextColumn = order[at + 1];
        else if (row + 1 < itemList->listCount())
            nextRow = row + 1, nextColumn = order[0];
        break;
    case Action::Left:
        if (at > 0)
            nextColumn = order[at - 1];
        else if (row > 0)
            nextRow = row - 1, nextColumn = order[3];
        break;
    case Action::Up:
        nextRow = std::max(0, row - 1);
        break;
    case Action::Down:
        nextRow = std::min(int(itemList->listCount()) - 1, row + 1);
        break;
    default: // Return: the edit ends on the cell
        itemList->setFocus(Qt::OtherFocusReason);
        return true;
    }
    beginCellEdit(nextRow, nextColumn);
    return true;
}

void PayBillsWindow::setMark(Row& row, bool checked)
{
    if (row.checked == checked)
        return;
    row.checked = checked;
    if (row.cell) {
        m_quiet = true;
        static_cast<ItemRow*>(row.cell)->shown();
        m_quiet = false;
    }
}

void PayBillsWindow::onItemCellChanged(qint64 rowNumber, qint64 column)
{
    m_leaveAnswered = false; // a new choice is asked about again
    if (rowNumber < 0 || rowNumber >= itemList->listCount())
        return;
    QTreeWidgetItem* item = itemList->Row(int(rowNumber));
    const int index = rowIndexOf(item);
    if (index < 0)
        return;
    Row& row = m_rows[index];
    const int c = int(column);
    const auto setText = [&](const QString& text) {
        m_quiet = true;
        item->setText(c, text);
        m_quiet = false;
    };
    // Refused with a word: the text before the edit comes back, and the cell opens again
    // with it selected, to be typed again. Nothing else holds the edit on its cell, so one
    // Tab leaves every cell, emptied or not.
    const auto refuse = [&](const std::function<void()>& tell) {
        setText(textBeforeEdit);
        m_cellRefused = true;
        tell();
        const int shownRow = int(rowNumber);
        QTimer::singleShot(0, this, [this, shownRow, c] {
            if (!m_paying && shownRow < itemList->listCount())
                onItemCellClicked(shownRow, c, 0, 0);
        });
    };
    const QString typed = item->text(c);
    switch (c) {
    case ColCheck: {
        const bool checked = item->checkState(ColCheck) == Qt::Checked;
        row.checked = checked;
        // every line of the transaction (and a transaction listed twice) goes with it
        const QVector<int> same = rowsOfTransaction(row.item->firstLineID);
        for (int other : same)
            if (other != index && size_t(other) < m_rows.size()) // the rows placed so far
                setMark(m_rows[other], checked);
        showResultingBalance();
        break;
    }
    case ColDate: {
        // An emptied cell shows the row's date again; a text that is no date, or a year out of
        // range, is refused with a word.
        QDateTime date;
        if (typed.trimmed().isEmpty()) {
            setText(textBeforeEdit);
        } else if (ValueText::parseDate(typed, date, false)) {
            setText(ValueText::formatDate(date));
            row.dateEdited = true;
            row.editedDate = date;
        } else {
            refuse([&] {
                RefusedInput::refuseDate(typed, L("The date \"") + typed + L("\" cannot be read."),
                                         L("Please type a date with its year, such as ")
                                             + ValueText::formatDate(row.item->day.isValid() ? row.item->day
                                                                                            : Clock::instance().today())
                                             + QStringLiteral("."),
                                         this);
            });
        }
        break;
    }
    case ColNum: {
        // An emptied cell (or 0, which the list shows empty) pays with no number; a number
        // that is not whole, negative or too large for a check is refused with a word.
        qint64 number = 0;
        const CheckNumbers::Reading read = CheckNumbers::read(typed, number);
        if (read != CheckNumbers::Reading::Whole) {
            refuse([&] {
                RefusedInput::refuseCheckNumber(typed, read == CheckNumbers::Reading::Negative, this);
            });
        } else {
            row.checkNumber = number;
            setText(number != 0 ? QString::number(number) : QString());
        }
        break;
    }
    case ColAmount: {
        double v = 0;
        // Refused with a word and the cell opened again: an amount that does not read or is too
        // large, and a payment against the item's sign (-40 on a bill of 1,234.56).
        // An emptied cell shows the row's amount again.
        const ValueText::AmountText read = ValueText::checkAmount(typed, v);
        if (typed.trimmed().isEmpty()) {
            setText(textBeforeEdit);
        } else if (read != ValueText::AmountText::Read) {
            refuse([&] { MoneyField::refuseAmount(typed, this); });
        } else if (ValueText::roundHalfAway(v, 2) != 0 && (v < 0) != (row.item->shownAmount < 0)) {
            refuse([&] {
                prompter().showMessageBox(L(row.item->shownAmount < 0 ? "This amount cannot be positive." : "A payment cannot be negative."),
                                  L("Please type the amount as the list shows it, such as ") + moneyText(row.item->shownAmount)
                                      + QStringLiteral("."),
                                  this);
            });
        } else if (ValueText::roundHalfAway(v, 2) == 0) {
            // Nothing paid is no payment: the mark is what leaves an item out.
            refuse([&] {
                prompter().showMessageBox(L("Please enter an Amount."),
                                          L("To leave this item unpaid, clear its mark."), this);
            });
        } else {
            row.amount = ValueText::roundHalfAway(v, 2);
            row.amountEdited = true;
            setText(moneyText(row.amount));
        }
        showResultingBalance();
        break;
    }
    case ColMemo:
        row.memo = item->text(c); // kept as typed, an empty text included
        break;
    default:
        break; // never edited
    }
}

void PayBillsWindow::onSelectAllClicked()
{
    if (m_paying)
        return;
    m_leaveAnswered = false;
    if (m_loading) {
        m_checkAllPending = true; // applied to the whole list once it is in
        return;
    }
    const bool checked = selectAllCheckBox->isChecked();
    for (Row& r : m_rows)
        r.checked = checked;
    // The check cells show the rows' marks: drawing the list again shows them all.
    itemList->viewport()->update();
    showResultingBalance();
}

// ---- totals and the account ---------------------------------------------------------------

void PayBillsWindow::onAccountChanged() { showResultingBalance(); }

void PayBillsWindow::showResultingBalance()
{
    const int index = accountCombo->currentIndex();
    if (index < 0) {
        balanceLabel->setVisible(false);
        return;
    }
    const AccountInfo account(accountCombo->itemData(index).toLongLong());
    const double balance = ValueText::readNumber(account.balanceText(QDateTime(), QString()));
    const QString currency = account.currencyID();
    const CurrencyRates::Snapshot rates;
    // A payment dated before the account's start date will not count in its balance.
    const QDate start = account.startDate().date();
    double total = 0, counted = 0;
    for (const Row& r : std::as_const(m_rows)) {
        if (!r.checked)
            continue;
        const double amount = rates.convertAmount(r.amount, r.item->currency, currency, r.item->exchangeRate);
        total += amount;
        if (!start.isValid() || (r.dateEdited ? r.editedDate.date() : r.item->day) >= start)
            counted += amount;
    }
    // Paying takes money out of the account, receiving brings it in; the shown balance of a
    // credit card (an amount owed) moves the other way.
    const double sign = AccountInfo::balanceSign(account.accountType());
    const double resulting = balance + sign * (itemKind == 5 ? counted : -counted);
    balanceLabel->setText(L("Total") + QStringLiteral(": ") + moneyText(total) + QLatin1Char('\n') + L("Resulting Balance")
                       + QStringLiteral(": ") + moneyText(resulting));
    balanceLabel->setVisible(true);
}

bool PayBillsWindow::checkAccount()
{
    try {
        const auto refuse = [this](const char* message) {
            prompter().showMessageBox(L(message), QString(), this);
            accountCombo->setFocus(Qt::OtherFocusReason);
            return false;
        };
        const auto accept = [this](qint64 id) {
            accountCombo->addItem(AccountInfo(id).name(), id);
            accountCombo->setCurrentIndex(accountCombo->count() - 1);
            return true;
        };
        const qint64 chosen = Bills::matchTypedRow(accountCombo);
        if (chosen >= 1) {
            if (AccountInfo(chosen).accountTypeOrThrow() <= 3)
                return true;
            return refuse("This is not a compatible Account Type.");
        }
        const QString text = accountCombo->currentText();
        if (text.isEmpty())
            return refuse("You must select an Account for this item.");
        const qint64 onFile = Globals::idOnFileForName(Globals::NamedRecord::Account, text);
        if (onFile == Globals::NameLookupRefused) {
            accountCombo->setFocus(Qt::OtherFocusReason);
            return false;
        }
        if (onFile > 0)
            return AccountInfo(onFile).accountTypeOrThrow() <= 3 ? accept(onFile) : refuse("This is not a compatible Account Type.");
        const int answer = Bills::askCreateAccount(text, this);
        if (answer == 0) {
            accountCombo->setFocus(Qt::OtherFocusReason);
            return false;
        }
        if (answer != 1)
            return false;
        const qint64 id = createAccount ? createAccount(text) : -1;
        if (id < 1)
            return false;
        if (AccountInfo(id).accountTypeOrThrow() > 3)
            return refuse("This is not a compatible Account Type.");
        return accept(id);
    } catch (const std::exception&) {
        prompter().showMessageBox(L("Error checking Account."), QString(), this);
        return false;
    }
}

// ---- paying ---------------------------------------------------------------------------------

void PayBillsWindow::onOkClicked()
{
    if (m_paying)
        return;
    if (m_loading) {
        m_okPending = true; // the whole list first
        return;
    }
    save();
}

void PayBillsWindow::onCancelClicked()
{
    if (m_paying)
        return;
    if (settleUnsavedWork())
        closeByCommand();
}

bool PayBillsWindow::settleUnsavedWork()
{
    if (m_paying || m_leaveAnswered)
        return true;
    // Checked rows or edited cells are the user's work: closing drops them, so it asks first.
    const bool chosen = std::any_of(m_rows.cbegin(), m_rows.cend(),
                                    [](const Row& r) { return r.checked || r.amountEdited || r.dateEdited; });
    if (!chosen)
        return true;
    raise();
    activateWindow();
    const bool receiving = itemKind == 5;
    const QString close = L("Close");
    const QString pressed = prompter().askButtons(
        Prompter::Kind::Warn,
        L(receiving ? "Close the window without receiving the payments?" : "Close the window without paying the bills?"),
        L(receiving ? "The payments you checked are not received." : "The bills you checked are not paid."),
        {L("Cancel"), close}, 0, Prompter::Icon::Caution, this);
    m_leaveAnswered = pressed == close;
    return m_leaveAnswered;
}

void PayBillsWindow::closeByCommand()
{
    m_closingByCommand = true;
    close();
    m_closingByCommand = false;
}

bool PayBillsWindow::save()
{
    if (itemList->listCount() == 0) {
        closeByCommand();
        return true;
    }
    if (!checkAccount())
        return false;
    m_gathering = PayGathering{};
    m_gathering.active = true;
    m_gathering.paymentAccount = accountCombo->itemData(accountCombo->currentIndex()).toLongLong();
    m_gathering.method = methodCombo->currentText();
    // room for every checked row at once: growing by copies would hold the window up
    const auto checked = std::count_if(m_rows.cbegin(), m_rows.cend(), [](const Row& r) { return r.checked; });
    m_gathering.items.reserve(checked);
    m_gathering.rows.reserve(checked);
    // Marks, cells and choices stay as they are while the checked rows are gathered.
    setBusy(true);
    return gatherAndPay();
}

bool PayBillsWindow::gatherPayItems()
{
    // Tens of thousands of checked rows are gathered a timed part at a time, so the window
    // keeps painting while OK takes them; a short list is gathered at once.
    QElapsedTimer budget;
    budget.start();
    PayGathering& g = m_gathering;
    const int count = itemList->listCount();
    while (g.next < count) {
        const int end = std::min(count, g.next + kGatherRows);
        for (; g.next < end; ++g.next) {
            const int index = rowIndexOf(itemList->Row(g.next));
            if (index < 0 || !m_rows.at(index).checked)
                continue;
            const Row& r = m_rows.at(index);
            OpenItems::PayItem p;
            p.id = r.item->id;
            p.listedOther = r.item->otherAccount;
            if (r.amountEdited)
                p.amount = r.amount;
            if (r.dateEdited) {
                p.date = r.editedDate;
                p.fiscalYear = FiscalYearSplit::fiscalYearForDate(r.editedDate);
            }
            p.checkNumber = r.checkNumber;
            p.memo = r.memo;
            g.items.append(std::move(p));
            g.rows.append(index);
            if (r.amountEdited
                && std::fabs(ValueText::roundHalfAway(r.amount, 2))
                       != std::fabs(ValueText::roundHalfAway(r.item->shownAmount, 2)))
                g.unevenRows.append(index);
            // rows of one day (and, with an edited date, one other account) are asked about as one
            const QDate day = r.dateEdited ? r.editedDate.date() : r.item->day;
            const qint64 other = r.dateEdited ? r.item->otherAccount : 0;
            const std::pair<qint64, qint64> key{day.toJulianDay(), other};
            const auto dated = g.datedIndex.constFind(key);
            if (dated != g.datedIndex.cend()) {
                ++g.datedRows[*dated].count;
            } else {
                g.datedIndex.insert(key, int(g.datedRows.size()));
                g.datedRows.append({day, g.paymentAccount, other});
            }
        }
        if (budget.elapsed() >= BackgroundJobCore::SliceMs)
            break;
    }
    return g.next >= count;
}

bool PayBillsWindow::gatherAndPay()
{
    if (!gatherPayItems()) {
        BackgroundJobCore::afterWaitingEvents(this, [this] {
            if (m_gathering.active)
                gatherAndPay();
        });
        return true;
    }
    PayGathering g = std::move(m_gathering);
    m_gathering = PayGathering{};
    // Nothing paid: the window answers again and says so to whoever waits on the payment.
    const auto givenUp = [this] {
        setBusy(false);
        emit payFinished(false);
    };
    if (g.items.isEmpty()) {
        givenUp();
        closeByCommand();
        return true;
    }
    // Paying more or less than an item's open amount is asked first, naming both figures: a
    // smaller payment settles the item, and what remains is no longer open.
    for (int index : std::as_const(g.unevenRows)) {
        const Row& r = m_rows.at(index);
        const double open = ValueText::roundHalfAway(r.item->shownAmount, 2);
        const double paid = ValueText::roundHalfAway(r.amount, 2);
        const QString go = L(itemKind == 5 ? "Receive" : "Pay");
        const bool larger = std::fabs(paid) > std::fabs(open);
        const QString explanation =
            larger ? L("Do you want to record the larger amount?")
                   : L("The item will be recorded as settled by ") + moneyText(r.amount) + L(", and the remaining ")
                         + moneyText(std::copysign(std::fabs(open) - std::fabs(paid), open))
                         + L(" will no longer be open. Do you want to record the smaller amount?");
        const QString answer = prompter().askButtons(Prompter::Kind::Warn, 
            L("The amount of ") + moneyText(r.amount) + L(larger ? " is larger than the open amount of "
                                                                  : " is smaller than the open amount of ")
                + moneyText(open) + QStringLiteral("."),
            explanation, {go, L("Cancel")}, 1, Prompter::Icon::Caution, this);
        if (answer != go) {
            givenUp();
            return false;
        }
    }
    // A payment dated before the paying account's start date would not count in its balance;
    // a start date moved for it is stored with the payments, so a payment not stored moves
    // nothing.
    QHash<qint64, QDate> startDateMoves;
    if (!Globals::confirmRowsBeforeStart(g.datedRows, this, &startDateMoves)) {
        givenUp();
        return false;
    }
    const qint64 kind = itemKind;
    m_payingRows = g.rows;
    progressBar->setRange(0, int(g.items.size()));
    progressBar->setValue(0);
    progressBar->setVisible(true);
    m_pay.start([kind, paymentAccount = g.paymentAccount, method = g.method, items = std::move(g.items),
                 startDateMoves](JobRun<PayBillsPayStep>& run) {
        PayBillsPayStep end;
        end.finished = true;
        end.ok = Db::runWrite(
            [&] {
                end.outcome = OpenItems::pay(kind, paymentAccount, method, items, [&run](int done) {
                    PayBillsPayStep step;
                    step.done = done;
                    run.post(std::move(step));
                });
                Globals::writeStartDates(startDateMoves);
            },
            false, &end.error);
        if (end.ok)
            end.startDateMoves = startDateMoves;
        run.post(std::move(end));
    });
    return true;
}

void PayBillsWindow::setBusy(bool busy)
{
    m_paying = busy;
    for (QWidget* w : {static_cast<QWidget*>(okButton), static_cast<QWidget*>(cancelButton),
                       static_cast<QWidget*>(selectAllCheckBox), static_cast<QWidget*>(accountCombo),
                       static_cast<QWidget*>(methodCombo), static_cast<QWidget*>(itemList)})
        w->setEnabled(!busy);
}

void PayBillsWindow::finishPayment(PayBillsPayStep& step)
{
    if (!m_paying)
        return;
    setBusy(false);
    progressBar->setVisible(m_loading);
    const QVector<int> rows = std::move(m_payingRows);
    m_payingRows.clear();
    if (!step.ok) {
        // nothing was stored: marks, edits and choices stay as they are
        Db::reportError(step.error.code, step.error.message);
        emit payFinished(false);
        return;
    }
    const OpenItems::PayOutcome& out = step.outcome;
    if (out.written.size() <= kBroadcastLimit)
        for (qint64 id : out.written)
            Globals::broadcastTransaction(id);
    Globals::recalculateAfterRows(step.startDateMoves, out.touched, -2);
    if (out.written.size() > kBroadcastLimit && out.touched.isEmpty())
        Globals::reloadAllTotals();
    emit payFinished(true);
    if (out.passedOver.isEmpty()) {
        closeByCommand();
        return;
    }
    QStringList named;
    for (int i : out.passedOver) {
        const QTreeWidgetItem* cell = m_rows.at(rows.at(i)).cell;
        named.append(cell->text(ColDate) + QStringLiteral("  ") + cell->text(ColPayee) + QStringLiteral("  ")
                     + cell->text(ColAmount));
    }
    prompter().showMessageBox(L("These items changed since the list was filled and were not paid or received:"),
                      named.join(QLatin1Char('\n')) + QStringLiteral("\n\n")
                          + L("The list now shows the open items as they are."),
                      this);
    loadItems();
}
