#pragma once
#include <QByteArray>
#include <QImage>

// A transaction's picture as the transaction window holds it: the decoded image and,
// while the picture is not replaced, the exact bytes it was loaded from, so that saving
// an unchanged picture writes the stored bytes back unchanged instead of re-encoding it.
class StoredPicture {
public:
    StoredPicture() = default;
    // From the bytes of Transactions.ImageData (empty: no picture).
    static StoredPicture fromBytes(const QByteArray& bytes);
    // A new picture chosen by the user (encoded as JPEG when stored).
    static StoredPicture fromImage(const QImage& image);

    bool isNull() const { return m_image.isNull(); }
    const QImage& image() const { return m_image; }
    // Replaces the picture; the original bytes are dropped.
    void setImage(const QImage& image);
    void clear();
    // Whether the bytes stored would be the bytes loaded.
    bool isUnchanged() const { return !m_original.isEmpty(); }
    // The bytes to store: the loaded bytes when unchanged, else the JPEG encoding of the
    // image; empty for no picture.
    QByteArray bytesForStore() const;

private:
    QImage m_image;
    QByteArray m_original;
};
