#include "entry/TransactionWindow.h"
#include "controls/CurrencyListFollow.h"
#include "controls/TodayField.h"

#include "accounts/AccountWindow.h"
#include "app/App.h"
#include "app/MenuBar.h"
#include "controls/CalendarOpenerView.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/LocalizedPushButton.h"
#include "controls/SelectAllEditField.h"
#include "controls/TextFit.h"
#include "controls/TypeAhead.h"
#include "controls/UnsavedQuestion.h"
#include "controls/MoneyField.h"
#include "entry/SplitLineList.h"
#include "entry/SplitComboEditor.h"
#include "entry/SplitTextEditor.h"
#include "entry/PictureWindow.h"
#include "entry/TransactionWindowHelpers.h"
#include "model/AccountInfo.h"
#include "model/Globals.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/FiscalYearSplit.h"
#include "model/TransactionInfo.h"
#include "model/TransactionWriter.h"
#include "model/SplitSides.h"
#include "model/Localization.h"
#include "people/QuickAddPersonWindow.h"
#include "platform/AnchorLayout.h"
#include "platform/BusyFile.h"
#include "platform/Db.h"
#include "platform/Prompter.h"
#include "platform/WindowPlacement.h"
#include "prefs/Preferences.h"

#include <QPointer>
#include <QScopedValueRollback>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

using namespace TransactionWindowHelpers;

namespace {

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
    return QuickAddPersonWindow::addNamed(name, QApplication::activeWindow());
};

std::function<qint64(const QString&, const AccountForRow&)> TransactionWindow::createAccount =
    [](const QString& name, const AccountForRow& row) -> qint64 {
    return AccountWindow::createNamed(name, row, QApplication::activeWindow());
};

std::function<void(qint64)> TransactionWindow::printCheck;

// ---- image well ----------------------------------------------------------------------------

PictureWell::PictureWell(QWidget* parent) : QLabel(parent)
{
    setAcceptDrops(true);
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::StrongFocus);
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
    if (onDropped)
        onDropped(event->mimeData());
}

void PictureWell::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    if (onPressed)
        onPressed();
}

void PictureWell::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && !event->isAutoRepeat()) {
        event->accept();
        if (onPressed)
            onPressed();
        return;
    }
    QLabel::keyPressEvent(event); // Return and Escape go on to the window
}

void PictureWell::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    // a ring inside the frame, in the colour that marks the focus, however it came there
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(contentsRect()).adjusted(2, 2, -2, -2));
}

// ---- construction --------------------------------------------------------------------------

TransactionWindow::TransactionWindow(QWidget* parent) : LocalizedWindow(parent, Document)
{
    setUpFrame();
    createControls();
    followToAccountOnChanges();
    // The controls' opening steps, done now so that a transaction can be loaded before the
    // window is shown.
    lineTextEditor->lineList = lineList;
    lineComboEditor->lineList = lineList;
    lineList->Open = [this] { onLineListOpened(); };
    lineList->wantsWidth = [this](int missing) { growBy(missing); };
    lineList->onOpen();
    exchangeRateField->allowsUnlimitedAmount = true;
    exchangeRateField->allowsEitherSign = true;
}

TransactionWindow::~TransactionWindow()
{
    // The To field says it was left as the window goes: the window is no longer there to follow it.
    stopFollowingToAccount();
}

void TransactionWindow::setUpFrame()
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

void TransactionWindow::createControls()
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

    pages = new QTabWidget(m_content);
    pages->setFocusPolicy(Qt::NoFocus);
    auto* basic = new QWidget;
    auto* notes = new QWidget;
    auto* picture = new QWidget;
    pages->addTab(basic, QStringLiteral("Basic Info"));
    pages->addTab(notes, QStringLiteral("Notes"));
    pages->addTab(picture, QStringLiteral("Picture"));
    place(pages, "pages", 12, 5, 648, 399, "LTRB");

    dateField = new SelectAllEditField(basic);
    place(dateField, "dateField", 429, 56, 102, 20, "LT");
    // A date put in while the field is not being typed in shows from its first character:
    // QLineEdit leaves the cursor at the end, which scrolls a text that is a little too wide
    // for the field (a larger display scale) past its start ("l5 Dec 2026").
    // The field's own window is asked, not the window system: keys handed on to a window that is
    // not yet the active one are typed into a field without hasFocus(), and moving the cursor
    // back would put each typed character before the last ("27" came out as "72").
    connect(dateField, &QLineEdit::textChanged, this, [this] {
        if (dateField->window()->focusWidget() != dateField)
            dateField->setCursorPosition(0);
    });

    lineList = new SplitLineList(basic);
    place(lineList, "lineList", 28, 123, 616, 251, "LTRB");

    dateLabel = label(basic, "dateLabel", "Date:", 374, 56, 46, 20, "LT", true);
    toAccountLabel = label(basic, "toAccountLabel", "To Account:", 25, 56, 78, 20, "LT", true);

    calendarOpener = new CalendarOpenerView(basic);
    calendarOpener->setFocusPolicy(Qt::NoFocus);
    place(calendarOpener, "calendarOpener", 535, 60, 13, 13, "LT");

    summaryLabel = label(basic, "summaryLabel", "A total of 0.00 will be paid from \"Account\" to \"Account\".", 30, 375,
                        612, 20, "LRB", false);
    QFont small = summaryLabel->font();
    small.setPointSize(11);
    summaryLabel->setFont(small);

    toAccountCombo = new QComboBox(basic);
    toAccountCombo->setEditable(true);
    toAccountCombo->setInsertPolicy(QComboBox::NoInsert);
    TypeAhead::install(toAccountCombo);
    // While another program holds the file the typed name stays in sight; the summary line
    // says the file is busy until the list is read.
    BusyFile::showNoticeIn(toAccountCombo, summaryLabel);
    place(toAccountCombo, "toAccountCombo", 114, 56, 248, 20, "LT");

    currencyLabel = label(basic, "currencyLabel", "Currency:", 25, 88, 78, 20, "LT", true);
    currencyPopup = new LocalizedPopupMenu(basic);
    // Chosen with the mouse only: a key typed into the window never changes the money of the
    // transaction unseen.
    currencyPopup->setFocusPolicy(Qt::ClickFocus);
    place(currencyPopup, "currencyPopup", 114, 91, 168, 20, "LT");
    exchangeRateLabel = label(basic, "exchangeRateLabel", "Exchange Rate:", 303, 88, 117, 20, "LT", true);
    exchangeRateField = new MoneyField(basic);
    exchangeRateField->setEnabled(false);
    exchangeRateField->setFocusPolicy(Qt::ClickFocus);
    place(exchangeRateField, "exchangeRateField", 429, 88, 102, 20, "LT");

    notesField = new QTextEdit(notes);
    notesField->setAcceptRichText(true);
    notesField->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    place(notesField, "notesField", 39, 59, 601, 317, "LTRB");

    pictureWell = new PictureWell(picture);
    place(pictureWell, "pictureWell", 32, 73, 608, 279, "LTRB");
    pictureLabel = label(picture, "pictureLabel", "Receipt Scan or Transaction Image", 32, 51, 608, 20, "LTR", false);
    auto bevel = [&](const char* name, const char* text, int l, int t, int wd, const char* locks) {
        auto* b = new QToolButton(picture);
        b->setText(QString::fromUtf8(text));
        b->setFocusPolicy(Qt::NoFocus); // pressed with the mouse; the well keeps the keys
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        place(b, name, l, t, wd, 20, locks);
        return b;
    };
    removePictureButton = bevel("removePictureButton", "Remove", 44, 357, 60, "LB");
    choosePictureButton = bevel("choosePictureButton", "Choose...", 112, 357, 73, "LB");
    viewPictureButton = bevel("viewPictureButton", "View", 580, 364, 60, "RB");

    // The bottom row is pressed with the mouse (Return presses the default button, Escape
    // cancels): no typed key presses a button the user does not see focused, and a click leaves
    // the focus where it is.
    auto push = [&](QPushButton* b, const char* name, int l, const char* locks) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        place(b, name, l, 415, 80, 20, locks);
    };
    okButton = new LocalizedPushButton(QStringLiteral("OK"), m_content);
    push(okButton, "okButton", 572, "RB");
    okButton->setDefault(true);
    cancelButton = new LocalizedPushButton(QStringLiteral("Cancel"), m_content);
    push(cancelButton, "cancelButton", 480, "RB");
    previousButton = new QPushButton(QStringLiteral("Previous"), m_content);
    push(previousButton, "previousButton", 20, "LB");
    nextButton = new QPushButton(QStringLiteral("Next"), m_content);
    push(nextButton, "nextButton", 112, "LB");

    lineComboEditor = new SplitComboEditor(m_content);
    place(lineComboEditor, "lineComboEditor", 1035, 178, 80, 20, "LT");
    lineComboEditor->hide();
    lineTextEditor = new SplitTextEditor(m_content);
    place(lineTextEditor, "lineTextEditor", 1028, 110, 80, 22, "LT");
    lineTextEditor->hide();

    accountLabel = label(m_content, "accountLabel", "Account: Checking", 204, 415, 264, 20, "LRB", false);
    accountLabel->hide();

    // Tab on the first page: To account, date, lines, the way a transaction is typed, and
    // round again; the currency and the exchange rate are reached with the mouse. The To
    // account is the first stop of the window, where its keys go when nothing else holds them.
    QWidget::setTabOrder(toAccountCombo, dateField);
    QWidget::setTabOrder(dateField, lineList);

    // ---- event bindings ----
    connect(pages, &QTabWidget::currentChanged, this, [this](int) { onPageChanged(); });
    for (QWidget* w : {static_cast<QWidget*>(dateField), static_cast<QWidget*>(currencyPopup),
                       static_cast<QWidget*>(exchangeRateField), static_cast<QWidget*>(toAccountCombo)})
        w->installEventFilter(this);
    if (toAccountCombo->lineEdit())
        toAccountCombo->lineEdit()->installEventFilter(this);
    lineList->rowDeleted = [this](qint64 id) { onLineDeleted(id); };
    lineList->backToDateRequested = [this] { onLineListBackToDate(); };
    calendarOpener->MouseDown = [this](qint64 x, qint64 y) { return onCalendarOpenerPressed(x, y); };
    currencyPopup->Change = [this] { onCurrencyChanged(); };
    CurrencyListFollow::listen(this, [this] { followCurrencies(); });
    pictureWell->onPressed = [this] { onPictureWellPressed(0, 0); };
    pictureWell->onDropped = [this](const QMimeData* item) { onPictureDropped(item); };
    connect(removePictureButton, &QToolButton::clicked, this, [this] { onRemovePictureClicked(); });
    connect(choosePictureButton, &QToolButton::clicked, this, [this] { onChoosePictureClicked(); });
    connect(viewPictureButton, &QToolButton::clicked, this, [this] { onViewPictureClicked(); });
    connect(okButton, &QPushButton::clicked, this, [this] { onOkClicked(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { onCancelClicked(); });
    connect(previousButton, &QPushButton::clicked, this, [this] { onPreviousClicked(); });
    connect(nextButton, &QPushButton::clicked, this, [this] { onNextClicked(); });
}

bool TransactionWindow::eventFilter(QObject* watched, QEvent* event)
{
    const bool toBox = watched == toAccountCombo || (toAccountCombo && watched == toAccountCombo->lineEdit());
    if (toBox && event->type() == QEvent::KeyPress) {
        if (onToAccountKey(static_cast<QKeyEvent*>(event)->key()))
            return true;
    } else if (toBox && event->type() == QEvent::MouseButtonPress) {
        onToAccountPressed(0, 0);
    } else if (event->type() == QEvent::FocusIn
               && (watched == dateField || watched == currencyPopup || watched == exchangeRateField)) {
        onPageChanged();
    }
    return LocalizedWindow::eventFilter(watched, event);
}

// ---- handlers ------------------------------------------------------------------------------

bool TransactionWindow::onCalendarOpenerPressed(qint64, qint64)
{
    calendarOpener->openCalendar(dateField, dateField->text(), false);
    return false;
}

bool TransactionWindow::onToAccountPressed(qint64, qint64)
{
    onPageChanged();
    return false;
}

bool TransactionWindow::onToAccountKey(int key)
{
    if (key == Qt::Key_Escape) {
        // the plain close, position not stored; typed changes are asked about first
        if (!settleUnsavedWork())
            return true;
        m_closingByCommand = true;
        close();
        m_closingByCommand = false;
        return true;
    }
    return false;
}

void TransactionWindow::onCurrencyChanged()
{
    if (isLoading)
        return;
    // Not selected by the window itself: the user's choice, which the To account no longer moves.
    if (!m_fillingCurrencies)
        m_currencyPicked = true;
    const int index = currencyPopup->listIndex();
    if (index < 0)
        return;
    exchangeRateField->setText(ValueText::formatMoneyValue(CurrencyRates::currentExchangeRate(currencyPopup->rowTag(index).toString()), true));
    if (!m_followingTypedName)
        lineList->updateSummary(); // the sentence names the currency
}

bool TransactionWindow::onPictureWellPressed(qint64, qint64)
{
    if (!receiptPicture.isNull())
        viewLargerPicture();
    else
        takePicture(nullptr);
    return false;
}

void TransactionWindow::onPictureDropped(const QMimeData* item)
{
    takePicture(item);
}

void TransactionWindow::onRemovePictureClicked()
{
    pictureWell->clear();
    receiptPicture.clear();
}

void TransactionWindow::onChoosePictureClicked()
{
    takePicture(nullptr);
}

void TransactionWindow::onViewPictureClicked()
{
    viewLargerPicture();
}

void TransactionWindow::onOkClicked()
{
    if (saveTransaction(false))
        closeAndStorePosition();
}

void TransactionWindow::onCancelClicked()
{
    closeAndStorePosition();
}

void TransactionWindow::onPreviousClicked()
{
    makeDefault(previousButton);
    stepTo(QStringLiteral("previous"));
}

void TransactionWindow::onNextClicked()
{
    makeDefault(nextButton);
    stepTo(QStringLiteral("next"));
}

void TransactionWindow::makeDefault(QPushButton* button)
{
    for (QPushButton* b : {static_cast<QPushButton*>(okButton), previousButton, nextButton})
        b->setDefault(b == button);
}

void TransactionWindow::stepTo(const QString& direction)
{
    if (m_buttonMode == 1) {
        if (direction == QLatin1String("previous") && saveTransaction(false))
            loadBlankTransaction(true);
        return;
    }
    if (!saveTransaction(false))
        return;
    const qint64 excluded = transactionID != openedTransactionID ? transactionID : -10;
    const qint64 found = Globals::findNextTransaction(direction, openedTransactionID, openedAccountID, excluded);
    if (found == -1 || found == 0) {
        closeAndStorePosition();
        return;
    }
    showAccountLabel();
    transactionID = found;
    openedTransactionID = found;
    toAccountID = openedAccountID;
    loadTransaction();
}

void TransactionWindow::Open()
{
    restorePosition(Preferences::transactionWindowGeometry);
}

void TransactionWindow::restorePosition(const QString& stored)
{
    QRect r;
    if (!WindowPlacement::parse(stored, r) || r.width() <= 0 || r.height() <= 0) {
        centerOnScreen();
        return;
    }
    // The client area, as stored; a place partly off every screen comes back on one.
    setGeometry(WindowPlacement::onScreen(r));
}

bool TransactionWindow::keyDown(const QString& key)
{
    if (key == QString(QChar(27))) {
        // Typed changes are not dropped unasked: Save stores them, Cancel keeps the window.
        if (settleUnsavedWork())
            closeAndStorePosition();
        return true;
    }
    return false;
}

void TransactionWindow::resizeEvent(QResizeEvent* event)
{
    LocalizedWindow::resizeEvent(event);
    // after the anchor layout has placed the list for the new size
    QTimer::singleShot(0, this, [this] { onResized(); });
}

void TransactionWindow::showEvent(QShowEvent* event)
{
    LocalizedWindow::showEvent(event);
    // What the opener loaded and preset is what the user starts from.
    const bool first = !m_shownOnce;
    if (!m_shownOnce) {
        m_shownOnce = true;
        markClean();
    }
    // The pages of the tab panel have their places only now: place their controls again.
    m_layout->apply();
    TextFit::fitDateField(dateField, calendarOpener);
    if (first)
        widenForLines();
    onResized();
}

void TransactionWindow::widenForLines()
{
    growBy(lineList->neededWidth() - lineList->width());
    lineList->fitColumnsToLines();
}

void TransactionWindow::growBy(int missing)
{
    QScreen* shownOn = screen();
    if (missing <= 0 || !shownOn)
        return;
    const QRect area = shownOn->availableGeometry();
    const int frame = frameGeometry().width() - geometry().width(); // the window manager's borders
    QRect placed = geometry();
    const int wanted = std::min(placed.width() + missing, area.width() - frame);
    if (wanted <= placed.width())
        return;
    // A window centred on its screen stays centred; one placed by the user keeps its left edge.
    if (Preferences::transactionWindowGeometry.isEmpty())
        placed.moveLeft(placed.left() - (wanted - placed.width()) / 2);
    placed.setWidth(wanted);
    setGeometry(WindowPlacement::insideArea(placed, area.adjusted(frame / 2, 0, -(frame - frame / 2), 0)));
    m_layout->apply();
}

bool TransactionWindow::handleMenuCommand(const QString& itemName)
{
    if (itemName.compare(QLatin1String("FilePrintSelectedTransactionasCheck"), Qt::CaseInsensitive) == 0) {
        printSelectedLineAsCheck();
        return true;
    }
    return false;
}

// ---- loading ------------------------------------------------------------------------------

void TransactionWindow::clearAllFields(bool keep)
{
    m_storedDate = QDateTime();
    lineList->isEditing = false;
    lineList->hideEditors();
    lineList->removeAllRows();
    if (!keep)
        dateField->setText(QString());
}

void TransactionWindow::loadBlankTransaction(bool keep)
{
    nextButton->hide();
    previousButton->setText(uiText("Save and Create Another"));
    if (AnchorLayout* layout = m_layout) {
        QRect r = layout->currentRect(previousButton);
        r.setWidth(180);
        layout->setRect(previousButton, r);
    }
    m_buttonMode = 1;
    clearAllFields(keep);
    m_storedToAccount = -1;
    m_storedLines.clear();
    m_firstStoredLine = -1;
    m_linesStoredFromWindowSide.clear();
    if (!keep)
        TodayField::propose(dateField, 0, keepCleanAcrossRefill());
    notesField->clear();
    pictureWell->clear();
    receiptPicture.clear();
    if (!keep) {
        m_currencyPicked = false;
        m_currencyAccount = -1;
        fillToAccountList(-1);
        loadCurrencies(QString());
    }
    lineList->addBlankLine(false);
    toAccountCombo->setFocus(Qt::OtherFocusReason);
    markClean();
}

void TransactionWindow::loadTransaction()
{
    m_storedLines.clear();
    m_firstStoredLine = -1;
    m_linesStoredFromWindowSide.clear();
    QSet<qint64> visited;
    for (;;) {
        if (transactionID == -1)
            return;
        clearAllFields(false);
        // A stored transaction opens, and Previous and Next arrive, on the To account, as a new
        // one does: keys typed at once never reach the currency or a button.
        toAccountCombo->setFocus(Qt::OtherFocusReason);
        try {
            SQLite::Statement first(Db::conn(), "SELECT * FROM Transactions WHERE ID = ?");
            first.bind(1, static_cast<int64_t>(transactionID));
            if (!first.executeStep())
                return; // deleted meanwhile: nothing to show, no message
            const qint64 attachedTo = first.getColumn("TransactionAttachedTo").getInt64();
            if (attachedTo != 0 && attachedTo != -2) {
                // a further line: load its first line instead (a damaged chain stops here)
                if (visited.contains(transactionID))
                    return;
                visited.insert(transactionID);
                transactionID = attachedTo;
                continue;
            }
            // A transaction of several lines is shown from the account its lines share,
            // whichever side each row holds it on.
            SplitSides::SharedAccount shared(first.getColumn("AccountTo").getInt64(),
                                             first.getColumn("AccountFrom").getInt64());
            {
                SQLite::Statement q(Db::conn(), "SELECT AccountTo, AccountFrom FROM Transactions WHERE TransactionAttachedTo = ?");
                q.bind(1, static_cast<int64_t>(transactionID));
                while (q.executeStep())
                    shared.addLine(q.getColumn(0).getInt64(), q.getColumn(1).getInt64());
            }
            SQLite::Statement further(Db::conn(), QStringLiteral("SELECT %1 FROM Transactions WHERE TransactionAttachedTo = ?")
                                                      .arg(App().transactionColumnsWithoutImage)
                                                      .toStdString());
            further.bind(1, static_cast<int64_t>(transactionID));
            if (further.executeStep()) {
                toAccountID = shared.account();
                m_accountsToUpdate.append(toAccountID);
                addLine(&first);
                do {
                    addLine(&further);
                } while (further.executeStep());
            } else {
                // A window account that is neither side of the row (an opener that gave none)
                // would show the row as a move from that account, and saving would rewrite
                // it so: the row is shown from its own To account instead.
                const qint64 to = first.getColumn("AccountTo").getInt64();
                if (toAccountID != to && toAccountID != first.getColumn("AccountFrom").getInt64())
                    toAccountID = to;
                addLine(&first);
            }
            dateField->setText(QString());
            const QDateTime date = Db::readDate(first.getColumn("DateCreated"));
            m_storedDate = date;
            if (date.isValid()) {
                dateField->setText(ValueText::formatDate(date));
                previousFiscalYear = FiscalYearSplit::fiscalYearForDate(date);
            }
            notesField->setPlainText(Db::readText(first.getColumn("ExtraNotes")));
            receiptPicture = StoredPicture::fromBytes(Db::readBytes(first.getColumn("ImageData")));
            if (!receiptPicture.isNull())
                pictureWell->setPixmap(QPixmap::fromImage(thumbnailFor(receiptPicture.image())));
            else
                pictureWell->clear();
            isLoading = true;
            // The money the row is in: its own, else the one its accounts name (a row of an
            // earlier program stored without one), at its rate (the currency's now for none),
            // so saving it again keeps its worth.
            const QString currency = CurrencyRates::currencyOfRow(
                Db::readText(first.getColumn("Currency")).trimmed(),
                AccountInfo(first.getColumn("AccountFrom").getInt64()).currencyID(),
                AccountInfo(first.getColumn("AccountTo").getInt64()).currencyID());
            loadCurrencies(currency);
            const double storedRate = CurrencyRates::readRate(first.getColumn("ExchangeRate"));
            exchangeRateField->setText(
                ValueText::formatAmount(TransactionWriter::storedMoney(currency, storedRate).rate, true));
            isLoading = false;
            // Kept while the To account stays the one read; another one brings its own currency.
            m_currencyPicked = false;
            m_storedToAccount = m_currencyAccount = toAccountID;
            m_storedCurrency = currencyPopup->listIndex() >= 0 ? currencyPopup->rowTag(currencyPopup->listIndex()).toString()
                                                               : currency;
            m_storedRateText = exchangeRateField->text();
            m_storedLines = storedLinesNow();
            m_firstStoredLine = transactionID;
        } catch (const SQLite::Exception& e) {
            isLoading = false;
            App().showDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
            return;
        }
        loadToAccountMenu(toAccountID);
        lineList->updateSummary();
        markClean();
        m_storedSnapshot = m_cleanSnapshot;
        if (isVisible())
            widenForLines(); // Previous and Next: the lines of another transaction
        return;
    }
}

void TransactionWindow::loadToAccountMenu(qint64 accountID)
{
    // A new transaction's currency follows the account; a stored one keeps the currency read.
    fillToAccountList(accountID);
}

// ---- helpers ------------------------------------------------------------------------------

void TransactionWindow::showAccountLabel()
{
    QString name;
    try {
        name = AccountInfo(openedAccountID).name();
    } catch (...) {
        name.clear();
    }
    if (name.isEmpty()) {
        accountLabel->hide();
        return;
    }
    accountLabel->setText(uiText("Account") + QStringLiteral(": ") + name);
    accountLabel->show();
}

QString TransactionWindow::contentSnapshot() const
{
    // The currency by its ID: a list read again after a change of the table moves rows.
    const int currencyRow = currencyPopup->listIndex();
    QStringList parts{dateField->text(), toAccountCombo->currentText(),
                      currencyRow >= 0 ? currencyPopup->rowTag(currencyRow).toString() : QString(),
                      exchangeRateField->text(), notesField->toPlainText(),
                      receiptPicture.isNull() ? QString() : QString::number(receiptPicture.image().cacheKey())};
    for (int r = 0; r < lineList->listCount(); ++r)
        for (int c = 0; c < lineList->listColumnCount() - 1; ++c)
            parts << lineList->cellText(r, c);
    parts << QString::number(deletedLines.size());
    return parts.join(QChar(0x1f));
}

bool TransactionWindow::hasUnsavedChanges() const { return contentSnapshot() != m_cleanSnapshot; }

void TransactionWindow::markClean() { m_cleanSnapshot = contentSnapshot(); }

// The To account list filled once a busy file is free changes no work of the user's: a window
// clean before it stays clean.
std::function<void(const std::function<void()>&)> TransactionWindow::keepCleanAcrossRefill()
{
    return TodayField::keepingClean(this, [this] { return hasUnsavedChanges(); }, [this] { markClean(); });
}

bool TransactionWindow::settleUnsavedWork()
{
    lineList->hideEditors();
    lineList->isEditing = false;
    return !hasUnsavedChanges()
           || UnsavedQuestion::settle(this, uiText("Would you like to save the changes to this Transaction?"),
                                      [this] { return saveTransaction(false); }, [this] { markClean(); });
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
        Preferences::transactionWindowGeometry = WindowPlacement::text(this);
        Preferences::savePreferences();
    }
    LocalizedWindow::closeEvent(event);
}

void TransactionWindow::closeAndStorePosition()
{
    Preferences::transactionWindowGeometry = WindowPlacement::text(this);
    Preferences::savePreferences();
    m_closingByCommand = true;
    close();
    m_closingByCommand = false;
}

void TransactionWindow::loadCurrencies(const QString& currencyID)
{
    const QString wanted = currencyID.isEmpty() ? CurrencyRates::defaultCurrency() : currencyID;
    // looked up first: an empty table receives the built-in currency here
    qint64 position = CurrencyRates::currencyIndex(wanted);
    const CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
    const QString defaultID = CurrencyRates::defaultCurrency();
    {
        const QSignalBlocker block(currencyPopup);
        currencyPopup->clear();
        for (const QStringList& row : table) {
            const QString id = row.value(0);
            QString text = row.value(1) + QStringLiteral(" (") + row.value(2) + QStringLiteral(")");
            if (id == defaultID)
                text += QStringLiteral(" ") + uiText("DEFAULT");
            currencyPopup->addRow(text, id);
        }
        currencyPopup->setListIndex(-1);
    }
    if (position < 0 || position >= currencyPopup->count())
        position = CurrencyRates::currencyIndex(QStringLiteral("none"));
    if (position >= 0 && position < currencyPopup->count()) {
        const QScopedValueRollback own(m_fillingCurrencies, true);
        currencyPopup->setListIndex(int(position)); // raises the change handling
    }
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

QImage TransactionWindow::thumbnailFor(const QImage& source) const
{
    if (source.isNull())
        return QImage();
    const QSize size = thumbnailSize(source.size(), pictureWell->size());
    if (size.width() < 1 || size.height() < 1)
        return QImage();
    return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
}

void TransactionWindow::takePicture(const QMimeData* item)
{
    QImage picture;
    if (!item) {
        const QString path = prompter().openFileName(QString(), App().chooserFolder(), QString(), this);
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
    receiptPicture = StoredPicture::fromImage(picture);
    pictureWell->setPixmap(QPixmap::fromImage(thumbnailFor(receiptPicture.image())));
}

void TransactionWindow::viewLargerPicture()
{
    if (receiptPicture.isNull())
        return;
    auto* viewer = new PictureWindow;
    viewer->showPicture(receiptPicture.image());
    viewer->show();
}
