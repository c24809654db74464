#pragma once
#include <QKeyEvent>
#include <QString>

// The key of a key press as the program's key handlers receive it: the character typed, or
// for keys that type nothing a control character: Return 13, Enter 3, Tab 9, Backspace 8,
// Esc 27, Delete 127, arrows left 28, right 29, up 30, down 31, Home 1, End 4, Page Up 11,
// Page Down 12. Other keys that type nothing give the empty text.
inline QString localizedKeyText(const QKeyEvent* event)
{
    auto ch = [](int code) { return QString(QChar(code)); };
    switch (event->key()) {
    case Qt::Key_Return: return ch(13);
    case Qt::Key_Enter: return ch(3);
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return ch(9);
    case Qt::Key_Backspace: return ch(8);
    case Qt::Key_Escape: return ch(27);
    case Qt::Key_Delete: return ch(127);
    case Qt::Key_Left: return ch(28);
    case Qt::Key_Right: return ch(29);
    case Qt::Key_Up: return ch(30);
    case Qt::Key_Down: return ch(31);
    case Qt::Key_Home: return ch(1);
    case Qt::Key_End: return ch(4);
    case Qt::Key_PageUp: return ch(11);
    case Qt::Key_PageDown: return ch(12);
    default: return event->text();
    }
}
