#include "import/DelimitedImportWindow.h"

#include "accounts/SelectAccountDialog.h"
#include "app/App.h"
#include "app/AppCommands.h"
#include "app/MenuBar.h"
#include "company/CompanySettingsWindows.h"
#include "controls/LocalizedCheckBox.h"
#include "controls/LocalizedGroupBox.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/LocalizedPushButton.h"
#include "controls/LocalizedStaticText.h"
#include "controls/SelectAllEditField.h"
#include "import/DelimitedPreview.h"
#include "import/ImportFileWindows.h"
#include "import/ImportFilePost.h"
#include "mainwindow/MainWindow.h"
#include "model/Formatters.h"
#include "model/Globals.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/Localization.h"
#include "platform/AnchorLayout.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/WindowStacking.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <cmath>

using Localization::localText;
using namespace DelimitedImport;

QPointer<DelimitedImportWindow> DelimitedImportWindow::s_instance;

// A worker's progress reaches the status line; it stops when its run was replaced.
DelimitedText::Progress DelimitedImportWindow::progressOf(JobRun<Step>& run)
{
    DelimitedText::Progress progress;
    progress.report = [&run](qint64 j, qint64 last) { run.post(Step{j, last, {}}); };
    progress.cancelled = [&run] { return run.cancelled(); };
    return progress;
}

namespace {
const QString Blank = QStringLiteral(" ");
constexpr int PageCount = 3;
} // namespace

DelimitedImportWindow* DelimitedImportWindow::instance()
{
    if (!s_instance)
        s_instance = new DelimitedImportWindow;
    return s_instance;
}

DelimitedImportWindow* DelimitedImportWindow::existing() { return s_instance; }

DelimitedImportWindow::DelimitedImportWindow(QWidget* parent) : LocalizedWindow(parent, Document)
{
    setObjectName(QStringLiteral("DelimitedImportWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Import Delimited Data"));
    // a document window without a close box, with minimise and maximise buttons
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
    setModal(false);
    setSizeGripEnabled(false);
    setAcceptDrops(true);
    m_values = std::make_shared<DelimitedTable>();
    m_content = MenuBar::instance().createContentArea(this, QSize(605, 442), QSize(605, 442));
    m_layout = new AnchorLayout(m_content, QSize(605, 442));
    buildControls();

    pickSideAccount = [this](qint64 mode) -> qint64 {
        SelectAccountDialog picker(this);
        picker.promptMode = mode;
        return picker.showModal(QString());
    };

    m_splitJob.reportErrors = true;
    m_splitJob.onResult = [this](Step& s) {
        if (s.finish)
            s.finish();
        else
            StatusText->setText(QString::number(s.row) + QLatin1Char('/') + QString::number(s.lastRow));
    };
    m_splitJob.onFinished = [this](BackgroundJobOutcome o, const QString&) {
        if (o != BackgroundJobOutcome::Done) {
            m_splitting = false;
            StatusText->clear();
            setBusy(m_busy);
        }
    };
    m_importJob.onResult = [this](Step& s) {
        if (s.finish) {
            // Questions and messages wait until the hand-over has returned.
            QTimer::singleShot(0, this, s.finish);
        } else {
            StatusText->setText(QString::number(s.row) + QLatin1Char('/') + QString::number(s.lastRow));
        }
    };
    m_importJob.onFinished = [this](BackgroundJobOutcome o, const QString&) {
        if (o != BackgroundJobOutcome::Done) // failed or interrupted: nothing was written
            setBusy(false);
    };
}

DelimitedImportWindow::~DelimitedImportWindow()
{
    // The list reads the headings while the window closes; they go before the list does.
    ListBox3->tableModel()->setHeadings(nullptr);
    m_splitJob.cancelAndWait();
    m_importJob.cancelAndWait();
}

void DelimitedImportWindow::buildControls()
{
    auto place = [this](QWidget* w, const char* name, int l, int t, int wd, int h, const char* locks) {
        w->setObjectName(QString::fromLatin1(name));
        m_layout->place(w, l, t, wd, h, QString::fromLatin1(locks));
    };
    // The designed 12-point texts take the application font, which is chosen so that texts
    // fit their designed sizes; the 10-point ones are smaller in the same proportion.
    QFont ten = m_content->font();
    ten.setPointSizeF(ten.pointSizeF() * 10.0 / 12.0);

    PushButton1 = new LocalizedPushButton(QStringLiteral("Next"), m_content);
    place(PushButton1, "PushButton1", 516, 402, 69, 20, "RB");
    PushButton1->setEnabled(false);
    PushButton1->setAutoDefault(false);
    PushButton1->setDefault(true);
    PushButton2 = new LocalizedPushButton(QStringLiteral("Back"), m_content);
    place(PushButton2, "PushButton2", 435, 402, 69, 20, "RB");
    PushButton2->setEnabled(false);
    PushButton2->setAutoDefault(false);

    PagePanel1 = new QStackedWidget(m_content);
    place(PagePanel1, "PagePanel1", 20, 14, 565, 376, "LTRB");
    QWidget* pages[PageCount];
    for (QWidget*& p : pages) {
        p = new QWidget;
        PagePanel1->addWidget(p);
    }
    // Controls on a page are placed in window coordinates, like the others.

    // ---- page 1 -----------------------------------------------------------------------------
    StaticText1 = new LocalizedStaticText(QStringLiteral("Push the button below or drop a file onto this window."),
                                          pages[0]);
    StaticText1->setAlignment(Qt::AlignCenter);
    place(StaticText1, "StaticText1", 40, 68, 525, 20, "LT");
    PushButton3 = new LocalizedPushButton(QStringLiteral("Choose File"), pages[0]);
    PushButton3->setAutoDefault(false);
    place(PushButton3, "PushButton3", 235, 100, 135, 20, "LT");
    StaticText2 = new LocalizedStaticText(QStringLiteral("No file selected."), pages[0]);
    StaticText2->setAlignment(Qt::AlignCenter);
    StaticText2->setFont(ten);
    place(StaticText2, "StaticText2", 40, 132, 525, 20, "LT");
    StaticText3 = new LocalizedStaticText(QStringLiteral("Import as:"), pages[0]);
    StaticText3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(StaticText3, "StaticText3", 153, 238, 96, 20, "LT");
    PopupMenu1 = new LocalizedPopupMenu(pages[0]);
    for (const char* row : {"Accounts", "Transactions"})
        PopupMenu1->AddRow(QString::fromLatin1(row));
    PopupMenu1->insertSeparator(2); // the divider "-"
    for (const char* row : {"People - Vendors", "People - Employees", "People - Customers", "People - Other"})
        PopupMenu1->AddRow(QString::fromLatin1(row));
    PopupMenu1->SetListIndex(0);
    place(PopupMenu1, "PopupMenu1", 253, 238, 167, 20, "LT");
    PopCurrency = new LocalizedPopupMenu(pages[0]);
    PopCurrency->hide();
    place(PopCurrency, "PopCurrency", 253, 270, 167, 20, "LT");
    stcur = new LocalizedStaticText(QStringLiteral("Currency:"), pages[0]);
    stcur->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    stcur->hide();
    place(stcur, "stcur", 153, 270, 96, 20, "LT");
    EDexchangerate = new QLineEdit(pages[0]);
    EDexchangerate->setFont(font());
    EDexchangerate->hide();
    place(EDexchangerate, "EDexchangerate", 391, 315, 80, 22, "LT");

    // ---- page 2 -----------------------------------------------------------------------------
    GroupBox1 = new LocalizedGroupBox(QStringLiteral("Delimiters"), pages[1]);
    place(GroupBox1, "GroupBox1", 33, 28, 285, 96, "LT");
    const struct {
        int index;
        const char* text;
        int l, t, w;
    } boxes[] = {{0, "Tab", 49, 58, 80}, {3, "Space", 49, 90, 80}, {4, "Other", 133, 90, 56},
                 {1, "Semicolon", 133, 58, 80}, {2, "Comma", 225, 58, 80}};
    for (const auto& b : boxes) {
        auto* box = new LocalizedCheckBox(QString::fromLatin1(b.text), pages[1]);
        box->setChecked(b.index == 0);
        place(box, "delimitercheckbox", b.l, b.t, b.w, 20, "LT");
        box->setProperty("index", b.index);
        delimitercheckbox[size_t(b.index)] = box;
    }
    EditField2 = new SelectAllEditField(pages[1]);
    EditField2->setMaxLength(1);
    place(EditField2, "EditField2", 192, 89, 28, 22, "LT");
    CheckBox1 = new QCheckBox(QStringLiteral("Treat consecutive delimiters as one"), pages[1]);
    place(CheckBox1, "CheckBox1", 338, 102, 232, 20, "LT");
    StaticText6 = new QLabel(QStringLiteral("Text qualifier:"), pages[1]);
    StaticText6->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(StaticText6, "StaticText6", 321, 78, 102, 20, "LT");
    PopupMenu3 = new QComboBox(pages[1]);
    PopupMenu3->addItems({QStringLiteral("\""), QStringLiteral("'"), QStringLiteral("None")});
    PopupMenu3->setCurrentIndex(0);
    place(PopupMenu3, "PopupMenu3", 427, 78, 80, 20, "LT");
    ListBox2 = new DelimitedPreview(pages[1]);
    ListBox2->setFont(ten);
    ListBox2->horizontalHeader()->hide();
    ListBox2->setAlternateColumnColors(true); // the preview's Open
    place(ListBox2, "ListBox2", 33, 134, 539, 236, "LTRB");
    StaticText5 = new LocalizedStaticText(QStringLiteral("Start import at row:"), pages[1]);
    StaticText5->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(StaticText5, "StaticText5", 323, 44, 129, 20, "LT");
    EditField1 = new SelectAllEditField(pages[1]);
    EditField1->setText(QStringLiteral("1"));
    place(EditField1, "EditField1", 458, 43, 40, 22, "LT");

    // ---- page 3 -----------------------------------------------------------------------------
    ListBox3 = new DelimitedPreview(pages[2]);
    ListBox3->setFont(ten);
    ListBox3->tableModel()->setHeadings(&m_headings);
    ListBox3->docolumnhighlighting = true; // the labelled preview's Open
    ListBox3->setAlternateColumnColors(true);
    ListBox3->tableModel()->setHighlightedColumn(0, true);
    place(ListBox3, "ListBox3", 33, 80, 539, 290, "LTRB");
    PopupMenu4 = new QComboBox(pages[2]);
    place(PopupMenu4, "PopupMenu4", 127, 48, 212, 20, "LT");
    StaticText7 = new QLabel(QStringLiteral("Column Type:"), pages[2]);
    StaticText7->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(StaticText7, "StaticText7", 25, 48, 99, 20, "LT");
    StaticText8 = new LocalizedStaticText(QStringLiteral("Please select the label for each column you wish to import."),
                                          pages[2]);
    StaticText8->setAlignment(Qt::AlignCenter);
    place(StaticText8, "StaticText8", 33, 18, 539, 20, "LTR");
    CheckBox2 = new LocalizedCheckBox(QStringLiteral("Invert Amounts"), pages[2]);
    CheckBox2->setFont(ten);
    place(CheckBox2, "CheckBox2", 398, 49, 146, 20, "LT");

    // ---- outside the pages --------------------------------------------------------------------
    PushButton4 = new LocalizedPushButton(QStringLiteral("Cancel"), m_content);
    PushButton4->setAutoDefault(false);
    place(PushButton4, "PushButton4", 20, 402, 69, 20, "LB");
    StatusText = new QLabel(m_content);
    StatusText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    place(StatusText, "StatusText", 111, 402, 263, 20, "LRB");

    // Focus order: the window's buttons, then each page's controls in their order.
    QWidget* order[] = {PushButton1,        PushButton2,        PushButton3,        PopupMenu1,
                        PopCurrency,        delimitercheckbox[0], delimitercheckbox[3], delimitercheckbox[4],
                        delimitercheckbox[1], delimitercheckbox[2], EditField2,         CheckBox1,
                        PopupMenu3,         ListBox2,           ListBox3,           EditField1,
                        PopupMenu4,         CheckBox2,          PushButton4};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    // Handlers are bound after the settings, so building the window runs none of them.
    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Action(); });
    connect(PushButton3, &QPushButton::clicked, this, [this] { PushButton3_Action(); });
    connect(PushButton4, &QPushButton::clicked, this, [this] { PushButton4_Action(); });
    PopupMenu1->Change = [this] { PopupMenu1_Change(); };
    for (LocalizedCheckBox* box : delimitercheckbox)
        connect(box, &QCheckBox::toggled, this, [this] { updatesecondlistbox(); });
    // Typing an Other delimiter ticks its box; the key goes on into the field.
    EditField2->KeyDown = [this](const QString&) {
        delimitercheckbox[4]->setChecked(true);
        return false;
    };
    connect(EditField2, &QLineEdit::textChanged, this, [this] { updatesecondlistbox(); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { updatesecondlistbox(); });
    connect(PopupMenu3, &QComboBox::currentIndexChanged, this, [this] { updatesecondlistbox(); });
    connect(EditField1, &QLineEdit::textChanged, this, [this] { updatesecondlistbox(); });
    ListBox3->ColumnSelectionChanged = [this](qint64 c) { ListBox3_ColumnSelectionChanged(c); };
    connect(PopupMenu4, &QComboBox::currentIndexChanged, this, [this] { PopupMenu4_Change(); });
    connect(CheckBox2, &QCheckBox::clicked, this, [this] { CheckBox2_Action(); });
    PopCurrency->Change = [this] { PopCurrency_Change(); };
}

// ---- window ---------------------------------------------------------------------------------

QString DelimitedImportWindow::stepTitle() const
{
    return QStringLiteral("Import Delimited Data - Step ") + QString::number(PagePanel1->currentIndex() + 1)
           + QStringLiteral(" of ") + QString::number(PageCount);
}

void DelimitedImportWindow::Open()
{
    setPageLimits();
    centerme();
    loadcurrencies(QString());
    PopupMenu1_Change(); // the kind's controls for the row the window starts on
}

void DelimitedImportWindow::changeEvent(QEvent* event)
{
    LocalizedWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        setWindowTitle(stepTitle());
}

void DelimitedImportWindow::resizeEvent(QResizeEvent* event)
{
    LocalizedWindow::resizeEvent(event);
    ListBox2->applyColumnWidths(150);
    if (PagePanel1->currentIndex() == 2)
        ListBox3->applyColumnWidths(0);
}

void DelimitedImportWindow::setPageLimits()
{
    if (PagePanel1->currentIndex() == 0) {
        m_content->setMaximumSize(605, 442);
        m_content->resize(605, 442);
        adjustSize();
    } else {
        m_content->setMaximumSize(1000, 800);
    }
}

void DelimitedImportWindow::closeEvent(QCloseEvent* event)
{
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
    App().addcurrentmethod(QStringLiteral("0001423"));
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    takeFile(urls.first().toLocalFile());
    event->acceptProposedAction();
}

void DelimitedImportWindow::takeFile(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    filefor = path;
    StaticText2->setText(QFileInfo(path).fileName());
    setBusy(m_busy);
}

bool DelimitedImportWindow::isBusy() const { return m_busy || m_splitting; }

void DelimitedImportWindow::setBusy(bool busy)
{
    m_busy = busy;
    const int page = PagePanel1->currentIndex();
    PushButton1->setEnabled(!busy && !m_splitting && !filefor.isEmpty());
    PushButton2->setEnabled(!busy && page > 0);
    PushButton3->setEnabled(!busy);
    PushButton4->setEnabled(!busy);
    PagePanel1->setEnabled(!busy);
}

void DelimitedImportWindow::PushButton1_Action()
{
    App().addcurrentmethod(QStringLiteral("0001419"));
    if (isBusy() || !PushButton1->isEnabled())
        return;
    if (PushButton1->text() == localText(QStringLiteral("Import"))) {
        const int row = PopupMenu1->ListIndex();
        if (row == 0)
            doimportaccount();
        else if (row == 1)
            doimporttransaction();
        else if (row > 2)
            doimportpeople();
        return;
    }
    PagePanel1->setCurrentIndex(PagePanel1->currentIndex() + 1);
    PagePanel1_Change();
    if (PagePanel1->currentIndex() == PageCount - 1)
        PushButton1->setText(localText(QStringLiteral("Import")));
    PushButton2->setEnabled(true);
}

void DelimitedImportWindow::PushButton2_Action()
{
    App().addcurrentmethod(QStringLiteral("0001420"));
    if (m_busy)
        return;
    PagePanel1->setCurrentIndex(std::max(0, PagePanel1->currentIndex() - 1));
    PagePanel1_Change();
    if (PagePanel1->currentIndex() == 0)
        PushButton2->setEnabled(false);
    PushButton1->setText(localText(QStringLiteral("Next")));
}

void DelimitedImportWindow::PagePanel1_Change()
{
    App().addcurrentmethod(QStringLiteral("0001415"));
    setWindowTitle(stepTitle());
    setPageLimits();
    switch (PagePanel1->currentIndex()) {
    case 1:
        loadfileforintolistbox();
        break;
    case 2:
        updatethirdlistbox();
        loadcolumnmenu();
        break;
    default: break;
    }
}

void DelimitedImportWindow::PushButton3_Action()
{
    App().addcurrentmethod(QStringLiteral("0001421"));
    const QString path = prompter().openFileName(localText(QStringLiteral("Choose File")), QString(), QString(), this);
    if (path.isEmpty())
        return;
    takeFile(path);
}

void DelimitedImportWindow::PopupMenu1_Change()
{
    const bool transactions = PopupMenu1->ListIndex() == 1;
    CheckBox2->setVisible(transactions);
    if (!transactions)
        CheckBox2->setChecked(false);
    stcur->setVisible(transactions);
    PopCurrency->setVisible(transactions);
}

void DelimitedImportWindow::PushButton4_Action()
{
    if (!m_busy)
        close();
}

// ---- splitting ------------------------------------------------------------------------------

void DelimitedImportWindow::loadfileforintolistbox()
{
    App().addcurrentmethod(QStringLiteral("0001430"));
    if (filefor.isEmpty())
        return;
    startSplit(true);
}

void DelimitedImportWindow::updatesecondlistbox()
{
    App().addcurrentmethod(QStringLiteral("0001435"));
    startSplit(false);
}

void DelimitedImportWindow::startSplit(bool readFile)
{
    std::array<bool, 5> flags{};
    for (size_t i = 0; i < flags.size(); ++i)
        flags[i] = delimitercheckbox[i]->isChecked();
    const QString qualifier = PopupMenu3->currentText() == QLatin1String("None") ? QString() : PopupMenu3->currentText();
    const QString other = EditField2->text();
    const bool collapse = CheckBox1->isChecked();
    const qint64 start = DelimitedText::startRowFromText(EditField1->text());
    // Options changed while the file is still being read: that split reads it too.
    readFile = readFile || m_readPending;
    m_readPending = readFile;
    const QString path = readFile ? filefor : QString();
    const QByteArray text = m_filestring;
    const QString linebreak = m_linebreak;

    m_splitting = true;
    setBusy(m_busy);
    m_splitJob.start([this, flags, qualifier, other, collapse, start, path, text, linebreak,
                      readFile](JobRun<Step>& run) {
        QByteArray body = text;
        QString lb = linebreak;
        QString readError;
        bool read = true;
        if (readFile) {
            read = DelimitedText::readFile(path, body, readError);
            lb = read ? DelimitedText::chooseLineBreak(body) : QStringLiteral("\r\n");
        }
        const DelimitedText::Progress progress = progressOf(run);
        QString splitError;
        auto table = std::make_shared<const DelimitedTable>(
            ValueText::delimitedtoarray(body, flags, other, collapse, qualifier, lb, start, progress, &splitError));
        if (run.cancelled())
            return;
        run.post(Step{-1, 0, [this, readFile, read, path, body, lb, readError, splitError, table] {
                          if (readFile) {
                              m_readPending = false;
                              m_filestring = body;
                              m_linebreak = lb;
                          }
                          m_splitting = false;
                          showSplit(table);
                          setBusy(m_busy);
                          if (!read) {
                              prompter().msgBox(localText(QStringLiteral("The file could not be read:")) + QLatin1Char(' ')
                                                    + QFileInfo(path).fileName(),
                                                localText(readError), this);
                          } else if (!splitError.isEmpty()) {
                              prompter().msgBox(localText(QStringLiteral("The file could not be split:")) + QLatin1Char(' ')
                                                    + QFileInfo(path.isEmpty() ? filefor : path).fileName(),
                                                localText(splitError), this);
                          }
                      }});
    });
}

void DelimitedImportWindow::showSplit(std::shared_ptr<const DelimitedTable> table)
{
    m_values = table ? std::move(table) : std::make_shared<DelimitedTable>();
    ListBox2->tableModel()->setTable(m_values, 2);
    ListBox2->applyColumnWidths(150);
    StatusText->clear();
    // The labelled preview follows in an event of its own, so neither reset holds the window
    // long, and entering page 3 finds it ready.
    QTimer::singleShot(0, this, [this] { updatethirdlistbox(); });
}

// ---- labels ---------------------------------------------------------------------------------

void DelimitedImportWindow::updatethirdlistbox()
{
    App().addcurrentmethod(QStringLiteral("0001436"));
    if (!ListBox3->tableModel()->shows(m_values, PopupMenu3->currentIndex()))
        ListBox3->tableModel()->setTable(m_values, PopupMenu3->currentIndex());
    ListBox3->tableModel()->setHighlightedColumn(int(ListBox3->highlightedcolumn), true);
    ListBox3->applyColumnWidths(0);
    StatusText->clear();
}

void DelimitedImportWindow::loadcolumnmenu()
{
    App().addcurrentmethod(QStringLiteral("0001429"));
    changingpopupmenu = true;
    PopupMenu4->clear();
    const int row = PopupMenu1->ListIndex();
    if (row == 0)
        importtypestring = QStringLiteral("account");
    else if (row == 1)
        importtypestring = QStringLiteral("transaction");
    else if (row >= 3)
        importtypestring = QStringLiteral("person");
    PopupMenu4->addItem(QStringLiteral("None"));
    PopupMenu4->insertSeparator(1);
    const QString labels = ValueText::getimportlabels(importtypestring);
    if (!labels.isEmpty())
        for (const QString& label : labels.split(QLatin1Char(',')))
            PopupMenu4->addItem(localText(label));
    PopupMenu4->setCurrentIndex(-1);
    changingpopupmenu = false;
    // Show the label of the column chosen now (a row shown is not applied).
    ListBox3_ColumnSelectionChanged(ListBox3->highlightedcolumn);
}

void DelimitedImportWindow::ListBox3_ColumnSelectionChanged(qint64 column)
{
    App().addcurrentmethod(QStringLiteral("0001414"));
    changingpopupmenu = true;
    const QString heading = column >= 0 && column < m_headings.size() ? m_headings[int(column)] : Blank;
    if (heading.compare(QLatin1String("None"), Qt::CaseInsensitive) == 0 || heading == Blank) {
        PopupMenu4->setCurrentIndex(0);
    } else {
        const QStringList labels = ValueText::getimportlabels(importtypestring).split(QLatin1Char(','));
        for (int p = 0; p < labels.size(); ++p) {
            if (heading.compare(localText(labels[p]), Qt::CaseInsensitive) == 0) {
                PopupMenu4->setCurrentIndex(p + 2);
                break;
            }
        }
    }
    changingpopupmenu = false;
}

void DelimitedImportWindow::PopupMenu4_Change()
{
    App().addcurrentmethod(QStringLiteral("0001418"));
    if (changingpopupmenu || PopupMenu4->currentIndex() < 0)
        return;
    const qint64 column = ListBox3->highlightedcolumn;
    if (column >= 0 && column < ListBox3->ColumnCount())
        setlistboxheading(column, PopupMenu4->currentText());
}

void DelimitedImportWindow::setlistboxheading(qint64 column, const QString& label)
{
    App().addcurrentmethod(QStringLiteral("0001434"));
    const int columns = ListBox3->ColumnCount();
    if (columns == 0 || column < 0)
        return;
    while (m_headings.size() < std::max<qsizetype>(columns, column + 1))
        m_headings.append(Blank);
    if (label.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) {
        m_headings[int(column)] = Blank;
    } else {
        for (QString& h : m_headings)
            if (h.compare(label, Qt::CaseInsensitive) == 0)
                h = Blank;
        m_headings[int(column)] = label;
    }
    ListBox3->tableModel()->headingsChanged();
}

void DelimitedImportWindow::CheckBox2_Action()
{
    if (CheckBox2->isChecked())
        prompter().msgBox(localText(QStringLiteral("When importing, amounts will be multiplied by negative one.")),
                          QString(), this);
}

DelimitedImport::Labelled DelimitedImportWindow::labelled() const
{
    Labelled l;
    l.table = m_values;
    l.qualifierMode = PopupMenu3->currentIndex();
    l.headings = m_headings;
    while (l.headings.size() < l.columnCount())
        l.headings.append(Blank);
    return l;
}

// ---- currency and confirmation ----------------------------------------------------------------

void DelimitedImportWindow::loadcurrencies(const QString& currencyID)
{
    App().addcurrentmethod(QStringLiteral("0000419"));
    // An empty table gets the built-in currency first, so the pop-up always has its row.
    CurrencyRates::findcurrencyspot(CurrencyRates::defaultcurrency());
    const CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
    const QString def = CurrencyRates::defaultcurrency();
    PopCurrency->blockSignals(true);
    PopCurrency->DeleteAllRows();
    for (const QStringList& row : table) {
        const QString id = row.value(0);
        QString text = row.value(1) + QStringLiteral(" (") + row.value(2);
        text += id == def ? QStringLiteral(") ") + localText(QStringLiteral("DEFAULT")) : QStringLiteral(")");
        PopCurrency->AddRow(text, id);
    }
    PopCurrency->setCurrentIndex(-1);
    PopCurrency->blockSignals(false);
    qint64 p = CurrencyRates::findcurrencyspot(currencyID.isEmpty() ? def : currencyID);
    if (p < 0 || p >= PopCurrency->ListCount())
        p = CurrencyRates::findcurrencyspot(QStringLiteral("none"));
    if (p >= 0 && p < PopCurrency->ListCount())
        PopCurrency->SetListIndex(int(p));
    PopCurrency_Change();
}

void DelimitedImportWindow::PopCurrency_Change()
{
    const int row = PopCurrency->ListIndex();
    if (row < 0)
        return;
    // The rate is kept as the number the table stores; the field only shows it.
    m_rate = CurrencyRates::grabexchangerate(PopCurrency->RowTag(row).toString());
    EDexchangerate->setText(ValueText::formatMoneyValue(m_rate, true));
}

bool DelimitedImportWindow::ConfirmAccounts(qint64 from, qint64 to)
{
    const Labelled l = labelled();
    const int row = firstRowWithContent(l);
    QString amount, fromName, toName;
    std::optional<double> value;
    if (row >= 0)
        value = rowAmount(l, row, CheckBox2->isChecked());
    auto lastCell = [&](const char* label) {
        const QVector<int> cols = l.columnsOf(localText(QString::fromLatin1(label)));
        return cols.isEmpty() || row < 0 ? QString() : l.cell(row, cols.last());
    };
    fromName = from > 0 ? Globals::GetAccountName(from) : lastCell("Account From");
    toName = to > 0 ? Globals::GetAccountName(to) : lastCell("Account To");
    if (toName.isEmpty())
        toName = localText(QStringLiteral("Your Account To"));
    if (fromName.isEmpty())
        fromName = localText(QStringLiteral("Your Account From"));
    if (value.has_value()) {
        const double v = value.value_or(0);
        amount = Formatters::formatMoney(ValueText::formatAmount(std::fabs(v)));
        if (v < 0)
            std::swap(fromName, toName);
    }
    Prompter::Request r;
    r.message = localText(QStringLiteral("Please Check confirm your desired Account To and Account From!"));
    r.explanation = localText(QStringLiteral("Make sure you have selected the desired direction for these transactions."))
                    + QStringLiteral(" Your first import line as an example: ") + amount
                    + QStringLiteral(" will be paid from ") + fromName + QStringLiteral(" to ") + toName;
    r.buttons = {QStringLiteral("OK"), localText(QStringLiteral("Cancel"))};
    r.defaultIndex = 0;
    r.cancelIndex = 1;
    r.icon = Prompter::Icon::Caution;
    r.parent = this;
    return prompter().ask(r) == r.buttons.first();
}

// ---- imports ------------------------------------------------------------------------------------

bool DelimitedImportWindow::askAboutBadCells(const CellCheck& check)
{
    if (check.count == 0)
        return true;
    Prompter::Request r;
    r.message = localText(QStringLiteral("Some cells could not be read."));
    r.explanation =
        describeBadCells(check, labelled(), DelimitedText::startRowFromText(EditField1->text())) + QStringLiteral("\n\n")
        + localText(QStringLiteral("With Import Anyway, an unreadable date becomes the date of the import, an amount "
                                        "or number is read as far as it reads (0 when it does not begin with one or is too large) and an "
                                        "unknown account type becomes Bank."));
    const QString anyway = localText(QStringLiteral("Import Anyway"));
    r.buttons = {localText(QStringLiteral("Cancel")), anyway};
    r.defaultIndex = 0;
    r.cancelIndex = 0;
    r.icon = Prompter::Icon::Caution;
    r.parent = this;
    return prompter().ask(r) == anyway;
}

void DelimitedImportWindow::runImport(std::function<Outcome(const Progress&)> work, std::function<void(const Outcome&)> done)
{
    // The rows are written on a worker behind the imports' modal progress window: it counts
    // them, and Cancel rolls the whole group back. Nothing else can be begun meanwhile.
    setBusy(true);
    ImportFilePost::Control control;
    Progress progress;
    progress.report = [&control](qint64 row, qint64) { control.done.store(row); };
    progress.cancelled = [&control] { return control.cancel.load(); };
    Outcome outcome;
    ImportProgressDialog::run(localText(QStringLiteral("Importing...")), labelled().rowCount(), control,
                           [&] { outcome = work(progress); });
    setBusy(false);
    StatusText->clear();
    done(outcome);
}

bool DelimitedImportWindow::importSucceeded(const Outcome& outcome)
{
    if (outcome.ok)
        return true;
    if (outcome.cancelled)
        prompter().msgBox(localText(QStringLiteral("The import was cancelled. Nothing was imported.")), QString(), this);
    else
        Db::reportError(outcome.error.code, outcome.error.message);
    return false;
}

void DelimitedImportWindow::doimportaccount()
{
    App().addcurrentmethod(QStringLiteral("0001428"));
    const Labelled l = labelled();
    if (l.isEmpty())
        return;
    const QDateTime now = Clock::instance().now();
    setBusy(true);
    m_importJob.start([this, l, now](JobRun<Step>& run) {
        const Progress progress = progressOf(run);
        auto bad = std::make_shared<CellCheck>(scanAccounts(l, progress));
        if (run.cancelled())
            return; // a rollback on the file meanwhile: onFinished lets the user start again
        run.post(Step{-1, 0, [this, l, now, bad] {
                          setBusy(false);
                          if (!askAboutBadCells(*bad))
                              return;
                          runImport([l, now](const Progress& p) { return writeAccounts(l, now, p); },
                                    [this](const Outcome& o) {
                                        if (!importSucceeded(o))
                                            return;
                                        QString more;
                                        if (o.duplicates > 0)
                                            more = QString::number(o.duplicates) + QLatin1Char(' ')
                                                   + localText(QStringLiteral(
                                                       "skipped because an Account of that name already exists."));
                                        prompter().msgBox(localText(QStringLiteral("Imported")) + QLatin1Char(' ')
                                                              + QString::number(o.written) + QLatin1Char(' ')
                                                              + localText(QStringLiteral("Account(s)")) + QLatin1Char('.'),
                                                          more, this);
                                        if (forcompanysetup)
                                            CompanySettingsWindows::refreshAccounts();
                                        else if (MainWindow* main = MainWindow::existing())
                                            main->IRFLoadAccounts();
                                        close();
                                    });
                      }});
    });
}

void DelimitedImportWindow::doimportpeople()
{
    App().addcurrentmethod(QStringLiteral("0001426"));
    const Labelled l = labelled();
    if (l.isEmpty())
        return;
    const qint64 type = PopupMenu1->ListIndex() - 3;
    runImport([l, type](const Progress& p) { return writePeople(l, type, p); },
              [this](const Outcome& o) {
                  if (!importSucceeded(o))
                      return;
                  prompter().msgBox(localText(QStringLiteral("Imported")) + QLatin1Char(' ') + QString::number(o.written)
                                        + QLatin1Char(' ') + localText(QStringLiteral("People")) + QLatin1Char('.'),
                                    QString(), this);
                  if (forcompanysetup)
                      CompanySettingsWindows::refreshPeople();
                  close();
              });
}

void DelimitedImportWindow::doimporttransaction()
{
    App().addcurrentmethod(QStringLiteral("0001427"));
    const Labelled l = labelled();
    if (l.isEmpty())
        return;
    const bool hasTo = !l.columnsOf(localText(QStringLiteral("Account To"))).isEmpty();
    const bool hasFrom = !l.columnsOf(localText(QStringLiteral("Account From"))).isEmpty();
    if (!hasTo && !hasFrom) {
        prompter().msgBox(
            localText(QStringLiteral("You must select either an Account To or Account From column!")),
            localText(QStringLiteral("Transactions go from one account to another. Please change your column setup "
                                          "to include either an Account To, Account From, or both.")),
            this);
        return;
    }
    TransactionOptions options;
    if (!hasFrom) {
        prompter().msgBox(localText(QStringLiteral("You have not selected an Account From column!")),
                          localText(QStringLiteral("If you'd like all of these transactions to come from one specific "
                                                        "Account for this import, please select the account in the next "
                                                        "window.")),
                          this);
        options.pickedFrom = pickSideAccount ? pickSideAccount(1) : -1;
        if (options.pickedFrom == -1)
            return;
    } else if (!hasTo) {
        prompter().msgBox(localText(QStringLiteral("You have not selected an Account To column!")),
                          localText(QStringLiteral("If you'd like all of these transactions to go to one specific "
                                                        "Account for this import, please select the account in the next "
                                                        "window.")),
                          this);
        options.pickedTo = pickSideAccount ? pickSideAccount(2) : -1;
        if (options.pickedTo == -1)
            return;
    }
    options.invert = CheckBox2->isChecked();
    const int currencyRow = PopCurrency->ListIndex();
    options.currency =
        currencyRow >= 0 ? PopCurrency->RowTag(currencyRow).toString() : CurrencyRates::defaultcurrency();
    options.rate = m_rate;
    options.now = Clock::instance().now();
    if (!ConfirmAccounts(options.pickedFrom, options.pickedTo))
        return;

    setBusy(true);
    m_importJob.start([this, l, options](JobRun<Step>& run) {
        const Progress progress = progressOf(run);
        auto scan = std::make_shared<TransactionScan>(scanTransactions(l, options, progress));
        if (run.cancelled())
            return; // a rollback on the file meanwhile: onFinished lets the user start again
        run.post(Step{-1, 0, [this, options, scan] {
                          setBusy(false);
                          finishTransactions(options, *scan);
                      }});
    });
}

void DelimitedImportWindow::finishTransactions(const TransactionOptions& chosen, const TransactionScan& found)
{
    // The dates' field order: guessed from every Date cell, asked when the file leaves it
    // open, before anything is asked or written about the rows.
    TransactionOptions options = chosen;
    TransactionScan scan = found;
    if (!scan.dateTexts.isEmpty()) {
        const ImportDates::Guess guess = ImportDates::guess(scan.dateTexts, ImportDates::localeOrder());
        ImportDates::Order order = guess.order;
        if (!guess.certain && !ImportDates::askOrder(guess, order))
            return;
        options.dateOrder = order;
    }
    checkDates(scan, options.dateOrder);
    // Each account text missing from the file is asked once, in order of first appearance.
    QHash<QString, qint64> accounts = scan.accounts;
    for (const QString& text : scan.accountTexts) {
        if (accounts.value(text) == 0)
            accounts.insert(text, Globals::FindAccountFromName(text, true));
    }
    if (!askAboutBadCells(scan.bad))
        return;
    const Labelled l = labelled();
    runImport([l, options, accounts](const Progress& p) { return writeTransactions(l, options, accounts, p); },
              [this](const Outcome& o) {
                  if (!importSucceeded(o))
                      return;
                  // The touched accounts' balances, the last one reloading the views.
                  for (int i = 0; i < o.touchedAccounts.size(); ++i)
                      Globals::UpdateAccountBalances(o.touchedAccounts[i], -2, i + 1 < o.touchedAccounts.size());
                  prompter().msgBox(localText(QStringLiteral("Imported")) + QLatin1Char(' ')
                                        + QString::number(o.written) + QLatin1Char(' ')
                                        + localText(QStringLiteral("Transaction(s)")) + QLatin1Char('.'),
                                    QString::number(o.skipped) + QLatin1Char(' ')
                                        + localText(QStringLiteral("skipped due to Account incompatibilities.")),
                                    this);
                  if (forcompanysetup)
                      CompanySettingsWindows::refreshTransactionCount();
                  close();
              });
}

// ---- wiring -------------------------------------------------------------------------------------

namespace ImportDelimWindows {

void registerDelimitedImport()
{
    AppCommandHooks& h = AppCommands::hooks();
    h.showDelimitedImport = [](int row) {
        DelimitedImportWindow* w = DelimitedImportWindow::instance();
        WindowStacking::showInFront(w);
        w->PopupMenu1->SetListIndex(row);
    };
    h.showDelimitedImportFromSetup = [](const QString& path, int row) {
        DelimitedImportWindow* w = DelimitedImportWindow::instance();
        WindowStacking::showInFront(w);
        w->filefor = path;
        w->PopupMenu1->SetListIndex(row);
        w->PushButton1->setEnabled(true);
        w->StaticText2->setText(QFileInfo(path).fileName());
        w->forcompanysetup = true;
    };
}

} // namespace ImportDelimWindows
