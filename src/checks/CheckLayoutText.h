#pragma once
#include <QString>
#include <QStringList>

// The stored form of a check layout (CheckPrintFormats.LayoutText) and of its items.
// An item text is "label-x,y,width" ("Amount Text-33,128,76.1543"): x and y whole points from
// the page's corner (y the baseline of the first line), width the label's width at text size
// 12, used to find the item under the mouse. The layout text encloses item i in two tags
// "<i>": "<0>Payee-52,99,32.90039<0><1>Date-454,58,26.78906<1>".
namespace CheckLayoutText {

// The items of a layout text in order: item i is read while the tag "<i>" occurs (up to its
// second occurrence, or to the end); a gap in the numbering ends the list.
QStringList parse(const QString& layoutText);
// The layout text of the items, numbered 0, 1, 2 ... in list order; empty for no items.
QString build(const QStringList& items);

// The parts of an item: the label (up to the first "-"), and x, y and width, the first three
// comma-separated fields of the text between the first and the second "-" (0 when missing or
// not a number).
struct Item {
    QString label;
    double x = 0;
    double y = 0;
    double width = 0;
    QString widthText; // the width as it stands in the item text
};
Item read(const QString& itemText);
// A new item text: the label, whole x and y, and the width text.
QString make(const QString& label, qint64 x, qint64 y, const QString& widthText);
// The width as stored: at most seven significant digits, no trailing zeros, "." as point.
QString widthText(double width);

} // namespace CheckLayoutText
