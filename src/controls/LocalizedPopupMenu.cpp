/*
 * Turns a combo box's index changes into two callbacks: Change for each step and Chosen for a
 * settled choice. Keys and the wheel pass through walk, which marks the steps made on the closed
 * pop-up; onChange reads that mark and holds Chosen back until chooseWalkedRow ends the walk. The
 * first polish translates the rows with both callbacks held off.
 */
#include "controls/LocalizedPopupMenu.h"

#include "app/App.h"
#include "controls/LocalizedText.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>
#include <QWheelEvent>

LocalizedPopupMenu::LocalizedPopupMenu(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int) { onChange(); });
}

bool LocalizedPopupMenu::event(QEvent* e)
{
    const bool result = QComboBox::event(e);
    if (e->type() == QEvent::Polish && !m_opened)
        onOpen();
    return result;
}

void LocalizedPopupMenu::onOpen()
{
    if (m_opened)
        return;
    m_opened = true;
    App().addToMethodTrail(QStringLiteral("0001188"));
    {
        // the flag is cleared however the translation ends, so later changes are raised
        struct Clear {
            bool& flag;
            ~Clear() { flag = false; }
        } clear{localizing};
        localizing = true;
        const int selected = currentIndex();
        for (int i = 0; i < count(); ++i)
            setItemText(i, LocalizedText::lookup(itemText(i)));
        setCurrentIndex(selected);
    }
    raiseOpen();
}

void LocalizedPopupMenu::onChange()
{
    App().addToMethodTrail(QStringLiteral("0001187"));
    if (localizing)
        return;
    raiseChange();
    if (m_stepping)
        return; // a step of a walk: chosen when the walk ends
    // A row picked from the list or set by code settles the choice itself, so an open walk is
    // dropped and will not raise Chosen a second time.
    m_walking = false;
    if (Chosen)
        Chosen();
}

template <class Handle>
void LocalizedPopupMenu::walk(Handle handle)
{
    const bool listShown = view() && view()->isVisible();
    const int before = currentIndex();
    m_stepping = !listShown;
    handle();
    m_stepping = false;
    // Only the first step that moves the selection notes its start: from row 2 through 3 to 4 the
    // start stays 2, and walking back to 2 chooses nothing.
    if (!listShown && !m_walking && currentIndex() != before) {
        m_walking = true;
        m_walkedFrom = before;
    }
}

void LocalizedPopupMenu::keyPressEvent(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && isWalking())
        chooseWalkedRow();
    walk([this, e] { QComboBox::keyPressEvent(e); });
}

void LocalizedPopupMenu::wheelEvent(QWheelEvent* e)
{
    walk([this, e] { QComboBox::wheelEvent(e); });
}

void LocalizedPopupMenu::focusOutEvent(QFocusEvent* e)
{
    QComboBox::focusOutEvent(e);
    // Its own list opening, or another application coming forward for a while, is no leaving.
    if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason)
        chooseWalkedRow();
}

void LocalizedPopupMenu::chooseWalkedRow()
{
    if (!m_walking)
        return;
    // Cleared before the callback, so a Chosen handler that moves the focus away does not raise it
    // again.
    m_walking = false;
    if (currentIndex() != m_walkedFrom && Chosen)
        Chosen();
}

void LocalizedPopupMenu::raiseOpen()
{
    if (Open)
        Open();
}

void LocalizedPopupMenu::raiseChange()
{
    if (Change)
        Change();
}
