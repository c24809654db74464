#pragma once
#include "controls/LocalizedListBox.h"

#include <QLabel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>
#include <functional>

class QPainter;

// A small turning wheel that shows that work is going on; it turns while it is visible.
class ProgressWheel : public QWidget {
    Q_OBJECT
public:
    explicit ProgressWheel(QWidget* parent = nullptr);
    int step() const { return m_step; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};

// A plain canvas whose painting is done by its window through Paint.
class WindowPaintedView : public QWidget {
    Q_OBJECT
public:
    explicit WindowPaintedView(QWidget* parent = nullptr);
    // Paints the canvas; `g` covers the canvas's own area.
    std::function<void(QPainter& g)> Paint;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The look of the search results: group headings on a blue band in grey 14-point text, the
// other rows shaded on every even row.
class SearchResultsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The search results list: its rows alternate from a shaded row 0, and the empty rows below
// the last result go on alternating down to the bottom of the list.
class SearchResultsList : public LocalizedListBox {
    Q_OBJECT
public:
    explicit SearchResultsList(QWidget* parent = nullptr);
    static constexpr int kRowHeight = 24;

signals:
    // Return or Enter on the list: the selected row opens as a double-click opens it.
    void openRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
