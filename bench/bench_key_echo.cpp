// How soon a key typed after a save shows, on a large company file: the main window
// (offscreen) shows the largest bank account's register; a row is typed into its entry row and
// saved with Return, or typed into a New Transaction window and stored with OK, dated in the
// fiscal year shown or in the one before (the save turns the year pop-up). From the moment of
// the save on, a key is pressed every 20 ms for 1.5 s: a thread of its own presses it on time,
// whatever the window is doing, and the key goes to the widget that has the focus once the
// window takes it (as the window system's keys do). The echo of a key is the time from its
// press to its text in the focused editor. Figures per case and over all of them: the median,
// the slowest echo, and the keys that did not land in the new row.
//
//   bench_key_echo COMPANY_FILE      (works on a copy; the file itself is not changed)
#include "BenchSupport.h"
#include "app/AppWindows.h"
#include "controls/LocalizedPushButton.h"
#include "entry/TransactionWindow.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/SidebarView.h"
#include "model/FiscalYearSplit.h"
#include "model/Globals.h"
#include "model/ValueText.h"
#include "platform/Db.h"
#include "prefs/Preferences.h"
#include "register/RegisterTextEditor.h"
#include "register/RegisterView.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

using Bench::figure;

namespace {

constexpr int KeyEveryMs = 20;
constexpr int KeysPerSave = 76; // 0 to 1,500 ms

// Sends a key press and release to the widget that has the focus now.
void key(int code, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        return;
    QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
    QApplication::sendEvent(target, &press);
    if (QWidget* now = QApplication::focusWidget()) {
        QKeyEvent release(QEvent::KeyRelease, code, modifiers, text);
        QApplication::sendEvent(now, &release);
    }
}

void typeText(const QString& text)
{
    for (const QChar c : text)
        key(c.isDigit() ? Qt::Key_0 + c.digitValue() : int(c.toUpper().unicode()), QString(c));
}

void settle(int ms)
{
    Bench::waitFor([] { return false; }, ms);
}

// The text of the focused editor (a line edit, or the line edit of a combo box).
QString focusedText()
{
    QWidget* w = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->text();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    return QString();
}

// The keys pressed on time by a thread of their own, taken by the window in its event loop.
class KeyPresser : public QObject {
public:
    struct Press : QEvent {
        explicit Press(int i) : QEvent(QEvent::User), index(i) {}
        int index;
    };
    std::vector<qint64> pressedNs;
    std::vector<double> echoMs;
    int landed = 0; // keys whose text showed in the focused editor
    QString typed;
    QElapsedTimer clock;

    void start()
    {
        pressedNs.assign(KeysPerSave, 0);
        echoMs.clear();
        landed = 0;
        typed.clear();
        clock.start();
        m_thread = std::thread([this] {
            const auto begin = std::chrono::steady_clock::now();
            for (int i = 0; i < KeysPerSave; ++i) {
                std::this_thread::sleep_until(begin + std::chrono::milliseconds(i * KeyEveryMs));
                pressedNs[size_t(i)] = clock.nsecsElapsed();
                QCoreApplication::postEvent(this, new Press(i));
            }
        });
    }
    void finish()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool done() const { return int(echoMs.size()) == KeysPerSave; }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        m_waiting.push_back(static_cast<Press*>(e)->index);
        drain();
        return true;
    }

private:
    // The keys go on in their order to the focused widget; while no window has the focus
    // (one has closed, the next is not active yet) they wait for it, as the application's
    // hand-over of keys does.
    void drain()
    {
        while (!m_waiting.empty() && QApplication::focusWidget()) {
            const int i = m_waiting.front();
            m_waiting.erase(m_waiting.begin());
            const QString text = QString::number(i % 10);
            QWidget* before = QApplication::focusWidget();
            key(Qt::Key_0 + i % 10, text);
            if (focusedText().endsWith(text))
                ++landed;
            else if (qEnvironmentVariableIsSet("QM_BENCH_TRACE"))
                std::fprintf(stderr, "key %d went to %s\n", i, before->metaObject()->className());
            typed += text;
            echoMs.push_back((clock.nsecsElapsed() - pressedNs[size_t(i)]) / 1e6);
        }
        if (!m_waiting.empty())
            QTimer::singleShot(1, this, [this] { drain(); });
    }
    std::vector<int> m_waiting;
    std::thread m_thread;
};

qint64 scalar(const char* sql, qint64 bind = 0)
{
    SQLite::Statement q(Db::conn(), sql);
    if (bind != 0)
        q.bind(1, static_cast<int64_t>(bind));
    return q.executeStep() ? q.getColumn(0).getInt64() : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!Bench::checkArguments(argc, argv, 1, "COMPANY_FILE"))
        return 2;
    const auto app = Bench::startApp(argc, argv);
    Preferences::resetToDefaults();
    Preferences::registerSortOrder = 0;
    Preferences::confirmSavingChanges = false;
    AppWindows::registerAll();

    const Bench::CompanyCopy copy(QString::fromLocal8Bit(argv[1]));
    if (!copy.ok() || !Bench::openCompany(copy.path()))
        return 1;
    const Bench::LargestAccount account = Bench::largestBankAccount();
    if (account.id == 0)
        return 1;
    figure("account_rows", double(account.rows), "rows");
    const qint64 income = scalar("SELECT ID FROM Accounts WHERE Type = 3 ORDER BY ID LIMIT 1");
    QString incomeName;
    {
        SQLite::Statement q(Db::conn(), "SELECT Name FROM Accounts WHERE ID = ?");
        q.bind(1, static_cast<int64_t>(income));
        if (q.executeStep())
            incomeName = QString::fromStdString(q.getColumn(0).getString());
    }
    // The account's newest fiscal year is shown; a row of its last day stays in it, a row a
    // year before turns it.
    const qint64 newestYear =
        scalar("SELECT MAX(FiscalYear) FROM Transactions WHERE AccountFrom = ?1 OR AccountTo = ?1", account.id);
    QDateTime last;
    {
        SQLite::Statement q(Db::conn(), "SELECT MAX(DateCreated) FROM Transactions WHERE FiscalYear = ? AND "
                                        "(AccountFrom = ? OR AccountTo = ?)");
        q.bind(1, static_cast<int64_t>(newestYear));
        q.bind(2, static_cast<int64_t>(account.id));
        q.bind(3, static_cast<int64_t>(account.id));
        if (q.executeStep())
            last = Db::readDate(q.getColumn(0));
    }
    const QDate sameYearDay = last.date();
    QDate turnDay = sameYearDay.addYears(-1);
    if (FiscalYearSplit::fiscalYearForDate(QDateTime(turnDay, QTime(12, 0))) == newestYear)
        turnDay = turnDay.addYears(-1);

    App().hasOpenedMainWindow = true;
    MainWindow* w = MainWindow::instance();
    w->resize(1100, 700);
    w->show();
    w->activateWindow();
    w->reloadAccountList();
    w->chooseFiscalYear(newestYear);
    w->selectAccountRow(account.id);
    RegisterView* reg = w->registerView;
    Bench::waitFor([&] { return reg->viewedAccountID == account.id && !reg->IsLoading(); }, 120000);
    Globals::waitForBalanceWorkers(-1);
    settle(500);
    figure("shown_rows", double(reg->listCount()), "rows");

    KeyPresser presser;
    std::vector<double> all;
    int lostAll = 0;
    int round = 0;
    const auto measure = [&](const char* name, bool turnsYear, bool window) {
        std::vector<double> echoes, saves;
        int lost = 0;
        for (int run = 0; run < 3; ++run, ++round) {
            if (FiscalYearSplit::selectedFiscalYear != newestYear) {
                w->chooseFiscalYear(newestYear);
                Bench::waitFor([&] { return !reg->IsLoading(); }, 120000);
                Globals::waitForBalanceWorkers(-1);
                settle(300);
            }
            const QDate day = turnsYear ? turnDay : sameYearDay;
            const QString amount = QStringLiteral("%1.%2").arg(10 + round).arg(run + 11);
            reg->editEntryRow();
            if (!window) {
                typeText(ValueText::formatDate(day));
                for (int i = 0; i < 3; ++i)
                    key(Qt::Key_Tab, QStringLiteral("\t"));
                typeText(incomeName);
                key(Qt::Key_Tab, QStringLiteral("\t"));
                key(Qt::Key_Tab, QStringLiteral("\t"));
                typeText(amount);
                presser.start();
                QElapsedTimer saving;
                saving.start();
                key(Qt::Key_Return, QStringLiteral("\r")); // Save
                saves.push_back(saving.nsecsElapsed() / 1e6);
            } else {
                // New Transaction (Ctrl+N) from the register's entry row.
                Globals::editTransaction(QVariant(qint64(-1)), -1);
                auto* entry = qobject_cast<TransactionWindow*>(QApplication::activeWindow());
                if (!entry) {
                    for (QWidget* top : QApplication::topLevelWidgets())
                        if (auto* t = qobject_cast<TransactionWindow*>(top); t && t->isVisible())
                            entry = t;
                }
                if (!entry) {
                    std::fprintf(stderr, "no transaction window\n");
                    return;
                }
                entry->activateWindow();
                settle(50);
                entry->toAccountCombo->setFocus();
                // The account by its name, then the date, the amount and the other account.
                SQLite::Statement q(Db::conn(), "SELECT Name FROM Accounts WHERE ID = ?");
                q.bind(1, static_cast<int64_t>(account.id));
                const QString bank = q.executeStep() ? QString::fromStdString(q.getColumn(0).getString()) : QString();
                typeText(bank);
                key(Qt::Key_Tab, QStringLiteral("\t"));
                key(Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier);
                typeText(ValueText::formatDate(day));
                key(Qt::Key_Tab, QStringLiteral("\t"));
                key(Qt::Key_Tab, QStringLiteral("\t"));
                typeText(amount);
                key(Qt::Key_Tab, QStringLiteral("\t"));
                typeText(incomeName);
                key(Qt::Key_Return, QStringLiteral("\r"));
                presser.start();
                QElapsedTimer saving;
                saving.start();
                entry->okButton->click(); // OK
                saves.push_back(saving.nsecsElapsed() / 1e6);
                // (The window manager's part, offscreen: the main window is active again.)
                w->activateWindow();
            }
            Bench::waitFor([&] { return presser.done(); }, 60000);
            presser.finish();
            const int misplaced = KeysPerSave - presser.landed;
            // The keys must all stand in the new row's date.
            const bool inNewRow = reg->isEditing && reg->editedTransactionID == -1
                                  && reg->textEditor->text().endsWith(presser.typed);
            lost += inNewRow ? misplaced : KeysPerSave;
            echoes.insert(echoes.end(), presser.echoMs.begin(), presser.echoMs.end());
            if (qEnvironmentVariableIsSet("QM_BENCH_TRACE"))
                std::fprintf(stderr, "%s run %d: max %.1f ms, first %.1f ms, later max %.1f ms, misplaced %d, in new row %d\n",
                             name, run, *std::max_element(presser.echoMs.begin(), presser.echoMs.end()),
                             presser.echoMs.front(), *std::max_element(presser.echoMs.begin() + 1, presser.echoMs.end()),
                             misplaced, int(inNewRow));
            key(Qt::Key_Escape, QString());
            Bench::waitFor([&] { return !reg->IsLoading(); }, 120000);
            Globals::waitForBalanceWorkers(-1);
            settle(300);
        }
        const std::string stem = std::string("key_echo_") + name;
        Bench::runFigures(stem.c_str(), echoes, "ms", "max <= 100 ms");
        figure((stem + "_keys_lost").c_str(), double(lost), "keys", 0);
        // The save itself, before the window takes the next key.
        Bench::runFigures((std::string("save_") + name).c_str(), saves, "ms");
        all.insert(all.end(), echoes.begin(), echoes.end());
        lostAll += lost;
    };
    measure("register_same_year", false, false);
    measure("register_year_turn", true, false);
    measure("window_same_year", false, true);
    measure("window_year_turn", true, true);
    if (!all.empty()) {
        figure("key_echo_median_ms", Bench::median(all), "ms");
        figure("key_echo_max_ms", *std::max_element(all.begin(), all.end()), "ms", "<= 100 ms");
    }
    figure("keys_lost", double(lostAll), "keys", 0);
    reg->stopBackgroundWork();
    return 0;
}
