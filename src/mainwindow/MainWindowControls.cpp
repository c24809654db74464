/*
 * Draws small pieces of the main window: a turning progress wheel, a canvas that hands its
 * painting to a callback, and the banded rows of the search results. The wheel's timer runs
 * between its show and hide events, and each tick moves the step that the next paint reads. In the
 * results, the delegate shades the rows that exist, and the list carries the same even-row shading
 * on below them, so the colour and the parity test must match in both.
 */
#include "mainwindow/MainWindowControls.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTreeWidget>
#include <QtMath>

ProgressWheel::ProgressWheel(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 80 ms make one turn in 960 ms. Hiding keeps the step, so the wheel
        // resumes where it stopped.
        m_step = (m_step + 1) % 12;
        update();
    });
}

void ProgressWheel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void ProgressWheel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void ProgressWheel::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    const qreal outer = side / 2.0 - 1;
    const qreal inner = outer * 0.45;
    g.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < 12; ++i) {
        // Steps since this spoke was the newest; adding 12 keeps the remainder from going
        // negative. With step 2, spoke 5 has age 9 and alpha 255 - 162 = 93; the oldest, age 11,
        // still shows at 57.
        const int age = (m_step - i + 12) % 12;
        QColor c(90, 90, 90);
        c.setAlpha(255 - age * 18);
        g.setPen(QPen(c, qMax<qreal>(1.5, side / 10.0), Qt::SolidLine, Qt::RoundCap));
        // Spokes stand 30 degrees apart, and since y grows downwards, a rising index runs
        // clockwise.
        const qreal a = i * M_PI / 6.0;
        g.drawLine(QPointF(qCos(a) * inner, qSin(a) * inner), QPointF(qCos(a) * outer, qSin(a) * outer));
    }
}

WindowPaintedView::WindowPaintedView(QWidget* parent) : QWidget(parent) {}

void WindowPaintedView::paintEvent(QPaintEvent*)
{
    // Calling an empty std::function throws, so an unset callback leaves the canvas unpainted.
    if (!Paint)
        return;
    QPainter g(this);
    Paint(g);
}

void SearchResultsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const auto* tree = qobject_cast<const QTreeWidget*>(opt.widget);
    QString rowTag;
    if (tree) {
        if (const QTreeWidgetItem* item = tree->topLevelItem(index.row()))
            rowTag = item->data(0, Qt::UserRole).toString();
    }
    const bool header = rowTag.compare(QLatin1String("TypeHeader"), Qt::CaseInsensitive) == 0;
    if (header) {
        painter->fillRect(opt.rect, QColor(236, 242, 254));
        painter->setPen(QColor(200, 200, 200));
        painter->drawLine(opt.rect.left(), opt.rect.bottom(), opt.rect.right(), opt.rect.bottom());
        painter->setPen(Qt::white);
        painter->drawLine(opt.rect.left(), opt.rect.top(), opt.rect.right(), opt.rect.top());
        QFont f = opt.font;
        f.setPixelSize(14);
        opt.font = f;
        opt.palette.setColor(QPalette::Text, QColor(100, 100, 100));
        opt.backgroundBrush = Qt::NoBrush;
    } else if (index.row() % 2 == 0) {
        painter->fillRect(opt.rect, QColor(242, 242, 242));
    }
    // Runs last so that the text lies over the band or shading filled above.
    QStyledItemDelegate::paint(painter, opt, index);
}

SearchResultsList::SearchResultsList(QWidget* parent) : LocalizedListBox(parent) {}

void SearchResultsList::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        emit openRequested();
        event->accept();
        return;
    }
    LocalizedListBox::keyPressEvent(event);
}

void SearchResultsList::paintEvent(QPaintEvent* event)
{
    LocalizedListBox::paintEvent(event);
    const int rows = listCount();
    int top = 0;
    if (rows > 0) {
        const QRect last = visualRect(model()->index(rows - 1, 0));
        top = last.bottom() + 1;
    }
    const int height = viewport()->height();
    if (top >= height)
        return;
    QPainter g(viewport());
    // Numbering goes on from the row count: after three 24-pixel rows starting at 0, row 3 at y 72
    // stays plain and row 4 at y 96 is shaded.
    for (int row = rows, y = top; y < height; ++row, y += kRowHeight)
        if (row % 2 == 0)
            g.fillRect(0, y, viewport()->width(), kRowHeight, QColor(242, 242, 242));
}
