/*
 * Opens the people windows on request and holds the hooks through which the lists get refilled.
 * Registration plugs the person editor into Globals, while the merge and quick-add functions are
 * called directly.
 */
#include "people/PeopleWindows.h"

#include "model/Globals.h"
#include "model/Localization.h"
#include "people/MergePeopleWindow.h"
#include "people/PersonWindow.h"
#include "people/QuickAddPersonWindow.h"
#include "platform/Prompter.h"
#include "platform/WindowStacking.h"

namespace PeopleWindows {

ListHooks& listHooks()
{
    // Created on the first call and shared by every caller, so hooks set through the returned
    // reference stay set.
    static ListHooks hooks;
    return hooks;
}

void registerPeopleWindows()
{
    Globals::openers().openPerson = [](qint64 personID, bool fromCompanySettings) {
        auto* w = new PersonWindow;
        w->isFromCompanySetup = fromCompanySettings;
        // An ID of -1 asks for a new, blank person.
        if (personID == -1) {
            w->loadBlankPerson();
        } else {
            w->personID = personID;
            w->loadPerson();
        }
        // From the setup assistant (a modal window) the person window comes on top of it.
        WindowStacking::showInFront(w);
    };
}

QWidget* mergeSelectedPeople(const QVector<qint64>& selectedIDs, QWidget* parent)
{
    QVector<qint64> people;
    for (qint64 id : selectedIDs) {
        if (id > 0)
            people.append(id);
    }
    // Counted after the filter: a selection of 0 and 12 leaves one person and gets the message.
    if (people.size() < 2) {
        prompter().showMessageBox(Localization::localText(QStringLiteral("Please select two or more people to merge.")),
                          QString(), parent);
        return nullptr;
    }
    auto* w = new MergePeopleWindow(parent);
    // Must be set first, since loadPeopleToMerge reads it.
    w->peopleToMerge = people;
    w->loadPeopleToMerge();
    w->show();
    return w;
}

qint64 quickAddPersonNamed(const QString& typedName, QWidget* parent, int personType)
{
    return QuickAddPersonWindow::addNamed(typedName, parent, personType);
}

} // namespace PeopleWindows
