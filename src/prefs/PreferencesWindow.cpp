/*
 * Builds the fixed-size preferences window and keeps its controls and the values in Preferences in
 * step. Open fills the controls from memory through loadPreferences, with isLoading set so that
 * the handlers this triggers refresh their notes but store nothing. After that, a user's change
 * runs the control's handler, which in most cases goes through store: it sets the value in memory
 * and rewrites the preferences file. The reminder interval instead belongs to the open company
 * file, so it is reread each time the window becomes active. The two lists draw their cells
 * through a delegate that calls back into the window.
 */
#include "prefs/PreferencesWindow.h"
#include "controls/TextFit.h"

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
#include "controls/RadioTabStop.h"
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

// A QPointer, so Qt sets it back to null when the window is destroyed; instance() relies on that
// to know when a new window has to be built.
QPointer<PreferencesWindow> PreferencesWindow::s_instance;

namespace {

// The English wording of the explanatory notes. The handlers pass it through localText before
// showing it, so a changed wording here must also be known to the localization. The digit in the
// two names below matches the value of Preferences::registerSortOrder.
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

// The upper bound holds whichever unit is chosen: 1,000,000 MB or 1,000,000 files.
// onBackupLimitEdited checks against it.
constexpr qint64 kLimitMax = 1000000;

// Paints a list's cells through the window: its background handler (the list's own), then the
// window's text handler; a cell the handler leaves undrawn gets the list's ordinary text.
class PrefsListDelegate : public QStyledItemDelegate {
public:
    using TextPaint = std::function<bool(QPainter& g, int width, int height, int row, int column)>;
    // The list becomes the delegate's QObject parent and so deletes it, which is needed because
    // setItemDelegate does not take ownership. The text callback captures the window, and the list
    // is one of that window's descendants.
    PrefsListDelegate(AlternatingListBox* list, int rowHeight, TextPaint textPaint)
        : QStyledItemDelegate(list), m_list(list), m_rowHeight(rowHeight), m_textPaint(std::move(textPaint))
    {
    }

    // Runs in two stages: the handlers paint with the cell's own corner as origin, then, if the
    // text handler reports false, the ordinary delegate paints with the option's viewport
    // coordinates. The painter's state has to be restored between the two.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect;
        painter->save();
        painter->translate(r.topLeft());
        // Keeps a handler from painting into neighbouring rows. The page list depends on it: its
        // selection picture is drawn 48 pixels high in a row that is 34 high, and the clip cuts
        // off the lowest 14.
        painter->setClipRect(QRect(0, 0, r.width(), r.height()));
        painter->setFont(option.font);
        const bool background = m_list->onCellBackgroundPaint(*painter, r.width(), r.height(), index.row(),
                                                                  index.column());
        // An empty callback counts as "not drawn", so such a list still shows its ordinary text.
        const bool drawn = m_textPaint && m_textPaint(*painter, r.width(), r.height(), index.row(), index.column());
        // Takes back the translation, the clip and whatever font, pen or render hints a handler
        // set. Without this the ordinary painting below would be shifted by the cell's position a
        // second time.
        painter->restore();
        if (drawn)
            return;
        QStyleOptionViewItem opt(option);
        // The handler has already painted this cell's background; with the selected state left on,
        // the style would lay its own highlight over it.
        if (background)
            opt.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(painter, opt, index);
    }

    // The width stays what the content asks for; the height is forced to the list's fixed value,
    // 34 for pages and 20 for colours, because the paint handlers use fixed text baselines that
    // suit those heights.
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

// Shifts the widget's own font by the distance between the designed size and 12, so the layout
// follows the user's system font. With a 9-point font, a designed 11 gives 9 + (11 - 12) = 8
// points. The result never goes below 6.
QFont sizedFont(const QWidget* w, int points, bool bold = false)
{
    QFont f = w->font();
    // The designed sizes are relative to the 12-point system font.
    const qreal base = f.pointSizeF() > 0 ? f.pointSizeF() : 12.0;
    // pointSizeF is negative for a font that was set in pixels; the base then falls back to 12 and
    // the designed size is used as it stands.
    f.setPointSizeF(std::max<qreal>(6.0, base + (points - 12)));
    f.setBold(bold);
    return f;
}

// Gives a note its look: grey, wrapped, starting at the top left so that a short text does not
// float in the middle of its box. A size of 0 keeps the label's current font, as the backup folder
// label does.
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
    // A stored number can be out of range, since the preferences file can be edited by hand. With
    // three rows, 0 to 2 are accepted, while -1 or 3 leaves the current row in place instead of
    // clearing the selection or failing.
    if (row >= 0 && row < popup->count())
        popup->setCurrentIndex(static_cast<int>(row));
}

// Tells the three heading rows of the colour list from its colour rows. Account rows carry a
// number and fail the type test; named colours such as "split" are strings too, so the text itself
// has to be compared.
bool isSectionTag(const QVariant& tag)
{
    if (tag.typeId() != QMetaType::QString)
        return false;
    const QString t = tag.toString();
    return t == QLatin1String("accounttypes") || t == QLatin1String("transactiontypes") || t == QLatin1String("misc");
}

// Draws a page icon at 64 x 64, twice the size at which paintPageRowText shows it, so that it
// stays sharp when scaled down.
QImage makeIcon(const QColor& colour, const QString& glyph)
{
    QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so the area outside the rounded square must be
    // cleared before anything is painted.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient grad(0, 0, 0, 64);
    grad.setColorAt(0, colour.lighter(130));
    grad.setColorAt(1, colour.darker(120));
    p.setBrush(grad);
    p.setPen(QPen(colour.darker(150), 2));
    // The margin of 4 leaves room for the outline: the 2-pixel pen is centred on the edge and
    // reaches one pixel outside it, from 3 to 61, well within the 64-pixel canvas.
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
    // Makes the window on first use and again after it was closed. WA_DeleteOnClose destroys it on
    // closing, which nulls s_instance, so a caller should ask again each time and not keep the
    // plain pointer.
    if (!s_instance) {
        s_instance = new PreferencesWindow();
        s_instance->setAttribute(Qt::WA_DeleteOnClose);
    }
    return s_instance;
}

// Never creates a window: gives null while none exists, so a caller can refresh an open window
// without bringing one up.
PreferencesWindow* PreferencesWindow::existing() { return s_instance; }

// The position is held twice, in the order member and in the dynamic "index" property; both come
// from the same argument. Both buttons share one object name, so the property is what tells them
// apart from outside.
PreferencesWindow::DisplayOrderButton::DisplayOrderButton(int index, const QString& caption, QWidget* parent)
    : LocalizedRadioButton(caption, parent), order(index)
{
    setObjectName(QStringLiteral("displayOrderButton"));
    setProperty("index", index);
}

// Gives a null image for a tag that is not in the table; paintPageRowText tests for that and draws
// a substitute.
QImage PreferencesWindow::pagePicture(const QString& tag)
{
    // Made once for the life of the process.
    static const QHash<QString, QImage> pictures = [] {
        // Filled on the first call and not at program start, because painting text into an image
        // needs the running QGuiApplication with its fonts.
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
    // Built once, row by row, as a blue that darkens downwards. The top row has v = 150 and gives
    // red 70, green 110, blue 210; the bottom row, y = 47, has v = 103 and gives 23, 63, 163. All
    // stay within 0..255, so the clamps matter only if the numbers are changed.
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
    // The fixed size is set before the layout is built; createControls uses the same 803 x 468 as
    // its design size, and the two must be changed together.
    setUpWindow();
    createControls();
}

void PreferencesWindow::setUpWindow()
{
    setWindowTitle(QStringLiteral("Quillmark Preferences"));
    // CustomizeWindowHint switches off the platform's default set of title bar buttons, so what is
    // listed here is what the window asks for: a title, close and minimize, but no maximize, in
    // keeping with the fixed size.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                   | Qt::CustomizeWindowHint);
    setFixedSize(803, 468);
}

// Creates every control once, places it and connects its handler; the stored values come later, in
// loadPreferences. Positions are in window coordinates even for controls inside a page or group:
// splitEditorGroup starts at 196,187 and the label in it is placed at 208,215, not at 12,28.
void PreferencesWindow::createControls()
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
    // Fills a pop-up before any handler is attached. Both makers below call this first and connect
    // afterwards, so adding the rows and choosing row 0 does not reach a handler and cannot
    // overwrite a stored preference.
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
        // currentIndexChanged is also emitted when the program changes the row, not just the user,
        // so the handler depends on the isLoading test in store while the window is being filled.
        connect(box, &QComboBox::currentIndexChanged, this, [this, handler] { (this->*handler)(); });
        return box;
    };
    auto checkBox = [&](QCheckBox* box, const char* n, int l, int t, int w, int h, void (PreferencesWindow::*handler)()) {
        name(box, n);
        place(box, l, t, w, h);
        // Action: any change of the value, by the user or by loadPreferences.
        connect(box, &QCheckBox::toggled, this, [this, handler] { (this->*handler)(); });
    };

    // Page list.
    pageList = new AlternatingListBox(this);
    name(pageList, "pageList");
    pageList->setListColumnCount(1);
    pageList->setHeaderHidden(true);
    pageList->header()->setStretchLastSection(true);
    pageList->setRootIsDecorated(false);
    pageList->setSelectionMode(QAbstractItemView::SingleSelection);
    pageList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    pageList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pageList->setFocusPolicy(Qt::StrongFocus);
    // 34 pixels per row: the 32-pixel icon drawn at y = 1 leaves one pixel free above and below.
    // The callback draws the name and the icon and always reports the cell as drawn.
    pageList->setItemDelegate(new PrefsListDelegate(pageList, 34, [this](QPainter& g, int w, int h, int r, int c) {
        return paintPageRowText(g, w, h, r, c);
    }));
    pageList->paintCellBackground = [this](QPainter& g, int w, int h, qint64 r, qint64 c) {
        return paintPageRowBackground(g, w, h, static_cast<int>(r), static_cast<int>(c));
    };
    // The rows are added when the list opens, not here, so until then the list is empty and the
    // stack simply shows page 0.
    pageList->Open = [this] { onPageListOpened(); };
    connect(pageList, &QTreeWidget::itemSelectionChanged, this, [this] { onPageRowChanged(); });
    // A row must stay selected: a click below the last row keeps the current page.
    pageList->MouseDown = [this](qint64 x, qint64 y) {
        // indexAt expects a point in the viewport's coordinates, while the handler gets one
        // relative to the list itself; the frame around the viewport makes the two differ.
        const QPoint inViewport = pageList->viewport()->mapFrom(pageList, QPoint(int(x), int(y)));
        return !pageList->indexAt(inViewport).isValid();
    };
    place(pageList, 0, 0, 166, 468);

    pages = new QStackedWidget(this);
    name(pages, "pages");
    // The index is the link between list and stack: 0 General, 1 Program Behavior, 2 Display, 3
    // Brackenwell Sync. It must agree with the order of pageTags in onPageRowChanged.
    QWidget* pageWidgets[5];
    for (int i = 0; i < 5; ++i) {
        pageWidgets[i] = new QWidget(pages);
        pageWidgets[i]->setObjectName(QStringLiteral("page%1").arg(i));
        pages->addWidget(pageWidgets[i]);
    }
    pages->setCurrentIndex(0);
    place(pages, 166, 0, 637, 468);

    // Panel 1, Program Behavior.
    transactionListGroup = new LocalizedGroupBox(QStringLiteral("Transaction List Behavior"), pageWidgets[1]);
    name(transactionListGroup, "transactionListGroup");
    place(transactionListGroup, 196, 30, 566, 142);
    arrowKeysLabel = rightLabel(transactionListGroup, "arrowKeysLabel", QStringLiteral("Arrow Keys:"), 217, 63, 122, 20);
    arrowKeysPopup = plainPopup(transactionListGroup, "arrowKeysPopup",
                              {QStringLiteral("Move Cursor Within Cell"),
                               QStringLiteral("Left/Right Move Cursor, Up/Down Change Cell"),
                               QStringLiteral("Left/Right/Up Change Cell, Down Change Cell unless in Combo Box"),
                               QStringLiteral("Always Change Cell")},
                              351, 64, 344, 20, &PreferencesWindow::onArrowKeysChanged);
    confirmSavingCheckBox = new QCheckBox(QStringLiteral("Confirm Saving Row Changes"), transactionListGroup);
    checkBox(confirmSavingCheckBox, "confirmSavingCheckBox", 351, 98, 225, 20,
             &PreferencesWindow::onConfirmSavingToggled);
    // Starts with the text for "off" because a new check box is unchecked; loadPreferences later
    // sets both from the stored value.
    confirmSavingNoteLabel = new QLabel(kConfirmOff, transactionListGroup);
    name(confirmSavingNoteLabel, "confirmSavingNoteLabel");
    greyText(confirmSavingNoteLabel, 122, 11);
    place(confirmSavingNoteLabel, 351, 124, 341, 39);

    // Panel 0, General.
    displayOrderLabel = rightLabel(pageWidgets[0], "displayOrderLabel", QStringLiteral("Transaction List Order:"), 208, 83, 136, 20);
    auto* orderGroup = new QButtonGroup(this);
    orderGroup->setExclusive(true);
    const QString orderCaptions[2] = {QStringLiteral("Chronological"), QStringLiteral("Reverse Chronological")};
    for (int i = 0; i < 2; ++i) {
        auto* b = new DisplayOrderButton(i, orderCaptions[i], pageWidgets[0]);
        m_displayOrderButtons[i] = b;
        orderGroup->addButton(b, i);
        place(b, 353, i == 0 ? 81 : 104, 172, 22);
    }
    // Checked before the toggled signals are connected below. The handler writes to
    // displayOrderNoteLabel, which is created further down, so it must not run at this point.
    m_displayOrderButtons[0]->setChecked(true);
    RadioTabStop::follow(orderGroup);
    for (DisplayOrderButton* b : m_displayOrderButtons)
        connect(b, &QRadioButton::toggled, this, [this, b](bool on) {
            // A change of choice makes both buttons emit toggled, one with false and one with
            // true. Acting on the true one alone saves the preference once per change instead of
            // twice.
            if (on)
                onDisplayOrderChosen(b);
        });

    // Panel 2, Display.
    colorList = new AlternatingListBox(pageWidgets[2]);
    name(colorList, "colorList");
    colorList->setListColumnCount(2);
    colorList->SetHeadings({QStringLiteral("Colors"), QStringLiteral(" ")});
    colorList->setRootIsDecorated(false);
    colorList->setSelectionMode(QAbstractItemView::SingleSelection);
    colorList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    colorList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    colorList->header()->setStretchLastSection(false);
    // The name column takes the space that is left and the swatch column keeps its 100 pixels,
    // which paintColorCell turns into a swatch 92 wide.
    colorList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    colorList->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    colorList->header()->resizeSection(1, 100);
    colorList->header()->setSectionsMovable(false);
    colorList->setItemDelegate(new PrefsListDelegate(colorList, 20, [this](QPainter& g, int w, int h, int r, int c) {
        return paintColorCell(g, w, h, r, c);
    }));
    colorList->CellClick = [this](qint64 row, qint64 column, qint64, qint64) {
        return onColorCellClicked(static_cast<int>(row), static_cast<int>(column));
    };
    place(colorList, 178, 14, 611, 364);
    colorModeLabel = new QLabel(QStringLiteral("Color Transaction Lists By:"), pageWidgets[2]);
    name(colorModeLabel, "colorModeLabel");
    place(colorModeLabel, 178, 426, 161, 20);
    typeIconsCheckBox = new QCheckBox(QStringLiteral("Show Account Type Icons in Lists"), pageWidgets[2]);
    checkBox(typeIconsCheckBox, "typeIconsCheckBox", 180, 387, 237, 20, &PreferencesWindow::onTypeIconsToggled);
    restoreColorsButton = new QPushButton(QStringLiteral("Restore Default Colors"), pageWidgets[2]);
    name(restoreColorsButton, "restoreColorsButton");
    // Keeps the Return key from pressing this button while it has the focus of a dialog-like
    // window; the other push buttons here are set the same way.
    restoreColorsButton->setAutoDefault(false);
    place(restoreColorsButton, 550, 387, 237, 20);
    connect(restoreColorsButton, &QPushButton::clicked, this, [this] { onRestoreColorsClicked(); });

    // Panel 0: backup options.
    backupGroup = new LocalizedGroupBox(QStringLiteral("Backup Options"), pageWidgets[0]);
    name(backupGroup, "backupGroup");
    place(backupGroup, 207, 210, 544, 143);
    backupIntervalLabel = new LocalizedStaticText(QStringLiteral("Backup Data:"), backupGroup);
    name(backupIntervalLabel, "backupIntervalLabel");
    backupIntervalLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(backupIntervalLabel, 227, 239, 100, 20);
    backupIntervalPopup = localizedPopup(backupGroup, "backupIntervalPopup",
                                       {QStringLiteral("Never"), QStringLiteral("Daily"), QStringLiteral("Weekly"),
                                        QStringLiteral("Monthly")},
                                       336, 241, 172, 20, &PreferencesWindow::onBackupIntervalChanged);
    backupFolderButton = new LocalizedPushButton(QStringLiteral("Choose Backup Folder"), backupGroup);
    name(backupFolderButton, "backupFolderButton");
    backupFolderButton->setAutoDefault(false);
    place(backupFolderButton, 559, 239, 172, 20);
    connect(backupFolderButton, &QPushButton::clicked, this, [this] { onBackupFolderClicked(); });
    backupFolderLabel = new QLabel(localText(QStringLiteral("No Folder Selected")), backupGroup);
    name(backupFolderLabel, "backupFolderLabel");
    greyText(backupFolderLabel, 120, 0);
    place(backupFolderLabel, 336, 268, 395, 27);
    limitBackupsCheckBox = new LocalizedCheckBox(QStringLiteral("Limit Backup Folder"), backupGroup);
    checkBox(limitBackupsCheckBox, "limitBackupsCheckBox", 336, 310, 166, 20, &PreferencesWindow::onLimitBackupsToggled);
    backupLimitField = new SelectAllEditField(backupGroup);
    name(backupLimitField, "backupLimitField");
    backupLimitField->setText(QStringLiteral("10"));
    // The field and its unit start disabled to match the unchecked limit box; from then on
    // updateLimitControls keeps the three in agreement.
    backupLimitField->setEnabled(false);
    place(backupLimitField, 506, 310, 60, 20);
    // editingFinished comes on Return or when the field loses the focus, not at each keystroke, so
    // a number is checked once it has been typed in full.
    connect(backupLimitField, &QLineEdit::editingFinished, this, [this] { onBackupLimitEdited(); });
    backupLimitUnitPopup = localizedPopup(backupGroup, "backupLimitUnitPopup", {QStringLiteral("MB"), QStringLiteral("Files")}, 574, 311,
                                 65, 20, &PreferencesWindow::onBackupLimitUnitChanged);
    backupLimitUnitPopup->setEnabled(false);
    backupLimitLabel = new LocalizedStaticText(QStringLiteral("Limit:"), backupGroup);
    name(backupLimitLabel, "backupLimitLabel");
    backupLimitLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(backupLimitLabel, 227, 310, 100, 20);
    displayOrderNoteLabel = new LocalizedStaticText(kDisplayOrder0, pageWidgets[0]);
    name(displayOrderNoteLabel, "displayOrderNoteLabel");
    greyText(displayOrderNoteLabel, 122, 10);
    place(displayOrderNoteLabel, 355, 131, 393, 66);

    // Panel 3, Brackenwell Sync.
    syncNoteLabel = new QLabel(
        QStringLiteral("Brackenwell Syncing settings are modified and saved in your company's settings!"), pageWidgets[3]);
    name(syncNoteLabel, "syncNoteLabel");
    syncNoteLabel->setFont(sizedFont(syncNoteLabel, 12, true));
    syncNoteLabel->setAlignment(Qt::AlignCenter);
    place(syncNoteLabel, 202, 182, 564, 20);

    // Panel 1: reminders.
    recurringGroup = new LocalizedGroupBox(QStringLiteral("Recurring Transactions"), pageWidgets[1]);
    name(recurringGroup, "recurringGroup");
    place(recurringGroup, 196, 299, 566, 102);
    remindIntervalLabel = rightLabel(recurringGroup, "remindIntervalLabel", QStringLiteral("Remind Interval:"), 208, 330, 131, 20);
    remindIntervalPopup = localizedPopup(recurringGroup, "remindIntervalPopup",
                                {QStringLiteral("Day"), QStringLiteral("Hour"), QStringLiteral("30 Minutes")}, 351, 331,
                                134, 20, &PreferencesWindow::onRemindIntervalChanged);
    remindIntervalNoteLabel = new LocalizedStaticText(
        QStringLiteral("The duration between reminders when there are recurred transactions available."), recurringGroup);
    name(remindIntervalNoteLabel, "remindIntervalNoteLabel");
    greyText(remindIntervalNoteLabel, 122, 11);
    place(remindIntervalNoteLabel, 351, 356, 392, 33);

    // Panel 3: the company's sync settings.
    syncSettingsButton = new QPushButton(QStringLiteral("Edit Company's Brackenwell Syncing Settings..."), pageWidgets[3]);
    name(syncSettingsButton, "syncSettingsButton");
    syncSettingsButton->setAutoDefault(false);
    place(syncSettingsButton, 285, 207, 399, 22);
    connect(syncSettingsButton, &QPushButton::clicked, this, [this] { onSyncSettingsClicked(); });

    // Panel 1: the line editor.
    splitEditorGroup = new LocalizedGroupBox(QStringLiteral("Split-Transaction Editor Behavior"), pageWidgets[1]);
    name(splitEditorGroup, "splitEditorGroup");
    place(splitEditorGroup, 196, 187, 566, 94);
    tabEndOfLineLabel = rightLabel(splitEditorGroup, "tabEndOfLineLabel", QStringLiteral("Tab To End of Line:"), 208, 215, 131, 20);
    tabEndOfLinePopup = localizedPopup(splitEditorGroup, "tabEndOfLinePopup", {QStringLiteral("Next Row"), QStringLiteral("Same Row")},
                                 351, 216, 134, 20, &PreferencesWindow::onTabEndOfLineChanged);
    tabEndOfLineNoteLabel = new LocalizedStaticText(kTabNextRow, splitEditorGroup);
    name(tabEndOfLineNoteLabel, "tabEndOfLineNoteLabel");
    greyText(tabEndOfLineNoteLabel, 122, 11);
    place(tabEndOfLineNoteLabel, 351, 243, 392, 26);

    // Panel 0: the remaining switches and the company file.
    checkForUpdatesCheckBox = new LocalizedCheckBox(QStringLiteral("Check for Updates on launch"), pageWidgets[0]);
    checkBox(checkForUpdatesCheckBox, "checkForUpdatesCheckBox", 207, 405, 544, 20, &PreferencesWindow::onCheckForUpdatesToggled);
    showErrorWarningsCheckBox = new LocalizedCheckBox(QStringLiteral("Show warnings when Quillmark encounters an error"), pageWidgets[0]);
    checkBox(showErrorWarningsCheckBox, "showErrorWarningsCheckBox", 207, 427, 544, 20, &PreferencesWindow::onShowErrorWarningsToggled);
    subAccountTotalsCheckBox = new LocalizedCheckBox(
        QStringLiteral("Include all sub-Account totals when calculating an Account's Total Ticker"), pageWidgets[0]);
    checkBox(subAccountTotalsCheckBox, "subAccountTotalsCheckBox", 207, 365, 544, 20, &PreferencesWindow::onSubAccountTotalsToggled);

    // Panel 2: colour mode.
    colorModePopup = localizedPopup(pageWidgets[2], "colorModePopup",
                                  {QStringLiteral("None"), QStringLiteral("-"),
                                   QStringLiteral("Associated Account(s) Color"), QStringLiteral("Transaction Type Color")},
                                  344, 427, 237, 20, &PreferencesWindow::onColorModeChanged);

    dataFileLabel = rightLabel(pageWidgets[0], "dataFileLabel", QStringLiteral("Current Data File:"), 208, 20, 136, 20);
    dataFilePathLabel = new QLabel(QStringLiteral("Untitled"), pageWidgets[0]);
    name(dataFilePathLabel, "dataFilePathLabel");
    dataFilePathLabel->setWordWrap(true);
    dataFilePathLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    dataFilePathLabel->setFont(sizedFont(dataFilePathLabel, 11));
    // A QLabel has no click signal. The hand cursor shows that it can be clicked, and the event
    // filter passes the mouse press to onDataFilePathClicked.
    dataFilePathLabel->setCursor(Qt::PointingHandCursor);
    dataFilePathLabel->installEventFilter(this);
    place(dataFilePathLabel, 356, 24, 392, 39);

    // Keyboard order: the page list, then each page's controls as they are read, row by row
    // from the top, left to right within a row.
    QWidget* order[] = {pageList,
                        // General
                        m_displayOrderButtons[0], m_displayOrderButtons[1], backupIntervalPopup, backupFolderButton,
                        limitBackupsCheckBox, backupLimitField, backupLimitUnitPopup, subAccountTotalsCheckBox,
                        checkForUpdatesCheckBox, showErrorWarningsCheckBox,
                        // Program Behavior
                        arrowKeysPopup, confirmSavingCheckBox, tabEndOfLinePopup, remindIntervalPopup,
                        // Display
                        colorList, typeIconsCheckBox, restoreColorsButton, colorModePopup,
                        // Brackenwell Sync
                        syncSettingsButton};
    // Links each control to the next one, so the array's order is the Tab order. It has to run
    // after all controls exist, and it is needed because they are created in a different order:
    // the backup options of General, for example, are built after the colour list of Display. A
    // new control must be entered in the array by hand.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    // The button can do something only when the hook has been set. That may happen after this
    // window was built, so onActivated tests it again.
    syncSettingsButton->setEnabled(static_cast<bool>(AppCommands::hooks().showCompanySettingsAt));
}

// ---- opening and filling --------------------------------------------------------------------

void PreferencesWindow::Open()
{
    loadPreferences();
    centerOnScreen();
}

void PreferencesWindow::changeEvent(QEvent* event)
{
    // The base class sees the event first. ActivationChange arrives both when the window gains and
    // when it loses the activation; the isActiveWindow test picks out the gain.
    LocalizedWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        onActivated();
}

void PreferencesWindow::onActivated()
{
    // Another company file may have been opened while this window was in the background, so the
    // path is read again on each activation.
    dataFilePathLabel->setText(Preferences::lastOpenedFilePath);
    syncSettingsButton->setEnabled(static_cast<bool>(AppCommands::hooks().showCompanySettingsAt));
    // The reminder interval belongs to the open company file, which may have changed.
    loadReminderInterval();
}

// Shows the open company's reminder interval. Without an open file the pop-up is disabled and
// keeps its row. Called both from loadPreferences and on its own from onActivated.
void PreferencesWindow::loadReminderInterval()
{
    // The previous value is kept and put back, not simply set to false, because loadPreferences
    // calls this while its own loading is still under way. The flag stops onRemindIntervalChanged
    // from writing the value just read back into the company file.
    const bool wasLoading = isLoading;
    isLoading = true;
    const bool open = Db::isOpen();
    remindIntervalPopup->setEnabled(open);
    if (open) {
        const qint64 row = Globals::readCompanySetting(QStringLiteral("RecurRemindTime"), QStringLiteral("number"), 3)
                               .toLongLong();
        // The pop-up has rows 0 to 2; any other number leaves the row as it was.
        setRowIfValid(remindIntervalPopup, row);
    }
    isLoading = wasLoading;
}

// Copies every preference shown here from memory into its control; it does not read the file. It
// can be run again on a filled window, because the colour list is emptied before its rows are
// added.
void PreferencesWindow::loadPreferences()
{
    App().addToMethodTrail(QStringLiteral("1906101"));
    // Setting the controls below triggers their handlers. With the flag on, store returns at once;
    // without it each control would rewrite the file, and a stored number that no row matches
    // could be replaced by the row on display.
    isLoading = true;
    confirmSavingCheckBox->setChecked(Preferences::confirmSavingChanges);
    onConfirmSavingToggled(); // the explanation also when the value did not change
    setRowIfValid(arrowKeysPopup, Preferences::arrowKeyMode);
    // Any value other than 0 counts as newest first, so the array is never indexed with the stored
    // number itself.
    m_displayOrderButtons[Preferences::registerSortOrder != 0 ? 1 : 0]->setChecked(true);
    // Called directly as well, because setChecked emits nothing when that button is already
    // checked, and the note must still be set in the current language.
    onDisplayOrderChosen(m_displayOrderButtons[Preferences::registerSortOrder != 0 ? 1 : 0]);

    // Colour rows take their meaning from the tag, not from the row number: paintColorCell and
    // onColorCellClicked hand the tag to Preferences as the colour's key. Rows can therefore be
    // moved or added freely as long as the tag is a key that colorFor knows.
    colorList->removeAllRows();
    auto addRow = [this](const QString& text, const QVariant& tag, bool section) {
        // A heading row gets a blank as its text, since paintColorCell draws the caption itself
        // from the tag. In a colour row the blank in the second column is just a placeholder for
        // the swatch.
        const int row = colorList->addRow(QStringList{section ? QStringLiteral(" ") : localText(text),
                                                       section ? QString() : QStringLiteral(" ")});
        colorList->setCellTag(row, 0, tag);
    };
    addRow(QString(), QStringLiteral("accounttypes"), true);
    const QuillmarkApp& app = App();
    // Names and IDs are separate lists; the loop stops at the shorter one, so neither is read past
    // its end. The ID goes in as a whole number, which is what makes colorFor pick an account
    // type's colour.
    for (int i = 0; i < app.accountTypeNames.size() && i < app.accountTypeIDs.size(); ++i)
        addRow(app.accountTypeNames.at(i), QVariant::fromValue<qint64>(app.accountTypeIDs.at(i)), false);
    addRow(QStringLiteral("Split Transaction (multiple accounts)"), QStringLiteral("split"), false);
    addRow(QString(), QStringLiteral("transactiontypes"), true);
    addRow(QStringLiteral("Deposit"), QStringLiteral("deposit"), false);
    addRow(QStringLiteral("Payment"), QStringLiteral("payment"), false);
    addRow(QStringLiteral("Transfer"), QStringLiteral("transfer"), false);
    addRow(QString(), QStringLiteral("misc"), true);
    addRow(QStringLiteral("Current Date Line"), QStringLiteral("currentdateline"), false);
    addRow(QStringLiteral("Positive Account Balances"), QStringLiteral("positivebalance"), false);
    addRow(QStringLiteral("Negative Account Balances"), QStringLiteral("negativebalance"), false);

    typeIconsCheckBox->setChecked(Preferences::showAccountIcons);
    setRowIfValid(colorModePopup, Preferences::registerColorMode);
    setRowIfValid(tabEndOfLinePopup, Preferences::splitTabStaysOnRow);
    // Refreshes the note even when the stored row equals the one already shown, in which case the
    // pop-up reports no change.
    onTabEndOfLineChanged();
    checkForUpdatesCheckBox->setChecked(Preferences::checkForUpdatesAutomatically);
    showErrorWarningsCheckBox->setChecked(Preferences::showErrorWarnings);
    subAccountTotalsCheckBox->setChecked(Preferences::includeSubAccountsInTotalsBar);
    setRowIfValid(backupIntervalPopup, Preferences::backupInterval);
    backupFolderLabel->setText(Preferences::backupFolder.isEmpty() ? localText(QStringLiteral("No Folder Selected"))
                                                                  : Preferences::backupFolder);
    limitBackupsCheckBox->setChecked(Preferences::limitBackups);
    // Called directly because setChecked on the line above emits nothing when the value stays the
    // same.
    updateLimitControls();
    backupLimitField->setText(QString::number(Preferences::backupLimit));
    setRowIfValid(backupLimitUnitPopup, Preferences::backupLimitMode);
    loadReminderInterval();
    isLoading = false;
}

void PreferencesWindow::savePreferences() { Preferences::savePreferences(); }

template <typename T, typename V>
void PreferencesWindow::store(T& preference, V value)
{
    // The common path of the simple option handlers: nothing happens while the controls are being
    // filled; otherwise the value is set in memory first and then the whole file is written from
    // memory. Reversing the two steps would save the old value. The cast turns a pop-up's int row
    // into the qint64 preference.
    if (isLoading)
        return;
    preference = static_cast<T>(value);
    savePreferences();
}

// ---- page list ------------------------------------------------------------------------------

void PreferencesWindow::onPageListOpened()
{
    // Cleared first, so that a second Open event would not list the pages twice.
    pageList->removeAllRows();
    const QString rows[4][2] = {{QStringLiteral("General"), QStringLiteral("general")},
                                {QStringLiteral("Program Behavior"), QStringLiteral("progrbehavior")},
                                {QStringLiteral("Display"), QStringLiteral("display")},
                                {QStringLiteral("Brackenwell Sync"), QStringLiteral("brackenwell")}};
    for (const auto& r : rows) {
        // The visible name is translated, but the tag stays the same in every language; the page
        // and the icon are looked up by tag, so a translation cannot break them.
        const int row = pageList->addRow(localText(r[0]));
        pageList->setCellTag(row, 0, r[1]);
    }
    // A page must always be chosen, so the list starts on General; the resulting selection change
    // also sets the window title.
    pageList->setListIndex(0);
}

void PreferencesWindow::onPageRowChanged()
{
    // The index is negative while nothing is selected, for instance when the rows have just been
    // removed; the current page and title then stay.
    const int row = pageList->listIndex();
    if (row < 0)
        return;
    const QString tag = pageList->cellTag(row, 0).toString();
    static const QStringList pageTags = {QStringLiteral("general"), QStringLiteral("progrbehavior"),
                                         QStringLiteral("display"), QStringLiteral("brackenwell")};
    // The position in pageTags is the page number: "display" is found at 2 and shows page 2. An
    // unknown tag gives -1 and leaves the page alone.
    const int page = pageTags.indexOf(tag);
    if (page >= 0)
        pages->setCurrentIndex(page);
    setWindowTitle(localText(QStringLiteral("Preferences")) + QStringLiteral(" - ") + pageList->cellText(row, 0));
    // The row that lost the selection and the one that gained it look different, and both compare
    // themselves with listIndex while painting, so the whole list is repainted.
    pageList->viewport()->update();
}

bool PreferencesWindow::paintPageRowBackground(QPainter& g, int width, int, int row, int)
{
    // Returning false tells the delegate that nothing was painted and that the row keeps its
    // normal state.
    if (row != pageList->listIndex())
        return false;
    g.drawImage(QRect(0, 0, width, 48), selectionbg48(), QRect(0, 0, 1, 48));
    return true;
}

bool PreferencesWindow::paintPageRowText(QPainter& g, int width, int, int row, int)
{
    const bool selected = row == pageList->listIndex();
    const QString text = pageList->cellText(row, 0);
    // Every page's name whole (bold when chosen), in one type size for the whole list.
    QStringList names;
    // The size is worked out from all names together, not from this row's alone; otherwise one
    // long translated name would appear smaller than its neighbours. The room for text is the
    // cell's width less 36 for the icon and 2 at the right: a cell 160 wide leaves 122.
    for (int i = 0; i < pageList->listCount(); ++i)
        names << pageList->cellText(i, 0);
    g.setFont(TextFit::fontForTexts(g.font(), names, width - 36 - 2, true));
    g.setPen(selected ? QColor(255, 255, 255) : QColor(0, 0, 0));
    if (selected) {
        QFont f = g.font();
        f.setBold(true);
        g.setFont(f);
        // Bold is switched on just for this text. Since the fitted size was asked for with bold in
        // mind, the name still fits when its row is selected.
        GraphicsExtras::drawShadowedText(g, text, 36, 21, true);
        f.setBold(false);
        g.setFont(f);
    } else {
        g.drawText(36, 21, text);
    }
    QImage icon = pagePicture(pageList->cellTag(row, 0).toString());
    if (icon.isNull())
        icon = GraphicsExtras::makeWindowImage(this, 32, 32, 32);
    // The icon is drawn at half its size, and without smooth scaling its rounded edges and letter
    // would look ragged.
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    g.drawImage(QRect(0, 1, 32, 32), icon);
    return true;
}

// ---- option controls ------------------------------------------------------------------------

void PreferencesWindow::onArrowKeysChanged() { store(Preferences::arrowKeyMode, arrowKeysPopup->currentIndex()); }

void PreferencesWindow::onConfirmSavingToggled()
{
    // The note is changed before store is called, so it also follows the check box during loading,
    // when store does nothing.
    confirmSavingNoteLabel->setText(localText(confirmSavingCheckBox->isChecked() ? kConfirmOn : kConfirmOff));
    store(Preferences::confirmSavingChanges, confirmSavingCheckBox->isChecked());
}

void PreferencesWindow::onDisplayOrderChosen(DisplayOrderButton*)
{
    // Member 0's state decides, whichever member raised the event.
    const qint64 order = m_displayOrderButtons[0]->isChecked() ? 0 : 1;
    displayOrderNoteLabel->setText(localText(order == 0 ? kDisplayOrder0 : kDisplayOrder1));
    store(Preferences::registerSortOrder, order);
}

void PreferencesWindow::onTypeIconsToggled() { store(Preferences::showAccountIcons, typeIconsCheckBox->isChecked()); }

// The row number itself is the stored mode. The "-" entry occupies row 1 so that the two rows
// after it fall on modes 2 and 3, by account and by kind of transaction.
void PreferencesWindow::onColorModeChanged() { store(Preferences::registerColorMode, colorModePopup->currentIndex()); }

// Row and stored value agree: 0 never, 1 daily, 2 weekly, 3 monthly. Inserting or reordering rows
// would change the meaning of files already saved.
void PreferencesWindow::onBackupIntervalChanged() { store(Preferences::backupInterval, backupIntervalPopup->currentIndex()); }

void PreferencesWindow::updateLimitControls()
{
    // The number and its unit can be edited only while the limit is switched on; their values are
    // kept while it is off.
    backupLimitField->setEnabled(limitBackupsCheckBox->isChecked());
    backupLimitUnitPopup->setEnabled(limitBackupsCheckBox->isChecked());
}

void PreferencesWindow::onLimitBackupsToggled()
{
    updateLimitControls();
    store(Preferences::limitBackups, limitBackupsCheckBox->isChecked());
}

void PreferencesWindow::onBackupLimitEdited()
{
    if (isLoading)
        return;
    // Only a whole number from 1 to 1,000,000 is a limit: a half-typed or cleared field
    // must not reach the pruning, which would empty the backup folder.
    bool ok = false;
    // toLongLong also reports failure through ok for an empty text and for a number too large for
    // 64 bits, so those end in the same branch as letters do.
    const qint64 value = backupLimitField->text().trimmed().toLongLong(&ok);
    if (!ok || value < 1 || value > kLimitMax) {
        Beeper::beep();
        // Puts the last valid limit back. Typing 0, 1000001 or nothing at all therefore beeps and
        // changes neither the preference nor the file.
        backupLimitField->setText(QString::number(Preferences::backupLimit));
        return;
    }
    // Shows the number as it was understood: " 025 " becomes 25.
    backupLimitField->setText(QString::number(value));
    // The field also reports when the user merely leaves it, so an unchanged number must not cause
    // the file to be rewritten.
    if (value == Preferences::backupLimit)
        return;
    Preferences::backupLimit = value;
    savePreferences();
}

void PreferencesWindow::onBackupLimitUnitChanged() { store(Preferences::backupLimitMode, backupLimitUnitPopup->currentIndex()); }

void PreferencesWindow::onRemindIntervalChanged()
{
    // isLoading is set while loadReminderInterval sets the row. The setting lives in the company
    // database, so without an open one there is nowhere to store it. The row number is the value:
    // 0 day, 1 hour, 2 thirty minutes.
    if (isLoading || !Db::isOpen())
        return;
    // A company setting: the preferences file is not rewritten.
    Globals::saveCompanySetting(QStringLiteral("RecurRemindTime"), QVariant::fromValue<qint64>(remindIntervalPopup->currentIndex()));
}

void PreferencesWindow::onTabEndOfLineChanged()
{
    // loadPreferences calls this directly too, so the note has to be right even when store is
    // skipped.
    tabEndOfLineNoteLabel->setText(localText(tabEndOfLinePopup->currentIndex() == 0 ? kTabNextRow : kTabSameRow));
    store(Preferences::splitTabStaysOnRow, tabEndOfLinePopup->currentIndex());
}

void PreferencesWindow::onCheckForUpdatesToggled() { store(Preferences::checkForUpdatesAutomatically, checkForUpdatesCheckBox->isChecked()); }

void PreferencesWindow::onShowErrorWarningsToggled() { store(Preferences::showErrorWarnings, showErrorWarningsCheckBox->isChecked()); }

void PreferencesWindow::onSubAccountTotalsToggled() { store(Preferences::includeSubAccountsInTotalsBar, subAccountTotalsCheckBox->isChecked()); }

// ---- colours --------------------------------------------------------------------------------

bool PreferencesWindow::paintColorCell(QPainter& g, int width, int height, int row, int column)
{
    // The tag is always taken from column 0, also when the swatch in column 1 is painted, because
    // loadPreferences sets it on that cell only.
    const QVariant tag = colorList->cellTag(row, 0);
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
            // Centres the caption by hand: in a cell 500 wide, a caption of 100 starts at 250 - 50
            // = 200. The baseline at 14 suits the 20-pixel row.
            g.drawText(width / 2 - textWidth / 2, 14, caption);
        }
        // Leaves the text to the delegate. For a colour row that is the name; for a heading row
        // the stored text is a blank, so no second wording appears beside the caption.
        return false;
    }
    // Nothing is drawn, yet true is returned, so that the delegate treats the cell as finished and
    // a heading shows no swatch.
    if (section)
        return true;
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(Preferences::colorFor(tag));
    // Leaves 4 pixels at each side and 3 above and below: a cell of 100 x 20 gets a swatch of 92 x
    // 14.
    g.drawRoundedRect(QRectF(4, 3, width - 8, height - 6), 2.5, 2.5);
    return true;
}

// Opens the colour chooser for a click in the swatch column; clicks on names, headings and rows
// without a tag do nothing here.
bool PreferencesWindow::onColorCellClicked(int row, int column)
{
    if (column != 1)
        return false;
    const QVariant tag = colorList->cellTag(row, 0);
    if (!tag.isValid() || isSectionTag(tag))
        return false;
    // The row is selected and repainted before the chooser opens, so the user can see which colour
    // is being changed.
    colorList->setListIndex(row);
    colorList->viewport()->update();
    const std::optional<QColor> chosen =
        prompter().color(Preferences::colorFor(tag), QStringLiteral("Select a Color"), this);
    if (chosen) {
        // Converted to RGB, because a chooser may return a colour in another model such as HSV.
        // setColorFor changes memory alone, so the save has to follow it.
        Preferences::setColorFor(tag, chosen->toRgb());
        savePreferences();
        colorList->viewport()->update();
    }
    return false;
}

void PreferencesWindow::onRestoreColorsClicked()
{
    // In memory only: the restored colours reach the file with the next save.
    Preferences::loadDefaultOtherColors();
    // loadDefaultOtherColors does not touch the account colours, so they are reset here, each to
    // black.
    for (QColor& c : Preferences::accountColors)
        c = QColor(0, 0, 0);
    // The swatches ask Preferences for their colour while painting, so a repaint is enough and the
    // rows need not be rebuilt.
    colorList->viewport()->update();
}

// ---- backup folder, company file, sync settings ---------------------------------------------

void PreferencesWindow::onBackupFolderClicked()
{
    App().addToMethodTrail(QStringLiteral("1906102"));
    // The chooser starts in the current backup folder or, when none has been set, in the
    // application's usual chooser folder.
    const QString folder = prompter().folder(localText(QStringLiteral("Choose Backup Folder")),
                                             Preferences::backupFolder.isEmpty() ? App().chooserFolder()
                                                                                 : Preferences::backupFolder,
                                             this);
    // An empty result means no folder was chosen; the earlier one stays, and the file is not
    // rewritten.
    if (folder.isEmpty())
        return;
    Preferences::backupFolder = folder;
    backupFolderLabel->setText(folder);
    savePreferences();
}

void PreferencesWindow::onSyncSettingsClicked()
{
    // The company settings window in settings mode, on its "Brackenwell Syncing" row.
    if (AppCommands::hooks().showCompanySettingsAt)
        AppCommands::hooks().showCompanySettingsAt(4);
}

void PreferencesWindow::onDataFilePathClicked() { App().showCompanyFileInFolder(); }

bool PreferencesWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dataFilePathLabel && event->type() == QEvent::MouseButtonPress)
        onDataFilePathClicked();
    // The press is not swallowed: after the folder has been shown, the event goes on to the base
    // class and from there to the label as usual.
    return LocalizedWindow::eventFilter(watched, event);
}
