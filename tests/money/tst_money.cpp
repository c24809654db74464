/*
 * Checks the money, number, date, picture and currency helpers with Qt Test: a slot ending in
 * _data fills a table, and the slot of the same name then runs once for each row. The helpers
 * under test hold state for the whole process: the default locale, the kind of date reader, the
 * currency table with its settings, and the open company database. So init() and cleanup() put
 * that state back around each row, and a test sets up whatever else it needs, first the locale,
 * then the tables. Tests that save settings open a company file before anything else. Expected
 * texts are written out in full, so a change of format shows up here as a changed string.
 */
#include "Fixtures.h"
#include "TestSupport.h"
#include "controls/MoneyField.h"
#include "model/Formatters.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/MoneyText.h"
#include "model/Pictures.h"
#include "model/Localization.h"
#include "model/StoredDates.h"
#include "platform/Db.h"
#include "platform/LocalDays.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QFontMetrics>
#include <QPainter>
#include <QtConcurrent>
#include <atomic>
#include <cmath>
#include <limits>

namespace {

const QLocale kUS(QLocale::English, QLocale::UnitedStates);
const QLocale kDE(QLocale::German, QLocale::Germany);

// Turns the locale column of a test table into a locale. A name other than "de" and "C" gives the
// US locale without complaint, so a misspelt name in a row would quietly test the wrong locale.
QLocale localeNamed(const QString& name)
{
    if (name == QLatin1String("de"))
        return kDE;
    if (name == QLatin1String("C"))
        return QLocale::c();
    return kUS;
}

// The tests switch locale through this function and not through QLocale::setDefault() alone, so
// that the date field order is reset with each switch. Without the reset, a German row could be
// read with the month first, as the row before it was.
void useLocale(const QLocale& locale)
{
    // The new default has to be in place before the reset, so that an order worked out afterwards
    // comes from the new locale.
    QLocale::setDefault(locale);
    ValueText::resetDateFieldOrder();
}

// Builds one row of the currency table: id, symbol, tag, rate and three further columns left
// empty. All seven must be there, because tests compare whole tables and a loaded row comes back
// with seven columns. The rate is column 3, which later tests read as table[i][3].
QStringList row(const QString& id, const QString& symbol, const QString& tag, const QString& rate)
{
    return {id, symbol, tag, rate, QString(), QString(), QString()};
}

// Default D at rate 1, E at 2, F at 4.
void loadDEF(bool itemRates)
{
    // Starts from an empty state, so that no currency or setting of an earlier load mixes with
    // these three rows.
    CurrencyRates::reset();
    // A rate is the worth of one unit in the default currency, so 10 E are 20 D, and 20 D are 5 F.
    // E's rate is in the stored form and the others are plain text, so each conversion test reads
    // both notations.
    CurrencyRates::setCurrencies({row("D", "$", "USD", "1"), row("E", "E", "EUR", ValueText::storedNumberText(2)),
                                row("F", "F", "GBP", "4")});
    CurrencyRates::setDefaultCurrency("D");
    // With item rates on, a rate that comes with the amount takes the place of the table's rate
    // for the source currency; conversion() has rows for both settings.
    CurrencyRates::setUsesItemRates(itemRates);
}

} // namespace

// Money and number text, dates, fitted text, pictures and currencies.
class TestMoney : public QObject {
    Q_OBJECT
private:
    // Gives a test an empty company database of its own, with just the two tables that saving
    // currencies touches. A test that saves or loads settings must call this first; cleanup()
    // closes the file again.
    void openCompanyFile()
    {
        // Assigning the new pointer closes any database that was still open. FULLMUTEX makes
        // SQLite serialize use of the connection, so it may be used from more than one thread.
        App().companyDb = std::make_unique<SQLite::Database>(
            TestEnv::newPath().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_FULLMUTEX);
        // Each kind of value has its own column; the currency settings are texts, so the tests
        // look at SettingStringValue.
        App().companyDb->exec("CREATE TABLE CompanySettings (ID INTEGER PRIMARY KEY, SettingName varchar, "
                             "SettingStringValue varchar, SettingBooleanValue boolean, SettingDateValue date, "
                             "SettingNumberValue double)");
        // the balances a change of rates marks as not computed
        App().companyDb->exec("CREATE TABLE Accounts (ID INTEGER PRIMARY KEY, CurrentBalance double)");
    }
    // The stored text of a setting, "<none>" when no row holds it.
    static QString storedSetting(const char* name)
    {
        // Counting the rows first keeps a setting that was never written apart from one stored
        // with an empty text. rateUpdateOnlyFromInternet() relies on that to show that nothing was
        // saved.
        if (Fixture::count("SELECT COUNT(*) FROM CompanySettings WHERE SettingName = ?", {name}) == 0)
            return QStringLiteral("<none>");
        return Fixture::companySetting(QLatin1String(name), "SettingStringValue").toString();
    }

private slots:
    // Qt Test calls this before each row of a table, not just once per test, so every row begins
    // under the US locale. The _data slots run before it, which is why they name the locale in a
    // column instead of setting it.
    void init()
    {
        useLocale(kUS);
        // Forgets earlier messages, so that lastMessage() in a test speaks of that test's own
        // doing.
        TestEnv::prompter().reset();
    }
    // Runs after a failed row as well. A failing QCOMPARE leaves the test at once, so the state
    // has to be put back here and not at the end of the tests.
    void cleanup()
    {
        useLocale(kUS);
        App().companyDb.reset();
        // datesRead() leaves the reader kind at 2; later tests expect to start from 0.
        ValueText::dateReaderKind = 0;
        CurrencyRates::reset();
    }

    // ---- number patterns and money text ------------------------------------------------

    void numberPatterns_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        // In a pattern # writes a digit where the number has one and 0 writes one regardless, so 0
        // gives ".00" and 0.5 gives ".50". The comma and the point stand for the locale's own
        // marks: under the German locale 1234.5 comes out as "1.234,50".
        const QString money = QStringLiteral("-###,###,###,###,###.00");
        QTest::newRow("grouped") << "us" << 1234.5 << money << "1,234.50";
        QTest::newRow("negative") << "us" << -1234.5 << money << "-1,234.50";
        QTest::newRow("zero writes no integer digit") << "us" << 0.0 << money << ".00";
        QTest::newRow("half") << "us" << 0.5 << money << ".50";
        QTest::newRow("million") << "us" << 1234567.0 << money << "1,234,567.00";
        QTest::newRow("german") << "de" << 1234.5 << money << "1.234,50";
        QTest::newRow("german negative small") << "de" << -0.5 << money << "-,50";
        QTest::newRow("optional decimals") << "us" << 1.5 << "#.##" << "1.5";
        QTest::newRow("padding zeros") << "us" << 5.0 << "0000" << "0005";
        // Without a point in the pattern the number is rounded to a whole one, halves away from
        // zero: 2.5 gives 3, where rounding to even would give 2.
        QTest::newRow("no point writes whole") << "us" << 2.5 << "#" << "3";
        QTest::newRow("plus before zero") << "us" << 0.0 << "+#.00" << "+.00";
        QTest::newRow("plus before negative") << "us" << -2.0 << "+#.00" << "-2.00";
        QTest::newRow("negative zero has no sign") << "us" << -0.0 << "-#.00" << ".00";
        // The sign is chosen after rounding. -0.004 becomes 0.00 at two decimals, and a minus kept
        // from the unrounded value would show "-.00".
        QTest::newRow("rounds to zero, no sign") << "us" << -0.004 << "-#.00" << ".00";
        // The double nearest to 2.675 lies slightly below it, so rounding the binary value would
        // give 2.67. The expected 2.68 comes from rounding the shortest decimal digits that name
        // the double.
        QTest::newRow("halves away from zero") << "us" << 2.675 << "-#.00" << "2.68";
        // Rounding carries through the nines into a new fourth digit, so the grouping has to be
        // worked out after rounding; done before, the comma would be missing.
        QTest::newRow("carry into integer") << "us" << 999.995 << "-#,###.00" << "1,000.00";
        // A backslash makes the next character a literal, here the dollar sign. The C++ text
        // doubles the backslash, and the pattern itself holds one. The minus stands before the
        // literal, as the pattern has it.
        QTest::newRow("escaped literal") << "us" << -3.0 << "-\\$#.00" << "-$3.00";
        // The pattern has places for 15 integer digits and 1e15 has 16. The extra digit is written
        // and grouped like the rest, not dropped.
        QTest::newRow("huge value all digits") << "us" << 1e15 << money << "1,000,000,000,000,000.00";
        QTest::newRow("not a number as zero") << "us" << std::nan("") << money << ".00";
    }
    void numberPatterns()
    {
        QFETCH(QString, locale);
        QFETCH(double, value);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        useLocale(localeNamed(locale));
        QCOMPARE(ValueText::formatNumber(value, pattern), expected);
    }

    // Counts shown with their noun are grouped as figures are.
    void countsAreGrouped_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("expected");
        // The singular goes with 1 alone; 0 takes the plural. The nouns are handed over by the
        // caller, so the locale changes just the grouping mark of the number, as the German row
        // shows.
        QTest::newRow("one") << "us" << qint64(1) << "1 transaction";
        QTest::newRow("none") << "us" << qint64(0) << "0 transactions";
        QTest::newRow("below a thousand") << "us" << qint64(999) << "999 transactions";
        QTest::newRow("thousands") << "us" << qint64(36500) << "36,500 transactions";
        QTest::newRow("a million") << "us" << qint64(1000000) << "1,000,000 transactions";
        QTest::newRow("german grouping") << "de" << qint64(908984) << "908.984 transactions";
    }
    void countsAreGrouped()
    {
        QFETCH(QString, locale);
        QFETCH(qint64, count);
        QFETCH(QString, expected);
        useLocale(localeNamed(locale));
        QCOMPARE(Localization::countedText(count, "transaction", "transactions"), expected);
    }

    // The value is a text in the row's own locale, so each row tests reading as well as writing:
    // under the German locale "1234,5" is read as 1234.5 and shown as "1.234,50". The result is
    // put together as sign, symbol, figure, which is why -1234.5 with a dollar sign gives
    // "-$1,234.50" and not "$-1,234.50".
    void moneyText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("showPlus");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("expected");
        QTest::newRow("rounded") << "us" << "1234.567" << false << "" << "1,234.57";
        QTest::newRow("negative") << "us" << "-1234.5" << false << "" << "-1,234.50";
        QTest::newRow("zero") << "us" << "0" << false << "" << ".00";
        QTest::newRow("empty reads as zero") << "us" << "" << false << "" << ".00";
        QTest::newRow("half") << "us" << "0.5" << false << "" << ".50";
        QTest::newRow("negative rounding to zero") << "us" << "-0.004" << false << "" << ".00";
        QTest::newRow("trillion") << "us" << "1000000000000" << false << "" << "1,000,000,000,000.00";
        QTest::newRow("symbol") << "us" << "1234.5" << false << "$" << "$1,234.50";
        QTest::newRow("symbol after sign") << "us" << "-1234.5" << false << "$" << "-$1,234.50";
        QTest::newRow("plus and symbol") << "us" << "1234.5" << true << "$" << "+$1,234.50";
        // Zero counts as not negative, so asking for a plus gives it one.
        QTest::newRow("plus zero") << "us" << "0" << true << "" << "+.00";
        // Just the first character of the symbol is shown, so a text like "EUR" takes no more room
        // than a sign would.
        QTest::newRow("first symbol letter only") << "us" << "2" << false << "EUR" << "E2.00";
        // 0.125 is exact in binary, so this is a true half: it goes away from zero to .13, and
        // -.125 to -.13. Rounding to even would give .12 for both.
        QTest::newRow("half cent up") << "us" << ".125" << false << "" << ".13";
        QTest::newRow("negative half cent") << "us" << "-.125" << false << "" << "-.13";
        QTest::newRow("reads grouped text") << "us" << "1,234.5" << false << "" << "1,234.50";
        QTest::newRow("german") << "de" << "1234,5" << false << "" << "1.234,50";
        // Every example again under a locale with a decimal comma and a grouping point.
        const auto toGerman = [](QString t) {
            // Swaps both marks in one pass, so that "1,234.57" becomes "1.234,57". Two
            // replacements one after the other would turn the first mark back and leave a text
            // with a single kind of mark.
            for (QChar& c : t)
                c = c == u'.' ? u',' : (c == u',' ? u'.' : c);
            return t;
        };
        // Examples are written in US notation; value and expected text are both turned into German
        // notation when the row is added, while the symbol is passed on as it is. Write a new
        // example here in US notation, or it gets swapped the wrong way.
        struct Example { const char* name; const char* value; bool plus; const char* symbol; const char* text; };
        for (const Example& e : {Example{"rounded", "1234.567", false, "", "1,234.57"},
                                 Example{"negative", "-1234.5", false, "", "-1,234.50"},
                                 Example{"zero", "0", false, "", ".00"},
                                 Example{"half", "0.5", false, "", ".50"},
                                 Example{"negative rounding to zero", "-0.004", false, "", ".00"},
                                 Example{"trillion", "1000000000000", false, "", "1,000,000,000,000.00"},
                                 Example{"symbol", "1234.5", false, "$", "$1,234.50"},
                                 Example{"symbol after sign", "-1234.5", false, "$", "-$1,234.50"},
                                 Example{"plus and symbol", "1234.5", true, "$", "+$1,234.50"},
                                 Example{"plus zero", "0", true, "", "+.00"},
                                 Example{"half cent up", ".125", false, "", ".13"},
                                 Example{"negative half cent", "-.125", false, "", "-.13"},
                                 Example{"reads grouped text", "1,234.5", false, "", "1,234.50"}})
            QTest::addRow("de: %s", e.name) << "de" << toGerman(QString::fromLatin1(e.value)) << e.plus
                                           << QString::fromLatin1(e.symbol) << toGerman(QString::fromLatin1(e.text));
        // The expected text is two literals side by side on purpose. A hex escape in C++ takes in
        // every hex digit that follows, so the 1 written straight after \xAC would become part of
        // the escape instead of the first digit of the figure.
        QTest::newRow("german grouped") << "de" << "-1.234,567" << false << "\xE2\x82\xAC" << "-\xE2\x82\xAC" "1.234,57";
        QTest::newRow("german half cent") << "de" << ",125" << false << "" << ",13";
    }
    void moneyText()
    {
        QFETCH(QString, locale);
        QFETCH(QString, value);
        QFETCH(bool, showPlus);
        QFETCH(QString, symbol);
        QFETCH(QString, expected);
        useLocale(localeNamed(locale));
        QCOMPARE(Formatters::formatMoney(value, false, showPlus, symbol), expected);
    }

    // Covers the raw forms and the small helpers that need no table. It runs under the US locale
    // set by init(), which the grouping comma and decimal point in the expected texts rely on.
    void moneyTextRawAndHelpers()
    {
        // With the raw flag the text comes back untouched: it is neither parsed nor rounded, and
        // the plus and the symbol asked for are not added.
        QCOMPARE(Formatters::formatMoney(QStringLiteral("abc 12"), true, true, "$"), QStringLiteral("abc 12"));
        QCOMPARE(ValueText::formatAmount(1234.5), QStringLiteral("1,234.50"));
        // The flag here keeps up to eight decimals in place of two. The next check shows the
        // limit: 0.123456789 has nine, and the ninth rounds the eighth up, to .12345679.
        QCOMPARE(ValueText::formatAmount(1.23456789, true), QStringLiteral("1.23456789"));
        QCOMPARE(ValueText::formatMoneyValue(0.123456789, true), QStringLiteral(".12345679"));
        QCOMPARE(ValueText::formatMoneyValue(-0.004, false), QStringLiteral(".00"));
        // A time is written with four decimals, so 1.5 becomes 1.5000. It also keeps the digit
        // before the point, and the test would catch a switch to the money pattern by either.
        QCOMPARE(Formatters::formatTime(QStringLiteral("1.5")), QStringLiteral("1.5000"));
        // The text reads "$ 1,2£3€$" and holds currency signs at the start, in the middle and at
        // the end.
        QString text = QString::fromUtf8("$ 1,2\xC2\xA3" "3\xE2\x82\xAC$");
        // Works in place on the caller's string. The three signs go wherever they stand, while the
        // blank and the comma stay, so the result is not yet a bare number.
        Formatters::withoutCurrency(text);
        QCOMPARE(text, QStringLiteral(" 1,23"));
        QCOMPARE(ValueText::booleanText(true), QStringLiteral("true"));
        // Just the word "true" counts as true, in any mix of capitals tried here. Other common
        // notations such as "1" and "yes" are false, so a value has to be written with
        // booleanText() to be read back.
        QVERIFY(ValueText::readBoolean(QStringLiteral("True")));
        QVERIFY(!ValueText::readBoolean(QStringLiteral("1")));
        QVERIFY(!ValueText::readBoolean(QStringLiteral("yes")));
        QVERIFY(!ValueText::readBoolean(QString()));
    }

    // The one-pass money text of many figures is the money text, figure for figure: halves at
    // the shortest digits, figures that round to zero, every size up to and past the largest
    // the quick form takes, infinities; in locales with a grouping mark of one byte and of
    // several (UTF-8).
    void fastMoneyTextMatches_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("us") << "us";
        QTest::newRow("de") << "de";
        QTest::newRow("fr") << "fr";
    }
    void fastMoneyTextMatches()
    {
        QFETCH(QString, locale);
        // French is made here because localeNamed() does not know it and would give the US locale
        // for "fr".
        useLocale(locale == QLatin1String("fr") ? QLocale(QLocale::French, QLocale::France) : localeNamed(locale));
        // 1.005 and 2.675 are held as doubles slightly below the half, so any shortcut that rounds
        // the binary value ends one cent away from the text it has to match. The list also has
        // both zeros, the smallest positive double (5e-324) and a value that is not a number.
        std::vector<double> values{0.0, -0.0, 0.5, -0.5, 1.005, 2.675, -2.675, 0.004, -0.004, 0.005, -0.0049, 0.125,
                                   -0.125, 0.1 + 0.2, 7.999, 9.995, 99.995, 999.995, 999999.995, 1234567.891,
                                   999999999.99, -999999999.99, 1e12 + 0.005, 9999999999999.99, 1e13 - 0.005,
                                   1e13, -1e13, 12345678901234.57, 1e15 + 0.3, 1e20, 5e-324, 1e-7,
                                   std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN()};
        // The seed is fixed, so each run makes the same 4000 figures and a failure can be
        // repeated.
        QRandomGenerator rng(77);
        for (int i = 0; i < 4000; ++i) {
            // cents and thousandths of every size, and raw doubles
            const double scale = std::pow(10.0, rng.bounded(14));
            // One figure in three is a raw double below a scale that runs from 1 to 1e13. The
            // others start as whole cents or thousandths: with a scale of 1e4, 123456 becomes
            // 1234.56 or 123.456. Thousandths matter because they can end in a half cent.
            const double v = i % 3 == 0 ? rng.generateDouble() * scale
                                        : double(rng.bounded(2000000)) / (i % 3 == 1 ? 100.0 : 1000.0) * (scale / 1e4);
            // Every second figure is negative, so the sign and the rounding away from zero are
            // tested at all sizes.
            values.push_back(i % 2 ? -v : v);
        }
        // One object serves the whole list, so it is made after the row's locale has been set.
        const MoneyText money;
        for (double v : values) {
            // formatMoneyValue() is the yardstick; the expected text is not worked out here a
            // second time.
            const QString expected = ValueText::formatMoneyValue(v, false);
            QCOMPARE(money.text(v), expected);
            // The buffer starts with a byte of its own, to show that appendUtf8() adds to what is
            // there. If it overwrote the buffer, the "x" would be gone.
            QByteArray bytes("x");
            money.appendUtf8(v, bytes);
            QCOMPARE(bytes, "x" + expected.toUtf8());
        }
    }

    // The reader takes back everything the money text writes, in both locales.
    void readerReadsWhatIsWritten_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("value");
        // These values have at most two decimals, and a new one must too: the money text rounds to
        // cents, so 0.125 would be written .13 and could not come back as itself.
        for (const char* loc : {"us", "de"})
            for (double v : {0.0, 0.5, -0.13, 12.0, -1234.5, 1234567.89, -1000000000.01})
                QTest::addRow("%s %g", loc, v) << QString::fromLatin1(loc) << v;
    }
    void readerReadsWhatIsWritten()
    {
        QFETCH(QString, locale);
        QFETCH(double, value);
        useLocale(localeNamed(locale));
        // Each value goes through twice, without and with a plus, so the reader meets texts like
        // "+$1,234.50" and has to pass over both the sign and the symbol.
        for (bool plus : {false, true}) {
            // formatMoney() takes a text in the current locale, so the number goes through
            // formatAmount() first.
            const QString text = Formatters::formatMoney(ValueText::formatAmount(value), false, plus, "$");
            bool ok = false;
            QCOMPARE(ValueText::readNumber(text, &ok), value);
            QVERIFY2(ok, qPrintable(text));
        }
        bool ok = false;
        QCOMPARE(ValueText::readNumber(ValueText::formatAmount(value), &ok), value);
        QVERIFY(ok);
    }

    // readNumber() gives a value for any text and says through its second argument whether the
    // whole text was a number. "12abc" therefore gives 12 and false, and "1.2.3" stops at the
    // second point with 1.2 and false. A caller that ignores the flag takes the part that was
    // read. An empty text counts as a whole 0.
    void readerLeniency_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("whole");
        QTest::newRow("empty") << "" << 0.0 << true;
        QTest::newRow("lone decimals") << ".50" << 0.5 << true;
        QTest::newRow("negative lone decimals") << "-.13" << -0.13 << true;
        QTest::newRow("spaces around") << "  42.1 " << 42.1 << true;
        QTest::newRow("plus sign") << "+7" << 7.0 << true;
        QTest::newRow("letters") << "abc" << 0.0 << false;
        QTest::newRow("trailing letters read as far as a number") << "12abc" << 12.0 << false;
        QTest::newRow("second point stops") << "1.2.3" << 1.2 << false;
    }
    void readerLeniency()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        QFETCH(bool, whole);
        // The flag starts as the opposite of what is expected, so a reader that forgets to set it
        // fails the row.
        bool ok = !whole;
        QCOMPARE(ValueText::readNumber(text, &ok), expected);
        QCOMPARE(ok, whole);
    }

    // A typed exchange rate reads as the number reader reads it, and also with a power of ten
    // after its digits, as the limits' tiny and huge rates are often written; an amount does not.
    void ratesRead_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("whole");
        QTest::newRow("a billion") << "us" << "1e9" << 1e9 << true;
        QTest::newRow("the smallest, capital E") << "us" << "1E-8" << 1e-8 << true;
        QTest::newRow("plus sign and decimals") << "us" << "2.5e+3" << 2500.0 << true;
        QTest::newRow("decimal comma") << "de" << "2,5e3" << 2500.0 << true;
        QTest::newRow("grouped") << "us" << "1,000e3" << 1e6 << true;
        QTest::newRow("plain") << "us" << "1.25" << 1.25 << true;
        // When the power is incomplete, the digits before it still give the value, here 1, and the
        // flag says that the text was not read to its end.
        QTest::newRow("power without digits") << "us" << "1e" << 1.0 << false;
        QTest::newRow("letters after the power") << "us" << "1e9x" << 1e9 << false;
        // A power needs digits before it; "e9" alone is 0 and not 1e9.
        QTest::newRow("no digits before the power") << "us" << "e9" << 0.0 << false;
    }
    void ratesRead()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(double, value);
        QFETCH(bool, whole);
        useLocale(localeNamed(locale));
        bool ok = !whole;
        QCOMPARE(ValueText::readTypedRate(text, &ok), value);
        QCOMPARE(ok, whole);
        // the number reader of amounts takes no power of ten
        bool amountWhole = true;
        ValueText::readNumber(text, &amountWhole);
        // Among these rows the amount reader accepts just "1.25". The others have an e in them, so
        // even a rate that reads whole, such as "1e9", must be refused here.
        QCOMPARE(amountWhole, whole && !text.contains(u'e', Qt::CaseInsensitive));
    }

    // A typed amount reads only as a whole, within what a double holds to the cent.
    void amountsRead_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<double>("expected");
        // The locale goes into the row's name, so the same description can be used for both
        // locales and a failure shows which one it was.
        auto add = [](const char* loc, const char* name, const QString& text, bool reads, double v) {
            QTest::addRow("%s: %s", loc, name) << QString::fromLatin1(loc) << text << reads << v;
        };
        add("us", "plain", QStringLiteral("12.50"), true, 12.5);
        add("us", "money text", QStringLiteral("-$1,234.50"), true, -1234.5);
        add("us", "empty", QString(), true, 0.0);
        // Parentheses stand for a minus, as in bookkeeping: "(50)" is -50. They take the place of
        // a sign, so "(-50)" further down is refused and not read as plus or minus 50.
        add("us", "parentheses are negative", QStringLiteral("(50)"), true, -50.0);
        add("us", "parentheses with grouping", QStringLiteral(" (1,250.75) "), true, -1250.75);
        // The largest amount is 999,999,999.99 either way. The limit itself is accepted, and one
        // cent more is refused.
        add("us", "largest", QStringLiteral("999,999,999.99"), true, 999999999.99);
        add("us", "largest negative", QStringLiteral("-999999999.99"), true, -999999999.99);
        add("us", "grouped", QStringLiteral("1,234.56"), true, 1234.56);
        add("us", "grouped twice", QStringLiteral("12,345,678"), true, 12345678.0);
        // A grouping mark must be followed by exactly three digits and preceded by a group of one
        // to three. If the marks were simply dropped, "1,2,3" would turn into 123.
        add("us", "commas between single digits", QStringLiteral("1,2,3"), false, 0.0);
        // Under the US locale the comma is a grouping mark. Dropping it would make 1250 out of a
        // typed 12,50, a hundred times the amount meant, so the text is refused.
        add("us", "comma as decimals", QStringLiteral("12,50"), false, 0.0);
        add("us", "groups of two", QStringLiteral("1,23,4.5"), false, 0.0);
        add("us", "leading comma", QStringLiteral(",5"), false, 0.0);
        add("us", "group of four", QStringLiteral("1,2345"), false, 0.0);
        add("us", "first group of four", QStringLiteral("1234,567"), false, 0.0);
        add("us", "trailing comma", QStringLiteral("1,234,"), false, 0.0);
        add("us", "comma in the fraction", QStringLiteral("1.234,5"), false, 0.0);
        add("us", "one cent too large", QStringLiteral("1,000,000,000.00"), false, 0.0);
        // Half a cent above the limit would round to 1,000,000,000.00, so it must be refused
        // before any rounding to cents.
        add("us", "half a cent too large", QStringLiteral("999999999.995"), false, 0.0);
        add("us", "letters inside", QStringLiteral("12abc34"), false, 0.0);
        add("us", "two points", QStringLiteral("1,2,3.4.5"), false, 0.0);
        add("us", "exponent", QStringLiteral("1e308"), false, 0.0);
        // 400 digits go beyond the range of a double, about 1.8e308. The text must be refused and
        // must not slip through as infinity.
        add("us", "400 nines", QString(400, QLatin1Char('9')), false, 0.0);
        add("us", "ten to the thirteenth", QStringLiteral("10000000000000"), false, 0.0);
        add("us", "negative too large", QStringLiteral("-10,000,000,000,000"), false, 0.0);
        add("us", "signed parentheses", QStringLiteral("(-50)"), false, 0.0);
        add("us", "empty parentheses", QStringLiteral("()"), false, 0.0);
        add("us", "open parenthesis", QStringLiteral("(50"), false, 0.0);
        add("us", "word", QStringLiteral("abc"), false, 0.0);
        add("de", "comma decimals", QStringLiteral("1.234,5"), true, 1234.5);
        add("de", "parentheses", QStringLiteral("(7,25)"), true, -7.25);
        add("de", "grouped twice", QStringLiteral("12.345.678"), true, 12345678.0);
        // Under the German locale the comma is the decimal mark, so ",5" is half a unit, while the
        // same text is refused in the US rows. ".5" is refused here in turn, because the point now
        // groups.
        add("de", "lone decimals", QStringLiteral(",5"), true, 0.5);
        add("de", "points between single digits", QStringLiteral("1.2.3"), false, 0.0);
        add("de", "point as decimals", QStringLiteral("12.50"), false, 0.0);
        add("de", "groups of two", QStringLiteral("1.23.4,5"), false, 0.0);
        add("de", "leading point", QStringLiteral(".5"), false, 0.0);
        add("de", "one cent too large", QStringLiteral("1.000.000.000,00"), false, 0.0);
    }
    void amountsRead()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(bool, reads);
        QFETCH(double, expected);
        useLocale(localeNamed(locale));
        // The starting value matches no row's expected amount. It shows that readAmount() leaves
        // the caller's variable alone when it refuses a text.
        double value = 4711;
        QCOMPARE(ValueText::readAmount(text, value), reads);
        // After a refusal the old 4711 must still be there, so a caller can keep the earlier
        // amount without saving it first.
        QCOMPARE(value, reads ? expected : 4711.0);
        // The cell text: money text of what reads, the typed text of what does not.
        const QString cell = ValueText::amountCellText(text);
        if (reads)
            QCOMPARE(ValueText::readNumber(cell), expected);
        else
            QCOMPARE(cell, text);
    }

    // Too large is told apart from unreadable (the windows name it), and the lenient reader
    // never runs misplaced groups together.
    void amountKinds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("lenient"); // readNumber of the text
        using K = ValueText::AmountText;
        QTest::newRow("largest") << "999,999,999.99" << int(K::Read) << 999999999.99;
        // Too large is a finding of checkAmount() alone; the lenient reader has no such limit and
        // gives the full 1e9.
        QTest::newRow("one cent more") << "1,000,000,000.00" << int(K::TooLarge) << 1e9;
        QTest::newRow("negative") << "-1000000000" << int(K::TooLarge) << -1e9;
        // For a number beyond the range of a double the lenient reader gives 0 and not infinity,
        // so sums made from its results stay finite.
        QTest::newRow("400 nines") << QString(400, QLatin1Char('9')) << int(K::TooLarge) << 0.0;
        // The lenient reader stops at a misplaced grouping mark and keeps what came before it: 1
        // from "1,2,3", and 12 from "12,50" in the next row.
        QTest::newRow("misplaced group") << "1,2,3" << int(K::Unreadable) << 1.0;
        QTest::newRow("decimal comma") << "12,50" << int(K::Unreadable) << 12.0;
        // An amount takes no power of ten, so this text is unreadable and not too large, although
        // its value would be. The lenient reader stops at the e and gives 1.
        QTest::newRow("exponent") << "1e308" << int(K::Unreadable) << 1.0;
    }
    void amountKinds()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(double, lenient);
        double v = 0;
        // The kind goes through int because the test table holds it as an int.
        QCOMPARE(int(ValueText::checkAmount(text, v)), kind);
        QCOMPARE(ValueText::readNumber(text), lenient);
        // the message a window shows names the fault
        MoneyField::refuseAmount(text, nullptr);
        // Just the end of the message is compared. The quotation mark at its start is the closing
        // one of the text being quoted.
        const QString expected = kind == int(ValueText::AmountText::TooLarge) ? QStringLiteral("\" is too large.")
                                                                                : QStringLiteral("\" cannot be read.");
        // refuseAmount() is also called for the row that reads, but an accepted amount has no
        // fault to name, so its message is not looked at.
        if (kind != int(ValueText::AmountText::Read))
            QVERIFY2(TestEnv::prompter().lastMessage().endsWith(expected), qPrintable(TestEnv::prompter().lastMessage()));
    }

    // ---- locale-independent number text -----------------------------------------------------

    void stdblText_data()
    {
        // The stored form has a prefix, then the whole part and the decimals, each after a slash
        // and a backslash: 1.5 is stdbl/\1/\50. A whole part of 0 is left empty, and there are at
        // least two and at most eight decimals. No decimal mark or grouping mark appears, so the
        // text means the same under any locale.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("stored");
        QTest::newRow("1.5") << 1.5 << "stdbl/\\1/\\50";
        QTest::newRow("1") << 1.0 << "stdbl/\\1/\\00";
        QTest::newRow("0") << 0.0 << "stdbl/\\/\\00";
        QTest::newRow("long fraction") << 1234.56789 << "stdbl/\\1234/\\56789";
        QTest::newRow("0.8") << 0.8 << "stdbl/\\/\\80";
        // The ninth decimal is rounded into the eighth: ...5678|9 becomes ...5679. Anything finer
        // is lost when a number is stored.
        QTest::newRow("eight places") << 0.123456789 << "stdbl/\\/\\12345679";
        QTest::newRow("-2.25") << -2.25 << "stdbl/\\-2/\\25";
        // The sign sits in the whole part. For -0.25 that part is a lone minus, which the reader
        // has to understand, or the number would come back positive.
        QTest::newRow("-0.25") << -0.25 << "stdbl/\\-/\\25";
        QTest::newRow("no grouping") << 1234567.0 << "stdbl/\\1234567/\\00";
    }
    void stdblText()
    {
        QFETCH(double, value);
        QFETCH(QString, stored);
        // written the same under every locale, read back the same under every locale
        for (const QLocale& writer : {kUS, kDE, QLocale::c()}) {
            useLocale(writer);
            QCOMPARE(ValueText::storedNumberText(value), stored);
        }
        for (const QLocale& reader : {kUS, kDE, QLocale::c()}) {
            useLocale(reader);
            // The comparison is with the value rounded to eight places, since the text keeps no
            // more: 0.123456789 comes back as 0.12345679.
            QCOMPARE(ValueText::readNumberText(stored), ValueText::roundHalfAway(value, 8));
        }
    }

    // readNumberText() takes the prefix in capitals too and treats missing pieces as zero. A text
    // without the prefix is read by the current locale, so "1,25" is 1.25 under the German one.
    // Such plain texts do depend on the locale, unlike the stored form. What cannot be read gives
    // 0.
    void stdblReading_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("capital prefix") << "us" << "STDBL/\\-/\\25" << -0.25;
        QTest::newRow("missing pieces") << "de" << "stdbl/\\5" << 5.0;
        QTest::newRow("prefix alone") << "us" << "stdbl/" << 0.0;
        QTest::newRow("empty") << "de" << "" << 0.0;
        QTest::newRow("plain locale text us") << "us" << "1.00" << 1.0;
        QTest::newRow("plain locale text de") << "de" << "1,25" << 1.25;
        QTest::newRow("not a number") << "us" << "n/a" << 0.0;
    }
    void stdblReading()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(double, expected);
        useLocale(localeNamed(locale));
        QCOMPARE(ValueText::readNumberText(text), expected);
    }

    // ---- dates -----------------------------------------------------------------------------

    void datesRead_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("addYear");
        QTest::addColumn<QDate>("expected"); // invalid: no date
        // Both locales put the month first, so the same rows hold for both and the German ones,
        // with the day first, follow separately.
        for (const char* loc : {"us", "C"}) {
            const QString l = QString::fromLatin1(loc);
            auto add = [&](const char* name, const char* text, bool addYear, QDate d) {
                QTest::addRow("%s: %s", loc, name) << l << QString::fromUtf8(text) << addYear << d;
            };
            // A year of one or two digits is put into the 2000s: 05 is 2005, and 99 in a row below
            // is 2099, not 1999. Older dates have to be typed with four digits.
            add("two-digit year", "12/31/05", false, QDate(2005, 12, 31));
            add("dashes", "12-31-2005", false, QDate(2005, 12, 31));
            add("points", "12.31.2005", false, QDate(2005, 12, 31));
            // A date without a year gets the current one. The expected 2026 holds as long as the
            // code under test takes a day in 2026 as today; dateHelpers() counts on 2026-06-15.
            add("no year", "3/15", false, QDate(2026, 3, 15));
            add("no year, addYear", "3/15", true, QDate(2026, 3, 15));
            add("four-digit 1999", "1/5/1999", false, QDate(1999, 1, 5));
            // A day the month does not have is refused. It does not roll over into March.
            add("Feb 30", "2/30/2021", false, QDate());
            add("month 13", "13/1/2021", false, QDate());
            add("leap day", "2/29/2024", false, QDate(2024, 2, 29));
            add("no leap day", "2/29/2023", false, QDate());
            // With the second separator typed and no year after it, the year reads as 0 and so
            // becomes 2000, not the current year.
            add("empty year field", "12/31/", false, QDate(2000, 12, 31));
            // Years run from 1900 to 2199, both included; the two rows after the next one show
            // that the days just outside are refused.
            add("first year", "1/1/1900", false, QDate(1900, 1, 1));
            add("last year", "12/31/2199", false, QDate(2199, 12, 31));
            add("year before the first", "12/31/1899", false, QDate());
            add("year after the last", "1/1/2200", false, QDate());
            add("four-digit year kept, out of range", "1/5/1234", false, QDate());
            add("four-digit year kept, out of range, addYear", "1/5/1234", true, QDate());
            // Three digits are refused even when they begin with zeros, as in "005". Four digits
            // are taken as they stand, so "0005" is the year 5 and out of range, while a lone 5 is
            // 2005.
            add("three-digit year", "1/5/203", false, QDate());
            add("three-digit year with zeros", "1/5/005", true, QDate());
            add("one-digit year", "1/5/5", false, QDate(2005, 1, 5));
            add("four digits with zeros", "1/5/0005", false, QDate());
            add("year 9999", "12/31/9999", false, QDate());
            add("iso out of range", "1234-01-05", false, QDate());
            add("five-digit year", "1/1/20266", false, QDate());
            add("time of day", "12/31/05 10:30", false, QDate());
            add("spaces", "12 / 31 / 05", false, QDate());
            add("mixed separators", "12/31-05", false, QDate());
            add("commas", "1,2,3", false, QDate());
            add("commas, addYear", "1,2", true, QDate());
            add("other marks", "1|2|2024", false, QDate());
            add("no separator", "123105", false, QDate());
            add("letters", "12a31a05", false, QDate());
            add("empty", "", true, QDate());
            add("four fields", "1/2/3/4", true, QDate());
            add("iso", "2005-12-31", false, QDate(2005, 12, 31));
            add("two-digit year is this century", "12/31/99", true, QDate(2099, 12, 31));
            add("Feb 30, addYear", "2/30/2024", true, QDate());
            add("no leap day, addYear", "2/29/2025", true, QDate());
            add("month 13, addYear", "13/1/2026", true, QDate());
            add("zeros", "0/0/0", true, QDate());
            add("word", "abc", true, QDate());
        }
        // This form has no numeric fields to put in order; it reads because it is the short date
        // format of the C locale itself.
        QTest::newRow("C: its own short date") << "C" << "31 Dec 2005" << false << QDate(2005, 12, 31);
        QTest::newRow("de: day first") << "de" << "31.12.05" << false << QDate(2005, 12, 31);
        // The locale decides the order of the fields, not the separator: with slashes 1/2 is still
        // the first of February here.
        QTest::newRow("de: slashes") << "de" << "1/2/2024" << false << QDate(2024, 2, 1);
        QTest::newRow("de: no year") << "de" << "15.3" << true << QDate(2026, 3, 15);
        QTest::newRow("de: four-digit year out of range") << "de" << "5.1.1234" << false << QDate();
        QTest::newRow("de: three-digit year") << "de" << "5.1.203" << false << QDate();
        QTest::newRow("de: two-digit year") << "de" << "5.1.05" << false << QDate(2005, 1, 5);
        // a day whose midnight the clocks skip where they change at 00:00 (the Azores)
        QTest::newRow("us: clock change day") << "us" << "3/31/2024" << false << QDate(2024, 3, 31);
        QTest::newRow("de: clock change day") << "de" << "31.3.2024" << false << QDate(2024, 3, 31);
    }
    void datesRead()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(bool, addYear);
        QFETCH(QDate, expected);
        useLocale(localeNamed(locale));
        for (qint64 probe : {0, 2}) { // whichever reader the start-up probe chose
            ValueText::dateReaderKind = probe;
            // The variable starts with another day and a time of 5:05, so a reader that leaves it
            // alone or keeps the old time of day fails the comparison below.
            QDateTime read(QDate(1990, 1, 1), QTime(5, 5));
            const bool ok = ValueText::parseDate(text, read, addYear);
            QCOMPARE(ok, expected.isValid());
            // The result is the start of the day as LocalDays gives it. That is not 00:00
            // everywhere, because on some days the clocks skip midnight.
            if (ok)
                QCOMPARE(read, LocalDays::start(expected));
        }
    }

    // What formatDate() shows must be readable by parseDate() as the same day, at both ends of the
    // accepted years as well. Otherwise a date field could change its value when a user merely
    // passes through it.
    void shownDatesReadBack_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDate>("date");
        for (const char* loc : {"us", "de", "C"})
            for (QDate d : {QDate(1999, 12, 31), QDate(2005, 1, 2), QDate(2026, 6, 15), QDate(1900, 1, 1), QDate(2199, 12, 31),
                            QDate(2024, 3, 31)})
                QTest::addRow("%s %s", loc, qPrintable(d.toString(Qt::ISODate))) << QString::fromLatin1(loc) << d;
    }
    void shownDatesReadBack()
    {
        QFETCH(QString, locale);
        QFETCH(QDate, date);
        useLocale(localeNamed(locale));
        ValueText::dateReaderKind = ValueText::probeShortDateFormat();
        // In all three locales the probe has to choose kind 0; the read below then runs with the
        // reader the program would use.
        QCOMPARE(ValueText::dateReaderKind, qint64(0));
        // The time of day must not get into the shown text, because parseDate() refuses a date
        // with a time after it.
        const QString shown = ValueText::formatDate(LocalDays::at(date, QTime(15, 45)));
        // The year must be shown with all four digits. As "99", the year 1999 would be read back
        // as 2099.
        QVERIFY2(shown.contains(QString::number(date.year())), qPrintable(shown));
        QDateTime back;
        QVERIFY(ValueText::parseDate(shown, back, false));
        QCOMPARE(back.date(), date);
    }

    void dateHelpers()
    {
        QCOMPARE(ValueText::formatDate(QDateTime()), QString());
        QCOMPARE(ValueText::formatDate(QDate(2005, 12, 31)), QStringLiteral("12/31/2005"));
        // The year is added with the separator the text already uses. Without one it is added
        // directly, so "315" becomes "3152026", which parseDate() would not take for a date.
        QCOMPARE(ValueText::withCurrentYear("3/15"), QStringLiteral("3/15/2026"));
        QCOMPARE(ValueText::withCurrentYear("3-15"), QStringLiteral("3-15-2026"));
        QCOMPARE(ValueText::withCurrentYear("3.15"), QStringLiteral("3.15.2026"));
        QCOMPARE(ValueText::withCurrentYear("315"), QStringLiteral("3152026"));

        const QDateTime afternoon(QDate(2024, 3, 9), QTime(15, 45));
        // Takes the current day to be 2026-06-15; the fallbacks to today below compare against it.
        const QDateTime today = LocalDays::start(QDate(2026, 6, 15));
        // dayFromDateOrText() goes by rank: a valid date wins and loses its time of day, then the
        // text is tried, and today is the last resort for an empty or unreadable text.
        QCOMPARE(ValueText::dayFromDateOrText(afternoon), LocalDays::start(QDate(2024, 3, 9)));
        QCOMPARE(ValueText::dayFromDateOrText(QDateTime(), QString()), today);
        QCOMPARE(ValueText::dayFromDateOrText(QDateTime(), "not a date"), today);
        QCOMPARE(ValueText::dayFromDateOrText(QDateTime(), "7/4/2020"), LocalDays::start(QDate(2020, 7, 4)));

        const QDateTime morning(QDate(2024, 3, 9), QTime(8, 0));
        // Days are compared, not moments: 8:00 is on or after 15:45 of the same day. A plain
        // comparison of the two times would say no.
        QVERIFY(ValueText::isOnOrAfter(morning, afternoon));
        QVERIFY(ValueText::isOnOrAfter(afternoon, morning));
        QVERIFY(!ValueText::isOnOrAfter(morning, QDateTime(QDate(2024, 3, 10), QTime(0, 0))));
        // An invalid date on either side makes the answer false, so a missing date does not count
        // as early or late.
        QVERIFY(!ValueText::isOnOrAfter(QDateTime(), morning));
        QVERIFY(!ValueText::isOnOrAfter(morning, QDateTime()));
        QVERIFY(ValueText::isSameDay(morning, afternoon));
        QVERIFY(!ValueText::isSameDay(morning, QDateTime()));

        // A month number outside 1 to 12 gives an empty text. The flag asks for the short name,
        // which for May is the same as the long one.
        QCOMPARE(Formatters::monthText(0, false), QString());
        QCOMPARE(Formatters::monthText(13, true), QString());
        QCOMPARE(Formatters::monthText(5, false), QStringLiteral("May"));
        QCOMPARE(Formatters::monthText(5, true), QStringLiteral("May"));
        QCOMPARE(Formatters::monthText(9, true), QStringLiteral("Sep"));
        QCOMPARE(Formatters::monthText(12, false), QStringLiteral("December"));
    }

    // 2024-03-31, a day whose midnight the clocks skip where they change at 00:00 (the Azores;
    // the same checks hold everywhere): typed, shown, stored, read back and compared, it stays
    // that day.
    void dayOfAClockChange()
    {
        const QDate change(2024, 3, 31);
        QDateTime typed;
        QVERIFY(ValueText::parseDate(QStringLiteral("3/31/2024"), typed, false));
        QVERIFY(typed.isValid());
        QCOMPARE(typed.date(), change);
        QCOMPARE(ValueText::formatDate(typed), QStringLiteral("3/31/2024"));
        // The stored text says 00:00:00 even where the local clock has no such moment on that day,
        // so a company file holds the same text in every time zone.
        QCOMPARE(Db::dateText(typed), QStringLiteral("2024-03-31 00:00:00"));
        QCOMPARE(Db::dateText(change), QStringLiteral("2024-03-31 00:00:00"));
        // The stored midnight comes back as the start of the day and equals the typed date, so
        // dates from the two sources can be compared directly.
        QCOMPARE(Db::parseStoredDate(QStringLiteral("2024-03-31 00:00:00")), typed);
        QCOMPARE(Db::parseStoredDate(QStringLiteral("2024-03-31")), typed);
        // Where the clocks jump from 00:00 to 01:00, half past midnight does not exist either. It
        // still has to land on the same day and after its start, or it would sort wrongly.
        const QDateTime halfPast = Db::parseStoredDate(QStringLiteral("2024-03-31 00:30:00"));
        QCOMPARE(halfPast.date(), change);
        QVERIFY(halfPast > typed);
        QCOMPARE(Db::dateText(Db::parseStoredDate(QStringLiteral("2024-03-31 09:30:00"))),
                 QStringLiteral("2024-03-31 09:30:00"));
        QCOMPARE(ValueText::dayFromDateOrText(LocalDays::at(change, QTime(9, 30))), typed);
        QVERIFY(ValueText::isSameDay(typed, LocalDays::at(change, QTime(23, 59))));
        // The last second of the day before still lies before this day. Together with the next
        // check this pins the day on both sides, so it neither slips back nor reaches into April.
        QVERIFY(ValueText::isOnOrAfter(typed, LocalDays::at(change.addDays(-1), QTime(23, 59, 59))));
        QVERIFY(!ValueText::isOnOrAfter(typed, LocalDays::start(change.addDays(1))));
        // A day ends at 23:59:59 with no milliseconds. storedDateTexts() uses the same value for
        // times at or past the last second.
        QCOMPARE(LocalDays::end(change), LocalDays::at(change, QTime(23, 59, 59)));
        QVERIFY(LocalDays::start(change) < LocalDays::end(change));
    }

    // A stored date reads when its text begins with its day, at the time of day that follows
    // (a time past the day's last second at that second, any other text at the day's start),
    // blanks after it passed over. Whether it reads is the same wherever rows are counted.
    void storedDateTexts_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QDateTime>("expected");
        const QDate day(2024, 2, 5);
        // Short form for a moment on 5 February 2024, in local time; the leap day row below has to
        // name its own day.
        const auto on = [&](int h, int m, int s = 0, int ms = 0) { return LocalDays::at(day, QTime(h, m, s, ms)); };
        QTest::newRow("the program's own") << "2024-02-05 10:20:30" << on(10, 20, 30);
        QTest::newRow("day alone") << "2024-02-05" << LocalDays::start(day);
        QTest::newRow("blank after the day") << "2024-02-05 " << LocalDays::start(day);
        QTest::newRow("blanks after the time") << "2024-02-05 10:20:30 \t" << on(10, 20, 30);
        QTest::newRow("no seconds") << "2024-02-05 10:20" << on(10, 20);
        QTest::newRow("T") << "2024-02-05T10:20:30" << on(10, 20, 30);
        QTest::newRow("milliseconds") << "2024-02-05 10:20:30.123" << on(10, 20, 30, 123);
        // Digits beyond the milliseconds are cut off: .123456 becomes 123 ms.
        QTest::newRow("microseconds") << "2024-02-05T10:20:30.123456" << on(10, 20, 30, 123);
        // The zone is ignored and 23:30 is kept as local time. Converting it could move the record
        // to the next day: 23:30 at -05:00 is 04:30 UTC on the 6th.
        QTest::newRow("zone kept off the day") << "2024-02-05T23:30:00-05:00" << on(23, 30);
        // Hour 24 counts as past the last second, so it becomes the end of the same day and not
        // the start of the next.
        QTest::newRow("hour 24") << "2024-02-05 24:00:00" << LocalDays::end(day);
        // Rounding .9999 to whole milliseconds would reach the next day, so this time is held at
        // the last second.
        QTest::newRow("fraction of the last second") << "2024-02-05 23:59:59.9999" << LocalDays::end(day);
        // Minute 60 is not a time at all, so it is handled like the words in the next row: the day
        // still reads, at its start.
        QTest::newRow("minute 60") << "2024-02-05 23:60:00" << LocalDays::start(day);
        QTest::newRow("words after the day") << "2024-02-05 noon" << LocalDays::start(day);
        QTest::newRow("leap day") << "2024-02-29 12:00:00" << LocalDays::at(QDate(2024, 2, 29), QTime(12, 0));
        QTest::newRow("no leap day") << "2023-02-29 12:00:00" << QDateTime();
        // The day must begin the text. Blanks are passed over at the end, but not in front.
        QTest::newRow("blank before") << " 2024-02-05 10:20:30" << QDateTime();
        QTest::newRow("slashes") << "2024/02/05" << QDateTime();
        // The day has to be written with four, two and two digits and with hyphens; the row below
        // shows that a sign does not count as one of the digits.
        QTest::newRow("short fields") << "2024-2-5 10:20:30" << QDateTime();
        QTest::newRow("signed year") << "+024-02-05" << QDateTime();
        QTest::newRow("year 0") << "0000-02-05" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }

    void storedDateTexts()
    {
        QFETCH(QString, stored);
        QFETCH(QDateTime, expected);
        QCOMPARE(Db::parseStoredDate(stored), expected);
        const QByteArray bytes = stored.toUtf8();
        // Two separate readers have to agree on which texts are dates, or a row could be counted
        // in one place and left out in another. The view points into the byte array without
        // copying, so the array has to outlive the call.
        QCOMPARE(StoredDates::reads(3 /* a text */, std::string_view(bytes.constData(), size_t(bytes.size()))),
                 expected.isValid());
        // The same value stored as bytes reads in no figure.
        QVERIFY(!StoredDates::reads(4 /* a BLOB */, std::string_view(bytes.constData(), size_t(bytes.size()))));
    }

    // ---- interface texts and fitted text ---------------------------------------------------------

    void fittedText()
    {
        QCOMPARE(Localization::localText(QString()), QString());
        QCOMPARE(Localization::localText("Save"), QStringLiteral("Save"));

        QFont font(QStringLiteral("DejaVu Sans"), 10);
        const QFontMetrics fm(font);
        const QString name = QStringLiteral("Accounts Receivable");
        const int w = fm.horizontalAdvance(name);
        // When the whole name is no wider than three dots, the machine has no font with real
        // widths, and none of the cuts below would mean anything.
        if (w <= fm.horizontalAdvance("..."))
            QSKIP("no usable font on this machine");

        // Without a painter nothing can be measured, so the text comes back whole even for a width
        // of 1.
        QCOMPARE(Formatters::textThatFits(nullptr, 1, name), name);
        // A text fits when it is narrower than the space, so one pixel more than its width is
        // enough and exactly its width is not.
        QCOMPARE(Formatters::textThatFits(fm, w + 1, name), name);

        // exactly as wide does not fit: the longest beginning that fits with "..."
        const QString cut = Formatters::textThatFits(fm, w, name);
        QVERIFY(cut.endsWith("..."));
        QVERIFY(fm.horizontalAdvance(cut) < w);
        const QString kept = cut.chopped(3);
        QVERIFY(name.startsWith(kept));
        // One more letter would reach the limit, which shows that the cut is the longest possible
        // and not just one that fits.
        QVERIFY(fm.horizontalAdvance(name.left(kept.size() + 1) + "...") >= w);

        // narrower than the ellipsis: ends, with the ellipsis alone
        QCOMPARE(Formatters::textThatFits(fm, 2, name), QStringLiteral("..."));
        QCOMPARE(Formatters::textThatFits(fm, 0, name), QStringLiteral("..."));
        // Even an empty text gives the dots when the width is negative; a caller has to handle an
        // empty text itself if it wants nothing drawn.
        QCOMPARE(Formatters::textThatFits(fm, -5, QString()), QStringLiteral("..."));

        QImage canvas(200, 50, QImage::Format_RGB32);
        QPainter p(&canvas);
        p.setFont(font);
        // The form with a painter measures with the painter's font, so it has to make the same cut
        // as the one with font metrics.
        QCOMPARE(Formatters::textThatFits(&p, w, name), cut);
    }

    // ---- pictures --------------------------------------------------------------------------------

    void pictures()
    {
        // An empty picture and empty bytes stand for each other in both directions, so a record
        // without a picture stores nothing.
        QCOMPARE(ValueText::imageBytes(QImage()), QByteArray());
        QVERIFY(ValueText::imageFromBytes(QByteArray()).isNull());
        QVERIFY(ValueText::imageFromBytes("no picture at all").isNull());

        QImage transparent(40, 30, QImage::Format_ARGB32);
        transparent.fill(Qt::transparent);
        // The painter is a temporary and ends with this statement. It must be gone before the
        // image is encoded, because an image should not be read while a painter is active on it.
        QPainter(&transparent).fillRect(0, 0, 20, 30, Qt::red);
        const QByteArray jpeg = ValueText::imageBytes(transparent);
        // These two bytes open every JPEG. JPEG has no transparency, so the decoded picture has
        // the same size and no alpha channel.
        QVERIFY(jpeg.startsWith("\xFF\xD8"));
        const QImage decoded = ValueText::imageFromBytes(jpeg);
        QCOMPARE(decoded.size(), transparent.size());
        QVERIFY(!decoded.hasAlphaChannel());

        // a picture loaded and not changed is stored back byte for byte, however it was encoded
        QByteArray original;
        {
            // The inner block closes the buffer before its bytes are used. The picture is encoded
            // here and not by imageBytes(), so bytes that come back equal must be the ones loaded
            // and not a fresh encoding.
            QBuffer b(&original);
            b.open(QIODevice::WriteOnly);
            QVERIFY(decoded.save(&b, "JPEG", 95));
        }
        StoredPicture pic = StoredPicture::fromBytes(original);
        QVERIFY(!pic.isNull());
        QVERIFY(pic.isUnchanged());
        QCOMPARE(pic.bytesForStore(), original);
        // A second trip through load and store changes nothing either. Encoding a JPEG anew on
        // every save would lose a little of the picture each time.
        QCOMPARE(StoredPicture::fromBytes(pic.bytesForStore()).bytesForStore(), original);

        // Setting an image gives up the kept bytes, so the next store encodes the new picture.
        pic.setImage(transparent);
        QVERIFY(!pic.isUnchanged());
        const QByteArray replaced = pic.bytesForStore();
        QVERIFY(replaced.startsWith("\xFF\xD8"));
        QVERIFY(replaced != original);

        pic.clear();
        QCOMPARE(pic.bytesForStore(), QByteArray());
        // Bytes that are no picture are not kept, so they are not written back either.
        QCOMPARE(StoredPicture::fromBytes("garbage").bytesForStore(), QByteArray());

        // no temporary files are involved
        const QString tmp = QDir::tempPath();
        QVERIFY(!QFile::exists(tmp + "/Qmkd_Temp_Image.jpg"));
        QVERIFY(!QFile::exists(tmp + "/Quillmark_Temp_Image.jpg"));
    }

    // ---- currency table ---------------------------------------------------------------------------

    void tableText()
    {
        // An opening tag and its closing tag are the same text, without a slash, so the reader has
        // to pair them by their order.
        const QString builtIn = QStringLiteral(
            "<CURRENCYINFO><INFOITEM0>CU-1111<INFOITEM0><INFOITEM1>$<INFOITEM1><INFOITEM2>USD<INFOITEM2>"
            "<INFOITEM3>1<INFOITEM3><INFOITEM4><INFOITEM4><INFOITEM5><INFOITEM5><INFOITEM6><INFOITEM6><CURRENCYINFO>");
        // currenciesText() works both ways: a filled text replaces the table and returns nothing,
        // and an empty text returns the table as text. Passing an empty text by mistake therefore
        // loads nothing.
        QCOMPARE(CurrencyRates::currenciesText(builtIn), QString());
        QCOMPARE(CurrencyRates::currencies(), CurrencyRates::CurrencyTable({row("CU-1111", "$", "USD", "1")}));
        QCOMPARE(CurrencyRates::currenciesText(QString()), builtIn);

        // The second row fills all seven columns, a sign outside ASCII and a rate in the stored
        // form among them, so a column lost on the way shows up in the comparison.
        const CurrencyRates::CurrencyTable two = {{"CU-1111", "$", "USD", "1", "", "", ""},
                                                {"482913", QString::fromUtf8("\xE2\x82\xAC"), "EUR", "stdbl/\\1/\\08", "0", "x", "y"}};
        CurrencyRates::setCurrencies(two);
        const QString text = CurrencyRates::currenciesText(QString());
        // Empties the table first; otherwise the comparison below would hold even if loading did
        // nothing.
        CurrencyRates::setCurrencies({});
        QCOMPARE(CurrencyRates::currenciesText(QString()), QString());
        CurrencyRates::currenciesText(text);
        QCOMPARE(CurrencyRates::currencies(), two);

        // columns whose tags are missing are empty; a tag seen once runs to the end of the piece
        CurrencyRates::currenciesText("<CURRENCYINFO><INFOITEM0>A<INFOITEM0><INFOITEM2>TAG<INFOITEM2><CURRENCYINFO>"
                                    "<CURRENCYINFO><INFOITEM1>rest<CURRENCYINFO>");
        QCOMPARE(CurrencyRates::currencies(),
                 CurrencyRates::CurrencyTable({row("A", "", "TAG", ""), row("", "rest", "", "")}));
    }

    void options_data()
    {
        // The settings text has four fields with four slashes between them: default currency, rate
        // source, item rates, currencies enabled. savedAs is the text written back, always with
        // all four fields.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("def");
        QTest::addColumn<qint64>("source");
        QTest::addColumn<bool>("itemRates");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("savedAs");
        QTest::newRow("built-in") << "CU-1111////2////true////true" << "CU-1111" << qint64(2) << true << true
                                  << "CU-1111////2////true////true";
        // The source is cut to a whole number, so 1.9 gives 1, and missing fields count as false.
        QTest::newRow("two fields, fraction") << "X////1.9" << "X" << qint64(1) << false << false
                                              << "X////1////false////false";
        QTest::newRow("empty") << "" << "" << qint64(0) << false << false << "////0////false////false";
        // "true" is recognised in capitals as well, but "yes" is false. On saving, both are
        // written in the plain form.
        QTest::newRow("odd words") << "X////0////TRUE////yes" << "X" << qint64(0) << true << false
                                   << "X////0////true////false";
    }
    void options()
    {
        QFETCH(QString, text);
        QFETCH(QString, def);
        QFETCH(qint64, source);
        QFETCH(bool, itemRates);
        QFETCH(bool, enabled);
        QFETCH(QString, savedAs);
        // Loading is followed by the single getters and then by the saved text, so a field that is
        // read into the wrong place is caught even if it would be written back correctly.
        CurrencyRates::loadCurrencySettings(text);
        QCOMPARE(CurrencyRates::defaultCurrency(), def);
        QCOMPARE(CurrencyRates::rateSource(), source);
        QCOMPARE(CurrencyRates::usesItemRates(), itemRates);
        QCOMPARE(CurrencyRates::currenciesEnabled(), enabled);
        QCOMPARE(CurrencyRates::currencySettingsText(), savedAs);
    }

    void lookup()
    {
        // an empty table gets the built-in row
        QCOMPARE(CurrencyRates::currencyIndex("anything"), qint64(0));
        QCOMPARE(CurrencyRates::currencies(), CurrencyRates::CurrencyTable({row("CU-1111", "$", "USD", "1")}));
        QCOMPARE(CurrencyRates::defaultCurrency(), QStringLiteral("CU-1111"));

        // Two rows share one id with different rates, so the checks below can tell which of them a
        // lookup finds.
        CurrencyRates::setCurrencies({row("CU-1111", "$", "USD", "1"), row("200000", "E", "EUR", "2"),
                                    row("200000", "X", "XXX", "9")});
        QCOMPARE(CurrencyRates::currencyIndex("cu-1111"), qint64(0));
        QCOMPARE(CurrencyRates::currencyIndex("200000"), qint64(1)); // the first of two
        // An unknown id gives the default currency's row. A deleted currency on an old record is
        // therefore treated like the default one, with no error.
        QCOMPARE(CurrencyRates::currencyIndex("gone"), qint64(0));
        QCOMPARE(CurrencyRates::currentExchangeRate("200000"), 2.0);
        QCOMPARE(CurrencyRates::currencySymbol("200000"), QStringLiteral("E"));

        // a table without the default currency's row: row 0 becomes the default
        CurrencyRates::setCurrencies({row("200000", "E", "EUR", "2")});
        CurrencyRates::setDefaultCurrency("CU-1111");
        QCOMPARE(CurrencyRates::currencyIndex("gone"), qint64(0));
        // The lookup above has changed the setting itself, not just its own answer: the default is
        // now the id of row 0.
        QCOMPARE(CurrencyRates::defaultCurrency(), QStringLiteral("200000"));
    }

    // A description is the tag, or the symbol where the tag is empty or "none". The second row of
    // each table checks the opposite gap: first a missing tag, then a missing symbol.
    void descriptiveText()
    {
        CurrencyRates::setCurrencies({row("CU-1111", "$", "USD", "1"), row("2", "E", "", "2")});
        CurrencyRates::setDefaultCurrency("CU-1111");
        QCOMPARE(CurrencyRates::currencyDescription("CU-1111"), QStringLiteral("USD"));
        QCOMPARE(CurrencyRates::currencyDescription("2"), QStringLiteral("E"));
        QCOMPARE(CurrencyRates::rateSource(), qint64(0));

        CurrencyRates::setCurrencies({row("CU-1111", "$", "none", "1"), row("2", "", "EUR", "2")});
        QCOMPARE(CurrencyRates::currencyDescription("CU-1111"), QStringLiteral("$"));
        QCOMPARE(CurrencyRates::currencyDescription("2"), QStringLiteral("EUR"));
        // The source was 0 with the first table and is 2 now, though no line here sets it. The
        // difference is the tag "none" on the default currency, so describing currencies is not
        // free of side effects.
        QCOMPARE(CurrencyRates::rateSource(), qint64(2));
    }

    // The amount is 10 in each row. It is multiplied by the source's rate and divided by the
    // target's: E to F is 10 * 2 / 4 = 5.
    void conversion_data()
    {
        QTest::addColumn<bool>("itemRates");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<double>("itemRate");
        QTest::addColumn<double>("expected");
        QTest::newRow("E to D") << false << "E" << "D" << 0.0 << 20.0;
        QTest::newRow("D to E") << false << "D" << "E" << 0.0 << 5.0;
        QTest::newRow("E to F") << false << "E" << "F" << 0.0 << 5.0;
        // Source and target are the same apart from capitals, so the amount stays as it is and the
        // rate of 3 plays no part.
        QTest::newRow("E to E") << false << "E" << "e" << 3.0 << 10.0;
        QTest::newRow("unknown source is default") << false << "gone" << "D" << 0.0 << 10.0;
        QTest::newRow("item rate off") << false << "E" << "D" << 3.0 << 20.0;
        QTest::newRow("item rate E to D") << true << "E" << "D" << 3.0 << 30.0;
        // The item rate takes the place of the source's rate alone, and the target keeps its own
        // from the table: 10 * 3 / 4 = 7.5.
        QTest::newRow("item rate E to F") << true << "E" << "F" << 3.0 << 7.5;
        QTest::newRow("item rate plays no part D to E") << true << "D" << "E" << 3.0 << 5.0;
        QTest::newRow("item rate 0 uses table") << true << "E" << "D" << 0.0 << 20.0;
        QTest::newRow("negative item rate uses table") << true << "E" << "D" << -3.0 << 20.0;
        // rates of 0 or less are never used: the amount stays as it is
        QTest::newRow("zero target rate") << false << "D" << "Z" << 0.0 << 10.0;
        // The amount stays at 10 and not at 20, its worth in the default currency halfway through;
        // a conversion is done completely or not at all.
        QTest::newRow("zero target rate, cross") << false << "E" << "Z" << 0.0 << 10.0;
        QTest::newRow("zero source rate") << false << "Z" << "D" << 0.0 << 10.0;
        QTest::newRow("negative target rate") << false << "D" << "N" << 0.0 << 10.0;
        QTest::newRow("item rate into zero target") << true << "E" << "Z" << 3.0 << 10.0;
    }
    void conversion()
    {
        QFETCH(bool, itemRates);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(double, itemRate);
        QFETCH(double, expected);
        loadDEF(itemRates);
        // Adds a rate of 0 and a negative one to a copy of the table and puts the copy back, so
        // loadDEF() can stay as simple as other tests need it.
        auto table = CurrencyRates::currencies();
        table.append(row("Z", "Z", "ZZZ", "0"));
        table.append(row("N", "N", "NNN", "stdbl/\\-2/\\00"));
        CurrencyRates::setCurrencies(table);
        QCOMPARE(CurrencyRates::convertAmount(10, from, to, itemRate), expected);
        // A snapshot has to convert exactly as the live table does, so callers may use either.
        QCOMPARE(CurrencyRates::Snapshot().convertAmount(10, from, to, itemRate), expected);
    }

    // recordAmountIn() reads the amount, rate and currency from the current row of a query by
    // column name, so which columns the query selects changes the result. The database is in
    // memory and apart from the company file.
    void recordConversion()
    {
        loadDEF(true);
        SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE Transactions (ID INTEGER PRIMARY KEY, Amount double, ExchangeRate double, Currency varchar)");
        db.exec("INSERT INTO Transactions VALUES (1, 10, 3, 'E'), (2, 10, 0, ''), (3, 10, 0, 'gone'), (4, 10, 0, 'E')");
        db.exec("INSERT INTO Transactions VALUES (5, 10, 'stdbl/\\2/\\50', 'E')"); // a rate kept as text
        // Makes a new query for each call and steps it onto its row before the conversion reads
        // it. The column list is joined into the SQL because SQLite can bind values but not column
        // names.
        auto amountOf = [&db](const char* columns, int id, const QString& target) {
            SQLite::Statement q(db, std::string("SELECT ") + columns + " FROM Transactions WHERE ID = ?");
            q.bind(1, id);
            q.executeStep();
            return CurrencyRates::recordAmountIn(&q, target);
        };
        const char* all = "ID, Amount, ExchangeRate, Currency";
        // An empty target stands for the default currency: 10 * 3 / 1 = 30.
        QCOMPARE(amountOf(all, 1, QString()), 30.0);             // default currency, item rate
        QCOMPARE(amountOf(all, 1, "F"), 7.5);
        // The target "trans" means the record's own currency, in capitals or not, so the stored
        // amount comes back unconverted.
        QCOMPARE(amountOf(all, 1, "trans"), 10.0);
        QCOMPARE(amountOf(all, 1, "TRANS"), 10.0);
        QCOMPARE(amountOf(all, 1, "e"), 10.0);
        // Without a currency the amount counts as one in the default currency: 10 * 1 / 4 = 2.5.
        QCOMPARE(amountOf(all, 2, "F"), 2.5);                    // no currency: the default's worth
        QCOMPARE(amountOf(all, 3, "D"), 10.0);                   // unknown currency: default's rate
        QCOMPARE(amountOf(all, 4, "D"), 20.0);                   // item rate 0: table rate
        useLocale(kDE);
        // SQLite keeps a text in a double column when it does not look like a number, so the rate
        // reaches the conversion in its stored form: 2.5, and 10 * 2.5 = 25.
        QCOMPARE(amountOf(all, 5, "D"), 25.0);                   // read the same under any locale
        useLocale(kUS);
        QCOMPARE(amountOf("Amount, Currency", 1, "D"), 20.0);    // no ExchangeRate column: table rate
        QCOMPARE(amountOf("Amount, ExchangeRate", 1, "D"), 10.0); // no Currency column: as stored
        QCOMPARE(CurrencyRates::recordAmountIn(nullptr, "D"), 0.0);
        // The amount is the one column that must be there. A missing rate or currency column has a
        // fallback, while a query without Amount throws.
        QVERIFY_THROWS_EXCEPTION(std::exception, amountOf("ID, Currency", 1, "D"));
        QCOMPARE(CurrencyRates::recordAmountIn(10, 3, "E", QString()), 30.0);
    }

    // Workers convert while the table is replaced: they never see a half-replaced table.
    void conversionWhileTableChanges()
    {
        loadDEF(false);
        const QString a = CurrencyRates::currenciesText(QString());
        // E and D have the same rates in both tables but stand in other rows, so the right answer
        // is 20 throughout. A reader that found E at row 1 of the first table and took its rate
        // from row 1 of the second would use D's rate and get 10.
        CurrencyRates::setCurrencies({row("X", "", "", "7"), row("D", "$", "USD", "1"), row("E", "E", "EUR", "2")});
        const QString b = CurrencyRates::currenciesText(QString());
        std::atomic<bool> stop{false};
        std::atomic<int> wrong{0};
        QList<QFuture<void>> workers;
        for (int t = 0; t < 3; ++t)
            workers << QtConcurrent::run([&] {
                while (!stop)
                    if (CurrencyRates::convertAmount(10, "E", "D", 0) != 20.0)
                        ++wrong;
            });
        // Changes between the two tables 2000 times while the workers run. Both texts were made
        // beforehand, so the loop does nothing but load.
        for (int i = 0; i < 2000; ++i)
            CurrencyRates::currenciesText(i % 2 ? a : b);
        // Tells the workers to leave their loops; without it the wait below would not end.
        stop = true;
        for (auto& w : workers)
            w.waitForFinished();
        QCOMPARE(wrong.load(), 0);
    }

    // ---- exchange-rate page -------------------------------------------------------------------------

    void ratePage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("flat"); // name|tag|rate per entry
        // An entry is a line with tag, name and rate between double colons, and the result puts
        // the name first. Lines that are empty or hold a single blank are skipped.
        QTest::newRow("three entries, blank lines") << "us" << "EUR::Euro::0.9\n\nGBP::Pound::1.2\n \nJPY::Yen::0.007\n"
                                                    << QStringList{"Euro|EUR|0.9", "Pound|GBP|1.2", "Yen|JPY|0.007"};
        QTest::newRow("CR LF line ends") << "us" << "EUR::Euro::0.9\r\nGBP::Pound::1.2\r\n\r\n"
                                         << QStringList{"Euro|EUR|0.9", "Pound|GBP|1.2"};
        // Two blanks do count as an entry, with the blanks as its tag. A line with fewer fields
        // gives empty texts for the rest.
        QTest::newRow("two spaces is an entry") << "us" << "  \nEUR" << QStringList{"|  |", "|EUR|"};
        QTest::newRow("extra fields ignored") << "us" << "EUR::Euro::0.9::x::y" << QStringList{"Euro|EUR|0.9"};
        // The page writes its rates with a decimal point whatever the user's locale is. The rate
        // is kept as a text of the current locale, so here it becomes "1,25".
        QTest::newRow("decimal comma") << "de" << "EUR::Euro::1.25" << QStringList{"Euro|EUR|1,25"};
        QTest::newRow("empty page") << "us" << "" << QStringList{};
    }
    void ratePage()
    {
        QFETCH(QString, locale);
        QFETCH(QString, page);
        QFETCH(QStringList, flat);
        useLocale(localeNamed(locale));
        // Loads another page first, to show that a new page replaces the old entries and does not
        // add to them, even when it is empty.
        CurrencyRates::readRatesPage("OLD::Old::1");
        CurrencyRates::readRatesPage(page);
        QStringList got;
        for (const QStringList& e : CurrencyRates::downloadedRates())
            got << e.join('|');
        QCOMPARE(got, flat);
    }

    void rateUpdate_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("eurRate"); // stored rate of the EUR row afterwards
        const QString old = QStringLiteral("stdbl/\\1/\\10");
        QTest::newRow("new rate") << "us" << "EUR::Euro::0.92\r\n" << "stdbl/\\/\\92";
        QTest::newRow("decimal comma stores the same text") << "de" << "EUR::Euro::0.92\n" << "stdbl/\\/\\92";
        // Tags are compared without regard to capitals, and the last entry for a tag decides.
        QTest::newRow("later entry wins") << "us" << "EUR::Euro::0.5\neur::Euro::0.75" << "stdbl/\\/\\75";
        // A rate that is missing, unreadable, zero or negative leaves the old one in place,
        // because an amount could not be converted with it.
        QTest::newRow("missing rate keeps old") << "us" << "EUR" << old;
        QTest::newRow("unreadable rate keeps old") << "us" << "EUR::Euro::n/a" << old;
        QTest::newRow("zero rate keeps old") << "us" << "EUR::Euro::0" << old;
        QTest::newRow("negative rate keeps old") << "us" << "EUR::Euro::-1.5" << old;
        QTest::newRow("not on the page keeps old") << "us" << "GBP::Pound::1.3" << old;
        QTest::newRow("error page keeps old") << "us" << "<html>Not found</html>" << old;
    }
    void rateUpdate()
    {
        QFETCH(QString, locale);
        QFETCH(QString, page);
        QFETCH(QString, eurRate);
        useLocale(localeNamed(locale));
        openCompanyFile();
        // The third row carries the default's tag in small letters, so it must be recognised as
        // the same currency and end at 1, although it starts at 5.
        CurrencyRates::setCurrencies({row("CU-1111", "$", "USD", "1.00"), row("2", "E", "EUR", "stdbl/\\1/\\10"),
                                    row("3", "U", "usd", "5")});
        CurrencyRates::loadCurrencySettings("CU-1111////0////true////true");
        // The page is given a rate of 3 for the default currency, which must be ignored: all rates
        // are measured against it, so its own has to be 1. The line break in front keeps the entry
        // apart from pages that do not end with one.
        CurrencyRates::readRatesPage(page + "\nUSD::Dollar::3");
        QVERIFY(CurrencyRates::updateAllExchangeRates());
        const auto table = CurrencyRates::currencies();
        const QString one = QStringLiteral("stdbl/\\1/\\00");
        QCOMPARE(table[0][3], one); // the default currency, whatever the page says
        QCOMPARE(table[2][3], one); // another row carrying the default's tag
        QCOMPARE(table[1][3], eurRate);
        // The update also saves, so the stored text must match the table in memory without a
        // separate call.
        QCOMPARE(storedSetting("CURRENCIESSTRING"), CurrencyRates::currenciesText(QString()));
        QCOMPARE(storedSetting("CURRENCYSETTINGS"), QStringLiteral("CU-1111////0////true////true"));

        // read back under the other locale, the rate is the same number
        const double rate = CurrencyRates::currentExchangeRate("2");
        // Reads the rate again under the other locale. The stored form has no locale marks, so a
        // file written on a German system gives the same rate on a US one.
        useLocale(locale == "de" ? kUS : kDE);
        QCOMPARE(CurrencyRates::currentExchangeRate("2"), rate);
    }

    // Every rate of a rate page is held to the one limit of typed and synced rates: a rate
    // outside it (or no number) keeps the rate on file, and the update names it in one message.
    void ratePageLimits_data()
    {
        QTest::addColumn<QString>("eur");      // the page's EUR rate
        QTest::addColumn<double>("stored");    // EUR's rate afterwards (3: the one on file)
        QTest::addColumn<QString>("named");    // how the message names it ("" for taken)
        // Both limits are themselves accepted, 0.00000001 and 1,000,000,000,000. A refused rate is
        // named by its tag and its figure, grouped for reading.
        QTest::newRow("huge") << "5000000000000" << 3.0 << "EUR 5,000,000,000,000";
        QTest::newRow("the largest") << "1000000000000" << 1e12 << "";
        QTest::newRow("tiny") << "0.000000001" << 3.0 << "EUR 0.000000001";
        QTest::newRow("the smallest") << "0.00000001" << 0.00000001 << "";
        QTest::newRow("zero") << "0" << 3.0 << "EUR 0";
        QTest::newRow("negative") << "-2.5" << 3.0 << "EUR -2.5";
        QTest::newRow("1e300") << "1e300" << 3.0 << "EUR 1e300";
        QTest::newRow("text") << "n/a" << 3.0 << "EUR n/a";
        // An empty rate keeps the old one too but is not named, since the page offered nothing
        // that could be refused.
        QTest::newRow("no rate is no rate") << "" << 3.0 << "";
    }
    void ratePageLimits()
    {
        QFETCH(QString, eur);
        QFETCH(double, stored);
        QFETCH(QString, named);
        useLocale(kUS);
        openCompanyFile();
        CurrencyRates::setCurrencies({row("CU-1111", "$", "USD", "1"), row("2", "E", "EUR", "3"),
                                      row("3", "L", "GBP", "2")});
        CurrencyRates::loadCurrencySettings("CU-1111////0////true////true");
        // GBP's rate is a tenth of the smallest one allowed, so every row has at least one refusal
        // and the message can be checked in its singular and its plural form.
        CurrencyRates::readRatesPage("EUR::Euro::" + eur + "\nGBP::Pound::0.000000001\nUSD::Dollar::1");
        QStringList refused;
        QVERIFY(CurrencyRates::updateAllExchangeRates(&refused));
        const auto table = CurrencyRates::currencies();
        QCOMPARE(ValueText::readNumberText(table[1][3]), stored);
        QCOMPARE(ValueText::readNumberText(table[2][3]), 2.0); // GBP's tiny rate is refused too
        QStringList expected;
        if (!named.isEmpty())
            expected << named;
        expected << "GBP 0.000000001";
        // The comparison is in order: EUR, when it is refused, comes before GBP.
        QCOMPARE(refused, expected);
        for (const QStringList& r : table)
            QVERIFY(ValueText::readNumberText(r[3]) > 0); // no stored rate is ever 0
        QCOMPARE(CurrencyRates::refusedRatesMessage(refused),
                 (expected.size() == 1 ? QString("1 rate was not taken: ") : "2 rates were not taken: ") + expected.join(", ") +
                     " (outside 0.00000001 \u2013 1,000,000,000,000)");
    }

    void rateUpdateOnlyFromInternet()
    {
        openCompanyFile();
        // Sources 1 and 2 are not the page, so an update has to succeed without changing or saving
        // anything. Success here does not mean that new rates were taken.
        for (qint64 source : {1, 2}) {
            CurrencyRates::setCurrencies({row("CU-1111", "$", "USD", "1"), row("2", "E", "EUR", "3")});
            CurrencyRates::setDefaultCurrency("CU-1111");
            CurrencyRates::setRateSource(source);
            CurrencyRates::readRatesPage("EUR::Euro::0.9\nUSD::Dollar::2");
            // The page itself was read, so the unchanged rates below come from the rate source and
            // not from an empty download.
            QCOMPARE(CurrencyRates::downloadedRates().size(), 2);
            QVERIFY(CurrencyRates::updateAllExchangeRates());
            // The rate is still the plain text "1". Had the update touched the row, it would be in
            // the stored form, as in rateUpdate().
            QCOMPARE(CurrencyRates::currencies()[0][3], QStringLiteral("1"));
            QCOMPARE(CurrencyRates::currencies()[1][3], QStringLiteral("3"));
            QCOMPARE(storedSetting("CURRENCIESSTRING"), QStringLiteral("<none>"));
        }
    }

    void saveAndLoadCompanySettings()
    {
        openCompanyFile();
        const CurrencyRates::CurrencyTable table = {row("CU-1111", "$", "USD", "1"), row("2", "E", "EUR", "stdbl/\\2/\\00")};
        CurrencyRates::setCurrencies(table);
        CurrencyRates::loadCurrencySettings("CU-1111////1////false////true");
        App().companyDb->exec("INSERT INTO Accounts (CurrentBalance) VALUES (5), (7)");
        // Adds up the balances of both accounts, which start as 5 and 7, so a sum of 0 means that
        // neither is left.
        const auto cachedSum = [] { return Fixture::count("SELECT SUM(CurrentBalance) FROM Accounts"); };
        QVERIFY(CurrencyRates::saveCurrencies());
        // new rates: every cached balance is to be computed again
        QCOMPARE(cachedSum(), 0);
        // Puts balances back, 5 in each account. If saving the same table cleared them again, each
        // save of the settings would cost a new computation of all balances.
        App().companyDb->exec("UPDATE Accounts SET CurrentBalance = 5");
        QVERIFY(CurrencyRates::saveCurrencies());
        QCOMPARE(cachedSum(), 10); // the same rates again: the caches stay

        // Clears the memory first, so that what is compared below can come from nowhere but the
        // file.
        CurrencyRates::reset();
        CurrencyRates::loadCurrenciesFromCompany();
        QCOMPARE(CurrencyRates::currencies(), table);
        QCOMPARE(CurrencyRates::currencySettingsText(), QStringLiteral("CU-1111////1////false////true"));

        // stored empty text keeps the table that is loaded
        App().companyDb->exec("UPDATE CompanySettings SET SettingStringValue = '' WHERE SettingName = 'CURRENCIESSTRING'");
        // A table that differs from the stored one, to show that it is kept as it is and not
        // replaced by the built-in row.
        CurrencyRates::setCurrencies({row("K", "k", "KKK", "1")});
        CurrencyRates::loadCurrenciesFromCompany();
        QCOMPARE(CurrencyRates::currencies(), CurrencyRates::CurrencyTable({row("K", "k", "KKK", "1")}));

        // a failed write is reported and leaves nothing half stored
        App().companyDb->exec("DROP TABLE CompanySettings");
        QVERIFY(!CurrencyRates::saveCurrencies());
        QVERIFY(TestEnv::prompter().lastMessage().contains("Database Error"));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the output of moc has to be included at
// the end of it; without that the slots could not be found and the program would not link.
QM_TEST_MAIN(TestMoney)
#include "tst_money.moc"
