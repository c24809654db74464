#pragma once
#include <QFlags>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

class QWidget;

// Places the controls of a window from their designed rectangles and keeps them in place
// when the window is resized. Every control has a rectangle in the window's content
// coordinates (also a control that lies inside another control) at the window's design
// size, and locks to some of the window's edges:
//   - a locked left or top edge keeps its distance from the window's left or top edge,
//   - a locked right or bottom edge keeps its distance from the window's right or bottom edge,
//   - locked to two opposite edges the control stretches,
//   - with neither horizontal (vertical) lock the control keeps its left (top) position.
// A control moved or resized by code after it was placed keeps its new rectangle as its new
// base: before each placing pass the layout notices that a control is not where it put it
// and measures later resizes from where the code put it. rebase() does the same on request.
class AnchorLayout : public QObject {
    Q_OBJECT
public:
    enum Lock { LockNone = 0, LockLeft = 1, LockTop = 2, LockRight = 4, LockBottom = 8 };
    Q_DECLARE_FLAGS(Locks, Lock)

    // `window` is the widget whose content area the rectangles are measured in and whose
    // resizing moves the controls (a window or the central widget of a main window).
    // `designSize` is the size the rectangles were designed for; an empty size takes the
    // window's current size.
    explicit AnchorLayout(QWidget* window, QSize designSize = QSize());
    ~AnchorLayout() override;

    QWidget* window() const { return m_window; }
    QSize designSize() const { return m_designSize; }

    // Places `control` (a descendant of the window) at `designRect` with `locks` and keeps
    // it there from now on. Placing a control again replaces its rectangle and locks.
    void place(QWidget* control, const QRect& designRect, Locks locks);
    // The same with the locks written as letters, any of "LTRB" (for instance "LTR").
    void place(QWidget* control, int left, int top, int width, int height, const QString& locks);
    // Stops managing `control`; it stays where it is.
    void remove(QWidget* control);
    bool manages(const QWidget* control) const;

    Locks locks(const QWidget* control) const;
    // Changes the locks of a managed control, measured from where it is now.
    void setLocks(QWidget* control, Locks locks);
    // The rectangle, in window coordinates, the control gets at the window's current size.
    QRect currentRect(const QWidget* control) const;
    // Moves a managed control to `rect` (window coordinates at the window's current size)
    // and makes that its new base.
    void setRect(QWidget* control, const QRect& rect);

    // Takes the control's present geometry as its base (for the window's present size).
    void rebase(QWidget* control);
    void rebaseAll();
    // Places every control for the window's present size.
    void apply();

    // The layout that manages `control`, found among the layouts of its ancestors; nullptr
    // when none does.
    static AnchorLayout* of(const QWidget* control);
    // Parses lock letters "LTRB" (any order, any case).
    static Locks parseLocks(const QString& letters);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        QPointer<QWidget> control;
        QRect base;       // window coordinates
        QSize baseWindow; // window size at which `base` holds
        Locks locks;
        int depth = 0;    // ancestors between the control and the window, for placing parents first
        // what the layout last gave the control, to notice a move or resize made by code
        QRect lastLocal;
        QPoint lastParentOffset;
        QSize lastWindow;
    };
    void takeOverMovesByCode(Item& item);
    QRect rectFor(const Item& item, const QSize& windowSize) const;
    QPoint windowOffsetOfParent(const QWidget* control) const;
    QRect windowRectOf(const QWidget* control) const;
    void setControlGeometry(Item& item, const QRect& windowRect);
    QSize windowSize() const;
    Item* find(const QWidget* control);
    const Item* find(const QWidget* control) const;

    QPointer<QWidget> m_window;
    QSize m_designSize;
    QVector<Item> m_items;
    bool m_applying = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(AnchorLayout::Locks)
