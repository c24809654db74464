#include "mainwindow/SidebarPictures.h"

#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>

namespace SidebarPictures {
namespace {

// Each picture is a rounded tile in its own colour with a short mark drawn on it.
struct Design {
    QColor colour;
    QString mark;
};

const QHash<QString, Design>& designs()
{
    static const QHash<QString, Design> table = {
        {QStringLiteral("IMGBankAccount"), {QColor(52, 120, 198), QStringLiteral("B")}},
        {QStringLiteral("IMGCash"), {QColor(60, 160, 80), QStringLiteral("$")}},
        {QStringLiteral("IMGCreditCard"), {QColor(120, 90, 190), QStringLiteral("C")}},
        {QStringLiteral("IMGReceivable"), {QColor(90, 170, 60), QStringLiteral("+")}},
        {QStringLiteral("IMGPayable"), {QColor(200, 70, 60), QStringLiteral("-")}},
        {QStringLiteral("IMGAccountsReceivable"), {QColor(40, 150, 150), QStringLiteral("R")}},
        {QStringLiteral("IMGAccountsPayable"), {QColor(210, 120, 40), QStringLiteral("P")}},
        {QStringLiteral("IMGAsset"), {QColor(150, 120, 60), QStringLiteral("A")}},
        {QStringLiteral("IMGLiability"), {QColor(170, 60, 110), QStringLiteral("L")}},
        {QStringLiteral("IMGEquity"), {QColor(90, 100, 120), QStringLiteral("E")}},
        {QStringLiteral("bicontaxes32"), {QColor(180, 150, 30), QStringLiteral("T")}},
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

QImage draw(const Design& d, int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(d.colour);
    p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 5.0, size / 5.0);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(size * 6 / 10);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, d.mark);
    return img;
}

} // namespace

QImage picture(const QString& name)
{
    static QMutex guard;
    static QHash<QString, QImage> cache;
    QMutexLocker lock(&guard);
    const auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    QString base = name;
    int size = 20;
    // Double-size forms: "<name>2x", and the pairs whose large form has its own name.
    static const QHash<QString, QString> largeNames = {{QStringLiteral("Brackenwell64"), QStringLiteral("Brackenwell32")},
                                                       {QStringLiteral("ICNPrefs40"), QStringLiteral("ICNPrefs20")}};
    if (largeNames.contains(name)) {
        base = largeNames.value(name);
        size = 40;
    } else if (name.endsWith(QLatin1String("2x")) && designs().contains(name.left(name.size() - 2))) {
        base = name.left(name.size() - 2);
        size = 40;
    }
    QImage img;
    if (designs().contains(base))
        img = draw(designs().value(base), size);
    cache.insert(name, img);
    return img;
}

QImage accountTypePicture(qint64 kind, bool doubleSize)
{
    static const char* const names[] = {"IMGBankAccount", "IMGCash", "IMGCreditCard", "IMGReceivable", "IMGPayable",
                                        "IMGAccountsReceivable", "IMGAccountsPayable", "IMGAsset", "IMGLiability",
                                        "IMGEquity"};
    if (kind == -1)
        return picture(QStringLiteral("bicontaxes32"));
    if (kind < 0 || kind > 9)
        return {};
    QString n = QString::fromLatin1(names[kind]);
    if (doubleSize)
        n += QStringLiteral("2x");
    return picture(n);
}

} // namespace SidebarPictures
