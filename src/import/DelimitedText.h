#pragma once
// Reading and splitting delimited text files (tab, comma, semicolon, ... separated), and the
// word tables of the delimited import. Window-free: the import wizard, its tests and the
// benchmark drive these directly, on any thread.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// An append-only array kept in blocks of a fixed size: it grows without moving what it holds
// (no second copy while a large table is built) and wastes at most one block. A block is a
// MiB, which the allocator takes straight from the system (see Memory::setUpAllocator) and
// gives back whole when the table goes: smaller blocks would leave the heap of the thread that
// split the file full of free room, which other work later touches again page by page.
template <class T>
class BlockArray {
public:
    static constexpr size_t BlockSize = (size_t(1) << 20) / sizeof(T);

    BlockArray() = default;
    BlockArray(const BlockArray& other) { *this = other; }
    BlockArray& operator=(const BlockArray& other)
    {
        if (this == &other)
            return *this;
        clear();
        for (size_t i = 0; i < other.size(); ++i)
            push_back(other[i]);
        return *this;
    }
    BlockArray(BlockArray&& other) noexcept { *this = std::move(other); }
    BlockArray& operator=(BlockArray&& other) noexcept
    {
        m_blocks = std::move(other.m_blocks);
        m_size = std::exchange(other.m_size, 0);
        other.m_blocks.clear();
        return *this;
    }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const T& operator[](size_t i) const { return m_blocks[i / BlockSize][i % BlockSize]; }
    void push_back(const T& value)
    {
        if (m_size == m_blocks.size() * BlockSize)
            m_blocks.emplace_back(new T[BlockSize]);
        m_blocks[m_size / BlockSize][m_size % BlockSize] = value;
        ++m_size;
    }
    void clear()
    {
        m_blocks.clear();
        m_size = 0;
    }

private:
    std::vector<std::unique_ptr<T[]>> m_blocks;
    size_t m_size = 0;
};

// The split table: the cells of the file's lines from the start row on. Every row reaches
// `columns` cells; a row stored shorter holds empty text in the cells it does not reach.
// The cells are stretches of the one UTF-8 text, which is shared with the file's bytes, not
// copied: a cell becomes a QString only when it is read.
//
// A large file has millions of short rows, so the stretches are kept packed: each row as its
// number of cells, then per cell the bytes from the end of the cell before and its length, all
// as variable-length numbers (a few bytes a row), with a mark every 16 rows of where its
// numbers begin. A row is read from the mark before it; the last row read is kept per thread,
// so reading the rows in order reads each once.
struct DelimitedTable {
    struct Span {
        quint32 start; // the cell's first byte in `text`
        quint32 length;
    };
    int columns = 0;
    QByteArray text;

    DelimitedTable() = default;
    DelimitedTable(const DelimitedTable&) = default;
    DelimitedTable& operator=(const DelimitedTable&) = default;
    DelimitedTable(DelimitedTable&& other) noexcept { *this = std::move(other); }
    DelimitedTable& operator=(DelimitedTable&& other) noexcept;

    int rowCount() const { return int(m_rows); }
    // The cells the row stores (the others are empty).
    int storedCells(int row) const;
    QString cell(int row, int column) const;
    // The cell's UTF-8 bytes (empty for a cell the row does not store).
    QByteArrayView cellView(int row, int column) const;
    bool isEmpty() const { return rowCount() == 0 || columns == 0; }
    // The line the row begins on, counted from the start line: past a quoted cell that holds
    // line breaks, rows and lines differ.
    qint64 lineOf(int row) const;

    // Building, in the order of the text: the cells of a row from left to right, each beginning
    // at or after the end of the one before, then the row, which begins on `line`.
    void addCell(quint32 from, quint32 to) { m_building.push_back(Span{from, to - from}); }
    void endRow(qint64 line);
    void clearRows();

private:
    struct Mark {
        quint32 offset;   // where the row's numbers begin in m_packed
        quint32 position; // the end of the last cell before the row
    };
    static constexpr int RowsPerMark = 16;
    // The row's spans, decoded from its mark or from the row read last on this thread.
    const std::vector<Span>& spansOf(int row) const;

    BlockArray<uchar> m_packed;
    BlockArray<Mark> m_marks;
    // (row, line - row) from each row on whose difference changes; empty while they agree.
    std::vector<std::pair<quint32, quint32>> m_lineSteps;
    size_t m_rows = 0;
    quint32 m_position = 0; // the end of the last cell stored
    std::vector<Span> m_building;
    // Tells this table's rows apart from another's in the per-thread cache of the last row.
    quint64 m_serial = nextSerial();
    static quint64 nextSerial();
};

namespace DelimitedText {

// Files larger than this are not read (a delimited import of that size is a wrong file).
inline constexpr qint64 MaxFileBytes = qint64(256) * 1024 * 1024;
// Tables wider than this are refused: no real delimited file has that many columns.
inline constexpr int MaxColumns = 1000;

// Decoding converts other encodings to UTF-8 in pieces of this many bytes, so no whole copy
// in another form is ever held beside the result.
inline constexpr qsizetype DecodeChunkBytes = qsizetype(1) << 20;

// Decodes the bytes of a text file to UTF-8 text: UTF-8 with or without BOM, UTF-16 LE/BE
// with a BOM or without (TextEncoding::utf16Order), otherwise Windows-1252. UTF-8 without a BOM is taken as it is (the same bytes,
// shared, not copied); a BOM is dropped without a copy when the caller hands over the only
// reference. False with a reason (and no text) for binary content (NUL characters after
// decoding).
bool decode(QByteArray bytes, QByteArray& text, QString& error);
// Reads and decodes a whole file. False with a reason for a folder, a missing or unreadable
// file, a file over MaxFileBytes, binary content and a reading `cancelled` answered true for
// (asked between pieces of a few MB).
bool readFile(const QString& path, QByteArray& text, QString& error, const std::function<bool()>& cancelled = {});

// Lines end at CR LF, at a lone CR and at a lone LF, whichever a file mixes: a line end of
// another system inside a file never joins two rows nor stays at the end of a cell.
// The length of the line end at `at` (2 for CR LF, 1 for a lone CR or LF), 0 when none is there.
qsizetype lineEndLength(QByteArrayView text, qsizetype at);
// Where the line after the one holding `from` begins; -1 when that line has no end.
qsizetype nextLineStart(QByteArrayView text, qsizetype from);
// Where line `line` (counted from 0) begins; -1 when the text has fewer lines. A text ending in
// a line end has one more, empty, line.
qsizetype lineStart(QByteArrayView text, qint64 line);

// The start row typed in the wizard: the leading number of the text, truncated toward zero
// ("2.9" is 2); a text without a leading number is 0.
qint64 startRowFromText(const QString& text);

// The first line a start row names: the row field counts the file's lines from 1, as the
// previews number them, so "1" (and "0" or a text without a number) takes every line; a
// negative row takes none.
qint64 startLineFromText(const QString& text);

// What a file's first lines tell of its layout, for the wizard to open it with.
struct Layout {
    // The delimiter its rows split into most alike (0 Tab, 1 Semicolon, 2 Comma, as the
    // delimiter flags count), -1 when none of them gives two columns.
    int delimiter = -1;
    // Its first line names the columns (a column label, or text over a column of figures).
    bool hasHeader = false;
};
// Reads at most the first 50 lines (and 64 KB) of the UTF-8 `text`; a delimiter inside a
// `qualifier` stretch splits nothing, as in the split.
Layout guessLayout(const QByteArray& text, const QString& qualifier);

// The text without its enclosing qualifier: mode 0 strips a double quotation mark at both
// ends, mode 1 an apostrophe at both ends (a doubled mark between them stands for one), any
// other mode leaves the text unchanged.
QString trimQualifier(const QString& text, int mode);

// How far a long split has come (row j of L) and whether to stop; both may be empty.
struct Progress {
    std::function<void(qint64 row, qint64 lastRow)> report;
    std::function<bool()> cancelled;
};

} // namespace DelimitedText

namespace ValueText {

// Splits the UTF-8 `text` into rows at every line end and each row into cells at the delimiters chosen by
// `flags` (Tab, ";", ",", " ", the one-character `other`), from line `start` (counted from 0)
// on. A `qualifier` character at the start of a cell opens a stretch in which delimiters,
// line breaks and doubled qualifiers are plain text, closed by the next single qualifier; it
// stays in the cell (the record goes on over a line break inside it). A stretch still open at
// the end of the text was no quote: then every line break ends its row. With
// `collapse`, a delimiter right after a delimiter of the same line starts no new cell. A
// start below 0 or past the last line, and an empty text, give an empty table; so does a
// table wider than DelimitedText::MaxColumns (with `error` set) or a cancelled split.
// `progress` hears of every 500th row. The table shares `text`.
DelimitedTable splitDelimited(const QByteArray& text, const std::array<bool, 5>& flags, const QString& other,
                                bool collapse, const QString& qualifier, qint64 start,
                                const DelimitedText::Progress& progress = {}, QString* error = nullptr);
// The same for callers written when a file had one line break: the break given is no longer
// read, every line end ends a line.
inline DelimitedTable splitDelimited(const QByteArray& text, const std::array<bool, 5>& flags, const QString& other,
                                     bool collapse, const QString& qualifier, const QString& /*lineBreak*/,
                                     qint64 start, const DelimitedText::Progress& progress = {},
                                     QString* error = nullptr)
{
    return splitDelimited(text, flags, other, collapse, qualifier, start, progress, error);
}

// The lines before line `start`, split alike (each line its own row, as far as their quotes
// allow): what the start row leaves out, for the preview. Empty for a start of 0 or less.
DelimitedTable splitSkippedLines(const QByteArray& text, const std::array<bool, 5>& flags, const QString& other,
                                 bool collapse, const QString& qualifier, qint64 start);

// The column labels of an import kind ("account", "transaction", "person"), comma-separated;
// the empty text for any other kind.
QString importLabels(const QString& kind);
// The account type of a Type word (letter case and surrounding blanks ignored): the type's number, its
// name ("Asset", "Credit Card") or one of the words other programs write for it ("CREDIT",
// "AR"), 0 to 9; 0 for any other text. `known` tells whether the text was one of the words.
qint64 accountTypeFromText(const QString& text, bool* known = nullptr);
// False for the not-taxable words ("", "NO", "NO TAX", "NOT TAXABLE", "0"), true otherwise.
bool isTaxableText(const QString& text);

} // namespace ValueText
