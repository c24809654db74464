/*
 * Turns text copied from a PayPal history page into payments, in two stages. splitRows cuts the
 * paste into rows with an equal count of cells and passes over heading lines; payments later takes
 * such rows, with the column numbers assigned to them, and reads date, gross and fee from the
 * cells. Both stages use readDate and readAmount, which tell an empty cell from an unreadable one
 * and set their result only on Ok. Nothing is kept between calls.
 */
#include "import/PayPalImport.h"

#include "import/ImportFileText.h"

#include "model/ValueText.h"

#include <QRegularExpression>
#include <algorithm>

using PastedImport::CellRead;

namespace PayPalImport {

PastedRows splitRows(const QString& pasted)
{
    PastedRows out;
    QString text = pasted;
    text.remove(QChar(0));
    // CR LF goes first: if LF were replaced beforehand, each CR LF would become two CRs and the
    // text handed back would gain empty lines.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    text.replace(u'\n', u'\r');
    out.text = text;
    const QStringList lines = text.split(u'\r');
    int columns = 1;
    out.rows.reserve(lines.size());
    for (const QString& line : lines) {
        if (!line.contains(u'\t'))
            continue;
        QStringList cells = line.split(u'\t');
        for (QString& c : cells)
            c = c.trimmed();
        if (isHeadingLine(cells)) {
            ++out.headingLines;
            continue;
        }
        // Measured after the heading check, so a heading line wider than the rows adds no empty
        // columns. Rows of 9 and 11 cells give 11, and the first is padded with two empty cells
        // below.
        columns = std::max(columns, int(cells.size()));
        out.rows.append(std::move(cells));
    }
    for (QStringList& r : out.rows)
        while (r.size() < columns)
            r.append(QString());
    out.columns = columns;
    return out;
}

bool isHeadingLine(const QStringList& cells)
{
    auto names = [&cells](std::initializer_list<const char*> words) {
        for (const QString& c : cells)
            for (const char* w : words)
                if (c.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
                    return true;
        return false;
    };
    if (!names({"Date"}) || !names({"Gross", "Net", "Fee", "Name"}))
        return false;
    // The words alone do not settle it, as a payment line may hold cells that say Date and Name.
    // One cell that reads as a date or an amount makes the line data; empty cells count for
    // neither.
    for (const QString& c : cells) {
        QDate d;
        double v = 0;
        if (readDate(c, d) == CellRead::Ok || readAmount(c, v) == CellRead::Ok)
            return false;
    }
    return true;
}

namespace {

// The month of a name ("Jan", "January", letter case aside); 0 when it is none.
int monthOf(const QString& word)
{
    static const char* const names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    const QString w = word.toLower();
    if (w.size() < 3)
        return 0;
    // A prefix match: "Sept" and "September" both give 9, and so does any other word that begins
    // with "sep".
    for (int m = 0; m < 12; ++m)
        if (w.startsWith(QLatin1String(names[m])))
            return m + 1;
    return 0;
}

// A whole number of digits only (a trailing "," or "." allowed, as in "5," or "2015.").
bool wholeNumber(QString text, int& out)
{
    while (!text.isEmpty() && (text.back() == u',' || text.back() == u'.'))
        text.chop(1);
    if (text.isEmpty() || text.size() > 4)
        return false;
    for (QChar c : text)
        if (!(c >= u'0' && c <= u'9'))
            return false;
    out = text.toInt();
    return true;
}

bool makeDate(int year, int month, int day, int yearDigits, QDate& out)
{
    // The digit count is passed in because the value cannot tell "15" from "0015": the first
    // becomes 2015, the second stays year 15. Three digits are refused, and out is untouched on
    // failure.
    if (yearDigits <= 2)
        year += 2000;
    else if (yearDigits != 4)
        return false;
    if (!QDate::isValid(year, month, day))
        return false;
    out = QDate(year, month, day);
    return true;
}

// Drops the same trailing marks as wholeNumber, so "15," counts as two digits and not three.
int digitsOf(QString field)
{
    while (!field.isEmpty() && (field.back() == u',' || field.back() == u'.'))
        field.chop(1);
    return int(field.size());
}

} // namespace

CellRead readDate(const QString& input, QDate& out)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QString text = input.trimmed();
    if (text.isEmpty())
        return CellRead::Empty;
    const QStringList f = text.split(blanks, Qt::SkipEmptyParts);
    int a = 0, b = 0;
    // "Jan 5, 2015 ..." (anything after the year is ignored)
    if (f.size() >= 3) {
        // Once a month name and two numbers are found the answer is final: "Feb 30, 2015" is Bad
        // and is not tried as another form.
        if (const int month = monthOf(f[0]); month && wholeNumber(f[1], a) && wholeNumber(f[2], b))
            return makeDate(b, month, a, digitsOf(f[2]), out) ? CellRead::Ok : CellRead::Bad;
        // "5 Jan 2015"
        if (const int month = monthOf(f[1]); month && wholeNumber(f[0], a) && wholeNumber(f[2], b))
            return makeDate(b, month, a, digitsOf(f[2]), out) ? CellRead::Ok : CellRead::Bad;
    }
    // A numeric date: "2015-01-05", or one in the order of typed dates ("1/5/2015").
    const QString first = f.value(0);
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    // Matched before the typed-date reading, so year-month-day does not depend on how parseDate
    // orders its fields.
    if (const auto m = iso.match(first); m.hasMatch())
        return makeDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), 4, out) ? CellRead::Ok
                                                                                                   : CellRead::Bad;
    QDateTime typed;
    if (ValueText::parseDate(first, typed, false) && typed.date().isValid()) {
        // A numeric date has three fields: a month and day alone are no whole date.
        static const QRegularExpression nonDigits(QStringLiteral("\\D+"));
        if (first.split(nonDigits, Qt::SkipEmptyParts).size() == 3) {
            out = typed.date();
            return CellRead::Ok;
        }
    }
    return CellRead::Bad;
}

CellRead readAmount(const QString& input, double& out)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    if (input.trimmed().isEmpty())
        return CellRead::Empty;
    double v = 0;
    if (ImportFileText::readStatementAmount(input, v) == ValueText::AmountText::Read) {
        out = v;
        return CellRead::Ok;
    }
    // An amount and a currency code ("12.50 USD", "USD (12.50)"): the first of the first two
    // words that reads and is not zero.
    QString text = input;
    for (QChar sign : {QChar(u'$'), QChar(0x20AC), QChar(0x00A3), QChar(0x00A5)})
        text.remove(sign);
    // The signs are gone before the split, so in "$ 0.00 25.00" the lone sign does not use up one
    // of the two words: 0.00 reads as zero and is passed over, 25.00 is the result.
    const QStringList f = text.split(blanks, Qt::SkipEmptyParts);
    bool anyRead = false;
    for (int i = 0; i < f.size() && i < 2; ++i) {
        if (ImportFileText::readStatementAmount(f[i], v) == ValueText::AmountText::Read) {
            anyRead = true;
            if (v != 0) {
                out = v;
                return CellRead::Ok;
            }
        }
    }
    // Zero is still an amount, "0.00 USD" giving 0, while two words that do not read are Bad
    // whatever follows them.
    if (!anyRead)
        return CellRead::Bad;
    out = 0;
    return CellRead::Ok;
}

QVector<PastedImport::Payment> payments(const QVector<QStringList>& rows, const Columns& columns, const QDate& today,
                                        QVector<BadCell>* bad)
{
    QVector<PastedImport::Payment> out;
    out.reserve(rows.size());
    auto note = [&](int row, const char* column, const QString& text) {
        if (bad)
            bad->append(BadCell{row + 1, QString::fromLatin1(column), text});
    };
    // Skipped rows keep their number, so a BadCell points at the row's place in the caller's list.
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList& cells = rows[r];
        if (std::all_of(cells.cbegin(), cells.cend(), [](const QString& c) { return c.isEmpty(); }))
            continue; // a line of TABs only holds no payment
        PastedImport::Payment p;
        p.date = today;
        if (columns.date >= 0) {
            QDate d;
            const CellRead read = readDate(cells.value(columns.date), d);
            if (read == CellRead::Ok)
                p.date = d;
            else if (read == CellRead::Bad)
                note(r, "Date", cells.value(columns.date));
        }
        // A payment is written only with its amounts: an empty or unreadable Gross, or an
        // unreadable Fee, is named and the row left out (an empty Fee is no fee).
        bool whole = true;
        auto amount = [&](int column, const char* name, double& target, bool required) {
            if (column < 0)
                return;
            double v = 0;
            const CellRead read = readAmount(cells.value(column), v);
            if (read == CellRead::Ok) {
                target = v;
            } else if (read == CellRead::Bad || required) {
                note(r, name, cells.value(column));
                whole = false;
            }
        };
        // Both amounts are read before whole is tested, so a row with a bad Gross and a bad Fee is
        // noted twice, once per cell. A column of -1 leaves the payment's own starting value.
        amount(columns.gross, "Gross", p.gross, true);
        amount(columns.fee, "Fee", p.fee, false);
        if (!whole)
            continue;
        if (columns.payee >= 0)
            p.payee = cells.value(columns.payee);
        out.append(std::move(p));
    }
    return out;
}

} // namespace PayPalImport
