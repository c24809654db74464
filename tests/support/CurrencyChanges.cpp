/*
 * Shared data and steps for tests of how a window with a chosen currency reacts when the currency
 * table changes. A test fills its data table with addRows, sets the starting table, reads its data
 * row with fetch, applies the change by name with make, and compares the list with the expected
 * ids. The names in addRows and make must match.
 */
#include "CurrencyChanges.h"

#include "model/CurrencyRates.h"
#include "model/ValueText.h"

#include <QComboBox>
#include <QTest>

namespace CurrencyChanges {

namespace {

// The rate is stored as text, and the last three fields stay empty.
QStringList row(const QString& id, const char* symbol, const char* tag, double rate)
{
    return {id, QString::fromUtf8(symbol), QString::fromUtf8(tag), ValueText::storedNumberText(rate), {}, {}, {}};
}

} // namespace

void setStartingTable()
{
    CurrencyRates::setCurrenciesAndDefault({row(kDollar, "$", "USD", 1), row(kEuro, "E", "EUR", 2), row(kPound, "L", "GBP", 4)},
                                           kDollar);
}

// Call from a test's _data function. `chosen`, `rate` and `text` are what is expected after the
// change.
void addRows()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("text");
    // The pound's rate moves in every change that keeps it: the window keeps the rate taken.
    QTest::newRow("another removed") << "another removed" << QStringList{kDollar, kPound} << kPound << 4.0 << "L (GBP)";
    // With the pound gone, the choice falls to the dollar, the default, at its own rate of 1.
    QTest::newRow("chosen removed") << "chosen removed" << QStringList{kDollar, kEuro} << kDollar << 1.0 << "$ (USD)";
    // The id stays the same, so the pound remains chosen: its text changes, but its rate stays 4
    // although the table now says 5.
    QTest::newRow("renamed") << "renamed" << QStringList{kDollar, kEuro, kPound} << kPound << 4.0 << "P (GBX)";
    QTest::newRow("added") << "added" << QStringList{kDollar, kEuro, kPound, QStringLiteral("CU-4444")} << kPound << 4.0
                           << "L (GBP)";
    QTest::newRow("new default") << "new default" << QStringList{kDollar, kEuro, kPound} << kPound << 4.0 << "L (GBP)";
}

// QFETCH looks up columns by variable name and type, so these must match addRows.
Row fetch()
{
    QFETCH(QString, change);
    QFETCH(QStringList, ids);
    QFETCH(QString, chosen);
    QFETCH(double, rate);
    QFETCH(QString, text);
    return {change, ids, chosen, rate, text};
}

void make(const QString& change)
{
    const QStringList dollar = row(kDollar, "$", "USD", 1), euro = row(kEuro, "E", "EUR", 2);
    if (change == QLatin1String("another removed"))
        CurrencyRates::setCurrencies({dollar, row(kPound, "L", "GBP", 5)});
    else if (change == QLatin1String("chosen removed"))
        CurrencyRates::setCurrencies({dollar, euro});
    else if (change == QLatin1String("renamed"))
        CurrencyRates::setCurrencies({dollar, euro, row(kPound, "P", "GBX", 5)});
    else if (change == QLatin1String("added"))
        CurrencyRates::setCurrencies({dollar, euro, row(kPound, "L", "GBP", 5), row(QStringLiteral("CU-4444"), "Y", "JPY", 0.01)});
    else if (change == QLatin1String("new default"))
        CurrencyRates::setCurrenciesAndDefault({dollar, euro, row(kPound, "L", "GBP", 5)}, kEuro);
    else
        QFAIL("no such change");
}

// Ids in list order, leaving out entries with no id or with "none" in any letter case.
QStringList listedIDs(const QComboBox* list)
{
    QStringList ids;
    for (int i = 0; i < list->count(); ++i) {
        const QString id = list->itemData(i).toString();
        if (!id.isEmpty() && id.compare(QLatin1String("none"), Qt::CaseInsensitive) != 0)
            ids << id;
    }
    return ids;
}

} // namespace CurrencyChanges
