#include "EntryRow.h"
#include "Fixtures.h"
#include "InEventLoop.h"
#include "TestSupport.h"

#include "app/App.h"
#include "app/AppWindows.h"
#include "controls/LocalizedPushButton.h"
#include "entry/SplitLineList.h"
#include "entry/TransactionWindow.h"
#include "import/AddressBookImportWindow.h"
#include "mainwindow/MainWindow.h"
#include "platform/KeyRouter.h"
#include "platform/MenuCommands.h"
#include "platform/Prompter.h"
#include "prefs/Preferences.h"
#include "register/RegisterTextEditor.h"
#include "register/RegisterView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

using namespace RegisterColumns;

// Keys given back to the register after a window: a row being typed goes on at its caret, an
// entry row nothing was typed into comes back with its proposed text selected; and the keys
// typed in and after the windows the register's typist meets go where the typist sees them.
class TestHandBack : public QObject {
    Q_OBJECT
private:
    static void type(const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClicks(TestEnv::focused(), QString(c));
    }
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(TestEnv::focused(), key, modifiers);
    }

    static void chooseMenuItem(const QString& command)
    {
        MenuCommands::runEnablingPass();
        QAction* item = MenuCommands::action(command);
        QVERIFY2(item && item->isEnabled(), qPrintable(command));
        item->trigger();
    }

    template<typename Window>
    static Window* activeWindowOf()
    {
        Window* w = qobject_cast<Window*>(QApplication::activeWindow());
        return w && w->isVisible() && !KeyRouter::instance()->isHolding() ? w : nullptr;
    }

    // The New Transaction window opened by Ctrl+N, its first line typed by keys (To account,
    // date, amount `amount`, From Account), the line's edit ended by Return.
    static TransactionWindow* typeNewTransaction(const QString& amount)
    {
        press(Qt::Key_N, Qt::ControlModifier);
        TransactionWindow* entry = nullptr;
        if (!QTest::qWaitFor([&] { return (entry = activeWindowOf<TransactionWindow>()) != nullptr; }))
            return nullptr;
        if (!QTest::qWaitFor([&] { return TestEnv::focused() == static_cast<QWidget*>(entry->toAccountCombo)
                                          || entry->toAccountCombo->isAncestorOf(TestEnv::focused()); }))
            return nullptr;
        QTest::keyClick(TestEnv::focused(), Qt::Key_A, Qt::ControlModifier);
        type(QStringLiteral("Checking"));
        press(Qt::Key_Tab); // the date
        press(Qt::Key_Tab); // the first line's payee
        press(Qt::Key_Tab);
        type(amount);
        press(Qt::Key_Tab);
        type(QStringLiteral("Sales Income"));
        press(Qt::Key_Return);
        return entry;
    }

    // What the register's row of 77 was stored with: its date.
    static QString storedDate()
    {
        return Fixture::value("SELECT substr(DateCreated, 1, 10) FROM Transactions WHERE ABS(Amount) = 77").toString();
    }

private slots:
    void initTestCase()
    {
        App().installMenuBar(false); // Ctrl+N and the File menu's items
        AppWindows::registerAll();
        QVERIFY(KeyRouter::instance());
    }

    void init()
    {
        Preferences::confirmSavingChanges = false; // Return stores the row at once
        TestEnv::prompter().reset();
    }

    // A window a failed case left open goes, so that the next case's keys reach its own row.
    void cleanup()
    {
        Prompter::install(&TestEnv::prompter());
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() != Qt::Popup && w != MainWindow::existing())
                w->close();
        QTRY_VERIFY(!KeyRouter::instance()->isHolding());
    }

    // The entry row's date cell as the typist left it before a window (part of a date typed;
    // the caret moved by End, nothing typed; a click that put the caret in, nothing typed), a
    // window opened over the register and closed, then the rest of the row typed at once: a
    // row being typed goes on at its caret, an untouched entry row takes the date typed whole.
    // The row is stored dated as typed.
    void keysHandedBackToTheRowGoOnAsTyped_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("window");
        for (const char* before : {"half a date", "End", "click"})
            for (const char* window : {"About, Escape", "New Transaction, OK"})
                QTest::addRow("%s, %s", before, window) << QString::fromLatin1(before) << QString::fromLatin1(window);
    }
    void keysHandedBackToTheRowGoOnAsTyped()
    {
        QFETCH(QString, before);
        QFETCH(QString, window);
        EntryRow row;
        QVERIFY(row.open());
        RegisterTextEditor* date = row.reg->textEditor;
        const QString proposed = date->text();
        const QString typedDate = EntryRow::typedDate(); // 6/10/2026; the proposed date is 6/15/2026
        QCOMPARE(proposed.size(), typedDate.size());
        TestEnv::inEventLoop([&] {
            if (before == QLatin1String("half a date")) {
                type(typedDate.left(3));
            } else if (before == QLatin1String("End")) {
                press(Qt::Key_End);
            } else {
                // A second click, long after the first, puts the caret in the middle.
                date->lastClickTicks = 0;
                QTest::mouseClick(date, Qt::LeftButton, {}, date->rect().center());
                QVERIFY(!date->hasSelectedText());
            }
            const QString typedBefore = date->text();
            const int caret = date->cursorPosition();

            if (window == QLatin1String("About, Escape")) {
                chooseMenuItem(QStringLiteral("FileAboutQuillmark"));
                QTRY_VERIFY(QApplication::activeWindow() && QApplication::activeWindow() != row.main
                            && !KeyRouter::instance()->isHolding());
                press(Qt::Key_Escape);
            } else {
                TransactionWindow* entry = typeNewTransaction(QStringLiteral("5"));
                QVERIFY(entry);
                QTest::mouseClick(entry->okButton, Qt::LeftButton);
                QTRY_COMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE ABS(Amount) = 5"), 1);
            }
            QTRY_VERIFY(QApplication::activeWindow() == row.main && !KeyRouter::instance()->isHolding());
            QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(date));
            QCOMPARE(date->text(), typedBefore);
            if (before == QLatin1String("click")) {
                // Nothing typed: the proposed date, selected, is replaced by the one typed.
                QCOMPARE(date->selectedText(), proposed);
                row.typeRow(QString(), QString(), QStringLiteral("Sales Income"));
            } else {
                QVERIFY2(!date->hasSelectedText(), qPrintable(date->selectedText()));
                QCOMPARE(date->cursorPosition(), caret);
                if (before == QLatin1String("End"))
                    for (int i = 3; i < proposed.size(); ++i) // back to "6/1" of 6/15/2026
                        press(Qt::Key_Backspace);
                row.typeRow(QString(), QString(), QStringLiteral("Sales Income"), typedDate.left(3));
            }
            press(Qt::Key_Return);
            QTRY_COMPARE(storedRows(), qint64(1));
            QCOMPARE(storedDate(), QStringLiteral("2026-06-10"));
        });
    }

    // The address-book import through the real windows: Continue asks for the file in the real
    // file chooser; Escape there leaves the keys on the import window's Continue, and Escape
    // there closes the window as Cancel does, the keys going back to the register's entry row.
    void addressBookImportGivesTheKeysBack()
    {
        EntryRow row;
        QVERIFY(row.open());
        Prompter::install(nullptr);
        TestEnv::inEventLoop([&] {
            chooseMenuItem(QStringLiteral("ImportPeopleFromAddressBook"));
            AddressBookImportWindow* import = nullptr;
            QTRY_VERIFY((import = activeWindowOf<AddressBookImportWindow>()) != nullptr);
            // The chooser runs its own loop inside the click: Escape typed into it once it is the
            // window in front.
            bool chooserSeen = false;
            QTimer escape;
            connect(&escape, &QTimer::timeout, this, [&] {
                auto* chooser = activeWindowOf<QFileDialog>();
                if (!chooser || !QApplication::focusWidget() || QApplication::focusWidget()->window() != chooser)
                    return;
                escape.stop();
                chooserSeen = true;
                press(Qt::Key_Escape);
            });
            escape.start(10);
            import->continueButton->setFocus(Qt::TabFocusReason);
            press(Qt::Key_Space); // Continue
            QTRY_VERIFY(chooserSeen);
            QTRY_VERIFY(QApplication::activeWindow() == import && !KeyRouter::instance()->isHolding());
            QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(import->continueButton));
            QVERIFY(import->isVisible());
            QPointer<AddressBookImportWindow> closing = import;
            press(Qt::Key_Escape);
            QTRY_VERIFY(!closing || !closing->isVisible());
            type(EntryRow::typedDate().left(1));
            QTRY_VERIFY(!KeyRouter::instance()->isHolding());
            QVERIFY(row.isEditingEntryRow());
            QCOMPARE(row.reg->textEditor->text(), EntryRow::typedDate().left(1));
            row.typeRow(QString(), QString(), QStringLiteral("Sales Income"), EntryRow::typedDate().left(1));
            press(Qt::Key_Return);
            QTRY_COMPARE(storedRows(), qint64(1));
            QCOMPARE(storedDate(), QStringLiteral("2026-06-10"));
        });
    }

    // Return ends the edit of a line in the transaction window and leaves the keys with the
    // line list: what is typed next begins the next line at its payee, and Return there again
    // presses OK, which stores both lines.
    void keysAfterReturnInTheLineListBeginTheNextLine()
    {
        EntryRow row;
        Fixture::addPerson(QStringLiteral("Nora"), QStringLiteral("Hale"));
        QVERIFY(row.open());
        TestEnv::inEventLoop([&] {
            TransactionWindow* entry = typeNewTransaction(QStringLiteral("5"));
            QVERIFY(entry);
            SplitLineList* lines = entry->lineList;
            QVERIFY(!lines->isEditing);
            QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(lines));
            type(QStringLiteral("Nora"));
            QVERIFY(lines->isEditing);
            QCOMPARE(lines->currentEditRow, qint64(1));
            QCOMPARE(lines->currentEditColumn, qint64(SplitLineList::ColPayee));
            QCOMPARE(lines->cellText(1, SplitLineList::ColPayee), QStringLiteral("Nora Hale"));
            press(Qt::Key_Tab);
            type(QStringLiteral("7"));
            press(Qt::Key_Tab);
            type(QStringLiteral("Sales Income"));
            press(Qt::Key_Return);
            QCOMPARE(lines->listCount(), 2);
            QPointer<TransactionWindow> window = entry;
            press(Qt::Key_Return);
            QTRY_VERIFY(!window || !window->isVisible());
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE ABS(Amount) IN (5, 7)"), 2);
        });
    }
};

QM_TEST_MAIN(TestHandBack)
#include "tst_handback.moc"
