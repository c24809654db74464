#pragma once
// The texts of an imported file (IIF, QIF, vCard), held compactly while the file is read and
// posted: the file's bytes once (shared with the caller's array, or the UTF-8 conversion of a
// UTF-16 file), and one side buffer of UTF-8 texts a reader had to make (unescaped, decoded
// from a charset, joined from folded lines, split from a name). A record names each of its
// texts by a FileText of 8 bytes, and the text (a QString) is made only when it is read.
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringView>
#include <QTypeInfo>
#include <QVector>

#include <span>

// Where a text of an imported file lies: in the file's bytes (in the file's encoding) or in the
// side texts (UTF-8). The empty text lies nowhere.
class FileText {
public:
    constexpr FileText() = default;
    bool isEmpty() const { return (m_size & kSizeMask) == 0; }
    bool isSide() const { return (m_size & kSide) != 0; }
    friend bool operator==(FileText a, FileText b) { return a.m_offset == b.m_offset && a.m_size == b.m_size; }

private:
    friend class FileTexts;
    static constexpr quint32 kSide = 0x80000000u;
    static constexpr quint32 kSizeMask = 0x7FFFFFFFu;
    quint32 m_offset = 0;
    quint32 m_size = 0; // bytes; the top bit marks the side texts
};
Q_DECLARE_TYPEINFO(FileText, Q_PRIMITIVE_TYPE);

class FileTexts {
public:
    // A file of more bytes cannot be held this way (its places do not fit in 32 bits).
    static constexpr qint64 kMaxFileBytes = qint64(0xFFFFFFFFu);

    FileTexts() = default;
    // Holds the bytes of a file: the caller's array shared, not copied (an array over raw data
    // is copied: the records may outlive the caller's buffer); a UTF-16 file with a byte-order
    // mark converted to UTF-8, the mark dropped. The encoding of the whole is settled here:
    // UTF-8 when the bytes are valid UTF-8 (a leading byte-order mark skipped), else
    // Windows-1252.
    explicit FileTexts(const QByteArray& file);

    // Whether a file of this size can be held (see kMaxFileBytes).
    static bool fits(const QByteArray& file) { return file.size() <= kMaxFileBytes; }

    // The bytes the texts lie in (after a UTF-16 conversion, the UTF-8 bytes).
    const QByteArray& bytes() const { return m_bytes; }
    // Where the text of the file starts (past a UTF-8 byte-order mark).
    qsizetype textStart() const { return m_start; }
    bool isUtf8() const { return m_utf8; }
    // Whether the file was UTF-16, converted to UTF-8 as a whole.
    bool wasUtf16() const { return m_converted; }

    // The text at a place of bytes(): `inBytes` must be a view into bytes().
    FileText at(QByteArrayView inBytes) const;
    // Whether a view lies inside bytes().
    bool holds(QByteArrayView view) const;
    // A text the reader made, kept in the side texts.
    FileText add(QStringView text);
    FileText addUtf8(QByteArrayView utf8);

    // The text, made now.
    QString text(FileText t) const;
    // The bytes of the text: in the file's encoding for a place of the file, UTF-8 for a side
    // text (see FileText::isSide).
    QByteArrayView view(FileText t) const;
    // The text of bytes in the file's encoding (a view into bytes() or a copy of its bytes).
    QString decode(QByteArrayView fileBytes) const;
    // The text of UTF-8 bytes, a leading U+FEFF kept as a character (QString::fromUtf8 drops
    // it as a byte-order mark; inside a file it is part of the text).
    static QString fromUtf8(QByteArrayView utf8);
    // Bytes in the file's encoding as UTF-8 (the bytes themselves for a UTF-8 file).
    QByteArray toUtf8(QByteArrayView fileBytes) const;
    // Whether bytes in the file's encoding are blank (as QString::trimmed() sees blanks).
    bool isBlank(QByteArrayView fileBytes) const;

    // Gives back the side buffer's unused room (at the end of a reading).
    void squeeze() { m_side.squeeze(); }

private:
    QByteArray m_bytes;
    QByteArray m_side;
    qsizetype m_start = 0;
    bool m_utf8 = true;
    bool m_converted = false;
};

// Something made once per distinct spelling (bytes) of a file's texts: the texts of a file
// repeat (dates, names), so each spelling is read once.
template <class V>
class PerSpelling {
public:
    // The value of the bytes, made by `make(bytes)` the first time they come.
    template <class F>
    const V& value(QByteArrayView bytes, F&& make)
    {
        auto it = m_values.constFind(QByteArray::fromRawData(bytes.data(), bytes.size()));
        if (it == m_values.constEnd())
            it = m_values.insert(bytes.toByteArray(), make(bytes));
        return *it;
    }

private:
    QHash<QByteArray, V> m_values;
};

// The part of one array of a file's reading that a record owns (a transaction's split lines,
// a person's values): `count` items from `first` on.
template <class T>
std::span<const T> partOf(const QVector<T>& all, int first, int count)
{
    return std::span<const T>(all.constData() + first, size_t(count));
}

namespace FileBytes {
// Whether two words are the same, ASCII letter case ignored.
bool sameWord(QByteArrayView a, QByteArrayView b);
// The bytes without ASCII blanks at either end.
QByteArrayView trimAscii(QByteArrayView bytes);
} // namespace FileBytes
