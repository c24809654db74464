#pragma once

class QApplication;

// Alt with a letter (or any key that types a character) is a mnemonic, never typing: Qt
// answers a mnemonic the window has (a menu of its menu bar, a button's underlined letter)
// before the key reaches a control, and when there is none it hands the key to the focused
// control with its character, so a text field took "f" from Alt+F in a window without a
// File menu. Such a key is dropped instead, in every window; the open pop-up menus keep
// it, since they choose their items by Alt+letter too. Ctrl+Alt is left alone: on some
// systems it types the characters of the keyboard's third level (AltGr).
namespace AltLetterKeys {

// Installs the key handling on the application (once).
void install(QApplication* app);

} // namespace AltLetterKeys
