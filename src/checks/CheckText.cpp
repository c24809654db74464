#include "checks/CheckText.h"

#include "app/App.h"
#include "controls/TextFit.h"
#include "model/CompanySettings.h"
#include "model/Formatters.h"
#include "model/ValueText.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <cmath>
#include <SQLiteCpp/Exception.h>

namespace CheckText {

namespace {
QString setting(const char* name)
{
    return Globals::readCompanySetting(QString::fromLatin1(name), QStringLiteral("string"), 1).toString();
}
} // namespace

QString companyName()
{
    const QString legal = setting("LegalCompanyName");
    return legal.isEmpty() ? setting("CompanyName") : legal;
}

QString companyAddress() { return setting("CompanyAddress"); }

WordsLayout wordsLayout(double amount, const QPainter& g, int size, int room)
{
    WordsLayout layout;
    const QString words = ValueText::wordsForAmount(amount, nullptr, 0);
    QFont font = g.font();
    auto metricsAt = [&](int px) {
        font.setPixelSize(px);
        return QFontMetricsF(font, g.device());
    };
    auto padded = [&](const QString& text, const QFontMetricsF& m) {
        // stars up to the room, never past it
        const double star = m.horizontalAdvance(QStringLiteral("*"));
        const double left = room - m.horizontalAdvance(text);
        const int stars = star > 0 && left > 0 ? int(std::floor(left / star)) : 0;
        return text + QString(stars, QLatin1Char('*'));
    };
    // One line in smaller type while that is enough.
    const int largest = std::max(size, MinWordsSize);
    const int px = TextFit::fitPrinted(words, largest, largest - MinWordsSize, [room](int) { return double(room); },
                                       [&](const QString& t, int s) { return metricsAt(s).horizontalAdvance(t); }, false)
                       .size;
    if (metricsAt(px).horizontalAdvance(words) <= room) {
        layout.pixelSize = px;
        layout.lines = {padded(words, metricsAt(px))};
        return layout;
    }
    // Two lines at the smallest size: as many words on the first as fit.
    const QFontMetricsF m = metricsAt(MinWordsSize);
    layout.pixelSize = MinWordsSize;
    layout.lineSpacing = int(std::ceil(m.ascent() + m.descent()));
    const QStringList parts = words.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    int split = 1;
    while (split < parts.size() && m.horizontalAdvance(parts.mid(0, split + 1).join(QLatin1Char(' '))) <= room)
        ++split;
    layout.lines = {parts.mid(0, split).join(QLatin1Char(' ')), padded(parts.mid(split).join(QLatin1Char(' ')), m)};
    return layout;
}

QString amountFigures(double amount)
{
    return Formatters::formatMoney(ValueText::formatAmount(amount), false, false, QString());
}

QString largestAmountFigures() { return amountFigures(ValueText::MaxCheckAmount); }

QString longestAmountWords(const QFont& font)
{
    // Worked out once per type and wording (the layout editor asks at every move of a drag).
    static QHash<QString, QString> known;
    const QString key = font.toString() + QLatin1Char('|') + ValueText::wordsForAmount(777777777.77, nullptr, 0);
    if (const auto it = known.constFind(key); it != known.constEnd())
        return *it;
    // The words of an amount are those of its millions, thousands and units, each a number
    // under 1,000, and of its cents: the widest such number in every place gives the widest
    // words.
    const QFontMetricsF m(font);
    int widest = 1;
    double widestWidth = 0;
    for (int n = 1; n < 1000; ++n) {
        const double w = m.horizontalAdvance(ValueText::wordsForAmount(double(n), nullptr, 0));
        if (w > widestWidth) {
            widestWidth = w;
            widest = n;
        }
    }
    QString longest;
    widestWidth = 0;
    for (int cents = 0; cents < 100; cents += 11) {
        const QString words = ValueText::wordsForAmount(widest * 1001001.0 + cents / 100.0, nullptr, 0);
        if (m.horizontalAdvance(words) > widestWidth) {
            widestWidth = m.horizontalAdvance(words);
            longest = words;
        }
    }
    known.insert(key, longest);
    return longest;
}

QStringList lines(const QString& text)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    return text.split(lineEnd);
}

void reportFailure(const SQLite::Exception& e)
{
    App().showDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
}

} // namespace CheckText
