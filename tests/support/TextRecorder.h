/*
 * Stands in for a screen so that a test can read back where texts were painted. A QPainter opened
 * on the device gets the device's own engine, which turns each text item into an entry of the
 * device's list and ignores pixmaps, polygons and paths. The engine writes through a pointer to
 * its device, and entries pile up over several paintings until the list is cleared.
 */
#pragma once
#include <QFontMetricsF>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTextItem>

// A paint device that keeps every text drawn on it with its box, to tell texts that touch.
class TextRecorder : public QPaintDevice {
public:
    struct Drawn {
        QString text;
        QRectF box;
    };
    QList<Drawn> texts;

    explicit TextRecorder(QSize size) : m_size(size), m_engine(this) {}
    QPaintEngine* paintEngine() const override { return const_cast<Engine*>(&m_engine); }

    // The texts drawn in the band of rows between y0 and y1.
    QList<Drawn> inBand(double y0, double y1) const
    {
        // A text belongs to the band by the middle of its box, and y1 is left out: with bands 0 to
        // 20 and 20 to 40, a box from 12 to 28 counts in the second.
        QList<Drawn> out;
        for (const Drawn& d : texts)
            if (d.box.center().y() >= y0 && d.box.center().y() < y1)
                out << d;
        return out;
    }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 1000;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(TextRecorder* owner) : QPaintEngine(AllFeatures), m_owner(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath&) override {}
        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            const QFontMetricsF m(item.font());
            // The point given is on the baseline, so the box starts one ascent higher: baseline 30
            // and ascent 12 give a top of 18.
            const QPointF at = painter()->transform().map(p);
            m_owner->texts.append({item.text(), QRectF(at.x(), at.y() - m.ascent(), m.horizontalAdvance(item.text()),
                                                      m.height())});
        }
        Type type() const override { return User; }

    private:
        TextRecorder* m_owner;
    };
    QSize m_size;
    Engine m_engine;
};

