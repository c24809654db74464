#include "reports/ReportWindow.h"

#include "app/App.h"
#include "app/MenuBar.h"
#include "controls/DateSelectorPopup.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/LocalizedStaticText.h"
#include "controls/SelectAllEditField.h"
#include "model/Globals.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/Localization.h"
#include "platform/AnchorLayout.h"
#include "platform/MenuCommands.h"
#include "platform/Prompter.h"
#include "reports/ReportView.h"
#include "reports/ExcludedAccountsWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

using Localization::localText;

namespace {

// The grey rule along the bottom of the strip between the options and the report.
class RuleStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QColor(100, 100, 100));
        p.drawLine(0, height() - 1, width(), height() - 1);
    }
};

const char* const kKindRows[] = {"Taxable Income",
                                 "Deductible Expenses",
                                 "Taxable Income and Deductible Expenses",
                                 "-",
                                 "Non-Taxable Income",
                                 "Non-Deductible Expenses",
                                 "Non-Taxable Income and Non-Deductible Expenses",
                                 "-",
                                 "All Income",
                                 "All Expenses",
                                 "All Income and Expenses",
                                 "-",
                                 "Specific Account",
                                 "-",
                                 "Balance Sheet",
                                 "Profit and Loss Standard",
                                 "Cash Flows",
                                 "-",
                                 "General Ledger"};
constexpr int kKindCount = 19;

void fillRows(QComboBox* popup, const QStringList& rows)
{
    for (const QString& r : rows) {
        if (r == QLatin1String("-"))
            popup->insertSeparator(popup->count());
        else
            popup->addItem(r);
    }
}

} // namespace

ReportWindow::ReportWindow(QWidget* parent) : LocalizedWindow(parent, Document)
{
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
    m_built = true;
}

void ReportWindow::Layout()
{
    setObjectName(QStringLiteral("ReportWindow"));
    setWindowTitle(QStringLiteral("Quillmark Report"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    setModal(false);
    m_content = MenuBar::instance().createContentArea(this, QSize(720, 509), QSize(700, 400));
    m_layout = new AnchorLayout(m_content, QSize(720, 509));
}

void ReportWindow::CreateControls()
{
    QWidget* c = m_content;
    auto place = [this](QWidget* w, const char* name, int l, int t, int wd, int h, const char* locks) {
        w->setObjectName(QString::fromLatin1(name));
        m_layout->place(w, l, t, wd, h, QString::fromLatin1(locks));
    };
    auto label = [&](const char* name, const char* text, int l, int t, int w, int h, Qt::Alignment align,
                     const QColor& colour) {
        auto* lb = new QLabel(QString::fromUtf8(text), c);
        lb->setAlignment(align | Qt::AlignVCenter);
        QPalette pal = lb->palette();
        pal.setColor(QPalette::WindowText, colour);
        lb->setPalette(pal);
        place(lb, name, l, t, w, h, "LT");
        return lb;
    };
    auto scrollBar = [&](Qt::Orientation o, const char* name, int l, int t, int w, int h, const char* locks) {
        auto* sb = new QScrollBar(o, c);
        sb->setRange(0, 100);
        sb->setValue(0);
        sb->setSingleStep(1);
        sb->setPageStep(20);
        sb->setTracking(true);
        sb->setFocusPolicy(Qt::StrongFocus);
        place(sb, name, l, t, w, h, locks);
        return sb;
    };

    // 1 Canvas1
    auto* canvas = new ReportView(c);
    place(canvas, "Canvas1", 0, 114, 705, 380, "LTRB");
    // 2 ScrollBar1
    QScrollBar* vbar = scrollBar(Qt::Vertical, "ScrollBar1", 705, 114, 16, 380, "TRB");
    // 3 StaticText1
    label("StaticText1", "Report Type:", -2, 14, 100, 20, Qt::AlignRight, Qt::black);
    // 4 PopupMenu1
    auto* kinds = new LocalizedPopupMenu(c);
    QStringList kindRows;
    for (const char* r : kKindRows)
        kindRows << QString::fromUtf8(r);
    fillRows(kinds, kindRows);
    kinds->setCurrentIndex(0);
    kinds->setFocusPolicy(Qt::ClickFocus);
    place(kinds, "PopupMenu1", 105, 16, 189, 20, "LT");
    // 5 PopupMenu2
    auto* accounts = new QComboBox(c);
    accounts->setEnabled(false);
    accounts->setFocusPolicy(Qt::ClickFocus);
    place(accounts, "PopupMenu2", 105, 41, 189, 20, "LT");
    // 6 PopupDateSelector
    auto* presets = new DateSelectorPopup(c);
    presets->setFocusPolicy(Qt::ClickFocus);
    place(presets, "PopupDateSelector", 322, 16, 203, 20, "LT");
    // 7, 8 the date fields
    auto* from = new SelectAllEditField(c);
    place(from, "datefromfield", 322, 39, 80, 20, "LT");
    auto* to = new SelectAllEditField(c);
    place(to, "datetofield", 444, 39, 80, 20, "LT");
    // 9 StaticText2
    label("StaticText2", "to", 409, 40, 27, 20, Qt::AlignHCenter, QColor(0x7B, 0x7B, 0x7B));
    // 10 ProgressWheel1
    auto* wheel = new QProgressBar(c);
    wheel->setRange(0, 0);
    wheel->setTextVisible(false);
    wheel->setVisible(false);
    place(wheel, "ProgressWheel1", 569, 42, 16, 16, "LT");
    // 11 Timer1: single shot, 2000 ms, armed as the window is built
    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setSingleShot(true);
    m_timer1->setInterval(2000);
    connect(m_timer1, &QTimer::timeout, this, [this] { Timer1_Action(); });
    m_timer1->start();
    // 12 Canvas2
    auto* strip = new RuleStrip(c);
    strip->setFocusPolicy(Qt::NoFocus);
    place(strip, "Canvas2", 0, 104, 721, 10, "LTR");
    // 13 CheckBox1
    auto* items = new QCheckBox(QStringLiteral("Show Individual Items"), c);
    items->setFocusPolicy(Qt::ClickFocus);
    place(items, "CheckBox1", 537, 15, 177, 20, "LT");
    // 14 StaticText3
    auto* loading = new LocalizedStaticText(QStringLiteral("Loading..."), c);
    QPalette pal = loading->palette();
    pal.setColor(QPalette::WindowText, QColor(0x7B, 0x7B, 0x7B));
    loading->setPalette(pal);
    loading->setVisible(false);
    place(loading, "StaticText3", 588, 40, 100, 20, "LT");
    // 15 ScrollBar2
    QScrollBar* hbar = scrollBar(Qt::Horizontal, "ScrollBar2", 0, 493, 705, 16, "LRB");
    // 16 StaticText4
    label("StaticText4", "Font Size:", -2, 71, 100, 20, Qt::AlignRight, Qt::black);
    // 17 PopupMenu11
    auto* sizes = new LocalizedPopupMenu(c);
    const QStringList sizeRows{QStringLiteral("+3"), QStringLiteral("+2"), QStringLiteral("+1"),
                               QStringLiteral("Default"), QStringLiteral("-1"), QStringLiteral("-2"),
                               QStringLiteral("-3")};
    fillRows(sizes, sizeRows);
    sizes->setCurrentIndex(3);
    sizes->setFocusPolicy(Qt::ClickFocus);
    place(sizes, "PopupMenu11", 105, 73, 87, 20, "LT");
    // 18 StaticText41
    label("StaticText41", "View Currency:", 216, 72, 100, 20, Qt::AlignRight, Qt::black);
    // 19 PopCurrency
    auto* currencies = new LocalizedPopupMenu(c);
    fillRows(currencies, sizeRows);
    currencies->setCurrentIndex(3);
    currencies->setFocusPolicy(Qt::ClickFocus);
    place(currencies, "PopCurrency", 323, 74, 201, 20, "LT");
    // 20 PushButton1
    auto* exclude = new QPushButton(QStringLiteral("Exclude Accounts..."), c);
    exclude->setAutoDefault(false);
    exclude->setDefault(false);
    place(exclude, "PushButton1", 537, 74, 168, 20, "LT");

    setTabOrder(vbar, from);
    setTabOrder(from, to);
    setTabOrder(to, hbar);
    setTabOrder(hbar, exclude);

    // The canvas's Open: it gets its window and scroll bars.
    canvas->myreportwin = this;
    canvas->myscrolly = vbar;
    canvas->myscrollx = hbar;

    // Bindings.
    connect(vbar, &QScrollBar::valueChanged, this, [this, canvas](int v) {
        canvas->scrollto(canvas->currentscrollx, v - ScrollBar1()->minimum());
    });
    connect(hbar, &QScrollBar::valueChanged, this, [this, canvas](int v) {
        canvas->scrollto(v - ScrollBar2()->minimum(), canvas->currentscrolly);
    });
    kinds->Change = [this] { PopupMenu1_Change(); };
    connect(accounts, &QComboBox::currentIndexChanged, this, [this] { PopupMenu2_Change(); });
    // A key typed in either field turns the preset to "Custom".
    presets->BindDateFields(from, to);
    from->isdatefield = true;
    to->isdatefield = true;
    connect(from, &QLineEdit::textChanged, this, [this] {
        App().addcurrentmethod(QStringLiteral("2010201"));
        doitemchanged(false);
    });
    connect(to, &QLineEdit::textChanged, this, [this] {
        App().addcurrentmethod(QStringLiteral("2010202"));
        doitemchanged(false);
    });
    connect(items, &QCheckBox::toggled, this, [this] { PopupMenu2_Change(); });
    sizes->Change = [this] { PopupMenu11_Change(); };
    currencies->Change = [this] { PopCurrency_Change(); };
    connect(exclude, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
}

ReportView* ReportWindow::Canvas1() const { return findChild<ReportView*>(QStringLiteral("Canvas1")); }
QScrollBar* ReportWindow::ScrollBar1() const { return findChild<QScrollBar*>(QStringLiteral("ScrollBar1")); }
QLabel* ReportWindow::StaticText1() const { return findChild<QLabel*>(QStringLiteral("StaticText1")); }
LocalizedPopupMenu* ReportWindow::PopupMenu1() const { return findChild<LocalizedPopupMenu*>(QStringLiteral("PopupMenu1")); }
QComboBox* ReportWindow::PopupMenu2() const { return findChild<QComboBox*>(QStringLiteral("PopupMenu2")); }
DateSelectorPopup* ReportWindow::PopupDateSelector() const
{
    return findChild<DateSelectorPopup*>(QStringLiteral("PopupDateSelector"));
}
SelectAllEditField* ReportWindow::datefromfield() const
{
    return findChild<SelectAllEditField*>(QStringLiteral("datefromfield"));
}
SelectAllEditField* ReportWindow::datetofield() const { return findChild<SelectAllEditField*>(QStringLiteral("datetofield")); }
QLabel* ReportWindow::StaticText2() const { return findChild<QLabel*>(QStringLiteral("StaticText2")); }
QProgressBar* ReportWindow::ProgressWheel1() const { return findChild<QProgressBar*>(QStringLiteral("ProgressWheel1")); }
QWidget* ReportWindow::Canvas2() const { return findChild<QWidget*>(QStringLiteral("Canvas2")); }
QCheckBox* ReportWindow::CheckBox1() const { return findChild<QCheckBox*>(QStringLiteral("CheckBox1")); }
LocalizedStaticText* ReportWindow::StaticText3() const
{
    return findChild<LocalizedStaticText*>(QStringLiteral("StaticText3"));
}
QScrollBar* ReportWindow::ScrollBar2() const { return findChild<QScrollBar*>(QStringLiteral("ScrollBar2")); }
QLabel* ReportWindow::StaticText4() const { return findChild<QLabel*>(QStringLiteral("StaticText4")); }
LocalizedPopupMenu* ReportWindow::PopupMenu11() const { return findChild<LocalizedPopupMenu*>(QStringLiteral("PopupMenu11")); }
QLabel* ReportWindow::StaticText41() const { return findChild<QLabel*>(QStringLiteral("StaticText41")); }
LocalizedPopupMenu* ReportWindow::PopCurrency() const { return findChild<LocalizedPopupMenu*>(QStringLiteral("PopCurrency")); }
QPushButton* ReportWindow::PushButton1() const { return findChild<QPushButton*>(QStringLiteral("PushButton1")); }

ReportWindow* ReportWindow::open(qint64 reportType, qint64 accountID)
{
    auto* w = new ReportWindow;
    w->ReportType = reportType;
    w->LoadFromType(accountID);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

void ReportWindow::LoadFromType(qint64 accountID)
{
    if (ReportType < 0 || ReportType >= kKindCount)
        return;
    if (PopupMenu1()->currentIndex() == ReportType)
        PopupMenu1_Change();
    else
        PopupMenu1()->setCurrentIndex(int(ReportType));
    if (ReportType == 12 && accountID != -1) {
        {
            const QSignalBlocker quiet(PopupMenu2());
            Globals::LoadInfoToPopUp(PopupMenu2(), 3, accountID);
        }
        if (PopupMenu2()->count() > 0)
            PopupMenu2_Change();
    } else if (ReportType == 16) {
        PopupDateSelector()->setCurrentIndex(4);
    }
    loadcurrencies(QString());
}

void ReportWindow::PopupMenu1_Change()
{
    const int kind = PopupMenu1()->currentIndex();
    if (kind == 14) {
        StaticText2()->setVisible(false);
        datetofield()->setVisible(false);
        {
            const QSignalBlocker quiet(CheckBox1());
            CheckBox1()->setChecked(false);
        }
        CheckBox1()->setEnabled(false);
        PopupDateSelector()->setCurrentIndex(2);
        PopupDateSelector()->setEnabled(false);
        datefromfield()->setEnabled(true);
        datetofield()->setEnabled(false);
    } else if (kind == 16) {
        CheckBox1()->setEnabled(false);
        {
            const QSignalBlocker quiet(CheckBox1());
            CheckBox1()->setChecked(false);
        }
        PopupDateSelector()->setEnabled(true);
        datefromfield()->setEnabled(true);
        datetofield()->setEnabled(true);
        StaticText2()->setVisible(true);
        datetofield()->setVisible(true);
    } else {
        CheckBox1()->setEnabled(true);
        PopupDateSelector()->setEnabled(true);
        datefromfield()->setEnabled(true);
        datetofield()->setEnabled(true);
        StaticText2()->setVisible(true);
        datetofield()->setVisible(true);
    }
    if (kind == 12) {
        PopupMenu2()->setEnabled(true);
        irfloadaccountmenu();
        return;
    }
    PopupMenu2()->setEnabled(false);
    {
        const QSignalBlocker quiet(PopupMenu2());
        PopupMenu2()->clear();
    }
    doitemchanged(true);
}

void ReportWindow::PopupMenu2_Change() { doitemchanged(true); }

bool ReportWindow::readDateField(const QString& text, QDateTime& date)
{
    if (text.trimmed().isEmpty()) {
        date = QDateTime();
        return true;
    }
    QDateTime d;
    if (!ValueText::parseDate(text, d, false))
        return false;
    date = d;
    return true;
}

void ReportWindow::readDate(SelectAllEditField* field, QDateTime& lastGood, QDateTime& out)
{
    QDateTime d;
    const bool reads = readDateField(field->text(), d);
    QPalette pal = field->palette();
    pal.setColor(QPalette::Text, reads ? QColor(Qt::black) : QColor(Qt::red));
    field->setPalette(pal);
    if (reads)
        lastGood = d;
    out = lastGood;
}

void ReportWindow::doitemchanged(bool now)
{
    ReportView* canvas = Canvas1();
    readDate(datefromfield(), m_lastStart, canvas->startdate);
    readDate(datetofield(), m_lastStop, canvas->stopdate);
    canvas->DrawEachItem = CheckBox1()->isChecked();
    const int accountRow = PopupMenu2()->currentIndex();
    canvas->accountfor = accountRow >= 0 ? PopupMenu2()->itemData(accountRow).toLongLong() : -1;
    canvas->reporttype = PopupMenu1()->currentIndex();
    if (now) {
        canvas->redraw();
    } else {
        m_timer1->setInterval(1000);
        m_timer1->setSingleShot(true);
        m_timer1->start();
    }
}

void ReportWindow::irfloadaccountmenu()
{
    const int row = PopupMenu2()->currentIndex();
    const qint64 id = row >= 0 ? PopupMenu2()->itemData(row).toLongLong() : 0;
    {
        const QSignalBlocker quiet(PopupMenu2());
        Globals::LoadInfoToPopUp(PopupMenu2(), 3, id);
    }
    if (PopupMenu2()->count() > 0)
        PopupMenu2_Change();
}

void ReportWindow::loadcurrencies(const QString& selectID)
{
    App().addcurrentmethod(QStringLiteral("2010203"));
    LoadingCurrencies = true;
    LocalizedPopupMenu* pop = PopCurrency();
    int chosen = -1, defaultRow = -1;
    {
        const QSignalBlocker quiet(pop);
        pop->clear();
        pop->addItem(localText(QStringLiteral("Transaction Currency")), QStringLiteral("trans"));
        pop->insertSeparator(pop->count());
        const QString def = CurrencyRates::defaultcurrencyid();
        for (const QStringList& row : CurrencyRates::currencies()) {
            const QString id = row.value(0);
            QString text = row.value(1) + QStringLiteral(" (") + row.value(2) + QStringLiteral(")");
            const bool isDefault = id == def;
            if (isDefault)
                text += QLatin1Char(' ') + localText(QStringLiteral("DEFAULT"));
            pop->addItem(text, id);
            if (isDefault)
                defaultRow = pop->count() - 1;
            if (!selectID.isEmpty() && id == selectID)
                chosen = pop->count() - 1;
        }
        pop->setCurrentIndex(chosen >= 0 ? chosen : defaultRow >= 0 ? defaultRow : 0);
    }
    PopCurrency_Change();
    LoadingCurrencies = false;
}

void ReportWindow::PopupMenu11_Change()
{
    const int row = PopupMenu11()->currentIndex();
    if (row >= 0 && row <= 6)
        Canvas1()->fontadjust = 3 - row;
    doitemchanged(true);
}

void ReportWindow::PopCurrency_Change()
{
    const int row = PopCurrency()->currentIndex();
    if (row >= 0)
        Canvas1()->DisplayedCurrency = PopCurrency()->itemData(row).toString();
    if (!LoadingCurrencies)
        doitemchanged(true);
}

void ReportWindow::PushButton1_Action()
{
    auto* w = new ExcludedAccountsWindow(this);
    w->show();
    w->IRFloadaccounts(Canvas1());
}

void ReportWindow::Timer1_Action() { Canvas1()->redraw(); }

void ReportWindow::closeEvent(QCloseEvent* event)
{
    ReportView* canvas = Canvas1();
    if (!canvas || !canvas->isPrinting()) {
        LocalizedWindow::closeEvent(event);
        return;
    }
    if (m_closeWhenPrinted) {
        event->ignore();
        return; // asked already: the window goes when the print has ended
    }
    const QString finish = Localization::localText(QStringLiteral("Finish Printing"));
    const QString cancel = Localization::localText(QStringLiteral("Cancel Printing"));
    const QString answer = Prompter::instance().askButtons(
        Localization::localText(QStringLiteral("This report is still printing.")),
        Localization::localText(
            QStringLiteral("Finish the print, and the window closes when it has ended, or cancel the print now.")),
        {finish, cancel}, 0, Prompter::Icon::Caution, this);
    if (answer == cancel || !canvas->isPrinting()) { // cancelled, or it ended while the question was open
        canvas->cancelPrint();
        LocalizedWindow::closeEvent(event);
        return;
    }
    event->ignore();
    m_closeWhenPrinted = true;
    connect(canvas, &ReportView::printFinished, this, [this] { close(); }, Qt::SingleShotConnection);
}

bool ReportWindow::_fileprint_Action()
{
    Canvas1()->doprint();
    return false;
}

bool ReportWindow::handleMenuCommand(const QString& itemName)
{
    if (itemName.compare(QLatin1String("FilePrint"), Qt::CaseInsensitive) == 0) {
        _fileprint_Action();
        return true;
    }
    return false;
}

void ReportWindow::enableMenuItems() { MenuCommands::enable(QStringLiteral("FilePrint")); }

void ReportWindow::resizeEvent(QResizeEvent* event)
{
    LocalizedWindow::resizeEvent(event);
    if (!m_built)
        return;
    // The canvas takes its new size first, then the report is drawn again for it.
    m_layout->apply();
    Canvas1()->redraw();
}
