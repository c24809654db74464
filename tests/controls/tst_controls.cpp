/*
 * Drives the project's Qt controls, window base, anchor layout and text fitting through real
 * widgets, and checks what they show, answer and record. Most tests build a widget, polish or show
 * it, send it keys or clicks, then read back text, geometry or pixels; functions ending in _data
 * supply the rows for the test of the same name. Several tests share process-wide state: the
 * translation lookup, the test clock, the prompter and the application's method trail. Each of
 * these has to be put back, reset or flushed around a test, or one result leaks into the next.
 * Polishing comes before most checks because it runs the Open handlers and the translation.
 */
#include "TestSupport.h"

#include <numeric>

#include "controls/CalendarOpenerView.h"
#include "controls/LocalizedBevelButton.h"
#include "controls/LocalizedCheckBox.h"
#include "controls/LocalizedGroupBox.h"
#include "controls/LocalizedListBox.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/LocalizedPushButton.h"
#include "controls/LocalizedRadioButton.h"
#include "controls/LocalizedStaticText.h"
#include "controls/LocalizedText.h"
#include "controls/LocalizedWindow.h"
#include "controls/RoundedFieldFrame.h"
#include "controls/RoundedFieldEdit.h"
#include "controls/SelectAllEditField.h"
#include "controls/CalendarWindow.h"
#include "controls/AlternatingListBox.h"
#include "controls/TextFit.h"
#include "controls/TypeAhead.h"
#include "controls/TodayField.h"
#include "model/ValueText.h"
#include "platform/CalendarDay.h"
#include "platform/AnchorLayout.h"
#include "platform/MenuCommands.h"
#include "platform/WindowStacking.h"
#include <QWindow>
#include <QScopeGuard>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QPointer>
#include <QTimer>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <atomic>

namespace {

// A lookup that marks every text it translates, so a test sees which key was looked up.
QString bracket(const QString& key) { return QLatin1Char('<') + key + QLatin1Char('>'); }

// Installs itself as the process-wide lookup for as long as it lives. The lookup holds this
// object's address, so the object must not be copied or moved, and the destructor puts an empty
// lookup back so that later tests never call into a dead one. Declare it before the controls that
// use it, so that they are destroyed first.
struct BracketLookup {
    // The looked-up keys in call order. A test that expects no lookup at all clears the list first
    // and checks that it stays empty.
    QStringList keys;
    BracketLookup()
    {
        LocalizedText::replaceLookup([this](const QString& k) {
            keys.append(k);
            return bracket(k);
        });
    }
    ~BracketLookup() { LocalizedText::replaceLookup({}); }
};

// Tells whether a method left its code in the trail. Older entries count too, so tests call
// clearTrail before the action whose code they want to see.
bool trailHas(const QString& code) { return App().methodTrail().contains(code); }

// Empties the trail by pushing older entries out with fillers. This works as long as the trail
// keeps no more than twelve entries; if it keeps more, the loop has to grow with it, or a code
// from an earlier test can satisfy trailHas.
void clearTrail()
{
    for (int i = 0; i < 12; ++i)
        App().addToMethodTrail(QStringLiteral("-"));
}

// A window that records the keys it is given.
class KeyWindow : public LocalizedWindow {
public:
    using LocalizedWindow::LocalizedWindow;
    QStringList keys;
    QList<QPoint> moves;
    int opens = 0;
    // What keyDown returns for a recorded key. False leaves the key to the window base, which is
    // how the Esc test lets a sheet close.
    bool answer = false;
    // When false, keys are not recorded and go to the base class, as in a window without a key
    // handler of its own.
    bool handles = true;
    // The title as Open found it, which shows whether the title was translated before Open ran.
    QString titleAtOpen;

protected:
    void Open() override
    {
        ++opens;
        titleAtOpen = windowTitle();
    }
    void MouseMove(qint64 x, qint64 y) override { moves << QPoint(int(x), int(y)); }
    bool keyDown(const QString& key) override
    {
        if (!handles)
            return LocalizedWindow::keyDown(key);
        keys.append(key);
        return answer;
    }
};

// Counts the calls of the date hook instead of completing anything, so a LostFocus handler can
// tell whether the hook ran before it.
class DateField : public SelectAllEditField {
public:
    using SelectAllEditField::SelectAllEditField;
    int figured = 0;
    void completeDate() override { ++figured; }
};

// Returns a folder beside the test program for the saved pictures. mkpath also succeeds when the
// folder is already there, so repeated runs overwrite the same files.
QString renderDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/controls-renders");
    QDir().mkpath(dir);
    return dir;
}

// Compares colour alone: a QColor made from a QRgb is opaque whatever the pixel's alpha was. Tests
// that care about transparency read qAlpha from the image instead.
QColor pixel(const QImage& img, int x, int y) { return QColor(img.pixel(x, y)); }

} // namespace

// QTest runs the private slots as tests and pairs each data function with its test by name, so
// renaming one means renaming both. A failed QVERIFY or QCOMPARE returns from the function at
// once, so cleanup that must happen belongs in destructors or scope guards.
class TestControls : public QObject {
    Q_OBJECT
private slots:
    // A date field proposing a day from today moves on with the calendar while it shows that
    // day unedited; a date typed into it (through the keys) or put in by its window stays. A
    // window clean before the day turns stays clean.
    void todayFieldFollowsTheCalendar_data()
    {
        // The test starts on 12/31/2026 and lets the day turn to 1/1/2027. With daysAhead 7 the
        // field first proposes 1/7/2027 and must then show 1/8/2027. The rows expected to stay
        // keep a 2026 date, and the test body uses that year to tell the two groups apart.
        QTest::addColumn<int>("daysAhead");
        QTest::addColumn<QString>("touch");
        QTest::addColumn<QDate>("shown"); // after New Year's midnight
        QTest::newRow("untouched") << 0 << "" << QDate(2027, 1, 1);
        QTest::newRow("a week ahead") << 7 << "" << QDate(2027, 1, 8);
        QTest::newRow("focused, all selected") << 0 << "focus" << QDate(2027, 1, 1);
        QTest::newRow("typed") << 0 << "type" << QDate(2026, 12, 30);
        // The typed text equals the proposal, so comparing texts could not tell it from an
        // untouched field. The typing itself has to end the following.
        QTest::newRow("typed back to the proposal") << 0 << "retype" << QDate(2026, 12, 31);
        QTest::newRow("put in by the window") << 0 << "set" << QDate(2026, 12, 30);
    }
    // A typed name completes to the list as it is now, whatever changed it since the last key:
    // a renamed, added, removed or reordered row, a list emptied and filled again, another model.
    void typeAheadFollowsTheList()
    {
        QComboBox combo;
        combo.setEditable(true);
        TypeAhead::install(&combo);
        combo.addItems({QStringLiteral("Carl"), QStringLiteral("Dora")});
        // Empties the edit text first so that the prefix stands alone, then types into the line
        // edit. The returned text is the typed part plus whatever completion was added.
        const auto typed = [&combo](const QString& text) {
            combo.setEditText(QString());
            QTest::keyClicks(combo.lineEdit(), text);
            return combo.lineEdit()->text();
        };
        QCOMPARE(typed(QStringLiteral("Ca")), QStringLiteral("Carl"));
        combo.setItemText(0, QStringLiteral("Cato"));
        QCOMPARE(typed(QStringLiteral("Ca")), QStringLiteral("Cato"));
        combo.insertItem(0, QStringLiteral("Cam"));
        QCOMPARE(typed(QStringLiteral("Ca")), QStringLiteral("Cam"));
        combo.removeItem(0);
        QCOMPARE(typed(QStringLiteral("Ca")), QStringLiteral("Cato"));
        // The rows go from Cato, Dora to Dora, Cato, then Cab is added at the end, and the second
        // sort gives Cab, Cato, Dora. Names remembered from before that sort would still have Cato
        // ahead of Cab.
        combo.model()->sort(0, Qt::DescendingOrder);
        combo.addItem(QStringLiteral("Cab"));
        combo.model()->sort(0);
        QCOMPARE(typed(QStringLiteral("Ca")), QStringLiteral("Cab"));
        combo.clear();
        combo.addItem(QStringLiteral("Eve"));
        // No row begins with these letters now, so the typed text stays as it is. The next check
        // matches "e" against "Eve" regardless of case and keeps the letter as typed, which gives
        // "eve".
        QCOMPARE(typed(QStringLiteral("Ca")), QStringLiteral("Ca"));
        QCOMPARE(typed(QStringLiteral("e")), QStringLiteral("eve"));
        QCOMPARE(TypeAhead::rowNames(&combo), QStringList{QStringLiteral("Eve")});
        // Declared after the combo box, so it is destroyed while the combo box still shows it;
        // QComboBox then falls back to an empty model. setModel does not take ownership of it.
        QStandardItemModel other;
        other.appendRow(new QStandardItem(QStringLiteral("Finn")));
        combo.setModel(&other);
        QCOMPARE(TypeAhead::rowNames(&combo), QStringList{QStringLiteral("Finn")});
        // The item is changed through the model, past the combo box's own functions, so the names
        // can follow only if they are tied to the model.
        other.item(0)->setText(QStringLiteral("Fay"));
        QCOMPARE(TypeAhead::rowNames(&combo), QStringList{QStringLiteral("Fay")});
    }

    // The menu bar taking the keys (Alt+F) keeps a field's selection: the date typed once a
    // window its menu opened has closed replaces the proposed one instead of joining it.
    void menuBarKeepsTheSelection()
    {
        QWidget window;
        auto* field = new SelectAllEditField(&window);
        field->setText(QStringLiteral("12/18/2026"));
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        field->selectAll();
        // A plain QLineEdit drops its selection on losing focus, except when the reason is a
        // window change or a pop-up. The event is sent by hand because no real menu bar is there
        // to take the keys.
        QFocusEvent toMenuBar(QEvent::FocusOut, Qt::MenuBarFocusReason);
        QApplication::sendEvent(field, &toMenuBar);
        QCOMPARE(field->selectedText(), QStringLiteral("12/18/2026"));
        // With the selection kept, the first key replaces all ten characters. With it lost, the
        // new date would be inserted at the cursor and the field would hold both.
        QTest::keyClicks(field, QStringLiteral("12/29/2025"));
        QCOMPARE(field->text(), QStringLiteral("12/29/2025"));
    }

    void todayFieldFollowsTheCalendar()
    {
        QFETCH(int, daysAhead);
        QFETCH(QString, touch);
        QFETCH(QDate, shown);
        // The clock is shared by the whole run, and other tests count on its usual day. The guard
        // puts it back even when a check fails and returns early.
        const QDateTime wasNow = TestEnv::clock().now();
        const auto restoreClock = qScopeGuard([wasNow] { TestEnv::clock().set(wasNow); });
        TestEnv::clock().set(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)));
        QWidget window;
        auto* field = new SelectAllEditField(&window);
        auto* other = new QLineEdit(&window);
        other->move(0, 30);
        bool clean = true;
        int quietChanges = 0;
        // The field hands its own later changes to this callback, which must run the change or the
        // text stays old. The count stands at 0 after the first proposal, so it measures day
        // changes alone.
        TodayField::propose(field, daysAhead, [&](const std::function<void()>& change) {
            ++quietChanges;
            change();
        });
        // QLineEdit emits textEdited for typing but not for setText. The flag therefore falls for
        // typed dates and stays up for the proposal, for the day change and for a date put in by
        // code.
        QObject::connect(field, &QLineEdit::textEdited, &window, [&] { clean = false; });
        QCOMPARE(field->text(), ValueText::formatDate(QDate(2026, 12, 31).addDays(daysAhead)));
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Moves the focus away from the field, so that the untouched rows really test a field
        // without focus. The rows with a focus step take it back below.
        other->setFocus();
        if (touch != QLatin1String("set") && !touch.isEmpty()) {
            field->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
            field->selectAll();
            if (touch == QLatin1String("type"))
                QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12/30/2026"));
            else if (touch == QLatin1String("retype"))
                QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12/31/2026"));
        } else if (touch == QLatin1String("set")) {
            field->setText(ValueText::formatDate(QDate(2026, 12, 30)));
        }
        // Changing the clock notifies nobody by itself here; the check call that follows is what
        // makes the new day known.
        TestEnv::clock().set(QDateTime(QDate(2027, 1, 1), QTime(0, 0, 1)));
        CalendarDay::instance().check();
        QCOMPARE(field->text(), ValueText::formatDate(shown));
        // A field that followed had one change handed to the callback, one that stayed had none. A
        // second count would mean the text was written more than once for a single midnight.
        const bool followed = shown.year() == 2027;
        QCOMPARE(quietChanges, followed ? 1 : 0);
        QCOMPARE(clean, touch != QLatin1String("type") && touch != QLatin1String("retype"));
        if (touch == QLatin1String("focus"))
            QCOMPARE(field->selectedText(), field->text()); // typing still replaces it
        // The next day it follows again, or still not.
        TestEnv::clock().set(QDateTime(QDate(2027, 1, 2), QTime(0, 0, 1)));
        CalendarDay::instance().check();
        QCOMPARE(field->text(), ValueText::formatDate(followed ? shown.addDays(1) : shown));
    }

    // Printed text keeps its size when it fits, takes smaller type one size at a time while
    // that is enough (a room that grows as its neighbour shrinks with it counts), and is cut
    // with dots at the smallest size only; a text that must stay whole keeps the smallest size
    // uncut. Widths here: one unit per character and size.
    void printedTextFits_data()
    {
        // A text of 5 characters measures 50 at size 10 and 45 at size 9, so a room of 45 takes it
        // one size smaller. With room 41 and growth 4, size 9 has 41 + 4 = 45 and fits as well.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("room");      // at size 10; grows by `growth` per size less
        QTest::addColumn<int>("growth");
        QTest::addColumn<bool>("elide");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fits") << "abcde" << 50 << 0 << true << 10 << "abcde";
        QTest::newRow("one size less") << "abcde" << 45 << 0 << true << 9 << "abcde";
        QTest::newRow("room grows as it shrinks") << "abcde" << 41 << 4 << true << 9 << "abcde";
        // At size 6 the ten letters need 60 of 50 units. Five letters and three dots need 48,
        // while one more letter would need 54.
        QTest::newRow("cut at the smallest") << "abcdefghij" << 50 << 0 << true << 6 << "abcde...";
        QTest::newRow("never cut") << "abcdefghij" << 50 << 0 << false << 6 << "abcdefghij";
        // The three dots alone measure 3 x 6 = 18, which is just the room, but one letter with
        // them needs 24. With no letter left to show, the result is an empty text rather than bare
        // dots.
        QTest::newRow("not even the dots") << "abcdefghij" << 18 << 0 << true << 6 << "";
    }
    void printedTextFits()
    {
        QFETCH(QString, text);
        QFETCH(int, room);
        QFETCH(int, growth);
        QFETCH(bool, elide);
        QFETCH(int, size);
        QFETCH(QString, shown);
        // Starts at size 10; with 4 as the next argument the smallest size reached is 6. The first
        // function gives the room at a size and the second the width of a text at a size, so both
        // sides are asked again as the type shrinks.
        const TextFit::PrintedFit fit = TextFit::fitPrinted(
            text, 10, 4, [&](int s) { return double(room + (10 - s) * growth); },
            [](const QString& t, int s) { return double(t.size() * s); }, elide);
        QCOMPARE(fit.size, size);
        QCOMPARE(fit.text, shown);
    }

    // Columns sharing a list's width: three fixed columns (least/preferred 40/80, 30/30, 100/120:
    // a figure column wider than its designed width) and two stretching ones (least 20,
    // preferred 60). The fixed columns give up room before the stretching ones do, the figure
    // column never below its widest figure; the widths fill the room whenever all fit.
    void columnsShareTheRoom_data()
    {
        QTest::addColumn<int>("room");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("fits");
        // The preferred widths add up to 350. The 50 left over go to the two stretching columns,
        // 25 each, and the fixed ones stay at 80, 30 and 120.
        QTest::newRow("all preferred") << 400 << QList<int>{80, 30, 120, 85, 85} << true << true;
        QTest::newRow("just preferred") << 350 << QList<int>{80, 30, 120, 60, 60} << true << true;
        // The row is 30 short of 350. The fixed columns can give 40, 0 and 20, so each gives half
        // of what it has: 20, 0 and 10.
        QTest::newRow("fixed give up room") << 320 << QList<int>{60, 30, 110, 60, 60} << true << true;
        QTest::newRow("fixed at least") << 290 << QList<int>{40, 30, 100, 60, 60} << true << true;
        // The fixed columns are at their least, 170 together, which leaves 60 for the stretching
        // ones: 30 each, below their preferred 60. That is what turns readable off, while fits
        // stays on.
        QTest::newRow("stretching give up room") << 230 << QList<int>{40, 30, 100, 30, 30} << false << true;
        // After the fixed 170, 41 remain for two columns. The halves are 20 and 21, so no pixel of
        // the room is lost.
        QTest::newRow("odd pixel to the right") << 211 << QList<int>{40, 30, 100, 20, 21} << false << true;
        // The least widths add up to 210, more than the room of 150. No column goes below its
        // least, so the total overruns the room and fits is false.
        QTest::newRow("too narrow: sideways") << 150 << QList<int>{40, 30, 100, 20, 20} << false << false;
    }
    void columnsShareTheRoom()
    {
        QFETCH(int, room);
        QFETCH(QList<int>, widths);
        QFETCH(bool, readable);
        QFETCH(bool, fits);
        const QVector<TextFit::ColumnRoom> columns{
            {40, 80, false}, {30, 30, false}, {100, 120, false}, {20, 60, true}, {20, 60, true}};
        const TextFit::ColumnShare share = TextFit::shareColumns(columns, room);
        QCOMPARE(QList<int>(share.widths.begin(), share.widths.end()), widths);
        QCOMPARE(share.readable, readable);
        QCOMPARE(share.fits, fits);
        // Holds only for the rows that fit. In the narrowest row the widths stay at 210 although
        // the room is 150.
        if (fits)
            QCOMPARE(std::accumulate(share.widths.begin(), share.widths.end(), 0), room);
    }

    // Stretching columns that want different widths: each keeps its own texts whole while the
    // room holds them all, the rest shared evenly; with less, each gives up room in proportion
    // to what it wants beyond its least.
    void stretchingColumnsKeepTheirOwnWidths()
    {
        const QVector<TextFit::ColumnRoom> columns{{50, 50, false}, {20, 100, true}, {20, 40, true}};
        // The preferred widths take 190 of 250. The remaining 60 are split evenly, 30 to each
        // stretching column, giving 130 and 70.
        QCOMPARE(TextFit::shareColumns(columns, 250).widths, (QVector<int>{50, 130, 70}));
        // The fixed column leaves 80, of which 40 cover the two least widths. The other 40 are
        // shared in the ratio of the wishes beyond the least, 80 to 20, so 32 and 8 are added to
        // 20 and give 52 and 28.
        const TextFit::ColumnShare tight = TextFit::shareColumns(columns, 130);
        QCOMPARE(tight.widths, (QVector<int>{50, 52, 28}));
        QVERIFY(!tight.readable && tight.fits);
    }

    // Where fitting gives one text of a row smaller type, the others of that row take the same
    // size; a text of another row keeps its own.
    void textsOfOneRowKeepOneSize()
    {
        QWidget window;
        window.resize(600, 200);
        auto box = [&](const QString& text, int x, int y, int w) {
            auto* c = new QCheckBox(text, &window);
            c->setGeometry(x, y, w, 20);
            return c;
        };
        QCheckBox* first = box(QStringLiteral("Short"), 10, 10, 120);
        QCheckBox* crowded = box(QStringLiteral("A rather longer text than it has room for"), 140, 10, 200);
        QCheckBox* third = box(QStringLiteral("Third"), 350, 10, 120);
        QCheckBox* below = box(QStringLiteral("Another row"), 10, 60, 200);
        // Read before fitting, as the fonts change in place afterwards. QFontInfo gives the size
        // really used; QFont::pixelSize would return -1 for a font set in points.
        const int own = QFontInfo(first->font()).pixelSize();
        TextFit::fitWindow(&window);
        const int shrunk = QFontInfo(crowded->font()).pixelSize();
        // Guards the checks below: if the long text happened to fit in this font, nothing would
        // shrink and the comparisons within the row would prove nothing.
        QVERIFY2(shrunk < own, qPrintable(QStringLiteral("%1 then %2").arg(own).arg(shrunk)));
        QCOMPARE(QFontInfo(first->font()).pixelSize(), shrunk);
        QCOMPARE(QFontInfo(third->font()).pixelSize(), shrunk);
        QCOMPARE(QFontInfo(below->font()).pixelSize(), own);
    }

    // A pop-up menu grows into the free room beside it for its widest item, never over its
    // neighbour; a choice still cut is its tooltip.
    void popupMenuGrowsThenShowsCutChoiceAsTooltip()
    {
        QWidget window;
        window.resize(600, 100);
        auto* combo = new QComboBox(&window);
        combo->setGeometry(10, 10, 100, 22);
        auto* neighbour = new QLineEdit(&window);
        neighbour->setGeometry(300, 10, 100, 22);
        const QString longest = QStringLiteral("All Non-Taxable Expense Accounts and a few words more to be cut");
        combo->addItems({QStringLiteral("Short"), longest});
        TextFit::fitComboBox(combo);
        // The right edge moves from 109 to 296. As QRect::right is the last pixel inside, three
        // free pixels remain before the neighbour at 300.
        QCOMPARE(combo->geometry().right(), neighbour->geometry().left() - 4);
        QVERIFY(combo->toolTip().isEmpty());
        // Changing the choice is enough to update the tooltip; fitComboBox is not called again.
        // The long text is still cut after growing and appears, and the short one takes the
        // tooltip away again.
        combo->setCurrentIndex(1);
        QCOMPARE(combo->toolTip(), longest);
        combo->setCurrentIndex(0);
        QVERIFY(combo->toolTip().isEmpty());
    }

    // QTest calls this before every test function and every data row, so prepared menu choices and
    // recorded menus do not carry over.
    void init() { TestEnv::prompter().reset(); }

    // ---- self-translating controls -----------------------------------------------------------

    void colonRule_data()
    {
        // One colon at the very end is taken off before the lookup and put back after it, so
        // "Name:" and "Name" share a key. Only the last character counts: a blank after the colon,
        // or a colon further in, leaves the text whole.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("trailing colon") << "Name:" << "<Name>:";
        QTest::newRow("colon only") << ":" << "<>:";
        QTest::newRow("two colons lose one") << "Total::" << "<Total:>:";
        QTest::newRow("colon then blank") << "Name: " << "<Name: >";
        QTest::newRow("inner colon") << "a:b" << "<a:b>";
        QTest::newRow("empty") << "" << "<>";
    }
    void colonRule()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // Made before the labels so that it outlives them and is in place when they are polished.
        BracketLookup lookup;
        LocalizedStaticText label(text);
        label.ensurePolished();
        QCOMPARE(label.text(), shown);
        LocalizedStaticText manual;
        // The flag holds back the translation at polishing, but a text given through SetText is
        // still translated, with the same colon rule.
        manual.keepsLaidOutText = true;
        manual.SetText(text);
        QCOMPARE(manual.text(), shown);
    }

    void labelOpensBeforeTranslating()
    {
        BracketLookup lookup;
        LocalizedStaticText label(QStringLiteral("Old"));
        int opens = 0;
        // The handler replaces the text before it is translated. Were the order reversed, the
        // label would end up showing a bare "Amount:".
        label.Open = [&] {
            ++opens;
            label.setText(QStringLiteral("Amount:"));
        };
        label.ensurePolished();
        QCOMPARE(opens, 1);
        QCOMPARE(label.text(), QStringLiteral("<Amount>:"));
        // A second translation would take the shown text as its key and give "<<Amount>>:", so a
        // repeated call must leave both the handler and the text alone.
        label.onOpen(); // once only
        QCOMPARE(opens, 1);
        QCOMPARE(label.text(), QStringLiteral("<Amount>:"));

        LocalizedStaticText manual(QStringLiteral("Kept:"));
        manual.keepsLaidOutText = true;
        int manualOpens = 0;
        // Keeping the laid-out text does not stop the Open handler; it still runs once.
        manual.Open = [&] { ++manualOpens; };
        manual.ensurePolished();
        QCOMPARE(manualOpens, 1);
        QCOMPARE(manual.text(), QStringLiteral("Kept:"));
    }

    void buttonsTranslateBeforeTheirOpen()
    {
        BracketLookup lookup;
        QWidget window;
        auto* push = new LocalizedPushButton(QStringLiteral("OK"), &window);
        auto* check = new LocalizedCheckBox(QStringLiteral("Taxable"), &window);
        auto* radio = new LocalizedRadioButton(QStringLiteral("Monthly"), &window);
        auto* group = new LocalizedGroupBox(QStringLiteral("Options"), &window);
        auto* bevel = new LocalizedBevelButton(QStringLiteral("Actions"), &window);
        auto* menu = new QMenu(bevel);
        menu->addAction(QStringLiteral("Row one"));
        bevel->setMenu(menu);
        QStringList seen;
        // Buttons go the other way round from labels: the handler already sees the translated
        // text, and what it sets itself is not looked up any more.
        push->Open = [&] { seen << push->text(); push->setText(QStringLiteral("Later")); };
        check->Open = [&] { seen << check->text(); };
        radio->Open = [&] { seen << radio->text(); };
        group->Open = [&] { seen << group->title(); };
        bevel->Open = [&] { seen << bevel->text(); };
        // Showing the window polishes its children and so runs their Open handlers. The expected
        // list also fixes their order, which is that of creation.
        window.show();
        QCOMPARE(seen, (QStringList{"<OK>", "<Taxable>", "<Monthly>", "<Options>", "<Actions>"}));
        QCOMPARE(push->text(), QStringLiteral("Later")); // set by the handler: shown as set
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Row one"));
        QVERIFY(!push->autoDefault());
        int chosen = 0;
        connect(menu->actions().first(), &QAction::triggered, this, [&] { ++chosen; });
        // The prompter picks this row in place of a person, so the click below does not wait for
        // input. The menu it was asked to show is recorded and checked afterwards.
        TestEnv::prompter().menuChoices = {QStringLiteral("Row one")};
        QTest::mouseClick(bevel, Qt::LeftButton);
        QCOMPARE(chosen, 1);
        QCOMPARE(TestEnv::prompter().menusShown, QStringList{"Row one"});
        QVERIFY(trailHas(QStringLiteral("0001183")));
    }

    void popupRewriteFiresNoChange()
    {
        BracketLookup lookup;
        LocalizedPopupMenu pop;
        pop.addRow(QStringLiteral("One"), 11);
        pop.addRow(QStringLiteral("Two"), 22);
        pop.addRow(QStringLiteral("Three"), 33);
        pop.setListIndex(1);
        // The index starts at -2 because -1 already means that no row is chosen; a handler that
        // never ran can then be told from one that saw no choice.
        int changes = 0, opens = 0, indexAtOpen = -2;
        pop.Change = [&] { ++changes; };
        pop.Open = [&] {
            ++opens;
            indexAtOpen = pop.listIndex();
        };
        // Polishing rewrites the row texts before Open runs. The chosen row and the row tags have
        // to survive that, and Change must stay silent, or opening a window would look like a
        // choice by the user.
        pop.ensurePolished();
        QCOMPARE(changes, 0);
        QCOMPARE(opens, 1);
        QCOMPARE(indexAtOpen, 1);
        QCOMPARE(pop.List(0), QStringLiteral("<One>"));
        QCOMPARE(pop.List(2), QStringLiteral("<Three>"));
        QCOMPARE(pop.rowTag(1).toInt(), 22); // tags set before the window opened stay
        // Shows that Change is really connected, so the zero above means silence and not a handler
        // that cannot fire.
        pop.setListIndex(2);
        QCOMPARE(changes, 1);

        LocalizedPopupMenu none;
        none.addRow(QStringLiteral("A"));
        // Rewriting the rows must not pull the choice to the first row, as filling a combo box
        // easily does.
        none.setListIndex(-1);
        none.ensurePolished();
        QCOMPARE(none.listIndex(), -1);

        // The pop-ups above have filled the list of keys, so it is emptied before the pop-up
        // without rows is polished.
        lookup.keys.clear();
        LocalizedPopupMenu empty;
        int emptyOpens = 0;
        empty.Open = [&] { ++emptyOpens; };
        empty.ensurePolished();
        QCOMPARE(emptyOpens, 1);
        QVERIFY(lookup.keys.isEmpty());
    }

    void listHeadingsMadeInOpenAreTranslated()
    {
        BracketLookup lookup;
        AlternatingListBox list;
        list.SetHeadings({QStringLiteral("Date"), QStringLiteral("Payee")});
        int arraysAtOpen = -1;
        // The handler writes into dateSortColumns by index, so the arrays must have one entry for
        // each heading before it runs. Headings are translated after it, which is why the one
        // added here is translated too.
        list.Open = [&] {
            arraysAtOpen = list.dateSortColumns.size();
            list.dateSortColumns[0] = true;
            list.setHeading(2, QStringLiteral("Amount"));
        };
        list.ensurePolished();
        QCOMPARE(arraysAtOpen, 2);
        QCOMPARE(list.heading(0), QStringLiteral("<Date>"));
        QCOMPARE(list.heading(2), QStringLiteral("<Amount>"));
        // The third heading came after the arrays were sized. Sizing them again adds false entries
        // and keeps the mark the handler set on column 0.
        list.sizeSortColumns();
        QCOMPARE(list.dateSortColumns, (QVector<bool>{true, false, false}));
        QCOMPARE(list.numberSortColumns, (QVector<bool>{false, false, false}));

        LocalizedListBox manual;
        manual.keepsLaidOutHeadings = true;
        manual.SetHeadings({QStringLiteral("Kept")});
        manual.setListColumnCount(3);
        manual.ensurePolished();
        QCOMPARE(manual.heading(0), QStringLiteral("Kept"));
        QCOMPARE(manual.heading(2), QString()); // new columns have no heading
    }

    void rowsFreedAside_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("short list, in place") << 999;
        QTest::newRow("long list, in slices") << 5000;
    }
    // The list is empty at once and usable again; every row is freed, none twice.
    void rowsFreedAside()
    {
        QFETCH(int, rows);
        // Static because a local class cannot use the function's automatic variables. It is shared
        // by both data rows, and the second starts from zero because the first waits until all its
        // rows are gone.
        static std::atomic<int> alive{0};
        struct CountedRow : QTreeWidgetItem {
            CountedRow() { ++alive; }
            ~CountedRow() override { --alive; }
        };
        LocalizedListBox list;
        list.setListColumnCount(2);
        for (int i = 0; i < rows; ++i) {
            auto* row = new CountedRow;
            row->setText(0, QString::number(i));
            list.addTopLevelItem(row);
        }
        QCOMPARE(alive.load(), rows);
        // A current row in the middle of the list, so that removal also has to let go of an item
        // that is about to be freed.
        list.setCurrentItem(list.topLevelItem(rows / 2));
        list.removeAllRowsAside();
        QCOMPARE(list.listCount(), 0);
        QCOMPARE(list.listIndex(), -1);
        QCOMPARE(list.addRow(QStringLiteral("next")), 0);
        // Rows may be freed later, so this keeps the event loop running until the count reaches
        // zero. The row added above is not a counted one and may stay in the list.
        QTRY_COMPARE(alive.load(), 0);
    }

    // ---- window base -------------------------------------------------------------------------

    void escapeClosesOnlySheets_data()
    {
        QTest::addColumn<int>("frame");
        QTest::addColumn<bool>("closes");
        QTest::newRow("sheet") << int(LocalizedWindow::Sheet) << true;
        QTest::newRow("document") << int(LocalizedWindow::Document) << false;
        QTest::newRow("movable modal") << int(LocalizedWindow::MovableModal) << false;
        QTest::newRow("modal dialog") << int(LocalizedWindow::ModalDialog) << false;
    }
    void escapeClosesOnlySheets()
    {
        QFETCH(int, frame);
        QFETCH(bool, closes);
        BracketLookup lookup;
        // Its answer stays false, so each Esc is recorded and then left to the base class, where
        // the frame kind decides whether the window closes.
        KeyWindow win(nullptr, LocalizedWindow::FrameKind(frame));
        win.setWindowTitle(QStringLiteral("Edit Account"));
        auto* field = new SelectAllEditField(&win);
        win.show();
        QVERIFY(QTest::qWaitForWindowActive(&win));
        QCOMPARE(win.opens, 1);
        QCOMPARE(win.titleAtOpen, QStringLiteral("<Edit Account>"));
        field->setFocus();
        clearTrail();
        QTest::keyClick(field, Qt::Key_Escape); // the field passes Esc on to its window
        QVERIFY(trailHas(QStringLiteral("0001195")));
        QCOMPARE(win.isVisible(), !closes);
        // every window's own keyDown sees Esc first; a sheet whose keyDown leaves it closes
        QCOMPARE(win.keys, QStringList{QString(QChar(27))});
        // A window that stays open must go on taking keys after Esc.
        if (!closes) {
            QTest::keyClick(&win, Qt::Key_A);
            QCOMPARE(win.keys.last(), QStringLiteral("a"));
        }
    }

    void keyWithoutHandlerIsNotHandled()
    {
        KeyWindow win;
        // The base class answers false for Esc as well as for a letter. The last check with answer
        // set to true shows that onKeyDown passes on the result of keyDown.
        win.handles = false;
        QVERIFY(!win.onKeyDown(QString(QChar(27))));
        QVERIFY(!win.onKeyDown(QStringLiteral("x")));
        win.handles = true;
        win.answer = true;
        QVERIFY(win.onKeyDown(QStringLiteral("x")));

        win.resize(200, 100);
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        QTest::mouseMove(&win, QPoint(40, 30));
        QVERIFY(!win.moves.isEmpty());
        QCOMPARE(win.moves.last(), QPoint(40, 30));
    }

    void centredPosition_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QPoint>("expected");
        // (1366 - 501) / 2 is 432.5 and becomes 432. The next row gives -100.5 and -0.5, which
        // become -100 and 0: halves are cut toward zero, where rounding down would give -101 and
        // -1.
        QTest::newRow("odd width truncates") << QSize(1366, 768) << QSize(501, 300) << QPoint(432, 234);
        QTest::newRow("wider than screen") << QSize(800, 600) << QSize(1001, 601) << QPoint(-100, -0);
        QTest::newRow("exact") << QSize(1000, 800) << QSize(200, 100) << QPoint(400, 350);
    }
    void centredPosition()
    {
        QFETCH(QSize, screen);
        QFETCH(QSize, window);
        QFETCH(QPoint, expected);
        QCOMPARE(LocalizedWindow::centredPosition(screen, window), expected);
    }

    void centermeUsesFirstScreen()
    {
        KeyWindow win;
        win.resize(301, 201);
        win.centerOnScreen();
        // The expected place is worked out from the size of the first screen alone, without adding
        // that screen's own origin.
        const QSize screen = QGuiApplication::screens().first()->geometry().size();
        QCOMPARE(win.geometry().topLeft(), LocalizedWindow::centredPosition(screen, QSize(301, 201)));
    }

    // ---- anchor layout -----------------------------------------------------------------------

    void anchorAfterResize_data()
    {
        // The growth is 50 across and 20 down. Holding one far edge moves the control by that
        // amount, holding both edges of a direction stretches it, and without any letter it stays
        // at the top left as with "LT".
        QTest::addColumn<QString>("locks");
        QTest::addColumn<QRect>("expected");
        // designed at 400 x 300, control at (10, 20, 100, 30); window grows to 450 x 320
        QTest::newRow("left top") << "LT" << QRect(10, 20, 100, 30);
        QTest::newRow("left right") << "LTR" << QRect(10, 20, 150, 30);
        QTest::newRow("right only") << "TR" << QRect(60, 20, 100, 30);
        QTest::newRow("bottom only") << "LB" << QRect(10, 40, 100, 30);
        QTest::newRow("all four") << "LTRB" << QRect(10, 20, 150, 50);
        QTest::newRow("no locks") << "" << QRect(10, 20, 100, 30);
        QTest::newRow("right bottom") << "RB" << QRect(60, 40, 100, 30);
    }
    void anchorAfterResize()
    {
        QFETCH(QString, locks);
        QFETCH(QRect, expected);
        QWidget window;
        // The window has to be at its design size before controls are placed, because later shifts
        // are measured from there.
        window.resize(400, 300);
        auto* layout = new AnchorLayout(&window);
        auto* control = new QWidget(&window);
        layout->place(control, 10, 20, 100, 30, locks);
        QCOMPARE(control->geometry(), QRect(10, 20, 100, 30));
        window.resize(450, 320);
        window.show();
        QCOMPARE(control->geometry(), expected);
        // Going back must give the first rectangle exactly, so places are figured from the design
        // and do not add up errors from one resize to the next.
        window.resize(400, 300); // and back
        QCOMPARE(control->geometry(), QRect(10, 20, 100, 30));
    }

    void anchorKeepsMovesByCodeAndNestedControls()
    {
        QWidget window;
        window.resize(400, 300);
        window.show();
        AnchorLayout layout(&window, QSize(400, 300));
        auto* panel = new QWidget(&window);
        auto* inner = new QWidget(panel);
        auto* moved = new QWidget(&window);
        layout.place(panel, 100, 50, 300, 250, QStringLiteral("LTRB"));
        // place takes window coordinates even for a control inside a panel. With the panel at
        // (100, 50), a request for (120, 60) becomes (20, 10) within it.
        layout.place(inner, 120, 60, 50, 20, QStringLiteral("TR")); // window coordinates
        layout.place(moved, 10, 10, 50, 20, QStringLiteral("TR"));
        QCOMPARE(inner->geometry(), QRect(20, 10, 50, 20));
        QCOMPARE(AnchorLayout::of(inner), &layout);

        moved->move(30, 15); // code moves it: the new place is its base
        // The window grows by 20 and 10. The panel stretches by both, the inner control keeps its
        // distance to the right edge, and the moved one shifts from its new place, 30 + 20 = 50.
        window.resize(420, 310);
        QCOMPARE(panel->geometry(), QRect(100, 50, 320, 260));
        QCOMPARE(inner->geometry(), QRect(40, 10, 50, 20)); // 140 in window coordinates
        QCOMPARE(moved->geometry(), QRect(50, 15, 50, 20));
    }

    void anchorKeepsMoveMadeWhileHidden()
    {
        QWidget window;
        window.resize(400, 300);
        AnchorLayout layout(&window);
        auto* control = new QWidget(&window);
        layout.place(control, 10, 20, 100, 30, QStringLiteral("LTR"));
        window.resize(500, 300); // not applied before the window shows
        control->move(30, 25);   // moved by code in the meantime
        window.show();
        // The place comes from the move by code and the width from the pending resize: 100 more
        // window width added to 100.
        QCOMPARE(control->geometry(), QRect(30, 25, 200, 30));
        // Takes the present state as the new base, width 200 in a window 500 wide. Narrowing by 50
        // then gives 150; a resize counted twice would come out differently.
        layout.rebaseAll();
        window.resize(450, 300);
        QCOMPARE(control->geometry(), QRect(30, 25, 150, 30));
    }

    // ---- typed sorting -----------------------------------------------------------------------

    void typedSorting_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QStringList>("ascending");
        // A text that is no date sorts like an empty cell, before all real dates. The two tie, and
        // the tie keeps the order in which they were added.
        QTest::newRow("dates, empties first")
            << "date" << QStringList{"3/1/2026", "", "12/31/2025", "not a date", "1/15/2026"}
            << QStringList{"", "not a date", "12/31/2025", "1/15/2026", "3/1/2026"};
        QTest::newRow("date without year is this year's")
            << "date" << QStringList{"2/1/2026", "1/5", "1/1/2026"} << QStringList{"1/1/2026", "1/5", "2/1/2026"};
        // The empty cell counts as 0, so it falls between -5.00 and .50. The comma in 1,234.50 is
        // read as a thousands mark.
        QTest::newRow("numbers, empty is zero")
            << "number" << QStringList{"1,234.50", "999.00", "", "-5.00", ".50"}
            << QStringList{"-5.00", "", ".50", "999.00", "1,234.50"};
        QTest::newRow("date wins over number")
            << "both" << QStringList{"10/2/2025", "9/30/2025"} << QStringList{"9/30/2025", "10/2/2025"};
        // The column has no type, so "10" comes before "9" by its first character.
        QTest::newRow("plain text ignores case")
            << "text" << QStringList{"b", "A", "10", "9"} << QStringList{"10", "9", "A", "b"};
    }
    void typedSorting()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, cells);
        QFETCH(QStringList, ascending);
        AlternatingListBox list;
        list.SetHeadings({QStringLiteral("Key"), QStringLiteral("Other")});
        // Polishing sizes the sort arrays to the number of headings, so it has to come before
        // their entries are set.
        list.ensurePolished();
        list.dateSortColumns[0] = kind == QLatin1String("date") || kind == QLatin1String("both");
        list.numberSortColumns[0] = kind == QLatin1String("number") || kind == QLatin1String("both");
        for (const QString& c : cells)
            list.addRow({c, QString()});
        list.sortItems(0, Qt::AscendingOrder);
        QStringList got;
        for (int i = 0; i < list.listCount(); ++i)
            got << list.cellText(i, 0);
        QCOMPARE(got, ascending);
        list.sortItems(0, Qt::DescendingOrder);
        QCOMPARE(list.cellText(0, 0), ascending.last());
    }

    void compareRowsAnswers()
    {
        AlternatingListBox list;
        list.SetHeadings({QStringLiteral("Date"), QStringLiteral("Amount"), QStringLiteral("Memo")});
        list.ensurePolished();
        list.dateSortColumns[0] = true;
        list.numberSortColumns[1] = true;
        list.addRow({QString(), QStringLiteral("0.00"), QStringLiteral("x")});
        list.addRow({QStringLiteral("5/1/2026"), QString(), QStringLiteral("y")});
        list.addRow({QStringLiteral("5/1/2026"), QStringLiteral("1,234.50"), QStringLiteral("z")});
        // compareRows returns whether it decided, and puts -1, 0 or 1 into result. The value 99 is
        // none of these, so it shows at the end that refused calls leave result alone.
        qint64 result = 99;
        QVERIFY(list.compareRows(0, 1, 0, result));
        QCOMPARE(result, -1); // the empty date comes first
        QVERIFY(list.compareRows(1, 2, 0, result));
        QCOMPARE(result, 0);
        QVERIFY(list.compareRows(0, 1, 1, result));
        QCOMPARE(result, 0); // an empty cell equals 0.00
        QVERIFY(list.compareRows(2, 1, 1, result));
        QCOMPARE(result, 1);
        // Row 0 had an empty date and came first. If its old reading were kept after the text
        // changed, the answer would still be -1.
        list.setCellText(0, 0, QStringLiteral("1/1/2030")); // a changed cell is read again
        QVERIFY(list.compareRows(0, 1, 0, result));
        QCOMPARE(result, 1);
        result = 99;
        // A false answer leaves the comparison to the list itself. It is given for a column
        // without a type, and also for a column, a row past the end or a negative row that does
        // not exist.
        QVERIFY(!list.compareRows(0, 1, 2, result)); // a text column is the list's
        QVERIFY(!list.compareRows(0, 1, 3, result));
        QVERIFY(!list.compareRows(0, 3, 0, result));
        QVERIFY(!list.compareRows(-1, 0, 0, result));
        QCOMPARE(result, 99);
    }

    void headingPressSortsUnlessHandled()
    {
        AlternatingListBox list;
        list.SetHeadings({QStringLiteral("Amount"), QStringLiteral("Memo")});
        list.resize(300, 200);
        list.ensurePolished();
        list.numberSortColumns[0] = true;
        for (const QString& a : {QStringLiteral("10.00"), QStringLiteral("9.00"), QStringLiteral("100.00")})
            list.addRow({a, QString()});
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Five pixels into the first section at half its height, so the click lands on the heading
        // and not on the border where columns are resized.
        const QPoint heading(list.header()->sectionViewportPosition(0) + 5, list.header()->height() / 2);
        bool handled = true;
        list.HeaderPressed = [&](qint64) { return handled; };
        QTest::mouseClick(list.header()->viewport(), Qt::LeftButton, {}, heading);
        QCOMPARE(list.cellText(0, 0), QStringLiteral("10.00"));
        // The same handler now answers false, which lets the list sort. As numbers the order is 9,
        // 10, 100, where text order would put 9.00 last; the next click turns it round.
        handled = false;
        QTest::mouseClick(list.header()->viewport(), Qt::LeftButton, {}, heading);
        QCOMPARE(list.cellText(0, 0), QStringLiteral("9.00"));
        QCOMPARE(list.cellText(2, 0), QStringLiteral("100.00"));
        QTest::mouseClick(list.header()->viewport(), Qt::LeftButton, {}, heading);
        QCOMPARE(list.cellText(0, 0), QStringLiteral("100.00"));
    }

    void columnHighlightingChoosesColumns()
    {
        AlternatingListBox list;
        list.SetHeadings({"A", "B", "C", "D", "E"});
        list.resize(400, 200);
        list.ensurePolished();
        list.columnHighlighting = true;
        for (int i = 0; i < 5; ++i)
            list.addRow({"a", "b", "c", "d", "e"});
        list.setListIndex(1);
        qint64 announced = -1;
        int cellClicks = 0, headerPresses = 0;
        list.ColumnSelectionChanged = [&](qint64 c) { announced = c; };
        list.CellClick = [&](qint64, qint64, qint64, qint64) { ++cellClicks; return false; };
        list.HeaderPressed = [&](qint64) { ++headerPresses; return false; };
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QCOMPARE(list.highlightedColumn, 0);
        const QRect cell = list.visualRect(list.model()->index(3, 2));
        // In this mode a click in a cell chooses its column. It clears the chosen row and does not
        // reach CellClick.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(list.highlightedColumn, 2);
        QCOMPARE(announced, 2);
        QCOMPARE(list.listIndex(), -1);
        QCOMPARE(cellClicks, 0);

        // The click above cleared the row, so it is set again to show that choosing a column by
        // its heading leaves the row alone.
        list.setListIndex(1);
        // The true answer marks the press as used up, so HeaderPressed is not run. With the mode
        // off below, the same call reaches the handler and returns its false.
        QVERIFY(list.onHeaderPressed(4));
        QCOMPARE(list.highlightedColumn, 4);
        QCOMPARE(announced, 4);
        QCOMPARE(list.listIndex(), 1);
        QCOMPARE(headerPresses, 0);

        list.columnHighlighting = false;
        QVERIFY(!list.onHeaderPressed(1));
        QCOMPARE(headerPresses, 1);
    }

    void hoverFollowsThePointer()
    {
        AlternatingListBox list;
        list.SetHeadings({"A", "B"});
        list.resize(200, 200);
        for (int i = 0; i < 3; ++i)
            list.addRow({"a", "b"});
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QList<int> changes;
        connect(&list, &AlternatingListBox::hoverRowChanged, this, [&](int row) { changes << row; });
        QTest::mouseMove(list.viewport(), list.visualItemRect(list.Row(2)).center());
        QCOMPARE(list.hoverRow(), 2);
        // Three pixels above the bottom edge of the list, below its three rows. Leaving the rows
        // is announced once with -1.
        QTest::mouseMove(list.viewport(), QPoint(5, list.viewport()->height() - 3)); // an empty row
        QCOMPARE(list.hoverRow(), -1);
        QCOMPARE(changes, (QList<int>{2, -1}));
    }

    void listEventsWithoutHandlersAnswerFalse()
    {
        AlternatingListBox list;
        QVERIFY(!list.onKeyDown(QStringLiteral("a")));
        QVERIFY(!list.onMouseDown(1, 1));
        QVERIFY(!list.onCellClick(0, 0, 1, 1));
        list.keyDown = [](const QString& k) { return k == QLatin1String("x"); };
        QVERIFY(list.onKeyDown(QStringLiteral("x")));
    }

    // ---- shading -----------------------------------------------------------------------------

    void shadingColours_data()
    {
        QTest::addColumn<bool>("alternate");
        QTest::addColumn<bool>("highlight");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QColor>("expected");
        // The base colour is unlike the three others, so a cell the shading left unfilled can be
        // told from a white one. Even rows are white; odd rows keep the base, except for gray in
        // even columns when alternate colours are on. The tint wins over both.
        const QColor white(255, 255, 255), gray(230, 230, 230), base(20, 40, 60), tint(245, 210, 210);
        QTest::newRow("row 0 white") << false << false << 0 << 1 << white;
        QTest::newRow("row 1 not filled") << false << false << 1 << 0 << base;
        QTest::newRow("alternate cell (1,0)") << true << false << 1 << 0 << gray;
        QTest::newRow("alternate cell (1,1)") << true << false << 1 << 1 << base;
        QTest::newRow("empty row 4 white") << false << false << 4 << 1 << white;
        QTest::newRow("empty row 5 not filled") << false << false << 5 << 1 << base;
        QTest::newRow("empty row 5 alternate") << true << false << 5 << 0 << gray;
        QTest::newRow("highlight column 0") << false << true << 1 << 0 << tint;
        QTest::newRow("highlight over white") << true << true << 2 << 0 << tint;
        QTest::newRow("highlight elsewhere") << false << true << 2 << 1 << white;
    }
    void shadingColours()
    {
        QFETCH(bool, alternate);
        QFETCH(bool, highlight);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QColor, expected);
        AlternatingListBox list;
        list.setFocusPolicy(Qt::NoFocus); // no current-row mark
        QPalette pal = list.palette();
        pal.setColor(QPalette::Base, QColor(20, 40, 60));
        list.setPalette(pal);
        list.SetHeadings({"A", "B", "C"});
        list.resize(300, 240);
        list.ensurePolished();
        list.alternateColumnColors = alternate;
        list.columnHighlighting = highlight;
        for (int i = 0; i < 3; ++i)
            list.addRow({QString(), QString(), QString()});
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Taken from the viewport, so y = 0 is the top of the first row and the heading is not in
        // the picture.
        const QImage img = list.viewport()->grab().toImage();
        const int rowHeight = list.visualItemRect(list.Row(0)).height();
        const int x = list.header()->sectionViewportPosition(column) + list.header()->sectionSize(column) / 2;
        // Counts in row heights rather than asking for an item, because rows 4 and 5 lie below the
        // three real rows and are shaded all the same. The cells hold no text, so the sampled
        // centre shows pure background.
        const int y = row * rowHeight + rowHeight / 2;
        QVERIFY(y < img.height());
        QCOMPARE(pixel(img, x, y), expected);
        if (alternate && !highlight) { // the gray line at the right edge of every cell
            const int edge = list.header()->sectionViewportPosition(column) + list.header()->sectionSize(column) - 1;
            QCOMPARE(pixel(img, edge, y), QColor(210, 210, 210));
        }
    }

    void backgroundHandlerDrawsOver()
    {
        AlternatingListBox list;
        list.SetHeadings({"A"});
        list.ensurePolished();
        QImage img(40, 20, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        // Fills only the left half. The right half must then show the white of row 0 in place of
        // the black the image started with, which proves that the list's own shading is painted
        // first.
        list.paintCellBackground = [](QPainter& g, int w, int h, qint64, qint64) {
            g.fillRect(0, 0, w / 2, h, QColor(1, 2, 3));
            return true;
        };
        QVERIFY(list.onCellBackgroundPaint(p, 40, 20, 0, 0));
        p.end();
        QCOMPARE(pixel(img, 5, 5), QColor(1, 2, 3));
        QCOMPARE(pixel(img, 30, 5), QColor(255, 255, 255));
    }

    // ---- select-all field --------------------------------------------------------------------

    void selectAll_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::newRow("empty") << "" << 0;
        // Lengths count characters: this text has six, though it takes seven bytes in UTF-8.
        QTest::newRow("accented") << QStringLiteral("caf\u00e9s1") << 6;
        QTest::newRow("plain") << "Quillmark" << 9;
    }
    void selectAll()
    {
        QFETCH(QString, text);
        QFETCH(int, length);
        SelectAllEditField field;
        field.setText(text);
        // Puts the cursor inside the text, so that a selection starting at 0 is the work of the
        // command. qMin keeps the position valid for the empty text.
        field.setCursorPosition(qMin(2, int(text.size())));
        clearTrail();
        // The command is found whatever the case of its name. It answers false although it did
        // select, and so does a command the field does not know.
        QVERIFY(!field.handleMenuCommand(QStringLiteral("editselectall")));
        QVERIFY(trailHas(QStringLiteral("0001126")));
        QCOMPARE(field.selectionStartOrCursor(), 0);
        QCOMPARE(field.selectedLength(), length);
        QCOMPARE(field.selectedText(), text);
        QVERIFY(!field.handleMenuCommand(QStringLiteral("EditCopy")));
    }

    void selectAllShortcutAndMenuEnabling()
    {
        // The menu actions are shared by the whole program. If this one is not registered yet, it
        // is made with the application as its parent, so that it outlives this test.
        QAction* item = MenuCommands::action(QStringLiteral("EditSelectAll"));
        if (!item) {
            item = new QAction(QStringLiteral("Select &All"), qApp);
            item->setObjectName(QStringLiteral("EditSelectAll"));
            MenuCommands::registerAction(item);
        }
        SelectAllEditField field;
        field.setText(QStringLiteral("abc"));
        item->setEnabled(false);
        field.onEnableMenuItems();
        QVERIFY(item->isEnabled());
        // The field enables the item first and runs the handler afterwards, so the handler has the
        // last word.
        field.EnableMenuItems = [] { MenuCommands::enable(QStringLiteral("EditSelectAll"), false); };
        field.onEnableMenuItems();
        QVERIFY(!item->isEnabled());

        field.show();
        field.setFocus();
        field.setCursorPosition(1);
        clearTrail();
        QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(field.selectedLength(), 3);
        QVERIFY(trailHas(QStringLiteral("0001126")));
    }

    void fieldRelaysAnswers()
    {
        SelectAllEditField field;
        QVERIFY(!field.onMouseDown(3, 4));
        QVERIFY(!field.onKeyDown(QStringLiteral("a")));
        field.show();
        field.setFocus();
        QTest::keyClick(&field, Qt::Key_B);
        QCOMPARE(field.text(), QStringLiteral("b"));
        QStringList keys;
        // Answering true uses the key up. "x" is seen but not typed, "c" is seen and typed, and
        // Return arrives as the character 13.
        field.keyDown = [&](const QString& k) {
            keys << k;
            return k == QLatin1String("x");
        };
        QTest::keyClick(&field, Qt::Key_X);
        QTest::keyClick(&field, Qt::Key_C);
        QTest::keyClick(&field, Qt::Key_Return);
        QCOMPARE(field.text(), QStringLiteral("bc")); // the handled key typed nothing
        QCOMPARE(keys, (QStringList{"x", "c", QString(QChar(13))}));
        field.MouseDown = [](qint64 x, qint64 y) { return x == 3 && y == 4; };
        QVERIFY(field.onMouseDown(3, 4));
    }

    void dateFieldRunsHookBeforeLostFocus()
    {
        QWidget window;
        auto* field = new DateField(&window);
        auto* other = new SelectAllEditField(&window);
        other->move(0, 40);
        field->isDateField = true;
        field->setText(QStringLiteral("6/15/2026"));
        QStringList order;
        // Notes how often the hook had run by the time the handler is called. "lost:1" therefore
        // proves both that the hook came first and that it ran once.
        field->LostFocus = [&] { order << QStringLiteral("lost:%1").arg(field->figured); };
        clearTrail();
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(trailHas(QStringLiteral("0001125")));
        field->setFocus();
        other->setFocus();
        QCOMPARE(order, QStringList{"lost:1"});
        QCOMPARE(field->text(), QStringLiteral("6/15/2026"));
    }

    // ---- rounded field -----------------------------------------------------------------------

    void roundedFieldPlacement()
    {
        QWidget window;
        window.resize(700, 400);
        window.show();
        AnchorLayout layout(&window, QSize(700, 400));
        auto* canvas = new RoundedFieldFrame(&window);
        layout.place(canvas, 439, 14, 167, 22, QStringLiteral("TR"));
        auto* field = new RoundedFieldEdit(canvas);
        canvas->setRoundedEdit(field);
        field->setRoundedFrame(canvas);
        // Attaching the edit trims the frame from 22 to 20 high. The edit lies 10 in and 2 down,
        // 40 narrower than the frame and 17 high, so 439 + 10 = 449 and 14 + 2 = 16 in window
        // coordinates.
        QCOMPARE(canvas->geometry(), QRect(439, 14, 167, 20));
        QCOMPARE(QRect(field->mapTo(&window, QPoint(0, 0)), field->size()), QRect(449, 16, 127, 17));
        {
            QWidget plain; // the same without an anchor layout
            auto* frame = new RoundedFieldFrame(&plain);
            frame->setGeometry(439, 14, 167, 22);
            auto* inner = new RoundedFieldEdit(frame);
            frame->setRoundedEdit(inner);
            QCOMPARE(frame->geometry(), QRect(439, 14, 167, 20));
            QCOMPARE(inner->geometry(), QRect(10, 2, 127, 17));
        }
        // The edit takes over the locks of its frame. When the window grows by 50, both must move
        // together, to 489 and 499.
        QCOMPARE(layout.locks(field), layout.locks(canvas));
        window.resize(750, 400);
        QCOMPARE(canvas->geometry(), QRect(489, 14, 167, 20));
        QCOMPARE(field->mapTo(&window, QPoint(0, 0)), QPoint(499, 16));

        auto* other = new QLineEdit(&window);
        other->move(0, 100);
        other->show();
        int refreshed = 0;
        canvas->afterRefresh = [&] { ++refreshed; };
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        QVERIFY(field->isFocused);
        other->setFocus();
        QVERIFY(!field->isFocused);
        // An ordinary repaint does not run afterRefresh, while the direct call of drawField below
        // does.
        canvas->repaint();
        QCOMPARE(refreshed, 0); // painting raises nothing
        // Starts fully transparent, so the alpha values tell which parts were painted: the middle
        // is covered and the corner is not.
        QImage img(167, 20, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        canvas->drawField(p, true);
        p.end();
        QCOMPARE(refreshed, 1);
        QCOMPARE(qAlpha(img.pixel(80, 10)), 255); // the frame's inside is opaque white
        QCOMPARE(QColor(img.pixel(80, 10)), QColor(255, 255, 255));
        QCOMPARE(qAlpha(img.pixel(0, 0)), 0);     // the rounded corner is clear
    }

    // ---- calendar button ---------------------------------------------------------------------

    void calendarOpensOnFieldDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("day");
        // The test clock stands at June 15, 2026. Texts that are no date, or name a day that does
        // not exist, open the calendar there too.
        QTest::newRow("empty: today") << "" << QDate(2026, 6, 15);
        QTest::newRow("full date") << "3/5/2025" << QDate(2025, 3, 5);
        QTest::newRow("no year: this year") << "3/5" << QDate(2026, 3, 5);
        QTest::newRow("no date: today") << "soon" << QDate(2026, 6, 15);
        QTest::newRow("impossible day: today") << "2/30/2026" << QDate(2026, 6, 15);
    }
    void calendarOpensOnFieldDate()
    {
        QFETCH(QString, text);
        QFETCH(QDate, day);
        QWidget window;
        auto* field = new SelectAllEditField(&window);
        auto* button = new CalendarOpenerView(&window);
        field->setText(text);
        // Held weakly because a closed calendar deletes itself. It opens 5 pixels left of and
        // above the given point, so (100, 100) leads to (95, 95).
        QPointer<CalendarWindow> popup = button->openCalendar(field, field->text(), false, QPoint(100, 100));
        QVERIFY(popup);
        QCOMPARE(popup->shownMonthDate.date(), day);
        QCOMPARE(popup->selectedDate.date(), day);
        // A date read from the field carries midnight as its time. The rows that fall back to
        // today are left out of this check.
        if (!text.isEmpty() && day != QDate(2026, 6, 15))
            QCOMPARE(popup->shownMonthDate.time(), QTime(0, 0));
        QCOMPARE(popup->targetDateField.data(), static_cast<QLineEdit*>(field));
        QCOMPARE(popup->geometry().topLeft(), QPoint(95, 95));
        QVERIFY(popup->isVisible());
        popup->close();
    }

    void calendarHeldInsideFirstScreen()
    {
        const QSize screen = QGuiApplication::screens().first()->geometry().size();
        QWidget window;
        auto* field = new SelectAllEditField(&window);
        auto* button = new CalendarOpenerView(&window);
        // The point lies 3 pixels from the right and bottom edges, too close for the calendar to
        // fit, so it is pushed back until its right edge meets the screen edge.
        QPointer<CalendarWindow> popup =
            button->openCalendar(field, QString(), false, QPoint(screen.width() - 3, screen.height() - 3));
        QVERIFY(popup);
        const QSize size = popup->size();
        QCOMPARE(popup->geometry().right() + 1, screen.width());
        QVERIFY(size.height() > 0);
        popup->close();
        popup = button->openCalendar(field, QString(), false, QPoint(2, 3)); // left and top are not corrected
        QCOMPARE(popup->geometry().topLeft(), QPoint(-3, -2));
        popup->close();

        clearTrail();
        // A disabled button opens nothing and returns null, yet the call still leaves its code in
        // the trail.
        button->setEnabled(false);
        QVERIFY(!button->openCalendar(field, QString(), false, QPoint(100, 100)));
        QVERIFY(trailHas(QStringLiteral("0001080")));
    }

    void pressingTheButtonFillsTheField()
    {
        // the whole path a window wires up: a press opens the calendar on the field's month,
        // a click on a day writes it into the field and the calendar goes away
        QWidget window;
        window.resize(300, 100);
        auto* field = new SelectAllEditField(&window);
        field->setGeometry(10, 10, 100, 22);
        field->setText(QStringLiteral("3/5/2025"));
        auto* button = new CalendarOpenerView(&window);
        button->move(120, 14);
        // Reads the text when pressed, not when wired up, so the second press below opens on the
        // date the first one wrote.
        button->MouseDown = [&](qint64, qint64) {
            button->openCalendar(field, field->text(), false);
            return false;
        };
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, 6));
        QPointer<CalendarWindow> popup = window.findChild<CalendarWindow*>();
        QVERIFY(popup);
        QVERIFY(popup->isVisible());
        // March 2025 starts on a Saturday: cell 6 is the 1st, cell 10 the 5th
        QCOMPARE(popup->dayCell(6)->dayNumberText, QStringLiteral("1"));
        QCOMPARE(popup->dayCell(10)->state, 1);
        // With the 1st in cell 6, a day sits in the cell five higher than its number, so cell 13
        // is the 8th.
        QTest::mouseClick(popup->dayCell(13), Qt::LeftButton, {}, QPoint(8, 8)); // March 8
        QCOMPARE(field->text(), QStringLiteral("3/8/2025"));
        // The closed calendar waits for a deferred delete, which does not happen by itself while
        // the test function runs without returning to an event loop. Sending those events by hand
        // also keeps findChild from returning the old calendar below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(popup.isNull()); // a closed calendar is gone
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, 6)); // a new one each time
        popup = window.findChild<CalendarWindow*>();
        QVERIFY(popup);
        // The new calendar marks the 8th, which it can know only from the text the first one
        // wrote.
        QCOMPARE(popup->dayCell(13)->state, 1);
        QTest::mouseClick(popup->clearButton(), Qt::LeftButton, {}, QPoint(125, 10)); // Today
        QCOMPARE(field->text(), QStringLiteral("6/15/2026"));
    }

    // ---- pictures for a person to look at ----------------------------------------------------

    void renderControls()
    {
        // Checks no pixels, only that the pictures could be saved; whether they look right is for
        // a person to judge.
        QWidget window;
        window.resize(520, 420);
        window.setAutoFillBackground(true);
        AnchorLayout layout(&window);
        auto* label = new LocalizedStaticText(QStringLiteral("Payee:"), &window);
        auto* push = new LocalizedPushButton(QStringLiteral("Save"), &window);
        auto* check = new LocalizedCheckBox(QStringLiteral("Taxable"), &window);
        auto* radio = new LocalizedRadioButton(QStringLiteral("Monthly"), &window);
        auto* group = new LocalizedGroupBox(QStringLiteral("Options"), &window);
        auto* bevel = new LocalizedBevelButton(QStringLiteral("Actions"), &window);
        auto* pop = new LocalizedPopupMenu(&window);
        pop->addRow(QStringLiteral("This Fiscal Year"));
        pop->setListIndex(0);
        auto* field = new SelectAllEditField(&window);
        field->setText(QStringLiteral("6/15/2026"));
        auto* cal = new CalendarOpenerView(&window);
        auto* canvas = new RoundedFieldFrame(&window);
        auto* rounded = new RoundedFieldEdit(canvas);
        rounded->setPlaceholderText(QStringLiteral("Search"));
        auto* list = new AlternatingListBox(&window);
        list->SetHeadings({"Date", "Payee", "Amount", "Memo"});
        list->alternateColumnColors = true;
        for (int i = 0; i < 4; ++i)
            list->addRow({QStringLiteral("6/%1/2026").arg(i + 1), QStringLiteral("Payee %1").arg(i),
                          QStringLiteral("%1.00").arg(i * 125), QString()});
        layout.place(label, 10, 10, 80, 20, QStringLiteral("LT"));
        layout.place(field, 90, 10, 100, 22, QStringLiteral("LT"));
        layout.place(cal, 194, 14, 13, 13, QStringLiteral("LT"));
        layout.place(pop, 220, 10, 160, 24, QStringLiteral("LT"));
        layout.place(canvas, 390, 10, 120, 22, QStringLiteral("TR"));
        layout.place(group, 10, 40, 200, 80, QStringLiteral("LT"));
        layout.place(check, 20, 60, 150, 20, QStringLiteral("LT"));
        layout.place(radio, 20, 85, 150, 20, QStringLiteral("LT"));
        layout.place(push, 420, 380, 90, 28, QStringLiteral("RB"));
        layout.place(bevel, 10, 380, 90, 28, QStringLiteral("LB"));
        layout.place(list, 10, 130, 500, 240, QStringLiteral("LTRB"));
        // Attached after the frame is placed, because attaching trims the frame and lays the edit
        // out from the frame's place and size.
        canvas->setRoundedEdit(rounded);
        list->setListIndex(2); // a selected row keeps the list's highlight over the shading
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString dir = renderDir();
        QVERIFY(window.grab().save(dir + QStringLiteral("/controls.png")));
        list->columnHighlighting = true;
        list->highlightedColumn = 2;
        // The two fields above are set directly and not through a click, so the cells are asked to
        // redraw before the next picture is taken.
        list->repaintAllCells();
        QVERIFY(list->grab().save(dir + QStringLiteral("/alternatelistbox-highlight.png")));
        QVERIFY(canvas->grab().save(dir + QStringLiteral("/roundedfield.png")));
        QVERIFY(cal->grab().save(dir + QStringLiteral("/calendarbutton.png")));
    }

    // A window brought to the front while a modal window runs becomes its window-modal child,
    // active and taking keys (shown plainly it would open behind it, blocked); once the modal
    // window has ended it is a plain window again.
    void windowShownInFrontOfRunningModal()
    {
        // On the heap and held weakly, because it becomes a child of the modal window for a while
        // and would be deleted along with it if it were still its child then.
        QPointer<QWidget> window = new QWidget;
        window->setWindowFlags(Qt::Window);
        auto* field = new QLineEdit(window);
        QDialog modal;
        modal.setWindowModality(Qt::ApplicationModal);
        // Runs inside the event loop of exec below. Before that call the modal window is not
        // running, and after it returns it no longer blocks anything.
        QTimer::singleShot(0, &modal, [&] {
            QVERIFY(QTest::qWaitForWindowActive(&modal));
            QCOMPARE(WindowStacking::blockingModal(window), static_cast<QWidget*>(&modal));
            WindowStacking::showInFront(window);
            QCOMPARE(window->parentWidget(), static_cast<QWidget*>(&modal));
            QCOMPARE(window->windowModality(), Qt::WindowModal);
            // Although it has a parent now, it must still be a window of its own and not a widget
            // embedded in the dialog.
            QVERIFY(window->isWindow());
            // Shown as a dialog of the modal window: the window manager gets the transient-for
            // hint and keeps it above the modal window.
            QCOMPARE(window->windowType(), Qt::Dialog);
            QVERIFY(window->windowHandle());
            QCOMPARE(window->windowHandle()->transientParent(), modal.windowHandle());
            QVERIFY(QTest::qWaitForWindowActive(window));
            QCOMPARE(QApplication::activeModalWidget(), window.data());
            field->setFocus();
            QTest::keyClicks(TestEnv::focused(), QStringLiteral("ok"));
            QCOMPARE(field->text(), QStringLiteral("ok"));
            QVERIFY(!WindowStacking::blockingModal(window)); // its child now
            // Hidden before the modal window ends, so that the later call has to show it again
            // from a hidden state.
            window->hide();
            modal.accept();
        });
        modal.exec();
        QVERIFY(window); // hidden, not destroyed with the modal's end
        // Also takes the window away from the finished dialog. Without a parent it is deleted by
        // the test itself, before the dialog goes out of scope.
        WindowStacking::showInFront(window);
        QCOMPARE(window->parentWidget(), nullptr);
        QCOMPARE(window->windowModality(), Qt::NonModal);
        QCOMPARE(window->windowType(), Qt::Window);
        QVERIFY(window->isVisible());
        delete window;
    }

    // The focus walk of the keyboard tests names a control that holds Tab: one that moves Tab
    // within itself (a table walking its cells) keeps the focus however it looks.
    void focusWalkNamesAControlHoldingTab_data()
    {
        QTest::addColumn<int>("rows");
        // Two rows of two columns make 4 cells, so a walk of 12 Tabs passes through them again.
        // Twenty rows make 40, and the walk ends before any cell repeats. Both must lead to the
        // same report.
        QTest::newRow("cells that go round") << 2;
        QTest::newRow("more cells than the walk") << 20;
    }
    void focusWalkNamesAControlHoldingTab()
    {
        QFETCH(int, rows);
        QDialog window;
        auto* button = new QPushButton(QStringLiteral("OK"), &window);
        auto* table = new QTableWidget(rows, 2, &window);
        table->setObjectName(QStringLiteral("cellTable"));
        // Lets Tab move from cell to cell inside the table, so it never reaches the button.
        table->setTabKeyNavigation(true);
        button->setGeometry(10, 10, 80, 24);
        table->setGeometry(10, 40, 300, 200);
        window.resize(320, 250);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        table->setFocus(Qt::TabFocusReason);
        table->setCurrentCell(0, 0);
        // Walks 12 Tabs on from the focused table. The result names the control by its object
        // name, which is why the table was given one.
        const QStringList unseen = TestEnv::unseenFocusStops(12);
        QCOMPARE(unseen, QStringList{QStringLiteral("cellTable keeps the focus on Tab")});
    }
};

// The test class is defined in this source file, so the moc code for it has to be included after
// it, at the end.
QM_TEST_MAIN(TestControls)
#include "tst_controls.moc"
