/*
 * Builds the window in which open payables or receivables are settled, fills its list from a
 * background job and works out what the checked rows do to the chosen account. A listing runs in
 * stages: loadItems empties the list and starts the worker, the worker's single slice fills
 * m_items and the sorted index, and loadingDone has the rows placed over several turns of the
 * event loop before it runs a waiting select-all or OK. Rows point into m_items, so the list is
 * emptied before that vector is replaced. While m_paying is set, the window refuses both to close
 * and to be prepared again.
 */
#include "bills/PayBillsWindow.h"

#include "accounts/AccountWindow.h"
#include "app/App.h"
#include "app/MenuBar.h"
#include "bills/BillWindows.h"
#include "bills/PayBillsWindowHelpers.h"
#include "controls/LocalizedPushButton.h"
#include "controls/LocalizedStaticText.h"
#include "controls/CellKeyRouter.h"
#include "controls/TypeAhead.h"
#include "controls/TextFit.h"
#include "controls/AlternatingListBox.h"
#include "model/AccountInfo.h"
#include "model/Globals.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/ValueRanges.h"
#include "model/Localization.h"
#include "platform/AnchorLayout.h"
#include "platform/Db.h"
#include "platform/Memory.h"
#include "platform/Prompter.h"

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
#include <algorithm>
#include <memory>

using namespace PayBillsWindowHelpers;

namespace {
// A QPointer becomes null by itself when the window is destroyed. closeEvent clears it sooner,
// because a closed window with a long list can live on while its rows are removed.
QPointer<PayBillsWindow> g_instance;

const char* const kPayExplanation =
    "In this window you can \"pay\" bills you've already created in Quillmark using the New Payable Bill window. Paid "
    "bills are associated with your Accounts Payable, but when the item is \"paid,\" a bank/cash/credit Account will "
    "become associated with the item in place of your Accounts Payable account.";
const char* const kReceiveExplanation =
    "In this window you can \"receive\" payments you've already created in Quillmark using the New Receivable "
    "Payment window. Received payments are associated with your Accounts Receivable, but when the item is "
    "\"received,\" a bank/cash/credit Account will become associated with the item in place of your Accounts "
    "Receivable account.";
} // namespace

// Held in a std::function so that it can be replaced. checkAccount takes an ID below 1 as "no
// account was made", and an empty function counts the same.
std::function<qint64(const QString&)> PayBillsWindow::createAccount = [](const QString& name) -> qint64 {
    return AccountWindow::createNamed(name, {}, QApplication::activeWindow());
};

PayBillsWindow::PayBillsWindow(QWidget* parent) : LocalizedWindow(parent, Document)
{
    setUpFrame();
    createControls();
    m_load.setPollInterval(250);
    m_load.busyWhere = itemList;
    // Moving hands over the vectors without copying the items. The rows are made later, in
    // loadingDone, and each keeps a pointer into m_items, so nothing may resize or replace that
    // vector while rows exist.
    m_load.onResult = [this](PayBillsLoadSlice& s) {
        m_names = std::move(s.names);
        m_items = std::move(s.items);
        m_rowsOfTransaction = std::move(s.byTransaction);
    };
    // LoadAgain starts the whole listing afresh, and loadItems then drops what this run delivered.
    // The other outcomes go on to loadingDone; if no slice arrived, m_items is still empty and the
    // list is completed with no rows.
    m_load.onFinished = [this](BackgroundJobOutcome o, const QString&) {
        if (o == BackgroundJobOutcome::LoadAgain) {
            loadItems();
            return;
        }
        loadingDone();
    };
    m_pay.setPollInterval(100);
    m_pay.reportErrors = false; // the last step carries the outcome and is shown here
    // The last step goes to finishPayment and earlier ones only move the bar. A maximum of 0 means
    // the bar is in its busy state, where a value has no meaning.
    m_pay.onResult = [this](PayBillsPayStep& s) {
        if (s.finished)
            finishPayment(s);
        else if (progressBar->maximum() > 0)
            progressBar->setValue(s.done);
    };
    // A failed job may never post a finished step, so one is made here and takes the same route as
    // a normal end. Its ok stays false by default. The m_paying test keeps a failure from being
    // reported when no payment is in progress.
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

// The order matters: first the list's callbacks are silenced, then the worker is waited for, and
// only then are the cells and records it could still concern taken down.
PayBillsWindow::~PayBillsWindow()
{
    // An editor still open commits as the list goes: nothing of this window may answer it.
    m_quiet = true;
    disconnect(itemList, nullptr, this, nullptr);
    m_load.cancelAndWait();
    // Cells in m_madeCells have not been put into the list yet, so the list does not own them and
    // removing its rows would leave them behind.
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

// Hands back the pointer as it stands, so the result is null when no window is registered; callers
// must test it.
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
    // Positions and sizes are in the 705 by 413 design that setUpFrame gave to AnchorLayout. The
    // item list, at 20 and 665 wide, therefore ends 20 short of the right edge.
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
    // pointSizeF is -1 for a font sized in pixels, so this test leaves such a font alone as well
    // as one that is already small. A 12 point font becomes 11.
    if (twelve.pointSizeF() > 7)
        eleven.setPointSizeF(twelve.pointSizeF() - 1);
    explanationLabel->setFont(eleven);
    place(explanationLabel, "explanationLabel", 20, 14, 665, 48, "LTR");

    accountCombo = new QComboBox(m_content);
    accountCombo->setEditable(true);
    accountCombo->setInsertPolicy(QComboBox::NoInsert);
    TypeAhead::install(accountCombo);
    // The filter sits on both the box and its line edit, since a key press is delivered to
    // whichever of the two has the focus.
    accountCombo->installEventFilter(this);
    if (accountCombo->lineEdit())
        accountCombo->lineEdit()->installEventFilter(this);
    place(accountCombo, "accountCombo", 150, 74, 228, 20, "LT");

    methodCombo = new QComboBox(m_content);
    methodCombo->setEditable(true);
    methodCombo->setInsertPolicy(QComboBox::NoInsert);
    TypeAhead::install(methodCombo);
    place(methodCombo, "methodCombo", 150, 104, 123, 20, "LT");

    itemList = makeItemList(m_content);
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
    // setUpItemList runs at once below and again when the list calls Open, so it has to give the
    // same result when repeated.
    itemList->Open = [this] { setUpItemList(); };
    setUpItemList();
    itemList->CellClick = [this](qint64 r, qint64 c, qint64 x, qint64 y) { return onItemCellClicked(r, c, x, y); };
    itemList->installEventFilter(this);
    // itemChanged is also emitted for changes made by code. m_quiet tells these apart from the
    // user's edits; code that fills or empties the list must raise it first, or its changes would
    // be handled as corrections.
    connect(itemList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (!m_quiet)
            onItemCellChanged(itemList->indexOfTopLevelItem(item), column);
    });

    selectAllCheckBox = new QCheckBox(QStringLiteral("Select/Deselect All"), m_content);
    place(selectAllCheckBox, "selectAllCheckBox", 20, 373, 208, 20, "LB");
    // clicked is emitted for the user's action and not for setChecked, so code can set the mark
    // without checking or clearing the rows.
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
    // Choosing another account, or none, recomputes the balance. The index last handled is
    // remembered so that a signal repeating it costs no new balance calculation.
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
    // A width of 0 marks a column that stretches. The fixed ones add up to 360, and Payee and
    // Expense Acct. share what is left of the list; the fitting below may still change the fixed
    // widths.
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
    // The largest amount is measured as a negative one, so the column also has room for the way
    // moneyText marks a minus.
    TextFit::fitColumnTo(itemList, ColAmount, {moneyText(-ValueRanges::kLargestAmount)});
    // The flags are indexed by column, hence the size test first. Dates, numbers and amounts need
    // an order by value: as plain text, 10 would come before 9.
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

// Closing can be turned down twice, by a running payment and by the user wanting to keep unsaved
// choices. Both checks come before the load is cancelled, so a refused close leaves the listing
// running.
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
    // This only asks the worker to stop, so closing does not block here; the destructor does the
    // waiting.
    m_load.cancel();
    LocalizedWindow::closeEvent(event);
    // If the base class refused the close, or the window is merely hidden by it, the window
    // remains in use and must stay registered as the shared instance.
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
        // With WA_DeleteOnClose switched off, Qt no longer deletes the window after the close
        // event. This callback does it instead, once the list reports that the last slice is gone.
        itemList->removeAllRowsInSlices([this] { deleteLater(); });
    }
}

bool PayBillsWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == itemList && event->type() == QEvent::KeyPress && listKey(static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == itemList)
        CellKeys::chooseFirstRowOnTabIn(itemList, event, ColDate);
    // The account box: Backspace or Delete empties it, Return or Enter chooses the row its
    // text names.
    if ((watched == accountCombo || watched == accountCombo->lineEdit()) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The whole box is emptied, not a single character, and the event is consumed so that the
        // line edit does not handle it too. Losing the chosen index also hides the balance,
        // through onAccountChanged.
        if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
            accountCombo->setCurrentIndex(-1);
            accountCombo->setEditText(QString());
            return true;
        }
        // The first row with the same text in any letter case wins. The key is not consumed: it
        // goes on to the base class and the box after the row is chosen.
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
    // For any other kind the captions and the account choices stay as they were; the payment
    // methods and the items are still filled again.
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
    // Adding the first entry to an empty combo box makes it the current one. Going back to -1
    // leaves the method open until the user picks one.
    methodCombo->setCurrentIndex(-1);
    methodCombo->setEditText(QString());
    loadItems();
    accountCombo->setFocus(Qt::OtherFocusReason);
}

void PayBillsWindow::loadItems()
{
    // The steps below bring the window back to an empty listing before the new worker starts, so
    // it can be called at any point of an earlier load.
    m_load.cancel();
    m_quiet = true;
    itemList->setSortingEnabled(false);
    // The cells go before the records are cleared, because they draw their texts from m_items and
    // m_rows and a repaint in between would find nothing behind them.
    itemList->removeAllRows();
    m_quiet = false;
    qDeleteAll(std::exchange(m_madeCells, {}));
    // A placing step still queued from the last listing carries the old number. If it was queued
    // under 3 and this makes it 4, loadingDone is not called for it.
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
    // The kind is copied for the worker, so that preparing the window for the other kind meanwhile
    // cannot change what this run reads.
    const qint64 kind = itemKind;
    m_load.start([kind](JobRun<PayBillsLoadSlice>& run) {
        auto names = std::make_shared<OpenItemNames>();
        QVector<OpenItem> all = OpenItems::list(kind, [&run] { return run.cancelled(); }, names.get());
        // A cancelled run posts nothing, since its list may be partial.
        if (run.cancelled())
            return;
        PayBillsLoadSlice whole;
        whole.byTransaction.reserve(size_t(all.size()));
        for (int index = 0; index < int(all.size()); ++index)
            whole.byTransaction.emplace_back(all.at(index).firstLineID, index);
        // Sorting by ID lets the rows of one transaction be found by binary search, and the stable
        // sort keeps them in list order. First-line IDs 40, 12, 40 become (12, 1), (40, 0), (40,
        // 2).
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
void PayBillsWindow::loadingDone()
{
    // Tens of thousands of rows go into the list a part at a time, each turn of the event loop
    // placing what it can in its share of time, so the window keeps painting and taking input.
    const quint64 generation = m_loadGeneration;
    QElapsedTimer budget;
    budget.start();
    m_quiet = true;
    // The time is looked at between calls of placeRows, so a turn can overrun by one call. Each
    // call must add to m_rows, or the listing would never complete. With no items the loop is
    // skipped and the listing ends at once.
    while (m_rows.size() < size_t(m_items.size()) && budget.elapsed() < BackgroundJobCore::SliceMs)
        placeRows();
    m_quiet = false;
    if (m_rows.size() < size_t(m_items.size())) {
        BackgroundJobCore::afterWaitingEvents(this, [this, generation] {
            // Both tests are needed: the number rules out a newer listing, and m_loading rules out
            // one that has already been completed.
            if (generation == m_loadGeneration && m_loading)
                loadingDone();
        });
        return;
    }
    // Cleared before listReady is emitted and before the waiting clicks run, so that whoever
    // reacts finds the window no longer loading.
    m_loading = false;
    if (!m_paying)
        progressBar->setVisible(false);
    itemList->setSortingEnabled(false);
    emit listReady();
    // Select-all goes before OK, so that a waiting OK finds the rows already marked. Each flag is
    // cleared before its handler is called, which leaves the handler free to set it again.
    if (m_checkAllPending) {
        m_checkAllPending = false;
        onSelectAllClicked();
    }
    if (m_okPending) {
        m_okPending = false;
        onOkClicked();
    }
}

// ---- totals and the account ---------------------------------------------------------------

void PayBillsWindow::onAccountChanged() { showResultingBalance(); }

// Computes the figures from scratch on each call, converting the checked rows into the account's
// currency. Without a chosen row in the account box there is no account to measure against, and
// the label is hidden.
void PayBillsWindow::showResultingBalance()
{
    const int index = accountCombo->currentIndex();
    if (index < 0) {
        balanceLabel->setVisible(false);
        return;
    }
    const AccountInfo account(accountCombo->itemData(index).toLongLong());
    const double balance = ValueText::readNumber(account.balanceText(QDateTime(), QString()));
    const CurrencyRates::Snapshot rates;
    // The balance is in the currency the account keeps (the default one when it names none).
    const QString currency = rates.currencyOfRow(QString(), account.currencyID(), QString());
    // A payment dated before the account's start date will not count in its balance.
    const QDate start = account.startDate().date();
    // total is what the user is about to settle, while counted is the part that changes the
    // balance. They differ only when a checked row is dated before the account's start date.
    double total = 0, counted = 0;
    for (const Row& r : std::as_const(m_rows)) {
        if (!r.checked)
            continue;
        const double amount = rates.convertAmount(r.amount, r.item->rowCurrency, currency, r.item->exchangeRate);
        total += amount;
        // A date corrected by the user takes the place of the item's own. A payment on the start
        // date itself counts, and without a valid start date all checked rows do.
        if (!start.isValid() || (r.dateEdited ? r.editedDate.date() : r.item->day) >= start)
            counted += amount;
    }
    // Paying takes money out of the account, receiving brings it in; the shown balance of a
    // credit card (an amount owed) moves the other way.
    const double sign = AccountInfo::balanceSign(account.accountType());
    // With a balance of 500, a sign of 1 and checked amounts of 120 and 80, the 80 dated before
    // the start, total is 200 and counted 120: paying gives 380, receiving 620. With a sign of -1,
    // paying gives 620.
    const double resulting = balance + sign * (itemKind == 5 ? counted : -counted);
    balanceLabel->setText(L("Total") + QStringLiteral(": ") + moneyText(total) + QLatin1Char('\n') + L("Resulting Balance")
                       + QStringLiteral(": ") + moneyText(resulting));
    balanceLabel->setVisible(true);
}

// Returns true only when the account box stands on a row with a usable account. It tries the
// listed rows first, then the accounts on file, and last offers to create one from the typed name.
// An exception on the way ends in a message and false, so a type that cannot be read never passes.
bool PayBillsWindow::checkAccount()
{
    try {
        const auto refuse = [this](const char* message) {
            prompter().showMessageBox(L(message), QString(), this);
            accountCombo->setFocus(Qt::OtherFocusReason);
            return false;
        };
        // The row is added under the account's own name, which may differ in form from what was
        // typed. Making it current also brings the resulting balance up to date.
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
        // A name can belong to an account that the box does not list. Looking it up first keeps
        // the user from being offered a second account of that name.
        const qint64 onFile = Globals::idOnFileForName(Globals::NamedRecord::Account, text);
        // A refused lookup is not the same as a name not found: going on would offer to create an
        // account without knowing whether one exists.
        if (onFile == Globals::NameLookupRefused) {
            accountCombo->setFocus(Qt::OtherFocusReason);
            return false;
        }
        if (onFile > 0)
            return AccountInfo(onFile).accountTypeOrThrow() <= 3 ? accept(onFile) : refuse("This is not a compatible Account Type.");
        // Only 1 goes on to create the account. 0 takes the user back to the box to change the
        // name, and other answers stop without moving the focus.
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
        // The account just created is held to the same type limit as the others, since its name
        // alone does not settle its type.
        if (AccountInfo(id).accountTypeOrThrow() > 3)
            return refuse("This is not a compatible Account Type.");
        return accept(id);
    } catch (const std::exception&) {
        prompter().showMessageBox(L("Error checking Account."), QString(), this);
        return false;
    }
}
