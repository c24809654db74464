#include "register/RegisterView.h"

#include "controls/TextFit.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "prefs/Preferences.h"

#include <algorithm>
#include <cmath>
#include <QApplication>
#include <QCache>
#include <QPixmap>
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
        const bool marked = id == m_view->editedTransactionID || row == m_view->listIndex()
                            || (id > 0 && id == m_view->markedSavedTransaction());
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
        const bool bold = column == Balance && r.balanceBold;
        if (!drawKeptCell(painter, opt, pen, italic, bold, marked ? QColor(225, 225, 225) : QColor(255, 255, 255)))
            drawCell(painter, opt, pen, italic, bold);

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
    static void drawCell(QPainter* painter, QStyleOptionViewItem& opt, const QColor& pen, bool italic, bool bold)
    {
        opt.palette.setColor(QPalette::Text, pen);
        opt.palette.setColor(QPalette::HighlightedText, pen);
        opt.font.setItalic(italic);
        opt.font.setBold(bold);
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
    }

    // A cell as the style draws it, kept as an image: the register repaints after every save
    // and every key typed in the entry row, and laying out each cell's text again (shaping it,
    // measuring it for the ellipsis) was most of the cost of a paint, while the typist's next
    // keys waited. The image is drawn by the style itself on the cell's own background, so it
    // shows exactly what the style would; it is used only where the painter maps it onto whole
    // pixels (a device pixel ratio of 1, 2, ...).
    struct CellLook {
        QString text;
        QSize size;
        int ratio = 1;
        int alignment = 0;
        int elide = 0;
        int features = 0;
        int state = 0;
        int check = 0;
        int direction = 0;
        QRgb pen = 0;
        QRgb background = 0;
        bool italic = false;
        bool bold = false;
        bool operator==(const CellLook& o) const
        {
            return size == o.size && ratio == o.ratio && alignment == o.alignment && elide == o.elide
                   && features == o.features && state == o.state && check == o.check && direction == o.direction
                   && pen == o.pen && background == o.background && italic == o.italic && bold == o.bold
                   && text == o.text;
        }
        friend size_t qHash(const CellLook& k, size_t seed = 0)
        {
            return qHashMulti(seed, k.text, k.size.width(), k.size.height(), k.ratio, k.alignment, k.features,
                              k.state, k.check, k.pen, k.background, k.italic, k.bold);
        }
    };

    bool drawKeptCell(QPainter* painter, const QStyleOptionViewItem& opt, const QColor& pen, bool italic, bool bold,
                      const QColor& background) const
    {
        if ((opt.features & QStyleOptionViewItem::HasDecoration) || opt.rect.isEmpty())
            return false; // a picture: the style draws it directly
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QTransform& t = painter->transform();
        if (ratio != std::floor(ratio) || t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx())
            || t.dy() != std::floor(t.dy()))
            return false;
        // The cell's font is the register's, made italic or bold: a new font empties the store.
        if (opt.font != m_imagesFont) {
            m_images.clear();
            m_imagesFont = opt.font;
        }
        CellLook look;
        look.text = opt.text;
        look.size = opt.rect.size();
        look.ratio = int(ratio);
        look.alignment = int(opt.displayAlignment);
        look.elide = int(opt.textElideMode);
        look.features = int(opt.features);
        look.state = int(opt.state);
        look.check = int(opt.checkState);
        look.direction = int(opt.direction);
        look.pen = pen.rgba();
        look.background = background.rgba();
        look.italic = italic;
        look.bold = bold;
        if (const QPixmap* image = m_images.object(look)) {
            painter->drawPixmap(opt.rect.topLeft(), *image);
            return true;
        }
        auto* image = new QPixmap(opt.rect.size() * look.ratio);
        image->setDevicePixelRatio(ratio);
        image->fill(background);
        {
            QPainter p(image);
            p.setFont(painter->font());
            p.setRenderHints(painter->renderHints());
            QStyleOptionViewItem at = opt;
            at.rect = QRect(QPoint(0, 0), opt.rect.size());
            drawCell(&p, at, pen, italic, bold);
        }
        painter->drawPixmap(opt.rect.topLeft(), *image);
        const int kb = std::max(1, int(qint64(image->width()) * image->height() * 4 / 1024));
        m_images.insert(look, image, kb);
        return true;
    }

    RegisterView* m_view;
    mutable QCache<CellLook, QPixmap> m_images{8 * 1024}; // cost in KB
    mutable QFont m_imagesFont;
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
    // Its heading, and in the date column the widest date, in the amount columns the widest
    // figure they hold, in the balance column the widest balance (bold, as the last one is);
    // each with the cell's margins.
    const QFontMetricsF head(horizontalHeader()->font());
    const QString heading = model() ? model()->headerData(column, Qt::Horizontal).toString() : QString();
    int cell = 0;
    if (column == Date) {
        cell = TextFit::widestDateWidth(font());
    } else if (column == Amount5 || column == Amount7 || column == Balance) {
        QFont f = font();
        f.setBold(column == Balance);
        const QFontMetricsF figures(f);
        for (const QString& text : m_figureTexts[size_t(column)])
            cell = std::max(cell, int(std::ceil(figures.horizontalAdvance(text))));
    }
    return std::max(cell, int(std::ceil(head.horizontalAdvance(heading)))) + 12;
}

void RegisterView::showBalances(const std::vector<std::pair<int, double>>& balances, int boldRow)
{
    m_model->setBalances(balances, boldRow);
}

void RegisterView::fitFigures(const QString& longestBalance)
{
    // Known now: the widest balance of the pass just summed, and the amounts of the rows.
    std::array<QStringList, Count> texts = m_figureTexts;
    texts[Balance] = longestBalance.isEmpty() ? QStringList() : QStringList{longestBalance};
    texts[Amount5] = m_model->amountTexts(Amount5);
    texts[Amount7] = m_model->amountTexts(Amount7);
    if (texts == m_figureTexts)
        return;
    m_figureTexts = texts;
    applyWidths();
    if (isEditing)
        openCellEditor(editedTransactionID, currentEditRow, currentEditColumn, true);
}

void RegisterView::applyWidths()
{
    // Every figure, date and heading shows whole. The designed widths are what the fixed
    // columns get while the Payee and Account columns keep about fourteen characters; with
    // less room the fixed columns give up what they have beyond their widest figures, then
    // the register takes smaller type (down to two steps), then Payee and Account give up
    // room down to their headings, and the type gets smaller still (down to four steps) while
    // even that is too wide. Only where nothing of it fits does the register scroll sideways.
    if (!m_hasDesignFont) {
        m_designFont = font();
        m_hasDesignFont = true;
    }
    const FittedWidths before = fittedWidthsNow();
    if (before == m_fittedWidths)
        return;
    const QStringList fields = m_columnWidths.split(QLatin1Char(','));
    QHeaderView* h = horizontalHeader();
    QFont f = m_designFont;
    for (int step = 0;; ++step) {
        m_fittingFont = true;
        if (font() != f)
            setFont(f);
        m_fittingFont = false;
        const QFontMetrics head(h->font());
        const int readable = QFontMetrics(m_designFont).averageCharWidth() * 14;
        QVector<TextFit::ColumnRoom> columns(Count);
        for (int c = 0; c < Count; ++c) {
            const QString field = fields.value(c).trimmed();
            TextFit::ColumnRoom& column = columns[c];
            if (field == QLatin1String("*")) {
                const QString heading = m_model->headerData(c, Qt::Horizontal).toString();
                column.stretches = true;
                column.least = head.horizontalAdvance(heading) + 12;
                column.preferred = std::max(head.horizontalAdvance(heading) + 24, readable);
                continue;
            }
            int designed = field.toInt();
            // Without currencies an account's currency column would stay empty: its room goes
            // to the Payee and Account columns.
            if (c == Currency && m_forAccount && !CurrencyRates::currenciesEnabled())
                designed = 0;
            if (designed <= 0)
                continue; // hidden
            const int needed = neededWidth(c);
            const bool givesRoom = c == Date || c == Amount5 || c == Amount7 || c == Balance;
            column.preferred = std::max(designed, needed);
            column.least = givesRoom ? needed : column.preferred;
        }
        const int room = width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width();
        const TextFit::ColumnShare share = TextFit::shareColumns(columns, room);
        // Smaller type by two steps keeps Payee and Account readable; by four (three points)
        // keeps the figures whole without scrolling sideways.
        if (width() > 100 && ((!share.readable && step < 2) || (!share.fits && step < 4))) {
            if (f.pixelSize() > 0)
                f.setPixelSize(f.pixelSize() - 1);
            else
                f.setPointSizeF(f.pointSizeF() - 0.75);
            continue;
        }
        for (int c = 0; c < Count; ++c) {
            const TextFit::ColumnRoom& column = columns[c];
            const bool hidden = !column.stretches && column.preferred <= 0;
            setColumnHidden(c, hidden);
            if (hidden)
                continue;
            if (column.stretches && share.fits) {
                h->setSectionResizeMode(c, QHeaderView::Stretch);
                continue;
            }
            h->setSectionResizeMode(c, QHeaderView::Fixed);
            h->resizeSection(c, share.widths[c]);
        }
        setHorizontalScrollBarPolicy(share.fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
        break;
    }
    m_fittedWidths = fittedWidthsNow();
}

RegisterView::FittedWidths RegisterView::fittedWidthsNow() const
{
    FittedWidths now;
    const QHeaderView* h = horizontalHeader();
    now.inputs << m_columnWidths << QString::number(width()) << QString::number(frameWidth())
               << QString::number(verticalScrollBar()->sizeHint().width())
               << QString::number(m_forAccount && CurrencyRates::currenciesEnabled())
               << QString::number(TextFit::widestDateWidth(m_designFont)) << h->font().toString();
    for (int c = 0; c < Count; ++c)
        now.inputs << (m_model ? m_model->headerData(c, Qt::Horizontal).toString() : QString());
    now.figures = m_figureTexts;
    now.designFont = m_designFont;
    now.font = font();
    for (int c = 0; c < Count; ++c)
        now.sections << (isColumnHidden(c)                                        ? -1
                         : h->sectionResizeMode(c) == QHeaderView::Stretch ? -2
                                                                           : h->sectionSize(c));
    return now;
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
