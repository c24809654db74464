#pragma once
#include <QList>

class QWidget;

// A company file open for viewing only (read-only file or folder) was announced once at its
// opening; a window over it then takes no input that would change it, rather than refusing
// each key with a message of its own.
namespace ViewingOnly {

// When the open company file is for viewing only: the controls inside `area` that would change
// it take no input. Text fields become read-only (their text can still be selected and
// copied); buttons, pop-ups, check boxes and radio buttons are disabled; lists stay for
// looking. The controls in `keep` (and those inside them) are left as they are. Nothing happens
// for a writable file. Call again after the window enables controls of its own.
void lockEditing(QWidget* area, const QList<QWidget*>& keep = {});

} // namespace ViewingOnly
