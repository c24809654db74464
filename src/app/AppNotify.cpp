#include "app/App.h"

bool QuillmarkApp::notify(QObject* receiver, QEvent* event) { return QApplication::notify(receiver, event); }
