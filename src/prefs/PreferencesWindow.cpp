#include "prefs/PreferencesWindow.h"

#include "app/App.h"
#include "app/AppCommands.h"
#include "controls/GraphicsExtras.h"
#include "controls/LocalizedCheckBox.h"
#include "controls/LocalizedGroupBox.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/LocalizedPushButton.h"
#include "controls/LocalizedStaticText.h"
#include "controls/SelectAllEditField.h"
#include "controls/AlternatingListBox.h"
#include "model/CompanySettings.h"
#include "model/Localization.h"
#include "platform/AnchorLayout.h"
#include "platform/Beeper.h"
#include "platform/Db.h"
#include "platform/Prompter.h"
#include "prefs/Preferences.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHeaderView>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <cmath>

using Localization::localText;

QPointer<PreferencesWindow> PreferencesWindow::s_instance;

namespace {

const QString kDisplayOrder0 = QStringLiteral(
    "Older items will be shown at the top of the list and newer items at the bottom. If your account contains a "
    "very large amount of transactions and load times become more than one or two seconds, you may want to "
    "consider using Reverse Chronological.");
const QString kDisplayOrder1 = QStringLiteral(
    "Newer items are shown at the top of the list while older items are at the bottom. This mode will allow you to "
    "edit your Account while older items load in the background.");
const QString kConfirmOn = QStringLiteral(
    "A save dialog will appear when changes have been made to a row and you attempt to select a different row or "
    "press the return key.");
const QString kConfirmOff = QStringLiteral(
    "Changes will automatically be saved to each row when selecting a different row or pressing the return key.");
const QString kTabNextRow =
    QStringLiteral("When pressing tab and you reach the last field in a row, the next line will be selected.");
const QString kTabSameRow = QStringLiteral(
    "When pressing tab and you reach the last field in a row, the first field of the same row will be selected.");

constexpr qint64 kLimitMax = 1000000;

// Paints a list's cells through the window: its background handler (the list's own), then the
// window's text handler; a cell the handler leaves undrawn gets the list's ordinary text.
class PrefsListDelegate : public QStyledItemDelegate {
public:
    using TextPaint = std::function<bool(QPainter& g, int width, int height, int row, int column)>;
    PrefsListDelegate(AlternatingListBox* list, int rowHeight, TextPaint textPaint)
        : QStyledItemDelegate(list), m_list(list), m_rowHeight(rowHeight), m_textPaint(std::move(textPaint))
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect;
        painter->save();
        painter->translate(r.topLeft());
        painter->setClipRect(QRect(0, 0, r.width(), r.height()));
        painter->setFont(option.font);
        const bool background = m_list->Event_CellBackgroundPaint(*painter, r.width(), r.height(), index.row(),
                                                                  index.column());
        const bool drawn = m_textPaint && m_textPaint(*painter, r.width(), r.height(), index.row(), index.column());
        painter->restore();
        if (drawn)
            return;
        QStyleOptionViewItem opt(option);
        if (background)
            opt.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(painter, opt, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(m_rowHeight);
        return size;
    }

private:
    AlternatingListBox* m_list;
    int m_rowHeight;
    TextPaint m_textPaint;
};

QFont sizedFont(const QWidget* w, int points, bool bold = false)
{
    QFont f = w->font();
    // The designed sizes are relative to the 12-point system font.
    const qreal base = f.pointSizeF() > 0 ? f.pointSizeF() : 12.0;
    f.setPointSizeF(std::max<qreal>(6.0, base + (points - 12)));
    f.setBold(bold);
    return f;
}

void greyText(QLabel* label, int grey, int points)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(grey, grey, grey));
    label->setPalette(p);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (points > 0)
        label->setFont(sizedFont(label, points));
}

// Sets a pop-up's row only when the stored number is one of its rows.
void setRowIfValid(QComboBox* popup, qint64 row)
{
    if (row >= 0 && row < popup->count())
        popup->setCurrentIndex(static_cast<int>(row));
}

bool isSectionTag(const QVariant& tag)
{
    if (tag.typeId() != QMetaType::QString)
        return false;
    const QString t = tag.toString();
    return t == QLatin1String("accounttypes") || t == QLatin1String("transactiontypes") || t == QLatin1String("misc");
}

QImage makeIcon(const QColor& colour, const QString& glyph)
{
    QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient grad(0, 0, 0, 64);
    grad.setColorAt(0, colour.lighter(130));
    grad.setColorAt(1, colour.darker(120));
    p.setBrush(grad);
    p.setPen(QPen(colour.darker(150), 2));
    p.drawRoundedRect(QRectF(4, 4, 56, 56), 12, 12);
    QFont f = p.font();
    f.setPixelSize(34);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 64, 64), Qt::AlignCenter, glyph);
    return img;
}

} // namespace

// ---- the shared instance --------------------------------------------------------------------

PreferencesWindow* PreferencesWindow::instance()
{
    if (!s_instance) {
        s_instance = new PreferencesWindow();
        s_instance->setAttribute(Qt::WA_DeleteOnClose);
    }
    return s_instance;
}

PreferencesWindow* PreferencesWindow::existing() { return s_instance; }

PreferencesWindow::RDDisplayOrderButton::RDDisplayOrderButton(int index, const QString& caption, QWidget* parent)
    : LocalizedRadioButton(caption, parent), Index(index)
{
    setObjectName(QStringLiteral("RDDisplayOrder"));
    setProperty("index", index);
}

QImage PreferencesWindow::pagePicture(const QString& tag)
{
    // Made once for the life of the process.
    static const QHash<QString, QImage> pictures = [] {
        QHash<QString, QImage> h;
        h.insert(QStringLiteral("general"), makeIcon(QColor(90, 110, 140), QStringLiteral("Q")));
        h.insert(QStringLiteral("progrbehavior"), makeIcon(QColor(70, 130, 90), QStringLiteral("\u2699")));
        h.insert(QStringLiteral("display"), makeIcon(QColor(60, 100, 180), QStringLiteral("\u25A3")));
        h.insert(QStringLiteral("brackenwell"), makeIcon(QColor(150, 100, 50), QStringLiteral("B")));
        return h;
    }();
    return pictures.value(tag);
}

namespace {
// The selected page row's background: 1 pixel wide and 48 high, stretched across the row.
const QImage& selectionbg48()
{
    static const QImage img = [] {
        QImage i(1, 48, QImage::Format_RGB32);
        for (int y = 0; y < 48; ++y) {
            const int v = 150 - y;
            i.setPixel(0, y, qRgb(std::max(0, v - 80), std::max(0, v - 40), std::min(255, v + 60)));
        }
        return i;
    }();
    return img;
}
} // namespace

// ---- building -------------------------------------------------------------------------------

PreferencesWindow::PreferencesWindow(QWidget* parent) : LocalizedWindow(parent, Document)
{
    Layout();
    CreateControls();
}

void PreferencesWindow::Layout()
{
    setWindowTitle(QStringLiteral("Quillmark Preferences"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                   | Qt::CustomizeWindowHint);
    setFixedSize(803, 468);
}

void PreferencesWindow::CreateControls()
{
    auto* layout = new AnchorLayout(this, QSize(803, 468));
    auto name = [](QWidget* w, const char* n) { w->setObjectName(QLatin1String(n)); };
    auto place = [layout](QWidget* w, int l, int t, int width, int height) {
        layout->place(w, l, t, width, height, QStringLiteral("LT"));
    };
    auto rightLabel = [&](QWidget* parent, const char* n, const QString& text, int l, int t, int w, int h) {
        auto* label = new QLabel(text, parent);
        name(label, n);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        place(label, l, t, w, h);
        return label;
    };
    auto popup = [&](QComboBox* box, const char* n, const QStringList& rows, int l, int t, int w, int h) {
        name(box, n);
        box->addItems(rows);
        box->setCurrentIndex(0);
        place(box, l, t, w, h);
    };
    auto localizedPopup = [&](QWidget* parent, const char* n, const QStringList& rows, int l, int t, int w, int h,
                              void (PreferencesWindow::*handler)()) {
        auto* box = new LocalizedPopupMenu(parent);
        popup(box, n, rows, l, t, w, h);
        box->Change = [this, handler] { (this->*handler)(); };
        return box;
    };
    auto plainPopup = [&](QWidget* parent, const char* n, const QStringList& rows, int l, int t, int w, int h,
                          void (PreferencesWindow::*handler)()) {
        auto* box = new QComboBox(parent);
        popup(box, n, rows, l, t, w, h);
        connect(box, &QComboBox::currentIndexChanged, this, [this, handler] { (this->*handler)(); });
        return box;
    };
    auto checkBox = [&](QCheckBox* box, const char* n, int l, int t, int w, int h, void (PreferencesWindow::*handler)()) {
        name(box, n);
        place(box, l, t, w, h);
        // Action: any change of the value, by the user or by LoadAllPrefs.
        connect(box, &QCheckBox::toggled, this, [this, handler] { (this->*handler)(); });
    };

    // Page list.
    ListBox8 = new AlternatingListBox(this);
    name(ListBox8, "ListBox8");
    ListBox8->SetColumnCount(1);
    ListBox8->setHeaderHidden(true);
    ListBox8->header()->setStretchLastSection(true);
    ListBox8->setRootIsDecorated(false);
    ListBox8->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox8->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ListBox8->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox8->setFocusPolicy(Qt::StrongFocus);
    ListBox8->setItemDelegate(new PrefsListDelegate(ListBox8, 34, [this](QPainter& g, int w, int h, int r, int c) {
        return ListBox8_CellTextPaint(g, w, h, r, c);
    }));
    ListBox8->CellBackgroundPaint = [this](QPainter& g, int w, int h, qint64 r, qint64 c) {
        return ListBox8_CellBackgroundPaint(g, w, h, static_cast<int>(r), static_cast<int>(c));
    };
    ListBox8->Open = [this] { ListBox8_Open(); };
    connect(ListBox8, &QTreeWidget::itemSelectionChanged, this, [this] { ListBox8_Change(); });
    // A row must stay selected: a click below the last row keeps the current page.
    ListBox8->MouseDown = [this](qint64 x, qint64 y) {
        const QPoint inViewport = ListBox8->viewport()->mapFrom(ListBox8, QPoint(int(x), int(y)));
        return !ListBox8->indexAt(inViewport).isValid();
    };
    place(ListBox8, 0, 0, 166, 468);

    PagePanel1 = new QStackedWidget(this);
    name(PagePanel1, "PagePanel1");
    QWidget* pages[5];
    for (int i = 0; i < 5; ++i) {
        pages[i] = new QWidget(PagePanel1);
        pages[i]->setObjectName(QStringLiteral("PagePanel1_%1").arg(i));
        PagePanel1->addWidget(pages[i]);
    }
    PagePanel1->setCurrentIndex(0);
    place(PagePanel1, 166, 0, 637, 468);

    // Panel 1, Program Behavior.
    GroupBox1 = new LocalizedGroupBox(QStringLiteral("Transaction List Behavior"), pages[1]);
    name(GroupBox1, "GroupBox1");
    place(GroupBox1, 196, 30, 566, 142);
    StaticText1 = rightLabel(GroupBox1, "StaticText1", QStringLiteral("Arrow Keys:"), 217, 63, 122, 20);
    PopArrowKeys = plainPopup(GroupBox1, "PopArrowKeys",
                              {QStringLiteral("Move Cursor Within Cell"),
                               QStringLiteral("Left/Right Move Cursor, Up/Down Change Cell"),
                               QStringLiteral("Left/Right/Up Change Cell, Down Change Cell unless in Combo Box"),
                               QStringLiteral("Always Change Cell")},
                              351, 64, 344, 20, &PreferencesWindow::PopArrowKeys_Change);
    CHConfirmSavingChanges = new QCheckBox(QStringLiteral("Confirm Saving Row Changes"), GroupBox1);
    checkBox(CHConfirmSavingChanges, "CHConfirmSavingChanges", 351, 98, 225, 20,
             &PreferencesWindow::CHConfirmSavingChanges_Action);
    StaticText7 = new QLabel(kConfirmOff, GroupBox1);
    name(StaticText7, "StaticText7");
    greyText(StaticText7, 122, 11);
    place(StaticText7, 351, 124, 341, 39);

    // Panel 0, General.
    StaticText2 = rightLabel(pages[0], "StaticText2", QStringLiteral("Transaction List Order:"), 208, 83, 136, 20);
    auto* orderGroup = new QButtonGroup(this);
    orderGroup->setExclusive(true);
    const QString orderCaptions[2] = {QStringLiteral("Chronological"), QStringLiteral("Reverse Chronological")};
    for (int i = 0; i < 2; ++i) {
        auto* b = new RDDisplayOrderButton(i, orderCaptions[i], pages[0]);
        m_rdDisplayOrder[i] = b;
        orderGroup->addButton(b, i);
        place(b, 353, i == 0 ? 81 : 104, 172, 22);
    }
    m_rdDisplayOrder[0]->setChecked(true);
    for (RDDisplayOrderButton* b : m_rdDisplayOrder)
        connect(b, &QRadioButton::toggled, this, [this, b](bool on) {
            if (on)
                RDDisplayOrder_Action(b);
        });

    // Panel 2, Display.
    ListColors = new AlternatingListBox(pages[2]);
    name(ListColors, "ListColors");
    ListColors->SetColumnCount(2);
    ListColors->SetHeadings({QStringLiteral("Colors"), QStringLiteral(" ")});
    ListColors->setRootIsDecorated(false);
    ListColors->setSelectionMode(QAbstractItemView::SingleSelection);
    ListColors->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ListColors->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListColors->header()->setStretchLastSection(false);
    ListColors->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    ListColors->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    ListColors->header()->resizeSection(1, 100);
    ListColors->header()->setSectionsMovable(false);
    ListColors->setItemDelegate(new PrefsListDelegate(ListColors, 20, [this](QPainter& g, int w, int h, int r, int c) {
        return ListColors_CellTextPaint(g, w, h, r, c);
    }));
    ListColors->CellClick = [this](qint64 row, qint64 column, qint64, qint64) {
        return ListColors_CellClick(static_cast<int>(row), static_cast<int>(column));
    };
    place(ListColors, 178, 14, 611, 364);
    StaticText3 = new QLabel(QStringLiteral("Color Transaction Lists By:"), pages[2]);
    name(StaticText3, "StaticText3");
    place(StaticText3, 178, 426, 161, 20);
    CheckTypeIcons = new QCheckBox(QStringLiteral("Show Account Type Icons in Lists"), pages[2]);
    checkBox(CheckTypeIcons, "CheckTypeIcons", 180, 387, 237, 20, &PreferencesWindow::CheckTypeIcons_Action);
    PushButton1 = new QPushButton(QStringLiteral("Restore Default Colors"), pages[2]);
    name(PushButton1, "PushButton1");
    PushButton1->setAutoDefault(false);
    place(PushButton1, 550, 387, 237, 20);
    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });

    // Panel 0: backup options.
    GroupBox2 = new LocalizedGroupBox(QStringLiteral("Backup Options"), pages[0]);
    name(GroupBox2, "GroupBox2");
    place(GroupBox2, 207, 210, 544, 143);
    StaticText5 = new LocalizedStaticText(QStringLiteral("Backup Data:"), GroupBox2);
    name(StaticText5, "StaticText5");
    StaticText5->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(StaticText5, 227, 239, 100, 20);
    PopBackupInterval = localizedPopup(GroupBox2, "PopBackupInterval",
                                       {QStringLiteral("Never"), QStringLiteral("Daily"), QStringLiteral("Weekly"),
                                        QStringLiteral("Monthly")},
                                       336, 241, 172, 20, &PreferencesWindow::PopBackupInterval_Change);
    PushButton3 = new LocalizedPushButton(QStringLiteral("Choose Backup Folder"), GroupBox2);
    name(PushButton3, "PushButton3");
    PushButton3->setAutoDefault(false);
    place(PushButton3, 559, 239, 172, 20);
    connect(PushButton3, &QPushButton::clicked, this, [this] { PushButton3_Action(); });
    StaticText6 = new QLabel(localText(QStringLiteral("No Folder Selected")), GroupBox2);
    name(StaticText6, "StaticText6");
    greyText(StaticText6, 120, 0);
    place(StaticText6, 336, 268, 395, 27);
    CheckBox15 = new LocalizedCheckBox(QStringLiteral("Limit Backup Folder"), GroupBox2);
    checkBox(CheckBox15, "CheckBox15", 336, 310, 166, 20, &PreferencesWindow::CheckBox15_Action);
    EditField4 = new SelectAllEditField(GroupBox2);
    name(EditField4, "EditField4");
    EditField4->setText(QStringLiteral("10"));
    EditField4->setEnabled(false);
    place(EditField4, 506, 310, 60, 20);
    connect(EditField4, &QLineEdit::editingFinished, this, [this] { EditField4_EditingFinished(); });
    PopupMenu10 = localizedPopup(GroupBox2, "PopupMenu10", {QStringLiteral("MB"), QStringLiteral("Files")}, 574, 311,
                                 65, 20, &PreferencesWindow::PopupMenu10_Change);
    PopupMenu10->setEnabled(false);
    StaticText51 = new LocalizedStaticText(QStringLiteral("Limit:"), GroupBox2);
    name(StaticText51, "StaticText51");
    StaticText51->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(StaticText51, 227, 310, 100, 20);
    StaticText4 = new LocalizedStaticText(kDisplayOrder0, pages[0]);
    name(StaticText4, "StaticText4");
    greyText(StaticText4, 122, 10);
    place(StaticText4, 355, 131, 393, 66);

    // Panel 3, Brackenwell Sync.
    StaticText8 = new QLabel(
        QStringLiteral("Brackenwell Syncing settings are modified and saved in your company's settings!"), pages[3]);
    name(StaticText8, "StaticText8");
    StaticText8->setFont(sizedFont(StaticText8, 12, true));
    StaticText8->setAlignment(Qt::AlignCenter);
    place(StaticText8, 202, 182, 564, 20);

    // Panel 1: reminders.
    GroupBox3 = new LocalizedGroupBox(QStringLiteral("Recurring Transactions"), pages[1]);
    name(GroupBox3, "GroupBox3");
    place(GroupBox3, 196, 299, 566, 102);
    StaticText9 = rightLabel(GroupBox3, "StaticText9", QStringLiteral("Remind Interval:"), 208, 330, 131, 20);
    PopupMenu1 = localizedPopup(GroupBox3, "PopupMenu1",
                                {QStringLiteral("Day"), QStringLiteral("Hour"), QStringLiteral("30 Minutes")}, 351, 331,
                                134, 20, &PreferencesWindow::PopupMenu1_Change);
    StaticText10 = new LocalizedStaticText(
        QStringLiteral("The duration between reminders when there are recurred transactions available."), GroupBox3);
    name(StaticText10, "StaticText10");
    greyText(StaticText10, 122, 11);
    place(StaticText10, 351, 356, 392, 33);

    // Panel 3: the company's sync settings.
    PushButton4 = new QPushButton(QStringLiteral("Edit Company's Brackenwell Syncing Settings..."), pages[3]);
    name(PushButton4, "PushButton4");
    PushButton4->setAutoDefault(false);
    place(PushButton4, 285, 207, 399, 22);
    connect(PushButton4, &QPushButton::clicked, this, [this] { PushButton4_Action(); });

    // Panel 1: the line editor.
    GroupBox4 = new LocalizedGroupBox(QStringLiteral("Split-Transaction Editor Behavior"), pages[1]);
    name(GroupBox4, "GroupBox4");
    place(GroupBox4, 196, 187, 566, 94);
    StaticText11 = rightLabel(GroupBox4, "StaticText11", QStringLiteral("Tab To End of Line:"), 208, 215, 131, 20);
    PopupMenu11 = localizedPopup(GroupBox4, "PopupMenu11", {QStringLiteral("Next Row"), QStringLiteral("Same Row")},
                                 351, 216, 134, 20, &PreferencesWindow::PopupMenu11_Change);
    StaticText101 = new LocalizedStaticText(kTabNextRow, GroupBox4);
    name(StaticText101, "StaticText101");
    greyText(StaticText101, 122, 11);
    place(StaticText101, 351, 243, 392, 26);

    // Panel 0: the remaining switches and the company file.
    CheckBox1 = new LocalizedCheckBox(QStringLiteral("Check for Updates on launch"), pages[0]);
    checkBox(CheckBox1, "CheckBox1", 207, 405, 544, 20, &PreferencesWindow::CheckBox1_Action);
    CheckBox11 = new LocalizedCheckBox(QStringLiteral("Show warnings when Quillmark encounters an error"), pages[0]);
    checkBox(CheckBox11, "CheckBox11", 207, 427, 544, 20, &PreferencesWindow::CheckBox11_Action);
    CheckBox16 = new LocalizedCheckBox(
        QStringLiteral("Include all sub-Account totals when calculating an Account's Total Ticker"), pages[0]);
    checkBox(CheckBox16, "CheckBox16", 207, 365, 544, 20, &PreferencesWindow::CheckBox16_Action);

    // Panel 2: colour mode.
    PopColorMode = localizedPopup(pages[2], "PopColorMode",
                                  {QStringLiteral("None"), QStringLiteral("-"),
                                   QStringLiteral("Associated Account(s) Color"), QStringLiteral("Transaction Type Color")},
                                  344, 427, 237, 20, &PreferencesWindow::PopColorMode_Change);

    Label1 = rightLabel(pages[0], "Label1", QStringLiteral("Current Data File:"), 208, 20, 136, 20);
    STDataFileText = new QLabel(QStringLiteral("Untitled"), pages[0]);
    name(STDataFileText, "STDataFileText");
    STDataFileText->setWordWrap(true);
    STDataFileText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    STDataFileText->setFont(sizedFont(STDataFileText, 11));
    STDataFileText->setCursor(Qt::PointingHandCursor);
    STDataFileText->installEventFilter(this);
    place(STDataFileText, 356, 24, 392, 39);

    // Keyboard order: the page list, then each page's controls by their place in the design.
    QWidget* order[] = {ListBox8,        PopArrowKeys,      CHConfirmSavingChanges, m_rdDisplayOrder[0],
                        m_rdDisplayOrder[1], ListColors,    CheckTypeIcons,         PushButton1,
                        PopBackupInterval, PushButton3,     CheckBox15,             EditField4,
                        PopupMenu10,     PopColorMode,      PopupMenu1,             PushButton4,
                        PopupMenu11,     CheckBox1,         CheckBox11,             CheckBox16};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    PushButton4->setEnabled(static_cast<bool>(AppCommands::hooks().showCompanySettingsAt));
}

// ---- opening and filling --------------------------------------------------------------------

void PreferencesWindow::Open()
{
    LoadAllPrefs();
    centerme();
}

void PreferencesWindow::changeEvent(QEvent* event)
{
    LocalizedWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Event_Activate();
}

void PreferencesWindow::Event_Activate()
{
    STDataFileText->setText(Preferences::LastLoadedFilePath);
    PushButton4->setEnabled(static_cast<bool>(AppCommands::hooks().showCompanySettingsAt));
    // The reminder interval belongs to the open company file, which may have changed.
    loadReminderInterval();
}

void PreferencesWindow::loadReminderInterval()
{
    const bool wasLoading = IsLoading;
    IsLoading = true;
    const bool open = Db::isOpen();
    PopupMenu1->setEnabled(open);
    if (open) {
        const qint64 row = Globals::GetCompanySetting(QStringLiteral("RecurRemindTime"), QStringLiteral("number"), 3)
                               .toLongLong();
        setRowIfValid(PopupMenu1, row);
    }
    IsLoading = wasLoading;
}

void PreferencesWindow::LoadAllPrefs()
{
    App().addcurrentmethod(QStringLiteral("1906101"));
    IsLoading = true;
    CHConfirmSavingChanges->setChecked(Preferences::ConfirmSavingChanges);
    CHConfirmSavingChanges_Action(); // the explanation also when the value did not change
    setRowIfValid(PopArrowKeys, Preferences::ArrowKeyFunction);
    m_rdDisplayOrder[Preferences::DisplayOrder != 0 ? 1 : 0]->setChecked(true);
    RDDisplayOrder_Action(m_rdDisplayOrder[Preferences::DisplayOrder != 0 ? 1 : 0]);

    ListColors->DeleteAllRows();
    auto addRow = [this](const QString& text, const QVariant& tag, bool section) {
        const int row = ListColors->AddRow(QStringList{section ? QStringLiteral(" ") : localText(text),
                                                       section ? QString() : QStringLiteral(" ")});
        ListColors->SetCellTag(row, 0, tag);
    };
    addRow(QString(), QStringLiteral("accounttypes"), true);
    const QuillmarkApp& app = App();
    for (int i = 0; i < app.AccountTypeNames.size() && i < app.AccountTypeID.size(); ++i)
        addRow(app.AccountTypeNames.at(i), QVariant::fromValue<qint64>(app.AccountTypeID.at(i)), false);
    addRow(QStringLiteral("Split Transaction (multiple accounts)"), QStringLiteral("split"), false);
    addRow(QString(), QStringLiteral("transactiontypes"), true);
    addRow(QStringLiteral("Deposit"), QStringLiteral("deposit"), false);
    addRow(QStringLiteral("Payment"), QStringLiteral("payment"), false);
    addRow(QStringLiteral("Transfer"), QStringLiteral("transfer"), false);
    addRow(QString(), QStringLiteral("misc"), true);
    addRow(QStringLiteral("Current Date Line"), QStringLiteral("currentdateline"), false);
    addRow(QStringLiteral("Positive Account Balances"), QStringLiteral("positivebalance"), false);
    addRow(QStringLiteral("Negative Account Balances"), QStringLiteral("negativebalance"), false);

    CheckTypeIcons->setChecked(Preferences::ShowAccountIcons);
    setRowIfValid(PopColorMode, Preferences::ColorMode);
    setRowIfValid(PopupMenu11, Preferences::SplitTabEndofLineBehavior);
    PopupMenu11_Change();
    CheckBox1->setChecked(Preferences::AutoCheckForUpdates);
    CheckBox11->setChecked(Preferences::ShowErrorWarnings);
    CheckBox16->setChecked(Preferences::IncludeSubAccountTotalsinTicker);
    setRowIfValid(PopBackupInterval, Preferences::BackupInterval);
    StaticText6->setText(Preferences::BackupFolderLocation.isEmpty() ? localText(QStringLiteral("No Folder Selected"))
                                                                  : Preferences::BackupFolderLocation);
    CheckBox15->setChecked(Preferences::BackupDoLimit);
    updateLimitControls();
    EditField4->setText(QString::number(Preferences::BackupLimitAmount));
    setRowIfValid(PopupMenu10, Preferences::BackupLimitMode);
    loadReminderInterval();
    IsLoading = false;
}

void PreferencesWindow::DoSavePreferences() { Preferences::SavePreferences(); }

template <typename T, typename V>
void PreferencesWindow::store(T& preference, V value)
{
    if (IsLoading)
        return;
    preference = static_cast<T>(value);
    DoSavePreferences();
}

// ---- page list ------------------------------------------------------------------------------

void PreferencesWindow::ListBox8_Open()
{
    ListBox8->DeleteAllRows();
    const QString rows[4][2] = {{QStringLiteral("General"), QStringLiteral("general")},
                                {QStringLiteral("Program Behavior"), QStringLiteral("progrbehavior")},
                                {QStringLiteral("Display"), QStringLiteral("display")},
                                {QStringLiteral("Brackenwell Sync"), QStringLiteral("brackenwell")}};
    for (const auto& r : rows) {
        const int row = ListBox8->AddRow(localText(r[0]));
        ListBox8->SetCellTag(row, 0, r[1]);
    }
    ListBox8->SetListIndex(0);
}

void PreferencesWindow::ListBox8_Change()
{
    const int row = ListBox8->ListIndex();
    if (row < 0)
        return;
    const QString tag = ListBox8->CellTag(row, 0).toString();
    static const QStringList pageTags = {QStringLiteral("general"), QStringLiteral("progrbehavior"),
                                         QStringLiteral("display"), QStringLiteral("brackenwell")};
    const int page = pageTags.indexOf(tag);
    if (page >= 0)
        PagePanel1->setCurrentIndex(page);
    setWindowTitle(localText(QStringLiteral("Preferences")) + QStringLiteral(" - ") + ListBox8->Cell(row, 0));
    ListBox8->viewport()->update();
}

bool PreferencesWindow::ListBox8_CellBackgroundPaint(QPainter& g, int width, int, int row, int)
{
    if (row != ListBox8->ListIndex())
        return false;
    g.drawImage(QRect(0, 0, width, 48), selectionbg48(), QRect(0, 0, 1, 48));
    return true;
}

bool PreferencesWindow::ListBox8_CellTextPaint(QPainter& g, int, int, int row, int)
{
    const bool selected = row == ListBox8->ListIndex();
    const QString text = ListBox8->Cell(row, 0);
    g.setPen(selected ? QColor(255, 255, 255) : QColor(0, 0, 0));
    if (selected) {
        QFont f = g.font();
        f.setBold(true);
        g.setFont(f);
        GraphicsExtras::drawshadowedtext(g, text, 36, 21, true);
        f.setBold(false);
        g.setFont(f);
    } else {
        g.drawText(36, 21, text);
    }
    QImage icon = pagePicture(ListBox8->CellTag(row, 0).toString());
    if (icon.isNull())
        icon = GraphicsExtras::MakeNewPicture(this, 32, 32, 32);
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    g.drawImage(QRect(0, 1, 32, 32), icon);
    return true;
}

// ---- option controls ------------------------------------------------------------------------

void PreferencesWindow::PopArrowKeys_Change() { store(Preferences::ArrowKeyFunction, PopArrowKeys->currentIndex()); }

void PreferencesWindow::CHConfirmSavingChanges_Action()
{
    StaticText7->setText(localText(CHConfirmSavingChanges->isChecked() ? kConfirmOn : kConfirmOff));
    store(Preferences::ConfirmSavingChanges, CHConfirmSavingChanges->isChecked());
}

void PreferencesWindow::RDDisplayOrder_Action(RDDisplayOrderButton*)
{
    // Member 0's state decides, whichever member raised the event.
    const qint64 order = m_rdDisplayOrder[0]->isChecked() ? 0 : 1;
    StaticText4->setText(localText(order == 0 ? kDisplayOrder0 : kDisplayOrder1));
    store(Preferences::DisplayOrder, order);
}

void PreferencesWindow::CheckTypeIcons_Action() { store(Preferences::ShowAccountIcons, CheckTypeIcons->isChecked()); }

void PreferencesWindow::PopColorMode_Change() { store(Preferences::ColorMode, PopColorMode->currentIndex()); }

void PreferencesWindow::PopBackupInterval_Change() { store(Preferences::BackupInterval, PopBackupInterval->currentIndex()); }

void PreferencesWindow::updateLimitControls()
{
    EditField4->setEnabled(CheckBox15->isChecked());
    PopupMenu10->setEnabled(CheckBox15->isChecked());
}

void PreferencesWindow::CheckBox15_Action()
{
    updateLimitControls();
    store(Preferences::BackupDoLimit, CheckBox15->isChecked());
}

void PreferencesWindow::EditField4_EditingFinished()
{
    if (IsLoading)
        return;
    // Only a whole number from 1 to 1,000,000 is a limit: a half-typed or cleared field
    // must not reach the pruning, which would empty the backup folder.
    bool ok = false;
    const qint64 value = EditField4->text().trimmed().toLongLong(&ok);
    if (!ok || value < 1 || value > kLimitMax) {
        Beeper::beep();
        EditField4->setText(QString::number(Preferences::BackupLimitAmount));
        return;
    }
    EditField4->setText(QString::number(value));
    if (value == Preferences::BackupLimitAmount)
        return;
    Preferences::BackupLimitAmount = value;
    DoSavePreferences();
}

void PreferencesWindow::PopupMenu10_Change() { store(Preferences::BackupLimitMode, PopupMenu10->currentIndex()); }

void PreferencesWindow::PopupMenu1_Change()
{
    if (IsLoading || !Db::isOpen())
        return;
    // A company setting: the preferences file is not rewritten.
    Globals::SaveCompanySetting(QStringLiteral("RecurRemindTime"), QVariant::fromValue<qint64>(PopupMenu1->currentIndex()));
}

void PreferencesWindow::PopupMenu11_Change()
{
    StaticText101->setText(localText(PopupMenu11->currentIndex() == 0 ? kTabNextRow : kTabSameRow));
    store(Preferences::SplitTabEndofLineBehavior, PopupMenu11->currentIndex());
}

void PreferencesWindow::CheckBox1_Action() { store(Preferences::AutoCheckForUpdates, CheckBox1->isChecked()); }

void PreferencesWindow::CheckBox11_Action() { store(Preferences::ShowErrorWarnings, CheckBox11->isChecked()); }

void PreferencesWindow::CheckBox16_Action() { store(Preferences::IncludeSubAccountTotalsinTicker, CheckBox16->isChecked()); }

// ---- colours --------------------------------------------------------------------------------

bool PreferencesWindow::ListColors_CellTextPaint(QPainter& g, int width, int height, int row, int column)
{
    const QVariant tag = ListColors->CellTag(row, 0);
    const bool section = isSectionTag(tag);
    if (column == 0) {
        if (section) {
            const QString t = tag.toString();
            const QString caption = localText(t == QLatin1String("accounttypes")       ? QStringLiteral("Account Types")
                                                   : t == QLatin1String("transactiontypes") ? QStringLiteral("Transaction Types")
                                                                                            : QStringLiteral("Miscellaneous"));
            QFont f = g.font();
            f.setBold(true);
            g.setFont(f);
            g.setPen(QColor(150, 150, 150));
            const int textWidth = static_cast<int>(std::trunc(g.fontMetrics().horizontalAdvance(caption)));
            g.drawText(width / 2 - textWidth / 2, 14, caption);
        }
        return false;
    }
    if (section)
        return true;
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(Preferences::GetColor(tag));
    g.drawRoundedRect(QRectF(4, 3, width - 8, height - 6), 2.5, 2.5);
    return true;
}

bool PreferencesWindow::ListColors_CellClick(int row, int column)
{
    if (column != 1)
        return false;
    const QVariant tag = ListColors->CellTag(row, 0);
    if (!tag.isValid() || isSectionTag(tag))
        return false;
    ListColors->SetListIndex(row);
    ListColors->viewport()->update();
    const std::optional<QColor> chosen =
        prompter().color(Preferences::GetColor(tag), QStringLiteral("Select a Color"), this);
    if (chosen) {
        Preferences::SaveColor(tag, chosen->toRgb());
        DoSavePreferences();
        ListColors->viewport()->update();
    }
    return false;
}

void PreferencesWindow::PushButton1_Action()
{
    // In memory only: the restored colours reach the file with the next save.
    Preferences::LoadDefaultOtherColors();
    for (QColor& c : Preferences::AccountColors)
        c = QColor(0, 0, 0);
    ListColors->viewport()->update();
}

// ---- backup folder, company file, sync settings ---------------------------------------------

void PreferencesWindow::PushButton3_Action()
{
    App().addcurrentmethod(QStringLiteral("1906102"));
    const QString folder = prompter().folder(localText(QStringLiteral("Choose Backup Folder")),
                                             Preferences::BackupFolderLocation, this);
    if (folder.isEmpty())
        return;
    Preferences::BackupFolderLocation = folder;
    StaticText6->setText(folder);
    DoSavePreferences();
}

void PreferencesWindow::PushButton4_Action()
{
    // The company settings window in settings mode, on its "Brackenwell Syncing" row.
    if (AppCommands::hooks().showCompanySettingsAt)
        AppCommands::hooks().showCompanySettingsAt(4);
}

void PreferencesWindow::STDataFileText_MouseDown() { App().ShowDataFileInFinder(); }

bool PreferencesWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == STDataFileText && event->type() == QEvent::MouseButtonPress)
        STDataFileText_MouseDown();
    return LocalizedWindow::eventFilter(watched, event);
}
