/*
 * Draws the interface's small pictures with QPainter and serves them by name. picture() is the
 * centre: under a lock it looks in a shared cache, and on a miss it hands the name to make(),
 * which tries the fixed drawings, the button faces and the coloured tiles, and then it stores the
 * result. pixmap() and accountTypePicture() both go through picture(), while accountIconName()
 * only gives a name that can be passed to it. Account types are numbered 0 to 9, and three
 * parallel arrays must keep that same order.
 */
#include "mainwindow/InterfacePictures.h"

#include <QHash>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>

namespace InterfacePictures {
namespace {

// A tile picture: a rounded square in its own colour with a short white mark on it.
struct Tile {
    QColor colour;
    // One character in all the tables below. drawTile sets the font size from the tile alone, so a
    // longer mark would not be shrunk to fit.
    QString mark;
};

// The account types 0..9 in order; the sidebar's and the lists' names both map here.
const Tile kTypeTiles[10] = {
    {QColor(52, 120, 198), QStringLiteral("B")},  // bank
    {QColor(60, 160, 80), QStringLiteral("$")},   // cash
    {QColor(120, 90, 190), QStringLiteral("C")},  // credit card
    {QColor(90, 170, 60), QStringLiteral("+")},   // income
    {QColor(200, 70, 60), QStringLiteral("-")},   // expense
    {QColor(40, 150, 150), QStringLiteral("R")},  // accounts receivable
    {QColor(210, 120, 40), QStringLiteral("P")},  // accounts payable
    {QColor(150, 120, 60), QStringLiteral("A")},  // asset
    {QColor(170, 60, 110), QStringLiteral("L")},  // liability
    {QColor(90, 100, 120), QStringLiteral("E")},  // equity
};

// Position i must match position i of kTypeTiles, since tileOf uses one index for both. Position
// 3, for example, is "IMGReceivable" and gets the green "+" tile of income.
const char* const kSidebarTypeNames[10] = {"IMGBankAccount", "IMGCash",   "IMGCreditCard",
                                           "IMGReceivable",  "IMGPayable", "IMGAccountsReceivable",
                                           "IMGAccountsPayable", "IMGAsset", "IMGLiability", "IMGEquity"};
// Same order again: accountIconName hands these names out by type number, and tileOf finds the
// tile when they come back.
const char* const kListTypeNames[10] = {"a20BankAccount", "a20Cash",   "a20CreditCard",
                                        "a20Income",      "a20Expense", "a20AccountsReceivable",
                                        "a20AccountsPayable", "a20Asset", "a20Liability", "a20Equity"};

// The other tiles, by name.
const QHash<QString, Tile>& otherTiles()
{
    // Built on the first call and not changed afterwards, so the pointers tileOf takes into it
    // stay valid. make() dereferences the entries "icon_32x32", "Brackenwell32" and "ICNPrefs20"
    // without a check, so these keys must stay.
    static const QHash<QString, Tile> table = {
        {QStringLiteral("IMGSearch"), {QColor(110, 110, 110), QStringLiteral("?")}},
        {QStringLiteral("IMGReload"), {QColor(70, 130, 180), QStringLiteral("R")}},
        {QStringLiteral("IMGPeople"), {QColor(100, 140, 90), QStringLiteral("@")}},
        {QStringLiteral("icon_32x32"), {QColor(60, 90, 140), QStringLiteral("Q")}},
        {QStringLiteral("IMGCharts"), {QColor(60, 140, 200), QStringLiteral("%")}},
        {QStringLiteral("Brackenwell32"), {QColor(120, 80, 40), QStringLiteral("W")}},
        {QStringLiteral("ICNPrefs20"), {QColor(120, 120, 120), QStringLiteral("*")}},
    };
    return table;
}

// The tile of a base name (no "2x"), or nullptr.
const Tile* tileOf(const QString& base)
{
    // Both name sets share one pass, so "IMGCash" and "a20Cash" each stop at index 1 and give the
    // same tile.
    for (int i = 0; i < 10; ++i)
        if (base == QLatin1String(kSidebarTypeNames[i]) || base == QLatin1String(kListTypeNames[i]))
            return &kTypeTiles[i];
    const auto& others = otherTiles();
    const auto it = others.constFind(base);
    return it == others.constEnd() ? nullptr : &*it;
}

// Everything scales with the side: at 20 pixels the square is 18 wide with corners of radius 4 and
// a 12-pixel mark.
QImage drawTile(const Tile& t, int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the corners outside the rounded square must be
    // cleared first.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.colour);
    p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 5.0, size / 5.0);
    QFont f = p.font();
    f.setBold(true);
    // Multiplying before dividing keeps the integer result useful: 128 gives 76, whereas 6 / 10
    // alone would be 0.
    f.setPixelSize(size * 6 / 10);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, t.mark);
    return img;
}

QImage drawTaxMarker()
{
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(120, 90, 20));
    p.setBrush(QColor(230, 180, 60));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    QFont f = p.font();
    f.setPixelSize(18);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("%"));
    return img;
}

QImage drawSelectionStrip()
{
    // No clearing is needed here, because the opaque gradient covers all 20 pixels, from lighter
    // at the top to darker at the bottom.
    QImage img(1, 20, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    QLinearGradient grad(0, 0, 0, 20);
    grad.setColorAt(0, QColor(150, 158, 170));
    grad.setColorAt(1, QColor(112, 120, 134));
    p.fillRect(0, 0, 1, 20, grad);
    return img;
}

// A 32 x 24 button face: a glyph ("plus", "minus" or the action gear) over a light background.
QImage drawButtonFace(const QString& glyph, int state) // 0 normal, 1 pressed, 2 disabled
{
    QImage img(32, 24, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // A pressed face changes only the background and a disabled one only the ink, so each state
    // differs from normal in one colour.
    const QColor back = state == 1 ? QColor(200, 200, 204) : QColor(246, 246, 248);
    p.fillRect(0, 0, 32, 24, back);
    p.setPen(QColor(210, 210, 210));
    // A light line in the last pixel column, which separates the face from whatever stands to its
    // right.
    p.drawLine(31, 0, 31, 23);
    const QColor ink = state == 2 ? QColor(190, 190, 190) : QColor(70, 70, 70);
    p.setPen(QPen(ink, 2));
    if (glyph == QLatin1String("plus")) {
        p.drawLine(11, 12, 21, 12);
        p.drawLine(16, 7, 16, 17);
    } else if (glyph == QLatin1String("minus")) {
        p.drawLine(11, 12, 21, 12);
    } else {
        // Any glyph other than "plus" and "minus" lands here: a ring with a small triangle
        // pointing down at its right.
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(14, 12), 4.5, 4.5);
        QPainterPath tri;
        tri.moveTo(22, 10);
        tri.lineTo(27, 10);
        tri.lineTo(24.5, 13);
        tri.closeSubpath();
        // The two-pixel pen is switched off so that it does not thicken the triangle.
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(tri);
    }
    return img;
}

// The link arrow of the about box (16 x 16): a right-pointing arrow in a blue disc.
QImage drawLinkArrow()
{
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 110, 190));
    // The half-pixel inset keeps the smoothed edge of the disc inside the image.
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    QPainterPath arrow;
    // The outline is symmetrical about y = 8, the middle of the disc: a shaft from x = 4 to 8,
    // then a head with its tip at 12.5.
    arrow.moveTo(4, 6.5);
    arrow.lineTo(8, 6.5);
    arrow.lineTo(8, 3.5);
    arrow.lineTo(12.5, 8);
    arrow.lineTo(8, 12.5);
    arrow.lineTo(8, 9.5);
    arrow.lineTo(4, 9.5);
    arrow.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(arrow);
    return img;
}

// The status marks of the import windows' account choices (16 x 16): a white tick on a green
// disc ("success"), a white cross on a red disc ("problem").
QImage drawStatusMark(bool success)
{
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(success ? QColor(52, 160, 72) : QColor(200, 48, 40));
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (success) {
        // Since y grows downwards, the tick drops from 8.5 to its corner at 11 and then rises to
        // 5.
        p.drawPolyline(QPolygonF({QPointF(4.5, 8.5), QPointF(7, 11), QPointF(11.5, 5)}));
    } else {
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
    }
    return img;
}

// Turns a name into a new image without touching the cache. Exact names are tried first and the
// "2x" ending last; a name nothing matches gives a null image.
QImage make(const QString& name)
{
    if (name == QLatin1String("success") || name == QLatin1String("problem"))
        return drawStatusMark(name == QLatin1String("success"));
    // The program icon: 128 x 128, and its double-size form.
    if (name == QLatin1String("icon_128x128"))
        return drawTile(*tileOf(QStringLiteral("icon_32x32")), 128);
    // This name also ends in "2x", but the general rule below would look for a tile called
    // "icon_128x128@" and find none.
    if (name == QLatin1String("icon_128x128@2x"))
        return drawTile(*tileOf(QStringLiteral("icon_32x32")), 256);
    if (name == QLatin1String("I8Arrow"))
        return drawLinkArrow();
    if (name == QLatin1String("bicontaxes32"))
        return drawTaxMarker();
    if (name == QLatin1String("GraySelected20"))
        return drawSelectionStrip();
    // The glyph is passed in lower case, so "Action" arrives as "action". The name endings differ
    // in form: "_Pressed" has an underscore and "disabled" has none.
    for (const char* g : {"plus", "minus", "Action"}) {
        const QString base = QStringLiteral("PICTBIG") + QLatin1String(g);
        const QString glyph = QString::fromLatin1(g).toLower();
        if (name == base)
            return drawButtonFace(glyph, 0);
        if (name == base + QStringLiteral("_Pressed"))
            return drawButtonFace(glyph, 1);
        if (name == base + QStringLiteral("disabled"))
            return drawButtonFace(glyph, 2);
    }
    // Double-size forms: "<name>2x", and the pairs whose large form has its own name.
    if (name == QLatin1String("Brackenwell64"))
        return drawTile(*tileOf(QStringLiteral("Brackenwell32")), 40);
    if (name == QLatin1String("ICNPrefs40"))
        return drawTile(*tileOf(QStringLiteral("ICNPrefs20")), 40);
    if (const Tile* t = tileOf(name))
        return drawTile(*t, 20);
    // "IMGCash2x", for example, loses its last two characters, finds the tile of "IMGCash" and is
    // drawn at 40 instead of 20.
    if (name.endsWith(QLatin1String("2x")))
        if (const Tile* t = tileOf(name.left(name.size() - 2)))
            return drawTile(*t, 40);
    return {};
}

} // namespace

QImage picture(const QString& name)
{
    static QMutex guard;
    static QHash<QString, QImage> cache;
    // Held while drawing too, so two threads asking for the same new name do not both draw it.
    QMutexLocker lock(&guard);
    const auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    const QImage img = make(name);
    // Null images are stored as well, so an unknown name goes through make() only once.
    cache.insert(name, img);
    return img;
}

QPixmap pixmap(const QString& name)
{
    const QImage img = picture(name);
    return img.isNull() ? QPixmap() : QPixmap::fromImage(img);
}

QImage accountTypePicture(qint64 kind, bool doubleSize)
{
    // Tested before the range check, which would otherwise reject -1. The size flag has no effect
    // here.
    if (kind == -1)
        return picture(QStringLiteral("bicontaxes32"));
    if (kind < 0 || kind > 9)
        return {};
    QString n = QString::fromLatin1(kSidebarTypeNames[kind]);
    // The ending make() strips again: kind 3 becomes "IMGReceivable2x", the income tile at 40
    // pixels.
    if (doubleSize)
        n += QStringLiteral("2x");
    return picture(n);
}

QString accountIconName(qint64 entry)
{
    if (entry >= 0 && entry <= 9)
        return QString::fromLatin1(kListTypeNames[entry]);
    if (entry == -1)
        return QStringLiteral("bicontaxes32");
    return {};
}

} // namespace InterfacePictures
