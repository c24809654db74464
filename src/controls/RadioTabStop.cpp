#include "controls/RadioTabStop.h"

#include <QAbstractButton>
#include <QButtonGroup>

namespace RadioTabStop {

namespace {

void placeStop(QButtonGroup* group)
{
    const QList<QAbstractButton*> buttons = group->buttons();
    if (buttons.isEmpty())
        return;
    QAbstractButton* stop = group->checkedButton() ? group->checkedButton() : buttons.first();
    for (QAbstractButton* b : buttons) {
        const Qt::FocusPolicy policy = b == stop ? Qt::FocusPolicy(b->focusPolicy() | Qt::TabFocus)
                                                 : Qt::FocusPolicy(b->focusPolicy() & ~Qt::TabFocus);
        b->setFocusPolicy(policy);
    }
}

} // namespace

void follow(QButtonGroup* group)
{
    static const char* const kFollowed = "radioTabStopFollowed";
    if (!group)
        return;
    if (!group->property(kFollowed).toBool()) {
        group->setProperty(kFollowed, true);
        QObject::connect(group, &QButtonGroup::buttonToggled, group, [group](QAbstractButton*, bool checked) {
            if (checked)
                placeStop(group);
        });
    }
    placeStop(group);
}

} // namespace RadioTabStop
