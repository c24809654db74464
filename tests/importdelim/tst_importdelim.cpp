#include "CurrencyChanges.h"
#include "Fixtures.h"
#include "accounts/SelectAccountDialog.h"
#include "ImportHold.h"
#include "ImportWizards.h"
#include "TestCompany.h"
#include "TestSupport.h"

#include "app/AppCommands.h"
#include "company/CompanySettingsWindow.h"
#include "controls/LocalizedCheckBox.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/LocalizedPushButton.h"
#include "controls/LocalizedStaticText.h"
#include "controls/SelectAllEditField.h"
#include "import/DelimitedImport.h"
#include "import/DelimitedPreview.h"
#include "import/DelimitedText.h"
#include "import/DelimitedImportWindow.h"
#include "model/Globals.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "platform/Db.h"
#include "import/ImportFileWindows.h"
#include "mainwindow/AccountTreeList.h"
#include "platform/KeyRouter.h"

#include <QBrush>
#include <QComboBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <thread>
#include <QPointer>
#include <QStackedWidget>

using namespace DelimitedImport;

namespace {

// Rows joined by ";", cells by "|" (a cell is never shown trimmed).
QString shape(const DelimitedTable& t)
{
    QStringList rows;
    for (int r = 0; r < t.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < t.columns; ++c)
            cells << t.cell(r, c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char(';'));
}

QString writeFile(const QByteArray& bytes, const QString& suffix = QStringLiteral(".csv"))
{
    const QString path = TestEnv::newPath(suffix);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

Labelled labelledOf(const QString& csv, const QStringList& headings, int qualifierMode = 0)
{
    Labelled l;
    l.table = std::make_shared<DelimitedTable>(ValueText::splitDelimited(
        csv.toUtf8(), {false, false, true, false, false}, QString(), false, QStringLiteral("\""), 0));
    l.qualifierMode = qualifierMode;
    l.headings = headings;
    while (l.headings.size() < l.columnCount())
        l.headings << QStringLiteral(" ");
    return l;
}

// The transactions stored, in the order written: "From>To amount|payee|memo #number".
QString storedTransactions()
{
    return Fixture::value("SELECT GROUP_CONCAT(r, ';') FROM (SELECT COALESCE(f.Name, '?') || '>' || "
                          "COALESCE(t.Name, '?') || ' ' || printf('%.2f', x.Amount) || '|' || "
                          "TRIM(COALESCE(p.FirstName, '') || ' ' || COALESCE(p.LastName, '')) || '|' || "
                          "COALESCE(x.Memo, '') || COALESCE(' #' || x.CheckNumber, '') AS r "
                          "FROM Transactions x LEFT JOIN Accounts f ON f.ID = x.AccountFrom "
                          "LEFT JOIN Accounts t ON t.ID = x.AccountTo LEFT JOIN People p ON p.ID = x.Payee "
                          "ORDER BY x.ID)")
        .toString();
}

// A key that reaches `widget` past the modal window in front, as a key the window system or a
// router hands to a window behind a modal one would: delivered to the widget itself and, when
// it leaves the key, to its parents up to its window, as Qt hands a key on.
void keyBehindTheModal(QWidget* widget, Qt::Key key)
{
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : key == Qt::Key_Escape ? QStringLiteral("\x1b")
                         : key == Qt::Key_Return ? QStringLiteral("\r") : QString();
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, Qt::NoModifier, text);
        for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
            event.accept();
            if (static_cast<QObject*>(w)->event(&event) && event.isAccepted())
                break;
        }
    }
}

// What a user sees of the wizard's labelling page (its labels, the chosen column and its
// type, Invert Amounts, the page and the Import button's caption).
QString wizardShows(const DelimitedImportWindow* w)
{
    return w->headings().join(QLatin1Char('|')) + QStringLiteral(" column ") + QString::number(w->labelPreview->highlightedColumn)
           + QLatin1Char(' ') + w->columnTypePopup->currentText() + (w->invertAmountsCheckBox->isChecked() ? " inverted" : "")
           + QStringLiteral(" page ") + QString::number(w->pages->currentIndex()) + QLatin1Char(' ') + w->nextButton->text()
           + (w->isVisible() ? "" : " hidden");
}

// Why the wizard would take input now: a control a user could reach is enabled, or keys that
// reach its controls past the modal window in front change what it shows. Empty when it takes
// none.
QString wizardTakesInput(DelimitedImportWindow* w)
{
    QStringList faults;
    if (!w->isBusy())
        faults << QStringLiteral("not busy");
    for (QWidget* control : QList<QWidget*>{w->pages, w->nextButton, w->backButton, w->cancelButton, w->labelPreview,
                                            w->columnTypePopup, w->invertAmountsCheckBox})
        if (control->isEnabled())
            faults << control->objectName() + QStringLiteral(" enabled");
    const QString before = wizardShows(w);
    keyBehindTheModal(w->columnTypePopup, Qt::Key_Down); // Amount to Debit Amount, once
    keyBehindTheModal(w->labelPreview, Qt::Key_Left);
    // Keys that would open a window of a live wizard's own: tried only once it is known disabled.
    if (faults.isEmpty()) {
        keyBehindTheModal(w->invertAmountsCheckBox, Qt::Key_Space);
        keyBehindTheModal(w->nextButton, Qt::Key_Return);   // Import again
        keyBehindTheModal(w->labelPreview, Qt::Key_Escape); // Cancel
    }
    if (wizardShows(w) != before)
        faults << QStringLiteral("shows ") + wizardShows(w) + QStringLiteral(" instead of ") + before;
    return faults.join(QStringLiteral(", "));
}

} // namespace

class TestImportDelim : public QObject {
    Q_OBJECT

    int m_picks = 0;
    QStringList m_pickedNames;
    qint64 m_pickAnswer = -1;

    // The wizard opened by the transactions command (row 1) over `csv`, on page 3 with the
    // comma as delimiter and `headings` put on the columns as a user picks them.
    DelimitedImportWindow* wizardOnPage3(const QByteArray& csv, int kindRow, const QStringList& headings)
    {
        return ImportWizards::delimitedOnLabels(csv, kindRow, headings);
    }

private slots:
    void initTestCase()
    {
        DelimitedImportWindows::registerDelimitedImport();
        Globals::openers().pickAccountForName = [this](const QString& name, const AccountForRow&) {
            ++m_picks;
            m_pickedNames << name;
            return m_pickAnswer;
        };
    }

    void init()
    {
        TestEnv::openNewCompany();
        TestEnv::prompter().reset();
        m_picks = 0;
        m_pickedNames.clear();
        m_pickAnswer = -1;
    }

    void cleanup()
    {
        if (DelimitedImportWindow* w = DelimitedImportWindow::existing()) {
            (void)QTest::qWaitFor([w] { return !w->isBusy(); }, 5000);
            delete w;
        }
        CurrencyRates::reset();
        TestEnv::closeCompany();
    }

    // The wizard's currency list follows the company's currencies, the pound picked at 4: the
    // rows are imported under the currency the list then shows, at the rate kept, or the
    // default's at its rate when the pound is gone.
    void currencyListFollowsTheCurrencies_data() { CurrencyChanges::addRows(); }
    void currencyListFollowsTheCurrencies()
    {
        const auto [change, ids, chosen, rate, text] = CurrencyChanges::fetch();
        CurrencyChanges::setStartingTable();
        AppCommands::hooks().showDelimitedImport(1);
        QPointer<DelimitedImportWindow> w = DelimitedImportWindow::existing();
        QVERIFY(w);
        w->currencyPopup->setListIndex(2); // the user's choice of the pound
        QCOMPARE(w->exchangeRate(), 4.0);

        CurrencyChanges::make(change);
        QCOMPARE(CurrencyChanges::listedIDs(w->currencyPopup), ids);
        QCOMPARE(w->currencyPopup->currentData().toString(), chosen);
        QVERIFY2(w->currencyPopup->currentText().startsWith(text), qPrintable(w->currencyPopup->currentText()));
        QCOMPARE(w->exchangeRate(), rate);
        QCOMPARE(w->exchangeRateField->text(), ValueText::formatMoneyValue(rate, true));
        DelimitedImport::TransactionOptions intoOneAccount;
        intoOneAccount.pickedTo = 1;
        QCOMPARE(w->importCurrency(intoOneAccount), chosen);
    }

    // ---- splitting ---------------------------------------------------------------------------

    void splitsAsTheExamplesSay_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("delims"); // letters: t tab, s semicolon, c comma, p space, o other
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("collapse");
        QTest::addColumn<QString>("qualifier");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<QString>("expected");

        QTest::newRow("empty cell kept") << "a,,b" << "c" << "" << false << "'" << 0LL << "a||b";
        QTest::newRow("collapse") << "a,,b" << "c" << "" << true << "'" << 0LL << "a|b";
        QTest::newRow("collapse at line start") << ",a" << "c" << "" << true << "'" << 0LL << "|a";
        // mended: the collapse state starts afresh on every line, so the columns stay in place
        QTest::newRow("collapse after a line ending in a comma") << "x,\n,a" << "c" << "" << true << "'" << 0LL
                                                                 << "x|;|a";
        QTest::newRow("spaces collapsed") << "a   b" << "p" << "" << true << "'" << 0LL << "a|b";
        QTest::newRow("spaces kept") << "a   b" << "p" << "" << false << "'" << 0LL << "a|||b";
        QTest::newRow("qualified comma") << "'Smith, John',12.50" << "c" << "" << false << "'" << 0LL
                                         << "'Smith, John'|12.50";
        QTest::newRow("no escape") << "it''s,x" << "c" << "" << false << "'" << 0LL << "it''s|x";
        // A quote never closed was no quote: each line stays a row of its own.
        QTest::newRow("unclosed stretch ends with its line") << "'a,b\nc,d" << "c" << "" << false << "'" << 0LL << "'a,b|;c|d";
        QTest::newRow("no qualifier") << "'a,b',c" << "c" << "" << false << "" << 0LL << "'a|b'|c";
        QTest::newRow("other is qualifier too") << "xa,bxc" << "o" << "x" << false << "x" << 0LL << "xa,b|c";
        QTest::newRow("short rows padded") << "a,b\nc,d,e" << "c" << "" << false << "'" << 0LL << "a|b|;c|d|e";
        QTest::newRow("trailing break gives an empty row") << "a,b\n" << "c" << "" << false << "'" << 0LL << "a|b;|";
        QTest::newRow("start 1 skips the header") << "h1,h2\na,b" << "c" << "" << false << "'" << 1LL << "a|b";
        QTest::newRow("start at the end is empty") << "a\nb" << "c" << "" << false << "'" << 2LL << "";
        QTest::newRow("start below 0 is empty") << "a\nb" << "c" << "" << false << "'" << -1LL << "";
        QTest::newRow("huge start is empty") << "a\nb" << "c" << "" << false << "'" << 99999999999LL << "";
        QTest::newRow("other of two characters") << "axyb" << "o" << "xy" << false << "'" << 0LL << "axyb";
        QTest::newRow("other empty") << "a,b" << "o" << "" << false << "'" << 0LL << "a,b";
        QTest::newRow("no delimiter") << "a,b;c" << "" << "" << false << "'" << 0LL << "a,b;c";
        QTest::newRow("tab and semicolon") << "a\tb;c" << "ts" << "" << false << "'" << 0LL << "a|b|c";
        QTest::newRow("empty text") << "" << "c" << "" << false << "'" << 0LL << "";
        QTest::newRow("unclosed qualifier") << "\"a,b\nc,d\ne" << "c" << "" << false << "\"" << 0LL
                                            << "\"a,b|;c|d;e|";
        // Quoted cells hold line breaks and doubled quotes; the record goes on over the break.
        QTest::newRow("quoted line break") << "1,\"two\nlines\",5\n2,x,6" << "c" << "" << false << "\"" << 0LL
                                           << "1|\"two\nlines\"|5;2|x|6";
        QTest::newRow("quoted CR LF") << "1,\"a\r\nb\",5\r\n2,x,6" << "c" << "" << false << "\"" << 0LL
                                      << "1|\"a\r\nb\"|5;2|x|6";
        QTest::newRow("doubled quotes") << "\"John \"\"Jack\"\"\",3" << "c" << "" << false << "\"" << 0LL
                                        << "\"John \"\"Jack\"\"\"|3";
        // Cells are stretches of UTF-8 text: marks and letters beyond ASCII keep their places.
        QTest::newRow("other delimiter beyond ASCII") << "caf\u00e9\u00a61\u00a6\u00fc\nx\u00a6\u00a6y" << "o" << "\u00a6" << true
                                                      << "\"" << 0LL << "caf\u00e9|1|\u00fc;x|y|";
        QTest::newRow("quoted letters beyond ASCII") << "\"\u0141ukasz, \u5f20\u4f1f\",5\n\u00e9,\"\"\"\u20ac\"\"\"" << "c" << ""
                                                     << false << "\"" << 0LL
                                                     << "\"\u0141ukasz, \u5f20\u4f1f\"|5;\u00e9|\"\"\"\u20ac\"\"\"";
        // Every line end ends a row, whichever a file mixes; no cell keeps a CR.
        QTest::newRow("lone CR in a CR LF file") << "a,-3.00\rb,-4.00\r\nc,5" << "c" << "" << false << "\"" << 0LL
                                                 << "a|-3.00;b|-4.00;c|5";
        QTest::newRow("CR LF and LF mixed") << "a,1\r\nb,2\nc,3\r\n" << "c" << "" << false << "\"" << 0LL
                                            << "a|1;b|2;c|3;|";
        QTest::newRow("start row counts every line end") << "h\rx,1\ny,2" << "c" << "" << false << "\"" << 1LL
                                                         << "x|1;y|2";
        // A quote never closed on its line: the rest of that line is one cell.
        QTest::newRow("stray quote") << "1,\"Unclosed,-5.00\n2,Plain,-4.00" << "c" << "" << false << "\"" << 0LL
                                     << "1|\"Unclosed,-5.00|;2|Plain|-4.00";
        QTest::newRow("quote inside a plain cell") << "12\" pipe,4\nb,5" << "c" << "" << false << "\"" << 0LL
                                                   << "12\" pipe|4;b|5";
    }

    void splitsAsTheExamplesSay()
    {
        QFETCH(QString, text);
        QFETCH(QString, delims);
        QFETCH(QString, other);
        QFETCH(bool, collapse);
        QFETCH(QString, qualifier);
        QFETCH(qint64, start);
        QFETCH(QString, expected);
        const std::array<bool, 5> flags{delims.contains(u't'), delims.contains(u's'), delims.contains(u'c'),
                                        delims.contains(u'p'), delims.contains(u'o')};
        const QByteArray utf8 = text.toUtf8();
        const DelimitedTable t = ValueText::splitDelimited(utf8, flags, other, collapse, qualifier, start);
        QCOMPARE(shape(t), expected);
    }

    // The table keeps its rows packed: every cell reads back the same whichever order the rows
    // are read in and from whichever thread, across long cells, rows of other widths and
    // records over several lines.
    void packedRowsReadInAnyOrder()
    {
        QByteArray text;
        QVector<QStringList> expected;
        QVector<qint64> lines;
        qint64 line = 0;
        for (int r = 0; r < 1000; ++r) {
            QStringList cells;
            const int count = 1 + (r * 7) % 5;
            for (int c = 0; c < count; ++c) {
                const int length = r % 97 == 3 && c == 1 ? 20000 : r % 13 == 5 ? 200 : (r + c) % 9;
                cells << QString(length, QLatin1Char(char('a' + (r + c) % 26)));
            }
            if (r % 50 == 7) // a quoted cell over two lines
                cells << QStringLiteral("\"x\ny\"");
            lines << line;
            line += r % 50 == 7 ? 2 : 1;
            text += cells.join(QLatin1Char(',')).toUtf8() + (r % 3 ? "\n" : "\r\n");
            expected << cells;
        }
        text.chop(1); // no empty last row
        if (text.endsWith('\r'))
            text.chop(1);
        const DelimitedTable t = ValueText::splitDelimited(text, {false, false, true, false, false}, QString(), false,
                                                           QStringLiteral("\""), 0);
        QCOMPARE(t.rowCount(), int(expected.size()));
        auto check = [&](int r) {
            if (t.storedCells(r) != expected[r].size() || t.lineOf(r) != lines[r])
                return false;
            for (int c = 0; c < t.columns; ++c)
                if (t.cell(r, c) != expected[r].value(c))
                    return false;
            return true;
        };
        for (int r = t.rowCount() - 1; r >= 0; --r)
            QVERIFY2(check(r), qPrintable(QString::number(r)));
        bool otherThreadRight = true;
        std::thread other([&] {
            for (int i = 0; i < 5000; ++i)
                otherThreadRight = check((i * 389) % t.rowCount()) && otherThreadRight;
        });
        for (int i = 0; i < 5000; ++i)
            QVERIFY(check((i * 613) % t.rowCount()));
        other.join();
        QVERIFY(otherThreadRight);
        QCOMPARE(t.cell(0, 99), QString());
        QCOMPARE(t.storedCells(t.rowCount()), 0);
    }

    // A CSV record with a quoted line break and doubled quotes imports as one row, whole.
    void quotedCellsImportWhole()
    {
        const qint64 bank = Fixture::addAccount("Checking", 0);
        const qint64 food = Fixture::addAccount("Food", 4);
        const Labelled l = labelledOf(QStringLiteral("Checking,Food,\"John \"\"Jack\"\" Smith\",12.50,\"line one\nline two\"\n"
                                                     "Checking,Food,Ann,7.00,plain"),
                                      {"Account To", "Account From", "Payee", "Amount", "Memo"});
        QCOMPARE(l.rowCount(), 2);
        QCOMPARE(l.cell(0, 2), QStringLiteral("John \"Jack\" Smith"));
        QCOMPARE(l.cell(0, 4), QStringLiteral("line one\nline two"));
        const TransactionScan scan = scanTransactions(l, {});
        QCOMPARE(scan.bad.count, 0);
        const Outcome out = writeTransactions(l, {}, scan.accounts);
        QVERIFY(out.ok);
        QCOMPARE(out.written, 2);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE AccountTo = ? AND AccountFrom = ?", {bank, food}), 2);
        QCOMPARE(Fixture::value("SELECT Memo FROM Transactions WHERE Amount = 12.5").toString(), QStringLiteral("line one\nline two"));
    }

    // The lines before the start row, split alike, for the preview.
    void splitsTheSkippedLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<QString>("expected");
        QTest::newRow("header") << "Date,Amount\r\n1/2/2025,5" << 1LL << "Date|Amount";
        QTest::newRow("two lines, lone CR") << "a,b\rc\n1,2" << 2LL << "a|b;c|";
        QTest::newRow("start 0") << "a,b\n1,2" << 0LL << "";
        QTest::newRow("start past the end") << "a,b\n1,2" << 5LL << "a|b;1|2";
    }
    void splitsTheSkippedLines()
    {
        QFETCH(QString, text);
        QFETCH(qint64, start);
        QFETCH(QString, expected);
        QCOMPARE(shape(ValueText::splitSkippedLines(text.toUtf8(), {false, false, true, false, false}, QString(), false,
                                                    QStringLiteral("\""), start)),
                 expected);
    }

    // The field counts the file's lines from 1, as the previews number them; `line` is the
    // first line taken, counted from 0.
    void readsStartRowTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("row");
        QTest::addColumn<qint64>("line");
        QTest::newRow("1") << "1" << 1LL << 0LL;
        QTest::newRow("2 leaves out the header") << "2" << 2LL << 1LL;
        QTest::newRow("0") << "0" << 0LL << 0LL;
        QTest::newRow("abc") << "abc" << 0LL << 0LL;
        QTest::newRow("-1") << "-1" << -1LL << -1LL;
        QTest::newRow("2.9") << "2.9" << 2LL << 1LL;
        QTest::newRow("99999999999") << "99999999999" << 99999999999LL << 99999999998LL;
        QTest::newRow("empty") << "" << 0LL << 0LL;
    }

    void readsStartRowTexts()
    {
        QFETCH(QString, text);
        QFETCH(qint64, row);
        QFETCH(qint64, line);
        QCOMPARE(DelimitedText::startRowFromText(text), row);
        QCOMPARE(DelimitedText::startLineFromText(text), line);
    }

    // A file opens with the delimiter its first lines split into most alike, and with its
    // first line left out when it names the columns.
    void guessesTheLayout_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("delimiter"); // 0 Tab, 1 Semicolon, 2 Comma, -1 none
        QTest::addColumn<bool>("header");
        QTest::newRow("bank comma file") << QByteArray("Date,Description,Amount\r\n01/15/2026,Shop,-12.50\r\n"
                                                       "01/16/2026,Pay,900.00\r\n")
                                         << 2 << true;
        QTest::newRow("semicolons with decimal commas")
            << QByteArray("15.01.2026;Miete;-500,00\n16.01.2026;Lohn;2500,00\n") << 1 << false;
        QTest::newRow("tab, text over figures") << QByteArray("Kunde\tBetrag\nA\t12\nB\t14") << 0 << true;
        QTest::newRow("quoted comma inside a field")
            << QByteArray("\"Lee, Ann\";12\n\"Bo, Al\";4\n\"Cy\";5\n") << 1 << false;
        QTest::newRow("comma file with quoted commas")
            << QByteArray("Name,Notes\n\"Smith, John\",\"a; b; c\"\n\"Doe, Jane\",x\n") << 2 << true;
        QTest::newRow("no header: no figures") << QByteArray("Petty Cash,cash\nChecking,bank\n") << 2 << false;
        QTest::newRow("no header: figures in the first line")
            << QByteArray("John,555-0100\nAnn,555-0199\n") << 2 << false;
        QTest::newRow("header of labels over text") << QByteArray("Name,Type\nPetty Cash,cash\n") << 2 << true;
        QTest::newRow("one line") << QByteArray("a,b,c") << 2 << false;
        QTest::newRow("one column") << QByteArray("alpha\nbeta\n") << -1 << false;
        QTest::newRow("empty") << QByteArray() << -1 << false;
    }

    void guessesTheLayout()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, delimiter);
        QFETCH(bool, header);
        const DelimitedText::Layout layout = DelimitedText::guessLayout(text, QStringLiteral("\""));
        QCOMPARE(layout.delimiter, delimiter);
        QCOMPARE(layout.hasHeader, header);
    }

    void decodesEncodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        const QString cafe = QStringLiteral("caf\u00e9,1");
        QTest::newRow("utf-8") << cafe.toUtf8() << cafe << true;
        QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF") + cafe.toUtf8() << cafe << true;
        QByteArray le("\xFF\xFE"), be("\xFE\xFF");
        for (QChar ch : cafe) {
            le.append(char(ch.unicode() & 0xFF)).append(char(ch.unicode() >> 8));
            be.append(char(ch.unicode() >> 8)).append(char(ch.unicode() & 0xFF));
        }
        QTest::newRow("utf-16 le") << le << cafe << true;
        QTest::newRow("utf-16 be") << be << cafe << true;
        QTest::newRow("windows-1252") << QByteArray("caf\xE9,1") << cafe << true;
        QTest::newRow("windows-1252 euro") << QByteArray("\x80 5") << QStringLiteral("\u20ac 5") << true;
        QTest::newRow("utf-8 bom, a byte that is no UTF-8") << QByteArray("\xEF\xBB\xBF" "caf\xE9") << QStringLiteral("caf\ufffd")
                                                    << true;
        QTest::newRow("binary") << QByteArray("a\0b", 3) << QString() << false;
        QTest::newRow("binary utf-16") << QByteArray("\xFF\xFE" "a\0\0\0", 6) << QString() << false;
        // Other encodings are converted a piece at a time: a character across the pieces' border
        // stays whole.
        const qsizetype piece = DelimitedText::DecodeChunkBytes;
        const QString before = QString(piece / 2 - 1, QLatin1Char('a'));
        const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character of two UTF-16 units
        QByteArray split("\xFF\xFE");
        for (QChar ch : before + pair + QStringLiteral("z"))
            split.append(char(ch.unicode() & 0xFF)).append(char(ch.unicode() >> 8));
        QTest::newRow("utf-16 pair across pieces") << split << before + pair + QStringLiteral("z") << true;
        const QByteArray repaired = QByteArray("\xEF\xBB\xBF") + QByteArray(piece - 1, 'a') + "\xC3\xA9\xFF";
        QTest::newRow("utf-8 repaired across pieces") << repaired << QString(piece - 1, QLatin1Char('a')) + QStringLiteral("\u00e9\ufffd")
                                                      << true;
        QTest::newRow("empty") << QByteArray() << QString() << true;
    }

    void decodesEncodings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QByteArray out;
        QString error;
        QCOMPARE(DelimitedText::decode(bytes, out, error), ok);
        QCOMPARE(QString::fromUtf8(out), text);
        QCOMPARE(error.isEmpty(), ok);
    }

    // A UTF-8 file's text is its own bytes: decoding, splitting and dropping a byte-order mark
    // make no second copy of a large file.
    void keepsTheFileBytesWithoutCopies()
    {
        const QByteArray bytes = "Date,Payee\n" + QByteArrayLiteral("1/2/2025,\"Lee, Ann\"\n").repeated(1000);
        QByteArray text;
        QString error;
        QVERIFY(DelimitedText::decode(bytes, text, error));
        QCOMPARE(text.constData(), bytes.constData());
        const DelimitedTable t = ValueText::splitDelimited(text, {false, false, true, false, false}, QString(), false,
                                                                QStringLiteral("\""), 1);
        QCOMPARE(t.text.constData(), bytes.constData());
        QCOMPARE(t.rowCount(), 1001); // the last line break ends an empty row
        QCOMPARE(t.cell(999, 1), QStringLiteral("\"Lee, Ann\""));

        QByteArray marked = QByteArray("\xEF\xBB\xBF") + bytes;
        const char* const first = marked.constData();
        QVERIFY(DelimitedText::decode(std::move(marked), text, error));
        QCOMPARE(text.constData(), first + 3);
        QCOMPARE(text, bytes);
    }

    void refusesWhatIsNoTextFile()
    {
        QByteArray text;
        QString error;
        QVERIFY(!DelimitedText::readFile(TestEnv::tempDir(), text, error));
        QVERIFY(error.contains(QStringLiteral("folder")));
        QVERIFY(!DelimitedText::readFile(TestEnv::newPath(QStringLiteral(".csv")), text, error));
        // more than 1,000 columns
        const QByteArray wide(1001, ',');
        QString splitError;
        const DelimitedTable t = ValueText::splitDelimited(wide, {false, false, true, false, false}, QString(),
                                                                false, QString(), 0, {}, &splitError);
        QVERIFY(t.isEmpty());
        QVERIFY(!splitError.isEmpty());
    }

    void reportsProgressEvery500Rows()
    {
        QString text;
        for (int i = 0; i < 700; ++i)
            text += QStringLiteral("x\n");
        text.chop(1);
        QStringList seen;
        DelimitedText::Progress p;
        p.report = [&seen](qint64 j, qint64 l) { seen << QString::number(j) + QLatin1Char('/') + QString::number(l); };
        ValueText::splitDelimited(text.toUtf8(), {true, false, false, false, false}, QString(), false, QString(), 0, p);
        QCOMPARE(seen, QStringList{QStringLiteral("499/699")});
    }

    // ---- word tables -----------------------------------------------------------------------------

    void readsTypeAndTaxableWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<qint64>("type");
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("taxable");
        QTest::newRow("bank") << "bank" << 0LL << true << true;
        QTest::newRow("Credit Card") << "Credit Card" << 2LL << true << true;
        QTest::newRow("accounts payable") << "accounts payable" << 6LL << true << true;
        QTest::newRow("ar") << "ar" << 5LL << true << true;
        QTest::newRow("exinc") << "EXINC" << 3LL << true << true;
        QTest::newRow("padded") << " bank" << 0LL << true << true;
        QTest::newRow("padded asset") << "  Asset\t" << 7LL << true << true;
        QTest::newRow("asset") << "ASSET" << 7LL << true << true;
        QTest::newRow("7") << "7" << 7LL << true << true;
        QTest::newRow("other asset") << "OCASSET" << 0LL << false << true;
        QTest::newRow("no") << "no" << 0LL << false << false;
        QTest::newRow("No Tax") << "No Tax" << 0LL << false << false;
        QTest::newRow("not taxable") << "not taxable" << 0LL << false << false;
        QTest::newRow("0") << "0" << 0LL << true << false;
        QTest::newRow("empty") << "" << 0LL << false << false;
        QTest::newRow("N") << "N" << 0LL << false << true;
        QTest::newRow("blank") << " " << 0LL << false << true;
    }

    void readsTypeAndTaxableWords()
    {
        QFETCH(QString, word);
        QFETCH(qint64, type);
        QFETCH(bool, known);
        QFETCH(bool, taxable);
        bool k = !known;
        QCOMPARE(ValueText::accountTypeFromText(word, &k), type);
        QCOMPARE(k, known);
        QCOMPARE(ValueText::isTaxableText(word), taxable);
    }

    // ---- account and people writers ----------------------------------------------------------------

    void importsAccounts()
    {
        Fixture::addAccount(QStringLiteral("Checking"), 0);
        const Labelled l = labelledOf(
            QStringLiteral("Name,Type,Taxable,Opening Balance,Association,Opening Date\n"
                           "Savings,bank,no,$1250.50,,01/31/2026\n"
                           "\n"
                           "Visa,Credit Card,yes,-40,Cards,\n"
                           "Checking,cash,,5,,\n"
                           "Visa,cash,,5,,\n"
                           "Sales,income,N,12abc,,13/45/2026"),
            {QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Taxable"), QStringLiteral("Opening Balance"),
             QStringLiteral("Association"), QStringLiteral("Opening Date")});
        Labelled rows = l; // the header row skipped, as start row 1 does
        rows.table = std::make_shared<DelimitedTable>(ValueText::splitDelimited(
            l.table->text, {false, false, true, false, false}, QString(), false, QStringLiteral("\""), 1));

        const cellCheck bad = scanAccounts(rows);
        QCOMPARE(bad.count, 2LL); // "12abc" and "13/45/2026"
        QCOMPARE(bad.first[0].text, QStringLiteral("12abc"));

        const QDateTime now(QDate(2026, 2, 3), QTime(10, 0));
        const Outcome o = writeAccounts(rows, now);
        QVERIFY(o.ok);
        QCOMPARE(o.written, 3LL);
        QCOMPARE(o.duplicates, 2LL); // Checking is on file, Visa came earlier
        const qint64 savings = Fixture::count("SELECT ID FROM Accounts WHERE Name = 'Savings'");
        QCOMPARE(Fixture::accountColumn(savings, "Type").toLongLong(), 0LL);
        QCOMPARE(Fixture::accountColumn(savings, "Taxable").toLongLong(), 0LL);
        QCOMPARE(Fixture::accountColumn(savings, "StartingBalance").toDouble(), 1250.5);
        QCOMPARE(Fixture::accountColumn(savings, "Association").toString(), QStringLiteral("None"));
        QCOMPARE(Fixture::accountColumn(savings, "AccountAttachedTo").toLongLong(), -1LL);
        QCOMPARE(Fixture::accountColumn(savings, "StartDate").toString(), QStringLiteral("2026-01-31 00:00:00"));
        const qint64 visa = Fixture::count("SELECT ID FROM Accounts WHERE Name = 'Visa'");
        QCOMPARE(Fixture::accountColumn(visa, "Type").toLongLong(), 2LL);
        QCOMPARE(Fixture::accountColumn(visa, "StartingBalance").toDouble(), -40.0);
        QCOMPARE(Fixture::accountColumn(visa, "Association").toString(), QStringLiteral("Cards"));
        QCOMPARE(Fixture::accountColumn(visa, "StartDate").toString(), QStringLiteral("2026-02-03 10:00:00"));
        const qint64 sales = Fixture::count("SELECT ID FROM Accounts WHERE Name = 'Sales'");
        QCOMPARE(Fixture::accountColumn(sales, "Type").toLongLong(), 3LL);
        QCOMPARE(Fixture::accountColumn(sales, "Taxable").toLongLong(), 1LL);
        QCOMPARE(Fixture::accountColumn(sales, "StartingBalance").toDouble(), 12.0); // the fallback of Import Anyway
        QVERIFY(!Fixture::accountColumn(sales, "Description").isValid()); // no column: no value
    }

    // Asset, liability and equity accounts import as those types, by the program's type names
    // and numbers (the blanks a cell is padded with no part of them), with their opening
    // balances as written; a Type cell of no type is still named
    // before anything is written (here "Fixed Asset", a word of another program).
    void importsEveryAccountType_data()
    {
        QTest::addColumn<QString>("typeCell");
        QTest::addColumn<qint64>("type");
        QTest::newRow("ASSET") << "ASSET" << 7LL;
        QTest::newRow("7") << "7" << 7LL;
        QTest::newRow("LIABILITY") << "LIABILITY" << 8LL;
        QTest::newRow("liability") << "liability" << 8LL;
        QTest::newRow("8") << "8" << 8LL;
        QTest::newRow("EQUITY") << "EQUITY" << 9LL;
        QTest::newRow("Equity") << "Equity" << 9LL;
        QTest::newRow("9") << "9" << 9LL;
        QTest::newRow("blanks before") << "  Asset" << 7LL;
        QTest::newRow("blanks around") << " Liability  " << 8LL;
    }
    void importsEveryAccountType()
    {
        QFETCH(QString, typeCell);
        QFETCH(qint64, type);
        const Labelled l = labelledOf(QStringLiteral("Loan,%1,-2000\nDeposit,Fixed Asset,5").arg(typeCell),
                                      {QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Opening Balance")});
        const cellCheck bad = scanAccounts(l);
        QCOMPARE(bad.count, 1LL);
        QCOMPARE(bad.first[0].text, QStringLiteral("Fixed Asset"));
        QVERIFY(writeAccounts(l, QDateTime(QDate(2026, 2, 3), QTime(10, 0))).ok);
        const qint64 loan = Fixture::count("SELECT ID FROM Accounts WHERE Name = 'Loan'");
        QCOMPARE(Fixture::accountColumn(loan, "Type").toLongLong(), type);
        QCOMPARE(Fixture::accountColumn(loan, "StartingBalance").toDouble(), -2000.0);
        const qint64 deposit = Fixture::count("SELECT ID FROM Accounts WHERE Name = 'Deposit'");
        QCOMPARE(Fixture::accountColumn(deposit, "Type").toLongLong(), 0LL); // Import Anyway: a bank, as before
    }

    // The write of a delimited import is one long group: a save begun in a window while it
    // runs is refused at once with a plain message, and goes through once it has ended.
    void windowSavesAreRefusedWhileTheImportWrites()
    {
        QString csv;
        for (int i = 0; i < 600; ++i)
            csv += QStringLiteral("Person %1,Acme\n").arg(i);
        const Labelled l = labelledOf(csv, {QStringLiteral("Full Name"), QStringLiteral("Company")});
        QSemaphore held, release;
        DelimitedText::Progress p;
        p.report = [&](qint64, qint64) {
            held.release();
            release.tryAcquire(1, 10000);
        };
        Outcome o;
        std::thread writer([&] { o = writePeople(l, 2, p); });
        QVERIFY(held.tryAcquire(1, 10000));
        QVERIFY(Db::bulkWriteOpen());
        auto save = [] {
            return Db::runWrite([] { Db::conn().exec("UPDATE CompanySettings SET SettingStringValue = 'x' WHERE 0"); });
        };
        QElapsedTimer refused;
        refused.start();
        const bool savedDuring = save();
        const qint64 ms = refused.elapsed();
        release.release(100);
        writer.join();
        QVERIFY2(ms < 1000, qPrintable(QString::number(ms)));
        QVERIFY(!savedDuring);
        QCOMPARE(TestEnv::prompter().messages(), QStringList{Db::bulkWriteBusyMessage()});
        QVERIFY(o.ok);
        QCOMPARE(o.written, 600LL);
        QVERIFY(!Db::bulkWriteOpen());
        QVERIFY(save());
    }

    // The wizard writes behind the imports' modal progress window: it counts the rows written,
    // and Cancel rolls every row back and says so, the wizard staying on its last page.
    void writesBehindTheProgressWindow_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("written") << false;
        QTest::newRow("cancelled") << true;
    }
    void writesBehindTheProgressWindow()
    {
        QFETCH(bool, cancel);
        QByteArray csv = "h\n";
        for (int i = 0; i < 2000; ++i)
            csv += "Person " + QByteArray::number(i) + (i == 1600 ? ",Hold\n" : ",Acme\n");
        QPointer<DelimitedImportWindow> w = wizardOnPage3(csv, 5, {QStringLiteral("Full Name"), QStringLiteral("Company")});
        QVERIFY(w);
        const qint64 before = Fixture::count("SELECT COUNT(*) FROM People");
        QString caption, behind;
        bool modal = false, clicked = false;
        {
            // The writer is held inside the insert of the row of company "Hold".
            const ImportHold hold(QStringLiteral("People"), QStringLiteral("NEW.Company = 'Hold'"),
                                  [&](ImportProgressDialog* progress) {
                                      if (!progress)
                                          return;
                                      caption = ImportHold::countShown(progress, QStringLiteral("Importing... 1,499 of 2,001"));
                                      modal = QApplication::activeModalWidget() == progress;
                                      behind = w ? wizardTakesInput(w) : QStringLiteral("gone");
                                      if (cancel) {
                                          QTest::mouseClick(progress->cancelButton, Qt::LeftButton);
                                          clicked = true;
                                      }
                                  });
            TestEnv::prompter().reset();
            QTest::mouseClick(w->nextButton, Qt::LeftButton); // Import
            QVERIFY(hold.happened());
        }
        QCOMPARE(caption, QStringLiteral("Importing... 1,499 of 2,001"));
        QVERIFY(modal);
        QCOMPARE(behind, QString()); // the wizard behind the progress window takes no input
        QCOMPARE(clicked, cancel);
        if (cancel) {
            QCOMPARE(TestEnv::prompter().messages(), QStringList{"The import was cancelled. Nothing was imported."});
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), before);
            QVERIFY(w);
            QVERIFY(!w->isBusy());
            QCOMPARE(w->pages->currentIndex(), 2);
            QVERIFY(w->nextButton->isEnabled());
        } else {
            QCOMPARE(TestEnv::prompter().messages(), QStringList{"Imported 2,000 People."});
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People"), before + 2000);
            QTRY_VERIFY(!w);
        }
        QVERIFY(!Db::bulkWriteOpen());
    }

    void importsPeople_data()
    {
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("two words") << "Ann Lee" << "Ann" << "Lee";
        QTest::newRow("one word") << "Cher" << "Cher" << "";
        QTest::newRow("three words") << "Mary Ann Lee" << "Mary Ann Lee" << "";
        QTest::newRow("last, first") << "Lee, Ann" << "Lee" << "Ann";
    }

    void importsPeople()
    {
        QFETCH(QString, fullName);
        QFETCH(QString, first);
        QFETCH(QString, last);
        const Labelled l = labelledOf(QStringLiteral("\"") + fullName + QStringLiteral("\",Acme,a@b.c,x\n,,,"),
                                      {QStringLiteral("Full Name"), QStringLiteral("Company"), QStringLiteral("Email")});
        const Outcome o = writePeople(l, 2);
        QVERIFY(o.ok);
        QCOMPARE(o.written, 1LL); // the empty row is passed over
        const qint64 id = Fixture::count("SELECT MAX(ID) FROM People");
        QCOMPARE(Fixture::column("People", id, "FirstName").toString(), first);
        QCOMPARE(Fixture::column("People", id, "LastName").toString(), last);
        QCOMPARE(Fixture::column("People", id, "Company").toString(), QStringLiteral("Acme"));
        QCOMPARE(Fixture::column("People", id, "Email").toString(), QStringLiteral("a@b.c"));
        QCOMPARE(Fixture::column("People", id, "Type").toLongLong(), 2LL);
        QVERIFY(!Fixture::column("People", id, "Notes").isValid());
    }

    // ---- transactions through the wizard ---------------------------------------------------------

    void importsTransactionsEndToEnd()
    {
        const qint64 bank = Fixture::addAccount(QStringLiteral("Checking"), 0);
        const qint64 food = Fixture::addAccount(QStringLiteral("Food"), 4);
        const qint64 other = Fixture::addAccount(QStringLiteral("Other Expense"), 4);
        m_pickAnswer = other;
        const QByteArray csv = "Date,Payee,Account,Credit,Debit,Memo,No\n"
                               "01/05/2026,\"Lee, Ann\",Food,$12.50,,lunch,1042\n"
                               "01/06/2026,\"Lee, Ann\",Gadgets,,40.00,refund,12\n"
                               ",,,,,,\n"
                               "01/07/2026,Bob,Gadgets,3,,,\n";
        QPointer<DelimitedImportWindow> w = wizardOnPage3(
            csv, 1,
            {QStringLiteral("Date"), QStringLiteral("Payee"), QStringLiteral("Account To"),
             QStringLiteral("Credit Amount"), QStringLiteral("Debit Amount"), QStringLiteral("Memo"),
             QStringLiteral("Number")});
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Import Delimited Data - Step 3 of 3"));
        QCOMPARE(w->nextButton->text(), QStringLiteral("Import"));
        QCOMPARE(w->labelPreview->listCount(), 5); // the header skipped by start row 1; the last break adds a row
        QCOMPARE(w->labelPreview->cellText(0, 1), QStringLiteral("Lee, Ann"));
        QCOMPARE(w->labelPreview->heading(2), QStringLiteral("Account To"));

        w->invertAmountsCheckBox->click(); // Invert Amounts
        QCOMPARE(TestEnv::prompter().lastMessage(),
                 QStringLiteral("When importing, amounts will be multiplied by negative one."));

        w->pickSideAccount = [bank](qint64 mode, const AccountForRow&) { return mode == 1 ? bank : -1; };
        TestEnv::prompter().reset();
        TestEnv::prompter().answers << QStringLiteral("OK")  // no Account From column
                                    << QStringLiteral("OK")  // the direction
                                    << QStringLiteral("Day/Month/Year") // the dates read either way
                                    << QStringLiteral("OK"); // the count
        QTest::mouseClick(w->nextButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w, 10000);

        QList<Prompter::Request> asked = TestEnv::prompter().asked;
        QCOMPARE(asked.size(), 4);
        const Prompter::Request order = asked.takeAt(2);
        QCOMPARE(order.message, QStringLiteral("In which order does this file write its dates?"));
        QVERIFY(order.explanation.contains(QStringLiteral("January 5, 2026")) &&
                order.explanation.contains(QStringLiteral("May 1, 2026")));
        QCOMPARE(asked[0].message, QStringLiteral("You have not selected an Account From column!"));
        // The example is the first row as it will be written: credit 12.50 inverted is +12.50,
        // paid from the picked account, named.
        QCOMPARE(asked[1].explanation,
                 QStringLiteral("Make sure you have selected the desired direction for these transactions. Your first "
                                "import line as an example: 12.50 USD will be paid from Checking to Food."));
        QCOMPARE(asked[2].message, QStringLiteral("Imported 3 Transactions."));
        QCOMPARE(asked[2].explanation, QStringLiteral("0 skipped due to Account incompatibilities."));
        QCOMPARE(m_picks, 1); // "Gadgets" asked once for two rows
        QCOMPARE(m_pickedNames, QStringList{QStringLiteral("Gadgets")});

        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 3LL);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People WHERE FirstName = 'Lee' AND LastName = 'Ann'"), 1LL);
        const qint64 t1 = Fixture::count("SELECT ID FROM Transactions WHERE Memo = 'lunch'");
        QCOMPARE(Fixture::transactionColumn(t1, "AccountFrom").toLongLong(), bank);
        QCOMPARE(Fixture::transactionColumn(t1, "AccountTo").toLongLong(), food);
        QCOMPARE(Fixture::transactionColumn(t1, "Amount").toDouble(), 12.5);
        QCOMPARE(Fixture::transactionColumn(t1, "CheckNumber").toLongLong(), 1042LL);
        QCOMPARE(Fixture::transactionColumn(t1, "DateCreated").toString(), QStringLiteral("2026-05-01 00:00:00"));
        QCOMPARE(Fixture::transactionColumn(t1, "FiscalYear").toLongLong(), 2026LL);
        QCOMPARE(Fixture::transactionColumn(t1, "Currency").toString(), QStringLiteral("CU-1111"));
        QCOMPARE(Fixture::transactionColumn(t1, "ExchangeRate").toDouble(), 1.0);
        QCOMPARE(Fixture::transactionColumn(t1, "TransactionAttachedTo").toLongLong(), 0LL);
        // "Gadgets" names no account: the text the user gave an account for is kept in the memo.
        const qint64 t2 = Fixture::count("SELECT ID FROM Transactions WHERE Memo = 'Gadgets - refund'");
        QCOMPARE(Fixture::transactionColumn(t2, "AccountTo").toLongLong(), other);
        QCOMPARE(Fixture::transactionColumn(t2, "Amount").toDouble(), -40.0);
        QCOMPARE(Fixture::transactionColumn(t2, "CheckNumber").toLongLong(), 12LL);
        QCOMPARE(Fixture::transactionColumn(t2, "Payee").toLongLong(),
                 Fixture::transactionColumn(t1, "Payee").toLongLong());
        const qint64 t3 = Fixture::count("SELECT ID FROM Transactions WHERE DateCreated LIKE '2026-07-01%'");
        QCOMPARE(Fixture::transactionColumn(t3, "Memo").toString(), QStringLiteral("Gadgets"));
        QCOMPARE(Fixture::transactionColumn(t3, "Amount").toDouble(), 3.0);

        // balances recalculated for every touched account
        QVERIFY(Globals::waitForBalanceWorkers(10000));
        QVERIFY(Fixture::accountColumn(food, "CurrentBalance").toDouble() != 0);
        QVERIFY(Fixture::accountColumn(bank, "CurrentBalance").toDouble() != 0);
    }

    void refusedInsertWritesNothing()
    {
        Fixture::addAccount(QStringLiteral("Checking"), 0);
        Fixture::addAccount(QStringLiteral("Food"), 4);
        QPointer<DelimitedImportWindow> w =
            wizardOnPage3("h\nChecking,Food,New Payee,1\nChecking,Food,Other One,2\nChecking,Food,Third,3\n", 1,
                          {QStringLiteral("Account From"), QStringLiteral("Account To"), QStringLiteral("Payee"),
                           QStringLiteral("Amount")});
        QVERIFY(w);
        const QString before = Fixture::snapshot({"Transactions", "People", "Accounts"});
        Fixture::exec("CREATE TEMP TRIGGER f BEFORE INSERT ON main.Transactions WHEN "
                      "(SELECT COUNT(*) FROM Transactions) >= 2 BEGIN SELECT RAISE(ABORT, 'injected'); END");
        TestEnv::prompter().reset();
        TestEnv::prompter().answers << QStringLiteral("OK");
        QTest::mouseClick(w->nextButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error")), 10000);
        QVERIFY(w);
        QTRY_VERIFY(!w->isBusy());
        QCOMPARE(Fixture::snapshot({"Transactions", "People", "Accounts"}), before);
        QVERIFY(!TestEnv::prompter().messages().join(QLatin1Char('|')).contains(QStringLiteral("Imported")));
        QCOMPARE(w->pages->currentIndex(), 2);
        QVERIFY(w->nextButton->isEnabled());
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);
    }

    void unreadableDateAsksAndCancelWritesNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("badDate");
        QTest::addColumn<QString>("badAmount");
        QTest::newRow("one line a row") << QStringLiteral("h\nChecking,Food,31/31/2026,1\nChecking,Food,01/02/2026,2x\n")
                                        << QStringLiteral("Row 2, column 3 (Date): \"31/31/2026\"")
                                        << QStringLiteral("Row 3, column 4 (Amount): \"2x\"");
        // A quoted cell holding a line break: the next row begins on line 4, and is named so.
        QTest::newRow("a row over two lines")
            << QStringLiteral("h\nChecking,Food,\"31/31\n2026\",1\nChecking,Food,01/02/2026,2x\n")
            << QStringLiteral("Row 2, column 3 (Date): \"31/31\n2026\"")
            << QStringLiteral("Row 4, column 4 (Amount): \"2x\"");
    }
    void unreadableDateAsksAndCancelWritesNothing()
    {
        QFETCH(QString, file);
        QFETCH(QString, badDate);
        QFETCH(QString, badAmount);
        Fixture::addAccount(QStringLiteral("Checking"), 0);
        Fixture::addAccount(QStringLiteral("Food"), 4);
        QPointer<DelimitedImportWindow> w =
            wizardOnPage3(file.toUtf8(), 1,
                          {QStringLiteral("Account From"), QStringLiteral("Account To"), QStringLiteral("Date"),
                           QStringLiteral("Amount")});
        QVERIFY(w);
        TestEnv::prompter().reset();
        TestEnv::prompter().answers << QStringLiteral("OK") << QStringLiteral("Cancel");
        QTest::mouseClick(w->nextButton, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(TestEnv::prompter().asked.size(), 2, 10000);
        const Prompter::Request q = TestEnv::prompter().asked[1];
        QCOMPARE(q.buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Import Anyway")}));
        QVERIFY2(q.explanation.contains(badDate), qPrintable(q.explanation));
        QVERIFY2(q.explanation.contains(badAmount), qPrintable(q.explanation));
        QTRY_VERIFY(!w->isBusy());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 0LL);
        QCOMPARE(w->pages->currentIndex(), 2);
    }

    void stopsBeforeWritingWithoutAccounts()
    {
        Fixture::addAccount(QStringLiteral("Checking"), 0);
        QPointer<DelimitedImportWindow> w = wizardOnPage3("h\nFood,5\n", 1, {QStringLiteral("Memo"), QStringLiteral("Amount")});
        QVERIFY(w);
        int asked = 0;
        w->pickSideAccount = [&asked](qint64 mode, const AccountForRow&) {
            asked = int(mode);
            return qint64(-1);
        };
        // No account column: the question of a bank's file; its safe answer writes nothing.
        TestEnv::prompter().reset();
        QTest::mouseClick(w->nextButton, Qt::LeftButton);
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("This file has no Account To or Account From column."));
        const Prompter::Request q = TestEnv::prompter().asked.last();
        QCOMPARE(q.buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("One Account for Every Row")}));
        QCOMPARE(q.defaultIndex, 0);
        QCOMPARE(q.cancelIndex, 0);
        QCOMPARE(asked, 0);

        // No amount column: named before anything is asked.
        w->setColumnHeading(1, QStringLiteral("None"));
        TestEnv::prompter().reset();
        QTest::mouseClick(w->nextButton, Qt::LeftButton);
        QCOMPARE(TestEnv::prompter().messages(),
                 QStringList{QStringLiteral("You must select an Amount column, or Debit Amount and Credit Amount columns!")});
        w->setColumnHeading(1, QStringLiteral("Amount"));

        // only Account To: the picker for the From side; cancelling it writes nothing
        w->setColumnHeading(0, QStringLiteral("Account To"));
        TestEnv::prompter().reset();
        QTest::mouseClick(w->nextButton, Qt::LeftButton);
        QCOMPARE(asked, int(DelimitedImportWindow::PickFrom));
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("You have not selected an Account From column!"));
        QVERIFY(!w->isBusy());
        QCOMPARE(w->pages->currentIndex(), 2);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 0LL);
    }

    // Small files made to break the import: what each stores, row by row, and the question
    // each must ask. Stored rows read "From>To amount|payee|memo", in the order written.
    void importsSmallFilesAsWritten_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<QStringList>("answers");   // to the questions, in order
        QTest::addColumn<QStringList>("picks");     // "mode:account" for the wizard's own pickers
        QTest::addColumn<QStringList>("asked");     // texts that must be in what is asked, in order
        QTest::addColumn<QStringList>("pickedFor"); // the account texts the picker is asked for
        QTest::addColumn<QString>("stored");
        QTest::addColumn<qint64>("people");

        const QStringList dateAmount{"Date", "Payee", "Amount"};
        QTest::newRow("stray quote: its empty amount is named and left out")
            << QByteArray("Date,Payee,Amount\n12/05/2024,Plain,-3.00\n13/05/2024,\"Unclosed,-5.00\n14/05/2024,Fine,-6.00\n")
            << dateAmount << QStringList{"One Account for Every Row", "OK", "Import Anyway", "OK"}
            << QStringList{"4:Checking", "5:Food"}
            << QStringList{"3.00 USD will be paid from Checking to Food", "Row 3, column 3 (Amount): \"\"",
                           "Imported 2 Transactions. 0 skipped due to Account incompatibilities.\n1 left out: their "
                           "amount is empty or could not be read."}
            << QStringList{} << "Food>Checking -3.00|Plain|;Food>Checking -6.00|Fine|" << 2LL;
        QTest::newRow("lone CR ends its row")
            << QByteArray("Date,Payee,Amount\r\n12/05/2024,One,-3.00\r16/05/2024,Plain,-4.00\r\n") << dateAmount
            << QStringList{"One Account for Every Row", "OK", "OK"} << QStringList{"4:Checking", "5:Food"}
            << QStringList{"Imported 2 Transactions."} << QStringList{}
            << "Food>Checking -3.00|One|;Food>Checking -4.00|Plain|" << 2LL;
        // A Debit leaves the picked account and a Credit comes in, whatever their sign.
        QTest::newRow("signed Debit and Credit")
            << QByteArray("Account To,Debit,Credit\nFood,-70.55,\nFood,,-12.00\n")
            << QStringList{"Account To", "Debit Amount", "Credit Amount"} << QStringList{"OK", "OK", "OK"}
            << QStringList{"1:Checking"}
            << QStringList{"You have not selected an Account From column!", "70.55 USD will be paid from Checking to Food"}
            << QStringList{} << "Checking>Food 70.55||;Checking>Food -12.00||" << 0LL;
        // Names are looked up trimmed; a description given an account is kept as the memo.
        QTest::newRow("padded names and a description")
            << QByteArray("Account From,Account To,Payee,Amount,Memo\n Checking , Food ,  Ann Lee ,5.00,\n"
                          "Checking,Groceries run,Ann Lee ,7.00,card 12\n")
            << QStringList{"Account From", "Account To", "Payee", "Amount", "Memo"} << QStringList{"OK", "OK"}
            << QStringList{} << QStringList{"5.00 USD will be paid from Checking to Food"}
            << QStringList{"Groceries run"}
            << "Checking>Food 5.00|Ann Lee|;Checking>Food 7.00|Ann Lee|Groceries run - card 12" << 1LL;
        // A bank's file: no account column, Debit and Credit; into the account picked for the
        // file, the other side found by each payee (asked once per payee not on file).
        QTest::newRow("bank CSV with Debit and Credit")
            << QByteArray("Date,Description,Debit,Credit\n01/02/2025,Coffee Shop,-4.50,\n01/03/2025,Salary,,2500.00\n"
                          "01/04/2025,Grocer,70.55,\n01/05/2025,Refund,,-12.00\n01/06/2025,Coffee Shop,3.20,\n")
            << QStringList{"Date", "Payee", "Debit Amount", "Credit Amount"}
            << QStringList{"By Payee", "OK", "Month/Day/Year", "OK"} << QStringList{"4:Checking"}
            << QStringList{"This file has no Account To or Account From column.",
                           "4.50 USD will be paid from Checking to Coffee Shop", "Imported 5 Transactions."}
            << QStringList{"Coffee Shop", "Grocer", "Refund"}
            << "Food>Checking -4.50|Coffee Shop|;Salary>Checking 2500.00|Salary|;Food>Checking -70.55|Grocer|;"
               "Food>Checking 12.00|Refund|;Food>Checking -3.20|Coffee Shop|"
            << 4LL;
        // The example of the direction is the first row that is written (the first has no
        // amount); an empty Number cell is no check number; a company's name keeps its comma;
        // amounts as ledgers print negatives.
        QTest::newRow("first row without an amount")
            << QByteArray("Date,Payee,Amount,No\n12/05/2024,Nobody,,\n13/05/2024,Plain,3.00-,\n"
                          "14/05/2024,\"Wikimedia Foundation, Inc.\",(7.00),101\n")
            << QStringList{"Date", "Payee", "Amount", "Number"}
            << QStringList{"One Account for Every Row", "OK", "Import Anyway", "OK"} << QStringList{"4:Checking", "5:Food"}
            << QStringList{"3.00 USD will be paid from Checking to Food", "Row 2, column 3 (Amount): \"\""}
            << QStringList{} << "Food>Checking -3.00|Plain|;Food>Checking -7.00|Wikimedia Foundation, Inc.| #101" << 2LL;
        // A check number is a whole number: "12.9" is named before anything is written (Import
        // Anyway reads it as far as it reads, as the question says); "1001.00" is 1001.
        QTest::newRow("check number that is not whole")
            << QByteArray("Date,Payee,Amount,No\n12/05/2024,Plain,-3.00,12.9\n13/05/2024,Fine,-4.00,1001.00\n")
            << QStringList{"Date", "Payee", "Amount", "Number"}
            << QStringList{"One Account for Every Row", "OK", "Import Anyway", "OK"} << QStringList{"4:Checking", "5:Food"}
            << QStringList{"3.00 USD will be paid from Checking to Food", "Row 2, column 4 (Number): \"12.9\""}
            << QStringList{} << "Food>Checking -3.00|Plain| #12;Food>Checking -4.00|Fine| #1001" << 2LL;
    }
    void importsSmallFilesAsWritten()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, headings);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, picks);
        QFETCH(QStringList, asked);
        QFETCH(QStringList, pickedFor);
        QFETCH(QString, stored);
        QFETCH(qint64, people);
        QHash<QString, qint64> ids;
        ids.insert(QStringLiteral("Checking"), Fixture::addAccount(QStringLiteral("Checking"), 0));
        ids.insert(QStringLiteral("Food"), Fixture::addAccount(QStringLiteral("Food"), 4));
        ids.insert(QStringLiteral("Salary"), Fixture::addAccount(QStringLiteral("Salary"), 3));
        m_pickAnswer = ids.value(QStringLiteral("Food"));
        const qint64 peopleBefore = Fixture::count("SELECT COUNT(*) FROM People");

        QPointer<DelimitedImportWindow> w = wizardOnPage3(csv, 1, headings);
        QVERIFY(w);
        w->pickSideAccount = [&](qint64 mode, const AccountForRow&) {
            for (const QString& p : picks)
                if (p.section(u':', 0, 0).toLongLong() == mode)
                    return ids.value(p.section(u':', 1));
            return qint64(-1);
        };
        TestEnv::prompter().reset();
        TestEnv::prompter().answers = answers;
        QTest::mouseClick(w->nextButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w, 10000);

        QStringList shown;
        for (const Prompter::Request& r : TestEnv::prompter().asked)
            shown << r.message + QLatin1Char(' ') + r.explanation;
        qsizetype from = 0;
        for (const QString& text : asked) {
            while (from < shown.size() && !shown[from].contains(text))
                ++from;
            QVERIFY2(from < shown.size(), qPrintable(text + QStringLiteral(" not in:\n") + shown.join(QLatin1Char('\n'))));
        }
        QVERIFY(TestEnv::prompter().answers.isEmpty()); // every answer was used
        QCOMPARE(m_pickedNames, pickedFor);
        QCOMPARE(storedTransactions(), stored);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People") - peopleBefore, people);
    }

    // A file without account columns: the picker of the other account never opens on the
    // account just chosen for the file, so Return twice books no account to itself.
    void otherAccountPickerOpensElsewhere()
    {
        Fixture::addAccount(QStringLiteral("Checking"), 0);
        Fixture::addAccount(QStringLiteral("Food"), 4);
        QPointer<DelimitedImportWindow> w =
            wizardOnPage3("Date,Payee,Amount\n01/13/2024,Plain,-3.00\n", 1, {"Date", "Payee", "Amount"});
        QVERIFY(w);
        TestEnv::prompter().reset();
        TestEnv::prompter().answers = {QStringLiteral("One Account for Every Row"), QStringLiteral("OK"),
                                       QStringLiteral("OK")};
        int returns = 0;
        QTimer keys;
        keys.setInterval(20);
        connect(&keys, &QTimer::timeout, this, [&] {
            // the key goes where the focus is, once the picker has it
            auto* picker = qobject_cast<SelectAccountDialog*>(QApplication::activeModalWidget());
            if (picker && TestEnv::focused() && picker->isAncestorOf(TestEnv::focused())) {
                ++returns;
                QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
            }
        });
        keys.start();
        QTest::mouseClick(w->nextButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w, 10000);
        keys.stop();
        QCOMPARE(returns, 2);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 1LL);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE AccountTo <> AccountFrom AND AccountTo > 0 "
                                "AND AccountFrom > 0"),
                 1LL);
    }

    // A bank's file imported through the windows a user sees, each answered by keys at the
    // focused widget once it is on screen. While any window the import opens is open, the
    // wizard behind it is disabled and keys that reach its controls anyway change nothing; the
    // labels changed behind that window (by no key) change nothing stored: the rows are written
    // as the direction question showed them.
    void wizardTakesNoInputWhileItsImportAsks_data()
    {
        QTest::addColumn<QString>("window"); // the window over which the wizard is tried
        QTest::newRow("the question of a file without accounts")
            << QStringLiteral("This file has no Account To or Account From column.");
        QTest::newRow("the direction question") << QStringLiteral("Please confirm your desired Account To and Account From!");
        QTest::newRow("the picker of a payee naming no account") << QStringLiteral("SelectAccountDialog");
    }
    void wizardTakesNoInputWhileItsImportAsks()
    {
        QFETCH(QString, window);
        const qint64 bank = Fixture::addAccount(QStringLiteral("Checking"), 0);
        Fixture::addAccount(QStringLiteral("Food"), 4);
        QPointer<DelimitedImportWindow> w = wizardOnPage3(
            "Date,Description,Amount\n01/15/2026,Cafe Roma,-4.50\n01/16/2026,Cafe Roma,30.00\n", 1,
            {QStringLiteral("Date"), QStringLiteral("Payee"), QStringLiteral("Amount")});
        QVERIFY(w);
        w->labelPreview->selectColumn(2); // the Amount column, its type shown in the pop-up
        QCOMPARE(w->columnTypePopup->currentText(), QStringLiteral("Amount"));
        w->pickSideAccount = [bank](qint64 mode, const AccountForRow&) {
            return mode == DelimitedImportWindow::PickFileAccount ? bank : qint64(-1);
        };
        // The message boxes and the account picker a user sees.
        Prompter::install(nullptr);
        const auto opener = Globals::openers().pickAccountForName;
        Globals::openers().pickAccountForName = [](const QString& name, const AccountForRow& row) {
            SelectAccountDialog picker(QApplication::activeWindow());
            return picker.showModal(name, row);
        };
        const auto restore = qScopeGuard([opener] {
            Prompter::install(&TestEnv::prompter());
            Globals::openers().pickAccountForName = opener;
        });

        QStringList seen, faults;
        QString direction;
        bool tried = false; // once: keys that reach a live wizard would import again under it
        QPointer<QWidget> last;
        QTimer answering;
        answering.setInterval(20);
        connect(&answering, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && QApplication::activeWindow() != modal)
                modal->activateWindow();
            QWidget* focus = QApplication::focusWidget();
            if (!modal || modal == last || qobject_cast<ImportProgressDialog*>(modal) || !focus || focus->window() != modal)
                return; // a progress window goes by itself
            last = modal;
            auto* box = qobject_cast<QMessageBox*>(modal);
            const QString name = box ? box->text() : QString::fromLatin1(modal->metaObject()->className());
            seen << name;
            if (box && box->text().startsWith(QStringLiteral("Please confirm")))
                direction = box->informativeText();
            // From a timer of its own: a key that opens a further window waits in its loop.
            QTimer::singleShot(0, modal, [&, modal, box, name] {
                if (name == window && w && !tried) {
                    tried = true;
                    const QString fault = wizardTakesInput(w);
                    if (!fault.isEmpty())
                        faults << name + QStringLiteral(": ") + fault;
                    // The labels change behind the window, as no key can change them now.
                    w->setColumnHeading(2, QStringLiteral("Debit Amount"));
                    w->invertAmountsCheckBox->setChecked(true);
                }
                if (KeyRouter::instance() && KeyRouter::instance()->waitsForReader())
                    QTest::qWait(KeyRouter::answerPauseMs + 50); // a message is read first
                auto key = [](Qt::Key k) { QTest::keyClick(TestEnv::focused(), k); };
                if (box) {
                    const QString wanted = name.startsWith(QStringLiteral("This file has no"))   ? QStringLiteral("By Payee")
                                           : name.startsWith(QStringLiteral("Please confirm")) ? QStringLiteral("OK")
                                           : name.startsWith(QStringLiteral("Imported"))       ? QStringLiteral("OK")
                                                                                               : QString();
                    auto focusedButton = [] {
                        auto* b = qobject_cast<QPushButton*>(QApplication::focusWidget());
                        return b ? b->text() : QString();
                    };
                    // Tab on to the button (a key reaches the box once the keys before it have)
                    for (int i = 0; i < 6 && !wanted.isEmpty() && focusedButton() != wanted; ++i) {
                        const QString before = focusedButton();
                        key(Qt::Key_Tab);
                        QTest::qWaitFor([&] { return focusedButton() != before; }, 5000);
                    }
                    key(focusedButton() == wanted ? Qt::Key_Space : Qt::Key_Escape);
                } else if (auto* picker = qobject_cast<SelectAccountDialog*>(modal)) {
                    AccountTreeList* list = picker->accountList();
                    for (int r = 0; r < list->listCount(); ++r)
                        if (list->cellText(r, 0).trimmed() == QLatin1String("Food"))
                            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                              list->visualItemRect(list->topLevelItem(r)).center());
                    key(Qt::Key_Return);
                } else {
                    key(Qt::Key_Escape);
                }
            });
        });
        answering.start();
        w->activateWindow();
        w->nextButton->setFocus(Qt::TabFocusReason);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return); // Import
        QTRY_VERIFY2_WITH_TIMEOUT(!w, qPrintable(seen.join(QLatin1Char('|')) + QLatin1Char(' ') + faults.join(QLatin1Char('|'))), 20000);
        answering.stop();

        QCOMPARE(seen, (QStringList{QStringLiteral("This file has no Account To or Account From column."),
                                    QStringLiteral("Please confirm your desired Account To and Account From!"),
                                    QStringLiteral("SelectAccountDialog"), QStringLiteral("Imported 2 Transactions.")}));
        QVERIFY(tried);
        QCOMPARE(faults.join(QLatin1Char('\n')), QString());
        QVERIFY2(direction.endsWith(QStringLiteral("4.50 USD will be paid from Checking to Cafe Roma.")), qPrintable(direction));
        // as confirmed: the payment leaves Checking, the refund comes back into it
        QCOMPARE(storedTransactions(), QStringLiteral("Food>Checking -4.50|Cafe Roma|;Food>Checking 30.00|Cafe Roma|"));
    }

    // The account import's question about unreadable cells comes from its worker's result: it
    // is asked over a wizard that takes no input, and the accounts are written from the labels
    // read at Import, whatever the wizard holds by then.
    void accountImportAsksOverABusyWizard()
    {
        QPointer<DelimitedImportWindow> w =
            wizardOnPage3("h\nPetty Cash,Planet,12\n", 0,
                          {QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Opening Balance")});
        QVERIFY(w);
        QStringList whileAsked;
        TestEnv::prompter().reset();
        TestEnv::prompter().answers << QStringLiteral("Import Anyway") << QStringLiteral("OK");
        TestEnv::prompter().whileAsking = [&](const Prompter::Request& r) {
            if (!w || !w->isVisible())
                return; // the summary, once the wizard's work is done
            whileAsked << r.message + QStringLiteral(": ") + wizardTakesInput(w);
            w->setColumnHeading(0, QStringLiteral("Description"));
        };
        const auto restore = qScopeGuard([] { TestEnv::prompter().whileAsking = nullptr; });
        QTest::mouseClick(w->nextButton, Qt::LeftButton); // Import
        QTRY_VERIFY_WITH_TIMEOUT(!w, 10000);
        QCOMPARE(whileAsked, (QStringList{QStringLiteral("Some cells could not be read.: "),
                                          QStringLiteral("Imported 1 Account.: ")}));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts WHERE Name = 'Petty Cash' AND Type = 0 AND "
                                "StartingBalance = 12 AND Description IS NULL"),
                 1LL);
    }

    // An import stopped at a question gives the wizard back as it was: free, the keys going on
    // where Import was pressed (Return there asks again).
    void stoppedImportGivesTheWizardBack()
    {
        Fixture::addAccount(QStringLiteral("Checking"), 0);
        QPointer<DelimitedImportWindow> w =
            wizardOnPage3("h\nShop,5\n", 1, {QStringLiteral("Payee"), QStringLiteral("Amount")});
        QVERIFY(w);
        w->activateWindow();
        QTRY_VERIFY(w->isActiveWindow());
        w->nextButton->setFocus(Qt::TabFocusReason);
        const QString shown = wizardShows(w);
        QStringList whileAsked;
        TestEnv::prompter().reset();
        TestEnv::prompter().whileAsking = [&](const Prompter::Request& r) { whileAsked << r.message + ": " + wizardTakesInput(w); };
        const auto restore = qScopeGuard([] { TestEnv::prompter().whileAsking = nullptr; });
        for (int i = 0; i < 2; ++i) {
            QTest::keyClick(TestEnv::focused(), Qt::Key_Return); // Import; the question answered Cancel
            QVERIFY(!w->isBusy());
            QCOMPARE(TestEnv::focused(), w->nextButton);
            QCOMPARE(wizardShows(w), shown);
        }
        QCOMPARE(whileAsked, QStringList(2, QStringLiteral("This file has no Account To or Account From column.: ")));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), 0LL);
    }

    // ---- the window ---------------------------------------------------------------------------------

    void wizardPagesAndKinds()
    {
        AppCommands::hooks().showDelimitedImport(3);
        QPointer<DelimitedImportWindow> w = DelimitedImportWindow::existing();
        QVERIFY(w);
        QVERIFY(!(w->windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(w->kindPopup->listIndex(), 3);
        QVERIFY(w->invertAmountsCheckBox->isHidden());
        QVERIFY(w->currencyPopup->isHidden());
        QVERIFY(!w->nextButton->isEnabled());
        QVERIFY(!w->backButton->isEnabled());
        QCOMPARE(w->currencyPopup->listCount(), 1);
        QCOMPARE(w->currencyPopup->currentText(), QStringLiteral("$ (USD) DEFAULT"));
        QCOMPARE(w->exchangeRateField->text(), QStringLiteral("1.00"));

        // cancelled chooser keeps nothing; a chosen file enables Next
        QTest::mouseClick(w->chooseFileButton, Qt::LeftButton);
        QVERIFY(!w->nextButton->isEnabled());
        const QString path = writeFile("a\tb\nc\td\n");
        TestEnv::prompter().files << path;
        // by keys: Return on Choose File, and the focus moves on to Next
        w->activateWindow();
        QTRY_VERIFY(w->isActiveWindow());
        w->chooseFileButton->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->chooseFileButton));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(w->nextButton->isEnabled());
        QCOMPARE(w->fileNameLabel->text(), QFileInfo(path).fileName());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->nextButton));

        // Return presses Next
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
        QCOMPARE(w->pages->currentIndex(), 1);
        QCOMPARE(w->windowTitle(), QStringLiteral("Import Delimited Data - Step 2 of 3"));
        QTRY_VERIFY(!w->isBusy());
        // A file without a header starts at row 1, its first line; the trailing break adds a row.
        QCOMPARE(w->startRowField->text(), QStringLiteral("1"));
        QCOMPARE(w->splitPreview->listCount(), 3);
        QVERIFY(!w->splitPreview->isSkippedRow(0));
        // Start row 2 leaves out "a b": shown greyed, before the rows imported.
        w->startRowField->setText(QStringLiteral("2"));
        QTRY_VERIFY(!w->isBusy());
        QCOMPARE(w->splitPreview->listCount(), 3);
        QVERIFY(w->splitPreview->isSkippedRow(0));
        QCOMPARE(w->splitPreview->cellText(0, 1), QStringLiteral("b"));
        QCOMPARE(w->splitPreview->model()->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(),
                 QColor(150, 150, 150));
        QVERIFY(!w->splitPreview->isSkippedRow(1));
        QCOMPARE(w->splitPreview->cellText(1, 1), QStringLiteral("d"));
        QVERIFY(!w->splitPreview->model()->index(1, 0).data(Qt::ForegroundRole).isValid());
        w->startRowField->setText(QStringLiteral("0"));
        QTRY_VERIFY(!w->isBusy());
        QCOMPARE(w->splitPreview->listCount(), 3);
        QVERIFY(!w->splitPreview->isSkippedRow(0));
        w->startRowField->setText(QStringLiteral("2"));
        QTRY_VERIFY(!w->isBusy());

        // Transactions shows the currency and Invert; another kind hides and clears Invert
        AppCommands::hooks().showDelimitedImport(1);
        QCOMPARE(w->pages->currentIndex(), 1); // the same window on its page
        QVERIFY(!w->invertAmountsCheckBox->isHidden());
        w->invertAmountsCheckBox->setChecked(true);
        AppCommands::hooks().showDelimitedImport(0);
        QVERIFY(w->invertAmountsCheckBox->isHidden());
        QVERIFY(!w->invertAmountsCheckBox->isChecked());

        // labels: one column per label, None clears
        QTest::mouseClick(w->nextButton, Qt::LeftButton);
        QCOMPARE(w->importKind, QStringLiteral("account"));
        QCOMPARE(w->columnTypePopup->itemText(0), QStringLiteral("None"));
        QCOMPARE(w->columnTypePopup->count(), 12); // None, divider, ten labels ("Notes" twice)
        w->setColumnHeading(0, QStringLiteral("Name"));
        w->setColumnHeading(1, QStringLiteral("Name"));
        QCOMPARE(w->labelPreview->heading(0), QStringLiteral(" "));
        QCOMPARE(w->labelPreview->heading(1), QStringLiteral("Name"));
        w->setColumnHeading(1, QStringLiteral("None"));
        QCOMPARE(w->labelPreview->heading(1), QStringLiteral(" "));
        w->setColumnHeading(1, QStringLiteral("Notes"));
        // a click on the heading chooses the column and shows its label: the first "Notes" row
        QHeaderView* header = w->labelPreview->horizontalHeader();
        const QPoint middle(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
        QCOMPARE(w->labelPreview->highlightedColumn, 1LL);
        QCOMPARE(w->columnTypePopup->currentIndex(), 5);

        // Back to page 1 restores its size
        QTest::mouseClick(w->backButton, Qt::LeftButton);
        QCOMPARE(w->nextButton->text(), QStringLiteral("Next"));
        QTest::mouseClick(w->backButton, Qt::LeftButton);
        QVERIFY(!w->backButton->isEnabled());
        QCOMPARE(w->windowTitle(), QStringLiteral("Import Delimited Data - Step 1 of 3"));

        TestEnv::prompter().answers << QStringLiteral("Close"); // columns were labelled
        QTest::mouseClick(w->cancelButton, Qt::LeftButton);
        QTRY_VERIFY(!w);
    }

    // A bank's comma file chosen, its columns labelled and imported with the keys alone, sent
    // to the focused widget; every control of every step is a Tab stop that shows its focus,
    // in reading order, and Tab leaves the previews.
    void finishedByKeysAlone()
    {
        const qint64 bank = Fixture::addAccount(QStringLiteral("Checking"), 0);
        const qint64 food = Fixture::addAccount(QStringLiteral("Food"), 4);
        const QString path = writeFile("Date,Description,Amount,Category\r\n"
                                       "01/15/2026,\"Shop, Inc\",12.50,Food\r\n"
                                       "01/16/2026,Cafe,3.00,Food\r\n");
        AppCommands::hooks().showDelimitedImport(1);
        QPointer<DelimitedImportWindow> w = DelimitedImportWindow::existing();
        QVERIFY(w);
        w->activateWindow();
        QTRY_VERIFY(w->isActiveWindow());
        auto key = [](int k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(TestEnv::focused(), Qt::Key(k), m); };
        auto tabTo = [&key](QWidget* target) {
            for (int i = 0; i < 30 && TestEnv::focused() != target; ++i)
                key(Qt::Key_Tab);
            return TestEnv::focused() == target;
        };
        auto walk = [](QList<QWidget*> expected) {
            QList<QWidget*> stops;
            const QStringList unseen = TestEnv::unseenFocusStops(40, &stops);
            if (!unseen.isEmpty() || stops != expected) {
                QStringList names;
                for (QWidget* stop : stops)
                    names << stop->objectName() + QLatin1Char('/') + stop->property("index").toString();
                qWarning() << unseen << names;
            }
            return unseen.isEmpty() && stops == expected;
        };

        // step 1: Choose File by Space, Next by Return
        QVERIFY(tabTo(w->chooseFileButton));
        QVERIFY(walk({w->kindPopup, w->currencyPopup, w->cancelButton, w->chooseFileButton}));
        TestEnv::prompter().files << path;
        key(Qt::Key_Space);
        QCOMPARE(TestEnv::focused(), w->nextButton);
        key(Qt::Key_Return);
        QCOMPARE(w->pages->currentIndex(), 1);
        QTRY_VERIFY(!w->isBusy());

        // step 2 opens split by commas, its header line left out, the rows numbered as the
        // start row counts them
        for (size_t i = 0; i < w->delimiterCheckBoxes.size(); ++i)
            QCOMPARE(w->delimiterCheckBoxes[i]->isChecked(), i == 2);
        QCOMPARE(w->startRowField->text(), QStringLiteral("2"));
        QCOMPARE(w->splitPreview->listColumnCount(), 4);
        QVERIFY(w->splitPreview->isSkippedRow(0));
        QVERIFY(!w->splitPreview->isSkippedRow(1));
        QCOMPARE(w->splitPreview->cellText(1, 3), QStringLiteral("Food"));
        QCOMPARE(w->splitPreview->model()->headerData(0, Qt::Vertical).toInt(), 1);
        QCOMPARE(w->splitPreview->model()->headerData(1, Qt::Vertical).toInt(), 2);
        QVERIFY(!w->splitPreview->verticalHeader()->isHidden());
        QVERIFY(tabTo(w->nextButton));
        QVERIFY(walk({w->delimiterCheckBoxes[0], w->delimiterCheckBoxes[1], w->delimiterCheckBoxes[2],
                      w->delimiterCheckBoxes[3], w->delimiterCheckBoxes[4], w->otherDelimiterField, w->startRowField,
                      w->qualifierPopup, w->collapseCheckBox, w->splitPreview, w->cancelButton, w->backButton,
                      w->nextButton}));
        // the arrows stay in the preview; Ctrl+Tab and Shift+Tab leave it
        QVERIFY(tabTo(w->splitPreview));
        key(Qt::Key_Down);
        key(Qt::Key_Right);
        QCOMPARE(TestEnv::focused(), w->splitPreview);
        key(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(TestEnv::focused(), w->cancelButton);
        key(Qt::Key_Tab, Qt::ShiftModifier);
        key(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(TestEnv::focused(), w->collapseCheckBox);

        // step 3: the first row is the one the start row names
        QVERIFY(tabTo(w->nextButton));
        key(Qt::Key_Return);
        QCOMPARE(w->pages->currentIndex(), 2);
        QCOMPARE(w->labelPreview->cellText(0, 1), QStringLiteral("Shop, Inc"));
        QCOMPARE(w->labelPreview->model()->headerData(0, Qt::Vertical).toInt(), 2);
        QVERIFY(walk({w->columnTypePopup, w->invertAmountsCheckBox, w->labelPreview, w->cancelButton, w->backButton,
                      w->nextButton}));

        // Space on the preview offers the column's types; Left and Right choose the column
        QVERIFY(tabTo(w->labelPreview));
        QCOMPARE(w->labelPreview->highlightedColumn, 0LL);
        TestEnv::prompter().reset();
        TestEnv::prompter().menuChoices << QStringLiteral("Date") << QStringLiteral("Payee") << QStringLiteral("Amount");
        key(Qt::Key_Space);
        key(Qt::Key_Right);
        key(Qt::Key_Space);
        key(Qt::Key_Right);
        key(Qt::Key_Space);
        QCOMPARE(TestEnv::prompter().menusShown.size(), 3);
        QVERIFY(TestEnv::prompter().menusShown[0].startsWith(QStringLiteral("None|")));
        QCOMPARE(w->labelPreview->heading(0), QStringLiteral("Date"));
        QCOMPARE(w->labelPreview->heading(1), QStringLiteral("Payee"));
        QCOMPARE(w->labelPreview->heading(2), QStringLiteral("Amount"));
        key(Qt::Key_Left);
        QCOMPARE(w->labelPreview->highlightedColumn, 1LL);
        QCOMPARE(w->columnTypePopup->currentText(), QStringLiteral("Payee"));
        // ... and the Column Type pop-up labels the column chosen there
        key(Qt::Key_Right);
        key(Qt::Key_Right);
        QCOMPARE(w->labelPreview->highlightedColumn, 3LL);
        QCOMPARE(w->columnTypePopup->currentText(), QStringLiteral("None"));
        key(Qt::Key_Tab, Qt::ShiftModifier);
        key(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(TestEnv::focused(), w->columnTypePopup);
        key(Qt::Key_Down);
        QCOMPARE(w->labelPreview->heading(3), QStringLiteral("Account To"));

        // Return imports
        w->pickSideAccount = [bank](qint64 mode, const AccountForRow&) { return mode == DelimitedImportWindow::PickFrom ? bank : -1; };
        TestEnv::prompter().reset();
        TestEnv::prompter().answers << QStringLiteral("OK")  // no Account From column
                                    << QStringLiteral("OK")  // the direction
                                    << QStringLiteral("OK"); // the count
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!w, 10000);
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("Imported 2 Transactions."));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE AccountFrom = ? AND AccountTo = ?", {bank, food}),
                 2LL);
        QCOMPARE(Fixture::value("SELECT Amount FROM Transactions WHERE DateCreated LIKE '2026-01-15%'").toDouble(), 12.5);
        // the quoted comma stayed inside its payee
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions t JOIN People p ON p.ID = t.Payee "
                                "WHERE (p.FirstName || ' ' || p.LastName) LIKE '%Shop%Inc%'"),
                 1LL);
    }

    // Space on the preview opens the Column Type menu on the column's type: the arrows move on
    // from it (seven Downs from an unlabelled column's "None" reach Date), Return alone keeps it.
    void columnTypeMenuOpensOnTheColumnsType_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("chosen");
        const int down = Qt::Key_Down, up = Qt::Key_Up, ret = Qt::Key_Return;
        QTest::newRow("unlabelled, seven Downs")
            << 0 << QList<int>{down, down, down, down, down, down, down, ret} << QStringLiteral("Date");
        QTest::newRow("Payee, Down") << 1 << QList<int>{down, ret} << QStringLiteral("Amount");
        QTest::newRow("Payee, Up") << 1 << QList<int>{up, ret} << QStringLiteral("Account From");
        QTest::newRow("Payee, Return") << 1 << QList<int>{ret} << QStringLiteral("Payee");
    }
    void columnTypeMenuOpensOnTheColumnsType()
    {
        QFETCH(int, column);
        QFETCH(QList<int>, keys);
        QFETCH(QString, chosen);
        QPointer<DelimitedImportWindow> w =
            wizardOnPage3("When,Who,How Much\n1/2/2026,Shop,5\n", 1, {QStringLiteral(" "), QStringLiteral("Payee")});
        QVERIFY(w);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        const QRect cell = w->labelPreview->visualRect(w->labelPreview->tableModel()->index(0, column));
        QTest::mouseClick(w->labelPreview->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(TestEnv::focused(), w->labelPreview);
        QCOMPARE(w->labelPreview->highlightedColumn, qint64(column));
        QVERIFY(TestEnv::keysInNextMenu(keys, [] { QTest::keyClick(TestEnv::focused(), Qt::Key_Space); }));
        QCOMPARE(w->labelPreview->heading(column), chosen);
        QCOMPARE(w->columnTypePopup->currentText(), chosen);
    }

    // Escape is Cancel: it closes the wizard at once, and asks first once columns are labelled,
    // also when the focus is in a preview.
    void escapeIsCancel()
    {
        AppCommands::hooks().showDelimitedImport(0);
        QPointer<DelimitedImportWindow> w = DelimitedImportWindow::existing();
        w->activateWindow();
        QTRY_VERIFY(w->isActiveWindow());
        QTest::keyClick(TestEnv::focused(), Qt::Key_Escape);
        QTRY_VERIFY(!w);
        QVERIFY(TestEnv::prompter().asked.isEmpty());

        w = wizardOnPage3("Name,Type\nPetty Cash,cash\n", 0, {QStringLiteral("Name")});
        QVERIFY(w);
        w->activateWindow();
        QTRY_VERIFY(w->isActiveWindow());
        w->labelPreview->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(TestEnv::focused(), w->labelPreview);
        TestEnv::prompter().reset();
        QTest::keyClick(TestEnv::focused(), Qt::Key_Escape); // answered Cancel
        QCOMPARE(TestEnv::prompter().messages(), QStringList{QStringLiteral("Close the import without importing?")});
        QCOMPARE(TestEnv::prompter().asked[0].cancelIndex, 0); // a warning: Escape and Return keep the window
        QCOMPARE(TestEnv::prompter().asked[0].defaultIndex, 0);
        QVERIFY(w && w->isVisible());
        TestEnv::prompter().answers << QStringLiteral("Close");
        QTest::mouseClick(w->cancelButton, Qt::LeftButton); // the button asks alike
        QTRY_VERIFY(!w);
        QCOMPARE(TestEnv::prompter().asked.size(), 2);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts WHERE Name = 'Petty Cash'"), 0LL);
    }

    // The start row counts the file's lines from 1, as both previews number their rows: the
    // first row imported is the line the field names.
    void startRowNamesTheFirstLineImported_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("typed"); // empty: the row the file opens with
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("number");
        QTest::newRow("header") << QByteArray("Date,Amount\n01/15/2026,5\n") << "" << "2" << "01/15/2026" << 2;
        QTest::newRow("no header") << QByteArray("01/15/2026,5\n01/16/2026,6\n") << "" << "1" << "01/15/2026" << 1;
        QTest::newRow("typed 3") << QByteArray("a,1\nb,2\nc,3\n") << "3" << "3" << "c" << 3;
    }

    void startRowNamesTheFirstLineImported()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, typed);
        QFETCH(QString, field);
        QFETCH(QString, first);
        QFETCH(int, number);
        AppCommands::hooks().showDelimitedImport(1);
        QPointer<DelimitedImportWindow> w = DelimitedImportWindow::existing();
        TestEnv::prompter().files << writeFile(csv);
        QTest::mouseClick(w->chooseFileButton, Qt::LeftButton);
        QTest::mouseClick(w->nextButton, Qt::LeftButton);
        QTRY_VERIFY(!w->isBusy());
        if (!typed.isEmpty()) {
            w->startRowField->selectAll();
            QTest::keyClicks(w->startRowField, typed);
            QTRY_VERIFY(!w->isBusy());
        }
        QCOMPARE(w->startRowField->text(), field);
        const int firstRow = number - 1; // the lines before it are shown greyed
        QCOMPARE(w->splitPreview->isSkippedRow(firstRow - 1), firstRow > 0);
        QVERIFY(!w->splitPreview->isSkippedRow(firstRow));
        QCOMPARE(w->splitPreview->cellText(firstRow, 0), first);
        QCOMPARE(w->splitPreview->model()->headerData(firstRow, Qt::Vertical).toInt(), number);
        QTest::mouseClick(w->nextButton, Qt::LeftButton);
        QCOMPARE(w->labelPreview->cellText(0, 0), first);
        QCOMPARE(w->labelPreview->model()->headerData(0, Qt::Vertical).toInt(), number);
        QCOMPARE(w->labelled().cell(0, 0), first);
    }

    // Import that cannot start says why, writes nothing and leaves the wizard on its labels:
    // an empty file, a file whose rows from the start row on are empty, no column labelled.
    void importThatCannotStartSaysWhy_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<int>("kindRow");
        QTest::addColumn<QString>("message"); // %1: the file's name
        QTest::addColumn<QString>("explanation");

        const QString empty = QStringLiteral("The file \"%1\" is empty.");
        const QString emptyWhy = QStringLiteral("There is nothing in it to import. Please choose another file.");
        const QString unlabelledWhy = QStringLiteral("Choose a column in the list, then what it holds in the Column Type menu.");
        QTest::newRow("0 bytes, transactions") << QByteArray() << 1 << empty << emptyWhy;
        QTest::newRow("0 bytes, accounts") << QByteArray() << 0 << empty << emptyWhy;
        QTest::newRow("blank lines, people") << QByteArray("\r\n\r\n") << 3 << empty << emptyWhy;
        QTest::newRow("only the header, from row 2")
            << QByteArray("Date,Payee,Amount\n") << 1 << QStringLiteral("The file \"%1\" has no rows to import.")
            << QStringLiteral("Its rows from the start row on are empty. To import earlier rows, go back and change "
                              "\"Start import at row\".");
        const QByteArray rows("Date,Payee,Amount\n01/15/2026,Cafe,3.00\n");
        QTest::newRow("no label, transactions")
            << rows << 1 << QStringLiteral("Please label at least the Date and Amount columns.") << unlabelledWhy;
        QTest::newRow("no label, accounts") << rows << 0 << QStringLiteral("Please label at least the Name column.")
                                            << unlabelledWhy;
        QTest::newRow("no label, customers")
            << rows << 5
            << QStringLiteral("Please label at least one name column: Full Name, First Name, Last Name or Company.")
            << unlabelledWhy;
    }
    void importThatCannotStartSaysWhy()
    {
        QFETCH(QByteArray, csv);
        QFETCH(int, kindRow);
        QFETCH(QString, message);
        QFETCH(QString, explanation);
        QPointer<DelimitedImportWindow> w = wizardOnPage3(csv, kindRow, {});
        QVERIFY(w);
        const QString before = Fixture::snapshot({"Accounts", "People", "Transactions"});
        w->activateWindow();
        QTRY_VERIFY(w->isActiveWindow());
        w->nextButton->setFocus();
        TestEnv::prompter().reset();
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return); // Import
        QCOMPARE(TestEnv::prompter().messages(), QStringList{message.arg(QFileInfo(w->filePath).fileName())});
        QCOMPARE(TestEnv::prompter().asked.first().explanation, explanation);
        QVERIFY(w && w->isVisible() && !w->isBusy());
        QCOMPARE(w->pages->currentIndex(), 2);
        QCOMPARE(w->nextButton->text(), QStringLiteral("Import"));
        QCOMPARE(Fixture::snapshot({"Accounts", "People", "Transactions"}), before);
    }

    void unreadableFileIsNamed()
    {
        AppCommands::hooks().showDelimitedImport(0);
        QPointer<DelimitedImportWindow> w = DelimitedImportWindow::existing();
        const QString path = writeFile(QByteArray("ab\0cd", 5), QStringLiteral(".bin"));
        // dropped on the window: a missing file is ignored, an existing one taken
        auto drop = [&w](const QString& file) {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(file)});
            QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(w, &enter);
            QDropEvent event(QPointF(300, 200), Qt::CopyAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(w, &event);
        };
        drop(path + QStringLiteral(".missing"));
        QVERIFY(w->filePath.isEmpty());
        QVERIFY(!w->nextButton->isEnabled());
        drop(path);
        QCOMPARE(w->filePath, path);
        QTest::mouseClick(w->nextButton, Qt::LeftButton);
        QTRY_VERIFY(!w->isBusy());
        QCOMPARE(TestEnv::prompter().lastMessage(),
                 QStringLiteral("The file could not be read: ") + QFileInfo(path).fileName());
        QCOMPARE(w->splitPreview->listCount(), 0);
    }

    void setupAssistantHandsOverItsFile()
    {
        // The assistant's file buttons need both file imports; the IIF one is a stand-in here.
        AppCommands::hooks().importIIF = [](const QString&, const QString&) {};
        CompanySettingsWindow* settings = CompanySettingsWindow::instance();
        settings->enableImportButtons();
        QVERIFY(settings->importAccountsButton->isEnabled());
        const QString path = writeFile("Name,Type\nPetty Cash,cash\n");
        TestEnv::prompter().files << path;
        QTest::mouseClick(settings->importAccountsButton, Qt::LeftButton); // accounts page: Import From File...
        QPointer<DelimitedImportWindow> w = DelimitedImportWindow::existing();
        QVERIFY(w);
        QVERIFY(w->isFromCompanySetup);
        QCOMPARE(w->filePath, path);
        QCOMPARE(w->kindPopup->listIndex(), 0);
        QCOMPARE(w->fileNameLabel->text(), QFileInfo(path).fileName());
        QVERIFY(w->nextButton->isEnabled());

        QTest::mouseClick(w->nextButton, Qt::LeftButton); // opens split by commas, after the header
        QTRY_VERIFY(!w->isBusy());
        QTest::mouseClick(w->nextButton, Qt::LeftButton);
        w->setColumnHeading(0, QStringLiteral("Name"));
        w->setColumnHeading(1, QStringLiteral("Type"));
        TestEnv::prompter().reset();
        QTest::mouseClick(w->nextButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w, 10000);
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("Imported 1 Account."));
        QCOMPARE(Fixture::count("SELECT Type FROM Accounts WHERE Name = 'Petty Cash'"), 1LL);
        delete settings;
        AppCommands::hooks().importIIF = nullptr;
    }
};

QM_TEST_MAIN(TestImportDelim)
#include "tst_importdelim.moc"
