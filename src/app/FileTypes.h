#pragma once
#include <QString>
#include <QStringList>

// The document file types the program's choosers and drop targets name.
struct FileType {
    QString displayName;
    QString extensions; // ".a;.b", empty for none
    QString typeCode;   // four-character codes (no effect on Linux)
    QString creatorCode;

    QStringList extensionList() const;
    // A chooser filter: "Quillmark Data (*.qmkd)"; "special/any" and types without
    // extensions give "All Files (*)".
    QString filter() const;
    // True when `fileName` ends in one of the extensions (letter case ignored).
    bool matches(const QString& fileName) const;
};

namespace FileTypes {
const FileType& plainText();
const FileType& imageJpeg();
const FileType& imageGif();
const FileType& imagePict();
const FileType& imagePng();
const FileType& imageTiff();
const FileType& imageXBmp();
const FileType& quickbooksIifFile();
const FileType& anyFile();
const FileType& quillmarkBackupFile();
const FileType& quillmarkCompanyFile();
// The eleven types in the order above.
const QList<FileType>& all();
// The type of that display name, or nullptr.
const FileType* byName(const QString& displayName);
} // namespace FileTypes
