/*
 * Lets the user enter past totals by month or year for one account at a time and stores them in
 * HistoricalData. The figures live in two parallel lists, entryKeys and entryValues, whose keys
 * join period and account; the grid shows those of the selected account and writes edits back into
 * the lists. Open loads settings, figures and accounts in that order and takes a snapshot, against
 * which unsaved work is measured. Saving replaces the whole table from the lists. Two flags,
 * isLoading and g_fillingGrid, keep changes made by the code from being handled as the user's.
 */
#include "accounts/HistoricalDataWindow.h"

#include "app/App.h"
#include "controls/TextFit.h"
#include "controls/UnsavedQuestion.h"
#include "controls/LocalizedKeys.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/LocalizedStaticText.h"
#include "controls/AlternatingListBox.h"
#include "mainwindow/AccountTreeList.h"
#include "model/ValueRanges.h"
#include "model/CompanySettings.h"
#include "model/Formatters.h"
#include "model/Globals.h"
#include "model/ValueText.h"
#include "model/Localization.h"
#include "platform/AnchorLayout.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QMap>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <cmath>

using Localization::localText;

namespace {

QPointer<HistoricalDataWindow> g_instance;

// Set while the window changes grid cells itself, so only the user's edits count.
bool g_fillingGrid = false;

// A failure that has already been shown to the user; the group only rolls back.
struct AlreadyShown {};

// The editor of an Amount cell. Return, Enter and Down end the edit and move on to the next
// row as the grid's own keys do; Tab and Shift+Tab end it and leave the grid for the next or
// previous control (the rows of many years would never end otherwise); Escape ends it keeping
// what was typed, so the window's own Escape asks about it.
class AmountDelegate : public QStyledItemDelegate {
public:
    AmountDelegate(HistoricalDataWindow* window, QObject* parent) : QStyledItemDelegate(parent), m_window(window) {}

protected:
    // The view installs the delegate as event filter on the cell editor, so keys come here before
    // the editor sees them. Returning true consumes a key that ended the edit. Other key presses
    // go on to Qt's own handling, as does the loss of focus, on which Qt commits and closes the
    // editor.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            // Escape and Return end the edit; no window shortcut takes them first.
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary KeyPress, which
            // the branch below then handles.
            if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter)
                event->accept();
            return false;
        }
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const QString text = localizedKeyText(key);
            const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
            const bool backwards = key->key() == Qt::Key_Backtab || key->modifiers().testFlag(Qt::ShiftModifier);
            // Tab is kept out because it goes to leaveAmountGrid instead. The characters 13, 3 and
            // 31 are the same three that onAmountGridKey takes as moving on.
            const bool moveOn = !tab && (text == QString(QChar(13)) || text == QString(QChar(3)) || text == QString(QChar(31)));
            const bool end = key->key() == Qt::Key_Escape;
            if (tab || moveOn || end) {
                if (auto* editor = qobject_cast<QWidget*>(object)) {
                    // commitData has to come before closeEditor: it writes the text into the cell,
                    // which runs onAmountEdited, so the figure is in the lists before the next
                    // row's editor opens. NoHint keeps the view from choosing another cell itself,
                    // as the next step is picked below.
                    emit commitData(editor);
                    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                }
                // The pointer is null once the window has been destroyed; the key is consumed all
                // the same.
                QPointer<HistoricalDataWindow> w = m_window;
                if (w && tab)
                    w->leaveAmountGrid(!backwards);
                else if (w && moveOn)
                    w->onAmountGridKey(text);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    QPointer<HistoricalDataWindow> m_window;
};

} // namespace

// Because the window is deleted on closing, the next call builds a new one, whose figures are read
// from the company file again.
HistoricalDataWindow* HistoricalDataWindow::instance()
{
    if (!g_instance)
        g_instance = new HistoricalDataWindow();
    return g_instance;
}

HistoricalDataWindow* HistoricalDataWindow::existing() { return g_instance; }

HistoricalDataWindow::HistoricalDataWindow(QWidget* parent) : LocalizedWindow(parent, Document)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Edit Historical Data"));
    setFixedSize(730, 567);
    // With no close button, the user leaves through OK, Cancel or Escape; any other way of closing
    // is met in closeEvent.
    setWindowFlags((windowFlags() | Qt::WindowMinimizeButtonHint)
                   & ~(Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint));
    buildControls();
}

void HistoricalDataWindow::buildControls()
{
    auto* layout = new AnchorLayout(this, QSize(730, 567));
    // The application's font stands for the system font at 12 points; `smaller` is how many
    // points less a text is.
    auto place = [layout](QWidget* w, const char* name, int l, int t, int wd, int h, int smaller = 0) {
        // The accessors search by this name, so a control must pass through here before its
        // accessor is used. The direct call of onAccountListOpened further down depends on that.
        w->setObjectName(QString::fromLatin1(name));
        if (smaller > 0) {
            QFont f = w->font();
            // A font set in pixels reports -1 as its point size and stays as it is; a 12 point
            // font with `smaller` 2 becomes 10 points.
            if (f.pointSizeF() > smaller + 1)
                f.setPointSizeF(f.pointSizeF() - smaller);
            w->setFont(f);
        }
        layout->place(w, l, t, wd, h, QStringLiteral("LT"));
    };

    auto* ok = new QPushButton(localText(QStringLiteral("OK")), this);
    place(ok, "okButton", 630, 527, 80, 20);
    ok->setAutoDefault(false);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { onOkClicked(); });

    auto* cancel = new QPushButton(localText(QStringLiteral("Cancel")), this);
    place(cancel, "cancelButton", 538, 527, 80, 20);
    // Without autoDefault, Cancel does not take over as the default button when it gets the focus;
    // OK remains the default.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this] { onCancelClicked(); });

    auto* intro = new LocalizedStaticText(
        QStringLiteral("Historical Data refers to the sum of Income or Expense transactions from before you started "
                       "using Quillmark. You can enter historical data, for example, to maintain information regarding "
                       "previous months' sales totals without having to enter information for every single sale. "
                       "Because of this, Historical Data can only be entered for Income and Expense Accounts, which do "
                       "not maintain a balance."),
        this);
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    place(intro, "introLabel", 20, 44, 690, 40, 2);

    auto* mode = new QComboBox(this);
    mode->addItem(localText(QStringLiteral("Month")));
    mode->addItem(localText(QStringLiteral("Year")));
    mode->setCurrentIndex(0);
    place(mode, "modePopup", 215, 102, 128, 20);
    // Connected after the items are in: adding the first one moves the index from -1 to 0, which
    // would run onModeChanged before the grid and the month popup exist.
    connect(mode, &QComboBox::currentIndexChanged, this, [this] { onModeChanged(); });

    auto* modeCaption = new LocalizedStaticText(QStringLiteral("Enter Historical Data By:"), this);
    modeCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(modeCaption, "modeLabel", 44, 100, 164, 20);

    auto* startCaption = new LocalizedStaticText(QStringLiteral("Starting On:"), this);
    startCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(startCaption, "startLabel", 355, 100, 74, 20);

    auto* accounts = new AccountTreeList(this);
    place(accounts, "accountList", 20, 147, 346, 368);
    accounts->setListColumnCount(2);
    accounts->defaultRowHeight = 22;
    accounts->setHeaderHidden(true);
    accounts->setSelectionMode(QAbstractItemView::SingleSelection);
    accounts->keysSkipHeaders = true; // figures belong to accounts: the keys land on one
    accounts->header()->setStretchLastSection(false);
    accounts->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    accounts->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // The list opens with the window: the setup form is on before the first fill.
    onAccountListOpened();
    accounts->Open = [this] { onAccountListOpened(); };
    accounts->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(accounts, &QTreeWidget::itemSelectionChanged, this, [this] { onAccountChanged(); });

    auto* grid = new AlternatingListBox(this);
    place(grid, "amountGrid", 378, 147, 332, 368);
    grid->SetHeadings({QStringLiteral("Interval"), QStringLiteral("Amount")});
    grid->header()->setSectionResizeMode(QHeaderView::Fixed);
    grid->setColumnWidth(0, 180);
    grid->setColumnWidth(1, 130);
    // The sample is the longest amount the column may have to show: the largest one, with a minus
    // sign.
    TextFit::fitColumnTo(grid, 1,
                         {Formatters::formatMoney(ValueText::formatAmount(-ValueRanges::kLargestAmount), false, false,
                                                  QString())});
    // The view opens no editor by itself. startEdit does it, because the row has to be made
    // editable first and a typed character may have to go into the editor.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setItemDelegateForColumn(1, new AmountDelegate(this, grid));
    grid->Open = [grid] {
        grid->sizeSortColumns();
        if (grid->numberSortColumns.size() > 1)
            grid->numberSortColumns[1] = true;
        grid->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    };
    grid->CellClick = [this](qint64 row, qint64 column, qint64, qint64) { return onAmountCellClicked(row, column); };
    grid->keyDown = [this](const QString& key) { return onAmountGridKey(key); };
    grid->HeaderPressed = [](qint64) { return true; };
    grid->MouseDown = [](qint64, qint64 y) { return y < 16; };
    // Figures stand in column 1 alone. Alignment and font changes emit itemChanged too, so code
    // that fills or formats these cells must hold g_fillingGrid while it works.
    connect(grid, &QTreeWidget::itemChanged, this, [this, grid](QTreeWidgetItem* item, int column) {
        if (!g_fillingGrid && column == 1)
            onAmountEdited(grid->indexOfTopLevelItem(item), column);
    });

    auto* years = new LocalizedPopupMenu(this);
    place(years, "yearPopup", 438, 102, 80, 20);
    years->Change = [this] { onYearChanged(); };

    auto* months = new LocalizedPopupMenu(this);
    place(months, "monthPopup", 527, 102, 124, 20);
    months->Change = [this] { onMonthChanged(); };

    auto* sign = new QLabel(this);
    place(sign, "amountSignLabel", 20, 527, 506, 20);

    auto* heading = new QLabel(localText(QStringLiteral(
                                   "Historical data is only shown in Charts and periodic totals for Expense and Income "
                                   "Accounts.")),
                               this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    heading->setAlignment(Qt::AlignCenter);
    place(heading, "headingLabel", 20, 20, 690, 20);

    // Tab reads the window as it is laid out: the top row (the mode, then the start's year and
    // month), the account list and its grid, then Cancel and OK.
    const QList<QWidget*> order{mode, years, months, accounts, grid, cancel, ok};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
}

// ---- accessors -----------------------------------------------------------------------------

QPushButton* HistoricalDataWindow::okButton() const { return findChild<QPushButton*>(QStringLiteral("okButton")); }
QPushButton* HistoricalDataWindow::cancelButton() const { return findChild<QPushButton*>(QStringLiteral("cancelButton")); }
QComboBox* HistoricalDataWindow::modePopup() const { return findChild<QComboBox*>(QStringLiteral("modePopup")); }
AccountTreeList* HistoricalDataWindow::accountList() const
{
    return findChild<AccountTreeList*>(QStringLiteral("accountList"));
}
AlternatingListBox* HistoricalDataWindow::amountGrid() const { return findChild<AlternatingListBox*>(QStringLiteral("amountGrid")); }
LocalizedPopupMenu* HistoricalDataWindow::yearPopup() const
{
    return findChild<LocalizedPopupMenu*>(QStringLiteral("yearPopup"));
}
LocalizedPopupMenu* HistoricalDataWindow::monthPopup() const
{
    return findChild<LocalizedPopupMenu*>(QStringLiteral("monthPopup"));
}
QLabel* HistoricalDataWindow::amountSignLabel() const { return findChild<QLabel*>(QStringLiteral("amountSignLabel")); }

bool HistoricalDataWindow::yearMode() const { return modePopup()->currentIndex() != 0; }

// ---- opening -------------------------------------------------------------------------------

void HistoricalDataWindow::Open()
{
    // The order below matters: boldAccountsWithData needs both the figures and the account rows,
    // and the snapshot comes last so that it holds the loaded state. Taken earlier, it would make
    // an untouched window ask about unsaved changes.
    centerOnScreen();
    loadSettings();
    loadSavedData();
    loadAccounts();
    boldAccountsWithData();
    m_cleanSnapshot = figuresSnapshot();
}

// Falls back to the first row when no row carries the tag, for example for a stored start year the
// popup does not offer. An empty popup is left alone.
void HistoricalDataWindow::selectPopupByTag(LocalizedPopupMenu* popup, int tag)
{
    for (int i = 0; i < popup->listCount(); ++i) {
        if (popup->rowTag(i).toInt() == tag) {
            popup->setListIndex(i);
            return;
        }
    }
    if (popup->listCount() > 0)
        popup->setListIndex(0);
}

void HistoricalDataWindow::loadSettings()
{
    App().addToMethodTrail(QStringLiteral("1320401"));
    const QDate today = Clock::instance().today();
    // While this is set, onModeChanged and onYearChanged do not reload the grid; otherwise the
    // changes below could refill it from popups that are only half set up.
    isLoading = true;
    const int mode = Globals::readCompanySetting(QStringLiteral("HistoricalDataMode"), QStringLiteral("number"), 4).toInt();
    // A stored mode outside the combo's range is ignored and the current entry stays.
    if (mode >= 0 && mode < modePopup()->count())
        modePopup()->setCurrentIndex(mode);
    // Done here as well as in onModeChanged, because setting the index the combo already has emits
    // no signal.
    monthPopup()->setVisible(modePopup()->currentIndex() == 0);
    const int startYear =
        Globals::readCompanySetting(QStringLiteral("HistoricalDataStartYear"), QStringLiteral("number"), 5).toInt();
    const int startMonth =
        Globals::readCompanySetting(QStringLiteral("HistoricalDataStartMonth"), QStringLiteral("number"), 6).toInt();
    yearPopup()->removeAllRows();
    // The years end with last year: in 2024 the final row is 2023. The past months of the current
    // year are still reached, since periods runs on from the start to the month before today's.
    for (int y = 1980; y < today.year(); ++y)
        yearPopup()->addRow(QString::number(y), y);
    selectPopupByTag(yearPopup(), startYear);
    monthPopup()->removeAllRows();
    for (int m = 1; m <= 12; ++m)
        monthPopup()->addRow(Formatters::monthText(m, false), m);
    selectPopupByTag(monthPopup(), startMonth);
    isLoading = false;
}

void HistoricalDataWindow::loadSavedData()
{
    App().addToMethodTrail(QStringLiteral("1320402"));
    try {
        SQLite::Statement q(Db::conn(), "SELECT DateInfo, AccountFor, Amount FROM HistoricalData");
        while (q.executeStep()) {
            // Builds the same form as keyFor: DateInfo "2019-3" and AccountFor 42 give
            // "2019-3-42". Key and value are appended together, because the two lists are matched
            // by index alone.
            entryKeys.append(Db::readText(q.getColumn(0)) + QLatin1Char('-')
                                          + QString::number(q.getColumn(1).getInt64()));
            entryValues.append(q.getColumn(2).getDouble());
        }
    } catch (const SQLite::Exception& e) {
        // From here on saveData refuses to run. It empties the table before it writes the lists
        // back, so rows that were not read would be lost.
        m_loadFailed = true;
        App().showDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
    }
}

void HistoricalDataWindow::loadAccounts()
{
    App().addToMethodTrail(QStringLiteral("1320403"));
    try {
        accountList()->loadAccountTree(QStringLiteral("expense"));
    } catch (const SQLite::Exception& e) {
        // m_loadFailed is left as it is: the figures come from loadSavedData and do not depend on
        // this list.
        App().showDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
    }
}

void HistoricalDataWindow::onAccountListOpened()
{
    if (AccountTreeList* list = accountList())
        list->isForSetup = true;
}

// Sets each account row's font either way, bold or plain, so a run after onModeChanged has emptied
// the lists takes the bold off again.
void HistoricalDataWindow::boldAccountsWithData()
{
    AccountTreeList* list = accountList();
    for (int row = 0; row < list->listCount(); ++row) {
        const qint64 id = list->accountIDAt(row);
        if (id < 0)
            continue;
        const QString idText = QString::number(id);
        bool found = false;
        for (const QString& key : entryKeys) {
            // The whole last field is compared, so account 4 is not matched by a key that ends in
            // "-14".
            if (key.section(QLatin1Char('-'), -1) == idText) {
                found = true;
                break;
            }
        }
        QTreeWidgetItem* item = list->Row(row);
        for (int c = 0; c < 2; ++c) {
            QFont f = item->font(c);
            f.setBold(found);
            item->setFont(c, f);
        }
    }
}

// ---- the grid ------------------------------------------------------------------------------

QVector<HistoricalDataWindow::Period> HistoricalDataWindow::periods(bool yearMode, int startYear, int startMonth,
                                                                       const QDate& today)
{
    // Lists the periods from the start up to, but not including, the current month. With a start
    // of November 2023 and today in March 2024, month mode gives November, December, January and
    // February. A start that is not before the current month gives an empty list.
    QVector<Period> out;
    QDate start(startYear, qBound(1, startMonth, 12), 1);
    const QDate limit(today.year(), today.month(), 1);
    if (!start.isValid() || !limit.isValid())
        return out;
    while (start < limit) {
        if (yearMode) {
            // Year mode steps from the start month a year at a time, so a start of February 2022
            // reaches 1 February 2024, which is still before 1 March 2024. This check keeps the
            // unfinished current year out.
            if (start.year() == today.year())
                break;
            // Month 0 stands for the whole year; in year mode keyFor leaves the month out of the
            // key.
            out.append({start.year(), 0});
            start = start.addYears(1);
        } else {
            out.append({start.year(), start.month()});
            start = start.addMonths(1);
        }
    }
    return out;
}

// The form is shared with loadSavedData, which builds it, and saveData, which takes it apart: the
// account comes last, the period before it, and months have no leading zero. A change here would
// leave the stored figures unfound.
QString HistoricalDataWindow::keyFor(bool yearMode, const Period& p, qint64 accountID)
{
    if (yearMode)
        return QString::number(p.year) + QLatin1Char('-') + QString::number(accountID);
    return QString::number(p.year) + QLatin1Char('-') + QString::number(p.month) + QLatin1Char('-')
           + QString::number(accountID);
}

void HistoricalDataWindow::setRowBold(int row, bool bold)
{
    QTreeWidgetItem* item = amountGrid()->Row(row);
    if (!item)
        return;
    for (int c = 0; c < 2; ++c) {
        QFont f = item->font(c);
        f.setBold(bold);
        item->setFont(c, f);
    }
}

void HistoricalDataWindow::loadAmountGrid()
{
    App().addToMethodTrail(QStringLiteral("1320404"));
    AlternatingListBox* grid = amountGrid();
    // Every way out of this method has to clear the flag again, or the user's later edits would be
    // taken for the code's own and not be recorded.
    g_fillingGrid = true;
    grid->removeAllRows();
    const int selected = accountList()->listIndex();
    const qint64 account = accountList()->accountIDAt(selected);
    // A row with a negative ID stands for no account. The grid then stays empty, which
    // onAmountGridKey recognises by its row count.
    if (selected < 0 || account < 0) {
        g_fillingGrid = false;
        return;
    }
    const bool years = yearMode();
    const int startYear = yearPopup()->listIndex() >= 0 ? yearPopup()->rowTag(yearPopup()->listIndex()).toInt() : 1980;
    const int startMonth =
        monthPopup()->listIndex() >= 0 ? monthPopup()->rowTag(monthPopup()->listIndex()).toInt() : 1;
    const QVector<Period> list = periods(years, startYear, startMonth, Clock::instance().today());
    for (const Period& p : list) {
        const QString caption = years ? QString::number(p.year)
                                      : Formatters::monthText(p.month, false) + QLatin1Char(' ') + QString::number(p.year);
        const int row = grid->addRow(QStringList{caption, QString()});
        const QString key = keyFor(years, p, account);
        // The key stays with the row as its tag, so onAmountEdited finds the figure again without
        // working out the period.
        grid->setCellTag(row, 0, key);
        grid->Row(row)->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        grid->Row(row)->setSizeHint(0, QSize(grid->columnWidth(0), 20)); // rows 20 pixels high
        const int at = entryKeys.indexOf(key);
        // An amount of 0 counts as no figure: its cell stays blank, like that of a period without
        // an entry.
        if (at >= 0 && entryValues.value(at) != 0) {
            grid->setCellText(row, 1, Formatters::formatMoney(ValueText::formatAmount(entryValues.at(at)), false,
                                                          false, QString()));
            setRowBold(row, true);
        }
    }
    g_fillingGrid = false;
}

// Opens the editor in the row's Amount. A non-empty `typed` replaces the cell's old content in the
// editor; otherwise the old amount is there to be changed. A row that does not exist is ignored.
void HistoricalDataWindow::startEdit(int row, const QString& typed)
{
    AlternatingListBox* grid = amountGrid();
    QTreeWidgetItem* item = grid->Row(row);
    if (!item)
        return;
    grid->setCurrentItem(item);
    // QTreeWidget items are not editable by default, and editItem opens no editor without this
    // flag.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    grid->editItem(item, 1);
    if (typed.isEmpty())
        return;
    // setText drops the selection and puts the cursor at the end, so after a typed 5 the next key
    // 0 makes 50 instead of replacing the 5.
    if (auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(grid->model()->index(row, 1))))
        editor->setText(typed);
}

bool HistoricalDataWindow::onAmountCellClicked(qint64 row, qint64 column)
{
    if (column == 1)
        startEdit(int(row));
    return false;
}

// Takes a cell's new text into the lists. It runs through itemChanged once the editor's text is
// committed, so it reads what was typed, not yet formatted, and finds the entry by the key in the
// row's tag.
void HistoricalDataWindow::onAmountEdited(qint64 row, qint64 column)
{
    AlternatingListBox* grid = amountGrid();
    if (row < 0 || row > grid->listCount() - 1)
        return;
    const int r = int(row);
    const QString key = grid->cellTag(r, 0).toString();
    const double typed = ValueText::readNumber(grid->cellText(r, int(column)));
    const int at = entryKeys.indexOf(key);
    // The cell is rewritten below, which emits itemChanged again; without the flag this method
    // would be called from within itself.
    g_fillingGrid = true;
    // Text that reads as 0 clears the figure. The key stays in the lists with the value 0, which
    // figuresSnapshot and saveData leave out, so the figure is gone from the table after the next
    // save.
    if (typed == 0) {
        grid->setCellText(r, 1, QString());
        if (at >= 0)
            entryValues[at] = 0;
        g_fillingGrid = false;
        return;
    }
    const QString text = Formatters::formatMoney(grid->cellText(r, 1), false, false, QString());
    grid->setCellText(r, 1, text);
    g_fillingGrid = false;
    // The amount is read back from the formatted text, so what is stored agrees with what the cell
    // shows.
    const double amount = ValueText::readNumber(text);
    if (at < 0) {
        entryKeys.append(key);
        entryValues.append(amount);
    } else {
        entryValues[at] = amount;
    }
    const int selected = accountList()->listIndex();
    if (QTreeWidgetItem* item = accountList()->Row(selected)) {
        for (int c = 0; c < 2; ++c) {
            QFont f = item->font(c);
            f.setBold(true);
            item->setFont(c, f);
        }
    }
}

// Called by the grid for keys pressed on it and by AmountDelegate for keys that ended an edit.
// True means the key was dealt with here; the delegate ignores the result, as it has consumed the
// key already.
bool HistoricalDataWindow::onAmountGridKey(const QString& key)
{
    AlternatingListBox* grid = amountGrid();
    const int selected = grid->listIndex();
    // A figure typed on the grid goes into the selected row's Amount (the first row's when
    // none is selected).
    if (key.size() == 1 && key.at(0).isPrint() && !key.at(0).isSpace()) {
        if (grid->listCount() == 0) {
            // No account chosen (none yet, or a header clicked): the figure has nowhere to go,
            // and OK would store nothing of it.
            prompter().showMessageBox(localText(QStringLiteral("Please choose an Income or Expense account first.")),
                                      localText(QStringLiteral("The grid shows the periods of the account chosen in "
                                                               "the list on the left.")),
                                      this);
            accountList()->setFocus(Qt::OtherFocusReason);
            return true;
        }
        startEdit(selected >= 0 ? selected : 0, key);
        return true;
    }
    // Tab is not among these: it leaves the grid.
    const bool moveOn = key == QString(QChar(31)) || key == QString(QChar(3)) || key == QString(QChar(13));
    if (!moveOn)
        return false;
    // Below the last row there is nothing to move to. An empty grid stops here too, since -1 >= 0
    // - 1; with rows but no selection, the call below opens row 0.
    if (selected >= grid->listCount() - 1)
        return false;
    startEdit(selected + 1);
    return true;
}

void HistoricalDataWindow::leaveAmountGrid(bool forward)
{
    // Qt looks for the next control from the one that has the focus, so the grid gets it first:
    // the cell editor the key came from is closing.
    amountGrid()->setFocus(Qt::OtherFocusReason);
    focusNextPrevChild(forward);
}

// ---- handlers ------------------------------------------------------------------------------

void HistoricalDataWindow::onModeChanged()
{
    if (!isLoading) {
        if (entryKeys.isEmpty()) {
            loadAmountGrid();
        } else {
            // Figures cannot be carried over to the other mode: a yearly key such as "2019-42"
            // does not match a monthly one such as "2019-3-42", so the grid would not find them.
            if (prompter().confirmRemoval(
                    localText(QStringLiteral("Are you sure you want to change the Historical Data type?")),
                    localText(QStringLiteral("This will remove any historical information you've already "
                                                  "entered, and cannot be undone. This is not recommended.")),
                    localText(QStringLiteral("Continue")), localText(QStringLiteral("Cancel")),
                    Prompter::Icon::Caution, this)) {
                // This empties the lists in memory; the table keeps its rows until saveData
                // writes.
                entryKeys.clear();
                entryValues.clear();
                boldAccountsWithData();
                loadAmountGrid();
            } else {
                isLoading = true;
                // The combo has already changed when the question comes, so a refusal switches it
                // back; with two entries, the other index is the old one. isLoading keeps this
                // second change from asking again.
                modePopup()->setCurrentIndex(modePopup()->currentIndex() == 0 ? 1 : 0);
                isLoading = false;
            }
        }
    }
    monthPopup()->setVisible(modePopup()->currentIndex() == 0);
}

void HistoricalDataWindow::onYearChanged()
{
    // The chosen account stays, its grid showing the periods from the new start: the keys go
    // on where they were.
    if (!isLoading)
        loadAmountGrid();
}

void HistoricalDataWindow::onMonthChanged() { onYearChanged(); }

void HistoricalDataWindow::onAccountChanged()
{
    loadAmountGrid();
    AccountTreeList* list = accountList();
    const int row = list->listIndex();
    if (row < 0 || list->accountIDAt(row) < 0) {
        amountSignLabel()->setVisible(false);
        return;
    }
    amountSignLabel()->setVisible(true);
    // The account's type is told by the text in the list's second column. The name at 4 gets the
    // Expense wording, any other text the Income wording.
    if (list->cellText(row, 1) == App().accountTypeNames.value(4))
        amountSignLabel()->setText(
            localText(QStringLiteral("A positive amount for an Expense account is adding to the total expenses.")));
    else
        amountSignLabel()->setText(
            localText(QStringLiteral("A positive amount for an Income account is adding to the total income.")));
}

void HistoricalDataWindow::onOkClicked()
{
    // When saving fails, the window stays open with the figures as typed.
    if (saveData())
        closeByCommand();
}

void HistoricalDataWindow::onCancelClicked()
{
    if (settleUnsavedWork())
        closeByCommand();
}

void HistoricalDataWindow::closeByCommand()
{
    // Tells closeEvent that the figures are settled, so it does not ask a second time.
    // WA_DeleteOnClose deletes through the event loop, so the member still exists after close
    // returns. Clearing it matters if the window stays open.
    m_closingByCommand = true;
    close();
    m_closingByCommand = false;
}

void HistoricalDataWindow::closeEvent(QCloseEvent* event)
{
    // Closed otherwise than by OK or Cancel (closing every window): typed figures are not
    // dropped unasked.
    if (!m_closingByCommand && !settleUnsavedWork()) {
        event->ignore();
        return;
    }
    LocalizedWindow::closeEvent(event);
}

bool HistoricalDataWindow::keyDown(const QString& key)
{
    // Character 27 is Escape, which acts as Cancel; other keys are reported as not handled.
    if (key != QString(QChar(27)))
        return false;
    onCancelClicked();
    return true;
}

// ---- unsaved figures -----------------------------------------------------------------------

QString HistoricalDataWindow::figuresSnapshot() const
{
    // What saving would store: the figures with an amount, the mode and the start.
    QMap<QString, double> figures;
    // QMap sorts by key, so the order in which figures were typed makes no difference, and a
    // figure typed and cleared again leaves the snapshot as it was.
    for (int i = 0; i < entryKeys.size(); ++i)
        if (entryValues.value(i) != 0)
            figures.insert(entryKeys.at(i), entryValues.value(i));
    QStringList parts{QString::number(modePopup()->currentIndex()), QString::number(yearPopup()->listIndex()),
                      QString::number(monthPopup()->listIndex())};
    // 17 significant digits tell any two different doubles apart, so even the smallest change of
    // an amount shows up.
    for (auto it = figures.cbegin(); it != figures.cend(); ++it)
        parts << it.key() + QLatin1Char('=') + QString::number(it.value(), 'g', 17);
    return parts.join(QLatin1Char(';'));
}

bool HistoricalDataWindow::hasUnsavedChanges() const { return figuresSnapshot() != m_cleanSnapshot; }

// True when the window may go on closing. Moving the focus from the cell editor to the grid makes
// the delegate commit the text, so onAmountEdited has updated the lists before the snapshots are
// compared.
bool HistoricalDataWindow::settleUnsavedWork()
{
    // An amount still in its cell editor counts as typed.
    if (QWidget* focus = QApplication::focusWidget(); focus && amountGrid()->isAncestorOf(focus)
                                                      && focus != amountGrid())
        amountGrid()->setFocus(Qt::OtherFocusReason);
    // The question is asked just when the snapshots differ. The last function makes the present
    // figures the clean ones, after which hasUnsavedChanges is false.
    return !hasUnsavedChanges()
           || UnsavedQuestion::settle(this, localText(QStringLiteral("Would you like to save the changes to the Historical Data?")),
                                      [this] { return saveData(); }, [this] { m_cleanSnapshot = figuresSnapshot(); });
}

// ---- saving --------------------------------------------------------------------------------

bool HistoricalDataWindow::saveData()
{
    App().addToMethodTrail(QStringLiteral("1320405"));
    if (m_loadFailed) {
        prompter().showMessageBox(localText(QStringLiteral("The Historical Data could not be read from the company file, "
                                                        "so it cannot be saved.")),
                          localText(QStringLiteral("Please close this window and open it again.")), this);
        return false;
    }
    // The month is stored in year mode too, although its popup is hidden then. Without a
    // selection, month 1 and year 1980 are used, the same start that loadAmountGrid assumes.
    const int mode = modePopup()->currentIndex();
    const QVariant month = monthPopup()->listIndex() >= 0 ? monthPopup()->rowTag(monthPopup()->listIndex())
                                                              : QVariant(1);
    const QVariant year = yearPopup()->listIndex() >= 0 ? yearPopup()->rowTag(yearPopup()->listIndex())
                                                            : QVariant(1980);
    // Remains -1 for failures that do not come from SQLite and so have no code of their own.
    int code = -1;
    QString message;
    try {
        // The delete, the inserts and the three settings stand or fall together: leaving this
        // block without commit rolls them back, so a failure halfway leaves the stored figures as
        // they were.
        Db::WriteGroup group;
        Db::conn().exec("DELETE FROM HistoricalData");
        SQLite::Statement ins(Db::conn(), "INSERT INTO HistoricalData (AccountFor, Amount, DateInfo) VALUES (?, ?, ?)");
        for (int i = 0; i < entryKeys.size(); ++i) {
            const double amount = entryValues.value(i);
            if (amount == 0)
                continue;
            // The account is the last field of a key, the period everything before it.
            const QString& key = entryKeys.at(i);
            const int cut = key.lastIndexOf(QLatin1Char('-'));
            // In "2019-3-42" the last dash is at 6, which gives the period "2019-3" and the
            // account 42. A key without a dash, or with nothing before it, is passed over.
            if (cut <= 0)
                continue;
            const qint64 account = qint64(std::trunc(key.mid(cut + 1).toDouble()));
            // The one statement serves all rows, and SQLite accepts new values only after a
            // statement that has run is reset.
            ins.reset();
            ins.bind(1, static_cast<int64_t>(account));
            ins.bind(2, amount);
            Db::bindText(ins, 3, key.left(cut));
            ins.exec();
        }
        // The chain stops at the first setting that fails. The exception then skips the commit,
        // and its handler returns false without a second message.
        if (!Globals::saveCompanySetting(QStringLiteral("HistoricalDataMode"), double(mode))
            || !Globals::saveCompanySetting(QStringLiteral("HistoricalDataStartMonth"), month.toDouble())
            || !Globals::saveCompanySetting(QStringLiteral("HistoricalDataStartYear"), year.toDouble()))
            throw AlreadyShown{};
        group.commit();
        return true;
    } catch (const AlreadyShown&) {
        return false;
    } catch (const SQLite::Exception& e) {
        code = e.getErrorCode();
        message = QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    }
    // Reached after the try block has been left, so the group of writes has already ended when the
    // message appears.
    App().showDatabaseError(false, code, message);
    return false;
}
