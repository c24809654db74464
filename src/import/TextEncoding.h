#pragma once
// How the bytes of a text file are encoded, as far as the bytes alone tell. Header only: the
// readers of every file import use it, the delimited-text reader among them, which builds
// without the rest of the program.
#include <QByteArrayView>

#include <algorithm>

namespace TextEncoding {

// Whether bytes are UTF-16, and in which byte order: by a byte-order mark, else (for an even
// number of bytes) by the zero bytes of the characters below 256 in the first 64 KiB: on one
// side of at least half the pairs, nearly never on the other side, no pair of two zero bytes.
enum class Utf16 { None, LittleEndian, BigEndian };

inline Utf16 utf16Order(QByteArrayView bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return Utf16::LittleEndian;
    if (bytes.startsWith("\xFE\xFF"))
        return Utf16::BigEndian;
    // Without a mark: the zero bytes of the characters below 256 tell, in the first 64 KiB of
    // a text of whole pairs.
    const qsizetype pairs = std::min<qsizetype>(bytes.size(), 1 << 16) / 2;
    if (pairs == 0 || bytes.size() % 2 != 0)
        return Utf16::None;
    const char* p = bytes.data();
    qsizetype zeroFirst = 0, zeroSecond = 0;
    for (qsizetype i = 0; i < pairs; ++i) {
        const bool first = p[2 * i] == 0, second = p[2 * i + 1] == 0;
        if (first && second)
            return Utf16::None; // a NUL character, or binary data: no text either way
        zeroFirst += first;
        zeroSecond += second;
    }
    const auto oneSided = [pairs](qsizetype zeros, qsizetype other) {
        return zeros * 2 >= pairs && other * 64 <= zeros;
    };
    if (oneSided(zeroSecond, zeroFirst))
        return Utf16::LittleEndian;
    if (oneSided(zeroFirst, zeroSecond))
        return Utf16::BigEndian;
    return Utf16::None;
}

// The length of the byte-order mark UTF-16 bytes start with: 2, or 0 for none.
inline qsizetype utf16MarkSize(QByteArrayView bytes)
{
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") ? 2 : 0;
}

} // namespace TextEncoding
