/*
 * Keeps an imported file's bytes beside a growing buffer of UTF-8 texts, and turns compact places
 * in either into strings on demand. The constructor settles the encoding once; at(), add() and
 * addUtf8() hand out places, which view() and text() resolve, the top bit of the size choosing the
 * buffer. Places are offsets, not pointers, so they survive growth of the side buffer, but they
 * mean something only to the object that issued them or a copy of it.
 */
#include "import/FileTexts.h"

#include "import/ImportFileText.h"

#include <QStringDecoder>

#include <functional>

FileTexts::FileTexts(const QByteArray& file)
{
    if (ImportFileText::isUtf16(file)) {
        m_bytes = ImportFileText::toUtf8IfUtf16(file);
        m_converted = true;
    } else if (file.capacity() == 0 && !file.isEmpty()) {
        m_bytes = QByteArray(file.constData(), file.size()); // over raw data (no block of its own): owned from here on
    } else {
        m_bytes = file;
    }
    m_utf8 = m_converted || ImportFileText::isUtf8(m_bytes);
    m_start = (m_utf8 && m_bytes.startsWith("\xEF\xBB\xBF")) ? 3 : 0;
}

bool FileTexts::holds(QByteArrayView view) const
{
    // std::less_equal orders pointers into unrelated arrays too, where the built-in <= gives an
    // unspecified result.
    const std::less_equal<const char*> le;
    return le(m_bytes.constData(), view.data()) && le(view.data() + view.size(), m_bytes.constData() + m_bytes.size());
}

FileText FileTexts::at(QByteArrayView inBytes) const
{
    FileText t;
    if (inBytes.isEmpty() || !holds(inBytes) || inBytes.size() > FileText::kSizeMask)
        return t;
    t.m_offset = quint32(inBytes.data() - m_bytes.constData());
    t.m_size = quint32(inBytes.size());
    return t;
}

FileText FileTexts::addUtf8(QByteArrayView utf8)
{
    FileText t;
    // The side buffer's total is capped so that each offset fits in 32 bits; the size must leave
    // the top bit free for kSide.
    if (utf8.isEmpty() || utf8.size() > FileText::kSizeMask || m_side.size() + utf8.size() > kMaxFileBytes)
        return t; // beyond what a file of the largest size gives
    t.m_offset = quint32(m_side.size());
    t.m_size = quint32(utf8.size()) | FileText::kSide;
    m_side.append(utf8.data(), utf8.size());
    return t;
}

FileText FileTexts::add(QStringView text)
{
    if (text.isEmpty())
        return FileText();
    return addUtf8(text.toUtf8());
}

QByteArrayView FileTexts::view(FileText t) const
{
    const qsizetype size = t.m_size & FileText::kSizeMask;
    if (size == 0)
        return {};
    // The view points into the buffer itself: one of a side text can dangle after the next
    // addUtf8(), which may reallocate m_side.
    return QByteArrayView((t.isSide() ? m_side : m_bytes).constData() + t.m_offset, size);
}

QString FileTexts::text(FileText t) const
{
    if (t.isEmpty())
        return QString();
    return t.isSide() ? fromUtf8(view(t)) : decode(view(t));
}

QString FileTexts::fromUtf8(QByteArrayView utf8)
{
    if (!utf8.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(utf8);
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return d.decode(utf8);
}

QString FileTexts::decode(QByteArrayView fileBytes) const
{
    return m_utf8 ? fromUtf8(fileBytes) : ImportFileText::decodeWindows1252(fileBytes);
}

QByteArray FileTexts::toUtf8(QByteArrayView fileBytes) const
{
    return m_utf8 ? fileBytes.toByteArray() : decode(fileBytes).toUtf8();
}

bool FileTexts::isBlank(QByteArrayView fileBytes) const
{
    // Only a first byte of 0x80 or more needs decoding, as an ASCII byte left here is no blank. In
    // a Windows-1252 file, the bytes 20 A0 trim to A0, which decodes to U+00A0 and counts as
    // blank.
    const QByteArrayView rest = FileBytes::trimAscii(fileBytes);
    // Blanks beyond ASCII (a no-break space ...) are blanks too.
    return rest.isEmpty() || (static_cast<unsigned char>(rest.front()) >= 0x80 && decode(rest).trimmed().isEmpty());
}

namespace FileBytes {

bool sameWord(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && (a.isEmpty() || qstrnicmp(a.data(), b.data(), a.size()) == 0);
}

QByteArrayView trimAscii(QByteArrayView bytes)
{
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!bytes.isEmpty() && blank(bytes.front()))
        bytes = bytes.sliced(1);
    while (!bytes.isEmpty() && blank(bytes.back()))
        bytes.chop(1);
    return bytes;
}

} // namespace FileBytes
