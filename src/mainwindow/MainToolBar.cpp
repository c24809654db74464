#include "mainwindow/MainToolBar.h"

#include <QAction>
#include <QMouseEvent>
#include <QPainter>

MainToolBar::MainToolBar(QWidget* parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("Toolbar21"));
    ToolItem1 = new QAction(this);
    ToolItem1->setObjectName(QStringLiteral("ToolItem1"));
    ToolItem1->setEnabled(false);
    ToolItem1->setText(QString());
    ToolItem1->setToolTip(QString());
    addAction(ToolItem1);
}

ToolbarStripView::ToolbarStripView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CanvToolbarBackground"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void ToolbarStripView::HasSelectedItem()
{
    IsPushed = false;
    update();
}

void ToolbarStripView::Paint(QPainter& g)
{
    const int w = g.device() ? g.device()->width() : width();
    const int h = g.device() ? g.device()->height() : height();
    g.setPen(QColor(100, 100, 100));
    g.drawLine(0, h - 1, w, h - 1);
}

bool ToolbarStripView::Event_MouseDown(qint64 x, qint64 y)
{
    if (PopupLeft <= x && x <= PopupRight && PopupTop <= y && y <= PopupBottom) {
        IsPushed = true;
        update();
        emit WantsPopup();
        return true;
    }
    return false;
}

void ToolbarStripView::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    Paint(g);
}

void ToolbarStripView::mousePressEvent(QMouseEvent* e)
{
    if (Event_MouseDown(qint64(e->position().x()), qint64(e->position().y())))
        e->accept();
    else
        e->ignore();
}

void ToolbarStripView::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!m_opened) {
        m_opened = true;
        emit Open();
    }
}
