#pragma once
#include <QDateTime>
#include <QImage>
#include <QPicture>
#include <QString>
#include <QWidget>

class PrintedCheck;
class QPainter;

// The standard check (check print format 0): company block, check number, date, payee,
// amount in figures and in words, currency word, memo, signature line and MICR line, in a
// frame of 550 x 240 points. On screen (the check layout window's preview) it draws once per
// load into its own picture and shows that; when printing it draws straight onto the page.
class CheckView : public QWidget {
    Q_OBJECT
public:
    explicit CheckView(QWidget* parent = nullptr);

    static constexpr int FrameWidth = 550;
    static constexpr int FrameHeight = 240;

    qint64 checkNumber = 0;
    QString companyAddress;
    QDateTime date;
    double amount = 0;
    QString payee;
    QString memo;
    QString routingNumber;
    QString accountNumber;
    QString companyName;
    QImage picture; // null until the first drawing without a painter

    // Loads the company lines and the check (the sample check when `check` is null, dated
    // by the clock), then draws onto `g`, or into picture when `g` is null. `flag` is not
    // read. Returns true.
    bool loadCheck(const PrintedCheck* check, bool flag, QPainter* g);
    // Draws the check onto `g` (its unit one point, origin the frame's corner), or into a new
    // picture and repaints.
    void drawPicture(QPainter* g);
    // The MICR glyph of a key ("0".."9", "-1" transit, "-2" on-us; anything else the 0).
    static const QPicture& micrGlyph(const QString& key);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void draw(QPainter& g);
};
