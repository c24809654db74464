#pragma once
#include "charts/ChartSeries.h"

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QPainter;
class QTimer;
class ChartLoadJob;
class ChartsWindow;

// The chart canvas of the charts window: the chart choice and display mode, its own copy of
// the last loaded series (the ChartData it derives from), the 41-colour palette, the hover
// zones of the last paint. Loads run on a ChartLoadJob; a 500 ms timer hands their series
// over. Every paint draws the whole chart (drawChart).
class ChartView : public QWidget, public ChartSeries::ChartData {
    Q_OBJECT
public:
    explicit ChartView(QWidget* parent = nullptr);
    ~ChartView() override;

    QStringList hoverZones;               // "x-2,x+2,y-2,y+2,key" per plotted point of the last drawing
    QVector<QRect> legendBoxes;           // the legend's boxes of the last drawing, right of the plot
    QString hoveredKey;                  // key of the point the hover box shows
    QPointer<ChartsWindow> chartsWindow;
    QVector<QColor> colors;       // 41 colours: 0-11 fixed, 12-40 random per canvas
    bool hasLoaded = false;
    QString loadError;               // the database's message when the last load failed

    // Asks for a chart; the same choice and mode without force only repaints.
    void loadChart(qint64 mode, const QVariant& choice, bool force);
    void stopLoading();
    // Repaints, or starts a new load when `reload` (stopping a running one first).
    void redraw(bool reload, qint64 x, qint64 y);
    // Draws the whole chart into `g` (a context `width` x `height`), with the mouse at
    // (mouseX, mouseY) in its coordinates.
    void drawChart(QPainter& g, int width, int height, qint64 mouseX, qint64 mouseY);
    // Prints the chart on one page; refused with a beep while no chart has arrived.
    void printChart();
    bool isLoading() const;

    // The value axis of a drawing into `g` of `width` x `height`: the value labels from the
    // bottom up (text, where it is drawn, its gridline) and the x of the axis, which stands
    // right of the widest label. The gridlines stand at round values, 1, 2, 2.5 or 5 times a
    // power of ten apart, from the round value at or below the lowest amount to the one at or
    // above the highest, at most six intervals; zero, when the range holds it, is one of them.
    struct ValueAxis {
        struct Label {
            QString text;
            QRect rect;     // the label's box in the context (left end, ascent to descent)
            int baseline = 0;
            int gridY = 0;
        };
        QVector<Label> labels;
        int left = 80;      // x of the axis line
        int baseline = 0;   // y of the bottom gridline
        int spacing = 0;    // pixels between the bottom and the top gridline, divided by five
        double lowest = 0;  // the value of the bottom gridline
        double highest = 1; // ... and of the top one
        double step = 1;    // the value between two gridlines
        // The y of a value: the bottom gridline for `lowest`, five spacings above for `highest`.
        int yOf(double value) const;
    };
    ValueAxis valueAxis(const QPainter& g, int width, int height) const;

    ChartLoadJob* loadJob() const;
    QTimer* pollTimer() const { return m_timer; }
    // The hand-off of the polling timer (also callable directly).
    void takeResults();

    static int PollInterval; // ms

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void onMouseMoved(qint64 x, qint64 y);
    void startLoad();

    QPointer<ChartLoadJob> m_thread;
    QTimer* m_timer = nullptr;
    quint64 m_generation = 0;
    QPoint m_mouse{-10, -10};
};
