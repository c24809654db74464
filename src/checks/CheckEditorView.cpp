#include "checks/CheckEditorView.h"

#include "app/App.h"
#include "checks/CheckLayoutText.h"
#include "checks/CheckPageSetup.h"
#include "checks/PrintedCheck.h"
#include "checks/CheckText.h"
#include "controls/GraphicsExtras.h"
#include "model/CompanySettings.h"
#include "model/Formatters.h"
#include "model/ValueText.h"
#include "model/Localization.h"
#include "platform/Db.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

namespace {
QString L(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

// The font of the fields: the default face at text size 12 (points).
QFont fieldFont()
{
    QFont f = QApplication::font();
    f.setPixelSize(12);
    return f;
}

} // namespace

CheckEditorView::CheckEditorView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

// ---- values ------------------------------------------------------------------------------

bool CheckEditorView::LoadTransactionAsCheck(const PrintedCheck* check, bool, QPainter* g, bool noDraw)
{
    MyCompanyName = CheckText::companyName();
    AddressIn = CheckText::companyAddress();
    if (check) {
        AmountIn = check->Amount;
        DateIn = check->Date;
        Memo = check->Memo;
        CheckNumber = check->CheckNumber;
        Payee = check->PayeeName;
        PayeeAddress = check->PayeeAddress;
    }
    if (!noDraw)
        CreateMyDrawPict(g, nullptr);
    return true;
}

QString CheckEditorView::valueForLabel(const QString& label) const
{
    auto is = [&label](const char* name) { return label.compare(L(name), Qt::CaseInsensitive) == 0; };
    if (is("Payee"))
        return Payee;
    if (is("Amount"))
        return CheckText::amountFigures(AmountIn);
    if (is("Amount Text"))
        return ValueText::wordsForAmount(AmountIn, nullptr, 0);
    if (is("Address") || is("My Address"))
        return AddressIn;
    if (is("Payee Address"))
        return PayeeAddress;
    if (is("Date"))
        return ValueText::formatDate(DateIn); // empty for a check without a date
    if (is("Memo"))
        return Memo;
    if (is("Check Number"))
        return QString::number(CheckNumber);
    return label;
}

void CheckEditorView::LoadItemNameAndLocations(const QString& layoutText, QPainter*)
{
    ItemNameAndLocations = CheckLayoutText::parse(layoutText);
    ItemDatas.clear();
    for (const QString& item : std::as_const(ItemNameAndLocations)) {
        const QString label = CheckLayoutText::read(item).label;
        ItemDatas.insert(label, MODENOW == 0 ? label : valueForLabel(label));
    }
    m_parsed = true;
}

void CheckEditorView::resetLayout()
{
    ItemNameAndLocations.clear();
    ItemDatas.clear();
    m_parsed = false;
    DraggingItem = -1;
}

// ---- the format's row --------------------------------------------------------------------

bool CheckEditorView::readFormatRow(FormatRow& row) const
{
    try {
        SQLite::Statement q(Db::conn(),
                            "SELECT PageSetupString, LayoutText FROM CheckPrintFormats WHERE ActualType = ? LIMIT 1");
        q.bind(1, static_cast<int64_t>(CheckFormatTypeInteger));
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

bool CheckEditorView::CreateMyDrawPict(QPainter* g, const QPageLayout* pageSetup)
{
    FormatRow row;
    if (!readFormatRow(row) || !row.found)
        return false;
    const QPageLayout layout = pageSetup ? *pageSetup : CheckPageSetup::layoutOrDefault(row.pageSetup);
    const QSizeF paper = CheckPageSetup::paperSize(layout);
    mypicwidth = qint64(std::lround(paper.width()));
    mypicheight = qint64(std::lround(paper.height()));
    if (!m_parsed)
        LoadItemNameAndLocations(row.layout, g);

    if (g) {
        g->save();
        drawLayout(*g, layout);
        g->restore();
        return true;
    }
    MyDrawPict = GraphicsExtras::MakeNewPicture(nullptr, mypicwidth, mypicheight, 32);
    {
        QPainter p(&MyDrawPict);
        drawLayout(p, layout);
    }
    updatemyscrollbar();
    scrollto(currentscrolly, currentscrollx);
    return true;
}

void CheckEditorView::drawLayout(QPainter& g, const QPageLayout& layout)
{
    if (MODENOW == 0) {
        // the unprintable margins, the left and top ones on both sides
        const QMarginsF m = layout.margins(QPageLayout::Point);
        const double W = double(mypicwidth), H = double(mypicheight);
        const double Lm = std::abs(m.left()), T = std::abs(m.top());
        const QColor band(180, 180, 180);
        g.fillRect(QRectF(0, 0, W, T), band);
        g.fillRect(QRectF(0, 0, Lm, H), band);
        g.fillRect(QRectF(W - Lm, 0, Lm, H), band);
        g.fillRect(QRectF(0, H - T, W, T), band);
        g.setPen(QColor(80, 80, 80));
        g.setBrush(Qt::NoBrush);
        g.drawRect(QRectF(Lm, T, W - 2 * Lm, H - 2 * T));
    }
    g.setPen(Qt::black);
    g.setFont(fieldFont());
    const double lineHeight = QFontMetricsF(g.font(), g.device()).lineSpacing();
    for (const QString& itemText : std::as_const(ItemNameAndLocations)) {
        const CheckLayoutText::Item item = CheckLayoutText::read(itemText);
        const double x = std::trunc(item.x), y = std::trunc(item.y);
        const QString text = ItemDatas.contains(item.label) ? ItemDatas.value(item.label) : item.label;
        const QStringList lines = CheckText::lines(text);
        for (int i = 0; i < lines.size(); ++i)
            g.drawText(QPointF(x, y + i * lineHeight), lines.at(i));
    }
}

void CheckEditorView::paintEvent(QPaintEvent*)
{
    if (MyDrawPict.isNull())
        return;
    QPainter p(this);
    p.drawImage(QPointF(-10.0 * currentscrollx, -10.0 * currentscrolly), MyDrawPict);
}

// ---- editing -----------------------------------------------------------------------------

void CheckEditorView::NewVariable(const QString& name, bool redraw)
{
    const double width = QFontMetricsF(fieldFont()).horizontalAdvance(name);
    ItemNameAndLocations.append(CheckLayoutText::make(name, 50, 50, CheckLayoutText::widthText(width)));
    ItemDatas.insert(name, MODENOW == 0 ? name : valueForLabel(name));
    if (redraw)
        CreateMyDrawPict(nullptr, nullptr);
}

int CheckEditorView::itemAt(double px, double py) const
{
    for (int i = 0; i < ItemNameAndLocations.size(); ++i) {
        const CheckLayoutText::Item item = CheckLayoutText::read(ItemNameAndLocations.at(i));
        if (item.x < px && px < item.x + item.width && item.y - 12 < py && py < item.y + 4)
            return i;
    }
    return -1;
}

void CheckEditorView::removeItem(int index)
{
    if (index < 0 || index >= ItemNameAndLocations.size())
        return;
    ItemNameAndLocations.removeAt(index);
    CreateMyDrawPict(nullptr, nullptr);
}

void CheckEditorView::mousePressEvent(QMouseEvent* event)
{
    if (PartToHide)
        PartToHide->hide();
    if (event->button() != Qt::LeftButton) {
        DraggingItem = -1;
        return;
    }
    const double px = event->position().x() + 10.0 * currentscrollx;
    const double py = event->position().y() + 10.0 * currentscrolly;
    const int hit = itemAt(px, py);
    if (hit < 0) {
        Removenextclick = false;
        DraggingItem = -1;
        return;
    }
    if (Removenextclick) {
        // The click ends with the removal: no further field under the point is grabbed.
        DraggingItem = -1;
        Removenextclick = false;
        removeItem(hit);
        return;
    }
    const CheckLayoutText::Item item = CheckLayoutText::read(ItemNameAndLocations.at(hit));
    DragXOffset = qint64(std::trunc(px - item.x));
    DragYOffset = qint64(std::trunc(py - item.y));
    DraggingItem = hit;
}

void CheckEditorView::mouseMoveEvent(QMouseEvent* event)
{
    if (DraggingItem < 0 || DraggingItem >= ItemNameAndLocations.size())
        return;
    const CheckLayoutText::Item item = CheckLayoutText::read(ItemNameAndLocations.at(DraggingItem));
    // Kept on the page with its whole text: y is the baseline of the field's first line, so the
    // top edge leaves room for the font's ascent and the bottom edge for the lines below it and
    // their descent; the right edge leaves room for the widest line. The item text so holds no
    // negative position, and what is stored reads back where it is shown.
    const QFontMetricsF metrics(fieldFont());
    const QString text = ItemDatas.contains(item.label) ? ItemDatas.value(item.label) : item.label;
    const QStringList lines = CheckText::lines(text);
    double widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const qint64 top = qint64(std::ceil(metrics.ascent()));
    const qint64 below = qint64(std::ceil(metrics.descent() + std::max<qsizetype>(0, lines.size() - 1) * metrics.lineSpacing()));
    const qint64 right = std::max<qint64>(0, mypicwidth - qint64(std::ceil(widest)));
    const qint64 bottom = std::max<qint64>(top, mypicheight - below);
    const qint64 x = std::clamp<qint64>(qint64(std::trunc(event->position().x())) + 10 * currentscrollx - DragXOffset,
                                        0, right);
    const qint64 y = std::clamp<qint64>(qint64(std::trunc(event->position().y())) + 10 * currentscrolly - DragYOffset,
                                        top, bottom);
    ItemNameAndLocations[DraggingItem] = CheckLayoutText::make(item.label, x, y, item.widthText);
    CreateMyDrawPict(nullptr, nullptr);
}

void CheckEditorView::mouseReleaseEvent(QMouseEvent*) { DraggingItem = -1; }

void CheckEditorView::wheelEvent(QWheelEvent* event)
{
    // The system's wheel steps in lines (three per notch by default), one line a 10-point step.
    const double lines = double(QApplication::wheelScrollLines());
    const double dY = -event->angleDelta().y() / 120.0 * lines + m_wheelRemainder;
    const double dX = -event->angleDelta().x() / 120.0 * lines;
    const int stepsY = int(std::trunc(dY));
    m_wheelRemainder = dY - stepsY;
    if (myscrolly && stepsY != 0)
        myscrolly->setValue(myscrolly->value() + stepsY);
    if (myscrollx && int(dX) != 0)
        myscrollx->setValue(myscrollx->value() + int(dX));
    event->accept();
}

// ---- scrolling ---------------------------------------------------------------------------

void CheckEditorView::updatemyscrollbar()
{
    App().addcurrentmethod(QStringLiteral("00503-0031"));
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
    setUp(myscrolly, height(), mypicheight);
    setUp(myscrollx, width(), mypicwidth);
}

void CheckEditorView::scrollto(qint64 y, qint64 x)
{
    App().addcurrentmethod(QStringLiteral("00503-0028"));
    if (y != -1)
        currentscrolly = y;
    if (x != -1)
        currentscrollx = x;
    if (!MyDrawPict.isNull())
        update();
}

// ---- storing and printing ----------------------------------------------------------------

bool CheckEditorView::SaveFormat()
{
    const QString text = CheckLayoutText::build(ItemNameAndLocations);
    bool missing = false;
    const bool ok = Db::runWrite([&] {
        SQLite::Statement find(Db::conn(), "SELECT ID FROM CheckPrintFormats WHERE ActualType = ? LIMIT 1");
        find.bind(1, static_cast<int64_t>(CheckFormatTypeInteger));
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
        prompter().msgBox(L("This check layout is not in the company file, so it could not be saved."), QString(),
                          window());
        return false;
    }
    return true;
}

bool CheckEditorView::DoPrint(QWidget* dialogParent)
{
    FormatRow row;
    if (!readFormatRow(row))
        return false;
    if (!row.found) {
        prompter().msgBox(L("This check layout could not be read from the company file, so nothing was printed."),
                          QString(), dialogParent);
        return false;
    }
    if (!m_parsed)
        LoadItemNameAndLocations(row.layout, nullptr);
    if (ItemNameAndLocations.isEmpty()) {
        prompter().msgBox(L("This check layout has no fields, so nothing was printed."),
                          L("Add the fields to print with Add Variables in the check layout window."), dialogParent);
        return false;
    }
    const QPageLayout layout = CheckPageSetup::layoutOrDefault(row.pageSetup);
    QPrinter printer;
    printer.setPageLayout(layout);
    printer.setFullPage(true); // positions are measured from the paper's corner, as the editor shows them
    if (!prompter().printDialog(printer, dialogParent))
        return false;
    QPainter g;
    if (!g.begin(&printer)) {
        prompter().msgBox(L("The check could not be printed."), QString(), dialogParent);
        return false;
    }
    const double scale = printer.resolution() / 72.0;
    g.scale(scale, scale);
    const bool drawn = CreateMyDrawPict(&g, &layout);
    g.end();
    return drawn;
}
