#include "import/ImportDates.h"

#include "model/ValueText.h"
#include "model/ValueRanges.h"
#include "model/Localization.h"
#include "platform/Prompter.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <array>
#include <vector>

namespace ImportDates {

namespace {

QString L(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

struct Token {
    QStringView text;
    bool number = false;
    QChar before; // the separator right before the token (blank when only blanks; null first)
};

// Splits a date into runs of digits and runs of letters; anything else separates them.
// False for more than three tokens or an empty text.
bool tokenize(QStringView text, std::array<Token, 3>& tokens, int& count)
{
    count = 0;
    QChar separator;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        const bool digit = c >= u'0' && c <= u'9';
        if (digit || c.isLetter()) {
            qsizetype end = i;
            while (end < n && (digit ? (text[end] >= u'0' && text[end] <= u'9') : text[end].isLetter()))
                ++end;
            if (count == 3)
                return false;
            tokens[size_t(count++)] = Token{text.sliced(i, end - i), digit, separator};
            separator = QChar();
            i = end;
        } else {
            // A blank only counts when no other separator stands there ("1/ 5'12").
            if (!c.isSpace() || separator.isNull())
                separator = c.isSpace() ? QChar(u' ') : c;
            ++i;
        }
    }
    return count > 0;
}

// The month a name or abbreviation stands for (1..12), 0 for none.
int monthOfName(QStringView word)
{
    static const QHash<QString, int> english = [] {
        QHash<QString, int> names;
        const QLocale c = QLocale::c();
        for (int m = 1; m <= 12; ++m) {
            names.insert(c.monthName(m, QLocale::LongFormat).toLower(), m);
            names.insert(c.monthName(m, QLocale::ShortFormat).toLower(), m);
        }
        names.insert(QStringLiteral("sept"), 9);
        return names;
    }();
    const QString w = word.toString().toLower();
    if (const auto it = english.constFind(w); it != english.constEnd())
        return *it;
    const QLocale here;
    for (int m = 1; m <= 12; ++m)
        if (w == here.monthName(m, QLocale::LongFormat).toLower() ||
            w == here.monthName(m, QLocale::ShortFormat).toLower().remove(u'.'))
            return m;
    return 0;
}

bool readYear(const Token& t, Years years, int& year)
{
    const qsizetype digits = t.text.size();
    if (digits == 3 || digits > 4)
        return false;
    year = t.text.toInt();
    if (digits <= 2) {
        const bool nineteen = years == Years::Qif && (t.before == u'/' || t.before == u'-');
        year += nineteen ? 1900 : 2000;
    }
    return ValueRanges::yearInRange(year);
}

bool make(int year, int month, int day, QDate& date)
{
    if (!QDate::isValid(year, month, day))
        return false;
    date = QDate(year, month, day);
    return ValueRanges::dateInRange(date);
}

bool fitsDay(QStringView t) { return t.size() <= 2; }

} // namespace

bool read(QStringView text, Order order, Years years, QDate& date)
{
    std::array<Token, 3> tk;
    int count = 0;
    if (!tokenize(text, tk, count) || count != 3)
        return false;
    int year = 0;
    const int names = int(!tk[0].number) + int(!tk[1].number) + int(!tk[2].number);
    if (names == 0) {
        // A four-digit first field is a year, whatever the order.
        if (tk[0].text.size() == 4)
            order = Order::YearMonthDay;
        int y = 0, m = 1, d = 2;
        if (order == Order::DayMonthYear)
            d = 0, m = 1, y = 2;
        else if (order == Order::MonthDayYear)
            m = 0, d = 1, y = 2;
        if (!fitsDay(tk[size_t(m)].text) || !fitsDay(tk[size_t(d)].text) || !readYear(tk[size_t(y)], years, year))
            return false;
        return make(year, tk[size_t(m)].text.toInt(), tk[size_t(d)].text.toInt(), date);
    }
    if (names != 1)
        return false;
    // One month name and two numbers: a four-digit number (or the first of year-month-day)
    // is the year, the other the day.
    int month = 0;
    const Token* numbers[2] = {};
    int k = 0;
    for (int i = 0; i < 3; ++i) {
        if (tk[size_t(i)].number)
            numbers[k++] = &tk[size_t(i)];
        else
            month = monthOfName(tk[size_t(i)].text);
    }
    if (month == 0)
        return false;
    const Token* y = numbers[1];
    const Token* d = numbers[0];
    if (numbers[0]->text.size() == 4 || (order == Order::YearMonthDay && tk[0].number))
        std::swap(y, d);
    if (!fitsDay(d->text) || !readYear(*y, years, year))
        return false;
    return make(year, month, d->text.toInt(), date);
}

bool isFieldDate(QStringView text)
{
    std::array<Token, 3> tk;
    int count = 0;
    if (!tokenize(text, tk, count) || count != 3)
        return false;
    return int(!tk[0].number) + int(!tk[1].number) + int(!tk[2].number) <= 1;
}

Guess guess(const QStringList& texts, Order preferred, Years years)
{
    // Each distinct date as every order reads it.
    struct Reading {
        QString text;
        std::array<QDate, kOrders> as;
    };
    std::vector<Reading> readings;
    std::array<int, kOrders> reads{};
    std::array<int, kOrders> readsAtAll{}; // also year-month-day with a short first field
    int yearFirst = 0;
    QSet<QString> seen;
    for (const QString& t : texts) {
        if (seen.contains(t))
            continue;
        seen.insert(t);
        Reading r{t, {}};
        for (int o = 0; o < kOrders; ++o)
            readsAtAll[size_t(o)] += read(t, Order(o), years, r.as[size_t(o)]);
        // Year-month-day with a short first field is a guess no file needs: it stays a
        // choice, but the guess only takes it from a four-digit first field.
        std::array<Token, 3> tk;
        int count = 0;
        if (tokenize(t, tk, count) && tk[0].number && tk[0].text.size() != 4)
            r.as[size_t(Order::YearMonthDay)] = QDate();
        else if (count == 3 && tk[0].number)
            ++yearFirst;
        for (int o = 0; o < kOrders; ++o)
            reads[size_t(o)] += r.as[size_t(o)].isValid();
        readings.push_back(std::move(r));
    }
    Guess g;
    g.years = years;
    const int considered = int(readings.size());
    int best = 0;
    for (int o = 1; o < kOrders; ++o)
        if (reads[size_t(o)] > reads[size_t(best)])
            best = o;
    if (reads[size_t(preferred)] == reads[size_t(best)])
        best = int(preferred);
    g.order = considered > 0 && yearFirst == considered ? Order::YearMonthDay : Order(best);
    // The orders that read every date: certain when they all read each date as the same day.
    QVector<int> all;
    for (int o = 0; o < kOrders; ++o)
        if (considered > 0 && reads[size_t(o)] == considered)
            all.append(o);
    for (const Reading& r : readings) {
        bool differs = false;
        for (int o : all)
            differs = differs || r.as[size_t(o)] != r.as[size_t(all.first())];
        if (differs && g.ambiguous.size() < 5)
            g.ambiguous.append(r.text);
    }
    g.certain = g.ambiguous.isEmpty();
    for (int o = 0; o < kOrders; ++o)
        if (considered > 0 && readsAtAll[size_t(o)] == considered)
            g.readable.append(Order(o));
    return g;
}

Order localeOrder()
{
    const QString probe = QLocale().toString(QDate(2005, 12, 31), QLocale::ShortFormat);
    const qsizetype y = probe.indexOf(QStringLiteral("05")), m = probe.indexOf(QStringLiteral("12")),
                    dd = probe.indexOf(QStringLiteral("31"));
    if (y < 0 || m < 0 || dd < 0)
        return Order::MonthDayYear;
    if (y < m && y < dd)
        return Order::YearMonthDay;
    return dd < m ? Order::DayMonthYear : Order::MonthDayYear;
}

QString orderName(Order order)
{
    switch (order) {
    case Order::DayMonthYear: return L("Day/Month/Year");
    case Order::YearMonthDay: return L("Year/Month/Day");
    case Order::MonthDayYear: break;
    }
    return L("Month/Day/Year");
}

bool orderFromName(const QString& name, Order& order)
{
    for (int o = 0; o < kOrders; ++o)
        if (name.compare(orderName(Order(o)), Qt::CaseInsensitive) == 0) {
            order = Order(o);
            return true;
        }
    return false;
}

bool askOrder(const Guess& guess, Order& chosen)
{
    // Only the orders in which every date reads are offered: any other would leave dates out.
    QVector<Order> offered = guess.readable;
    if (offered.isEmpty())
        offered = {Order::MonthDayYear, Order::DayMonthYear, Order::YearMonthDay};
    // The guessed order comes first, as the one proposed.
    if (const qsizetype at = offered.indexOf(guess.order); at > 0)
        offered.move(at, 0);
    QStringList lines;
    for (const QString& t : guess.ambiguous) {
        QStringList readings;
        for (const Order o : std::as_const(offered)) {
            QDate d;
            if (read(t, o, guess.years, d))
                readings << orderName(o) + QStringLiteral(": ") + QLocale().toString(d, QLocale::LongFormat);
        }
        lines << QLatin1Char('"') + t + QStringLiteral("\"  ") + readings.join(QStringLiteral("; "));
    }
    Prompter::Request r;
    r.message = L("In which order does this file write its dates?");
    r.explanation = L("Some dates of the file read as different days in different orders:") + QLatin1Char('\n') +
                    lines.join(QLatin1Char('\n'));
    r.buttons.clear();
    for (const Order o : std::as_const(offered))
        r.buttons << orderName(o);
    r.buttons << L("Cancel");
    // Every order goes on to write the file's rows: Return and Escape import nothing, so
    // that no date is stored in an order the user did not pick.
    r.defaultIndex = int(offered.size());
    r.cancelIndex = int(offered.size());
    r.icon = Prompter::Icon::Question;
    const QString answer = prompter().ask(r);
    return orderFromName(answer, chosen);
}

} // namespace ImportDates
