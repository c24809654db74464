#pragma once
#include <QPageLayout>
#include <QString>

class QPrinter;

// The page setup of a check layout, kept in CheckPrintFormats.PageSetupString as a text of
// our own: "QMPageSetup/1;size=612x792;orientation=portrait;margins=18,18,18,18" (paper size
// in points as the paper stands in portrait, margins left, top, right, bottom in points).
// All measures of a layout are points (1/72 inch).
namespace CheckPageSetup {

// The page setup a layout without a stored one uses: the system's default printer page.
QPageLayout defaultLayout();
// The stored text of a page setup.
QString toText(const QPageLayout& layout);
// Reads a stored text; an empty, unreadable or foreign text gives no value.
bool fromText(const QString& text, QPageLayout& layout);
// The stored text read, or the default page setup when it does not read.
QPageLayout layoutOrDefault(const QString& text);

// The paper's width and height in points, as it stands (orientation applied).
QSizeF paperSize(const QPageLayout& layout);

} // namespace CheckPageSetup
