#include "checks/CheckText.h"

#include "app/App.h"
#include "model/CompanySettings.h"
#include "model/Formatters.h"
#include "model/ValueText.h"

#include <QFontMetricsF>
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
    for (int px = std::max(size, MinWordsSize); px >= MinWordsSize; --px) {
        const QFontMetricsF m = metricsAt(px);
        if (m.horizontalAdvance(words) <= room) {
            layout.pixelSize = px;
            layout.lines = {padded(words, m)};
            return layout;
        }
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
