#include "CurrencyChanges.h"
#include "Fixtures.h"
#include "ImportWizards.h"
#include "ModalAnswerer.h"
#include "TestCompany.h"
#include "TestSupport.h"

#include "accounts/AccountWindows.h"
#include "accounts/AssociationWindow.h"
#include "accounts/HistoricalDataWindow.h"
#include "accounts/AccountWindow.h"
#include "accounts/SelectAccountDialog.h"
#include "app/AppCommands.h"
#include "controls/CalendarOpenerView.h"
#include "controls/LocalizedCheckBox.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/LocalizedPushButton.h"
#include "controls/LocalizedStaticText.h"
#include "controls/SelectAllEditField.h"
#include "controls/AlternatingListBox.h"
#include "controls/MoneyField.h"
#include "import/DelimitedImportWindow.h"
#include "import/ImportFileWindows.h"
#include "mainwindow/AccountTreeList.h"
#include "model/AccountInfo.h"
#include "model/CompanySettings.h"
#include "model/Globals.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "platform/Db.h"

#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

// The account editor, the account picker, the association rename and the historical data
// window, each over a fresh company file.
class TestAccounts : public QObject {
    Q_OBJECT
private:
    // An account with totals fields, as the editor stores one.
    static qint64 addAccount(const QString& name, int type, const QString& association = QStringLiteral("None"),
                             qint64 parent = -1)
    {
        return Fixture::addAccount(name, type,
                                   {{"Association", association}, {"AccountAttachedTo", parent},
                                    {"TotalsFields", QStringLiteral("x")}, {"Inactive", 0}});
    }
    static QVariant setting(const char* name)
    {
        return Fixture::companySetting(QLatin1String(name), "SettingNumberValue");
    }
    static qint64 newestAccount() { return Fixture::count("SELECT MAX(ID) FROM Accounts"); }
    // A blank editor as Globals::editAccount prepares it.
    // The account editor on screen (the one Globals::editAccount opened), if any.
    static AccountWindow* shownAccountWindow()
    {
        AccountWindow* w = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* a = qobject_cast<AccountWindow*>(top); a && a->isVisible())
                w = a;
        return w;
    }
    static std::unique_ptr<AccountWindow> blankEditor()
    {
        auto w = std::make_unique<AccountWindow>();
        w->loadAccountTypes();
        w->loadBlankAccount();
        return w;
    }
    static std::unique_ptr<AccountWindow> editorFor(qint64 id)
    {
        auto w = std::make_unique<AccountWindow>();
        w->loadAccountTypes();
        w->accountID = id;
        w->loadAccount();
        return w;
    }
    static bool shown(QWidget* w) { return !w->isHidden(); }

    // The historical data window on screen and active, or null.
    static HistoricalDataWindow* shownHistoricalWindow()
    {
        HistoricalDataWindow* w = HistoricalDataWindow::instance();
        w->show();
        w->activateWindow();
        return QTest::qWaitForWindowActive(w) ? w : nullptr;
    }
    // Keys go where the user's keys go: to the focused widget, one by one (the first key typed
    // may open an editor that takes the next).
    static void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(TestEnv::focused(), key, modifiers);
    }
    static void typeKeys(const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(TestEnv::focused(), c.toLatin1());
    }
    // Presses Tab until `target` has the focus (false when a round never reaches it).
    static bool tabTo(QWidget* target)
    {
        for (int i = 0; i < 20 && QApplication::focusWidget() != target; ++i)
            pressKey(Qt::Key_Tab);
        return QApplication::focusWidget() == target;
    }

private slots:
    void initTestCase()
    {
        registerAccountWindows();
        ImportFileWindows::registerImportFileWindows();
        DelimitedImportWindows::registerDelimitedImport();
    }
    void init()
    {
        TestEnv::openNewCompany();
        TestEnv::prompter().reset();
        TestEnv::beeper().count = 0;
    }
    void cleanup()
    {
        if (DelimitedImportWindow* w = DelimitedImportWindow::existing()) {
            (void)QTest::qWaitFor([w] { return !w->isBusy(); }, 5000);
            delete w;
        }
        if (auto* h = HistoricalDataWindow::existing())
            delete h;
        if (auto* a = AssociationWindow::existing())
            delete a;
        // An editor a test left open with typed work (the question answered Cancel).
        QList<QPointer<QWidget>> editors;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<AccountWindow*>(top))
                editors.append(top);
        qDeleteAll(editors);
        TestEnv::closeCompany();
    }

    // ---- account editor: loading and field rules ---------------------------------------------

    void blankAccountOpensAsBank()
    {
        addAccount(QStringLiteral("Checking"), 0, QStringLiteral("Home"));
        auto w = blankEditor();
        QCOMPARE(w->typePopup()->listIndex(), 0);
        QCOMPARE(w->openingDateField()->text(), ValueText::formatDate(TestEnv::clock().today()));
        QVERIFY(shown(w->openingDateField()) && shown(w->calendarOpener()));
        QVERIFY(!shown(w->taxableCheckBox()));
        QVERIFY(shown(w->taxAccountCheckBox()));
        QCOMPARE(w->parentPopup()->currentText(), QStringLiteral("None"));
        QCOMPARE(w->currencyPopup()->currentText(), QStringLiteral("None Specified"));
        QCOMPARE(w->currencyPopup()->currentData().toString(), QStringLiteral("none"));
        // "None Specified", a separator, one row per currency, the default one marked
        const CurrencyRates::CurrencyTable before = CurrencyRates::currencies();
        const QString beforeDefault = CurrencyRates::defaultCurrency();
        CurrencyRates::setCurrencies({{"CU1", "$", "USD"}, {"CU2", "€", "EUR"}});
        CurrencyRates::setDefaultCurrency(QStringLiteral("CU1"));
        w->loadCurrencies(QStringLiteral("CU2"));
        const QStringList rows{w->currencyPopup()->itemText(2), w->currencyPopup()->itemText(3)};
        const QString chosen = w->currencyPopup()->currentData().toString();
        // An ID stored in other letters or with spaces names the same currency.
        w->loadCurrencies(QStringLiteral(" cu2"));
        const QString chosenAsStored = w->currencyPopup()->currentData().toString();
        CurrencyRates::setCurrencies(before);
        CurrencyRates::setDefaultCurrency(beforeDefault);
        QCOMPARE(rows, (QStringList{"$ (USD) DEFAULT", "€ (EUR)"}));
        QCOMPARE(chosen, QStringLiteral("CU2"));
        QCOMPARE(chosenAsStored, QStringLiteral("CU2"));
        QCOMPARE(w->associationCombo()->currentText(), QString());
        QVERIFY(w->associationCombo()->isEnabled());
        QVERIFY(w->associationCombo()->findText(QStringLiteral("Home")) >= 0);
        QCOMPARE(w->currentHelpTitle, QStringLiteral("Control Help"));
    }

    void typeRules_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("opening");
        QTest::addColumn<bool>("taxable");
        QTest::newRow("bank") << 0 << true << false;
        QTest::newRow("cash") << 1 << true << false;
        QTest::newRow("credit card") << 2 << true << false;
        QTest::newRow("income") << 3 << false << true;
        QTest::newRow("expense") << 4 << false << true;
        QTest::newRow("receivable") << 5 << false << false;
        QTest::newRow("payable") << 6 << false << false;
        QTest::newRow("asset") << 7 << true << false;
        QTest::newRow("liability") << 8 << true << false;
        QTest::newRow("equity") << 9 << true << false;
    }
    void typeRules()
    {
        QFETCH(int, type);
        QFETCH(bool, opening);
        QFETCH(bool, taxable);
        // one top-level account of every type, and a sub-account that is never offered
        QVector<qint64> ids;
        for (int t = 0; t < 10; ++t)
            ids << addAccount(QStringLiteral("Top %1").arg(t), t);
        addAccount(QStringLiteral("Sub"), type, QStringLiteral("None"), ids.at(type));

        auto w = blankEditor();
        w->taxAccountCheckBox()->setChecked(true);
        w->typePopup()->setListIndex(3); // income: the taxable box shows, keep it checked
        w->taxableCheckBox()->setChecked(true);
        w->typePopup()->setListIndex(type);

        QCOMPARE(shown(w->openingDateLabel()), opening);
        QCOMPARE(shown(w->openingBalanceLabel()), opening);
        QCOMPARE(shown(w->openingDateField()), opening);
        QCOMPARE(shown(w->openingBalanceField()), opening);
        QCOMPARE(shown(w->calendarOpener()), opening);
        QCOMPARE(shown(w->taxableCheckBox()), taxable);
        QCOMPARE(w->taxableCheckBox()->isChecked(), taxable); // kept between income/expense, cleared otherwise
        QVERIFY(shown(w->taxAccountCheckBox()) && w->taxAccountCheckBox()->isChecked());
        // the hidden date keeps its text
        QCOMPARE(w->openingDateField()->text(), ValueText::formatDate(TestEnv::clock().today()));
        // parents: "None", a separator, the one top-level account of this type
        LocalizedPopupMenu* parents = w->parentPopup();
        QCOMPARE(parents->listCount(), 3);
        QCOMPARE(parents->rowTag(2).toLongLong(), ids.at(type));
        QCOMPARE(parents->listIndex(), 0);
    }

    void parentRuleCopiesAssociation()
    {
        const qint64 parent = addAccount(QStringLiteral("Main"), 0, QStringLiteral("Business"));
        auto w = blankEditor();
        w->associationCombo()->setEditText(QStringLiteral("Typed"));
        w->loadParentMenu(parent);
        QVERIFY(!w->associationCombo()->isEnabled());
        QCOMPARE(w->associationCombo()->currentText(), QStringLiteral("Business"));
        w->parentPopup()->setListIndex(0);
        QVERIFY(w->associationCombo()->isEnabled());
        QCOMPARE(w->associationCombo()->currentText(), QStringLiteral("Business"));
        // a type change offers other parents and falls back to "None"
        w->loadParentMenu(parent);
        w->typePopup()->setListIndex(1);
        QCOMPARE(w->parentPopup()->listIndex(), 0);
        QVERIFY(w->associationCombo()->isEnabled());
    }

    void loadExistingAccount()
    {
        const qint64 parent = addAccount(QStringLiteral("Salary"), 3, QStringLiteral("Work"));
        const qint64 id = addAccount(QStringLiteral("Bonus"), 3, QStringLiteral("Own"), parent);
        Fixture::exec("UPDATE Accounts SET Taxable = 1, TaxAccount = 1, StartingBalance = -20, "
                      "Currency = 'CU-gone', Notes = 'n', BankNo = '12' WHERE ID = ?",
                      {id});
        auto w = editorFor(id);
        QCOMPARE(w->accountNameField()->text(), QStringLiteral("Bonus"));
        QCOMPARE(w->typePopup()->listIndex(), 3);
        QVERIFY(shown(w->taxableCheckBox()) && w->taxableCheckBox()->isChecked());
        QVERIFY(w->taxAccountCheckBox()->isChecked());
        QCOMPARE(w->parentPopup()->currentData().toLongLong(), parent);
        QVERIFY(!w->associationCombo()->isEnabled());
        QCOMPARE(w->associationCombo()->currentText(), QStringLiteral("Work")); // the parent's, not its own
        QCOMPARE(w->openingBalanceField()->text(), QStringLiteral("-20.00"));
        QCOMPARE(w->currencyPopup()->currentData().toString(), QStringLiteral("none")); // unknown currency
        QCOMPARE(w->notesField()->toPlainText(), QStringLiteral("n"));
        QCOMPARE(w->bankNumberField()->text(), QStringLiteral("12"));
        // the account is never its own parent
        auto top = editorFor(parent);
        for (int i = 0; i < top->parentPopup()->listCount(); ++i)
            QVERIFY(top->parentPopup()->rowTag(i).toLongLong() != parent);
    }

    void hoverHelpAndPaint()
    {
        auto w = blankEditor();
        w->showHelpFor(w->typePopup());
        QCOMPARE(w->currentHelpTitle, QStringLiteral("Account Type"));
        QVERIFY(w->currentHelpText.startsWith(QStringLiteral("The type of the Account")));
        w->showHelpFor(w->okButton()); // no help: the last help stays
        QCOMPARE(w->currentHelpTitle, QStringLiteral("Account Type"));
        QEvent enter(QEvent::Enter); // the pointer entering a control shows its help
        QApplication::sendEvent(w->notesField(), &enter);
        QCOMPARE(w->currentHelpTitle, QStringLiteral("Notes"));
        QImage img(585, 104, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter g(&img);
        w->paintHelp(g, 585, 104);
        g.end();
        QCOMPARE(QColor(img.pixel(100, 2)), QColor(150, 150, 150));
    }

    // ---- account editor: saving --------------------------------------------------------------

    // An account type without an opening date and balance (the fields hidden) stores neither,
    // whatever the hidden fields hold: no start date that earlier rows would fall before.
    void insertStoresColumns_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("totals");
        QTest::addColumn<bool>("opening");
        QTest::newRow("bank") << 0 << QStringLiteral("0,2,3,5,7,4,") << true;
        QTest::newRow("income") << 3 << QStringLiteral("7,17,13,20,9,18,") << false;
        QTest::newRow("expense") << 4 << QStringLiteral("7,17,13,20,9,18,") << false;
        QTest::newRow("liability") << 8 << QStringLiteral("0,2,3,5,7,4,") << true;
    }
    void insertStoresColumns()
    {
        QFETCH(int, type);
        QFETCH(QString, totals);
        QFETCH(bool, opening);
        auto w = blankEditor();
        w->accountNameField()->setText(QStringLiteral("New One"));
        w->typePopup()->setListIndex(type);
        w->descriptionField()->setText(QStringLiteral("desc"));
        w->openingDateField()->setText(QStringLiteral("3/4/2025"));
        w->openingBalanceField()->setText(QStringLiteral("1,234.50"));
        w->onOkClicked();
        QCOMPARE(w->associationCombo()->currentText(), QStringLiteral("None"));
        const qint64 id = newestAccount();
        QVERIFY(id > 0);
        QCOMPARE(w->createdAccountID, id);
        QCOMPARE(Fixture::accountColumn(id, "Name").toString(), QStringLiteral("New One"));
        QCOMPARE(Fixture::accountColumn(id, "Type").toInt(), type);
        QCOMPARE(Fixture::accountColumn(id, "TotalsFields").toString(), totals);
        QCOMPARE(Fixture::accountColumn(id, "Association").toString(), QStringLiteral("None"));
        QCOMPARE(Fixture::accountColumn(id, "AccountAttachedTo").toLongLong(), qint64(-1));
        QCOMPARE(Fixture::accountColumn(id, "Inactive").toInt(), 0);
        QCOMPARE(Fixture::accountColumn(id, "Currency").toString(), QStringLiteral("none"));
        QCOMPARE(Fixture::accountColumn(id, "Description").toString(), QStringLiteral("desc"));
        QCOMPARE(Fixture::accountColumn(id, "StartingBalance").toDouble(), opening ? 1234.5 : 0.0);
        QCOMPARE(Fixture::accountColumn(id, "StartDate").toString(), opening ? QStringLiteral("2025-03-04 00:00:00") : QString());
        QVERIFY(Fixture::accountColumn(id, "YearStartBalances").isValid()); // the cache was computed
    }

    // An Opening Date that does not read is refused with the date message and the focus back
    // in the field, never stored as no start date; an empty one means no start date.
    void openingDateIsReadWhole_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");  // "-": refused; "": no start date
        QTest::addColumn<QString>("message"); // of a refusal
        const QString unreadable =
            QStringLiteral("The Date format is not compatible with your system setup. Please try entering another date.");
        QTest::newRow("no date") << "soon" << "-" << unreadable;
        QTest::newRow("no such day") << "2/30/2025" << "-" << "The date \"2/30/2025\" does not exist.";
        QTest::newRow("no such month") << "13/13/13" << "-" << "The date \"13/13/13\" does not exist.";
        QTest::newRow("year out of range") << "1/5/1234" << "-" << "The year 1234 is out of range.";
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("spaces around") << " 3/4/2025 " << "2025-03-04 00:00:00" << "";
    }
    void openingDateIsReadWhole()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, message);
        for (const bool existing : {false, true}) {
            const qint64 id = existing ? addAccount(QStringLiteral("Dated"), 0) : 0;
            if (existing)
                Fixture::exec("UPDATE Accounts SET StartDate = '2024-01-01 00:00:00' WHERE ID = ?", {id});
            auto w = existing ? editorFor(id) : blankEditor();
            if (!existing)
                w->accountNameField()->setText(QStringLiteral("New One"));
            w->show();
            QVERIFY(QTest::qWaitForWindowActive(w.get()));
            w->openingDateField()->setText(typed);
            const qint64 before = Fixture::count("SELECT COUNT(*) FROM Accounts");
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
            if (stored == QLatin1String("-")) {
                QCOMPARE(TestEnv::prompter().lastMessage(), message);
                QVERIFY(w->isVisible());
                QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->openingDateField()));
                QCOMPARE(w->openingDateField()->selectedText(), typed);
                QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts"), before);
                if (existing)
                    QCOMPARE(Fixture::accountColumn(id, "StartDate").toString(), QStringLiteral("2024-01-01 00:00:00"));
            } else {
                QVERIFY(!w->isVisible());
                const qint64 saved = existing ? id : newestAccount();
                if (stored.isEmpty() && existing) // an empty field leaves the stored date
                    QCOMPARE(Fixture::accountColumn(saved, "StartDate").toString(), QStringLiteral("2024-01-01 00:00:00"));
                else
                    QCOMPARE(Fixture::accountColumn(saved, "StartDate").toString(), stored);
            }
            TestEnv::prompter().reset();
            Fixture::exec("DELETE FROM Accounts");
        }
    }

    void savedFromCompanySettingsReloadsItsList()
    {
        int reloads = 0;
        AccountWindow::reloadCompanySettingsAccounts = [&reloads] { ++reloads; };
        auto w = blankEditor();
        w->isInCompanySetup = true;
        w->accountNameField()->setText(QStringLiteral("From Setup"));
        QVERIFY(w->saveAccount());
        AccountWindow::reloadCompanySettingsAccounts = nullptr;
        QCOMPARE(reloads, 1);
    }

    void updateExistingAccount()
    {
        const qint64 id = addAccount(QStringLiteral("Wallet"), 1, QStringLiteral("Old"));
        const qint64 sub = addAccount(QStringLiteral("Coins"), 1, QStringLiteral("Other"), id);
        const qint64 subsub = addAccount(QStringLiteral("Pennies"), 1, QStringLiteral("Deep"), sub);
        Db::conn().exec("UPDATE Accounts SET Inactive = 1, CurrentBalance = 999, StartDate = '2024-01-01 00:00:00' "
                        "WHERE Name = 'Wallet'");
        auto w = editorFor(id);
        w->accountNameField()->setText(QStringLiteral("Wallet")); // its own name passes the check
        w->associationCombo()->setEditText(QStringLiteral("New"));
        w->typePopup()->setListIndex(7); // the type changes, TotalsFields does not
        QVERIFY(w->saveAccount());
        QCOMPARE(Fixture::accountColumn(id, "Type").toInt(), 7);
        QCOMPARE(Fixture::accountColumn(id, "TotalsFields").toString(), QStringLiteral("x"));
        QCOMPARE(Fixture::accountColumn(id, "Inactive").toInt(), 0);
        QCOMPARE(Fixture::accountColumn(id, "Association").toString(), QStringLiteral("New"));
        QCOMPARE(Fixture::accountColumn(sub, "Association").toString(), QStringLiteral("New"));
        QCOMPARE(Fixture::accountColumn(subsub, "Association").toString(), QStringLiteral("Deep"));
        // same day and balance: the cache is left alone
        QCOMPARE(Fixture::accountColumn(id, "CurrentBalance").toDouble(), 999.0);
        QCOMPARE(Fixture::accountColumn(id, "StartDate").toString(), QStringLiteral("2024-01-01 00:00:00"));

        // a new opening balance recomputes the cache
        auto again = editorFor(id);
        again->openingBalanceField()->setText(QStringLiteral("50.00"));
        QVERIFY(again->saveAccount());
        QVERIFY(Fixture::accountColumn(id, "CurrentBalance").toDouble() != 999.0);
        QCOMPARE(Fixture::accountColumn(id, "StartingBalance").toDouble(), 50.0);
    }

    void openingDateChangeRecomputesCache_data()
    {
        QTest::addColumn<QString>("storedDate");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("recomputed");
        QTest::newRow("another day") << QStringLiteral("2024-01-01 00:00:00") << QStringLiteral("2/1/2024") << true;
        QTest::newRow("same day") << QStringLiteral("2024-01-01 00:00:00") << QStringLiteral("1/1/2024") << false;
        QTest::newRow("no date stored before") << QString() << QStringLiteral("2/1/2024") << true;
    }
    void openingDateChangeRecomputesCache()
    {
        QFETCH(QString, storedDate);
        QFETCH(QString, typed);
        QFETCH(bool, recomputed);
        const qint64 id = addAccount(QStringLiteral("Dated"), 0);
        Fixture::exec("UPDATE Accounts SET CurrentBalance = 999, StartDate = ? WHERE ID = ?",
                      {storedDate.isEmpty() ? QVariant() : QVariant(storedDate), id});
        auto w = editorFor(id);
        w->openingDateField()->setText(typed);
        QVERIFY(w->saveAccount());
        QCOMPARE(Fixture::accountColumn(id, "CurrentBalance").toDouble() != 999.0, recomputed);
        QVERIFY(Fixture::accountColumn(id, "StartDate").toString().startsWith(QStringLiteral("2024-0")));
    }

    // The cached balances are kept in the account's own currency: a new currency makes them
    // figures of another currency, so they are computed again.
    void currencyChangeRecomputesCache()
    {
        const CurrencyRates::CurrencyTable before = CurrencyRates::currencies();
        const QString beforeDefault = CurrencyRates::defaultCurrency();
        CurrencyRates::setCurrencies({{CurrencyRates::BuiltInID, "$", "USD", "1"}, {"CU2", "E", "EUR", "0.5"}});
        CurrencyRates::setDefaultCurrency(CurrencyRates::BuiltInID);
        const qint64 income = addAccount(QStringLiteral("Sales"), 3);
        const qint64 bank = addAccount(QStringLiteral("Checking"), 0);
        Fixture::exec("UPDATE Accounts SET Currency = ?, StartDate = '2024-01-01 00:00:00' WHERE ID = ?",
                      {CurrencyRates::BuiltInID, bank});
        Fixture::addTransaction(income, bank, 100, QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
        AccountInfo(bank).calculateBalance(0, {}, {}, {}, false, QString(), -2);
        const double inDollars = Fixture::accountColumn(bank, "CurrentBalance").toDouble();

        auto w = editorFor(bank);
        w->loadCurrencies(QStringLiteral("CU2"));
        TestEnv::prompter().answers = {QStringLiteral("Save")}; // what the change of currency does
        const bool saved = w->saveAccount();
        const double cached = Fixture::accountColumn(bank, "CurrentBalance").toDouble();
        const QString cachedYears = Fixture::accountColumn(bank, "YearStartBalances").toString();
        AccountInfo(bank).calculateBalance(0, {}, {}, {}, false, QString(), -2);
        const double fresh = Fixture::accountColumn(bank, "CurrentBalance").toDouble();
        const QString freshYears = Fixture::accountColumn(bank, "YearStartBalances").toString();
        CurrencyRates::setCurrencies(before);
        CurrencyRates::setDefaultCurrency(beforeDefault);

        QVERIFY(saved);
        QCOMPARE(Fixture::accountColumn(bank, "Currency").toString(), QStringLiteral("CU2"));
        QVERIFY(fresh != inDollars); // the figure does depend on the currency
        QCOMPARE(cached, fresh);
        QCOMPARE(cachedYears, freshYears);
    }

    void nameChecks()
    {
        const qint64 taken = addAccount(QStringLiteral("Taken"), 0);
        const qint64 before = Fixture::count("SELECT COUNT(*) FROM Accounts");
        auto w = blankEditor();
        w->accountNameField()->setText(QStringLiteral("Account..."));
        QVERIFY(!w->saveAccount());
        QCOMPARE(TestEnv::beeper().count, 1);
        w->accountNameField()->setText(QStringLiteral("Taken"));
        QVERIFY(!w->saveAccount());
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("That name is already in use!")));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts"), before);
        // a name that differs only in letter case is the same name
        w->accountNameField()->setText(QStringLiteral("tAKEN"));
        QVERIFY(!w->saveAccount());
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("That name is already in use!")));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts"), before);
        w->accountNameField()->setText(QStringLiteral("Other"));
        QVERIFY(w->saveAccount());
        // renaming another account to a used name is refused; an account may change its own case
        auto other = editorFor(newestAccount());
        other->accountNameField()->setText(QStringLiteral("taken"));
        QVERIFY(!other->saveAccount());
        QCOMPARE(Fixture::accountColumn(newestAccount(), "Name").toString(), QStringLiteral("Other"));
        auto same = editorFor(taken);
        same->accountNameField()->setText(QStringLiteral("TAKEN"));
        QVERIFY(same->saveAccount());
        QCOMPARE(Fixture::accountColumn(taken, "Name").toString(), QStringLiteral("TAKEN"));
    }

    // No account without a name: OK (Return) with the name empty or blank is refused in words,
    // with the focus back in Name and nothing stored, however the editor was opened (New
    // Account, an existing account, a row's Quick Add or an import's New Account...).
    void emptyNameIsRefused_data()
    {
        QTest::addColumn<QString>("opened"); // "new", "existing", "for a row"
        QTest::addColumn<QString>("typed");  // typed over the whole name; empty: left as opened
        QTest::newRow("new, untouched") << "new" << "";
        QTest::newRow("new, blanks typed") << "new" << "   ";
        QTest::newRow("existing, name erased") << "existing" << "\b";
        QTest::newRow("for a row, no name given") << "for a row" << "";
    }
    void emptyNameIsRefused()
    {
        QFETCH(QString, opened);
        QFETCH(QString, typed);
        const qint64 id = addAccount(QStringLiteral("Savings"), 0);
        const QString before = Fixture::snapshot({"Accounts"});
        auto& p = TestEnv::prompter();
        QString refusal = QStringLiteral("not asked");
        // Return in the editor, as the user presses it; empty when refused as it should be.
        auto pressReturn = [&](AccountWindow* w) {
            w->activateWindow();
            if (!QTest::qWaitForWindowActive(w)) {
                refusal = QStringLiteral("the editor never came forward");
                return;
            }
            w->accountNameField()->setFocus(Qt::TabFocusReason);
            if (!typed.isEmpty()) {
                w->accountNameField()->selectAll();
                typeKeys(typed);
            }
            p.reset();
            pressKey(Qt::Key_Return);
            if (!w->isVisible())
                refusal = QStringLiteral("the editor closed");
            else if (p.lastMessage() != QLatin1String("Please enter a name for this Account."))
                refusal = QStringLiteral("asked: ") + p.messages().join(QStringLiteral(" / "));
            else if (QApplication::focusWidget() != w->accountNameField())
                refusal = QStringLiteral("the focus is not in Name");
            else
                refusal.clear();
            p.answers = {QStringLiteral("Don't Save")};
            w->cancelButton()->click();
        };
        if (opened == QLatin1String("for a row")) {
            AccountWindow w;
            QTimer::singleShot(0, &w, [&] { pressReturn(&w); });
            QCOMPARE(w.showModal(QString()), qint64(-1));
        } else {
            Globals::editAccount(QVariant(opened == QLatin1String("new") ? qint64(-1) : id), false);
            QPointer<AccountWindow> w = shownAccountWindow();
            QVERIFY(w);
            pressReturn(w);
            QTRY_VERIFY(!w || !w->isVisible());
        }
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        QCOMPARE(Fixture::snapshot({"Accounts"}), before);
    }

    // An account that could not be read shows empty fields: saving them would overwrite the
    // stored account with blanks, so the save is refused and the row stays as it was.
    void unreadAccountIsNeverOverwritten()
    {
        const qint64 id = addAccount(QStringLiteral("Savings"), 0, QStringLiteral("Home"));
        Fixture::exec("UPDATE Accounts SET StartingBalance = 250, Description = 'kept', Currency = 'CU-1111' "
                      "WHERE ID = ?",
                      {id});
        const QString before = Fixture::snapshot({"Accounts"});
        std::unique_ptr<AccountWindow> w;
        {
            // another program holds the file while the editor reads it
            SQLite::Database other(App().companyFilePath.toStdString(), SQLite::OPEN_READWRITE);
            other.exec("BEGIN EXCLUSIVE");
            w = editorFor(id);
            other.exec("ROLLBACK");
        }
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: ")));
        QCOMPARE(w->accountNameField()->text(), QString());
        w->typePopup()->setListIndex(0);
        TestEnv::prompter().reset();
        QVERIFY(!w->saveAccount());
        QCOMPARE(TestEnv::prompter().asked.size(), 1);
        QCOMPARE(Fixture::snapshot({"Accounts"}), before);
    }

    void showModalReturnsNewID()
    {
        AccountWindow w;
        QTimer::singleShot(0, &w, [&w] { w.okButton()->click(); });
        const qint64 id = w.showModal(QStringLiteral("Typed Name"));
        QVERIFY(id > 0);
        QCOMPARE(Fixture::accountColumn(id, "Name").toString(), QStringLiteral("Typed Name"));

        AccountWindow cancelled;
        QTimer::singleShot(0, &cancelled, [&cancelled] { cancelled.cancelButton()->click(); });
        QCOMPARE(cancelled.showModal(QStringLiteral("Other")), qint64(-1));

        AccountWindow escaped;
        QTimer::singleShot(0, &escaped, [&escaped] { QTest::keyClick(&escaped, Qt::Key_Escape); });
        QCOMPARE(escaped.showModal(QStringLiteral("Other")), qint64(-1));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts WHERE Name = 'Other'"), 0);
    }

    // Typed work in the account editor is not dropped unasked: Escape, Cancel, the close box
    // and the program leaving the file ask Save / Don't Save / Cancel (Save the default, Cancel
    // the Escape answer). Save stores as OK does, and a save OK refuses keeps the window with
    // what was typed; an editor left as it opened (Tab through every field included) closes
    // at once, and one the user let go is not asked about again.
    void editorLeavingAsks_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("typed");  // as the name; empty: only Tab through the fields
        QTest::addColumn<QString>("how");    // "Escape", "Cancel", "close box", "leave the file"
        QTest::addColumn<QString>("answer"); // empty: no question
        QTest::addColumn<bool>("staysOpen");
        QTest::newRow("new, nothing typed, Escape") << false << "" << "Escape" << "" << false;
        QTest::newRow("existing, untouched, Escape") << true << "" << "Escape" << "" << false;
        QTest::newRow("existing, untouched, close box") << true << "" << "close box" << "" << false;
        QTest::newRow("new, Escape, Save") << false << "Escape Test" << "Escape" << "Save" << false;
        QTest::newRow("new, Escape, Don't Save") << false << "Escape Test" << "Escape" << "Don't Save" << false;
        QTest::newRow("new, Escape, Cancel") << false << "Escape Test" << "Escape" << "Cancel" << true;
        QTest::newRow("new, Save refused (name in use)") << false << "Taken" << "Escape" << "Save" << true;
        QTest::newRow("new, Save refused (blank name)") << false << "  " << "Escape" << "Save" << true;
        QTest::newRow("existing, close box, Save") << true << "Renamed" << "close box" << "Save" << false;
        QTest::newRow("existing, close box, Cancel") << true << "Renamed" << "close box" << "Cancel" << true;
        QTest::newRow("existing, Cancel button, Don't Save") << true << "Renamed" << "Cancel" << "Don't Save" << false;
        QTest::newRow("leave the file, Cancel") << false << "Escape Test" << "leave the file" << "Cancel" << true;
        QTest::newRow("leave the file, Don't Save") << true << "Renamed" << "leave the file" << "Don't Save" << false;
        QTest::newRow("leave the file, Save") << true << "Renamed" << "leave the file" << "Save" << false;
    }
    void editorLeavingAsks()
    {
        QFETCH(bool, existing);
        QFETCH(QString, typed);
        QFETCH(QString, how);
        QFETCH(QString, answer);
        QFETCH(bool, staysOpen);
        addAccount(QStringLiteral("Taken"), 4);
        const qint64 id = Fixture::addAccount(QStringLiteral("Savings"), 0,
                                              {{"StartDate", QStringLiteral("2025-02-01 00:00:00")},
                                               {"StartingBalance", -12.5}, {"Association", QStringLiteral("Home")},
                                               {"Currency", QStringLiteral("none")}, {"Inactive", 0}});
        const QString before = Fixture::snapshot({"Accounts"});
        Globals::editAccount(QVariant(existing ? id : qint64(-1)), false);
        QPointer<AccountWindow> w = shownAccountWindow();
        QVERIFY(w);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->accountNameField()->setFocus(Qt::TabFocusReason);
        if (typed.isEmpty()) {
            // Every field passed by Tab, none changed: the money field writes its figure out.
            for (int i = 0; i < 11; ++i)
                pressKey(Qt::Key_Tab);
            w->accountNameField()->setFocus(Qt::TabFocusReason);
        } else {
            w->accountNameField()->selectAll();
            typeKeys(typed);
        }
        auto& p = TestEnv::prompter();
        p.reset();
        if (!answer.isEmpty())
            p.answers = {answer};
        QCOMPARE(TestEnv::leaveWindow(w, w->cancelButton(), how), how != QLatin1String("leave the file") || !staysOpen);
        if (answer.isEmpty()) {
            QVERIFY2(p.asked.isEmpty(), qPrintable(p.lastMessage()));
        } else {
            QVERIFY(!p.asked.isEmpty());
            const QString differs =
                TestEnv::unsavedQuestionMismatch(p.asked.first(), QStringLiteral("Would you like to save the changes to this Account?"));
            QVERIFY2(differs.isEmpty(), qPrintable(differs));
            if (typed == QLatin1String("Taken"))
                QVERIFY(p.lastMessage().startsWith(QStringLiteral("That name is already in use!")));
            else if (typed.trimmed().isEmpty())
                QCOMPARE(p.lastMessage(), QStringLiteral("Please enter a name for this Account."));
            else
                QCOMPARE(p.asked.size(), 1); // asked once, also when the program closes the window after
        }
        if (staysOpen) {
            QVERIFY(w && w->isVisible());
            QCOMPARE(w->accountNameField()->text(), typed); // nothing typed is lost
            QVERIFY(w->hasUnsavedWork());
            QCOMPARE(Fixture::snapshot({"Accounts"}), before);
            return;
        }
        QTRY_VERIFY(!w || !w->isVisible());
        if (answer != QLatin1String("Save")) {
            QCOMPARE(Fixture::snapshot({"Accounts"}), before);
        } else if (existing) {
            QCOMPARE(Fixture::accountColumn(id, "Name").toString(), typed);
            QCOMPARE(Fixture::accountColumn(id, "StartingBalance").toDouble(), -12.5);
            QCOMPARE(Fixture::accountColumn(id, "Association").toString(), QStringLiteral("Home"));
        } else {
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts WHERE Name = ? AND Type = 0 AND Association = 'None'",
                                    {typed}),
                     1);
        }
    }

    void failedSaveKeepsWindowAndReturnsMinusOne_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::newRow("insert refused")
            << QStringList{"CREATE TRIGGER refuse BEFORE INSERT ON Accounts BEGIN SELECT RAISE(ABORT, 'refused'); END"};
        // the row and the balance cache are written, then the commit itself fails
        QTest::newRow("commit refused")
            << QStringList{"CREATE TABLE Owner (ID INTEGER PRIMARY KEY)",
                           "CREATE TABLE Owned (OwnerID INTEGER REFERENCES Owner(ID) DEFERRABLE INITIALLY DEFERRED)",
                           "CREATE TRIGGER dangling AFTER INSERT ON Accounts BEGIN INSERT INTO Owned VALUES (999); END",
                           "PRAGMA foreign_keys = ON"};
    }
    void failedSaveKeepsWindowAndReturnsMinusOne()
    {
        QFETCH(QStringList, setup);
        for (const QString& sql : setup)
            Db::conn().exec(sql.toStdString());
        AccountWindow w;
        bool stayedOpen = false;
        QTimer::singleShot(0, &w, [&] {
            w.okButton()->click();
            stayedOpen = w.isVisible();
            w.cancelButton()->click();
        });
        QCOMPARE(w.showModal(QStringLiteral("Never Stored")), qint64(-1));
        QVERIFY(stayedOpen);
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: ")));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts"), 0);
    }

    void failedNestedAssociationRollsBackUpdate()
    {
        const qint64 id = addAccount(QStringLiteral("Parent"), 0, QStringLiteral("A"));
        addAccount(QStringLiteral("Child"), 0, QStringLiteral("A"), id);
        Db::conn().exec("CREATE TRIGGER refuse BEFORE UPDATE OF Association ON Accounts WHEN NEW.Name = 'Child' "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        auto w = editorFor(id);
        w->accountNameField()->setText(QStringLiteral("Renamed"));
        w->associationCombo()->setEditText(QStringLiteral("B"));
        QVERIFY(!w->saveAccount());
        QCOMPARE(TestEnv::prompter().messages().size(), 1);
        QCOMPARE(Fixture::accountColumn(id, "Name").toString(), QStringLiteral("Parent"));
        QCOMPARE(Fixture::accountColumn(id, "Association").toString(), QStringLiteral("A"));
    }

    void editAccountOpenerShowsEditor()
    {
        const qint64 id = addAccount(QStringLiteral("Opened"), 4);
        Globals::editAccount(QVariant(id), false);
        AccountWindow* w = shownAccountWindow();
        QVERIFY(w);
        QCOMPARE(w->accountNameField()->text(), QStringLiteral("Opened"));
        w->cancelButton()->click();
    }

    // Every date of the C locale's format ("28 Sep 2028") shows whole in the opening date.
    void openingDateShowsEveryDateWhole()
    {
        const QLocale before;
        const auto restore = qScopeGuard([before] { QLocale::setDefault(before); });
        QLocale::setDefault(QLocale::c());
        Globals::editAccount(QVariant(addAccount(QStringLiteral("Dated"), 0)), false);
        AccountWindow* w = shownAccountWindow();
        QVERIFY(w);
        const QStringList cut = TestEnv::cutDates(w->openingDateField());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
        QVERIFY(w->openingBalanceField()->geometry().left() > w->openingDateField()->geometry().right());
        w->cancelButton()->click();
    }

    // Tab reaches the currency pop-up after the opening balance, and the arrow keys choose a
    // currency. Tab walks the whole editor of a bank account (every field shown) as it reads:
    // row by row from the top, left to right within a row.
    // An editor open while the company's currencies change follows them, on an account of the
    // pound: nothing typed, it stays clean; OK stores the currency the list then shows (the
    // default when the pound is gone), and a None Specified account stays so.
    void currencyListFollowsTheCurrencies_data() { CurrencyChanges::addRows(); }
    void currencyListFollowsTheCurrencies()
    {
        const auto [change, ids, chosen, rate, text] = CurrencyChanges::fetch();
        Q_UNUSED(rate); // an account holds no rate
        CurrencyChanges::setStartingTable();
        const auto restore = qScopeGuard([] { CurrencyRates::reset(); });
        const qint64 pound = addAccount(QStringLiteral("Pound Bank"), 0);
        const qint64 none = addAccount(QStringLiteral("Plain Bank"), 0);
        Fixture::exec("UPDATE Accounts SET Currency = ? WHERE ID = ?", {CurrencyChanges::kPound, pound});
        Fixture::exec("UPDATE Accounts SET Currency = 'none' WHERE ID = ?", {none});
        auto w = editorFor(pound);
        auto plain = editorFor(none);
        QCOMPARE(w->currencyPopup()->currentData().toString(), CurrencyChanges::kPound);

        CurrencyChanges::make(change);
        QCOMPARE(CurrencyChanges::listedIDs(w->currencyPopup()), ids);
        QCOMPARE(w->currencyPopup()->currentData().toString(), chosen);
        QVERIFY2(w->currencyPopup()->currentText().startsWith(text), qPrintable(w->currencyPopup()->currentText()));
        QCOMPARE(plain->currencyPopup()->currentData().toString(), QStringLiteral("none"));
        QVERIFY(!w->hasUnsavedWork());
        QVERIFY(!plain->hasUnsavedWork());
        QVERIFY(w->onOkClicked());
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        QCOMPARE(Fixture::accountColumn(pound, "Currency").toString(), chosen);
    }

    void currencyByKeyboard()
    {
        const CurrencyRates::CurrencyTable before = CurrencyRates::currencies();
        const QString beforeDefault = CurrencyRates::defaultCurrency();
        const auto restore = qScopeGuard([before, beforeDefault] {
            CurrencyRates::setCurrencies(before);
            CurrencyRates::setDefaultCurrency(beforeDefault);
        });
        CurrencyRates::setCurrencies({{"CU1", "$", "USD"}, {"CU2", "€", "EUR"}});
        CurrencyRates::setDefaultCurrency(QStringLiteral("CU1"));
        Globals::editAccount(QVariant(addAccount(QStringLiteral("Abroad"), 0)), false);
        AccountWindow* w = shownAccountWindow();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->openingBalanceField()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->openingBalanceField()));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->currencyPopup()));
        QTest::keyClick(TestEnv::focused(), Qt::Key_End);
        QCOMPARE(w->currencyPopup()->currentData().toString(), QStringLiteral("CU2"));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->cancelButton()));
        QVERIFY(w->taxAccountCheckBox()->isVisible());
        const QStringList against = TestEnv::tabStepsAgainstLayout(w->accountNameField());
        TestEnv::prompter().answers = {QStringLiteral("Don't Save")}; // the currency chosen
        w->cancelButton()->click();
        QVERIFY(!w->isVisible());
        QVERIFY2(against.isEmpty(), qPrintable(against.join(QStringLiteral("; "))));
    }

    // ---- account picker ----------------------------------------------------------------------

    void pickerTreeAndChoice()
    {
        const qint64 loose = addAccount(QStringLiteral("Loose"), 4);
        const qint64 top = addAccount(QStringLiteral("Top"), 0, QStringLiteral("Biz"));
        const qint64 sub = addAccount(QStringLiteral("Sub"), 0, QStringLiteral("Other"), top);
        addAccount(QStringLiteral("Lower"), 0, QStringLiteral("biz")); // same group, other letter case
        SelectAccountDialog d;
        bool headerKeptOpen = false;
        QTimer::singleShot(0, &d, [&] {
            AccountTreeList* list = d.accountList();
            QCOMPARE(list->listIndex(), 1); // the first account, not the group heading above it
            QCOMPARE(list->cellTag(0, 0).toString(), QStringLiteral("association"));
            list->setListIndex(0);
            d.okButton()->click(); // a header: nothing happens
            headerKeptOpen = d.isVisible();
            QStringList names;
            for (int r = 0; r < list->listCount(); ++r)
                names << list->cellText(r, 0);
            QCOMPARE(names, (QStringList{QStringLiteral("Biz"), QStringLiteral("Lower"), QStringLiteral("Top"),
                                         QStringLiteral("Sub"), QStringLiteral("Loose")}));
            QCOMPARE(list->rowLevels.value(3), qint64(2));
            QCOMPARE(list->cellText(4, 1), QStringLiteral("Expense"));
            list->setListIndex(3);
            d.okButton()->click();
        });
        QCOMPARE(d.showModal(QStringLiteral("Missing")), sub);
        QVERIFY(headerKeptOpen);
        QCOMPARE(d.promptLabel()->text(),
                 QStringLiteral("The Account named \"Missing\" could not be found. Which Account would you like to "
                                "use instead?"));
        Q_UNUSED(loose);
    }

    // An import's missing account can be made on the spot; Esc answers like Cancel.
    void pickerCreatesAccountAndClosesOnEscape()
    {
        addAccount(QStringLiteral("Top"), 0);
        {
            SelectAccountDialog d;
            QTimer::singleShot(0, &d, [] { QTest::keyClick(TestEnv::focused(), Qt::Key_Escape); });
            QCOMPARE(d.showModal(QStringLiteral("Missing")), qint64(-1));
        }
        SelectAccountDialog d;
        QString prefilled;
        QTimer::singleShot(0, &d, [&] {
            QTimer::singleShot(0, [&] { // inside the editor's own modal loop
                auto* editor = qobject_cast<AccountWindow*>(QApplication::activeModalWidget());
                if (!editor)
                    return;
                prefilled = editor->accountNameField()->text();
                editor->okButton()->click();
            });
            d.newAccountButton()->click();
        });
        const qint64 id = d.showModal(QStringLiteral("Missing"));
        QCOMPARE(prefilled, QStringLiteral("Missing"));
        QVERIFY(id > 0);
        QCOMPARE(id, Fixture::count("SELECT ID FROM Accounts WHERE Name = 'Missing'"));
    }

    // The default-account picker opens on a choice: Return at once takes the first account.
    void pickerReturnTakesTheFirstAccount()
    {
        const qint64 lower = addAccount(QStringLiteral("Lower"), 0, QStringLiteral("Biz"));
        addAccount(QStringLiteral("Top"), 0, QStringLiteral("Biz"));
        SelectAccountDialog d;
        d.promptMode = 3;
        QTimer::singleShot(0, &d, [] { QTest::keyClick(TestEnv::focused(), Qt::Key_Return); });
        QCOMPARE(d.showModal(QString()), lower);
    }

    void pickerListsNoneInAnyLetterCase()
    {
        // the association list leaves out "None" in every spelling, so those accounts belong
        // to the group without association
        const qint64 upper = addAccount(QStringLiteral("Upper"), 0, QStringLiteral("NONE"));
        const qint64 plain = addAccount(QStringLiteral("Plain"), 1);
        // an account without any association text is listed too, under an empty header
        const qint64 bare = addAccount(QStringLiteral("Bare"), 4);
        Db::conn().exec("UPDATE Accounts SET Association = NULL WHERE Name = 'Bare'");
        SelectAccountDialog d;
        d.loadAccounts();
        AccountTreeList* list = d.accountList();
        QVERIFY(list->isForSetup);
        QCOMPARE(list->listCount(), 4);
        QCOMPARE(list->accountIDAt(0), qint64(-1));
        QCOMPARE(list->accountIDAt(1), bare);
        QCOMPARE(list->accountIDAt(2), upper);
        QCOMPARE(list->accountIDAt(3), plain);
        QCOMPARE(list->rowLevels, (QVector<qint64>{0, 1, 0, 0}));
        QCOMPARE(list->cellText(3, 1), QStringLiteral("Cash"));
    }

    void pickerPrompts_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::newRow("not found, empty name")
            << -1 << QStringLiteral("The Account named \"\" could not be found. Which Account would you like to use instead?");
        QTest::newRow("from") << 1 << QStringLiteral("Please select an Account From for this import.");
        QTest::newRow("to") << 2 << QStringLiteral("Please select an Account To for this import.");
        QTest::newRow("default") << 3 << QStringLiteral("Please select the default Account for this import.");
    }
    void pickerPrompts()
    {
        QFETCH(int, mode);
        QFETCH(QString, text);
        QCOMPARE(SelectAccountDialog::promptText(mode, QString()), text);
    }

    // A name read from a file may hold line breaks or be long: the prompt shows it whole, on
    // as many lines as it needs, and the list keeps its room below it.
    void pickerShowsAWholeName()
    {
        addAccount(QStringLiteral("Only"), 0);
        const QString name = QStringLiteral("CARD PAYMENT TO TESCO STORES 2231\nLONDON GB ") + QString(60, u'x');
        SelectAccountDialog d;
        QRect prompt, list;
        int needed = 0;
        QTimer::singleShot(0, &d, [&] {
            prompt = d.promptLabel()->geometry();
            needed = d.promptLabel()->heightForWidth(d.promptLabel()->width());
            list = d.accountList()->geometry();
            d.cancelButton()->click();
        });
        QCOMPARE(d.showModal(name), qint64(-1));
        QVERIFY(d.promptLabel()->text().contains(name));
        QVERIFY2(prompt.height() >= needed, qPrintable(QStringLiteral("%1 < %2").arg(prompt.height()).arg(needed)));
        QVERIFY(prompt.bottom() < list.top());
        QCOMPARE(list.height(), 297);
        QVERIFY(d.height() > 393);
    }

    void pickerCancelAndHook()
    {
        addAccount(QStringLiteral("Only"), 0);
        SelectAccountDialog d;
        QTimer::singleShot(0, &d, [&d] { d.cancelButton()->click(); });
        QCOMPARE(d.showModal(QString()), qint64(-1));
        QVERIFY(bool(Globals::openers().pickAccountForName));
    }

    // An account made in the picker of an import, for a name the file gives or for every row,
    // fits the row it is made for: an expense account for a payment, an income account for a
    // deposit, without an opening date, so no start date is offered to move; the row is
    // stored between it and the bank account.
    void accountMadeForAnImportRowFitsIt_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("pickerSteps");
        QTest::addColumn<QString>("name"); // of the account made
        QTest::addColumn<int>("type");

        const QStringList bank{"Date", "Payee", "Debit Amount", "Credit Amount"};
        const QStringList byPayee{"By Payee", "OK", "OK"}; // the choice, the direction, the summary
        const QStringList chooseThenNew{"choose", "new"};
        QTest::newRow("delimited By Payee, a payment")
            << "delimited" << QByteArray("Date,Description,Debit,Credit\n01/15/2025,Coffee Shop,3.50,\n") << bank
            << byPayee << chooseThenNew << "Coffee Shop" << 4;
        QTest::newRow("delimited By Payee, a deposit")
            << "delimited" << QByteArray("Date,Description,Debit,Credit\n01/15/2025,Salary Co,,2500.00\n") << bank
            << byPayee << chooseThenNew << "Salary Co" << 3;
        // An Account To column naming no account: the From account picked for every row.
        const QStringList toColumn{"Date", "Account To", "Amount"};
        const QStringList noFromColumn{"OK", "OK", "OK"}; // no From column, the direction, the summary
        QTest::newRow("delimited Account To, a payment")
            << "delimited" << QByteArray("Date,Category,Amount\n01/15/2025,Coffee Shop,3.50\n") << toColumn
            << noFromColumn << chooseThenNew << "Coffee Shop" << 4;
        QTest::newRow("delimited Account To, a deposit")
            << "delimited" << QByteArray("Date,Category,Amount\n01/15/2025,Refunds,-40.00\n") << toColumn
            << noFromColumn << chooseThenNew << "Refunds" << 3;
        // One account for every row, made in the picker of the other account.
        const QStringList oneForAll{"One Account for Every Row", "OK", "OK"};
        QTest::newRow("delimited one account for every row, a payment")
            << "delimited" << QByteArray("Date,Description,Amount\n01/15/2025,Coffee,-3.50\n")
            << QStringList{"Date", "Payee", "Amount"} << oneForAll << chooseThenNew << "Misc" << 4;
        QTest::newRow("delimited one account for every row, a deposit")
            << "delimited" << QByteArray("Date,Description,Amount\n01/15/2025,Sale,120.00\n")
            << QStringList{"Date", "Payee", "Amount"} << oneForAll << chooseThenNew << "Misc" << 3;
        // QIF: the file's bank account picked first, then each category not on file.
        QTest::newRow("QIF category, a payment")
            << "qif" << QByteArray("!Type:Bank\nD01/15/2025\nT-3.50\nPCoffee Shop\nLCoffee\n^\n") << QStringList{}
            << QStringList{"OK"} << chooseThenNew << "Coffee" << 4;
        QTest::newRow("QIF category, a deposit")
            << "qif" << QByteArray("!Type:Bank\nD01/15/2025\nT2500.00\nPSalary Co\nLSalary\n^\n") << QStringList{}
            << QStringList{"OK"} << chooseThenNew << "Salary" << 3;
        const QByteArray iifHead = "!TRNS\tDATE\tACCNT\tNAME\tAMOUNT\tMEMO\n!SPL\tDATE\tACCNT\tNAME\tAMOUNT\tMEMO\n!ENDTRNS\n";
        QTest::newRow("IIF split account, a payment")
            << "iif"
            << iifHead + "TRNS\t1/15/2025\tChecking\tCoffee Shop\t-3.50\t\nSPL\t1/15/2025\tCoffee\tCoffee Shop\t3.50\t\nENDTRNS\n"
            << QStringList{} << QStringList{"OK"} << QStringList{"new"} << "Coffee" << 4;
        QTest::newRow("IIF split account, a deposit")
            << "iif"
            << iifHead + "TRNS\t1/15/2025\tChecking\tAcme\t2500.00\t\nSPL\t1/15/2025\tSalary\tAcme\t-2500.00\t\nENDTRNS\n"
            << QStringList{} << QStringList{"OK"} << QStringList{"new"} << "Salary" << 3;
    }
    void accountMadeForAnImportRowFitsIt()
    {
        QFETCH(QString, source);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, headings);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, pickerSteps);
        QFETCH(QString, name);
        QFETCH(int, type);
        const qint64 checking = addAccount(QStringLiteral("Checking"), 0);
        // The bank account starts before the row: only a start date made today would be offered.
        Fixture::exec("UPDATE Accounts SET StartDate = '2020-01-01 00:00:00' WHERE ID = ?", {checking});

        ImportWizards::PickerAnswers user;
        user.pickerSteps = pickerSteps;
        user.name = name;
        QVERIFY(ImportWizards::runImport(source, bytes, headings, answers));
        user.timer.stop();

        const QString typeName = type == 4 ? QStringLiteral("Expense") : QStringLiteral("Income");
        QCOMPARE(user.editorsSeen, QStringList{typeName}); // opened as the row's type, no opening date
        QVERIFY(user.pickerSteps.isEmpty());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts WHERE Name = ? AND Type = ? AND StartDate IS NULL",
                                {name, type}),
                 1LL);
        QVERIFY2(!TestEnv::prompter().messages().contains(QStringLiteral("Some imported rows are dated before the start date of their "
                                                          "account.")),
                 qPrintable(TestEnv::prompter().messages().join(QLatin1Char('\n'))));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions t JOIN Accounts a ON a.ID IN (t.AccountTo, "
                                "t.AccountFrom) WHERE a.Name = ? AND ? IN (t.AccountTo, t.AccountFrom)",
                                {name, checking}),
                 1LL);
    }

    // A type the row's bank account cannot exchange money with is refused in the account
    // window before anything is stored: the window stays open on the type; cancelled there and
    // in the picker, no account is left and the row is not written.
    void accountMadeForAnImportRowRefusesAnIncompatibleType()
    {
        addAccount(QStringLiteral("Checking"), 0);
        const qint64 accountsBefore = Fixture::count("SELECT COUNT(*) FROM Accounts");
        ImportWizards::PickerAnswers user;
        user.pickerSteps = {QStringLiteral("choose"), QStringLiteral("new"), QStringLiteral("cancel")};
        // Accounts Payable two rows below Expense, OK, then Escape: the type chosen is typed
        // work, and Don't Save closes the window.
        QList<QKeyCombination> keys = accountWindowPayableKeys;
        keys << QKeyCombination(Qt::Key_Escape);
        user.editorKeys = {keys};
        QVERIFY(ImportWizards::runImport(QStringLiteral("delimited"), "Date,Description,Debit,Credit\n01/15/2025,Coffee Shop,3.50,\n",
                          {"Date", "Payee", "Debit Amount", "Credit Amount"}, {"By Payee", "OK", "OK", "Don't Save"}));
        user.timer.stop();
        QVERIFY(TestEnv::prompter().messages().contains(QStringLiteral("Would you like to save the changes to this Account?")));

        QCOMPARE(user.editorsSeen, QStringList{QStringLiteral("Expense")});
        // OK refused over the account window, which stays open
        QCOMPARE(user.beforeLastKey, QStringList{QStringLiteral("open: These account types are not compatible!")});
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts"), accountsBefore);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 0LL);
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("Imported 0 Transactions."));
    }

    // ---- association rename ------------------------------------------------------------------

    void rename_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("oldName");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("letter case") << QStringList{"Home", "home", "HOME", "Work"} << QStringLiteral("Home")
                                     << QStringList{"New", "New", "New", "Work"};
        QTest::newRow("underscore is plain") << QStringList{"A_B", "a_b", "AxB"} << QStringLiteral("A_B")
                                             << QStringList{"New", "New", "AxB"};
        QTest::newRow("percent is plain") << QStringList{"50%", "50% off", "500"} << QStringLiteral("50%")
                                          << QStringList{"New", "50% off", "500"};
        QTest::newRow("backslash") << QStringList{"a\\b", "ab"} << QStringLiteral("a\\b") << QStringList{"New", "ab"};
        QTest::newRow("letters outside A-Z keep their case")
            << QStringList{"Café", "CAFÉ"} << QStringLiteral("Café") << QStringList{"New", "CAFÉ"};
        QTest::newRow("the group without association")
            << QStringList{"None", "Accounts", "Home"} << QStringLiteral("None") << QStringList{"New", "Accounts", "Home"};
        QTest::newRow("a real association named Accounts")
            << QStringList{"None", "Accounts"} << QStringLiteral("Accounts") << QStringList{"None", "New"};
    }
    void rename()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, oldName);
        QFETCH(QStringList, after);
        QVector<qint64> ids;
        for (const QString& a : stored)
            ids << addAccount(QStringLiteral("Acct %1").arg(ids.size()), 0, a);
        Globals::editAssociation(oldName);
        AssociationWindow* w = AssociationWindow::existing();
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->oldNameLabel()->text(), oldName == QLatin1String("None") ? QStringLiteral("Accounts") : oldName);
        w->nameField()->setText(QStringLiteral("New"));
        QVERIFY(w->onOkClicked());
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(Fixture::accountColumn(ids.at(i), "Association").toString(), after.at(i));
    }

    void renameFailureWritesNothing()
    {
        const qint64 a = addAccount(QStringLiteral("One"), 0, QStringLiteral("Group"));
        const qint64 b = addAccount(QStringLiteral("Two"), 0, QStringLiteral("Group"));
        Db::conn().exec("CREATE TRIGGER refuse BEFORE UPDATE ON Accounts WHEN OLD.Name = 'Two' "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        Globals::editAssociation(QStringLiteral("Group"));
        AssociationWindow* w = AssociationWindow::existing();
        w->nameField()->setText(QStringLiteral("Other"));
        QVERIFY(!w->onOkClicked());
        QVERIFY(w->isVisible());
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: ")));
        QCOMPARE(Fixture::accountColumn(a, "Association").toString(), QStringLiteral("Group"));
        QCOMPARE(Fixture::accountColumn(b, "Association").toString(), QStringLiteral("Group"));
    }

    void renameUnchangedNoneGroupKeepsIt()
    {
        const qint64 a = addAccount(QStringLiteral("One"), 0);
        Globals::editAssociation(QStringLiteral("None"));
        AssociationWindow* w = AssociationWindow::existing();
        QCOMPARE(w->nameField()->text(), QStringLiteral("Accounts"));
        QVERIFY(w->onOkClicked());
        QCOMPARE(Fixture::accountColumn(a, "Association").toString(), QStringLiteral("None"));
    }

    // ---- historical data -----------------------------------------------------------------------

    void periods_data()
    {
        QTest::addColumn<bool>("years");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("months up to last month") << false << QDate(2024, 3, 1) << QDate(2026, 5, 20) << 26
                                                 << QStringLiteral("2024-3") << QStringLiteral("2026-4");
        QTest::newRow("december into january") << false << QDate(2025, 12, 1) << QDate(2026, 1, 2) << 1
                                               << QStringLiteral("2025-12") << QStringLiteral("2025-12");
        QTest::newRow("years up to last year") << true << QDate(2021, 7, 1) << QDate(2026, 6, 15) << 5
                                               << QStringLiteral("2021") << QStringLiteral("2025");
        QTest::newRow("start in the present") << false << QDate(2026, 6, 1) << QDate(2026, 6, 15) << 0 << QString()
                                              << QString();
    }
    void periods()
    {
        QFETCH(bool, years);
        QFETCH(QDate, start);
        QFETCH(QDate, today);
        QFETCH(int, rows);
        QFETCH(QString, first);
        QFETCH(QString, last);
        const auto list = HistoricalDataWindow::periods(years, start.year(), start.month(), today);
        QCOMPARE(list.size(), rows);
        auto text = [years](const HistoricalDataWindow::Period& p) {
            return years ? QString::number(p.year) : QStringLiteral("%1-%2").arg(p.year).arg(p.month);
        };
        if (rows > 0) {
            QCOMPARE(text(list.first()), first);
            QCOMPARE(text(list.last()), last);
        }
    }

    // Escape, sent where a user's key goes, closes the window as Cancel does; with nothing
    // typed it asks nothing.
    void historicalEscapeCloses()
    {
        addAccount(QStringLiteral("Sales"), 3);
        HistoricalDataWindow* w = shownHistoricalWindow();
        QVERIFY(w);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Escape);
        QTRY_VERIFY(!HistoricalDataWindow::existing() || !HistoricalDataWindow::existing()->isVisible());
        QVERIFY(TestEnv::prompter().asked.isEmpty());
    }

    // The window by keys alone, over the monthly rows of a file with figures since 2005: Tab
    // reaches the account list and the grid, a figure typed there is taken when Tab leaves the
    // grid for Cancel below it, every stop shows the focus, and Return on OK stores the figure.
    void historicalByKeyboard()
    {
        const qint64 income = addAccount(QStringLiteral("Sales"), 3);
        HistoricalDataWindow* w = shownHistoricalWindow();
        QVERIFY(w);
        QVERIFY(tabTo(w->accountList()));
        pressKey(Qt::Key_Space); // the first account, current since Tab came in
        QCOMPARE(w->accountList()->accountIDAt(w->accountList()->listIndex()), income);
        AlternatingListBox* grid = w->amountGrid();
        QVERIFY(grid->listCount() > 250); // every month since January 2005
        pressKey(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(grid));
        typeKeys(QStringLiteral("250")); // the first key opens the first row's Amount
        pressKey(Qt::Key_Return);        // taken; the next month opens
        QCOMPARE(grid->listIndex(), 1);
        typeKeys(QStringLiteral("75.5"));
        pressKey(Qt::Key_Tab); // taken, and out of the grid to the buttons below it
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->cancelButton()));
        QCOMPARE(grid->cellText(0, 1), QStringLiteral("250.00"));
        QCOMPARE(grid->cellText(1, 1), QStringLiteral("75.50"));
        pressKey(Qt::Key_Backtab, Qt::ShiftModifier); // back into the grid, and out again before it
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(grid));
        pressKey(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->accountList()));

        QList<QWidget*> stops;
        const QStringList unseen = TestEnv::unseenFocusStops(20, &stops);
        QVERIFY2(unseen.isEmpty(), qPrintable(unseen.join(QStringLiteral("; "))));
        for (QWidget* control : std::initializer_list<QWidget*>{w->okButton(), w->cancelButton(), w->modePopup(),
                                                                 grid, w->yearPopup(), w->monthPopup()})
            QVERIFY2(stops.contains(control), qPrintable(control->objectName()));
        QVERIFY(tabTo(w->okButton()));
        pressKey(Qt::Key_Return);
        QTRY_VERIFY(!HistoricalDataWindow::existing() || !HistoricalDataWindow::existing()->isVisible());
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM HistoricalData WHERE DateInfo = '2005-1' AND AccountFor = ? "
                                "AND Amount = 250",
                                {income}),
                 1);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM HistoricalData"), 2);
    }

    // The account list's keys land on accounts only, as figures belong to accounts: Tab into
    // the list makes the first account current, and the arrows, Home and End pass over the
    // association headers. The grid shows the chosen account's months.
    void historicalKeysSkipHeaders_data()
    {
        QTest::addColumn<QList<int>>("keys"); // after Tab into the list
        QTest::addColumn<QString>("chosen");
        QTest::newRow("Space") << QList<int>{Qt::Key_Space} << "Rent";
        QTest::newRow("Down past a header") << QList<int>{Qt::Key_Down} << "Supplies";
        QTest::newRow("Down twice") << QList<int>{Qt::Key_Down, Qt::Key_Down} << "Sales";
        QTest::newRow("End, Up past a header") << QList<int>{Qt::Key_End, Qt::Key_Up} << "Supplies";
        QTest::newRow("Up below the first header") << QList<int>{Qt::Key_Down, Qt::Key_Up, Qt::Key_Up} << "Rent";
        QTest::newRow("Home") << QList<int>{Qt::Key_End, Qt::Key_Home} << "Rent";
    }
    void historicalKeysSkipHeaders()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, chosen);
        addAccount(QStringLiteral("Rent"), 4, QStringLiteral("Office"));
        addAccount(QStringLiteral("Supplies"), 4, QStringLiteral("Shop"));
        addAccount(QStringLiteral("Sales"), 3);
        HistoricalDataWindow* w = shownHistoricalWindow();
        QVERIFY(w);
        AccountTreeList* list = w->accountList();
        QStringList rows;
        for (int r = 0; r < list->listCount(); ++r)
            rows << list->cellText(r, 0);
        QCOMPARE(rows, (QStringList{"Office", "Rent", "Shop", "Supplies", "Sales"}));
        QVERIFY(tabTo(list));
        for (int key : keys)
            pressKey(Qt::Key(key));
        QCOMPARE(list->cellText(list->listIndex(), 0), chosen);
        QVERIFY(list->accountIDAt(list->listIndex()) >= 0);
        QCOMPARE(w->amountGrid()->cellText(0, 0), QStringLiteral("January 2005"));
    }

    // A new start keeps the chosen account, its grid beginning at the new month, and the keys go
    // on from it: Down, Tab into the grid, a figure and OK store it for the next account.
    void historicalStartChangeKeepsTheAccount()
    {
        addAccount(QStringLiteral("Rent"), 4, QStringLiteral("Office"));
        const qint64 supplies = addAccount(QStringLiteral("Supplies"), 4, QStringLiteral("Shop"));
        HistoricalDataWindow* w = shownHistoricalWindow();
        QVERIFY(w);
        AccountTreeList* list = w->accountList();
        QVERIFY(tabTo(list));
        pressKey(Qt::Key_Space);
        QCOMPARE(list->cellText(list->listIndex(), 0), QStringLiteral("Rent"));
        QVERIFY(tabTo(w->monthPopup()));
        pressKey(Qt::Key_Down); // February
        QCOMPARE(w->monthPopup()->currentText(), QStringLiteral("February"));
        QCOMPARE(list->cellText(list->listIndex(), 0), QStringLiteral("Rent"));
        QCOMPARE(w->amountGrid()->cellText(0, 0), QStringLiteral("February 2005"));
        QVERIFY(w->amountSignLabel()->isVisible());
        pressKey(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        pressKey(Qt::Key_Down); // past the "Shop" header
        QCOMPARE(list->accountIDAt(list->listIndex()), supplies);
        pressKey(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->amountGrid()));
        typeKeys(QStringLiteral("250"));
        pressKey(Qt::Key_Return);
        QVERIFY(tabTo(w->okButton()));
        pressKey(Qt::Key_Return);
        QTRY_VERIFY(!HistoricalDataWindow::existing() || !HistoricalDataWindow::existing()->isVisible());
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM HistoricalData WHERE DateInfo = '2005-2' AND AccountFor = ? "
                                "AND Amount = 250",
                                {supplies}),
                 1);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM HistoricalData"), 1);
        QCOMPARE(setting("HistoricalDataStartMonth").toInt(), 2);
    }

    // A header clicked leaves the grid empty: a figure typed there is refused in words, the
    // focus goes back to the account list, and nothing is stored.
    void historicalFigureWithoutAccountIsRefused()
    {
        addAccount(QStringLiteral("Rent"), 4, QStringLiteral("Office"));
        HistoricalDataWindow* w = shownHistoricalWindow();
        QVERIFY(w);
        AccountTreeList* list = w->accountList();
        const QRect header = list->visualRect(list->model()->index(0, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, header.center());
        QCOMPARE(list->listIndex(), 0);
        QCOMPARE(w->amountGrid()->listCount(), 0);
        QVERIFY(tabTo(w->amountGrid()));
        typeKeys(QStringLiteral("2"));
        QCOMPARE(TestEnv::prompter().messages(),
                 QStringList{QStringLiteral("Please choose an Income or Expense account first.")});
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        QVERIFY(!w->hasUnsavedChanges());
    }

    // Typed figures are not dropped unasked: Escape (the cell's first, then the window's) and
    // Cancel ask Save / Don't Save / Cancel, Save the default and Cancel the Escape answer.
    void historicalLeavingAsks_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::addColumn<QString>("answer");
        QTest::newRow("Escape, Save") << true << "Save";
        QTest::newRow("Escape, Don't Save") << true << "Don't Save";
        QTest::newRow("Escape, Cancel") << true << "Cancel";
        QTest::newRow("Cancel button, Save") << false << "Save";
        QTest::newRow("Cancel button, Cancel") << false << "Cancel";
    }
    void historicalLeavingAsks()
    {
        QFETCH(bool, byEscape);
        QFETCH(QString, answer);
        const qint64 income = addAccount(QStringLiteral("Sales"), 3);
        HistoricalDataWindow* w = shownHistoricalWindow();
        QVERIFY(w);
        w->accountList()->setListIndex(0);
        w->amountGrid()->setFocus(Qt::TabFocusReason);
        typeKeys(QStringLiteral("250"));
        if (byEscape) {
            pressKey(Qt::Key_Escape); // ends the cell's edit, keeping the figure
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->amountGrid()));
            QCOMPARE(w->amountGrid()->cellText(0, 1), QStringLiteral("250.00"));
            QVERIFY(TestEnv::prompter().asked.isEmpty());
            TestEnv::prompter().answers = {answer};
            pressKey(Qt::Key_Escape);
        } else {
            TestEnv::prompter().answers = {answer};
            QVERIFY(tabTo(w->cancelButton()));
            pressKey(Qt::Key_Return);
        }
        QCOMPARE(TestEnv::prompter().asked.size(), 1);
        const Prompter::Request asked = TestEnv::prompter().asked.first();
        QCOMPARE(asked.message, QStringLiteral("Would you like to save the changes to the Historical Data?"));
        QCOMPARE(asked.buttons, (QStringList{"Save", "Don't Save", "Cancel"}));
        QCOMPARE(asked.defaultIndex, 0);
        QCOMPARE(asked.cancelIndex, 2);
        const bool open = HistoricalDataWindow::existing() && HistoricalDataWindow::existing()->isVisible();
        QCOMPARE(open, answer == QLatin1String("Cancel"));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM HistoricalData WHERE AccountFor = ? AND Amount = 250", {income}),
                 answer == QLatin1String("Save") ? 1 : 0);
        if (open) {
            QCOMPARE(w->amountGrid()->cellText(0, 1), QStringLiteral("250.00")); // kept as typed
            // a figure typed and cleared again leaves nothing to ask about
            w->amountGrid()->setCellText(0, 1, QString());
            QVERIFY(!w->hasUnsavedChanges());
        }
    }

    void historicalDefaultsAndGrid()
    {
        const qint64 income = addAccount(QStringLiteral("Sales"), 3);
        const qint64 expense = addAccount(QStringLiteral("Rent"), 4, QStringLiteral("Shop"));
        addAccount(QStringLiteral("Bank"), 0);
        HistoricalDataWindow* w = HistoricalDataWindow::instance();
        w->show();
        QCOMPARE(w->modePopup()->currentIndex(), 0);
        QCOMPARE(w->yearPopup()->currentText(), QStringLiteral("2005"));
        QCOMPARE(w->yearPopup()->rowTag(w->yearPopup()->listCount() - 1).toInt(), 2025);
        QCOMPARE(w->monthPopup()->currentText(), QStringLiteral("January"));
        AccountTreeList* list = w->accountList();
        QCOMPARE(list->listCount(), 3); // Shop header, Rent, Sales; no bank account
        QCOMPARE(list->accountIDAt(1), expense);
        QCOMPARE(list->accountIDAt(2), income);

        w->yearPopup()->setListIndex(w->yearPopup()->listCount() - 2); // 2024
        list->setListIndex(1);
        QCOMPARE(w->amountSignLabel()->text(),
                 QStringLiteral("A positive amount for an Expense account is adding to the total expenses."));
        AlternatingListBox* grid = w->amountGrid();
        QCOMPARE(grid->listCount(), 29); // January 2024 up to May 2026
        QCOMPARE(grid->cellText(0, 0), QStringLiteral("January 2024"));
        QCOMPARE(grid->cellTag(2, 0).toString(), QStringLiteral("2024-3-%1").arg(expense));

        grid->setCellText(2, 1, QStringLiteral("1234.5"));
        QCOMPARE(grid->cellText(2, 1), QStringLiteral("1,234.50"));
        QCOMPARE(w->entryValues.value(0), 1234.5);
        QVERIFY(list->Row(1)->font(0).bold());
        grid->setCellText(3, 1, QStringLiteral("-20"));
        QCOMPARE(grid->cellText(3, 1), QStringLiteral("-20.00"));
        grid->setCellText(3, 1, QStringLiteral("abc")); // no number: cleared
        QCOMPARE(grid->cellText(3, 1), QString());
        QCOMPARE(w->entryValues.value(1), 0.0);

        list->setListIndex(0); // a header: empty grid, no explanation
        QCOMPARE(grid->listCount(), 0);
        QVERIFY(w->amountSignLabel()->isHidden());
        list->setListIndex(2);
        QCOMPARE(w->amountSignLabel()->text(),
                 QStringLiteral("A positive amount for an Income account is adding to the total income."));

        // month mode stores "year-month" with the account; the cleared figure is not written
        QVERIFY(w->saveData());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM HistoricalData"), 1);
        SQLite::Statement q(Db::conn(), "SELECT DateInfo, AccountFor, Amount FROM HistoricalData");
        QVERIFY(q.executeStep());
        QCOMPARE(Db::readText(q.getColumn(0)), QStringLiteral("2024-3"));
        QCOMPARE(q.getColumn(1).getInt64(), expense);
        QCOMPARE(q.getColumn(2).getDouble(), 1234.5);
        QCOMPARE(setting("HistoricalDataMode").toInt(), 0);
        QCOMPARE(setting("HistoricalDataStartYear").toInt(), 2024);
        QCOMPARE(setting("HistoricalDataStartMonth").toInt(), 1);
    }

    void gridEditingMovesOn()
    {
        addAccount(QStringLiteral("Sales"), 3);
        HistoricalDataWindow* w = HistoricalDataWindow::instance();
        w->show();
        w->yearPopup()->setListIndex(w->yearPopup()->listCount() - 1); // 2025: 17 months
        w->accountList()->setListIndex(0);
        AlternatingListBox* grid = w->amountGrid();
        QVERIFY(!w->onAmountCellClicked(0, 0)); // the Interval column is never edited
        QVERIFY(!grid->findChild<QLineEdit*>());
        w->onAmountCellClicked(0, 1);
        QLineEdit* editor = grid->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->setText(QStringLiteral("12"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(grid->cellText(0, 1), QStringLiteral("12.00"));
        QCOMPARE(grid->listIndex(), 1); // editing went on to the next row
        // on the last row Return starts no edit
        grid->setListIndex(grid->listCount() - 1);
        QVERIFY(!w->onAmountGridKey(QString(QChar(13))));
        QVERIFY(w->onAmountGridKey(QString(QChar(9))) == false);
    }

    void historicalYearGridAndSaveRoundTrip()
    {
        const qint64 income = addAccount(QStringLiteral("Sales"), 3);
        {
            HistoricalDataWindow* w = HistoricalDataWindow::instance();
            w->show();
            w->modePopup()->setCurrentIndex(1); // empty store: no question
            QVERIFY(TestEnv::prompter().asked.isEmpty());
            QVERIFY(w->monthPopup()->isHidden());
            w->yearPopup()->setListIndex(w->yearPopup()->listCount() - 3); // 2023
            w->accountList()->setListIndex(0);
            AlternatingListBox* grid = w->amountGrid();
            QCOMPARE(grid->listCount(), 3);
            QCOMPARE(grid->cellText(0, 0), QStringLiteral("2023"));
            QCOMPARE(grid->cellTag(2, 0).toString(), QStringLiteral("2025-%1").arg(income));
            grid->setCellText(0, 1, QStringLiteral("100"));
            grid->setCellText(2, 1, QStringLiteral("2,500.25"));
            grid->setCellText(1, 1, QStringLiteral("0")); // no figure: not written
            // an entry of an account that no longer exists survives
            w->entryKeys.append(QStringLiteral("1999-77"));
            w->entryValues.append(5);
            w->onOkClicked();
            QVERIFY(!HistoricalDataWindow::existing() || !HistoricalDataWindow::existing()->isVisible());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM HistoricalData"), 3);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM HistoricalData WHERE DateInfo = '2025' AND Amount = 2500.25"), 1);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM HistoricalData WHERE DateInfo = '1999' AND AccountFor = 77"), 1);
        QCOMPARE(setting("HistoricalDataMode").toInt(), 1);
        QCOMPARE(setting("HistoricalDataStartYear").toInt(), 2023);
        QCOMPARE(setting("HistoricalDataStartMonth").toInt(), 1);

        // reopened: the settings and the figures come back
        HistoricalDataWindow* again = HistoricalDataWindow::instance();
        again->show();
        QCOMPARE(again->modePopup()->currentIndex(), 1);
        QCOMPARE(again->entryKeys.size(), 3);
        QVERIFY(again->accountList()->Row(0)->font(0).bold());
        again->accountList()->setListIndex(0);
        QCOMPARE(again->amountGrid()->cellText(2, 1), QStringLiteral("2,500.25"));
        QVERIFY(again->amountGrid()->Row(2)->font(1).bold());
        QCOMPARE(again->amountGrid()->cellText(1, 1), QString());
        // saving again unchanged keeps the same rows
        QVERIFY(again->saveData());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM HistoricalData"), 3);
    }

    // Historical figures that could not be read are not in the window: saving would delete
    // them from the file, so the save is refused and the rows stay.
    void unreadHistoricalDataIsNeverDeleted()
    {
        const qint64 income = addAccount(QStringLiteral("Sales"), 3);
        Fixture::addHistory(income, 10, QStringLiteral("2020-1"));
        Fixture::addHistory(income, 20, QStringLiteral("2020-2"));
        const QString before = Fixture::snapshot({"HistoricalData", "CompanySettings"});
        HistoricalDataWindow* w = nullptr;
        {
            SQLite::Database other(App().companyFilePath.toStdString(), SQLite::OPEN_READWRITE);
            other.exec("BEGIN EXCLUSIVE");
            w = HistoricalDataWindow::instance();
            w->show();
            other.exec("ROLLBACK");
        }
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: ")));
        QVERIFY(w->entryKeys.isEmpty());
        TestEnv::prompter().reset();
        w->onOkClicked();
        QCOMPARE(TestEnv::prompter().asked.size(), 1);
        QVERIFY(w->isVisible());
        QCOMPARE(Fixture::snapshot({"HistoricalData", "CompanySettings"}), before);
    }

    void historicalModeChangeAsks()
    {
        addAccount(QStringLiteral("Sales"), 3);
        Db::conn().exec("INSERT INTO HistoricalData (AccountFor, Amount, DateInfo) VALUES (1, 10, '2020-1')");
        HistoricalDataWindow* w = HistoricalDataWindow::instance();
        w->show();
        w->accountList()->setListIndex(0);
        TestEnv::prompter().answers = QStringList{QStringLiteral("Cancel")};
        w->modePopup()->setCurrentIndex(1);
        QCOMPARE(TestEnv::prompter().asked.size(), 1);
        QCOMPARE(w->modePopup()->currentIndex(), 0);
        QCOMPARE(w->entryKeys.size(), 1);
        TestEnv::prompter().answers = QStringList{QStringLiteral("Continue")};
        w->modePopup()->setCurrentIndex(1);
        QCOMPARE(TestEnv::prompter().asked.size(), 2);
        QVERIFY(w->entryKeys.isEmpty());
        // the account stays chosen, its grid by years now, without the dropped figure
        QCOMPARE(w->accountList()->listIndex(), 0);
        QVERIFY(!w->accountList()->Row(0)->font(0).bold());
        QCOMPARE(w->amountGrid()->cellText(0, 0), QStringLiteral("2005"));
        QCOMPARE(w->amountGrid()->cellText(0, 1), QString());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM HistoricalData"), 1); // the file follows only on OK
    }

    void historicalFailedSaveChangesNothing_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("a row refused") << QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON HistoricalData WHEN "
                                                         "NEW.Amount = 66 BEGIN SELECT RAISE(ABORT, 'refused'); END");
        // the rows and the mode are written, the last setting fails: all of it rolls back
        QTest::newRow("a setting refused")
            << QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON CompanySettings WHEN NEW.SettingName = "
                              "'HistoricalDataStartYear' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    void historicalFailedSaveChangesNothing()
    {
        QFETCH(QString, trigger);
        const qint64 income = addAccount(QStringLiteral("Sales"), 3);
        Db::conn().exec("INSERT INTO HistoricalData (AccountFor, Amount, DateInfo) VALUES (1, 10, '2020-1')");
        Db::conn().exec(trigger.toStdString());
        HistoricalDataWindow* w = HistoricalDataWindow::instance();
        w->show();
        TestEnv::prompter().answers = QStringList{QStringLiteral("Continue")};
        w->modePopup()->setCurrentIndex(1);
        w->entryKeys.append(QStringLiteral("2024-%1").arg(income));
        w->entryValues.append(66);
        w->onOkClicked();
        QVERIFY(w->isVisible());
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: ")));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM HistoricalData WHERE DateInfo = '2020-1' AND Amount = 10"), 1);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM HistoricalData"), 1);
        QVERIFY(!setting("HistoricalDataMode").isValid());
        QCOMPARE(w->entryKeys.size(), 1); // the entries stay for another try
    }

    void historicalMenuCommandOpensSharedWindow()
    {
        QVERIFY(AppCommands::run(QStringLiteral("CompanyEditHistoricalData")) || HistoricalDataWindow::existing());
        HistoricalDataWindow* first = HistoricalDataWindow::existing();
        QVERIFY(first && first->isVisible());
        first->entryKeys.append(QStringLiteral("2020-1"));
        first->entryValues.append(1);
        AppCommands::run(QStringLiteral("CompanyEditHistoricalData"));
        QCOMPARE(HistoricalDataWindow::existing(), first); // the same window, edits kept
        QCOMPARE(first->entryKeys.size(), 1);
    }
};

QM_TEST_MAIN(TestAccounts)
#include "tst_accounts.moc"
