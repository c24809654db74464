#include "app/App.h"
#include "app/AppDocuments.h"
#include "platform/ProcessTimeZone.h"
#include "platform/ShortSlices.h"

#include <QTimer>

int main(int argc, char** argv)
{
    // Before any thread starts (Qt's own included), so that every one takes it.
    ShortSlices::useForThisThread();
    ProcessTimeZone::lookUpOnce();
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QuillmarkApp app(argc, argv);

    // A second start hands its documents to the program already running and ends.
    const QStringList documents = AppDocuments::documentsFromArguments(QCoreApplication::arguments());
    if (AppDocuments::sendToRunningInstance(documents, 1000))
        return 0;
    AppDocuments::startListening();

    QTimer::singleShot(0, &app, [&app, documents] {
        app.onOpen();
        if (!app.quitRequested)
            AppDocuments::openDocumentsLater(documents);
    });
    const int rc = app.exec();
    AppDocuments::stopListening();
    return app.quitRequested ? 0 : rc;
}
