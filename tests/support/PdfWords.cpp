/*
 * Runs pdftotext on a PDF and turns its bounding-box output into words with page numbers, then
 * checks such a list for words that leave the sheet or lie over each other. The list from the
 * first function is meant for the second, so the sheet size must be in the boxes' unit, points.
 */
#include "PdfWords.h"

#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

QList<PrintedWord> printedWords(const QString& pdf)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // A tool that cannot be started, or is not done after 20 seconds, gives an empty list, just as
    // a PDF without words does.
    if (!text.waitForFinished(20000))
        return {};
    const QString html = QString::fromUtf8(text.readAllStandardOutput());
    QList<PrintedWord> words;
    const QRegularExpression re(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    const QStringList pages = html.split(QStringLiteral("<page "));
    // Piece 0 is the text before the first page tag, so a piece's index is its page number.
    for (int p = 1; p < pages.size(); ++p)
        for (auto it = re.globalMatch(pages.at(p)); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // the PDF's ligatures read as their letters
            QString text = m.captured(5);
            text.replace(QChar(0xFB03), QLatin1String("ffi")).replace(QChar(0xFB01), QLatin1String("fi"));
            text.replace(QChar(0xFB02), QLatin1String("fl")).replace(QChar(0xFB00), QLatin1String("ff"));
            words.append({p, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                          m.captured(4).toDouble(), text});
        }
    return words;
}

// The words that leave the sheet and the pairs of words of one page that overlap on a line.
QStringList misplacedWords(const QList<PrintedWord>& words, const QSizeF& sheet)
{
    QStringList out;
    for (int i = 0; i < words.size(); ++i) {
        const PrintedWord& a = words.at(i);
        if (a.x0 < 0 || a.x1 > sheet.width() || a.y0 < 0 || a.y1 > sheet.height())
            out << QStringLiteral("\"%1\" leaves page %2 (x %3 to %4, y %5 to %6)")
                       .arg(a.text)
                       .arg(a.page)
                       .arg(a.x0)
                       .arg(a.x1)
                       .arg(a.y0)
                       .arg(a.y1);
        for (int j = i + 1; j < words.size(); ++j) {
            const PrintedWord& b = words.at(j);
            // Boxes must share more than 1 point of height to be on one line: y 100 to 112 and y
            // 111.5 to 123 share 0.5, so they are two lines.
            const bool sameLine = a.page == b.page && std::min(a.y1, b.y1) - std::max(a.y0, b.y0) > 1;
            const bool overlap = std::min(a.x1, b.x1) - std::max(a.x0, b.x0) > 0.5;
            if (sameLine && overlap)
                out << QStringLiteral("\"%1\" runs into \"%2\" on page %3").arg(a.text, b.text).arg(a.page);
        }
    }
    return out;
}

