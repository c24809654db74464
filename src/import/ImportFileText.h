#pragma once
// Reading the text of an imported file (IIF, QIF, vCard): the bytes of the file, their
// encoding, their lines and the amount and date forms these files write. Nothing here knows
// the company file.
#include "import/FileTexts.h"
#include "import/TextEncoding.h"
#include "model/ValueText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class QIODevice;

// A line of an imported file that cannot be read as it stands (numbered from 1).
struct ImportProblem {
    int line = 0;
    QString message;
};

namespace ImportFileText {

// A longer line is refused (a text file has no such lines; binary data may).
inline constexpr qint64 kMaxLineBytes = qint64(1) << 20;

// Reads the whole device. False, with a message, when it cannot be read to its end, holds
// more than `limit` bytes (-1: no limit) or a StopScope of this thread asks to stop.
bool readAll(QIODevice& device, QByteArray& out, QString& error, qint64 limit = -1);
bool readFile(const QString& path, QByteArray& out, QString& error, qint64 limit = -1);

// A file too large to be held as FileTexts: true, with a problem at line 1.
bool tooLarge(const QByteArray& bytes, QVector<ImportProblem>& problems);

// Whether bytes are UTF-16 (TextEncoding::utf16Order), with a byte-order mark or without.
bool isUtf16(const QByteArray& bytes);
// UTF-16 bytes (utf16Order) as UTF-8 (a byte-order mark dropped); any other bytes as they are.
QByteArray toUtf8IfUtf16(const QByteArray& bytes);
// Binary data: a NUL byte anywhere (for UTF-16, a NUL character).
bool isBinary(const QByteArray& bytes);
// Whether the bytes are valid UTF-8 (a leading BOM allowed).
bool isUtf8(const QByteArray& bytes);
// The text of bytes: valid UTF-8 (its BOM dropped) as UTF-8, anything else as Windows-1252.
QString decode(const QByteArray& bytes, bool utf8);
QString decode(const QByteArray& bytes);
// The text of bytes in Windows-1252.
QString decodeWindows1252(QByteArrayView bytes);

// While one lives, forEachLine on this thread asks `stop` every few thousand lines and ends
// its walk early when it answers true (a cancelled import's reading; the caller drops what
// was read).
class StopScope {
public:
    explicit StopScope(std::function<bool()> stop);
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

private:
    std::function<bool()> m_previous;
};
// Whether the StopScope of this thread (if any) asks to stop now.
bool stopRequested();

// Walks the lines of a file's bytes as `texts` holds them (a line ends at CR, at LF or at
// CR LF; the end is not part of the line), handing on each line as a view into texts.bytes().
// A line over kMaxLineBytes is not handed on but recorded as a problem. `onLine` returns false
// to stop.
void forEachLine(const FileTexts& texts, QVector<ImportProblem>& problems,
                 const std::function<bool(int number, QByteArrayView line)>& onLine);
// The same walk over the bytes of a file, decoding each line in the encoding of the whole
// (UTF-16 with a byte-order mark read as UTF-8 after conversion).
void forEachLine(const QByteArray& bytes, QVector<ImportProblem>& problems,
                 const std::function<bool(int number, const QString& text)>& onLine);
// The same walk handing on each line's bytes too (UTF-8 after a UTF-16 conversion).
void forEachLine(const QByteArray& bytes, QVector<ImportProblem>& problems,
                 const std::function<bool(int number, const QString& text, QByteArrayView raw)>& onLine);

// The amount forms these files write: "." decimals, "," grouping (after the first one to
// three digits, then every three), a leading sign and one currency sign ($, €, £, ¥) in either
// order ("-$45.00", "$-45.00"), blanks around. False for any other text (the empty text too)
// and for an amount outside ValueRanges::amountInRange.
bool readFileAmount(QStringView text, double& value);
// The same for bytes of a file `texts` holds, in its encoding (an ASCII amount read without
// making a text).
bool readFileAmount(const FileTexts& texts, QByteArrayView fileBytes, double& value);

// An amount cell of a statement or a spreadsheet (the pasted and delimited imports): what the
// typed-amount reader takes (the user's separators, a leading sign, one currency sign, a
// negative in parentheses "(12.50)"), currency signs ($, €, £, ¥) anywhere in the cell, and a
// negative with a trailing minus ("12.50-", "$12.50 -"). A cell with two signs ("(-12.50)",
// "-12.50-", "(12.50)-") is no amount; an empty cell is 0 (Read). `value` is set only when the
// cell reads.
ValueText::AmountText readStatementAmount(const QString& cell, double& value);

// The problem texts of a value that cannot be read: the amount "abc" cannot be read (or "is
// too large" for a number beyond the largest amount); the date 31/31/2020 cannot be read.
QString amountProblem(const QString& text);
QString dateProblem(const QString& text);

// The message of a refused import: the count of lines that cannot be read and the first few.
QString problemsText(const QVector<ImportProblem>& problems, int shown = 5);

} // namespace ImportFileText
