/*
 * Keeps controls at their designed distance from the edges of a window as its size changes. Each
 * managed control has an item holding a base rectangle, the window size at which that base holds,
 * and its locks. A resize reaches eventFilter, which calls apply: it first adopts geometry that
 * other code has changed, then computes each rectangle with rectFor and sets it through
 * setControlGeometry. Rectangles are kept in window coordinates and converted to the parent's only
 * when set, so m_items stays sorted with parents before children.
 */
#include "platform/AnchorLayout.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

// Being a child of the window ties the layout's lifetime to it and lets of() find it among the
// window's direct children.
AnchorLayout::AnchorLayout(QWidget* window, QSize designSize)
    : QObject(window), m_window(window), m_designSize(designSize.isEmpty() && window ? window->size() : designSize)
{
    if (window)
        window->installEventFilter(this);
}

AnchorLayout::~AnchorLayout() = default;

// Characters other than the four letters are skipped, so an empty text gives no locks.
AnchorLayout::Locks AnchorLayout::parseLocks(const QString& letters)
{
    Locks locks;
    for (const QChar c : letters) {
        switch (c.toUpper().unicode()) {
        case 'L': locks |= LockLeft; break;
        case 'T': locks |= LockTop; break;
        case 'R': locks |= LockRight; break;
        case 'B': locks |= LockBottom; break;
        default: break;
        }
    }
    return locks;
}

QSize AnchorLayout::windowSize() const { return m_window ? m_window->size() : m_designSize; }

// The pointer leads into m_items and is valid only until an item is added, sorted or removed.
AnchorLayout::Item* AnchorLayout::find(const QWidget* control)
{
    for (Item& item : m_items)
        if (item.control == control)
            return &item;
    return nullptr;
}

const AnchorLayout::Item* AnchorLayout::find(const QWidget* control) const
{
    for (const Item& item : m_items)
        if (item.control == control)
            return &item;
    return nullptr;
}

// The null test matters: an item whose control was destroyed holds a null pointer and would match
// a null argument.
bool AnchorLayout::manages(const QWidget* control) const { return control && find(control) != nullptr; }

AnchorLayout::Locks AnchorLayout::locks(const QWidget* control) const
{
    const Item* item = find(control);
    return item ? item->locks : Locks();
}

// Works from the base, not from the last result, so a width cut to 0 in a tiny window comes back
// when it grows. Example: base left 300, width 80, in a window 400 wide that is now 500, so dw =
// 100. Right lock alone gives left 400, left and right give width 180, left alone or neither
// changes nothing.
QRect AnchorLayout::rectFor(const Item& item, const QSize& size) const
{
    const int dw = size.width() - item.baseWindow.width();
    const int dh = size.height() - item.baseWindow.height();
    QRect r = item.base;
    const bool l = item.locks & LockLeft, rt = item.locks & LockRight;
    const bool t = item.locks & LockTop, b = item.locks & LockBottom;
    if (l && rt)
        r.setWidth(std::max(0, item.base.width() + dw));
    else if (rt)
        r.moveLeft(item.base.left() + dw);
    if (t && b)
        r.setHeight(std::max(0, item.base.height() + dh));
    else if (b)
        r.moveTop(item.base.top() + dh);
    return r;
}

QPoint AnchorLayout::windowOffsetOfParent(const QWidget* control) const
{
    const QWidget* parent = control->parentWidget();
    if (!parent || parent == m_window)
        return QPoint(0, 0);
    return parent->mapTo(m_window.data(), QPoint(0, 0));
}

QRect AnchorLayout::windowRectOf(const QWidget* control) const
{
    return QRect(windowOffsetOfParent(control) + control->pos(), control->size());
}

void AnchorLayout::setControlGeometry(Item& item, const QRect& windowRect)
{
    if (!item.control)
        return;
    const bool wasApplying = m_applying;
    m_applying = true;
    // Taken afresh at each placing, since the parent may just have been moved by the same pass.
    item.lastParentOffset = windowOffsetOfParent(item.control);
    item.lastLocal = windowRect.translated(-item.lastParentOffset);
    item.lastWindow = windowSize();
    item.control->setGeometry(item.lastLocal);
    // Without reading it back, a control held at its minimum size would look moved by code in the
    // next pass.
    item.lastLocal = item.control->geometry(); // as the control took it (minimum sizes)
    m_applying = wasApplying;
}

void AnchorLayout::takeOverMovesByCode(Item& item)
{
    if (!item.control || item.control->geometry() == item.lastLocal)
        return;
    // Uses the offset and window size of the last placing, because both may have changed since.
    // Example: code moves a right-locked control to left 50 in a window 400 wide; at 500 it
    // belongs at 150.
    item.base = item.control->geometry().translated(item.lastParentOffset);
    item.baseWindow = item.lastWindow;
    item.lastLocal = item.control->geometry();
}

void AnchorLayout::place(QWidget* control, const QRect& designRect, Locks locks)
{
    if (!control || !m_window || !m_window->isAncestorOf(control))
        return;
    Item* item = find(control);
    if (!item) {
        Item fresh;
        fresh.control = control;
        // A direct child of the window gets depth 0, a control inside one panel gets 1.
        for (const QWidget* w = control->parentWidget(); w && w != m_window; w = w->parentWidget())
            ++fresh.depth;
        m_items.append(fresh);
        // parents before their children, so a child is placed against its parent's new place
        std::stable_sort(m_items.begin(), m_items.end(),
                         [](const Item& a, const Item& b) { return a.depth < b.depth; });
        // Appending and sorting move the items, so the new one has to be looked up again.
        item = find(control);
    }
    item->base = designRect;
    item->baseWindow = m_designSize;
    item->locks = locks;
    setControlGeometry(*item, rectFor(*item, windowSize()));
}

void AnchorLayout::place(QWidget* control, int left, int top, int width, int height, const QString& locks)
{
    place(control, QRect(left, top, width, height), parseLocks(locks));
}

void AnchorLayout::remove(QWidget* control)
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].control == control) {
            m_items.remove(i);
            return;
        }
    }
}

void AnchorLayout::setLocks(QWidget* control, Locks locks)
{
    if (Item* item = find(control)) {
        // The order matters: moves by code are adopted, the present rectangle is computed under
        // the old locks, and only then do the new locks go in. Otherwise the control would jump at
        // the next pass.
        takeOverMovesByCode(*item);
        item->base = rectFor(*item, windowSize());
        item->baseWindow = windowSize();
        item->locks = locks;
    }
}

QRect AnchorLayout::currentRect(const QWidget* control) const
{
    const Item* item = find(control);
    if (!item)
        return QRect();
    // Adopts a move by code on a copy only, so asking for the rectangle changes nothing in the
    // layout.
    Item probe = *item;
    if (probe.control && probe.control->geometry() != probe.lastLocal) {
        probe.base = probe.control->geometry().translated(probe.lastParentOffset);
        probe.baseWindow = probe.lastWindow;
    }
    return rectFor(probe, windowSize());
}

void AnchorLayout::setRect(QWidget* control, const QRect& rect)
{
    if (Item* item = find(control)) {
        item->base = rect;
        item->baseWindow = windowSize();
        setControlGeometry(*item, rect);
    }
}

void AnchorLayout::rebase(QWidget* control)
{
    if (Item* item = find(control)) {
        item->base = windowRectOf(control);
        item->baseWindow = windowSize();
        // Also refreshes what the layout last gave the control, so the next pass doesn't take this
        // geometry for another move.
        item->lastLocal = control->geometry();
        item->lastParentOffset = windowOffsetOfParent(control);
        item->lastWindow = item->baseWindow;
    }
}

void AnchorLayout::rebaseAll()
{
    for (Item& item : m_items)
        if (item.control)
            rebase(item.control);
}

void AnchorLayout::apply()
{
    const QSize size = windowSize();
    m_items.removeIf([](const Item& item) { return item.control.isNull(); });
    // Done for all items before the first is placed, since placing one control may cause others to
    // shift.
    for (Item& item : m_items)
        takeOverMovesByCode(item);
    for (Item& item : m_items)
        setControlGeometry(item, rectFor(item, size));
}

AnchorLayout* AnchorLayout::of(const QWidget* control)
{
    // Climbs from the parent upwards, so the nearest ancestor with a layout that manages the
    // control wins.
    for (const QWidget* w = control ? control->parentWidget() : nullptr; w; w = w->parentWidget()) {
        const auto layouts = w->findChildren<AnchorLayout*>(Qt::FindDirectChildrenOnly);
        for (AnchorLayout* layout : layouts)
            if (layout->manages(control))
                return layout;
    }
    return nullptr;
}

bool AnchorLayout::eventFilter(QObject* watched, QEvent* event)
{
    // m_applying keeps a resize caused by the placing itself from starting another pass. Returning
    // false lets the window handle the event as usual.
    if (watched == m_window && event->type() == QEvent::Resize && !m_applying)
        apply();
    return false;
}
