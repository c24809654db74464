/*
 * Asks whether to save, drop or keep unsaved work, and turns the answer into a yes or no for the
 * window: ask maps the pressed button to an Answer, and settle acts on it.
 */
#include "controls/UnsavedQuestion.h"

#include "model/Localization.h"
#include "platform/Prompter.h"

#include <QWidget>

namespace UnsavedQuestion {

Answer ask(const QString& message, QWidget* parent)
{
    using Localization::localText;
    const QString save = localText(QStringLiteral("Save"));
    const QString dontSave = localText(QStringLiteral("Don't Save"));
    const QString answer =
        prompter().askButtons(Prompter::Kind::Confirm, message,
                              localText(QStringLiteral("Your changes will be lost if you don't save them.")),
                              {save, dontSave, localText(QStringLiteral("Cancel"))}, 2, Prompter::Icon::Caution, parent);
    // Buttons are told apart by their localized texts; a reply matching neither counts as Cancel,
    // so the work is kept.
    if (answer == save)
        return Answer::Save;
    if (answer == dontSave)
        return Answer::DontSave;
    return Answer::Cancel;
}

bool settle(QWidget* window, const QString& message, const std::function<bool()>& save,
            const std::function<void()>& markClean)
{
    window->raise();
    window->activateWindow();
    const Answer answer = ask(message, window);
    // save runs only for Answer::Save; when it returns false, markClean is skipped and the work
    // still counts as unsaved.
    if (answer == Answer::Cancel || (answer == Answer::Save && !save()))
        return false;
    markClean();
    return true;
}

} // namespace UnsavedQuestion
