#include "app/App.h"

#include "platform/Db.h"

#include <QPrinter>

QuillmarkApp::QuillmarkApp(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Quillmark"));
    setOrganizationName(QStringLiteral("Quillmark"));
    setApplicationVersion(QStringLiteral("4.1.1"));
    Q_INIT_RESOURCE(quillmark);
    Db::setConnectionHolder(&OrdersDB);
    Db::setErrorSink([this](int code, const QString& message) { DisplayDatabaseError(false, code, message); });
}

QuillmarkApp::~QuillmarkApp()
{
    Db::setErrorSink({});
    Db::setConnectionHolder(nullptr);
}

QuillmarkApp* QuillmarkApp::instance() { return static_cast<QuillmarkApp*>(QCoreApplication::instance()); }

QuillmarkApp& App() { return *QuillmarkApp::instance(); }
