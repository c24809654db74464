#include "recurring/RecurringItemWindow.h"
#include "controls/TodayField.h"

#include "app/App.h"
#include "controls/TypeAheadComboBox.h"
#include "controls/RefusedInput.h"
#include "controls/TextFit.h"
#include "controls/UnsavedQuestion.h"
#include "controls/CalendarOpenerView.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/SelectAllEditField.h"
#include "controls/MoneyField.h"
#include "mainwindow/MainWindow.h"
#include "model/Formatters.h"
#include "model/Globals.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/Localization.h"
#include "model/StoredDates.h"
#include "platform/AnchorLayout.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "platform/Prompter.h"
#include "recurring/RecurringScan.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <SQLiteCpp/SQLiteCpp.h>
#include <cmath>
#include <optional>

namespace {

const char* const kNotFound = "This Recurring Transaction could not be found in the database!";

// The largest count taken: far beyond any real interval, small enough that stepping by it
// never overflows.
constexpr double kMaxCount = 1000000;

// A date whose stored text reads back.
bool storable(const QDateTime& d) { return d.isValid() && d.date().year() >= 1 && d.date().year() <= 9999; }

QLabel* label(QWidget* parent, AnchorLayout* layout, const char* name, const char* text, int x, int y, int w, int h)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromUtf8(name));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->place(l, x, y, w, h, QStringLiteral("LT"));
    return l;
}

QString loc(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

// What the company file holds of an item when it is saved.
struct StoredItem {
    qint64 from = 0, to = 0, payee = 0;
    QString memo;
    QDateTime lastRecur;
    QString dayText; // the column that keeps the item's own day
};

std::optional<StoredItem> readStoredItem(qint64 itemID)
{
    try {
        SQLite::Statement q(Db::conn(), "SELECT AccountFrom, AccountTo, Payee, Memo, LastRecur, PaymentMethod "
                                        "FROM RecurringTransactions WHERE ID = ?");
        q.bind(1, static_cast<int64_t>(itemID));
        if (!q.executeStep())
            return std::nullopt;
        return StoredItem{q.getColumn(0).getInt64(), q.getColumn(1).getInt64(), q.getColumn(2).getInt64(),
                          Db::readText(q.getColumn(3)), Db::readDate(q.getColumn(4)), Db::readText(q.getColumn(5))};
    } catch (const SQLite::Exception&) {
        return std::nullopt; // the write that follows reads the row again and shows what failed
    }
}

// Transactions made from the item dated from `firstDue` (the first occurrence after the new
// LastRecur) to the LastRecur it has: Create writes those days again once LastRecur moved back.
// The item's own rows are what Create writes: plain rows of one line with its accounts, payee
// and memo, without a payment method or check number (a paid bill from the same accounts
// has one, and a split has lines of its own). Asks first when there are any; true to go on.
bool confirmMovedBack(const StoredItem& item, const QDateTime& lastRecur, const QDateTime& firstDue, QWidget* parent)
{
    if (!item.lastRecur.isValid() || !(lastRecur.date() < item.lastRecur.date()))
        return true;
    qint64 rows = 0;
    try {
        SQLite::Statement q(Db::conn(),
                            "SELECT COUNT(*) FROM Transactions t WHERE AccountFrom = ? AND AccountTo = ? "
                            "AND IFNULL(Payee, 0) = ? AND IFNULL(Memo, '') = ? AND DateCreated >= ? AND DateCreated < ? "
                            "AND IFNULL(TransactionAttachedTo, 0) = 0 AND PaymentMethod IS NULL "
                            "AND IFNULL(CheckNumber, 0) = 0 "
                            "AND NOT EXISTS (SELECT 1 FROM Transactions c WHERE c.TransactionAttachedTo = t.ID)");
        q.bind(1, static_cast<int64_t>(item.from));
        q.bind(2, static_cast<int64_t>(item.to));
        q.bind(3, static_cast<int64_t>(item.payee));
        Db::bindText(q, 4, item.memo);
        // By the day each stored date names, whatever its time of day.
        q.bind(5, StoredDates::dayText(firstDue.date()).toStdString());
        q.bind(6, StoredDates::pastDayText(item.lastRecur.date()).toStdString());
        if (q.executeStep())
            rows = q.getColumn(0).getInt64();
    } catch (const SQLite::Exception&) {
        return true; // the write that follows meets the same file and shows what failed
    }
    if (rows == 0)
        return true;
    const QString save = loc("Save");
    const QString answer = prompter().askButtons(Prompter::Kind::Warn,
        loc("This item has ") + Localization::countedText(rows, "transaction", "transactions")
            + loc(" dated on or after ") + ValueText::formatDate(firstDue) + QStringLiteral("."),
        (rows == 1 ? loc("Create will write it again when it falls due.")
                   : loc("Create will write them again when they fall due."))
            + QLatin1Char(' ') + loc("Save the item anyway?"),
        {save, loc("Cancel")}, 1, Prompter::Icon::Caution, parent);
    return answer == save;
}

} // namespace

RecurringItemWindow::RecurringItemWindow(QWidget* parent) : LocalizedWindow(parent, Sheet)
{
    setObjectName(QStringLiteral("RecurringItemWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Edit Recurring Item"));
    setFixedSize(513, 323);
    {
        QFont f = font();
        f.setPixelSize(12);
        setFont(f);
    }
    auto* layout = new AnchorLayout(this, QSize(513, 323));

    auto combo = [&](const char* name, int y) {
        auto* c = new TypeAheadComboBox(this);
        c->setObjectName(QString::fromUtf8(name));
        layout->place(c, 167, y, 269, 20, QStringLiteral("LT"));
        return c;
    };
    label(this, layout, "fromLabel", "From Account:", 56, 35, 100, 20);
    auto* from = combo("fromAccountCombo", 36);
    label(this, layout, "toLabel", "To Account:", 56, 65, 100, 20);
    auto* to = combo("toAccountCombo", 66);
    label(this, layout, "payeeLabel", "Payee:", 56, 95, 100, 20);
    auto* payee = combo("payeeCombo", 96);

    label(this, layout, "amountLabel", "Amount:", 55, 128, 100, 20);
    auto* amount = new MoneyField(this);
    amount->setObjectName(QStringLiteral("amountField"));
    layout->place(amount, 167, 128, 80, 20, QStringLiteral("LT"));
    amount->Open = [this] { setUpAmountField(); };
    setUpAmountField(); // the field's mode holds from the start, also before the window is shown

    label(this, layout, "memoLabel", "Memo:", 55, 158, 100, 20);
    auto* memo = new QLineEdit(this);
    memo->setObjectName(QStringLiteral("memoField"));
    layout->place(memo, 167, 158, 269, 20, QStringLiteral("LT"));

    label(this, layout, "dateLabel", "Initial Date:", 55, 190, 100, 20);
    auto* date = new SelectAllEditField(this);
    date->setObjectName(QStringLiteral("dateField"));
    layout->place(date, 167, 190, 80, 20, QStringLiteral("LT"));

    auto* calendar = new CalendarOpenerView(this);
    calendar->setObjectName(QStringLiteral("calendarOpener"));
    layout->place(calendar, 253, 193, 13, 13, QStringLiteral("TR"));
    calendar->MouseDown = [this](qint64 x, qint64 y) { return onCalendarOpenerPressed(x, y); };

    label(this, layout, "intervalLabel", "Recur Every:", 55, 218, 100, 20);
    auto* count = new SelectAllEditField(this);
    count->setObjectName(QStringLiteral("intervalCountField"));
    layout->place(count, 167, 218, 80, 20, QStringLiteral("LT"));

    auto* unit = new LocalizedPopupMenu(this);
    unit->setObjectName(QStringLiteral("intervalUnitPopup"));
    unit->addRow(QStringLiteral("Years"));
    unit->addRow(QStringLiteral("Months"));
    unit->addRow(QStringLiteral("Days"));
    unit->setListIndex(0);
    layout->place(unit, 255, 219, 91, 20, QStringLiteral("LT"));

    auto* separator = new QFrame(this);
    separator->setObjectName(QStringLiteral("separator"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    layout->place(separator, 20, 267, 473, 4, QStringLiteral("LT"));

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    layout->place(cancel, 321, 283, 80, 20, QStringLiteral("LT"));
    connect(cancel, &QPushButton::clicked, this, [this] { onCancelClicked(); });

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setAutoDefault(false);
    ok->setDefault(true);
    layout->place(ok, 413, 283, 80, 20, QStringLiteral("LT"));
    connect(ok, &QPushButton::clicked, this, [this] { onOkClicked(); });

    setTabOrder(from, to);
    setTabOrder(to, payee);
    setTabOrder(payee, amount);
    setTabOrder(amount, memo);
    setTabOrder(memo, date);
    setTabOrder(date, count);
    setTabOrder(count, unit);
    setTabOrder(unit, ok);
    setTabOrder(ok, cancel);
}

QLabel* RecurringItemWindow::fromLabel() const { return findChild<QLabel*>(QStringLiteral("fromLabel")); }
TypeAheadComboBox* RecurringItemWindow::fromAccountCombo() const
{
    return findChild<TypeAheadComboBox*>(QStringLiteral("fromAccountCombo"));
}
QLabel* RecurringItemWindow::toLabel() const { return findChild<QLabel*>(QStringLiteral("toLabel")); }
TypeAheadComboBox* RecurringItemWindow::toAccountCombo() const
{
    return findChild<TypeAheadComboBox*>(QStringLiteral("toAccountCombo"));
}
QLabel* RecurringItemWindow::payeeLabel() const { return findChild<QLabel*>(QStringLiteral("payeeLabel")); }
TypeAheadComboBox* RecurringItemWindow::payeeCombo() const { return findChild<TypeAheadComboBox*>(QStringLiteral("payeeCombo")); }
QLabel* RecurringItemWindow::amountLabel() const { return findChild<QLabel*>(QStringLiteral("amountLabel")); }
MoneyField* RecurringItemWindow::amountField() const { return findChild<MoneyField*>(QStringLiteral("amountField")); }
QLabel* RecurringItemWindow::memoLabel() const { return findChild<QLabel*>(QStringLiteral("memoLabel")); }
QLineEdit* RecurringItemWindow::memoField() const { return findChild<QLineEdit*>(QStringLiteral("memoField")); }
QLabel* RecurringItemWindow::dateLabel() const { return findChild<QLabel*>(QStringLiteral("dateLabel")); }
SelectAllEditField* RecurringItemWindow::dateField() const
{
    return findChild<SelectAllEditField*>(QStringLiteral("dateField"));
}
CalendarOpenerView* RecurringItemWindow::calendarOpener() const
{
    return findChild<CalendarOpenerView*>(QStringLiteral("calendarOpener"));
}
QLabel* RecurringItemWindow::intervalLabel() const { return findChild<QLabel*>(QStringLiteral("intervalLabel")); }
SelectAllEditField* RecurringItemWindow::intervalCountField() const
{
    return findChild<SelectAllEditField*>(QStringLiteral("intervalCountField"));
}
LocalizedPopupMenu* RecurringItemWindow::intervalUnitPopup() const
{
    return findChild<LocalizedPopupMenu*>(QStringLiteral("intervalUnitPopup"));
}
QPushButton* RecurringItemWindow::cancelButton() const { return findChild<QPushButton*>(QStringLiteral("cancelButton")); }
QPushButton* RecurringItemWindow::okButton() const { return findChild<QPushButton*>(QStringLiteral("okButton")); }

void RecurringItemWindow::setUpAmountField()
{
    MoneyField* f = amountField();
    f->moneyMode = true;
    // Both signs: the sign shown is the sign stored.
    f->allowsEitherSign = true;
}

void RecurringItemWindow::onOkClicked() { saveItem(); }

void RecurringItemWindow::onCancelClicked()
{
    // Save closes the window once stored.
    if (settleUnsavedWork() && isVisible())
        close();
}

bool RecurringItemWindow::hasUnsavedChanges() const { return m_loaded && entries() != m_loadedEntries; }

bool RecurringItemWindow::settleUnsavedWork()
{
    // Entries changed since the window was filled are the user's work: closing drops them, so
    // it asks first; a refused entry keeps the window open.
    return !hasUnsavedChanges()
           || UnsavedQuestion::settle(this, loc("Would you like to save the changes to this Recurring Item?"),
                                      [this] { return saveItem(); }, [this] { m_loadedEntries = entries(); });
}

void RecurringItemWindow::closeEvent(QCloseEvent* event)
{
    // The close box and the program closing its windows ask as Cancel does.
    if (!settleUnsavedWork()) {
        event->ignore();
        return;
    }
    LocalizedWindow::closeEvent(event);
}

bool RecurringItemWindow::keyDown(const QString& key)
{
    if (key != QString(QChar(27)))
        return false;
    onCancelClicked(); // Escape is Cancel
    return true;
}

QStringList RecurringItemWindow::entries() const
{
    return {fromAccountCombo()->currentText(), toAccountCombo()->currentText(), payeeCombo()->currentText(),
            amountField()->text(),             memoField()->text(),             dateField()->text(),
            intervalCountField()->text(),      QString::number(intervalUnitPopup()->listIndex())};
}

bool RecurringItemWindow::onCalendarOpenerPressed(qint64, qint64)
{
    calendarOpener()->openCalendar(dateField(), dateField()->text(), false);
    return false;
}

void RecurringItemWindow::loadNewItem()
{
    Globals::fillNameCombo(fromAccountCombo(), 0, 0, QString(), -2, -1);
    Globals::fillNameCombo(toAccountCombo(), 0, 0, QString(), -2, -1);
    Globals::fillNameCombo(payeeCombo(), 1, 0, QString(), -2, -1);
    // A week from today, moving on with the calendar until the user edits it.
    TodayField::propose(dateField(), 7,
                        TodayField::keepingClean(this, [this] { return hasUnsavedChanges(); },
                                                 [this] { m_loadedEntries = entries(); }));
    intervalCountField()->setText(QStringLiteral("1"));
    intervalUnitPopup()->setListIndex(1);
    m_loaded = true;
    m_loadedEntries = entries();
}

void RecurringItemWindow::loadItem()
{
    App().addToMethodTrail(QStringLiteral("1603101"));
    m_loaded = false;
    if (itemID == -1) {
        loadNewItem();
        return;
    }
    try {
        SQLite::Statement q(Db::conn(), "SELECT AccountFrom, AccountTo, Payee, Amount, Memo, LastRecur, RecurValue, "
                                        "RecurInterval, PaymentMethod FROM RecurringTransactions WHERE ID = ?");
        q.bind(1, static_cast<int64_t>(itemID));
        if (!q.executeStep()) {
            prompter().showMessageBox(tr(kNotFound), QString(), this);
            return;
        }
        Globals::fillNameCombo(fromAccountCombo(), 0, q.getColumn(0).getInt64(), QString(), -2, -1);
        Globals::fillNameCombo(toAccountCombo(), 0, q.getColumn(1).getInt64(), QString(), -2, -1);
        Globals::fillNameCombo(payeeCombo(), 1, q.getColumn(2).getInt64(), QString(), -2, -1);
        m_loadedAmount = q.getColumn(3).getDouble();
        m_loadedAmountText = Formatters::formatMoney(ValueText::formatAmount(m_loadedAmount), false, false, QString());
        amountField()->setText(m_loadedAmountText);
        memoField()->setText(Db::readText(q.getColumn(4)));
        // The field shows the item's next occurrence, the first date Create writes (as the
        // pane's Next Recur column does); an item without a LastRecur starts again from today.
        m_loadedLastRecur = Db::readDate(q.getColumn(5));
        m_loadedCount = q.getColumn(6).getInt64();
        m_loadedInterval = q.getColumn(7).getInt64();
        m_loadedDay = ValueText::recurDay(m_loadedLastRecur.date(), Db::readText(q.getColumn(8)));
        QDateTime shown = Clock::instance().now();
        if (m_loadedLastRecur.isValid()) {
            bool stepped = false;
            shown = ValueText::steppedRecurDate(m_loadedLastRecur, m_loadedInterval, m_loadedCount, &stepped, m_loadedDay);
            if (!stepped)
                shown = m_loadedLastRecur;
        }
        dateLabel()->setText(m_loadedLastRecur.isValid() ? loc("Next Recur:") : loc("Initial Date:"));
        m_loadedDateText = ValueText::formatDate(shown);
        dateField()->setText(m_loadedDateText);
        intervalCountField()->setText(QString::number(m_loadedCount));
        intervalUnitPopup()->setListIndex(
            m_loadedInterval >= 0 && m_loadedInterval < intervalUnitPopup()->listCount() ? int(m_loadedInterval) : 1);
        m_loaded = true;
        m_loadedEntries = entries();
    } catch (const SQLite::Exception& e) {
        Db::reportError(e.getErrorCode(), QString::fromUtf8(e.what()));
    }
}

int RecurringItemWindow::chosenRow(const TypeAheadComboBox* combo)
{
    const QString text = combo->currentText();
    if (text.isEmpty())
        return -1;
    const int selected = combo->currentIndex();
    if (selected >= 0 && combo->itemText(selected) == text)
        return selected;
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -2;
}

bool RecurringItemWindow::saveItem()
{
    App().addToMethodTrail(QStringLiteral("1603102"));
    if (!m_loaded) {
        // The item could not be read: there is nothing sound to store.
        prompter().showMessageBox(tr(kNotFound), QString(), this);
        return false;
    }
    const int fromRow = chosenRow(fromAccountCombo());
    const int toRow = chosenRow(toAccountCombo());
    if (fromRow < 0 || toRow < 0) {
        prompter().showMessageBox(tr("You must first select an Account To and an Account From."), QString(), this);
        RefusedInput::focusField(fromRow < 0 ? fromAccountCombo() : toAccountCombo());
        return false;
    }
    const qint64 from = fromAccountCombo()->itemData(fromRow).toLongLong();
    const qint64 to = toAccountCombo()->itemData(toRow).toLongLong();
    const QString cr2 = QStringLiteral("\r\r");
    if (from == to) {
        prompter().showMessageBox(tr("You cannot create a transaction from an Account to itself.") + cr2
                              + tr("Please select a different Account To or Account From."),
                          QString(), this);
        return false;
    }
    if (!Globals::canMoveMoneyBetween(to, from, -1)) {
        prompter().showMessageBox(tr("The Account To and Account From are not compatible Accounts!") + cr2
                              + tr("Please select a different Account To or Account From. Expense Accounts and "
                                   "Income Accounts, for example, are not compatible."),
                          QString(), this);
        return false;
    }
    QDateTime date;
    if (!ValueText::parseDate(dateField()->text(), date, false) || !storable(date)) {
        RefusedInput::refuseDate(
            dateField()->text(),
            tr("The Date format is not compatible with your system setup. Please try entering another date."),
            QString(), this);
        RefusedInput::focusField(dateField());
        return false;
    }

    // The amount as shown; unchanged, the stored value exactly. An item creates what it says,
    // so it needs an amount that is not nothing (as the reminder's Amount cell does).
    double amount = 0;
    if (!amountField()->checkAmount(amount, this))
        return false;
    if (itemID != -1 && amountField()->text() == m_loadedAmountText)
        amount = m_loadedAmount;
    if (ValueText::roundHalfAway(amount, 2) == 0) {
        prompter().showMessageBox(tr("Please enter an Amount."), QString(), this);
        RefusedInput::focusField(amountField());
        return false;
    }

    // An empty payee box is no payee; a text must be one of the rows.
    const int payeeRow = chosenRow(payeeCombo());
    if (payeeRow == -2) {
        prompter().showMessageBox(tr("Please choose a Payee from the list or leave it empty."), QString(), this);
        RefusedInput::focusField(payeeCombo());
        return false;
    }
    const qint64 payee = payeeRow >= 0 ? payeeCombo()->itemData(payeeRow).toLongLong() : 0;

    // The count: a whole number of 1 or more whose step stays within the calendar.
    const qint64 interval = intervalUnitPopup()->listIndex();
    bool whole = false;
    const QString countText = intervalCountField()->text().trimmed();
    const double n = ValueText::readNumber(countText, &whole);
    bool countOk = !countText.isEmpty() && whole && n >= 1 && n <= kMaxCount && n == std::floor(n);
    const qint64 count = countOk ? qint64(n) : 0;
    // The date entered is the next occurrence: the row stores it stepped back one interval as
    // LastRecur. Yearly and monthly items keep a day of the month (recurDay): a new item the
    // day entered, an existing one its own day while the date entered agrees with it (the 30th
    // of a month for an item on the 31st). An item saved with its date, count and unit as
    // they were keeps its LastRecur exactly.
    const bool unchanged = itemID != -1 && m_loadedLastRecur.isValid() && dateField()->text() == m_loadedDateText
                           && interval == m_loadedInterval && count == m_loadedCount;
    QDateTime lastRecur = m_loadedLastRecur;
    int day = 0;
    if (interval != 2) {
        const QDate entered = date.date();
        const bool keepsDay = itemID != -1 && m_loadedDay > 0
                              && std::min(m_loadedDay, entered.daysInMonth()) == entered.day();
        day = unchanged || keepsDay ? m_loadedDay : entered.day();
    }
    QDateTime firstDue = date;
    if (countOk && !unchanged) {
        bool stepped = false, forward = false;
        lastRecur = ValueText::steppedRecurDate(date, interval, -count, &stepped, day);
        firstDue = ValueText::steppedRecurDate(lastRecur, interval, count, &forward, day);
        countOk = stepped && forward && storable(lastRecur) && storable(firstDue);
    }
    if (!countOk) {
        prompter().showMessageBox(tr("Please enter how often this item recurs as a whole number of 1 or more."),
                          tr("The item must fall due again within the calendar."), this);
        intervalCountField()->setFocus(Qt::OtherFocusReason);
        intervalCountField()->selectAll();
        return false;
    }
    const std::optional<StoredItem> stored = itemID == -1 ? std::nullopt : readStoredItem(itemID);
    if (stored && !confirmMovedBack(*stored, lastRecur, firstDue, this))
        return false;

    const QString memo = memoField()->text();
    const bool written = Db::runWrite([&] {
        if (itemID == -1) {
            SQLite::Statement ins(Db::conn(),
                                  "INSERT INTO RecurringTransactions (Memo, Amount, RecurValue, RecurInterval, "
                                  "AccountFrom, AccountTo, Payee, LastRecur, PaymentMethod) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
            Db::bindText(ins, 1, memo);
            ins.bind(2, amount);
            ins.bind(3, static_cast<int64_t>(count));
            ins.bind(4, static_cast<int64_t>(interval));
            ins.bind(5, static_cast<int64_t>(from));
            ins.bind(6, static_cast<int64_t>(to));
            ins.bind(7, static_cast<int64_t>(payee));
            Db::bindDate(ins, 8, lastRecur);
            if (day > 0)
                Db::bindText(ins, 9, ValueText::recurDayText(day));
            else
                ins.bind(9); // NULL
            ins.exec();
            return;
        }
        SQLite::Statement up(Db::conn(),
                             "UPDATE RecurringTransactions SET Memo = ?, Amount = ?, Currency = ?, RecurValue = ?, "
                             "RecurInterval = ?, AccountFrom = ?, AccountTo = ?, Payee = ?, LastRecur = ?, "
                             "PaymentMethod = CASE WHEN ?11 IS NOT NULL THEN ?11 WHEN PaymentMethod LIKE 'RecurDay=%' "
                             "THEN NULL ELSE PaymentMethod END WHERE ID = ?10");
        Db::bindText(up, 1, memo);
        up.bind(2, amount);
        Db::bindText(up, 3, CurrencyRates::defaultCurrency());
        up.bind(4, static_cast<int64_t>(count));
        up.bind(5, static_cast<int64_t>(interval));
        up.bind(6, static_cast<int64_t>(from));
        up.bind(7, static_cast<int64_t>(to));
        up.bind(8, static_cast<int64_t>(payee));
        Db::bindDate(up, 9, lastRecur);
        up.bind(10, static_cast<int64_t>(itemID));
        // A daily item keeps no day; a text some other program stored stays.
        if (day > 0)
            Db::bindText(up, 11, ValueText::recurDayText(day));
        else
            up.bind(11);
        if (up.exec() == 0) {
            // Deleted while it was edited: never made again as a new row.
            prompter().showMessageBox(tr(kNotFound), QString(), this);
            throw Db::AlreadyReported{};
        }
    });
    if (!written)
        return false;
    if (MainWindow* main = MainWindow::existing())
        main->reloadRecurringItems();
    m_loadedEntries = entries(); // stored: nothing is left to ask about
    close();
    return true;
}

void RecurringItemWindow::Open() { TextFit::fitDateField(dateField(), calendarOpener()); }
