#include "recurring/RecurringItemWindow.h"

#include "app/App.h"
#include "controls/TypeAheadComboBox.h"
#include "controls/RefusedInput.h"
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
#include "platform/AnchorLayout.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "platform/LocalDays.h"
#include "platform/Prompter.h"
#include "recurring/RecurringScan.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <SQLiteCpp/SQLiteCpp.h>
#include <cmath>

namespace {

QString tr(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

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
    label(this, layout, "StaticText1", "From Account:", 56, 35, 100, 20);
    auto* from = combo("CombAccountFrom", 36);
    label(this, layout, "StaticText2", "To Account:", 56, 65, 100, 20);
    auto* to = combo("CombAccountTo", 66);
    label(this, layout, "StaticText3", "Payee:", 56, 95, 100, 20);
    auto* payee = combo("CombPayee", 96);

    label(this, layout, "StaticText4", "Amount:", 55, 128, 100, 20);
    auto* amount = new MoneyField(this);
    amount->setObjectName(QStringLiteral("EditField1"));
    layout->place(amount, 167, 128, 80, 20, QStringLiteral("LT"));
    amount->Open = [this] { EditField1_Open(); };
    EditField1_Open(); // the field's mode holds from the start, also before the window is shown

    label(this, layout, "StaticText5", "Memo:", 55, 158, 100, 20);
    auto* memo = new QLineEdit(this);
    memo->setObjectName(QStringLiteral("EditField2"));
    layout->place(memo, 167, 158, 269, 20, QStringLiteral("LT"));

    label(this, layout, "StaticText6", "Initial Date:", 55, 190, 100, 20);
    auto* date = new SelectAllEditField(this);
    date->setObjectName(QStringLiteral("EditField11"));
    layout->place(date, 167, 190, 80, 20, QStringLiteral("LT"));

    auto* calendar = new CalendarOpenerView(this);
    calendar->setObjectName(QStringLiteral("CanvCalendarOpener1"));
    layout->place(calendar, 253, 193, 13, 13, QStringLiteral("TR"));
    calendar->MouseDown = [this](qint64 x, qint64 y) { return CanvCalendarOpener1_MouseDown(x, y); };

    label(this, layout, "StaticText7", "Recur Every:", 55, 218, 100, 20);
    auto* count = new SelectAllEditField(this);
    count->setObjectName(QStringLiteral("EditField111"));
    layout->place(count, 167, 218, 80, 20, QStringLiteral("LT"));

    auto* unit = new LocalizedPopupMenu(this);
    unit->setObjectName(QStringLiteral("PopupMenu4"));
    unit->AddRow(QStringLiteral("Years"));
    unit->AddRow(QStringLiteral("Months"));
    unit->AddRow(QStringLiteral("Days"));
    unit->SetListIndex(0);
    layout->place(unit, 255, 219, 91, 20, QStringLiteral("LT"));

    auto* separator = new QFrame(this);
    separator->setObjectName(QStringLiteral("Separator1"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    layout->place(separator, 20, 267, 473, 4, QStringLiteral("LT"));

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("PushButton2"));
    cancel->setAutoDefault(false);
    layout->place(cancel, 321, 283, 80, 20, QStringLiteral("LT"));
    connect(cancel, &QPushButton::clicked, this, [this] { PushButton2_Action(); });

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("PushButton1"));
    ok->setAutoDefault(false);
    ok->setDefault(true);
    layout->place(ok, 413, 283, 80, 20, QStringLiteral("LT"));
    connect(ok, &QPushButton::clicked, this, [this] { PushButton1_Action(); });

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

QLabel* RecurringItemWindow::StaticText1() const { return findChild<QLabel*>(QStringLiteral("StaticText1")); }
TypeAheadComboBox* RecurringItemWindow::CombAccountFrom() const
{
    return findChild<TypeAheadComboBox*>(QStringLiteral("CombAccountFrom"));
}
QLabel* RecurringItemWindow::StaticText2() const { return findChild<QLabel*>(QStringLiteral("StaticText2")); }
TypeAheadComboBox* RecurringItemWindow::CombAccountTo() const
{
    return findChild<TypeAheadComboBox*>(QStringLiteral("CombAccountTo"));
}
QLabel* RecurringItemWindow::StaticText3() const { return findChild<QLabel*>(QStringLiteral("StaticText3")); }
TypeAheadComboBox* RecurringItemWindow::CombPayee() const { return findChild<TypeAheadComboBox*>(QStringLiteral("CombPayee")); }
QLabel* RecurringItemWindow::StaticText4() const { return findChild<QLabel*>(QStringLiteral("StaticText4")); }
MoneyField* RecurringItemWindow::EditField1() const { return findChild<MoneyField*>(QStringLiteral("EditField1")); }
QLabel* RecurringItemWindow::StaticText5() const { return findChild<QLabel*>(QStringLiteral("StaticText5")); }
QLineEdit* RecurringItemWindow::EditField2() const { return findChild<QLineEdit*>(QStringLiteral("EditField2")); }
QLabel* RecurringItemWindow::StaticText6() const { return findChild<QLabel*>(QStringLiteral("StaticText6")); }
SelectAllEditField* RecurringItemWindow::EditField11() const
{
    return findChild<SelectAllEditField*>(QStringLiteral("EditField11"));
}
CalendarOpenerView* RecurringItemWindow::CanvCalendarOpener1() const
{
    return findChild<CalendarOpenerView*>(QStringLiteral("CanvCalendarOpener1"));
}
QLabel* RecurringItemWindow::StaticText7() const { return findChild<QLabel*>(QStringLiteral("StaticText7")); }
SelectAllEditField* RecurringItemWindow::EditField111() const
{
    return findChild<SelectAllEditField*>(QStringLiteral("EditField111"));
}
LocalizedPopupMenu* RecurringItemWindow::PopupMenu4() const
{
    return findChild<LocalizedPopupMenu*>(QStringLiteral("PopupMenu4"));
}
QPushButton* RecurringItemWindow::PushButton2() const { return findChild<QPushButton*>(QStringLiteral("PushButton2")); }
QPushButton* RecurringItemWindow::PushButton1() const { return findChild<QPushButton*>(QStringLiteral("PushButton1")); }

void RecurringItemWindow::EditField1_Open()
{
    MoneyField* f = EditField1();
    f->isthisamoneyfield = true;
    // Both signs: the sign shown is the sign stored.
    f->allowpositiveornegative = true;
}

void RecurringItemWindow::PushButton1_Action() { saveitem(); }

void RecurringItemWindow::PushButton2_Action() { close(); }

bool RecurringItemWindow::CanvCalendarOpener1_MouseDown(qint64, qint64)
{
    CanvCalendarOpener1()->opencalendar(EditField11(), EditField11()->text(), false);
    return false;
}

void RecurringItemWindow::loadnewitem()
{
    const QDate inAWeek = Clock::instance().today().addDays(7);
    Globals::LoadInfoToCombo(CombAccountFrom(), 0, 0, QString(), -2, -1);
    Globals::LoadInfoToCombo(CombAccountTo(), 0, 0, QString(), -2, -1);
    Globals::LoadInfoToCombo(CombPayee(), 1, 0, QString(), -2, -1);
    EditField11()->setText(ValueText::formatDate(inAWeek));
    EditField111()->setText(QStringLiteral("1"));
    PopupMenu4()->SetListIndex(1);
    m_loaded = true;
}

void RecurringItemWindow::loadinitem()
{
    App().addcurrentmethod(QStringLiteral("1603101"));
    m_loaded = false;
    if (myrecurID == -1) {
        loadnewitem();
        return;
    }
    try {
        SQLite::Statement q(Db::conn(), "SELECT AccountFrom, AccountTo, Payee, Amount, Memo, LastRecur, RecurValue, "
                                        "RecurInterval FROM RecurringTransactions WHERE ID = ?");
        q.bind(1, static_cast<int64_t>(myrecurID));
        if (!q.executeStep()) {
            prompter().msgBox(tr(kNotFound), QString(), this);
            return;
        }
        Globals::LoadInfoToCombo(CombAccountFrom(), 0, q.getColumn(0).getInt64(), QString(), -2, -1);
        Globals::LoadInfoToCombo(CombAccountTo(), 0, q.getColumn(1).getInt64(), QString(), -2, -1);
        Globals::LoadInfoToCombo(CombPayee(), 1, q.getColumn(2).getInt64(), QString(), -2, -1);
        m_loadedAmount = q.getColumn(3).getDouble();
        m_loadedAmountText = Formatters::formatMoney(ValueText::formatAmount(m_loadedAmount), false, false, QString());
        EditField1()->setText(m_loadedAmountText);
        EditField2()->setText(Db::readText(q.getColumn(4)));
        QDateTime d = Db::readDate(q.getColumn(5));
        if (!d.isValid())
            d = Clock::instance().now();
        const QDateTime today = LocalDays::start(Clock::instance().today());
        StaticText6()->setText(d < today ? tr("Last Recur:") : tr("Initial Date:"));
        EditField11()->setText(ValueText::formatDate(d));
        EditField111()->setText(QString::number(q.getColumn(6).getInt64()));
        const qint64 interval = q.getColumn(7).getInt64();
        PopupMenu4()->SetListIndex(interval >= 0 && interval < PopupMenu4()->ListCount() ? int(interval) : 1);
        m_loaded = true;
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

bool RecurringItemWindow::saveitem()
{
    App().addcurrentmethod(QStringLiteral("1603102"));
    if (!m_loaded) {
        // The item could not be read: there is nothing sound to store.
        prompter().msgBox(tr(kNotFound), QString(), this);
        return false;
    }
    const int fromRow = chosenRow(CombAccountFrom());
    const int toRow = chosenRow(CombAccountTo());
    if (fromRow < 0 || toRow < 0) {
        prompter().msgBox(tr("You must first select an Account To and an Account From."), QString(), this);
        RefusedInput::focusField(fromRow < 0 ? CombAccountFrom() : CombAccountTo());
        return false;
    }
    const qint64 from = CombAccountFrom()->itemData(fromRow).toLongLong();
    const qint64 to = CombAccountTo()->itemData(toRow).toLongLong();
    const QString cr2 = QStringLiteral("\r\r");
    if (from == to) {
        prompter().msgBox(tr("You cannot create a transaction from an Account to itself.") + cr2
                              + tr("Please select a different Account To or Account From."),
                          QString(), this);
        return false;
    }
    if (!Globals::CheckAccountToAccount(to, from, -1)) {
        prompter().msgBox(tr("The Account To and Account From are not compatible Accounts!") + cr2
                              + tr("Please select a different Account To or Account From. Expense Accounts and "
                                   "Income Accounts, for example, are not compatible."),
                          QString(), this);
        return false;
    }
    QDateTime date;
    if (!ValueText::parseDate(EditField11()->text(), date, false) || !storable(date)) {
        prompter().msgBox(
            tr("The Date format is not compatible with your system setup. Please try entering another date."),
            QString(), this);
        RefusedInput::focusField(EditField11());
        return false;
    }

    // The amount as shown (empty is 0, to be set at Create); unchanged, the stored value exactly.
    double amount = 0;
    if (!EditField1()->checkAmount(amount, this))
        return false;
    if (myrecurID != -1 && EditField1()->text() == m_loadedAmountText)
        amount = m_loadedAmount;

    // An empty payee box is no payee; a text must be one of the rows.
    const int payeeRow = chosenRow(CombPayee());
    if (payeeRow == -2) {
        prompter().msgBox(tr("Please choose a Payee from the list or leave it empty."), QString(), this);
        RefusedInput::focusField(CombPayee());
        return false;
    }
    const qint64 payee = payeeRow >= 0 ? CombPayee()->itemData(payeeRow).toLongLong() : 0;

    // The count: a whole number of 1 or more whose step stays within the calendar.
    const qint64 interval = PopupMenu4()->ListIndex();
    bool whole = false;
    const QString countText = EditField111()->text().trimmed();
    const double n = ValueText::readNumber(countText, &whole);
    bool countOk = !countText.isEmpty() && whole && n >= 1 && n <= kMaxCount && n == std::floor(n);
    const qint64 count = countOk ? qint64(n) : 0;
    QDateTime lastRecur = date; // an existing item stores the date entered
    QDateTime firstDue;
    if (countOk) {
        bool stepped = true;
        if (myrecurID == -1)
            lastRecur = ValueText::StepRecurDate(date, interval, -count, &stepped);
        bool forward = false;
        firstDue = ValueText::StepRecurDate(lastRecur, interval, count, &forward);
        countOk = stepped && forward && storable(lastRecur) && storable(firstDue);
    }
    if (!countOk) {
        prompter().msgBox(tr("Please enter how often this item recurs as a whole number of 1 or more."),
                          tr("The item must fall due again within the calendar."), this);
        EditField111()->setFocus(Qt::OtherFocusReason);
        EditField111()->selectAll();
        return false;
    }
    // A day the month (or year) does not have carries over: say when the item first falls due.
    if (myrecurID == -1 && firstDue.date() != date.date()) {
        const QString save = tr("Save");
        const QString answer = prompter().askButtons(
            tr("This item will first fall due on ") + ValueText::formatDate(firstDue) + tr(", not on ")
                + ValueText::formatDate(date) + QStringLiteral("."),
            tr("The date entered lies past the end of a shorter month, so the calendar carries the step over. "
               "Save the item anyway?"),
            {save, tr("Cancel")}, 1, Prompter::Icon::Caution, this);
        if (answer != save)
            return false;
    }

    const QString memo = EditField2()->text();
    const bool stored = Db::runWrite([&] {
        if (myrecurID == -1) {
            SQLite::Statement ins(Db::conn(),
                                  "INSERT INTO RecurringTransactions (Memo, Amount, RecurValue, RecurInterval, "
                                  "AccountFrom, AccountTo, Payee, LastRecur) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
            Db::bindText(ins, 1, memo);
            ins.bind(2, amount);
            ins.bind(3, static_cast<int64_t>(count));
            ins.bind(4, static_cast<int64_t>(interval));
            ins.bind(5, static_cast<int64_t>(from));
            ins.bind(6, static_cast<int64_t>(to));
            ins.bind(7, static_cast<int64_t>(payee));
            Db::bindDate(ins, 8, lastRecur);
            ins.exec();
            return;
        }
        SQLite::Statement up(Db::conn(),
                             "UPDATE RecurringTransactions SET Memo = ?, Amount = ?, Currency = ?, RecurValue = ?, "
                             "RecurInterval = ?, AccountFrom = ?, AccountTo = ?, Payee = ?, LastRecur = ? WHERE ID = ?");
        Db::bindText(up, 1, memo);
        up.bind(2, amount);
        Db::bindText(up, 3, CurrencyRates::defaultcurrencyid());
        up.bind(4, static_cast<int64_t>(count));
        up.bind(5, static_cast<int64_t>(interval));
        up.bind(6, static_cast<int64_t>(from));
        up.bind(7, static_cast<int64_t>(to));
        up.bind(8, static_cast<int64_t>(payee));
        Db::bindDate(up, 9, lastRecur);
        up.bind(10, static_cast<int64_t>(myrecurID));
        if (up.exec() == 0) {
            // Deleted while it was edited: never made again as a new row.
            prompter().msgBox(tr(kNotFound), QString(), this);
            throw Db::AlreadyReported{};
        }
    });
    if (!stored)
        return false;
    if (MainWindow* main = MainWindow::existing())
        main->IRFLoadRecurringItems();
    close();
    return true;
}
