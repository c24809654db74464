/*
 * Draws the standard check, either onto a painter handed in for printing or into an image for the
 * screen. loadCheck fills the members from a check or from sample values, drawPicture chooses the
 * target, and draw lays everything out at fixed positions. paintEvent just copies the finished
 * image, so a changed member shows only after drawPicture has run again. The steps in draw share
 * one painter, so each relies on the font and pen left by the step before.
 */
#include "checks/CheckView.h"

#include "checks/PrintedCheck.h"
#include "checks/CheckText.h"
#include "checks/MicrGlyphs.h"
#include "controls/GraphicsExtras.h"
#include "controls/TextFit.h"
#include "model/CompanySettings.h"
#include "model/ValueText.h"
#include "model/Localization.h"
#include "platform/Clock.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>

namespace {
QString L(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

// The family stays the painter's own. A pixel size follows the painter's scale, whereas a point
// size would be converted by the printer's resolution and then scaled again.
void useFont(QPainter& g, int size, bool bold)
{
    QFont f = g.font();
    f.setPixelSize(size); // one unit is one point
    f.setBold(bold);
    g.setFont(f);
}

// Dropping the fraction lets right-aligned text pass its edge by less than one unit: a width of
// 37.9 counts as 37.
int textWidth(const QPainter& g, const QString& text)
{
    return int(QFontMetricsF(g.font(), g.device()).horizontalAdvance(text)); // fraction dropped
}

} // namespace

CheckView::CheckView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

const QPicture& CheckView::micrGlyph(const QString& key) { return MicrGlyphs::glyph(key); }

bool CheckView::loadCheck(const PrintedCheck* check, bool, QPainter* g)
{
    companyName = CheckText::companyName();
    companyAddress = CheckText::companyAddress();
    // Without a check the sample values stand in, but the company lines above are the real ones in
    // both cases.
    if (!check) {
        checkNumber = 1000;
        accountNumber = QStringLiteral("222222222");
        routingNumber = QStringLiteral("333333333");
        date = Clock::instance().now();
        memo = QStringLiteral("sample memo");
        payee = QStringLiteral("John Doe");
        amount = 1234.56;
    } else {
        amount = check->amount;
        date = check->date;
        memo = check->memo;
        checkNumber = check->checkNumber;
        payee = check->payeeName;
        accountNumber = check->accountNumber;
        routingNumber = check->routingNumber;
    }
    drawPicture(g);
    return true;
}

void CheckView::drawPicture(QPainter* g)
{
    // save and restore give the caller its painter back with font and pen unchanged.
    if (g) {
        g->save();
        draw(*g);
        g->restore();
        return;
    }
    picture = GraphicsExtras::makeWindowImage(nullptr, FrameWidth, FrameHeight, 32);
    {
        // The block ends this painter before repaint, so the image is complete when paintEvent
        // copies it.
        QPainter p(&picture);
        draw(p);
    }
    repaint();
}

void CheckView::paintEvent(QPaintEvent*)
{
    if (picture.isNull())
        return;
    QPainter p(this);
    p.drawImage(0, 0, picture);
}

void CheckView::draw(QPainter& g)
{
    const QColor grey(128, 128, 128), light(170, 170, 170);

    // border, 4 points inside the frame
    g.setPen(QPen(light, 2, Qt::SolidLine, Qt::SquareCap));
    // The square caps lengthen each line by half the pen width, which fills the corners where two
    // lines meet.
    g.drawLine(QPointF(4, 4), QPointF(546, 4));
    g.drawLine(QPointF(4, 4), QPointF(4, 236));
    g.drawLine(QPointF(4, 236), QPointF(546, 236));
    g.drawLine(QPointF(546, 4), QPointF(546, 236));
    const QPen black(Qt::black, 1);
    g.setPen(black);

    // check number
    useFont(g, 14, true);
    const QString number = MicrGlyphs::checkNumberText(checkNumber);
    // Right-aligned at 530. This left edge also limits the company block below.
    const int numberLeft = 530 - textWidth(g, number);
    g.drawText(QPointF(numberLeft, 27), number);

    // date: smaller type where a long date format needs it, never cut
    useFont(g, 12, false);
    g.setPen(grey);
    const QString dateLabel = L("DATE");
    const int dateLabelLeft = 400 - textWidth(g, dateLabel);
    g.drawText(QPointF(dateLabelLeft, 56), dateLabel);
    g.setPen(black);
    g.drawLine(QPointF(405, 60), QPointF(530, 60));
    g.drawText(QPointF(410, 56), TextFit::fitOnPainter(g, ValueText::formatDate(date), 12, 4, 530 - 410, false));
    // Fitting runs before drawText and may leave smaller type in the painter, so the size is set
    // back to 12. The same reset follows the other fitted texts.
    useFont(g, 12, false);

    // company block: the name (bold 11) over the address lines (regular 10), each ending a
    // gap before the check number and the date's label
    QStringList lines = companyAddress.isEmpty() ? QStringList() : CheckText::lines(companyAddress);
    // With no company name the address moves up to the first line and nothing is bold.
    const bool named = !companyName.isEmpty();
    if (named)
        lines.prepend(companyName);
    // The 15 is the left margin and the 10 the gap. With the number at 495 and the date label at
    // 368, the room is 343 and the text ends by 358.
    const int companyRoom = std::min(numberLeft, dateLabelLeft) - 10 - 15;
    for (int i = 0; i < lines.size(); ++i) {
        const bool bold = i == 0 && named;
        useFont(g, bold ? 11 : 10, bold);
        g.drawText(QPointF(15, 27 + 14 * i), TextFit::fitOnPainter(g, lines.at(i), bold ? 11 : 10, 3, companyRoom));
    }
    useFont(g, 12, false);

    // payee
    g.setPen(grey);
    const QString pay = L("PAY TO THE"), order = L("ORDER OF");
    g.drawText(QPointF(15, 115), pay);
    g.drawText(QPointF(15, 130), order);
    // The wider of the two translated labels sets where the payee line starts, so neither label
    // runs into it.
    const int labelWidth = std::max(textWidth(g, pay), textWidth(g, order));
    g.setPen(black);
    g.drawLine(QPointF(labelWidth + 20, 130), QPointF(400, 130));
    // A long name ends before the mark at the amount box: smaller type first, then cut with dots.
    const int payeeRoom = 400 - 4 - (labelWidth + 25);
    g.drawText(QPointF(labelWidth + 25, 126), TextFit::fitOnPainter(g, payee, 12, 4, payeeRoom));
    useFont(g, 12, false);
    g.drawLine(QPointF(400, 115), QPointF(400, 130));

    // amount in figures, within its box
    g.drawRect(QRectF(420, 105, 110, 26));
    // The room is 103 units, ending 2 short of the box's right edge at 530. As with the date,
    // false means the figures shrink but are not cut, since a shortened figure would read as
    // another amount.
    g.drawText(QPointF(425, 123), TextFit::fitOnPainter(g, CheckText::amountFigures(amount), 12, 4, 530 - 2 - 425, false));
    useFont(g, 12, false);
    g.drawLine(QPointF(15, 155), QPointF(530, 155));

    // currency word and the amount in words, filled with stars up to a gap before it
    const QString currency =
        Globals::readCompanySetting(QStringLiteral("CurrencyString"), QStringLiteral("string"), 7).toString();
    // Measured first because the room for the words depends on it. A width of 40 puts the currency
    // word at 490 and leaves 445 for the words, which start at 20 and end by 465, a gap of 25.
    const int currencyWidth = textWidth(g, currency);
    g.setPen(light);
    g.drawText(QPointF(530 - currencyWidth, 151), currency);
    g.setPen(black);
    // The words end a gap before the currency word: smaller type, then two lines, when needed.
    const CheckText::WordsLayout words = CheckText::wordsLayout(amount, g, 12, 485 - currencyWidth);
    useFont(g, words.pixelSize, false);
    // The last line stands on baseline 151 and an earlier one above it: with a spacing of 10, two
    // lines fall at 141 and 151, a single line at 151.
    for (int i = 0; i < words.lines.size(); ++i)
        g.drawText(QPointF(20, 151 - (words.lines.size() - 1 - i) * words.lineSpacing), words.lines.at(i));
    useFont(g, 12, false);

    // memo
    g.setPen(grey);
    const QString memoLabel = L("MEMO");
    g.drawText(QPointF(15, 188), memoLabel);
    const int memoWidth = textWidth(g, memoLabel);
    g.setPen(black);
    g.drawLine(QPointF(memoWidth + 20, 192), QPointF(200, 192));
    // The text starts at memoWidth + 25, so a room of 175 - memoWidth ends it at 200, level with
    // the end of the memo line.
    g.drawText(QPointF(memoWidth + 25, 188), TextFit::fitOnPainter(g, memo, 12, 4, 175 - memoWidth));
    useFont(g, 12, false);

    // signature
    g.drawLine(QPointF(230, 192), QPointF(530, 192));
    useFont(g, 10, false);
    g.setPen(grey);
    g.drawText(QPointF(230, 205), L("AUTHORIZED SIGNATURE"));

    // MICR line
    MicrGlyphs::drawLine(g, 15, 215, routingNumber, accountNumber, checkNumber);
}
