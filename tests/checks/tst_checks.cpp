// Check printing: the amount in words, the check layouts and their editor, the split-line
// chooser, and printing checks to PDF (read back with poppler's tools).
#include "Fixtures.h"
#include "TestCompany.h"
#include "TestSupport.h"

#include "PdfWords.h"

#include "checks/CheckEditorView.h"
#include "checks/CheckView.h"
#include "checks/CheckLayoutText.h"
#include "checks/CheckPageSetup.h"
#include "checks/PrintedCheck.h"
#include "checks/CheckPrinting.h"
#include "checks/CheckText.h"
#include "checks/MicrGlyphs.h"
#include "checks/CheckPrintSetupWindow.h"
#include "checks/SelectSplitPartDialog.h"
#include "app/CompanySchema.h"
#include "controls/LocalizedBevelButton.h"
#include "controls/LocalizedStaticText.h"
#include "controls/AlternatingListBox.h"
#include "entry/EntryWindows.h"
#include "entry/SplitLineList.h"
#include "entry/TransactionWindow.h"
#include "controls/SelectAllEditField.h"
#include "mainwindow/MainWindow.h"
#include "model/Formatters.h"
#include "model/Globals.h"
#include "model/ValueText.h"
#include "platform/Db.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStackedWidget>
#include <QTimer>
#include <QWheelEvent>
#include <functional>

namespace {

// The print dialog points the printer at a PDF file; the page-setup dialog applies `pageEdit`.
class PdfPrompter : public ScriptedPrompter {
public:
    // init() gives this a new value before each test. Tests of a refused or cancelled print then
    // check that no file exists at this path, so it must not be shared between tests.
    QString pdfPath;
    // Counts calls, including those the script cancels: silentEnds() expects 1 after a cancelled
    // dialog. The members declared in this class are not known to the base class, so reset()
    // called in the middle of a test leaves them as they are; init() clears them by hand.
    int printDialogs = 0;
    int pageSetupDialogs = 0;
    QPageLayout printedLayout;
    // May stay empty: the page-setup dialog is then accepted without changing the printer. A test
    // that sets it describes what the user would have chosen in the dialog.
    std::function<void(QPrinter&)> pageEdit;
    std::function<void(QPrinter&)> printerPaper; // the paper the chosen printer sets

    // Stands in for the user at the print dialog. With printAccepted false it returns before the
    // output is redirected, so a cancelled print leaves no PDF behind. Otherwise the paper change
    // comes first, as if made in the dialog, and only then is the job sent to the file.
    bool printDialog(QPrinter& printer, QWidget*) override
    {
        ++printDialogs;
        printedLayout = printer.pageLayout();
        if (!printAccepted)
            return false;
        if (printerPaper)
            printerPaper(printer);
        // Without this redirection the job would go to a real printer or print queue. The file
        // written here is what pdfPages(), pdfText() and the other helpers read back.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfPath);
        return true;
    }
    // Works on the caller's own QPrinter, as the real dialog does, so the window under test reads
    // the new page layout from that printer after this returns true.
    bool pageSetupDialog(QPrinter& printer, QWidget*) override
    {
        ++pageSetupDialogs;
        if (!printAccepted)
            return false;
        if (pageEdit)
            pageEdit(printer);
        return true;
    }
};

// Gives the program's standard output only; the exit code is not looked at. A program that cannot
// be started, or that runs longer than 30 seconds, gives an empty string. The helpers below then
// find nothing to match and the comparison in the test fails, so a broken tool shows up as a
// failed test and not as a hang.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads the "Pages:" line of pdfinfo's report. A file that does not exist or cannot be read gives
// -1, which no test expects, so a print that wrote nothing cannot pass for a count of pages.
int pdfPages(const QString& path)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {path}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The size is kept as pdfinfo writes it, width first, for example "612 x 252". Tests compare this
// text directly or split it at " x " to get the two numbers.
QString pdfPageSize(const QString& path)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+ x [\\d.]+) pts"))
                                          .match(run(QStringLiteral("pdfinfo"), {path}));
    return m.hasMatch() ? m.captured(1) : QString();
}

// The text of the PDF, every run of blanks made one blank.
QString pdfText(const QString& path)
{
    // The final "-" sends the text to standard output, where run() can collect it. The -layout
    // option keeps words that stand side by side on one line, and simplified() removes the padding
    // between them, so that a phrase such as "Ann Landlord" can be found with contains().
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}).simplified();
}

// The left edge and the bottom of each word of the PDF (points from the paper's top left).
QHash<QString, QPointF> pdfWords(const QString& path)
{
    const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    QHash<QString, QPointF> words;
    // The captures are 1 = xMin, 2 = yMin, 3 = xMax, 4 = yMax and 5 = the word. The y values grow
    // downwards, so yMax, capture 4, is the bottom edge, the one nearest the text's baseline.
    const QRegularExpression re(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // A word printed more than once keeps its first place. The result therefore suits tests
        // that look for words occurring once; where repeated words matter, pdfWordBoxes() keeps
        // them apart.
        if (!words.contains(m.captured(5)))
            words.insert(m.captured(5), QPointF(m.captured(1).toDouble(), m.captured(4).toDouble()));
    }
    return words;
}

// Every word of the PDF with its box (points from the paper's top left), in the file's order.
QList<QPair<QString, QRectF>> pdfWordBoxes(const QString& path)
{
    // Unlike pdfWords(), nothing is merged here: a repeated word has one entry for each time it is
    // printed. The payee test depends on that, because it picks out the "OF" of the payee line by
    // its height on the page.
    const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    QList<QPair<QString, QRectF>> words;
    const QRegularExpression re(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        words.append({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                            QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

// The page rendered at 72 dpi (one pixel per point).
QImage pdfImage(const QString& path)
{
    // The path has no extension, because pdftoppm adds ".png" to the name itself. With -singlefile
    // it renders one page and leaves the page number out of the name, so the result is exactly
    // base + ".png".
    const QString base = TestEnv::newPath(QString());
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                       path, base});
    // When the tool wrote nothing, the image is null and has no pixels to count. The caller checks
    // isNull() first, since a test for "no ink here" would otherwise succeed on an empty image.
    return QImage(base + QStringLiteral(".png"));
}

// Counts pixels whose grey value is below 100 out of 255, so black ink counts while the check's
// border, grey 170, does not. The area is cut off at the image's right and bottom edges only, so
// its left and top must not be negative. A QRect's right and bottom are inclusive: QRect(420, 105,
// 110, 1) is the single row 105 from x 420 to 529.
int darkPixels(const QImage& image, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y)
        for (int x = area.left(); x <= area.right() && x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
                ++n;
    return n;
}

// Builds the page through CheckPageSetup::toText(), so the tests store page setups in the form the
// program itself writes. The margin is in points and is the same on all four sides.
QString pageText(QPageSize::PageSizeId paper, QPageLayout::Orientation orientation, double margin)
{
    return CheckPageSetup::toText(
        QPageLayout(QPageSize(paper), orientation, QMarginsF(margin, margin, margin, margin), QPageLayout::Point));
}

QString letterText(double margin) { return pageText(QPageSize::Letter, QPageLayout::Portrait, margin); }

// Check stock: a sheet 8.5 by 3.5 inches with margins of 20 points.
QString checkStockText()
{
    // 8.5 by 3.5 inches at 72 points to the inch is 612 by 252. ExactMatch keeps Qt from replacing
    // the size with a standard paper that happens to be close to it.
    return CheckPageSetup::toText(
        QPageLayout(QPageSize(QSizeF(612, 252), QPageSize::Point, QString(), QPageSize::ExactMatch),
                    QPageLayout::Portrait, QMarginsF(20, 20, 20, 20), QPageLayout::Point));
}

// Where `phrase` is printed, as consecutive words of the PDF: empty when it is found with every
// word inside `frame`, else what is wrong.
QString phraseInside(const QList<PrintedWord>& words, const QString& phrase, const QRectF& frame)
{
    // Looks for the phrase as a run of whole words, so "March rent" is not found when something
    // else stands between its two words. Splitting with SkipEmptyParts makes doubled blanks
    // harmless.
    const QStringList wanted = phrase.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int start = 0; start + wanted.size() <= words.size(); ++start) {
        bool match = true;
        for (int k = 0; k < wanted.size() && match; ++k)
            match = words.at(start + k).text == wanted.at(k);
        // Only the first full occurrence of the phrase is judged. Once it is found, the function
        // returns either its first misplaced word or an empty string, and later occurrences are
        // not looked at.
        if (!match)
            continue;
        for (int k = 0; k < wanted.size(); ++k) {
            const PrintedWord& w = words.at(start + k);
            // A word box may pass the frame by half a point at the sides and by one point above
            // and below. The box is measured from font metrics and rounded coordinates, so an
            // exact comparison would reject text that stands right on the edge.
            if (w.x0 < frame.left() - 0.5 || w.x1 > frame.right() + 0.5 || w.y0 < frame.top() - 1
                || w.y1 > frame.bottom() + 1)
                return QStringLiteral("\"%1\" at x %2 to %3, y %4 to %5 is outside the printable area")
                    .arg(w.text).arg(w.x0).arg(w.x1).arg(w.y0).arg(w.y1);
        }
        return QString();
    }
    return QStringLiteral("\"%1\" is not printed").arg(phrase);
}

// Changes an existing row only; for a format whose row was deleted, the statement does nothing. An
// empty QVariant as page setup stores NULL, which is how a format without a chosen page looks.
void setFormatRow(qint64 format, const QVariant& layout, const QVariant& pageSetup)
{
    Fixture::exec("UPDATE CheckPrintFormats SET LayoutText = ?, PageSetupString = ? WHERE ActualType = ?",
                  {layout, pageSetup, format});
}

// A NULL and an empty text both come back as an empty string, so this cannot tell a layout never
// written from one stored without fields.
QString storedLayout(qint64 format)
{
    return Fixture::value("SELECT LayoutText FROM CheckPrintFormats WHERE ActualType = ?", {format}).toString();
}

// Runs `step` once the modal dialog of class T is up (polling the event loop).
template <class T>
void whenModal(std::function<void(T*)> step)
{
    // A modal dialog blocks its caller in an event loop of its own. The step must therefore be
    // arranged before the call that opens the dialog, and this timer then ticks inside the
    // dialog's loop. It lives on the heap because this function returns long before the dialog
    // appears.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        // The cast is null while no modal window is up, and also for a modal window of another
        // class. In both cases the timer simply goes on polling.
        if (T* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before the step runs, because a step may itself process events, for example
            // while waiting for the window to become active. Another tick would then start the
            // same step a second time. The timer is deleted later, since this code runs inside its
            // own signal.
            timer->stop();
            timer->deleteLater();
            step(w);
            if (w->isVisible()) // a step that did not close the dialog fails its test instead of hanging
                QTimer::singleShot(0, w, [w] { w->reject(); });
        }
    });
    timer->start();
}

// The point is in the coordinates of the list's viewport, so the mouse events made from it must be
// sent to list->viewport() and not to the list itself.
QPoint rowCentre(AlternatingListBox* list, int row)
{
    return list->visualItemRect(list->Row(row)).center();
}

// A key pressed where the user's keys go: the focused widget.
void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(TestEnv::focused(), key, modifiers);
}

} // namespace

// Qt Test runs the private slots: initTestCase() once, then init(), the test and cleanup() for
// every test function and again for every row of its _data() function. Each row thus starts with a
// new company file and the same four fixture records. The helpers stand above "private slots" so
// that they are not run as tests. Most tests act through the windows or Globals, then compare the
// stored rows, the prompter's record of questions, or the PDF.
class TestChecks : public QObject {
    Q_OBJECT

    PdfPrompter m_prompter;
    // Ids of the records init() creates. They belong to the company opened for the current test
    // and mean nothing in the next one. The bank account starts with check format 0; tests of the
    // other formats change that column themselves.
    qint64 m_bank = 0, m_expense = 0, m_cash = 0, m_payee = 0;

    // Every row a print must leave alone.
    static QString snapshot() { return Fixture::snapshot({"Transactions", "Accounts", "CheckPrintFormats"}); }

    // Opens the window by the route the program uses and then fetches it through existing(). The
    // window deletes itself some time after it closes, so callers that close it hold the result in
    // a QPointer and wait for that to become null.
    CheckPrintSetupWindow* openLayout(int format)
    {
        Globals::openers().editCheckFormat(nullptr, format);
        CheckPrintSetupWindow* w = CheckPrintSetupWindow::existing();
        // The result of the wait is dropped on purpose. Tests that use only the mouse or call
        // methods need no more than this; tests that type go through openActiveLayout(), which
        // does fail when the window is not active.
        if (w)
            (void)QTest::qWaitForWindowExposed(w);
        return w;
    }

    // The layout window of `format`, active, as the user's keys need it; nullptr when it did
    // not open or become active.
    CheckPrintSetupWindow* openActiveLayout(int format)
    {
        CheckPrintSetupWindow* w = openLayout(format);
        if (!w)
            return nullptr;
        w->activateWindow();
        return QTest::qWaitForWindowActive(w) ? w : nullptr;
    }

    // Presses Tab in the layout editor until the field of `label` is chosen.
    static bool chooseByTab(CheckEditorView* c, const QString& label)
    {
        // The bound keeps a label that is not in the layout from looping for ever. The default
        // layout has five fields, and the window has five buttons that take the focus, so 20
        // presses go round more than once. A field that is already chosen returns true without any
        // key.
        for (int i = 0; i < 20; ++i) {
            // The focus is tested as well as the selection, because the arrow keys a test sends
            // next go to the focused widget. A chosen field is of no use while a button holds the
            // focus.
            if (QApplication::focusWidget() == c && c->selectedItem >= 0
                && CheckLayoutText::read(c->itemTexts.at(c->selectedItem)).label == label)
                return true;
            pressKey(Qt::Key_Tab);
        }
        return false;
    }

    // A page position of the layout editor as a point on its canvas.
    static QPoint onCanvas(CheckEditorView* c, int x, int y)
    {
        // The scroll positions count steps of ten points. With scrollY at 3, the page position
        // (60, 99) is the canvas point (60, 69). Mouse events need the canvas point, while
        // itemAt() and the stored layouts use page positions.
        return QPoint(x - 10 * int(c->scrollX), y - 10 * int(c->scrollY));
    }

private slots:
    void initTestCase()
    {
        // Installed once for the whole run. cleanupTestCase() puts the shared prompter back,
        // because this one is a member of the test object and must not stay installed after it is
        // gone.
        Prompter::install(&m_prompter);
        CheckPrinting::registerCheckWindows();
        registerEntryWindows();
        // Stops the run at the start with a clear reason. Without the tools every helper would
        // return empty text, and the printing tests would fail with misleading messages. Finding
        // pdftotext stands for the package, which also brings pdfinfo and pdftoppm.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(), "poppler-utils is needed");
    }

    void cleanupTestCase() { Prompter::install(&TestEnv::prompter()); }

    void init()
    {
        // The company must be open before the accounts, the payee and the company name are added
        // below, since they are stored in its file. It is new for each test, so changes to formats
        // and accounts do not carry over.
        TestEnv::openNewCompany();
        m_prompter.reset();
        m_prompter.pdfPath = TestEnv::newPath(QStringLiteral(".pdf"));
        m_prompter.printDialogs = m_prompter.pageSetupDialogs = 0;
        m_prompter.pageEdit = nullptr;
        m_prompter.printerPaper = nullptr;
        // A new printer object drops whatever page an earlier test left behind. Letter paper with
        // no margins is the page the standard check is printed on, so in a PDF of format 0 the
        // positions are measured from the corner of a 612 by 792 sheet.
        App().printerPageSetup = std::make_unique<QPrinter>();
        App().printerPageSetup->setPageSize(QPageSize(QPageSize::Letter));
        App().printerPageSetup->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        // LastCheckNumber 12 serves as a marker: plainPaymentPrintsOneStandardCheck() prints check
        // 7 and then expects the column still to hold 12.
        m_bank = Fixture::addAccount(QStringLiteral("Checking"), 0,
                                     {{"BankNo", QStringLiteral("123456789 987654321")}, {"CheckPrintFormat", 0},
                                      {"LastCheckNumber", 12}});
        m_expense = Fixture::addAccount(QStringLiteral("Rent"), 4);
        // Type 1 is not a bank account. refusedChecks() relies on that: a payment from this
        // account must be turned away before the print dialog.
        m_cash = Fixture::addAccount(QStringLiteral("Petty Cash"), 1);
        m_payee = Fixture::addPerson(QStringLiteral("Ann"), QStringLiteral("Landlord"),
                                     {{"Address1", QStringLiteral("1 Main St")}, {"City", QStringLiteral("Springfield")},
                                      {"State", QStringLiteral("IL")}, {"Zip", QStringLiteral("62701")}});
        Globals::saveCompanySetting(QStringLiteral("CompanyName"), QStringLiteral("Quill Co"));
    }

    void cleanup()
    {
        // A test that fails half-way returns with its window still open. It is deleted directly,
        // because close() could ask about unsaved changes. If it were left, existing() would hand
        // this old window, with the closed company's layout, to the next test.
        if (CheckPrintSetupWindow* w = CheckPrintSetupWindow::existing())
            delete w;
        TestEnv::closeCompany();
    }

    // ---- amount in words ----

    void amountInWords_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("words");
        QTest::newRow("1234.56") << 1234.56 << "One Thousand Two Hundred Thirty Four and 56/100";
        QTest::newRow("100") << 100.0 << "One Hundred and 00/100";
        QTest::newRow("20") << 20.0 << "Twenty and 00/100";
        QTest::newRow("12.5") << 12.5 << "Twelve and 50/100";
        QTest::newRow("105") << 105.0 << "One Hundred Five and 00/100";
        QTest::newRow("1,000,000") << 1000000.0 << "One Million and 00/100";
        QTest::newRow("120,000") << 120000.0 << "One Hundred Twenty Thousand and 00/100";
        // Below one dollar there is no word for the whole part, not even "Zero", so the text
        // starts with "and". Zero itself follows the same rule and gives "and 00/100".
        QTest::newRow("0.45") << 0.45 << "and 45/100";
        QTest::newRow("0") << 0.0 << "and 00/100";
        QTest::newRow("999,999,999.99")
            << 999999999.99
            << "Nine Hundred Ninety Nine Million Nine Hundred Ninety Nine Thousand Nine Hundred Ninety Nine and 99/100";
        // 1,000,005 has an empty thousands group, which must not leave a stray "Thousand". The
        // next row has groups 10, 019 and 090, whose leading and trailing zeros must not add words
        // either.
        QTest::newRow("1,000,005") << 1000005.0 << "One Million Five and 00/100";
        QTest::newRow("10,019,090.07") << 10019090.07 << "Ten Million Nineteen Thousand Ninety and 07/100";
        QTest::newRow("0.994") << 0.994 << "and 99/100";
        // 1.125 can be held exactly in binary, so this is a true tie between 12 and 13 cents. Half
        // a cent goes up; rounding to the even digit would give 12 and make the words differ from
        // the printed figures.
        QTest::newRow("1.125 rounds up like the figures") << 1.125 << "One and 13/100";
        // With half a cent rounded up, this would be 1,000,000,000.00, one cent more than the
        // largest amount that has words. The limit thus applies to the rounded amount and not to
        // the one passed in. refusedChecks() uses the same number to reach the "too large"
        // message.
        QTest::newRow("999,999,999.995 has no words") << 999999999.995 << "";
        QTest::newRow("negative has no words") << -5.0 << "";
    }

    void amountInWords()
    {
        QFETCH(double, amount);
        QFETCH(QString, words);
        // Without a painter no text can be measured, so the width of 100000 is ignored and no
        // stars are added. The plain words come back whatever the width.
        QCOMPARE(ValueText::wordsForAmount(amount, nullptr, 100000), words);
        if (!words.isEmpty()) {
            // the figures say the same cents as the words
            const QString figures = Formatters::formatMoney(ValueText::formatAmount(amount), false, false, QString());
            // The words end in six characters such as "56/100", whose first two are the cents; the
            // figures end in the same two digits. This holds the two ways of rounding together,
            // for 1.125 as "13" in both. Amounts without words are skipped, as they have nothing
            // to compare.
            QCOMPARE(figures.right(2), words.right(6).left(2));
        }
    }

    // The words of every amount fit the amount line of the standard check: smaller type down to
    // the legible minimum, then a second line above the line's baseline, never past the room
    // before the currency word.
    void wordsFitTheAmountLine_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<int>("lines");
        QTest::newRow("0.01") << 0.01 << 1;
        QTest::newRow("1,234.56") << 1234.56 << 1;
        QTest::newRow("177,777.77") << 177777.77 << 1;
        QTest::newRow("777,777,777.77") << 777777777.77 << 2;
        QTest::newRow("999,999,999.99") << 999999999.99 << 2;
    }

    void wordsFitTheAmountLine()
    {
        QFETCH(double, amount);
        QFETCH(int, lines);
        // Nothing is drawn here. The image only serves as the paint device, so that the layout
        // function and the checks below measure text at the same resolution.
        QImage image(550, 240, QImage::Format_ARGB32);
        QPainter g(&image);
        QFont f = g.font();
        f.setPixelSize(12);
        g.setFont(f);
        // The amount line ends at 485 and the word "DOLLARS" takes the last part of it. What is
        // left is the width each line of words must keep to.
        const int room = 485 - int(QFontMetricsF(f, g.device()).horizontalAdvance(QStringLiteral("DOLLARS")));
        const CheckText::WordsLayout layout = CheckText::wordsLayout(amount, g, 12, room);
        QCOMPARE(layout.lines.size(), lines);
        QVERIFY(layout.pixelSize >= CheckText::MinWordsSize && layout.pixelSize <= 12);
        f.setPixelSize(layout.pixelSize);
        const QFontMetricsF m(f, g.device());
        for (const QString& line : layout.lines)
            QVERIFY2(m.horizontalAdvance(line) <= room, qPrintable(line));
        // nothing lost: the words read whole, the stars fill only the last line
        QString joined = layout.lines.join(QLatin1Char(' '));
        // The stars are padding and the words themselves end in "/100", so taking every star off
        // the end cannot remove part of the amount. What remains must be the full words, with the
        // line break standing for one blank.
        while (joined.endsWith(QLatin1Char('*')))
            joined.chop(1);
        QCOMPARE(joined, ValueText::wordsForAmount(amount, nullptr, 0));
        QVERIFY(!layout.lines.first().contains(QLatin1Char('*')) || lines == 1);
        if (lines == 2) {
            // A second line is allowed only once the type has reached its smallest size. A layout
            // of two lines in larger type would mean that the break came before shrinking had been
            // tried to the end.
            QCOMPARE(layout.pixelSize, CheckText::MinWordsSize);
            // the first line sits above the second with its descent clear of the second's ascent
            QVERIFY(layout.lineSpacing >= int(m.ascent() + m.descent()));
            // 151 is taken as the baseline of the second line. One line spacing higher is the
            // first line's baseline, and its ascent above that is the top of the text, which must
            // stay below 130.
            QVERIFY(151 - layout.lineSpacing - m.ascent() > 130); // below the payee line
        }
    }

    void starsFillToTheWidth()
    {
        QImage image(600, 50, QImage::Format_ARGB32);
        QPainter g(&image);
        QFont f = g.font();
        f.setPixelSize(12);
        g.setFont(f);
        const QFontMetricsF m(g.font(), g.device());
        const QString plain = ValueText::wordsForAmount(20, nullptr, 0);
        QCOMPARE(ValueText::wordsForAmount(20, &g, 0), plain);
        // Words that already reach the width get no star. The width passed is the measured one cut
        // down to a whole number, so it is never more than the text needs.
        QCOMPARE(ValueText::wordsForAmount(20, &g, int(m.horizontalAdvance(plain))), plain);
        const QString filled = ValueText::wordsForAmount(20, &g, 400);
        QVERIFY(filled.startsWith(plain + QLatin1Char('*')));
        QVERIFY(filled.mid(plain.size()).count(QLatin1Char('*')) == filled.size() - plain.size());
        QVERIFY(m.horizontalAdvance(filled) >= 400);
        // Both sides of the limit are tested: with the last star the text reaches 400, and without
        // it the text falls short. So exactly as many stars are added as are needed, and the text
        // may pass the width by less than one star.
        QVERIFY(m.horizontalAdvance(filled.chopped(1)) < 400); // the first text that reaches the width

        // a font in which "*" takes no room: no stars, and the call ends
        f.setLetterSpacing(QFont::AbsoluteSpacing, -m.horizontalAdvance(QStringLiteral("*")));
        g.setFont(f);
        // Checks that the trick worked before relying on it. With negative letter spacing as wide
        // as the star, each star advances by 0, so a loop that adds stars until the width is
        // reached would never end.
        QCOMPARE(QFontMetricsF(g.font(), g.device()).horizontalAdvance(QStringLiteral("*")), 0.0);
        QCOMPARE(ValueText::wordsForAmount(20, &g, 100000), plain);
    }

    void formatNames()
    {
        QCOMPARE(Globals::checkPrintFormatName(0), QStringLiteral("Full Check"));
        for (int n = 1; n <= 4; ++n)
            QCOMPARE(Globals::checkPrintFormatName(n), QStringLiteral("Onto Preprinted Check Type %1").arg(n));
        // Formats are numbered 0 to 4. A number on either side of that range gives an empty name
        // and no error.
        QCOMPARE(Globals::checkPrintFormatName(5), QString());
        QCOMPARE(Globals::checkPrintFormatName(-1), QString());
    }

    // ---- layout text and page setup text ----

    void layoutTextReads_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QStringList eleven;
        QString elevenText;
        // Eleven items are the fewest that bring in a tag of two digits. Item 1 becomes
        // "<1>F1-1,1,10<1>", and a reader that confused <1> with <10> would cut or join the wrong
        // pieces.
        for (int i = 0; i <= 10; ++i) {
            eleven << QStringLiteral("F%1-%1,%1,10").arg(i);
            elevenText += QStringLiteral("<%1>F%1-%1,%1,10<%1>").arg(i);
        }
        QTest::newRow("default") << QString::fromLatin1(CompanySchema::DefaultCheckLayout)
                                 << QStringList{"Amount Text-33,128,76.1543", "Payee-52,99,32.90039", "Date-454,58,26.78906",
                                                "Amount-472,100,46.23633", "Memo-51,207,35.5957"};
        QTest::newRow("tags 1 and 10 are distinct") << elevenText << eleven;
        // Reading counts up from <0> and stops at the first number that has no tag. Here <1> is
        // absent, so the Memo under <2> is not read.
        QTest::newRow("a gap ends the list") << "<0>Payee-1,2,3<0><2>Memo-4,5,6<2>" << QStringList{"Payee-1,2,3"};
        QTest::newRow("an unclosed tag reads to the end") << "<0>Payee-1,2,3" << QStringList{"Payee-1,2,3"};
        QTest::newRow("empty") << "" << QStringList{};
    }

    void layoutTextReads()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QCOMPARE(CheckLayoutText::parse(text), items);
        // Writing back is compared only for texts in the form build() itself produces. The row
        // with a gap and the unclosed row read fine but would be written differently, for instance
        // with the closing tag added, so the condition leaves them out along with the empty text.
        if (!text.isEmpty() && !text.contains(QStringLiteral("<2>Memo")) && text.endsWith(QLatin1Char('>')))
            QCOMPARE(CheckLayoutText::build(items), text); // saved unchanged, written back the same
    }

    void itemParts_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("width");
        QTest::newRow("plain") << "Amount Text-33,128,76.1543" << "Amount Text" << 33.0 << 128.0 << 76.1543;
        // An item is a label, a dash, then x, y and width with commas between them. Anything after
        // the third number is ignored, and a number that is absent or cannot be read counts as 0,
        // so a damaged item still gives a usable label.
        QTest::newRow("extra field ignored") << "Memo-5,6,7,99" << "Memo" << 5.0 << 6.0 << 7.0;
        QTest::newRow("no numbers") << "Payee" << "Payee" << 0.0 << 0.0 << 0.0;
        QTest::newRow("not numbers") << "Payee-a,,b" << "Payee" << 0.0 << 0.0 << 0.0;
        // The text after the second dash is cut off before the numbers are read. The width is
        // therefore 3, and not 0 as it would be if "3-4" were taken as one unreadable number.
        QTest::newRow("second dash ends the numbers") << "Date-1,2,3-4" << "Date" << 1.0 << 2.0 << 3.0;
    }

    void itemParts()
    {
        QFETCH(QString, item);
        const CheckLayoutText::Item parts = CheckLayoutText::read(item);
        QTEST(parts.label, "label");
        QTEST(parts.x, "x");
        QTEST(parts.y, "y");
        QTEST(parts.width, "width");
    }

    void pageSetupTextRoundTrips()
    {
        const QPageLayout custom(QPageSize(QSizeF(612, 252), QPageSize::Point, QString(), QPageSize::ExactMatch),
                                 QPageLayout::Landscape, QMarginsF(5, 6, 7, 8), QPageLayout::Point);
        const QString text = CheckPageSetup::toText(custom);
        QPageLayout back;
        QVERIFY(CheckPageSetup::fromText(text, back));
        QCOMPARE(CheckPageSetup::toText(back), text);
        // The sheet is defined as 612 by 252 and turned to landscape, so the paper measures 252
        // wide by 612 high. The margins stay on the sides they were given for and are not turned
        // with it.
        QCOMPARE(CheckPageSetup::paperSize(back), QSizeF(252, 612));
        QCOMPARE(back.margins(QPageLayout::Point), QMarginsF(5, 6, 7, 8));

        const QString defaultText = CheckPageSetup::toText(CheckPageSetup::defaultLayout());
        // Each of these must fall back to the default page as a whole, with no part of the text
        // used. The last four are almost valid: another number after the slash, a negative width,
        // an unknown orientation, and side margins of 400 + 400 = 800 on paper only 612 wide.
        for (const QString& bad : {QString(), QStringLiteral("garbage"), QStringLiteral("\x01\x02binary"),
                                   QStringLiteral("QMPageSetup/2;size=612x792;orientation=portrait;margins=0,0,0,0"),
                                   QStringLiteral("QMPageSetup/1;size=-612x792;orientation=portrait;margins=0,0,0,0"),
                                   QStringLiteral("QMPageSetup/1;size=612x792;orientation=up;margins=0,0,0,0"),
                                   QStringLiteral("QMPageSetup/1;size=612x792;orientation=portrait;margins=400,0,400,0")})
            QCOMPARE(CheckPageSetup::toText(CheckPageSetup::layoutOrDefault(bad)), defaultText);
    }

    // ---- the MICR line ----

    void micrLineLeavesOutWhatHasNoGlyph_data()
    {
        QTest::addColumn<QString>("routing");
        QTest::addColumn<QString>("account");
        QTest::addColumn<qint64>("check");
        QTest::addColumn<int>("glyphs");
        QTest::addColumn<int>("gaps");
        // transit, nine 3s, transit, gap, nine 2s, on-us, gap, 1 0 0 0
        QTest::newRow("sample") << "333333333" << "222222222" << qint64(1000) << 25 << 2;
        // A check number is padded to four digits, so 7 is drawn as 0007 and gives four glyphs. An
        // empty group draws neither its symbols nor the gap after it.
        QTest::newRow("no bank numbers") << "" << "" << qint64(7) << 4 << 0;
        QTest::newRow("routing only") << "123" << "" << qint64(0) << 9 << 1;
        // "12-34" keeps four digits and has a symbol on each side, 6 glyphs; "A 9" keeps one digit
        // and its closing symbol, 2; the check number 12345 has more than four digits and is drawn
        // in full, 5. Two groups stand before the number, so there are two gaps.
        QTest::newRow("dashes and letters left out") << "12-34" << "A 9" << qint64(12345) << 6 + 2 + 5 << 2;
        QTest::newRow("no digits, no group") << "--" << "x" << qint64(1) << 4 << 0;
    }

    void micrLineLeavesOutWhatHasNoGlyph()
    {
        QFETCH(QString, routing);
        QFETCH(QString, account);
        QFETCH(qint64, check);
        QFETCH(int, glyphs);
        QFETCH(int, gaps);
        QImage image(800, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter g(&image);
        const double end = MicrGlyphs::drawLine(g, 15, 5, routing, account, check);
        g.end();
        // drawLine() returns the x position after the last glyph. Each glyph moves the position by
        // one less than its width, and each gap adds 14. For the sample row that is 15 + 25 *
        // (Width - 1) + 28.
        QCOMPARE(end, 15.0 + glyphs * (MicrGlyphs::Width - 1) + gaps * 14);
        QVERIFY(darkPixels(image, QRect(15, 5, 10, MicrGlyphs::Height)) > 10);
        // No ink may follow the end that was returned. The area starts two pixels after it, to
        // leave room for the edge of the last glyph, and runs nearly to the right side of the
        // image.
        QCOMPARE(darkPixels(image, QRect(int(end) + 2, 0, 780 - int(end), 40)), 0);
    }

    // ---- the standard check on screen ----

    void sampleCheckPreview()
    {
        // The sample check is dated with the clock's present time, so the clock is set by hand;
        // the date compared below would otherwise depend on when the test runs.
        TestEnv::clock().set(QDateTime(QDate(2026, 6, 15), QTime(10, 30)));
        CheckView view;
        view.resize(550, 240);
        // Without a check to show, the view fills itself with sample data: number 1000 and the
        // payee John Doe. The company's name is the real one from the open file.
        QVERIFY(view.loadCheck(nullptr, false, nullptr));
        QCOMPARE(view.checkNumber, qint64(1000));
        QCOMPARE(view.payee, QStringLiteral("John Doe"));
        QCOMPARE(view.date, TestEnv::clock().now());
        QCOMPARE(view.companyName, QStringLiteral("Quill Co"));
        QCOMPARE(view.picture.size(), QSize(550, 240));
        const QImage first = view.picture;
        QCOMPARE(QColor(first.pixel(100, 4)), QColor(170, 170, 170)); // border
        QVERIFY(darkPixels(first, QRect(15, 215, 260, 13)) > 200);     // MICR line
        QCOMPARE(darkPixels(first, QRect(280, 212, 260, 20)), 0);      // ends after 1000
        QVERIFY(darkPixels(first, QRect(420, 105, 110, 1)) > 100);     // top of the amount box
        // a second load draws a new picture; nothing of the first remains
        view.payee.clear();
        view.drawPicture(nullptr);
        // An image's cache key changes when its contents are replaced or altered. A different key
        // shows that drawPicture() made a new picture and did not paint the cleared payee over the
        // old one.
        QVERIFY(view.picture.cacheKey() != first.cacheKey());
    }

    // ---- the check layout window ----

    void fullCheckPreviewWindow()
    {
        // Format 0 is the fixed standard check and has no layout to arrange. The window therefore
        // shows the preview in place of the editor and its buttons, and OK must leave the stored
        // rows as they were.
        const QString before = snapshot();
        QPointer<CheckPrintSetupWindow> w = openLayout(0);
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Edit Check Print Setup"));
        QCOMPARE(w->windowModality(), Qt::WindowModal);
        QCOMPARE(w->size(), QSize(590, 320));
        QCOMPARE(w->okButton->geometry(), QRect(490, 280, 80, 20));
        QCOMPARE(w->cancelButton->geometry(), QRect(398, 280, 80, 20));
        QCOMPARE(w->checkPreview->mapTo(w, QPoint(0, 0)), QPoint(21, 20));
        QCOMPARE(w->checkPreview->size(), QSize(550, 240));
        QVERIFY(w->checkPreview->isVisible());
        QVERIFY(!w->layoutEditor->isVisible() && !w->addVariableButton->isVisible());
        QVERIFY(!w->checkPreview->picture.isNull());
        QTest::mouseClick(w->okButton, Qt::LeftButton);
        // The window is deleted by the event loop after it closes, not during the click.
        // QTRY_VERIFY keeps processing events until the QPointer becomes null; a plain QVERIFY
        // could still see the window.
        QTRY_VERIFY(!w);
        QCOMPARE(snapshot(), before);
    }

    void layoutWindowControls()
    {
        setFormatRow(2, QString::fromLatin1(CompanySchema::DefaultCheckLayout), letterText(18));
        QPointer<CheckPrintSetupWindow> w = openLayout(2);
        QVERIFY(w);
        QCOMPARE(w->size(), QSize(802, 704));
        const QList<QPair<QWidget*, QRect>> expected = {
            {w->okButton, {702, 664, 80, 20}},  {w->cancelButton, {610, 664, 80, 20}},
            {w->pages, {1, 0, 802, 658}},     {w->layoutEditor, {2, 1, 785, 583}},
            {w->verticalBar, {787, 0, 16, 585}},    {w->horizontalBar, {1, 585, 786, 16}},
            {w->addVariableButton, {12, 614, 125, 22}}, {w->removeButton, {149, 614, 107, 22}},
            {w->pageSetupButton, {680, 614, 107, 22}}, {w->separator, {7, 645, 788, 4}}};
        // Each control's corner is mapped to the window first, because geometry() is relative to
        // the control's parent, and that need not be the window itself.
        for (const auto& [control, rect] : expected)
            QCOMPARE(QRect(control->mapTo(w, QPoint(0, 0)), control->size()), rect);
        // the Remove hint starts where designed and may widen to show its text whole, up to the
        // Add button beside it
        const QRect hint(w->removeHintLabel->mapTo(w, QPoint(0, 0)), w->removeHintLabel->size());
        QCOMPARE(hint.topLeft(), QPoint(291, 615));
        QVERIFY(hint.width() >= 376 && hint.right() < 680);
        QVERIFY(!w->removeHintLabel->isVisible());
        QVERIFY(w->okButton->isDefault());
        QCOMPARE(w->layoutEditor->itemTexts.size(), 5);
        QCOMPARE(w->layoutEditor->labelTexts.value(QStringLiteral("Payee")), QStringLiteral("Payee")); // labels shown

        // a Letter page: 612 wide in 785 (no scrolling), 792 high in 583 (58 to 79)
        QCOMPARE(w->layoutEditor->pictureWidth, qint64(612));
        QCOMPARE(w->layoutEditor->pictureHeight, qint64(792));
        QCOMPARE(w->horizontalBar->minimum(), 1);
        QCOMPARE(w->horizontalBar->maximum(), 1);
        // The bars count in steps of ten points. The minimum is the view's height, 583 / 10 = 58,
        // the maximum the page's, 792 / 10 = 79, and the scroll position is the value minus the
        // minimum. At the far end that is 21 steps or 210 points, and 210 + 583 covers the 792
        // points of the page.
        QCOMPARE(w->verticalBar->minimum(), 58);
        QCOMPARE(w->verticalBar->maximum(), 79);
        QCOMPARE(w->layoutEditor->scrollY, qint64(0));

        // grey margin bands of 18 on every side, the printable area outlined
        const QImage page = w->layoutEditor->picture;
        // With margins of 18 on a page of 612 by 792, the bands cover x 0 to 17 and 594 to 611,
        // and y 0 to 17 and 774 to 791. Each sample point lies in one band, away from the corners;
        // the last one lies in the printable area, clear of the fields.
        QCOMPARE(QColor(page.pixel(5, 300)), QColor(180, 180, 180));
        QCOMPARE(QColor(page.pixel(606, 300)), QColor(180, 180, 180));
        QCOMPARE(QColor(page.pixel(300, 5)), QColor(180, 180, 180));
        QCOMPARE(QColor(page.pixel(300, 786)), QColor(180, 180, 180));
        QCOMPARE(QColor(page.pixel(300, 300)), QColor(Qt::white));

        // the Add Variables menu: eight rows; a choice adds a field at 50, 50
        m_prompter.menuChoices = {QStringLiteral("Check Number")};
        QTest::mouseClick(w->addVariableButton, Qt::LeftButton);
        QCOMPARE(m_prompter.menusShown.value(0), QStringLiteral("Payee|Amount|Amount Text|My Address|Payee Address|Date|"
                                                                "Memo|Check Number"));
        QVERIFY(w->layoutEditor->itemTexts.last().startsWith(QStringLiteral("Check Number-50,50,")));
        // The new field goes to the end of the list, so after the five default fields its index is
        // 5. The point tested is just right of x 50 and five above the baseline at 50, inside the
        // field's text.
        QCOMPARE(w->layoutEditor->itemAt(51, 45), 5);
    }

    void scrollingInTenPointSteps()
    {
        setFormatRow(1, QString::fromLatin1(CompanySchema::DefaultCheckLayout), letterText(0));
        QPointer<CheckPrintSetupWindow> w = openLayout(1);
        CheckEditorView* c = w->layoutEditor;
        // The bar starts at 58, so 61 is three steps or 30 points down. The scroll position is
        // derived from the bar, which makes the bar the thing to move; setting scrollY alone would
        // leave the two apart.
        w->verticalBar->setValue(61);
        QCOMPARE(c->scrollY, qint64(3));
        // with the view 3 steps down, canvas y 69 is page y 99: the Payee field at 52, 99
        QCOMPARE(c->itemAt(60, 69 + 30), 1);
        QTest::mousePress(c, Qt::LeftButton, {}, QPoint(60, 69));
        QCOMPARE(c->draggedItem, qint64(1));
        QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(60, 69));

        // the wheel moves the bar by the system's steps, never past its range
        const QPoint at(100, 100);
        // An angle delta of -120 is one notch of an ordinary wheel turned towards the user. It
        // moves the bar up in value by the number of lines set in the system, read from
        // wheelScrollLines() so that the test does not assume a number.
        QWheelEvent down(at, c->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(c, &down);
        QCOMPARE(w->verticalBar->value(), 61 + QApplication::wheelScrollLines());
        for (int i = 0; i < 20; ++i) {
            QWheelEvent again(at, c->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(c, &again);
        }
        // Twenty more notches would go far beyond the end, but the bar holds at its maximum, 79,
        // and the view at 79 - 58 = 21 steps. The wheel leaves the horizontal position alone.
        QCOMPARE(w->verticalBar->value(), 79);
        QCOMPARE(c->scrollY, qint64(21));
        QCOMPARE(c->scrollX, qint64(0));
    }

    void hitTest_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<bool>("hit");
        // The field has its baseline at 99, starts at x 52 and is 32.9 wide. A point hits when y
        // lies strictly between 87 and 103 and x strictly between 52 and 84.9. So 87, 103 and x 52
        // miss, x 84 hits and x 85 is already outside.
        QTest::newRow("inside") << 60 << 90 << true;
        QTest::newRow("12 above the baseline") << 60 << 87 << false;
        QTest::newRow("4 below the baseline") << 60 << 103 << false;
        QTest::newRow("left edge") << 52 << 95 << false;
        QTest::newRow("right edge") << 85 << 95 << false;
        QTest::newRow("just inside the right edge") << 84 << 95 << true;
    }

    void hitTest()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(bool, hit);
        setFormatRow(1, QStringLiteral("<0>Payee-52,99,32.9<0>"), letterText(0));
        QPointer<CheckPrintSetupWindow> w = openLayout(1);
        // The layout holds a single field, whose index is 0. The position is a page position,
        // equal to the canvas position here because the view has not been scrolled.
        QCOMPARE(w->layoutEditor->itemAt(x, y) == 0, hit);
    }

    void dragKeepsTheGrabPointAndStaysOnThePage()
    {
        setFormatRow(1, QStringLiteral("<0>Payee-52,99,32.90039,7<0><1>Memo-51,207,35.5957,1,2<1>"), letterText(18));
        QPointer<CheckPrintSetupWindow> w = openLayout(1);
        CheckEditorView* c = w->layoutEditor;
        // The offset is the grab point minus the field's origin: 57 - 52 = 5 and 95 - 99 = -4.
        // Each move subtracts it again, so the field does not jump to the pointer: (207, 296)
        // becomes x 202 and y 300.
        QTest::mousePress(c, Qt::LeftButton, {}, QPoint(57, 95)); // 5 right of x, 4 above the baseline
        QCOMPARE(c->dragOffsetX, qint64(5));
        QCOMPARE(c->dragOffsetY, qint64(-4));
        QTest::mouseMove(c, QPoint(207, 296));
        QCOMPARE(c->itemTexts.at(0), QStringLiteral("Payee-202,300,32.90039")); // extra field dropped
        // Past the left and top edges: the field stops at the printable frame drawn inside the
        // grey bands; y is the text's baseline, so its ascent still lies inside the frame.
        const QRectF frame = c->printableFrame;
        QVERIFY2(frame.left() > 0 && frame.top() > 0, "the page has unprintable margins");
        // The same font and size the editor is expected to draw with. The limits checked below
        // depend on its ascent, descent and width, so they are measured here and not written as
        // fixed numbers, which would differ between systems.
        QFont font = QApplication::font();
        font.setPixelSize(12);
        // Fields stand on whole points, so the first place inside the frame is its edge rounded
        // up. Rounding down could put part of the text into the unprintable margin.
        const int left = int(std::ceil(frame.left()));
        const int top = int(std::ceil(frame.top() + QFontMetricsF(font).ascent()));
        const QString atTop = QStringLiteral("Payee-%1,%2,32.90039").arg(left).arg(top);
        QTest::mouseMove(c, QPoint(-40, -10));
        QCOMPARE(c->itemTexts.at(0), atTop);
        QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(-40, -10));
        QCOMPARE(c->draggedItem, qint64(-1));
        QCOMPARE(c->itemTexts.at(1), QStringLiteral("Memo-51,207,35.5957,1,2")); // kept until dragged
        // Past the right and bottom edges: the whole text stays left of the frame's right edge
        // and its descent above the frame's bottom.
        QTest::mousePress(c, Qt::LeftButton, {}, QPoint(left + 3, top - 2));
        QTest::mouseMove(c, QPoint(5000, 5000));
        const CheckLayoutText::Item dropped = CheckLayoutText::read(c->itemTexts.at(0));
        QVERIFY2(dropped.x + QFontMetricsF(font).horizontalAdvance(QStringLiteral("Payee")) <= frame.right(),
                 qPrintable(c->itemTexts.at(0)));
        QVERIFY2(dropped.y + QFontMetricsF(font).descent() <= frame.bottom(), qPrintable(c->itemTexts.at(0)));
        // The two checks above would also pass if the field had stopped much too early. This one
        // demands that it came close to the corner: within 100 points of the right edge and 20 of
        // the bottom.
        QVERIFY2(dropped.x > frame.right() - 100 && dropped.y > frame.bottom() - 20, qPrintable(c->itemTexts.at(0)));
        // Takes the field back to the top left corner, whose exact text is known from before, so
        // that the stored layout can be compared word for word after OK.
        QTest::mouseMove(c, QPoint(-40, -10));
        QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(-40, -10));
        QTest::mouseClick(w->okButton, Qt::LeftButton);
        QTRY_VERIFY(!w);
        QCOMPARE(storedLayout(1), QStringLiteral("<0>%1<0><1>Memo-51,207,35.5957,1,2<1>").arg(atTop));
        // it reads back where it was shown
        w = openLayout(1);
        QCOMPARE(w->layoutEditor->itemAt(left + 1, top - 5), 0);
    }

    // A page change keeps every field on the new page: the fields moved to the old page's far
    // edge that the new page's printable area does not reach move inside it (with room for their
    // widest values, as the arrow keys hold a field) and the editor names them. The check then
    // prints its amount in figures and in words, payee, date and memo inside the printable area,
    // also when the moved places were not stored (the page setup is stored at once) and on other
    // paper chosen in the print dialog.
    void pageChangeKeepsFieldsOnThePage_data()
    {
        // The tests follow one path: arrange fields at an edge of one page and store them, change
        // the page, check the editor, then print. The rows vary the pair of pages, the edge,
        // whether the moved places are stored, and the paper used at the printer.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("edge"); // where the fields are moved before: "bottom" (Amount, Memo) or "right" (Date, Amount, Memo)
        // Reading order depends on where the fields end up. Pushed to the bottom, Memo and Amount
        // share a row and Memo stands further left, so it comes first. Pushed to the right, the
        // fields keep their own heights and are read from the top: Date, Amount, Memo.
        QTest::addColumn<QString>("moved"); // the fields the editor names, in reading order
        QTest::addColumn<bool>("store");    // after the page change OK, or Escape and Don't Save
        QTest::addColumn<int>("printPaper"); // the paper chosen in the print dialog (-1: the layout's)
        const QString a4 = pageText(QPageSize::A4, QPageLayout::Portrait, 18);
        const QString letter = pageText(QPageSize::Letter, QPageLayout::Portrait, 18);
        const QString a5Landscape = pageText(QPageSize::A5, QPageLayout::Landscape, 18);
        const QString stock = checkStockText();
        // In points A4 is about 595 by 842 and Letter 612 by 792. Fields at the bottom of A4 are
        // therefore below a Letter page, while those at its right edge still fit, since Letter is
        // wider. From Letter to A4 it is the other way round.
        QTest::newRow("A4 to Letter, bottom") << a4 << letter << "bottom" << "Memo, Amount" << true << -1;
        QTest::newRow("A4 to Letter, bottom, not stored") << a4 << letter << "bottom" << "Memo, Amount" << false << -1;
        QTest::newRow("A4 to Letter, right") << a4 << letter << "right" << "" << true << -1;
        QTest::newRow("Letter to A4, right") << letter << a4 << "right" << "Date, Amount, Memo" << true << -1;
        QTest::newRow("Letter to A4, right, not stored") << letter << a4 << "right" << "Date, Amount, Memo" << false << -1;
        QTest::newRow("Letter to A4, bottom") << letter << a4 << "bottom" << "" << true << -1;
        QTest::newRow("A4 to A5 landscape, bottom") << a4 << a5Landscape << "bottom" << "Memo, Amount" << true << -1;
        // A5 on its side is about as wide as upright A4, so fields at the right edge have nothing
        // to move for. Only the height shrinks, which the row above covers.
        QTest::newRow("A4 to A5 landscape, right") << a4 << a5Landscape << "right" << "" << true << -1;
        QTest::newRow("Letter to check stock, bottom") << letter << stock << "bottom" << "Memo, Amount" << true << -1;
        // The widths are equal and only the margins differ: 612 - 18 = 594 against 612 - 20 = 592.
        // Fields held at the old edge are two points too far right, which is already enough to
        // move and name them.
        QTest::newRow("Letter to check stock, right, not stored")
            << letter << stock << "right" << "Date, Amount, Memo" << false << -1;
        QTest::newRow("A4 to Letter, bottom, printed on A5")
            << a4 << letter << "bottom" << "Memo, Amount" << true << int(QPageSize::A5);
        QTest::newRow("Letter to A4, right, printed on A6, not stored")
            << letter << a4 << "right" << "Date, Amount, Memo" << false << int(QPageSize::A6);
    }

    void pageChangeKeepsFieldsOnThePage()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, edge);
        QFETCH(QString, moved);
        QFETCH(bool, store);
        QFETCH(int, printPaper);
        setFormatRow(1, QString::fromLatin1(CompanySchema::DefaultCheckLayout), from);
        // Printing chooses the layout through the account, so the bank account must use format 1,
        // or the check printed at the end would be the standard one.
        Fixture::exec("UPDATE Accounts SET CheckPrintFormat = 1 WHERE ID = ?", {m_bank});
        QPointer<CheckPrintSetupWindow> w = openActiveLayout(1);
        QVERIFY(w);
        CheckEditorView* c = w->layoutEditor;
        const bool bottom = edge == QLatin1String("bottom");
        const QStringList fields = bottom ? QStringList{QStringLiteral("Amount"), QStringLiteral("Memo")}
                                          : QStringList{QStringLiteral("Date"), QStringLiteral("Amount"), QStringLiteral("Memo")};
        for (const QString& field : fields) {
            QVERIFY2(chooseByTab(c, field), qPrintable(field));
            // 100 presses of ten points are 1000 points, more than the height or width of either
            // starting page. The field ends at the frame's edge wherever it stood before, and the
            // presses beyond that have no effect.
            for (int i = 0; i < 100; ++i)
                pressKey(bottom ? Qt::Key_Down : Qt::Key_Right, Qt::ShiftModifier);
        }
        QTest::mouseClick(w->okButton, Qt::LeftButton); // stored on the old page
        QTRY_VERIFY(!w);
        // The window is opened again so that the page change starts from the stored layout.
        // `before` then holds what the file holds, and any difference found later comes from the
        // page change alone.
        w = openActiveLayout(1);
        QVERIFY(w);
        c = w->layoutEditor;
        const QStringList before = c->itemTexts;

        m_prompter.reset();
        m_prompter.pageEdit = [to](QPrinter& p) {
            QPageLayout layout;
            QVERIFY(CheckPageSetup::fromText(to, layout));
            p.setPageLayout(layout);
        };
        QTest::mouseClick(w->pageSetupButton, Qt::LeftButton);
        QCOMPARE(m_prompter.pageSetupDialogs, 1);
        QPageLayout page;
        QVERIFY(CheckPageSetup::fromText(to, page));
        // The paper size can have fractions of a point, while the picture is whole pixels wide, so
        // the expected width is rounded in the same way.
        QCOMPARE(c->pictureWidth, qint64(std::lround(CheckPageSetup::paperSize(page).width())));
        const QRectF frame = c->printableFrame;
        QCOMPARE(frame, page.paintRect(QPageLayout::Point));

        // every field inside the printable area, with room for its widest value
        QFont font = QApplication::font();
        font.setPixelSize(12);
        const QFontMetricsF metrics(font);
        QStringList changed;
        for (int i : c->readingOrder()) {
            const CheckLayoutText::Item item = CheckLayoutText::read(c->itemTexts.at(i));
            const double kept = CheckEditorView::keptWidth(item.label);
            // A field must keep room on its right for the widest value its label can print. The
            // one exception is a field that has no such room even at the left: it must then stand
            // exactly at the frame's left edge. Above and below, the ascent and descent are
            // counted from the baseline.
            QVERIFY2(item.x >= frame.left() && (item.x + kept <= frame.right() || item.x == std::ceil(frame.left()))
                         && item.y - metrics.ascent() >= frame.top() && item.y + metrics.descent() <= frame.bottom(),
                     qPrintable(c->itemTexts.at(i)));
            if (c->itemTexts.at(i) != before.at(i))
                changed << item.label;
        }
        // the fields moved, and only those, are named
        QCOMPARE(changed.join(QStringLiteral(", ")), moved);
        if (moved.isEmpty()) {
            QVERIFY(m_prompter.asked.isEmpty());
        } else {
            QCOMPARE(m_prompter.messages(),
                     QStringList{QStringLiteral("Some fields stood outside the printable area of the page and were "
                                                "moved inside it: %1.").arg(moved)});
        }

        m_prompter.reset();
        if (store) {
            QTest::mouseClick(w->okButton, Qt::LeftButton);
        } else {
            // With Don't Save the file keeps the old places, while the new page setup was already
            // stored when the dialog was accepted. Printing then meets fields that lie outside the
            // page and has to bring them inside by itself.
            m_prompter.answers = {QStringLiteral("Don't Save")};
            pressKey(Qt::Key_Escape);
            // The question appears only if the page change moved something. When every field still
            // fitted, the arrangement equals the stored one and Escape closes the window without
            // asking.
            QCOMPARE(m_prompter.asked.size(), moved.isEmpty() ? 0 : 1);
        }
        QTRY_VERIFY(!w);

        const qint64 t = Fixture::addTransaction(m_bank, m_expense, 1234.56, QStringLiteral("2026-03-05 00:00:00"),
                                                 {{"CheckNumber", 31}, {"Payee", m_payee}, {"Memo", QStringLiteral("Rent")}});
        if (printPaper >= 0) {
            m_prompter.printerPaper = [printPaper](QPrinter& p) {
                p.setPageSize(QPageSize(QPageSize::PageSizeId(printPaper)));
            };
            // Makes the same change to the expected page as the print dialog makes to the printer:
            // another size, with the layout's orientation and margins kept. The frame used for the
            // phrases below is then that of the paper really printed on.
            page.setPageSize(QPageSize(QPageSize::PageSizeId(printPaper)));
        }
        Globals::printCheckForTransaction(t);
        QCOMPARE(pdfPages(m_prompter.pdfPath), 1);
        const QSizeF paper = CheckPageSetup::paperSize(page);
        QCOMPARE(pdfPageSize(m_prompter.pdfPath),
                 QStringLiteral("%1 x %2").arg(paper.width()).arg(paper.height()));
        const QList<PrintedWord> words = printedWords(m_prompter.pdfPath);
        const QStringList misplaced = misplacedWords(words, paper);
        QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced.join(QLatin1Char('\n'))));
        for (const QString& phrase : {QStringLiteral("1,234.56"), QStringLiteral("One Thousand Two Hundred Thirty Four and 56/100"),
                                      QStringLiteral("Ann Landlord"), QStringLiteral("3/5/2026"), QStringLiteral("Rent")}) {
            const QString wrong = phraseInside(words, phrase, page.paintRect(QPageLayout::Point));
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
    }

    // The layout window by keys alone: the layout takes the focus with a ring, Tab goes through
    // its fields one by one and on to every button (each stop shows the focus), a chosen field
    // is marked as a clicked one is, arrows move it (Shift ten points) inside the printable
    // frame as a drag does, Delete removes it, and Return stores the layout.
    void layoutByKeyboard()
    {
        setFormatRow(1, QStringLiteral("<0>Payee-52,99,32.9<0><1>Memo-51,207,35.6<1><2>Date-400,700,30<2>"),
                     letterText(18));
        QPointer<CheckPrintSetupWindow> w = openActiveLayout(1);
        QVERIFY(w);
        CheckEditorView* c = w->layoutEditor;
        QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(c));
        QCOMPARE(c->selectedItem, qint64(-1));

        QList<QWidget*> stops;
        const QStringList unseen = TestEnv::unseenFocusStops(40, &stops);
        QVERIFY2(unseen.isEmpty(), qPrintable(unseen.join(QStringLiteral("; "))));
        QCOMPARE(stops, (QList<QWidget*>{w->addVariableButton, w->removeButton, w->pageSetupButton, w->cancelButton,
                                         w->okButton, c}));
        QCOMPARE(c->selectedItem, qint64(0)); // entered by Tab: the first field

        // a field below the view is scrolled into it when Tab reaches it
        pressKey(Qt::Key_Tab);
        pressKey(Qt::Key_Tab);
        QCOMPARE(c->selectedItem, qint64(2));
        QVERIFY(c->scrollY > 0);
        QVERIFY(c->itemFrame(2).bottom() <= 10.0 * c->scrollY + c->height());
        pressKey(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(c->selectedItem, qint64(1));

        // marked as a click marks it
        const QImage byKeys = c->grab().toImage();
        // Clears the mark and checks that the picture changes. Without this, the comparison after
        // the click would also succeed if a chosen field were not marked at all.
        c->selectedItem = -1;
        QVERIFY(c->grab().toImage() != byKeys);
        const CheckLayoutText::Item memo = CheckLayoutText::read(c->itemTexts.at(1));
        // The view may still be scrolled from the visit to Date, so the page position is
        // converted. Three points right of the start and three above the baseline is inside the
        // field's text.
        const QPoint onMemo = onCanvas(c, int(memo.x) + 3, int(memo.y) - 3);
        QTest::mouseClick(c, Qt::LeftButton, {}, onMemo);
        QCOMPARE(c->selectedItem, qint64(1));
        QCOMPARE(c->grab().toImage(), byKeys);

        pressKey(Qt::Key_Right);
        pressKey(Qt::Key_Right);
        pressKey(Qt::Key_Down, Qt::ShiftModifier);
        // From 51, 207: two single steps right give 53, and one Shift step down gives 217. The
        // width is carried over as stored.
        QCOMPARE(c->itemTexts.at(1), QStringLiteral("Memo-53,217,35.6"));
        // held inside the printable frame, as a drag is
        for (int i = 0; i < 10; ++i)
            pressKey(Qt::Key_Left, Qt::ShiftModifier);
        // Ten Shift steps to the left would bring x from 53 to -47. It stops at the first whole
        // point inside the frame instead, 18 with this page's margins; the next Shift step then
        // starts from there.
        QCOMPARE(CheckLayoutText::read(c->itemTexts.at(1)).x, std::ceil(c->printableFrame.left()));
        pressKey(Qt::Key_Right, Qt::ShiftModifier);
        const QString moved = c->itemTexts.at(1);

        // Delete removes the chosen field; the next one is chosen in its place
        pressKey(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(c->selectedItem, qint64(0));
        pressKey(Qt::Key_Delete);
        QCOMPARE(c->itemTexts.size(), 2);
        QCOMPARE(c->selectedItem, qint64(0));
        QCOMPARE(c->itemTexts.at(0), moved);

        pressKey(Qt::Key_Return); // OK, the window's default
        QTRY_VERIFY(!w);
        // The tags are numbered anew when the layout is written: with Payee gone, Memo takes <0>
        // and Date moves from <2> to <1>. Since reading stops at a gap, a number left out would
        // lose the fields after it.
        QCOMPARE(storedLayout(1), QStringLiteral("<0>%1<0><1>Date-400,700,30<1>").arg(moved));
    }

    // Tab goes through the fields by their places on the check, as they stand: rows from the
    // top, each row left to right (fields whose heights overlap by half share a row), whatever
    // their order in the stored layout, and again so after a field has moved.
    void tabFollowsTheFieldsPlaces_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("moveUp"); // the field moved to the top by keys first ("": none)
        QTest::addColumn<QStringList>("order");
        const QString standard = QString::fromLatin1(CompanySchema::DefaultCheckLayout);
        QTest::newRow("stored order unlike the places")
            << standard << ""
            << QStringList{QStringLiteral("Date"), QStringLiteral("Payee"), QStringLiteral("Amount"),
                           QStringLiteral("Amount Text"), QStringLiteral("Memo")};
        QTest::newRow("memo moved to the top")
            << standard << "Memo"
            << QStringList{QStringLiteral("Memo"), QStringLiteral("Date"), QStringLiteral("Payee"),
                           QStringLiteral("Amount"), QStringLiteral("Amount Text")};
        // The baselines 104, 97 and 100 are close enough to make one row, so the order is by x:
        // 50, 200, 400. Going by baseline alone would put Date first. Amount, at 300, is a row of
        // its own and comes last although its x is small.
        QTest::newRow("one row, baselines apart")
            << QStringLiteral("<0>Memo-400,100,30<0><1>Payee-50,104,30<1><2>Date-200,97,30<2><3>Amount-60,300,30<3>") << ""
            << QStringList{QStringLiteral("Payee"), QStringLiteral("Date"), QStringLiteral("Memo"), QStringLiteral("Amount")};
    }

    void tabFollowsTheFieldsPlaces()
    {
        QFETCH(QString, layout);
        QFETCH(QString, moveUp);
        QFETCH(QStringList, order);
        setFormatRow(1, layout, letterText(18));
        QPointer<CheckPrintSetupWindow> w = openActiveLayout(1);
        QVERIFY(w);
        CheckEditorView* c = w->layoutEditor;
        if (!moveUp.isEmpty()) {
            QVERIFY(chooseByTab(c, moveUp));
            // 30 steps of ten points are 300, more than the 207 points Memo stands below the top
            // of the page, so it ends at the upper edge of the frame, above Date at 58.
            for (int i = 0; i < 30; ++i)
                pressKey(Qt::Key_Up, Qt::ShiftModifier);
        }
        w->okButton->setFocus(Qt::OtherFocusReason);
        const QStringList against = TestEnv::tabStepsAgainstLayout(c);
        QVERIFY2(against.isEmpty(), qPrintable(against.join(QStringLiteral("; "))));
        // the fields one by one, then the buttons below
        w->okButton->setFocus(Qt::OtherFocusReason);
        c->setFocus(Qt::TabFocusReason);
        QStringList chosen;
        // The limit of ten ends the loop if Tab never leaves the editor, and the comparison below
        // then fails. value() gives an empty text when no field is chosen, where at() would stop
        // the whole program.
        while (QApplication::focusWidget() == c && chosen.size() < 10) {
            chosen << CheckLayoutText::read(c->itemTexts.value(int(c->selectedItem))).label;
            pressKey(Qt::Key_Tab);
        }
        QCOMPARE(chosen, order);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->addVariableButton));
        // Shift+Tab goes back through them from the last
        pressKey(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(CheckLayoutText::read(c->itemTexts.value(int(c->selectedItem))).label, order.last());
        pressKey(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(CheckLayoutText::read(c->itemTexts.value(int(c->selectedItem))).label, order.value(order.size() - 2));
    }

    void removeMode()
    {
        setFormatRow(1, QString::fromLatin1(CompanySchema::DefaultCheckLayout), letterText(0));
        QPointer<CheckPrintSetupWindow> w = openLayout(1);
        CheckEditorView* c = w->layoutEditor;
        // beside every field: nothing removed, the hint hidden, the mode over
        QTest::mouseClick(w->removeButton, Qt::LeftButton);
        QVERIFY(w->removeHintLabel->isVisible() && c->removeOnNextClick);
        // The point lies on no field of the default layout. The mode lasts for one click only,
        // whether it removed something or not, so a later click cannot delete a field by surprise.
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(300, 400));
        QVERIFY(!w->removeHintLabel->isVisible() && !c->removeOnNextClick);
        QCOMPARE(c->itemTexts.size(), 5);
        // on a field: that field goes, and the click grabs nothing further
        c->addVariable(QStringLiteral("Payee"), true); // a second field under the same point as the first added
        // This Memo starts at the same place as the default Payee, so a click at (60, 95) falls on
        // both. The checks below expect the earlier one in the list, the Payee, to go and the Memo
        // to stay: one click removes one field.
        c->itemTexts.append(QStringLiteral("Memo-52,99,40"));
        QTest::mouseClick(w->removeButton, Qt::LeftButton);
        QTest::mousePress(c, Qt::LeftButton, {}, QPoint(60, 95));
        // The press that removes a field must not also start a drag; the field next found under
        // the pointer would otherwise be picked up and moved by the same click.
        QCOMPARE(c->draggedItem, qint64(-1));
        QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(60, 95));
        QVERIFY(!c->itemTexts.contains(QStringLiteral("Payee-52,99,32.90039")));
        QVERIFY(c->itemTexts.contains(QStringLiteral("Memo-52,99,40")));
        QVERIFY(!w->removeHintLabel->isVisible());

        // every field removed and OK: an empty layout is stored
        while (!c->itemTexts.isEmpty()) {
            // The mode ends with each click, so Remove is pressed again for every field. The click
            // lies one point inside the left edge of the first field and two above its baseline,
            // where some field is sure to be hit; each round therefore shortens the list.
            QTest::mouseClick(w->removeButton, Qt::LeftButton);
            const CheckLayoutText::Item item = CheckLayoutText::read(c->itemTexts.first());
            QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(int(item.x) + 1, int(item.y) - 2));
        }
        // An empty list could be mistaken for one not loaded yet. Drawing again must not bring the
        // stored fields back, or OK would write them as if nothing had been removed.
        c->drawPicture(nullptr, nullptr);
        QVERIFY(c->itemTexts.isEmpty()); // not read again from the file
        // Return on the Remove button reached by Tab presses Remove again, not OK
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(c));
        pressKey(Qt::Key_Tab); // a layout without fields is one stop
        pressKey(Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        // OK is the window's default button, so this first makes sure that the focus is on Remove.
        // Return must act on the focused button; going to the default instead would store the
        // empty layout and close the window.
        QCOMPARE(focus, static_cast<QWidget*>(w->removeButton));
        QTest::keyClick(focus, Qt::Key_Return);
        QVERIFY(w && w->removeHintLabel->isVisible());
        QTest::mouseClick(w->okButton, Qt::LeftButton);
        QTRY_VERIFY(!w);
        QCOMPARE(storedLayout(1), QString());
    }

    // Cancel drops the arranged layout at once. Escape and the close box drop nothing unasked:
    // with fields added, removed or moved they ask the shared question (Save / Don't Save /
    // Cancel, Save on Return); with the fields where they are stored they close at once.
    void closingAsksAboutArrangedFields_data()
    {
        QTest::addColumn<QString>("change");   // "", "moved", "moved back", "added", "removed"
        QTest::addColumn<QString>("closeBy");  // "Cancel", "Escape", "close box"
        QTest::addColumn<QString>("answer");   // the button pressed in the question ("" when none is asked)
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("staysOpen");
        QTest::newRow("moved, Cancel") << "moved" << "Cancel" << "" << false << false;
        QTest::newRow("added, Cancel") << "added" << "Cancel" << "" << false << false;
        QTest::newRow("nothing changed, Escape") << "" << "Escape" << "" << false << false;
        // The question depends on whether the arrangement differs from the stored one and not on
        // whether anything was touched. Ten points down and ten up again give the same text, so
        // nothing is asked.
        QTest::newRow("moved back, Escape") << "moved back" << "Escape" << "" << false << false;
        QTest::newRow("moved, Escape, Save") << "moved" << "Escape" << "Save" << true << false;
        QTest::newRow("moved, Escape, Don't Save") << "moved" << "Escape" << "Don't Save" << false << false;
        QTest::newRow("moved, Escape, Cancel") << "moved" << "Escape" << "Cancel" << false << true;
        QTest::newRow("added, Escape, Save") << "added" << "Escape" << "Save" << true << false;
        QTest::newRow("removed, Escape, Don't Save") << "removed" << "Escape" << "Don't Save" << false << false;
        QTest::newRow("moved, close box, Save") << "moved" << "close box" << "Save" << true << false;
        QTest::newRow("moved, close box, Cancel") << "moved" << "close box" << "Cancel" << false << true;
    }

    void closingAsksAboutArrangedFields()
    {
        QFETCH(QString, change);
        QFETCH(QString, closeBy);
        QFETCH(QString, answer);
        QFETCH(bool, stored);
        QFETCH(bool, staysOpen);
        setFormatRow(3, QString::fromLatin1(CompanySchema::DefaultCheckLayout), letterText(18));
        QPointer<CheckPrintSetupWindow> w = openActiveLayout(3);
        QVERIFY(w);
        const QString before = storedLayout(3);
        CheckEditorView* c = w->layoutEditor;
        if (change == QLatin1String("added")) {
            m_prompter.menuChoices = {QStringLiteral("Memo")};
            QTest::mouseClick(w->addVariableButton, Qt::LeftButton);
            c->setFocus(Qt::OtherFocusReason);
        } else if (change == QLatin1String("removed")) {
            QTest::mouseClick(w->removeButton, Qt::LeftButton);
            // The default Payee starts at 52 with its baseline at 99, so the page position (55,
            // 95) lies on it.
            QTest::mouseClick(c, Qt::LeftButton, {}, onCanvas(c, 55, 95)); // the Payee field
            QCOMPARE(c->itemTexts.size(), 4);
        } else if (change.startsWith(QLatin1String("moved"))) {
            pressKey(Qt::Key_Down); // chooses the first field
            pressKey(Qt::Key_Down, Qt::ShiftModifier);
            if (change == QLatin1String("moved back"))
                pressKey(Qt::Key_Up, Qt::ShiftModifier);
        }
        const QString arranged = CheckLayoutText::build(c->itemTexts);
        // Makes sure that the preparation did what the row says before the closing is tested. Only
        // "moved back" and the row without a change may leave the layout equal to the stored one.
        QVERIFY((arranged != before) == (change == QLatin1String("added") || change == QLatin1String("removed")
                                         || change == QLatin1String("moved")));
        // Clears the record of what was asked during the preparation, such as the menu, so that
        // the counts below concern only the closing. The answer is set after it, because resetting
        // would take it away.
        m_prompter.reset();
        m_prompter.answers = {answer};
        if (closeBy == QLatin1String("Escape"))
            pressKey(Qt::Key_Escape);
        else if (closeBy == QLatin1String("close box"))
            w->close();
        else
            QTest::mouseClick(w->cancelButton, Qt::LeftButton);
        if (answer.isEmpty()) {
            QVERIFY(m_prompter.asked.isEmpty());
        } else {
            QCOMPARE(m_prompter.asked.size(), 1);
            const Prompter::Request& asked = m_prompter.asked.first();
            QCOMPARE(asked.message, QStringLiteral("Would you like to save the changes to this Check Layout?"));
            QCOMPARE(asked.explanation, QStringLiteral("Your changes will be lost if you don't save them."));
            QCOMPARE(asked.buttons, (QStringList{QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")}));
            QCOMPARE(asked.buttons.value(asked.defaultIndex), QStringLiteral("Save"));
            QCOMPARE(asked.buttons.value(asked.cancelIndex), QStringLiteral("Cancel"));
        }
        if (staysOpen) {
            // A window that wrongly closes is deleted only when events are processed. The short
            // wait gives that time to happen, so the check after it can notice.
            QTest::qWait(50);
            QVERIFY(w && w->isVisible());
            QCOMPARE(CheckLayoutText::build(c->itemTexts), arranged); // kept as arranged
        } else {
            QTRY_VERIFY(!w);
        }
        QCOMPARE(storedLayout(3), stored ? arranged : before);
    }

    void pageSetupIsStoredAtOnce()
    {
        QPointer<CheckPrintSetupWindow> w = openLayout(4);
        const QString before = snapshot();
        // a cancelled dialog changes nothing
        m_prompter.printAccepted = false;
        // The method is called directly here because its return value matters: false when the
        // dialog was cancelled or, as failedStoreKeepsTheWindowOpen() shows, when the page could
        // not be stored.
        QVERIFY(!w->onPageSetupClicked());
        QCOMPARE(snapshot(), before);
        m_prompter.printAccepted = true;
        m_prompter.pageEdit = [](QPrinter& p) {
            p.setPageLayout(QPageLayout(QPageSize(QPageSize::Legal), QPageLayout::Portrait, QMarginsF(9, 9, 9, 9),
                                        QPageLayout::Point));
        };
        QTest::mouseClick(w->pageSetupButton, Qt::LeftButton);
        // The cancelled dialog was counted too, so this is the second.
        QCOMPARE(m_prompter.pageSetupDialogs, 2);
        const QString stored =
            Fixture::value("SELECT PageSetupString FROM CheckPrintFormats WHERE ActualType = 4").toString();
        // Legal paper is 8.5 by 14 inches, 612 by 1008 points. The bar's maximum below follows
        // from it: 1008 / 10 cut down to 100 steps.
        QVERIFY(stored.startsWith(QStringLiteral("QMPageSetup/1;size=612x1008;")));
        QCOMPARE(w->layoutEditor->pictureHeight, qint64(1008)); // the editor's page follows at once
        QCOMPARE(w->verticalBar->maximum(), 100);
        // Cancel drops arranged fields but does not take back the page setup, which was written
        // when its dialog was accepted.
        QTest::mouseClick(w->cancelButton, Qt::LeftButton); // Cancel keeps the page setup
        QTRY_VERIFY(!w);
        QCOMPARE(Fixture::value("SELECT PageSetupString FROM CheckPrintFormats WHERE ActualType = 4").toString(), stored);
    }

    void failedStoreKeepsTheWindowOpen()
    {
        QPointer<CheckPrintSetupWindow> w = openLayout(1);
        const QString before = storedLayout(1);
        m_prompter.menuChoices = {QStringLiteral("Date")};
        QTest::mouseClick(w->addVariableButton, Qt::LeftButton);
        const QStringList arranged = w->layoutEditor->itemTexts;
        // Makes each update of the formats table fail inside the database. A TEMP trigger belongs
        // to the connection and is not written to the company file, so it can be dropped again
        // further down without a trace.
        Fixture::exec("CREATE TEMP TRIGGER f BEFORE UPDATE ON main.CheckPrintFormats BEGIN SELECT RAISE(ABORT, "
                      "'injected'); END");
        QTest::mouseClick(w->okButton, Qt::LeftButton);
        QVERIFY(m_prompter.lastMessage().startsWith(QStringLiteral("Database Error: ")));
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->layoutEditor->itemTexts, arranged);
        QCOMPARE(storedLayout(1), before);
        // A failed write must still close its write group. One left open would hold back or
        // swallow the writes that come after it, long after the error was reported.
        QTRY_COMPARE(Db::WriteGroup::openDepth(), 0);
        // the page setup's write fails the same way: reported, nothing stored, the page unchanged
        m_prompter.reset();
        m_prompter.pageEdit = [](QPrinter& p) { p.setPageSize(QPageSize(QPageSize::Legal)); };
        const qint64 height = w->layoutEditor->pictureHeight;
        QVERIFY(!w->onPageSetupClicked());
        QVERIFY(m_prompter.lastMessage().startsWith(QStringLiteral("Database Error: ")));
        // The format had no page setup of its own before, so a NULL here shows that nothing of the
        // failed write was kept. The editor must stay with its old page as well, or it would show
        // a page the file does not have.
        QVERIFY(Fixture::value("SELECT PageSetupString FROM CheckPrintFormats WHERE ActualType = 1").isNull());
        QCOMPARE(w->layoutEditor->pictureHeight, height);

        // a format without a row is reported too, and the window stays
        Fixture::exec("DROP TRIGGER f");
        // An update that matches no row is not an error for the database. The window has to notice
        // by itself that nothing was written; otherwise it would close and the arrangement would
        // be lost without a word. The trigger is dropped first so that this case is reached.
        Fixture::exec("DELETE FROM CheckPrintFormats WHERE ActualType = 1");
        m_prompter.reset();
        QTest::mouseClick(w->okButton, Qt::LeftButton);
        QCOMPARE(m_prompter.lastMessage(),
                 QStringLiteral("This check layout is not in the company file, so it could not be saved."));
        QVERIFY(w && w->isVisible());
    }

    // ---- the split-line chooser ----

    void chooserListsEveryLine()
    {
        // The first line of a split carries -2 in TransactionAttachedTo, and the other lines carry
        // the first line's id. loadLines() is given that id and must list the first line together
        // with those attached to it.
        const qint64 first = Fixture::addTransaction(m_expense, m_bank, -100, QStringLiteral("2026-03-05 00:00:00"),
                                                     {{"TransactionAttachedTo", -2}, {"CheckNumber", 7}});
        const qint64 second = Fixture::addTransaction(m_cash, m_bank, 25.5, QStringLiteral("2026-03-05 00:00:00"),
                                                      {{"TransactionAttachedTo", first}});
        const qint64 third = Fixture::addTransaction(m_expense, m_cash, -25.5, QStringLiteral("bad date"),
                                                     {{"TransactionAttachedTo", first}});
        SelectSplitPartDialog w;
        w.loadLines(first);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.minimumSize(), QSize(600, 400));
        AlternatingListBox* list = w.lineList();
        QCOMPARE(list->listCount(), 3);
        QCOMPARE(list->rowTag(0).toLongLong(), first); // first line on top
        // The amounts are shown without a sign: -100 appears as 100.00 and the 25.5 of the next
        // line as 25.50. Which way the money goes cannot be read from this column.
        QCOMPARE((QStringList{list->cellText(0, 0), list->cellText(0, 1), list->cellText(0, 2), list->cellText(0, 3)}),
                 (QStringList{"3/5/2026", "7", "Rent", "100.00"}));
        QCOMPARE(list->cellText(1, 2), QStringLiteral("Petty Cash")); // AccountTo is the split's: its AccountFrom
        QCOMPARE(list->cellText(1, 3), QStringLiteral("25.50"));
        QCOMPARE(list->cellText(2, 2), QStringLiteral("Petty Cash")); // AccountTo differs: its AccountTo
        // A date that cannot be read leaves its cell empty, and the line is still listed and can
        // be chosen.
        QCOMPARE(list->cellText(2, 0), QString());                   // unreadable date
        QCOMPARE(list->cellText(2, 3), QStringLiteral("25.50"));

        // OK with nothing selected stays open
        QTest::mouseClick(w.okButton(), Qt::LeftButton);
        QVERIFY(w.isVisible());
        // rows clicked 3 then 1 come back in list order
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(list, 2));
        // Ctrl adds to the selection, so rows 3 and 1 are both chosen. The result follows the list
        // and not the order of the clicks, which keeps the first line first for the check made
        // from it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(list, 0));
        QTest::mouseClick(w.okButton(), Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.chosenIDs, (QVector<qint64>{first, third}));
        Q_UNUSED(second);
    }

    // A transaction whose lines hold the bank on the From side (as other programs write it):
    // each line names its own account, the first line too.
    void chooserNamesLinesWhicheverSideTheBankIsOn()
    {
        const qint64 first = Fixture::addTransaction(m_bank, m_expense, 100, QStringLiteral("2026-03-05 00:00:00"),
                                                     {{"TransactionAttachedTo", -2}});
        Fixture::addTransaction(m_bank, m_cash, 25.5, QStringLiteral("2026-03-05 00:00:00"),
                                {{"TransactionAttachedTo", first}});
        SelectSplitPartDialog w;
        w.loadLines(first);
        AlternatingListBox* list = w.lineList();
        QCOMPARE(list->listCount(), 2);
        QCOMPARE((QStringList{list->cellText(0, 2), list->cellText(1, 2)}), (QStringList{"Rent", "Petty Cash"}));
    }

    void chooserCancelGivesNothing_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("Cancel") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("close box") << 2;
        QTest::newRow("double click is OK") << 3;
    }

    void chooserCancelGivesNothing()
    {
        QFETCH(int, how);
        const qint64 first = Fixture::addTransaction(m_expense, m_bank, -100, QStringLiteral("2026-03-05 00:00:00"),
                                                     {{"TransactionAttachedTo", -2}});
        const qint64 second = Fixture::addTransaction(m_expense, m_bank, -5, QStringLiteral("2026-03-05 00:00:00"),
                                                      {{"TransactionAttachedTo", first}});
        // Set up before askForLines(), which does not return until the dialog is closed. The step
        // selects every line first, so that an empty result for Cancel, Escape and the close box
        // comes from the way of closing and not from an empty selection.
        whenModal<SelectSplitPartDialog>([how](SelectSplitPartDialog* w) {
            AlternatingListBox* list = w->lineList();
            list->selectAll();
            if (how == 0)
                QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
            else if (how == 1)
            {
                // the dialog may not have the focus yet when a loaded machine shows it
                (void)QTest::qWaitForWindowActive(w);
                QWidget* focused = QApplication::focusWidget();
                QTest::keyClick(focused ? focused : static_cast<QWidget*>(w), Qt::Key_Escape);
            }
            else if (how == 2)
                w->close();
            else
            {
                // a double click, as the system delivers it after the first click
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(list, 1));
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rowCentre(list, 1));
            }
        });
        SelectSplitPartDialog w;
        const QVector<qint64> chosen = w.askForLines(first);
        QCOMPARE(chosen, how == 3 ? QVector<qint64>{second} : QVector<qint64>{});
    }

    // The chooser by keys alone: the lines hold the focus, Tab reaches Cancel and OK (each
    // showing the focus), arrows and Ctrl+Space pick lines, and Return finishes: OK from the
    // lines, the focused button otherwise.
    void chooserByKeyboard_data()
    {
        QTest::addColumn<QString>("finish");
        QTest::newRow("Return in the list") << "list";
        QTest::newRow("Return on OK") << "OK";
        QTest::newRow("Return on Cancel") << "Cancel";
    }
    void chooserByKeyboard()
    {
        QFETCH(QString, finish);
        const qint64 first = Fixture::addTransaction(m_expense, m_bank, -100, QStringLiteral("2026-03-05 00:00:00"),
                                                     {{"TransactionAttachedTo", -2}});
        const qint64 second = Fixture::addTransaction(m_expense, m_bank, -5, QStringLiteral("2026-03-05 00:00:00"),
                                                      {{"TransactionAttachedTo", first}});
        const qint64 third = Fixture::addTransaction(m_cash, m_bank, -7, QStringLiteral("2026-03-05 00:00:00"),
                                                     {{"TransactionAttachedTo", first}});
        QStringList unseen;
        QList<QWidget*> stops;
        // The variables are captured by reference. That works because askForLines() below runs the
        // dialog to its end before this function goes on, so they are still there when the step
        // fills them.
        whenModal<SelectSplitPartDialog>([&](SelectSplitPartDialog* w) {
            // Leaving early does not hang the test: whenModal() rejects a dialog that the step
            // left open. `stops` then stays empty, and its comparison below fails.
            if (!QTest::qWaitForWindowActive(w))
                return;
            AlternatingListBox* list = w->lineList();
            if (TestEnv::focused() != list)
                return;
            unseen = TestEnv::unseenFocusStops(10, &stops);
            pressKey(Qt::Key_Down); // from the first line, current at opening, to the second
            // Ctrl+Down moves the current row without changing the selection, and Ctrl+Space then
            // adds that row. A plain Down would give up the second line and choose only the third.
            pressKey(Qt::Key_Down, Qt::ControlModifier);
            pressKey(Qt::Key_Space, Qt::ControlModifier); // and the third as well
            QWidget* target = finish == QLatin1String("OK")       ? static_cast<QWidget*>(w->okButton())
                              : finish == QLatin1String("Cancel") ? static_cast<QWidget*>(w->cancelButton())
                                                                  : list;
            // The dialog has three stops, the list, Cancel and OK, so three presses are enough to
            // reach any of them. For the list no press is needed, as it already holds the focus.
            for (int i = 0; i < 3 && QApplication::focusWidget() != target; ++i)
                pressKey(Qt::Key_Tab);
            pressKey(Qt::Key_Return);
        });
        SelectSplitPartDialog w;
        const QVector<qint64> chosen = w.askForLines(first);
        QVERIFY2(unseen.isEmpty(), qPrintable(unseen.join(QStringLiteral("; "))));
        QCOMPARE(stops, (QList<QWidget*>{w.cancelButton(), w.okButton(), w.lineList()}));
        const QVector<qint64> expected = finish == QLatin1String("Cancel") ? QVector<qint64>() : QVector<qint64>{second, third};
        QCOMPARE(chosen, expected);
    }

    // ---- printing ----

    void plainPaymentPrintsOneStandardCheck()
    {
        const qint64 t = Fixture::addTransaction(m_bank, m_expense, 125.5, QStringLiteral("2026-03-05 00:00:00"),
                                                 {{"CheckNumber", 7}, {"Payee", m_payee}, {"Memo", QStringLiteral("March rent")}});
        const QString before = snapshot();
        // Goes through the main window's hook, while other tests use Globals or the transaction
        // window. All of them must end in the same printing.
        MainWindow::hooks().PrintCheckForTransaction(t); // the main window's print-as-check command
        QCOMPARE(m_prompter.printDialogs, 1);
        QVERIFY(m_prompter.asked.isEmpty());
        QCOMPARE(pdfPages(m_prompter.pdfPath), 1);
        const QString text = pdfText(m_prompter.pdfPath);
        for (const char* expected : {"Ann Landlord", "0007", "One Hundred Twenty Five and 50/100", "3/5/2026", "125.50",
                                     "March rent", "Quill Co", "DOLLARS", "AUTHORIZED SIGNATURE"})
            QVERIFY2(text.contains(QLatin1String(expected)), expected);
        // the MICR line: ink in its band from the left, none after the check number
        const QImage page = pdfImage(m_prompter.pdfPath);
        QVERIFY(!page.isNull());
        // The page is rendered at one pixel per point, so this area is given in the check's own
        // units. The second area starts well after the end of the check number, to catch stray
        // glyphs.
        QVERIFY(darkPixels(page, QRect(15, 216, 250, 11)) > 300);
        QCOMPARE(darkPixels(page, QRect(300, 212, 240, 20)), 0);
        QCOMPARE(snapshot(), before); // nothing written: Transactions, LastCheckNumber
        // Printing must not use up a number: the account still holds the 12 that init() stored,
        // although check 7 was printed.
        QCOMPARE(Fixture::accountColumn(m_bank, "LastCheckNumber").toLongLong(), qint64(12));
    }

    // A long payee ends before the mark at the amount box: in smaller type while that is enough,
    // cut with dots beyond.
    void longPayeeStaysBeforeTheAmountBox_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("whole");
        QTest::newRow("58 characters") << QStringLiteral("Massachusetts Institute of Technology")
                                       << QStringLiteral("Federal Credit Union") << true;
        QTest::newRow("96 characters")
            << QStringLiteral("Massachusetts Institute of Technology Federal Credit Union")
            << QStringLiteral("Employees Retirement Savings Trust Fund") << false;
        QTest::newRow("wide letters") << QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWW")
                                      << QStringLiteral("MMMMMMMMMMMMMMMMMMMMMMMMM") << false;
    }

    void longPayeeStaysBeforeTheAmountBox()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(bool, whole);
        const qint64 payee = Fixture::addPerson(first, last);
        const qint64 t = Fixture::addTransaction(m_bank, m_expense, 987654.32, QStringLiteral("2026-03-05 00:00:00"),
                                                 {{"CheckNumber", 7}, {"Payee", payee}});
        MainWindow::hooks().PrintCheckForTransaction(t);
        QCOMPARE(pdfPages(m_prompter.pdfPath), 1);
        const QList<QPair<QString, QRectF>> words = pdfWordBoxes(m_prompter.pdfPath);
        // the words of the payee line, right of "ORDER OF"
        double labelEnd = 0;
        // The payee line is found by its label: the "OF" of "ORDER OF" whose bottom lies between
        // 120 and 135 points. Its right edge marks where the payee may begin.
        for (const auto& [word, box] : words)
            if (word == QLatin1String("OF") && box.bottom() > 120 && box.bottom() < 135)
                labelEnd = box.right();
        QVERIFY(labelEnd > 0);
        QStringList shown;
        for (const auto& [word, box] : words) {
            // Keeps the words right of the label whose centre lies in the height of the payee
            // line. Smaller type changes a word's top, and the centre stays within these limits,
            // so a shrunken name is still found.
            if (box.left() <= labelEnd || box.center().y() < 105 || box.center().y() > 131)
                continue;
            if (box.left() >= 400)
                continue; // the amount box
            shown << word;
            QVERIFY2(box.right() <= 400, qPrintable(word + QStringLiteral(" ends at ") + QString::number(box.right())));
        }
        const QString name = first + QLatin1Char(' ') + last;
        // A shortened name ends in three dots. Without them, and without a blank that may stand
        // before them, the rest must be the beginning of the real name, so that letters are cut
        // only at the end and none are changed.
        if (whole)
            QCOMPARE(shown.join(QLatin1Char(' ')), name);
        else
            QVERIFY2(shown.join(QLatin1Char(' ')).endsWith(QStringLiteral("...")) && !shown.isEmpty()
                         && name.startsWith(shown.join(QLatin1Char(' ')).chopped(3).trimmed()),
                     qPrintable(shown.join(QLatin1Char(' '))));
        QVERIFY(pdfText(m_prompter.pdfPath).contains(QStringLiteral("987,654.32")));
    }

    // Every check format prints the payee, the amount in figures and in words, the date, the
    // memo and the addresses whole or fitted, with no word off the sheet and none running into
    // another: a long payee, memo or address takes smaller type and is then cut before the next
    // field (or the frame's edge); the amount, the date and the amount in words are never cut,
    // for the largest amount too and with the fields dragged to the frame's right edge in the
    // layout editor, which keeps room for their widest values.
    void checkFormatsPrintWhole_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("what");
        // Format 0 is left out for the fields at the edges, because the standard check has no
        // layout in which fields could be dragged. That gives 3 * 5 - 1 = 14 rows.
        for (int format = 0; format <= 4; ++format)
            for (const char* what : {"long payee", "largest amount", "fields at the edges"})
                if (format > 0 || QLatin1String(what) != QLatin1String("fields at the edges"))
                    QTest::addRow("format %d, %s", format, what) << format << QString::fromLatin1(what);
    }

    void checkFormatsPrintWhole()
    {
        QFETCH(int, format);
        QFETCH(QString, what);
        const bool longTexts = what == QLatin1String("long payee");
        const double amount = longTexts ? 987654.32 : ValueText::MaxCheckAmount;
        const QDate date(2028, 12, 28);
        const QString tail = QStringLiteral(" Services Consulting Revenue from Governmental and Nonprofit Clients");
        Globals::saveCompanySetting(QStringLiteral("CompanyName"), (QStringLiteral("Northwestern Professional") + tail).left(80));
        Globals::saveCompanySetting(QStringLiteral("CompanyAddress"),
                                    QStringLiteral("Suite 1200, Massachusetts Institute of Technology Federal Building\n"
                                                   "77 Massachusetts Avenue, Cambridge, Massachusetts 02139-4307"));
        const QString first = QStringLiteral("Massachusetts Institute of Technology Federal Credit Union");
        const QString last = QStringLiteral("Employees Retirement Savings Trust Fund Account");
        const QString memo = QStringLiteral("Quarterly reconciliation of consulting retainers for the northern and western area offices");
        const qint64 payee = Fixture::addPerson(
            longTexts ? first : QStringLiteral("Ann"), longTexts ? last : QStringLiteral("Lee"),
            {{"Address1", QStringLiteral("Building 10, Room 200, Massachusetts Institute of Technology Campus West")},
             {"City", QStringLiteral("Cambridge")}, {"State", QStringLiteral("MA")}, {"Zip", QStringLiteral("02139")}});
        const qint64 t = Fixture::addTransaction(m_bank, m_expense, amount, QDateTime(date, QTime()),
                                                 {{"CheckNumber", 1234567}, {"Payee", payee},
                                                  {"Memo", longTexts ? memo : QStringLiteral("Rent")}});
        QRectF frame(0, 0, 612, 792);
        QSizeF paper(612, 792);
        if (format > 0) {
            auto setup = [](QPageSize::PageSizeId paper, QPageLayout::Orientation o, const QMarginsF& m) {
                return CheckPageSetup::toText(QPageLayout(QPageSize(paper), o, m, QPageLayout::Point));
            };
            const QString stock = CheckPageSetup::toText(
                QPageLayout(QPageSize(QSizeF(612, 252), QPageSize::Point, QString(), QPageSize::ExactMatch),
                            QPageLayout::Portrait, QMarginsF(20, 20, 20, 20), QPageLayout::Point));
            // One page for each of the formats 1 to 4, so the list is indexed with format - 1.
            // They differ in size, orientation and margins, the second with different margins on
            // each side, so that a mix-up of sides would show.
            const QStringList setups = {
                setup(QPageSize::Letter, QPageLayout::Portrait, QMarginsF(18, 18, 18, 18)),
                setup(QPageSize::A4, QPageLayout::Portrait, QMarginsF(36, 18, 54, 30)), stock,
                setup(QPageSize::Letter, QPageLayout::Landscape, QMarginsF(10, 10, 10, 10))};
            // the payee with the amount after it on its line, the memo with the check number
            setFormatRow(format,
                         QStringLiteral("<0>Address-30,40,40<0><1>Date-440,40,30<1><2>Payee-60,90,30<2>"
                                        "<3>Amount-440,90,40<3><4>Amount Text-40,120,60<4><5>Payee Address-60,150,80<5>"
                                        "<6>Memo-40,210,30<6><7>Check Number-300,210,80<7>"),
                         setups.at(format - 1));
            Fixture::exec("UPDATE Accounts SET CheckPrintFormat = ? WHERE ID = ?", {format, m_bank});
            QPageLayout layout;
            QVERIFY(CheckPageSetup::fromText(setups.at(format - 1), layout));
            // printed on the A5 paper the print dialog confirms, with the layout's margins
            layout.setPageSize(QPageSize(QPageSize::A5));
            frame = layout.paintRect(QPageLayout::Point);
            paper = CheckPageSetup::paperSize(layout);
            if (what == QLatin1String("fields at the edges")) {
                // the amount, the date and the amount in words dragged past the frame's right edge
                QPointer<CheckPrintSetupWindow> w = openLayout(format);
                CheckEditorView* c = w->layoutEditor;
                // The starting places of Date, Amount and Amount Text in the layout written above.
                // Each press lands three points inside the text, and the pointer moves sideways
                // only, so every field keeps its height.
                for (const QPoint& field : {QPoint(440, 40), QPoint(440, 90), QPoint(40, 120)}) {
                    QTest::mousePress(c, Qt::LeftButton, {}, onCanvas(c, field.x() + 3, field.y() - 3));
                    QTest::mouseMove(c, onCanvas(c, 5000, field.y() - 3));
                    QTest::mouseRelease(c, Qt::LeftButton, {}, onCanvas(c, 5000, field.y() - 3));
                }
                QTest::mouseClick(w->okButton, Qt::LeftButton);
                QTRY_VERIFY(!w);
                // Confirms that the drag caught its field. Had the press missed, the Amount would
                // still stand at 440 and the row would test the same layout as the others.
                QVERIFY2(!storedLayout(format).contains(QStringLiteral("Amount-440,")), qPrintable(storedLayout(format)));
            }
        }
        // paper chosen in the print dialog other than the layout's: the check prints on it
        if (format > 0)
            m_prompter.printerPaper = [](QPrinter& p) { p.setPageSize(QPageSize(QPageSize::A5)); };
        Globals::printCheckForTransaction(t);
        QCOMPARE(pdfPages(m_prompter.pdfPath), 1);
        const QStringList size = pdfPageSize(m_prompter.pdfPath).split(QStringLiteral(" x "));
        QCOMPARE(size.size(), 2);
        const QSizeF sheet(size.at(0).toDouble(), size.at(1).toDouble());
        QCOMPARE(sheet, paper);
        const QList<PrintedWord> words = printedWords(m_prompter.pdfPath);
        const QStringList misplaced = misplacedWords(words, sheet);
        QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced.join(QLatin1Char('\n'))));
        // inside the printable area of a layout's page
        for (const PrintedWord& word : words)
            QVERIFY2(format == 0 || (word.x0 >= frame.left() - 0.5 && word.x1 <= frame.right() + 0.5),
                     qPrintable(QStringLiteral("%1 at %2 to %3").arg(word.text).arg(word.x0).arg(word.x1)));
        // The words of the amount are filled up with stars. They are removed so that the words can
        // be compared whole.
        const QString text = pdfText(m_prompter.pdfPath).remove(QLatin1Char('*'));
        for (const QString& whole : {CheckText::amountFigures(amount), ValueText::formatDate(date),
                                     ValueText::wordsForAmount(amount, nullptr, 0)})
            QVERIFY2(text.contains(whole), qPrintable(whole + QStringLiteral(" in: ") + text));
        if (longTexts) {
            // cut with dots after their start
            for (const QString& cut : {first.left(13), memo.left(9)})
                QVERIFY2(text.contains(cut), qPrintable(cut + QStringLiteral(" in: ") + text));
            QVERIFY2(!text.contains(last.right(12)) && !text.contains(memo.right(12)), qPrintable(text));
            QVERIFY(text.contains(QStringLiteral("...")));
        } else {
            QVERIFY2(text.contains(QStringLiteral("Ann Lee")), qPrintable(text));
        }
    }

    // Print as Check from a transaction window holding changes not yet saved asks first (Save,
    // which Return presses, or Cancel, which Escape presses) and prints what was then stored, so
    // that the check shows what the window shows; Cancel prints nothing and stores nothing. A
    // window with nothing typed prints at once.
    void checkFromUnsavedWindowAsksFirst_data()
    {
        QTest::addColumn<QString>("answer"); // empty: nothing typed, nothing asked
        QTest::newRow("Save") << "Save";
        QTest::newRow("Cancel") << "Cancel";
        QTest::newRow("nothing typed") << "";
    }
    void checkFromUnsavedWindowAsksFirst()
    {
        QFETCH(QString, answer);
        const qint64 t = Fixture::addTransaction(m_bank, m_expense, 1234.5, QStringLiteral("2026-03-05 00:00:00"),
                                                 {{"CheckNumber", 31}, {"Payee", m_payee}, {"Memo", QStringLiteral("March rent")},
                                                  {"TransactionAttachedTo", 0}, {"ExchangeRate", 1}});
        Globals::editTransaction(QVariant(t), m_bank); // Ctrl+Return on the check's row
        QPointer<TransactionWindow> w;
        QTRY_VERIFY((w = qobject_cast<TransactionWindow*>(QApplication::activeWindow())) != nullptr);
        // Deletes the window whichever way the function is left, also when a failed check returns
        // early. If the window is already gone, the QPointer gives null and nothing happens.
        const auto closeWindow = qScopeGuard([&w] { delete w.data(); });
        const auto key = [](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QWidget* focus = QApplication::focusWidget();
            // A failure in here returns from this small function only and the test goes on; it is
            // recorded all the same and the test counts as failed.
            QVERIFY(focus);
            QTest::keyClick(focus, k, modifiers);
        };
        QTest::mouseClick(w->dateField, Qt::LeftButton);
        key(Qt::Key_Tab); // the line's Payee cell
        QCOMPARE(w->lineList->currentEditColumn, qint64(SplitLineList::ColPayee));
        if (!answer.isEmpty()) {
            key(Qt::Key_Tab);
            // Typed with a minus, as money leaving the account; the check must show it as 987.65
            // without the sign.
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("-987.65"));
            // Tabs on from cell to cell until the memo is reached. The limit of six keeps a broken
            // tab order from looping for ever, and the check below reports it.
            for (int i = 0; i < 6 && w->lineList->currentEditColumn != SplitLineList::ColMemo; ++i)
                key(Qt::Key_Tab);
            QCOMPARE(w->lineList->currentEditColumn, qint64(SplitLineList::ColMemo));
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("April rent"));
            m_prompter.answers = {answer};
        }
        // Taken after the typing. What was typed is still only in the window, so a cancelled print
        // must leave the file equal to this.
        const QString before = snapshot();
        key(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier); // Print Selected Transaction as Check...
        if (answer.isEmpty()) {
            QVERIFY(m_prompter.asked.isEmpty());
        } else {
            QCOMPARE(m_prompter.asked.size(), 1);
            const Prompter::Request& asked = m_prompter.asked.first();
            QCOMPARE(asked.message, QStringLiteral("Would you like to save the changes to this Transaction?"));
            QCOMPARE(asked.buttons, (QStringList{QStringLiteral("Save"), QStringLiteral("Cancel")}));
            QCOMPARE(asked.defaultIndex, 0); // Return stores what was typed
            QCOMPARE(asked.cancelIndex, 1);  // Escape
        }
        if (answer == QLatin1String("Cancel")) {
            QCOMPARE(m_prompter.printDialogs, 0);
            QVERIFY(!QFile::exists(m_prompter.pdfPath));
            QCOMPARE(snapshot(), before);
            QVERIFY(w && w->isVisible());
            QCOMPARE(w->lineList->cellText(0, SplitLineList::ColMemo), QStringLiteral("April rent"));
            return;
        }
        QCOMPARE(m_prompter.printDialogs, 1);
        const bool saved = answer == QLatin1String("Save");
        // Tells whether the saving came before the printing. With Save the file and the check both
        // show the typed values; with nothing typed both show the old ones.
        QCOMPARE(Fixture::transactionColumn(t, "Memo").toString(), saved ? QStringLiteral("April rent") : QStringLiteral("March rent"));
        const QString text = pdfText(m_prompter.pdfPath).remove(QLatin1Char('*'));
        const QStringList shown = saved ? QStringList{QStringLiteral("987.65"), QStringLiteral("April rent")}
                                        : QStringList{QStringLiteral("1,234.50"), QStringLiteral("March rent")};
        for (const QString& value : shown)
            QVERIFY2(text.contains(value), qPrintable(value + QStringLiteral(" in: ") + text));
        QVERIFY2(!text.contains(saved ? QStringLiteral("1,234.50") : QStringLiteral("987.65")), qPrintable(text));
    }

    void layoutPrintsOnItsOwnPaper()
    {
        Fixture::exec("UPDATE Accounts SET CheckPrintFormat = 3 WHERE ID = ?", {m_bank});
        const QPageLayout stock(QPageSize(QSizeF(612, 252), QPageSize::Point, QString(), QPageSize::ExactMatch),
                                QPageLayout::Portrait, QMarginsF(20, 20, 20, 20), QPageLayout::Point);
        // Each place is a field's left edge and baseline in points, and the checks below look for
        // the values there. Width plays no part in the comparison.
        setFormatRow(3, QStringLiteral("<0>Payee-100,60,30<0><1>Amount-450,90,30<1><2>Check Number-500,30,30<2>"),
                     CheckPageSetup::toText(stock));
        const qint64 t = Fixture::addTransaction(m_bank, m_expense, 1234.5, QStringLiteral("2026-03-05 00:00:00"),
                                                 {{"CheckNumber", 31}, {"Payee", m_payee}});
        const QString before = snapshot();
        TransactionWindow::printCheck(t); // the transaction window's print-as-check command
        QCOMPARE(m_prompter.printDialogs, 1);
        QCOMPARE(pdfPages(m_prompter.pdfPath), 1);
        QCOMPARE(pdfPageSize(m_prompter.pdfPath), QStringLiteral("612 x 252"));
        const QHash<QString, QPointF> words = pdfWords(m_prompter.pdfPath);
        // A layout prints the check number as it is, "31", where the standard check pads it to
        // four digits as in "0007".
        const QList<QPair<QString, QPointF>> places = {
            {"Ann", {100, 60}}, {"1,234.50", {450, 90}}, {"31", {500, 30}}};
        for (const auto& [word, at] : places) {
            QVERIFY2(words.contains(word), qPrintable(word));
            QVERIFY2(std::abs(words.value(word).x() - at.x()) < 2, qPrintable(word));
            // The word's box reaches below the baseline by the font's descent, so its bottom is
            // not exactly the field's y. Five points allow for that at this size of type.
            QVERIFY2(std::abs(words.value(word).y() - at.y()) < 5, qPrintable(word)); // baseline near the bottom
        }
        QCOMPARE(snapshot(), before);
    }

    void chosenLinesPrintTheirNet()
    {
        // paid out 100 and 30, 40 came back: 90 leaves the bank; a line between other accounts pays nothing
        const qint64 first = Fixture::addTransaction(m_expense, m_bank, -100, QStringLiteral("2026-03-05 00:00:00"),
                                                     {{"TransactionAttachedTo", -2}, {"Memo", QStringLiteral("Rent")}});
        // Brings in three things at once: money coming back, which lowers the total to 100 - 40 +
        // 30 = 90; a memo that differs from the first only in its capital; and the only check
        // number among the lines.
        const qint64 refund = Fixture::addTransaction(m_expense, m_bank, 40, QStringLiteral("2026-03-06 00:00:00"),
                                                      {{"TransactionAttachedTo", first}, {"Memo", QStringLiteral("rent")},
                                                       {"CheckNumber", 44}});
        const qint64 more = Fixture::addTransaction(m_expense, m_bank, -30, QStringLiteral("2026-03-07 00:00:00"),
                                                    {{"TransactionAttachedTo", first}, {"Memo", QStringLiteral("Fees")}});
        // This line joins two accounts other than the bank. It is chosen with the others, and its
        // 500 must not appear in the total.
        const qint64 other = Fixture::addTransaction(m_expense, m_cash, -500, QStringLiteral("2026-03-07 00:00:00"),
                                                     {{"TransactionAttachedTo", first}});
        Q_UNUSED(refund);
        Q_UNUSED(more);
        Q_UNUSED(other);
        const QString before = snapshot();
        whenModal<SelectSplitPartDialog>([](SelectSplitPartDialog* w) {
            w->lineList()->selectAll();
            QTest::mouseClick(w->okButton(), Qt::LeftButton);
        });
        Globals::printCheckForTransaction(first);
        QCOMPARE(pdfPages(m_prompter.pdfPath), 1);
        const QString text = pdfText(m_prompter.pdfPath);
        QVERIFY2(text.contains(QStringLiteral("Ninety and 00/100")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("90.00")));
        // Memos are joined with commas, and one that differs only in capitals is printed once:
        // "Rent", "rent" and "Fees" give "Rent, Fees".
        QVERIFY(text.contains(QStringLiteral("Rent, Fees")));
        // The first line has no check number, so the one from the refund line, 44, is used and
        // padded to four digits. The date is that of the first line, although the others are
        // later.
        QVERIFY(text.contains(QStringLiteral("0044")));
        QVERIFY(text.contains(QStringLiteral("3/5/2026")));
        QCOMPARE(snapshot(), before);
    }

    void refusedChecks_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("cash account") << 0
                                      << "Check can only be printed from Bank Accounts.\r\rThis transaction is not from a "
                                         "Bank Account, and cannot be printed as a check.";
        QTest::newRow("money comes in") << 1 << "The chosen lines bring more money into the bank account than they take "
                                               "out of it.";
        QTest::newRow("too large") << 2 << "The amount is too large to be printed on a check.";
        QTest::newRow("layout without fields") << 3 << "This check layout has no fields, so nothing was printed.";
        QTest::newRow("layout row missing") << 4
                                            << "This check layout could not be read from the company file, so nothing "
                                               "was printed.";
    }

    void refusedChecks()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        const QString date = QStringLiteral("2026-03-05 00:00:00");
        qint64 t = 0;
        if (kind == 0) {
            t = Fixture::addTransaction(m_cash, m_expense, 20, date);
        } else if (kind == 1) {
            // 10 goes out and 40 comes in, so the chosen lines bring the bank 30. There is no
            // amount to pay, and the check is refused after the chooser.
            const qint64 first = Fixture::addTransaction(m_expense, m_bank, -10, date, {{"TransactionAttachedTo", -2}});
            Fixture::addTransaction(m_expense, m_bank, 40, date, {{"TransactionAttachedTo", first}});
            whenModal<SelectSplitPartDialog>([](SelectSplitPartDialog* w) {
                w->lineList()->selectAll();
                QTest::mouseClick(w->okButton(), Qt::LeftButton);
            });
            t = first;
        } else if (kind == 2) {
            t = Fixture::addTransaction(m_bank, m_expense, 999999999.995, date);
        } else {
            Fixture::exec("UPDATE Accounts SET CheckPrintFormat = 2 WHERE ID = ?", {m_bank});
            // The two cases must be told apart: a row whose layout is empty, and no row at all.
            // Each has its own message, so an empty text may not be taken for a layout that could
            // not be read.
            if (kind == 3)
                setFormatRow(2, QString(), QVariant());
            else
                Fixture::exec("DELETE FROM CheckPrintFormats WHERE ActualType = 2");
            t = Fixture::addTransaction(m_bank, m_expense, 20, date);
        }
        const QString before = snapshot();
        Globals::printCheckForTransaction(t);
        // The refusal comes before the print dialog, so the user is not asked to choose a printer
        // for a check that will not be printed.
        QCOMPARE(m_prompter.printDialogs, 0);
        QVERIFY(!QFile::exists(m_prompter.pdfPath));
        // value(0) gives an empty text when no message was shown, so the comparison fails with a
        // readable difference and does not read past the end of the list.
        QCOMPARE(m_prompter.messages().value(0), message);
        QCOMPARE(snapshot(), before);
    }

    void silentEnds()
    {
        // An id without a record ends the command without a message, a dialog or a file.
        Globals::printCheckForTransaction(987654); // no such transaction
        const qint64 first = Fixture::addTransaction(m_expense, m_bank, -10, QStringLiteral("2026-03-05 00:00:00"),
                                                     {{"TransactionAttachedTo", -2}});
        whenModal<SelectSplitPartDialog>([](SelectSplitPartDialog* w) { w->close(); });
        Globals::printCheckForTransaction(first); // the chooser closed without a choice
        m_prompter.printAccepted = false;
        const qint64 t = Fixture::addTransaction(m_bank, m_expense, 20, QStringLiteral("2026-03-05 00:00:00"));
        Globals::printCheckForTransaction(t); // print dialog cancelled
        // Only the last of the three attempts gets as far as the print dialog; the unknown id and
        // the closed chooser end before it. None of them shows a message, since in the last two
        // cases the user has already said no.
        QCOMPARE(m_prompter.printDialogs, 1);
        QVERIFY(m_prompter.asked.isEmpty());
        QVERIFY(!QFile::exists(m_prompter.pdfPath));
    }

    void recordWithoutDatePrintsAnEmptyDate()
    {
        CheckEditorView editor;
        editor.drawMode = 1;
        // The date is left unset on purpose. It must print as nothing and not as today or some
        // starting date of the calendar.
        PrintedCheck check;
        check.amount = 1234.56;
        check.payeeName = QStringLiteral("Ann");
        QVERIFY(editor.loadCheck(&check, false, nullptr, true));
        // Labels are compared without regard to capitals, as "date" here and "PAYEE" below show,
        // so a layout text with other capitals still finds its values.
        QCOMPARE(editor.valueForLabel(QStringLiteral("date")), QString());
        QCOMPARE(editor.valueForLabel(QStringLiteral("Amount")), QStringLiteral("1,234.56"));
        QCOMPARE(editor.valueForLabel(QStringLiteral("Amount Text")),
                 QStringLiteral("One Thousand Two Hundred Thirty Four and 56/100"));
        QCOMPARE(editor.valueForLabel(QStringLiteral("PAYEE")), QStringLiteral("Ann"));
        // A number that was not given prints as 0, unlike the date, which is left empty.
        QCOMPARE(editor.valueForLabel(QStringLiteral("Check Number")), QStringLiteral("0"));
        // A label the check has no value for is printed as it stands, so a field with an unknown
        // name stays visible on the paper.
        QCOMPARE(editor.valueForLabel(QStringLiteral("Something")), QStringLiteral("Something"));
    }
};

// The test class is declared in this source file and not in a header, so the code that moc
// generates for it has to be included here, after the class.
QM_TEST_MAIN(TestChecks)
#include "tst_checks.moc"
