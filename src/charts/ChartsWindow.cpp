/*
 * Runs the charts window: two pop-ups choose an account or group and a display mode, and the
 * ChartView below loads and draws the result. Activating the window reads the accounts and
 * rebuilds both pop-ups, with isFillingMenus set so that their change signals start no load. User
 * changes, Refresh and a single start timer all end in chartRequest, which hands the row's tag and
 * the display index to the canvas. One instance exists at a time, created on demand and deleted
 * when closed.
 */
#include "charts/ChartsWindow.h"

#include "app/App.h"
#include "app/AppCommands.h"
#include "app/MenuBar.h"
#include "charts/ChartView.h"
#include "charts/ChartSeries.h"
#include "controls/TextFit.h"
#include "model/Localization.h"
#include "platform/AnchorLayout.h"
#include "platform/Beeper.h"
#include "platform/BusyFile.h"
#include "platform/Db.h"
#include "platform/MenuCommands.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>

using Localization::localText;

namespace {
// The window deletes itself on closing, and QPointer then turns null by itself, so the next
// instance() call builds a new window instead of returning a dangling pointer.
QPointer<ChartsWindow> g_instance;
}

// Milliseconds. The constructor copies it into the timer, so a change affects windows created
// afterwards, not one already open.
int ChartsWindow::StartDelay = 500;

ChartsWindow* ChartsWindow::instance()
{
    if (!g_instance)
        g_instance = new ChartsWindow();
    return g_instance;
}

// Null while no charts window is open; unlike instance(), it creates nothing.
ChartsWindow* ChartsWindow::existing() { return g_instance; }

ChartsWindow::ChartsWindow(QWidget* parent) : LocalizedWindow(parent, Document)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Charts"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    // The program's menu bar above the chart, so that its commands (File > Print...) are
    // there to be seen and reached with the keyboard.
    QWidget* content = MenuBar::instance().createContentArea(this, QSize(741, 450), QSize(741, 450));
    // All places below are in the coordinates of this 741 x 450 design size; the letters name the
    // edges an item keeps its distance from when the window grows.
    auto* layout = new AnchorLayout(content, QSize(741, 450));
    QFont font12 = font();
    font12.setPixelSize(12);

    // The object name matters: chartLabel() and displayLabel() find the labels by it, and
    // placeMenus() moves the Display label through that lookup.
    auto label = [&](const char* name, const QString& text, int l, int t, int w, int h) {
        auto* lb = new QLabel(text, content);
        lb->setObjectName(QString::fromLatin1(name));
        lb->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lb->setFont(font12);
        layout->place(lb, l, t, w, h, QStringLiteral("LT"));
        return lb;
    };
    auto menu = [&](const char* name, int l, int t, int w, int h) {
        auto* m = new QComboBox(content);
        m->setObjectName(QString::fromLatin1(name));
        m->setFont(font12);
        m->setFocusPolicy(Qt::StrongFocus); // a keyboard user picks the chart too
        layout->place(m, l, t, w, h, QStringLiteral("LT"));
        return m;
    };
    label("chartLabel", QStringLiteral("Chart:"), 10, 10, 74, 20);
    m_chart = menu("chartPopup", 92, 11, 234, 20);
    label("displayLabel", QStringLiteral("Display:"), 330, 10, 65, 20);
    m_display = menu("displayPopup", 407, 11, 195, 20);

    auto* refresh = new QPushButton(QStringLiteral("Refresh"), content);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setFont(font12);
    refresh->setAutoDefault(false);
    // Anchored to the right edge: it ends at 721, which leaves 20 pixels of the 741 at every
    // window width.
    layout->place(refresh, 641, 9, 80, 20, QStringLiteral("TR"));

    m_canvas = new ChartView(content);
    m_canvas->chartsWindow = this;
    layout->place(m_canvas, 0, 41, 741, 409, QStringLiteral("LTRB"));

    m_wheel = new QProgressBar(content);
    m_wheel->setObjectName(QStringLiteral("progressWheel"));
    // An empty range makes the bar a busy indicator without a percentage.
    m_wheel->setRange(0, 0);
    m_wheel->setTextVisible(false);
    m_wheel->hide();
    layout->place(m_wheel, 617, 12, 16, 16, QStringLiteral("TR"));

    m_start = new QTimer(this);
    m_start->setObjectName(QStringLiteral("startDelayTimer"));
    m_start->setSingleShot(true);
    m_start->setInterval(StartDelay);
    // The first request waits for this timer because loadMenus() asks for no chart when it
    // succeeds. If the pop-up is still empty at the timeout, chartRequest() returns without doing
    // anything.
    connect(m_start, &QTimer::timeout, this, [this] { onStartTimeout(); });
    m_start->start();

    // The signal comes only when the index changes, so choosing the current row again does
    // nothing; Refresh is the way to read the same chart anew. It also comes for changes made by
    // code, hence the isFillingMenus test in the handlers.
    connect(m_chart, &QComboBox::currentIndexChanged, this, [this] { onChartChanged(); });
    connect(m_display, &QComboBox::currentIndexChanged, this, [this] { onDisplayChanged(); });
    connect(refresh, &QPushButton::clicked, this, [this] { onRefreshClicked(); });
    // The keys start on the chart pop-up; Tab goes on to Display and Refresh.
    m_chart->setFocus(Qt::OtherFocusReason);
    setTabOrder(m_chart, m_display);
    setTabOrder(m_display, refresh);
}

QLabel* ChartsWindow::chartLabel() const { return findChild<QLabel*>(QStringLiteral("chartLabel")); }
QComboBox* ChartsWindow::chartPopup() const { return m_chart; }
QLabel* ChartsWindow::displayLabel() const { return findChild<QLabel*>(QStringLiteral("displayLabel")); }
QComboBox* ChartsWindow::displayPopup() const { return m_display; }
QPushButton* ChartsWindow::refreshButton() const { return findChild<QPushButton*>(QStringLiteral("refreshButton")); }
ChartView* ChartsWindow::chartView() const { return m_canvas; }
QTimer* ChartsWindow::startDelayTimer() const { return m_start; }
QProgressBar* ChartsWindow::progressWheel() const { return m_wheel; }

// The tag is a text key for a group or a numeric ID for a single account. `force` makes the canvas
// load again even when choice and mode are unchanged.
void ChartsWindow::chartRequest(bool force)
{
    const int row = m_chart->currentIndex();
    if (row < 0)
        return;
    const QVariant tag = m_chart->itemData(row);
    // Separator rows carry no tag and ask for nothing.
    if (!tag.isValid() || tag.toString().isEmpty())
        return;
    m_canvas->loadChart(m_display->currentIndex(), tag, force);
}

// Keeps the expense versus income chart out of the year to year modes, 0 and 2, by moving Display
// to the continuous mode that follows: 0 becomes 1, 2 becomes 3. Returns true when it moved the
// menu.
bool ChartsWindow::yearToYearCheck()
{
    const int mode = m_display->currentIndex();
    if (mode != 0 && mode != 2)
        return false;
    const int row = m_chart->currentIndex();
    if (row < 0 || m_chart->itemData(row).toString().compare(ChartSeries::ExpenseVsIncome, Qt::CaseInsensitive) != 0)
        return false;
    Beeper::beep();
    // Runs onDisplayChanged() before it returns. The nested check sees mode 1 or 3 and lets the
    // request through.
    m_display->setCurrentIndex(mode + 1);
    return true;
}

void ChartsWindow::onChartChanged()
{
    if (yearToYearCheck())
        return; // the Display menu's handler makes the request
    if (isFillingMenus)
        return;
    chartRequest(false);
}

void ChartsWindow::onDisplayChanged()
{
    // The result is not needed: after a correction the nested call has already asked for the
    // chart, and the request below repeats it with the same choice and mode, which only repaints.
    yearToYearCheck();
    if (isFillingMenus)
        return;
    chartRequest(false);
}

void ChartsWindow::onRefreshClicked() { chartRequest(true); }

void ChartsWindow::onStartTimeout() { chartRequest(false); }

bool ChartsWindow::printChart()
{
    m_canvas->printChart();
    return false;
}

bool ChartsWindow::handleMenuCommand(const QString& itemName)
{
    // True tells the caller that the command was taken here; other names are left to it.
    if (itemName.compare(QLatin1String("FilePrint"), Qt::CaseInsensitive) == 0) {
        printChart();
        return true;
    }
    return false;
}

// Enabled whether or not a chart has arrived; the canvas decides that when printing is asked for.
void ChartsWindow::enableMenuItems() { MenuCommands::enable(QStringLiteral("FilePrint")); }

bool ChartsWindow::event(QEvent* e)
{
    // Rereading at each activation brings in accounts added, renamed or removed while another
    // window was in front.
    if (e->type() == QEvent::WindowActivate)
        loadMenus();
    return LocalizedWindow::event(e);
}

void ChartsWindow::resizeEvent(QResizeEvent* e)
{
    LocalizedWindow::resizeEvent(e);
    // The loaded series stays valid at a new size, so this repaints without a load; (-1, -1) lies
    // outside the canvas.
    m_canvas->redraw(false, -1, -1);
}

// Rebuilds both pop-ups from the database and restores the previous choices. The accounts are read
// before anything is cleared, so a failed read leaves the old rows in place.
void ChartsWindow::loadMenus()
{
    isFillingMenus = true;
    // Resets the flag on every way out, including the early returns after a database error; left
    // set, it would silence both pop-ups for good.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{isFillingMenus};

    const QVariant keptTag = m_chart->currentIndex() >= 0 ? m_chart->itemData(m_chart->currentIndex()) : QVariant();
    const QString keptText = keptTag.isValid() ? keptTag.toString() : QString();
    bool keptIsID = false;
    // Only a numeric tag counts as an account ID. A text key is excluded by its type, so that it
    // is never converted to a number and matched with an account.
    const qint64 keptID = keptTag.typeId() == QMetaType::QString ? 0 : keptTag.toLongLong(&keptIsID);
    const int keptDisplay = m_display->currentIndex();
    auto readAccounts = [](const char* type) {
        std::vector<std::pair<QString, qint64>> rows;
        SQLite::Statement q(Db::conn(), "SELECT Name, ID FROM Accounts WHERE Type = ? ORDER BY Name COLLATE NOCASE");
        q.bind(1, type);
        while (q.executeStep())
            rows.emplace_back(Db::readText(q.getColumn(0)), q.getColumn(1).getInt64());
        return rows;
    };
    std::vector<std::pair<QString, qint64>> income, expense;
    try {
        income = readAccounts("3");
        expense = readAccounts("4");
    } catch (const SQLite::Exception& e) {
        if (BusyFile::isBusyCode(e.getErrorCode())) {
            // Another program holds the file: the menus stay as they are, the chart says the
            // file is busy, and both are read once it is free.
            BusyFile::readAgainWhenFree(m_canvas, "menus", [this] {
                // The retry has to ask for the chart itself, since the start timer may have fired
                // long before on empty menus.
                loadMenus();
                chartRequest(false);
            });
            return;
        }
        App().showDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
        return;
    }
    BusyFile::forget(m_canvas, "menus");
    m_chart->clear();
    m_display->clear();

    // `chooseWhenNoTag` marks the default for the first fill, when no earlier choice exists:
    // "allincome".
    auto addGroup = [&](const char* caption, const QString& key, bool chooseWhenNoTag) {
        m_chart->addItem(localText(QString::fromLatin1(caption)), key);
        if (keptText.compare(key, Qt::CaseInsensitive) == 0 || (chooseWhenNoTag && keptText.isEmpty()))
            m_chart->setCurrentIndex(m_chart->count() - 1);
    };
    auto addAccounts = [&](const std::vector<std::pair<QString, qint64>>& rows) {
        for (const auto& [name, id] : rows) {
            m_chart->addItem(name, QVariant(id));
            // Matched by ID, so a renamed account stays chosen. If the kept account is gone, no
            // row matches and the first row of the menu is the choice.
            if (keptIsID && keptID == id)
                m_chart->setCurrentIndex(m_chart->count() - 1);
        }
    };
    {
        addGroup("Taxable Expenses vs. Taxable Income", ChartSeries::ExpenseVsIncome, false);
        m_chart->insertSeparator(m_chart->count());
        addGroup("All Income Accounts", QStringLiteral("allincome"), true);
        addGroup("All Taxable Income Accounts", QStringLiteral("taxincome"), false);
        addGroup("All Non-Taxable Income Accounts", QStringLiteral("nontaxincome"), false);
        m_chart->insertSeparator(m_chart->count());
        addAccounts(income);
        m_chart->insertSeparator(m_chart->count());
        addGroup("All Expense Accounts", QStringLiteral("allexpense"), false);
        addGroup("All Taxable Expense Accounts", QStringLiteral("taxexpense"), false);
        addGroup("All Non-Taxable Expense Accounts", QStringLiteral("nontaxexpense"), false);
        m_chart->insertSeparator(m_chart->count());
        addAccounts(expense);
    }
    if (m_chart->currentIndex() < 0 && m_chart->count() > 0)
        m_chart->setCurrentIndex(0);
    // The row index is the mode passed to loadChart(), so the order is fixed: yearToYearCheck()
    // relies on the year to year rows being 0 and 2, each followed by its continuous row.
    for (const char* caption : {"By Month: Year to Year", "By Month: Continuous", "By Quarter: Year to Year",
                                "By Quarter: Continuous", "By Fiscal Year", "By Calendar Year"})
        m_display->addItem(localText(QString::fromLatin1(caption)));
    m_display->setCurrentIndex(keptDisplay >= 0 && keptDisplay < m_display->count() ? keptDisplay : 0);
    // Comes after the filling because it measures the row texts.
    placeMenus();
    TextFit::fitComboBox(m_chart);
    TextFit::fitComboBox(m_display);
}

// Shares the space left of the progress wheel between the two pop-ups, according to their longest
// rows.
void ChartsWindow::placeMenus()
{
    AnchorLayout* layout = AnchorLayout::of(m_chart);
    if (!layout)
        return;
    // The width a pop-up needs to show its longest row whole: the text and what the frame and
    // the arrow take beside it.
    auto needed = [](QComboBox* combo) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        const QRect room = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        // The difference between the whole box and its edit field is what frame and arrow take; 6
        // more pixels give the text some air.
        const int chrome = std::max(0, combo->width() - room.width()) + 6;
        const QFontMetrics metrics(combo->font());
        int widest = 0;
        for (int i = 0; i < combo->count(); ++i)
            widest = std::max(widest, metrics.horizontalAdvance(combo->itemText(i)));
        return widest + chrome;
    };
    // Design places: the Chart pop-up from 92, the Display label 4 pixels after it, the
    // Display pop-up 12 after the label, all left of the progress wheel at 617.
    const int chartWidth = std::max(234, needed(m_chart));
    const int displayWidth = std::clamp(needed(m_display), 120, 195);
    // The second value is the furthest right the label may start with Display still ending 10
    // pixels before the wheel. With Display at 195 that is 335: a chart row needing 234 puts the
    // label at 330, one needing 300 is held at 335 and the Chart pop-up gets 239.
    const int labelLeft = std::min(92 + chartWidth + 4, 617 - 10 - displayWidth - 12 - 65);
    layout->place(m_chart, 92, 11, labelLeft - 4 - 92, 20, QStringLiteral("LT"));
    layout->place(displayLabel(), labelLeft, 10, 65, 20, QStringLiteral("LT"));
    layout->place(m_display, labelLeft + 65 + 12, 11, displayWidth, 20, QStringLiteral("LT"));
}

void registerChartWindows()
{
    // Only stores the function; the window is built when the command first runs. With a window
    // already open, the same call brings it to the front.
    AppCommands::hooks().showCharts = [] {
        ChartsWindow* w = ChartsWindow::instance();
        w->show();
        w->raise();
        w->activateWindow();
    };
}
