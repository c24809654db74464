/*
 * Runs the paste import from raw text to a finished write plan. A change of the text or the count
 * starts a timer, and loadPayouts() then parses the text into m_payouts and fills the list, where
 * row r shows m_payouts[r]; removing rows has to keep the two in step. Continue leads from page 0
 * to page 2, and there checks the accounts and the year before importRows() builds the plan, asks
 * about doubtful rows and hands it to the base class. imported() then finishes up and closes the
 * window.
 */
#include "import/BraintreeImportWindow.h"

#include "app/App.h"
#include "app/MenuBar.h"
#include "controls/SelectAllTextArea.h"
#include "controls/AlternatingListBox.h"
#include "import/PastedImportWindows.h"
#include "model/ValueText.h"
#include "model/Localization.h"
#include "platform/AnchorLayout.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

using Localization::localText;
using PastedImport::CellRead;

namespace {
// A QPointer turns null when the window is destroyed, so instance() then builds a new one.
QPointer<BraintreeImportWindow> g_instance;
} // namespace

// Read at each change, so a new value applies from the next edit on.
int BraintreeImportWindow::RebuildDelayMs = 80;

BraintreeImportWindow* BraintreeImportWindow::instance()
{
    if (!g_instance)
        g_instance = new BraintreeImportWindow();
    return g_instance;
}

BraintreeImportWindow* BraintreeImportWindow::existing() { return g_instance; }

// The parent argument is ignored; the base class gets only the name, title and sizes.
BraintreeImportWindow::BraintreeImportWindow(QWidget*)
    : PastedImportWindow(QStringLiteral("BraintreeImportWindow"), QStringLiteral("Braintree Import"), QSize(944, 616),
                         QSize(64, 64))
{
    QFont f = m_content->font();
    f.setPointSize(12);
    m_content->setFont(f);
    m_rebuild = new QTimer(this);
    // Starting a running timer begins its wait again, so a burst of typing ends in one rebuild.
    m_rebuild->setSingleShot(true);
    connect(m_rebuild, &QTimer::timeout, this, [this] { loadPayouts(); });
    createControls();
    // Has to follow createControls(), which makes the year field.
    resetYear();
}

// Cleared here rather than left to QPointer, so that existing() already gives null while the base
// classes are being destroyed.
BraintreeImportWindow::~BraintreeImportWindow()
{
    if (g_instance == this)
        g_instance = nullptr;
}

// Builds the controls page by page: paste field, list and count on page[0], account choices and
// year on page[2]. The tab order comes last because it needs the finished controls.
void BraintreeImportWindow::createControls()
{
    QWidget* c = m_content;
    auto sized = [](QWidget* w, int points) {
        QFont f = w->font();
        f.setPointSize(points);
        w->setFont(f);
    };

    m_continue = new QPushButton(QStringLiteral("Continue"), c);
    m_continue->setDefault(true);
    place(m_continue, "continueButton", 844, 576, 80, 20, "RB");
    connect(m_continue, &QPushButton::clicked, this, [this] { onContinueClicked(); });
    createPages(944, 575);
    QWidget* const* page = m_page;

    m_paste = new SelectAllTextArea(page[0]);
    place(m_paste, "pasteField", 20, 52, 832, 223, "LTRB");
    refuseLargePastes(m_paste);
    connect(m_paste, &QPlainTextEdit::textChanged, this, [this] { onPasteChanged(); });

    createAccountChoices(page[2], ChoiceLayout{241, 384, 579, {187, 218, 250}, {188, 218, 250}, {191, 221, 253},
                                                {"Bank Account:", "Income Account:", "Fees Account:"}, 10});
    m_year = new QLineEdit(page[2]);
    place(m_year, "yearField", 384, 101, 80, 22, "LT");
    auto* yearLabel = new QLabel(QStringLiteral("Year:"), page[2]);
    place(yearLabel, "Label1", 272, 102, 100, 20, "LT");

    auto* label2 = new QLabel(QStringLiteral("Copy and paste in the lines from the downloaded merchant statement PDF."),
                              page[0]);
    place(label2, "Label2", 20, 12, 904, 21, "LTR");
    m_list = new AlternatingListBox(page[0]);
    m_list->SetHeadings({QStringLiteral("Date"), QStringLiteral("Gross"), QStringLiteral("Fees"), QStringLiteral("Net")});
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    place(m_list, "payoutList", 20, 287, 904, 258, "LRB");
    m_list->keyDown = [this](const QString& key) { return onPayoutListKey(key); };

    auto* arrows = new QWidget(page[0]);
    // Neither the arrows nor their holder take the focus, so a click on them leaves it where the
    // user was typing.
    arrows->setFocusPolicy(Qt::NoFocus);
    place(arrows, "UpDownArrows1", 907, 52, 13, 23, "TR");
    m_up = new QToolButton(arrows);
    m_up->setObjectName(QStringLiteral("countUpButton"));
    m_up->setArrowType(Qt::UpArrow);
    m_up->setFocusPolicy(Qt::NoFocus);
    m_up->setGeometry(0, 0, 13, 11);
    m_up->setAutoRepeat(true);
    connect(m_up, &QToolButton::clicked, this, [this] { onCountUp(); });
    m_down = new QToolButton(arrows);
    m_down->setObjectName(QStringLiteral("countDownButton"));
    m_down->setArrowType(Qt::DownArrow);
    m_down->setFocusPolicy(Qt::NoFocus);
    // The two buttons share a holder 23 high: the upper one covers 0 to 10, the lower one 12 to
    // 22, with one pixel between them.
    m_down->setGeometry(0, 12, 13, 11);
    m_down->setAutoRepeat(true);
    connect(m_down, &QToolButton::clicked, this, [this] { onCountDown(); });

    // The starting text is set before textChanged is connected, so it triggers no rebuild.
    m_count = new QLineEdit(QString::number(BraintreeImport::DefaultCount), page[0]);
    sized(m_count, 11);
    place(m_count, "countField", 873, 52, 26, 22, "TR");
    connect(m_count, &QLineEdit::textChanged, this, [this] { onCountChanged(); });
    m_remove = new QPushButton(QStringLiteral("Remove Row"), page[0]);
    // In a dialog, a focused auto-default button would take Enter away from Continue, the default
    // button.
    m_remove->setAutoDefault(false);
    sized(m_remove, 11);
    place(m_remove, "removeButton", 20, 547, 94, 20, "LB");
    connect(m_remove, &QPushButton::clicked, this, [this] { onRemoveClicked(); });

    createProgress(20, 578);

    // The keyboard order of each page, then the step button.
    QWidget::setTabOrder(m_paste, m_list);
    // Each call puts its second widget right after its first, so the chain has to be built from
    // front to back.
    QWidget::setTabOrder(m_list, m_count);
    QWidget::setTabOrder(m_count, m_remove);
    QWidget::setTabOrder(m_remove, m_combos[0]);
    QWidget::setTabOrder(m_combos[0], m_combos[1]);
    QWidget::setTabOrder(m_combos[1], m_combos[2]);
    QWidget::setTabOrder(m_combos[2], m_year);
    QWidget::setTabOrder(m_year, m_continue);
    m_pages->setCurrentIndex(0);
    m_paste->setFocus();
}

// Only a starting value: for a December statement imported in January the user has to type the
// previous year.
void BraintreeImportWindow::resetYear() { m_year->setText(QString::number(Clock::instance().today().year())); }

// ---- the list ------------------------------------------------------------------------------

void BraintreeImportWindow::onPasteChanged() { m_rebuild->start(RebuildDelayMs); }

// Parses the whole text afresh, so rows taken out with Remove Row come back at the next change of
// the text or the count.
void BraintreeImportWindow::loadPayouts()
{
    // Drops a pending rebuild; without this a direct call would be followed by a second, needless
    // one.
    m_rebuild->stop();
    int count = 0;
    const bool countOk = BraintreeImport::readCount(m_count->text(), count);
    // An unusable count tints the field and leaves the list empty, instead of showing payouts for
    // an older count.
    m_count->setStyleSheet(countOk ? QString() : QStringLiteral("QLineEdit { background: #ffd6d6; }"));
    const QString text = m_paste->toPlainText();
    m_payouts.clear();
    if (countOk && !PastedImport::tooLarge(text))
        m_payouts = BraintreeImport::payouts(text, count);
    m_list->setUpdatesEnabled(false);
    m_list->removeAllRows();
    QList<QTreeWidgetItem*> items;
    items.reserve(m_payouts.size());
    for (const BraintreeImport::Payout& p : m_payouts) {
        // Gross and fees are shown as computed sums, but net as its cleaned text, so an unreadable
        // net line stays visible.
        auto* item = new LocalizedListRow(
            {p.date, ValueText::formatAmount(p.gross), ValueText::formatAmount(p.fees), p.net});
        // A payout whose lines do not read, or whose net is not gross less fees, is shown red:
        // a missing or extra statement line shifts the records after it.
        if (!p.badAmounts.isEmpty() || p.netDiffers())
            for (int col = 0; col < 4; ++col)
                item->setForeground(col, QColor(190, 0, 0));
        items.append(item);
    }
    m_list->addTopLevelItems(items);
    m_list->setUpdatesEnabled(true);
}

// Backspace (character 8) and Delete (127) remove the selected rows. The result is false for every
// key, also after a removal.
bool BraintreeImportWindow::onPayoutListKey(const QString& key)
{
    if (key == QString(QChar(8)) || key == QString(QChar(127)))
        onRemoveClicked();
    return false;
}

void BraintreeImportWindow::onRemoveClicked()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    const QSet<QTreeWidgetItem*> gone(selected.cbegin(), selected.cend());
    QVector<BraintreeImport::Payout> kept;
    // The payouts to keep are collected before removeRows(), while row numbers still match
    // m_payouts. With four rows and row 1 selected, payouts 0, 2 and 3 stay.
    for (int r = 0; r < m_list->topLevelItemCount(); ++r)
        if (!gone.contains(m_list->topLevelItem(r)))
            kept.append(m_payouts.value(r));
    PastedImportWindows::removeRows(m_list, gone);
    m_payouts = kept;
}

// The list follows through the field's textChanged signal. At a limit, say 99 stepped up, the text
// stays the same and no rebuild starts.
void BraintreeImportWindow::stepCount(int step)
{
    m_count->setText(QString::number(BraintreeImport::steppedCount(m_count->text(), step)));
}

void BraintreeImportWindow::onCountUp() { stepCount(1); }

void BraintreeImportWindow::onCountDown() { stepCount(-1); }

// ---- steps ---------------------------------------------------------------------------------

void BraintreeImportWindow::onContinueClicked()
{
    App().addToMethodTrail(QStringLiteral("2710501"));
    // A further click while an import runs must not start a second one.
    if (isImporting())
        return;
    if (m_pages->currentIndex() == 0) {
        // A click within the delay after a paste would otherwise go on with the payouts of the
        // older text.
        if (m_rebuild->isActive())
            loadPayouts();
        m_pages->setCurrentIndex(2);
        loadAccounts();
        m_combos[0]->setFocus();
        return;
    }
    if (m_pages->currentIndex() != 2)
        return;
    if (!updateStatusMarks(true))
        return;
    int year = 0;
    // Checked here, where the user can be told and put back in the field; importRows() returns
    // silently on a bad year.
    if (!BraintreeImport::readYear(m_year->text(), year)) {
        prompter().showMessageBox(localText(QStringLiteral("Please enter the year of the payouts as four digits, for "
                                                        "example 2014.")),
                          QString(), this);
        m_year->setFocus();
        m_year->selectAll();
        return;
    }
    importRows();
}

// Goes through all the payouts before asking anything, so each question lists its rows together.
// Nothing is handed on for writing until both questions are passed, and declining either one
// leaves the window as it was.
void BraintreeImportWindow::importRows()
{
    App().addToMethodTrail(QStringLiteral("2710601"));
    int year = 0;
    // Read again because this method is public and can be called without onContinueClicked().
    if (!BraintreeImport::readYear(m_year->text(), year))
        return;
    const QDate today = Clock::instance().today();
    PastedImport::Plan plan;
    plan.withFees = true;
    plan.withPayees = true;
    plan.payments.reserve(m_payouts.size());
    QStringList bad, differs;
    for (int r = 0; r < m_payouts.size(); ++r) {
        const BraintreeImport::Payout& p = m_payouts[r];
        // Numbers the row by its place in the list, not by p.line, so it matches what the user
        // sees after removals.
        const QString row = localText(QStringLiteral("Row")) + u' ' + QString::number(r + 1);
        PastedImport::Payment pay;
        // Today stands unless the date cell reads, which is what the question below tells the
        // user.
        pay.date = today;
        QDate d;
        const CellRead read = BraintreeImport::readDate(p.date, year, d);
        if (read == CellRead::Ok)
            pay.date = d;
        QStringList cells;
        if (read == CellRead::Bad)
            cells.append(localText(QStringLiteral("Date")) + QStringLiteral(" \"") + p.date + u'"');
        for (const QString& a : p.badAmounts)
            cells.append(QStringLiteral("\"") + a + u'"');
        // A row goes into one list at most: unreadable amounts count as 0 and would upset the net
        // check as well. An unreadable net line is not among badAmounts, so it is reported through
        // netDiffers().
        if (!cells.isEmpty())
            bad.append(row + QStringLiteral(": ") + cells.join(QStringLiteral(", ")));
        else if (p.netDiffers())
            differs.append(row + QStringLiteral(": ") + ValueText::formatAmount(p.gross) + QStringLiteral(" - ")
                           + ValueText::formatAmount(p.fees) + QStringLiteral(" \u2260 ") + p.net);
        pay.gross = p.gross;
        // Fees are added up as positive amounts but written as a negative line: gross 100.00 with
        // fees 3.20 gives 100.00 and -3.20.
        pay.fee = -p.fees;
        pay.payee = QStringLiteral("Braintree");
        plan.payments.append(pay);
    }
    if (!bad.isEmpty()
        && !PastedImportWindows::askImportAnyway(
            localText(QStringLiteral("Some dates or amounts cannot be read.")), bad,
            localText(QStringLiteral("Import Anyway dates such rows today and takes 0 for such amounts.")), this))
        return;
    // Reached only when the first question did not arise or was answered with Import Anyway.
    if (!differs.isEmpty()
        && !PastedImportWindows::askImportAnyway(
            localText(QStringLiteral("The net amount of some payouts is not their gross less their fees.")),
            differs,
            localText(QStringLiteral("A statement line may be missing or extra above these rows, which moves the "
                                          "lines of every later payout.")),
            this))
        return;
    // The plan is moved away here and must not be used afterwards.
    startImport(std::move(plan));
}

// Passes on the accounts, the balance year and the number written before closing, as the window is
// still the parent for finishImport().
void BraintreeImportWindow::imported(const PastedImport::WriteResult& result)
{
    PastedImportWindows::finishImport(m_accounts, PastedImport::balanceYear(result), {}, result.written, this);
    close();
}

// Adds the Continue button to what the base class switches, and enables it again once busy is
// false.
void BraintreeImportWindow::setBusy(bool busy)
{
    PastedImportWindow::setBusy(busy);
    m_continue->setEnabled(!busy);
}
