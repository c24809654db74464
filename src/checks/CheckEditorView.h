#pragma once
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class PrintedCheck;
class QLabel;
class QPainter;
class QScrollBar;

// The canvas of a check layout for preprinted check stock (check print formats 1 to 4).
// In editing mode (drawMode 0, on the check layout window) it shows the whole page with its
// unprintable margins in grey and each field as its label where it will print; fields are
// dragged with the mouse, removed after the window's Remove command, and the page scrolls
// with the window's scroll bars and the wheel in steps of 10 points. By keys, the canvas is a
// Tab stop whose fields Tab chooses one by one in reading order; arrows move the chosen field
// and Delete removes it. In printing mode it prints each field's value of one check onto the
// paper at the field's place, held inside the printable area of the paper it prints on.
// Units are points: one point per pixel on screen, scaled to the printer's resolution.
class CheckEditorView : public QWidget {
    Q_OBJECT
    // The chosen field's frame on the page (points) while the canvas holds the focus, empty
    // otherwise: the part of the canvas that Tab has reached.
    Q_PROPERTY(QRect focusPart READ focusPart)
public:
    explicit CheckEditorView(QWidget* parent = nullptr);

    // check values
    double amount = 0;
    QString companyAddress;
    qint64 checkNumber = 0;
    QDateTime date;
    QString memo;
    QString payee;
    QString payeeAddress;
    QString companyName;
    QImage picture; // the page picture of editing mode

    qint64 drawMode = 0;                 // 0 editing (labels shown), otherwise printing (values shown)
    qint64 formatNumber = 0;  // ActualType of the layout's CheckPrintFormats row
    QStringList itemTexts;   // the item texts, in list order
    QHash<QString, QString> labelTexts;  // label -> text drawn for items of that label

    // The field chosen by a click or by the keys (-1: none); it is drawn marked, arrow keys
    // move it and Delete removes it.
    qint64 selectedItem = -1;
    qint64 draggedItem = -1;
    double draggedKeptWidth = 0; // room kept for the dragged field's widest value
    qint64 dragOffsetX = 0;
    qint64 dragOffsetY = 0;
    qint64 pictureHeight = 0;
    qint64 pictureWidth = 0;
    // The printable area of the page the check prints on, drawn inside the unprintable bands;
    // fields are kept within it.
    QRectF printableFrame;
    QPointer<QScrollBar> verticalBar;
    QPointer<QScrollBar> horizontalBar;
    qint64 scrollY = 0;
    qint64 scrollX = 0;
    bool removeOnNextClick = false;
    QPointer<QLabel> removeHint;

    // Loads the company address and, when given, the check's values; unless noDraw, draws
    // (drawPicture with `g`). Returns true.
    bool loadCheck(const PrintedCheck* check, bool flag, QPainter* g, bool noDraw);
    // Draws the layout: onto `g` (origin the paper's corner, unit one point), or into a new
    // page picture. Without `pageSetup` the format's stored page setup is used. The stored
    // layout is parsed at the first drawing only. False when the format's row could not be
    // read (a failed read is reported) or is missing: nothing is drawn then.
    bool drawPicture(QPainter* g, const QPageLayout* pageSetup);
    // Appends a field of the label at 50, 50; with redraw, holds it inside the printable frame
    // (a page with wider margins), draws the page again and chooses the field.
    void addVariable(const QString& name, bool redraw);
    // Prints the layout with the check's values on one page through the print dialog, which
    // offers the format's own page setup; the check prints on the paper confirmed there, from the
    // paper's corner, every field held inside its printable area. Says so and prints nothing when
    // the format's row cannot be read or the layout has no fields. True when a page printed.
    bool printCheck(QWidget* dialogParent = nullptr);
    // Parses a layout text into the items and their drawn texts (labels in editing mode,
    // the check's values in printing mode).
    void loadItems(const QString& layoutText, QPainter* g);
    // Stores the items as the format's LayoutText in one write group. A failure, or no row
    // for the format, is reported and gives false.
    bool saveLayout();
    void updateScrollBars();
    void scrollTo(qint64 y, qint64 x);

    // The item under a page position (-1: none).
    int itemAt(double px, double py) const;
    // Removes the item at `index` and draws the page again.
    void removeItem(int index);
    // Chooses the field at `index` (-1: none), scrolled into view.
    void selectItem(int index);
    // Moves the chosen field by (dx, dy) points, kept inside the printable frame as a drag is.
    void moveSelectedItem(qint64 dx, qint64 dy);
    // Where the field at `index` is drawn on the page (around its text), for its mark.
    QRectF itemFrame(int index) const;
    // Holds every field inside the printable frame of the page drawn last, as the arrow keys
    // and a drag hold the field they move (with room for its widest value), and draws the page
    // again when one moved. Gives the labels of the fields it moved, in reading order.
    QStringList holdItemsOnPage();
    // The fields' indices in reading order, by their places on the page: rows from the top (fields
    // whose heights overlap by half the lower one's share a row), each row left to right.
    QList<int> readingOrder() const;
    QRect focusPart() const;
    // Forgets the items, so that the next drawing parses the stored layout again.
    void resetLayout();

    // The text a label shows in printing mode (matched without regard to letter case); a
    // label outside the nine shows itself.
    QString valueForLabel(const QString& label) const;
    // The width the editor keeps free right of a field of the label: its caption's, and for the
    // amount, the date and the amount in words that of their widest value, which print whole.
    static double keptWidth(const QString& label);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Arrows move the chosen field (with Shift ten times as far; with none chosen they choose
    // the first in reading order), Delete and Backspace remove it (the field after it in reading
    // order is chosen); other keys go to the window.
    void keyPressEvent(QKeyEvent* event) override;
    // Entered by Tab, the first field in reading order is chosen (by Shift+Tab the last).
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Tab and Shift+Tab go through the fields one by one, then on to the next control.
    bool focusNextPrevChild(bool next) override;

private:
    struct FormatRow {
        bool found = false;
        QString pageSetup;
        QString layout;
    };
    // The format's row; false when the read failed (reported).
    bool readFormatRow(FormatRow& row) const;
    void drawLayout(QPainter& g);
    // Puts the field at `index` at (x, y), held inside the printable frame with its whole text
    // (`widest` the room kept right of it), and draws the page again.
    void placeItem(int index, qint64 x, qint64 y, double widest);
    // Where placeItem puts the field.
    QPoint heldPlace(int index, qint64 x, qint64 y, double widest) const;
    // Scrolls the page so that `frame` (page points) shows, as far as the scroll bars go.
    void scrollIntoView(const QRectF& frame);
    bool m_parsed = false;
    double m_wheelRemainder = 0;
};
