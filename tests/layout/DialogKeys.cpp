#include "DialogKeys.h"

#include "Fixtures.h"
#include "ModalAnswerer.h"
#include "TestCompany.h"
#include "TestSupport.h"

#include "accounts/SelectAccountDialog.h"
#include "app/App.h"
#include "app/PasswordHash.h"
#include "mainwindow/MainWindow.h"
#include "model/Globals.h"
#include "platform/Db.h"
#include "prefs/Preferences.h"
#include "recurring/RecurringReminderWindow.h"
#include "recurring/RecurringScan.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace {
// Runs `open`, which waits in a modal window, while `keysPerWindow` are pressed in each modal
// window that comes up (ModalAnswerer). A window the keys leave open is noted in `seen` as
// "left open" and its Cancel pressed, so the test goes on. Returns what came up, in order.
QStringList keysInModal(const std::function<void()>& open, const QList<QList<QKeyCombination>>& keysPerWindow)
{
    ModalAnswerer answerer(keysPerWindow);
    bool leftOpen = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.setInterval(5000);
    QObject::connect(&watchdog, &QTimer::timeout, [&leftOpen] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            leftOpen = true;
            if (auto* cancel = modal->findChild<QAbstractButton*>(QStringLiteral("cancelButton")))
                cancel->click();
        }
    });
    watchdog.start();
    open();
    QStringList seen = answerer.seen;
    if (leftOpen)
        seen << QStringLiteral("left open");
    return seen;
}
} // namespace

namespace DialogKeys {
// The reminder as a scan shows it, over two occurrences of 5.00 from Checking (6/14 and
// 6/15): the keys go to the focused widget. Says the amounts created, by date, and whether
// the window is still open.
QString reminder(const QList<QKeyCombination>& keys, qint64 bank, qint64 expense)
{
    Fixture::insert("RecurringTransactions",
                    {{"AccountFrom", bank}, {"AccountTo", expense}, {"Amount", 5.0},
                     {"LastRecur", QDateTime(QDate(2026, 6, 13), QTime(0, 0))}, {"RecurInterval", 2}, {"RecurValue", 1}});
    Preferences::mainWindowGeometry.clear();
    MainWindow::instance()->reloadAccountList();
    ValueText::scanDueOccurrences(true, true);
    QPointer<RecurringReminderWindow> w = RecurringReminderWindow::existing();
    if (!w || !QTest::qWaitFor([&w] { return w && !w->isListing(); }, 10000))
        return QStringLiteral("nothing listed");
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w))
        return QStringLiteral("not active");
    for (const QKeyCombination& key : keys)
        QTest::keyClick(TestEnv::focused(), key.key(), key.keyboardModifiers());
    const QString created =
        Fixture::value("SELECT group_concat(printf('%.2f', Amount), ' ') FROM "
                       "(SELECT Amount FROM Transactions WHERE DateCreated > ? ORDER BY DateCreated)",
                       {QDateTime(QDate(2026, 6, 1), QTime(0, 0))})
            .toString();
    return QStringLiteral("created ") + (created.isEmpty() ? QStringLiteral("nothing") : created)
           + (w && w->isVisible() ? QStringLiteral(", open") : QStringLiteral(", closed"));
}

// Opens a company file whose password is "pw", the keys pressed at the prompt (closeBoxKey:
// its close box). Says what came up and whether the file opened.
QString passwordPrompt(const QList<QKeyCombination>& keys)
{
    const QString path = TestEnv::openNewCompany();
    Fixture::insert("LoginInfo", {{"PWS", PasswordHash::makeRecord(QStringLiteral("pw"), 1000)}});
    TestEnv::closeCompany();
    TestEnv::prompter().answers = QStringList{QStringLiteral("Quit Quillmark")}; // after a cancelled prompt
    bool opened = false;
    const QStringList seen = keysInModal([&] { opened = App().loadCompanyFile(path, false, false); }, {keys});
    App().quitRequested = false;
    return seen.join(QLatin1Char(' ')) + (opened && Db::isOpen() ? QStringLiteral("; opened") : QStringLiteral("; not opened"));
}

// Set Company Password on a file without a password (the focus in New Password). Says what
// came up, the messages shown and the passwords stored.
QString setPassword(const QList<QKeyCombination>& keys)
{
    const QStringList seen = keysInModal([] { App().setCompanyPassword(); }, {keys});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QStringList said = TestEnv::prompter().messages();
    return seen.join(QLatin1Char(' ')) + QStringLiteral("; ")
           + (said.isEmpty() ? QStringLiteral("said nothing") : said.join(QStringLiteral(" / "))) + QStringLiteral("; ")
           + QString::number(Fixture::count("SELECT COUNT(*) FROM LoginInfo")) + QStringLiteral(" stored");
}

// Select Account for an import's default account, the keys pressed from its list; Escape
// leaves the account editor New Account... opens, and the dialog after it. Says what came
// up and the account chosen.
QString selectAccount(const QList<QKeyCombination>& keys)
{
    qint64 chosen = -1;
    const QStringList seen = keysInModal(
        [&chosen] {
            SelectAccountDialog dialog;
            dialog.promptMode = 3;
            chosen = dialog.showModal(QString());
        },
        {keys, {Qt::Key_Escape}, {Qt::Key_Escape}});
    return seen.join(QLatin1Char(' ')) + QStringLiteral("; ")
           + (chosen > 0 ? Globals::accountNameOf(chosen) : QStringLiteral("none chosen"));
}

} // namespace DialogKeys
