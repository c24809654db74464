#pragma once
#include <functional>
#include <QString>

class QPainter;
class QFontMetrics;

namespace Formatters {

// Money text: reads `value` with the locale number reader, rounds it to cents (halves
// away from zero) and writes it grouped with two decimals, a sign ("-" before a negative
// amount; with showPlus "+" before any other) and the first character of `symbol` after
// the sign: "-$1,234.50". With `raw`, `value` comes back unchanged.
QString formatMoney(const QString& value, bool raw = false, bool showPlus = false,
                    const QString& symbol = QString());
// Four decimals: "-#.0000".
QString formatTime(const QString& value);
// Removes every "$", "£" and "€" from `text`.
void withoutCurrency(QString& text);
// "January".."December" (or "Jan".."Dec"); the empty text for any other number.
QString monthText(qint64 month, bool shortForm);

// Shortens `text` with a trailing "..." until it is narrower than maxWidth in the
// painter's font. Without a painter the text comes back unchanged; when even "..." does
// not fit, "..." alone comes back.
QString textThatFits(QPainter* g, qint64 maxWidth, const QString& text);
QString textThatFits(const QFontMetrics& metrics, qint64 maxWidth, const QString& text);
// The same for any way of measuring a text (`width`).
QString textThatFits(double maxWidth, const QString& text, const std::function<double(const QString&)>& width);
// The same, cut in the middle: the start of the text and the end (a third of what is kept)
// stand around the dots, so that names differing only at their end still differ when cut
// ("Asset acco...nt 2").
QString textThatFitsKeepingEnd(const QFontMetrics& metrics, qint64 maxWidth, const QString& text);

} // namespace Formatters
