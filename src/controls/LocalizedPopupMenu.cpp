#include "controls/LocalizedPopupMenu.h"

#include "app/App.h"
#include "controls/LocalizedText.h"

#include <QEvent>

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
    if (!localizing)
        raiseChange();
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
