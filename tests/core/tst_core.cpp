#include "Fixtures.h"
#include "TestCompany.h"
#include "TestSupport.h"

#include "model/Globals.h"
#include "model/PayeeIndex.h"
#include "model/TransactionWriter.h"
#include "platform/Db.h"

// The window-free writers and lookups the windows, importers and sync share: the transaction
// writer inside a caller's write group, and the payee index against findOrCreatePayee.
class TestCore : public QObject {
    Q_OBJECT

    qint64 bank = 0, rent = 0, fees = 0;

    static QString snapshot() { return Fixture::snapshot({"Accounts", "Transactions", "People"}); }

    QVector<TransactionLine> threeLines() const
    {
        const QDateTime date(QDate(2026, 3, 5), QTime(0, 0));
        TransactionLine first;
        first.DateCreated = date;
        first.AccountFrom = bank;
        first.AccountTo = rent;
        first.Amount = 100.0;
        first.Currency = QStringLiteral("CU-EUR");
        first.ExchangeRate = 1.25;
        first.Memo = QStringLiteral("rent; and 'quotes'");
        first.ImageData = QByteArray("\x89PNG\x00\x01", 6);
        TransactionLine second = first;
        second.AccountTo = fees;
        second.Amount = 7.5;
        second.ImageData.reset();
        TransactionLine third = second;
        third.AccountTo = rent;
        third.Amount = -2.0;
        return {first, second, third};
    }

private slots:
    void init()
    {
        TestEnv::openNewCompany();
        TestEnv::prompter().reset();
        Fixture::setFiscalYears({2025, 2026});
        bank = Fixture::addAccount(QStringLiteral("Bank"), 0, {{"CurrentBalance", 500.0}});
        rent = Fixture::addAccount(QStringLiteral("Rent"), 4, {{"CurrentBalance", 40.0}});
        fees = Fixture::addAccount(QStringLiteral("Fees"), 4, {{"CurrentBalance", 9.0}});
    }
    void cleanup() { TestEnv::closeCompany(); }

    // A transaction of three lines with a picture, stored in a caller's group: IDs in line
    // order, the lines attached to the first, the picture as BLOB, the touched accounts in
    // first-touched order with their cached balances marked not computed.
    void writesLinesJoinedToTheFirst()
    {
        QVector<qint64> ids;
        QVector<qint64> touched;
        QVERIFY(Db::runWrite([&] {
            TransactionWriter writer;
            ids = writer.write(threeLines());
            touched = writer.touchedAccounts();
        }));
        QCOMPARE(ids.size(), 3);
        QCOMPARE(Fixture::transactionColumn(ids[0], "TransactionAttachedTo").toLongLong(), -2);
        QCOMPARE(Fixture::transactionColumn(ids[1], "TransactionAttachedTo").toLongLong(), ids[0]);
        QCOMPARE(Fixture::transactionColumn(ids[2], "TransactionAttachedTo").toLongLong(), ids[0]);
        QCOMPARE(Fixture::value("SELECT typeof(ImageData) FROM Transactions WHERE ID = ?", {ids[0]}).toString(),
                 QStringLiteral("blob"));
        QCOMPARE(Fixture::value("SELECT hex(ImageData) FROM Transactions WHERE ID = ?", {ids[0]}).toString(),
                 QStringLiteral("89504E470001"));
        QVERIFY(Fixture::transactionColumn(ids[1], "ImageData").isNull());
        QCOMPARE(Fixture::transactionColumn(ids[0], "FiscalYear").toLongLong(), 2026); // from the date
        QCOMPARE(Fixture::transactionColumn(ids[0], "Memo").toString(), QStringLiteral("rent; and 'quotes'"));
        QCOMPARE(Fixture::transactionColumn(ids[0], "ExchangeRate").toDouble(), 1.25);
        QVERIFY(Fixture::transactionColumn(ids[0], "Payee").isNull()); // not given: not written
        QCOMPARE(touched, (QVector<qint64>{bank, rent, fees}));
        for (qint64 a : {bank, rent, fees})
            QCOMPARE(Fixture::accountColumn(a, "CurrentBalance").toDouble(), 0.0);
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);
    }

    // The caller's group fails after the writer stored everything: nothing of it stays,
    // the cache marks included.
    void failingCallerGroupLeavesNothing()
    {
        const QString before = snapshot();
        const bool ok = Db::runWrite(
            [&] {
                TransactionWriter writer;
                writer.write(threeLines());
                Db::conn().exec("INSERT INTO NoSuchTable VALUES (1)");
            },
            false);
        QVERIFY(!ok);
        QCOMPARE(snapshot(), before);
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);
    }

    // A line that fails inside write() takes the lines before it with it, while the caller's
    // group stays usable.
    void failingLineUndoesItsTransactionOnly()
    {
        Db::conn().exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON Transactions WHEN NEW.Amount = -2 "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        qint64 kept = 0;
        bool threw = false;
        QVERIFY(Db::runWrite([&] {
            TransactionWriter writer;
            try {
                writer.write(threeLines());
            } catch (const SQLite::Exception&) {
                threw = true;
            }
            TransactionLine plain;
            plain.AccountFrom = bank;
            plain.AccountTo = fees;
            plain.Amount = 1.0;
            kept = writer.writeLine(plain);
        }));
        QVERIFY(threw);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 1);
        QCOMPARE(Fixture::transactionColumn(kept, "Amount").toDouble(), 1.0);
    }

    // An empty picture is stored as the empty text, as a transaction saved without one always was.
    void emptyPictureIsEmptyText()
    {
        TransactionLine line;
        line.AccountFrom = bank;
        line.ImageData = QByteArray();
        const qint64 id = TransactionWriter().writeLine(line);
        QCOMPARE(Fixture::value("SELECT typeof(ImageData) FROM Transactions WHERE ID = ?", {id}).toString(),
                 QStringLiteral("text"));
    }

    // ---- payee index ----

    void payeeIndexAnswersAsFindPayeeFromName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("first name") << QStringLiteral("anna");
        QTest::newRow("last name") << QStringLiteral("SMITH");
        QTest::newRow("full name") << QStringLiteral("Anna Smith");
        QTest::newRow("accented") << QStringLiteral("élodie");
        QTest::newRow("accented upper") << QStringLiteral("ÉLODIE DURAND");
        QTest::newRow("lowest ID of two") << QStringLiteral("Bob");
        QTest::newRow("company is no name") << QStringLiteral("Acme");
        QTest::newRow("unknown") << QStringLiteral("Zed");
        QTest::newRow("blank") << QStringLiteral("  ");
        QTest::newRow("double space") << QStringLiteral("Anna  Smith");
        QTest::newRow("comma form") << QStringLiteral("anna, smith");
        QTest::newRow("comma form, other order") << QStringLiteral("Smith, Anna");
    }
    void payeeIndexAnswersAsFindPayeeFromName()
    {
        QFETCH(QString, name);
        Fixture::addPerson(QStringLiteral("Anna"), QStringLiteral("Smith"));
        Fixture::addPerson(QStringLiteral("Élodie"), QStringLiteral("Durand"), {{"Company", QStringLiteral("Acme")}});
        Fixture::addPerson(QStringLiteral("Carl"), QStringLiteral("Bob"));
        Fixture::addPerson(QStringLiteral("Bob"), QString());
        PayeeIndex index;
        index.load();
        const qint64 indexed = index.find(name);
        const int peopleBefore = int(Fixture::count("SELECT COUNT(*) FROM People"));
        const qint64 scanned = Globals::findOrCreatePayee(name);
        if (Fixture::count("SELECT COUNT(*) FROM People") > peopleBefore)
            QCOMPARE(indexed, 0); // findOrCreatePayee had to create the person
        else
            QCOMPARE(indexed, scanned);
    }

    // A name created once is found again without a second person.
    void payeeIndexCreatesOnce()
    {
        PayeeIndex index;
        index.load();
        QVERIFY(Db::runWrite([&] {
            const qint64 a = index.findOrCreate(QStringLiteral("New Person"));
            QVERIFY(a > 0);
            QCOMPARE(index.findOrCreate(QStringLiteral("new person")), a);
            QCOMPARE(index.find(QStringLiteral("Person")), a);
            // split at its ", " when made, and found again by the text it was made from
            bool created = false;
            const qint64 b = index.findOrAdd(QStringLiteral("Card sale, batch 118"), &created);
            QVERIFY(created && b > a);
            QCOMPARE(index.findOrAdd(QStringLiteral("card sale, BATCH 118"), &created), b);
            QVERIFY(!created);
        }));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People WHERE Type = 3"), 2);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People WHERE FirstName = 'Card sale' AND LastName = 'batch 118'"), 1);
        QCOMPARE(Globals::findOrCreatePayee(QStringLiteral("NEW PERSON")), index.find(QStringLiteral("New Person")));
        QCOMPARE(Globals::findOrCreatePayee(QStringLiteral("Card sale, batch 118")),
                 index.find(QStringLiteral("Card sale, batch 118")));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), 2);
    }
};

QM_TEST_MAIN(TestCore)
#include "tst_core.moc"
