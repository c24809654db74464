/*
 * Drives the shared company operations against a real database file, one fresh company per test
 * run. A test writes its rows through the Fixture helpers, calls one or two Globals operations,
 * then checks the return value, the rows left on file, the questions the scripted prompter
 * recorded and the accounts queued for recalculation. Balance work runs in the background, so
 * tests wait for the workers before they read the queue or a stored balance. The window openers,
 * registered views, sort order and queue are shared program state, which the tests and the setup
 * around them have to put back.
 */
#include "Fixtures.h"
#include "TestCompany.h"
#include "TestSupport.h"

#include "app/MenuBar.h"
#include "model/AccountInfo.h"
#include "model/BalanceCacheMarks.h"
#include "model/BalanceRecalcQueue.h"
#include "model/Globals.h"
#include "model/CurrencyRates.h"
#include "platform/Db.h"
#include "prefs/Preferences.h"

#include <QComboBox>
#include <QMenu>

// The shared operations over a small company file: lookups, fillers, checks, deletion and
// duplication with their failure paths, the recalculation queue and navigation.
class TestGlobals : public QObject {
    Q_OBJECT

    // ---- fixture ----
    static qint64 addAccount(const QString& name, qint64 type, qint64 parent = -1, double start = 0,
                             const QString& currency = QString())
    {
        // An empty currency is written as NULL, not as an empty text. CurrentBalance starts at 0,
        // so a balance found later must come from a recalculation and not from the start value.
        return Fixture::addAccount(name, type,
                                   {{"AccountAttachedTo", parent}, {"StartingBalance", start},
                                    {"Currency", currency.isEmpty() ? QVariant() : QVariant(currency)},
                                    {"CurrentBalance", 0.0}});
    }
    // Leaving out both names and giving only a company makes the company-only row that the lookup
    // and filler tests need.
    static qint64 addPerson(const QString& first, const QString& last, const QString& company = QString(),
                            const QString& card = QString())
    {
        return Fixture::addPerson(first, last, {{"Company", company}, {"CreditCardType", card}});
    }
    // A reconciled line of 2026 with a memo and a small picture.
    static qint64 addTx(qint64 from, qint64 to, double amount, qint64 attachedTo = 0,
                        const QString& date = QStringLiteral("2026-03-01 00:00:00"), qint64 check = 0, qint64 payee = 0)
    {
        // The attachedTo value decides the row's role: 0 is a plain transaction, -2 the first line
        // of a split, and a positive ID a further line of the split whose first line has that ID.
        // The picture begins with a zero byte, so its length of 3 is passed; without it QByteArray
        // would stop at that byte and hold nothing.
        return Fixture::addTransaction(from, to, amount, date,
                                       {{"TransactionAttachedTo", attachedTo}, {"FiscalYear", 2026}, {"Payee", payee},
                                        {"Reconciled", 1}, {"CheckNumber", check}, {"Memo", QStringLiteral("memo")},
                                        {"ImageData", QByteArray("\x00\xFF\x10", 3)}});
    }
    // A fingerprint of every row of the tables the removers touch.
    static QString snapshot()
    {
        // Comparing two of these strings, taken before and after an operation, shows whether it
        // left anything behind in these five tables.
        return Fixture::snapshot({"Accounts", "Transactions", "People", "HistoricalData", "RecurringTransactions"});
    }
    // Texts come back in row order, so comparing the list checks the sorting as well as the
    // content.
    static QStringList comboTexts(const QComboBox& c)
    {
        QStringList out;
        for (int i = 0; i < c.count(); ++i)
            out << c.itemText(i);
        return out;
    }

    // A register that records what it was asked to do.
    struct FakeView : Globals::RegisterObserver {
        // Tests set this to the account the register is meant to show. At 0 it shows none of the
        // accounts a test creates.
        qint64 account = 0;
        // IDs are kept in the order of the calls, duplicates included, so a row reloaded twice is
        // noticed.
        QList<qint64> reloadedRows;
        int totalsReloads = 0;
        qint64 registerAccount() const override { return account; }
        void reloadTransaction(qint64 id) override { reloadedRows << id; }
        void reloadTotals() override { ++totalsReloads; }
    };

private slots:
    // Qt Test calls this before each test function and before each data row, so rows of one table
    // do not see each other's accounts.
    void init()
    {
        TestEnv::openNewCompany();
        TestEnv::prompter().reset();
        // Tests install openers that capture their local variables by reference. Replacing the
        // whole set drops those lambdas before they can be called with dead references.
        Globals::openers() = Globals::WindowOpeners();
        Preferences::registerSortOrder = 0;
    }
    // Qt Test runs this after a failed test too, so tests that return early still end with idle
    // workers and a closed company.
    void cleanup()
    {
        // The order matters: workers must finish before the queue is emptied, or they could add to
        // it afterwards, and both must be done while the company is still open.
        Globals::waitForBalanceWorkers();
        // Empty callbacks take the waiting accounts without refreshing or repainting anything.
        // Left in place, they would show up in a later test that expects an empty queue.
        Globals::drainBalanceUpdates({}, {});
        TestEnv::closeCompany();
    }

    // ---------------------------------------------------------------- name lookups
    void findAccountFromName_data()
    {
        // The names are chosen around the accounts made in findAccountFromName, so a row added
        // here may need an account added there.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // name of the account found, "" for none
        QTest::newRow("exact") << "Checking" << "Checking";
        // Both \"Checking\" and \"CHECKING\" match once case is ignored. \"Checking\" is inserted
        // first, has the lower ID and wins.
        QTest::newRow("case of A-Z, lowest ID") << "checking" << "Checking";
        // An exact match wins even though \"Checking\" has the lower ID.
        QTest::newRow("exact beats case") << "CHECKING" << "CHECKING";
        QTest::newRow("percent is literal") << "100% cash" << "100% Cash";
        // As a LIKE pattern this would match \"Checking\"; compared literally it matches nothing.
        QTest::newRow("percent no wildcard") << "Check%" << "";
        QTest::newRow("lone percent") << "%" << "";
        // The underscore stands where \"Checking\" has its second c, so a pattern comparison would
        // find that account.
        QTest::newRow("underscore no wildcard") << "Che_king" << "";
        QTest::newRow("underscore literal") << "a_b" << "A_B";
        QTest::newRow("backslash literal") << "x\\y" << "X\\Y";
        QTest::newRow("apostrophe") << "o'neil supplies" << "O'Neil Supplies";
        QTest::newRow("missing") << "Savings" << "";
    }
    // Runs the lookup without permission to ask, where a name that is not found gives 0.
    void findAccountFromName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // QMap keys are case-sensitive, so \"Checking\" and \"CHECKING\" keep separate IDs here.
        QMap<QString, qint64> ids;
        for (const QString& n : {QStringLiteral("Checking"), QStringLiteral("CHECKING"), QStringLiteral("100% Cash"),
                                 QStringLiteral("A_B"), QStringLiteral("X\\Y"), QStringLiteral("O'Neil Supplies")})
            ids[n] = addAccount(n, 0);
        QCOMPARE(Globals::findAccountByName(name, false), expected.isEmpty() ? 0 : ids.value(expected));
    }

    // With asking allowed, a missing name goes to the picker and its answer is returned. Without a
    // picker the result is -1, unlike the 0 of the silent lookup.
    void findAccountFromNameAsks()
    {
        addAccount(QStringLiteral("Checking"), 0);
        QVERIFY(Globals::findAccountByName(QStringLiteral("Savings"), true) == -1); // no picker yet: none chosen
        QString asked;
        // 42 is not the ID of an account in this test, so getting it back shows that the picker's
        // answer is passed on as it is.
        Globals::openers().pickAccountForName = [&asked](const QString& n, const AccountForRow&) { asked = n; return qint64(42); };
        QCOMPARE(Globals::findAccountByName(QStringLiteral("Savings"), true), qint64(42));
        QCOMPARE(asked, QStringLiteral("Savings"));
        asked.clear();
        // A name found by ignoring case must not reach the picker, hence the cleared text that has
        // to stay empty.
        QVERIFY(Globals::findAccountByName(QStringLiteral("checking"), true) > 0);
        QVERIFY(asked.isEmpty());
    }

    void findPayeeFromName_data()
    {
        // When existing is true the row expects a person already on file and the two name columns
        // are unused. Otherwise they hold the names the new person must get.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("newFirst");
        QTest::addColumn<QString>("newLast");
        QTest::newRow("first") << "John" << true << "" << "";
        QTest::newRow("last") << "Smith" << true << "" << "";
        QTest::newRow("joined") << "John Smith" << true << "" << "";
        QTest::newRow("case") << "john smith" << true << "" << "";
        QTest::newRow("apostrophe") << "o'neil" << true << "" << "";
        // Acme is on file only as a company. The lookup compares personal names, so a second
        // person is made with Acme as first name.
        QTest::newRow("company not compared") << "Acme" << false << "Acme" << "";
        // John Smith is not found by \"Smith, John\": his names give \"John Smith\" or \"John,
        // Smith\". The new person takes the part before the comma as first name.
        QTest::newRow("comma form") << "Smith, John" << false << "Smith" << "John";
        // the text a person made for "John, Smith" was split from
        QTest::newRow("comma form of the names") << "john, SMITH" << true << "" << "";
        // Read as a pattern, this would wrongly match John.
        QTest::newRow("percent literal") << "J%" << false << "J%" << "";
    }
    // Checks both outcomes of the lookup: an existing person is returned without an insert, or
    // exactly one row is added and its ID returned.
    void findPayeeFromName()
    {
        QFETCH(QString, name);
        QFETCH(bool, existing);
        QFETCH(QString, newFirst);
        QFETCH(QString, newLast);
        const qint64 john = addPerson(QStringLiteral("John"), QStringLiteral("Smith"));
        const qint64 oneil = addPerson(QStringLiteral("Mary"), QStringLiteral("O'Neil"));
        addPerson(QString(), QString(), QStringLiteral("Acme"));
        // Counted after the three people are on file, so the later difference is only what the
        // lookup inserted.
        const qint64 before = Fixture::count("SELECT COUNT(*) FROM People");
        const qint64 id = Globals::findOrCreatePayee(name);
        if (existing) {
            // Among the existing rows, only the O'Neil one contains an apostrophe, which is enough
            // to tell which person is expected.
            QCOMPARE(id, name.contains(QLatin1Char('\'')) ? oneil : john);
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), before);
            return;
        }
        QVERIFY(id > 0);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), before + 1);
        // Binding the returned ID along with the names proves that the ID belongs to the inserted
        // row and not to some other person.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People WHERE ID = ? AND Type = 3 AND FirstName = ? AND LastName = ?",
                       {id, newFirst, newLast}),
                 qint64(1));
    }

    // Blank text means no payee and gives 0. The company-only row has empty names, so comparing
    // blank text with the names could pick it by mistake.
    void findPayeeFromNameBlankInsertsNothing()
    {
        addPerson(QString(), QString(), QStringLiteral("Acme")); // a person with empty names
        for (const QString& blank : {QString(), QStringLiteral("   ")})
            QCOMPARE(Globals::findOrCreatePayee(blank), qint64(0));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), qint64(1));
    }

    // A failed insert must give 0, the same as no payee, so that a caller cannot store an ID
    // without a row.
    void findPayeeFromNameFailedInsert()
    {
        // A TEMP trigger lives in the connection's temporary schema, not in the company file.
        // RAISE(ABORT) makes the insert fail as a real database error would.
        Fixture::exec("CREATE TEMP TRIGGER failpeople BEFORE INSERT ON main.People BEGIN SELECT RAISE(ABORT, 'injected'); END");
        QCOMPARE(Globals::findOrCreatePayee(QStringLiteral("Nobody")), qint64(0));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), qint64(0));
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: ")));
    }

    // A new payee has to be written inside the group its caller already opened. Were it committed
    // on its own, the rollback would leave the person behind.
    void findPayeeFromNameJoinsCallersGroup()
    {
        {
            // The inner block sets the group's lifetime: it has ended before the count below reads
            // the file.
            Db::WriteGroup group;
            QVERIFY(Globals::findOrCreatePayee(QStringLiteral("Ann Lee")) > 0);
            group.rollback();
        }
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), qint64(0));
    }

    void splitNameFromString_data()
    {
        // A split happens at exactly one blank, or at exactly one comma followed by a blank. Other
        // text stays whole as the first name, with an empty last name.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("blank") << "John Smith" << "John" << "Smith";
        // The parts are not swapped: what stands before the comma is the first name, even if it
        // looks like a surname.
        QTest::newRow("comma") << "Smith, John" << "Smith" << "John";
        // The comma is taken before the blanks are counted, so the second blank in \"John Paul\"
        // does not prevent the split.
        QTest::newRow("comma, more") << "Smith, John Paul" << "Smith" << "John Paul";
        // Two blanks leave no clear place to split, so all three words stay in the first name.
        QTest::newRow("three words") << "Mary Ann Smith" << "Mary Ann Smith" << "";
        QTest::newRow("two blanks") << "John  Smith" << "John  Smith" << "";
        QTest::newRow("comma no blank") << "Smith,John" << "Smith,John" << "";
        QTest::newRow("one word") << "Cher" << "Cher" << "";
        QTest::newRow("two commas") << "a, b, c" << "a, b, c" << "";
        QTest::newRow("empty") << "" << "" << "";
        // The one blank stands at the start, so the text before it is empty and the whole word
        // becomes the last name.
        QTest::newRow("leading blank") << " Cher" << "" << "Cher";
        // a company's name keeps its comma
        QTest::newRow("company, Inc.") << "Wikimedia Foundation, Inc." << "Wikimedia Foundation, Inc." << "";
        // Company endings are recognised whatever their letter case.
        QTest::newRow("company, LLC") << "Acme, llc" << "Acme, llc" << "";
        QTest::newRow("company, GmbH") << "Muster, GmbH" << "Muster, GmbH" << "";
        // Coleman begins like a company ending but is a name, so the ending must be the whole text
        // after the comma, not just its start.
        QTest::newRow("a person named Co") << "Smith, Coleman" << "Smith" << "Coleman";
    }
    // The two parts are asked for in different letter case on purpose: the word that names the
    // part is not case-sensitive.
    void splitNameFromString()
    {
        QFETCH(QString, name);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QCOMPARE(Globals::personNamePart(name, QStringLiteral("FIRST")), first);
        QCOMPARE(Globals::personNamePart(name, QStringLiteral("last")), last);
    }

    // The second argument is the account being saved, which may keep its own name; -1 stands for a
    // new account. The third decides whether a refusal is shown to the user.
    void checkSaveAccount()
    {
        const qint64 cash = addAccount(QStringLiteral("Cash"), 1);
        QVERIFY(Globals::checkAccountNameFree(QStringLiteral("Cash"), cash, true));          // its own name
        QVERIFY(Globals::checkAccountNameFree(QStringLiteral("cASH"), cash, true));          // its own name, other case
        // Names that differ only in case collide, which fits the account lookup, since that
        // ignores case when there is no exact match.
        QVERIFY(!Globals::checkAccountNameFree(QStringLiteral("cash"), -1, false));          // letter case aside, taken
        QVERIFY(Globals::checkAccountNameFree(QStringLiteral("O'Neil"), -1, true));
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        QVERIFY(!Globals::checkAccountNameFree(QStringLiteral("Cash"), -1, false));
        // The silent refusals so far must not have asked anything, so the single message counted
        // below comes from the last call alone.
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        QVERIFY(!Globals::checkAccountNameFree(QStringLiteral("Cash"), -1, true));
        QCOMPARE(TestEnv::prompter().asked.size(), 1);
        QCOMPARE(TestEnv::prompter().lastMessage(),
                 QStringLiteral("That name is already in use!\r\rAnother Account in this file already has the name "
                                "\"Cash\". Please choose a different name for this Account."));
    }

    // An ID without a row gives an empty name rather than an error.
    void namesByID()
    {
        const qint64 acct = addAccount(QStringLiteral("Rent"), 4);
        const qint64 acme = addPerson(QString(), QString(), QStringLiteral("Acme"));
        QCOMPARE(Globals::accountNameOf(acct), QStringLiteral("Rent"));
        QCOMPARE(Globals::accountNameOf(0), QString());
        // The mark after the name tells a company-only row from a person whose own name is Acme.
        QCOMPARE(Globals::personNameOf(acme), QStringLiteral("Acme (*)"));
        QCOMPARE(Globals::personNameOf(acme + 5), QString());
    }

    // ---------------------------------------------------------------- fillers
    void loadInfoToComboPartners_data()
    {
        QTest::addColumn<QString>("related");    // name of the related account, "" for none
        QTest::addColumn<qint64>("relatedID");   // used when related is ""
        QTest::addColumn<qint64>("relatedType");
        QTest::addColumn<QStringList>("listed");
        // The full list in sorted order. The accounts are created in another order, so a filler
        // that lists them unsorted fails.
        const QStringList all{"AP", "AR", "Asset", "Bank", "Bank2", "Card", "Cash", "Equity", "Expense", "Income",
                              "Liability"};
        // A related ID of -2 switches the filter off, and the type of 4 given beside it is
        // ignored.
        QTest::newRow("no filter") << "" << qint64(-2) << qint64(4) << all;
        // With a related ID of 0 the type counts instead. Type 4 is Expense here, which leaves out
        // Expense, Income and Equity.
        QTest::newRow("expense type, id 0")
            << "" << qint64(0) << qint64(4)
            << QStringList{"AP", "AR", "Asset", "Bank", "Bank2", "Card", "Cash", "Liability"};
        // The related account itself is left out, but Bank2 of the same type stays: money can move
        // between two banks. AP and AR cannot be paired with a bank.
        QTest::newRow("bank lists own type") << "Bank" << qint64(0) << qint64(-1)
                                             << QStringList{"Asset", "Bank2", "Card", "Cash", "Equity", "Expense",
                                                            "Income", "Liability"};
        QTest::newRow("income lists no income") << "Income" << qint64(0) << qint64(-1)
                                                << QStringList{"AP", "AR", "Asset", "Bank", "Bank2", "Card", "Cash",
                                                               "Liability"};
        QTest::newRow("payable") << "AP" << qint64(0) << qint64(-1)
                                 << QStringList{"Asset", "Expense", "Income", "Liability"};
        // Type 12 has no partners, so the result is an empty list and not the unfiltered one.
        QTest::newRow("unknown type lists nothing") << "" << qint64(0) << qint64(12) << QStringList{};
    }
    // Looks up the related account by name when the row has one, since IDs are known only after
    // the accounts are inserted. Otherwise the row's own ID and type are used.
    void loadInfoToComboPartners()
    {
        QFETCH(QString, related);
        QFETCH(qint64, relatedID);
        QFETCH(qint64, relatedType);
        QFETCH(QStringList, listed);
        // The types run from 0 to 9, with a second account of type 0 at the end to test pairing
        // within one type.
        const QList<QPair<QString, qint64>> accounts{{"Bank", 0},   {"Cash", 1},   {"Card", 2},      {"Income", 3},
                                                     {"Expense", 4}, {"AR", 5},     {"AP", 6},        {"Asset", 7},
                                                     {"Liability", 8}, {"Equity", 9}, {"Bank2", 0}};
        QMap<QString, qint64> ids;
        for (const auto& a : accounts)
            ids[a.first] = addAccount(a.first, a.second);
        QComboBox combo;
        combo.setEditable(true);
        Globals::fillNameCombo(&combo, 0, -1, QString(), related.isEmpty() ? relatedID : ids.value(related),
                                 relatedType);
        QCOMPARE(comboTexts(combo), listed);
        // The sorted text and the stored ID must stay together, or picking a name would select
        // another account.
        for (int i = 0; i < combo.count(); ++i)
            QCOMPARE(combo.itemData(i).toLongLong(), ids.value(combo.itemText(i)));
    }

    // Covers what the combo shows after filling: the wanted ID if it is listed, otherwise the old
    // text, unless that text is the placeholder for this kind of list.
    void loadInfoToComboSelectionAndText()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 income = addAccount(QStringLiteral("Salary"), 3);
        const qint64 other = addAccount(QStringLiteral("Sales"), 3);
        addPerson(QStringLiteral("Zed"), QString());
        const qint64 amy = addPerson(QStringLiteral("amy"), QStringLiteral("Lee"));
        addPerson(QString(), QString(), QStringLiteral("Acme"));
        QComboBox combo;
        // Text that matches no row can only be kept by an editable combo box.
        combo.setEditable(true);

        // The wanted account is listed, so its name replaces the typed text.
        Globals::fillNameCombo(&combo, 0, income, QStringLiteral("typed"), bank, -1);
        QCOMPARE(combo.currentText(), QStringLiteral("Salary"));
        QCOMPARE(combo.currentData().toLongLong(), income);
        // An ID that is not listed (the related account itself) selects nothing; the text comes back.
        Globals::fillNameCombo(&combo, 0, other, QStringLiteral("typed"), other, -1);
        // No row may be selected here, or the typed text would carry the ID of an account the user
        // did not choose.
        QCOMPARE(combo.currentIndex(), -1);
        QCOMPARE(combo.currentText(), QStringLiteral("typed"));
        // ID 999 does not exist, so the old text would come back, but \"Account...\" is the
        // placeholder of the account list and is dropped.
        Globals::fillNameCombo(&combo, 0, 999, QStringLiteral("Account..."), -2, -1);
        QCOMPARE(combo.currentText(), QString());

        // People: by first name, company-only rows first, each kind has its own placeholder.
        Globals::fillNameCombo(&combo, 1, amy, QString(), -2, -1);
        // Sorting ignores case: in plain byte order \"Zed\" would come before \"amy Lee\".
        QCOMPARE(comboTexts(combo), (QStringList{"Acme (*)", "amy Lee", "Zed"}));
        QCOMPARE(combo.currentText(), QStringLiteral("amy Lee"));
        Globals::fillNameCombo(&combo, 1, -1, QStringLiteral("Payee..."), -2, -1);
        QCOMPARE(combo.currentText(), QString());
        // In a list of people \"Account...\" is ordinary text and is kept, while \"Payee...\" was
        // dropped just before.
        Globals::fillNameCombo(&combo, 1, -1, QStringLiteral("Account..."), -2, -1);
        QCOMPARE(combo.currentText(), QStringLiteral("Account..."));
    }

    // With no accounts the popup is empty and selects nothing. Otherwise it selects the wanted
    // account, or the first row when that account is not listed.
    void loadInfoToPopUp()
    {
        QComboBox popup;
        Globals::fillAccountPopup(&popup, 3, 5);
        QCOMPARE(popup.count(), 0);
        QCOMPARE(popup.currentIndex(), -1);
        addAccount(QStringLiteral("b"), 0);
        const qint64 a = addAccount(QStringLiteral("A"), 4);
        const qint64 c = addAccount(QStringLiteral("C"), 3);
        Globals::fillAccountPopup(&popup, 0, c);
        // Case is ignored in the sorting. Byte order would put \"b\" after \"C\".
        QCOMPARE(comboTexts(popup), (QStringList{"A", "b", "C"}));
        QCOMPARE(popup.currentData().toLongLong(), c);
        // No account has ID 999, so the selection falls to the first row, which is A and not the
        // one inserted first.
        Globals::fillAccountPopup(&popup, 3, 999);
        QCOMPARE(popup.currentData().toLongLong(), a);
    }

    // The combo gets \"None\", a separator and then the values, while the returned list holds the
    // values alone. Values that read \"none\" in any case are dropped so that the entry does not
    // appear twice.
    void distinctLists()
    {
        addPerson(QStringLiteral("a"), QString(), QStringLiteral("Zeta Co"), QStringLiteral("visa"));
        addPerson(QStringLiteral("b"), QString(), QStringLiteral("none"), QStringLiteral("Amex Gold"));
        addPerson(QStringLiteral("c"), QString(), QStringLiteral("alpha inc"), QStringLiteral("None"));
        QComboBox combo;
        // A leftover row shows that the filler clears the combo before it adds anything.
        combo.addItem(QStringLiteral("old row"));
        const QStringList cards = Globals::listCardTypes(&combo);
        // Four card names are offered without being on file. The stored \"visa\" merges with
        // \"Visa\", and only \"Amex Gold\" adds a row, which makes five.
        QCOMPARE(cards, (QStringList{"American Express", "Amex Gold", "Discover", "Mastercard", "Visa"}));
        QCOMPARE(combo.itemText(0), QStringLiteral("None"));
        // Qt marks a separator row of a combo box through this role; there is no direct call to
        // ask for it.
        QVERIFY(combo.itemData(1, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator"));
        // Five cards plus \"None\" and the separator give seven rows.
        QCOMPARE(combo.count(), 2 + cards.size());

        QCOMPARE(Globals::listCompanies(&combo), (QStringList{"alpha inc", "Zeta Co"}));
        QVERIFY(!comboTexts(combo).contains(QStringLiteral("old row")));

        // No association at all: "None" and the separator still head the list.
        QCOMPARE(Globals::listAssociations(&combo), QStringList{});
        QCOMPARE(combo.count(), 2);
        addAccount(QStringLiteral("x"), 0);
        Fixture::exec("UPDATE Accounts SET Association = NULL");
        // A NULL association still counts as one distinct value and comes back as an empty text.
        // Passing no combo box asks for the list alone.
        QCOMPARE(Globals::listAssociations(nullptr), QStringList{QString()});
    }

    // ---------------------------------------------------------------- checks
    void checkAccountToAccount_data()
    {
        // Rows given in both orders show that the rule does not depend on which account comes
        // first.
        QTest::addColumn<qint64>("typeA");
        QTest::addColumn<qint64>("typeB");
        QTest::addColumn<bool>("ok");
        QTest::newRow("bank-expense") << qint64(0) << qint64(4) << true;
        QTest::newRow("expense-bank") << qint64(4) << qint64(0) << true;
        QTest::newRow("bank-bank") << qint64(0) << qint64(0) << true;
        QTest::newRow("card-cash") << qint64(2) << qint64(1) << true;
        QTest::newRow("income-expense") << qint64(3) << qint64(4) << false;
        // Two accounts of one type are not accepted in general: bank with bank is allowed, asset
        // with asset is not.
        QTest::newRow("asset-asset") << qint64(7) << qint64(7) << false;
        QTest::newRow("AR-liability") << qint64(5) << qint64(8) << true;
        QTest::newRow("liability-AR") << qint64(8) << qint64(5) << true;
        QTest::newRow("AR-bank") << qint64(5) << qint64(0) << false;
        QTest::newRow("equity-asset") << qint64(9) << qint64(7) << true;
        QTest::newRow("equity-income") << qint64(9) << qint64(3) << false;
        // A type beyond the known ones must be refused and not looked up outside the table of
        // rules.
        QTest::newRow("type out of range") << qint64(11) << qint64(0) << false;
    }
    // The same answer is expected in three ways: from two accounts, from an account and a bare
    // type, and from a record that holds both accounts.
    void checkAccountToAccount()
    {
        QFETCH(qint64, typeA);
        QFETCH(qint64, typeB);
        QFETCH(bool, ok);
        const qint64 a = addAccount(QStringLiteral("A"), typeA);
        const qint64 b = addAccount(QStringLiteral("B"), typeB);
        QCOMPARE(Globals::canMoveMoneyBetween(a, b, -1), ok);
        // B given only by its type.
        QCOMPARE(Globals::canMoveMoneyBetween(a, -1, typeB), ok);
        QVariantMap rec{{QStringLiteral("AccountTo"), a}, {QStringLiteral("AccountFrom"), b}};
        QCOMPARE(Globals::hasExchangingAccounts(&rec), ok);
        // Account 0 means the side is not filled in, so the record fails even where the types
        // would fit.
        rec[QStringLiteral("AccountTo")] = 0;
        QVERIFY(!Globals::hasExchangingAccounts(&rec));
    }

    void accountTypeFilter_data()
    {
        QTest::addColumn<qint64>("type");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("passes");
        // An empty filter lets every type through, including 42, which is no known account type.
        QTest::newRow("empty, any type") << qint64(42) << "" << true;
        QTest::newRow("bank, card") << qint64(2) << "bank" << true;
        QTest::newRow("bank, income") << qint64(3) << "bank" << false;
        // \"bankinc\" adds income to what \"bank\" accepts, but not expense, as the next row
        // shows.
        QTest::newRow("bankinc, income") << qint64(3) << "bankinc" << true;
        QTest::newRow("bankinc, expense") << qint64(4) << "bankinc" << false;
        // The word \"expense\" covers income accounts too.
        QTest::newRow("expense, income") << qint64(3) << "expense" << true;
        QTest::newRow("expense, expense") << qint64(4) << "expense" << true;
        QTest::newRow("expense, bank") << qint64(0) << "expense" << false;
        // An unknown word lets nothing through, unlike the empty filter.
        QTest::newRow("unknown word") << qint64(0) << "other" << false;
    }
    void accountTypeFilter()
    {
        QFETCH(qint64, type);
        QFETCH(QString, filter);
        QFETCH(bool, passes);
        QCOMPARE(Globals::accountTypeMatchesFilter(type, filter), passes);
    }

    // A check number counts as used when a row with it took money out of the account. The tests
    // first go through the cases that must stay silent, then those that must ask.
    void confirmCheckNumber()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 other = addAccount(QStringLiteral("Other bank"), 0);
        const qint64 deposit = addTx(rent, bank, 50, 0, QStringLiteral("2026-03-01 00:00:00"), 101);   // money in
        addTx(other, rent, 20, 0, QStringLiteral("2026-03-01 00:00:00"), 102);                         // other account
        const qint64 paid = addTx(bank, rent, 30, 0, QStringLiteral("2026-03-01 00:00:00"), 103);      // money out
        addTx(bank, rent, 40, 0, QStringLiteral("2026-03-02 00:00:00"), 103);                          // second use
        // The row runs towards the bank, but its amount is negative, so 10 leaves the bank and
        // number 104 counts as used.
        addTx(rent, bank, -10, 0, QStringLiteral("2026-03-02 00:00:00"), 104);                         // negative in = out
        auto& p = TestEnv::prompter();

        QVERIFY(Globals::confirmCheckNumber(101, bank, -1)); // a deposit is no use
        QVERIFY(Globals::confirmCheckNumber(102, bank, -1)); // another account's row
        QVERIFY(Globals::confirmCheckNumber(103, rent, -1)); // expense accounts are never asked
        // One check after three silent calls: none of them may have raised a question.
        QVERIFY(p.asked.isEmpty());
        Q_UNUSED(deposit);

        // The prompter takes its answers from this list, so a test decides in advance what the
        // user presses.
        p.answers = QStringList{QStringLiteral("Cancel")};
        // The third argument leaves out the row being edited. Number 103 is on two rows, and with
        // one left out the other still triggers the question.
        QVERIFY(!Globals::confirmCheckNumber(103, bank, paid)); // the other row still counts
        QCOMPARE(p.asked.size(), 1);
        QCOMPARE(p.lastMessage(), QStringLiteral("The check number \"103\" has already been used for this Account."));
        QCOMPARE(p.asked.last().explanation, QStringLiteral("Would you like to continue and use this check number?"));
        p.answers = QStringList{QStringLiteral("OK")};
        // Pressing OK allows the reuse, so the call returns true although the number is taken.
        QVERIFY(Globals::confirmCheckNumber(104, bank, -1));
        QCOMPARE(p.asked.size(), 2);
    }

    // ---------------------------------------------------------------- menus
    void buildAccountsMenu()
    {
        QMenu menu;
        // An old item must be gone after the build; otherwise reopening the menu would keep adding
        // to it.
        menu.addAction(QStringLiteral("Specific Account Item"));
        Globals::buildAccountsMenu(&menu);
        QCOMPARE(menu.actions().size(), 1);
        // An empty company still gets one line, disabled so that it cannot be chosen.
        QCOMPARE(menu.actions().at(0)->text(), QStringLiteral("    No Available Accounts"));
        QVERIFY(!menu.actions().at(0)->isEnabled());

        const qint64 parent = addAccount(QStringLiteral("zeta"), 0);
        // A sub-account, to show that it is sorted among the others by its own name. In a Qt menu
        // a single ampersand marks a shortcut letter, so it has to be doubled to be visible.
        const qint64 amp = addAccount(QStringLiteral("Bed & Bath"), 4, parent);
        addAccount(QStringLiteral("alpha"), 3);
        qint64 opened = 0;
        Globals::openAccountReport = [&opened](qint64 id) { opened = id; };
        Globals::buildAccountsMenu(&menu);
        // The hook captures a local variable by reference and init does not clear it, so it is set
        // back to null as soon as the build is done.
        Globals::openAccountReport = nullptr;
        QStringList texts;
        for (QAction* a : menu.actions()) {
            texts << a->text();
            QCOMPARE(a->objectName(), QStringLiteral("SummariesMenuPresetItem"));
        }
        QCOMPARE(texts, (QStringList{"alpha", "Bed && Bath", "zeta"}));
        // The hook has to be in place again for the trigger, which is where the chosen account's
        // ID arrives.
        Globals::openAccountReport = [&opened](qint64 id) { opened = id; };
        // Index 1 is \"Bed && Bath\" in the sorted menu, so the ID opened must be that of the
        // sub-account.
        menu.actions().at(1)->trigger();
        Globals::openAccountReport = nullptr;
        QCOMPARE(opened, amp);

        // The application's Reports submenu is found by its item name.
        QMenu* reports = appMenuBar().menu(QStringLiteral("ReportsSpecificAccountReport"));
        QVERIFY(reports);
        // Called without a menu, the builder fills the application's own Reports submenu.
        Globals::buildAccountsMenu();
        QCOMPARE(reports->actions().size(), 3);
        QCOMPARE(reports->actions().at(1)->data().toLongLong(), amp);
    }

    // The caller owns the returned action, so the test holds it in a unique_ptr, and each reset
    // deletes the one before.
    void quickMakeMenuItem()
    {
        QPixmap big(32, 32);
        big.fill(Qt::red);
        std::unique_ptr<QAction> item(
            Globals::makeMenuItem(QStringLiteral("Save & Close"), big, QPixmap(), 7, false, true, false));
        // The ampersand is doubled for the same reason as in the accounts menu.
        QCOMPARE(item->text(), QStringLiteral("Save && Close"));
        QCOMPARE(item->data().toLongLong(), qint64(7));
        QVERIFY(!item->isEnabled());
        // A picture of 32 by 32 is brought down to 20 by 20. Asking for entry 0 with value() gives
        // an invalid size, not a crash, if the icon is empty.
        QCOMPARE(item->icon().availableSizes().value(0), QSize(20, 20));
        QPixmap wide(40, 20);
        wide.fill(Qt::blue);
        item.reset(Globals::makeMenuItem(QStringLiteral("x"), wide, QPixmap(), 1, true, false, true));
        // The wide picture keeps 40 by 20. Fitting it into a square of 20 would have made it 20 by
        // 10.
        QCOMPARE(item->icon().availableSizes().value(0), QSize(40, 20));
        item.reset(Globals::makeMenuSeparator());
        QVERIFY(item->isSeparator());
        QCOMPARE(Globals::scalingFactor(), 1.0f);
    }

    // ---------------------------------------------------------------- deleting
    void removeTransactionWholeSplit()
    {
        // Deleting starts from an attached line on purpose: the operation has to find the first
        // line and take the whole split, leaving the unrelated row.
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 food = addAccount(QStringLiteral("Food"), 4);
        const qint64 first = addTx(bank, rent, 30, -2);
        const qint64 line = addTx(bank, food, 20, first);
        const qint64 keep = addTx(bank, rent, 5);
        auto& p = TestEnv::prompter();

        // -1 names no transaction, so the call returns before it asks anything.
        QVERIFY(!Globals::confirmAndDeleteTransaction(-1));
        QVERIFY(p.asked.isEmpty());
        QVERIFY(!Globals::confirmAndDeleteTransaction(line)); // the script's default: Cancel
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), qint64(3));
        QCOMPARE(p.asked.last().buttons, (QStringList{"Delete", "Cancel"}));

        FakeView view;
        // The view is a local object known to the program by its address, so it must be
        // unregistered before the test returns.
        Globals::registerView(&view, true);
        p.answers = QStringList{QStringLiteral("Delete")};
        QVERIFY(Globals::confirmAndDeleteTransaction(line)); // an attached line takes its whole transaction
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), qint64(1));
        QCOMPARE(Fixture::count("SELECT ID FROM Transactions"), keep);
        // Two rows were deleted, yet the totals may reload only once for the whole transaction.
        QCOMPARE(view.totalsReloads, 1); // the views reload once
        // Recalculation runs in the background, so the queue is complete only after the workers
        // are done.
        Globals::waitForBalanceWorkers();
        QVector<qint64> queued = Globals::pendingBalanceUpdates();
        // The order in which workers finish is not fixed. Sorted by ID, the accounts come in the
        // order they were created: bank, rent, food.
        std::sort(queued.begin(), queued.end());
        QCOMPARE(queued, (QVector<qint64>{bank, rent, food}));
        Globals::unregisterView(&view);
    }

    // With the second argument true only the named row goes, even when it belongs to a split. With
    // the third true no account is queued for recalculation.
    void removeTransactionThisRowOnly()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 first = addTx(bank, rent, 30, -2);
        const qint64 line = addTx(bank, rent, 20, first);
        const qint64 plain = addTx(bank, rent, 5);
        QVERIFY(Globals::removeTransaction(line, true, true));
        // Losing its only attached line does not turn the first line into a plain row: it keeps
        // its -2.
        QCOMPARE(Fixture::count("SELECT TransactionAttachedTo FROM Transactions WHERE ID = ?", {first}), qint64(-2));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), qint64(2));
        // IDs below 1 name no row: nothing is removed (not every plain row).
        QVERIFY(Globals::removeTransaction(0, true, true));
        // Plain rows hold 0 in TransactionAttachedTo. A delete that also takes the rows attached
        // to ID 0 would clear every plain transaction in the company.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE ID = ?", {plain}), qint64(1));
        QVERIFY(Globals::removeTransaction(first, true, true));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), qint64(1));
        QVERIFY(Globals::pendingBalanceUpdates().isEmpty());
    }

    // The delete is visible inside the group and undone by its rollback, which shows that the
    // operation did not commit by itself.
    void removeTransactionJoinsCallersGroup()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 tx = addTx(bank, rent, 30);
        {
            Db::WriteGroup group;
            QVERIFY(Globals::removeTransaction(tx, false, true));
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), qint64(0));
            group.rollback();
        }
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), qint64(1));
    }

    // Removing an account takes the transactions that name it, its history and its recurring
    // items, and detaches its sub-accounts. Each table also holds a row for another account, to
    // show that nothing more is removed.
    void removeAccount()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 food = addAccount(QStringLiteral("Food"), 4);
        const qint64 sub = addAccount(QStringLiteral("Rent:Office"), 4, rent);
        // The first line does not name Rent, only its attached line does. The split still has to
        // go as a whole, or its remaining line would no longer add up to the transaction.
        const qint64 first = addTx(bank, food, 30, -2); // a split: one line names Rent
        addTx(bank, rent, 20, first);
        addTx(rent, bank, 7);
        const qint64 unrelated = addTx(bank, food, 3);
        Fixture::addHistory(rent, 100, QStringLiteral("2025-1"));
        Fixture::addHistory(food, 100, QStringLiteral("2025-1"));
        Fixture::exec("INSERT INTO RecurringTransactions (AccountFrom, AccountTo, Amount) VALUES (?, ?, 5)", {bank, rent});
        Fixture::exec("INSERT INTO RecurringTransactions (AccountFrom, AccountTo, Amount) VALUES (?, ?, 5)", {bank, food});

        QVERIFY(Globals::removeAccount(rent));
        // Of four rows, two belong to the split and one runs from Rent to the bank, which leaves
        // one.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), qint64(1));
        QCOMPARE(Fixture::count("SELECT ID FROM Transactions"), unrelated);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts WHERE ID = ?", {rent}), qint64(0));
        // The sub-account survives and moves to the top level, where the parent is -1.
        QCOMPARE(Fixture::count("SELECT AccountAttachedTo FROM Accounts WHERE ID = ?", {sub}), qint64(-1));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM HistoricalData WHERE AccountFor = ?", {rent}), qint64(0));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM HistoricalData"), qint64(1));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM RecurringTransactions"), qint64(1));
        Globals::waitForBalanceWorkers();
        QVector<qint64> queued = Globals::pendingBalanceUpdates();
        std::sort(queued.begin(), queued.end());
        // Rent is missing from the queue because its row no longer exists. Food is there because
        // the split's first line moved money into it.
        QCOMPARE(queued, (QVector<qint64>{bank, food})); // every account the removed lines named
    }

    // Unlike an account, a person takes no transactions along: the rows stay and their payee
    // becomes 0, in recurring items too.
    void removePerson()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 ann = addPerson(QStringLiteral("Ann"), QStringLiteral("Lee"));
        const qint64 bob = addPerson(QStringLiteral("Bob"), QStringLiteral("Ray"));
        addTx(bank, rent, 1, 0, QStringLiteral("2026-03-01 00:00:00"), 0, ann);
        addTx(bank, rent, 1, 0, QStringLiteral("2026-03-01 00:00:00"), 0, bob);
        Fixture::exec("INSERT INTO RecurringTransactions (AccountFrom, AccountTo, Payee) VALUES (?, ?, ?)", {bank, rent, ann});
        QVERIFY(Globals::removePerson(ann));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), qint64(1));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE Payee = 0"), qint64(1));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE Payee = ?", {bob}), qint64(1));
        QCOMPARE(Fixture::count("SELECT Payee FROM RecurringTransactions"), qint64(0));
    }

    // A statement that fails part-way leaves the file as it was, reports and returns false.
    void failureLeavesFileUnchanged_data()
    {
        // Each text is the middle part of a CREATE TRIGGER statement, so a row chooses the table,
        // the kind of write and, if needed, the one row at which the operation breaks.
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<int>("operation"); // 0 remove account, 1 remove transaction, 2 remove person, 3 duplicate
        QTest::newRow("account: re-parenting fails")
            << "BEFORE UPDATE ON main.Accounts" << 0;
        QTest::newRow("account: recurring items fail")
            << "BEFORE DELETE ON main.RecurringTransactions" << 0;
        // The condition lets attached lines be deleted and stops only at the first line, so the
        // failure can come after part of the work.
        QTest::newRow("transaction: first line fails")
            << "BEFORE DELETE ON main.Transactions WHEN old.TransactionAttachedTo = -2" << 1;
        QTest::newRow("person: payee reset fails") << "BEFORE UPDATE ON main.Transactions" << 2;
        // An attached copy needs the ID of the new first line, so that line is already inserted
        // when this fails. The rollback has to remove it again.
        QTest::newRow("duplicate: attached line fails")
            << "BEFORE INSERT ON main.Transactions WHEN new.TransactionAttachedTo > 0" << 3;
    }
    void failureLeavesFileUnchanged()
    {
        QFETCH(QString, trigger);
        QFETCH(int, operation);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        addAccount(QStringLiteral("Rent:Office"), 4, rent);
        const qint64 ann = addPerson(QStringLiteral("Ann"), QStringLiteral("Lee"));
        const qint64 first = addTx(bank, rent, 30, -2, QStringLiteral("2026-03-01 00:00:00"), 0, ann);
        const qint64 line = addTx(bank, rent, 20, first);
        addTx(rent, bank, 7);
        Fixture::exec("INSERT INTO RecurringTransactions (AccountFrom, AccountTo, Payee) VALUES (?, ?, ?)", {bank, rent, ann});
        // Taken after all rows are in place and before the trigger exists, so any later difference
        // comes from the operation.
        const QString before = snapshot();
        Fixture::exec(("CREATE TEMP TRIGGER injected " + trigger + " BEGIN SELECT RAISE(ABORT, 'injected'); END").toStdString());

        // Starting with true means that an operation number without a case fails the test instead
        // of passing unnoticed.
        bool ok = true;
        switch (operation) {
        case 0: ok = Globals::removeAccount(rent); break;
        // The last argument is false, so a successful call would queue accounts. The empty queue
        // at the end is therefore due to the failure.
        case 1: ok = Globals::removeTransaction(line, false, false); break;
        case 2: ok = Globals::removePerson(ann); break;
        case 3: ok = Globals::duplicateTransaction(line, false, false); break;
        }
        QVERIFY(!ok);
        QCOMPARE(snapshot(), before);
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: ")));
        // The injected text must be part of the message. This proves that the planned failure was
        // reported and not some other error.
        QVERIFY(TestEnv::prompter().lastMessage().contains(QStringLiteral("injected")));
        // No write group may stay open after a failure, or later writes would join it.
        // QTRY_COMPARE keeps the event loop running while it waits for the depth to reach 0.
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);
        Globals::waitForBalanceWorkers();
        QVERIFY(Globals::pendingBalanceUpdates().isEmpty()); // nothing recalculated after a failure
    }

    // ---------------------------------------------------------------- duplicating
    void duplicateSplit()
    {
        // The split has three lines with a time of day, a check number and one missing date, so
        // that the copy has something to lose.
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 food = addAccount(QStringLiteral("Food"), 4);
        const qint64 first = addTx(bank, rent, 30, -2, QStringLiteral("2025-12-31 08:09:10"), 77);
        const qint64 line1 = addTx(bank, food, 20, first);
        addTx(bank, rent, 10, first);
        // One attached line gets no date at all. Its copy must have none either, instead of
        // today's date.
        Fixture::exec("UPDATE Transactions SET DateCreated = NULL WHERE ID = ?", {line1});
        auto& p = TestEnv::prompter();

        QVERIFY(!Globals::confirmAndDuplicateTransaction(-1));
        QVERIFY(p.asked.isEmpty());
        // The prompter's default answer is Cancel, so nothing may be copied yet.
        QVERIFY(!Globals::confirmAndDuplicateTransaction(first));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), qint64(3));
        p.answers = QStringList{QStringLiteral("Duplicate")};
        QVERIFY(Globals::confirmAndDuplicateTransaction(line1)); // an attached line copies its whole transaction
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), qint64(6));
        // The copy is the newest first line, so it has the highest ID among the rows marked -2.
        const qint64 copy = Fixture::count("SELECT MAX(ID) FROM Transactions WHERE TransactionAttachedTo = -2");
        QVERIFY(copy > first);
        // Both copied lines must point to the new first line. If they kept the old ID, the
        // original split would grow to five lines.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE TransactionAttachedTo = ?", {copy}), qint64(2));
        // Every other column is the source's, the picture and the missing date included.
        const char* cols = "FiscalYear, AccountFrom, AccountTo, Payee, DateCreated, Amount, ExchangeRate, Currency, "
                           "Reconciled, CheckNumber, Memo, PaymentMethod, ExtraNotes, ImageData";
        QCOMPARE(Fixture::count(std::string("SELECT COUNT(*) FROM (SELECT ") + cols + " FROM Transactions WHERE ID IN (?, ?) "
                       "INTERSECT SELECT " + cols + " FROM Transactions WHERE ID = ?)",
                       {first, copy, copy}),
                 qint64(1));
        // One NULL date from the source and one from its copy.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE DateCreated IS NULL"), qint64(2));
        // Checks the stored type because a picture bound as text could be cut at its zero byte.
        QCOMPARE(Fixture::count("SELECT typeof(ImageData) = 'blob' FROM Transactions WHERE ID = ?", {copy}), qint64(1));
        Globals::waitForBalanceWorkers();
        QVector<qint64> queued = Globals::pendingBalanceUpdates();
        std::sort(queued.begin(), queued.end());
        QCOMPARE(queued, (QVector<qint64>{bank, rent, food}));
    }

    // The second argument chooses between one row and the whole transaction. With the third true
    // no balances are queued.
    void duplicateOneLine()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 first = addTx(bank, rent, 30, -2);
        const qint64 line = addTx(bank, rent, 20, first);
        const qint64 plain = addTx(bank, rent, 5);
        // A line copied alone stays a line of the same transaction.
        QVERIFY(Globals::duplicateTransaction(line, true, true));
        // The copy keeps the parent of its source, so the split now has two attached lines.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE TransactionAttachedTo = ?", {first}), qint64(2));
        QVERIFY(Globals::duplicateTransaction(plain, false, true));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE TransactionAttachedTo = 0"), qint64(2));
        // Unlike the removal, which reports success for an ID of 0, a copy without a source row is
        // a failure.
        QVERIFY(!Globals::duplicateTransaction(0, false, true)); // no such row: nothing copied
        QVERIFY(!Globals::duplicateTransaction(999, false, true));
        // Three rows at the start plus the two successful copies; the failed calls added none.
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), qint64(5));
        Globals::waitForBalanceWorkers();
        QVERIFY(Globals::pendingBalanceUpdates().isEmpty());

        // One row copied on its own: an attached line points to the given first line.
        SQLite::Statement row(Db::conn(), "SELECT * FROM Transactions WHERE ID = ?");
        // qint64 is a long long, while int64_t is a plain long on some platforms. The cast selects
        // the matching bind overload.
        row.bind(1, static_cast<int64_t>(line));
        // The statement has to stand on the row before it is handed over, since the copy reads its
        // columns.
        QVERIFY(row.executeStep());
        const qint64 copy = Globals::duplicateTransactionRow(row, plain);
        // The source was attached to another first line. The parent passed in replaces that value
        // in the copy.
        QCOMPARE(Fixture::count("SELECT TransactionAttachedTo FROM Transactions WHERE ID = ?", {copy}), plain);
        Fixture::exec("CREATE TEMP TRIGGER injected BEFORE INSERT ON main.Transactions BEGIN SELECT RAISE(ABORT, 'x'); END");
        // A failed insert gives -1, which cannot be mistaken for the ID of a row.
        QCOMPARE(Globals::duplicateTransactionRow(row, plain), qint64(-1));
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: ")));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), qint64(6));
    }

    // ---------------------------------------------------------------- recalculation and broadcast
    void recalculationQueue()
    {
        // Account A starts at 100 and receives 25, so its recalculated balance must be 125.
        const qint64 a = addAccount(QStringLiteral("A"), 0, -1, 100);
        const qint64 b = addAccount(QStringLiteral("B"), 0);
        const qint64 c = addAccount(QStringLiteral("C"), 4);
        addTx(c, a, 25);
        FakeView mainView;
        FakeView other;
        Globals::registerView(&other);
        // Registered last but as the main view, so it must still come first in the list.
        Globals::registerView(&mainView, true);
        QCOMPARE(Globals::registeredViews().first(), &mainView);

        // With the third argument true the views are not told. Asking twice for the same account
        // must leave it in the queue once.
        Globals::recalculateAccountBalance(a, -2, true);
        Globals::recalculateAccountBalance(a, -2, true);
        Globals::recalculateAccountBalance(b, -2, true);
        QCOMPARE(mainView.totalsReloads + other.totalsReloads, 0);
        // The last request of a batch passes false, which makes each registered view reload its
        // totals once for all of them.
        Globals::recalculateAccountBalance(c, -2, false);
        QCOMPARE(mainView.totalsReloads, 1);
        QCOMPARE(other.totalsReloads, 1);
        // The wait is limited, and its result says whether the workers finished in time. Reading
        // the balance before that could give the old 0.
        QVERIFY(Globals::waitForBalanceWorkers(10000));
        QCOMPARE(Fixture::count("SELECT CAST(CurrentBalance AS INTEGER) FROM Accounts WHERE ID = ?", {a}), qint64(125));
        QVector<qint64> queued = Globals::pendingBalanceUpdates();
        QCOMPARE(queued.size(), 3);
        QCOMPARE(queued.count(a), 1);

        // The drain takes everything, refreshes the texts of those accounts, then repaints.
        QStringList steps;
        QVector<qint64> refreshed;
        const QVector<qint64> taken = Globals::drainBalanceUpdates(
            [&](const QVector<qint64>& ids) { refreshed = ids; steps << QStringLiteral("texts"); },
            [&] { steps << QStringLiteral("repaint"); });
        // Both the returned list and the one passed to the first callback keep the order of the
        // queue.
        QCOMPARE(taken, queued);
        QCOMPARE(refreshed, queued);
        QCOMPARE(steps, (QStringList{"texts", "repaint"}));
        steps.clear();
        // With nothing waiting, neither callback runs, so an idle drain costs no repaint.
        QVERIFY(Globals::drainBalanceUpdates([&](const QVector<qint64>&) { steps << "texts"; },
                                                    [&] { steps << "repaint"; })
                    .isEmpty());
        QVERIFY(steps.isEmpty());
        Globals::unregisterView(&mainView);
        Globals::unregisterView(&other);
    }

    // A recalculation asked for inside an open group stores the balance of what that group
    // leaves on file, not of writes it rolled back.
    void recalculationWaitsForOpenGroup()
    {
        const qint64 a = addAccount(QStringLiteral("A"), 0, -1, 100);
        const qint64 c = addAccount(QStringLiteral("C"), 4);
        {
            // The group covers the insert and the request. The worker must not read the 50 that is
            // about to be rolled back.
            Db::WriteGroup group;
            addTx(c, a, 50);
            Globals::recalculateAccountBalance(a, -2, true);
            // Gives a worker that does not wait for the group enough time to store the wrong
            // balance of 150, so the mistake would be caught.
            QTest::qWait(50);
            group.rollback();
        }
        QVERIFY(Globals::waitForBalanceWorkers(10000));
        // Only the start balance of 100 is left, because the transaction never reached the file.
        QCOMPARE(Fixture::count("SELECT CAST(CurrentBalance AS INTEGER) FROM Accounts WHERE ID = ?", {a}), qint64(100));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), qint64(0));
    }

    // Stored CurrentBalance and YearStartBalances of each account, computed one by one and
    // then in one pass: the same texts. Returns how many accounts the pass did.
    static int onePassAgainstOneByOne(const QVector<qint64>& ids)
    {
        // Seventeen significant digits are enough to tell any two doubles apart, so even a
        // difference in the last bit is found.
        auto stored = [&] {
            QStringList out;
            for (qint64 id : ids) {
                SQLite::Statement q(Db::conn(), "SELECT CurrentBalance, YearStartBalances FROM Accounts WHERE ID = ?");
                q.bind(1, static_cast<int64_t>(id));
                if (q.executeStep())
                    out << QString::number(q.getColumn(0).getDouble(), 'g', 17) + QLatin1Char('|') + Db::readText(q.getColumn(1));
            }
            return out;
        };
        for (qint64 id : ids)
            AccountInfo(id).calculateBalance(0, {}, {}, {}, false, QString(), -2);
        const QStringList oneByOne = stored();
        // Clears the results of the first method. Without this, an account the pass skipped would
        // still show the right figures.
        Fixture::exec("UPDATE Accounts SET CurrentBalance = 0, YearStartBalances = NULL");
        Globals::drainBalanceUpdates({}, {});
        const QVector<qint64> done = BalanceRecalcQueue::recalculateInOnePass(ids);
        const QStringList onePass = stored();
        if (onePass != oneByOne) {
            qWarning() << "one by one" << oneByOne << "one pass" << onePass;
            // The result is a number and not a QVERIFY, because that macro returns without a value
            // and works only in void functions. Callers compare with the number of accounts, which
            // -1 cannot equal.
            return -1;
        }
        return int(done.size());
    }

    // Rows whose fiscal year runs against their date, and dates in every stored form (a number,
    // a text of another shape, a BLOB, none) beside the usual text: the pass takes the rows in
    // the order the one-account routine reads them, so the year-start figures agree.
    void onePassKeepsDateOrder()
    {
        // Year-start figures need the fiscal years on file. All three years used by the rows below
        // are added.
        for (int y : {2024, 2025, 2026})
            Fixture::exec("INSERT INTO FiscalYears (YearNumber) VALUES (?)", {y});
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 card = addAccount(QStringLiteral("Card"), 1);
        const qint64 food = addAccount(QStringLiteral("Food"), 4);
        // Takes the date as a variant, so that a row can hold a number or no date as well as text.
        auto add = [&](qint64 from, qint64 to, double amount, const QVariant& date, int year) {
            return Fixture::addTransaction(from, to, amount, date, {{"FiscalYear", year}});
        };
        add(bank, food, 0.1, QStringLiteral("2025-03-01 00:00:00"), 2026);
        add(bank, food, 0.2, QStringLiteral("2025-01-15"), 2025); // bare date, same day as below
        add(card, bank, 0.7, QStringLiteral("2025-01-15 09:00:00"), 2025);
        // At this size neighbouring doubles are 2 apart, so adding 0.7 to 1e16 is lost completely.
        // Cents survive only if they are summed in the same order, which makes a wrong order
        // visible in the result.
        add(bank, card, 1e16, QStringLiteral("2024-05-01 00:00:00"), 2024);
        add(card, bank, 1e16, QStringLiteral("2026-05-01 00:00:00"), 2026);
        add(bank, food, 0.3, QStringLiteral("2025-1-5"), 2024);  // another shape of text
        // SQLite sorts values by kind before it compares them: NULL first, then numbers, then
        // text, and BLOBs last. The pass has to follow the same order.
        add(food, bank, 2.5, 45000.5, 2026);                      // a number
        add(food, bank, -0.0001, 0.0, 2025);
        add(bank, food, 3.3, QVariant(), 2025);                   // no date
        // Inserted without a date and changed afterwards, since the CAST in SQL is what gives the
        // value its BLOB type.
        const qint64 blob = add(food, card, 9.9, QVariant(), 2024);
        Fixture::exec("UPDATE Transactions SET DateCreated = CAST('2025-02-02' AS BLOB) WHERE ID = ?", {blob});
        // Has the same date and time as the earlier row between card and bank but another fiscal
        // year, so only the ID decides which comes first.
        add(card, food, 0.45, QStringLiteral("2025-01-15 09:00:00"), 2024); // same date: by ID
        // Texts of the usual form against other texts of the same day: a bare date sorts
        // before the day's times whatever its ID, a longer text after them.
        const qint64 cash = addAccount(QStringLiteral("Cash"), 0);
        add(cash, food, 1.0, QStringLiteral("2025-01-15 09:00:00"), 2025);
        add(cash, food, 2.0, QStringLiteral("2025-01-15"), 2026);
        // The trailing blank makes this text longer than the plain date and time, so it sorts
        // after them.
        add(food, cash, 4.0, QStringLiteral("2025-01-15 09:00:00 "), 2026);
        QCOMPARE(onePassAgainstOneByOne({bank, card, food, cash}), 4);
    }

    // A batch of many accounts (an import's, a bulk payment's) is summed in one pass over the
    // rows and stores what the computation of each account on its own stores: start dates,
    // signs by type, income and expense accounts without a window, several fiscal years, a
    // row with the account on both sides.
    void manyAccountsInOnePass()
    {
        // Only two years are on file although some rows belong to 2026, so the pass also meets
        // rows of a year that is not listed.
        Fixture::exec("INSERT INTO FiscalYears (YearNumber) VALUES (2024)");
        Fixture::exec("INSERT INTO FiscalYears (YearNumber) VALUES (2025)");
        QVector<qint64> ids;
        // The types run through 0 to 9 and start again, so sixteen accounts cover each type at
        // least once. The start balances run from 0 to 150.
        for (int i = 0; i < 16; ++i)
            ids << addAccount(QStringLiteral("A%1").arg(i), i % 10, -1, 10.0 * i);
        for (qint64 id : {ids[0], ids[3], ids[8]}) // ids[3] is an income account: no window
            Fixture::exec("UPDATE Accounts SET StartDate = '2025-02-01 00:00:00' WHERE ID = ?", {id});
        const char* dates[3] = {"2024-06-01 00:00:00", "2025-01-15 08:30:00", "2026-03-01 00:00:00"};
        // Each account is the source of three rows. The target (7i + 3) mod 16 is never the source
        // itself, because 6i + 3 is odd and cannot be a multiple of 16.
        for (int i = 0; i < 48; ++i)
            Fixture::addTransaction(ids[i % 16], ids[(i * 7 + 3) % 16], 5.25 + i, QString::fromLatin1(dates[i % 3]),
                                    {{"FiscalYear", 2024 + i % 3}});
        // The one row with the same account on both sides. The loop above cannot produce it, so it
        // is added by hand.
        Fixture::addTransaction(ids[1], ids[1], 40, QStringLiteral("2025-05-05 00:00:00"), {{"FiscalYear", 2025}});

        QCOMPARE(onePassAgainstOneByOne(ids), ids.size());
        // Remembered as computed, so a balance that is 0 is not computed again by the views.
        for (qint64 id : ids)
            QVERIFY(BalanceCache::wasComputed(id));
    }

    // A view reloads a row only when its account is on one of the row's two sides. One transaction
    // touches the first view's account, the other touches both.
    void broadcastTransaction()
    {
        const qint64 a = addAccount(QStringLiteral("A"), 0);
        const qint64 b = addAccount(QStringLiteral("B"), 0);
        const qint64 c = addAccount(QStringLiteral("C"), 4);
        const qint64 aToC = addTx(a, c, 1);
        const qint64 bToA = addTx(b, a, 1);
        FakeView mainView;  // shows B
        FakeView window;    // shows A
        mainView.account = b;
        window.account = a;
        Globals::registerView(&mainView, true);
        Globals::registerView(&window);
        Globals::broadcastTransaction(aToC);
        // The first transaction runs from A to C, so the register showing B has nothing to reload.
        QCOMPARE(mainView.reloadedRows, QList<qint64>{});
        QCOMPARE(window.reloadedRows, QList<qint64>{aToC});
        Globals::broadcastTransaction(bToA);
        QCOMPARE(mainView.reloadedRows, QList<qint64>{bToA});
        QCOMPARE(window.reloadedRows, (QList<qint64>{aToC, bToA}));
        // Without a row there are no accounts to compare, so the broadcast ends quietly.
        Globals::broadcastTransaction(9999); // no row: nothing reloads
        QCOMPARE(window.reloadedRows.size(), 2);
        Globals::unregisterView(&window);
        // This transaction touches A, so only the removal from the list keeps the second view from
        // reloading.
        Globals::broadcastTransaction(bToA);
        QCOMPARE(window.reloadedRows.size(), 2);
        Globals::unregisterView(&mainView);
    }

    // Adds up bank and cash accounts as they stood at a moment, converted to the default currency.
    // An invalid date and a company without accounts both give 0.
    void cashTotalAtDate()
    {
        QCOMPARE(Globals::cashTotalAtDate(QDateTime()), 0.0);
        // The last second of the day, so that transactions of that day would still count.
        const QDateTime at(QDate(2026, 6, 1), QTime(23, 59, 59));
        QCOMPARE(Globals::cashTotalAtDate(at), 0.0);
        // The second currency has a rate of 2, so the 100 of the euro account counts as 200 in the
        // total.
        CurrencyRates::setCurrencies({{"CU-1111", "$", "USD", "1", "", "", ""}, {"CU-2", "E", "EUR", "2", "", "", ""}});
        CurrencyRates::setDefaultCurrency(QStringLiteral("CU-1111"));
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0, -1, 1000);
        const qint64 cash = addAccount(QStringLiteral("Cash"), 1, -1, 50);
        const qint64 euro = addAccount(QStringLiteral("Euro bank"), 0, -1, 100, QStringLiteral("CU-2"));
        // Income and asset accounts get large start balances, so including one of them by mistake
        // would change the total clearly.
        const qint64 income = addAccount(QStringLiteral("Income"), 3, -1, 5000);
        addAccount(QStringLiteral("Asset"), 7, -1, 7000);
        // All accounts begin before the chosen moment, which lets their start balances count.
        Fixture::exec("UPDATE Accounts SET StartDate = '2026-01-01 00:00:00'");
        addTx(income, bank, 200, 0, QStringLiteral("2026-05-01 00:00:00"));
        addTx(income, cash, 30, 0, QStringLiteral("2026-07-01 00:00:00")); // after the date
        Q_UNUSED(euro);
        // 1200 + 50 + 100 euros at a rate of 2 in the default currency.
        QCOMPARE(Globals::cashTotalAtDate(at), 1450.0);
        // The currencies were set for this test alone and are put back at its end.
        CurrencyRates::reset();
    }

    // ---------------------------------------------------------------- openers and navigation
    void findNextTransaction_data()
    {
        // For the bank, oldest first, the register reads p1, s1, p2, p3, s2, p4. The lines l1, l2
        // and l3 belong to their splits and are passed over. Food has l1, l2 and p9.
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("from");   // key of the starting row
        QTest::addColumn<QString>("split");  // key of the split parent, "" for none
        QTest::addColumn<QString>("account"); // "bank" or "food"
        QTest::addColumn<QString>("expected"); // key, "" for -1
        QTest::newRow("next plain") << 0 << "next" << "p1" << "" << "bank" << "s1";
        QTest::newRow("next skips own lines") << 0 << "next" << "s1" << "" << "bank" << "p2";
        QTest::newRow("previous skips lines") << 0 << "previous" << "p2" << "" << "bank" << "s1";
        // p2 and p3 share a date. p2 has the lower ID after the swap in the test, so p3 follows
        // it.
        QTest::newRow("same date by ID") << 0 << "next" << "p2" << "" << "bank" << "p3";
        QTest::newRow("last row") << 0 << "next" << "p4" << "" << "bank" << "";
        // A transaction of several lines that holds the bank on the From side of every line is
        // met at its first line, its further lines passed over, as in the register.
        QTest::newRow("next onto a From-side split") << 0 << "next" << "p3" << "" << "bank" << "s2";
        QTest::newRow("previous passes its lines") << 0 << "previous" << "p4" << "" << "bank" << "s2";
        QTest::newRow("first row") << 0 << "previous" << "p1" << "" << "bank" << "";
        // In the reversed order \"next\" moves back in time, from p2 to s1.
        QTest::newRow("newest first") << 1 << "next" << "p2" << "" << "bank" << "s1";
        QTest::newRow("bad word") << 0 << "up" << "p1" << "" << "bank" << "";
        // p1 does not touch the food account, so there is no position to move on from.
        QTest::newRow("not in account") << 0 << "next" << "p1" << "" << "food" << "";
        // From the register of one line's From side, the other lines of the transaction are skipped.
        QTest::newRow("line of split") << 0 << "next" << "l1" << "s1" << "food" << "p9";
        // No split parent is given here, so the nearest earlier row in the food account is the
        // second line of the split.
        QTest::newRow("back onto a line") << 0 << "previous" << "p9" << "" << "food" << "l2";
    }
    void findNextTransaction()
    {
        QFETCH(int, order);
        QFETCH(QString, direction);
        QFETCH(QString, from);
        QFETCH(QString, split);
        QFETCH(QString, account);
        QFETCH(QString, expected);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 food = addAccount(QStringLiteral("Food"), 4);
        QMap<QString, qint64> k;
        k["p1"] = addTx(rent, bank, 1, 0, "2026-01-01 00:00:00");
        // The split's first line runs between rent and bank, while its further lines take from
        // food. The food register therefore meets this transaction only through l1 and l2.
        k["s1"] = addTx(rent, bank, 1, -2, "2026-01-02 00:00:00");
        k["l1"] = addTx(food, bank, 1, k["s1"], "2026-01-02 00:00:00");
        k["l2"] = addTx(food, bank, 1, k["s1"], "2026-01-02 00:00:00");
        k["p3"] = addTx(bank, rent, 1, 0, "2026-01-03 00:00:00");
        k["p2"] = addTx(bank, rent, 1, 0, "2026-01-03 00:00:00");
        // p2 was inserted after p3 on the same day: give it the lower ID by swapping.
        Fixture::exec("UPDATE Transactions SET ID = 1000 WHERE ID = ?", {k["p3"]});
        k["p3"] = 1000;
        k["p9"] = addTx(food, rent, 1, 0, "2026-02-01 00:00:00");
        k["s2"] = addTx(bank, rent, 1, -2, "2026-03-01 00:00:00");
        k["l3"] = addTx(bank, rent, 1, k["s2"], "2026-03-01 00:00:00");
        k["p4"] = addTx(bank, rent, 1, 0, "2026-03-02 00:00:00");
        Preferences::registerSortOrder = order;
        const qint64 acct = account == QLatin1String("bank") ? bank : food;
        // A split parent of -10 means that the register does not stand on a line of a split.
        const qint64 result = Globals::findNextTransaction(direction, k.value(from),
                                                           acct, split.isEmpty() ? -10 : k.value(split));
        // A misspelt key gives 0, which no row has as its ID, so a wrong table entry fails instead
        // of passing.
        QCOMPARE(result, expected.isEmpty() ? qint64(-1) : k.value(expected));
    }

    // Recorders take the place of the windows, so the test sees which opener was called, with
    // which arguments and in which order.
    void openersAndReveal()
    {
        QList<qint64> blank;
        QList<QPair<qint64, qint64>> existing;
        QList<qint64> accounts;
        QVariant sidebar;
        auto& o = Globals::openers();
        o.openBlankTransaction = [&](qint64 preset) { blank << preset; };
        o.openTransaction = [&](qint64 id, qint64 preset) { existing << qMakePair(id, preset); };
        o.openAccount = [&](qint64 id, bool) { accounts << id; };
        // The lambda reads the variable at the moment of the call, so the sidebar selection can be
        // changed between calls without installing it again.
        o.sidebarSelectedTag = [&] { return sidebar; };

        // An ID of -1 asks for a new transaction. The preset is the account it starts with, and
        // only a preset of -1 makes the sidebar count.
        Globals::editTransaction(-1, 12);            // preset wins over the sidebar
        sidebar = QStringLiteral("association");
        Globals::editTransaction(-1, -1);            // header row: no preset
        sidebar = QVariant();
        Globals::editTransaction(-1, -1);            // nothing selected
        sidebar = QVariant(qint64(0));
        Globals::editTransaction(-1, -1);            // a special row: account 0
        sidebar = QVariant(qint64(5));
        Globals::editTransaction(-1, -1);
        QCOMPARE(blank, (QList<qint64>{12, -1, -1, 0, 5}));
        // A real ID goes to the opener for existing transactions, together with its preset.
        Globals::editTransaction(QVariant(qint64(33)), 4);
        QCOMPARE(existing, (QList<QPair<qint64, qint64>>{{33, 4}}));

        // A sidebar header carries a text instead of an ID and must not open an account window.
        // The next call, with -1, does open one for a new account, so the list holds just that
        // entry.
        Globals::editAccount(QStringLiteral("association"), false);
        Globals::editAccount(QVariant(qint64(-1)), true);
        QCOMPARE(accounts, QList<qint64>{-1});

        // The other openers hand their arguments to the window's entry unchanged; the account
        // window gets the account's name as its title.
        QStringList calls;
        o.openPerson = [&](qint64 id, bool s) { calls << QStringLiteral("person %1 %2").arg(id).arg(s); };
        o.openRecurringItem = [&](qint64 id) { calls << QStringLiteral("recurring %1").arg(id); };
        o.openAssociation = [&](const QString& n) { calls << QStringLiteral("association ") + n; };
        o.openAccountWindow = [&](qint64 id, const QString& t) { calls << QStringLiteral("window %1 %2").arg(id).arg(t); };
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        Globals::editPerson(QVariant(qint64(8)), true);
        Globals::editRecurringTransaction(QVariant(qint64(-1)));
        Globals::editAssociation(QStringLiteral("Home"));
        Globals::openAccountInNewWindow(rent);
        QCOMPARE(calls, (QStringList{"person 8 1", "recurring -1", "association Home",
                                     QStringLiteral("window %1 Rent").arg(rent)}));

        // An empty path must open nothing, not some default folder.
        Globals::revealInFileBrowser(QString());
        QVERIFY(TestEnv::urlOpener().opened.isEmpty());
        Globals::revealInFileBrowser(QStringLiteral("/tmp/some folder/Company.qmkd"));
        // For a file it is the containing folder that is opened, and the blank in its name has to
        // survive the conversion to a URL.
        QCOMPARE(TestEnv::urlOpener().opened.value(0), QStringLiteral("file:///tmp/some folder"));
        // The recorder is shared with other code that runs in this program, so the entry made here
        // is removed again.
        TestEnv::urlOpener().opened.clear();
    }
};

// Supplies the program's entry point. The class is declared in a source file, so its moc output
// has to be included below for the test slots to be found.
QM_TEST_MAIN(TestGlobals)
#include "tst_globals.moc"
