/*
 * Runs a three-page wizard that imports accounts, transactions or people from a delimited text
 * file: the first page takes the file and the kind, the second splits the text into columns, the
 * third gives the columns their labels. Each change of a split option goes through startSplit,
 * whose worker posts a step back; its finish function runs in the window and hands the new table
 * to showSplit. The table in m_values serves both previews and the import, and m_headings holds
 * the labels beside it by column index. m_busy shuts the whole wizard during an import or a
 * message, while m_splitting only holds back Next. setBusy turns both into enabled controls, so it
 * is called after m_splitting changes.
 */
#include "import/DelimitedImportWindow.h"

#include "accounts/SelectAccountDialog.h"
#include "app/App.h"
#include "app/AppCommands.h"
#include "app/MenuBar.h"
#include "company/CompanySettingsWindows.h"
#include "controls/CurrencyListFollow.h"
#include "controls/LocalizedCheckBox.h"
#include "controls/LocalizedGroupBox.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/LocalizedPushButton.h"
#include "controls/LocalizedStaticText.h"
#include "controls/SelectAllEditField.h"
#include "import/DelimitedPreview.h"
#include "import/ImportFileWindows.h"
#include "model/ValueText.h"
#include "model/Localization.h"
#include "platform/AnchorLayout.h"
#include "platform/Prompter.h"
#include "platform/WindowStacking.h"

#include <algorithm>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>

using Localization::localText;
using namespace DelimitedImport;

// The pointer clears itself when the closed window is deleted, so the next call of instance()
// builds a new window instead of returning a dead one.
QPointer<DelimitedImportWindow> DelimitedImportWindow::s_instance;

// A worker's progress reaches the status line; it stops when its run was replaced.
DelimitedText::Progress DelimitedImportWindow::progressOf(JobRun<Step>& run)
{
    DelimitedText::Progress progress;
    // The run is captured by reference, so the returned object may be used only while that run is
    // alive. The empty third member marks the step as plain progress, which onResult shows as a
    // row count.
    progress.report = [&run](qint64 j, qint64 last) { run.post(Step{j, last, {}}); };
    progress.cancelled = [&run] { return run.cancelled(); };
    return progress;
}

namespace {
// One space stands for a column without a label. Checks for a label either compare with this value
// or trim the heading first, so a stored heading should not be an empty string in its place.
const QString Blank = QStringLiteral(" ");
// The page switches elsewhere compare with the literal indexes 0, 1 and 2, so a change of this
// number has to be carried into them too.
constexpr int PageCount = 3;
} // namespace

DelimitedImportWindow* DelimitedImportWindow::instance()
{
    if (!s_instance)
        s_instance = new DelimitedImportWindow;
    return s_instance;
}

// Gives null when no window is open; unlike instance() it never creates one.
DelimitedImportWindow* DelimitedImportWindow::existing() { return s_instance; }

DelimitedImportWindow::DelimitedImportWindow(QWidget* parent) : LocalizedWindow(parent, Document)
{
    setObjectName(QStringLiteral("DelimitedImportWindow"));
    // Closing deletes the window, so its labels, file text and options last only as long as it is
    // open.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Import Delimited Data"));
    // a document window without a close box, with minimise and maximise buttons
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
    setModal(false);
    setSizeGripEnabled(false);
    setAcceptDrops(true);
    // Starts as an empty table and not as a null pointer. startSplit and showSplit keep to this,
    // so readers of m_values always have a table to ask.
    m_values = std::make_shared<DelimitedTable>();
    m_content = MenuBar::instance().createContentArea(this, QSize(605, 442), QSize(605, 442));
    m_layout = new AnchorLayout(m_content, QSize(605, 442));
    buildControls();

    // Asks the user for an account and returns the picker's answer. The two modes that belong to
    // this wizard are turned into prompt mode 0 with a text of their own; other modes go to the
    // dialog as they are.
    pickSideAccount = [this](qint64 mode, const AccountForRow& row) -> qint64 {
        SelectAccountDialog picker(this);
        picker.promptMode = mode;
        if (mode == PickFileAccount || mode == PickOtherAccount) {
            picker.promptMode = 0; // a prompt of this wizard's own
            picker.promptLabel()->setText(
                localText(mode == PickFileAccount
                              ? QStringLiteral("Please select the Account this file belongs to (its amounts go into and out of it).")
                              : QStringLiteral("Please select the other Account of every row of this import.")));
        }
        if (mode == PickOtherAccount)
            picker.passedOverAccountID = m_fileAccount; // Return never books the file's account to itself
        return picker.showModal(QString(), row);
    };

    m_splitJob.reportErrors = true;
    // Two kinds of step arrive here. One with a finish function carries the result of the split
    // and is run at once; one without is progress, so row 20 of 90 is shown as the two counts with
    // a slash between them.
    m_splitJob.onResult = [this](Step& s) {
        if (s.finish)
            s.finish();
        else
            statusLabel->setText(ValueText::formatCount(s.row) + QLatin1Char('/') + ValueText::formatCount(s.lastRow));
    };
    // A split that ends well clears m_splitting in its finish function. Other outcomes never get
    // that far, so the flag is cleared here; otherwise Next would stay disabled.
    m_splitJob.onFinished = [this](BackgroundJobOutcome o, const QString&) {
        if (o != BackgroundJobOutcome::Done) {
            m_splitting = false;
            statusLabel->clear();
            setBusy(m_busy);
        }
    };
    m_importJob.onResult = [this](Step& s) {
        if (s.finish) {
            // Questions and messages wait until the hand-over has returned.
            QTimer::singleShot(0, this, s.finish);
        } else {
            statusLabel->setText(ValueText::formatCount(s.row) + QLatin1Char('/') + ValueText::formatCount(s.lastRow));
        }
    };
    // After Done this callback leaves the window busy, since the finish function above may still
    // be waiting for its timer and has yet to ask its questions.
    m_importJob.onFinished = [this](BackgroundJobOutcome o, const QString&) {
        if (o != BackgroundJobOutcome::Done) // failed or interrupted: nothing was written
            setBusy(false);
    };
}

DelimitedImportWindow::~DelimitedImportWindow()
{
    // The list reads the headings while the window closes; they go before the list does.
    labelPreview->tableModel()->setHeadings(nullptr);
    // The split worker carries a pointer to this window in the step it posts, so both jobs are
    // stopped and waited for before any member is destroyed.
    m_splitJob.cancelAndWait();
    m_importJob.cancelAndWait();
}

// Creates the controls of the pages and of the foot with their starting values, then chains the
// focus order and binds the handlers. A new control needs its starting value set before the
// handlers are bound, or building the window could start a split.
void DelimitedImportWindow::buildControls()
{
    // Takes left, top, width and height in the designed 605 by 442 space; the letters name the
    // edges the control stays locked to when the window grows.
    auto place = [this](QWidget* w, const char* name, int l, int t, int wd, int h, const char* locks) {
        w->setObjectName(QString::fromLatin1(name));
        m_layout->place(w, l, t, wd, h, QString::fromLatin1(locks));
    };
    // The designed 12-point texts take the application font, which is chosen so that texts
    // fit their designed sizes; the 10-point ones are smaller in the same proportion.
    QFont ten = m_content->font();
    // Scales by proportion instead of setting 10 points outright: an application font of 12 points
    // gives 10, one of 9 points gives 7.5.
    ten.setPointSizeF(ten.pointSizeF() * 10.0 / 12.0);

    nextButton = new LocalizedPushButton(QStringLiteral("Next"), m_content);
    place(nextButton, "nextButton", 516, 402, 69, 20, "RB");
    nextButton->setEnabled(false);
    nextButton->setAutoDefault(false);
    // Return presses Next wherever the focus is among the buttons: the others have autoDefault
    // switched off, because a button with it takes over the default as soon as it gets the focus.
    nextButton->setDefault(true);
    backButton = new LocalizedPushButton(QStringLiteral("Back"), m_content);
    place(backButton, "backButton", 435, 402, 69, 20, "RB");
    backButton->setEnabled(false);
    backButton->setAutoDefault(false);

    pages = new QStackedWidget(m_content);
    place(pages, "pages", 20, 14, 565, 376, "LTRB");
    QWidget* pageWidgets[PageCount];
    for (QWidget*& p : pageWidgets) {
        p = new QWidget;
        pages->addWidget(p);
    }
    // Controls on a page are placed in window coordinates, like the others.

    // ---- page 1 -----------------------------------------------------------------------------
    dropHintLabel = new LocalizedStaticText(QStringLiteral("Push the button below or drop a file onto this window."),
                                          pageWidgets[0]);
    dropHintLabel->setAlignment(Qt::AlignCenter);
    place(dropHintLabel, "dropHintLabel", 40, 68, 525, 20, "LT");
    chooseFileButton = new LocalizedPushButton(QStringLiteral("Choose File"), pageWidgets[0]);
    chooseFileButton->setAutoDefault(false);
    place(chooseFileButton, "chooseFileButton", 235, 100, 135, 20, "LT");
    fileNameLabel = new LocalizedStaticText(QStringLiteral("No file selected."), pageWidgets[0]);
    fileNameLabel->setAlignment(Qt::AlignCenter);
    fileNameLabel->setFont(ten);
    place(fileNameLabel, "fileNameLabel", 40, 132, 525, 20, "LT");
    importAsLabel = new LocalizedStaticText(QStringLiteral("Import as:"), pageWidgets[0]);
    importAsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(importAsLabel, "importAsLabel", 153, 238, 96, 20, "LT");
    kindPopup = new LocalizedPopupMenu(pageWidgets[0]);
    for (const char* row : {"Accounts", "Transactions"})
        kindPopup->addRow(QString::fromLatin1(row));
    // The divider takes up row 2, so the people rows are 3 to 6. startImport relies on this when
    // it refuses row 2 and subtracts 3 for the people kinds.
    kindPopup->insertSeparator(2); // the divider "-"
    for (const char* row : {"People - Vendors", "People - Employees", "People - Customers", "People - Other"})
        kindPopup->addRow(QString::fromLatin1(row));
    kindPopup->setListIndex(0);
    place(kindPopup, "kindPopup", 253, 238, 167, 20, "LT");
    currencyPopup = new LocalizedPopupMenu(pageWidgets[0]);
    currencyPopup->hide();
    place(currencyPopup, "currencyPopup", 253, 270, 167, 20, "LT");
    currencyLabel = new LocalizedStaticText(QStringLiteral("Currency:"), pageWidgets[0]);
    currencyLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    currencyLabel->hide();
    place(currencyLabel, "currencyLabel", 153, 270, 96, 20, "LT");
    exchangeRateField = new QLineEdit(pageWidgets[0]);
    exchangeRateField->setFont(font());
    exchangeRateField->hide();
    place(exchangeRateField, "exchangeRateField", 391, 315, 80, 22, "LT");

    // ---- page 2 -----------------------------------------------------------------------------
    delimiterGroup = new LocalizedGroupBox(QStringLiteral("Delimiters"), pageWidgets[1]);
    place(delimiterGroup, "delimiterGroup", 33, 28, 285, 96, "LT");
    // The index is the box's slot in delimiterCheckBoxes and its place in the flags given to the
    // splitter: 0 tab, 1 semicolon, 2 comma, 3 space, 4 other. The rows are listed in another
    // order, so each box is stored by its index and not by its position in this table.
    const struct {
        int index;
        const char* text;
        int l, t, w;
    } boxes[] = {{0, "Tab", 49, 58, 80}, {3, "Space", 49, 90, 80}, {4, "Other", 133, 90, 56},
                 {1, "Semicolon", 133, 58, 80}, {2, "Comma", 225, 58, 80}};
    for (const auto& b : boxes) {
        auto* box = new LocalizedCheckBox(QString::fromLatin1(b.text), pageWidgets[1]);
        box->setChecked(b.index == 0);
        place(box, "delimiterCheckBoxes", b.l, b.t, b.w, 20, "LT");
        // The five boxes share one object name, so this property is what tells them apart.
        box->setProperty("index", b.index);
        delimiterCheckBoxes[size_t(b.index)] = box;
    }
    otherDelimiterField = new SelectAllEditField(pageWidgets[1]);
    otherDelimiterField->setMaxLength(1);
    place(otherDelimiterField, "otherDelimiterField", 192, 89, 28, 22, "LT");
    collapseCheckBox = new QCheckBox(QStringLiteral("Treat consecutive delimiters as one"), pageWidgets[1]);
    place(collapseCheckBox, "collapseCheckBox", 338, 102, 232, 20, "LT");
    qualifierLabel = new QLabel(QStringLiteral("Text qualifier:"), pageWidgets[1]);
    qualifierLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(qualifierLabel, "qualifierLabel", 321, 78, 102, 20, "LT");
    qualifierPopup = new QComboBox(pageWidgets[1]);
    // The order of the rows counts: the index is handed on as the qualifier mode, 0 for the double
    // quote, 1 for the single quote and 2 for none. startSplit goes by the text instead and
    // compares it with the word None, so these rows are not translated.
    qualifierPopup->addItems({QStringLiteral("\""), QStringLiteral("'"), QStringLiteral("None")});
    qualifierPopup->setCurrentIndex(0);
    place(qualifierPopup, "qualifierPopup", 427, 78, 80, 20, "LT");
    splitPreview = new DelimitedPreview(pageWidgets[1]);
    splitPreview->setFont(ten);
    splitPreview->horizontalHeader()->hide();
    splitPreview->setAlternateColumnColors(true); // the preview's Open
    place(splitPreview, "splitPreview", 33, 134, 539, 236, "LTRB");
    startRowLabel = new LocalizedStaticText(QStringLiteral("Start import at row:"), pageWidgets[1]);
    startRowLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(startRowLabel, "startRowLabel", 323, 44, 129, 20, "LT");
    startRowField = new SelectAllEditField(pageWidgets[1]);
    startRowField->setText(QStringLiteral("1"));
    place(startRowField, "startRowField", 458, 43, 40, 22, "LT");

    // ---- page 3 -----------------------------------------------------------------------------
    labelPreview = new DelimitedPreview(pageWidgets[2]);
    labelPreview->setFont(ten);
    // The model gets a pointer to the window's own list and no copy. Changes to m_headings
    // therefore have to be followed by headingsChanged(), and the pointer is taken back in the
    // destructor.
    labelPreview->tableModel()->setHeadings(&m_headings);
    labelPreview->highlightsColumns = true; // the labelled preview's Open
    labelPreview->setAlternateColumnColors(true);
    labelPreview->tableModel()->setHighlightedColumn(0, true);
    place(labelPreview, "labelPreview", 33, 80, 539, 290, "LTRB");
    columnTypePopup = new QComboBox(pageWidgets[2]);
    place(columnTypePopup, "columnTypePopup", 127, 48, 212, 20, "LT");
    columnTypeLabel = new QLabel(QStringLiteral("Column Type:"), pageWidgets[2]);
    columnTypeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(columnTypeLabel, "columnTypeLabel", 25, 48, 99, 20, "LT");
    columnPromptLabel = new LocalizedStaticText(QStringLiteral("Please select the label for each column you wish to import."),
                                          pageWidgets[2]);
    columnPromptLabel->setAlignment(Qt::AlignCenter);
    place(columnPromptLabel, "columnPromptLabel", 33, 18, 539, 20, "LTR");
    invertAmountsCheckBox = new LocalizedCheckBox(QStringLiteral("Invert Amounts"), pageWidgets[2]);
    invertAmountsCheckBox->setFont(ten);
    place(invertAmountsCheckBox, "invertAmountsCheckBox", 398, 49, 146, 20, "LT");

    // ---- outside the pages --------------------------------------------------------------------
    cancelButton = new LocalizedPushButton(QStringLiteral("Cancel"), m_content);
    cancelButton->setAutoDefault(false);
    place(cancelButton, "cancelButton", 20, 402, 69, 20, "LB");
    statusLabel = new QLabel(m_content);
    statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    place(statusLabel, "statusLabel", 111, 402, 263, 20, "LRB");

    // Focus order: each page's controls as they read, row by row (the delimiter boxes too),
    // then Cancel, Back and Next as they stand along the foot of the window.
    exchangeRateField->setFocusPolicy(Qt::NoFocus); // never shown
    labelPreview->setSelectionMode(QAbstractItemView::NoSelection); // a column is chosen, never a row
    QWidget* order[] = {chooseFileButton,       kindPopup,              currencyPopup,          delimiterCheckBoxes[0],
                        delimiterCheckBoxes[1], delimiterCheckBoxes[2], delimiterCheckBoxes[3], delimiterCheckBoxes[4],
                        otherDelimiterField,    startRowField,          qualifierPopup,         collapseCheckBox,
                        splitPreview,           columnTypePopup,        invertAmountsCheckBox,  labelPreview,
                        cancelButton,           backButton,             nextButton};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    // Handlers are bound after the settings, so building the window runs none of them.
    connect(nextButton, &QPushButton::clicked, this, [this] { onNextClicked(); });
    connect(backButton, &QPushButton::clicked, this, [this] { onBackClicked(); });
    connect(chooseFileButton, &QPushButton::clicked, this, [this] { onChooseFileClicked(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { onCancelClicked(); });
    kindPopup->Change = [this] { onKindChanged(); };
    for (LocalizedCheckBox* box : delimiterCheckBoxes)
        connect(box, &QCheckBox::toggled, this, [this] { updateSplitPreview(); });
    // Typing an Other delimiter ticks its box; the key goes on into the field.
    otherDelimiterField->keyDown = [this](const QString&) {
        delimiterCheckBoxes[4]->setChecked(true);
        return false;
    };
    connect(otherDelimiterField, &QLineEdit::textChanged, this, [this] { updateSplitPreview(); });
    connect(collapseCheckBox, &QCheckBox::toggled, this, [this] { updateSplitPreview(); });
    connect(qualifierPopup, &QComboBox::currentIndexChanged, this, [this] { updateSplitPreview(); });
    connect(startRowField, &QLineEdit::textChanged, this, [this] { updateSplitPreview(); });
    labelPreview->columnSelected = [this](qint64 c) { onColumnSelected(c); };
    labelPreview->columnMenuRequested = [this](qint64 c) { showColumnTypeMenu(c); };
    connect(columnTypePopup, &QComboBox::currentIndexChanged, this, [this] { onColumnTypeChanged(); });
    // Bound to clicked and not to toggled, so the explanation appears when the user ticks the box
    // and not when onKindChanged clears it.
    connect(invertAmountsCheckBox, &QCheckBox::clicked, this, [this] { onInvertAmountsClicked(); });
    // Change also fires while the code fills the list. Only a change outside the filling counts as
    // the user's own pick; the controls are brought up to date in both cases.
    currencyPopup->Change = [this] {
        if (!m_fillingCurrencies)
            m_currencyPicked = true;
        onCurrencyChanged();
    };
    CurrencyListFollow::listen(this, [this] { followCurrencies(); });
}

// ---- window ---------------------------------------------------------------------------------

QString DelimitedImportWindow::stepTitle() const
{
    // The page index counts from zero, so the first page reads "Step 1 of 3".
    return QStringLiteral("Import Delimited Data - Step ") + QString::number(pages->currentIndex() + 1)
           + QStringLiteral(" of ") + QString::number(PageCount);
}

void DelimitedImportWindow::Open()
{
    // The size of the first page is settled before the window is centred, so that it is centred at
    // its final size.
    setPageLimits();
    centerOnScreen();
    loadCurrencies(QString());
    onKindChanged(); // the kind's controls for the row the window starts on
}

void DelimitedImportWindow::changeEvent(QEvent* event)
{
    LocalizedWindow::changeEvent(event);
    // The constructor sets a title without a step number; the first activation puts the step in,
    // and onPageChanged keeps it right from then on.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        setWindowTitle(stepTitle());
}

void DelimitedImportWindow::resizeEvent(QResizeEvent* event)
{
    LocalizedWindow::resizeEvent(event);
    splitPreview->applyColumnWidths(150);
    // The label list is fitted only while its page is shown. On the other pages its table may have
    // been taken away, and updateLabelPreview fits it when the page opens.
    if (pages->currentIndex() == 2)
        labelPreview->applyColumnWidths(0);
}

// Holds the first page at its designed size and lets the later ones grow up to 1000 by 800. Going
// back to the first page also shrinks a window that was enlarged in between, as a lower maximum
// comes with an explicit resize.
void DelimitedImportWindow::setPageLimits()
{
    if (pages->currentIndex() == 0) {
        m_content->setMaximumSize(605, 442);
        m_content->resize(605, 442);
        adjustSize();
    } else {
        m_content->setMaximumSize(1000, 800);
    }
}

void DelimitedImportWindow::closeEvent(QCloseEvent* event)
{
    // Only m_busy keeps the window open. A running split does not, because the destructor cancels
    // it and waits for it.
    if (m_busy) {
        event->ignore(); // an import is being written: it finishes first
        return;
    }
    LocalizedWindow::closeEvent(event);
}

void DelimitedImportWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void DelimitedImportWindow::dropEvent(QDropEvent* event)
{
    App().addToMethodTrail(QStringLiteral("0001423"));
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only the first of several dropped items is looked at; if it is not a local file, the drop is
    // left unaccepted and the earlier choice stands.
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    takeFile(urls.first().toLocalFile());
    event->acceptProposedAction();
}

// Notes the chosen path and shows its name; nothing is read until the second page opens. An empty
// path or one that does not exist leaves the earlier file in place.
void DelimitedImportWindow::takeFile(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    filePath = path;
    fileNameLabel->setText(QFileInfo(path).fileName());
    // The busy state is passed in unchanged: the call is made for its side effect of working out
    // anew whether Next may be pressed, now that there is a path.
    setBusy(m_busy);
    // The file is what the page asks for: Return goes on from here.
    if (nextButton->isEnabled() && pages->currentIndex() == 0)
        nextButton->setFocus(Qt::OtherFocusReason);
}

bool DelimitedImportWindow::isBusy() const { return m_busy || m_splitting; }

// Stores the busy state and derives the enabled state of the buttons and pages from it together
// with m_splitting, filePath and the page shown. Calling it with the present value is a plain
// refresh, and the focus is noted only on the change from free to busy.
void DelimitedImportWindow::setBusy(bool busy)
{
    // Disabling the control that has the focus takes the focus away: it is noted first.
    if (busy && !m_busy)
        m_focusBeforeBusy = focusWidget();
    const bool freed = !busy && m_busy;
    m_busy = busy;
    const int page = pages->currentIndex();
    // Next waits for a split as well as for an import, since the next page works on the table the
    // split delivers. Back depends on the import alone, so the user can leave a long split.
    nextButton->setEnabled(!busy && !m_splitting && !filePath.isEmpty());
    backButton->setEnabled(!busy && page > 0);
    chooseFileButton->setEnabled(!busy);
    cancelButton->setEnabled(!busy);
    pages->setEnabled(!busy);
    // The focus goes back only when nothing else has taken it meanwhile and the noted control can
    // still receive it.
    if (freed && !focusWidget() && m_focusBeforeBusy && m_focusBeforeBusy->isEnabled() && m_focusBeforeBusy->isVisible())
        m_focusBeforeBusy->setFocus(Qt::OtherFocusReason);
}

void DelimitedImportWindow::onNextClicked()
{
    App().addToMethodTrail(QStringLiteral("0001419"));
    if (isBusy() || !nextButton->isEnabled())
        return;
    // The caption tells which action the button stands for. It is set to Import on reaching the
    // last page and back to Next in onBackClicked, each time through localText, so the comparison
    // holds in the user's language.
    if (nextButton->text() == localText(QStringLiteral("Import"))) {
        startImport(kindPopup->listIndex());
        return;
    }
    // The index moves first, because onPageChanged reads it to set the title and the size limits
    // and to load the page.
    pages->setCurrentIndex(pages->currentIndex() + 1);
    onPageChanged();
    if (pages->currentIndex() == PageCount - 1)
        nextButton->setText(localText(QStringLiteral("Import")));
    backButton->setEnabled(true);
}

// Gathers the table with its labels, the start line and the invert choice into one value, so the
// import does not have to ask the controls again later.
DelimitedImportWindow::ImportRead DelimitedImportWindow::importRead() const
{
    return ImportRead{labelled(), startLine(), invertAmountsCheckBox->isChecked()};
}

// Checks the kind, shuts the wizard, takes one reading of its state and passes that to the
// importer for the kind.
void DelimitedImportWindow::startImport(int kindRow)
{
    // Lets through 0, 1 and everything from 3 up. What is refused is the divider at row 2 and a
    // negative row, which means no selection.
    if (kindRow != 0 && kindRow != 1 && kindRow <= 2)
        return; // no kind chosen
    // The wizard takes no input until the import has ended or stopped, and the import works
    // from what the wizard showed when Import was pressed: what its questions show is what is
    // stored.
    BusyScope busy(this);
    const ImportRead read = importRead();
    if (refuseImportStart(kindRow, read.labelled))
        return;
    if (kindRow == 0) {
        // A true result means the import goes on after this method has returned, so the scope
        // hands the busy state on instead of ending it here.
        if (importAccounts(read))
            busy.handOn();
    } else if (kindRow == 1) {
        if (importTransactions(read))
            busy.handOn();
    } else {
        // Turns the menu row into a count from zero: Vendors at row 3 becomes 0, Other at row 6
        // becomes 3. The busy state is not handed on, so it ends with this method.
        importPeople(read, kindRow - 3);
    }
}

// Returns true when the import must not start, after telling the user why. Content is checked
// before labels, so someone with an empty file is not asked to label columns first.
bool DelimitedImportWindow::refuseImportStart(int kindRow, const Labelled& l)
{
    if (firstRowWithContent(l) < 0) {
        const QString name = QLatin1Char('"') + QFileInfo(filePath).fileName() + QLatin1Char('"');
        // Nothing but blanks and line breaks (read as bytes: the file may be large).
        const bool blank = std::all_of(m_fileText.cbegin(), m_fileText.cend(), [](char c) {
            return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
        });
        // all_of is true for an empty range, so a file of zero bytes counts as blank too. The
        // other branch is for a file that has text, but none in the rows from the start row on.
        if (blank) {
            prompter().showMessageBox(localText(QStringLiteral("The file")) + QLatin1Char(' ') + name + QLatin1Char(' ')
                                          + localText(QStringLiteral("is empty.")),
                                      localText(QStringLiteral("There is nothing in it to import. Please choose another file.")),
                                      this);
        } else {
            prompter().showMessageBox(
                localText(QStringLiteral("The file")) + QLatin1Char(' ') + name + QLatin1Char(' ')
                    + localText(QStringLiteral("has no rows to import.")),
                localText(QStringLiteral("Its rows from the start row on are empty. To import earlier rows, go back and "
                                         "change \"Start import at row\".")),
                this);
        }
        return true;
    }
    // One label of whatever kind is enough here. A false result therefore does not tell the caller
    // that the columns named in the messages below are present.
    const bool anyLabel = std::any_of(l.headings.cbegin(), l.headings.cend(),
                                      [](const QString& h) { return !h.trimmed().isEmpty(); });
    if (anyLabel)
        return false;
    const char* message = kindRow == 0   ? "Please label at least the Name column."
                          : kindRow == 1 ? "Please label at least the Date and Amount columns."
                                         : "Please label at least one name column: Full Name, First Name, Last Name "
                                           "or Company.";
    prompter().showMessageBox(localText(QString::fromLatin1(message)),
                              localText(QStringLiteral("Choose a column in the list, then what it holds in the Column "
                                                       "Type menu.")),
                              this);
    return true;
}

void DelimitedImportWindow::onBackClicked()
{
    App().addToMethodTrail(QStringLiteral("0001420"));
    // Tests m_busy and not isBusy(), so going back is possible while the file is still being
    // split.
    if (m_busy)
        return;
    pages->setCurrentIndex(std::max(0, pages->currentIndex() - 1));
    onPageChanged();
    if (pages->currentIndex() == 0)
        backButton->setEnabled(false);
    nextButton->setText(localText(QStringLiteral("Next")));
}

// Brings the title, the size limits and the contents in line with the page now shown. Callers have
// to set the new index first.
void DelimitedImportWindow::onPageChanged()
{
    App().addToMethodTrail(QStringLiteral("0001415"));
    setWindowTitle(stepTitle());
    setPageLimits();
    // Only the page shown holds the table in its list: a list keeps a few bytes for every row
    // it shows, which counts on a file of millions of rows.
    switch (pages->currentIndex()) {
    case 1:
        labelPreview->setTable(nullptr, 2);
        // Coming to this page from either side reads the file from disk again. The labels in
        // m_headings are left alone, so they are still there when the user returns to the third
        // page.
        loadFile();
        break;
    case 2:
        splitPreview->setTable(nullptr, 2);
        // Next does nothing while a split runs, so m_values is no longer about to be replaced when
        // this page opens.
        updateLabelPreview();
        loadColumnTypes();
        break;
    default: break;
    }
}

void DelimitedImportWindow::onChooseFileClicked()
{
    App().addToMethodTrail(QStringLiteral("0001421"));
    const QString path = prompter().openFileName(localText(QStringLiteral("Choose File")), App().chooserFolder(), QString(),
                                                 this);
    // Leaving the file dialog without a choice gives an empty path, and the file chosen before
    // stays.
    if (path.isEmpty())
        return;
    takeFile(path);
}

void DelimitedImportWindow::onKindChanged()
{
    const bool transactions = kindPopup->listIndex() == 1;
    invertAmountsCheckBox->setVisible(transactions);
    // importRead passes on the state of this box whatever the kind, so a tick must not survive out
    // of sight when the user changes from transactions to another kind.
    if (!transactions)
        invertAmountsCheckBox->setChecked(false);
    currencyLabel->setVisible(transactions);
    currencyPopup->setVisible(transactions);
}

void DelimitedImportWindow::onCancelClicked()
{
    if (m_busy)
        return;
    // The question is asked only when there is something to lose: headings that hold just a space
    // are trimmed to nothing and do not count.
    const bool labelled = std::any_of(m_headings.cbegin(), m_headings.cend(),
                                      [](const QString& h) { return !h.trimmed().isEmpty(); });
    if (labelled) {
        const QString close = localText(QStringLiteral("Close"));
        const QString pressed = prompter().askButtons(
            Prompter::Kind::Warn, localText(QStringLiteral("Close the import without importing?")),
            localText(QStringLiteral("The labels you gave the columns are lost.")),
            {localText(QStringLiteral("Cancel")), close}, 0, Prompter::Icon::Caution, this);
        // Only the Close button closes the window; every other answer keeps it open.
        if (pressed != close)
            return;
    }
    this->close();
}

bool DelimitedImportWindow::keyDown(const QString& key)
{
    // Character 27 is Escape. Other keys return false, which leaves them to be handled elsewhere.
    if (key != QString(QChar(27)))
        return false;
    onCancelClicked(); // Escape is Cancel
    return true;
}

// ---- splitting ------------------------------------------------------------------------------

void DelimitedImportWindow::loadFile()
{
    App().addToMethodTrail(QStringLiteral("0001430"));
    if (filePath.isEmpty())
        return;
    startSplit(true);
}

// Splits the bytes already held in m_fileText with the options as they stand now, without going to
// the disk unless a read is still under way.
void DelimitedImportWindow::updateSplitPreview()
{
    App().addToMethodTrail(QStringLiteral("0001435"));
    startSplit(false);
}

// Collects the options from the controls and starts a worker that reads the file if asked, guesses
// the layout on a first read, and splits the text. The result comes back as a finish function that
// updates the window. With readFile false, the text in m_fileText is split again.
void DelimitedImportWindow::startSplit(bool readFile)
{
    std::array<bool, 5> flags{};
    for (size_t i = 0; i < flags.size(); ++i)
        flags[i] = delimiterCheckBoxes[i]->isChecked();
    // An empty qualifier tells the splitter that no character encloses texts.
    const QString qualifier = qualifierPopup->currentText() == QLatin1String("None") ? QString() : qualifierPopup->currentText();
    const QString other = otherDelimiterField->text();
    const bool collapse = collapseCheckBox->isChecked();
    qint64 start = startLine();
    // Options changed while the file is still being read: that split reads it too, and the
    // user's options stand.
    const bool optionsChanged = !readFile;
    // Say the user ticks Comma while a large file is being read: readFile comes in false, but
    // m_fileText is still empty, so the pending flag turns this call into a read as well. The flag
    // stays set until a finish function has stored the text.
    readFile = readFile || m_readPending;
    m_readPending = readFile;
    const QString path = readFile ? filePath : QString();
    if (readFile) {
        // The file is read again: what was read of it goes first, so a large file is never
        // held twice.
        splitPreview->setTable(nullptr, 2);
        labelPreview->setTable(nullptr, 2);
        m_values = std::make_shared<DelimitedTable>();
        m_fileText = QByteArray();
    }
    // Qt shares the bytes until one side changes them, so this copy is cheap and the worker keeps
    // its text even if m_fileText is replaced. It is taken after the clearing above, so during a
    // read it does not hold on to the old file.
    const QByteArray text = m_fileText;
    // Counts the layout as settled for this file. Otherwise the repeated read would guess again
    // and overwrite the option the user has just changed.
    if (optionsChanged && readFile)
        m_layoutGuessedFor = path;
    // A file read for the first time opens with the delimiter and start row its lines call for.
    const bool guess = readFile && path != m_layoutGuessedFor;

    // Set before the job starts and followed by setBusy, so Next is already disabled when the
    // first result can arrive. The options stay open, and changing one starts another split.
    m_splitting = true;
    setBusy(m_busy);
    // Everything the worker needs from the controls was copied above, since widgets may be touched
    // only on the GUI thread. The lambda is mutable because a guessed layout overwrites its own
    // copies of flags and start.
    m_splitJob.start([this, flags, qualifier, other, collapse, start, path, text, readFile, guess](JobRun<Step>& run) mutable {
        QByteArray body = text;
        QString readError;
        bool read = true;
        if (readFile)
            read = DelimitedText::readFile(path, body, readError, [&run] { return run.cancelled(); });
        if (run.cancelled())
            return; // the window closes or reads again: nothing of this reading is shown
        DelimitedText::Layout layout;
        if (guess && read) {
            layout = DelimitedText::guessLayout(body, qualifier);
            // A guess of 2 gives false, false, true, false, false, which is comma alone. A
            // negative guess means no delimiter was recognised, and the boxes as ticked are used.
            if (layout.delimiter >= 0)
                flags = {layout.delimiter == 0, layout.delimiter == 1, layout.delimiter == 2, false, false};
            // The start counts lines from zero, while the field counts from one: with a header
            // line it is 1 here, and showGuessedLayout writes 2 into the field.
            start = layout.hasHeader ? 1 : 0;
        }
        const DelimitedText::Progress progress = progressOf(run);
        QString splitError;
        auto table = std::make_shared<const DelimitedTable>(
            ValueText::splitDelimited(body, flags, other, collapse, qualifier, start, progress, &splitError));
        if (run.cancelled())
            return;
        // The lines before the start row, split alike, for the preview to show them greyed.
        auto skipped = std::make_shared<const DelimitedTable>(
            splitError.isEmpty() ? ValueText::splitSkippedLines(body, flags, other, collapse, qualifier, start)
                                 : DelimitedTable());
        // Checked once more after the second split, so a run that was replaced meanwhile does not
        // post an outdated table.
        if (run.cancelled())
            return;
        // The numbers in this step go unused, because onResult looks at the finish function first.
        // The tables are captured as shared pointers, so handing them over copies no rows.
        run.post(Step{-1, 0, [this, readFile, read, path, body, readError, splitError, table, skipped, guess, layout, start] {
                          if (readFile) {
                              // Cleared together with storing the text: from here on a change of
                              // options can split m_fileText without reading the file again.
                              m_readPending = false;
                              m_fileText = body;
                          }
                          if (guess && read)
                              showGuessedLayout(layout);
                          // Has to come before setBusy, which would otherwise leave Next disabled.
                          // The messages follow last, when the previews and the buttons already
                          // show the new state.
                          m_splitting = false;
                          showSplit(table, skipped, start);
                          setBusy(m_busy);
                          if (!read) {
                              // shown from the worker's result: the wizard takes no input
                              // while it is open, as while the import's questions are
                              BusyScope busy(this);
                              prompter().showMessageBox(localText(QStringLiteral("The file could not be read:")) + QLatin1Char(' ')
                                                    + QFileInfo(path).fileName(),
                                                localText(readError), this);
                          } else if (!splitError.isEmpty()) {
                              BusyScope busy(this);
                              // The path is empty when only the options changed, so the name is
                              // then taken from filePath.
                              prompter().showMessageBox(localText(QStringLiteral("The file could not be split:")) + QLatin1Char(' ')
                                                    + QFileInfo(path.isEmpty() ? filePath : path).fileName(),
                                                localText(splitError), this);
                          }
                      }});
    });
}

// Puts the guessed delimiter and start row into the controls, to match the table that was split
// with them. When no delimiter was recognised the boxes keep their ticks, but the start row is
// still set.
void DelimitedImportWindow::showGuessedLayout(const DelimitedText::Layout& layout)
{
    // Notes that this file has had its guess, so coming back to the page later does not undo
    // changes the user has made since.
    m_layoutGuessedFor = filePath;
    if (layout.delimiter >= 0) {
        for (size_t i = 0; i < delimiterCheckBoxes.size(); ++i) {
            // Without the blocker each change would reach updateSplitPreview and start a new
            // split, although the one being shown was already made with these settings. The same
            // holds for the start row field below.
            const QSignalBlocker quiet(delimiterCheckBoxes[i]);
            delimiterCheckBoxes[i]->setChecked(int(i) == layout.delimiter);
        }
    }
    const QSignalBlocker quiet(startRowField);
    startRowField->setText(QString::number(layout.hasHeader ? 2 : 1));
}

qint64 DelimitedImportWindow::startLine() const { return DelimitedText::startLineFromText(startRowField->text()); }

// Takes over the result of a split: it replaces m_values, gives the table and the skipped lines to
// the split preview and tells both previews which line the table begins at.
void DelimitedImportWindow::showSplit(std::shared_ptr<const DelimitedTable> table,
                                      std::shared_ptr<const DelimitedTable> skipped, qint64 firstLine)
{
    // A null table is replaced by an empty one, which keeps m_values from ever being null.
    m_values = table ? std::move(table) : std::make_shared<DelimitedTable>();
    splitPreview->setTable(m_values, 2, std::move(skipped));
    splitPreview->tableModel()->setFirstLine(firstLine);
    labelPreview->tableModel()->setFirstLine(firstLine);
    splitPreview->applyColumnWidths(150);
    statusLabel->clear();
    // If the third page is already open when the result arrives, its list has to be given the new
    // table here; otherwise onPageChanged does it on entering the page.
    if (pages->currentIndex() == 2)
        updateLabelPreview();
}

// ---- labels ---------------------------------------------------------------------------------

void DelimitedImportWindow::updateLabelPreview()
{
    App().addToMethodTrail(QStringLiteral("0001436"));
    // The table is set again only if the list shows another one or another qualifier mode, so
    // returning to an unchanged table saves that work.
    if (!labelPreview->tableModel()->shows(m_values, qualifierPopup->currentIndex()))
        labelPreview->setTable(m_values, qualifierPopup->currentIndex());
    labelPreview->tableModel()->setHighlightedColumn(int(labelPreview->highlightedColumn), true);
    labelPreview->applyColumnWidths(0);
    statusLabel->clear();
}

void DelimitedImportWindow::loadColumnTypes()
{
    App().addToMethodTrail(QStringLiteral("0001429"));
    // Filling the menu fires currentIndexChanged; adding the first entry alone makes None current.
    // Without this flag onColumnTypeChanged would take that for the user's choice and wipe the
    // label of the highlighted column.
    isLoadingColumnTypes = true;
    columnTypePopup->clear();
    const int row = kindPopup->listIndex();
    if (row == 0)
        importKind = QStringLiteral("account");
    else if (row == 1)
        importKind = QStringLiteral("transaction");
    else if (row >= 3)
        importKind = QStringLiteral("person");
    columnTypePopup->addItem(QStringLiteral("None"));
    // None is entry 0 and the divider entry 1, so label number p of the list stands at p + 2.
    // onColumnSelected counts on this offset.
    columnTypePopup->insertSeparator(1);
    const QString labels = ValueText::importLabels(importKind);
    // Splitting an empty string still gives one empty part, so without this test a kind with no
    // labels would get a blank entry.
    if (!labels.isEmpty())
        for (const QString& label : labels.split(QLatin1Char(',')))
            columnTypePopup->addItem(localText(label));
    columnTypePopup->setCurrentIndex(-1);
    isLoadingColumnTypes = false;
    // Show the label of the column chosen now (a row shown is not applied).
    onColumnSelected(labelPreview->highlightedColumn);
}

void DelimitedImportWindow::onColumnSelected(qint64 column)
{
    App().addToMethodTrail(QStringLiteral("0001414"));
    isLoadingColumnTypes = true;
    // A column beyond the end of m_headings has not been labelled yet and counts as blank; the
    // list grows only when a label is set.
    const QString heading = column >= 0 && column < m_headings.size() ? m_headings[int(column)] : Blank;
    if (heading.compare(QLatin1String("None"), Qt::CaseInsensitive) == 0 || heading == Blank) {
        columnTypePopup->setCurrentIndex(0);
    } else {
        const QStringList labels = ValueText::importLabels(importKind).split(QLatin1Char(','));
        for (int p = 0; p < labels.size(); ++p) {
            if (heading.compare(localText(labels[p]), Qt::CaseInsensitive) == 0) {
                // Skips None and the divider: the third label has p = 2 and stands at entry 4. The
                // flag set above keeps this change from being stored as a new label.
                columnTypePopup->setCurrentIndex(p + 2);
                break;
            }
        }
    }
    isLoadingColumnTypes = false;
}

void DelimitedImportWindow::onColumnTypeChanged()
{
    App().addToMethodTrail(QStringLiteral("0001418"));
    // Changes made by the code itself are passed over, and so is index -1, which means that no
    // entry is chosen.
    if (isLoadingColumnTypes || columnTypePopup->currentIndex() < 0)
        return;
    const qint64 column = labelPreview->highlightedColumn;
    if (column >= 0 && column < labelPreview->listColumnCount())
        setColumnHeading(column, columnTypePopup->currentText());
}

// Gives one column a label, or clears it when the label is None. A label belongs to one column at
// most, because the import could not tell which of two columns to use.
void DelimitedImportWindow::setColumnHeading(qint64 column, const QString& label)
{
    App().addToMethodTrail(QStringLiteral("0001434"));
    const int columns = labelPreview->listColumnCount();
    if (columns == 0 || column < 0)
        return;
    // Fills the list with blanks until the column has an entry: with five columns and no labels
    // yet, labelling column 3 first makes five blanks. The list is never shortened here.
    while (m_headings.size() < std::max<qsizetype>(columns, column + 1))
        m_headings.append(Blank);
    if (label.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) {
        m_headings[int(column)] = Blank;
    } else {
        // If the first column is Date and the fourth is now made Date, the first goes back to
        // blank. The search comes before the new label is stored, or it would erase that one as
        // well.
        for (QString& h : m_headings)
            if (h.compare(label, Qt::CaseInsensitive) == 0)
                h = Blank;
        m_headings[int(column)] = label;
    }
    // The model reads m_headings through a pointer and cannot notice the change by itself.
    labelPreview->tableModel()->headingsChanged();
}

void DelimitedImportWindow::showColumnTypeMenu(qint64 column)
{
    if (column < 0 || column >= labelPreview->listColumnCount() || columnTypePopup->count() == 0)
        return;
    // The menu's choice goes through onColumnTypeChanged, which labels the highlighted column, so
    // the clicked column has to be the highlighted one first.
    if (column != labelPreview->highlightedColumn)
        labelPreview->selectColumn(int(column));
    QStringList items;
    // QComboBox marks its separators with this role. Each becomes a "-" entry and is not left out,
    // so the positions in the menu and in the popup agree and the chosen number can be used
    // directly.
    for (int i = 0; i < columnTypePopup->count(); ++i)
        items << (columnTypePopup->itemData(i, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator")
                      ? QStringLiteral("-")
                      : columnTypePopup->itemText(i));
    QHeaderView* header = labelPreview->horizontalHeader();
    // A column scrolled partly out at the left has a negative position; the menu then opens at the
    // left edge of the header.
    const QPoint under(std::max(0, header->sectionViewportPosition(int(column))), header->height());
    const int chosen = prompter().popupMenu(items, header->mapToGlobal(under), columnTypePopup->currentIndex());
    // A negative number means the menu was left without a choice. Setting the index fires
    // currentIndexChanged, and that is what stores the label; picking the entry already current
    // changes nothing.
    if (chosen >= 0)
        columnTypePopup->setCurrentIndex(chosen);
}

void DelimitedImportWindow::onInvertAmountsClicked()
{
    if (invertAmountsCheckBox->isChecked())
        prompter().showMessageBox(localText(QStringLiteral("When importing, amounts will be multiplied by negative one.")),
                          QString(), this);
}

// Puts the table, the qualifier mode and the headings together for the import. The headings are a
// copy, so later changes on the page do not reach an import that has begun.
DelimitedImport::Labelled DelimitedImportWindow::labelled() const
{
    Labelled l;
    l.table = m_values;
    l.qualifierMode = qualifierPopup->currentIndex();
    l.headings = m_headings;
    // m_headings can be shorter than the table, or empty when nothing is labelled; filling it up
    // gives each column a heading that can be read by its index.
    while (l.headings.size() < l.columnCount())
        l.headings.append(Blank);
    return l;
}

// ---- wiring -------------------------------------------------------------------------------------

namespace DelimitedImportWindows {

// Hooks the wizard into the application's commands. Both hooks use the one window from instance(),
// so a command given while the wizard is open brings that window forward and changes its kind.
void registerDelimitedImport()
{
    AppCommandHooks& h = AppCommands::hooks();
    // The row is a position in kindPopup with the divider counted, so people start at 3.
    h.showDelimitedImport = [](int row) {
        DelimitedImportWindow* w = DelimitedImportWindow::instance();
        WindowStacking::showInFront(w);
        w->kindPopup->setListIndex(row);
    };
    h.showDelimitedImportFromSetup = [](const QString& path, int row) {
        DelimitedImportWindow* w = DelimitedImportWindow::instance();
        WindowStacking::showInFront(w);
        // The file comes from the caller and does not pass through takeFile, so the Next button
        // and the name label are set here by hand.
        w->filePath = path;
        w->kindPopup->setListIndex(row);
        w->nextButton->setEnabled(true);
        w->fileNameLabel->setText(QFileInfo(path).fileName());
        w->isFromCompanySetup = true;
    };
}

} // namespace DelimitedImportWindows
