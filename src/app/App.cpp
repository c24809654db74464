#include "app/App.h"

#include <QPrinter>

QuillmarkApp::QuillmarkApp(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Quillmark"));
    setOrganizationName(QStringLiteral("Quillmark"));
    setApplicationVersion(QStringLiteral("4.1.1"));
    Q_INIT_RESOURCE(quillmark);
}

QuillmarkApp::~QuillmarkApp() = default;

QuillmarkApp* QuillmarkApp::instance() { return static_cast<QuillmarkApp*>(QCoreApplication::instance()); }

QuillmarkApp& App() { return *QuillmarkApp::instance(); }
