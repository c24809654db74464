#pragma once
#include <QImage>
#include <QString>

// The named pictures of the sidebar, the toolbar menus and the overview ("IMGBankAccount",
// "IMGSearch", "icon_32x32", "bicontaxes32", ...), each with its double-size form whose name
// ends in "2x". They are drawn once on first use and kept for the life of the process.
namespace SidebarPictures {
// The picture of that name; a null image for an unknown name.
QImage picture(const QString& name);
// The account-type picture for an icon kind (0..9 the account types, -1 a tax account);
// null for any other kind.
QImage accountTypePicture(qint64 kind, bool doubleSize);
} // namespace SidebarPictures
