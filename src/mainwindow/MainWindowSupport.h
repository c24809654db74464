#pragma once
#include <QString>
#include <QVariant>

class QWidget;

// Small helpers shared by the main window's source files (the frame, its panes and its
// commands).
namespace MainWindowSupport {

// A text as the user's language shows it.
QString localized(const char* text);

// Whether a sidebar or search row tag reads as the given text (case ignored).
bool isTag(const QVariant& tag, const char* text);

// The kinds of the special sidebar rows, as their row tags read.
bool isSpecialKind(const QVariant& tag);

// Text sizes of the layout are design points of 1/72 inch on the designed window, where one
// point is one pixel; they are given as pixel sizes so the texts fit the designed controls.
void setFontSize(QWidget* w, int points, bool bold = false);

} // namespace MainWindowSupport
