/*
 * Draws small pictures by name and keeps them in a process-wide cache. A request goes through the
 * cache first; on a miss the name is matched against the account-type table, two single names and
 * the button name patterns, and the fitting drawing function paints a new pixmap. The names
 * returned for account types are keys of that same table, so a renamed picture has to be changed
 * in both places.
 */
#include "mainwindow/PaneArt.h"

#include <QHash>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>

namespace {

// The square is inset by 1.5 pixels so that the one pixel outline falls on whole pixels and stays
// inside the picture. The outline is a darker shade of the fill, and the letter is centred over
// the full 20 x 20 area.
QPixmap typeIcon(const QColor& color, const QString& letter)
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(color.darker(130));
    p.setBrush(color);
    p.drawRoundedRect(QRectF(1.5, 1.5, 17, 17), 4, 4);
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, letter);
    return pm;
}

QPixmap taxIcon()
{
    QPixmap pm(32, 32);
    // A new pixmap has undefined content, so it is cleared before drawing; the corners around the
    // circle would otherwise show garbage.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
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
    return pm;
}

// Needs no clearing first, because the opaque gradient covers every pixel.
QPixmap selectionStrip()
{
    QPixmap pm(1, 20);
    QPainter p(&pm);
    QLinearGradient grad(0, 0, 0, 20);
    grad.setColorAt(0, QColor(150, 158, 170));
    grad.setColorAt(1, QColor(112, 120, 134));
    p.fillRect(0, 0, 1, 20, grad);
    return pm;
}

// A 32 x 24 button face: a glyph ("+", "-" or the action gear) over a light background.
QPixmap buttonFace(const QString& glyph, int state) // 0 normal, 1 pressed, 2 disabled
{
    QPixmap pm(32, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The pressed state changes just the background and the disabled state just the ink, so a
    // disabled face has the normal background.
    const QColor back = state == 1 ? QColor(200, 200, 204) : QColor(246, 246, 248);
    p.fillRect(0, 0, 32, 24, back);
    p.setPen(QColor(210, 210, 210));
    // A divider along the right edge, drawn in every state.
    p.drawLine(31, 0, 31, 23);
    const QColor ink = state == 2 ? QColor(190, 190, 190) : QColor(70, 70, 70);
    p.setPen(QPen(ink, 2));
    // Glyph names are compared in lower case. Whatever is neither plus nor minus gets the last
    // drawing, a ring with a small triangle pointing down.
    if (glyph == QLatin1String("plus")) {
        p.drawLine(11, 12, 21, 12);
        p.drawLine(16, 7, 16, 17);
    } else if (glyph == QLatin1String("minus")) {
        p.drawLine(11, 12, 21, 12);
    } else {
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(14, 12), 4.5, 4.5);
        QPainterPath tri;
        tri.moveTo(22, 10);
        tri.lineTo(27, 10);
        tri.lineTo(24.5, 13);
        tri.closeSubpath();
        // The triangle is filled without an outline; the two pixel pen still set from the ring
        // would make it thicker.
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(tri);
    }
    return pm;
}

// Matches are exact and case-sensitive. A name that fits nothing falls through to a null pixmap,
// which callers can test with isNull.
QPixmap make(const QString& name)
{
    static const QHash<QString, QPair<QColor, QString>> types = {
        {QStringLiteral("a20BankAccount"), {QColor(52, 120, 200), QStringLiteral("B")}},
        {QStringLiteral("a20Cash"), {QColor(60, 160, 80), QStringLiteral("$")}},
        {QStringLiteral("a20CreditCard"), {QColor(150, 80, 170), QStringLiteral("C")}},
        {QStringLiteral("a20Income"), {QColor(40, 150, 140), QStringLiteral("I")}},
        {QStringLiteral("a20Expense"), {QColor(200, 90, 60), QStringLiteral("E")}},
        {QStringLiteral("a20AccountsReceivable"), {QColor(90, 130, 60), QStringLiteral("R")}},
        {QStringLiteral("a20AccountsPayable"), {QColor(180, 120, 40), QStringLiteral("P")}},
        {QStringLiteral("a20Asset"), {QColor(70, 90, 160), QStringLiteral("A")}},
        {QStringLiteral("a20Liability"), {QColor(170, 60, 90), QStringLiteral("L")}},
        {QStringLiteral("a20Equity"), {QColor(110, 110, 110), QStringLiteral("Q")}},
    };
    if (types.contains(name))
        return typeIcon(types.value(name).first, types.value(name).second);
    if (name == QLatin1String("bicontaxes32"))
        return taxIcon();
    if (name == QLatin1String("GraySelected20"))
        return selectionStrip();
    for (const char* g : {"plus", "minus", "Action"}) {
        const QString base = QStringLiteral("PICTBIG") + QLatin1String(g);
        // The picture name keeps the capital of Action, while buttonFace expects lower case, so
        // both forms are needed.
        const QString glyph = QString::fromLatin1(g).toLower();
        if (name == base)
            return buttonFace(glyph, 0);
        if (name == base + QStringLiteral("_Pressed"))
            return buttonFace(glyph, 1);
        if (name == base + QStringLiteral("disabled"))
            return buttonFace(glyph, 2);
    }
    return {};
}

} // namespace

namespace PaneArt {

// The lock is held while drawing too, so two threads asking for the same new name cannot both draw
// it. Null results are cached like others, so an unknown name is matched only once.
QPixmap picture(const QString& name)
{
    static QMutex mutex;
    static QHash<QString, QPixmap> cache;
    QMutexLocker lock(&mutex);
    auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    const QPixmap pm = make(name);
    cache.insert(name, pm);
    return pm;
}

// The position in the array is the account type, so the order must not change: type 2 gives the
// credit card icon. A name added here also needs a higher upper bound in the test below and an
// entry in the table of make.
QString accountIconName(qint64 entry)
{
    static const char* const names[] = {"a20BankAccount", "a20Cash",   "a20CreditCard",         "a20Income",
                                        "a20Expense",     "a20AccountsReceivable", "a20AccountsPayable",
                                        "a20Asset",       "a20Liability", "a20Equity"};
    if (entry >= 0 && entry <= 9)
        return QString::fromLatin1(names[entry]);
    if (entry == -1)
        return QStringLiteral("bicontaxes32");
    return {};
}

} // namespace PaneArt
