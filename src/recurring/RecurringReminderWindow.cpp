#include "recurring/RecurringReminderWindow.h"

#include "app/App.h"
#include "app/CompanyFile.h"
#include "controls/CellKeyRouter.h"
#include "controls/TextFit.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/LocalizedStaticText.h"
#include "controls/AlternatingListBox.h"
#include "controls/MoneyField.h"
#include "controls/RefusedInput.h"
#include "controls/UnsavedQuestion.h"
#include "mainwindow/MainWindow.h"
#include "model/ValueRanges.h"
#include "model/AccountInfo.h"
#include "model/CompanySettings.h"
#include "model/Formatters.h"
#include "model/ValueText.h"
#include "model/PayeeInfo.h"
#include "model/Localization.h"
#include "platform/AnchorLayout.h"
#include "platform/CalendarDay.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "platform/LocalDays.h"
#include "platform/Prompter.h"
#include "prefs/Preferences.h"
#include "recurring/RecurringCreate.h"
#include "recurring/RecurringScan.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <optional>
#include <SQLiteCpp/SQLiteCpp.h>

namespace {

QPointer<RecurringReminderWindow> g_instance;

// Per row, beside the cells: the occurrence found by the scan and the amount it stands for.
constexpr int kOccurrenceRole = Qt::UserRole + 10; // column 0: the scanned date
constexpr int kAmountRole = Qt::UserRole + 10;     // column 4: the amount the cell shows
constexpr int kDateEditedRole = Qt::UserRole + 11; // column 0: the user has edited the date
constexpr int kItemAmountRole = Qt::UserRole + 11; // column 4: the item's own amount

// Dates and amounts the user typed and chose to keep on Later, by occurrence (item ID and
// scanned moment), for the company file they were typed in: a later listing of the same
// occurrence shows them again. Create takes them; the process forgets them.
struct KeptEdit {
    QString dateText; // empty: the date as scanned
    std::optional<double> amount;
    bool operator==(const KeptEdit&) const = default;
};
struct KeptEdits {
    QString file;
    QHash<QPair<qint64, qint64>, KeptEdit> byOccurrence;
};
KeptEdits& keptEdits()
{
    static KeptEdits kept;
    if (kept.file != App().companyFilePath) {
        kept.file = App().companyFilePath;
        kept.byOccurrence.clear();
    }
    return kept;
}
QPair<qint64, qint64> occurrenceKey(qint64 itemID, const QDateTime& date)
{
    // The wall-clock date and time: no local-time conversion per occurrence.
    return {itemID, date.date().toJulianDay() * 86400000LL + date.time().msecsSinceStartOfDay()};
}

QString moneyText(double amount) { return Formatters::formatMoney(ValueText::formatAmount(amount), false, false, QString()); }

// "80,*,*,130,80": numbers are pixels, the "*" columns share what is left.
void applyWidths(QTreeWidget* list, const QString& widths)
{
    const QStringList fields = widths.split(QLatin1Char(','));
    QHeaderView* h = list->header();
    h->setStretchLastSection(false);
    for (int c = 0; c < list->columnCount(); ++c) {
        const QString f = fields.value(c).trimmed();
        if (f == QLatin1String("*")) {
            h->setSectionResizeMode(c, QHeaderView::Stretch);
        } else {
            h->setSectionResizeMode(c, QHeaderView::Fixed);
            h->resizeSection(c, f.toInt());
        }
    }
}

void setPixelFont(QWidget* w, int size)
{
    QFont f = w->font();
    f.setPixelSize(size);
    w->setFont(f);
}

} // namespace

RecurringReminderWindow* RecurringReminderWindow::instance()
{
    if (!g_instance)
        g_instance = new RecurringReminderWindow(MainWindow::instance());
    return g_instance;
}

RecurringReminderWindow* RecurringReminderWindow::existing() { return g_instance; }

RecurringReminderWindow::RecurringReminderWindow(QWidget* parent) : LocalizedWindow(parent, Sheet)
{
    setObjectName(QStringLiteral("RecurringReminderWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A sheet without a close box; resizable.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Recurred Items"));
    resize(750, 387);
    setMinimumSize(700, 300);
    setMaximumSize(32000, 32000);
    setPixelFont(this, 12);
    auto* layout = new AnchorLayout(this, QSize(750, 387));

    auto* label = new LocalizedStaticText(this);
    label->setObjectName(QStringLiteral("explanationLabel"));
    label->setText(QStringLiteral(
        "Click the Amount column, or select a row and type or press F2, to customize an item's amount."));
    {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, QColor(125, 125, 125));
        label->setPalette(p);
    }
    layout->place(label, 20, 32, 710, 20, QStringLiteral("LTR"));

    auto* list = new AlternatingListBox(this);
    list->setObjectName(QStringLiteral("occurrenceList"));
    list->SetHeadings({QStringLiteral("Date"), QStringLiteral("Account From"), QStringLiteral("Account To"),
                       QStringLiteral("Payee"), QStringLiteral("Amount")});
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setStyleSheet(QStringLiteral("QTreeView::item { height: 24px; }"));
    list->setEditTriggers(QAbstractItemView::NoEditTriggers); // cells open on a click, below
    list->rowKeysColumn = ColAmount; // the cell the hint above names
    list->header()->setSectionsMovable(false);
    applyWidths(list, QStringLiteral("80,*,*,130,80"));
    layout->place(list, 20, 64, 710, 270, QStringLiteral("LTRB"));
    TextFit::fitDateColumn(list, ColDate);
    TextFit::fitColumnTo(list, ColAmount, {moneyText(-ValueRanges::kLargestAmount)});
    list->Open = [this] { setUpOccurrenceList(); };
    list->CellClick = [this](qint64 row, qint64 column, qint64, qint64) { return onOccurrenceCellClicked(row, column); };
    list->installEventFilter(this);
    connect(list, &QTreeWidget::itemChanged, this, [this, list](QTreeWidgetItem* item, int column) {
        if (!m_filling && (column == ColDate || column == ColAmount))
            onOccurrenceCellChanged(list->indexOfTopLevelItem(item), column);
    });

    auto* remind = new QLabel(QStringLiteral("Remind Every:"), this);
    remind->setObjectName(QStringLiteral("remindLabel"));
    remind->setAlignment(Qt::AlignCenter);
    layout->place(remind, 15, 347, 91, 20, QStringLiteral("LB"));

    auto* popup = new LocalizedPopupMenu(this);
    popup->setObjectName(QStringLiteral("remindPopup"));
    popup->addRow(QStringLiteral("Day"));
    popup->addRow(QStringLiteral("Hour"));
    popup->addRow(QStringLiteral("30 Minutes"));
    popup->setListIndex(0);
    layout->place(popup, 116, 347, 92, 20, QStringLiteral("LB"));
    popup->Change = [this] { onRemindChanged(); };

    auto* later = new QPushButton(QStringLiteral("Later"), this);
    later->setObjectName(QStringLiteral("laterButton"));
    later->setAutoDefault(false);
    layout->place(later, 558, 347, 80, 20, QStringLiteral("RB"));
    connect(later, &QPushButton::clicked, this, [this] { onLaterClicked(); });

    auto* create = new QPushButton(QStringLiteral("Create"), this);
    create->setObjectName(QStringLiteral("createButton"));
    create->setAutoDefault(false);
    create->setDefault(true);
    layout->place(create, 650, 347, 80, 20, QStringLiteral("RB"));
    connect(create, &QPushButton::clicked, this, [this] { onCreateClicked(); });

    // Tab in reading order: the list, then the bottom row from left to right.
    setTabOrder(list, popup);
    setTabOrder(popup, later);
    setTabOrder(later, create);

    m_listingJob.setPollInterval(50);
    m_listingJob.onResult = [this](std::vector<DueRow>& rows) {
        QList<QTreeWidgetItem*> made;
        made.reserve(qsizetype(rows.size()));
        for (const DueRow& due : rows) {
            const OccurrenceKey key(due.itemID, due.occurrence.date().toJulianDay() * 86400000LL
                                                    + due.occurrence.time().msecsSinceStartOfDay());
            if (m_listed.contains(key))
                continue;
            m_listed.insert(key);
            made.append(makeRow(due));
        }
        m_filling = true;
        occurrenceList()->addTopLevelItems(made);
        m_filling = false;
    };
    m_listingJob.onFinished = [this](BackgroundJobOutcome outcome, const QString&) { onListingFinished(outcome); };
    // Left open across midnight, the window lists what the new day makes due.
    CalendarDay::onChange(this, [this] {
        if (isVisible() && !RecurringCreate::isWriting())
            listDueOccurrences();
    });
}

RecurringReminderWindow::~RecurringReminderWindow() { qDeleteAll(m_pending); }

QPushButton* RecurringReminderWindow::createButton() const { return findChild<QPushButton*>(QStringLiteral("createButton")); }
QPushButton* RecurringReminderWindow::laterButton() const { return findChild<QPushButton*>(QStringLiteral("laterButton")); }
QLabel* RecurringReminderWindow::remindLabel() const { return findChild<QLabel*>(QStringLiteral("remindLabel")); }
LocalizedPopupMenu* RecurringReminderWindow::remindPopup() const
{
    return findChild<LocalizedPopupMenu*>(QStringLiteral("remindPopup"));
}
AlternatingListBox* RecurringReminderWindow::occurrenceList() const { return findChild<AlternatingListBox*>(QStringLiteral("occurrenceList")); }
QLabel* RecurringReminderWindow::explanationLabel() const { return findChild<QLabel*>(QStringLiteral("explanationLabel")); }

void RecurringReminderWindow::Open() { loadSettings(); }

void RecurringReminderWindow::closeEvent(QCloseEvent* event)
{
    // The close box asks as Later does; the program closing every window (the company file
    // left, the program ending) drops what only this session would have kept.
    if (!CompanyFile::closingAllWindows() && !askToKeepEdits()) {
        event->ignore();
        return;
    }
    LocalizedWindow::closeEvent(event);
    // Closed, the window and its rows are done with: the next scan lists into a new one.
    if (event->isAccepted() && g_instance == this)
        g_instance = nullptr;
}

void RecurringReminderWindow::loadSettings()
{
    isLoading = true;
    const qint64 setting =
        Globals::readCompanySetting(QStringLiteral("RecurRemindTime"), QStringLiteral("number"), 3).toLongLong();
    // Any other number is a count of seconds that no row stands for: no row is selected, and
    // the setting stays until the user picks a row.
    remindPopup()->setListIndex(setting >= 0 && setting <= 2 ? int(setting) : -1);
    isLoading = false;
}

void RecurringReminderWindow::onRemindChanged()
{
    if (isLoading)
        return;
    const int row = remindPopup()->listIndex();
    if (row < 0)
        return;
    Globals::saveCompanySetting(QStringLiteral("RecurRemindTime"), qint64(row));
}

void RecurringReminderWindow::setUpOccurrenceList()
{
    AlternatingListBox* list = occurrenceList();
    list->sizeSortColumns();
    list->dateSortColumns[ColDate] = true;
    list->numberSortColumns[ColAmount] = true;
    list->headerItem()->setTextAlignment(ColDate, Qt::AlignHCenter | Qt::AlignVCenter);
    list->headerItem()->setTextAlignment(ColAmount, Qt::AlignRight | Qt::AlignVCenter);
}

const QDateTime& RecurringReminderWindow::dayStart(const QDate& day)
{
    auto it = m_dayStarts.find(day.toJulianDay());
    if (it == m_dayStarts.end())
        it = m_dayStarts.insert(day.toJulianDay(), LocalDays::start(day));
    return it.value();
}

void RecurringReminderWindow::flushPending()
{
    if (m_pending.isEmpty())
        return;
    m_filling = true;
    occurrenceList()->addTopLevelItems(m_pending);
    m_filling = false;
    m_pending.clear();
}

void RecurringReminderWindow::loadItems()
{
    m_items.clear();
    m_itemsLoaded = true;
    QHash<qint64, QString> accounts;
    QHash<qint64, QString> payees;
    auto accountName = [&](qint64 id) {
        auto it = accounts.find(id);
        if (it == accounts.end())
            it = accounts.insert(id, AccountInfo(id).name());
        return it.value();
    };
    auto payeeName = [&](qint64 id) {
        auto it = payees.find(id);
        if (it == payees.end())
            it = payees.insert(id, PayeeInfo(id).name());
        return it.value();
    };
    try {
        SQLite::Statement q(Db::conn(), "SELECT ID, AccountTo, AccountFrom, Payee, Amount FROM RecurringTransactions");
        while (q.executeStep()) {
            ItemRow row;
            row.to = accountName(q.getColumn(1).getInt64());
            row.from = accountName(q.getColumn(2).getInt64());
            row.payee = payeeName(q.getColumn(3).getInt64());
            row.amount = q.getColumn(4).getDouble();
            row.amountText = moneyText(row.amount);
            m_items.insert(q.getColumn(0).getInt64(), row);
        }
    } catch (const std::exception&) {
        // An unreadable table lists nothing; the occurrences stay due.
    }
}

QTreeWidgetItem* RecurringReminderWindow::makeRow(const DueRow& due)
{
    auto* row = new LocalizedListRow({due.dateText, due.from, due.to, due.payee, due.amountText});
    row->setData(ColDate, Qt::UserRole + 1, QVariant(qlonglong(due.itemID)));
    row->setData(ColDate, kOccurrenceRole, due.occurrence);
    row->setData(ColAmount, kAmountRole, due.amount);
    row->setData(ColAmount, kItemAmountRole, due.amount);
    const auto kept = keptEdits().byOccurrence.constFind(occurrenceKey(due.itemID, due.occurrence));
    if (kept != keptEdits().byOccurrence.cend()) {
        if (!kept->dateText.isEmpty()) {
            row->setText(ColDate, kept->dateText);
            row->setData(ColDate, kDateEditedRole, true);
        }
        if (kept->amount) {
            row->setText(ColAmount, moneyText(*kept->amount));
            row->setData(ColAmount, kAmountRole, *kept->amount);
        }
    }
    row->setTextAlignment(ColDate, Qt::AlignHCenter | Qt::AlignVCenter);
    row->setTextAlignment(ColAmount, Qt::AlignRight | Qt::AlignVCenter);
    AlternatingListBox::presetDateSortKey(row, ColDate, due.daySecs);
    return row;
}

void RecurringReminderWindow::listDueOccurrences()
{
    if (m_listing) {
        m_listAgain = true;
        return;
    }
    m_listing = true;
    m_listAgain = false;
    flushPending();
    m_hadRowsBefore = occurrenceList()->listCount() > 0;
    createButton()->setEnabled(false);
    const QDateTime now = Clock::instance().now();
    const QSet<OccurrenceKey> listed = m_listed;
    m_listingJob.start([now, listed](JobRun<std::vector<DueRow>>& run) {
        const std::vector<ValueText::DueOccurrence> due =
            ValueText::dueOccurrences(now, [&run] { return run.cancelled(); });
        // The item rows' names and amounts, read once.
        QHash<qint64, DueRow> items;
        {
            QHash<qint64, QString> accounts, payees;
            auto named = [](QHash<qint64, QString>& names, qint64 id, auto read) {
                auto it = names.find(id);
                if (it == names.end())
                    it = names.insert(id, read(id));
                return it.value();
            };
            SQLite::Statement q(Db::conn(), "SELECT ID, AccountTo, AccountFrom, Payee, Amount FROM RecurringTransactions");
            while (q.executeStep()) {
                DueRow row;
                row.itemID = q.getColumn(0).getInt64();
                row.to = named(accounts, q.getColumn(1).getInt64(), [](qint64 id) { return AccountInfo(id).name(); });
                row.from = named(accounts, q.getColumn(2).getInt64(), [](qint64 id) { return AccountInfo(id).name(); });
                row.payee = named(payees, q.getColumn(3).getInt64(), [](qint64 id) { return PayeeInfo(id).name(); });
                row.amount = q.getColumn(4).getDouble();
                row.amountText = moneyText(row.amount);
                items.insert(row.itemID, row);
            }
        }
        QHash<qint64, QPair<qint64, QString>> days; // start of day and date text by Julian day
        std::vector<DueRow> rows;
        rows.reserve(due.size());
        for (const ValueText::DueOccurrence& o : due) {
            if (run.cancelled())
                return;
            const OccurrenceKey key = occurrenceKey(o.itemID, o.date);
            const auto item = items.constFind(o.itemID);
            if (listed.contains(key) || item == items.cend())
                continue;
            auto day = days.find(o.date.date().toJulianDay());
            if (day == days.end())
                day = days.insert(o.date.date().toJulianDay(), {LocalDays::start(o.date.date()).toSecsSinceEpoch(),
                                                                ValueText::formatDate(o.date.date())});
            DueRow row = *item;
            row.occurrence = o.date;
            row.daySecs = day->first;
            row.dateText = day->second;
            rows.push_back(std::move(row));
        }
        // By date; occurrences of one day keep the scan's order.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const DueRow& a, const DueRow& b) { return a.daySecs < b.daySecs; });
        constexpr size_t batch = 500;
        for (size_t at = 0; at < rows.size() && !run.cancelled(); at += batch) {
            const size_t end = std::min(rows.size(), at + batch);
            run.post(std::vector<DueRow>(std::make_move_iterator(rows.begin() + at),
                                         std::make_move_iterator(rows.begin() + end)));
        }
    });
}

void RecurringReminderWindow::onListingFinished(BackgroundJobOutcome outcome)
{
    if (outcome == BackgroundJobOutcome::LoadAgain)
        m_listAgain = true;
    m_listing = false;
    if (m_hadRowsBefore || (outcome == BackgroundJobOutcome::Done && m_sorted)) {
        sortByDate();
    } else {
        // The rows came sorted by date: the list only shows so.
        occurrenceList()->header()->setSortIndicator(ColDate, Qt::AscendingOrder);
        m_sorted = true;
        chooseFirstRowIfNone();
    }
    createButton()->setEnabled(true);
    if (m_listAgain)
        listDueOccurrences();
}

void RecurringReminderWindow::addOccurrence(const QDateTime& date, qint64 itemID)
{
    if (!date.isValid())
        return;
    const OccurrenceKey key = occurrenceKey(itemID, date);
    if (m_listed.contains(key))
        return;
    if (!m_itemsLoaded)
        loadItems();
    const auto it = m_items.constFind(itemID);
    if (it == m_items.cend())
        return; // deleted since the scan read it
    const qint64 julianDay = date.date().toJulianDay();
    auto text = m_dayTexts.find(julianDay);
    if (text == m_dayTexts.end())
        text = m_dayTexts.insert(julianDay, ValueText::formatDate(date.date()));
    DueRow due;
    due.itemID = itemID;
    due.occurrence = date;
    due.daySecs = dayStart(date.date()).toSecsSinceEpoch();
    due.dateText = text.value();
    due.from = it->from;
    due.to = it->to;
    due.payee = it->payee;
    due.amount = it->amount;
    due.amountText = it->amountText;
    QTreeWidgetItem* row = makeRow(due);
    // A scan lists thousands of rows: they go into the list in one insert, at the end of the
    // scan or once the scan has returned to the event loop.
    if (m_pending.isEmpty())
        QTimer::singleShot(0, this, [this] { flushPending(); });
    m_pending.append(row);
    m_listed.insert(key);
}

void RecurringReminderWindow::sortByDate()
{
    flushPending();
    AlternatingListBox* list = occurrenceList();
    // Ascending until the user reverses the Date column.
    const Qt::SortOrder order = m_sorted && list->header()->sortIndicatorSection() == ColDate
        ? list->header()->sortIndicatorOrder()
        : Qt::AscendingOrder;
    list->sortItems(ColDate, order);
    m_sorted = true;
    chooseFirstRowIfNone();
}

void RecurringReminderWindow::chooseFirstRowIfNone()
{
    // The list has the focus when the window opens: keys and F2 act on a row from the start.
    AlternatingListBox* list = occurrenceList();
    if (list->listIndex() < 0 && list->listCount() > 0)
        list->setCurrentItem(list->Row(0), ColAmount);
}

void RecurringReminderWindow::endScanSort()
{
    sortByDate();
    // The next scan reads the items again.
    m_itemsLoaded = false;
    m_items.clear();
}

qint64 RecurringReminderWindow::rowItemID(int row) const { return occurrenceList()->cellTag(row, ColDate).toLongLong(); }

QDateTime RecurringReminderWindow::rowOccurrence(int row) const
{
    QTreeWidgetItem* item = occurrenceList()->Row(row);
    return item ? item->data(ColDate, kOccurrenceRole).toDateTime() : QDateTime();
}

void RecurringReminderWindow::startEdit(QTreeWidgetItem* item, int column)
{
    beginCellEdit(occurrenceList()->indexOfTopLevelItem(item), column);
}

bool RecurringReminderWindow::beginCellEdit(int row, int column, const QString& typed)
{
    AlternatingListBox* list = occurrenceList();
    QTreeWidgetItem* item = list->Row(row);
    if (!item || (column != ColDate && column != ColAmount))
        return false;
    m_textBeforeEdit = item->text(column);
    m_filling = true;
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    m_filling = false;
    CellKeys::openLineEditor(list, item, column, typed,
                             [this, row, column](QWidget* editor, int key, Qt::KeyboardModifiers modifiers) {
                                 return editorKey(editor, row, column, key, modifiers);
                             });
    return true;
}

bool RecurringReminderWindow::eventFilter(QObject* watched, QEvent* event)
{
    AlternatingListBox* list = occurrenceList();
    if (watched == list && event->type() == QEvent::KeyPress && listKey(static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == list)
        CellKeys::chooseFirstRowOnTabIn(list, event, ColAmount);
    return LocalizedWindow::eventFilter(watched, event);
}

bool RecurringReminderWindow::listKey(QKeyEvent* key)
{
    AlternatingListBox* list = occurrenceList();
    if (QApplication::focusWidget() != list) // not a key an open editor let through
        return false;
    // Return presses Create, the window's default button; an open cell takes its own Return
    // first (it ends the edit), so a second Return creates.
    const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && held == Qt::NoModifier) {
        if (createButton()->isEnabled())
            createButton()->click();
        return true;
    }
    const int row = list->listIndex();
    if (row < 0)
        return false;
    int column = list->currentColumn();
    if (column != ColDate && column != ColAmount)
        column = ColAmount; // the cell the window's hint speaks of
    QString typed;
    return CellKeys::opensCellEditor(key, typed) && beginCellEdit(row, column, typed);
}

bool RecurringReminderWindow::editorKey(QWidget* editor, int row, int column, int key, Qt::KeyboardModifiers modifiers)
{
    using CellKeys::Action;
    const Action action = CellKeys::actionFor(key, modifiers, false, Preferences::arrowKeyMode);
    if (action == Action::None || action == Action::Delete)
        return false;
    AlternatingListBox* list = occurrenceList();
    // The cell's text is taken (and checked) before the edit moves; a refused amount opens
    // its cell again.
    m_cellRefused = false;
    CellKeys::endLineEdit(list, editor, action != Action::Cancel);
    if (action == Action::Cancel) {
        list->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (m_cellRefused)
        return true;
    const int last = list->listCount() - 1;
    int nextRow = row;
    int nextColumn = column;
    switch (action) {
    case Action::Right:
        if (column == ColDate)
            nextColumn = ColAmount;
        else if (row < last)
            nextRow = row + 1, nextColumn = ColDate;
        break;
    case Action::Left:
        if (column == ColAmount)
            nextColumn = ColDate;
        else if (row > 0)
            nextRow = row - 1, nextColumn = ColAmount;
        break;
    case Action::Up: nextRow = std::max(0, row - 1); break;
    case Action::Down: nextRow = std::min(last, row + 1); break;
    default: // Return: the edit ends on the cell
        list->setFocus(Qt::OtherFocusReason);
        return true;
    }
    beginCellEdit(nextRow, nextColumn);
    return true;
}

bool RecurringReminderWindow::onOccurrenceCellClicked(qint64 row, qint64 column)
{
    if (column == ColDate || column == ColAmount) {
        if (QTreeWidgetItem* item = occurrenceList()->Row(int(row)))
            startEdit(item, int(column));
    }
    return false;
}

void RecurringReminderWindow::onOccurrenceCellChanged(qint64 row, qint64 column)
{
    QTreeWidgetItem* item = occurrenceList()->Row(int(row));
    if (!item)
        return;
    if (column == ColDate) {
        // A date is read as the cell closes and shown in the short form; an emptied cell shows
        // the date it had. Text that is no date (or a year out of range) is refused with a
        // word, the date it had comes back and the cell opens again for another try.
        const QString typed = item->text(ColDate);
        QDateTime date;
        const bool empty = typed.trimmed().isEmpty();
        const bool read = !empty && ValueText::parseDate(typed, date, false) && date.isValid();
        m_filling = true;
        if (read) {
            item->setText(ColDate, ValueText::formatDate(date.date()));
            item->setData(ColDate, kDateEditedRole, true);
        } else {
            item->setText(ColDate, m_textBeforeEdit);
        }
        m_filling = false;
        if (!read && !empty) {
            m_cellRefused = true;
            RefusedInput::refuseCellDate(typed, item->data(ColDate, kOccurrenceRole).toDateTime().date(), this);
            reopenCell(item, ColDate);
        }
        return;
    }
    if (column != ColAmount)
        return;
    double typed = 0;
    const double had = item->data(ColAmount, kAmountRole).toDouble();
    const QString typedText = item->text(ColAmount);
    const bool read = ValueText::readAmount(typedText, typed);
    // An amount keeps the sign of its item (a payment is not turned into a deposit), and an
    // occurrence is never created for nothing.
    const bool rounded = read && ValueText::roundHalfAway(typed, 2) == 0;
    const bool signTurned = read && !rounded && (typed < 0) != (had < 0);
    m_filling = true;
    if (read && !rounded && !signTurned) {
        const QString text = moneyText(typed);
        item->setText(ColAmount, text);
        item->setData(ColAmount, kAmountRole, ValueText::readNumber(text));
        m_filling = false;
        return;
    }
    // The amount it had comes back, the user is told why, and the cell opens again for
    // another try.
    item->setText(ColAmount, moneyText(had));
    m_filling = false;
    m_cellRefused = true;
    if (!read)
        MoneyField::refuseAmount(typedText, this);
    else if (rounded)
        prompter().showMessageBox(tr("Please enter an Amount."), QString(), this);
    else if (typed < 0)
        MoneyField::refuseNegativeAmount(typedText, this);
    else
        prompter().showMessageBox(tr("The amount \"") + typedText + tr("\" is positive."),
                                  tr("Please type the amount with its minus sign, as the item has it."), this);
    reopenCell(item, ColAmount);
}

void RecurringReminderWindow::reopenCell(QTreeWidgetItem* item, int column)
{
    // Once the editor that was refused has closed.
    QPointer<QTreeWidget> list(occurrenceList());
    QTimer::singleShot(0, this, [this, list, item, column] {
        if (list && list->indexOfTopLevelItem(item) >= 0)
            startEdit(item, column);
    });
}

bool RecurringReminderWindow::onCreateClicked()
{
    App().addToMethodTrail(QStringLiteral("1602101"));
    if (m_listing)
        return false; // the rows are not all in yet (the button is disabled meanwhile)
    flushPending();
    AlternatingListBox* list = occurrenceList();
    QVector<RecurringCreate::Occurrence> rows;
    rows.reserve(list->listCount());
    for (int r = 0; r < list->listCount(); ++r) {
        QTreeWidgetItem* item = list->Row(r);
        QDateTime date;
        if (!item->data(ColDate, kDateEditedRole).toBool()) {
            date = dayStart(item->data(ColDate, kOccurrenceRole).toDateTime().date()); // the date it was given
        } else if (!ValueText::parseDate(item->text(ColDate), date, false) || !date.isValid()
                   || date.date().year() > 9999) {
            // The cell refuses such text as it closes; a date kept at an earlier Later may no
            // longer read (the date order changed since). A row left out now would let a later
            // occurrence move LastRecur past it for good.
            list->setListIndex(r);
            list->scrollToItem(item);
            RefusedInput::refuseCellDate(item->text(ColDate), item->data(ColDate, kOccurrenceRole).toDateTime().date(),
                                         this);
            startEdit(item, ColDate); // the refused date, selected, to be typed again
            return false;
        }
        const double amount = item->data(ColAmount, kAmountRole).toDouble();
        if (ValueText::roundHalfAway(amount, 2) == 0) {
            // An item stored without an amount: named, and its cell opened for one.
            list->setListIndex(r);
            list->scrollToItem(item);
            const QString payee = item->text(ColPayee);
            prompter().showMessageBox(
                tr("The recurring item from \"") + item->text(ColFrom) + tr("\" to \"") + item->text(ColTo)
                    + QLatin1Char('"') + (payee.isEmpty() ? QString() : tr(" for ") + payee) + tr(" has no amount."),
                tr("Please enter an Amount for its occurrence of ") + item->text(ColDate) + QStringLiteral("."), this);
            startEdit(item, ColAmount);
            return false;
        }
        rows.append({item->data(ColDate, Qt::UserRole + 1).toLongLong(), date, amount});
    }
    // a start date moved is stored with the rows: a write that fails moves none
    QHash<qint64, QDate> startDateMoves;
    if (!RecurringCreate::confirmStartDates(rows, this, &startDateMoves))
        return false; // the rows and the edits stay
    RecurringCreate::Result result;
    if (!RecurringCreate::writeOnWorker(rows, result, this, startDateMoves))
        return false; // shown; the rows and the edits stay
    RecurringCreate::announce(result);
    for (int r = 0; r < list->listCount(); ++r)
        keptEdits().byOccurrence.remove(occurrenceKey(rowItemID(r), rowOccurrence(r)));
    if (MainWindow* main = MainWindow::existing())
        main->reloadRecurringItems();
    m_closingChecked = true;
    close();
    return true;
}

bool RecurringReminderWindow::keyDown(const QString& key)
{
    if (key != QString(QChar(27)))
        return false;
    onLaterClicked(); // Escape is Later
    return true;
}

void RecurringReminderWindow::onLaterClicked()
{
    if (askToKeepEdits())
        close();
}

bool RecurringReminderWindow::askToKeepEdits()
{
    if (m_closingChecked)
        return true;
    flushPending();
    AlternatingListBox* list = occurrenceList();
    QHash<OccurrenceKey, KeptEdit> edits;
    for (int r = 0; r < list->listCount(); ++r) {
        QTreeWidgetItem* item = list->Row(r);
        KeptEdit edit;
        if (item->data(ColDate, kDateEditedRole).toBool())
            edit.dateText = item->text(ColDate);
        const double amount = item->data(ColAmount, kAmountRole).toDouble();
        if (amount != item->data(ColAmount, kItemAmountRole).toDouble())
            edit.amount = amount;
        if (!edit.dateText.isEmpty() || edit.amount)
            edits.insert(occurrenceKey(rowItemID(r), rowOccurrence(r)), edit);
    }
    // Asked only when the rows differ from what is kept for them: edits kept at an earlier
    // Later and listed again unchanged close at once.
    bool changed = false;
    for (int r = 0; r < list->listCount() && !changed; ++r) {
        const OccurrenceKey key = occurrenceKey(rowItemID(r), rowOccurrence(r));
        const auto now = edits.constFind(key);
        const auto kept = keptEdits().byOccurrence.constFind(key);
        const bool hasNow = now != edits.cend();
        const bool hasKept = kept != keptEdits().byOccurrence.cend();
        changed = hasNow != hasKept || (hasNow && !(*now == *kept));
    }
    if (changed) {
        // Typed dates and amounts are the user's work: Later would drop them, so it asks
        // first; Save keeps them for the next time these occurrences are listed (a row typed
        // back to the item's own date and amount keeps nothing).
        const UnsavedQuestion::Answer answer = UnsavedQuestion::ask(
            Localization::localText(QStringLiteral("Would you like to save the dates and amounts you changed for the next reminder?")), this);
        if (answer == UnsavedQuestion::Answer::Cancel)
            return false;
        if (answer == UnsavedQuestion::Answer::Save) {
            for (int r = 0; r < list->listCount(); ++r)
                keptEdits().byOccurrence.remove(occurrenceKey(rowItemID(r), rowOccurrence(r)));
            keptEdits().byOccurrence.insert(edits);
        }
    }
    m_closingChecked = true;
    return true;
}
