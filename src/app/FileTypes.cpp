/*
 * Holds a fixed table of document file types and turns an entry's extension string into a chooser
 * filter or a file name test. The table is built once, on the first call of all(), and the named
 * accessors and byName() hand out references and pointers into it. Both filter() and matches()
 * take their extensions from extensionList().
 */
#include "app/FileTypes.h"

#include <QList>

// Splits at semicolons and keeps the leading dots; empty parts are dropped, so ".a;;.b" gives ".a"
// and ".b".
QStringList FileType::extensionList() const
{
    return extensions.isEmpty() ? QStringList() : extensions.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

QString FileType::filter() const
{
    const QStringList exts = extensionList();
    if (exts.isEmpty())
        return QStringLiteral("All Files (*)");
    QStringList globs;
    // The dot is already in the extension, so ".tif" becomes "*.tif"; image/tiff ends up as
    // "image/tiff (*.jfx *.tif *.tiff)".
    for (const QString& e : exts)
        globs.append(QLatin1Char('*') + e);
    return displayName + QStringLiteral(" (") + globs.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// "photo.JPG" matches image/jpeg through ".jpg". A type without extensions, "special/any"
// included, matches no name.
bool FileType::matches(const QString& fileName) const
{
    for (const QString& e : extensionList())
        if (fileName.endsWith(e, Qt::CaseInsensitive))
            return true;
    return false;
}

namespace FileTypes {

// The list is a function-local static that is not changed after it is built, so addresses of its
// entries stay valid.
const QList<FileType>& all()
{
    static const QList<FileType> types = {
        {QStringLiteral("text"), QString(), QStringLiteral("TEXT"), QString()},
        {QStringLiteral("image/jpeg"), QStringLiteral(".jfif;.jpe;.jpeg;.jpg"), QStringLiteral("JPEG"), QStringLiteral("prvw")},
        {QStringLiteral("image/gif"), QStringLiteral(".gif"), QStringLiteral("GIFf"), QStringLiteral("prvw")},
        {QStringLiteral("image/pict"), QStringLiteral(".pict;.pic;.pct"), QStringLiteral("PICT"), QStringLiteral("ttxt")},
        {QStringLiteral("image/png"), QStringLiteral(".png"), QStringLiteral("PNGf"), QStringLiteral("ogle")},
        {QStringLiteral("image/tiff"), QStringLiteral(".jfx;.tif;.tiff"), QStringLiteral("TIFF"), QStringLiteral("????")},
        {QStringLiteral("image/x-bmp"), QStringLiteral(".bmp"), QStringLiteral("BMPf"), QStringLiteral("ogle")},
        {QStringLiteral("Quickbooks IIF File"), QStringLiteral(".iif"), QString(), QString()},
        {QStringLiteral("special/any"), QString(), QStringLiteral("????"), QStringLiteral("????")},
        {QStringLiteral("Quillmark Backup File"), QStringLiteral(".qmkb"), QStringLiteral("qmkb"), QStringLiteral("QMKD")},
        {QStringLiteral("Quillmark Data"), QStringLiteral(".qmkd"), QStringLiteral("qmkd"), QStringLiteral("QMKD")},
    };
    return types;
}

// These accessors index by position: a row inserted or moved in all() needs the numbers here
// changed with it.
const FileType& plainText() { return all().at(0); }
const FileType& imageJpeg() { return all().at(1); }
const FileType& imageGif() { return all().at(2); }
const FileType& imagePict() { return all().at(3); }
const FileType& imagePng() { return all().at(4); }
const FileType& imageTiff() { return all().at(5); }
const FileType& imageXBmp() { return all().at(6); }
const FileType& quickbooksIifFile() { return all().at(7); }
const FileType& anyFile() { return all().at(8); }
const FileType& quillmarkBackupFile() { return all().at(9); }
const FileType& quillmarkCompanyFile() { return all().at(10); }

// Compares the whole name, letter case included.
const FileType* byName(const QString& displayName)
{
    for (const FileType& t : all())
        if (t.displayName == displayName)
            return &t;
    return nullptr;
}

} // namespace FileTypes
