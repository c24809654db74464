#pragma once
#include <QString>

#include <functional>

class QWidget;

// The question a window asks before it drops typed work not yet stored (closed by Escape,
// Cancel or the program): `message`, "Your changes will be lost if you don't save them.",
// and Save / Don't Save / Cancel, with Save the default and Escape pressing Cancel.
namespace UnsavedQuestion {

enum class Answer { Save, DontSave, Cancel };

// `message` as the caller's window words it, already through the interface-text lookup.
Answer ask(const QString& message, QWidget* parent);

// Settles a window's typed work before it is dropped: the window comes forward and asks
// `message`; Don't Save runs `markClean`, Save runs `save` and, when that stored the work,
// `markClean`. True when the window may go on (stored or let go); false on Cancel or when the
// save refused what was typed (the window keeps it).
bool settle(QWidget* window, const QString& message, const std::function<bool()>& save,
            const std::function<void()>& markClean);

} // namespace UnsavedQuestion
