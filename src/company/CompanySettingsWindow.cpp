/*
 * Shows one window in two roles: an editor for the settings of the open company, and a modal
 * assistant that walks a new company through its first steps. A row chosen in the page list
 * carries a tag, the tag gives an index, and that index picks the page in the stack, so the two
 * roles share pages while listing them differently. The role flag has to be set before the window
 * is prepared, because rows, heights, buttons and the loading of values all follow from it. A
 * shared loading flag tells the change handlers that a value comes from storage and must not be
 * written back. Leaving goes through the close event, which may refuse, and which frees the
 * single-instance slot and the global refresh hooks once the close is accepted.
 */
#include "company/CompanySettingsWindow.h"
#include "controls/ViewingOnly.h"
#include "controls/TextFit.h"
#include "company/CompanySettingsParts.h"

#include "accounts/AccountWindow.h"
#include "app/App.h"
#include "app/AppCommands.h"
#include "app/MenuBar.h"
#include "controls/ButtonReturnKey.h"
#include "controls/GraphicsExtras.h"
#include "controls/LocalizedCheckBox.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/LocalizedPushButton.h"
#include "controls/LocalizedRadioButton.h"
#include "controls/LocalizedStaticText.h"
#include "controls/ContextMenu.h"
#include "controls/SelectAllEditField.h"
#include "controls/AlternatingListBox.h"
#include "mainwindow/InterfacePictures.h"
#include "model/AccountTypes.h"
#include "model/CompanySettings.h"
#include "model/Formatters.h"
#include "model/Globals.h"
#include "model/RecordChanges.h"
#include "model/ValueText.h"
#include "model/FiscalDates.h"
#include "people/PeopleWindows.h"
#include "controls/ScreenFitPane.h"
#include "platform/AnchorLayout.h"
#include "platform/Db.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <cmath>
#include <stdexcept>

namespace {

// A QPointer, so it turns null by itself when the window is deleted. closeEvent clears it earlier
// than that, so a closed window that still exists is not handed out again.
QPointer<CompanySettingsWindow> g_instance;
// The window whose refreshers are installed (a closed window waiting to be deleted may
// outlive the opening of the next one).
const CompanySettingsWindow* g_refresherOwner = nullptr;

} // namespace

namespace CompanySettingsParts {

// Design size 12 stands for the base font's own size, and any other size shifts it by the
// difference: a 9 point base with design size 11 gives 8 points, with 16 it gives 13. The result
// does not go below 6 points; zero or a negative size leaves the base as it is.
QFont sizedFont(const QFont& base, int designSize)
{
    QFont f(base);
    if (designSize > 0 && designSize != 12)
        f.setPointSizeF(std::max(6.0, base.pointSizeF() + (designSize - 12)));
    return f;
}

// A picture that fails to load is cached as a null pixmap and is not tried again, so callers test
// isNull before drawing.
QPixmap companyPicture(const QString& name)
{
    static QHash<QString, QPixmap> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        QPixmap p;
        // Names with this prefix, such as the syncing row's icon, come from the shared interface
        // pictures; the others are PNG resources of this window.
        if (name.startsWith(QLatin1String("Brackenwell")))
            p = InterfacePictures::pixmap(name);
        else
            p.load(QStringLiteral(":/images/company/") + name + QStringLiteral(".png"));
        it = cache.insert(name, p);
    }
    return *it;
}

// Reads a stored value as a number and drops its fraction, so 2.9 gives 2. Text that is no number,
// NaN, infinity and values beyond 1e15 either way give -1, which the callers' range checks then
// reject. The limit also keeps the cast to qint64 defined.
qint64 wholeNumber(const QVariant& value)
{
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok || !std::isfinite(d) || d < -1e15 || d > 1e15)
        return -1;
    return qint64(d);
}

} // namespace CompanySettingsParts

using namespace CompanySettingsParts;

namespace {

// The page of a page-list tag (-1: none of the eleven).
int pageOfTag(const QString& tag)
{
    // A tag's position here is its page's index in the stack that createFrame fills, so this order
    // is tied to the page numbers the create functions use and not to the order of the rows.
    // "calendar" is page 1 although the assistant lists it third.
    static const QStringList tags{QStringLiteral("company"),      QStringLiteral("calendar"),
                                  QStringLiteral("welcome"),      QStringLiteral("checks"),
                                  QStringLiteral("intro"),        QStringLiteral("accounts"),
                                  QStringLiteral("people"),       QStringLiteral("transactions"),
                                  QStringLiteral("tutorial"),     QStringLiteral("brackenwell"),
                                  QStringLiteral("currencies")};
    // Lowering the tag makes the search ignore case; indexOf supplies the -1 for an unknown tag.
    return int(tags.indexOf(tag.toLower()));
}

// One row of the page list. The caption is translated when the row is added, while the tag stays
// as written because pageOfTag and iconOfTag compare it.
struct PageRow {
    const char* caption;
    const char* tag;
    const char* icon;
};
// The order here is the order in which Next and Previous walk through the assistant.
const PageRow kAssistantRows[] = {
    {"Welcome", "welcome", "A1INFO"},           {"Company", "company", "A1COMPANYSETTINGS"},
    {"Dates", "calendar", "A1DATES"},           {"Setup Intro", "intro", "A1INFO"},
    {"Accounts", "accounts", "A1accounts"},     {"People", "people", "A1personother"},
    {"Transactions", "transactions", "A1transaction"}, {"Tutorial", "tutorial", "A1INFO"},
};
// openSettingsEditor takes a position in this table, so row 2 opens Currencies. Moving a row
// changes which page such a caller gets.
const PageRow kEditorRows[] = {
    {"Company Information", "company", "I8MyInfo"}, {"Dates", "calendar", "I8Calendars"},
    {"Currencies", "currencies", "I8Currencies"},   {"Checks", "checks", "Cheque"},
    {"Brackenwell Syncing", "brackenwell", "Brackenwell32"},
};

// The table has to match the role, since a tag can have a different icon in each: "company" is
// A1COMPANYSETTINGS in the assistant and I8MyInfo in the editor.
QString iconOfTag(const QString& tag, bool assistant)
{
    if (assistant) {
        for (const PageRow& r : kAssistantRows)
            if (tag.compare(QLatin1String(r.tag), Qt::CaseInsensitive) == 0)
                return QString::fromLatin1(r.icon);
    } else {
        for (const PageRow& r : kEditorRows)
            if (tag.compare(QLatin1String(r.tag), Qt::CaseInsensitive) == 0)
                return QString::fromLatin1(r.icon);
    }
    return {};
}

// The drawing of the page list: the window paints each row's background and text.
class PageListDelegate : public AlternatingListDelegate {
public:
    PageListDelegate(AlternatingListBox* list, CompanySettingsWindow* owner)
        : AlternatingListDelegate(list), m_list(list), m_owner(owner)
    {
    }
    // Paints in two passes, background then text. Each moves the origin to the cell's corner, so
    // the window's paint functions work from 0,0, and each clips to the cell, so an oversized
    // picture cannot spill into the next row.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect cell = option.rect;
        painter->save();
        painter->setClipRect(cell);
        painter->translate(cell.topLeft());
        const bool handled = m_list->onCellBackgroundPaint(*painter, cell.width(), cell.height(), index.row(),
                                                               index.column());
        painter->restore();
        // Without a background of its own the row gets the style's. The text is cleared because
        // the window draws the caption itself, and the selected state is removed so that the style
        // adds no highlight.
        if (!handled) {
            QStyleOptionViewItem opt(option);
            initStyleOption(&opt, index);
            opt.text.clear();
            opt.state &= ~QStyle::State_Selected;
            m_list->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, m_list);
        }
        // A save and restore of its own, since the text pass changes font, pen and render hints
        // that would otherwise carry over to the next row.
        painter->save();
        painter->setClipRect(cell);
        painter->translate(cell.topLeft());
        painter->setFont(option.font);
        m_owner->paintPageRowText(*painter, cell.width(), cell.height(), index.row(), index.column());
        painter->restore();
    }
    // The height comes from the list's RowHeight property, which prepareForUse sets to 22 for the
    // assistant and 34 for the editor. A property that is missing or zero keeps the base height.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = AlternatingListDelegate::sizeHint(option, index);
        const int h = m_list->property("RowHeight").toInt();
        if (h > 0)
            s.setHeight(h);
        return s;
    }

private:
    AlternatingListBox* m_list;
    CompanySettingsWindow* m_owner;
};

} // namespace

QString CompanySettingsWindow::receivableArticleUrl = QStringLiteral("https://en.wikipedia.org/wiki/Accounts_receivable");
QString CompanySettingsWindow::payableArticleUrl = QStringLiteral("https://en.wikipedia.org/wiki/Accounts_payable");
QString CompanySettingsWindow::doubleEntryArticleUrl =
    QStringLiteral("https://en.wikipedia.org/wiki/Double-entry_bookkeeping");
QString CompanySettingsWindow::beginnersTutorialUrl = QStringLiteral("https://www.quillmark.example/help/beginners-tutorial");

// ---- the one instance ----------------------------------------------------------------------

CompanySettingsWindow* CompanySettingsWindow::instance()
{
    // Also true after a close that was accepted, so a new window can be built while the old one
    // still waits for its deletion.
    if (!g_instance)
        g_instance = new CompanySettingsWindow;
    return g_instance;
}

// Does not create a window: null means that none is in use. The record listener relies on this to
// tell a closed window from the current one.
CompanySettingsWindow* CompanySettingsWindow::existing() { return g_instance; }

void CompanySettingsWindow::openSettingsEditor(int row)
{
    CompanySettingsWindow* w = instance();
    // The running assistant stays the assistant: it is only brought forward.
    if (w->isSetupAssistant && !w->isFinished && w->isVisible()) {
        w->raise();
        w->activateWindow();
        return;
    }
    // Must come before prepareForUse, which reads the flag. An editor that is already open passes
    // through here too, so it is filled again from storage and returns to its first page.
    w->isSetupAssistant = false;
    w->prepareForUse();
    w->show();
    w->raise();
    w->activateWindow();
    // prepareForUse has already selected row 0, so only a later row needs choosing; a number
    // outside the list leaves the first page shown.
    if (row > 0 && row < w->pageList->listCount())
        w->pageList->setListIndex(row);
    // A file open for viewing only was announced at its opening: the settings are shown, and
    // nothing in them takes input that could only be refused.
    ViewingOnly::lockEditing(w->pages);
}

bool CompanySettingsWindow::runSetupAssistantModal()
{
    CompanySettingsWindow* w = instance();
    if (w->isVisible()) {
        // A settings editor left open from the company file before: it belongs to that file.
        w->close();
        // The accepted close has emptied the instance slot, so this call builds a fresh window
        // instead of returning the one just closed.
        w = instance();
    }
    w->isSetupAssistant = true;
    return w->showModal();
}

CompanySettingsWindow::CompanySettingsWindow(QWidget* parent) : LocalizedWindow(parent, Document)
{
    // The order matters: the content area and its layout must exist before controls are placed on
    // them, and the refreshers come last because they act on those controls. The pages get their
    // values later, in prepareForUse.
    setUpWindow();
    createControls();
    installRefreshers();
}

CompanySettingsWindow::~CompanySettingsWindow()
{
    // A newer window may hold the slot by now, and it must keep it; hence the comparison before
    // clearing.
    if (g_instance == this)
        g_instance = nullptr;
    // The refreshers act on the open window only: nothing is left pointing here.
    if (g_refresherOwner == this) {
        AccountWindow::reloadCompanySettingsAccounts = nullptr;
        PeopleWindows::listHooks().reloadCompanySettingsPeople = nullptr;
        g_refresherOwner = nullptr;
    }
}

void CompanySettingsWindow::installRefreshers()
{
    // Installing replaces the hooks of an earlier window. Recording the owner keeps that earlier
    // window from clearing the new hooks when it closes or is destroyed.
    g_refresherOwner = this;
    // The hooks are held outside this window and could be called after it is gone. The QPointer
    // then reads null and the call does nothing.
    QPointer<CompanySettingsWindow> self(this);
    AccountWindow::reloadCompanySettingsAccounts = [self] {
        if (self)
            self->loadAccounts();
    };
    PeopleWindows::listHooks().reloadCompanySettingsPeople = [self] {
        if (self)
            self->loadPeople();
    };
    // What an import or the sync client stored shows on the shared window's pages.
    Globals::listenForRecordChanges(this, [this](Globals::RecordKinds kinds) {
        if (existing() != this)
            return;
        // The kinds are combined flags, so one announcement may concern several; each is tested on
        // its own instead of in an else chain.
        if (kinds & Globals::RecordKind::Transactions)
            loadTransactionCount();
        if (kinds & Globals::RecordKind::Accounts)
            loadAccounts();
        if (kinds & Globals::RecordKind::People)
            loadPeople();
    });
}

// ---- construction ----------------------------------------------------------------------------

void CompanySettingsWindow::setUpWindow()
{
    setObjectName(QStringLiteral("CompanySettingsWindow"));
    // Closing destroys the window, so nothing typed or selected in it carries over to the next
    // opening.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint);
    setWindowTitle(QStringLiteral("Company Settings"));
    setModal(false);

    // The content area and the layout must be given the same design size, because the positions
    // passed to place() are worked out for 858 by 574.
    m_content = MenuBar::instance().createContentArea(this, QSize(858, 574));
    m_layout = new AnchorLayout(m_content, QSize(858, 574));
}

void CompanySettingsWindow::place(QWidget* control, int left, int top, int width, int height, const char* locks)
{
    m_layout->place(control, left, top, width, height, QString::fromLatin1(locks));
}

// value() checks the range, so an index outside 0 to 10 gives null instead of failing.
QWidget* CompanySettingsWindow::page(int index) const { return m_pages.value(index); }

QLabel* CompanySettingsWindow::label(int pageIndex, const char* name, const QString& text, int left, int top, int width,
                                  int height, int size, int options, const QColor& color)
{
    // A negative index puts the label on the window's content area, outside the page stack, where
    // it stays visible whichever page is shown.
    QWidget* parent = pageIndex >= 0 ? page(pageIndex) : m_content;
    QLabel* l = (options & Localized) ? new LocalizedStaticText(text, parent) : new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    l->setFont(sizedFont(l->font(), size));
    if (options & Bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    // Centre wins over Right when both are given, and neither means left. Multi aligns to the top,
    // wraps the words and switches on the fitting below.
    Qt::Alignment h = (options & Centre) ? Qt::AlignHCenter : (options & Right) ? Qt::AlignRight : Qt::AlignLeft;
    l->setAlignment(h | ((options & Multi) ? Qt::AlignTop : Qt::AlignVCenter));
    l->setWordWrap(options & Multi);
    if (options & Multi) {
        // A long text keeps to its designed box: its font shrinks until the text fits (worked
        // out once per label, the texts and boxes being fixed).
        static QHash<QString, qreal> fitted;
        QFont f = l->font();
        // The key holds the label's name and starting size but neither its text nor its box. Two
        // multi-line labels with the same name and size would share one fitted size, so each needs
        // a name of its own.
        const QString key = QLatin1String(name) + QLatin1Char('/') + QString::number(f.pointSizeF());
        auto it = fitted.constFind(key);
        if (it == fitted.constEnd()) {
            const int flags = Qt::TextWordWrap | int(l->alignment());
            // The test rectangle is as wide as the box but practically endless in height, so the
            // wrapped text reports the height it really needs. The font shrinks by half a point at
            // a time, 9 to 8.5 to 8, until that height fits. It stops on reaching 6 points even if
            // the text is still too tall.
            while (f.pointSizeF() > 6 &&
                   QFontMetrics(f).boundingRect(QRect(0, 0, width, 100000), flags, text).height() > height)
                f.setPointSizeF(f.pointSizeF() - 0.5);
            it = fitted.insert(key, f.pointSizeF());
        }
        f.setPointSizeF(*it);
        l->setFont(f);
    }
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    place(l, left, top, width, height);
    return l;
}

QPushButton* CompanySettingsWindow::button(int pageIndex, const char* name, const QString& caption, int left, int top,
                                        int width, int height, int size)
{
    auto* b = new QPushButton(caption, page(pageIndex));
    b->setObjectName(QLatin1String(name));
    // In a dialog, push buttons are auto-default unless told otherwise, and a focused one would
    // then take over Return from Next.
    b->setAutoDefault(false);
    b->setFont(sizedFont(b->font(), size));
    place(b, left, top, width, height);
    return b;
}

SelectAllEditField* CompanySettingsWindow::field(int pageIndex, const char* name, int left, int top, int width,
                                              int height)
{
    auto* f = new SelectAllEditField(page(pageIndex));
    f->setObjectName(QLatin1String(name));
    place(f, left, top, width, height);
    return f;
}

// Makes a label report hovering and presses to eventFilter. That function acts only on the link
// labels it compares by pointer, so a new link has to be added there as well.
void CompanySettingsWindow::makeLink(QLabel* l)
{
    l->setAttribute(Qt::WA_Hover);
    l->installEventFilter(this);
}

void CompanySettingsWindow::createControls()
{
    // Has to run first: it creates the page widgets that page() hands to the functions after it as
    // parents.
    createFrame();
    createCompanyPage();
    createCalendarPage();
    createAssistantPages();
    createDataPages();
    createChecksPage();
    createSyncPage();
    createCurrenciesPage();
}

void CompanySettingsWindow::createFrame()
{
    pageList = new AlternatingListBox(m_content);
    pageList->setObjectName(QStringLiteral("pageList"));
    pageList->setListColumnCount(1);
    pageList->setHeaderHidden(true);
    pageList->setSelectionMode(QAbstractItemView::SingleSelection);
    pageList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    pageList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pageList->setRootIsDecorated(false);
    pageList->setIndentation(0);
    pageList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Only a starting value; prepareForUse replaces it with the height of the role.
    pageList->setProperty("RowHeight", 48);
    pageList->setItemDelegate(new PageListDelegate(pageList, this));
    pageList->paintCellBackground = [this](QPainter& g, int w, int h, qint64 row, qint64 column) {
        return paintPageRowBackground(g, w, h, int(row), int(column));
    };
    place(pageList, 0, 0, 186, 574, "LTB");
    connect(pageList, &QTreeWidget::itemSelectionChanged, this, [this] { onPageRowChanged(); });

    pages = new QStackedWidget(m_content);
    pages->setObjectName(QStringLiteral("pages"));
    // Eleven pages, 0 to 10, one for each tag in pageOfTag. The stack and m_pages are filled
    // together, so one index serves both.
    for (int i = 0; i <= 10; ++i) {
        auto* p = new QWidget(pages);
        p->setObjectName(QStringLiteral("page%1").arg(i));
        pages->addWidget(p);
        m_pages.append(p);
    }
    pages->setCurrentIndex(0);
    place(pages, 186, 0, 672, 506, "TR");

    nextButton = new LocalizedPushButton(QStringLiteral("Next"), m_content);
    nextButton->setObjectName(QStringLiteral("nextButton"));
    nextButton->setAutoDefault(false);
    nextButton->setDefault(true);
    place(nextButton, 758, 534, 80, 20, "TR");
    connect(nextButton, &QPushButton::clicked, this, [this] { onNextClicked(); });

    previousButton = new LocalizedPushButton(QStringLiteral("Previous"), m_content);
    previousButton->setObjectName(QStringLiteral("previousButton"));
    previousButton->setAutoDefault(false);
    place(previousButton, 666, 534, 80, 20, "TR");
    connect(previousButton, &QPushButton::clicked, this, [this] { onPreviousClicked(); });

    leaveAssistantButton = new QPushButton(QStringLiteral("Leave Setup Assistant"), m_content);
    leaveAssistantButton->setObjectName(QStringLiteral("leaveAssistantButton"));
    leaveAssistantButton->setAutoDefault(false);
    place(leaveAssistantButton, 198, 534, 162, 20, "TR");
    connect(leaveAssistantButton, &QPushButton::clicked, this, [this] { onLeaveAssistantClicked(); });

    buttonSeparator = new QFrame(m_content);
    buttonSeparator->setObjectName(QStringLiteral("buttonSeparator"));
    buttonSeparator->setFrameShape(QFrame::HLine);
    buttonSeparator->setFrameShadow(QFrame::Sunken);
    place(buttonSeparator, 195, 518, 644, 4, "TR");

    // The menu and the network manager are children of the window and are destroyed with it.
    checkFormatMenu = new ContextMenu(this);
    checkFormatMenu->setObjectName(QStringLiteral("checkFormatMenu"));
    rateNetwork = new QNetworkAccessManager(this);
    rateNetwork->setObjectName(QStringLiteral("rateNetwork"));
    checkFormatMenu->Action = [this](const QString& text, const QString&) { onCheckFormatChosen(text); };

    // Beyond the right edge: never seen, but they hold two sync settings.
    m_debtCreditModes = new QButtonGroup(this);
    m_debtCreditModes->setExclusive(true);
    // The number given to each button is its id in the group and also the value stored under
    // BRKSYNCdcmode, so 0 and 1 cannot be renumbered without changing what stored settings mean.
    auto* dc1 = makeMember<LocalizedRadioButton>(m_debtCreditModes, "debtCreditModeButton", 1, m_content,
                                                 QStringLiteral("As Accounts Receivable Items  (Not Yet Implemented)"));
    dc1->setFont(sizedFont(dc1->font(), 11));
    dc1->setEnabled(false);
    place(dc1, 1001, 785, 314, 20);
    dc1->hide();
    convertDebtsWhenPaidCheckBox = new LocalizedCheckBox(QStringLiteral("Convert when paid in Brackenwell"), m_content);
    convertDebtsWhenPaidCheckBox->setObjectName(QStringLiteral("convertDebtsWhenPaidCheckBox"));
    convertDebtsWhenPaidCheckBox->setFont(sizedFont(convertDebtsWhenPaidCheckBox->font(), 11));
    convertDebtsWhenPaidCheckBox->setEnabled(false);
    place(convertDebtsWhenPaidCheckBox, 1022, 805, 293, 20);
    convertDebtsWhenPaidCheckBox->hide();
    auto* dc0 = makeMember<LocalizedRadioButton>(m_debtCreditModes, "debtCreditModeButton", 0, m_content,
                                                 QStringLiteral("As Transactions once paid in Brackenwell"));
    dc0->setFont(sizedFont(dc0->font(), 11));
    dc0->setEnabled(false);
    // Checked before the handler below is connected, so setting up this default stores nothing.
    dc0->setChecked(true);
    place(dc0, 1001, 731, 314, 20);
    // No stop of Tab either: the focus there would show nowhere.
    for (QWidget* outside : {static_cast<QWidget*>(dc0), static_cast<QWidget*>(dc1),
                             static_cast<QWidget*>(convertDebtsWhenPaidCheckBox)})
        outside->setFocusPolicy(Qt::NoFocus);
    // A switch reports twice, once for the button going off and once for the one going on; testing
    // "on" stores the choice once.
    connect(m_debtCreditModes, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on && !isLoading && !Globals::saveCompanySetting(QStringLiteral("BRKSYNCdcmode"), qint64(id))) {
            // The save failed, so the buttons go back to the stored mode. isLoading is raised
            // meanwhile, otherwise the correction would itself count as a choice and be saved. A
            // stored value other than 0 or 1 leaves the buttons as they are.
            isLoading = true;
            const qint64 stored =
                wholeNumber(Globals::readCompanySetting(QStringLiteral("BRKSYNCdcmode"), QStringLiteral("number"), 11));
            if (stored == 0 || stored == 1)
                debtCreditModeButton(int(stored))->setChecked(true);
            isLoading = false;
        }
    });
    connect(convertDebtsWhenPaidCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        // loadSettings sets this box as well; without the test, merely opening the editor would
        // write the value back.
        if (!isLoading)
            Globals::saveCompanySetting(QStringLiteral("BRKSYNCdoconvertdebts"), on);
    });

    setTabOrder(pageList, pages);
    setTabOrder(pages, nextButton);
    setTabOrder(nextButton, previousButton);
    setTabOrder(previousButton, leaveAssistantButton);
}

// ---- accessors of the sets -------------------------------------------------------------------

QAbstractButton* CompanySettingsWindow::receivablesModeButton(int index) const { return m_receivablesModes->button(index); }
// Null for an id the set does not contain, which is why loadSettings checks the range before using
// the result.
QAbstractButton* CompanySettingsWindow::syncModeButton(int index) const { return m_syncModes->button(index); }
QAbstractButton* CompanySettingsWindow::updateSourceButton(int index) const { return m_updateSources->button(index); }
QAbstractButton* CompanySettingsWindow::debtCreditModeButton(int index) const { return m_debtCreditModes->button(index); }
// Gives -1 while no button of the set is checked.
int CompanySettingsWindow::selectedReceivablesMode() const { return m_receivablesModes->checkedId(); }
int CompanySettingsWindow::selectedSyncMode() const { return m_syncModes->checkedId(); }

// ---- opening and the two uses ----------------------------------------------------------------

void CompanySettingsWindow::Open()
{
    // Centred for the laid-out size, whatever the use has made of the height since.
    const QSize frame(width(), height() - m_content->height() + m_laidOutHeight);
    // The position is worked out from the laid-out height. The editor's content is 506 high with a
    // laid-out height of 574, so a window 530 high is centred as if it were 598. prepareForUse
    // must have run before this, as it sets that height.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(centredPosition(screen->size(), frame));
    welcomeLabel->setText(uiText("Quillmark is a professional accounting package that mixes ease of use and a streamlined "
                           "interface with double-entry accounting features found in larger accounting packages."));
    loadPresetSets();
}

void CompanySettingsWindow::prepareForUse()
{
    App().addToMethodTrail(QStringLiteral("1810101"));
    isLoading = true;
    fiscalYearStartPopup->removeAllRows();
    taxYearStartPopup->removeAllRows();
    // The rows run from month 1 to 12, so a row's index is the month minus one.
    for (int month = 1; month <= 12; ++month) {
        const QString name = Formatters::monthText(month, false);
        fiscalYearStartPopup->addRow(name);
        taxYearStartPopup->addRow(name);
    }
    // The first month is only a starting point. The editor replaces it with the stored month in
    // loadSettings, which the assistant does not call here.
    fiscalYearStartPopup->setListIndex(0);
    taxYearStartPopup->setListIndex(0);
    isLoading = false;

    const bool assistant = isSetupAssistant;
    // The button can be used only when the application has supplied a function for it to run.
    historicalDataButton->setEnabled(bool(AppCommands::hooks().showHistoricalData));
    nextButton->setVisible(assistant);
    previousButton->setVisible(assistant);
    leaveAssistantButton->setVisible(assistant);
    buttonSeparator->setVisible(assistant);
    // Return on every page of the assistant goes on (Next, its default button), also from a
    // button of the page that the focus came back to after its window closed (Create New
    // Account...): Space presses the page's buttons. The settings editor has no default
    // button: there Return presses the focused one.
    ButtonReturnKey::leaveToDefaultButton(pages, assistant);
    // Where the screen is lower than the assistant (a large scale), a compact arrangement keeps
    // its buttons on the screen: the separator right below the pages' lowest controls, the
    // buttons close under it.
    const bool compact = assistant && ScreenFitPane::room(this).height() < 574;
    // A room of 573 gives the compact height and 574 the full one. Compact, the pages end at 493,
    // the separator covers 495 to 499 and the buttons 504 to 524, within a content height of 534.
    m_laidOutHeight = compact ? 534 : 574;
    // 506 is exactly the height of the pages, so in the editor the strip that holds the
    // assistant's buttons is cut off.
    m_content->setFixedSize(858, assistant ? m_laidOutHeight : 506);
    // Changes the rectangle held by the layout and keeps left and width. Both arrangements are
    // written out in full on each call, because an open editor can be prepared again.
    const auto moveTo = [this](QWidget* control, int top, int height) {
        QRect r = m_layout->currentRect(control);
        r.moveTop(top);
        r.setHeight(height);
        m_layout->setRect(control, r);
    };
    moveTo(pages, 0, compact ? 493 : 506);
    moveTo(buttonSeparator, compact ? 495 : 518, 4);
    for (QWidget* b : {static_cast<QWidget*>(nextButton), static_cast<QWidget*>(previousButton),
                       static_cast<QWidget*>(leaveAssistantButton)})
        moveTo(b, compact ? 504 : 534, 20);

    // Forgets the row of the earlier list; otherwise onPageRowChanged could try to select it again
    // in the new one.
    m_lastRow = -1;
    {
        const QSignalBlocker block(pageList);
        pageList->removeAllRows();
    }
    pageList->setProperty("RowHeight", assistant ? 22 : 34);
    QFont listFont = pageList->font();
    listFont.setPointSizeF(QApplication::font().pointSizeF());
    pageList->setFont(listFont);
    {
        // Signals stay blocked while the rows are added, so that no page change runs on a
        // half-filled list. The explicit call to onPageRowChanged further down makes up for it.
        const QSignalBlocker block(pageList);
        if (assistant) {
            for (const PageRow& r : kAssistantRows) {
                const int row = pageList->addRow(uiText(r.caption));
                pageList->setCellTag(row, 0, QString::fromLatin1(r.tag));
            }
        } else {
            for (const PageRow& r : kEditorRows) {
                const int row = pageList->addRow(uiText(r.caption));
                pageList->setCellTag(row, 0, QString::fromLatin1(r.tag));
            }
        }
    }
    // The delegate reads the row height from a plain property, and changing that does not lay the
    // rows out again by itself.
    pageList->doItemsLayout();
    pageList->setListIndex(0);
    onPageRowChanged(); // also when row 0 was selected before

    if (assistant) {
        // The two equity accounts a new company starts with: one group, a failure reported.
        const bool stored = Db::runWrite([] {
            for (const char* name : {"Capital Stock", "Opening Balance Equity"}) {
                const QString n = uiText(name);
                // An account that already exists under this name is skipped, so running the
                // assistant again adds no second one.
                if (Globals::findAccountByName(n, false) != 0)
                    continue;
                SQLite::Statement ins(Db::conn(),
                                      "INSERT INTO Accounts (Name, Type, AccountAttachedTo, Association, TotalsFields) "
                                      "VALUES (?, 9, -1, ?, ?)");
                Db::bindText(ins, 1, n);
                Db::bindText(ins, 2, QStringLiteral("None"));
                // The type passed here must match the 9 written in the statement, so that the
                // totals fields belong to the type of the inserted account.
                Db::bindText(ins, 3, AccountTypes::newAccountTotalsFields(9));
                ins.exec();
            }
        });
        // Loads the list even after a failed write, so that the page shows what is really stored.
        // Other lists are told only when the write succeeded.
        loadAccounts();
        if (stored)
            Globals::announceRecordsChanged(Globals::RecordKind::Accounts); // every other open list of accounts
    } else {
        // Only the editor reads the stored settings into the pages; the assistant fills just its
        // account list here.
        loadCheckFormats();
        loadSettings();
    }
    enableImportButtons();
}

bool CompanySettingsWindow::showModal()
{
    prepareForUse();
    // Overrides the non-modal setting made in setUpWindow: while the assistant runs, the
    // application's other windows take no input.
    setWindowModality(Qt::ApplicationModal);
    // Blocks until the window closes. As it deletes itself on closing, it may be gone when this
    // returns, so no member is touched afterwards.
    exec();
    return true;
}

// ---- loading the settings into the pages -----------------------------------------------------

void CompanySettingsWindow::loadSettings()
{
    App().addToMethodTrail(QStringLiteral("1810301"));
    // Stays raised until every control is filled. The setters below trigger the same signals as a
    // user's input, and the handlers would otherwise store each value again.
    isLoading = true;
    showStoredMonth(fiscalYearStartPopup, FiscalDates::thisFiscalYearStart());
    showStoredMonth(taxYearStartPopup, FiscalDates::thisTaxYearStart());

    auto text = [](const char* name, qint64 defaultIndex) {
        return Globals::readCompanySetting(QString::fromLatin1(name), QStringLiteral("string"), defaultIndex).toString();
    };
    companyNameField->setText(text("CompanyName", 1));
    legalNameField->setText(text("LegalCompanyName", 1));
    taxIdField->setText(text("TaxID", 1));
    emailField->setText(text("CompanyEmail", 1));
    addressField->setPlainText(text("CompanyAddress", 1));
    currencyTextField->setText(text("CurrencyString", 7));
    currencySymbolField->setText(text("CurrencySymbol", 8));

    const bool useAP =
        Globals::readCompanySetting(QStringLiteral("UseAccountsPayable"), QStringLiteral("boolean"), 2).toBool();
    // Button 0 stands for accounts payable in use and button 1 for not in use, the reverse of what
    // the boolean's own number would suggest.
    selectReceivablesModeQuietly(useAP ? 0 : 1);

    convertDebtsWhenPaidCheckBox->setChecked(
        Globals::readCompanySetting(QStringLiteral("BRKSYNCdoconvertdebts"), QStringLiteral("boolean"), 9).toBool());
    convertInvoicesWhenPaidCheckBox->setChecked(
        Globals::readCompanySetting(QStringLiteral("BRKSYNCdoconvertinvoices"), QStringLiteral("boolean"), 9).toBool());

    // A value that cannot be read comes back as -1 and fails the range test below, so the buttons
    // keep their present state; a stored 2 selects button 2.
    const qint64 mode =
        wholeNumber(Globals::readCompanySetting(QStringLiteral("BRKSYNCmainmode"), QStringLiteral("number"), 10));
    if (mode >= 0 && mode <= 3)
        syncModeButton(int(mode))->setChecked(true);
    const qint64 dcMode =
        wholeNumber(Globals::readCompanySetting(QStringLiteral("BRKSYNCdcmode"), QStringLiteral("number"), 11));
    if (dcMode == 0 || dcMode == 1)
        debtCreditModeButton(int(dcMode))->setChecked(true);
    enableSyncOptions();

    // The default accounts of the sync.
    auto fillAccounts = [](QComboBox* popup, int type, const char* setting) {
        const qint64 stored =
            wholeNumber(Globals::readCompanySetting(QString::fromLatin1(setting), QStringLiteral("number"), 10));
        popup->clear();
        try {
            SQLite::Statement q(Db::conn(),
                                "SELECT Name, ID FROM Accounts WHERE Type = ? ORDER BY Name COLLATE NOCASE");
            q.bind(1, type);
            while (q.executeStep()) {
                const qint64 id = q.getColumn(1).getInt64();
                popup->addItem(Db::readText(q.getColumn(0)), id);
                // Qt makes the first item added to an empty combo box current by itself, so the
                // index is set only where the stored account is not already the current row.
                if (id == stored && popup->currentIndex() != popup->count() - 1)
                    popup->setCurrentIndex(popup->count() - 1);
            }
        } catch (const std::exception&) {
            // an unreadable list stays as far as it was read
        }
        // Tells a real match from Qt's automatic choice of row 0. With accounts 4 and 9 and 9
        // stored, row 1 is current and matches. With 7 stored, row 0 is current but holds 4, so
        // nothing is found and the choice is cleared.
        bool found = false;
        for (int i = 0; i < popup->count() && !found; ++i)
            found = popup->itemData(i).toLongLong() == stored && popup->currentIndex() == i;
        // A stored account that is not listed shows as none chosen: viewing the page stores nothing.
        if (!found)
            popup->setCurrentIndex(-1);
    };
    fillAccounts(syncBankAccountPopup, 0, "BRKSYNCdefaultbank");
    fillAccounts(syncIncomeAccountPopup, 3, "BRKSYNCdefaultincome");

    const QString last = text("BRKSYNClasttime", 12);
    QString shown;
    // Three outcomes: the word NONE in any case shows the translated "None", a readable date is
    // shown in the user's format, and other text appears as it is.
    if (last.compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0) {
        shown = uiText("None");
    } else {
        const QDateTime when = Db::parseStoredDate(last);
        shown = when.isValid() ? ValueText::formatDate(when) + QStringLiteral("  -  ") +
                                     QLocale().toString(when.time(), QLocale::LongFormat)
                               : last; // a text that is no date is shown as stored
    }
    lastImportLabel->setText(uiText("Last Import") + QStringLiteral(": ") + shown);

    loadCurrencies();
    isLoading = false;
}

// ---- page list -------------------------------------------------------------------------------

void CompanySettingsWindow::onPageRowChanged()
{
    const int row = pageList->listIndex();
    if (row < 0) {
        // Once a row is selected, one stays selected.
        if (m_lastRow >= 0 && m_lastRow < pageList->listCount()) {
            // Blocked so that putting the row back does not run this function a second time.
            const QSignalBlocker block(pageList);
            pageList->setListIndex(m_lastRow);
        }
        return;
    }
    // Remembered before anything else happens, so that a later loss of the selection can return to
    // this row.
    m_lastRow = row;
    const QString tag = pageList->cellTag(row, 0).toString();
    const int p = pageOfTag(tag);
    // A tag without a page leaves the page shown before in place.
    if (p >= 0)
        pages->setCurrentIndex(p);
    if (p == 0)
        companyNameField->setFocus(Qt::OtherFocusReason);
    setWindowTitle(uiText("Company Settings") + QStringLiteral(" - ") + pageList->cellText(row, 0));
    // onNextClicked checks for this caption before it finishes, so both must use the same text.
    // The assistant has eight rows, so row 7 shows Finish.
    nextButton->setText(row == pageList->listCount() - 1 ? uiText("Finish") : uiText("Next"));
    // A page may have enabled controls of its own as it was shown.
    ViewingOnly::lockEditing(pages);
}

// Returning false hands the row back to the delegate, which then draws the style's background.
// That happens for rows that are not selected and when the strip picture is missing.
bool CompanySettingsWindow::paintPageRowBackground(QPainter& g, int width, int height, int row, int)
{
    if (row != pageList->listIndex())
        return false;
    const QPixmap strip = companyPicture(isSetupAssistant ? QStringLiteral("selectionbgTWENTY") : QStringLiteral("selectionbg48"));
    if (strip.isNull())
        return false;
    // One pixel column of the strip is stretched across the row. The assistant also scales its 20
    // pixels to the row's height, while the editor draws 48 pixels unscaled and lets the
    // delegate's clip cut them to the 34 pixel row.
    if (isSetupAssistant)
        g.drawPixmap(QRect(0, 0, width, height), strip, QRect(0, 0, 1, 20));
    else
        g.drawPixmap(QRect(0, 0, width, 48), strip, QRect(0, 0, 1, 48));
    return true;
}

bool CompanySettingsWindow::paintPageRowText(QPainter& g, int width, int, int row, int)
{
    const bool selected = row == pageList->listIndex();
    const QString caption = pageList->cellText(row, 0);
    // The y value is the text's baseline, not its top. The x value leaves 4 pixels after the icon:
    // 16 wide in the assistant, 32 in the editor.
    const QPoint textAt = isSetupAssistant ? QPoint(20, 15) : QPoint(36, 21);
    // Every page's name whole (bold when chosen), in one type size for the whole list.
    QStringList names;
    for (int i = 0; i < pageList->listCount(); ++i)
        names << pageList->cellText(i, 0);
    // Fitting all the captions together stops the type size from differing between rows. In the
    // editor a cell 186 wide leaves 186 - 36 - 2 = 148 pixels for the text.
    g.setFont(TextFit::fontForTexts(g.font(), names, width - textAt.x() - 2, true));
    if (selected) {
        QFont f = g.font();
        f.setBold(true);
        g.setFont(f);
        GraphicsExtras::drawShadowedText(g, caption, textAt.x(), textAt.y(), true);
        f.setBold(false);
        g.setFont(f);
    } else {
        g.setPen(QColor(0, 0, 0));
        g.drawText(textAt, caption);
    }
    const QPixmap icon = companyPicture(iconOfTag(pageList->cellTag(row, 0).toString(), isSetupAssistant));
    // A row whose icon cannot be found keeps its caption and goes without a picture.
    if (!icon.isNull()) {
        g.setRenderHint(QPainter::SmoothPixmapTransform);
        g.drawPixmap(isSetupAssistant ? QRect(0, 3, 16, 16) : QRect(0, 1, 32, 32), icon);
    }
    return true;
}

// ---- navigation and leaving ------------------------------------------------------------------

void CompanySettingsWindow::onNextClicked()
{
    const int row = pageList->listIndex();
    const int last = pageList->listCount() - 1;
    if (row < last) {
        // Selecting the row runs onPageRowChanged, which switches the page. The focus is moved
        // after that because focusShownPage looks at the page now showing.
        pageList->setListIndex(row + 1);
        focusShownPage();
        return;
    }
    if (nextButton->text().compare(uiText("Finish"), Qt::CaseInsensitive) != 0)
        return;
    // Set before close(), so that shouldKeepOpen neither asks for confirmation nor adds the basic
    // accounts a second time.
    isFinished = true;
    addBasicAccounts();
    close();
}

void CompanySettingsWindow::onPreviousClicked()
{
    const int row = pageList->listIndex();
    if (row > 0)
        pageList->setListIndex(row - 1);
    focusShownPage();
}

// After Next or Previous the focus is on the shown page's first field that takes typing, or on
// Next where the page has none: Return then presses Next again, never a button of the page that
// the hidden field's focus would have passed to (Generate Sample Data...).
void CompanySettingsWindow::focusShownPage()
{
    QWidget* page = pages->currentWidget();
    // The focus chain is a ring, so starting after Next and stopping on reaching it again visits
    // each widget once, in Tab order.
    for (QWidget* w = nextButton->nextInFocusChain(); page && w != nextButton; w = w->nextInFocusChain()) {
        const bool typed = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QPlainTextEdit*>(w);
        // The chain runs through the whole window, so the field must lie inside the shown page. It
        // must also be enabled and reachable by Tab, which passes over fields that have been
        // locked or hidden.
        if (typed && page->isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    nextButton->setFocus(Qt::TabFocusReason);
}

// Asks nothing itself: the close event leads to shouldKeepOpen, so this button and the close box
// raise the same question.
void CompanySettingsWindow::onLeaveAssistantClicked() { close(); }

bool CompanySettingsWindow::confirmLeavingAssistant()
{
    const QString yes = uiText("Yes");
    const QString answer = prompter().askButtons(Prompter::Kind::Warn, 
        uiText("Are you sure you'd like to exit the setup assistant?"),
        uiText("If you leave now, Quillmark will automatically generate a few basic accounts and setup a default empty "
          "company. You can come back to modify company settings later via the Company Menu."),
        {yes, uiText("Cancel")}, 1, Prompter::Icon::Caution, this);
    // The answer is the text of the chosen button, so it is compared with the same translated word
    // that was offered. Anything other than Yes means staying.
    return answer == yes;
}

// True means that the close is refused. The editor and a finished assistant close without a
// question here. An assistant left early still gets the basic accounts that Finish would have
// added.
bool CompanySettingsWindow::shouldKeepOpen(bool)
{
    if (isFinished || !isSetupAssistant)
        return false;
    if (!confirmLeavingAssistant())
        return true;
    addBasicAccounts();
    return false;
}

// Handles only Escape, character 27. The key counts as handled even when an unsettled currency
// field keeps the window open, so nothing else reacts to it.
bool CompanySettingsWindow::keyDown(const QString& key)
{
    if (key != QString(QChar(27)))
        return false;
    if (settleTypedCurrencyFields())
        close();
    return true;
}

void CompanySettingsWindow::closeEvent(QCloseEvent* event)
{
    // A fiscal month walked to with the arrow keys is chosen as the window closes.
    if (!m_closing)
        fiscalYearStartPopup->chooseWalkedRow();
    // A rate or tag typed and not yet stored is asked about, whichever way the window closes
    // (the close box, the program's end), as Escape asks.
    if (!m_closing && (!settleTypedCurrencyFields() || shouldKeepOpen(false))) {
        // Refusing leaves the instance slot and the refresh hooks in place, so the window goes on
        // as before.
        event->ignore();
        return;
    }
    m_closing = true; // a window that has agreed to close does not ask again
    LocalizedWindow::closeEvent(event);
    // The base class has the last word on the close, so the clean-up waits until the event has
    // come back accepted.
    if (event->isAccepted())
        dropUntouchedNewCurrency();
    if (event->isAccepted() && g_instance == this) {
        // Closed: the next use makes a new window, even before this one is deleted.
        g_instance = nullptr;
        // Done here as well as in the destructor because deletion comes later, and until then the
        // hooks would still reload a closed window.
        if (g_refresherOwner == this) {
            AccountWindow::reloadCompanySettingsAccounts = nullptr;
            PeopleWindows::listHooks().reloadCompanySettingsPeople = nullptr;
            g_refresherOwner = nullptr;
        }
    }
}

// ---- events ------------------------------------------------------------------------------------

bool CompanySettingsWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only listens in: returning false lets the field receive its focus event as usual.
    if (watched == legalNameField && event->type() == QEvent::FocusIn) {
        onLegalNameFocused();
        return false;
    }
    auto* l = qobject_cast<QLabel*>(watched);
    if (l && (l == receivablesLinkLabel || l == doubleEntryLinkLabel || l == tutorialLinkLabel)) {
        switch (event->type()) {
        case QEvent::Enter: onLinkEntered(l); break;
        case QEvent::Leave: onLinkLeft(l); break;
        // The click function's result decides whether the press is used up here or goes on to the
        // label. Hovering only leaves the switch, so those events still reach the base class.
        case QEvent::MouseButtonPress:
            if (l == receivablesLinkLabel)
                return onReceivablesLinkClicked();
            if (l == doubleEntryLinkLabel)
                return onDoubleEntryLinkClicked();
            return onTutorialLinkClicked();
        default: break;
        }
    }
    return LocalizedWindow::eventFilter(watched, event);
}
