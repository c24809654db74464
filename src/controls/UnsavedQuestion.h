#pragma once
#include <QString>

class QWidget;

// The question a window asks before it drops typed work not yet stored (closed by Escape,
// Cancel or the program): `message`, "Your changes will be lost if you don't save them.",
// and Save / Don't Save / Cancel, with Save the default and Escape pressing Cancel.
namespace UnsavedQuestion {

enum class Answer { Save, DontSave, Cancel };

// `message` as the caller's window words it, already through the interface-text lookup.
Answer ask(const QString& message, QWidget* parent);

} // namespace UnsavedQuestion
