#pragma once
// The words of a printed PDF with their boxes, as `pdftotext -bbox` reads them, and the words
// that leave the sheet or run into each other.
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

struct PrintedWord {
    int page = 0; // from 1
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0; // points from the sheet's top left
    QString text;
};

QList<PrintedWord> printedWords(const QString& pdf);

// The words that leave a sheet of `sheet` points and the pairs of words of one page that
// overlap on a line.
QStringList misplacedWords(const QList<PrintedWord>& words, const QSizeF& sheet);
