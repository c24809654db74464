#pragma once
#include <QString>
#include <functional>

class MainWindow;

namespace TestEnv {
// Shows a new main window on `account` (one already open is closed first, so nothing it
// held over counts) and returns what `read` gives once it gives a text: a figure the window
// shows after its workers have filled it. Empty when `read` gave none within `timeoutMs`.
QString textOnNewMainWindow(qint64 account, const std::function<QString(MainWindow*)>& read, int timeoutMs = 10000);
} // namespace TestEnv
