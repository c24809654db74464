#include "entry/TransactionWindow.h"

#include "accounts/AccountWindow.h"
#include "model/BalanceCacheMarks.h"
#include "app/App.h"
#include "app/MenuBar.h"
#include "controls/CalendarOpenerView.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/LocalizedPushButton.h"
#include "controls/SelectAllEditField.h"
#include "controls/TypeAhead.h"
#include "controls/MoneyField.h"
#include "entry/SplitLineList.h"
#include "entry/SplitComboEditor.h"
#include "entry/SplitTextEditor.h"
#include "entry/PictureWindow.h"
#include "model/AccountInfo.h"
#include "model/ConfirmStartDate.h"
#include "model/Globals.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/FiscalYearSplit.h"
#include "model/TransactionInfo.h"
#include "model/TransactionWriter.h"
#include "model/Localization.h"
#include "people/QuickAddPersonWindow.h"
#include "platform/AnchorLayout.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "platform/MenuCommands.h"
#include "platform/Prompter.h"
#include "platform/WindowPlacement.h"
#include "prefs/Preferences.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDragEnterEvent>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScopeGuard>
#include <QSet>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

namespace {

QString L(const char* text)
{
    return Localization::localText(QString::fromUtf8(text));
}

const QString kQuote = QStringLiteral("\"");

// Check numbers are stored as 64-bit integers; larger ones cannot be kept.
constexpr double kLargestCheckNumber = 9.0e18;

// A failure inside the save that its own code has already shown to the user.
struct ReportedFailure {};
// The transaction shown is no longer on file as this window knows it; nothing may be written.
struct StaleTransaction {};

// What the stored line `id` holds of what this window shows and writes, condensed, to tell
// whether it is still the line the window read or wrote last: empty when the line is not on
// file. Row IDs are given again after a delete, so the ID alone does not tell. The fiscal
// year (it follows the date and is renumbered elsewhere) and the reconciled mark (not this
// window's) are left out. Throws on a read failure.
QByteArray storedLineFingerprint(qint64 id)
{
    SQLite::Statement q(Db::conn(), "SELECT TransactionAttachedTo, DateCreated, Amount, AccountTo, AccountFrom, "
                                    "Currency, ExchangeRate, Memo, CheckNumber, Payee, PaymentMethod, ExtraNotes, "
                                    "ImageData FROM Transactions WHERE ID = ?");
    q.bind(1, static_cast<int64_t>(id));
    if (!q.executeStep())
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int i = 0; i < q.getColumnCount(); ++i) {
        const SQLite::Column c = q.getColumn(i);
        if (c.isInteger()) {
            hash.addData(QByteArrayView("i:" + QByteArray::number(qint64(c.getInt64()))));
        } else if (c.isFloat()) {
            hash.addData(QByteArrayView("f:" + QByteArray::number(c.getDouble(), 'g', 17)));
        } else if (c.isText() || c.isBlob()) {
            const int size = c.getBytes();
            hash.addData(QByteArrayView((c.isText() ? "t:" : "b:") + QByteArray::number(size) + ':'));
            if (size > 0)
                hash.addData(QByteArrayView(static_cast<const char*>(c.getBlob()), size));
        } else {
            hash.addData(QByteArrayView("n:"));
        }
        hash.addData(QByteArrayView("|"));
    }
    return hash.result();
}

void appendOnce(QVector<qint64>& list, qint64 value)
{
    if (!list.contains(value))
        list.append(value);
}

// Whether the account `id` is on file (it may have been deleted while a window showed it).
// When that cannot be read it is taken to be there, as before the question.
bool accountOnFile(qint64 id)
{
    if (id < 1)
        return false;
    try {
        SQLite::Statement q(Db::conn(), "SELECT 1 FROM Accounts WHERE ID = ?");
        q.bind(1, static_cast<int64_t>(id));
        return q.executeStep();
    } catch (const SQLite::Exception&) {
        return true;
    }
}

// The account whose name is `name` (letter case ignored; the first by name order when several
// are), or -1 when none is on file.
qint64 accountNamed(const QString& name)
{
    if (name.isEmpty())
        return -1;
    try {
        SQLite::Statement q(Db::conn(), "SELECT ID, Name FROM Accounts ORDER BY Name COLLATE NOCASE");
        while (q.executeStep()) {
            if (Db::readText(q.getColumn(1)).compare(name, Qt::CaseInsensitive) == 0)
                return q.getColumn(0).getInt64();
        }
    } catch (const SQLite::Exception&) {
    }
    return -1;
}

bool isPictureFile(const QString& path)
{
    static const QStringList suffixes{QStringLiteral("jfif"), QStringLiteral("jpe"), QStringLiteral("jpeg"),
                                      QStringLiteral("jpg"),  QStringLiteral("gif"), QStringLiteral("pict"),
                                      QStringLiteral("pic"),  QStringLiteral("pct"), QStringLiteral("png"),
                                      QStringLiteral("jfx"),  QStringLiteral("tif"), QStringLiteral("tiff"),
                                      QStringLiteral("bmp")};
    return suffixes.contains(QFileInfo(path).suffix().toLower());
}

QString firstLocalFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return QString();
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return QString();
    return urls.first().toLocalFile();
}

} // namespace

std::function<qint64(const QString&)> TransactionWindow::quickAddPerson = [](const QString& name) -> qint64 {
    QuickAddPersonWindow dialog(QApplication::activeWindow());
    return dialog.ShowModal(name);
};

std::function<qint64(const QString&)> TransactionWindow::createAccount = [](const QString& name) -> qint64 {
    AccountWindow editor(QApplication::activeWindow());
    return editor.ShowModal(name);
};

std::function<void(qint64)> TransactionWindow::printCheck;

// ---- image well ----------------------------------------------------------------------------

PictureWell::PictureWell(QWidget* parent) : QLabel(parent)
{
    setAcceptDrops(true);
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::StyledPanel);
}

bool PictureWell::acceptsDrop(const QMimeData* data)
{
    if (!data)
        return false;
    const QString file = firstLocalFile(data);
    if (!file.isEmpty())
        return isPictureFile(file);
    return data->hasImage();
}

void PictureWell::dragEnterEvent(QDragEnterEvent* event)
{
    if (acceptsDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PictureWell::dropEvent(QDropEvent* event)
{
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (DropObject)
        DropObject(event->mimeData());
}

void PictureWell::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    if (MouseDown)
        MouseDown();
}

// ---- construction --------------------------------------------------------------------------

TransactionWindow::TransactionWindow(QWidget* parent) : LocalizedWindow(parent, Document)
{
    Layout();
    CreateControls();
    // The controls' opening steps, done now so that a transaction can be loaded before the
    // window is shown.
    SPLTEXT->mylisttrns = ListBox1;
    SPLCOMB->mylisttrns = ListBox1;
    ListBox1->Open = [this] { ListBox1_Open(); };
    ListBox1->Event_Open();
    EDexchangerate->allowunlimited = true;
    EDexchangerate->allowpositiveornegative = true;
}

TransactionWindow::~TransactionWindow() = default;

void TransactionWindow::Layout()
{
    setObjectName(QStringLiteral("TransactionWindow"));
    setWindowTitle(QStringLiteral("Edit Transaction"));
    // a document window without a close box, with minimise and maximise buttons
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
    setModal(false);
    setSizeGripEnabled(false);
    m_content = MenuBar::instance().createContentArea(this, QSize(672, 455), QSize(600, 400));
    m_layout = new AnchorLayout(m_content, QSize(672, 455));
}

void TransactionWindow::CreateControls()
{
    auto place = [this](QWidget* w, const char* name, int l, int t, int wd, int h, const char* locks) {
        w->setObjectName(QString::fromLatin1(name));
        m_layout->place(w, l, t, wd, h, QString::fromLatin1(locks));
    };
    auto label = [&](QWidget* parent, const char* name, const char* text, int l, int t, int wd, int h,
                     const char* locks, bool right) {
        auto* s = new QLabel(QString::fromUtf8(text), parent);
        s->setAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        place(s, name, l, t, wd, h, locks);
        return s;
    };

    // Every text at 12 points, the line list's summary at 11.
    QFont twelve = m_content->font();
    twelve.setPointSize(12);
    m_content->setFont(twelve);

    TabPanel1 = new QTabWidget(m_content);
    TabPanel1->setFocusPolicy(Qt::NoFocus);
    auto* basic = new QWidget;
    auto* notes = new QWidget;
    auto* picture = new QWidget;
    TabPanel1->addTab(basic, QStringLiteral("Basic Info"));
    TabPanel1->addTab(notes, QStringLiteral("Notes"));
    TabPanel1->addTab(picture, QStringLiteral("Picture"));
    place(TabPanel1, "TabPanel1", 12, 5, 648, 399, "LTRB");

    DateField = new SelectAllEditField(basic);
    place(DateField, "DateField", 429, 56, 102, 20, "LT");

    ListBox1 = new SplitLineList(basic);
    place(ListBox1, "ListBox1", 28, 123, 616, 251, "LTRB");

    StaticText2 = label(basic, "StaticText2", "Date:", 374, 56, 46, 20, "LT", true);
    StaticText4 = label(basic, "StaticText4", "To Account:", 25, 56, 78, 20, "LT", true);

    CanvCalendarOpener1 = new CalendarOpenerView(basic);
    CanvCalendarOpener1->setFocusPolicy(Qt::NoFocus);
    place(CanvCalendarOpener1, "CanvCalendarOpener1", 535, 60, 13, 13, "LT");

    StaticText1 = label(basic, "StaticText1", "A total of 0.00 will be paid from \"Account\" to \"Account.\"", 30, 375,
                        612, 20, "LRB", false);
    QFont small = StaticText1->font();
    small.setPointSize(11);
    StaticText1->setFont(small);

    CombAccountTo = new QComboBox(basic);
    CombAccountTo->setEditable(true);
    CombAccountTo->setInsertPolicy(QComboBox::NoInsert);
    TypeAhead::install(CombAccountTo);
    place(CombAccountTo, "CombAccountTo", 114, 56, 248, 20, "LT");

    StaticText3 = label(basic, "StaticText3", "Currency:", 25, 88, 78, 20, "LT", true);
    PopCurrency = new LocalizedPopupMenu(basic);
    PopCurrency->setFocusPolicy(Qt::ClickFocus);
    place(PopCurrency, "PopCurrency", 114, 91, 168, 20, "LT");
    StaticText8 = label(basic, "StaticText8", "Exchange Rate:", 303, 88, 117, 20, "LT", true);
    EDexchangerate = new MoneyField(basic);
    EDexchangerate->setEnabled(false);
    EDexchangerate->setFocusPolicy(Qt::ClickFocus);
    place(EDexchangerate, "EDexchangerate", 429, 88, 102, 20, "LT");

    EDnotes = new QTextEdit(notes);
    EDnotes->setAcceptRichText(true);
    EDnotes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    place(EDnotes, "EDnotes", 39, 59, 601, 317, "LTRB");

    ImageWell1 = new PictureWell(picture);
    place(ImageWell1, "ImageWell1", 32, 73, 608, 279, "LTRB");
    StaticText6 = label(picture, "StaticText6", "Receipt Scan or Transaction Image", 32, 51, 608, 20, "LTR", false);
    auto bevel = [&](const char* name, const char* text, int l, int t, int wd, const char* locks) {
        auto* b = new QToolButton(picture);
        b->setText(QString::fromUtf8(text));
        b->setFocusPolicy(Qt::NoFocus);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        place(b, name, l, t, wd, 20, locks);
        return b;
    };
    BevelButton1 = bevel("BevelButton1", "Remove", 44, 357, 60, "LB");
    BevelButton2 = bevel("BevelButton2", "Choose...", 112, 357, 73, "LB");
    BevelButton3 = bevel("BevelButton3", "View", 580, 364, 60, "RB");

    auto push = [&](QPushButton* b, const char* name, int l, const char* locks) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        place(b, name, l, 415, 80, 20, locks);
    };
    PushButton1 = new LocalizedPushButton(QStringLiteral("OK"), m_content);
    push(PushButton1, "PushButton1", 572, "RB");
    PushButton1->setDefault(true);
    PushButton2 = new LocalizedPushButton(QStringLiteral("Cancel"), m_content);
    push(PushButton2, "PushButton2", 480, "RB");
    PushButton3 = new QPushButton(QStringLiteral("Previous"), m_content);
    push(PushButton3, "PushButton3", 20, "LB");
    PushButton4 = new QPushButton(QStringLiteral("Next"), m_content);
    push(PushButton4, "PushButton4", 112, "LB");

    SPLCOMB = new SplitComboEditor(m_content);
    place(SPLCOMB, "SPLCOMB", 1035, 178, 80, 20, "LT");
    SPLCOMB->hide();
    SPLTEXT = new SplitTextEditor(m_content);
    place(SPLTEXT, "SPLTEXT", 1028, 110, 80, 22, "LT");
    SPLTEXT->hide();

    StaticText5 = label(m_content, "StaticText5", "Account: Checking", 204, 415, 264, 20, "LRB", false);
    StaticText5->hide();

    // tab order on the first page: To account, date, lines
    QWidget::setTabOrder(CombAccountTo, DateField);
    QWidget::setTabOrder(DateField, ListBox1);

    // ---- event bindings ----
    connect(TabPanel1, &QTabWidget::currentChanged, this, [this](int) { TabPanel1_Change(); });
    for (QWidget* w : {static_cast<QWidget*>(DateField), static_cast<QWidget*>(PopCurrency),
                       static_cast<QWidget*>(EDexchangerate), static_cast<QWidget*>(CombAccountTo)})
        w->installEventFilter(this);
    if (CombAccountTo->lineEdit())
        CombAccountTo->lineEdit()->installEventFilter(this);
    ListBox1->DeletedRow = [this](qint64 id) { ListBox1_DeletedRow(id); };
    ListBox1->TellingToGoToDateInputs = [this] { ListBox1_TellingToGoToDateInputs(); };
    CanvCalendarOpener1->MouseDown = [this](qint64 x, qint64 y) { return CanvCalendarOpener1_MouseDown(x, y); };
    PopCurrency->Change = [this] { PopCurrency_Change(); };
    ImageWell1->MouseDown = [this] { ImageWell1_MouseDown(0, 0); };
    ImageWell1->DropObject = [this](const QMimeData* item) { ImageWell1_DropObject(item); };
    connect(BevelButton1, &QToolButton::clicked, this, [this] { BevelButton1_Action(); });
    connect(BevelButton2, &QToolButton::clicked, this, [this] { BevelButton2_Action(); });
    connect(BevelButton3, &QToolButton::clicked, this, [this] { BevelButton3_Action(); });
    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Action(); });
    connect(PushButton3, &QPushButton::clicked, this, [this] { PushButton3_Action(); });
    connect(PushButton4, &QPushButton::clicked, this, [this] { PushButton4_Action(); });
}

bool TransactionWindow::eventFilter(QObject* watched, QEvent* event)
{
    const bool toBox = watched == CombAccountTo || (CombAccountTo && watched == CombAccountTo->lineEdit());
    if (toBox && event->type() == QEvent::KeyPress) {
        if (CombAccountTo_KeyDown(static_cast<QKeyEvent*>(event)->key()))
            return true;
    } else if (toBox && event->type() == QEvent::MouseButtonPress) {
        CombAccountTo_MouseDown(0, 0);
    } else if (event->type() == QEvent::FocusIn
               && (watched == DateField || watched == PopCurrency || watched == EDexchangerate)) {
        TabPanel1_Change();
    }
    return LocalizedWindow::eventFilter(watched, event);
}

// ---- handlers ------------------------------------------------------------------------------

void TransactionWindow::TabPanel1_Change()
{
    if (!ListBox1)
        return;
    ListBox1->IsEditing = false;
    ListBox1->HideInputs();
}

void TransactionWindow::ListBox1_Open()
{
    ListBox1->MyEditingField = SPLTEXT;
    ListBox1->MYComboField = SPLCOMB;
    ListBox1->MyAccountToBox = CombAccountTo;
    ListBox1->MyTotalField = StaticText1;
    if (QTreeWidgetItem* header = ListBox1->headerItem())
        header->setTextAlignment(SplitLineList::ColAmount, Qt::AlignRight | Qt::AlignVCenter);
    if (ListBox1->numberarray.size() > 1)
        ListBox1->numberarray[1] = true;
}

void TransactionWindow::ListBox1_DeletedRow(qint64 lineID)
{
    DeletedTransactions.append(lineID);
}

void TransactionWindow::ListBox1_TellingToGoToDateInputs()
{
    DateField->setFocus(Qt::BacktabFocusReason);
    DateField->setSelection(0, int(DateField->text().size()));
}

bool TransactionWindow::CanvCalendarOpener1_MouseDown(qint64, qint64)
{
    CanvCalendarOpener1->opencalendar(DateField, DateField->text(), false);
    return false;
}

bool TransactionWindow::CombAccountTo_MouseDown(qint64, qint64)
{
    TabPanel1_Change();
    return false;
}

bool TransactionWindow::CombAccountTo_KeyDown(int key)
{
    if (key == Qt::Key_Escape) {
        // the plain close: nothing saved, position not stored
        m_closingByCommand = true;
        close();
        m_closingByCommand = false;
        return true;
    }
    return false;
}

void TransactionWindow::PopCurrency_Change()
{
    if (boolloading)
        return;
    const int index = PopCurrency->ListIndex();
    if (index < 0)
        return;
    EDexchangerate->setText(ValueText::formatMoneyValue(CurrencyRates::grabexchangerate(PopCurrency->RowTag(index).toString()), true));
}

bool TransactionWindow::ImageWell1_MouseDown(qint64, qint64)
{
    if (!TempImage.isNull())
        ViewLargerImage();
    else
        GetOpenMyImageFile(nullptr);
    return false;
}

void TransactionWindow::ImageWell1_DropObject(const QMimeData* item)
{
    GetOpenMyImageFile(item);
}

void TransactionWindow::BevelButton1_Action()
{
    ImageWell1->clear();
    TempImage.clear();
}

void TransactionWindow::BevelButton2_Action()
{
    GetOpenMyImageFile(nullptr);
}

void TransactionWindow::BevelButton3_Action()
{
    ViewLargerImage();
}

void TransactionWindow::PushButton1_Action()
{
    if (DoSave(false))
        DoCloseAndPosSave();
}

void TransactionWindow::PushButton2_Action()
{
    DoCloseAndPosSave();
}

void TransactionWindow::PushButton3_Action()
{
    makeDefault(PushButton3);
    stepTo(QStringLiteral("previous"));
}

void TransactionWindow::PushButton4_Action()
{
    makeDefault(PushButton4);
    stepTo(QStringLiteral("next"));
}

void TransactionWindow::makeDefault(QPushButton* button)
{
    for (QPushButton* b : {static_cast<QPushButton*>(PushButton1), PushButton3, PushButton4})
        b->setDefault(b == button);
}

void TransactionWindow::stepTo(const QString& direction)
{
    if (buttonmodes == 1) {
        if (direction == QLatin1String("previous") && DoSave(false))
            loadblanktransaction(true);
        return;
    }
    if (!DoSave(false))
        return;
    const qint64 excluded = TransIDHere != LoadedTransaction ? TransIDHere : -10;
    const qint64 found = Globals::findNextTransaction(direction, LoadedTransaction, LoadedAccount, excluded);
    if (found == -1 || found == 0) {
        DoCloseAndPosSave();
        return;
    }
    ShowAccountString();
    TransIDHere = found;
    LoadedTransaction = found;
    AccountToID = LoadedAccount;
    loadintransaction();
}

void TransactionWindow::Open()
{
    restorePosition(Preferences::TransWindowLocation);
}

void TransactionWindow::restorePosition(const QString& stored)
{
    QRect r;
    if (!WindowPlacement::parse(stored, r) || r.width() <= 0 || r.height() <= 0) {
        centerme();
        return;
    }
    // The client area, as stored; a place partly off every screen comes back on one.
    setGeometry(WindowPlacement::onScreen(r));
}

bool TransactionWindow::KeyDown(const QString& key)
{
    if (key == QString(QChar(27))) {
        DoCloseAndPosSave();
        return true;
    }
    return false;
}

void TransactionWindow::resizeEvent(QResizeEvent* event)
{
    LocalizedWindow::resizeEvent(event);
    // after the anchor layout has placed the list for the new size
    QTimer::singleShot(0, this, [this] { Event_Resizing(); });
}

void TransactionWindow::showEvent(QShowEvent* event)
{
    LocalizedWindow::showEvent(event);
    // What the opener loaded and preset is what the user starts from.
    if (!m_shownOnce) {
        m_shownOnce = true;
        markClean();
    }
    // The pages of the tab panel have their places only now: place their controls again.
    m_layout->apply();
    Event_Resizing();
}

void TransactionWindow::Event_Resizing()
{
    if (ListBox1)
        ListBox1->EditSpot(ListBox1->CurrentEditRow, ListBox1->CurrentEditColumn, true);
}

bool TransactionWindow::handleMenuCommand(const QString& itemName)
{
    if (itemName.compare(QLatin1String("FilePrintSelectedTransactionasCheck"), Qt::CaseInsensitive) == 0) {
        _FilePrintSelectedTransactionasCheck_Action();
        return true;
    }
    return false;
}

void TransactionWindow::enableMenuItems()
{
    const int row = ListBox1->ListIndex();
    const bool saved = row >= 0 && row < ListBox1->ListCount()
                       && ListBox1->CellTag(row, ListBox1->ColumnCount() - 1).toLongLong() != -1;
    // disabled as long as no check printing is installed
    MenuCommands::enable(QStringLiteral("FilePrintSelectedTransactionasCheck"), saved && bool(printCheck));
}

bool TransactionWindow::_FilePrintSelectedTransactionasCheck_Action()
{
    const int row = ListBox1->ListIndex();
    if (row < 0 || row >= ListBox1->ListCount())
        return false;
    const qint64 id = ListBox1->CellTag(row, ListBox1->ColumnCount() - 1).toLongLong();
    if (printCheck)
        printCheck(id);
    return false;
}

// ---- loading ------------------------------------------------------------------------------

void TransactionWindow::ClearAllFields(bool keep)
{
    ListBox1->IsEditing = false;
    ListBox1->HideInputs();
    ListBox1->DeleteAllRows();
    if (!keep)
        DateField->setText(QString());
}

void TransactionWindow::loadblanktransaction(bool keep)
{
    const QDateTime now = Clock::instance().now();
    PushButton4->hide();
    PushButton3->setText(L("Save and Create Another"));
    if (AnchorLayout* layout = m_layout) {
        QRect r = layout->currentRect(PushButton3);
        r.setWidth(180);
        layout->setRect(PushButton3, r);
    }
    buttonmodes = 1;
    ClearAllFields(keep);
    m_storedLines.clear();
    m_firstStoredLine = -1;
    if (!keep)
        DateField->setText(ValueText::formatDate(now));
    EDnotes->clear();
    ImageWell1->clear();
    TempImage.clear();
    if (!keep) {
        Globals::LoadInfoToCombo(CombAccountTo, 0, -1, QString(), -2, -1);
        loadcurrencies(QString());
    }
    ListBox1->AddBlank(false);
    CombAccountTo->setFocus(Qt::OtherFocusReason);
    markClean();
}

void TransactionWindow::loadintransaction()
{
    m_storedLines.clear();
    m_firstStoredLine = -1;
    QSet<qint64> visited;
    for (;;) {
        if (TransIDHere == -1)
            return;
        ClearAllFields(false);
        try {
            SQLite::Statement first(Db::conn(), "SELECT * FROM Transactions WHERE ID = ?");
            first.bind(1, static_cast<int64_t>(TransIDHere));
            if (!first.executeStep())
                return; // deleted meanwhile: nothing to show, no message
            const qint64 attachedTo = first.getColumn("TransactionAttachedTo").getInt64();
            if (attachedTo != 0 && attachedTo != -2) {
                // a further line: load its first line instead (a damaged chain stops here)
                if (visited.contains(TransIDHere))
                    return;
                visited.insert(TransIDHere);
                TransIDHere = attachedTo;
                continue;
            }
            SQLite::Statement further(Db::conn(), QStringLiteral("SELECT %1 FROM Transactions WHERE TransactionAttachedTo = ?")
                                                      .arg(App().TransactionFieldsWithoutImage)
                                                      .toStdString());
            further.bind(1, static_cast<int64_t>(TransIDHere));
            if (further.executeStep()) {
                AccountToID = first.getColumn("AccountTo").getInt64();
                accountnumberstoupdatebalances.append(AccountToID);
                AddLine(&first);
                do {
                    AddLine(&further);
                } while (further.executeStep());
            } else {
                // A window account that is neither side of the row (an opener that gave none)
                // would show the row as a move from that account, and saving would rewrite
                // it so: the row is shown from its own To account instead.
                const qint64 to = first.getColumn("AccountTo").getInt64();
                if (AccountToID != to && AccountToID != first.getColumn("AccountFrom").getInt64())
                    AccountToID = to;
                AddLine(&first);
            }
            DateField->setText(QString());
            const QDateTime date = Db::readDate(first.getColumn("DateCreated"));
            if (date.isValid()) {
                DateField->setText(ValueText::formatDate(date));
                PreviousFiscalYear = FiscalYearSplit::GetFiscalYearForDate(date);
            }
            EDnotes->setPlainText(Db::readText(first.getColumn("ExtraNotes")));
            TempImage = StoredPicture::fromBytes(Db::readBytes(first.getColumn("ImageData")));
            if (!TempImage.isNull())
                ImageWell1->setPixmap(QPixmap::fromImage(GetThumbnailForProduct(TempImage.image())));
            else
                ImageWell1->clear();
            boolloading = true;
            loadcurrencies(Db::readText(first.getColumn("Currency")));
            QString rate = ValueText::formatAmount(first.getColumn("ExchangeRate").getDouble(), true);
            if (ValueText::readNumber(rate) == 0)
                rate = QStringLiteral("1");
            EDexchangerate->setText(rate);
            boolloading = false;
            m_storedLines = storedLinesNow();
            m_firstStoredLine = TransIDHere;
        } catch (const SQLite::Exception& e) {
            boolloading = false;
            App().DisplayDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
            return;
        }
        LoadAccountToMenu(AccountToID);
        ListBox1->UpdateTotalField();
        markClean();
        return;
    }
}

void TransactionWindow::AddLine(SQLite::Statement* row)
{
    if (!row)
        return;
    ListBox1->IsEditing = false;
    ListBox1->HideInputs();
    const qint64 payee = row->getColumn("Payee").getInt64();
    const qint64 to = row->getColumn("AccountTo").getInt64();
    const qint64 from = row->getColumn("AccountFrom").getInt64();
    double amount = row->getColumn("Amount").getDouble();
    qint64 other = from;
    if (to != AccountToID) {
        amount = -amount;
        other = to;
    }
    appendOnce(accountnumberstoupdatebalances, other);
    const qint64 check = row->getColumn("CheckNumber").getInt64();
    const int r = ListBox1->AddRow(Globals::GetPersonName(payee));
    ListBox1->SetCellTag(r, SplitLineList::ColPayee, payee);
    ListBox1->SetCell(r, SplitLineList::ColAmount, SplitLineList::moneyText(amount));
    ListBox1->SetCell(r, SplitLineList::ColAccount, AccountInfo(other).GetMyName());
    ListBox1->SetCellTag(r, SplitLineList::ColAccount, other);
    ListBox1->SetCell(r, SplitLineList::ColNum, check != 0 ? QString::number(check) : QString());
    ListBox1->SetCell(r, SplitLineList::ColMemo, Db::readText(row->getColumn("Memo")));
    ListBox1->SetCell(r, SplitLineList::ColPmtMeth, Db::readText(row->getColumn("PaymentMethod")));
    ListBox1->SetCellTag(r, ListBox1->ColumnCount() - 1, static_cast<qint64>(row->getColumn("ID").getInt64()));
}

void TransactionWindow::LoadAccountToMenu(qint64 accountID)
{
    CombAccountTo->clear();
    CombAccountTo->setEditText(QString());
    Globals::LoadInfoToCombo(CombAccountTo, 0, accountID, QString(), -2, -1);
    QString currency;
    try {
        currency = AccountInfo(accountID).GetMyCurrencyID();
    } catch (...) {
        currency.clear();
    }
    if (TransIDHere == 0 && !currency.isEmpty())
        loadcurrencies(currency);
}

bool TransactionWindow::checkaccountforto()
{
    const QString text = CombAccountTo->currentText();
    int found = -1;
    for (int i = 0; i < CombAccountTo->count(); ++i) {
        if (CombAccountTo->itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
            const qint64 id = CombAccountTo->itemData(i).toLongLong();
            if (id >= 1 && !accountOnFile(id)) {
                // deleted since the list was filled: the entry goes, the typed text stays
                CombAccountTo->removeItem(i--);
                CombAccountTo->setEditText(text);
                continue;
            }
            found = i;
            break;
        }
    }
    if (found >= 0) {
        CombAccountTo->setCurrentIndex(found);
    } else {
        CombAccountTo->setCurrentIndex(-1);
        CombAccountTo->setEditText(text);
    }
    if (found >= 0 && CombAccountTo->itemData(found).toLongLong() >= 1) {
        m_checkedToAccount = CombAccountTo->itemData(found).toLongLong();
        return true;
    }
    if (text.isEmpty()) {
        prompter().msgBox(L("You must select an account for this transaction."),
                          L("A transaction must move money from from one account to another. Please select an account "
                            "for this transaction."),
                          this);
        CombAccountTo->setFocus(Qt::OtherFocusReason);
        return false;
    }
    const QString yes = L("Yes");
    const QString answer = prompter().askButtons(L("The Account named ") + kQuote + text + kQuote + L(" does not exist?"),
                                                 L("Would you like to set up this account now?"), {yes, L("No")}, 1,
                                                 Prompter::Icon::Caution, this);
    if (answer != yes) {
        CombAccountTo->setFocus(Qt::OtherFocusReason);
        return false;
    }
    const qint64 id = createAccount ? createAccount(text) : -1;
    if (id < 1)
        return false;
    CombAccountTo->addItem(AccountInfo(id).GetMyName(), id);
    CombAccountTo->setCurrentIndex(CombAccountTo->count() - 1);
    m_checkedToAccount = id;
    return true;
}

// ---- saving -------------------------------------------------------------------------------

qint64 TransactionWindow::lineTag(int row, int column) const
{
    return ListBox1->CellTag(row, column).toLongLong();
}

bool TransactionWindow::ClearBlanksAndCheckAccounts(qint64 row)
{
    const int last = ListBox1->ColumnCount() - 1;
    for (int i = ListBox1->ListCount() - 1; i >= 0; --i) {
        if (ListBox1->Cell(i, last) == QLatin1String("nochange"))
            ListBox1->RemoveRow(i);
    }
    const qint64 to = m_checkedToAccount;
    const qint64 toType = AccountInfo(to).GetMyAccountType();
    QString accepted;
    const int typeIndex = App().AccountTypeID.indexOf(toType);
    if (typeIndex >= 0 && typeIndex < App().AccountAcceptableTransactions.size())
        accepted = App().AccountAcceptableTransactions.at(typeIndex);
    const int from = row == -1 ? 0 : int(row);
    const int until = row == -1 ? ListBox1->ListCount() - 1 : int(row);
    bool failed = false;
    for (int i = from; i <= until && i < ListBox1->ListCount(); ++i) {
        qint64 a = lineTag(i, SplitLineList::ColAccount);
        if (a > 0 && !accountOnFile(a)) {
            // deleted since it was chosen: the line names an account that is not on file
            a = -1;
            ListBox1->SetCellTag(i, SplitLineList::ColAccount, a);
        }
        if (a == -1) {
            // A name typed that the editor did not offer (the To account itself, a type the To
            // account refuses, an account made since the list was filled) still names that
            // account: it is checked as such, never offered for creation a second time.
            const qint64 onFile = accountNamed(ListBox1->Cell(i, SplitLineList::ColAccount));
            if (onFile > 0) {
                a = onFile;
                ListBox1->SetCellTag(i, SplitLineList::ColAccount, a);
                ListBox1->SetCell(i, SplitLineList::ColAccount, AccountInfo(a).GetMyName());
            }
        }
        bool pass;
        if (a == -1) {
            // a typed name that is not on file has no type yet: the save offers to create it
            pass = true;
        } else {
            const qint64 t = AccountInfo(a).GetMyAccountType();
            pass = a > 0 && a != to && accepted.contains(QStringLiteral(",%1,").arg(t));
        }
        ListBox1->SetCell(i, last, pass ? QStringLiteral("change") : QStringLiteral("error"));
        failed = failed || !pass;
    }
    if (failed) {
        prompter().msgBox(L("This transaction cannot be saved!"),
                          L("You must select Accounts for all parts of this transaction that are compatible with ") +
                              kQuote + CombAccountTo->currentText() + QStringLiteral(".") + kQuote,
                          this);
        ListBox1->updateallcells();
        return false;
    }
    return true;
}

bool TransactionWindow::DoSave(bool)
{
    ListBox1->HideInputs();
    // The date is read once, for every line and the fiscal year.
    // A year beyond 9999 has no stored date text that reads back: it is refused like any
    // other unreadable date.
    QDateTime date;
    if (!ValueText::parseDate(DateField->text(), date, true) || !date.isValid() || date.date().year() > 9999) {
        prompter().msgBox(L("The date of this transaction cannot be read."),
                          L("Please enter the date of this transaction, for example ") +
                              ValueText::formatDate(Clock::instance().now()) + QStringLiteral("."),
                          this);
        TabPanel1->setCurrentIndex(0);
        DateField->setFocus(Qt::OtherFocusReason);
        DateField->selectAll();
        return false;
    }
    // Every line's amount as typed: a text that does not read is refused, never stored as 0.
    for (int i = 0; i < ListBox1->ListCount(); ++i) {
        double amount = 0;
        const QString typed = ListBox1->Cell(i, SplitLineList::ColAmount);
        if (!ValueText::readAmount(typed, amount)) {
            MoneyField::refuseAmount(typed, this);
            TabPanel1->setCurrentIndex(0);
            ListBox1->EditSpot(i, SplitLineList::ColAmount, false);
            return false;
        }
    }
    // The exchange rate as typed: a rate that does not read wholly, or is not above 0, is
    // refused rather than stored as some other figure.
    if (EDexchangerate->isEnabled()) {
        bool whole = false;
        const double rate = ValueText::readNumber(EDexchangerate->text(), &whole);
        if (!whole || !std::isfinite(rate) || rate <= 0) {
            prompter().msgBox(L("The exchange rate ") + kQuote + EDexchangerate->text() + kQuote + L(" cannot be read."),
                              L("Please type a rate above 0, such as ") + ValueText::formatMoneyValue(1.25, true)
                                  + QStringLiteral("."),
                              this);
            TabPanel1->setCurrentIndex(0);
            EDexchangerate->setFocus(Qt::OtherFocusReason);
            EDexchangerate->selectAll();
            return false;
        }
    }
    if (!checkaccountforto())
        return false;
    if (!ClearBlanksAndCheckAccounts(-1))
        return false;
    const QString payeePlaceholder = SplitLineList::payeePlaceholder();
    const QString accountPlaceholder = SplitLineList::accountPlaceholder();
    // the stored rows of this transaction: the lines shown and the lines taken out
    QSet<qint64> ownLines(DeletedTransactions.cbegin(), DeletedTransactions.cend());
    for (int i = 0; i < ListBox1->ListCount(); ++i)
        ownLines.insert(lineTag(i, ListBox1->ColumnCount() - 1));
    ownLines.remove(-1);
    for (int i = 0; i < ListBox1->ListCount(); ++i) {
        // the payee
        const QString payeeText = ListBox1->Cell(i, SplitLineList::ColPayee);
        if (lineTag(i, SplitLineList::ColPayee) < 1 && !payeeText.isEmpty() && payeeText != payeePlaceholder) {
            const QString quickAdd = L("Quick Add");
            const QString answer = prompter().askButtons(L("The Payee named ") + kQuote + payeeText + kQuote + L(" does not exist?"),
                                                         L("Would you like to set up this person now?"),
                                                         {quickAdd, L("Cancel")}, 1, Prompter::Icon::Caution, this);
            if (answer != quickAdd)
                return false;
            const qint64 person = quickAddPerson ? quickAddPerson(payeeText) : -1;
            if (person < 1)
                return false;
            ListBox1->putpersoninfoin(person, i);
        }
        // the account
        if (lineTag(i, SplitLineList::ColAccount) < 1) {
            const QString accountText = ListBox1->Cell(i, SplitLineList::ColAccount);
            if (accountText.isEmpty() || accountText == accountPlaceholder) {
                prompter().msgBox(L("You must select an account for this transaction."),
                                  L("A transaction must move money from from one account to another. Please select an "
                                    "account for this transaction."),
                                  this);
                return false;
            }
            const QString yes = L("Yes");
            const QString answer = prompter().askButtons(L("The Account named ") + kQuote + accountText + kQuote + L(" does not exist?"),
                                                         L("Would you like to set up this account now?"), {yes, L("No")}, 1,
                                                         Prompter::Icon::Caution, this);
            if (answer != yes)
                return false;
            const qint64 account = createAccount ? createAccount(accountText) : -1;
            if (account < 1)
                return false;
            ListBox1->SetCellTag(i, SplitLineList::ColAccount, account);
            ListBox1->SetCell(i, SplitLineList::ColAccount, AccountInfo(account).GetMyName());
            if (!ClearBlanksAndCheckAccounts(i))
                return false;
        }
        // the check number
        const QString numberText = ListBox1->Cell(i, SplitLineList::ColNum);
        const double number = ValueText::readNumber(numberText);
        if (!std::isfinite(number) || std::fabs(number) >= kLargestCheckNumber) {
            prompter().msgBox(L("The check number ") + kQuote + numberText + kQuote + L(" is too large."),
                              L("Please enter a check number of at most 18 digits."), this);
            return false;
        }
        if (number != 0) {
            const double amount = ValueText::readNumber(ListBox1->Cell(i, SplitLineList::ColAmount));
            qint64 paying = 0;
            if (amount > 0)
                paying = lineTag(i, SplitLineList::ColAccount);
            else if (amount < 0)
                paying = m_checkedToAccount;
            // the lines of this transaction (one check paying several accounts) are no second use
            QSet<qint64> ownRows = ownLines;
            ownRows.insert(lineTag(i, ListBox1->ColumnCount() - 1));
            if (paying != 0 && !Globals::ConfirmCheckNumber(qint64(std::trunc(number)), paying, ownRows))
                return false;
        }
    }
    // A date before the start date of an account the transaction touches: asked first.
    {
        QVector<qint64> accounts{m_checkedToAccount};
        for (int i = 0; i < ListBox1->ListCount(); ++i)
            accounts.append(lineTag(i, SplitLineList::ColAccount));
        if (!Globals::ConfirmDateBeforeStart(date, accounts, m_firstStoredLine, this)) {
            TabPanel1->setCurrentIndex(0);
            DateField->setFocus(Qt::OtherFocusReason);
            DateField->selectAll();
            return false;
        }
    }

    // ---- writing: one group for every line and every removal ----
    const int last = ListBox1->ColumnCount() - 1;
    QVector<qint64> idsBefore;
    for (int i = 0; i < ListBox1->ListCount(); ++i)
        idsBefore.append(lineTag(i, last));
    QVector<qint64> removedAccounts;
    m_saveDate = date;
    auto undo = [&] {
        for (int i = 0; i < idsBefore.size() && i < ListBox1->ListCount(); ++i)
            ListBox1->SetCellTag(i, last, idsBefore.at(i));
    };
    QHash<qint64, QByteArray> storedAfter;
    QVector<qint64> touched; // every account whose balance this save changes
    try {
        Db::WriteGroup group;
        // Nothing is written over a transaction deleted, replaced or changed elsewhere.
        if (!storedLinesAsKnown())
            throw StaleTransaction{};
        TransactionWriter writer;
        m_writer = &writer;
        const auto leave = qScopeGuard([this] { m_writer = nullptr; });
        // The accounts the stored lines name before this save (a line may move to another account).
        touched.clear();
        {
            SQLite::Statement q(Db::conn(), "SELECT AccountTo, AccountFrom FROM Transactions WHERE ID = ?");
            for (qint64 id : std::as_const(idsBefore)) {
                if (id <= 0)
                    continue;
                q.reset();
                q.bind(1, static_cast<int64_t>(id));
                if (q.executeStep()) {
                    touched.append(q.getColumn(0).getInt64());
                    touched.append(q.getColumn(1).getInt64());
                }
            }
        }
        for (int i = 0; i < ListBox1->ListCount(); ++i)
            SaveLine(i);
        for (int d = int(DeletedTransactions.size()) - 1; d >= 0; --d) {
            const qint64 id = DeletedTransactions.at(d);
            if (id == -1)
                continue;
            {
                // A line gone meanwhile is skipped; its ID may belong to another transaction now.
                SQLite::Statement q(Db::conn(), "SELECT TransactionAttachedTo FROM Transactions WHERE ID = ?");
                q.bind(1, static_cast<int64_t>(id));
                if (!q.executeStep())
                    continue;
                if (id != m_firstStoredLine && q.getColumn(0).getInt64() != m_firstStoredLine)
                    continue;
            }
            {
                SQLite::Statement q(Db::conn(), "SELECT AccountTo, AccountFrom FROM Transactions WHERE ID = ? OR TransactionAttachedTo = ?");
                q.bind(1, static_cast<int64_t>(id));
                q.bind(2, static_cast<int64_t>(id));
                while (q.executeStep()) {
                    appendOnce(removedAccounts, q.getColumn(0).getInt64());
                    appendOnce(removedAccounts, q.getColumn(1).getInt64());
                }
            }
            // joins this group; its recalculation waits for the commit below
            if (!Globals::RemoveTransaction(id, true, true))
                throw ReportedFailure{};
        }
        {
            // The balances this save changes are marked as not computed in the same group.
            touched += accountnumberstoupdatebalances;
            touched.append(m_checkedToAccount);
            for (int i = 0; i < ListBox1->ListCount(); ++i)
                touched.append(lineTag(i, SplitLineList::ColAccount));
            BalanceCache::markNotComputed(touched);
        }
        storedAfter = storedLinesNow();
        group.commit();
    } catch (const StaleTransaction&) {
        undo();
        prompter().msgBox(L("This transaction is no longer on file."),
                          L("It was deleted or replaced in another window, or changed there after this window "
                            "opened it. Nothing was saved: copy what you typed if you need it, then close this "
                            "window and open the transaction again."),
                          this);
        return false;
    } catch (const ReportedFailure&) {
        undo();
        return false;
    } catch (const SQLite::Exception& e) {
        undo();
        App().DisplayDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
        return false;
    } catch (const std::exception& e) {
        undo();
        App().DisplayDatabaseError(false, -1, QString::fromUtf8(e.what()));
        return false;
    }
    DeletedTransactions.clear();
    m_storedLines = storedAfter;
    m_firstStoredLine = ListBox1->ListCount() > 0 ? lineTag(0, last) : -1;

    // ---- after the commit: registers and balances follow ----
    accountnumberstoupdatebalances.append(m_checkedToAccount);
    for (int i = 0; i < ListBox1->ListCount(); ++i)
        appendOnce(accountnumberstoupdatebalances, lineTag(i, SplitLineList::ColAccount));
    for (qint64 a : removedAccounts)
        appendOnce(accountnumberstoupdatebalances, a);
    for (qint64 a : std::as_const(touched)) // an account a line moved away from
        appendOnce(accountnumberstoupdatebalances, a);
    for (int i = 0; i < ListBox1->ListCount(); ++i)
        Globals::BroadCastTransaction(lineTag(i, last));
    const qint64 fiscalYear = FiscalYearSplit::GetFiscalYearForDate(date);
    const qint64 argument = (PreviousFiscalYear != 0 && PreviousFiscalYear != fiscalYear) ? -2 : fiscalYear;
    QVector<qint64> accounts;
    for (qint64 a : std::as_const(accountnumberstoupdatebalances))
        if (a > 0)
            accounts.append(a);
    for (int i = 0; i < accounts.size(); ++i)
        Globals::UpdateAccountBalances(accounts.at(i), argument, i != accounts.size() - 1);
    markClean();
    return true;
}

bool TransactionWindow::storedLinesAsKnown() const
{
    auto asKnown = [this](qint64 id) {
        const auto known = m_storedLines.constFind(id);
        if (known == m_storedLines.cend())
            return false;
        const QByteArray now = storedLineFingerprint(id);
        return !now.isEmpty() && now == known.value();
    };
    if (m_firstStoredLine != -1 && !asKnown(m_firstStoredLine))
        return false;
    const int last = ListBox1->ColumnCount() - 1;
    for (int i = 0; i < ListBox1->ListCount(); ++i) {
        const qint64 id = lineTag(i, last);
        if (id != -1 && !asKnown(id))
            return false;
    }
    return true;
}

QHash<qint64, QByteArray> TransactionWindow::storedLinesNow() const
{
    QHash<qint64, QByteArray> lines;
    const int last = ListBox1->ColumnCount() - 1;
    for (int i = 0; i < ListBox1->ListCount(); ++i) {
        const qint64 id = lineTag(i, last);
        if (id != -1)
            lines.insert(id, storedLineFingerprint(id));
    }
    return lines;
}

void TransactionWindow::SaveLine(qint64 row)
{
    const int n = ListBox1->ListCount();
    if (row < 0 || row >= n)
        return;
    const int r = int(row);
    const int last = ListBox1->ColumnCount() - 1;
    const qint64 id = lineTag(r, last);
    const qint64 attachedTo = n > 1 ? (r == 0 ? -2 : lineTag(0, last)) : 0;
    const double amount = ValueText::readNumber(ListBox1->Cell(r, SplitLineList::ColAmount));
    const qint64 from = lineTag(r, SplitLineList::ColAccount);
    const int currencyIndex = PopCurrency->ListIndex();
    const QString currency =
        currencyIndex >= 0 ? PopCurrency->RowTag(currencyIndex).toString() : CurrencyRates::defaultcurrency();
    const double rate = ValueText::readNumber(EDexchangerate->text());
    const QString memo = ListBox1->Cell(r, SplitLineList::ColMemo);
    const qint64 check = qint64(std::trunc(ValueText::readNumber(ListBox1->Cell(r, SplitLineList::ColNum))));
    const qint64 payee = std::max<qint64>(0, lineTag(r, SplitLineList::ColPayee));
    const QString method = ListBox1->Cell(r, SplitLineList::ColPmtMeth);
    const QString notes = EDnotes->toPlainText();
    const qint64 fiscalYear = FiscalYearSplit::GetFiscalYearForDate(m_saveDate);
    const bool withPicture = r == 0;
    const QByteArray picture = withPicture ? TempImage.bytesForStore() : QByteArray();

    auto bindCommon = [&](SQLite::Statement& st) {
        Db::bindDate(st, 1, m_saveDate);
        st.bind(2, static_cast<int64_t>(fiscalYear));
        st.bind(3, amount);
        st.bind(4, static_cast<int64_t>(m_checkedToAccount));
        st.bind(5, static_cast<int64_t>(from));
        Db::bindText(st, 6, currency);
        st.bind(7, rate);
        Db::bindText(st, 8, memo);
        st.bind(9, static_cast<int64_t>(check));
        st.bind(10, static_cast<int64_t>(payee));
        Db::bindText(st, 11, method);
        Db::bindText(st, 12, notes);
        st.bind(13, static_cast<int64_t>(attachedTo));
        if (withPicture) {
            if (picture.isEmpty())
                Db::bindText(st, 14, QString(""));
            else
                st.bind(14, picture.constData(), int(picture.size()));
        }
    };

    if (id != -1) {
        const std::string sql = withPicture
                                    ? "UPDATE Transactions SET DateCreated = ?, FiscalYear = ?, Amount = ?, AccountTo = ?, "
                                      "AccountFrom = ?, Currency = ?, ExchangeRate = ?, Memo = ?, CheckNumber = ?, Payee = ?, "
                                      "PaymentMethod = ?, ExtraNotes = ?, TransactionAttachedTo = ?, ImageData = ? WHERE ID = ?"
                                    : "UPDATE Transactions SET DateCreated = ?, FiscalYear = ?, Amount = ?, AccountTo = ?, "
                                      "AccountFrom = ?, Currency = ?, ExchangeRate = ?, Memo = ?, CheckNumber = ?, Payee = ?, "
                                      "PaymentMethod = ?, ExtraNotes = ?, TransactionAttachedTo = ? WHERE ID = ?";
        SQLite::Statement update(Db::conn(), sql);
        bindCommon(update);
        update.bind(withPicture ? 15 : 14, static_cast<int64_t>(id));
        if (update.exec() > 0)
            return;
        // Removed elsewhere although the save found it on file: it is not stored anew.
        throw StaleTransaction{};
    }
    TransactionLine line;
    line.DateCreated = m_saveDate;
    line.FiscalYear = fiscalYear;
    line.Amount = amount;
    line.AccountTo = m_checkedToAccount;
    line.AccountFrom = from;
    line.Currency = currency;
    line.ExchangeRate = rate;
    line.Memo = memo;
    line.CheckNumber = check;
    line.Payee = payee;
    line.PaymentMethod = method;
    line.ExtraNotes = notes;
    line.TransactionAttachedTo = attachedTo;
    if (withPicture)
        line.ImageData = picture;
    const qint64 newID = m_writer ? m_writer->writeLine(line) : TransactionWriter().writeLine(line);
    ListBox1->SetCellTag(r, last, QVariant::fromValue(newID));
}

// ---- helpers ------------------------------------------------------------------------------

void TransactionWindow::ShowAccountString()
{
    QString name;
    try {
        name = AccountInfo(LoadedAccount).GetMyName();
    } catch (...) {
        name.clear();
    }
    if (name.isEmpty()) {
        StaticText5->hide();
        return;
    }
    StaticText5->setText(L("Account") + QStringLiteral(": ") + name);
    StaticText5->show();
}

QString TransactionWindow::contentSnapshot() const
{
    QStringList parts{DateField->text(), CombAccountTo->currentText(), QString::number(PopCurrency->currentIndex()),
                      EDexchangerate->text(), EDnotes->toPlainText(),
                      TempImage.isNull() ? QString() : QString::number(TempImage.image().cacheKey())};
    for (int r = 0; r < ListBox1->ListCount(); ++r)
        for (int c = 0; c < ListBox1->ColumnCount() - 1; ++c)
            parts << ListBox1->Cell(r, c);
    parts << QString::number(DeletedTransactions.size());
    return parts.join(QChar(0x1f));
}

bool TransactionWindow::hasUnsavedChanges() const { return contentSnapshot() != m_cleanSnapshot; }

void TransactionWindow::markClean() { m_cleanSnapshot = contentSnapshot(); }

bool TransactionWindow::settleUnsavedWork()
{
    ListBox1->HideInputs();
    ListBox1->IsEditing = false;
    if (!hasUnsavedChanges())
        return true;
    raise();
    activateWindow();
    const QString save = L("Save");
    const QString dontSave = L("Don't Save");
    const QString answer = prompter().askButtons(L("Would you like to save the changes to this Transaction?"),
                                                 L("Your changes will be lost if you don't save them."),
                                                 {save, dontSave, L("Cancel")}, 2, Prompter::Icon::Caution, this);
    if (answer == dontSave) {
        markClean();
        return true;
    }
    if (answer != save || !DoSave(false))
        return false;
    markClean();
    return true;
}

void TransactionWindow::closeEvent(QCloseEvent* event)
{
    // Closed otherwise than by its own Cancel, Escape or Save (the window's frame, closing
    // every window): changes are not dropped unasked, and the window opens here next time.
    if (!m_closingByCommand) {
        if (!settleUnsavedWork()) {
            event->ignore();
            return;
        }
        Preferences::TransWindowLocation = WindowPlacement::text(this);
        Preferences::SavePreferences();
    }
    LocalizedWindow::closeEvent(event);
}

void TransactionWindow::DoCloseAndPosSave()
{
    Preferences::TransWindowLocation = WindowPlacement::text(this);
    Preferences::SavePreferences();
    m_closingByCommand = true;
    close();
    m_closingByCommand = false;
}

void TransactionWindow::loadcurrencies(const QString& currencyID)
{
    const QString wanted = currencyID.isEmpty() ? CurrencyRates::defaultcurrency() : currencyID;
    // looked up first: an empty table receives the built-in currency here
    qint64 position = CurrencyRates::findcurrencyspot(wanted);
    const CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
    const QString defaultID = CurrencyRates::defaultcurrency();
    {
        const QSignalBlocker block(PopCurrency);
        PopCurrency->clear();
        for (const QStringList& row : table) {
            const QString id = row.value(0);
            QString text = row.value(1) + QStringLiteral(" (") + row.value(2) + QStringLiteral(")");
            if (id == defaultID)
                text += QStringLiteral(" ") + L("DEFAULT");
            PopCurrency->AddRow(text, id);
        }
        PopCurrency->SetListIndex(-1);
    }
    if (position < 0 || position >= PopCurrency->count())
        position = CurrencyRates::findcurrencyspot(QStringLiteral("none"));
    if (position >= 0 && position < PopCurrency->count())
        PopCurrency->SetListIndex(int(position)); // raises the change handling
}

QSize TransactionWindow::thumbnailSize(const QSize& source, const QSize& well)
{
    const int W = source.width();
    const int H = source.height();
    const int w = well.width() - 30;
    const int h = well.height() - 30;
    if (W <= 0 || H <= 0)
        return QSize();
    if (H < W)
        return QSize(w, std::max(1, int(std::trunc(double(H) / double(W) * w))));
    return QSize(std::max(1, int(std::trunc(double(W) / double(H) * h))), h);
}

QImage TransactionWindow::GetThumbnailForProduct(const QImage& source) const
{
    if (source.isNull())
        return QImage();
    const QSize size = thumbnailSize(source.size(), ImageWell1->size());
    if (size.width() < 1 || size.height() < 1)
        return QImage();
    return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
}

void TransactionWindow::GetOpenMyImageFile(const QMimeData* item)
{
    QImage picture;
    if (!item) {
        const QString path = prompter().openFileName(QString(), QString(), QString(), this);
        if (path.isEmpty())
            return;
        picture = QImage(path);
    } else {
        const QString file = firstLocalFile(item);
        if (!file.isEmpty())
            picture = QImage(file);
        else if (item->hasImage())
            picture = qvariant_cast<QImage>(item->imageData());
    }
    if (picture.isNull())
        return;
    TempImage = StoredPicture::fromImage(picture);
    ImageWell1->setPixmap(QPixmap::fromImage(GetThumbnailForProduct(TempImage.image())));
}

void TransactionWindow::ViewLargerImage()
{
    if (TempImage.isNull())
        return;
    auto* viewer = new PictureWindow;
    viewer->ViewImage(TempImage.image());
    viewer->show();
}
