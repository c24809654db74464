/*
 * Finds the visible import progress window whenever the held write calls back, and waits for a
 * caption in it.
 */
#include "ImportHold.h"

#include "import/ImportFileWindows.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

// The search runs at the time of the hold, since the window need not exist yet when this object is
// made. The callback is captured by value to outlive the constructor's argument.
ImportHold::ImportHold(const QString& table, const QString& when, std::function<void(ImportProgressDialog*)> whileHeld)
    : WriteHold(QStringLiteral("INSERT ON main.") + table, when, [whileHeld] {
          ImportProgressDialog* shown = nullptr;
          for (QWidget* top : QApplication::topLevelWidgets())
              if (auto* p = qobject_cast<ImportProgressDialog*>(top); p && p->isVisible())
                  shown = p;
          whileHeld(shown);
      })
{
}

// The wait's result is dropped on purpose: the caller compares the returned text, so a failure
// shows what the caption really said.
QString ImportHold::countShown(ImportProgressDialog* progress, const QString& expected)
{
    (void)QTest::qWaitFor([progress, &expected] { return progress->captionLabel->text() == expected; }, 10000);
    return progress->captionLabel->text();
}
