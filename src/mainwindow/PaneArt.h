#pragma once
#include <QPixmap>
#include <QString>

// The named pictures of the main window's panes, lists and picture buttons, drawn in code
// once on first use and kept for the life of the process: the account-type icons
// "a20BankAccount" ... "a20Equity" (20 x 20), the tax marker "bicontaxes32" (32 x 32), the
// selection strip "GraySelected20" (1 x 20) and the button faces "PICTBIGplus",
// "PICTBIGplus_Pressed", "PICTBIGplusdisabled" and the same for "minus" and "Action"
// (32 x 24). An unknown name gives a null pixmap.
namespace PaneArt {
QPixmap picture(const QString& name);
// The icon name of an account type 0..9, or "bicontaxes32" for -1; empty for anything else.
QString accountIconName(qint64 entry);
}
