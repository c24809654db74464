/*
 * Keeps a page setup as one line of text and reads it back, with the system's default page as the
 * fallback. toText writes the paper size and the orientation apart; fromText accepts only a text
 * it can read whole and whose margins fit the paper, and layoutOrDefault goes to defaultLayout
 * where that fails. The only state is the default layout, worked out once.
 */
#include "checks/CheckPageSetup.h"

#include <QPrinter>
#include <QStringList>
#include <cmath>

namespace CheckPageSetup {

namespace {
const QString kMagic = QStringLiteral("QMPageSetup/1");
// Papers from 1/2 inch to 200 inches a side.
constexpr double kMinSide = 36;
constexpr double kMaxSide = 14400;

QString num(double v)
{
    // Ten significant digits: 32.5 stays 32.5, and 612 is written without a decimal point.
    return QString::number(v, 'g', 10);
}

bool readNumber(const QString& text, double& out)
{
    bool ok = false;
    out = text.toDouble(&ok);
    return ok && std::isfinite(out);
}
} // namespace

QPageLayout defaultLayout()
{
    static const QPageLayout layout = [] {
        // The printer is asked on the first call only. Later calls in the same run get the same
        // layout, even when the system's default printer has changed since.
        QPrinter printer;
        QPageLayout l = printer.pageLayout();
        if (!l.isValid())
            l = QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(), QPageLayout::Point);
        return l;
    }();
    return layout;
}

QString toText(const QPageLayout& layout)
{
    // pageSize() leaves the orientation out while the margins go by the page as turned, so Letter
    // in landscape gives size=612x792 with orientation=landscape.
    const QSizeF size = layout.pageSize().size(QPageSize::Point);
    const QMarginsF m = layout.margins(QPageLayout::Point);
    return kMagic + QStringLiteral(";size=") + num(size.width()) + QLatin1Char('x') + num(size.height()) +
           QStringLiteral(";orientation=") +
           (layout.orientation() == QPageLayout::Landscape ? QStringLiteral("landscape") : QStringLiteral("portrait")) +
           QStringLiteral(";margins=") + num(m.left()) + QLatin1Char(',') + num(m.top()) + QLatin1Char(',') +
           num(m.right()) + QLatin1Char(',') + num(m.bottom());
}

bool fromText(const QString& text, QPageLayout& layout)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(';'));
    if (parts.size() != 4 || parts.at(0) != kMagic)
        return false;
    double w = 0, h = 0;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    double margins[4] = {0, 0, 0, 0};
    bool haveSize = false, haveOrientation = false, haveMargins = false;
    // The three settings may stand in any order. With exactly three parts after the mark and all
    // three keys required below, a key given twice leaves another one missing, and the text is
    // refused.
    for (int i = 1; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            return false;
        const QString key = part.left(eq), value = part.mid(eq + 1);
        if (key == QLatin1String("size")) {
            const QStringList wh = value.split(QLatin1Char('x'));
            if (wh.size() != 2 || !readNumber(wh.at(0), w) || !readNumber(wh.at(1), h))
                return false;
            if (w < kMinSide || h < kMinSide || w > kMaxSide || h > kMaxSide)
                return false;
            haveSize = true;
        } else if (key == QLatin1String("orientation")) {
            if (value == QLatin1String("portrait"))
                orientation = QPageLayout::Portrait;
            else if (value == QLatin1String("landscape"))
                orientation = QPageLayout::Landscape;
            else
                return false;
            haveOrientation = true;
        } else if (key == QLatin1String("margins")) {
            const QStringList m = value.split(QLatin1Char(','));
            if (m.size() != 4)
                return false;
            for (int k = 0; k < 4; ++k) {
                if (!readNumber(m.at(k), margins[k]) || margins[k] < 0)
                    return false;
            }
            haveMargins = true;
        } else {
            return false;
        }
    }
    if (!haveSize || !haveOrientation || !haveMargins)
        return false;
    // The margins belong to the page as turned: 612x792 in landscape is 792 across and 612 down,
    // so left and right together must stay below 792, top and bottom below 612.
    const double across = orientation == QPageLayout::Landscape ? h : w;
    const double down = orientation == QPageLayout::Landscape ? w : h;
    if (margins[0] + margins[2] >= across || margins[1] + margins[3] >= down)
        return false;
    QPageLayout out(QPageSize(QSizeF(w, h), QPageSize::Point, QString(), QPageSize::ExactMatch), orientation,
                    QMarginsF(margins[0], margins[1], margins[2], margins[3]), QPageLayout::Point);
    out.setMode(QPageLayout::StandardMode);
    if (!out.isValid())
        return false;
    // Margins outside what the paper allows are not clipped silently.
    if (out.margins(QPageLayout::Point) != QMarginsF(margins[0], margins[1], margins[2], margins[3]))
        return false;
    // The caller's layout is written only here, so a refused text leaves it as it was.
    layout = out;
    return true;
}

QPageLayout layoutOrDefault(const QString& text)
{
    QPageLayout layout;
    if (!text.isEmpty() && fromText(text, layout))
        return layout;
    return defaultLayout();
}

QSizeF paperSize(const QPageLayout& layout)
{
    return layout.fullRect(QPageLayout::Point).size();
}

} // namespace CheckPageSetup
