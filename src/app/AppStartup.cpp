#include "app/App.h"

void QuillmarkApp::Event_Open() {}
