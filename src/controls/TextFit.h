#pragma once
#include <QFont>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QApplication;
class QPainter;
class QComboBox;
class QLabel;
class QLineEdit;
class QTreeView;
class QWidget;

// Keeps the texts of labels, buttons, check boxes, radio buttons and group titles whole when
// the font is wider than the rectangle a window gives them. A control whose text does not fit
//   1. grows into the free room beside it (leftwards for a right-aligned label or a control
//      locked to the right edge only, rightwards otherwise), never over a sibling nor past its
//      parent's edge;
//   2. then takes a smaller type, down to two points less than its own;
//   3. and a label that still does not fit shows its text elided at the end, with the whole
//      text as its tooltip.
// Message boxes are left alone: they wrap their texts and grow (then scroll) to show them whole.
// install() makes the application fit every window as it is shown and every control whose
// text changes afterwards.
namespace TextFit {

// Fits the texts of every control inside `window`.
void fitWindow(QWidget* window);
// Fits the text of one control; true when it changed anything.
bool fit(QWidget* control);
// The whole text of a label that fit() elided, else its text.
QString wholeText(const QWidget* control);

// Keeps the items of a pop-up menu whole: it grows into the free room beside it as for its
// widest item, and while its chosen text is still cut, that text is its tooltip. Call again
// after refilling it.
void fitComboBox(QComboBox* combo);

// Keeps the headings of a list's columns whole: a column of fixed width grows to its heading,
// and where the stretching columns are left less than their headings (and about ten
// characters), they keep that width and the list scrolls sideways. Call once the list has its
// columns and its place.
void fitColumns(QTreeView* list);

// How wide the widest date of the program's date format is in `font` (every month, on a
// two-digit day).
int widestDateWidth(const QFont& font);
// Keeps every date of the program's date format whole in a date field: the field grows to its
// widest date (the calendar button `companion` beside it moves right first, into free room),
// and takes a smaller type where there is no room to grow. Call once the window is placed.
void fitDateField(QLineEdit* field, QWidget* companion = nullptr);
// The same for the two fields of a date range, "from" and "to" with the word `between` them
// (if any): they grow together and keep the word between them, the second field moving right
// into free room.
void fitDateRange(QLineEdit* from, QLabel* between, QLineEdit* to);

// The width a list's column needs for each of `texts` to show whole in it, in the list's type.
int columnWidthFor(const QTreeView* list, int column, const QStringList& texts);
// Widens a column of fixed width to columnWidthFor(texts). Where the list's columns already
// fill it and none stretches, the widest other column gives up the room. Call once the list
// has its columns and its place.
void fitColumnTo(QTreeView* list, int column, const QStringList& texts);
// fitColumnTo for every date of the program's date format.
void fitDateColumn(QTreeView* list, int column);

// One column of a list whose columns share its width. A fixed column wants `preferred` pixels
// and does with `least` (what it must show whole: its widest text, its heading); a stretching
// column shares what the fixed ones leave, wanting `preferred` (room to read its texts) and
// doing with `least` (its heading). A hidden column has 0 for both.
struct ColumnRoom {
    int least = 0;
    int preferred = 0;
    bool stretches = false;
};
// How columns share `room` pixels. While the stretching columns keep their preferred widths,
// the fixed ones have theirs, or give up what they have above their least (each in proportion
// to it); past that the stretching columns give up room, each in proportion to what it wants
// beyond its least, down to their least. `widths` holds each column's width (what the
// stretching ones have beyond their preferred widths is shared evenly, the rightmost taking the
// odd pixels, so the sum is `room` whenever all fit); `readable` is false once the stretching
// columns have less than they want, `fits` false when even every least is wider than `room`
// (each column then has its least and the list must scroll sideways).
struct ColumnShare {
    QVector<int> widths;
    bool readable = true;
    bool fits = true;
};
ColumnShare shareColumns(const QVector<ColumnRoom>& columns, int room);

// shareColumns in `font`, or where the stretching columns would have less than they want, in
// smaller type, half a point at a time down to three points less: `columnsIn` measures the
// columns in a type. The share is the one in the type chosen (at the smallest, maybe still
// not readable).
struct ColumnsInType {
    QFont font;
    ColumnShare share;
};
ColumnsInType shareColumnsInType(const QFont& font, int room, const std::function<QVector<ColumnRoom>(const QFont&)>& columnsIn);

// The type in which every one of `texts` (drawn in `font`, bold when `bold`) is at most `room`
// wide: `font` itself, or a smaller one down to three points less. Rows of one list painted in
// it keep one type size.
QFont fontForTexts(const QFont& font, const QStringList& texts, int room, bool bold = false);

// ---- printed text ----
// Reports and checks print a line of text into a room it must not leave (up to the amount beside
// it, the next field, the sheet's edge). They fit it the same way: the text keeps its type size
// when it fits; else it takes smaller type, one size at a time, down to `shrink` sizes less (never
// below 6); and at that smallest size a text still too wide is cut at its end with "...", when
// `elide` (a text that must never be cut keeps the smallest size whole).
struct PrintedFit {
    int size = 0;  // the type size to print in
    QString text;  // the text to print: whole, or cut with "..." (empty when not even the dots fit)
};
// `widthAt(text, size)` is the text's width at a type size; `roomAt(size)` the room at that size
// (a label whose amount shrinks with it has more room at a smaller size).
using PrintedWidth = std::function<double(const QString& text, int size)>;
PrintedFit fitPrinted(const QString& text, int size, int shrink, const std::function<double(int)>& roomAt,
                      const PrintedWidth& widthAt, bool elide = true);
// `text` cut at its end and followed by "..." so that it is narrower than `room`; the text itself
// when it is narrower already, nothing when not even the dots are.
QString elidePrinted(const QString& text, double room, const std::function<double(const QString&)>& width);
// fitPrinted on a painter whose unit is the type's pixel: its font takes the size found (the
// painter's own face and weight) and the text to draw is returned.
QString fitOnPainter(QPainter& g, const QString& text, int pixelSize, int shrink, double room, bool elide = true);

void install(QApplication* app);

} // namespace TextFit
