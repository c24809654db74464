#include "checks/CheckEditorView.h"

#include "app/App.h"
#include "checks/CheckLayoutText.h"
#include "checks/CheckPageSetup.h"
#include "checks/PrintedCheck.h"
#include "checks/CheckText.h"
#include "controls/GraphicsExtras.h"
#include "controls/TextFit.h"
#include "model/CompanySettings.h"
#include "model/Formatters.h"
#include "model/ValueText.h"
#include "model/Localization.h"
#include "platform/Db.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>
#include <functional>

namespace {
QString L(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

// The font of the fields: the default face at text size 12 (points).
QFont fieldFont()
{
    QFont f = QApplication::font();
    f.setPixelSize(12);
    return f;
}

// What a field prints, as its label names it (without regard to letter case).
enum class Field { Payee, Amount, AmountText, Address, PayeeAddress, Date, Memo, CheckNumber, Other };

Field fieldOf(const QString& label)
{
    auto is = [&label](const char* name) { return label.compare(L(name), Qt::CaseInsensitive) == 0; };
    if (is("Payee"))
        return Field::Payee;
    if (is("Amount"))
        return Field::Amount;
    if (is("Amount Text"))
        return Field::AmountText;
    if (is("Address") || is("My Address"))
        return Field::Address;
    if (is("Payee Address"))
        return Field::PayeeAddress;
    if (is("Date"))
        return Field::Date;
    if (is("Memo"))
        return Field::Memo;
    if (is("Check Number"))
        return Field::CheckNumber;
    return Field::Other;
}

// The amount, the date and the amount in words take smaller type where they must, never dots.
bool neverCut(Field f) { return f == Field::Amount || f == Field::Date || f == Field::AmountText; }

// The smallest size a field's text takes: four less than the fields' 12.
constexpr int SmallestFieldSize = 8;

// `lines` broken between words so that none is wider than `room` (a single word wider than the
// room keeps a line of its own).
QStringList brokenToFit(const QStringList& lines, double room, const std::function<double(const QString&)>& width)
{
    QStringList out;
    for (const QString& line : lines) {
        if (width(line) <= room) {
            out << line;
            continue;
        }
        QString current;
        for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString joined = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
            if (!current.isEmpty() && width(joined) > room) {
                out << current;
                current = word;
            } else {
                current = joined;
            }
        }
        out << current;
    }
    return out;
}

// Where a field at (x, y) stands when it is held inside `frame` with its whole text: y is the
// baseline of the first of its `lineCount` lines, so the frame's top leaves room for the font's
// ascent and its bottom for the lines below the first and their descent; the frame's right edge
// leaves `widest` free right of x. A frame too small for the field holds it at its top left.
QPoint heldInside(const QRectF& frame, const QFontMetricsF& metrics, qsizetype lineCount, double widest, qint64 x,
                  qint64 y)
{
    const qint64 left = qint64(std::ceil(frame.left()));
    const qint64 top = qint64(std::ceil(frame.top() + metrics.ascent()));
    const qint64 below =
        qint64(std::ceil(metrics.descent() + std::max<qsizetype>(0, lineCount - 1) * metrics.lineSpacing()));
    const qint64 right = std::max<qint64>(left, qint64(std::floor(frame.right() - widest)));
    const qint64 bottom = std::max<qint64>(top, qint64(std::floor(frame.bottom())) - below);
    return QPoint(int(std::clamp(x, left, right)), int(std::clamp(y, top, bottom)));
}

} // namespace

CheckEditorView::CheckEditorView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

// ---- values ------------------------------------------------------------------------------

bool CheckEditorView::loadCheck(const PrintedCheck* check, bool, QPainter* g, bool noDraw)
{
    companyName = CheckText::companyName();
    companyAddress = CheckText::companyAddress();
    if (check) {
        amount = check->amount;
        date = check->date;
        memo = check->memo;
        checkNumber = check->checkNumber;
        payee = check->payeeName;
        payeeAddress = check->payeeAddress;
    }
    if (!noDraw)
        drawPicture(g, nullptr);
    return true;
}

QString CheckEditorView::valueForLabel(const QString& label) const
{
    switch (fieldOf(label)) {
    case Field::Payee: return payee;
    case Field::Amount: return CheckText::amountFigures(amount);
    case Field::AmountText: return ValueText::wordsForAmount(amount, nullptr, 0);
    case Field::Address: return companyAddress;
    case Field::PayeeAddress: return payeeAddress;
    case Field::Date: return ValueText::formatDate(date); // empty for a check without a date
    case Field::Memo: return memo;
    case Field::CheckNumber: return QString::number(checkNumber);
    case Field::Other: break;
    }
    return label;
}

double CheckEditorView::keptWidth(const QString& label)
{
    const QFont font = fieldFont();
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString& line : CheckText::lines(label))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    switch (fieldOf(label)) {
    case Field::Amount: return std::max(widest, std::ceil(metrics.horizontalAdvance(CheckText::largestAmountFigures())));
    case Field::Date: return std::max(widest, double(TextFit::widestDateWidth(font)));
    case Field::AmountText: {
        // the words may take type down to the smallest size
        QFont small = font;
        small.setPixelSize(SmallestFieldSize);
        return std::max(widest, std::ceil(QFontMetricsF(small).horizontalAdvance(CheckText::longestAmountWords(small))));
    }
    default: return widest;
    }
}

void CheckEditorView::loadItems(const QString& layoutText, QPainter*)
{
    itemTexts = CheckLayoutText::parse(layoutText);
    labelTexts.clear();
    for (const QString& item : std::as_const(itemTexts)) {
        const QString label = CheckLayoutText::read(item).label;
        labelTexts.insert(label, drawMode == 0 ? label : valueForLabel(label));
    }
    m_parsed = true;
}

void CheckEditorView::resetLayout()
{
    itemTexts.clear();
    labelTexts.clear();
    m_parsed = false;
    draggedItem = -1;
    selectedItem = -1;
}

// ---- the format's row --------------------------------------------------------------------

bool CheckEditorView::readFormatRow(FormatRow& row) const
{
    try {
        SQLite::Statement q(Db::conn(),
                            "SELECT PageSetupString, LayoutText FROM CheckPrintFormats WHERE ActualType = ? LIMIT 1");
        q.bind(1, static_cast<int64_t>(formatNumber));
        if (q.executeStep()) {
            row.found = true;
            row.pageSetup = QString::fromUtf8(Db::readBytes(q.getColumn(0)));
            row.layout = Db::readText(q.getColumn(1));
        }
        return true;
    } catch (const SQLite::Exception& e) {
        CheckText::reportFailure(e);
        return false;
    }
}

// ---- drawing -----------------------------------------------------------------------------

bool CheckEditorView::drawPicture(QPainter* g, const QPageLayout* pageSetup)
{
    FormatRow row;
    if (!readFormatRow(row) || !row.found)
        return false;
    const QPageLayout layout = pageSetup ? *pageSetup : CheckPageSetup::layoutOrDefault(row.pageSetup);
    const QSizeF paper = CheckPageSetup::paperSize(layout);
    pictureWidth = qint64(std::lround(paper.width()));
    pictureHeight = qint64(std::lround(paper.height()));
    // The printable area of that page, from the paper's corner.
    const QMarginsF m = layout.margins(QPageLayout::Point);
    printableFrame = QRectF(QPointF(m.left(), m.top()),
                            QPointF(std::max(m.left(), double(pictureWidth) - m.right()),
                                    std::max(m.top(), double(pictureHeight) - m.bottom())));
    if (!m_parsed)
        loadItems(row.layout, g);

    if (g) {
        g->save();
        drawLayout(*g);
        g->restore();
        return true;
    }
    picture = GraphicsExtras::makeWindowImage(nullptr, pictureWidth, pictureHeight, 32);
    {
        QPainter p(&picture);
        drawLayout(p);
    }
    updateScrollBars();
    scrollTo(scrollY, scrollX);
    return true;
}

void CheckEditorView::drawLayout(QPainter& g)
{
    const QRectF frame = printableFrame;
    if (drawMode == 0) {
        // the unprintable margins around the printable area
        const double W = double(pictureWidth), H = double(pictureHeight);
        const QColor band(180, 180, 180);
        g.fillRect(QRectF(0, 0, W, frame.top()), band);
        g.fillRect(QRectF(0, 0, frame.left(), H), band);
        g.fillRect(QRectF(frame.right(), 0, W - frame.right(), H), band);
        g.fillRect(QRectF(0, frame.bottom(), W, H - frame.bottom()), band);
        g.setPen(QColor(80, 80, 80));
        g.setBrush(Qt::NoBrush);
        g.drawRect(frame);
    }
    g.setPen(Qt::black);
    g.setFont(fieldFont());
    const QFontMetricsF metrics(g.font(), g.device());
    const double lineHeight = metrics.lineSpacing();
    struct Placed {
        QString label;
        QStringList lines;
        double x = 0, y = 0; // where its first line starts, on its baseline
    };
    QList<Placed> placed;
    for (const QString& itemText : std::as_const(itemTexts)) {
        const CheckLayoutText::Item item = CheckLayoutText::read(itemText);
        Placed p{item.label, CheckText::lines(labelTexts.contains(item.label) ? labelTexts.value(item.label) : item.label),
                 std::trunc(item.x), std::trunc(item.y)};
        if (drawMode != 0 && neverCut(fieldOf(item.label))) {
            // What is never cut and is wider than the printable area even in the smallest type
            // (the amount in words on narrow paper) takes further lines, broken between words.
            QFont smallest = g.font();
            smallest.setPixelSize(SmallestFieldSize);
            const QFontMetricsF small(smallest, g.device());
            p.lines = brokenToFit(p.lines, frame.width(), [&](const QString& t) { return small.horizontalAdvance(t); });
        }
        if (drawMode != 0) {
            // A field stored where the printable area of this page does not reach (its page setup
            // changed since it was placed, or the check prints on other paper) prints where the
            // editor holds it: inside that area, with room right of it for its widest value and
            // below it for the lines of this value.
            const QPoint held = heldInside(frame, QFontMetricsF(fieldFont()), p.lines.size(), keptWidth(item.label),
                                           qint64(p.x), qint64(p.y));
            p.x = held.x();
            p.y = held.y();
        }
        placed << p;
    }
    auto lineTop = [&](const Placed& p) { return p.y - metrics.ascent(); };
    auto lineBottom = [&](const Placed& p) { return p.y + metrics.descent() + (p.lines.size() - 1) * lineHeight; };
    const double gap = 6;
    for (const Placed& p : std::as_const(placed)) {
        double x = p.x;
        const double y = p.y;
        if (drawMode == 0) {
            for (int i = 0; i < p.lines.size(); ++i)
                g.drawText(QPointF(x, y + i * lineHeight), p.lines.at(i));
            continue;
        }
        // A value ends a gap before the next field on its lines, and within the printable area.
        double right = frame.right();
        for (const Placed& other : std::as_const(placed))
            if (&other != &p && other.x > x && lineTop(other) < lineBottom(p) && lineBottom(other) > lineTop(p))
                right = std::min(right, other.x - gap);
        const Field field = fieldOf(p.label);
        const bool whole = neverCut(field);
        // One size for every line of the field: the one its widest line takes.
        QFont font = g.font();
        auto widthAt = [&](const QString& t, int size) {
            font.setPixelSize(size);
            return QFontMetricsF(font, g.device()).horizontalAdvance(t);
        };
        QString widest;
        for (const QString& line : p.lines)
            if (widthAt(line, 12) > widthAt(widest, 12))
                widest = line;
        const int size =
            TextFit::fitPrinted(widest, 12, 12 - SmallestFieldSize, [&](int) { return right - x; }, widthAt, !whole).size;
        font.setPixelSize(size);
        if (whole) {
            // never cut: what the next field or the frame leaves too little room for moves left,
            // up to the frame's left edge
            x = std::max(std::min(x, frame.right() - widthAt(widest, size)), std::min(x, frame.left()));
        }
        g.setFont(font);
        for (int i = 0; i < p.lines.size(); ++i) {
            const QString line =
                whole ? p.lines.at(i)
                      : TextFit::elidePrinted(p.lines.at(i), right - x, [&](const QString& t) { return widthAt(t, size); });
            g.drawText(QPointF(x, y + i * lineHeight), line);
        }
        g.setFont(fieldFont());
    }
}

void CheckEditorView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor highlight = palette().color(QPalette::Active, QPalette::Highlight);
    if (!picture.isNull()) {
        const QPointF origin(-10.0 * scrollX, -10.0 * scrollY);
        p.drawImage(origin, picture);
        // The chosen field: a frame in the highlight colour around its text.
        if (drawMode == 0 && selectedItem >= 0 && selectedItem < itemTexts.size()) {
            p.setPen(QPen(highlight, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(itemFrame(int(selectedItem)).translated(origin));
        }
    }
    if (hasFocus()) {
        // The canvas holds the keyboard: a ring of the highlight colour inside its edge.
        p.setPen(QPen(highlight, 1));
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 2; ++i)
            p.drawRect(rect().adjusted(i, i, -1 - i, -1 - i));
    }
}

// ---- editing -----------------------------------------------------------------------------

void CheckEditorView::addVariable(const QString& name, bool redraw)
{
    const double width = QFontMetricsF(fieldFont()).horizontalAdvance(name);
    itemTexts.append(CheckLayoutText::make(name, 50, 50, CheckLayoutText::widthText(width)));
    labelTexts.insert(name, drawMode == 0 ? name : valueForLabel(name));
    if (redraw) {
        const int index = int(itemTexts.size()) - 1;
        if (printableFrame.isValid())
            placeItem(index, 50, 50, keptWidth(name)); // inside a page whose margins are wider
        else
            drawPicture(nullptr, nullptr);
        selectItem(index);
    }
}

int CheckEditorView::itemAt(double px, double py) const
{
    for (int i = 0; i < itemTexts.size(); ++i) {
        const CheckLayoutText::Item item = CheckLayoutText::read(itemTexts.at(i));
        if (item.x < px && px < item.x + item.width && item.y - 12 < py && py < item.y + 4)
            return i;
    }
    return -1;
}

void CheckEditorView::removeItem(int index)
{
    if (index < 0 || index >= itemTexts.size())
        return;
    itemTexts.removeAt(index);
    if (selectedItem == index)
        selectedItem = -1;
    else if (selectedItem > index)
        --selectedItem;
    drawPicture(nullptr, nullptr);
}

QRectF CheckEditorView::itemFrame(int index) const
{
    if (index < 0 || index >= itemTexts.size())
        return QRectF();
    const CheckLayoutText::Item item = CheckLayoutText::read(itemTexts.at(index));
    const QFontMetricsF metrics(fieldFont());
    const QString text = labelTexts.contains(item.label) ? labelTexts.value(item.label) : item.label;
    const QStringList lines = CheckText::lines(text);
    double widest = item.width;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const double x = std::trunc(item.x);
    const double y = std::trunc(item.y);
    const double bottom = y + metrics.descent() + std::max<qsizetype>(0, lines.size() - 1) * metrics.lineSpacing();
    return QRectF(QPointF(x, y - metrics.ascent()), QPointF(x + widest, bottom)).adjusted(-3, -2, 3, 2);
}

void CheckEditorView::selectItem(int index)
{
    selectedItem = index >= 0 && index < itemTexts.size() ? index : -1;
    if (selectedItem >= 0)
        scrollIntoView(itemFrame(int(selectedItem)));
    update();
}

void CheckEditorView::scrollIntoView(const QRectF& frame)
{
    // One scroll step is 10 points; a bar's value less its minimum is the steps scrolled.
    auto steps = [](double low, double high, qint64 shown, int extent) {
        if (low < 10.0 * shown)
            return qint64(std::floor(low / 10.0));
        if (high > 10.0 * shown + extent)
            return qint64(std::ceil((high - extent) / 10.0));
        return shown;
    };
    const qint64 y = std::max<qint64>(0, steps(frame.top(), frame.bottom(), scrollY, height()));
    const qint64 x = std::max<qint64>(0, steps(frame.left(), frame.right(), scrollX, width()));
    if (verticalBar && y != scrollY)
        verticalBar->setValue(verticalBar->minimum() + int(y)); // the bar calls scrollTo within its range
    if (horizontalBar && x != scrollX)
        horizontalBar->setValue(horizontalBar->minimum() + int(x));
}

QPoint CheckEditorView::heldPlace(int index, qint64 x, qint64 y, double widest) const
{
    // Held with its whole text as shown: the widest of its lines, if wider than `widest`.
    const CheckLayoutText::Item item = CheckLayoutText::read(itemTexts.at(index));
    const QFontMetricsF metrics(fieldFont());
    const QString text = labelTexts.contains(item.label) ? labelTexts.value(item.label) : item.label;
    const QStringList lines = CheckText::lines(text);
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const QRectF frame = printableFrame.isValid() ? printableFrame
                                                  : QRectF(0, 0, double(pictureWidth), double(pictureHeight));
    return heldInside(frame, metrics, lines.size(), widest, x, y);
}

void CheckEditorView::placeItem(int index, qint64 x, qint64 y, double widest)
{
    if (index < 0 || index >= itemTexts.size())
        return;
    // Kept inside the printable frame: the item text so holds no negative position, and what is
    // stored reads back where it is shown.
    const CheckLayoutText::Item item = CheckLayoutText::read(itemTexts.at(index));
    const QPoint held = heldPlace(index, x, y, widest);
    itemTexts[index] = CheckLayoutText::make(item.label, held.x(), held.y(), item.widthText);
    drawPicture(nullptr, nullptr);
}

QStringList CheckEditorView::holdItemsOnPage()
{
    QStringList moved;
    bool changed = false;
    for (const int i : readingOrder()) {
        const CheckLayoutText::Item item = CheckLayoutText::read(itemTexts.at(i));
        const qint64 x = qint64(std::trunc(item.x));
        const qint64 y = qint64(std::trunc(item.y));
        const QPoint held = heldPlace(i, x, y, keptWidth(item.label));
        if (held.x() == x && held.y() == y)
            continue;
        itemTexts[i] = CheckLayoutText::make(item.label, held.x(), held.y(), item.widthText);
        if (!moved.contains(item.label))
            moved << item.label;
        changed = true;
    }
    if (changed)
        drawPicture(nullptr, nullptr);
    return moved;
}

QList<int> CheckEditorView::readingOrder() const
{
    // Rows from the top: the highest field not yet taken and every field beside it (their
    // heights overlapping by at least half the lower one's), left to right; then the next row.
    QList<int> left;
    QList<QRectF> frames;
    for (int i = 0; i < itemTexts.size(); ++i) {
        left << i;
        frames << itemFrame(i);
    }
    std::stable_sort(left.begin(), left.end(), [&](int a, int b) {
        return frames.at(a).top() < frames.at(b).top()
               || (frames.at(a).top() == frames.at(b).top() && frames.at(a).left() < frames.at(b).left());
    });
    QList<int> order;
    while (!left.isEmpty()) {
        const QRectF first = frames.at(left.first());
        QList<int> row;
        for (auto it = left.begin(); it != left.end();) {
            const QRectF f = frames.at(*it);
            const double overlap = std::min(first.bottom(), f.bottom()) - std::max(first.top(), f.top());
            if (overlap * 2 >= std::min(first.height(), f.height())) {
                row << *it;
                it = left.erase(it);
            } else {
                ++it;
            }
        }
        std::stable_sort(row.begin(), row.end(),
                         [&](int a, int b) { return frames.at(a).center().x() < frames.at(b).center().x(); });
        order << row;
    }
    return order;
}

QRect CheckEditorView::focusPart() const
{
    if (selectedItem < 0 || selectedItem >= itemTexts.size() || !hasFocus())
        return QRect();
    return itemFrame(int(selectedItem)).toAlignedRect();
}

void CheckEditorView::moveSelectedItem(qint64 dx, qint64 dy)
{
    if (selectedItem < 0 || selectedItem >= itemTexts.size())
        return;
    const CheckLayoutText::Item item = CheckLayoutText::read(itemTexts.at(selectedItem));
    placeItem(int(selectedItem), qint64(std::trunc(item.x)) + dx, qint64(std::trunc(item.y)) + dy,
              keptWidth(item.label));
    scrollIntoView(itemFrame(int(selectedItem)));
    update();
}

void CheckEditorView::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers held = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    const qint64 step = event->modifiers().testFlag(Qt::ShiftModifier) ? 10 : 1;
    qint64 dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left: dx = -step; break;
    case Qt::Key_Right: dx = step; break;
    case Qt::Key_Up: dy = -step; break;
    case Qt::Key_Down: dy = step; break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (held != Qt::NoModifier || selectedItem < 0 || selectedItem >= itemTexts.size())
            break;
        {
            // as Remove and a click on the field do; the next field is chosen in its place
            if (removeHint)
                removeHint->hide();
            removeOnNextClick = false;
            // the field after it in reading order, or the one before it when it was the last
            const QList<int> order = readingOrder();
            const int index = int(selectedItem);
            const int at = int(order.indexOf(index));
            int next = at + 1 < order.size() ? order.at(at + 1) : (at > 0 ? order.at(at - 1) : -1);
            removeItem(index);
            if (next > index)
                --next;
            selectItem(next);
        }
        event->accept();
        return;
    default:
        break;
    }
    if ((dx == 0 && dy == 0) || held != Qt::NoModifier || itemTexts.isEmpty()) {
        event->ignore();
        return;
    }
    if (selectedItem < 0 || selectedItem >= itemTexts.size())
        selectItem(readingOrder().constFirst());
    else
        moveSelectedItem(dx, dy);
    event->accept();
}

void CheckEditorView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // (A dialog being shown sends its focus widget such an event before it holds the focus:
    // opening the window chooses nothing.)
    if (hasFocus() && !itemTexts.isEmpty()) {
        if (event->reason() == Qt::TabFocusReason)
            selectItem(readingOrder().constFirst());
        else if (event->reason() == Qt::BacktabFocusReason)
            selectItem(readingOrder().constLast());
    }
    update();
}

void CheckEditorView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

bool CheckEditorView::focusNextPrevChild(bool next)
{
    if (hasFocus() && !itemTexts.isEmpty()) {
        // by their places on the check, as they stand now
        const QList<int> order = readingOrder();
        const qsizetype count = order.size();
        const qsizetype at = order.indexOf(int(selectedItem));
        const qsizetype target = at < 0 ? (next ? 0 : count - 1) : (next ? at + 1 : at - 1);
        if (target >= 0 && target < count) {
            selectItem(order.at(target));
            return true;
        }
        // past the last (first) field: on to the next control, nothing chosen
        selectedItem = -1;
        update();
    }
    return QWidget::focusNextPrevChild(next);
}

void CheckEditorView::mousePressEvent(QMouseEvent* event)
{
    if (removeHint)
        removeHint->hide();
    if (event->button() != Qt::LeftButton) {
        draggedItem = -1;
        return;
    }
    const double px = event->position().x() + 10.0 * scrollX;
    const double py = event->position().y() + 10.0 * scrollY;
    const int hit = itemAt(px, py);
    if (hit < 0) {
        removeOnNextClick = false;
        draggedItem = -1;
        selectedItem = -1;
        update();
        return;
    }
    if (removeOnNextClick) {
        // The click ends with the removal: no further field under the point is grabbed.
        draggedItem = -1;
        removeOnNextClick = false;
        removeItem(hit);
        update();
        return;
    }
    // chosen where it was clicked, without scrolling under the pointer
    selectedItem = hit;
    update();
    const CheckLayoutText::Item item = CheckLayoutText::read(itemTexts.at(hit));
    dragOffsetX = qint64(std::trunc(px - item.x));
    dragOffsetY = qint64(std::trunc(py - item.y));
    draggedItem = hit;
    draggedKeptWidth = keptWidth(item.label); // measured once for the whole drag
}

void CheckEditorView::mouseMoveEvent(QMouseEvent* event)
{
    if (draggedItem < 0 || draggedItem >= itemTexts.size())
        return;
    placeItem(int(draggedItem), qint64(std::trunc(event->position().x())) + 10 * scrollX - dragOffsetX,
              qint64(std::trunc(event->position().y())) + 10 * scrollY - dragOffsetY, draggedKeptWidth);
}

void CheckEditorView::mouseReleaseEvent(QMouseEvent*) { draggedItem = -1; }

void CheckEditorView::wheelEvent(QWheelEvent* event)
{
    // The system's wheel steps in lines (three per notch by default), one line a 10-point step.
    const double lines = double(QApplication::wheelScrollLines());
    const double dY = -event->angleDelta().y() / 120.0 * lines + m_wheelRemainder;
    const double dX = -event->angleDelta().x() / 120.0 * lines;
    const int stepsY = int(std::trunc(dY));
    m_wheelRemainder = dY - stepsY;
    if (verticalBar && stepsY != 0)
        verticalBar->setValue(verticalBar->value() + stepsY);
    if (horizontalBar && int(dX) != 0)
        horizontalBar->setValue(horizontalBar->value() + int(dX));
    event->accept();
}

// ---- scrolling ---------------------------------------------------------------------------

void CheckEditorView::updateScrollBars()
{
    App().addToMethodTrail(QStringLiteral("00503-0031"));
    auto setUp = [](QScrollBar* bar, int canvasExtent, qint64 pageExtent) {
        if (!bar)
            return;
        const int v = bar->value();
        if (canvasExtent < pageExtent) {
            bar->setRange(canvasExtent / 10, int(pageExtent / 10));
            bar->setValue(bar->minimum());
        } else {
            bar->setRange(1, 1);
            bar->setValue(1);
        }
        bar->setValue(v);
    };
    setUp(verticalBar, height(), pictureHeight);
    setUp(horizontalBar, width(), pictureWidth);
}

void CheckEditorView::scrollTo(qint64 y, qint64 x)
{
    App().addToMethodTrail(QStringLiteral("00503-0028"));
    if (y != -1)
        scrollY = y;
    if (x != -1)
        scrollX = x;
    if (!picture.isNull())
        update();
}

// ---- storing and printing ----------------------------------------------------------------

bool CheckEditorView::saveLayout()
{
    const QString text = CheckLayoutText::build(itemTexts);
    bool missing = false;
    const bool ok = Db::runWrite([&] {
        SQLite::Statement find(Db::conn(), "SELECT ID FROM CheckPrintFormats WHERE ActualType = ? LIMIT 1");
        find.bind(1, static_cast<int64_t>(formatNumber));
        if (!find.executeStep()) {
            missing = true;
            return;
        }
        const qint64 id = find.getColumn(0).getInt64();
        SQLite::Statement update(Db::conn(), "UPDATE CheckPrintFormats SET LayoutText = ? WHERE ID = ?");
        Db::bindText(update, 1, text);
        update.bind(2, static_cast<int64_t>(id));
        update.exec();
    });
    if (!ok)
        return false;
    if (missing) {
        prompter().showMessageBox(L("This check layout is not in the company file, so it could not be saved."), QString(),
                          window());
        return false;
    }
    return true;
}

bool CheckEditorView::printCheck(QWidget* dialogParent)
{
    FormatRow row;
    if (!readFormatRow(row))
        return false;
    if (!row.found) {
        prompter().showMessageBox(L("This check layout could not be read from the company file, so nothing was printed."),
                          QString(), dialogParent);
        return false;
    }
    if (!m_parsed)
        loadItems(row.layout, nullptr);
    if (itemTexts.isEmpty()) {
        prompter().showMessageBox(L("This check layout has no fields, so nothing was printed."),
                          L("Add the fields to print with Add Variables in the check layout window."), dialogParent);
        return false;
    }
    // The print dialog offers the layout's own page; the check prints on the paper chosen there,
    // each field held inside that paper's printable area.
    QPrinter printer;
    printer.setPageLayout(CheckPageSetup::layoutOrDefault(row.pageSetup));
    printer.setFullPage(true); // positions are measured from the paper's corner, as the editor shows them
    if (!prompter().printDialog(printer, dialogParent))
        return false;
    printer.setFullPage(true);
    const QPageLayout layout = printer.pageLayout();
    QPainter g;
    if (!g.begin(&printer)) {
        prompter().showMessageBox(L("The check could not be printed."), QString(), dialogParent);
        return false;
    }
    const double scale = printer.resolution() / 72.0;
    g.scale(scale, scale);
    const bool drawn = drawPicture(&g, &layout);
    g.end();
    return drawn;
}
