/*
 * Makes the texts of controls, list columns and printed lines fit their room. A control is first
 * widened into free space beside it, then given smaller type, and a label still too narrow is cut,
 * with its whole text as tooltip. The originals stay on the widget as dynamic properties, so
 * repeated passes start from them. Once install has put the filter on the application, showing a
 * window fits its labels, buttons and group boxes, and a layout request refits the children of a
 * parent without a layout. Combo boxes, date fields and columns are fitted by direct calls.
 */
#include "controls/TextFit.h"

#include "model/Formatters.h"
#include "model/ValueText.h"
#include "platform/AnchorLayout.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace TextFit {

namespace {

// The state of earlier fits is kept on each widget under these names. The base font is the one
// from before any shrinking: steps are taken from it, so a second pass does not shrink type that
// is already smaller.
const char* const WholeTextProperty = "textFitWholeText";
const char* const ElidedProperty = "textFitElided";
const char* const BaseFontProperty = "textFitBaseFont";

// The text a control shows, its mnemonic marks taken out.
QString shownText(const QWidget* w)
{
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        // An empty answer means there is nothing to fit: fit() leaves such a control alone.
        // Wrapped labels take the path through fitWrapped instead.
        if (label->wordWrap() || !label->pixmap().isNull() || label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
            return {};
        text = label->text();
        // QLabel treats '&' as a mnemonic mark only when it has a buddy; without one the character
        // is shown and must be measured.
        if (!label->buddy())
            return text;
    } else if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
        if (auto* tool = qobject_cast<const QToolButton*>(w); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return {};
        text = button->text();
    } else if (auto* box = qobject_cast<const QGroupBox*>(w)) {
        text = box->title();
    } else {
        return {};
    }
    // A doubled ampersand is parked as a control character while the single ones are removed:
    // "Save && E&xit" becomes "Save & Exit".
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

int textWidth(const QFont& font, const QString& text)
{
    const QFontMetricsF m(font);
    double widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, m.horizontalAdvance(line));
    // Rounded up, so a fraction of a pixel does not cut the last character.
    return int(std::ceil(widest));
}

// The width the control needs to show `text` whole in `font`.
int neededWidth(const QWidget* w, const QFont& font, const QString& text)
{
    const int tw = textWidth(font, text);
    QStyle* style = w->style();
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        // A negative indent, QLabel's default, is counted as none.
        const int indent = label->indent() > 0 ? label->indent() : 0;
        return tw + 2 * label->margin() + 2 * label->frameWidth() + indent;
    }
    if (qobject_cast<const QCheckBox*>(w))
        return tw + style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w)
               + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w) + 2;
    if (qobject_cast<const QRadioButton*>(w))
        return tw + style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w)
               + style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w) + 2;
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        return tw + icon + 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w) / 2 + 8;
    }
    if (auto* box = qobject_cast<const QGroupBox*>(w)) {
        const int check = box->isCheckable() ? style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) + 6 : 0;
        return tw + check + 16;
    }
    // Other kinds of control need no width, so they never count as too narrow.
    return 0;
}

// Which way a control grows: -1 leftwards, 0 both ways, +1 rightwards.
int growDirection(const QWidget* w)
{
    // A label keeps the edge its text is aligned to: right-aligned text grows leftwards and its
    // right edge stays put.
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        const Qt::Alignment a = label->alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignRight)
            return -1;
        if (a & Qt::AlignHCenter)
            return 0;
        return 1;
    }
    if (AnchorLayout* layout = AnchorLayout::of(w)) {
        const AnchorLayout::Locks locks = layout->locks(w);
        // A control locked to the right edge alone keeps that edge, so it grows leftwards.
        if ((locks & AnchorLayout::LockRight) && !(locks & AnchorLayout::LockLeft))
            return -1;
    }
    return 1;
}

// The widest the control may become in its parent: up to the nearest sibling on each side
// that shares some of its height (siblings a window hides for the moment count too, as a mode
// may show them), and within the parent's contents.
QRect roomBeside(const QWidget* w)
{
    const QWidget* parent = w->parentWidget();
    const QRect r = w->geometry();
    QRect bounds = parent ? parent->contentsRect() : r;
    int left = bounds.left() + 2, right = bounds.right() - 2;
    if (parent) {
        for (QObject* o : parent->children()) {
            auto* s = qobject_cast<QWidget*>(o);
            // Siblings that are windows of their own or have no area take no room in the parent.
            if (!s || s == w || s->isWindow() || s->geometry().isEmpty())
                continue;
            const QRect g = s->geometry();
            if (g.bottom() < r.top() || g.top() > r.bottom())
                continue;
            // A sibling may overlap the edge by a pixel or so and still count as lying beside. One
            // that overlaps further, such as a frame around the control, matches neither branch
            // and sets no limit. Four pixels stay free before a neighbour.
            if (g.left() >= r.right() - 1)
                right = std::min(right, g.left() - 4);
            else if (g.right() <= r.left() + 1)
                left = std::max(left, g.right() + 4);
        }
    }
    // The answer always contains the control's present rectangle, so the spaces widen() works out
    // from it are never negative.
    left = std::min(left, r.left());
    right = std::max(right, r.right());
    return QRect(QPoint(left, r.top()), QPoint(right, r.bottom()));
}

// Moves a control within its parent. A control an AnchorLayout places takes the new rectangle
// as its base at its next placing pass, as any move made by code.
void setGeometryKept(QWidget* w, const QRect& rect) { w->setGeometry(rect); }

// Widens the control by what it lacks, or by as much of that as the room allows. True means only
// that the geometry changed; callers measure again to learn whether the text now fits.
bool widen(QWidget* w, int needed)
{
    const QRect r = w->geometry();
    const int extra = needed - r.width();
    if (extra <= 0)
        return false;
    const QRect room = roomBeside(w);
    const int spaceLeft = r.left() - room.left(), spaceRight = room.right() - r.right();
    int addLeft = 0, addRight = 0;
    switch (growDirection(w)) {
    case -1:
        addLeft = std::min(extra, spaceLeft);
        addRight = std::min(extra - addLeft, spaceRight);
        break;
    case 0:
        // Half goes to each side, and a side that is short passes its part to the other. With 10
        // pixels to add, 20 free on the left and 2 on the right: left takes 5, right 2, and the
        // last line raises left to 8.
        addLeft = std::min((extra + 1) / 2, spaceLeft);
        addRight = std::min(extra - addLeft, spaceRight);
        addLeft = std::min(extra - addRight, spaceLeft);
        break;
    default:
        addRight = std::min(extra, spaceRight);
        addLeft = std::min(extra - addRight, spaceLeft);
        break;
    }
    if (addLeft <= 0 && addRight <= 0)
        return false;
    setGeometryKept(w, r.adjusted(-addLeft, 0, addRight, 0));
    return true;
}

QFont smallerFont(const QFont& font, double step)
{
    // The step is in points. A font set in pixels is reduced by the step times 4/3, rounded up, so
    // 0.5 takes off 1 pixel and 2.0 takes off 3. Neither kind goes below 6. Qt gives a pixel size
    // of -1 for a font set in points, which selects the second branch.
    QFont f = font;
    if (f.pixelSize() > 0)
        f.setPixelSize(std::max(6, f.pixelSize() - int(std::ceil(step * 4 / 3))));
    else
        f.setPointSizeF(std::max(6.0, f.pointSizeF() - step));
    return f;
}

// Set while fitWindow or the filter's layout branch is at work. Fitting changes geometry, fonts
// and texts, and an event this causes on the spot must not start a second pass inside the first.
bool applying = false;

} // namespace

QString wholeText(const QWidget* control)
{
    const QVariant whole = control->property(WholeTextProperty);
    if (auto* label = qobject_cast<const QLabel*>(control)) {
        // The stored text counts only while the label still shows the cut one. If the text was set
        // anew since, the stored text is stale and the label's own is the answer.
        if (whole.isValid() && label->text() == control->property(ElidedProperty).toString())
            return whole.toString();
        return label->text();
    }
    return shownText(control);
}

// A label whose words wrap: taller into the free room below it, then smaller type; what still
// does not fit has its whole text as tooltip.
bool fitWrapped(QLabel* label)
{
    // Type already reduced is not enlarged again here: a label that fits at its present size is
    // left as it is.
    const QString text = label->text();
    if (text.trimmed().isEmpty() || !label->pixmap().isNull())
        return false;
    auto neededHeight = [&](const QFont& font) {
        const QRect room = label->contentsRect().adjusted(label->margin(), 0, -label->margin(), 0);
        // The text is wrapped at the label's inner width in a rectangle too tall to limit it. The
        // margins and the frame, the difference between outer and contents height, are added back.
        return QFontMetrics(font).boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, text).height()
               + 2 * label->margin() + (label->height() - label->contentsRect().height());
    };
    if (neededHeight(label->font()) <= label->height())
        return false;
    // the free room below: up to the nearest sibling that shares some of its width
    const QWidget* parent = label->parentWidget();
    const QRect r = label->geometry();
    int bottom = parent ? parent->contentsRect().bottom() - 2 : r.bottom();
    if (parent) {
        for (QObject* o : parent->children()) {
            auto* s = qobject_cast<QWidget*>(o);
            if (!s || s == label || s->isWindow() || s->geometry().isEmpty())
                continue;
            const QRect g = s->geometry();
            if (g.right() < r.left() || g.left() > r.right())
                continue;
            if (g.top() >= r.bottom() - 1)
                bottom = std::min(bottom, g.top() - 2);
        }
    }
    // Never above the present bottom edge, so the label is not made shorter.
    bottom = std::max(bottom, r.bottom());
    const int wanted = neededHeight(label->font());
    bool changed = false;
    if (bottom > r.bottom()) {
        // QRect's bottom is inclusive, hence the + 1: from top 10 to bottom 49 there are 40
        // pixels.
        setGeometryKept(label, QRect(r.left(), r.top(), r.width(), std::min(wanted, bottom - r.top() + 1)));
        changed = true;
    }
    if (neededHeight(label->font()) <= label->height())
        return changed;
    const QFont base = label->property(BaseFontProperty).isValid() ? label->property(BaseFontProperty).value<QFont>()
                                                                    : label->font();
    for (double step = 0.5; step <= 2.0; step += 0.5) {
        const QFont f = smallerFont(base, step);
        if (neededHeight(f) <= label->height()) {
            label->setProperty(BaseFontProperty, base);
            label->setFont(f);
            return true;
        }
    }
    label->setProperty(BaseFontProperty, base);
    // No step was enough, so the label keeps the smallest type tried, and the part that is cut can
    // be read in the tooltip.
    label->setFont(smallerFont(base, 2.0));
    label->setToolTip(text);
    return true;
}

// Goes from the least visible change to the most: widen, smaller type, cut text. It answers
// whether anything was changed, not whether the text fits now.
bool fit(QWidget* w)
{
    if (!w || w->isWindow() || w->width() <= 0)
        return false;
    // A message box lays out its own texts: it wraps them and grows to show them whole.
    if (qobject_cast<QMessageBox*>(w->window()))
        return false;
    auto* label = qobject_cast<QLabel*>(w);
    if (label && label->wordWrap() && label->textFormat() != Qt::RichText && !Qt::mightBeRichText(label->text()))
        return fitWrapped(label);
    // A label that shows what an earlier fit elided is measured by its whole text.
    QString text = shownText(w);
    if (label && label->property(ElidedProperty).isValid()) {
        // While the label shows the cut text, the stored whole text is measured, so a label that
        // has since gained room is not judged by its shortened form. Any other text was set by
        // other code, and the records of the old one are dropped.
        if (label->text() == label->property(ElidedProperty).toString())
            text = label->property(WholeTextProperty).toString();
        else {
            label->setProperty(ElidedProperty, QVariant());
            label->setProperty(WholeTextProperty, QVariant());
            // The tooltip is cleared only if it is the one an earlier fit set; a tooltip given by
            // other code stays.
            if (label->toolTip() == label->property("textFitTip").toString())
                label->setToolTip(QString());
        }
    }
    if (text.trimmed().isEmpty())
        return false;
    if (neededWidth(w, w->font(), text) <= w->width())
        return false;

    bool changed = widen(w, neededWidth(w, w->font(), text));
    if (neededWidth(w, w->font(), text) <= w->width())
        return changed;

    // Smaller type, down to two points less than the control's own.
    const QFont base = w->property(BaseFontProperty).isValid() ? w->property(BaseFontProperty).value<QFont>() : w->font();
    // Each step starts from the base font, so the reductions do not add up: the first that fits is
    // the largest of the sizes tried.
    for (double step = 0.5; step <= 2.0; step += 0.5) {
        const QFont f = smallerFont(base, step);
        if (neededWidth(w, f, text) <= w->width()) {
            w->setProperty(BaseFontProperty, base);
            w->setFont(f);
            return true;
        }
    }
    // Buttons and group boxes are never cut. They keep their present type and whatever width was
    // gained.
    if (!label)
        return changed;
    // Still too wide: the label shows as much as fits and the whole text as its tooltip.
    const int room = w->width() - (neededWidth(w, w->font(), QString()) );
    const QString elided = QFontMetrics(w->font()).elidedText(text, Qt::ElideRight, std::max(0, room));
    // Both texts are stored because a later pass compares the label with the cut one to tell
    // whether the whole one still applies.
    label->setProperty(WholeTextProperty, text);
    label->setProperty(ElidedProperty, elided);
    label->setProperty("textFitTip", text);
    label->setText(elided);
    label->setToolTip(text);
    return true;
}

// Widens the box for its longest entry, not the current one, so that choosing another does not cut
// it. Where there is too little room, the tooltip shows the current entry while it is cut.
void fitComboBox(QComboBox* combo)
{
    if (!combo)
        return;
    // The room the frame and the arrow take beside the text.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    const QRect textRoom =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    const int chrome = std::max(0, combo->width() - textRoom.width()) + 4;
    auto needed = [combo, chrome](const QString& text) { return textWidth(combo->font(), text) + chrome; };
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i)
        widest = std::max(widest, needed(combo->itemText(i)));
    widen(combo, widest);
    auto showCut = [combo, needed] {
        const QString text = combo->currentText();
        combo->setToolTip(needed(text) > combo->width() ? text : QString());
    };
    showCut();
    // The mark on the box keeps a second call from connecting again. The connected function keeps
    // the frame and arrow room measured on the first call, but reads the font and width afresh at
    // each change. With the box as context, the connection ends with it.
    if (!combo->property("textFitComboWatched").toBool()) {
        combo->setProperty("textFitComboWatched", true);
        QObject::connect(combo, &QComboBox::currentTextChanged, combo, showCut);
    }
}

namespace {
// The widest date of the format: every month, on a two-digit day.
QStringList widestDates()
{
    QStringList dates;
    // The 28th exists in every month, so all twelve dates are valid.
    for (int month = 1; month <= 12; ++month)
        dates << ValueText::formatDate(QDate(2028, month, 28));
    return dates;
}

// The room a date field's frame and its own margins take beside the text.
int dateFieldChrome(const QLineEdit* field)
{
    const QMargins margins = field->textMargins();
    return 2 * field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field) + 4 + margins.left()
           + margins.right() + 2;
}

} // namespace

int widestDateWidth(const QFont& font)
{
    int widest = 0;
    for (const QString& d : widestDates())
        widest = std::max(widest, textWidth(font, d));
    return widest;
}

// Makes room for the longest date in three steps: the companion moves right, the field widens into
// the gap, and only if that falls short does its type get smaller.
void fitDateField(QLineEdit* field, QWidget* companion)
{
    if (!field)
        return;
    const int chrome = dateFieldChrome(field);
    const int needed = widestDateWidth(field->font()) + chrome;
    const int extra = needed - field->width();
    if (extra <= 0)
        return;
    // Geometries compare only within one parent, and only a companion to the right of the field
    // can make way by moving right.
    if (companion && companion->parentWidget() == field->parentWidget()
        && companion->geometry().left() >= field->geometry().right()) {
        const QRect room = roomBeside(companion);
        // The shift stops at the companion's own free room. If the field lacks 20 pixels and the
        // companion has 12 free, it moves 12 and the field gains at most what that opens up. It
        // must move before widen() measures, as the field's room ends at its neighbour.
        const int shift = std::min(extra, room.right() - companion->geometry().right());
        if (shift > 0)
            setGeometryKept(companion, companion->geometry().translated(shift, 0));
    }
    widen(field, needed);
    if (field->width() < needed)
        field->setFont(fontForTexts(field->font(), widestDates(), field->width() - chrome));
}

void fitDateRange(QLineEdit* from, QLabel* between, QLineEdit* to)
{
    // The positions below are in the parent's coordinates, so both fields must share one.
    if (!from || !to || from->parentWidget() != to->parentWidget())
        return;
    const int chrome = dateFieldChrome(from);
    const int needed = widestDateWidth(from->font()) + chrome;
    if (from->width() >= needed && to->width() >= needed)
        return;
    // The three take the room from the first field's left edge to the free room after the
    // second, the word between them only as much as its text needs.
    constexpr int gap = 3;
    const int left = from->geometry().left();
    const int right = roomBeside(to).right();
    const int word = between ? textWidth(between->font(), between->text()) + 4 : 0;
    // With left 10, right 209 and a word of 20 between two gaps of 3, 174 pixels remain, or 87 for
    // each field. If a date needs 95, both become 87 wide and take smaller type below.
    const int spare = right - left + 1 - word - (between ? 2 * gap : gap);
    // Both fields get one width, and neither becomes narrower than it was.
    const int each = std::max({std::min(needed, spare / 2), from->width(), to->width()});
    const QRect f = from->geometry(), t = to->geometry();
    setGeometryKept(from, QRect(f.left(), f.top(), each, f.height()));
    int x = f.left() + each + gap;
    if (between) {
        const QRect b = between->geometry();
        setGeometryKept(between, QRect(x, b.top(), word, b.height()));
        x += word + gap;
    }
    setGeometryKept(to, QRect(x, t.top(), each, t.height()));
    if (each < needed) {
        // The font is worked out from the first field and given to both, so the two dates look
        // alike.
        const QFont smaller = fontForTexts(from->font(), widestDates(), each - chrome);
        from->setFont(smaller);
        to->setFont(smaller);
    }
}

int columnWidthFor(const QTreeView* list, int column, const QStringList& texts)
{
    int widest = 0;
    for (const QString& t : texts)
        widest = std::max(widest, textWidth(list->font(), t));
    // The cell's text keeps a margin on either side (the focus frame's and a pixel), and the
    // first column gives room to the tree's branches.
    const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1) + 4;
    // The visual position counts, not the logical index, as the user may have moved the columns;
    // only the leftmost is indented for branches.
    const bool first = list->header()->visualIndex(column) == 0;
    return widest + margin + (first && list->rootIsDecorated() ? list->indentation() : 0);
}

void fitColumnTo(QTreeView* list, int column, const QStringList& texts)
{
    QHeaderView* header = list ? list->header() : nullptr;
    // A stretching column is left out because the header sets its width itself, and resizing it
    // would have no lasting effect.
    if (!header || column < 0 || column >= header->count() || header->isSectionHidden(column)
        || header->sectionResizeMode(column) == QHeaderView::Stretch)
        return;
    const int needed = columnWidthFor(list, column, texts);
    const int extra = needed - header->sectionSize(column);
    if (extra <= 0)
        return;
    bool stretching = false;
    int used = 0, widest = -1;
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        used += header->sectionSize(c);
        // A stretching column gives up room by itself when another grows. Without one, the widest
        // other visible column is noted as the one to pay.
        if (header->sectionResizeMode(c) == QHeaderView::Stretch)
            stretching = true;
        else if (c != column && (widest < 0 || header->sectionSize(c) > header->sectionSize(widest)))
            widest = c;
    }
    if (!stretching && widest >= 0) {
        // Room for the vertical scroll bar is kept free even while it is not showing, unless it is
        // switched off for good.
        const int room = list->width() - 2 * list->frameWidth()
                         - (list->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                                ? 0
                                : list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list));
        // Free space is used up first. If the column lacks 30 pixels and 10 are free, the widest
        // one gives up 20, though it never goes below the header's minimum.
        const int lacking = extra - std::max(0, room - used);
        if (lacking > 0)
            header->resizeSection(widest, std::max(header->sectionSize(widest) - lacking, header->minimumSectionSize()));
    }
    header->resizeSection(column, needed);
}

void fitDateColumn(QTreeView* list, int column) { fitColumnTo(list, column, widestDates()); }

// Answers the largest font tried that shows all the texts within the room, down to three points
// smaller. If even that is too wide it is still returned, so callers cannot take a fit for
// granted.
QFont fontForTexts(const QFont& font, const QStringList& texts, int room, bool bold)
{
    auto widest = [&](QFont f) {
        // Bold is set on a copy for measuring only; the font returned keeps the weight it came
        // with.
        f.setBold(bold);
        int w = 0;
        for (const QString& t : texts)
            w = std::max(w, textWidth(f, t));
        return w;
    };
    if (widest(font) <= room)
        return font;
    QFont f = font;
    for (double step = 0.5; step <= 3.0; step += 0.5) {
        f = smallerFont(font, step);
        if (widest(f) <= room)
            break;
    }
    return f;
}

// Divides the room among fixed and stretching columns, giving widths in the order of the input.
// Fixed columns are settled first, giving way down to their least; the stretching ones then share
// what remains.
ColumnShare shareColumns(const QVector<ColumnRoom>& columns, int room)
{
    ColumnShare share;
    share.widths.resize(columns.size());
    int fixedPreferred = 0, fixedLeast = 0, stretchPreferred = 0, stretchLeast = 0;
    QList<int> stretching;
    for (int c = 0; c < columns.size(); ++c) {
        const ColumnRoom& column = columns[c];
        if (column.stretches) {
            stretching << c;
            stretchPreferred += std::max(column.preferred, column.least);
            stretchLeast += column.least;
        } else {
            fixedPreferred += column.preferred;
            fixedLeast += column.least;
        }
    }
    // The fixed columns: preferred, or as much of it as leaves the stretching ones theirs.
    int fixedRoom = fixedPreferred;
    // Take fixed columns of 100 (least 60) and 50 (least 50), and a stretching one that wants 120,
    // in a room of 250. The fixed ones get 130 of their 150: the first becomes 60 + 40 * 20 / 40 =
    // 80, the second stays at 50, and 120 is left over.
    if (fixedPreferred + stretchPreferred > room)
        fixedRoom = std::max(fixedLeast, room - stretchPreferred);
    // What the fixed columns can give up in all. At zero there is nothing to scale, and the check
    // below also avoids dividing by it.
    const int slack = fixedPreferred - fixedLeast;
    int given = 0, lastFixed = -1;
    for (int c = 0; c < columns.size(); ++c) {
        const ColumnRoom& column = columns[c];
        if (column.stretches)
            continue;
        int width = column.preferred;
        if (fixedRoom < fixedPreferred && slack > 0)
            width = column.least
                    + int(std::floor(double(column.preferred - column.least) * (fixedRoom - fixedLeast) / slack));
        share.widths[c] = std::max(width, column.least);
        given += share.widths[c];
        if (column.preferred > column.least)
            lastFixed = c;
    }
    // Rounding down left a few pixels: the last column that gave up room takes them back.
    if (lastFixed >= 0 && given < fixedRoom)
        share.widths[lastFixed] += std::min(fixedRoom - given, columns[lastFixed].preferred - share.widths[lastFixed]);
    // Counted again, since the top-up may have changed a width.
    given = 0;
    for (int c = 0; c < columns.size(); ++c)
        if (!columns[c].stretches)
            given += share.widths[c];
    // The stretching columns: what is left. While it holds what they want, each has that and
    // the rest is shared evenly; with less, each gives up room in proportion to what it wants
    // beyond its least; the rightmost takes the odd pixels.
    const int left = room - given;
    // Without stretching columns both sums are zero, so both answers say whether the fixed ones
    // stay within the room.
    share.readable = left >= stretchPreferred;
    share.fits = left >= stretchLeast;
    int spread = 0;
    for (int k = 0; k < stretching.size(); ++k) {
        const ColumnRoom& column = columns[stretching[k]];
        const int preferred = std::max(column.preferred, column.least);
        int width = column.least;
        // Two columns wanting 200 together with 205 left get 2 more each, and the last takes the
        // odd pixel. With only 160 left, wants of 120 and 80 and leasts of 60 give 90 and 70.
        if (share.readable)
            width = preferred + (left - stretchPreferred) / int(stretching.size());
        else if (share.fits && stretchPreferred > stretchLeast)
            width = column.least
                    + int(std::floor(double(preferred - column.least) * (left - stretchLeast) / (stretchPreferred - stretchLeast)));
        share.widths[stretching[k]] = width;
        spread += width;
    }
    // When even the leasts do not fit, each stretching column keeps its least and the total
    // exceeds the room. The rest would then be negative, so it is not added.
    if (!stretching.isEmpty() && share.fits)
        share.widths[stretching.last()] += left - spread;
    return share;
}

ColumnsInType shareColumnsInType(const QFont& font, int room, const std::function<QVector<ColumnRoom>(const QFont&)>& columnsIn)
{
    // The columns are measured anew for each font, because their wants depend on it. The search
    // ends at the first readable share or at three points smaller, where readable may still be
    // false.
    ColumnsInType fitted{font, shareColumns(columnsIn(font), room)};
    for (double step = 0.5; !fitted.share.readable && step <= 3.0; step += 0.5)
        fitted = {smallerFont(font, step), shareColumns(columnsIn(smallerFont(font, step)), room)};
    return fitted;
}

// Gives each column room for its heading. If the stretching columns would end up too narrow, they
// become ordinary columns of a set width and the list scrolls sideways instead.
void fitColumns(QTreeView* list)
{
    QHeaderView* header = list ? list->header() : nullptr;
    QAbstractItemModel* model = header ? header->model() : nullptr;
    if (!model)
        return;
    const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 8;
    auto needed = [&](int c) {
        return textWidth(header->font(), model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) + margin;
    };
    // Stretching columns share the room left evenly, so each must be left its own least.
    int fixed = 0, least = 0;
    QList<int> stretching;
    // A stretching column should show about ten average characters, even when its heading is
    // shorter.
    const int readable = QFontMetrics(list->font()).averageCharWidth() * 10;
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c) || (header->sectionResizeMode(c) != QHeaderView::Stretch && header->sectionSize(c) <= 0))
            continue;
        // The header's last section can stretch without having the Stretch mode, so it is
        // recognised separately.
        const bool lastStretches = header->stretchLastSection() && c == header->count() - 1;
        if (header->sectionResizeMode(c) == QHeaderView::Stretch || lastStretches) {
            stretching << c;
            // As the shares are equal, the most demanding column sets the least for all of them.
            least = std::max(least, std::max(needed(c), readable));
            continue;
        }
        if (header->sectionSize(c) < needed(c))
            header->resizeSection(c, needed(c));
        fixed += header->sectionSize(c);
    }
    if (stretching.isEmpty())
        return;
    const int room = list->width() - 2 * list->frameWidth()
                     - list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list->verticalScrollBar());
    // With a room of 400 and 250 taken by fixed columns, two stretching ones get 75 each. If the
    // least is 80, that is too little and the widths are set by hand.
    if ((room - fixed) / int(stretching.size()) >= least)
        return;
    for (int c : std::as_const(stretching)) {
        // The mode must change first, since the header decides the size of a section while it
        // stretches.
        header->setSectionResizeMode(c, QHeaderView::Interactive);
        header->resizeSection(c, std::max({needed(c), readable, (room - fixed) / int(stretching.size())}));
    }
    // Otherwise the last column would still be stretched to the view and lose the width just given
    // to it.
    header->setStretchLastSection(false);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

namespace {

bool isFitted(const QWidget* w)
{
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QGroupBox*>(w);
}

// QFontInfo gives pixels for fonts set in points and in pixels alike, so the sizes can be
// compared.
int pixelSizeOf(const QFont& font) { return QFontInfo(font).pixelSize(); }

// Texts of one row or of one group box keep one type size: where fitting gave a control
// smaller type, the controls beside it in its row (or in its group box) that had the same
// type take the same smaller type.
void evenTypeSizes(const QList<QWidget*>& controls)
{
    // A control made smaller here also gets a base font, so if it comes later in the list it
    // passes the size on to its own neighbours.
    for (QWidget* w : controls) {
        const QVariant base = w->property(BaseFontProperty);
        if (!base.isValid() || !w->parentWidget())
            continue;
        const QFont own = base.value<QFont>();
        if (pixelSizeOf(w->font()) >= pixelSizeOf(own))
            continue;
        const bool inGroup = qobject_cast<QGroupBox*>(w->parentWidget()) != nullptr;
        for (QObject* o : w->parentWidget()->children()) {
            auto* s = qobject_cast<QWidget*>(o);
            if (!s || s == w || s->isWindow() || !isFitted(s) || s->isHidden())
                continue;
            const QFont sibling = s->property(BaseFontProperty).isValid() ? s->property(BaseFontProperty).value<QFont>()
                                                                           : s->font();
            // Only a sibling that started at the same size and is still larger follows; a heading
            // in larger type keeps its size.
            if (pixelSizeOf(sibling) != pixelSizeOf(own) || pixelSizeOf(s->font()) <= pixelSizeOf(w->font()))
                continue;
            // Centres up to 3 pixels apart count as one row, as controls of different heights
            // rarely line up exactly.
            const bool sameRow = std::abs(s->geometry().center().y() - w->geometry().center().y()) <= 3;
            if (!sameRow && !inGroup)
                continue;
            // The sibling's original font is recorded before the change, so later fits take their
            // steps from it.
            s->setProperty(BaseFontProperty, sibling);
            // Only the size is taken over; the sibling keeps its own family and weight.
            QFont smaller = s->font();
            if (w->font().pixelSize() > 0)
                smaller.setPixelSize(w->font().pixelSize());
            else
                smaller.setPointSizeF(w->font().pointSizeF());
            s->setFont(smaller);
        }
    }
}

} // namespace

void fitWindow(QWidget* window)
{
    if (!window || applying)
        return;
    applying = true;
    QList<QWidget*> fitted;
    const QList<QWidget*> controls = window->findChildren<QWidget*>();
    for (QWidget* w : controls) {
        // A dialog owned by this window is also among its children, but its controls belong to
        // another window and are left to that one's own fit.
        if (w->window() != window)
            continue;
        if (isFitted(w)) {
            fit(w);
            fitted << w;
        }
    }
    // Runs after the whole loop, since it compares the sizes the controls ended up with.
    evenTypeSizes(fitted);
    applying = false;
}

namespace {

// Watches events of the whole application and starts the fitting. It answers false throughout, so
// each event still reaches its receiver.
class Fitter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow())
                fitWindow(w);
            break;
        case QEvent::LayoutRequest:
            // A control without a layout above it that changes its text asks its parent so.
            if (auto* parent = qobject_cast<QWidget*>(watched); parent && !parent->layout() && !applying) {
                applying = true;
                // Only direct children are fitted; a nested parent gets a request of its own when
                // one of its children changes.
                for (QObject* o : parent->children()) {
                    auto* w = qobject_cast<QWidget*>(o);
                    if (w && !w->isWindow()
                        && (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QGroupBox*>(w)))
                        fit(w);
                }
                applying = false;
            }
            break;
        default: break;
        }
        return false;
    }
};

} // namespace

PrintedFit fitPrinted(const QString& text, int size, int shrink, const std::function<double(int)>& roomAt,
                      const PrintedWidth& widthAt, bool elide)
{
    // Size 10 with a shrink of 3 may go down to 7, and size 7 only to 6. A size of 5 stays at 5,
    // as the limit is never above the starting size. A negative shrink counts as none.
    const int smallest = std::min(size, std::max(6, size - std::max(0, shrink)));
    int s = size;
    // The room is asked for at each size, because it may itself depend on the type size.
    while (s > smallest && widthAt(text, s) > roomAt(s))
        --s;
    // Without elide the whole text is returned even if it is still too wide at the smallest size.
    if (!elide || widthAt(text, s) <= roomAt(s))
        return {s, text};
    return {s, elidePrinted(text, roomAt(s), [&](const QString& t) { return widthAt(t, s); })};
}

QString elidePrinted(const QString& text, double room, const std::function<double(const QString&)>& width)
{
    if (width(text) < room)
        return text;
    // If not even the dots fit, nothing is printed.
    if (width(QStringLiteral("...")) >= room)
        return QString();
    return Formatters::textThatFits(room, text, width);
}

// Leaves the chosen font set on the painter, so the caller can draw the returned text at once in
// the size it was measured for.
QString fitOnPainter(QPainter& g, const QString& text, int pixelSize, int shrink, double room, bool elide)
{
    QFont font = g.font();
    auto widthAt = [&](const QString& t, int size) {
        font.setPixelSize(std::max(1, size));
        // Measured for the painter's device, whose resolution may differ from the screen's.
        return QFontMetricsF(font, g.device()).horizontalAdvance(t);
    };
    const PrintedFit fit = fitPrinted(text, pixelSize, shrink, [room](int) { return room; }, widthAt, elide);
    // Measuring resizes this same font object, so the chosen size is set once more before the
    // painter gets it. Qt needs a pixel size above zero, hence the lower limit of 1.
    font.setPixelSize(std::max(1, fit.size));
    g.setFont(font);
    return fit.text;
}

void install(QApplication* app)
{
    // One filter serves all calls. The application owns it, and the pointer turns null when it is
    // deleted, so a later application gets a new one. Installing the same filter again does not
    // make it run twice. The application must not be null.
    static QPointer<Fitter> fitter;
    if (!fitter)
        fitter = new Fitter(app);
    app->installEventFilter(fitter);
}

} // namespace TextFit
