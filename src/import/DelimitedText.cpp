#include "import/DelimitedText.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <limits>

int DelimitedTable::storedCells(int row) const
{
    if (row < 0 || row >= rowCount())
        return 0;
    return int(rowFirst[size_t(row) + 1] - rowFirst[size_t(row)]);
}

QStringView DelimitedTable::cellView(int row, int column) const
{
    if (column < 0 || column >= storedCells(row))
        return QStringView();
    const size_t i = rowFirst[size_t(row)] + size_t(column);
    return QStringView(text).mid(cellStart[i], cellLength[i]);
}

QString DelimitedTable::cell(int row, int column) const { return cellView(row, column).toString(); }

namespace DelimitedText {

bool decode(const QByteArray& bytes, QString& text, QString& error)
{
    text.clear();
    error.clear();
    const QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(view.sliced(3));
    } else if (view.startsWith("\xFF\xFE")) {
        QStringDecoder utf16(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        text = utf16.decode(view.sliced(2));
    } else if (view.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
        text = utf16.decode(view.sliced(2));
    } else if (view.isValidUtf8()) {
        text = QString::fromUtf8(view);
    } else {
        // Not valid UTF-8: a file saved by a Windows program in its code page.
        QStringDecoder cp1252("windows-1252");
        if (cp1252.isValid())
            text = cp1252.decode(view);
        else
            text = QString::fromLatin1(bytes);
    }
    if (text.contains(QChar(0))) {
        text.clear();
        error = QStringLiteral("The file holds binary data, not text.");
        return false;
    }
    return true;
}

bool readFile(const QString& path, QString& text, QString& error)
{
    text.clear();
    const QFileInfo info(path);
    if (info.isDir()) {
        error = QStringLiteral("It is a folder, not a file.");
        return false;
    }
    if (!info.exists()) {
        error = QStringLiteral("The file does not exist.");
        return false;
    }
    if (info.size() > MaxFileBytes) {
        error = QStringLiteral("The file is larger than 256 MB.");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    // What the file holds now (it may have grown since it was measured), at most one byte over.
    const QByteArray bytes = file.read(std::min<qint64>(std::max<qint64>(file.size(), info.size()), MaxFileBytes) + 1);
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    if (bytes.size() > MaxFileBytes) {
        error = QStringLiteral("The file is larger than 256 MB.");
        return false;
    }
    return decode(bytes, text, error);
}

QString chooseLineBreak(const QString& text)
{
    const qint64 nCR = text.count(QLatin1Char('\r'));
    const qint64 nLF = text.count(QLatin1Char('\n'));
    const qint64 nCRLF = text.count(QLatin1String("\r\n"));
    if (nCRLF >= nLF && nCRLF >= nCR)
        return QStringLiteral("\r\n");
    if (nLF < nCR)
        return QStringLiteral("\r");
    return QStringLiteral("\n");
}

qint64 startRowFromText(const QString& text)
{
    // The leading whole number, as a number field reads it: blanks, a sign, digits; what
    // follows (a fraction, letters) is ignored.
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+' || t[i] == QChar(0x2212))) {
        negative = t[i] != u'+';
        ++i;
    }
    qint64 value = 0;
    for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
        const int digit = t[i].unicode() - u'0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

QString trimQualifier(const QString& text, int mode)
{
    if (mode != 0 && mode != 1)
        return text;
    const QChar q = mode == 0 ? QLatin1Char('"') : QLatin1Char('\'');
    if (text.size() >= 2 && text.front() == q && text.back() == q) {
        QString inner = text.mid(1, text.size() - 2);
        inner.replace(QString(2, q), QString(q)); // a doubled qualifier stands for one
        return inner;
    }
    if (text.size() == 1 && text.front() == q)
        return QString(); // begins and ends with the mark: nothing is left between
    return text;
}

} // namespace DelimitedText

namespace ModDataDoers {

DelimitedTable delimitedtoarray(const QString& text, const std::array<bool, 5>& flags, const QString& other,
                                bool collapse, const QString& qualifier, const QString& linebreak, qint64 start,
                                const DelimitedText::Progress& progress, QString* error)
{
    DelimitedTable table;
    if (error)
        error->clear();
    if (text.isEmpty() || start < 0 || linebreak.isEmpty())
        return table;

    // The delimiters: single characters only (an empty or longer Other text never matches).
    bool ascii[128] = {};
    QChar otherDelimiter;
    bool hasOther = false;
    auto addDelimiter = [&](QChar c) {
        if (c.unicode() < 128)
            ascii[c.unicode()] = true;
        else {
            otherDelimiter = c;
            hasOther = true;
        }
    };
    if (flags[0])
        addDelimiter(QLatin1Char('\t'));
    if (flags[1])
        addDelimiter(QLatin1Char(';'));
    if (flags[2])
        addDelimiter(QLatin1Char(','));
    if (flags[3])
        addDelimiter(QLatin1Char(' '));
    if (flags[4] && other.size() == 1)
        addDelimiter(other[0]);
    auto isDelimiter = [&](QChar c) {
        return c.unicode() < 128 ? ascii[c.unicode()] : (hasOther && c == otherDelimiter);
    };
    const bool hasQualifier = qualifier.size() == 1;
    const QChar q = hasQualifier ? qualifier[0] : QChar();

    // Line starts, without splitting the whole text into a list first.
    std::vector<qsizetype> lineStarts;
    {
        qsizetype from = 0;
        lineStarts.push_back(0);
        for (;;) {
            const qsizetype at = text.indexOf(linebreak, from);
            if (at < 0)
                break;
            from = at + linebreak.size();
            lineStarts.push_back(from);
        }
    }
    const qint64 lines = qint64(lineStarts.size());
    if (start >= lines)
        return table;
    const qint64 last = lines - 1;
    table.text = text;
    table.rowFirst.reserve(size_t(lines - start) + 1);
    table.rowFirst.push_back(0);
    table.cellStart.reserve(size_t(lines - start) * 4);
    table.cellLength.reserve(size_t(lines - start) * 4);
    table.columns = 1;
    auto addCell = [&table](qsizetype from, qsizetype to) {
        table.cellStart.push_back(from);
        table.cellLength.push_back(to - from);
    };

    const QChar* chars = text.constData();
    // Quoted cells as RFC 4180 has them: a qualifier at the start of a cell opens a stretch
    // that may hold delimiters, line breaks and doubled qualifiers (one qualifier each); the
    // next single qualifier closes it. A line break inside a stretch stays in the cell and the
    // record goes on over the next line. A qualifier elsewhere is plain text. When a stretch is
    // still open at the end of the text, that qualifier was no quote: the text is split again
    // with every line break ending its row, and stretches ending at the line's end.
    auto split = [&](bool recordsSpanLines) -> bool {
        table.cellStart.clear();
        table.cellLength.clear();
        table.rowFirst.assign(1, 0);
        table.columns = 1;
        bool inQualifier = false;
        qint64 counter = 0;
        int cells = 0;
        qsizetype cellStart = lineStarts[size_t(start)];
        bool previousWasDelimiter = false;
        bool atCellStart = true;
        for (qint64 i = start; i <= last; ++i) {
            const qint64 j = i - start;
            if (++counter == 500) {
                counter = 0;
                if (progress.cancelled && progress.cancelled())
                    return false;
                if (progress.report)
                    progress.report(j, last - start);
            }
            const qsizetype from = lineStarts[size_t(i)];
            const qsizetype to = i < last ? lineStarts[size_t(i + 1)] - linebreak.size() : text.size();
            if (!recordsSpanLines || !inQualifier) {
                // A new row.
                cells = 0;
                cellStart = from;
                previousWasDelimiter = false; // starts off on every line
                atCellStart = true;
                inQualifier = false;
            }
            for (qsizetype k = from; k < to; ++k) {
                const QChar ch = chars[k];
                if (hasQualifier && ch == q) {
                    bool closed = false;
                    if (inQualifier) {
                        if (k + 1 < to && chars[k + 1] == q)
                            ++k; // a doubled qualifier: one qualifier of the text
                        else
                            inQualifier = false, closed = true;
                    } else if (atCellStart) {
                        inQualifier = true;
                    }
                    // A closing qualifier that is a delimiter too also ends the cell.
                    if (!(closed && isDelimiter(ch))) {
                        atCellStart = false;
                        previousWasDelimiter = false;
                        continue;
                    }
                }
                if (!inQualifier && isDelimiter(ch)) {
                    if (!(collapse && previousWasDelimiter)) {
                        addCell(cellStart, k);
                        if (++cells >= DelimitedText::MaxColumns) {
                            if (error)
                                *error = QStringLiteral("The file has more than %1 columns.")
                                             .arg(DelimitedText::MaxColumns);
                            return false;
                        }
                    }
                    cellStart = k + 1; // a collapsed delimiter follows an empty cell: it stays empty
                    previousWasDelimiter = true;
                    atCellStart = true;
                } else {
                    previousWasDelimiter = false;
                    atCellStart = false;
                }
            }
            if (recordsSpanLines && inQualifier && i < last)
                continue; // the line break belongs to the quoted cell
            addCell(cellStart, to);
            ++cells;
            if (cells > table.columns)
                table.columns = cells;
            table.rowFirst.push_back(table.cellStart.size());
            if (!recordsSpanLines)
                inQualifier = false;
        }
        return !(recordsSpanLines && inQualifier);
    };
    if (!split(true)) {
        if ((progress.cancelled && progress.cancelled()) || (error && !error->isEmpty()))
            return DelimitedTable();
        if (!split(false))
            return DelimitedTable();
    }
    return table;
}

QString getimportlabels(const QString& kind)
{
    if (kind.compare(QLatin1String("account"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Name,Account Number,Description,Notes,Type,Notes,Association,Opening Date,"
                              "Opening Balance,Taxable");
    if (kind.compare(QLatin1String("transaction"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Account To,Account From,Payee,Amount,Debit Amount,Credit Amount,Date,Number,Memo");
    if (kind.compare(QLatin1String("person"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Full Name,First Name,Last Name,Title,Company,Email,Work Phone,Home Phone,Mobile,Fax,"
                              "Address 1,Address 2,City,State,Postal Code,Country,Notes");
    return QString();
}

qint64 FigureAccountTypeFromString(const QString& text, bool* known)
{
    static const char* const words[][6] = {
        {"BANK", "0", nullptr},
        {"CASH", "1", nullptr},
        {"CREDIT", "CARD", "CREDITCARD", "CREDIT CARD", "2", nullptr},
        {"INC", "INCOME", "EXINC", "3", nullptr},
        {"EXP", "EXPENSE", "EXEXP", "4", nullptr},
        {"AR", "ACCOUNTSRECEIVABLE", "ACCOUNTRECEIVABLE", "ACCOUNTS RECEIVABLE", "ACCOUNT RECEIVABLE", "5"},
        {"AP", "ACCOUNTSPAYABLE", "ACCOUNTPAYABLE", "ACCOUNTS PAYABLE", "ACCOUNT PAYABLE", "6"},
    };
    for (int type = 0; type < 7; ++type)
        for (const char* w : words[type]) {
            if (!w)
                break;
            if (text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0) {
                if (known)
                    *known = true;
                return type;
            }
        }
    if (known)
        *known = false;
    return 0;
}

bool FigureTaxableFromString(const QString& text)
{
    for (const char* w : {"", "NO", "NO TAX", "NOT TAXABLE", "0"})
        if (text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

} // namespace ModDataDoers
