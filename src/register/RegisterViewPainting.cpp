#include "register/RegisterView.h"

#include "controls/TextFit.h"
#include "model/CurrencyRates.h"
#include "model/Formatters.h"
#include "model/Localization.h"
#include "model/ValueRanges.h"
#include "model/ValueText.h"
#include "prefs/Preferences.h"

#include <algorithm>
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

using namespace RegisterColumns;

namespace {

// Paints the register's cells: the marked rows, the column separators, the current-date line,
// the row colours, the grey placeholders of the untouched blank row and the balance colours.
class RegisterDelegate : public QStyledItemDelegate {
public:
    explicit RegisterDelegate(RegisterView* view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const RegisterModel* m = m_view->model();
        const int row = index.row();
        const int column = index.column();
        const RegisterRow& r = m->rowCells(row);
        const qint64 id = r.id();
        const bool marked = id == m_view->editedTransactionID || row == m_view->listIndex();
        const QRect rect = option.rect;
        painter->save();
        painter->fillRect(rect, marked ? QColor(225, 225, 225) : QColor(255, 255, 255));

        QColor pen(0, 0, 0);
        bool italic = false;
        if (id == -1) {
            const bool untouched = r.text[Number].isEmpty()
                                   && r.text[Payee] == RegisterView::payeePlaceholder()
                                   && r.text[Account] == RegisterView::accountPlaceholder()
                                   && r.text[Amount5].isEmpty() && r.text[Amount7].isEmpty();
            if (untouched) {
                pen = QColor(150, 150, 150);
                italic = true;
            }
        } else if (column == Balance) {
            const double value = ValueText::readNumber(r.text[Balance]);
            pen = Preferences::colorFor(value < 0 ? QStringLiteral("negativebalance") : QStringLiteral("positivebalance"));
        } else if (m_view->isRowBeforeStart(row)) {
            pen = QColor(150, 150, 150); // before the start date: listed, not counted
        } else {
            const QVariant c = r.tag[Reconciled];
            pen = c.canConvert<QColor>() ? c.value<QColor>() : QColor(0, 0, 0);
            if (!pen.isValid())
                pen = QColor(0, 0, 0);
        }

        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        opt.backgroundBrush = Qt::NoBrush;
        opt.palette.setColor(QPalette::Text, pen);
        opt.palette.setColor(QPalette::HighlightedText, pen);
        opt.font.setItalic(italic);
        opt.font.setBold(column == Balance && r.balanceBold);
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);

        if (column != Count - 1) {
            painter->setPen(QColor(220, 220, 240));
            painter->drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
        }
        if (row == m_view->currentDateLineRow) {
            const QColor line = marked ? QColor(240, 0, 0) : Preferences::colorFor(QStringLiteral("currentdateline"));
            if (marked || line != QColor(255, 255, 255))
                painter->fillRect(QRect(rect.left(), rect.bottom() - 2, rect.width(), 3), line);
        }
        painter->restore();
    }

private:
    RegisterView* m_view;
};

} // namespace

bool RegisterView::isRowBeforeStart(int row) const
{
    if (!accountStartDay.isValid() || row < 0 || row >= listCount())
        return false;
    const RegisterRow& r = m_model->rowCells(row);
    if (r.id() == -1)
        return false;
    const QDate day = r.tag[Number].toDateTime().date();
    return day.isValid() && day < accountStartDay;
}

void RegisterView::installRowPainter()
{
    setItemDelegate(new RegisterDelegate(this));
}

// ---- column widths and fonts ----------------------------------------------------------------------------

void RegisterView::setColumnWidths(const QString& widths)
{
    m_columnWidths = widths;
    applyWidths();
}

int RegisterView::neededWidth(int column) const
{
    // The amount columns hold up to 999,999,999.99 and the balance its negative, the date
    // column the widest date; each in the list's font with the cell's margins, and at least
    // as wide as its heading.
    QString widest;
    switch (column) {
    case Amount5:
    case Amount7: widest = Formatters::formatMoney(ValueText::formatAmount(ValueRanges::kLargestAmount), false, false, QString()); break;
    case Balance:
        widest = Formatters::formatMoney(ValueText::formatAmount(-ValueRanges::kLargestAmount), false, false, QString());
        if (m_longestBalance.size() > widest.size())
            widest = m_longestBalance;
        break;
    case Date: break;
    default: return 0;
    }
    const int cell = column == Date ? TextFit::widestDateWidth(font()) : QFontMetrics(font()).horizontalAdvance(widest);
    const QFontMetrics head(horizontalHeader()->font());
    const QString heading = model() ? model()->headerData(column, Qt::Horizontal).toString() : QString();
    return std::max(cell, head.horizontalAdvance(heading)) + 12;
}

void RegisterView::showBalances(const std::vector<std::pair<int, double>>& balances, int boldRow,
                                const QString& longest)
{
    if (!balances.empty())
        noteLongestBalance(longest);
    m_model->setBalances(balances, boldRow);
}

void RegisterView::noteLongestBalance(const QString& longest)
{
    // The longest text is the widest: digits and separators take the same room in the list's font.
    if (longest.size() > m_longestBalance.size()) {
        m_longestBalance = longest;
        if (!isColumnHidden(Balance) && neededWidth(Balance) > horizontalHeader()->sectionSize(Balance))
            applyWidths();
    }
}

void RegisterView::applyWidths()
{
    // The amount columns keep their widest values whole; when they leave the Payee and Account
    // columns too little room for their headings, the register takes smaller type, down to
    // three pixels less than its own.
    if (!m_hasDesignFont) {
        m_designFont = font();
        m_hasDesignFont = true;
    }
    // The Payee and Account columns stay readable: as wide as their headings, and at least
    // about fourteen characters of the list's type.
    const QFontMetrics head(horizontalHeader()->font());
    const int least = std::max({head.horizontalAdvance(Localization::localText(QStringLiteral("Payee"))) + 24,
                                head.horizontalAdvance(Localization::localText(QStringLiteral("Account"))) + 24,
                                QFontMetrics(m_designFont).averageCharWidth() * 14});
    QFont f = m_designFont;
    for (int step = 0;; ++step) {
        m_fittingFont = true;
        if (font() != f)
            setFont(f);
        m_fittingFont = false;
        const int fixed = applyFixedWidths();
        int stretching = 0;
        for (int c = 0; c < Count; ++c)
            if (!isColumnHidden(c) && horizontalHeader()->sectionResizeMode(c) == QHeaderView::Stretch)
                ++stretching;
        const int room = width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width() - fixed;
        if (width() <= 100 || stretching == 0 || room >= stretching * least) {
            setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            break;
        }
        if (step >= 2) {
            // Still too narrow: the Payee and Account columns keep the width of their headings
            // and the register scrolls sideways rather than cut them.
            for (int c = 0; c < Count; ++c) {
                if (!isColumnHidden(c) && horizontalHeader()->sectionResizeMode(c) == QHeaderView::Stretch) {
                    horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
                    horizontalHeader()->resizeSection(c, std::max(least, room / stretching));
                }
            }
            setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            break;
        }
        if (f.pixelSize() > 0)
            f.setPixelSize(f.pixelSize() - 1);
        else
            f.setPointSizeF(f.pointSizeF() - 0.75);
    }
}

int RegisterView::applyFixedWidths()
{
    const QStringList fields = m_columnWidths.split(QLatin1Char(','));
    QHeaderView* h = horizontalHeader();
    int fixed = 0;
    for (int c = 0; c < Count; ++c) {
        const QString f = fields.value(c).trimmed();
        if (f == QLatin1String("*")) {
            setColumnHidden(c, false);
            h->setSectionResizeMode(c, QHeaderView::Stretch);
            continue;
        }
        int w = std::max(f.toInt(), f.toInt() > 0 ? neededWidth(c) : 0);
        // Without currencies an account's currency column would stay empty: its room goes to
        // the Payee and Account columns.
        if (c == Currency && m_forAccount && !CurrencyRates::currenciesEnabled())
            w = 0;
        h->setSectionResizeMode(c, QHeaderView::Fixed);
        if (w <= 0) {
            setColumnHidden(c, true);
        } else {
            setColumnHidden(c, false);
            h->resizeSection(c, w);
        }
        if (!isColumnHidden(c))
            fixed += h->sectionSize(c);
    }
    return fixed;
}

void RegisterView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange && !m_fittingFont) {
        m_designFont = font(); // a font given from outside is the one to fit from
        m_hasDesignFont = true;
    }
}

void RegisterView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    QPainter p(viewport());
    // The column separators run on below the last row, down to the bottom of the list.
    const int count = listCount();
    const int top = count > 0 ? rowViewportPosition(count - 1) + rowHeight(count - 1) : 0;
    if (top < viewport()->height()) {
        p.setPen(QColor(220, 220, 240));
        for (int c = 0; c < Count - 1; ++c) {
            if (isColumnHidden(c) || columnWidth(c) <= 0)
                continue;
            const int x = columnViewportPosition(c) + columnWidth(c) - 1;
            p.drawLine(x, std::max(top, 0), x, viewport()->height());
        }
    }
    // The focus shows whether or not a row is chosen: the row the keys work on is framed in
    // the highlight colour, and a register without rows frames its whole list.
    if (!hasFocus())
        return;
    const QColor ring = palette().color(QPalette::Active, QPalette::Highlight);
    const int row = keyRow();
    QRect framed = viewport()->rect();
    if (row >= 0)
        framed = QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
    const int width = 2;
    p.fillRect(QRect(framed.left(), framed.top(), framed.width(), width), ring);
    p.fillRect(QRect(framed.left(), framed.bottom() - width + 1, framed.width(), width), ring);
    p.fillRect(QRect(framed.left(), framed.top(), width, framed.height()), ring);
    p.fillRect(QRect(framed.right() - width + 1, framed.top(), width, framed.height()), ring);
}

void RegisterView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    if (event->oldSize().width() != event->size().width())
        applyWidths();
    if (isEditing)
        openCellEditor(editedTransactionID, currentEditRow, currentEditColumn, true);
}
