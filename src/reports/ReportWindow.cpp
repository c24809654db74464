/*
 * Builds the report window's controls and turns what the user sets in them into the option fields
 * of the ReportView canvas, which does the reading, drawing and printing. The change handlers lead
 * to applyOptions, which copies dates, account, kind and the items box to the canvas and then
 * redraws at once or after a pause; font size and currency are written to the canvas by their own
 * handlers first. Controls are looked up by object name, so createControls must have run before a
 * handler or lookup is used. Handlers block a control's signals while they refill or reset it, so
 * that one user action doesn't start several drawings. Closing during a print is held back until
 * the print ends or is cancelled.
 */
#include "reports/ReportWindow.h"

#include "app/App.h"
#include "app/MenuBar.h"
#include "controls/CurrencyListFollow.h"
#include "controls/TextFit.h"
#include "controls/DateSelectorPopup.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/LocalizedStaticText.h"
#include "controls/SelectAllEditField.h"
#include "model/Globals.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/Localization.h"
#include "platform/AnchorLayout.h"
#include "platform/Db.h"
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
#include <QRegularExpression>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

using Localization::localText;

namespace {

// The grey rule along the bottom of the strip between the options and the report.
class RuleStripView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The strip is placed at top 104 with height 10, so a line on its last pixel row falls on 113,
    // directly above the canvas, which begins at 114.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QColor(100, 100, 100));
        p.drawLine(0, height() - 1, width(), height() - 1);
    }
};

// The position in this table is the report type, separators included: "Specific Account" is 12,
// "Balance Sheet" 14, "Cash Flows" 16. Those numbers are compared in loadForKind and onKindChanged
// and passed to the canvas as reportType, so a row inserted or removed here shifts the meaning of
// all that follow.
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
// Counts the separators too and must be changed by hand with the table: loadForKind uses it as the
// upper bound of a valid type.
constexpr int kKindCount = 19;

// Turns "-" into a separator. A separator takes an index of its own in a QComboBox, which keeps
// the row index equal to the position in the list.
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

// The order matters: setUpFrame makes the content area and the layout that createControls places
// its controls in, and m_built is set only after both, because resizeEvent uses them.
ReportWindow::ReportWindow(QWidget* parent) : LocalizedWindow(parent, Document)
{
    // A window made by open() has no parent, so this is what frees it, once a close is accepted. A
    // close that closeEvent ignores leaves the object alive.
    setAttribute(Qt::WA_DeleteOnClose);
    setUpFrame();
    createControls();
    m_built = true;
    // A currency added, removed, renamed or made the default while the window is open shows
    // in its list at once.
    CurrencyListFollow::listen(this, [this] { followCurrencies(); });
}

// The coordinates in createControls are meant for this 720 by 509 area: the horizontal bar, for
// one, ends at 493 + 16 = 509.
void ReportWindow::setUpFrame()
{
    setObjectName(QStringLiteral("ReportWindow"));
    setWindowTitle(QStringLiteral("Quillmark Report"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    setModal(false);
    m_content = MenuBar::instance().createContentArea(this, QSize(720, 509), QSize(700, 400));
    m_layout = new AnchorLayout(m_content, QSize(720, 509));
}

// Start values are set before the bindings at the end are made, so filling the pop-ups here runs
// none of the handlers. The only drawing prepared during the build is the one of the timer.
void ReportWindow::createControls()
{
    QWidget* c = m_content;
    // The name given here is also the key by which the lookup methods find the control again, so
    // it has to match the string there exactly.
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
        // With tracking on, valueChanged comes while the thumb is still being dragged, so the
        // report moves along with it.
        sb->setTracking(true);
        // Scroll bars take no keyboard focus by default. Without this the two bars would drop out
        // of the tab order set below.
        sb->setFocusPolicy(Qt::StrongFocus);
        place(sb, name, l, t, w, h, locks);
        return sb;
    };

    // 1 reportView
    auto* canvas = new ReportView(c);
    place(canvas, "reportView", 0, 114, 705, 380, "LTRB");
    // 2 verticalBar
    QScrollBar* vbar = scrollBar(Qt::Vertical, "verticalBar", 705, 114, 16, 380, "TRB");
    // 3 kindLabel
    label("kindLabel", "Report Type:", -2, 14, 100, 20, Qt::AlignRight, Qt::black);
    // 4 kindPopup
    auto* kinds = new LocalizedPopupMenu(c);
    QStringList kindRows;
    for (const char* r : kKindRows)
        kindRows << QString::fromUtf8(r);
    fillRows(kinds, kindRows);
    kinds->setCurrentIndex(0);
    place(kinds, "kindPopup", 105, 16, 189, 20, "LT");
    // 5 accountPopup
    auto* accounts = new QComboBox(c);
    // The list starts disabled because the opening kind, row 0, takes no account. onKindChanged
    // enables it for row 12.
    accounts->setEnabled(false);
    place(accounts, "accountPopup", 105, 41, 189, 20, "LT");
    // 6 datePresetPopup
    auto* presets = new DateSelectorPopup(c);
    place(presets, "datePresetPopup", 322, 16, 203, 20, "LT");
    // 7, 8 the date fields
    auto* from = new SelectAllEditField(c);
    place(from, "fromDateField", 322, 39, 80, 20, "LT");
    auto* to = new SelectAllEditField(c);
    place(to, "toDateField", 444, 39, 80, 20, "LT");
    // 9 toLabel
    QLabel* between = label("toLabel", "to", 409, 40, 27, 20, Qt::AlignHCenter, QColor(0x7B, 0x7B, 0x7B));
    TextFit::fitDateRange(from, between, to);
    // 10 progressWheel
    auto* wheel = new QProgressBar(c);
    // An empty range makes the bar a busy indicator with no percentage, as the length of a drawing
    // isn't known beforehand.
    wheel->setRange(0, 0);
    wheel->setTextVisible(false);
    wheel->setVisible(false);
    place(wheel, "progressWheel", 569, 42, 16, 16, "LT");
    // 11 firstDrawTimer: single shot, 2000 ms, armed as the window is built
    m_firstDrawTimer = new QTimer(this);
    m_firstDrawTimer->setObjectName(QStringLiteral("firstDrawTimer"));
    m_firstDrawTimer->setSingleShot(true);
    m_firstDrawTimer->setInterval(2000);
    connect(m_firstDrawTimer, &QTimer::timeout, this, [this] { onFirstDrawTimeout(); });
    m_firstDrawTimer->start();
    // 12 ruleStrip
    auto* strip = new RuleStripView(c);
    strip->setFocusPolicy(Qt::NoFocus);
    place(strip, "ruleStrip", 0, 104, 721, 10, "LTR");
    // 13 showItemsCheckBox
    auto* items = new QCheckBox(QStringLiteral("Show Individual Items"), c);
    place(items, "showItemsCheckBox", 537, 15, 177, 20, "LT");
    // 14 loadingLabel
    auto* loading = new LocalizedStaticText(QStringLiteral("Loading..."), c);
    QPalette pal = loading->palette();
    pal.setColor(QPalette::WindowText, QColor(0x7B, 0x7B, 0x7B));
    loading->setPalette(pal);
    loading->setVisible(false);
    place(loading, "loadingLabel", 588, 40, 100, 20, "LT");
    // 15 horizontalBar
    QScrollBar* hbar = scrollBar(Qt::Horizontal, "horizontalBar", 0, 493, 705, 16, "LRB");
    // 16 fontSizeLabel
    label("fontSizeLabel", "Font Size:", -2, 71, 100, 20, Qt::AlignRight, Qt::black);
    // 17 fontSizePopup
    auto* sizes = new LocalizedPopupMenu(c);
    const QStringList sizeRows{QStringLiteral("+3"), QStringLiteral("+2"), QStringLiteral("+1"),
                               QStringLiteral("Default"), QStringLiteral("-1"), QStringLiteral("-2"),
                               QStringLiteral("-3")};
    fillRows(sizes, sizeRows);
    sizes->setCurrentIndex(3);
    place(sizes, "fontSizePopup", 105, 73, 87, 20, "LT");
    // 18 currencyLabel
    label("currencyLabel", "View Currency:", 216, 72, 100, 20, Qt::AlignRight, Qt::black);
    // 19 currencyPopup
    auto* currencies = new LocalizedPopupMenu(c);
    fillRows(currencies, sizeRows);
    currencies->setCurrentIndex(3);
    place(currencies, "currencyPopup", 323, 74, 201, 20, "LT");
    // 20 excludeButton
    auto* exclude = new QPushButton(QStringLiteral("Exclude Accounts..."), c);
    exclude->setAutoDefault(false);
    exclude->setDefault(false);
    place(exclude, "excludeButton", 537, 74, 168, 20, "LT");

    // Tab: the vertical bar first (the window opens with the arrow keys scrolling the report),
    // then the settings row by row, the horizontal bar last. The pop-ups and the check box are
    // stops too, so that a keyboard user chooses every setting.
    for (QWidget* w : QList<QWidget*>{kinds, accounts, presets, items, sizes, currencies})
        w->setFocusPolicy(Qt::StrongFocus);
    const QList<QWidget*> order{vbar, kinds, accounts, presets, from, to, items, sizes, currencies, exclude, hbar};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    // The canvas's Open: it gets its window and scroll bars.
    canvas->reportWindow = this;
    // The canvas holds these as QPointers, which become null by themselves when the control is
    // destroyed.
    canvas->verticalBar = vbar;
    canvas->horizontalBar = hbar;

    // Bindings.
    connect(vbar, &QScrollBar::valueChanged, this, [this, canvas](int v) {
        // The canvas counts its scroll position from 0, so the bar's minimum is taken off: with a
        // minimum of 10, a value of 25 gives 15. The other axis is passed on unchanged.
        canvas->scrollTo(canvas->scrollX, v - verticalBar()->minimum());
    });
    connect(hbar, &QScrollBar::valueChanged, this, [this, canvas](int v) {
        canvas->scrollTo(v - horizontalBar()->minimum(), canvas->scrollY);
    });
    kinds->Change = [this] { onKindChanged(); };
    connect(accounts, &QComboBox::currentIndexChanged, this, [this] { onAccountChanged(); });
    // A key typed in either field turns the preset to "Custom".
    presets->bindDateFields(from, to);
    from->isDateField = true;
    to->isDateField = true;
    // textChanged also fires when code sets the text, not just on a key, so dates filled in by
    // program take the same delayed route with the rules for typing.
    connect(from, &QLineEdit::textChanged, this, [this] {
        App().addToMethodTrail(QStringLiteral("2010201"));
        applyOptions(false, true);
    });
    connect(to, &QLineEdit::textChanged, this, [this] {
        App().addToMethodTrail(QStringLiteral("2010202"));
        applyOptions(false, true);
    });
    // Return or leaving the field ends the typing: a readable date with a short year counts now.
    connect(from, &QLineEdit::editingFinished, this, [this] { applyOptions(false); });
    connect(to, &QLineEdit::editingFinished, this, [this] { applyOptions(false); });
    // The box has no option handling of its own: onAccountChanged simply applies all the settings
    // and redraws.
    connect(items, &QCheckBox::toggled, this, [this] { onAccountChanged(); });
    sizes->Change = [this] { onFontSizeChanged(); };
    currencies->Change = [this] { onCurrencyChanged(); };
    connect(exclude, &QPushButton::clicked, this, [this] { onExcludeClicked(); });
}

// This and the lookups below search the child controls by object name at each call and give null
// as long as createControls hasn't made the control.
ReportView* ReportWindow::reportView() const { return findChild<ReportView*>(QStringLiteral("reportView")); }
QScrollBar* ReportWindow::verticalBar() const { return findChild<QScrollBar*>(QStringLiteral("verticalBar")); }
QLabel* ReportWindow::kindLabel() const { return findChild<QLabel*>(QStringLiteral("kindLabel")); }
LocalizedPopupMenu* ReportWindow::kindPopup() const { return findChild<LocalizedPopupMenu*>(QStringLiteral("kindPopup")); }
QComboBox* ReportWindow::accountPopup() const { return findChild<QComboBox*>(QStringLiteral("accountPopup")); }
DateSelectorPopup* ReportWindow::datePresetPopup() const
{
    return findChild<DateSelectorPopup*>(QStringLiteral("datePresetPopup"));
}
SelectAllEditField* ReportWindow::fromDateField() const
{
    return findChild<SelectAllEditField*>(QStringLiteral("fromDateField"));
}
SelectAllEditField* ReportWindow::toDateField() const { return findChild<SelectAllEditField*>(QStringLiteral("toDateField")); }
QLabel* ReportWindow::toLabel() const { return findChild<QLabel*>(QStringLiteral("toLabel")); }
QProgressBar* ReportWindow::progressWheel() const { return findChild<QProgressBar*>(QStringLiteral("progressWheel")); }
QWidget* ReportWindow::ruleStrip() const { return findChild<QWidget*>(QStringLiteral("ruleStrip")); }
QCheckBox* ReportWindow::showItemsCheckBox() const { return findChild<QCheckBox*>(QStringLiteral("showItemsCheckBox")); }
LocalizedStaticText* ReportWindow::loadingLabel() const
{
    return findChild<LocalizedStaticText*>(QStringLiteral("loadingLabel"));
}
QScrollBar* ReportWindow::horizontalBar() const { return findChild<QScrollBar*>(QStringLiteral("horizontalBar")); }
QLabel* ReportWindow::fontSizeLabel() const { return findChild<QLabel*>(QStringLiteral("fontSizeLabel")); }
LocalizedPopupMenu* ReportWindow::fontSizePopup() const { return findChild<LocalizedPopupMenu*>(QStringLiteral("fontSizePopup")); }
QLabel* ReportWindow::currencyLabel() const { return findChild<QLabel*>(QStringLiteral("currencyLabel")); }
LocalizedPopupMenu* ReportWindow::currencyPopup() const { return findChild<LocalizedPopupMenu*>(QStringLiteral("currencyPopup")); }
QPushButton* ReportWindow::excludeButton() const { return findChild<QPushButton*>(QStringLiteral("excludeButton")); }

// The kind and the lists are loaded before the window is shown. The window deletes itself when it
// closes, so a caller must not delete the returned pointer or rely on it after that.
ReportWindow* ReportWindow::open(qint64 reportType, qint64 accountID)
{
    auto* w = new ReportWindow;
    w->reportKind = reportType;
    w->loadForKind(accountID);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

// Selects the kind and, for row 12, the account the window is opened for. A type outside 0 to 18
// changes nothing here.
void ReportWindow::loadForKind(qint64 accountID)
{
    if (reportKind < 0 || reportKind >= kKindCount)
        return;
    // Selecting the row that is already current emits no change, so the handler is called
    // directly. That is the case for type 0, the row the pop-up starts on.
    if (kindPopup()->currentIndex() == reportKind)
        onKindChanged();
    else
        kindPopup()->setCurrentIndex(int(reportKind));
    // onKindChanged has filled the account list by now, but without knowing the wanted account. It
    // is filled again with accountID, signals blocked, and one call then applies the result. -1
    // means that no account was asked for.
    if (reportKind == 12 && accountID != -1) {
        {
            const QSignalBlocker quiet(accountPopup());
            Globals::fillAccountPopup(accountPopup(), 3, accountID);
        }
        if (accountPopup()->count() > 0)
            onAccountChanged();
    } else if (reportKind == 16) {
        datePresetPopup()->setCurrentIndex(4);
    }
    // This stores the currency on the canvas without a redraw of its own. The timer armed during
    // the build still fires later and draws with it.
    loadCurrencies(QString());
}

// Adapts the controls to the kind, then redraws. Row 14 works with one date, so the second field
// is hidden, and has no single items; row 16 keeps both dates but no items; the other kinds allow
// everything. Each branch sets the states the others change, so that switching from one kind to
// another leaves nothing behind.
void ReportWindow::onKindChanged()
{
    const int kind = kindPopup()->currentIndex();
    if (kind == 14) {
        toLabel()->setVisible(false);
        // The hidden field is still read: applyOptions goes on copying its date to the canvas as
        // stopDate.
        toDateField()->setVisible(false);
        {
            // Unchecking would otherwise emit toggled and start a drawing while the controls are
            // only half switched over.
            const QSignalBlocker quiet(showItemsCheckBox());
            showItemsCheckBox()->setChecked(false);
        }
        showItemsCheckBox()->setEnabled(false);
        datePresetPopup()->setCurrentIndex(2);
        datePresetPopup()->setEnabled(false);
        fromDateField()->setEnabled(true);
        toDateField()->setEnabled(false);
    } else if (kind == 16) {
        showItemsCheckBox()->setEnabled(false);
        {
            const QSignalBlocker quiet(showItemsCheckBox());
            showItemsCheckBox()->setChecked(false);
        }
        datePresetPopup()->setEnabled(true);
        fromDateField()->setEnabled(true);
        toDateField()->setEnabled(true);
        toLabel()->setVisible(true);
        toDateField()->setVisible(true);
    } else {
        showItemsCheckBox()->setEnabled(true);
        datePresetPopup()->setEnabled(true);
        fromDateField()->setEnabled(true);
        toDateField()->setEnabled(true);
        toLabel()->setVisible(true);
        toDateField()->setVisible(true);
    }
    // Here loadAccountMenu applies the options through onAccountChanged, so the function returns
    // early to avoid a second drawing. With no account to list, neither call starts one.
    if (kind == 12) {
        accountPopup()->setEnabled(true);
        loadAccountMenu();
        return;
    }
    accountPopup()->setEnabled(false);
    {
        // Clearing leaves the current row at -1, which applyOptions turns into accountID -1.
        // Unblocked, the clearing itself would already cause a redraw.
        const QSignalBlocker quiet(accountPopup());
        accountPopup()->clear();
    }
    applyOptions(true);
}

void ReportWindow::onAccountChanged() { applyOptions(true); }

// An empty field is a valid answer and gives a null date. Text that can't be read returns false
// and leaves the caller's date untouched.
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

namespace {

// Whether the text shows the date's year with all its digits: "1/5/12" on the way to
// "1/5/1234" reads as 2012, but that is no date the user has typed yet.
bool showsWholeYear(const QString& text, const QDateTime& date)
{
    const QString year = QString::number(date.date().year());
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    // Whole runs of digits are compared, wherever they stand: "1/5/12" gives 1, 5 and 12, none of
    // them 2012, while "1/5/2012" contains it. A longer run such as 20125 doesn't match either.
    for (auto it = digits.globalMatch(text); it.hasNext();)
        if (it.next().captured() == year)
            return true;
    return false;
}

} // namespace

// The canvas gets lastGood, not the raw reading, so a date that can't be used leaves the report on
// the former one. While "1/5/12" is being typed the text stays black but isn't taken; when editing
// ends, typing is false and 2012 counts. An emptied field counts at once, since its null date is
// invalid and skips the year test.
void ReportWindow::readDate(SelectAllEditField* field, QDateTime& lastGood, QDateTime& out, bool typing)
{
    QDateTime d;
    const bool reads = readDateField(field->text(), d);
    QPalette pal = field->palette();
    // Red marks text that can't be read at all. A short year that is merely waiting for the typing
    // to end stays black.
    pal.setColor(QPalette::Text, reads ? QColor(Qt::black) : QColor(Qt::red));
    field->setPalette(pal);
    // A half-typed date never becomes the report's date: while typing, only a whole one counts.
    if (reads && (!typing || !d.isValid() || showsWholeYear(field->text(), d)))
        lastGood = d;
    out = lastGood;
}

// Copies the settings to the canvas in both cases; now decides just whether the drawing starts
// immediately or after the pause. Font size, currency and excluded accounts aren't touched here,
// as they are stored on the canvas elsewhere.
void ReportWindow::applyOptions(bool now, bool typing)
{
    ReportView* canvas = reportView();
    readDate(fromDateField(), m_lastStart, canvas->startDate, typing);
    readDate(toDateField(), m_lastStop, canvas->stopDate, typing);
    canvas->drawEachItem = showItemsCheckBox()->isChecked();
    const int accountRow = accountPopup()->currentIndex();
    canvas->accountID = accountRow >= 0 ? accountPopup()->itemData(accountRow).toLongLong() : -1;
    canvas->reportType = kindPopup()->currentIndex();
    if (now) {
        canvas->redraw();
    } else {
        // Starting a running timer begins its wait anew, so quick typing leads to one drawing:
        // with keys at 0, 300 and 600 ms it comes at about 1600 ms.
        m_firstDrawTimer->setInterval(1000);
        m_firstDrawTimer->setSingleShot(true);
        m_firstDrawTimer->start();
    }
}

// Refills the list while keeping the user's choice. The id has to be read first, because the
// refill replaces the rows it is stored in. As signals are blocked meanwhile, the handler is
// called by hand afterwards.
void ReportWindow::loadAccountMenu()
{
    const int row = accountPopup()->currentIndex();
    const qint64 id = row >= 0 ? accountPopup()->itemData(row).toLongLong() : 0;
    {
        const QSignalBlocker quiet(accountPopup());
        Globals::fillAccountPopup(accountPopup(), 3, id);
    }
    if (accountPopup()->count() > 0)
        onAccountChanged();
}

// Fills the list and selects selectID, or else the default currency, or else row 0, the
// transaction currency. An empty selectID asks for the default.
void ReportWindow::loadCurrencies(const QString& selectID)
{
    App().addToMethodTrail(QStringLiteral("2010203"));
    // Keeps onCurrencyChanged below from redrawing: it only stores the chosen id on the canvas,
    // and the drawing is left to the caller.
    isLoadingCurrencies = true;
    LocalizedPopupMenu* pop = currencyPopup();
    int chosen = -1, defaultRow = -1;
    {
        const QSignalBlocker quiet(pop);
        pop->clear();
        pop->addItem(localText(QStringLiteral("Transaction Currency")), QStringLiteral("trans"));
        pop->insertSeparator(pop->count());
        const QString def = CurrencyRates::defaultCurrency();
        for (const QStringList& row : CurrencyRates::currencies()) {
            const QString id = row.value(0);
            QString text = row.value(1) + QStringLiteral(" (") + row.value(2) + QStringLiteral(")");
            const bool isDefault = id == def;
            if (isDefault)
                text += QLatin1Char(' ') + localText(QStringLiteral("DEFAULT"));
            pop->addItem(text, id);
            // The index is taken after the row is added. Row 0 and the separator come first, so
            // the second currency makes the count 4 and gets row 3.
            if (isDefault)
                defaultRow = pop->count() - 1;
            if (!selectID.isEmpty() && id == selectID)
                chosen = pop->count() - 1;
        }
        if (selectID == QLatin1String("trans"))
            chosen = 0;
        // The id asked for may have left the list, for instance when its currency was removed;
        // chosen is then still -1 and the default takes over.
        pop->setCurrentIndex(chosen >= 0 ? chosen : defaultRow >= 0 ? defaultRow : 0);
    }
    onCurrencyChanged();
    isLoadingCurrencies = false;
}

void ReportWindow::followCurrencies()
{
    if (currencyPopup()->count() == 0 || !Db::isOpen())
        return; // not loaded yet: the list is filled when the window is
    // loadCurrencies suppresses its own redraw, which is why applyOptions has to follow.
    CurrencyListFollow::reload(currencyPopup(), [this](const QString& chosen) { loadCurrencies(chosen); });
    // Drawn again in every case: a rate or the default may have changed the figures.
    applyOptions(true);
}

void ReportWindow::onFontSizeChanged()
{
    const int row = fontSizePopup()->currentIndex();
    // The rows run from "+3" down to "-3", so row 0 gives 3, row 3 ("Default") gives 0 and row 6
    // gives -3.
    if (row >= 0 && row <= 6)
        reportView()->fontAdjustment = 3 - row;
    applyOptions(true);
}

// The row's data is either "trans" or a currency id. With no row selected the canvas keeps its
// former currency.
void ReportWindow::onCurrencyChanged()
{
    const int row = currencyPopup()->currentIndex();
    if (row >= 0)
        reportView()->displayedCurrency = currencyPopup()->itemData(row).toString();
    if (!isLoadingCurrencies)
        applyOptions(true);
}

// The canvas itself is handed over because the list of excluded accounts is kept there and not in
// this window.
void ReportWindow::onExcludeClicked()
{
    auto* w = new ExcludedAccountsWindow(this);
    w->show();
    w->loadAccounts(reportView());
}

// The options needn't be gathered again: applyOptions stored them on the canvas before it started
// the timer.
void ReportWindow::onFirstDrawTimeout() { reportView()->redraw(); }

// Lets the window go at once when nothing prints. Otherwise the user chooses between cancelling,
// which stops the print and closes, and finishing, where the close is ignored now and repeated
// when the print ends.
void ReportWindow::closeEvent(QCloseEvent* event)
{
    ReportView* canvas = reportView();
    if (!canvas || !canvas->isPrinting()) {
        LocalizedWindow::closeEvent(event);
        return;
    }
    // A further attempt to close during the wait must neither ask again nor connect a second time.
    if (m_closeWhenPrinted) {
        event->ignore();
        return; // asked already: the window goes when the print has ended
    }
    const QString finish = Localization::localText(QStringLiteral("Finish Printing"));
    const QString cancel = Localization::localText(QStringLiteral("Cancel Printing"));
    const QString answer = Prompter::instance().askButtons(Prompter::Kind::Warn, 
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
    // close() comes back through closeEvent with m_closeWhenPrinted still set. The canvas must
    // therefore report isPrinting() as false before it emits printFinished, or this close would be
    // ignored as well.
    connect(canvas, &ReportView::printFinished, this, [this] { close(); }, Qt::SingleShotConnection);
}

// The return value says nothing about the print, which runs on a worker; its outcome arrives later
// through the canvas's printFinished.
bool ReportWindow::printReport()
{
    reportView()->printReport();
    return false;
}

// Returns true for a command handled here, whatever its letter case, and false for one this window
// doesn't know.
bool ReportWindow::handleMenuCommand(const QString& itemName)
{
    if (itemName.compare(QLatin1String("FilePrint"), Qt::CaseInsensitive) == 0) {
        printReport();
        return true;
    }
    return false;
}

void ReportWindow::enableMenuItems() { MenuCommands::enable(QStringLiteral("FilePrint")); }

void ReportWindow::resizeEvent(QResizeEvent* event)
{
    LocalizedWindow::resizeEvent(event);
    // A resize can arrive during construction, when the layout and the canvas may not exist yet.
    if (!m_built)
        return;
    // The canvas takes its new size first, then the report is drawn again for it.
    m_layout->apply();
    // The picture is drawn as wide as the canvas, so a new width needs a new drawing. redraw stops
    // one still under way, which keeps drawings from piling up while the user drags the window's
    // edge.
    reportView()->redraw();
}
