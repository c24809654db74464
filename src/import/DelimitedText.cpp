#include "import/DelimitedText.h"

#include "import/TextEncoding.h"
#include "model/AccountTypes.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringDecoder>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

namespace {

void appendNumber(BlockArray<uchar>& out, quint32 value)
{
    while (value >= 0x80) {
        out.push_back(uchar(value | 0x80));
        value >>= 7;
    }
    out.push_back(uchar(value));
}

quint32 readNumber(const BlockArray<uchar>& in, size_t& at)
{
    quint32 value = 0;
    for (int shift = 0;; shift += 7) {
        const uchar b = in[at++];
        value |= quint32(b & 0x7F) << shift;
        if (!(b & 0x80))
            return value;
    }
}

// The row read last on this thread, and where the row after it begins.
struct LastRow {
    quint64 serial = 0;
    int row = -1;
    std::vector<DelimitedTable::Span> spans;
    size_t nextOffset = 0;
    quint32 nextPosition = 0;
};
thread_local LastRow t_lastRow;

} // namespace

quint64 DelimitedTable::nextSerial()
{
    static std::atomic<quint64> next{1};
    return next.fetch_add(1);
}

DelimitedTable& DelimitedTable::operator=(DelimitedTable&& other) noexcept
{
    if (this == &other)
        return *this;
    columns = std::exchange(other.columns, 0);
    text = std::move(other.text);
    m_packed = std::move(other.m_packed);
    m_marks = std::move(other.m_marks);
    m_lineSteps = std::move(other.m_lineSteps);
    m_rows = std::exchange(other.m_rows, 0);
    m_position = std::exchange(other.m_position, 0);
    m_building = std::move(other.m_building);
    m_serial = other.m_serial;
    other.m_serial = nextSerial();
    return *this;
}

void DelimitedTable::endRow(qint64 line)
{
    if (m_rows % RowsPerMark == 0)
        m_marks.push_back(Mark{quint32(m_packed.size()), m_position});
    const auto row = quint32(m_rows);
    const auto extra = quint32(line - qint64(row));
    if (m_lineSteps.empty() ? extra != 0 : m_lineSteps.back().second != extra)
        m_lineSteps.emplace_back(row, extra);
    appendNumber(m_packed, quint32(m_building.size()));
    for (const Span& span : m_building) {
        appendNumber(m_packed, span.start - m_position);
        appendNumber(m_packed, span.length);
        m_position = span.start + span.length;
    }
    if (int(m_building.size()) > columns)
        columns = int(m_building.size());
    m_building.clear();
    ++m_rows;
    m_serial = nextSerial(); // rows read before are still right, but the table has changed
}

void DelimitedTable::clearRows()
{
    columns = 0;
    m_packed.clear();
    m_marks.clear();
    m_lineSteps.clear();
    m_rows = 0;
    m_position = 0;
    m_building.clear();
    m_serial = nextSerial();
}

const std::vector<DelimitedTable::Span>& DelimitedTable::spansOf(int row) const
{
    LastRow& last = t_lastRow;
    if (last.serial == m_serial && last.row == row)
        return last.spans;
    size_t at = 0;
    quint32 position = 0;
    int from = 0;
    if (last.serial == m_serial && last.row >= 0 && last.row < row && row - last.row <= RowsPerMark) {
        // Reading on from the row read last.
        at = last.nextOffset;
        position = last.nextPosition;
        from = last.row + 1;
    } else {
        const Mark& mark = m_marks[size_t(row / RowsPerMark)];
        at = mark.offset;
        position = mark.position;
        from = row - row % RowsPerMark;
    }
    last.serial = m_serial;
    for (int r = from; r <= row; ++r) {
        const quint32 count = readNumber(m_packed, at);
        last.spans.clear();
        for (quint32 c = 0; c < count; ++c) {
            const quint32 start = position + readNumber(m_packed, at);
            const quint32 length = readNumber(m_packed, at);
            if (r == row)
                last.spans.push_back(Span{start, length});
            position = start + length;
        }
    }
    last.row = row;
    last.nextOffset = at;
    last.nextPosition = position;
    return last.spans;
}

int DelimitedTable::storedCells(int row) const
{
    if (row < 0 || row >= rowCount())
        return 0;
    return int(spansOf(row).size());
}

QByteArrayView DelimitedTable::cellView(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0)
        return QByteArrayView();
    const std::vector<Span>& spans = spansOf(row);
    if (size_t(column) >= spans.size())
        return QByteArrayView();
    const Span& span = spans[size_t(column)];
    return QByteArrayView(text.constData() + span.start, span.length);
}

QString DelimitedTable::cell(int row, int column) const { return QString::fromUtf8(cellView(row, column)); }

qint64 DelimitedTable::lineOf(int row) const
{
    if (row < 0 || size_t(row) >= m_rows)
        return row;
    // The last step at or before the row.
    auto after = std::upper_bound(m_lineSteps.begin(), m_lineSteps.end(), quint32(row),
                                  [](quint32 r, const std::pair<quint32, quint32>& step) { return r < step.first; });
    return after == m_lineSteps.begin() ? row : qint64(row) + qint64(std::prev(after)->second);
}

namespace DelimitedText {

namespace {

// Converts `bytes` to UTF-8 one piece at a time, so only the result and one piece in between
// are ever held. `pieceEnd(from)` tells where the piece from `from` ends (never inside a
// character); `toText` decodes one piece.
template <class PieceEnd, class ToText>
QByteArray convertInPieces(QByteArrayView bytes, qsizetype expectedSize, PieceEnd&& pieceEnd, ToText&& toText)
{
    QByteArray out;
    out.reserve(expectedSize);
    for (qsizetype from = 0; from < bytes.size();) {
        const qsizetype to = pieceEnd(from);
        out += toText(bytes.sliced(from, to - from)).toUtf8();
        from = to;
    }
    out.squeeze();
    return out;
}

QByteArray utf16ToUtf8(QByteArrayView bytes, bool littleEndian)
{
    QStringDecoder decoder(littleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                           QStringDecoder::Flag::Stateless);
    return convertInPieces(
        bytes, bytes.size() / 2,
        [&](qsizetype from) {
            qsizetype to = std::min(from + DecodeChunkBytes, bytes.size());
            if (to + 2 <= bytes.size()) {
                // A surrogate pair stays in one piece.
                const auto hi = uchar(bytes[to - (littleEndian ? 1 : 2)]);
                if (hi >= 0xD8 && hi <= 0xDB)
                    to += 2;
            }
            return to;
        },
        [&](QByteArrayView piece) { return QString(decoder.decode(piece)); });
}

// UTF-8 that does not read as UTF-8: the readable characters kept, the rest replaced.
QByteArray repairUtf8(QByteArrayView bytes)
{
    return convertInPieces(
        bytes, bytes.size(),
        [&](qsizetype from) {
            qsizetype to = std::min(from + DecodeChunkBytes, bytes.size());
            qsizetype back = to;
            while (back > from && back < bytes.size() && (uchar(bytes[back]) & 0xC0) == 0x80)
                --back; // the next piece starts with a character, not inside one
            return back > from ? back : to;
        },
        [](QByteArrayView piece) { return QString::fromUtf8(piece); });
}

QByteArray windows1252ToUtf8(QByteArrayView bytes)
{
    QStringDecoder cp1252("windows-1252");
    const bool known = cp1252.isValid();
    return convertInPieces(
        bytes, bytes.size(), [&](qsizetype from) { return std::min(from + DecodeChunkBytes, bytes.size()); },
        [&](QByteArrayView piece) { return known ? QString(cp1252.decode(piece)) : QString::fromLatin1(piece); });
}

} // namespace

bool decode(QByteArray bytes, QByteArray& text, QString& error)
{
    text.clear();
    error.clear();
    const QByteArrayView view(bytes);
    if (const TextEncoding::Utf16 order = TextEncoding::utf16Order(view); order != TextEncoding::Utf16::None) {
        text = utf16ToUtf8(view.sliced(TextEncoding::utf16MarkSize(view)), order == TextEncoding::Utf16::LittleEndian);
    } else if (view.startsWith("\xEF\xBB\xBF")) {
        if (view.sliced(3).isValidUtf8()) {
            bytes.remove(0, 3); // moves the start on when the bytes are not shared
            text = std::move(bytes);
        } else {
            text = repairUtf8(view.sliced(3));
        }
    } else if (view.isValidUtf8()) {
        text = std::move(bytes);
    } else {
        // Not valid UTF-8: a file saved by a Windows program in its code page.
        text = windows1252ToUtf8(view);
    }
    if (text.contains('\0')) {
        text.clear();
        error = QStringLiteral("The file holds binary data, not text.");
        return false;
    }
    return true;
}

bool readFile(const QString& path, QByteArray& text, QString& error, const std::function<bool()>& cancelled)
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
    // What the file holds now (it may have grown since it was measured), at most one byte over,
    // read in pieces so that a cancel is seen within one.
    const qint64 limit = std::min<qint64>(std::max<qint64>(file.size(), info.size()), MaxFileBytes) + 1;
    QByteArray bytes;
    bytes.reserve(limit);
    constexpr qint64 piece = qint64(4) << 20;
    while (bytes.size() < limit) {
        if (cancelled && cancelled()) {
            error = QStringLiteral("The reading was cancelled.");
            return false;
        }
        const QByteArray more = file.read(std::min(piece, limit - bytes.size()));
        if (file.error() != QFileDevice::NoError) {
            error = file.errorString();
            return false;
        }
        if (more.isEmpty())
            break;
        bytes.append(more);
    }
    if (cancelled && cancelled()) {
        error = QStringLiteral("The reading was cancelled.");
        return false;
    }
    if (bytes.size() > MaxFileBytes) {
        error = QStringLiteral("The file is larger than 256 MB.");
        return false;
    }
    return decode(std::move(bytes), text, error);
}

qsizetype lineEndLength(QByteArrayView text, qsizetype at)
{
    if (at < 0 || at >= text.size())
        return 0;
    if (text[at] == '\n')
        return 1;
    if (text[at] != '\r')
        return 0;
    return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
}

qsizetype nextLineStart(QByteArrayView text, qsizetype from)
{
    for (qsizetype k = std::max<qsizetype>(from, 0); k < text.size(); ++k)
        if (const qsizetype length = lineEndLength(text, k))
            return k + length;
    return -1;
}

qsizetype lineStart(QByteArrayView text, qint64 line)
{
    if (line < 0)
        return -1;
    qsizetype at = 0;
    for (qint64 i = 0; i < line && at >= 0; ++i)
        at = nextLineStart(text, at);
    return at;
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

namespace ValueText {

DelimitedTable splitDelimited(const QByteArray& text, const std::array<bool, 5>& flags, const QString& other,
                                bool collapse, const QString& qualifier, qint64 start,
                                const DelimitedText::Progress& progress, QString* error)
{
    DelimitedTable table;
    if (error)
        error->clear();
    if (text.isEmpty() || start < 0)
        return table;
    if (quint64(text.size()) > std::numeric_limits<quint32>::max()) {
        if (error)
            *error = QStringLiteral("The file is too large to split.");
        return table;
    }

    // The marks as UTF-8 bytes; each is one character (an empty or longer Other text, a lone
    // surrogate, never matches). A byte that begins no mark is plain text wherever it is.
    enum : uchar { LineBreakMark = 1, QualifierMark = 2, DelimiterMark = 4 };
    uchar mark[256] = {};
    bool asciiDelimiter[128] = {};
    QByteArray otherDelimiter; // a delimiter beyond ASCII
    auto oneCharacter = [](QChar c) { return c.isSurrogate() ? QByteArray() : QString(c).toUtf8(); };
    auto addDelimiter = [&](QChar c) {
        if (c.unicode() < 128)
            asciiDelimiter[c.unicode()] = true;
        else
            otherDelimiter = oneCharacter(c);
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
    for (int c = 0; c < 128; ++c)
        if (asciiDelimiter[c])
            mark[c] |= DelimiterMark;
    if (!otherDelimiter.isEmpty())
        mark[uchar(otherDelimiter[0])] |= DelimiterMark;
    const QByteArray q = qualifier.size() == 1 ? oneCharacter(qualifier[0]) : QByteArray();
    if (!q.isEmpty())
        mark[uchar(q[0])] |= QualifierMark;
    mark[uchar('\r')] |= LineBreakMark;
    mark[uchar('\n')] |= LineBreakMark;

    const char* p = text.constData();
    const qsizetype n = text.size();
    const QByteArrayView all(text);
    auto matches = [&](qsizetype k, const QByteArray& m) {
        return !m.isEmpty() && n - k >= m.size() && std::memcmp(p + k, m.constData(), size_t(m.size())) == 0;
    };
    // The length of the line end at k (CR LF, a lone CR or a lone LF), 0 when there is none.
    auto lineBreakAt = [&](qsizetype k) -> qsizetype { return DelimitedText::lineEndLength(all, k); };
    auto delimiterAt = [&](qsizetype k) -> qsizetype {
        const uchar b = uchar(p[k]);
        if (b < 128)
            return asciiDelimiter[b] ? 1 : 0;
        return matches(k, otherDelimiter) ? otherDelimiter.size() : 0;
    };

    // The start line's first byte; the lines from there on, for the progress.
    const qsizetype first = DelimitedText::lineStart(all, start);
    if (first < 0)
        return table;
    qint64 lastRow = 0;
    if (progress.report)
        for (qsizetype at = DelimitedText::nextLineStart(all, first); at >= 0; at = DelimitedText::nextLineStart(all, at))
            ++lastRow;

    table.text = text;
    QString splitError;
    auto addCell = [&table](qsizetype from, qsizetype to) { table.addCell(quint32(from), quint32(to)); };
    qint64 rowStartLine = 0; // the line the row being read began on
    auto endRow = [&table, &rowStartLine](int) { table.endRow(rowStartLine); };

    // Quoted cells as RFC 4180 has them: a qualifier at the start of a cell opens a stretch
    // that may hold delimiters, line breaks and doubled qualifiers (one qualifier each); the
    // next single qualifier closes it. A line break inside a stretch stays in the cell and the
    // record goes on over the next line. A qualifier elsewhere is plain text. When a stretch is
    // still open at the end of the text, that qualifier was no quote: the text is split again
    // with every line break ending its row, and stretches ending at the line's end.
    auto split = [&](bool recordsSpanLines) -> bool {
        table.clearRows();
        table.columns = 1;
        bool inQualifier = false;
        bool previousWasDelimiter = false;
        bool atCellStart = true;
        bool lineBegins = true;
        int cells = 0;
        int counter = 0;
        qint64 line = 0; // counted from the start line
        qsizetype cellStart = first;
        qsizetype k = first;
        for (;;) {
            if (lineBegins) {
                lineBegins = false;
                if (++counter == 500) {
                    counter = 0;
                    if (progress.cancelled && progress.cancelled())
                        return false;
                    if (progress.report)
                        progress.report(line, lastRow);
                }
                if (!recordsSpanLines || !inQualifier) {
                    // A new row.
                    rowStartLine = line;
                    cells = 0;
                    cellStart = k;
                    previousWasDelimiter = false; // starts off on every line
                    atCellStart = true;
                    inQualifier = false;
                }
            }
            if (k < n && !mark[uchar(p[k])]) {
                do
                    ++k;
                while (k < n && !mark[uchar(p[k])]);
                previousWasDelimiter = false;
                atCellStart = false;
            }
            if (k == n) { // the last line ends with the text
                addCell(cellStart, n);
                endRow(cells + 1);
                return !(recordsSpanLines && inQualifier);
            }
            if (const qsizetype lineEnd = lineBreakAt(k); lineEnd > 0) {
                if (!(recordsSpanLines && inQualifier)) { // else the line break belongs to the quoted cell
                    addCell(cellStart, k);
                    endRow(cells + 1);
                }
                k += lineEnd;
                ++line;
                lineBegins = true;
                continue;
            }
            if ((mark[uchar(p[k])] & QualifierMark) && matches(k, q)) {
                qsizetype next = k + q.size();
                bool closed = false;
                if (inQualifier) {
                    if (matches(next, q) && !lineBreakAt(next))
                        next += q.size(); // a doubled qualifier: one qualifier of the text
                    else
                        inQualifier = false, closed = true;
                } else if (atCellStart) {
                    inQualifier = true;
                }
                // A closing qualifier that is a delimiter too also ends the cell.
                if (!(closed && delimiterAt(k) > 0)) {
                    atCellStart = false;
                    previousWasDelimiter = false;
                    k = next;
                    continue;
                }
            }
            if (const qsizetype length = inQualifier ? 0 : delimiterAt(k); length > 0) {
                if (!(collapse && previousWasDelimiter)) {
                    addCell(cellStart, k);
                    if (++cells >= DelimitedText::MaxColumns) {
                        splitError = QStringLiteral("The file has more than %1 columns.").arg(DelimitedText::MaxColumns);
                        return false;
                    }
                }
                k += length;
                cellStart = k; // a collapsed delimiter follows an empty cell: it stays empty
                previousWasDelimiter = true;
                atCellStart = true;
                continue;
            }
            // A byte that begins no mark here (a delimiter inside a quoted stretch, say).
            previousWasDelimiter = false;
            atCellStart = false;
            ++k;
        }
    };
    bool done = split(true);
    if (!done && splitError.isEmpty() && !(progress.cancelled && progress.cancelled()))
        done = split(false);
    if (error)
        *error = splitError;
    if (!done)
        return DelimitedTable();
    return table;
}

DelimitedTable splitSkippedLines(const QByteArray& text, const std::array<bool, 5>& flags, const QString& other,
                                 bool collapse, const QString& qualifier, qint64 start)
{
    if (start <= 0 || text.isEmpty())
        return DelimitedTable();
    const qsizetype end = DelimitedText::lineStart(text, start);
    if (end < 0) // the start row lies past the last line: every line is left out
        return splitDelimited(text, flags, other, collapse, qualifier, 0);
    // The lines up to the start row's, without the line end of the last of them.
    qsizetype length = end - 1; // the line end's last byte
    if (text[length] == '\n' && length > 0 && text[length - 1] == '\r')
        --length; // CR LF
    return splitDelimited(text.left(length), flags, other, collapse, qualifier, 0);
}

QString importLabels(const QString& kind)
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

qint64 accountTypeFromText(const QString& cell, bool* known)
{
    // The program's own type names and numbers ("Asset", "7"), then the words other programs
    // write for some of them; the blanks a file pads its cells with are no part of the word.
    const QString text = cell.trimmed();
    static const struct {
        qint64 type;
        const char* word;
    } otherWords[] = {
        {2, "CREDIT"}, {2, "CARD"}, {2, "CREDITCARD"}, {3, "INC"}, {3, "EXINC"}, {4, "EXP"},
        {4, "EXEXP"}, {5, "AR"}, {5, "ACCOUNTSRECEIVABLE"}, {5, "ACCOUNTRECEIVABLE"}, {5, "ACCOUNT RECEIVABLE"},
        {6, "AP"}, {6, "ACCOUNTSPAYABLE"}, {6, "ACCOUNTPAYABLE"}, {6, "ACCOUNT PAYABLE"},
    };
    auto found = [known](qint64 type) {
        if (known)
            *known = true;
        return type;
    };
    for (const AccountTypes::Row& row : AccountTypes::kRows)
        if (text.compare(QLatin1String(row.name), Qt::CaseInsensitive) == 0 || text == QString::number(row.id))
            return found(row.id);
    for (const auto& w : otherWords)
        if (text.compare(QLatin1String(w.word), Qt::CaseInsensitive) == 0)
            return found(w.type);
    if (known)
        *known = false;
    return 0;
}

bool isTaxableText(const QString& text)
{
    for (const char* w : {"", "NO", "NO TAX", "NOT TAXABLE", "0"})
        if (text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

} // namespace ValueText

namespace DelimitedText {

qint64 startLineFromText(const QString& text)
{
    const qint64 row = startRowFromText(text);
    return row > 0 ? row - 1 : row;
}

namespace {
bool holdsDigit(QByteArrayView cell)
{
    return std::any_of(cell.begin(), cell.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isEmptyRow(const DelimitedTable& table, int row)
{
    return table.storedCells(row) <= 1 && table.cellView(row, 0).isEmpty();
}

// The first line names the columns: one of its cells is a column label of an import, or a
// cell of text without figures stands over a column whose every following cell holds one.
bool firstRowIsHeader(const DelimitedTable& table, int qualifierMode)
{
    QList<int> rows; // the non-empty rows after the first
    for (int r = 1; r < table.rowCount() && rows.size() < 10; ++r)
        if (!isEmptyRow(table, r))
            rows << r;
    if (rows.isEmpty() || isEmptyRow(table, 0))
        return false;
    QStringList labels;
    for (const char* kind : {"account", "transaction", "person"})
        labels << ValueText::importLabels(QString::fromLatin1(kind)).split(QLatin1Char(','));
    for (int c = 0; c < table.storedCells(0); ++c) {
        const QString name = trimQualifier(table.cell(0, c).trimmed(), qualifierMode).trimmed();
        if (name.isEmpty())
            continue;
        if (labels.contains(name, Qt::CaseInsensitive))
            return true;
        if (!holdsDigit(table.cellView(0, c))
            && std::all_of(rows.begin(), rows.end(), [&](int r) { return holdsDigit(table.cellView(r, c)); }))
            return true;
    }
    return false;
}
} // namespace

Layout guessLayout(const QByteArray& text, const QString& qualifier)
{
    // The sample ends at the end of a whole line (without its line end).
    constexpr qsizetype MaxBytes = 64 * 1024;
    qsizetype end = 0;
    for (int line = 0; line < 50; ++line) {
        const qsizetype next = nextLineStart(text, end);
        if (next < 0 || next > MaxBytes) {
            if (next < 0 && text.size() <= MaxBytes)
                end = text.size(); // the last line has no line end
            break;
        }
        end = next;
    }
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r'))
        --end;
    const QByteArray sample = text.left(end);
    const int qualifierMode = qualifier == QLatin1String("\"") ? 0 : qualifier == QLatin1String("'") ? 1 : 2;

    Layout layout;
    int bestRows = 0;
    int bestColumns = 1;
    for (int d = 0; d < 3; ++d) {
        std::array<bool, 5> flags{};
        flags[size_t(d)] = true;
        const DelimitedTable table = ValueText::splitDelimited(sample, flags, QString(), false, qualifier, 0);
        // The cell count most rows share, and how many share it.
        QMap<int, int> rowsOfWidth;
        for (int r = 0; r < table.rowCount(); ++r)
            if (!isEmptyRow(table, r))
                ++rowsOfWidth[table.storedCells(r)];
        int rows = 0;
        int columns = 1;
        for (auto it = rowsOfWidth.cbegin(); it != rowsOfWidth.cend(); ++it)
            if (it.key() >= 2 && it.value() >= rows) {
                rows = it.value();
                columns = it.key();
            }
        // More rows alike wins, then more columns; a tie keeps the earlier (a semicolon file
        // often holds decimal commas, a comma file seldom semicolons).
        if (rows > bestRows || (rows == bestRows && rows > 0 && columns > bestColumns)) {
            layout.delimiter = d;
            bestRows = rows;
            bestColumns = columns;
        }
    }
    std::array<bool, 5> flags{};
    if (layout.delimiter >= 0)
        flags[size_t(layout.delimiter)] = true;
    layout.hasHeader = firstRowIsHeader(ValueText::splitDelimited(sample, flags, QString(), false, qualifier, 0),
                                        qualifierMode);
    return layout;
}

} // namespace DelimitedText
