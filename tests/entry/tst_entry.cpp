#include "CurrencyChanges.h"
#include "Fixtures.h"
#include "ModalAnswerer.h"
#include "TestCompany.h"
#include "TestSupport.h"
#include "TextRecorder.h"

#include "app/LockWaitNotice.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/LocalizedPushButton.h"
#include "controls/TypeAhead.h"
#include "controls/MoneyField.h"
#include "entry/EntryWindows.h"
#include "entry/SplitLineList.h"
#include "entry/SplitComboEditor.h"
#include "entry/SplitTextEditor.h"
#include "controls/CalendarOpenerView.h"
#include "entry/TransactionWindow.h"
#include "entry/PictureWindow.h"
#include "mainwindow/PictureButtons.h"
#include "mainwindow/MainWindow.h"
#include "model/AccountInfo.h"
#include "model/Globals.h"
#include "register/RegisterView.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/FiscalYearSplit.h"
#include "platform/Db.h"
#include "platform/MenuCommands.h"
#include "platform/UnsavedWork.h"
#include "prefs/Preferences.h"
#include "bills/BillWindow.h"
#include "bills/BillWindows.h"
#include "bills/PayBillsWindow.h"
#include "charts/ChartView.h"
#include "charts/ChartsWindow.h"
#include "platform/BusyFile.h"
#include "register/AccountRegisterWindow.h"
#include "register/RegisterComboEditor.h"
#include "register/RegisterModel.h"
#include "register/RegisterTextEditor.h"
#include "reports/ReportView.h"
#include "reports/ReportWindow.h"
#include "reports/ReportWindows.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QTimer>
#include <QComboBox>
#include <QAction>
#include <QLabel>
#include <QMimeData>
#include <QTextEdit>
#include <QToolButton>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QHeaderView>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <memory>
#include <mutex>

// Every window the program shows, in order (lists and tips that pop up aside): a message box
// by its text, any other window by its class.
class WindowsShown : public QObject {
public:
    WindowsShown() { qApp->installEventFilter(this); }
    QStringList windows;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto* widget = watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;
        if (event->type() == QEvent::Show && widget && widget->isWindow() && widget->windowType() != Qt::Popup
            && widget->windowType() != Qt::ToolTip) {
            auto* box = qobject_cast<QMessageBox*>(watched);
            windows << (box ? box->text() : QString::fromLatin1(watched->metaObject()->className()));
        }
        return false;
    }
};

// The transaction window and its line list on a fresh company file: saving (checks, line
// structure, one group of writes), loading, navigation, key handling, the summary sentence,
// delete marks, type-ahead and the picture helpers.
class TestEntry : public QObject {
    Q_OBJECT
private:
    qint64 checking = 0, savings = 0, office = 0, travel = 0, receivable = 0, payable = 0;
    // The windows that store a name typed into them (nameOnFileIsFoundWhenTheEntryIsSaved).
    enum EntryWindow { TransactionEntry, RegisterEntry, BillEntry };

    static qint64 addAccount(const QString& name, qint64 type)
    {
        return Fixture::addAccount(name, type, {{"CurrentBalance", 0.0}});
    }
    static qint64 addTx(qint64 from, qint64 to, double amount, qint64 attachedTo = 0,
                        const QString& date = QStringLiteral("2026-03-01 00:00:00"), qint64 fiscalYear = 2026)
    {
        return Fixture::addTransaction(from, to, amount, date,
                                       {{"TransactionAttachedTo", attachedTo},
                                        {"FiscalYear", fiscalYear},
                                        {"Payee", 0},
                                        {"ExchangeRate", 1},
                                        {"CheckNumber", 0},
                                        {"Memo", "memo"},
                                        {"ImageData", ""}});
    }
    static qint64 rowCount() { return Fixture::count("SELECT COUNT(*) FROM Transactions"); }

    static std::unique_ptr<TransactionWindow> blankWindow(qint64 to)
    {
        auto w = std::make_unique<TransactionWindow>();
        w->loadBlankTransaction(false);
        if (to > 0)
            w->loadToAccountMenu(to);
        return w;
    }
    // A blank window on `to` with `lines` (account, amount) typed in, shown and active; null when
    // it never became active.
    std::unique_ptr<TransactionWindow> shownWindow(qint64 to, const QList<QPair<qint64, QString>>& lines = {})
    {
        auto w = blankWindow(to);
        for (int i = 0; i < lines.size(); ++i)
            line(*w, i, lines.at(i).first, lines.at(i).second);
        w->show();
        if (!QTest::qWaitForWindowActive(w.get()))
            return nullptr;
        return w;
    }
    // The window of a new payable bill, shown and active; null when it never became active.
    static BillWindow* shownBillWindow()
    {
        Globals::openBillWindow(6);
        BillWindow* bill = BillWindow::current();
        return bill && QTest::qWaitForWindowActive(bill) ? bill : nullptr;
    }
    // Keys only, from the bill window's account: the account, the payee and the amount 25.
    static void typeBill(BillWindow& bill, const QString& account, const QString& payee)
    {
        typeKeys(account);
        pressKey(Qt::Key_Tab);
        QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(bill.payeeCombo));
        typeKeys(payee);
        pressKey(Qt::Key_Tab);
        typeKeys(QStringLiteral("25"));
    }
    static std::unique_ptr<TransactionWindow> storedWindow(qint64 id, qint64 account)
    {
        auto w = std::make_unique<TransactionWindow>();
        w->transactionID = w->openedTransactionID = id;
        w->toAccountID = w->openedAccountID = account;
        w->loadTransaction();
        return w;
    }
    // Writes a cell the way the in-place editors do.
    static void type(TransactionWindow& w, int row, int column, const QString& text, qint64 id = -1)
    {
        while (w.lineList->listCount() <= row)
            w.lineList->addBlankLine(true);
        w.lineList->currentEditRow = row;
        w.lineList->currentEditColumn = column;
        w.lineList->takeEditorText(text, id);
    }
    void line(TransactionWindow& w, int row, qint64 account, const QString& amount, const QString& memo = QString())
    {
        type(w, row, SplitLineList::ColAccount, QStringLiteral("x"), account);
        w.lineList->setCellText(row, SplitLineList::ColAccount, Globals::accountNameOf(account));
        type(w, row, SplitLineList::ColAmount, amount);
        if (!memo.isEmpty())
            type(w, row, SplitLineList::ColMemo, memo);
    }
    static qint64 lineID(TransactionWindow& w, int row)
    {
        return w.lineList->cellTag(row, SplitLineList::ColState).toLongLong();
    }
    static QImage picture(int width, int height)
    {
        QImage img(width, height, QImage::Format_RGB32);
        img.fill(QColor(20, 120, 200));
        return img;
    }

    // A payment processor's charge as an imported file stores it: 10.00 of Processor Sales (an
    // income account) goes 8.68 to the processor's account and 1.32 to its fees, the account both
    // lines share on the To side of each row (as this program writes it) or on the From side (as
    // other programs may). A one-line row from the income account to the expense account (a
    // pairing the program does not offer for a new row) beside them.
    struct ProcessorCharge {
        qint64 sales = 0, fees = 0, processor = 0;
        qint64 first = -1, fee = -1; // the processor's line (a split only) and the fee's line
    };
    static ProcessorCharge storeProcessorCharge(const QString& stored)
    {
        ProcessorCharge c;
        c.sales = addAccount(QStringLiteral("Processor Sales"), 3);
        c.fees = addAccount(QStringLiteral("Processor Fees"), 4);
        c.processor = addAccount(QStringLiteral("Processor"), 0);
        const bool split = stored != QLatin1String("one line");
        const bool fromSide = stored.contains(QLatin1String("From"));
        // `amount` moves from Processor Sales to `other`, in the afternoon (an import keeps the time)
        const QString at = QStringLiteral("2026-03-01 16:57:00");
        const auto line = [&](qint64 other, double amount, qint64 attachedTo) {
            return fromSide || !split ? addTx(c.sales, other, amount, attachedTo, at)
                                      : addTx(other, c.sales, -amount, attachedTo, at);
        };
        if (split)
            c.first = line(c.processor, 8.68, -2);
        c.fee = line(c.fees, 1.32, split ? c.first : 0);
        return c;
    }
    // The fees register (an account window) with the fee's row chosen; null when it did not show.
    static RegisterView* feesRegisterOn(const ProcessorCharge& c)
    {
        RegisterView* reg = AccountRegisterWindow::openFor(c.fees, QStringLiteral("Processor Fees"))->registerView;
        if (!QTest::qWaitForWindowActive(reg->window()))
            return nullptr;
        if (!QTest::qWaitFor([&] { return !reg->IsLoading() && reg->model()->rowOfTransaction(c.fee) >= 0; }))
            return nullptr;
        const int row = reg->model()->rowOfTransaction(c.fee);
        const QRect date = reg->visualRect(reg->model()->index(row, RegisterColumns::Date));
        QTest::mouseClick(reg->viewport(), Qt::LeftButton, {}, date.center());
        return reg;
    }

private slots:
    void initTestCase()
    {
        registerEntryWindows();
        Bills::registerBillWindows();
        registerReportWindows();
        registerChartWindows();
    }

    void init()
    {
        TestEnv::openNewCompany();
        TestEnv::prompter().reset();
        Preferences::arrowKeyMode = 0;
        Preferences::splitTabStaysOnRow = 0;
        checking = addAccount(QStringLiteral("Checking"), 0);
        savings = addAccount(QStringLiteral("Savings"), 0);
        office = addAccount(QStringLiteral("Office Supplies"), 4);
        travel = addAccount(QStringLiteral("Travel"), 4);
        receivable = addAccount(QStringLiteral("Accounts Receivable"), 5);
        payable = addAccount(QStringLiteral("Accounts Payable"), 6);
    }
    void cleanup()
    {
        Globals::waitForBalanceWorkers();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("PictureWindow"))
                delete w;
        TestEnv::closeCompany();
    }

    // ---- another program holding the file ----------------------------------------------------

    // Windows opened while another program holds the file (BEGIN EXCLUSIVE) say so over what
    // could not be read, ask nothing, and fill themselves once the lock ends.
    void windowsOpenedDuringAnotherProgramsLockFillThemselves_data()
    {
        using Open = std::function<QWidget*(TestEntry*)>; // opens the window, gives the view that waits
        using Filled = std::function<bool(QWidget*)>;
        QTest::addColumn<Open>("open");
        QTest::addColumn<Filled>("filled");
        QTest::newRow("transaction window's To account list")
            << Open([](TestEntry* t) -> QWidget* {
                   auto* w = t->blankWindow(t->checking).release();
                   w->setAttribute(Qt::WA_DeleteOnClose);
                   w->show();
                   return w->toAccountCombo;
               })
            << Filled([](QWidget* v) {
                   auto* c = static_cast<QComboBox*>(v);
                   // filled as it was asked, which is no change of the user's
                   return c->count() > 3 && c->currentText() == QStringLiteral("Checking")
                          && !static_cast<TransactionWindow*>(c->window())->hasUnsavedChanges();
               });
        QTest::newRow("bill window's account and payee lists")
            << Open([](TestEntry*) -> QWidget* {
                   Globals::openBillWindow(6);
                   return BillWindow::current();
               })
            << Filled([](QWidget* v) {
                   auto* w = static_cast<BillWindow*>(v);
                   return w->accountCombo->count() > 0 && w->payeeCombo->count() > 0 && w->holdingAccountID > 0;
               });
        QTest::newRow("pay bills window's account list")
            << Open([](TestEntry*) -> QWidget* {
                   Globals::openPayBillsWindow(6);
                   return PayBillsWindow::current();
               })
            << Filled([](QWidget* v) { return static_cast<PayBillsWindow*>(v)->accountCombo->count() > 0; });
        QTest::newRow("register window")
            << Open([](TestEntry* t) -> QWidget* {
                   return AccountRegisterWindow::openFor(t->checking, QStringLiteral("Checking"))->registerView;
               })
            << Filled([](QWidget* v) {
                   auto* r = static_cast<RegisterView*>(v);
                   return !r->IsLoading() && r->listCount() > 1 && !r->model()->heading(RegisterColumns::Amount5).isEmpty();
               });
        QTest::newRow("balance sheet")
            << Open([](TestEntry*) -> QWidget* { return ReportWindow::open(14, -1)->reportView(); })
            << Filled([](QWidget* v) {
                   auto* r = static_cast<ReportView*>(v);
                   return r->deliveries() > 0 && !r->isDrawing();
               });
        QTest::newRow("charts")
            << Open([](TestEntry*) -> QWidget* {
                   ChartsWindow* w = ChartsWindow::instance();
                   w->show();
                   return w->chartView();
               })
            << Filled([](QWidget* v) {
                   auto* c = static_cast<ChartView*>(v);
                   auto* w = static_cast<ChartsWindow*>(c->window());
                   return c->hasLoaded && w->chartPopup()->count() > 3 && !c->firstKeys.isEmpty();
               });
    }
    void windowsOpenedDuringAnotherProgramsLockFillThemselves()
    {
        QFETCH(std::function<QWidget*(TestEntry*)>, open);
        QFETCH(std::function<bool(QWidget*)>, filled);
        // over the view, or over the line of its window that speaks for it
        const auto noticeShows = [](QWidget* view) {
            const QList<QLabel*> notices = view->window()->findChildren<QLabel*>(QStringLiteral("busyNotice"));
            return std::any_of(notices.cbegin(), notices.cend(), [](const QLabel* n) { return n->isVisible(); });
        };
        const qint64 sales = addAccount(QStringLiteral("Sales"), 3);
        addTx(office, checking, 30);
        addTx(sales, checking, 80);
        Fixture::exec("INSERT INTO People (Type, FirstName, LastName) VALUES (0, 'Ada', 'Byron')");
        QVERIFY(Globals::saveCompanySetting(QStringLiteral("UseAccountsPayable"), true));
        QPointer<QWidget> view;
        {
            TestEnv::OtherProgramLock other;
            view = open(this);
            QVERIFY(view);
            QTRY_VERIFY(BusyFile::isWaiting(view));
            QVERIFY(noticeShows(view));
            QTest::qWait(300); // still held: nothing more is read, nothing is asked
            QVERIFY(!filled(view));
            QVERIFY2(TestEnv::prompter().asked.isEmpty(), qPrintable(TestEnv::prompter().lastMessage()));
        }
        QTRY_VERIFY_WITH_TIMEOUT(view && filled(view), 10000);
        QVERIFY(!BusyFile::isWaiting(view));
        QVERIFY(!noticeShows(view));
        QVERIFY2(TestEnv::prompter().asked.isEmpty(), qPrintable(TestEnv::prompter().lastMessage()));
        view->window()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A name typed while the lists could not be read stays in sight (the summary line says the
    // file is busy) and is not called new: OK, the lock held past the save's wait, says the file
    // is locked (nothing asked about creating it), and once the lock ends the row saves to the
    // account on file.
    void accountTypedDuringAnotherProgramsLockSavesToTheAccountOnFile()
    {
        QStringList proposed;
        const auto original = TransactionWindow::createAccount;
        TransactionWindow::createAccount = [&](const QString& name, const AccountForRow&) {
            proposed << name;
            return qint64(-1);
        };
        const auto restore = qScopeGuard([&] { TransactionWindow::createAccount = original; });
        const qint64 accountsBefore = Fixture::count("SELECT COUNT(*) FROM Accounts");
        std::unique_ptr<TransactionWindow> w;
        {
            TestEnv::OtherProgramLock other;
            w = shownWindow(-1);
            QVERIFY(w);
            QVERIFY(BusyFile::isWaiting(w->toAccountCombo));
            w->toAccountCombo->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->toAccountCombo));
            QTest::keyClicks(TestEnv::focused(), QStringLiteral("Checking"));
            // the typed name stays in sight: the summary line says the file is busy
            auto* notice = w->findChild<QLabel*>(QStringLiteral("busyNotice"));
            QVERIFY(notice && notice->isVisible());
            QCOMPARE(notice->parentWidget(), static_cast<QWidget*>(w->summaryLabel));
            QVERIFY(!w->toAccountCombo->findChild<QLabel*>(QStringLiteral("busyNotice")));
            QCOMPARE(w->toAccountCombo->currentText(), QStringLiteral("Checking"));
            type(*w, 0, SplitLineList::ColAccount, QStringLiteral("Office Supplies"), -1);
            type(*w, 0, SplitLineList::ColAmount, QStringLiteral("25"));
            QVERIFY2(!w->summaryLabel->text().contains(QStringLiteral("new account")), qPrintable(w->summaryLabel->text()));
            TestEnv::prompter().answers = {QStringLiteral("Yes"), QStringLiteral("Yes")};
            QVERIFY(!w->saveTransaction(false));
            const QStringList said = TestEnv::prompter().messages();
            QCOMPARE(said.size(), 1);
            QVERIFY2(said.at(0).contains(QStringLiteral("The company file is locked by another program.")), qPrintable(said.at(0)));
        }
        QCOMPARE(rowCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!BusyFile::isWaiting(w->toAccountCombo), 5000);
        QCOMPARE(w->toAccountCombo->currentText(), QStringLiteral("Checking"));
        QVERIFY(!w->findChild<QLabel*>(QStringLiteral("busyNotice"))->isVisible());
        QVERIFY2(!w->summaryLabel->text().contains(QStringLiteral("new account")), qPrintable(w->summaryLabel->text()));
        TestEnv::prompter().reset();
        QVERIFY(w->saveTransaction(false));
        QVERIFY2(TestEnv::prompter().asked.isEmpty(), qPrintable(TestEnv::prompter().lastMessage()));
        QCOMPARE(proposed, QStringList());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts"), accountsBefore);
        QCOMPARE(Fixture::count("SELECT AccountTo FROM Transactions"), checking);
        QCOMPARE(Fixture::count("SELECT AccountFrom FROM Transactions"), office);
    }

    // A person or an account on file whose name is typed where the window's list did not hold it
    // is that person or account when the entry is saved, in the transaction window (opened by
    // Ctrl+N while another program holds the file), in the register's entry row (typed while the
    // other program holds the file) and in the bill window (its lists read before the person and
    // the account were made in another window). Saved while the other program holds the file
    // past the save's wait, the entry says the file is locked, asks nothing and keeps what was
    // typed; saved once
    // it lets go, nothing is asked and the row names the records on file, made once. A name
    // really not on file is still offered for setting up.
    void nameOnFileIsFoundWhenTheEntryIsSaved_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<QString>("payee");   // typed as the payee (empty: none)
        QTest::addColumn<QString>("account"); // typed as the other account
        QTest::addColumn<bool>("payeeIsNew");
        const QList<QPair<const char*, int>> windows{
            {"transaction window", TransactionEntry}, {"register", RegisterEntry}, {"bill window", BillEntry}};
        for (const auto& [name, window] : windows) {
            const QByteArray w(name);
            QTest::newRow(w + ": person on file") << window << "Noah Price" << "Legal Fees" << false;
            QTest::newRow(w + ": both in other letter case") << window << "noah PRICE" << "legal fees" << false;
            QTest::newRow(w + ": account on file") << window << "" << "Legal Fees" << false;
            QTest::newRow(w + ": person not on file") << window << "Nora Quill" << "Legal Fees" << true;
        }
    }
    void nameOnFileIsFoundWhenTheEntryIsSaved()
    {
        QFETCH(int, window);
        QFETCH(QString, payee);
        QFETCH(QString, account);
        QFETCH(bool, payeeIsNew);
        QVERIFY(Globals::saveCompanySetting(QStringLiteral("UseAccountsPayable"), true));
        const auto addRecords = [] {
            return std::pair{Fixture::addPerson(QStringLiteral("Noah"), QStringLiteral("Price")),
                             addAccount(QStringLiteral("Legal Fees"), 4)};
        };
        // ---- what the user does before and while the other program holds the file
        std::pair<qint64, qint64> onFile; // the person and the account
        QPointer<TransactionWindow> entryWindow;
        QPointer<RegisterView> reg;
        QPointer<BillWindow> bill;
        const auto closeWindows = qScopeGuard([&] { // also after a failure, asking nothing
            delete entryWindow.data();
            if (reg)
                delete reg->window();
            delete bill.data();
        });
        std::function<void()> save;
        std::function<QStringList()> shown; // the payee and account texts the entry shows
        if (window == BillEntry) {
            bill = shownBillWindow();
            QVERIFY(bill);
            QVERIFY(bill->holdingAccountID > 0 && bill->payeeCombo->count() == 0);
            onFile = addRecords(); // in another window, after the bill window's lists were read
            save = [&bill] { QTest::mouseClick(bill->okButton, Qt::LeftButton); };
            shown = [&bill] { return QStringList{bill->payeeCombo->currentText(), bill->accountCombo->currentText()}; };
        } else {
            onFile = addRecords();
        }
        if (window == RegisterEntry) {
            reg = AccountRegisterWindow::openFor(checking, QStringLiteral("Checking"))->registerView;
            QVERIFY(QTest::qWaitForWindowActive(reg->window()));
            QTRY_VERIFY(!reg->IsLoading() && reg->model()->rowOfTransaction(-1) >= 0);
            save = [] { pressKey(Qt::Key_Return); };
            shown = [&reg] {
                const int row = reg->model()->rowOfTransaction(-1);
                return QStringList{reg->cellText(row, RegisterColumns::Payee), reg->cellText(row, RegisterColumns::Account)};
            };
        }
        const qint64 accountsBefore = Fixture::count("SELECT COUNT(*) FROM Accounts");
        {
            TestEnv::OtherProgramLock other;
            if (window == TransactionEntry) {
                Globals::editTransaction(QVariant(qint64(-1)), -1); // Ctrl+N
                QTRY_VERIFY((entryWindow = qobject_cast<TransactionWindow*>(QApplication::activeWindow())) != nullptr);
                QVERIFY(BusyFile::isWaiting(entryWindow->toAccountCombo));
                QTRY_COMPARE(TestEnv::focused(), static_cast<QWidget*>(entryWindow->toAccountCombo));
                typeKeys(QStringLiteral("Checking"));
                pressKey(Qt::Key_Tab); // the date
                pressKey(Qt::Key_Tab); // the first line's payee
                QCOMPARE(entryWindow->lineList->currentEditColumn, qint64(SplitLineList::ColPayee));
                typeKeys(payee);
                pressKey(Qt::Key_Tab);
                typeKeys(QStringLiteral("-25"));
                pressKey(Qt::Key_Tab);
                QCOMPARE(entryWindow->lineList->currentEditColumn, qint64(SplitLineList::ColAccount));
                typeKeys(account);
                pressKey(Qt::Key_Return);
                save = [&entryWindow] { QTest::mouseClick(entryWindow->okButton, Qt::LeftButton); };
                shown = [&entryWindow] {
                    return QStringList{entryWindow->lineList->cellText(0, SplitLineList::ColPayee),
                                       entryWindow->lineList->cellText(0, SplitLineList::ColAccount)};
                };
            } else if (window == RegisterEntry) {
                const int blank = reg->model()->rowOfTransaction(-1);
                const QRect date = reg->visualRect(reg->model()->index(blank, RegisterColumns::Date));
                QTest::mouseClick(reg->viewport(), Qt::LeftButton, {}, date.center());
                QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(reg->textEditor));
                pressKey(Qt::Key_Tab); // the number
                pressKey(Qt::Key_Tab);
                QCOMPARE(reg->currentEditColumn, qint64(RegisterColumns::Payee));
                QVERIFY(BusyFile::isWaiting(reg->comboEditor));
                typeKeys(payee);
                pressKey(Qt::Key_Tab);
                QCOMPARE(reg->currentEditColumn, qint64(RegisterColumns::Account));
                typeKeys(account);
                pressKey(Qt::Key_Tab);
                typeKeys(QStringLiteral("25"));
            } else {
                QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(bill->accountCombo));
                typeBill(*bill, account, payee);
            }
            save();
            const QStringList said = TestEnv::prompter().messages();
            QCOMPARE(said.size(), 1);
            QVERIFY2(said.at(0).contains(QStringLiteral("The company file is locked by another program.")), qPrintable(said.at(0)));
            const QStringList kept = shown();
            if (!payee.isEmpty())
                QCOMPARE(kept.at(0), payee);
            QCOMPARE(kept.at(1), account);
        }
        QCOMPARE(rowCount(), 0);
        // ---- the other program has let go and the lists have filled: saved again
        QTRY_VERIFY(BusyFile::fileIsFree());
        const auto nothingWaits = [] {
            const QWidgetList all = QApplication::allWidgets();
            return std::none_of(all.cbegin(), all.cend(), [](const QWidget* w) { return BusyFile::isWaiting(w); });
        };
        QTRY_VERIFY(nothingWaits());
        TestEnv::prompter().reset();
        save();
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts"), accountsBefore);
        if (payeeIsNew) {
            QCOMPARE(TestEnv::prompter().messages(),
                     QStringList{QStringLiteral("There is no Payee named \"") + payee + QStringLiteral("\".")});
            QCOMPARE(TestEnv::prompter().asked.at(0).buttons,
                     (QStringList{QStringLiteral("Quick Add"), QStringLiteral("Cancel")}));
            QCOMPARE(rowCount(), 0);
        } else {
            QVERIFY2(TestEnv::prompter().asked.isEmpty(), qPrintable(TestEnv::prompter().messages().join('|')));
            QTRY_COMPARE(rowCount(), 1);
            QCOMPARE(Fixture::value("SELECT Payee FROM Transactions").toLongLong(), payee.isEmpty() ? 0 : onFile.first);
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE AccountTo = ? OR AccountFrom = ?",
                                    {onFile.second, onFile.second}),
                     1);
        }
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), 1);
    }

    // A save asked for while another program holds the file (BEGIN EXCLUSIVE) waits for the lock
    // as a group of writes does, in the transaction window, the register's entry row and the
    // bill window alike: the lock-wait notice shows while the window goes on painting. Let go
    // within the wait, the entry is stored and nothing is said; held past the wait, the save
    // says the file is locked in the words of a write that waited its time, nothing is stored,
    // and the entry stays as typed (the register's editor open on the amount).
    void saveWaitsForAnotherProgramsLock_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<bool>("letGo");
        const QList<QPair<const char*, int>> windows{
            {"transaction window", TransactionEntry}, {"register", RegisterEntry}, {"bill window", BillEntry}};
        for (const auto& [name, window] : windows) {
            const QByteArray w(name);
            QTest::newRow(w + ": let go after a second") << window << true;
            QTest::newRow(w + ": held past the wait") << window << false;
        }
    }
    void saveWaitsForAnotherProgramsLock()
    {
        QFETCH(int, window);
        QFETCH(bool, letGo);
        std::unique_ptr<TransactionWindow> entryWindow;
        QPointer<RegisterView> reg;
        QPointer<BillWindow> bill;
        const auto closeWindows = qScopeGuard([&] {
            if (reg)
                delete reg->window();
            delete bill.data();
        });
        std::function<void()> save;
        std::function<QStringList()> shown; // the account and the amount the entry shows
        const QStringList typed{QStringLiteral("Office Supplies"), QStringLiteral("25.00")};
        if (window == TransactionEntry) {
            entryWindow = shownWindow(checking, {{office, QStringLiteral("25.00")}});
            QVERIFY(entryWindow);
            save = [&] { QTest::mouseClick(entryWindow->previousButton, Qt::LeftButton); }; // Save and Create Another
            shown = [&] {
                return QStringList{entryWindow->lineList->cellText(0, SplitLineList::ColAccount),
                                   entryWindow->lineList->cellText(0, SplitLineList::ColAmount)};
            };
        } else if (window == RegisterEntry) {
            reg = AccountRegisterWindow::openFor(checking, QStringLiteral("Checking"))->registerView;
            QVERIFY(QTest::qWaitForWindowActive(reg->window()));
            QTRY_VERIFY(!reg->IsLoading() && reg->model()->rowOfTransaction(-1) >= 0);
            const int blank = reg->model()->rowOfTransaction(-1);
            const QRect account = reg->visualRect(reg->model()->index(blank, RegisterColumns::Account));
            QTest::mouseClick(reg->viewport(), Qt::LeftButton, {}, account.center());
            QCOMPARE(reg->currentEditColumn, qint64(RegisterColumns::Account));
            typeKeys(typed.at(0));
            pressKey(Qt::Key_Tab);
            typeKeys(typed.at(1));
            save = [] { pressKey(Qt::Key_Return); };
            shown = [&reg] {
                const int row = reg->model()->rowOfTransaction(-1);
                QWidget* focus = QApplication::focusWidget();
                const bool editing = reg->isEditing && reg->currentEditColumn == RegisterColumns::Amount5
                                     && focus == reg->textEditor;
                return QStringList{reg->cellText(row, RegisterColumns::Account),
                                   editing ? reg->textEditor->text() : QStringLiteral("(no editor)")};
            };
        } else {
            QVERIFY(Globals::saveCompanySetting(QStringLiteral("UseAccountsPayable"), true));
            bill = shownBillWindow();
            QVERIFY(bill);
            QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(bill->accountCombo));
            typeKeys(typed.at(0));
            pressKey(Qt::Key_Tab);
            pressKey(Qt::Key_Tab); // past the payee
            QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(bill->amountField));
            typeKeys(QStringLiteral("25"));
            save = [&bill] { QTest::mouseClick(bill->okButton, Qt::LeftButton); };
            shown = [&bill] {
                return bill ? QStringList{bill->accountCombo->currentText(), bill->amountField->text()}
                            : QStringList{QStringLiteral("(closed)")};
            };
        }
        auto other = std::make_unique<TestEnv::OtherProgramLock>();
        bool noticeShown = false;
        QTimer::singleShot(300, [&] { noticeShown = LockWaitNotice::shown() != nullptr; });
        if (letGo)
            QTimer::singleShot(1000, [&] { other->release(); });
        QElapsedTimer waited;
        waited.start();
        save();
        const qint64 ms = waited.elapsed();
        other.reset();
        QVERIFY(noticeShown);
        QVERIFY(!LockWaitNotice::shown());
        if (letGo) {
            QVERIFY2(ms >= 900 && ms < Db::BusyTimeoutMs, qPrintable(QString::number(ms)));
            QVERIFY2(TestEnv::prompter().asked.isEmpty(), qPrintable(TestEnv::prompter().messages().join('|')));
            QCOMPARE(rowCount(), 1);
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE AccountFrom = ? OR AccountTo = ?",
                                    {office, office}),
                     1);
        } else {
            QVERIFY2(ms >= Db::BusyTimeoutMs && ms < 2 * Db::BusyTimeoutMs, qPrintable(QString::number(ms)));
            const QStringList said = TestEnv::prompter().messages();
            QCOMPARE(said.size(), 1);
            QVERIFY2(said.at(0).startsWith(QStringLiteral("Database Error: The company file is locked by another "
                                                          "program.\n\nAnother program (perhaps another copy of "
                                                          "Quillmark) kept the company file locked for several "
                                                          "seconds, so the change was not saved.")),
                     qPrintable(said.at(0)));
            QCOMPARE(rowCount(), 0);
            QCOMPARE(shown(), typed);
        }
    }

    // ---- saving ---------------------------------------------------------------------------------

    // A date a little too wide for the field (a larger display scale) shows from its first
    // character, not scrolled to its end.
    void dateFieldShowsItsFirstCharacter()
    {
        auto w = blankWindow(checking);
        QFont large = w->dateField->font();
        large.setPointSizeF(large.pointSizeF() * 2.5);
        w->dateField->setFont(large);
        w->dateField->setText(QStringLiteral("12/15/2026"));
        QVERIFY(w->dateField->fontMetrics().horizontalAdvance(w->dateField->text()) > w->dateField->width());
        QCOMPARE(w->dateField->cursorPosition(), 0);
    }

    void saveOneLineThenCreateAnother()
    {
        auto w = blankWindow(checking);
        QCOMPARE(w->previousButton->text(), QStringLiteral("Save and Create Another"));
        QVERIFY(w->nextButton->isHidden());
        QCOMPARE(w->previousButton->width(), 180);
        line(*w, 0, office, QStringLiteral("-50"), QStringLiteral("paper"));
        w->previousButton->click();
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        QCOMPARE(rowCount(), 1);
        SQLite::Statement q(Db::conn(), "SELECT TransactionAttachedTo, AccountTo, AccountFrom, Amount, Memo, DateCreated, "
                                        "FiscalYear, ExchangeRate FROM Transactions");
        QVERIFY(q.executeStep());
        QCOMPARE(q.getColumn(0).getInt64(), 0);
        QCOMPARE(q.getColumn(1).getInt64(), checking);
        QCOMPARE(q.getColumn(2).getInt64(), office);
        QCOMPARE(q.getColumn(3).getDouble(), -50.0);
        QCOMPARE(Db::readText(q.getColumn(4)), QStringLiteral("paper"));
        QCOMPARE(Db::readText(q.getColumn(5)), QStringLiteral("2026-06-15 00:00:00"));
        QCOMPARE(q.getColumn(6).getInt64(), 2026);
        QCOMPARE(q.getColumn(7).getDouble(), 1.0);
        // the next transaction starts with the same To account and date and one blank line
        QCOMPARE(w->lineList->listCount(), 1);
        QVERIFY(w->lineList->isUntouchedBlank(0));
        QCOMPARE(w->toAccountCombo->currentText(), QStringLiteral("Checking"));
        QCOMPARE(w->dateField->text(), ValueText::formatDate(QDate(2026, 6, 15)));
        QVERIFY(w->previousButton->isDefault());
        QVERIFY(w->accountsToUpdate().contains(checking) && w->accountsToUpdate().contains(office));
    }

    void saveThreeLinesAsOneTransaction()
    {
        auto w = blankWindow(checking);
        line(*w, 0, office, QStringLiteral("10"));
        line(*w, 1, travel, QStringLiteral("20.50"));
        line(*w, 2, savings, QStringLiteral("-5"));
        w->receiptPicture = StoredPicture::fromImage(picture(40, 30));
        QVERIFY(w->saveTransaction(false));
        const qint64 first = lineID(*w, 0);
        QVERIFY(first > 0);
        QCOMPARE(Fixture::count("SELECT TransactionAttachedTo FROM Transactions WHERE ID = ?", {first}), -2);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE TransactionAttachedTo = ?", {first}), 2);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE length(ImageData) > 0"), 1);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE length(ImageData) > 0 AND ID = ?", {first}), 1);
        // saving again updates the same rows
        QVERIFY(w->saveTransaction(false));
        QCOMPARE(rowCount(), 3);

        // opened from its second line, it loads whole from the side of the first line's To account
        auto again = storedWindow(lineID(*w, 1), savings);
        QCOMPARE(again->transactionID, first);
        QCOMPARE(again->openedTransactionID, lineID(*w, 1));
        QCOMPARE(again->toAccountID, checking);
        QCOMPARE(again->lineList->listCount(), 3);
        QCOMPARE(again->lineList->cellText(1, SplitLineList::ColAmount), QStringLiteral("20.50"));
        QCOMPARE(again->lineList->cellText(2, SplitLineList::ColAccount), QStringLiteral("Savings"));
        QVERIFY(!again->receiptPicture.isNull());
    }

    void oneDateForEveryLine()
    {
        // a stored line and a new line get the same date, the missing year completed
        const qint64 id = addTx(office, checking, 30, 0, QStringLiteral("2025-05-01 00:00:00"), 2025);
        auto w = storedWindow(id, checking);
        line(*w, 1, travel, QStringLiteral("4"));
        w->dateField->setText(QStringLiteral("3/4"));
        QVERIFY(w->saveTransaction(false));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE DateCreated = '2026-03-04 00:00:00' AND FiscalYear = 2026"), 2);
        QCOMPARE(Fixture::count("SELECT TransactionAttachedTo FROM Transactions WHERE ID = ?", {id}), -2);
        QCOMPARE(Fixture::count("SELECT TransactionAttachedTo FROM Transactions WHERE ID <> ?", {id}), id);
    }

    void removingALineDeletesItsRow()
    {
        const qint64 first = addTx(office, checking, 30, -2);
        const qint64 second = addTx(travel, checking, 20, first);
        auto w = storedWindow(first, checking);
        QCOMPARE(w->lineList->listCount(), 2);
        QVERIFY(!w->lineList->checkDelete(5));
        QVERIFY(w->lineList->checkDelete(1));
        w->lineList->deleteRow(1);
        QCOMPARE(w->deletedLines, QVector<qint64>{second});
        QVERIFY(w->saveTransaction(false));
        QCOMPARE(rowCount(), 1);
        QCOMPARE(Fixture::count("SELECT TransactionAttachedTo FROM Transactions WHERE ID = ?", {first}), 0);
        QVERIFY(w->deletedLines.isEmpty());
        QVERIFY(w->accountsToUpdate().contains(travel));
    }

    // The save marks the cached balance of every account it touches (the line's old account
    // too) inside its own group: with the recalculation held back (the process could end right
    // after the commit) the file holds no balance older than its rows. The date typed is the
    // day stored, also where the clocks skip that day's midnight.
    void saveMarksBalancesAndStoresTheTypedDay()
    {
        const TestEnv::TimeZoneScope azores("Atlantic/Azores");
        QVERIFY2(TestEnv::TimeZoneScope::skipsMidnightOf20240331(), "the time zone Atlantic/Azores (tzdata) is missing");
        const qint64 id = addTx(office, checking, 30, 0, QStringLiteral("2025-05-01 00:00:00"), 2025);
        Db::conn().exec("UPDATE Accounts SET CurrentBalance = 999");
        auto w = storedWindow(id, checking);
        type(*w, 0, SplitLineList::ColAccount, QStringLiteral("x"), travel);
        w->lineList->setCellText(0, SplitLineList::ColAccount, Globals::accountNameOf(travel));
        w->dateField->setText(QStringLiteral("3/31/2024"));
        {
            // the recalculations started by the save wait for this lock
            std::lock_guard<std::recursive_mutex> holdRecalculation(Db::writeLock());
            QVERIFY(w->saveTransaction(false));
            for (qint64 touched : {checking, office, travel})
                QCOMPARE(Fixture::accountColumn(touched, "CurrentBalance").toDouble(), 0.0);
            QCOMPARE(Fixture::accountColumn(savings, "CurrentBalance").toDouble(), 999.0);
        }
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE DateCreated = '2024-03-31 00:00:00' "
                                "AND FiscalYear = 2024 AND AccountFrom = ?", {travel}), 1);
        QVERIFY(Globals::waitForBalanceWorkers(10000));
        QCOMPARE(AccountInfo(checking).balanceText({}, QString()), QStringLiteral("30.00"));
    }

    void checksRefuseWithNothingWritten_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("no To account") << 0 << "You must select an account for this transaction.";
        QTest::newRow("To account not on file") << 1 << "There is no Account named \"Nowhere\".";
        QTest::newRow("line of a refused type") << 2 << "This transaction cannot be saved!";
        QTest::newRow("line on the To account") << 3 << "This transaction cannot be saved!";
        QTest::newRow("payee not on file") << 4 << "There is no Payee named \"Zed\".";
        QTest::newRow("new line account under A/P") << 5 << "There is no Account named \"Newacc\".";
        QTest::newRow("check number used") << 6 << "The check number \"101\" has already been used for this Account.";
        QTest::newRow("unreadable date") << 7 << "The date of this transaction cannot be read.";
        QTest::newRow("line without account") << 8 << "This transaction cannot be saved!";
        QTest::newRow("check number too large") << 9 << "The check number \"12345678901234567890\" cannot be read.";
        QTest::newRow("check number with a fraction") << 22 << "The check number \"12.9\" cannot be read.";
        QTest::newRow("check number of letters") << 23 << "The check number \"Acme\" cannot be read.";
        QTest::newRow("date beyond the year 9999") << 10 << "The year 20266 is out of range.";
        QTest::newRow("amount with letters") << 11 << "The amount \"12abc34\" cannot be read.";
        QTest::newRow("amount with an exponent") << 12 << "The amount \"1e308\" cannot be read.";
        QTest::newRow("amount of 10^13") << 13 << "The amount \"10000000000000\" is too large.";
        QTest::newRow("amount with commas anywhere") << 14 << "The amount \"1,2,3\" cannot be read.";
        QTest::newRow("amount one cent too large") << 15 << "The amount \"1,000,000,000.00\" is too large.";
        QTest::newRow("date with a four-digit year out of range") << 16 << "The year 1234 is out of range.";
        QTest::newRow("date that does not exist") << 21 << "The date \"2/30/2026\" does not exist.";
        QTest::newRow("exchange rate with misplaced groups") << 17 << "The exchange rate \"1,2,3\" cannot be read.";
        QTest::newRow("exchange rate beyond the largest") << 19 << "The exchange rate must be a number from 0.00000001 to 1,000,000,000,000.";
        QTest::newRow("exchange rate below the smallest") << 20 << "The exchange rate must be a number from 0.00000001 to 1,000,000,000,000.";
        QTest::newRow("date before the account's start date, Cancel")
            << 18 << "This transaction is dated before the start date of the account \"Office Supplies\" (6/1/2026).";
    }
    void checksRefuseWithNothingWritten()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        if (kind == 6) {
            const qint64 id = addTx(checking, office, 10);
            Fixture::exec("UPDATE Transactions SET CheckNumber = 101 WHERE ID = ?", {id});
        }
        const qint64 before = rowCount();
        auto w = blankWindow(kind == 5 ? payable : kind == 2 ? receivable : checking);
        line(*w, 0, office, QStringLiteral("25"));
        switch (kind) {
        case 0: w->toAccountCombo->setEditText(QString()); break;
        case 1: w->toAccountCombo->setEditText(QStringLiteral("Nowhere")); break;
        case 2: line(*w, 0, savings, QStringLiteral("25")); break;
        case 3: line(*w, 0, checking, QStringLiteral("25")); break;
        case 4: type(*w, 0, SplitLineList::ColPayee, QStringLiteral("Zed"), -1); break;
        case 5: type(*w, 0, SplitLineList::ColAccount, QStringLiteral("Newacc"), -1); break;
        case 6: line(*w, 0, checking, QStringLiteral("25")); w->loadToAccountMenu(office); type(*w, 0, SplitLineList::ColNum, QStringLiteral("101")); break;
        case 7: w->dateField->setText(QStringLiteral("not a date")); break;
        case 8: type(*w, 0, SplitLineList::ColAccount, QStringLiteral("Account..."), 0); break;
        case 9:
        case 22:
        case 23:
            type(*w, 0, SplitLineList::ColNum,
                 kind == 9 ? QStringLiteral("12345678901234567890") : kind == 22 ? QStringLiteral("12.9") : QStringLiteral("Acme"));
            break;
        case 10: w->dateField->setText(QStringLiteral("1/1/20266")); break; // stored, it would never read back
        case 11: type(*w, 0, SplitLineList::ColAmount, QStringLiteral("12abc34")); break;
        case 12: type(*w, 0, SplitLineList::ColAmount, QStringLiteral("1e308")); break;
        case 13: type(*w, 0, SplitLineList::ColAmount, QStringLiteral("10000000000000")); break;
        case 14: type(*w, 0, SplitLineList::ColAmount, QStringLiteral("1,2,3")); break;
        case 15: type(*w, 0, SplitLineList::ColAmount, QStringLiteral("1,000,000,000.00")); break;
        case 16: w->dateField->setText(QStringLiteral("1/5/1234")); break;
        case 21: w->dateField->setText(QStringLiteral("2/30/2026")); break;
        case 17:
            w->exchangeRateField->setEnabled(true);
            w->exchangeRateField->setText(QStringLiteral("1,2,3"));
            break;
        case 19:
        case 20:
            w->exchangeRateField->setEnabled(true);
            w->exchangeRateField->setText(kind == 19 ? QStringLiteral("2000000000000") : QStringLiteral("0.000000001"));
            break;
        case 18:
            Fixture::exec("UPDATE Accounts SET StartDate = '2026-06-01 00:00:00' WHERE ID = ?", {office});
            w->dateField->setText(QStringLiteral("5/31/2026"));
            break;
        }
        QVERIFY(!w->saveTransaction(false));
        QCOMPARE(TestEnv::prompter().asked.size(), 1);
        QCOMPARE(TestEnv::prompter().asked.first().message, message);
        QCOMPARE(rowCount(), before);
        QCOMPARE(lineID(*w, 0), -1);
        if (message.startsWith(QLatin1String("This transaction cannot")))
            QCOMPARE(w->lineList->cellText(0, SplitLineList::ColState), QStringLiteral("error"));
        if (message.endsWith(QLatin1String("cannot be read.")) && message.startsWith(QLatin1String("The check number"))) {
            // the refused Num cell is open again, its text selected for the next keys
            QCOMPARE(w->lineList->currentEditColumn, qint64(SplitLineList::ColNum));
            QCOMPARE(w->lineTextEditor->selectedText(), w->lineList->cellText(0, SplitLineList::ColNum));
        }
    }

    // A window with changes is asked about before the program ends: Cancel keeps the window
    // and everything typed, Don't Save drops the changes, Save stores them. A window without
    // changes asks nothing.
    // Every date of the date format shows whole in the date field, whatever the locale's format
    // (the C locale's "28 Sep 2028" was cut).
    void dateFieldShowsEveryDateWhole_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("C") << QLocale::c();
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
        QTest::newRow("fr_FR") << QLocale(QLocale::French, QLocale::France);
    }
    void dateFieldShowsEveryDateWhole()
    {
        QFETCH(QLocale, locale);
        const QLocale before;
        const auto restore = qScopeGuard([before] { QLocale::setDefault(before); });
        QLocale::setDefault(locale);
        auto w = shownWindow(checking);
        QVERIFY(w);
        const QStringList cut = TestEnv::cutDates(w->dateField);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
        // the calendar button stays beside the field, not over it
        QVERIFY(w->calendarOpener->geometry().left() > w->dateField->geometry().right());
    }

    // Keys handed on to a transaction window the window system has not made the active one yet
    // (typed right after Ctrl+N) go into its date field in the order typed: the field has the
    // window's focus, though not the window system's.
    void dateTypedBeforeTheWindowIsActiveKeepsItsOrder()
    {
        auto w = shownWindow(checking);
        QVERIFY(w);
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        w->dateField->setFocus();
        QCOMPARE(w->focusWidget(), static_cast<QWidget*>(w->dateField));
        QVERIFY(!w->dateField->hasFocus());
        w->dateField->clear();
        const QString typed = QStringLiteral("12/27/2026");
        for (const QChar c : typed) {
            QKeyEvent press(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c));
            QApplication::sendEvent(w->dateField, &press);
        }
        QCOMPARE(w->dateField->text(), typed);
    }

    // The keys of a transaction window, however it opened: the focus starts on the To account;
    // Tab goes on to the date and into the lines, Backtab comes back the same way; no key ever
    // reaches the currency, the exchange rate, a button of the bottom row or of the Picture
    // page (whose keys are its picture well's). "$" and digits
    // typed at once into a stored transaction in euros change neither its currency nor its
    // rate (they go into the To account, which OK then finds not on file); Return in the date
    // presses OK and Escape closes, asking about the typed change. The mouse still chooses
    // the currency.
    void tabChainAndFirstFocus_data()
    {
        QTest::addColumn<QString>("opened");
        QTest::newRow("new (File > New Transaction, Ctrl+N)") << "new";
        QTest::newRow("stored (a register row: double click, Ctrl+Return)") << "stored";
        QTest::newRow("after Save and Create Another") << "save and create another";
        QTest::newRow("after Previous") << "previous";
        QTest::newRow("after Next") << "next";
    }
    void tabChainAndFirstFocus()
    {
        QFETCH(QString, opened);
        CurrencyRates::setCurrencies({{QStringLiteral("CU-1111"), QStringLiteral("$"), QStringLiteral("USD"),
                                       ValueText::storedNumberText(1), {}, {}, {}},
                                      {QStringLiteral("CU-2"), QStringLiteral("E"), QStringLiteral("EUR"),
                                       ValueText::storedNumberText(1.5), {}, {}, {}}});
        CurrencyRates::setDefaultCurrency(QStringLiteral("CU-1111"));
        const auto restore = qScopeGuard([] { CurrencyRates::reset(); });
        Preferences::transactionWindowGeometry.clear();
        const qint64 euroBank = addAccount(QStringLiteral("Euro Bank"), 0);
        Fixture::exec("UPDATE Accounts SET Currency = 'CU-2' WHERE ID = ?", {euroBank});
        const auto addEuroRow = [&](double amount, const QString& date) {
            return Fixture::addTransaction(office, euroBank, amount, date,
                                           {{"TransactionAttachedTo", 0}, {"FiscalYear", 2026}, {"Payee", 0},
                                            {"ExchangeRate", 1.1}, {"Currency", "CU-2"}, {"CheckNumber", 0},
                                            {"Memo", "memo"}, {"ImageData", ""}});
        };
        addEuroRow(40.4, QStringLiteral("2026-02-01 00:00:00"));
        const qint64 middle = addEuroRow(50.5, QStringLiteral("2026-02-02 00:00:00"));
        addEuroRow(60.6, QStringLiteral("2026-02-03 00:00:00"));

        const auto frontWindow = [] { return qobject_cast<TransactionWindow*>(QApplication::activeWindow()); };
        QPointer<TransactionWindow> w;
        const auto closeWindow = qScopeGuard([&] {
            if (w) {
                w->markClean();
                w->close();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        if (opened == QLatin1String("new") || opened == QLatin1String("save and create another"))
            Globals::editTransaction(QVariant(qint64(-1)), euroBank);
        else
            Globals::editTransaction(QVariant(middle), euroBank);
        QTRY_VERIFY((w = frontWindow()) != nullptr);
        if (opened == QLatin1String("save and create another")) {
            type(*w, 0, SplitLineList::ColAccount, QStringLiteral("Office Supplies"), office);
            type(*w, 0, SplitLineList::ColAmount, QStringLiteral("7"));
            w->lineList->editCell(0, SplitLineList::ColMemo, false); // the typist is in the lines
            QTest::mouseClick(w->previousButton, Qt::LeftButton);
            QCOMPARE(rowCount(), qint64(4));
        } else if (opened == QLatin1String("previous") || opened == QLatin1String("next")) {
            w->lineList->editCell(0, SplitLineList::ColMemo, false);
            QTest::mouseClick(opened == QLatin1String("next") ? w->nextButton : w->previousButton, Qt::LeftButton);
            QVERIFY(w->transactionID != middle);
        }
        QTRY_COMPARE(frontWindow(), w.data());
        const QString before = Fixture::snapshot({"Transactions"});
        const auto focusIn = [](QWidget* control) {
            QWidget* f = QApplication::focusWidget();
            return f && (f == control || control->isAncestorOf(f));
        };
        const auto focusName = [] {
            QWidget* f = QApplication::focusWidget();
            return f ? f->objectName() + QLatin1Char('/') + QString::fromLatin1(f->metaObject()->className()) : QString();
        };
        QVERIFY2(focusIn(w->toAccountCombo), qPrintable(focusName()));

        // Tab and Backtab, as far as they go
        pressKey(Qt::Key_Tab);
        QVERIFY2(QApplication::focusWidget() == w->dateField, qPrintable(focusName()));
        pressKey(Qt::Key_Tab);
        QVERIFY2(focusIn(w->lineComboEditor), qPrintable(focusName()));
        QCOMPARE(w->lineList->currentEditRow, qint64(0));
        QCOMPARE(w->lineList->currentEditColumn, qint64(SplitLineList::ColPayee));
        pressKey(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY2(QApplication::focusWidget() == w->dateField, qPrintable(focusName()));
        pressKey(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY2(focusIn(w->toAccountCombo), qPrintable(focusName()));
        const QList<QWidget*> mouseOnly{w->currencyPopup,  w->exchangeRateField, w->okButton,
                                        w->cancelButton,   w->previousButton,    w->nextButton,
                                        w->removePictureButton, w->choosePictureButton, w->viewPictureButton,
                                        w->calendarOpener};
        QStringList reached;
        for (const Qt::Key key : {Qt::Key_Backtab, Qt::Key_Tab}) {
            w->toAccountCombo->setFocus(Qt::OtherFocusReason);
            for (int i = 0; i < 12; ++i) {
                pressKey(key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
                for (QWidget* c : mouseOnly)
                    if (focusIn(c))
                        reached << c->objectName();
            }
        }
        QVERIFY2(reached.isEmpty(), qPrintable(reached.join(QStringLiteral(", "))));
        w->lineList->hideEditors();
        // on the Picture page the keys are the well's: Space asks for a picture (cancelled here)
        w->dateField->setFocus(Qt::OtherFocusReason);
        pressKey(Qt::Key_Tab, Qt::ControlModifier);
        pressKey(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(w->pages->currentIndex(), 2);
        QVERIFY2(QApplication::focusWidget() == w->pictureWell, qPrintable(focusName()));
        TestEnv::prompter().files = QStringList{QString()};
        pressKey(Qt::Key_Space);
        QCOMPARE(TestEnv::prompter().fileCaptions.size(), 1);
        pressKey(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(w->pages->currentIndex(), 0);

        // typed at once into the window: no currency, no rate changes
        w->toAccountCombo->setFocus(Qt::OtherFocusReason);
        const QString currency = w->currencyPopup->currentText();
        const QString rate = w->exchangeRateField->text();
        QCOMPARE(currency, QStringLiteral("E (EUR)"));
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("$55.55"));
        QCOMPARE(w->currencyPopup->currentText(), currency);
        QCOMPARE(w->exchangeRateField->text(), rate);
        QVERIFY2(w->toAccountCombo->currentText().endsWith(QStringLiteral("$55.55")),
                 qPrintable(w->toAccountCombo->currentText()));

        // Return in the date presses OK: the typed To account is not on file, and "No" keeps
        // the window as it is
        pressKey(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->dateField));
        TestEnv::prompter().reset();
        TestEnv::prompter().answers = {QStringLiteral("No")};
        pressKey(Qt::Key_Return);
        QCOMPARE(TestEnv::prompter().messages().size(), 1);
        QVERIFY2(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("There is no Account named \"")),
                 qPrintable(TestEnv::prompter().lastMessage()));
        QVERIFY(w->isVisible());
        QCOMPARE(w->currencyPopup->currentText(), currency);

        // the mouse opens the currency's list, and the currency then has the keys
        QTest::mouseClick(w->currencyPopup, Qt::LeftButton);
        QTRY_VERIFY(TestEnv::popupIsUp(QApplication::activePopupWidget()));
        QApplication::activePopupWidget()->close();
        QTRY_VERIFY2(focusIn(w->currencyPopup), qPrintable(focusName()));

        // Escape closes, asking about what was typed
        TestEnv::prompter().reset();
        TestEnv::prompter().answers = {QStringLiteral("Don't Save")};
        pressKey(Qt::Key_Escape);
        QTRY_VERIFY(!w || !w->isVisible());
        QCOMPARE(TestEnv::prompter().messages(),
                 QStringList{QStringLiteral("Would you like to save the changes to this Transaction?")});
        QCOMPARE(Fixture::snapshot({"Transactions"}), before);
    }

    // A new transaction's window left open across New Year's midnight proposes the new day and
    // has still nothing to ask about; the transaction it stores is of the new day.
    void newTransactionDateFollowsTheCalendar()
    {
        const QDateTime wasNow = TestEnv::clock().now();
        const auto restoreClock = qScopeGuard([wasNow] { TestEnv::clock().set(wasNow); });
        TestEnv::clock().set(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)));
        auto w = shownWindow(checking);
        QVERIFY(w);
        QCOMPARE(w->dateField->text(), ValueText::formatDate(QDate(2026, 12, 31)));
        TestEnv::clock().set(QDateTime(QDate(2027, 1, 1), QTime(0, 0, 1)));
        QTRY_COMPARE(w->dateField->text(), ValueText::formatDate(QDate(2027, 1, 1))); // the day's timer
        QVERIFY(!w->hasUnsavedChanges());
        line(*w, 0, office, QStringLiteral("25"));
        QVERIFY(w->saveTransaction(false));
        QVERIFY(rowCount() > 0);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE DateCreated NOT LIKE '2027-01-01 %'"), 0);
    }

    void exitAsksAboutChanges()
    {
        auto w = shownWindow(checking);
        QVERIFY(w);
        QVERIFY(!w->hasUnsavedChanges());
        QVERIFY(UnsavedWork::settleAll());
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        line(*w, 0, office, QStringLiteral("25"));
        QVERIFY(w->hasUnsavedChanges());
        TestEnv::prompter().answers = {QStringLiteral("Cancel")};
        QVERIFY(MenuCommands::dispatch(QStringLiteral("FileQuit")));
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("Would you like to save the changes to this Transaction?"));
        QVERIFY(w->isVisible());
        QVERIFY(w->hasUnsavedChanges());
        QCOMPARE(w->lineList->cellText(0, SplitLineList::ColAmount), QStringLiteral("25.00"));
        QCOMPARE(rowCount(), 0);
        // Closed from its frame, the window asks the same; Cancel keeps it open.
        TestEnv::prompter().answers = {QStringLiteral("Cancel")};
        QVERIFY(!w->close());
        QVERIFY(w->isVisible());
        // Save stores the transaction; the window then has nothing left to ask about.
        TestEnv::prompter().answers = {QStringLiteral("Save")};
        QVERIFY(UnsavedWork::settleAll());
        QCOMPARE(rowCount(), 1);
        QVERIFY(!w->hasUnsavedChanges());
        // Don't Save drops a later change without storing it.
        type(*w, 0, SplitLineList::ColAmount, QStringLiteral("30"));
        TestEnv::prompter().answers = {QStringLiteral("Don't Save")};
        QVERIFY(UnsavedWork::settleAll());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE Amount = 25"), 1);
        QCOMPARE(rowCount(), 1);
    }

    // Escape does not drop typed lines unasked: the first Escape ends the cell's edit, the
    // second (or Escape in the To account) asks Save / Don't Save / Cancel, as the register asks
    // about a changed row.
    void escapeAsksAboutTypedLines_data()
    {
        QTest::addColumn<bool>("inToAccount");
        QTest::addColumn<QString>("answer");
        QTest::newRow("Save") << false << "Save";
        QTest::newRow("Don't Save") << false << "Don't Save";
        QTest::newRow("Cancel") << false << "Cancel";
        QTest::newRow("in the To account, Cancel") << true << "Cancel";
        QTest::newRow("in the To account, Save") << true << "Save";
    }
    void escapeAsksAboutTypedLines()
    {
        QFETCH(bool, inToAccount);
        QFETCH(QString, answer);
        auto w = shownWindow(checking);
        QVERIFY(w);
        w->dateField->setFocus();
        pressKey(Qt::Key_Tab); // the first line's Payee
        pressKey(Qt::Key_Tab);
        typeKeys(QStringLiteral("-40"));
        pressKey(Qt::Key_Tab);
        typeKeys(QStringLiteral("Off"));
        for (int i = 0; i < 4; ++i) // Num, Memo, Pmt Meth., the new line's Payee
            pressKey(Qt::Key_Tab);
        pressKey(Qt::Key_Tab);
        typeKeys(QStringLiteral("-15.50"));
        pressKey(Qt::Key_Tab);
        typeKeys(QStringLiteral("tra"));
        QCOMPARE(w->lineList->cellText(1, SplitLineList::ColAccount), QStringLiteral("Travel"));
        pressKey(Qt::Key_Escape); // ends the cell's edit only
        QVERIFY(w->isVisible());
        QVERIFY(!w->lineList->isEditing);
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        if (inToAccount)
            w->toAccountCombo->setFocus();
        TestEnv::prompter().answers = {answer};
        pressKey(Qt::Key_Escape);
        QCOMPARE(TestEnv::prompter().messages(), QStringList{"Would you like to save the changes to this Transaction?"});
        const Prompter::Request asked = TestEnv::prompter().asked.first();
        QCOMPARE(asked.buttons, (QStringList{"Save", "Don't Save", "Cancel"}));
        QCOMPARE(asked.defaultIndex, 0);
        QCOMPARE(asked.cancelIndex, 2);
        QCOMPARE(w->isVisible(), answer == QLatin1String("Cancel"));
        QCOMPARE(rowCount(), answer == QLatin1String("Save") ? 2 : 0);
        if (answer == QLatin1String("Save"))
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE (AccountFrom = ? OR AccountTo = ?) AND ABS(Amount) = 15.5", {travel, travel}), 1);
        if (answer == QLatin1String("Cancel")) {
            QCOMPARE(w->lineList->listCount(), 2); // kept as typed
            QCOMPARE(w->lineList->cellText(0, SplitLineList::ColAmount), QStringLiteral("-40.00"));
        }
    }

    // A company switch (File > Open, a handed-over document) asks first; Cancel keeps the file.
    void switchAsksAboutChanges()
    {
        const QString current = App().companyFilePath;
        auto w = shownWindow(checking);
        QVERIFY(w);
        line(*w, 0, office, QStringLiteral("25"));
        TestEnv::prompter().answers = {QStringLiteral("Cancel")};
        QVERIFY(!App().switchToCompanyFile(TestEnv::newPath()));
        QCOMPARE(App().companyFilePath, current);
        QVERIFY(Db::isOpen());
        QVERIFY(w->isVisible());
        QCOMPARE(w->lineList->cellText(0, SplitLineList::ColAmount), QStringLiteral("25.00"));
    }

    // One check paying several accounts carries its number on each of its lines: they are not
    // a second use of the number, so saving the transaction again warns of nothing; another
    // transaction with that number still does.
    void splitCheckKeepsItsNumberWithoutWarning()
    {
        auto w = blankWindow(checking);
        line(*w, 0, office, QStringLiteral("-30"));
        type(*w, 0, SplitLineList::ColNum, QStringLiteral("555"));
        line(*w, 1, travel, QStringLiteral("-20"));
        type(*w, 1, SplitLineList::ColNum, QStringLiteral("555"));
        QVERIFY(w->saveTransaction(false));
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        const qint64 first = lineID(*w, 0);
        for (int i = 0; i < 2; ++i) {
            auto again = storedWindow(first, checking);
            QCOMPARE(again->lineList->listCount(), 2);
            QVERIFY(again->saveTransaction(false));
            QCOMPARE(TestEnv::prompter().messages(), QStringList());
        }
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE CheckNumber = 555"), 2);

        // a real second use of the number is still reported, for a new and for a stored transaction
        const QString warning = QStringLiteral("The check number \"555\" has already been used for this Account.");
        const qint64 other = addTx(checking, savings, 10);
        Fixture::exec("UPDATE Transactions SET CheckNumber = 555 WHERE ID = ?", {other});
        auto stored = storedWindow(first, checking);
        type(*stored, 0, SplitLineList::ColMemo, QStringLiteral("changed")); // a save with nothing changed stores nothing
        TestEnv::prompter().answers = {QStringLiteral("Cancel")};
        QVERIFY(!stored->saveTransaction(false));
        QCOMPARE(TestEnv::prompter().messages(), QStringList{warning});
        TestEnv::prompter().reset();
        auto fresh = blankWindow(checking);
        line(*fresh, 0, office, QStringLiteral("-5"));
        type(*fresh, 0, SplitLineList::ColNum, QStringLiteral("555"));
        TestEnv::prompter().answers = {QStringLiteral("Cancel")};
        QVERIFY(!fresh->saveTransaction(false));
        QCOMPARE(TestEnv::prompter().messages(), QStringList{warning});
    }

    // An account deleted while the window is open (from the main window, say) is no longer on
    // file: the save says so and offers to set it up instead of writing rows that name it.
    void accountDeletedWhileOpenIsNotWritten_data()
    {
        QTest::addColumn<bool>("toAccount");
        QTest::addColumn<QString>("message");
        QTest::newRow("the To account") << true << "There is no Account named \"Savings\".";
        QTest::newRow("a line's account") << false << "There is no Account named \"Travel\".";
    }
    void accountDeletedWhileOpenIsNotWritten()
    {
        QFETCH(bool, toAccount);
        QFETCH(QString, message);
        auto w = blankWindow(savings);
        line(*w, 0, travel, QStringLiteral("25"));
        QVERIFY(Globals::removeAccount(toAccount ? savings : travel));
        for (int attempt = 0; attempt < 2; ++attempt) { // asked again: the stale entry is not taken later
            TestEnv::prompter().reset();
            TestEnv::prompter().answers = {QStringLiteral("No")};
            QVERIFY(!w->saveTransaction(false));
            QCOMPARE(TestEnv::prompter().messages(), QStringList{message});
            QCOMPARE(rowCount(), 0);
        }
        // set up anew, it is the account written
        qint64 created = 0;
        const auto original = TransactionWindow::createAccount;
        TransactionWindow::createAccount = [&](const QString& name, const AccountForRow&) { return created = addAccount(name, toAccount ? 0 : 4); };
        TestEnv::prompter().answers = {QStringLiteral("Yes")};
        const bool saved = w->saveTransaction(false);
        TransactionWindow::createAccount = original;
        QVERIFY(saved);
        QCOMPARE(Fixture::count(toAccount ? "SELECT AccountTo FROM Transactions" : "SELECT AccountFrom FROM Transactions"), created);
    }

    // A line account typed by the name of an account on file that the editor did not offer (the
    // To account itself, a type the To account refuses, or one made after the list was filled) is
    // that account: it is checked as such and never offered for creation as a second account of
    // the same name.
    void typedAccountOnFileIsNotCreatedAgain_data()
    {
        QTest::addColumn<QString>("toName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("saved");
        QTest::newRow("the To account's own name") << "Checking" << "checking" << false;
        QTest::newRow("a type the To account refuses") << "Accounts Receivable" << "Savings" << false;
        QTest::newRow("made after the list was filled") << "Checking" << "Bank Fees" << true;
    }
    void typedAccountOnFileIsNotCreatedAgain()
    {
        QFETCH(QString, toName);
        QFETCH(QString, typed);
        QFETCH(bool, saved);
        auto w = shownWindow(Fixture::count("SELECT ID FROM Accounts WHERE Name = ?", {toName}));
        QVERIFY(w);
        QStringList proposed;
        const auto original = TransactionWindow::createAccount;
        TransactionWindow::createAccount = [&](const QString& name, const AccountForRow&) {
            proposed << name;
            return addAccount(name, 0);
        };
        TestEnv::prompter().answers = {QStringLiteral("Yes")};
        w->lineList->editCell(0, SplitLineList::ColAccount, false);
        const qint64 fees = addAccount(QStringLiteral("Bank Fees"), 4);
        const qint64 accountsBefore = Fixture::count("SELECT COUNT(*) FROM Accounts");
        QTest::keyClicks(w->lineComboEditor->lineEdit(), typed);
        QCOMPARE(w->lineList->cellTag(0, SplitLineList::ColAccount).toLongLong(), -1); // not offered
        type(*w, 0, SplitLineList::ColAmount, QStringLiteral("25"));
        const bool result = w->saveTransaction(false);
        TransactionWindow::createAccount = original;
        QCOMPARE(result, saved);
        QCOMPARE(proposed, QStringList());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts"), accountsBefore);
        if (saved) {
            QVERIFY(TestEnv::prompter().asked.isEmpty());
            QCOMPARE(Fixture::count("SELECT AccountFrom FROM Transactions"), fees);
        } else {
            QCOMPARE(TestEnv::prompter().messages(), QStringList{QStringLiteral("This transaction cannot be saved!")});
            QCOMPARE(w->lineList->cellText(0, SplitLineList::ColState), QStringLiteral("error"));
            QCOMPARE(rowCount(), 0);
        }
    }

    void createdAccountsAreTheOnesWritten()
    {
        // "Ban" is created while "Bank" exists: the new account is written, not the prefix match.
        addAccount(QStringLiteral("Bank"), 0);
        QStringList proposed;
        const auto original = TransactionWindow::createAccount;
        TransactionWindow::createAccount = [&](const QString& name, const AccountForRow&) {
            proposed << name;
            return addAccount(name, name == QLatin1String("Ban") ? 0 : 4);
        };
        auto w = blankWindow(-1);
        type(*w, 0, SplitLineList::ColAccount, QStringLiteral("Stationery"), -1);
        type(*w, 0, SplitLineList::ColAmount, QStringLiteral("12"));
        w->toAccountCombo->setEditText(QStringLiteral("Ban"));
        TestEnv::prompter().answers = {QStringLiteral("Yes"), QStringLiteral("Yes")};
        QVERIFY(w->saveTransaction(false));
        TransactionWindow::createAccount = original;
        QCOMPARE(proposed, (QStringList{QStringLiteral("Ban"), QStringLiteral("Stationery")}));
        QCOMPARE(Fixture::count("SELECT AccountTo FROM Transactions"), Fixture::count("SELECT ID FROM Accounts WHERE Name = 'Ban'"));
        QCOMPARE(Fixture::count("SELECT AccountFrom FROM Transactions"), Fixture::count("SELECT ID FROM Accounts WHERE Name = 'Stationery'"));
    }

    void quickAddedPayeeIsStored()
    {
        const qint64 person = Fixture::exec("INSERT INTO People (Type, FirstName, LastName) VALUES (0, 'Zed', 'Zane')");
        const auto original = TransactionWindow::quickAddPerson;
        TransactionWindow::quickAddPerson = [&](const QString&) { return person; };
        auto w = blankWindow(checking);
        line(*w, 0, office, QStringLiteral("5"));
        type(*w, 0, SplitLineList::ColPayee, QStringLiteral("Zed Z"), -1);
        TestEnv::prompter().answers = {QStringLiteral("Quick Add")};
        QVERIFY(w->saveTransaction(false));
        TransactionWindow::quickAddPerson = original;
        QCOMPARE(w->lineList->cellText(0, SplitLineList::ColPayee), QStringLiteral("Zed Zane"));
        QCOMPARE(Fixture::count("SELECT Payee FROM Transactions"), person);
    }

    // A new name taken through a save by Return alone: "Quick Add" and OK in the person window
    // for a payee, "Yes" and OK in the account window for an account. The save begun by Return
    // or by a click on OK, in the transaction window or the bill window; the Returns typed
    // ahead at once or each as its window shows. The person or account is stored once, the
    // entry with it, the window closes, and no question or window comes twice.
    void returnThroughNewNamesStoresTheEntry_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<bool>("newAccount"); // else a new payee
        QTest::addColumn<bool>("clickOk");
        QTest::addColumn<bool>("typedAhead");
        const int entry = TransactionEntry;
        QTest::newRow("transaction window, payee: Return, then Return as each window shows") << entry << false << false << false;
        QTest::newRow("transaction window, payee: three Returns typed ahead") << entry << false << false << true;
        QTest::newRow("transaction window, payee: OK clicked, then Return as each window shows") << entry << false << true << false;
        QTest::newRow("transaction window, payee: OK clicked, two Returns typed ahead") << entry << false << true << true;
        QTest::newRow("transaction window, account: three Returns typed ahead") << entry << true << false << true;
        QTest::newRow("transaction window, account: OK clicked, two Returns typed ahead") << entry << true << true << true;
        QTest::newRow("bill window, payee: OK clicked, then Return as each window shows") << int(BillEntry) << false << true << false;
        QTest::newRow("bill window, payee: OK clicked, two Returns typed ahead") << int(BillEntry) << false << true << true;
    }
    void returnThroughNewNamesStoresTheEntry()
    {
        QFETCH(int, window);
        QFETCH(bool, newAccount);
        QFETCH(bool, clickOk);
        QFETCH(bool, typedAhead);
        const QString account = newAccount ? QStringLiteral("Legal Fees") : QStringLiteral("Office Supplies");
        const QString payee = newAccount ? QString() : QStringLiteral("Nora Quill");
        std::unique_ptr<TransactionWindow> entry;
        QPointer<BillWindow> bill;
        const auto closeBill = qScopeGuard([&] { delete bill.data(); });
        QWidget* okButton = nullptr;
        if (window == TransactionEntry) {
            entry = shownWindow(checking);
            QVERIFY(entry);
            type(*entry, 0, SplitLineList::ColAccount, account, newAccount ? -1 : office);
            type(*entry, 0, SplitLineList::ColAmount, QStringLiteral("25"));
            if (!payee.isEmpty())
                type(*entry, 0, SplitLineList::ColPayee, payee, -1);
            entry->dateField->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(entry->dateField));
            okButton = entry->okButton;
        } else {
            QVERIFY(Globals::saveCompanySetting(QStringLiteral("UseAccountsPayable"), true));
            bill = shownBillWindow();
            QVERIFY(bill);
            QTRY_COMPARE(TestEnv::focused(), static_cast<QWidget*>(bill->accountCombo));
            typeBill(*bill, account, payee);
            okButton = bill->okButton;
        }
        QPointer<QWidget> typedIn = okButton->window();
        const qint64 accountsBefore = Fixture::count("SELECT COUNT(*) FROM Accounts");
        Prompter::install(nullptr); // the windows a user sees
        const auto restore = qScopeGuard([] { Prompter::install(&TestEnv::prompter()); });
        WindowsShown shown;
        // A key gone astray leaves a window waiting for an answer: after a while it is closed,
        // so that the test ends and says what came.
        QTimer watchdog;
        watchdog.setInterval(10000);
        connect(&watchdog, &QTimer::timeout, [] {
            if (QWidget* waiting = QApplication::activeModalWidget())
                waiting->close();
        });
        watchdog.start();
        std::unique_ptr<ModalAnswerer> answerer;
        if (typedAhead) {
            // queued for the focused field, as keys the program has yet to read
            QWidget* field = QApplication::focusWidget();
            QVERIFY(field);
            for (int i = clickOk ? 1 : 0; i < 3; ++i)
                for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
                    QCoreApplication::postEvent(field, new QKeyEvent(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")));
        } else {
            answerer = std::make_unique<ModalAnswerer>();
        }
        if (clickOk)
            QTest::mouseClick(okButton, Qt::LeftButton);
        else if (!typedAhead)
            pressKey(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!typedIn || !typedIn->isVisible(), 10000);
        const QStringList asked =
            newAccount ? QStringList{QStringLiteral("There is no Account named \"Legal Fees\"."), QStringLiteral("AccountWindow")}
                       : QStringList{QStringLiteral("There is no Payee named \"Nora Quill\"."),
                                     QStringLiteral("QuickAddPersonWindow")};
        QCOMPARE(shown.windows, asked);
        QCOMPARE(rowCount(), 1);
        if (newAccount) {
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts"), accountsBefore + 1);
            QCOMPARE(Fixture::count("SELECT AccountFrom FROM Transactions"),
                     Fixture::count("SELECT ID FROM Accounts WHERE Name = 'Legal Fees'"));
        } else {
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), 1);
            const qint64 person = Fixture::count("SELECT ID FROM People WHERE FirstName = 'Nora' AND LastName = 'Quill'");
            QVERIFY(person > 0);
            QCOMPARE(Fixture::count("SELECT Payee FROM Transactions"), person);
        }
    }

    void failedLineRollsBackEverythingAndRetrySucceeds()
    {
        const qint64 first = addTx(office, checking, 30, -2);
        const qint64 second = addTx(travel, checking, 20, first);
        const qint64 third = addTx(savings, checking, 10, first);
        auto w = storedWindow(first, checking);
        w->lineList->checkDelete(2);
        w->lineList->deleteRow(2);
        type(*w, 1, SplitLineList::ColMemo, QStringLiteral("boom"));
        line(*w, 2, travel, QStringLiteral("7"));
        line(*w, 3, office, QStringLiteral("8"), QStringLiteral("boom"));
        Fixture::exec("CREATE TRIGGER failing BEFORE INSERT ON Transactions WHEN NEW.Memo = 'boom' "
             "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
        QVERIFY(!w->saveTransaction(false));
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: ")));
        // nothing stored: the update of line 1 and the insert of line 2 are gone, line 3 still there
        QCOMPARE(rowCount(), 3);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE Memo = 'boom'"), 0);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE ID = ?", {third}), 1);
        // and the window is as typed: new lines unsaved again, the removal still pending
        QCOMPARE(lineID(*w, 2), -1);
        QCOMPARE(lineID(*w, 3), -1);
        QCOMPARE(w->deletedLines, QVector<qint64>{third});
        QCOMPARE(w->lineList->listCount(), 4);

        Fixture::exec("DROP TRIGGER failing");
        QVERIFY(w->saveTransaction(false));
        QCOMPARE(rowCount(), 4);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE ID = ?", {third}), 0);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE TransactionAttachedTo = ?", {first}), 3);
        QCOMPARE(Fixture::count("SELECT Memo = 'boom' FROM Transactions WHERE ID = ?", {second}), 1);
    }

    // ---- a transaction deleted or changed in another window while this one shows it ----------

    // The shown transaction was deleted elsewhere (the shared delete the register and the main
    // window use), its row IDs possibly given to a transaction entered since, or its line changed
    // there: the save writes nothing (no deleted row comes back, no other transaction is
    // overwritten), says so, and the window stays open as typed.
    void staleTransactionIsNotWritten_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("via");
        QTest::newRow("one line deleted, OK") << 0 << "ok";
        QTest::newRow("one line deleted, Next") << 0 << "next";
        QTest::newRow("one line deleted, its ID taken by a new transaction") << 1 << "save";
        QTest::newRow("one line deleted, its ID taken, OK") << 1 << "ok";
        QTest::newRow("further line deleted") << 2 << "save";
        QTest::newRow("split deleted, both IDs taken by a new split") << 3 << "ok";
        QTest::newRow("line changed in another window") << 4 << "save";
    }
    void staleTransactionIsNotWritten()
    {
        QFETCH(int, kind);
        QFETCH(QString, via);
        const bool split = kind == 2 || kind == 3;
        const qint64 first = addTx(office, checking, 30, split ? -2 : 0);
        const qint64 second = split ? addTx(travel, checking, 20, first) : -1;
        const qint64 third = kind == 2 ? addTx(savings, checking, 10, first) : -1;
        auto w = storedWindow(first, checking);
        QCOMPARE(w->lineList->listCount(), kind == 2 ? 3 : split ? 2 : 1);
        type(*w, 0, SplitLineList::ColMemo, QStringLiteral("typed"));

        switch (kind) {
        case 0:
            QVERIFY(Globals::removeTransaction(first, false, false));
            break;
        case 1:
            QVERIFY(Globals::removeTransaction(first, false, false));
            QCOMPARE(addTx(savings, travel, 77), first); // the new transaction is given the old ID
            break;
        case 2:
            QVERIFY(Globals::removeTransaction(second, true, false));
            break;
        case 3: {
            QVERIFY(Globals::removeTransaction(first, false, false));
            const qint64 taken = addTx(savings, travel, 5, -2);
            QCOMPARE(taken, first);
            QCOMPARE(addTx(office, savings, 6, taken), second); // shaped like the deleted one
            break;
        }
        case 4:
            Fixture::exec("UPDATE Transactions SET Amount = 45 WHERE ID = ?", {first});
            break;
        }
        Globals::waitForBalanceWorkers();
        const QString before = Fixture::snapshot({"Transactions"});
        const qint64 countBefore = rowCount();
        QVector<qint64> idsBefore;
        for (int i = 0; i < w->lineList->listCount(); ++i)
            idsBefore << lineID(*w, i);
        TestEnv::prompter().reset();

        if (via == QLatin1String("save")) {
            QVERIFY(!w->saveTransaction(false));
        } else {
            w->show();
            (via == QLatin1String("ok") ? w->okButton : w->nextButton)->click();
            QVERIFY(w->isVisible());
        }
        QCOMPARE(TestEnv::prompter().messages(), QStringList{QStringLiteral("This transaction is no longer on file.")});
        QCOMPARE(rowCount(), countBefore);
        QCOMPARE(Fixture::snapshot({"Transactions"}), before);
        // the window still shows the transaction as typed
        QCOMPARE(w->transactionID, first);
        QCOMPARE(w->lineList->cellText(0, SplitLineList::ColMemo), QStringLiteral("typed"));
        QVector<qint64> idsAfter;
        for (int i = 0; i < w->lineList->listCount(); ++i)
            idsAfter << lineID(*w, i);
        QCOMPARE(idsAfter, idsBefore);
        // and a second attempt is refused the same way
        TestEnv::prompter().reset();
        QVERIFY(!w->saveTransaction(false));
        QCOMPARE(TestEnv::prompter().messages(), QStringList{QStringLiteral("This transaction is no longer on file.")});
        QCOMPARE(Fixture::snapshot({"Transactions"}), before);
    }

    // A line taken out in this window that is gone from the file meanwhile is simply skipped; when
    // its ID was given to a transaction entered since, that transaction is not deleted in its place.
    void removedLineGoneElsewhereIsSkipped_data()
    {
        QTest::addColumn<bool>("idTaken");
        QTest::newRow("deleted elsewhere") << false;
        QTest::newRow("deleted elsewhere, its ID taken") << true;
    }
    void removedLineGoneElsewhereIsSkipped()
    {
        QFETCH(bool, idTaken);
        const qint64 first = addTx(office, checking, 30, -2);
        const qint64 second = addTx(travel, checking, 20, first);
        const qint64 third = addTx(savings, checking, 10, first);
        auto w = storedWindow(first, checking);
        QVERIFY(w->lineList->checkDelete(2));
        w->lineList->deleteRow(2);
        type(*w, 1, SplitLineList::ColMemo, QStringLiteral("kept"));
        QVERIFY(Globals::removeTransaction(third, true, false));
        qint64 taken = -1;
        if (idTaken)
            QCOMPARE(taken = addTx(receivable, payable, 77), third);
        Globals::waitForBalanceWorkers();
        const QString takenBefore = idTaken ? Fixture::snapshot({"Transactions"}).section(QLatin1Char('\n'), 2, 2) : QString();
        QVERIFY(w->saveTransaction(false));
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        QVERIFY(w->deletedLines.isEmpty());
        QCOMPARE(rowCount(), idTaken ? 3 : 2);
        QCOMPARE(Fixture::count("SELECT Memo = 'kept' AND TransactionAttachedTo = ? FROM Transactions WHERE ID = ?", {first, second}), 1);
        if (idTaken) {
            QCOMPARE(Fixture::snapshot({"Transactions"}).section(QLatin1Char('\n'), 2, 2), takenBefore);
            QCOMPARE(Fixture::count("SELECT AccountFrom FROM Transactions WHERE ID = ?", {taken}), receivable);
        }
    }

    // Saving a stored transaction that nothing else touched keeps working, again and again, also
    // after a save that changed its shape, and after changes elsewhere that the window does not
    // write (the reconciled mark, the fiscal year renumbered).
    void storedTransactionSavesAgain()
    {
        const qint64 one = addTx(office, checking, 30);
        const qint64 first = addTx(office, checking, 30, -2);
        const qint64 second = addTx(travel, checking, 20, first);
        const QString before = Fixture::snapshot({"Transactions"});
        for (qint64 id : {one, first, second}) {
            auto w = storedWindow(id, checking);
            QVERIFY(w->saveTransaction(false));
            QVERIFY(w->saveTransaction(false));
        }
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        QCOMPARE(Fixture::snapshot({"Transactions"}), before);

        // changed elsewhere in what this window does not write: still saved, that change kept
        auto w = storedWindow(first, checking);
        Fixture::exec("UPDATE Transactions SET Reconciled = 1, FiscalYear = 2025 WHERE ID = ?", {first});
        type(*w, 1, SplitLineList::ColMemo, QStringLiteral("second memo"));
        QVERIFY(w->saveTransaction(false));
        QCOMPARE(Fixture::count("SELECT Reconciled FROM Transactions WHERE ID = ?", {first}), 1);
        QCOMPARE(Fixture::count("SELECT Memo = 'second memo' FROM Transactions WHERE ID = ?", {second}), 1);

        // one line made two, then saved again: the same rows are updated
        auto grown = storedWindow(one, checking);
        line(*grown, 1, travel, QStringLiteral("4"));
        QVERIFY(grown->saveTransaction(false));
        const qint64 added = lineID(*grown, 1);
        QVERIFY(added > 0);
        type(*grown, 1, SplitLineList::ColMemo, QStringLiteral("added"));
        QVERIFY(grown->saveTransaction(false));
        QCOMPARE(rowCount(), 4);
        QCOMPARE(Fixture::count("SELECT TransactionAttachedTo FROM Transactions WHERE ID = ?", {one}), -2);
        QCOMPARE(Fixture::count("SELECT Memo = 'added' AND TransactionAttachedTo = ? FROM Transactions WHERE ID = ?", {one, added}), 1);
        // and the Next button, saving it unchanged, goes on to the next transaction
        grown->show();
        grown->nextButton->click();
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        QCOMPARE(rowCount(), 4);
    }

    // A stored transaction changed in the window keeps what the change leaves alone: its time
    // of day, also when its day changes, and a notes cell that holds nothing (NULL) while the
    // notes stay empty. Notes typed or emptied are stored as they are.
    void changeKeepsTimeOfDayAndEmptyNotes_data()
    {
        QTest::addColumn<bool>("split");
        QTest::addColumn<QString>("day");         // typed into the date field; empty: left as it is
        QTest::addColumn<QVariant>("storedNotes"); // a null QVariant: NULL
        QTest::addColumn<QVariant>("notes");       // typed on the Notes page; a null QVariant: left
        QTest::addColumn<QString>("dateAfter");
        QTest::addColumn<QVariant>("notesAfter");
        const QVariant none;
        QTest::newRow("day changed") << false << "3/5/2026" << none << none << "2026-03-05 16:57:00" << none;
        QTest::newRow("split, day changed") << true << "3/5/2026" << none << none << "2026-03-05 16:57:00" << none;
        QTest::newRow("memo changed") << false << "" << none << none << "2026-03-01 16:57:00" << none;
        QTest::newRow("notes typed") << true << "" << none << QVariant("paid in cash") << "2026-03-01 16:57:00"
                                     << QVariant("paid in cash");
        QTest::newRow("notes emptied") << false << "" << QVariant("paid in cash") << QVariant("")
                                       << "2026-03-01 16:57:00" << QVariant("");
        QTest::newRow("empty notes stay") << false << "3/5/2026" << QVariant("") << none << "2026-03-05 16:57:00"
                                          << QVariant("");
    }
    void changeKeepsTimeOfDayAndEmptyNotes()
    {
        QFETCH(bool, split);
        QFETCH(QString, day);
        QFETCH(QVariant, storedNotes);
        QFETCH(QVariant, notes);
        QFETCH(QString, dateAfter);
        QFETCH(QVariant, notesAfter);
        const QString at = QStringLiteral("2026-03-01 16:57:00");
        const qint64 first = addTx(office, checking, 30, split ? -2 : 0, at);
        QList<qint64> ids{first};
        if (split)
            ids << addTx(travel, checking, 20, first, at);
        for (qint64 id : std::as_const(ids))
            Fixture::exec("UPDATE Transactions SET ExtraNotes = ? WHERE ID = ?", {storedNotes, id});
        auto w = storedWindow(first, checking);
        type(*w, 0, SplitLineList::ColMemo, QStringLiteral("changed"));
        if (!day.isEmpty())
            w->dateField->setText(day);
        if (!notes.isNull())
            w->notesField->setPlainText(notes.toString());
        QVERIFY(w->saveTransaction(false));
        for (qint64 id : std::as_const(ids)) {
            QCOMPARE(Fixture::transactionColumn(id, "DateCreated").toString(), dateAfter);
            QCOMPARE(Fixture::transactionColumn(id, "ExtraNotes"), notesAfter);
        }
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE Memo = 'changed'"), 1);
    }

    void untouchedPictureKeepsItsBytes()
    {
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture(64, 48).save(&buffer, "PNG");
        }
        const qint64 id = addTx(office, checking, 30);
        Fixture::exec("UPDATE Transactions SET ImageData = ? WHERE ID = ?", {png, id});
        for (int i = 0; i < 3; ++i) {
            auto w = storedWindow(id, checking);
            QVERIFY(!w->receiptPicture.isNull());
            QVERIFY(!w->pictureWell->pixmap().isNull());
            QVERIFY(w->saveTransaction(false));
        }
        SQLite::Statement q(Db::conn(), "SELECT ImageData FROM Transactions WHERE ID = ?");
        q.bind(1, static_cast<int64_t>(id));
        QVERIFY(q.executeStep());
        QCOMPARE(Db::readBytes(q.getColumn(0)), png);

        // "Remove" then save stores no picture
        auto w = storedWindow(id, checking);
        w->removePictureButton->click();
        QVERIFY(w->saveTransaction(false));
        QCOMPARE(Fixture::count("SELECT length(ImageData) FROM Transactions WHERE ID = ?", {id}), 0);
    }

    void previousAndNextCrossFiscalYears()
    {
        Preferences::transactionWindowGeometry.clear();
        const qint64 older = addTx(office, checking, 10, 0, QStringLiteral("2025-12-20 00:00:00"), 2025);
        const qint64 newer = addTx(travel, checking, 20, 0, QStringLiteral("2026-02-03 00:00:00"), 2026);
        FiscalYearSplit::selectedFiscalYear = 2026;
        auto w = storedWindow(newer, checking);
        QCOMPARE(w->previousFiscalYear, 2026);
        w->show();
        w->previousButton->click(); // Previous: saves, then shows the transaction of the year before
        QCOMPARE(w->transactionID, older);
        QCOMPARE(w->previousFiscalYear, 2025);
        QVERIFY(w->accountLabel->isVisible());
        QCOMPARE(w->accountLabel->text(), QStringLiteral("Account: Checking"));
        QVERIFY(w->previousButton->isDefault() && !w->okButton->isDefault());
        // moved into the next fiscal year and saved by Next, which then finds the other one
        w->dateField->setText(QStringLiteral("1/15/2026"));
        w->nextButton->click();
        QCOMPARE(Fixture::count("SELECT FiscalYear FROM Transactions WHERE ID = ?", {older}), 2026);
        QCOMPARE(w->transactionID, newer);
        w->nextButton->click(); // nothing after it: saved and closed, position stored
        QVERIFY(!w->isVisible());
        QCOMPARE(Preferences::transactionWindowGeometry.split(',').size(), 4);
        FiscalYearSplit::selectedFiscalYear = 0;
    }

    void loadingAndCurrency()
    {
        const qint64 id = addTx(office, checking, 1234.5);
        Fixture::exec("UPDATE Transactions SET ExchangeRate = 1.25, CheckNumber = 0 WHERE ID = ?", {id});
        auto w = storedWindow(id, office); // seen from the other side: amount negated
        QCOMPARE(w->lineList->cellText(0, SplitLineList::ColAmount), QStringLiteral("-1,234.50"));
        QCOMPARE(w->lineList->cellText(0, SplitLineList::ColAccount), QStringLiteral("Checking"));
        QCOMPARE(w->lineList->cellText(0, SplitLineList::ColNum), QString());
        QCOMPARE(w->exchangeRateField->text(), QStringLiteral("1.25"));
        QVERIFY(w->currencyPopup->currentText().contains(QStringLiteral("DEFAULT")));
        auto blank = blankWindow(-1);
        QCOMPARE(blank->exchangeRateField->text(), QStringLiteral("1.00"));
        // an account's own currency switches a new transaction, not a stored one
        CurrencyRates::setCurrencies({{QStringLiteral("CU-1111"), QStringLiteral("$"), QStringLiteral("USD"),
                                     ValueText::storedNumberText(1), {}, {}, {}},
                                    {QStringLiteral("CU-2"), QStringLiteral("E"), QStringLiteral("EUR"),
                                     ValueText::storedNumberText(1.5), {}, {}, {}}});
        CurrencyRates::setDefaultCurrency(QStringLiteral("CU-1111"));
        Fixture::exec("UPDATE Accounts SET Currency = 'CU-2' WHERE ID = ?", {savings});
        auto euro = blankWindow(savings);
        QCOMPARE(euro->currencyPopup->currentText(), QStringLiteral("E (EUR)"));
        QCOMPARE(euro->exchangeRateField->text(), QStringLiteral("1.50"));
        auto stored = storedWindow(id, savings);
        QVERIFY(stored->currencyPopup->currentText().contains(QStringLiteral("DEFAULT")));
        QCOMPARE(stored->exchangeRateField->text(), QStringLiteral("1.25"));
        CurrencyRates::reset();
        // opened without a window account (from a person's list): shown from its To account,
        // and saving it unchanged leaves the row as it was
        auto plain = storedWindow(id, -1);
        QCOMPARE(plain->toAccountCombo->currentText(), QStringLiteral("Checking"));
        QCOMPARE(plain->lineList->cellText(0, SplitLineList::ColAmount), QStringLiteral("1,234.50"));
        QCOMPARE(plain->lineList->cellText(0, SplitLineList::ColAccount), QStringLiteral("Office Supplies"));
        QVERIFY(plain->saveTransaction(false));
        QCOMPARE(Fixture::count("SELECT AccountTo = ? AND AccountFrom = ? AND Amount = 1234.5 FROM Transactions WHERE ID = ?",
                        {checking, office, id}),
                 1);
        auto gone = storedWindow(9999, checking);
        QCOMPARE(gone->lineList->listCount(), 0);
        QVERIFY(gone->dateField->text().isEmpty());
        QVERIFY(TestEnv::prompter().asked.isEmpty());
    }

    // Windows open while the company's currencies change follow them, the pound chosen at 4: a
    // stored transaction shown as read stays clean (also when its currency's row moves in the
    // list) and OK stores nothing; a new one typed is stored under the currency the list then
    // shows, at the rate kept, or the default's at its rate when the pound is gone.
    void currencyListFollowsTheCurrencies_data() { CurrencyChanges::addRows(); }
    void currencyListFollowsTheCurrencies()
    {
        const auto [change, ids, chosen, rate, text] = CurrencyChanges::fetch();
        CurrencyChanges::setStartingTable();
        const auto restore = qScopeGuard([] { CurrencyRates::reset(); });
        const qint64 id = addTx(office, checking, 30);
        Fixture::exec("UPDATE Transactions SET Currency = ?, ExchangeRate = 4 WHERE ID = ?", {CurrencyChanges::kPound, id});
        auto stored = storedWindow(id, checking);
        auto typed = blankWindow(checking);
        line(*typed, 0, office, QStringLiteral("-50"));
        typed->currencyPopup->setListIndex(2); // the user's choice of the pound
        for (TransactionWindow* w : {stored.get(), typed.get()})
            QCOMPARE(w->exchangeRateField->text(), QStringLiteral("4.00"));
        QVERIFY(!stored->hasUnsavedChanges());
        // Typed into while the list changes and then taken back: as read again, unless the
        // currency shown is no longer the one read.
        auto edited = storedWindow(id, checking);
        edited->notesField->setPlainText(QStringLiteral("a note"));

        CurrencyChanges::make(change);
        edited->notesField->clear();
        QCOMPARE(edited->hasUnsavedChanges(), chosen != CurrencyChanges::kPound);
        for (TransactionWindow* w : {stored.get(), typed.get()}) {
            QCOMPARE(CurrencyChanges::listedIDs(w->currencyPopup), ids);
            QCOMPARE(w->currencyPopup->currentData().toString(), chosen);
            QVERIFY2(w->currencyPopup->currentText().startsWith(text), qPrintable(w->currencyPopup->currentText()));
            QCOMPARE(w->exchangeRateField->text(), ValueText::formatMoneyValue(rate, true));
        }
        QVERIFY(!stored->hasUnsavedChanges());
        QVERIFY(typed->hasUnsavedChanges());
        QVERIFY(stored->saveTransaction(false));
        QVERIFY(typed->saveTransaction(false));
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE ID = ? AND Currency = ? AND ExchangeRate = 4",
                                {id, CurrencyChanges::kPound}),
                 1);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE ID <> ? AND Currency = ? AND ExchangeRate = ?",
                                {id, chosen, rate}),
                 1);
    }

    void openersCreateOrBringForward()
    {
        const qint64 id = addTx(office, checking, 30);
        auto windows = [] {
            QList<TransactionWindow*> found;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* w = qobject_cast<TransactionWindow*>(top); w && w->isVisible())
                    found << w;
            return found;
        };
        Globals::editTransaction(QVariant(qint64(-1)), checking);
        Globals::editTransaction(QVariant(id), checking);
        Globals::editTransaction(QVariant(id), checking); // brought forward, not opened twice
        const QList<TransactionWindow*> open = windows();
        QCOMPARE(open.size(), 2);
        int blank = 0;
        for (TransactionWindow* w : open) {
            QCOMPARE(w->toAccountCombo->currentText(), QStringLiteral("Checking"));
            if (w->buttonMode() == 1) {
                ++blank;
                QCOMPARE(w->summaryLabel->text(), QStringLiteral("A total of .00 USD will be paid between \"Checking\" and \"Account...\"."));
            } else {
                QCOMPARE(w->transactionID, id);
                QCOMPARE(w->lineList->cellText(0, SplitLineList::ColAccount), QStringLiteral("Office Supplies"));
            }
            w->close();
        }
        QCOMPARE(blank, 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(windows().isEmpty());
    }

    // ---- the line list ----------------------------------------------------------------------

    // A transaction of three lines with long names, memos and a payment method: stored and
    // opened, or typed line by line into a new transaction window, in the window's type and
    // in type half as large again (a larger display scale). Each line shows whole as soon as
    // it is typed: the window grows as far as its screen allows, and where that is too little
    // (the larger type) the lines take slightly smaller type.
    void splitLinesShowWhole_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<double>("scale");
        QTest::newRow("stored") << false << 1.0;
        QTest::newRow("stored, 1.5 x type") << false << 1.5;
        QTest::newRow("typed") << true << 1.0;
        QTest::newRow("typed, 1.5 x type") << true << 1.5;
    }
    void splitLinesShowWhole()
    {
        QFETCH(bool, typed);
        QFETCH(double, scale);
        Preferences::transactionWindowGeometry.clear();
        const qint64 kate = Fixture::addPerson(QStringLiteral("Katherine"), QStringLiteral("Cunningham-Whitfield"));
        const QString payee = QStringLiteral("Katherine Cunningham-Whitfield");
        QStringList accounts;
        QList<qint64> expenses;
        for (const int n : {20, 19, 7}) {
            accounts << QStringLiteral("Expense account %1 (meals and client travel)").arg(n);
            expenses << addAccount(accounts.last(), 4);
        }
        const QStringList memos{QStringLiteral("lunch with the Northwind buyers"),
                                QStringLiteral("lunch for the warehouse team"), QStringLiteral("taxi to the airport")};
        std::unique_ptr<TransactionWindow> w;
        if (typed) {
            w = blankWindow(checking);
        } else {
            qint64 first = 0;
            for (int i = 0; i < 3; ++i) {
                const qint64 id = Fixture::addTransaction(
                    checking, expenses[i], -(120.5 + i), QStringLiteral("2026-03-01 00:00:00"),
                    {{"TransactionAttachedTo", i == 0 ? qint64(-2) : first}, {"FiscalYear", 2026}, {"Payee", kate},
                     {"ExchangeRate", 1}, {"CheckNumber", 104520 + i}, {"Memo", memos[i]},
                     {"PaymentMethod", "Credit Card"}, {"ImageData", ""}});
                if (i == 0)
                    first = id;
            }
            w = storedWindow(first, checking);
        }
        QFont type = w->contentArea()->font();
        type.setPointSizeF(type.pointSizeF() * scale);
        w->contentArea()->setFont(type);
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        SplitLineList* list = w->lineList;
        const auto cutTexts = [list] {
            QCoreApplication::processEvents();
            QStringList cut;
            TextRecorder page(list->viewport()->size());
            list->viewport()->render(&page);
            QStringList drawn;
            for (const TextRecorder::Drawn& d : std::as_const(page.texts)) {
                drawn << d.text;
                if (d.box.right() > list->viewport()->width() + 1)
                    cut << QStringLiteral("\"%1\" drawn past the list's edge").arg(d.text);
            }
            for (int r = 0; r < list->listCount(); ++r)
                for (int c = 0; c < SplitLineList::ColState; ++c)
                    if (const QString text = list->cellText(r, c); !text.isEmpty() && !drawn.contains(text)
                        && !(r == list->currentEditRow && c == list->currentEditColumn && list->isEditing))
                        cut << QStringLiteral("line %1 column %2: \"%3\" shows as one of %4")
                                   .arg(r).arg(c).arg(text, drawn.join(QStringLiteral(" | ")));
            return cut;
        };
        const auto whole = [&] {
            const QStringList cut = cutTexts();
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
            QVERIFY(!list->horizontalScrollBar()->isVisible());
            // In the window's type where its screen has room; else a little smaller.
            QVERIFY(list->font().pointSizeF() >= type.pointSizeF() - 3);
            if (scale == 1.0)
                QCOMPARE(list->font().pointSizeF(), type.pointSizeF());
            QVERIFY(w->screen()->availableGeometry().contains(w->frameGeometry()));
        };
        if (typed) {
            // To account, date, then each line cell by cell with Tab, as a user types it.
            QTRY_COMPARE(TestEnv::focused(), static_cast<QWidget*>(w->toAccountCombo));
            QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
            QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
            for (int i = 0; i < 3; ++i) {
                QCOMPARE(list->currentEditRow, qint64(i));
                for (const QString& text : {payee, QStringLiteral("-12%1.50").arg(i), accounts[i],
                                            QString::number(104520 + i), memos[i], QStringLiteral("Credit Card")}) {
                    QTest::keyClicks(TestEnv::focused(), text);
                    QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
                }
                whole();
            }
            QCOMPARE(list->listCount(), 4);
            QCOMPARE(list->cellText(2, SplitLineList::ColAccount), accounts[2]);
        }
        QCOMPARE(list->cellText(0, SplitLineList::ColMemo), memos[0]);
        whole();
        QVERIFY(w->width() > 672);
    }

    void keyNavigation_data()
    {
        QTest::addColumn<int>("arrows");
        QTest::addColumn<int>("tabEnd");
        QTest::addColumn<int>("startColumn");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("editing");
        QTest::newRow("tab to next cell") << 0 << 0 << 0 << int(Qt::Key_Tab) << false << 0 << 1 << 2 << true;
        QTest::newRow("tab at end of last line adds a line") << 0 << 0 << 5 << int(Qt::Key_Tab) << false << 2 << 0 << 3 << true;
        QTest::newRow("tab at end, same row") << 0 << 1 << 5 << int(Qt::Key_Tab) << false << 0 << 0 << 2 << true;
        QTest::newRow("shift-tab from first cell to date") << 0 << 0 << 0 << int(Qt::Key_Tab) << true << 0 << 0 << 2 << false;
        QTest::newRow("shift-tab from first cell, same row") << 0 << 1 << 0 << int(Qt::Key_Tab) << true << 0 << 5 << 2 << true;
        QTest::newRow("right stays in cell, mode 0") << 0 << 0 << 1 << int(Qt::Key_Right) << false << 0 << 1 << 2 << true;
        QTest::newRow("right stays in cell, mode 1") << 1 << 0 << 1 << int(Qt::Key_Right) << false << 0 << 1 << 2 << true;
        QTest::newRow("right changes cell, mode 2") << 2 << 0 << 1 << int(Qt::Key_Right) << false << 0 << 2 << 2 << true;
        QTest::newRow("down stays, mode 0") << 0 << 0 << 1 << int(Qt::Key_Down) << false << 0 << 1 << 2 << true;
        QTest::newRow("down changes row, mode 1") << 1 << 0 << 1 << int(Qt::Key_Down) << false << 1 << 1 << 2 << true;
        QTest::newRow("down in combo stays, mode 2") << 2 << 0 << 0 << int(Qt::Key_Down) << false << 0 << 0 << 2 << true;
        QTest::newRow("down in combo moves, mode 3") << 3 << 0 << 0 << int(Qt::Key_Down) << false << 1 << 0 << 2 << true;
        QTest::newRow("up from first line wraps, mode 1") << 1 << 0 << 3 << int(Qt::Key_Up) << false << 1 << 3 << 2 << true;
        QTest::newRow("escape ends the edit") << 3 << 0 << 4 << int(Qt::Key_Escape) << false << 0 << 4 << 2 << false;
    }
    void keyNavigation()
    {
        QFETCH(int, arrows);
        QFETCH(int, tabEnd);
        QFETCH(int, startColumn);
        QFETCH(int, key);
        QFETCH(bool, shift);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(int, lines);
        QFETCH(bool, editing);
        Preferences::arrowKeyMode = arrows;
        Preferences::splitTabStaysOnRow = tabEnd;
        auto w = shownWindow(checking, {{office, QStringLiteral("1")}, {travel, QStringLiteral("2")}});
        QVERIFY(w);
        SplitLineList* list = w->lineList;
        // the last line when the move starts from the end of a line
        const int startRow = (startColumn == 5 && tabEnd == 0) ? 1 : 0;
        list->editCell(startRow, startColumn, false);
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor == w->lineTextEditor || editor == w->lineComboEditor || w->lineComboEditor->isAncestorOf(editor));
        QTest::keyClick(editor, Qt::Key(key), shift ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(list->listCount(), lines);
        QCOMPARE(list->isEditing, editing);
        QVERIFY(w->isVisible());
        if (editing) {
            QCOMPARE(list->currentEditRow, qint64(row));
            QCOMPARE(list->currentEditColumn, qint64(column));
            // the keys typed next go into that cell
            QWidget* now = QApplication::focusWidget();
            QVERIFY(now == w->lineTextEditor || now == w->lineComboEditor || w->lineComboEditor->isAncestorOf(now));
            QCOMPARE(now == w->lineTextEditor, column == SplitLineList::ColAmount || column == SplitLineList::ColNum
                                                   || column == SplitLineList::ColMemo);
        } else if (key == Qt::Key_Tab) {
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->dateField));
            QCOMPARE(w->dateField->selectedText(), w->dateField->text());
        }
        if (lines == 3)
            QVERIFY(list->isUntouchedBlank(2));
    }

    void typingWritesIntoTheCell()
    {
        auto w = shownWindow(checking);
        QVERIFY(w);
        // Tab from the date field into the lines edits the first line's payee
        w->dateField->setFocus();
        QTest::keyClick(w->dateField, Qt::Key_Tab);
        QVERIFY(w->lineList->isEditing);
        QCOMPARE(w->lineList->currentEditColumn, qint64(SplitLineList::ColPayee));
        QVERIFY(w->lineComboEditor->isVisible());
        QVERIFY(w->lineComboEditor->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == w->lineComboEditor);
        w->lineList->editCell(0, SplitLineList::ColAmount, false);
        QVERIFY(!w->lineComboEditor->isVisible());
        QTest::keyClicks(w->lineTextEditor, QStringLiteral("12.5"));
        QCOMPARE(w->lineTextEditor->text(), QStringLiteral("12.5"));
        QCOMPARE(w->lineList->cellText(0, SplitLineList::ColAmount), QStringLiteral("12.50"));
        QCOMPARE(w->lineList->cellText(0, SplitLineList::ColState), QStringLiteral("change"));
        QVERIFY(w->summaryLabel->text().startsWith(QStringLiteral("A total of 12.50 USD will be paid to \"Checking\"")));
        // payment methods complete to the first that begins so
        w->lineList->editCell(0, SplitLineList::ColPmtMeth, false);
        QCOMPARE(w->lineComboEditor->count(), 10);
        QTest::keyClicks(w->lineComboEditor->lineEdit(), QStringLiteral("ca"));
        QCOMPARE(w->lineList->cellText(0, SplitLineList::ColPmtMeth), QStringLiteral("Cash"));
        // the From Account combo never offers the To account
        w->lineList->editCell(0, SplitLineList::ColAccount, false);
        QCOMPARE(w->lineComboEditor->findText(QStringLiteral("Checking")), -1);
        QVERIFY(w->lineComboEditor->findText(QStringLiteral("Office Supplies")) >= 0);
        QVERIFY(w->lineComboEditor->findText(QStringLiteral("Accounts Receivable")) < 0);
        // resizing keeps the editor over its cell
        w->lineList->editCell(0, SplitLineList::ColAmount, false);
        const int before = w->lineTextEditor->x();
        const int cellBefore = w->lineList->header()->sectionPosition(SplitLineList::ColAmount);
        w->resize(w->width() + 90, w->height());
        QTest::qWait(20);
        QVERIFY(w->lineTextEditor->isVisible());
        const int moved = w->lineList->header()->sectionPosition(SplitLineList::ColAmount) - cellBefore;
        QVERIFY(moved > 0);
        QCOMPARE(w->lineTextEditor->x(), before + moved);
        // switching to the Notes page puts the editor away and keeps the cell
        w->pages->setCurrentIndex(1);
        QVERIFY(!w->lineTextEditor->isVisible());
        QVERIFY(!w->lineList->isEditing);
        QCOMPARE(w->lineList->cellText(0, SplitLineList::ColAmount), QStringLiteral("12.50"));
    }

    void typeAheadPrefersExactName()
    {
        auto w = shownWindow(checking);
        QVERIFY(w);
        w->lineList->editCell(0, SplitLineList::ColPayee, false);
        SplitComboEditor* combo = w->lineComboEditor;
        combo->isLoading = true;
        combo->clear();
        combo->addItem(QStringLiteral("Ann Lee"), qint64(7));
        combo->addItem(QStringLiteral("Ann"), qint64(8));
        combo->setEditText(QString());
        combo->isLoading = false;
        QTest::keyClicks(combo->lineEdit(), QStringLiteral("An"));
        QCOMPARE(w->lineList->cellText(0, SplitLineList::ColPayee), QStringLiteral("Ann Lee"));
        QCOMPARE(w->lineList->cellTag(0, SplitLineList::ColPayee).toLongLong(), 7);
        QTest::keyClick(combo->lineEdit(), Qt::Key_N);
        QCOMPARE(w->lineList->cellText(0, SplitLineList::ColPayee), QStringLiteral("Ann"));
        QCOMPARE(w->lineList->cellTag(0, SplitLineList::ColPayee).toLongLong(), 8);
        QCOMPARE(TypeAhead::findRow({QStringLiteral("Ann Lee"), QStringLiteral("ANN")}, QStringLiteral("ann")), 1);
        QCOMPARE(TypeAhead::findRow({QStringLiteral("Ann Lee"), QStringLiteral("Bo")}, QStringLiteral("Zed")), -1);
        // a typed name that matches nothing stays as typed with the tag -1
        combo->setEditText(QString());
        QTest::keyClicks(combo->lineEdit(), QStringLiteral("Zed"));
        QCOMPARE(w->lineList->cellText(0, SplitLineList::ColPayee), QStringLiteral("Zed"));
        QCOMPARE(w->lineList->cellTag(0, SplitLineList::ColPayee).toLongLong(), -1);

        // the To field completes inline by the same rule, the added part selected
        QComboBox* to = w->toAccountCombo;
        to->clear();
        to->addItem(QStringLiteral("Ann Lee"), qint64(7));
        to->addItem(QStringLiteral("Ann"), qint64(8));
        to->setEditText(QString());
        to->setFocus();
        QTest::keyClicks(to->lineEdit(), QStringLiteral("an"));
        QCOMPARE(to->lineEdit()->text(), QStringLiteral("ann Lee"));
        QCOMPARE(to->lineEdit()->selectedText(), QStringLiteral("n Lee"));
        QTest::keyClick(to->lineEdit(), Qt::Key_N);
        QCOMPARE(to->lineEdit()->text(), QStringLiteral("ann"));
        QCOMPARE(w->lineList->findToAccount(), 8);
    }

    void summarySentences_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("no To account") << QString() << QStringList{"50"}
                                       << "Please select the Account this transaction belongs to.";
        QTest::newRow("paid to") << "Office Supplies" << QStringList{"50"}
                                 << "A total of 50.00 USD will be paid to \"Office Supplies\" from \"Checking\".";
        QTest::newRow("paid from, several accounts") << "Checking" << QStringList{"-20", "-30"}
                                                     << "A total of 50.00 USD will be paid from \"Checking\" to multiple accounts.";
        // Before any amount no way is named: the first line's amount may go either way.
        QTest::newRow("zero total") << "Checking" << QStringList{"0"} << "A total of .00 USD will be paid between \"Checking\" and \"Savings\".";
        QTest::newRow("lines that cancel out") << "Checking" << QStringList{"12", "-12"}
                                               << "A total of .00 USD will be paid between \"Checking\" and multiple accounts.";
        QTest::newRow("paid to, first line") << "Checking" << QStringList{"12"}
                                             << "A total of 12.00 USD will be paid to \"Checking\" from \"Savings\".";
        QTest::newRow("prefix completes") << "off" << QStringList{"5"}
                                          << "A total of 5.00 USD will be paid to \"Office Supplies\" from \"Checking\".";
        QTest::newRow("not on file") << "Nowh" << QStringList{"5"}
                                     << "A total of 5.00 USD will be paid to new account named \"Nowh\" from \"Checking\".";
    }
    void summarySentences()
    {
        QFETCH(QString, to);
        QFETCH(QStringList, amounts);
        QFETCH(QString, sentence);
        auto w = blankWindow(-1);
        const qint64 accounts[] = {to == QLatin1String("Checking") ? savings : checking, travel};
        for (int i = 0; i < amounts.size(); ++i)
            line(*w, i, accounts[i], amounts.at(i));
        w->toAccountCombo->setEditText(to);
        w->lineList->updateSummary();
        QCOMPARE(w->summaryLabel->text(), sentence);
    }

    void deleteMarksAndBlankLines()
    {
        auto w = shownWindow(checking, {{office, QStringLiteral("1")}, {travel, QStringLiteral("2")}});
        QVERIFY(w);
        SplitLineList* list = w->lineList;
        auto markOf = [&](int row) {
            const QRect r = list->visualItemRect(list->Row(row));
            return QPoint(list->header()->sectionViewportPosition(SplitLineList::ColState) + 8, r.center().y());
        };
        // the first line has no delete mark: a press there edits the cell
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, markOf(0));
        QCOMPARE(list->listCount(), 2);
        QVERIFY(list->isEditing);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, markOf(1));
        QCOMPARE(list->listCount(), 1);
        QCOMPARE(w->deletedLines, QVector<qint64>{-1});
        // below the last line: the first press ends an edit, the next adds a blank line
        list->editCell(0, 1, false);
        const QPoint below(40, list->visualItemRect(list->Row(0)).bottom() + 30);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
        QCOMPARE(list->listCount(), 1);
        QVERIFY(!list->isEditing);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
        QCOMPARE(list->listCount(), 2);
        QVERIFY(list->isUntouchedBlank(1));
        // untouched blank lines are dropped by the save
        QVERIFY(w->saveTransaction(false));
        QCOMPARE(rowCount(), 1);
        QCOMPARE(list->listCount(), 1);
    }

    void errorLinesStayRedAndPrintNeedsASavedLine()
    {
        auto w = shownWindow(receivable, {{savings, QStringLiteral("3")}, {office, QStringLiteral("4")}});
        QVERIFY(w);
        QVERIFY(!w->saveTransaction(false)); // savings cannot pay into accounts receivable
        QCOMPARE(w->lineList->cellText(0, SplitLineList::ColState), QStringLiteral("error"));
        QCOMPARE(w->lineList->cellText(1, SplitLineList::ColState), QStringLiteral("change"));
        w->lineList->setListIndex(0);
        const QImage shown = w->lineList->viewport()->grab().toImage();
        auto colourAt = [&](int row) {
            const QRect r = w->lineList->visualItemRect(w->lineList->Row(row));
            return shown.pixelColor(w->lineList->header()->sectionViewportPosition(SplitLineList::ColNum) + 5, r.center().y());
        };
        QCOMPARE(colourAt(0), QColor(255, 200, 200)); // selected, still red
        QVERIFY(colourAt(1) != QColor(255, 200, 200));

        QAction* print = MenuCommands::action(QStringLiteral("FilePrintSelectedTransactionasCheck"));
        QVERIFY(print);
        w->enableMenuItems();
        QVERIFY(!print->isEnabled()); // a line not stored yet
        const qint64 id = addTx(office, checking, 5);
        auto stored = storedWindow(id, checking);
        qint64 printed = 0;
        const auto original = TransactionWindow::printCheck;
        TransactionWindow::printCheck = nullptr; // no check printing: the command stays off
        stored->lineList->setListIndex(0);
        stored->enableMenuItems();
        QVERIFY(!print->isEnabled());
        TransactionWindow::printCheck = [&](qint64 transaction) { printed = transaction; };
        stored->lineList->setListIndex(-1);
        stored->enableMenuItems();
        QVERIFY(!print->isEnabled());
        stored->lineList->setListIndex(0);
        stored->enableMenuItems();
        QVERIFY(print->isEnabled());
        QVERIFY(stored->handleMenuCommand(QStringLiteral("FilePrintSelectedTransactionasCheck")));
        TransactionWindow::printCheck = original;
        QCOMPARE(printed, id);
    }

    // ---- pictures and position ----------------------------------------------------------------

    void thumbnailSizes_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("thumbnail");
        QTest::newRow("wide") << QSize(1200, 800) << QSize(578, 385);
        QTest::newRow("tall") << QSize(800, 1200) << QSize(166, 249);
        QTest::newRow("square") << QSize(1000, 1000) << QSize(249, 249);
        QTest::newRow("enlarged") << QSize(640, 480) << QSize(578, 433);
        QTest::newRow("strip") << QSize(3000, 100) << QSize(578, 19);
    }
    void thumbnailSizes()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, thumbnail);
        QCOMPARE(TransactionWindow::thumbnailSize(source, QSize(608, 279)), thumbnail);
    }

    void pictureIsChosenViewedAndRefused()
    {
        const QString png = TestEnv::newPath(QStringLiteral(".png"));
        QVERIFY(picture(1200, 800).save(png));
        auto w = blankWindow(checking);
        TestEnv::prompter().files = {png};
        w->viewPictureButton->click(); // View with no picture: nothing
        QVERIFY(TestEnv::prompter().fileCaptions.isEmpty());
        w->onPictureWellPressed(0, 0); // empty well: the file dialog
        QCOMPARE(TestEnv::prompter().fileCaptions.size(), 1);
        QCOMPARE(w->receiptPicture.image().size(), QSize(1200, 800));
        w->onPictureWellPressed(0, 0); // with a picture: a viewer at the picture's size
        PictureWindow* viewer = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<PictureWindow*>(top))
                viewer = v;
        QVERIFY(viewer);
        QCOMPARE(viewer->size(), QSize(1200, 800));
        QCOMPARE(TestEnv::prompter().fileCaptions.size(), 1);
        // a dropped text file is refused; a picture is taken
        QMimeData text;
        text.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/notes.txt"))});
        QVERIFY(!PictureWell::acceptsDrop(&text));
        QMimeData image;
        image.setImageData(picture(30, 20));
        QVERIFY(PictureWell::acceptsDrop(&image));
        w->onPictureDropped(&image);
        QCOMPARE(w->receiptPicture.image().size(), QSize(30, 20));

        PictureWindow small;
        small.showPicture(picture(40, 30));
        QCOMPARE(small.size(), QSize(64, 64));
        PictureWindow none;
        none.showPicture(QImage());
        QCOMPARE(none.size(), QSize(600, 400));
    }

    void positionIsStoredAndRestored()
    {
        auto w = blankWindow(checking);
        const QRect screen = QGuiApplication::screens().first()->availableGeometry();
        // A place partly or wholly off the screen comes back wholly on it, its size kept.
        w->restorePosition(QStringLiteral("%1,100,700,500").arg(screen.width() + 100));
        QCOMPARE(w->geometry(), QRect(screen.right() + 1 - 700, 100, 700, 500));
        w->restorePosition(QStringLiteral("100,-50,600,410"));
        QCOMPARE(w->geometry(), QRect(100, 0, 600, 410));
        w->restorePosition(QStringLiteral("-300,-400,500,400"));
        QCOMPARE(w->geometry(), QRect(0, 0, 500, 400));
        // Escape in the date field closes the window and stores its position
        auto dated = blankWindow(checking);
        dated->show();
        QVERIFY(QTest::qWaitForWindowActive(dated.get()));
        dated->dateField->setFocus();
        QTest::keyClick(dated->dateField, Qt::Key_Escape);
        QVERIFY(!dated->isVisible());
        const QRect datedPlace = dated->geometry(); // the client area, as restored
        QCOMPARE(Preferences::transactionWindowGeometry, QStringLiteral("%1,%2,%3,%4").arg(datedPlace.x()).arg(datedPlace.y()).arg(datedPlace.width()).arg(datedPlace.height()));
        Preferences::transactionWindowGeometry = QStringLiteral("unchanged");
        w->show();
        // Escape in the To-account field closes without storing the position
        w->toAccountCombo->setFocus();
        QTest::keyClick(w->toAccountCombo, Qt::Key_Escape);
        QVERIFY(!w->isVisible());
        QCOMPARE(Preferences::transactionWindowGeometry, QStringLiteral("unchanged"));
        // Cancel stores it
        auto other = blankWindow(checking);
        other->show();
        other->cancelButton->click();
        QVERIFY(!other->isVisible());
        const QRect otherPlace = other->geometry();
        QCOMPARE(Preferences::transactionWindowGeometry, QStringLiteral("%1,%2,%3,%4")
                                                    .arg(otherPlace.x()).arg(otherPlace.y())
                                                    .arg(otherPlace.width()).arg(otherPlace.height()));
        // Opened and closed ten times, the window stays where it was (wide enough for its
        // lines: a narrower one opens wider).
        Preferences::transactionWindowGeometry = QStringLiteral("120,90,700,460");
        for (int i = 0; i < 10; ++i) {
            auto again = blankWindow(checking);
            again->show();
            QVERIFY(QTest::qWaitForWindowExposed(again.get()));
            again->cancelButton->click();
        }
        QCOMPARE(Preferences::transactionWindowGeometry, QStringLiteral("120,90,700,460"));
    }

    // ---- from the register's "+" to the register's new balances --------------------------------

    // Types into whichever editor has the focus now.
    static void typeKeys(const QString& text)
    {
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        QTest::keyClicks(focused, text);
    }
    static void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        QTest::keyClick(focused, key, modifiers);
    }
    // With QM_SCREENSHOT_DIR set (a run on a real X display), the screen is saved there.
    static void screenshot(const QString& name)
    {
        const QString dir = qEnvironmentVariable("QM_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QTest::qWait(300);
        QProcess::execute(QStringLiteral("import"),
                          {QStringLiteral("-window"), QStringLiteral("root"), dir + QLatin1Char('/') + name});
    }

    // An account typed on a line that is not on file is made, from the keyboard alone, as the
    // type the line needs: money paid out of the To account goes to an expense account, money
    // coming in comes from an income account. Neither has an opening date, so a back-dated
    // line is stored by Return alone. A type the To account cannot take is refused in the
    // window's words before anything is stored.
    void accountMadeFromLineFitsTheLine_data()
    {
        using Keys = QList<QKeyCombination>;
        const Keys payable = accountWindowPayableKeys;
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QList<Keys>>("keys"); // for the windows after the question
        QTest::addColumn<QStringList>("seen");  // after the question
        QTest::addColumn<int>("type");          // -1: no account made, nothing stored
        QTest::newRow("paid out") << "-40.00" << QList<Keys>{} << QStringList{"AccountWindow"} << 4;
        QTest::newRow("coming in") << "40.00" << QList<Keys>{} << QStringList{"AccountWindow"} << 3;
        QTest::newRow("payable refused, then left")
            << "-40.00" << QList<Keys>{payable, {Qt::Key_Return}, {Qt::Key_Escape}, unsavedQuestionDontSaveKeys}
            << QStringList{"AccountWindow", "This transaction cannot be saved!", "AccountWindow",
                           "Would you like to save the changes to this Account?"} << -1;
    }
    void accountMadeFromLineFitsTheLine()
    {
        using Keys = QList<QKeyCombination>;
        QFETCH(QString, amount);
        QFETCH(QList<Keys>, keys);
        QFETCH(QStringList, seen);
        QFETCH(int, type);
        Fixture::exec("UPDATE Accounts SET StartDate = ? WHERE ID = ?", {QStringLiteral("2020-01-01 00:00:00"), checking});
        auto w = shownWindow(checking);
        QVERIFY(w);
        Prompter::install(nullptr); // the message boxes a user sees
        const auto restore = qScopeGuard([] { Prompter::install(&TestEnv::prompter()); });
        const qint64 accountsBefore = Fixture::count("SELECT COUNT(*) FROM Accounts");
        w->dateField->setFocus(Qt::TabFocusReason);
        w->dateField->selectAll();
        typeKeys(ValueText::formatDate(TestEnv::clock().now().addDays(-12)));
        pressKey(Qt::Key_Tab); // the line's Payee cell
        pressKey(Qt::Key_Tab);
        typeKeys(amount);
        pressKey(Qt::Key_Tab);
        typeKeys(QStringLiteral("Tea Inventory"));
        pressKey(Qt::Key_Return); // the cell
        keys.prepend(Keys{Qt::Key_Return}); // the question: Yes
        ModalAnswerer answerer(keys);
        pressKey(Qt::Key_Return); // OK
        seen.prepend(QStringLiteral("There is no Account named \"Tea Inventory\"."));
        QCOMPARE(answerer.seen, seen);
        if (type == -1) {
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts"), accountsBefore);
            QCOMPARE(rowCount(), 0);
            QVERIFY(w->isVisible());
            return;
        }
        const qint64 made = Fixture::count("SELECT ID FROM Accounts WHERE Name = 'Tea Inventory'");
        QCOMPARE(Fixture::accountColumn(made, "Type").toInt(), type);
        QVERIFY(Fixture::accountColumn(made, "StartDate").isNull());
        QCOMPARE(rowCount(), 1);
        QCOMPARE(Fixture::value("SELECT AccountTo FROM Transactions").toLongLong(), checking);
        QCOMPARE(Fixture::value("SELECT AccountFrom FROM Transactions").toLongLong(), made);
        QCOMPARE(Fixture::value("SELECT Amount FROM Transactions").toDouble(), ValueText::readNumber(amount));
        QTRY_VERIFY(!w->isVisible());
    }

    // A new To account starts as a bank account; a type its lines' accounts cannot exchange
    // money with (a bank beside a receivable) is refused before anything is stored.
    void newToAccountIsCheckedAgainstTheLines()
    {
        auto w = shownWindow(-1, {{receivable, QStringLiteral("5")}});
        QVERIFY(w);
        w->toAccountCombo->setEditText(QStringLiteral("Brand New"));
        const qint64 accountsBefore = Fixture::count("SELECT COUNT(*) FROM Accounts");
        TestEnv::prompter().answers = {QStringLiteral("Yes")};
        ModalAnswerer answerer({{Qt::Key_Return, Qt::Key_Escape}}); // OK as it opened, then leave
        QVERIFY(!w->saveTransaction(false));
        QCOMPARE(answerer.seen, QStringList{QStringLiteral("AccountWindow")});
        QCOMPARE(TestEnv::prompter().messages(),
                 (QStringList{QStringLiteral("There is no Account named \"Brand New\"."),
                              QStringLiteral("This transaction cannot be saved!")}));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts"), accountsBefore);
        QCOMPARE(rowCount(), 0);
    }

    // "Move Start Date" is stored in the same write as the lines: a write that fails moves no
    // start date either, and one that is stored moves it.
    void movedStartDateGoesWithTheWrite()
    {
        Fixture::exec("UPDATE Accounts SET StartDate = ? WHERE ID = ?", {QStringLiteral("2026-03-01 00:00:00"), checking});
        auto w = blankWindow(checking);
        w->dateField->setText(QStringLiteral("2/1/2026"));
        line(*w, 0, office, QStringLiteral("-5"));
        Fixture::exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON Transactions BEGIN SELECT RAISE(ABORT, 'refused'); END");
        auto& p = TestEnv::prompter();
        p.answers = {QStringLiteral("Move Start Date")};
        QVERIFY(!w->saveTransaction(false));
        QVERIFY(p.lastMessage().startsWith(QStringLiteral("Database Error: ")));
        QCOMPARE(Fixture::accountColumn(checking, "StartDate").toString(), QStringLiteral("2026-03-01 00:00:00"));
        QCOMPARE(rowCount(), 0);
        Fixture::exec("DROP TRIGGER refuse");
        p.answers = {QStringLiteral("Move Start Date")};
        QVERIFY(w->saveTransaction(false));
        QCOMPARE(Fixture::accountColumn(checking, "StartDate").toString(), QStringLiteral("2026-02-01 00:00:00"));
        QCOMPARE(rowCount(), 1);
    }

    // ---- stored entries written by other programs ------------------------------------------

    // ---- stored entries written by other programs ------------------------------------------

    // The stored charge opened from the fees register as a user opens it (Ctrl+Return) shows
    // from the account its lines share, with the total and the way it goes; the fee corrected
    // by keys is stored, each row in the form it had, the other line as it was; OK with nothing
    // changed leaves every row byte for byte.
    void storedEntryIsCorrectedInTheWindow_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed"); // the fee's line amount; empty: OK with no change
        QTest::newRow("split, shared account on the To side: fee corrected") << "split, shared on the To side" << "-1.50";
        QTest::newRow("split, shared account on the From side: fee corrected") << "split, shared on the From side" << "-1.50";
        QTest::newRow("split, shared account on the To side: OK unchanged") << "split, shared on the To side" << "";
        QTest::newRow("split, shared account on the From side: OK unchanged") << "split, shared on the From side" << "";
        QTest::newRow("one line from Income to Expense: corrected") << "one line" << "1.50";
    }
    void storedEntryIsCorrectedInTheWindow()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        const bool split = stored != QLatin1String("one line");
        const ProcessorCharge c = storeProcessorCharge(stored);
        const auto sides = [](qint64 id) {
            return QVariantList{Fixture::transactionColumn(id, "AccountTo"), Fixture::transactionColumn(id, "AccountFrom")};
        };
        const QVariantList feeSides = sides(c.fee);
        const QVariantList processorRow =
            split ? sides(c.first) << Fixture::transactionColumn(c.first, "Amount") : QVariantList();
        const QString before = Fixture::snapshot({"Transactions"});

        QPointer<RegisterView> reg = feesRegisterOn(c);
        QVERIFY(reg);
        const auto closeRegister = qScopeGuard([&reg] { delete (reg ? reg->window() : nullptr); });
        pressKey(Qt::Key_Return, Qt::ControlModifier); // Edit Transaction
        QPointer<TransactionWindow> w;
        QTRY_VERIFY((w = qobject_cast<TransactionWindow*>(QApplication::activeWindow())) != nullptr);
        const auto closeWindow = qScopeGuard([&w] { delete w.data(); });
        QCOMPARE(w->toAccountCombo->currentText(), split ? QStringLiteral("Processor Sales") : QStringLiteral("Processor Fees"));
        if (split)
            QCOMPARE(w->summaryLabel->text(),
                     QStringLiteral("A total of 10.00 USD will be paid from \"Processor Sales\" to multiple accounts."));
        const int feeLine = split ? 1 : 0;
        QCOMPARE(w->lineList->cellText(feeLine, SplitLineList::ColAccount),
                 split ? QStringLiteral("Processor Fees") : QStringLiteral("Processor Sales"));
        QCOMPARE(w->lineList->cellText(feeLine, SplitLineList::ColAmount), split ? QStringLiteral("-1.32") : QStringLiteral("1.32"));

        if (!typed.isEmpty()) {
            QTest::mouseClick(w->dateField, Qt::LeftButton);
            pressKey(Qt::Key_Tab); // the first line's Payee cell
            for (int i = 0; i < 20 && !(w->lineList->currentEditRow == feeLine
                                        && w->lineList->currentEditColumn == SplitLineList::ColAmount); ++i)
                pressKey(Qt::Key_Tab);
            QCOMPARE(w->lineList->currentEditColumn, qint64(SplitLineList::ColAmount));
            QCOMPARE(w->lineList->currentEditRow, qint64(feeLine));
            typeKeys(typed);
            pressKey(Qt::Key_Return); // the cell
        }
        QTest::mouseClick(w->okButton, Qt::LeftButton);
        QTRY_VERIFY2(!w, qPrintable(TestEnv::prompter().messages().join(QStringLiteral(" / "))));
        QCOMPARE(TestEnv::prompter().messages(), QStringList());
        if (typed.isEmpty()) {
            QCOMPARE(Fixture::snapshot({"Transactions"}), before);
            return;
        }
        QCOMPARE(rowCount(), split ? 2 : 1);
        // each row between the accounts it had, on the sides it had them: 1.50 from sales to fees,
        // on the day and at the time it had
        QCOMPARE(sides(c.fee), feeSides);
        QCOMPARE(Fixture::transactionColumn(c.fee, "DateCreated").toString(), QStringLiteral("2026-03-01 16:57:00"));
        const double amount = Fixture::transactionColumn(c.fee, "Amount").toDouble();
        QCOMPARE(feeSides.at(1).toLongLong() == c.sales ? amount : -amount, 1.50);
        if (split) {
            QCOMPARE(sides(c.first) << Fixture::transactionColumn(c.first, "Amount"), processorRow);
            QCOMPARE(Fixture::transactionColumn(c.fee, "TransactionAttachedTo").toLongLong(), c.first);
        }
    }

    // The fee's row of the stored charge in the fees register ("Processor Sales [split]"): 1.50
    // typed into its amount cell is not kept silently as the old amount: the register says where
    // the split is corrected, and stores nothing.
    void splitRowAmountCellSaysWhereToCorrectIt_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("inputMethod"); // the text comes from an input method, not as keys
        QTest::newRow("shared account on the To side") << "split, shared on the To side" << false;
        QTest::newRow("shared account on the From side") << "split, shared on the From side" << false;
        QTest::newRow("shared account on the From side, input method") << "split, shared on the From side" << true;
    }
    void splitRowAmountCellSaysWhereToCorrectIt()
    {
        QFETCH(QString, stored);
        QFETCH(bool, inputMethod);
        const ProcessorCharge c = storeProcessorCharge(stored);
        const QString before = Fixture::snapshot({"Transactions"});
        QPointer<RegisterView> reg = feesRegisterOn(c);
        QVERIFY(reg);
        const auto closeRegister = qScopeGuard([&reg] { delete (reg ? reg->window() : nullptr); });
        const int row = reg->model()->rowOfTransaction(c.fee);
        QCOMPARE(reg->cellText(row, RegisterColumns::Account), QStringLiteral("Processor Sales [split]"));
        const int amountColumn = reg->cellText(row, RegisterColumns::Amount5).isEmpty() ? RegisterColumns::Amount7
                                                                                        : RegisterColumns::Amount5;
        QCOMPARE(reg->cellText(row, amountColumn), QStringLiteral("1.32"));
        const QRect cell = reg->visualRect(reg->model()->index(row, amountColumn));
        QTest::mouseClick(reg->viewport(), Qt::LeftButton, {}, cell.center());
        if (inputMethod) {
            QInputMethodEvent typed;
            typed.setCommitString(QStringLiteral("1.50"));
            QApplication::sendEvent(TestEnv::focused(), &typed);
        } else {
            typeKeys(QStringLiteral("1.50"));
        }
        pressKey(Qt::Key_Return);
        const QStringList said = TestEnv::prompter().messages();
        QVERIFY2(!said.isEmpty(), "the typed amount was dropped without a word");
        QCOMPARE(said.first(), QStringLiteral("You cannot edit split transactions here!"));
        QCOMPARE(TestEnv::prompter().asked.first().explanation,
                 QStringLiteral("Double click the transaction to edit it in a separate window."));
        QCOMPARE(Fixture::snapshot({"Transactions"}), before);
        QCOMPARE(reg->cellText(row, amountColumn), QStringLiteral("1.32"));
    }

    void twoLineTransactionFromTheRegister()
    {
        Fixture::exec("UPDATE Accounts SET StartDate = ?, StartingBalance = 100 WHERE ID = ?",
             {QStringLiteral("2026-01-01 00:00:00"), checking});
        QVERIFY(FiscalYearSplit::splitFiscalYears(false)); // the year's opening balances
        Preferences::mainWindowGeometry.clear();
        Preferences::transactionWindowGeometry.clear();
        MainWindow* main = MainWindow::instance();
        main->reloadAccountList();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        main->selectAccountRow(checking);
        RegisterView* reg = main->registerView;
        QTRY_VERIFY(!reg->IsLoading());

        // "+" under the register, "New Transaction"
        TestEnv::prompter().menuChoices = {QStringLiteral("New Transaction")};
        QTest::mouseClick(main->transactionNewButton, Qt::LeftButton);
        TransactionWindow* w = nullptr;
        QTRY_VERIFY((w = qobject_cast<TransactionWindow*>(QApplication::activeWindow())) != nullptr);
        QCOMPARE(w->toAccountCombo->currentText(), QStringLiteral("Checking"));
        QVERIFY(w->toAccountCombo->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == w->toAccountCombo);

        pressKey(Qt::Key_Tab); // to the date
        QCOMPARE(QApplication::focusWidget(), w->dateField);
        pressKey(Qt::Key_Tab); // into the first line's Payee cell
        QVERIFY(w->lineComboEditor->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == w->lineComboEditor);
        QCOMPARE(w->lineList->currentEditColumn, qint64(SplitLineList::ColPayee));
        pressKey(Qt::Key_Tab);
        typeKeys(QStringLiteral("-40"));
        pressKey(Qt::Key_Tab);
        typeKeys(QStringLiteral("Off")); // completed to "Office Supplies"
        pressKey(Qt::Key_Tab);
        pressKey(Qt::Key_Tab);
        typeKeys(QStringLiteral("paper"));
        pressKey(Qt::Key_Tab);
        pressKey(Qt::Key_Tab); // appends the second line and goes to its Payee cell
        pressKey(Qt::Key_Tab);
        typeKeys(QStringLiteral("-15.50"));
        pressKey(Qt::Key_Tab);
        typeKeys(QStringLiteral("tra"));
        pressKey(Qt::Key_Return);
        QCOMPARE(w->lineList->listCount(), 2);
        QCOMPARE(w->lineList->cellText(0, SplitLineList::ColAccount), QStringLiteral("Office Supplies"));
        QCOMPARE(w->lineList->cellTag(0, SplitLineList::ColAccount).toLongLong(), office);
        QCOMPARE(w->lineList->cellText(0, SplitLineList::ColMemo), QStringLiteral("paper"));
        QCOMPARE(w->lineList->cellText(0, SplitLineList::ColNum), QString());
        QCOMPARE(w->lineList->cellText(1, SplitLineList::ColAccount), QStringLiteral("Travel"));
        QCOMPARE(w->lineList->cellText(1, SplitLineList::ColAmount), QStringLiteral("-15.50"));
        QCOMPARE(w->summaryLabel->text(),
                 QStringLiteral("A total of 55.50 USD will be paid from \"Checking\" to multiple accounts."));
        screenshot(QStringLiteral("transaction-window.png"));

        QTest::mouseClick(w->okButton, Qt::LeftButton);
        QTRY_VERIFY(!QApplication::topLevelWidgets().contains(w) || !w->isVisible());
        QVERIFY(TestEnv::prompter().asked.isEmpty());
        QCOMPARE(rowCount(), 2);
        Globals::waitForBalanceWorkers(5000);
        QTRY_VERIFY(!reg->IsLoading());
        // the register shows both lines, and the balance after them
        SQLite::Statement q(Db::conn(), "SELECT ID FROM Transactions ORDER BY ID");
        QList<qint64> ids;
        while (q.executeStep())
            ids << q.getColumn(0).getInt64();
        QTRY_VERIFY(reg->model()->rowOfTransaction(ids.at(0)) >= 0);
        QStringList shown;
        for (int r = 0; r < reg->listCount(); ++r)
            for (int c = 0; c < reg->model()->columnCount(); ++c)
                shown << reg->cellText(r, c);
        QTRY_VERIFY2([&] {
            QStringList texts;
            for (int r = 0; r < reg->listCount(); ++r)
                for (int c = 0; c < reg->model()->columnCount(); ++c)
                    texts << reg->cellText(r, c);
            return texts.contains(QStringLiteral("44.50"));
        }(), qPrintable(shown.join(QLatin1Char('|'))));
        // and the account's balance follows
        QTRY_COMPARE(double(Fixture::count("SELECT CAST(CurrentBalance * 100 AS INTEGER) FROM Accounts WHERE ID = ?", {checking})),
                     4450.0);
        screenshot(QStringLiteral("register-after-save.png"));
        main->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QM_TEST_MAIN(TestEntry)
#include "tst_entry.moc"
