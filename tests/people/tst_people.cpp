/*
 * Drives the people windows as a user would, by filling fields, pressing buttons and sending keys,
 * and then checks the result in the database, in the recorded prompts and in two reload counters.
 * Qt Test runs init and cleanup around each test function and each data row, so a row starts with
 * a new company, an empty prompt log and zeroed counters. Most tests set up rows through Fixture,
 * act on a window or call a static entry point, and read the tables back with SQL. The failure
 * tests compare a snapshot of the tables taken before the action with one taken after it.
 */
#include "Fixtures.h"
#include "TestCompany.h"
#include "TestSupport.h"

#include "app/AppCommands.h"
#include "entry/TransactionWindow.h"
#include "mainwindow/PeoplePane.h"
#include "register/RegisterView.h"
#include "register/AccountRegisterWindow.h"
#include "controls/LocalizedCheckBox.h"
#include "controls/LocalizedPushButton.h"
#include "controls/SelectAllEditField.h"
#include "controls/AlternatingListBox.h"
#include "model/Globals.h"
#include "model/CurrencyRates.h"
#include "people/PeopleWindows.h"
#include "people/MergePeopleWindow.h"
#include "people/PersonWindow.h"
#include "people/QuickAddPersonWindow.h"
#include "platform/Db.h"

#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTimer>

// The person editor, the person's transaction list and its printout, the quick add and the
// merge, on a fresh company file each.
class TestPeople : public QObject {
    Q_OBJECT

    // ---- fixture ----
    int m_mainReloads = 0;
    // Both counters are raised by the hooks that initTestCase installs and set back to zero in
    // init. A test can therefore compare them with an exact number: 1 means a single refresh since
    // the row began, 0 means that target was left alone.
    int m_settingsReloads = 0;

    // Returns the ID of the new row, which the tests later use as a key. The defaults describe a
    // plain 2026 transaction in currency CU-1111 attached to nothing, so most callers give just
    // the payee, the two accounts, the amount and the date. An invalid QVariant as the date makes
    // a transaction without one.
    static qint64 addTx(qint64 payee, qint64 from, qint64 to, double amount, const QVariant& date,
                        qint64 fiscalYear = 2026, const QString& currency = QStringLiteral("CU-1111"),
                        qint64 attachedTo = 0)
    {
        return Fixture::addTransaction(from, to, amount, date,
                                       {{"Payee", payee}, {"FiscalYear", fiscalYear}, {"Currency", currency},
                                        {"TransactionAttachedTo", attachedTo}});
    }
    // Only the payee varies, because the merge tests look at nothing else in these rows. Accounts
    // and amount are fixed fillers.
    static qint64 addRecurring(qint64 payee)
    {
        return Fixture::insert("RecurringTransactions",
                               {{"AccountFrom", 1}, {"AccountTo", 2}, {"Payee", payee}, {"Amount", 5}});
    }
    // The person editor on screen that Globals::editPerson opened last, if any.
    static PersonWindow* shownPersonWindow()
    {
        // Hidden editors are skipped, since topLevelWidgets lists windows whether or not they are
        // on screen. The loop does not stop at the first match, so with several visible editors
        // the last in the list is returned. The callers open a single editor before asking, which
        // makes the answer unambiguous.
        PersonWindow* editor = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<PersonWindow*>(w); p && p->isVisible())
                editor = p;
        return editor;
    }
    // Every row of the tables a merge touches.
    static QString snapshot() { return Fixture::snapshot({"Transactions", "People", "RecurringTransactions"}); }
    // Counts page objects in the raw file instead of rendering it. The negative lookahead keeps
    // out the "/Type /Pages" tree node, which would otherwise add one to each result. This needs
    // the page dictionaries to be plain text in the file. A file that cannot be opened gives -1,
    // which matches no expected page count.
    static int pdfPages(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        // Latin-1 maps each byte to exactly one character, so the binary streams in the PDF cannot
        // break the conversion or swallow the markers around them.
        const QString pdf = QString::fromLatin1(f.readAll());
        return int(pdf.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))));
    }
    // A letter page with no margins: a drawing surface 612 x 792 points, printed to PDF.
    static QString preparePdfPrinter()
    {
        // The printer is handed to the application object as its page setup, which is where the
        // print code picks it up, and it replaces the one a former row left there. The returned
        // path only names the file: nothing exists there until something is printed, and
        // printCancelledPrintsNothing relies on that.
        const QString path = TestEnv::newPath(QStringLiteral(".pdf"));
        App().printerPageSetup = std::make_unique<QPrinter>();
        QPrinter& p = *App().printerPageSetup;
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(path);
        p.setPageSize(QPageSize(QPageSize::Letter));
        p.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        return path;
    }

private slots:
    void initTestCase()
    {
        // Registration and hooks are needed once for the whole run. The lambdas capture this,
        // which outlives the tests, and replace the real refreshes of the main window and the
        // company settings with counting.
        PeopleWindows::registerPeopleWindows();
        PeopleWindows::listHooks().reloadMainWindowPeople = [this] { ++m_mainReloads; };
        PeopleWindows::listHooks().reloadCompanySettingsPeople = [this] { ++m_settingsReloads; };
    }

    void init()
    {
        // The company is opened before anything else, because the tests add their rows straight to
        // its tables. Resetting the prompter also drops messages and answers left by the row
        // before, so lastMessage and asked speak for the current row alone.
        TestEnv::openNewCompany();
        TestEnv::prompter().reset();
        m_mainReloads = m_settingsReloads = 0;
    }

    void cleanup()
    {
        // The windows are collected as QPointer before the first one is deleted. If deleting one
        // takes another with it, its pointer turns null, and deleting null does nothing. This also
        // clears up after a test that stopped at a failed check with its window still open.
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->inherits("PersonWindow") || w->inherits("MergePeopleWindow"))
                windows.append(w);
        }
        qDeleteAll(windows);
        // The rates are static state that transactionsListAllYearsConverted changes, so they are
        // put back here. Otherwise its doubled euro amounts could reach tests that run later. The
        // company is closed last, when the windows working on it are gone.
        CurrencyRates::reset();
        TestEnv::closeCompany();
    }

    // ---- the person editor ----

    void editorSavesAndLoadsEveryColumn()
    {
        // Round trip in three steps: a blank editor is filled and saved, the row is compared
        // column by column, and a second editor loads the row and updates it. Each field gets a
        // different value, so two columns swapped in the save would show up.
        QPointer<PersonWindow> w = new PersonWindow;
        w->loadBlankPerson();
        QCOMPARE(w->windowTitle(), QStringLiteral("Edit Person"));
        QCOMPARE(w->typePopup->currentIndex(), 0);
        QCOMPARE(w->companyCombo->currentText(), QString());
        QCOMPARE(w->cardTypeCombo->count(), 0); // a new person has no card-type list

        w->typePopup->setCurrentIndex(2);
        QCOMPARE(w->typeExplanationLabel->text(),
                 QStringLiteral("A person or company who generally purchases goods or services from you."));
        // The apostrophe and the double quotes would break a statement that pasted the text into
        // SQL unescaped. The same goes for O'Neil below. The blanks around Ann check that names
        // are stored untrimmed.
        w->companyCombo->setEditText(QStringLiteral("Acme's \"Tools\""));
        w->firstNameField->setText(QStringLiteral(" Ann "));
        w->lastNameField->setText(QStringLiteral("O'Neil"));
        w->titleField->setText(QStringLiteral("Dr"));
        w->emailField->setText(QStringLiteral("ann@example.org"));
        w->addressOneField->setText(QStringLiteral("1 Main St"));
        w->addressTwoField->setText(QStringLiteral("Suite 2"));
        w->cityField->setText(QStringLiteral("Springfield"));
        w->stateField->setText(QStringLiteral("IL"));
        w->zipField->setText(QStringLiteral("62701"));
        w->countryField->setText(QStringLiteral("USA"));
        w->workPhoneField->setText(QStringLiteral("555-0101"));
        w->homePhoneField->setText(QStringLiteral("555-0102"));
        w->mobilePhoneField->setText(QStringLiteral("555-0103"));
        w->faxField->setText(QStringLiteral("555-0104"));
        w->notesField->setPlainText(QStringLiteral("line one\n\tline two"));
        w->cardNumberField->setText(QStringLiteral("4111 1111 1111 1111"));
        w->expirationField->setText(QStringLiteral("12/29"));
        // The list of card types is empty at this point, so the type can only be typed in. After
        // the save it has to be on offer in the next editor.
        w->cardTypeCombo->setEditText(QStringLiteral("Diners"));
        w->securityCodeField->setText(QStringLiteral("123"));
        w->otherOneField->setPlainText(QStringLiteral("other one"));
        w->otherTwoField->setPlainText(QStringLiteral("other two"));

        QVERIFY(w->onOkClicked());
        // A successful save writes the new row's ID back into the window. Without that, a second
        // OK in the same window would have no row to update.
        const qint64 id = w->personID;
        QVERIFY(id > 0);
        QCOMPARE(m_mainReloads, 1);
        QCOMPARE(m_settingsReloads, 0);
        QVERIFY(!w->isVisible());

        // Type is the index of the pop-up, so choosing entry 2 is stored as 2. The last three
        // entries are columns that no field of the editor fills, and an invalid QVariant is what a
        // NULL column should compare equal to.
        const QList<QPair<const char*, QVariant>> expected = {
            {"Type", qint64(2)},
            {"Company", QStringLiteral("Acme's \"Tools\"")},
            {"FirstName", QStringLiteral(" Ann ")},
            {"LastName", QStringLiteral("O'Neil")},
            {"Title", QStringLiteral("Dr")},
            {"Email", QStringLiteral("ann@example.org")},
            {"Address1", QStringLiteral("1 Main St")},
            {"Address2", QStringLiteral("Suite 2")},
            {"City", QStringLiteral("Springfield")},
            {"State", QStringLiteral("IL")},
            {"Zip", QStringLiteral("62701")},
            {"Country", QStringLiteral("USA")},
            {"Phone1", QStringLiteral("555-0101")},
            {"Phone2", QStringLiteral("555-0102")},
            {"Mobile", QStringLiteral("555-0103")},
            {"Fax", QStringLiteral("555-0104")},
            {"Notes", QStringLiteral("line one\n\tline two")},
            {"CreditCard", QStringLiteral("4111 1111 1111 1111")},
            {"CreditCardExpire", QStringLiteral("12/29")},
            {"CreditCardType", QStringLiteral("Diners")},
            {"CreditCardSecurityCode", QStringLiteral("123")},
            {"Other1", QStringLiteral("other one")},
            {"Other2", QStringLiteral("other two")},
            {"AddressBookID", QVariant()},
            {"BrackenwellID", QVariant()},
            {"SyncingMode", QVariant()},
        };
        // A column name cannot be a bound parameter, so it is joined into the statement. The names
        // come from the fixed table above, and the ID is still bound. The name doubles as the
        // failure message, which tells which of the columns went wrong.
        for (const auto& [column, want] : expected)
            QVERIFY2(Fixture::value(std::string("SELECT ") + column + " FROM People WHERE ID = ?", {id}) == want, column);

        // columns the editor never writes keep their values through an update
        Fixture::exec("UPDATE People SET AddressBookID = 'ab-7', BrackenwellID = 'bw-9', SyncingMode = 3 WHERE ID = ?", {id});

        // A second window is used so that the values must come from the database and not from
        // fields still holding what was typed. The personID has to be set before loadPerson, as it
        // selects the row.
        QPointer<PersonWindow> again = new PersonWindow;
        again->personID = id;
        again->loadPerson();
        QCOMPARE(again->typePopup->currentIndex(), 2);
        QCOMPARE(again->companyCombo->currentText(), QStringLiteral("Acme's \"Tools\""));
        QCOMPARE(again->firstNameField->text(), QStringLiteral(" Ann "));
        QCOMPARE(again->lastNameField->text(), QStringLiteral("O'Neil"));
        QCOMPARE(again->faxField->text(), QStringLiteral("555-0104"));
        QCOMPARE(again->notesField->toPlainText(), QStringLiteral("line one\n\tline two"));
        QCOMPARE(again->cardNumberField->text(), QStringLiteral("4111 1111 1111 1111"));
        QCOMPARE(again->securityCodeField->text(), QStringLiteral("123"));
        QCOMPARE(again->cardTypeCombo->currentText(), QStringLiteral("Diners"));
        QVERIFY(again->cardTypeCombo->findText(QStringLiteral("Diners")) >= 0); // the typed type is offered now
        QCOMPARE(again->otherTwoField->toPlainText(), QStringLiteral("other two"));

        again->cityField->setText(QStringLiteral("Shelbyville"));
        QVERIFY(again->onOkClicked());
        // The same ID and a count of 1 show that OK on a loaded person updates its row and does
        // not insert a second one.
        QCOMPARE(again->personID, id);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), 1);
        QCOMPARE(Fixture::value("SELECT City FROM People WHERE ID = ?", {id}).toString(), QStringLiteral("Shelbyville"));
        // The three values run together as 'ab-7', 'bw-9' and 3, giving "ab-7bw-93". In SQLite a
        // NULL operand makes the whole concatenation NULL, so a single column lost in the update
        // would already fail this line.
        QCOMPARE(Fixture::value("SELECT AddressBookID || BrackenwellID || SyncingMode FROM People WHERE ID = ?", {id}).toString(),
                 QStringLiteral("ab-7bw-93"));
    }

    // One name or a company is enough to save. "-" and "None" are entries of the company list that
    // mean no company, so they are stored as blank, but only when they are the whole text:
    // "Nonesuch Ltd" stays. A single blank counts as a first name because nothing is trimmed.
    void editorNameAndCompanyRules_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("company");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("storedCompany");
        QTest::newRow("nothing named") << "" << "" << "" << false << "";
        QTest::newRow("first name only") << "Ann" << "" << "" << true << "";
        QTest::newRow("separator as company") << "" << "Lee" << "-" << true << "";
        QTest::newRow("the list's None row") << "" << "Lee" << "None" << true << "";
        QTest::newRow("a company named like it") << "" << "Lee" << "Nonesuch Ltd" << true << "Nonesuch Ltd";
        QTest::newRow("company only") << "" << "" << "Acme" << true << "Acme";
        QTest::newRow("a blank is a name") << " " << "" << "" << true << "";
    }

    void editorNameAndCompanyRules()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, company);
        QFETCH(bool, saved);
        QFETCH(QString, storedCompany);

        QPointer<PersonWindow> w = new PersonWindow;
        w->loadBlankPerson();
        // The window is shown first, because the refused row checks that it is still visible after
        // OK. On a window that was never shown that check would fail whatever OK did.
        w->show();
        w->firstNameField->setText(first);
        w->lastNameField->setText(last);
        w->companyCombo->setEditText(company);
        QCOMPARE(w->onOkClicked(), saved);
        if (!saved) {
            QCOMPARE(TestEnv::prompter().lastMessage(),
                     QStringLiteral("Please enter a first name, last name, or company name for this Person."));
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), 0);
            QVERIFY(w->isVisible());
            return;
        }
        QCOMPARE(TestEnv::prompter().asked.size(), 0);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), 1);
        // toString turns NULL into an empty string, and a null QString compares equal to "". The
        // check therefore accepts a blank company stored either way. What it rules out is "-" or
        // "None" ending up in the column.
        QCOMPARE(Fixture::value("SELECT Company FROM People").toString(), storedCompany);
        QCOMPARE(Fixture::value("SELECT FirstName FROM People").toString(), first);
        QCOMPARE(Fixture::value("SELECT LastName FROM People").toString(), last);
    }

    void editorTypeOutOfRangeAndRefreshTarget_data()
    {
        QTest::addColumn<bool>("fromSetup");
        QTest::newRow("main window") << false;
        QTest::newRow("company settings") << true;
    }

    void editorTypeOutOfRangeAndRefreshTarget()
    {
        QFETCH(bool, fromSetup);
        // Type 7 lies outside the pop-up's range. Loading falls back to entry 0, and pressing OK
        // with nothing else changed writes that 0 over the 7.
        const qint64 id = Fixture::exec("INSERT INTO People (Type, FirstName) VALUES (7, 'Zed')");
        QPointer<PersonWindow> w = new PersonWindow;
        w->isFromCompanySetup = fromSetup;
        w->personID = id;
        w->loadPerson();
        QCOMPARE(w->typePopup->currentIndex(), 0);
        QVERIFY(w->onOkClicked());
        // Fixture::count returns the first column of the result as a number, so the tests also use
        // it to read a single integer such as Type, Payee or ID, not just for COUNT queries.
        QCOMPARE(Fixture::count("SELECT Type FROM People WHERE ID = ?", {id}), 0);
        // Exactly one of the two refreshes runs, chosen by isFromCompanySetup. Checking both
        // counters catches a save that refreshes both places as well as one that refreshes the
        // wrong one.
        QCOMPARE(m_settingsReloads, fromSetup ? 1 : 0);
        QCOMPARE(m_mainReloads, fromSetup ? 0 : 1);
    }

    // The editor is loaded before the row disappears, so it holds a personID that no longer
    // matches anything. An UPDATE alone would change no rows and lose the input without an error.
    // The save has to notice this and insert the person again.
    void editorSaveAfterRowWasDeletedKeepsWhatWasTyped()
    {
        const qint64 id = Fixture::addPerson(QStringLiteral("Gone"), QStringLiteral("Soon"));
        QPointer<PersonWindow> w = new PersonWindow;
        w->personID = id;
        w->loadPerson();
        Fixture::exec("DELETE FROM People WHERE ID = ?", {id});
        w->emailField->setText(QStringLiteral("kept@example.org"));
        QVERIFY(w->onOkClicked());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), 1);
        // Gone came from the load and the e-mail was typed after the delete, so finding both shows
        // that the whole form is written back, not just the edited field.
        QCOMPARE(Fixture::value("SELECT FirstName || Email FROM People").toString(), QStringLiteral("Gonekept@example.org"));
        // With a single row in the table, SELECT ID yields its ID. The window must point at that
        // row, whether the insert reused the old number or took a new one.
        QCOMPARE(Fixture::count("SELECT ID FROM People"), w->personID);
    }

    void editorFailedSaveStoresNothingAndStaysOpen_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new person") << false;
        QTest::newRow("existing person") << true;
    }

    void editorFailedSaveStoresNothingAndStaysOpen()
    {
        QFETCH(bool, existing);
        // -1 is the personID of a person not yet stored, the same value a blank editor holds.
        const qint64 id = existing ? Fixture::addPerson(QStringLiteral("Old"), QStringLiteral("Name")) : -1;
        const QString before = snapshot();
        // TEMP triggers live in the connection's temporary schema, so the company file itself is
        // not altered. Both statements are blocked because a new person is saved with INSERT and
        // an existing one with UPDATE. RAISE(ABORT) makes the statement fail with the text
        // 'injected', which the message must then carry.
        Fixture::exec("CREATE TEMP TRIGGER failins BEFORE INSERT ON main.People BEGIN SELECT RAISE(ABORT, 'injected'); END");
        Fixture::exec("CREATE TEMP TRIGGER failupd BEFORE UPDATE ON main.People BEGIN SELECT RAISE(ABORT, 'injected'); END");

        QPointer<PersonWindow> w = new PersonWindow;
        w->personID = id;
        existing ? w->loadPerson() : w->loadBlankPerson();
        w->show();
        w->firstNameField->setText(QStringLiteral("New"));
        QVERIFY(!w->onOkClicked());
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: ")));
        QVERIFY(TestEnv::prompter().lastMessage().contains(QStringLiteral("injected")));
        QCOMPARE(snapshot(), before);
        QVERIFY(w->isVisible());
        QCOMPARE(w->firstNameField->text(), QStringLiteral("New"));
        // The ID must not change when the save fails. If a new person's window kept an ID from the
        // aborted insert, the next OK would take it for an existing row instead of adding one.
        QCOMPARE(w->personID, id);
        QCOMPARE(m_mainReloads, 0);
        // The failed save must not leave its write group open, or later writes would end up inside
        // it. QTRY_COMPARE keeps the event loop running while it waits, so the group may also be
        // released a little after OK returns.
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);

        // OK again once the file accepts the write
        Fixture::exec("DROP TRIGGER failins");
        Fixture::exec("DROP TRIGGER failupd");
        QVERIFY(w->onOkClicked());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People WHERE FirstName = 'New'"), 1);
        // One row is right in both cases: the new person was inserted once, or Old was renamed to
        // New. Two rows would mean that the failed attempt had left something behind or that the
        // update turned into an insert.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), 1);
    }

    void editorMasksCardDataUntilShown()
    {
        QPointer<PersonWindow> w = new PersonWindow;
        QCOMPARE(w->cardNumberField->echoMode(), QLineEdit::Password);
        QCOMPARE(w->securityCodeField->echoMode(), QLineEdit::Password);
        // The expiration date is the one card field checked here that is not masked. The check box
        // switches the number and the security code together, in both directions.
        QCOMPARE(w->expirationField->echoMode(), QLineEdit::Normal);
        w->showCardDataCheckBox->setChecked(true);
        QCOMPARE(w->cardNumberField->echoMode(), QLineEdit::Normal);
        QCOMPARE(w->securityCodeField->echoMode(), QLineEdit::Normal);
        w->showCardDataCheckBox->setChecked(false);
        QCOMPARE(w->cardNumberField->echoMode(), QLineEdit::Password);
        QCOMPARE(w->securityCodeField->echoMode(), QLineEdit::Password);
    }

    // Edit Person opens with the keys in the first name; typing a name never changes the
    // person's type, even when the keys reach the Type pop-up.
    void personEditorTypingKeepsTheType()
    {
        const qint64 id = Fixture::addPerson(QStringLiteral("Kim"), QStringLiteral("Park"));
        Globals::editPerson(QVariant::fromValue<qint64>(id), false);
        PersonWindow* editor = shownPersonWindow();
        QVERIFY(editor);
        // Keyboard focus is only given within an active window, so the test waits for activation
        // before it looks at focusWidget. Without the wait the result would depend on the timing
        // of the window system.
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editor->firstNameField));
        QCOMPARE(editor->typePopup->currentIndex(), 0); // Vendor
        editor->typePopup->setFocus(Qt::OtherFocusReason);
        // A plain combo box uses typed letters to search its entries and may jump to another one,
        // which would change the type unnoticed. The keys go to whichever widget has the focus by
        // then, so the pop-up may also pass the focus on.
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("Cascade"));
        QCOMPARE(editor->typePopup->currentIndex(), 0);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Down); // an arrow still chooses, seen
        QCOMPARE(editor->typePopup->currentIndex(), 1);
        editor->close();
    }

    void editorOpensThroughGlobals()
    {
        // Three ways in: an existing person opened from the company settings, -1 for a new person,
        // and the menu command. Each must open an editor of its own, so three are visible at the
        // end.
        const qint64 id = Fixture::addPerson(QStringLiteral("Kim"), QStringLiteral("Park"));
        Globals::editPerson(QVariant::fromValue<qint64>(id), true);
        Globals::editPerson(QVariant::fromValue<qint64>(-1), false);
        AppCommands::run(QStringLiteral("FileNewPerson")); // the File menu's "New Person..."
        QList<PersonWindow*> open;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* p = qobject_cast<PersonWindow*>(w); p && p->isVisible())
                open.append(p);
        }
        QCOMPARE(open.size(), 3);
        int loaded = 0;
        // The order of topLevelWidgets is not relied on. Each editor is identified by its
        // personID: one must carry the stored ID and the setup flag, and the others must be blank
        // and lack the flag.
        for (PersonWindow* p : open) {
            if (p->personID == id) {
                ++loaded;
                QVERIFY(p->isFromCompanySetup);
                QCOMPARE(p->lastNameField->text(), QStringLiteral("Park"));
            } else {
                QCOMPARE(p->personID, -1);
                QVERIFY(!p->isFromCompanySetup);
            }
        }
        QCOMPARE(loaded, 1);
    }

    // Typed work in the person editor is not dropped unasked: Escape, Cancel, closing the
    // window and the program leaving the file ask Save / Don't Save / Cancel (Save the default,
    // Cancel the Escape answer). Save stores as OK does, and a save OK refuses (no name) keeps
    // the window with what was typed; an editor left as it opened closes at once, and one the
    // user let go is not asked about again.
    void editorLeavingAsks_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("named");     // a first name typed with the title, e-mail and address
        QTest::addColumn<bool>("typing");    // false: nothing typed
        QTest::addColumn<QString>("how");    // "Escape", "Cancel", "close box" (Alt+F4: it has none), "leave the file"
        QTest::addColumn<QString>("answer"); // empty: no question
        QTest::addColumn<bool>("staysOpen");
        QTest::newRow("new, nothing typed, Escape") << false << true << false << "Escape" << "" << false;
        QTest::newRow("existing, untouched, Cancel button") << true << true << false << "Cancel" << "" << false;
        QTest::newRow("new, Escape, Save") << false << true << true << "Escape" << "Save" << false;
        QTest::newRow("new, Escape, Don't Save") << false << true << true << "Escape" << "Don't Save" << false;
        QTest::newRow("new, Escape, Cancel") << false << true << true << "Escape" << "Cancel" << true;
        QTest::newRow("new, Save refused (no name)") << false << false << true << "Escape" << "Save" << true;
        QTest::newRow("existing, Cancel button, Save") << true << true << true << "Cancel" << "Save" << false;
        QTest::newRow("existing, Alt+F4, Cancel") << true << true << true << "close box" << "Cancel" << true;
        QTest::newRow("existing, Alt+F4, Don't Save") << true << true << true << "close box" << "Don't Save" << false;
        QTest::newRow("leave the file, Cancel") << true << true << true << "leave the file" << "Cancel" << true;
        QTest::newRow("leave the file, Save") << false << true << true << "leave the file" << "Save" << false;
    }
    void editorLeavingAsks()
    {
        QFETCH(bool, existing);
        QFETCH(bool, named);
        QFETCH(bool, typing);
        QFETCH(QString, how);
        QFETCH(QString, answer);
        QFETCH(bool, staysOpen);
        // Kim is stored in the rows for a new person too, so the count after a save is 2 for a new
        // person and 1 for an existing one. The company None is a value that a save would store as
        // blank, yet the untouched row must still close without a question.
        const qint64 id = Fixture::addPerson(QStringLiteral("Kim"), QStringLiteral("Park"),
                                             {{"Company", QStringLiteral("None")}, {"Notes", QStringLiteral("kept")}});
        const QString before = snapshot();
        Globals::editPerson(QVariant::fromValue<qint64>(existing ? id : -1), false);
        QPointer<PersonWindow> w = shownPersonWindow();
        QVERIFY(w);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        // The text for the first name is empty in the row without a name. The same list drives the
        // typing and, later, the check that nothing was lost.
        const QList<QPair<SelectAllEditField*, QString>> typedFields{
            {w->firstNameField, named ? QStringLiteral("Ann") : QString()},
            {w->titleField, QStringLiteral("Owner")},
            {w->emailField, QStringLiteral("ann@example.org")},
            {w->addressOneField, QStringLiteral("1 Main St")}};
        // Real key events are sent instead of setText, so the input arrives as the user's would.
        // selectAll makes the typed text replace the content, so Kim becomes Ann and not KimAnn.
        // For an empty text there is nothing to type, and Delete clears the selection.
        if (typing) {
            for (const auto& [field, text] : typedFields) {
                field->setFocus(Qt::TabFocusReason);
                field->selectAll();
                if (text.isEmpty())
                    QTest::keyClick(TestEnv::focused(), Qt::Key_Delete);
                else
                    QTest::keyClicks(TestEnv::focused(), text);
            }
            // OK refuses a person only if both names and the company are blank, so the last name
            // has to be cleared along with the first.
            if (!named) {
                w->lastNameField->setFocus(Qt::TabFocusReason);
                w->lastNameField->selectAll();
                QTest::keyClick(TestEnv::focused(), Qt::Key_Delete);
            }
        }
        auto& p = TestEnv::prompter();
        // The log is cleared after opening and typing, so the questions counted below come from
        // leaving the window. An answer is queued only when a question is expected. An unexpected
        // one still shows up in asked.
        p.reset();
        if (!answer.isEmpty())
            p.answers = {answer};
        // Only leaving the file reports whether it may go on. With Cancel the window stays, so the
        // expected value is false || false, which is false. With Save it is false || true, which
        // is true. For Escape, Cancel and the close box the first half is already true, so true is
        // expected even when the window stays.
        QCOMPARE(TestEnv::leaveWindow(w, w->cancelButton, how), how != QLatin1String("leave the file") || !staysOpen);
        if (answer.isEmpty()) {
            QVERIFY2(p.asked.isEmpty(), qPrintable(p.lastMessage()));
        } else {
            QVERIFY(!p.asked.isEmpty());
            // The question about unsaved work must come first. In the row without a name the
            // refusal follows it as a second message, which is why the question is taken from
            // first() and the refusal from lastMessage().
            const QString differs =
                TestEnv::unsavedQuestionMismatch(p.asked.first(), QStringLiteral("Would you like to save the changes to this Person?"));
            QVERIFY2(differs.isEmpty(), qPrintable(differs));
            if (!named)
                QCOMPARE(p.lastMessage(), QStringLiteral("Please enter a first name, last name, or company name for this Person."));
            else
                QCOMPARE(p.asked.size(), 1); // asked once, also when the program closes the window after
        }
        if (staysOpen) {
            // The QPointer is tested before it is used, so an editor that was wrongly closed and
            // deleted fails the check instead of crashing the run.
            QVERIFY(w && w->isVisible());
            for (const auto& [field, text] : typedFields) // nothing typed is lost
                QCOMPARE(field->text(), text);
            QVERIFY(w->hasUnsavedWork());
            // Cancel and a refused Save must both leave the tables exactly as they were, including
            // Kim's row.
            QCOMPARE(snapshot(), before);
            return;
        }
        // The editor deletes itself after closing, which may take a pass of the event loop. The
        // macro waits until the QPointer turns null.
        QTRY_VERIFY(!w);
        if (answer != QLatin1String("Save")) {
            QCOMPARE(snapshot(), before);
            return;
        }
        // A new person was added after Kim, so the highest ID is the new one.
        const qint64 stored = existing ? id : Fixture::count("SELECT MAX(ID) FROM People");
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), existing ? 1 : 2);
        // For Kim the four typed fields replace the stored ones, while Park and the notes stay.
        // For the new person the last name and the notes must be stored as empty text: a NULL in
        // either would make the whole concatenated string NULL and fail the comparison.
        QCOMPARE(Fixture::value("SELECT FirstName || '|' || LastName || '|' || Title || '|' || Email || '|' || Address1 "
                                "|| '|' || Notes FROM People WHERE ID = ?",
                                {stored})
                     .toString(),
                 existing ? QStringLiteral("Ann|Park|Owner|ann@example.org|1 Main St|kept")
                          : QStringLiteral("Ann||Owner|ann@example.org|1 Main St|"));
        QCOMPARE(m_mainReloads, 1);
    }

    // ---- the transactions page ----

    void transactionsListAllYearsConverted()
    {
        // CU-1111 is the default currency with rate 1, and CU-2 has rate 2. An amount in CU-2 is
        // listed in the default currency, so 10 is shown as 20.00.
        CurrencyRates::setCurrencies({{QStringLiteral("CU-1111"), QStringLiteral("$"), QStringLiteral("USD"),
                                     QStringLiteral("1")},
                                    {QStringLiteral("CU-2"), QStringLiteral("E"), QStringLiteral("EUR"),
                                     QStringLiteral("2")}});
        CurrencyRates::setDefaultCurrency(QStringLiteral("CU-1111"));
        const qint64 bank = Fixture::addAccount(QStringLiteral("Checking"), 0);
        const qint64 food = Fixture::addAccount(QStringLiteral("Food"), 4);
        const qint64 person = Fixture::addPerson(QStringLiteral("Pat"), QStringLiteral("Doe"));
        const qint64 other = Fixture::addPerson(QStringLiteral("Someone"), QStringLiteral("Else"));
        const qint64 t2024 = addTx(person, bank, food, 1234.5, QStringLiteral("2024-02-03 00:00:00"), 2024);
        const qint64 t2026 = addTx(person, food, bank, -20, QStringLiteral("2026-05-06 00:00:00"), 2026);
        const qint64 euro = addTx(person, bank, food, 10, QStringLiteral("2025-07-08 00:00:00"), 2025,
                                  QStringLiteral("CU-2"));
        // The next two are one transaction and a second one attached to it through its ID. Both
        // have to appear as rows of their own with their own amounts, 7.00 and 3.00.
        const qint64 first = addTx(person, bank, food, 7, QStringLiteral("2026-01-01 00:00:00"), 2026,
                                   QStringLiteral("CU-1111"), -2);
        const qint64 line = addTx(person, bank, bank, 3, QStringLiteral("2026-01-01 00:00:00"), 2026,
                                  QStringLiteral("CU-1111"), first);
        addTx(person, bank, food, 99, QVariant(), 2026);              // no date: not listed
        addTx(other, bank, food, 55, QStringLiteral("2026-01-01 00:00:00")); // someone else's

        QPointer<PersonWindow> w = new PersonWindow;
        w->personID = person;
        w->loadPerson();
        w->loadTransactions();
        // Seven transactions were added and five are listed. The undated one and the one of the
        // other person drop out, while the years 2024, 2025 and 2026 all stay.
        QCOMPARE(w->transactionList->listCount(), 5);
        // The tag of the first cell holds the transaction's ID. Keying the rows by it keeps the
        // checks independent of the order in which the list shows them.
        QHash<qint64, QStringList> rows;
        for (int r = 0; r < w->transactionList->listCount(); ++r)
            rows.insert(w->transactionList->cellTag(r, 0).toLongLong(),
                        {w->transactionList->cellText(r, 0), w->transactionList->cellText(r, 1), w->transactionList->cellText(r, 2),
                         w->transactionList->cellText(r, 3)});
        // The columns are date, from account, to account and amount. The date has no leading
        // zeros, and the amount has a thousands separator and two decimals.
        QCOMPARE(rows.value(t2024), (QStringList{QStringLiteral("2/3/2024"), QStringLiteral("Checking"),
                                                 QStringLiteral("Food"), QStringLiteral("1,234.50")}));
        QCOMPARE(rows.value(t2026).value(3), QStringLiteral("-20.00"));
        QCOMPARE(rows.value(t2026).value(1), QStringLiteral("Food"));
        QCOMPARE(rows.value(euro).value(3), QStringLiteral("20.00"));
        QCOMPARE(rows.value(first).value(3), QStringLiteral("7.00"));
        QCOMPARE(rows.value(line).value(3), QStringLiteral("3.00"));

        // each activation of the window reads the list again
        addTx(person, food, bank, 1, QStringLiteral("2026-06-01 00:00:00"), 2026);
        // Adding the row alone must not change the list. Together with the check after the
        // activation, this shows that it is the event that brings the sixth row. The event is sent
        // directly, so the window need not really become active.
        QCOMPARE(w->transactionList->listCount(), 5);
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(w, &activate);
        QCOMPARE(w->transactionList->listCount(), 6);

        // a new person lists nothing, and printing says so without a print dialog
        QPointer<PersonWindow> blank = new PersonWindow;
        blank->loadBlankPerson();
        blank->loadTransactions();
        QCOMPARE(blank->transactionList->listCount(), 0);
        // The command counts as handled even though nothing is printed.
        QVERIFY(blank->handleMenuCommand(QStringLiteral("FilePrint")));
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("There are not transactions for this Person."));
    }

    void transactionsSortByDateAndAmount()
    {
        const qint64 bank = Fixture::addAccount(QStringLiteral("Checking"), 0);
        const qint64 person = Fixture::addPerson(QStringLiteral("Pat"), QString());
        addTx(person, bank, bank, 1234.5, QStringLiteral("2024-02-03 00:00:00"), 2024);
        addTx(person, bank, bank, -20, QStringLiteral("2023-12-01 00:00:00"), 2023);
        addTx(person, bank, bank, 300, QStringLiteral("2026-01-05 00:00:00"), 2026);
        QPointer<PersonWindow> w = new PersonWindow;
        w->personID = person;
        w->show(); // the list sets itself up as it opens
        w->loadTransactions();
        auto column = [&w](int c) {
            QStringList cells;
            for (int r = 0; r < w->transactionList->listCount(); ++r)
                cells << w->transactionList->cellText(r, c);
            return cells;
        };
        // Amounts must sort by value. As text, "1,234.50" would come before "300.00", because '1'
        // is less than '3'.
        w->transactionList->sortItems(3, Qt::AscendingOrder);
        QCOMPARE(column(3), (QStringList{QStringLiteral("-20.00"), QStringLiteral("300.00"), QStringLiteral("1,234.50")}));
        // Dates must sort by time. As text, "1/5/2026" would come first, because '/' is less than
        // the '2' of "12/1/2023", although it is the latest of the three.
        w->transactionList->sortItems(0, Qt::AscendingOrder);
        QCOMPARE(column(0), (QStringList{QStringLiteral("12/1/2023"), QStringLiteral("2/3/2024"), QStringLiteral("1/5/2026")}));
    }

    // The first page holds 45 rows and the second 46, so the limits are at 45 and at 45 + 46 = 91.
    // A new page may start only when a further row needs it. If it started right after the last
    // fitting row, 45 rows would give 2 pages and 91 would give 3.
    void printBreaksPagesOnlyBeforeARow_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("pages");
        QTest::newRow("one row") << 1 << 1;
        QTest::newRow("first page exactly full") << 45 << 1;
        QTest::newRow("one row over") << 46 << 2;
        QTest::newRow("second page exactly full") << 91 << 2;
        QTest::newRow("one row over the second") << 92 << 3;
    }

    void printBreaksPagesOnlyBeforeARow()
    {
        QFETCH(int, rows);
        QFETCH(int, pages);
        const qint64 bank = Fixture::addAccount(QStringLiteral("Checking"), 0);
        const qint64 food = Fixture::addAccount(QStringLiteral("Food"), 4);
        const qint64 person = Fixture::addPerson(QStringLiteral("Pat"), QStringLiteral("Doe"));
        {
            // One write group wraps the inserts, so up to 92 rows are committed together and not
            // one by one. The inner braces end the group before the window reads the rows.
            Db::WriteGroup group;
            for (int i = 0; i < rows; ++i)
                addTx(person, bank, food, i + 1, QStringLiteral("2026-01-01 00:00:00"));
            group.commit();
        }
        const QString pdf = preparePdfPrinter();
        QPointer<PersonWindow> w = new PersonWindow;
        w->personID = person;
        w->loadPerson();
        w->loadTransactions();
        QCOMPARE(w->transactionList->listCount(), rows);
        // The result is false after a successful print, and it is false after a cancelled one as
        // well. It therefore says nothing about whether something was printed, and the page count
        // of the file has to show that.
        QCOMPARE(w->printTransactions(), false);
        QCOMPARE(pdfPages(pdf), pages);
    }

    void printCancelledPrintsNothing()
    {
        const qint64 person = Fixture::addPerson(QStringLiteral("Pat"), QString());
        addTx(person, 1, 2, 5, QStringLiteral("2026-01-01 00:00:00"));
        const QString pdf = preparePdfPrinter();
        // Makes the simulated print dialog answer Cancel. The person has a transaction, so the
        // code gets as far as the dialog and does not stop at the message about an empty list.
        // That no message was recorded confirms it.
        TestEnv::prompter().printAccepted = false;
        QPointer<PersonWindow> w = new PersonWindow;
        w->personID = person;
        w->loadTransactions();
        QCOMPARE(w->printTransactions(), false);
        TestEnv::prompter().printAccepted = true;
        QVERIFY(!QFile::exists(pdf));
        QCOMPARE(TestEnv::prompter().asked.size(), 0);
    }

    // ---- quick add ----

    void quickAddSplitsAtFirstBlank_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("three words") << "Mary Ann Smith" << "Mary" << "Ann Smith";
        QTest::newRow("one word") << "Cher" << "Cher" << "";
        QTest::newRow("leading blank") << " Lee" << "" << "Lee";
        QTest::newRow("trailing blank") << "Bob " << "Bob" << "";
        QTest::newRow("two blanks") << "Ann  Lee" << "Ann" << " Lee";
        QTest::newRow("tab only") << "Ann\tLee" << "Ann\tLee" << "";
        QTest::newRow("empty") << "" << "" << "";
    }

    void quickAddSplitsAtFirstBlank()
    {
        QFETCH(QString, name);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QuickAddPersonWindow d;
        d.prepareFromName(name);
        QCOMPARE(d.firstNameField->text(), first);
        QCOMPARE(d.lastNameField->text(), last);
        QCOMPARE(d.companyField->text(), QString());
        QCOMPARE(d.typeList->currentRow(), 0);
        QCOMPARE(d.typeExplanationLabel->text(),
                 QStringLiteral("A person or company from whom you generally purchase goods or services."));
        // -1 means that no person has been created yet, and filling in the form must not change
        // that.
        QCOMPARE(d.createdPersonID, -1);
    }

    void quickAddShowModal_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("created");
        QTest::addColumn<qint64>("type");
        QTest::newRow("OK as customer") << "ok-customer" << true << qint64(2);
        QTest::newRow("double click employee") << "doubleclick-employee" << true << qint64(1);
        QTest::newRow("OK as vendor with company") << "ok-company" << true << qint64(0);
        QTest::newRow("cancel") << "cancel" << false << qint64(0);
        QTest::newRow("escape") << "escape" << false << qint64(0);
        QTest::newRow("close box") << "close" << false << qint64(0);
        QTest::newRow("insert fails") << "fail" << false << qint64(0);
        QTest::newRow("insert fails, then OK again") << "fail-then-ok" << true << qint64(0);
    }

    void quickAddShowModal()
    {
        QFETCH(QString, action);
        QFETCH(bool, created);
        QFETCH(qint64, type);
        Fixture::addPerson(QStringLiteral("Jo"), QStringLiteral("Ray")); // the same name is added again beside it
        // The two failing actions share the trigger and the failing OK. They differ only in
        // whether OK is pressed again once the trigger is gone.
        const bool fails = action.startsWith(QLatin1String("fail"));
        if (fails)
            Fixture::exec("CREATE TEMP TRIGGER failins BEFORE INSERT ON main.People BEGIN SELECT RAISE(ABORT, 'injected'); END");

        QuickAddPersonWindow d;
        bool acted = false;
        bool keptAfterFailure = false;
        // showModal does not return until the dialog is closed, so the user's part has to be
        // queued beforehand. The timer fires in the dialog's own event loop. Giving &d as the
        // context drops the call if the dialog is destroyed first.
        QTimer::singleShot(0, &d, [&] {
            acted = true;
            if (action == QLatin1String("ok-customer")) {
                d.typeList->setCurrentRow(2);
                d.okButton->click();
            } else if (action == QLatin1String("doubleclick-employee")) {
                d.typeList->setCurrentRow(1);
                // The signal is emitted directly, which avoids working out mouse positions for the
                // row. The row is made current beforehand, as a real double click would do.
                emit d.typeList->itemDoubleClicked(d.typeList->item(1));
            } else if (action == QLatin1String("ok-company")) {
                d.companyField->setText(QStringLiteral("Ray Co"));
                d.okButton->click();
            } else if (action == QLatin1String("cancel")) {
                d.cancelButton->click();
            } else if (action == QLatin1String("escape")) {
                QTest::keyClick(&d, Qt::Key_Escape);
            } else if (action == QLatin1String("close")) {
                d.close();
            } else {
                d.okButton->click();
                // A refused save was told; the window stays with what was typed.
                keptAfterFailure = d.isVisible() && d.firstNameField->text() == QLatin1String("Jo")
                                   && d.lastNameField->text() == QLatin1String("Ray");
                // The trigger is removed in both failing cases. With "fail" nobody presses OK
                // again, so the dialog is still open and is rejected below, which must return -1.
                // With "fail-then-ok" the same dialog must now be able to save.
                Fixture::exec("DROP TRIGGER temp.failins");
                if (action == QLatin1String("fail-then-ok"))
                    d.okButton->click();
            }
            // a dialog still open here would hang the test
            if (d.isVisible())
                d.reject();
        });
        const qint64 result = d.showModal(QStringLiteral("Jo Ray"));
        QVERIFY(acted);
        QVERIFY(!d.isVisible());
        if (fails) {
            QVERIFY(keptAfterFailure);
            QVERIFY(TestEnv::prompter().messages().join(QLatin1Char('\n')).contains(QStringLiteral("injected")));
        }
        if (!created) {
            QCOMPARE(result, -1);
            // The one row is the Jo Ray added at the start. For a failed insert this shows that
            // nothing of the attempt was kept.
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), 1);
            if (action == QLatin1String("fail"))
                QVERIFY(TestEnv::prompter().lastMessage().contains(QStringLiteral("injected")));
            return;
        }
        QVERIFY(result > 0);
        // Two rows: a person with the same name is added as a new one, and the existing one is
        // neither reused nor overwritten.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), 2);
        QCOMPARE(Fixture::count("SELECT Type FROM People WHERE ID = ?", {result}), type);
        QCOMPARE(Fixture::value("SELECT FirstName || '|' || LastName || '|' || Company FROM People WHERE ID = ?", {result})
                     .toString(),
                 action == QLatin1String("ok-company") ? QStringLiteral("Jo|Ray|Ray Co") : QStringLiteral("Jo|Ray|"));
        // Fields that the quick add does not offer stay NULL. The company is different: the
        // concatenation above only works if it is stored as empty text when left blank.
        QVERIFY(Fixture::value("SELECT Email FROM People WHERE ID = ?", {result}).isNull());
    }

    // ---- merging ----

    void mergeMovesTransactionsAndRecurringItems()
    {
        // Ann, Ben and the company are merged, and Dee stays out as a control whose rows must not
        // move. The company has neither first nor last name, which also checks its label.
        const qint64 a = Fixture::addPerson(QStringLiteral("Ann"), QStringLiteral("A"));
        const qint64 b = Fixture::addPerson(QStringLiteral("Ben"), QStringLiteral("B"));
        const qint64 c = Fixture::addPerson(QString(), QString(), {{"Company", QStringLiteral("Cee Corp")}});
        const qint64 d = Fixture::addPerson(QStringLiteral("Dee"), QStringLiteral("D"));
        const qint64 ta = addTx(a, 1, 2, 1, QStringLiteral("2026-01-01 00:00:00"));
        const qint64 tb = addTx(b, 1, 2, 2, QStringLiteral("2026-01-01 00:00:00"));
        const qint64 tc = addTx(c, 1, 2, 3, QStringLiteral("2026-01-01 00:00:00"));
        const qint64 td = addTx(d, 1, 2, 4, QStringLiteral("2026-01-01 00:00:00"));
        const qint64 none = addTx(0, 1, 2, 5, QStringLiteral("2026-01-01 00:00:00"));
        const qint64 ra = addRecurring(a);
        const qint64 rc = addRecurring(c);
        const qint64 rd = addRecurring(d);
        // The kept person's own data is read before the merge and compared after it. Nothing from
        // the removed people, such as the company name Cee Corp, may be copied into it.
        const QString targetRow = Fixture::value("SELECT Company || Phone1 FROM People WHERE ID = ?", {b}).toString();

        QWidget* opened = PeopleWindows::mergeSelectedPeople({a, b, 0, c});
        auto* w = qobject_cast<MergePeopleWindow*>(opened);
        QVERIFY(w);
        QCOMPARE(w->keptPersonPopup->count(), 3); // no row for "no person"
        QCOMPARE(w->keptPersonPopup->itemText(0), QStringLiteral("Ann A"));
        QCOMPARE(w->keptPersonPopup->itemText(2), QStringLiteral("Cee Corp (*)"));
        QCOMPARE(w->keptPersonPopup->currentIndex(), 0);
        // The person kept is neither the preselected one nor at the end of the list, so the merge
        // has to take people from before and after it. Code that kept the first entry regardless
        // would fail here.
        w->keptPersonPopup->setCurrentIndex(1); // keep Ben, in the middle
        QVERIFY(w->onMergeClicked());

        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("The selected people have been successfully merged!"));
        QCOMPARE(m_mainReloads, 1);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People WHERE ID IN (?, ?)", {a, c}), 0);
        QCOMPARE(Fixture::value("SELECT Company || Phone1 FROM People WHERE ID = ?", {b}).toString(), targetRow);
        for (qint64 t : {ta, tb, tc})
            QCOMPARE(Fixture::count("SELECT Payee FROM Transactions WHERE ID = ?", {t}), b);
        QCOMPARE(Fixture::count("SELECT Payee FROM Transactions WHERE ID = ?", {td}), d);
        // Payee 0 stands for no person. It was in the selection that was passed in, and this
        // transaction must still not be given to Ben.
        QCOMPARE(Fixture::count("SELECT Payee FROM Transactions WHERE ID = ?", {none}), 0);
        QCOMPARE(Fixture::count("SELECT Payee FROM RecurringTransactions WHERE ID = ?", {ra}), b);
        QCOMPARE(Fixture::count("SELECT Payee FROM RecurringTransactions WHERE ID = ?", {rc}), b);
        QCOMPARE(Fixture::count("SELECT Payee FROM RecurringTransactions WHERE ID = ?", {rd}), d);
    }

    // Two people of one name are told apart by company and e-mail, and the window lists
    // who is merged into the person kept.
    void mergeWindowTellsPeopleApart()
    {
        // The label adds company and e-mail after the name. For the second Pat Lee the company
        // None is left out, so only the e-mail follows. A person known by company alone is shown
        // by that company with "(*)".
        const qint64 work = Fixture::addPerson(QStringLiteral("Pat"), QStringLiteral("Lee"),
                                               {{"Company", QStringLiteral("Acme")}, {"Email", QStringLiteral("pat@acme.example")}});
        const qint64 home = Fixture::addPerson(QStringLiteral("Pat"), QStringLiteral("Lee"),
                                               {{"Company", QStringLiteral("None")}, {"Email", QStringLiteral("pat@home.example")}});
        const qint64 shop = Fixture::addPerson(QString(), QString(), {{"Company", QStringLiteral("Lee Shop")}});
        QPointer<MergePeopleWindow> w = qobject_cast<MergePeopleWindow*>(PeopleWindows::mergeSelectedPeople({work, home, shop}));
        QVERIFY(w);
        QCOMPARE(w->keptPersonPopup->itemText(0), QStringLiteral("Pat Lee - Acme, pat@acme.example"));
        QCOMPARE(w->keptPersonPopup->itemText(1), QStringLiteral("Pat Lee - pat@home.example"));
        QCOMPARE(w->keptPersonPopup->itemText(2), QStringLiteral("Lee Shop (*)"));
        // Reads the list anew at each call, so the same lambda can be used before and after the
        // choice changes.
        auto merged = [&w] {
            QStringList rows;
            for (int i = 0; i < w->mergedPeopleList->count(); ++i)
                rows << w->mergedPeopleList->item(i)->text();
            return rows;
        };
        QCOMPARE(merged(), (QStringList{"Pat Lee - pat@home.example", "Lee Shop (*)"}));
        // Changing the choice rebuilds the list: the person now kept leaves it and the former one
        // comes back, in the order of the selection.
        w->keptPersonPopup->setCurrentIndex(1);
        QCOMPARE(merged(), (QStringList{"Pat Lee - Acme, pat@acme.example", "Lee Shop (*)"}));
        w->close();
    }

    void mergeFailureLeavesEveryoneInPlace_data()
    {
        // Each row makes a different step of the merge fail. Cal is the last one selected, so if
        // Ben is deleted before him, that delete has already succeeded when the error occurs and
        // must be undone as well.
        QTest::addColumn<QString>("trigger");
        QTest::newRow("deleting the second person") << "CREATE TEMP TRIGGER f BEFORE DELETE ON main.People WHEN "
                                                       "OLD.FirstName = 'Cal' BEGIN SELECT RAISE(ABORT, 'injected'); END";
        QTest::newRow("moving transactions") << "CREATE TEMP TRIGGER f BEFORE UPDATE ON main.Transactions WHEN "
                                                "OLD.Payee > 0 BEGIN SELECT RAISE(ABORT, 'injected'); END";
        QTest::newRow("moving recurring items") << "CREATE TEMP TRIGGER f BEFORE UPDATE ON main.RecurringTransactions "
                                                   "BEGIN SELECT RAISE(ABORT, 'injected'); END";
    }

    void mergeFailureLeavesEveryoneInPlace()
    {
        QFETCH(QString, trigger);
        const qint64 a = Fixture::addPerson(QStringLiteral("Ann"), QStringLiteral("A"));
        const qint64 b = Fixture::addPerson(QStringLiteral("Ben"), QStringLiteral("B"));
        const qint64 c = Fixture::addPerson(QStringLiteral("Cal"), QStringLiteral("C"));
        // Each person gets a transaction and a recurring item, so that each of the three triggers
        // has a row to act on. Without them the merge would run through and the test would check
        // nothing.
        for (qint64 p : {a, b, c}) {
            addTx(p, 1, 2, 1, QStringLiteral("2026-01-01 00:00:00"));
            addRecurring(p);
        }
        const QString before = snapshot();
        Fixture::exec(trigger.toStdString());

        QPointer<MergePeopleWindow> w = qobject_cast<MergePeopleWindow*>(PeopleWindows::mergeSelectedPeople({a, b, c}));
        QVERIFY(w);
        QVERIFY(!w->onMergeClicked());
        // All three tables must equal the snapshot, which shows that the merge is a single unit:
        // moved payees and deleted people are both rolled back.
        QCOMPARE(snapshot(), before);
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: ")));
        QVERIFY(!TestEnv::prompter().messages().contains(QStringLiteral("The selected people have been successfully merged!")));
        QVERIFY(w && w->isVisible());
        QCOMPARE(m_mainReloads, 0);
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);
    }

    void mergeNeedsTwoRealPeople()
    {
        const qint64 a = Fixture::addPerson(QStringLiteral("Ann"), QString());
        const qint64 unnamed = addTx(0, 1, 2, 5, QStringLiteral("2026-01-01 00:00:00"));
        QVERIFY(!PeopleWindows::mergeSelectedPeople({a}));
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("Please select two or more people to merge."));
        // 0 and -1 are not stored people, so this selection still holds just one real person and
        // no window is opened.
        QVERIFY(!PeopleWindows::mergeSelectedPeople({a, 0, -1}));
        // the payee 0 ("no person") is never merged, so transactions without payee stay so
        QVERIFY(MergePeopleWindow::mergeInto(a, {0, -1, a}));
        QCOMPARE(Fixture::count("SELECT Payee FROM Transactions WHERE ID = ?", {unnamed}), 0);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), 1);
        // With 0 as the target the call must refuse. Otherwise Ann would be removed and her rows
        // would be left with no payee.
        QVERIFY(!MergePeopleWindow::mergeInto(0, {a}));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), 1);
    }

    // The people pane's commands and the quick adds of the register and the transaction
    // window reach these windows.
    void peoplePaneCommandsOpenPeopleWindows()
    {
        QVector<qint64> ids;
        for (const char* name : {"Ann", "Bob", "Cid"})
            ids << Fixture::addPerson(QString::fromLatin1(name), QStringLiteral("X"));
        AlternatingListBox list;
        // Extended selection lets the second setSelected add to the first. In a single selection
        // list it would replace it, and two people could not be chosen.
        list.setSelectionMode(QAbstractItemView::ExtendedSelection);
        // The commands find the person through the tag of the first cell. The text "p" is the same
        // in all rows, so nothing can be identified by name.
        for (qint64 id : ids)
            list.setCellTag(list.addRow(QStringList{QStringLiteral("p")}), 0, id);
        auto openEditors = [] {
            QList<PersonWindow*> open;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* p = qobject_cast<PersonWindow*>(w); p && p->isVisible())
                    open.append(p);
            }
            return open;
        };

        // Rows count from 0, so this is Bob. With a single selected row no window is opened.
        // Adding Cid makes the two that a merge needs.
        list.Row(1)->setSelected(true);
        QVERIFY(!PeoplePane::mergeSelectedPeople(&list));
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("Please select two or more people to merge."));
        list.Row(2)->setSelected(true);
        auto* merge = qobject_cast<MergePeopleWindow*>(PeoplePane::mergeSelectedPeople(&list));
        QVERIFY(merge);
        QCOMPARE(merge->peopleToMerge, (QVector<qint64>{ids.at(1), ids.at(2)}));
        QCOMPARE(merge->keptPersonPopup->itemText(0), QStringLiteral("Bob X"));

        // Editing needs one person, so Bob's row is made the current one after the selection of
        // two. Exactly one stored person and one new one must then be open.
        list.setCurrentItem(list.Row(1));
        PeoplePane::editSelectedPerson(&list);
        PeoplePane::addNewPerson();
        const QList<PersonWindow*> editors = openEditors();
        QCOMPARE(editors.size(), 2);
        QSet<qint64> shown;
        for (PersonWindow* e : editors)
            shown.insert(e->personID);
        // Compared as a set, because the order of the open windows is not defined. -1 is the
        // editor for the new person.
        QCOMPARE(shown, (QSet<qint64>{ids.at(1), -1}));
    }

    void quickAddOfRegisterAndTransactionWindow_data()
    {
        QTest::addColumn<bool>("fromRegister");
        QTest::newRow("register row") << true;
        QTest::newRow("transaction window") << false;
    }

    void quickAddOfRegisterAndTransactionWindow()
    {
        QFETCH(bool, fromRegister);
        // This call wires the register to the quick add. The two callbacks are checked before use,
        // because calling one that was not set would stop the test with an unclear error.
        registerRegisterWindows();
        QVERIFY(registerServices().quickAddPerson);
        QVERIFY(TransactionWindow::quickAddPerson);
        QString shownFirst;
        // Both entry points open the dialog themselves, so the test has no pointer to it. The
        // queued call looks for it among the top level windows once the dialog's event loop runs,
        // and OK then lets the blocking call return.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* d = qobject_cast<QuickAddPersonWindow*>(w); d && d->isVisible()) {
                    shownFirst = d->firstNameField->text();
                    d->okButton->click();
                }
            }
        });
        const qint64 id = fromRegister ? registerServices().quickAddPerson(QStringLiteral("Jo Ray"), nullptr)
                                       : TransactionWindow::quickAddPerson(QStringLiteral("Jo Ray"));
        // The first name was read inside the dialog, so this also shows that the typed name was
        // already split before OK was pressed.
        QCOMPARE(shownFirst, QStringLiteral("Jo"));
        QVERIFY(id > 0);
        QCOMPARE(Fixture::value("SELECT FirstName || '|' || LastName FROM People WHERE ID = ?", {id}).toString(),
                 QStringLiteral("Jo|Ray"));
    }

    void mergeCancelAndEscapeWriteNothing()
    {
        const qint64 a = Fixture::addPerson(QStringLiteral("Ann"), QString());
        const qint64 b = Fixture::addPerson(QStringLiteral("Ben"), QString());
        const QString before = snapshot();
        QPointer<MergePeopleWindow> w = qobject_cast<MergePeopleWindow*>(PeopleWindows::mergeSelectedPeople({a, b}));
        QVERIFY(w);
        w->onCancelClicked();
        // The window may be deleted as it closes, so a null pointer counts as closed too. The
        // merge is then opened again to test Escape on a fresh window.
        QVERIFY(!w || !w->isVisible());
        w = qobject_cast<MergePeopleWindow*>(PeopleWindows::mergeSelectedPeople({a, b}));
        QTest::keyClick(w, Qt::Key_Escape);
        QVERIFY(!w || !w->isVisible());
        QCOMPARE(snapshot(), before);
    }
};

// The class uses Q_OBJECT in a source file and not in a header, so its moc output has to be
// included at the end, after the class is fully declared.
QM_TEST_MAIN(TestPeople)
#include "tst_people.moc"
