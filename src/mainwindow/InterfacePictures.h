#pragma once
#include <QImage>
#include <QPixmap>
#include <QString>

// The named pictures of the interface, drawn in code once on first use and kept for the life
// of the process. One table serves the sidebar, the toolbar menus, the overview, the panes'
// lists and the picture buttons:
//   - account types: "IMGBankAccount", "IMGCash", "IMGCreditCard", "IMGReceivable" (income),
//     "IMGPayable" (expense), "IMGAccountsReceivable", "IMGAccountsPayable", "IMGAsset",
//     "IMGLiability", "IMGEquity" (20 x 20) and the list forms "a20BankAccount" ...
//     "a20Equity" (the same pictures under the lists' names);
//   - the tax-account marker "bicontaxes32" (32 x 32, scaled down where drawn);
//   - the sidebar's and menus' "IMGSearch", "IMGReload", "IMGPeople", "icon_32x32",
//     "IMGCharts", "Brackenwell32" / "Brackenwell64", "ICNPrefs20" / "ICNPrefs40";
//   - the selection strip "GraySelected20" (1 x 20);
//   - the button faces "PICTBIGplus", "PICTBIGplus_Pressed", "PICTBIGplusdisabled" and the
//     same for "minus" and "Action" (32 x 24);
//   - the program icon "icon_128x128" (128 x 128) and "icon_128x128@2x" (256 x 256), and the
//     link arrow "I8Arrow" (16 x 16);
//   - the import windows' status marks "success" and "problem" (16 x 16).
// Every 20-pixel picture of the first and third group has a double-size form whose name ends
// in "2x". An unknown name gives a null picture.
namespace InterfacePictures {
// Safe from any thread.
QImage picture(const QString& name);
// The same picture for drawing on widgets; user-interface thread only.
QPixmap pixmap(const QString& name);
// The sidebar's account-type picture for an icon kind (0..9 the account types, -1 a tax
// account, which has no double-size form); null for any other kind.
QImage accountTypePicture(qint64 kind, bool doubleSize);
// The lists' icon name of an account type 0..9 ("a20BankAccount" ...), or "bicontaxes32"
// for -1; empty for anything else.
QString accountIconName(qint64 entry);
} // namespace InterfacePictures
