/*
 * Keeps a decoded picture together with the bytes it came from, so an unchanged picture is stored
 * byte for byte and only a replaced one is encoded anew.
 */
#include "model/Pictures.h"

#include "model/ValueText.h"

StoredPicture StoredPicture::fromBytes(const QByteArray& bytes)
{
    StoredPicture p;
    p.m_image = ValueText::imageFromBytes(bytes);
    if (!p.m_image.isNull())
        p.m_original = bytes;
    return p;
}

StoredPicture StoredPicture::fromImage(const QImage& image)
{
    StoredPicture p;
    p.m_image = image;
    return p;
}

void StoredPicture::setImage(const QImage& image)
{
    m_image = image;
    // Otherwise bytesForStore() would return the previous picture's bytes.
    m_original.clear();
}

void StoredPicture::clear()
{
    m_image = QImage();
    m_original.clear();
}

QByteArray StoredPicture::bytesForStore() const
{
    if (m_image.isNull())
        return QByteArray();
    if (!m_original.isEmpty())
        return m_original;
    return ValueText::imageBytes(m_image);
}
