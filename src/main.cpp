#include "app/App.h"

#include <QTimer>

int main(int argc, char** argv)
{
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QuillmarkApp app(argc, argv);
    QTimer::singleShot(0, &app, [&app] { app.Event_Open(); });
    return app.exec();
}
