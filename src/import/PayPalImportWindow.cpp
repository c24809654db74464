/*
 * Runs a wizard of three pages in which the controls themselves hold the data. The pasted text
 * becomes the rows of one list, the user removes rows there, and a second list then gets one row
 * per column, tagged with its type. On the last step the warnings are settled first, which sets
 * withFees and allDatesToday; the import reads those two, looks up the column of each type, turns
 * the remaining rows into payments and hands them over as a plan. When the result comes back, the
 * column types and accounts go to finishImport and the window closes.
 */
#include "import/PayPalImportWindow.h"

#include "app/App.h"
#include "app/MenuBar.h"
#include "controls/LocalizedPushButton.h"
#include "controls/LocalizedStaticText.h"
#include "controls/SelectAllTextArea.h"
#include "controls/AlternatingListBox.h"
#include "import/PastedImportWindows.h"
#include "import/PayPalImport.h"
#include "model/Globals.h"
#include "model/Localization.h"
#include "platform/AnchorLayout.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "prefs/Preferences.h"

#include <QSignalBlocker>

#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

using Localization::localText;

namespace {
// A QPointer goes null by itself when the window is destroyed, so instance() then builds a new one
// instead of returning a dangling pointer.
QPointer<PayPalImportWindow> g_instance;

const char* const kTitle = "Import PayPal\u00AE History Page";
} // namespace

PayPalImportWindow* PayPalImportWindow::instance()
{
    if (!g_instance)
        g_instance = new PayPalImportWindow();
    return g_instance;
}

PayPalImportWindow* PayPalImportWindow::existing() { return g_instance; }

PayPalImportWindow::PayPalImportWindow(QWidget*)
    : PastedImportWindow(QStringLiteral("PayPalImportWindow"), QString::fromUtf8(kTitle), QSize(737, 557),
                         QSize(650, 520))
{
    m_content->setMaximumSize(900, 750);
    // Makes the window take over the minimum and maximum size of its layout, so the limit just set
    // on the content also stops the window from growing.
    layout()->setSizeConstraint(QLayout::SetMinAndMaxSize);
    QFont f = m_content->font();
    f.setPointSize(10);
    m_content->setFont(f);
    // Has to come before updateTitle, which reads the current page from m_pages.
    createControls();
    updateTitle(); // the Open event
}

PayPalImportWindow::~PayPalImportWindow()
{
    // Cleared at once, so existing() returns null while the base classes are still being torn
    // down. The test leaves the pointer alone if it names another window.
    if (g_instance == this)
        g_instance = nullptr;
}

void PayPalImportWindow::createControls()
{
    QWidget* c = m_content;
    auto heading = [](QLabel* label) {
        QFont hf = label->font();
        hf.setPointSize(12);
        hf.setBold(true);
        label->setFont(hf);
    };

    // Next and Previous belong to the content and not to a page, so the same two buttons serve all
    // three steps; switchPage works out what they do from the current page.
    m_next = new LocalizedPushButton(QStringLiteral("Next"), c);
    place(m_next, "nextButton", 637, 517, 80, 20, "RB");
    m_next->setDefault(true);
    connect(m_next, &QPushButton::clicked, this, [this] { onNextClicked(); });
    m_previous = new LocalizedPushButton(QStringLiteral("Previous"), c);
    place(m_previous, "previousButton", 545, 517, 80, 20, "RB");
    connect(m_previous, &QPushButton::clicked, this, [this] { onPreviousClicked(); });
    createPages(737, 505);
    QWidget* const* page = m_page;

    // Step 1: the paste.
    m_paste = new SelectAllTextArea(page[0]);
    place(m_paste, "pasteField", 20, 106, 697, 394, "LTRB");
    refuseLargePastes(m_paste);
    auto* pasteTitle = new LocalizedStaticText(
        QStringLiteral("Copy and paste your PayPal history or recent activity into the box below."), page[0]);
    heading(pasteTitle);
    place(pasteTitle, "pasteTitleLabel", 20, 27, 697, 20, "LTR");
    auto* pasteHelp = new LocalizedStaticText(
        QStringLiteral("Log into your PayPal account with any browser, and select several lines of your history or "
                       "recent activity, then choose Edit Menu > Copy. Paste the text into the box below and Quillmark "
                       "will help you import the transactions without needing to download any log files from PayPal."),
        page[0]);
    pasteHelp->setWordWrap(true);
    place(pasteHelp, "pasteHelpLabel", 20, 51, 697, 38, "LTR");

    // Step 2: the rows.
    m_rows = new AlternatingListBox(page[1]);
    m_rows->setListColumnCount(1);
    m_rows->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_rows->setRootIsDecorated(false);
    m_rows->setUniformRowHeights(true);
    place(m_rows, "rowList", 20, 105, 697, 354, "LTRB");
    m_rows->keyDown = [this](const QString& key) { return onRowListKey(key); };
    m_remove = new QPushButton(QStringLiteral("Remove"), page[1]);
    // In a dialog, an auto-default button takes over the Return key while it has the focus. With
    // this off, Return stays with Next and does not remove rows.
    m_remove->setAutoDefault(false);
    place(m_remove, "removeButton", 20, 471, 80, 20, "LB");
    connect(m_remove, &QPushButton::clicked, this, [this] { onRemoveClicked(); });
    auto* rowsHelp = new QLabel(
        QStringLiteral("Look at the box below to make sure you have copied and pasted the items correctly. If you "
                       "missed, for example, the first column on the first row or the last column on the last row go "
                       "back to your browser and reselect and copy the information. You can also manually remove any "
                       "rows here by selecting the row and pressing the Delete key."),
        page[1]);
    rowsHelp->setWordWrap(true);
    place(rowsHelp, "rowsHelpLabel", 20, 51, 697, 38, "LTR");
    auto* rowsTitle = new LocalizedStaticText(QStringLiteral("Make sure all rows have the same data in the correct columns."),
                                        page[1]);
    heading(rowsTitle);
    place(rowsTitle, "rowsTitleLabel", 20, 27, 697, 20, "LTR");

    // Step 3: the column types and the accounts.
    auto* columnsHelp = new QLabel(
        QStringLiteral("Select the associated Accounts and also select the data types for each column you'd like to "
                       "import. If a column does not have an import value it will appear with a gray background. "
                       "Quillmark will remember your settings for future imports."),
        page[2]);
    columnsHelp->setWordWrap(true);
    place(columnsHelp, "columnsHelpLabel", 20, 51, 697, 38, "LTR");
    auto* columnsTitle = new LocalizedStaticText(QStringLiteral("Assign column types and Accounts."), page[2]);
    heading(columnsTitle);
    place(columnsTitle, "columnsTitleLabel", 20, 27, 697, 20, "LTR");
    m_columns = new AlternatingListBox(page[2]);
    m_columns->SetHeadings({QStringLiteral("Sample Row"), QStringLiteral("Type")});
    m_columns->setSelectionMode(QAbstractItemView::SingleSelection);
    m_columns->setRootIsDecorated(false);
    place(m_columns, "columnList", 20, 228, 333, 266, "LTB");
    connect(m_columns, &QTreeWidget::itemSelectionChanged, this, [this] { onColumnListChanged(); });
    auto* columnTypeHint = new QLabel(QStringLiteral("Make a selection from the box to the left to edit the type here."), page[2]);
    columnTypeHint->setWordWrap(true);
    place(columnTypeHint, "columnTypeHintLabel", 374, 371, 340, 31, "LTR");
    m_types = new QComboBox(page[2]);
    m_types->setEnabled(false);
    place(m_types, "columnTypePopup", 374, 345, 187, 20, "LT");
    // Fires for changes made by code as well as by the user; isLoadingColumnType tells the two
    // apart.
    connect(m_types, &QComboBox::currentIndexChanged, this, [this] { onColumnTypeChanged(); });

    createAccountChoices(page[2], ChoiceLayout{20, 163, 367, {103, 134, 166}, {104, 134, 166}, {106, 136, 168},
                                                {"PayPal Account:", "Income Account:", "PayPal Fees Account:"}, 0});

    // Shown while the rows are written.
    createProgress(20, 519);

    // The keyboard order: each page by its ranks, then Next and Previous.
    QWidget::setTabOrder(m_paste, m_rows);
    // Each call links only two widgets, so the calls have to run as a chain in which the second
    // widget of one is the first of the next.
    QWidget::setTabOrder(m_rows, m_remove);
    QWidget::setTabOrder(m_remove, m_columns);
    QWidget::setTabOrder(m_columns, m_types);
    QWidget::setTabOrder(m_types, m_combos[0]);
    QWidget::setTabOrder(m_combos[0], m_combos[1]);
    QWidget::setTabOrder(m_combos[1], m_combos[2]);
    QWidget::setTabOrder(m_combos[2], m_next);
    QWidget::setTabOrder(m_next, m_previous);
    m_pages->setCurrentIndex(0);
    m_paste->setFocus();
}

// ---- steps ---------------------------------------------------------------------------------

void PayPalImportWindow::showPage(int page)
{
    m_pages->setCurrentIndex(page);
    QWidget* first = page == 0 ? static_cast<QWidget*>(m_paste) : page == 1 ? static_cast<QWidget*>(m_rows) : m_columns;
    first->setFocus();
}

// A direction above 0 goes forward, any other goes back. Going forward rebuilds the next page:
// Next on step 1 brings back rows removed on step 2, and Next on step 2 loads the column types
// from the settings again, replacing types picked on an earlier visit to step 3. Going back
// changes no data.
void PayPalImportWindow::switchPage(int direction)
{
    App().addToMethodTrail(QStringLiteral("2710101"));
    if (isImporting())
        return;
    const int page = m_pages->currentIndex();
    if (direction > 0) {
        if (page == 0) {
            if (PastedImport::tooLarge(m_paste->toPlainText())) {
                prompter().showMessageBox(PastedImport::tooLargeMessage(), QString(), this);
            } else {
                buildRows();
                showPage(1);
            }
        } else if (page == 1) {
            const int n = m_rows->listCount();
            if (n == 0) {
                prompter().showMessageBox(localText(QStringLiteral("You have no data entered. You cannot continue!"))
                                      + QStringLiteral("\r\r")
                                      + localText(QStringLiteral("Press the Previous button to go back and paste "
                                                                      "data into the box on the previous step.")),
                                  QString(), this);
            } else {
                // With two rows or more the second one is the sample, because a selection begun in
                // the middle of a line cuts cells off the first row and shifts the rest out of
                // their columns. A single row has to serve as its own sample: n = 1 gives row 0, n
                // = 2 gives row 1.
                loadColumnsFromRow(n >= 2 ? 1 : 0);
                loadAccounts();
                showPage(2);
            }
        } else if (page == 2) {
            if (confirmWarnings()) {
                importRows();
                return; // the window closes when the rows are written
            }
        }
    } else if (page > 0) {
        showPage(page - 1);
    }
    updateTitle();
}

void PayPalImportWindow::updateTitle()
{
    // The page index counts from 0, so the first page gives "(Step 1 of 3)". showPage does not
    // renew the title; its caller has to.
    setWindowTitle(localText(QString::fromUtf8(kTitle)) + QStringLiteral(" (") + localText(QStringLiteral("Step"))
                   + u' ' + QString::number(m_pages->currentIndex() + 1) + QStringLiteral(" of 3)"));
}

void PayPalImportWindow::buildRows()
{
    const PayPalImport::PastedRows pasted = PayPalImport::splitRows(m_paste->toPlainText());
    // The box keeps the text with CR line ends; QPlainTextEdit shows a CR as a line break.
    m_paste->setPlainText(pasted.text);
    m_rows->setUpdatesEnabled(false);
    m_rows->removeAllRows();
    m_rows->setListColumnCount(pasted.columns);
    QList<QTreeWidgetItem*> items;
    items.reserve(pasted.rows.size());
    for (const QStringList& cells : pasted.rows)
        items.append(new LocalizedListRow(cells));
    // The items are made without a parent and belong to the list from here on. Adding them in one
    // call avoids a separate insertion for each row.
    m_rows->addTopLevelItems(items);
    m_rows->setUpdatesEnabled(true);
}

bool PayPalImportWindow::onRowListKey(const QString& key)
{
    // Character 8 is Backspace and 127 is Delete. The result is false for these keys too.
    if (key == QString(QChar(8)) || key == QString(QChar(127)))
        removeSelectedRows();
    return false;
}

void PayPalImportWindow::removeSelectedRows()
{
    const QList<QTreeWidgetItem*> selected = m_rows->selectedItems();
    if (!selected.isEmpty())
        PastedImportWindows::removeRows(m_rows, QSet<QTreeWidgetItem*>(selected.cbegin(), selected.cend()));
}

// ---- column types --------------------------------------------------------------------------

void PayPalImportWindow::loadColumnsFromRow(int row)
{
    // Row k of the column list stands for column k of the pasted rows, here and in columnOfType,
    // so the order of this list must not change. The stored types go by the same position: a type
    // kept for the third column is given to the third column again, whatever that column holds
    // now.
    const PastedImport::Settings stored = PastedImport::readSettings(Preferences::payPalImportSettings);
    if (row >= m_rows->listCount())
        return;
    m_columns->removeAllRows();
    for (int k = 0; k < m_rows->listColumnCount(); ++k) {
        const int r = m_columns->addRow(QStringList{m_rows->cellText(row, k), QString()});
        setColumnType(r, stored.typeOf(k));
    }
}

void PayPalImportWindow::loadColumnTypes()
{
    // The shown text is localized while the item data keeps the plain type name, which is the one
    // compared and stored. "None" has to stay at index 0, since onColumnListChanged picks it by
    // number, and the separator at index 1 has no data, by which onColumnTypeChanged knows it.
    m_types->clear();
    m_types->addItem(localText(QStringLiteral("No Type Selected")), QStringLiteral("None"));
    m_types->insertSeparator(1);
    for (const QString& t : PastedImport::columnTypes())
        m_types->addItem(localText(t), t);
}

QString PayPalImportWindow::columnType(int row) const
{
    // The tag and not the visible text holds the type, since the text is localized. A cell without
    // a tag counts as "None".
    const QString t = m_columns->cellTag(row, 1).toString();
    return t.isEmpty() ? QStringLiteral("None") : t;
}

void PayPalImportWindow::setColumnType(int row, const QString& type)
{
    m_columns->setCellTag(row, 1, type);
    paintRow(row);
}

void PayPalImportWindow::paintRow(int row)
{
    if (row < 0 || row >= m_columns->listCount())
        return;
    const QString type = columnType(row);
    QTreeWidgetItem* item = m_columns->Row(row);
    item->setText(1, localText(type));
    // Font and colour are both set each time, so a row going back to "None" loses the bold and
    // black it had.
    const bool used = type != QLatin1String("None");
    for (int c = 0; c < 2; ++c) {
        QFont f = m_columns->font();
        f.setBold(used);
        item->setFont(c, f);
        item->setForeground(c, used ? QColor(0, 0, 0) : QColor(130, 130, 130));
    }
}

void PayPalImportWindow::onColumnListChanged()
{
    // Raised before the popup is touched, because filling it and setting its index both fire
    // onColumnTypeChanged. On the first selection, say of a row typed Gross, adding the first item
    // moves the index from -1 to 0; without the flag that would set the row to "None" before its
    // type is looked up.
    isLoadingColumnType = true;
    if (m_types->count() == 0)
        loadColumnTypes();
    const int row = m_columns->listIndex();
    if (row < 0) {
        m_types->setEnabled(false);
        m_types->setCurrentIndex(0);
    } else {
        m_types->setEnabled(true);
        const int at = m_types->findData(columnType(row));
        if (at >= 0)
            m_types->setCurrentIndex(at);
    }
    isLoadingColumnType = false;
}

void PayPalImportWindow::onColumnTypeChanged()
{
    const int row = m_columns->listIndex();
    if (isLoadingColumnType || m_types->currentIndex() < 0 || row < 0)
        return;
    const QString type = m_types->currentData().toString();
    if (type.isEmpty())
        return; // the separator
    setColumnType(row, type);
    if (type == QLatin1String("None"))
        return;
    // Giving a type to one column takes it from the others, since columnOfType returns a single
    // row. With Gross on column 2, giving Gross to column 5 sets column 2 back to "None".
    for (int r = 0; r < m_columns->listCount(); ++r)
        if (r != row && columnType(r) == type)
            setColumnType(r, QStringLiteral("None"));
}

int PayPalImportWindow::columnOfType(const QString& type) const
{
    // The result is used as a column number of the pasted rows, and -1 carries on as the "no
    // column" value of PayPalImport::Columns.
    for (int r = 0; r < m_columns->listCount(); ++r)
        if (columnType(r) == type)
            return r;
    return -1;
}

// ---- accounts ------------------------------------------------------------------------------

// ---- warnings and import -------------------------------------------------------------------

bool PayPalImportWindow::askWarning(const QString& message, const QString& explanation)
{
    // The answer is the text of the pressed button, so the comparison has to localize "Continue"
    // just as the button list does. Any other answer counts as a refusal.
    const QString pressed = prompter().askButtons(Prompter::Kind::Warn, localText(message), localText(explanation),
                                                  {localText(QStringLiteral("Continue")),
                                                   localText(QStringLiteral("Cancel"))},
                                                  1, Prompter::Icon::Caution, this);
    return pressed == localText(QStringLiteral("Continue"));
}

bool PayPalImportWindow::confirmWarnings()
{
    // What cannot be skipped is checked first, so the user is not asked about fees, payees and
    // dates when the import cannot go ahead anyway. The first refusal ends the checks, and the
    // next try starts again from here.
    if (!updateStatusMarks(true))
        return false;
    // There is no way to continue past this one. With a gross column of -1, payments() would skip
    // the amount check and let each row with some text through without an amount read from it.
    if (columnOfType(QStringLiteral("Gross")) < 0) {
        prompter().showMessageBox(localText(QStringLiteral("You have no column selected for Gross amount. Please assign "
                                                        "this to a column before attempting to import.")),
                          QString(), this);
        return false;
    }
    // Set on each try and read again by importRows, which therefore relies on this method having
    // run since the last change of a type.
    withFees = columnOfType(QStringLiteral("Fee")) >= 0;
    if (!withFees
        && !askWarning(QStringLiteral("You have no column selected for Fees amount!"),
                              QStringLiteral("This means your transactions will be imported without their associated "
                                             "Fees. Would you like to continue?")))
        return false;
    if (columnOfType(QStringLiteral("Payee")) < 0
        && !askWarning(QStringLiteral("You have no column selected for Payee!"),
                              QStringLiteral("This means your transactions will be imported without their associated "
                                             "Payees. Would you like to continue?")))
        return false;
    allDatesToday = columnOfType(QStringLiteral("Date")) < 0;
    if (allDatesToday
        && !askWarning(QStringLiteral("You have no column selected for Date!"),
                              QStringLiteral("This means your transactions will be imported with today's date. Would "
                                             "you like to continue?")))
        return false;
    return true;
}

void PayPalImportWindow::importRows()
{
    App().addToMethodTrail(QStringLiteral("2710201"));
    PayPalImport::Columns columns;
    columns.gross = columnOfType(QStringLiteral("Gross"));
    columns.fee = withFees ? columnOfType(QStringLiteral("Fee")) : -1;
    columns.payee = columnOfType(QStringLiteral("Payee"));
    columns.date = allDatesToday ? -1 : columnOfType(QStringLiteral("Date"));

    QVector<QStringList> rows;
    rows.reserve(m_rows->listCount());
    // Read from the list and not from the paste, so rows removed on step 2 stay out. All rows of
    // the list are passed on, empty ones too, which keeps the row numbers in bad equal to the
    // places in the list.
    for (int r = 0; r < m_rows->listCount(); ++r) {
        QTreeWidgetItem* item = m_rows->Row(r);
        QStringList cells;
        for (int c = 0; c < m_rows->listColumnCount(); ++c)
            cells.append(item->text(c));
        rows.append(std::move(cells));
    }
    QVector<PayPalImport::BadCell> bad;
    PastedImport::Plan plan;
    // Today's date is taken once, so all rows dated today share it even if midnight passes
    // meanwhile.
    plan.payments = PayPalImport::payments(rows, columns, Clock::instance().today(), &bad);
    if (!bad.isEmpty()) {
        QStringList lines;
        for (const PayPalImport::BadCell& b : bad)
            lines.append(localText(QStringLiteral("Row")) + u' ' + QString::number(b.row) + QStringLiteral(": ")
                         + localText(b.column) + QStringLiteral(" \"") + b.text + u'"');
        // The payments are already worked out without the rows whose amounts did not read, so
        // going on needs no second pass. A refusal returns before startImport and leaves the
        // wizard on step 3.
        if (!PastedImportWindows::askImportAnyway(
                localText(QStringLiteral("Some dates or amounts cannot be read.")), lines,
                localText(QStringLiteral("Import Anyway dates such rows today and leaves out the rows whose amounts cannot "
                                          "be read.")),
                this))
            return;
    }
    plan.withFees = withFees;
    plan.withPayees = columns.payee >= 0;
    startImport(std::move(plan));
}

void PayPalImportWindow::imported(const PastedImport::WriteResult& result)
{
    QStringList types;
    // One entry per column, "None" included, so that the place in the list is the column number,
    // the same one typeOf is asked for in loadColumnsFromRow.
    for (int r = 0; r < m_columns->listCount(); ++r)
        types.append(columnType(r));
    PastedImportWindows::finishImport(m_accounts, -2, types, result.written, this);
    close();
}

void PayPalImportWindow::setBusy(bool busy)
{
    // The base class does its own part first. Both buttons are off during the writing; switchPage
    // tests isImporting as well, so a direct call changes no page either.
    PastedImportWindow::setBusy(busy);
    m_next->setEnabled(!busy);
    m_previous->setEnabled(!busy);
}
