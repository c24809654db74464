/*
 * Turns transaction records into register rows and works out what each adds to the running
 * balance. During a load a RowContext finds names, currencies and converted amounts and notes them
 * in its lookups; rowFacts joins record, split total and placement into plain facts, which are
 * packed small or expanded at once. Packed rows hold IDs and figures only, so expanding them later
 * needs the lookups and extras table of the same load, but no database. The balance change can be
 * read from facts, packed row or finished cells, and the three must agree. Dates travel as
 * whole-number sort keys, where -1 means no date.
 */
#include "register/RegisterRows.h"

#include "model/ValueText.h"
#include "model/PayeeInfo.h"
#include "model/Localization.h"
#include "platform/Db.h"
#include "prefs/Preferences.h"

#include <QLocale>
#include <QMutex>
#include <SQLiteCpp/SQLiteCpp.h>
#include <charconv>
#include <cmath>
#include <cstring>

// ---- compact rows ----------------------------------------------------------------------------------

static_assert(sizeof(CompactRow) <= 40, "a loaded register holds one compact row per row");

// The sort key holds whole seconds only, so the milliseconds kept beside it are added back here.
QDateTime RowFacts::date() const
{
    if (sortKey < 0)
        return {};
    const QDateTime d = RegisterRows::dateOfKey(sortKey);
    return msec != 0 ? d.addMSecs(msec) : d;
}

// Column 5 takes from the balance and column 7 adds to it; viewed type 2 turns the sign round. A
// shown 12.50 in column 5 gives -12.50, or 12.50 for type 2. With currencies on, a row without a
// converted figure counts as 0. A change here must also be made in CompactRow::balanceChange and
// in RegisterRows::balanceChange.
double RowFacts::balanceChange(bool useCurrencies, qint64 viewedType) const
{
    double figure = 0;
    if (amountColumn == RegisterColumns::Amount5 || amountColumn == RegisterColumns::Amount7) {
        // The amount text read back is the figure rounded to cents; with currencies the tag.
        figure = useCurrencies ? (hasConvertedTag ? convertedTag : 0) : ValueText::roundHalfAway(shown, 2);
        if (amountColumn == RegisterColumns::Amount5)
            figure = -figure;
    }
    return viewedType == 2 ? -figure : figure;
}

// The index is taken under the same lock as the insertion, so it belongs to these facts even when
// several threads add at once.
quint32 RowExtras::add(const RowFacts& facts)
{
    QMutexLocker lock(&m_mutex);
    m_facts.push_back(facts);
    return quint32(m_facts.size() - 1);
}

// The result is the offset for rows packed against `other`: when this table held 100 facts, index
// 4 there becomes 104 here, and the caller has to move the rows' indices. Only this table's mutex
// is taken, so nothing may be adding to `other` meanwhile, and `other` must be a different table.
quint32 RowExtras::append(const RowExtras& other)
{
    QMutexLocker lock(&m_mutex);
    const auto first = quint32(m_facts.size());
    m_facts.insert(m_facts.end(), other.m_facts.begin(), other.m_facts.end());
    return first;
}

namespace {
// The lowest qint32 value counts as too wide as well, so it goes to the extras like any larger
// figure.
bool narrow(qint64 v) { return v > std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max(); }
} // namespace

// Packs the facts into the row itself when they fit. When an ID or check number is too wide, the
// converted figure differs from the shown one, the date has milliseconds or the currency number is
// too high, the whole set goes to `extras` and the row keeps its index.
CompactRow CompactRow::pack(const RowFacts& f, RowExtras& extras)
{
    CompactRow row;
    row.id = f.id;
    row.sortKey = f.sortKey;
    row.shown = f.shown;
    row.colour = f.colour;
    // 1 stands for column 5, 2 for column 7 and 0 for no amount. facts() turns the codes back, and
    // CompactRow::balanceChange tests them directly.
    row.amountColumn = f.amountColumn == RegisterColumns::Amount5 ? 1 : f.amountColumn == RegisterColumns::Amount7 ? 2 : 0;
    row.editable = f.editable;
    row.splitMark = f.splitMark;
    row.reconciled = f.reconciled;
    // A converted figure equal to the amount's (bit for bit) needs no room of its own.
    const bool ownTag = f.hasConvertedTag && std::memcmp(&f.convertedTag, &f.shown, sizeof(double)) != 0;
    // Shown 20 and converted 20 sets this flag; shown 20 and converted 18.40 leaves it off and
    // sends the row to the extras; without a converted figure it is off and nothing extra is
    // needed.
    row.tagIsShown = f.hasConvertedTag && !ownTag;
    if (narrow(f.payee) && narrow(f.other) && narrow(f.checkNumber) && !ownTag && f.msec == 0 &&
        f.currency < NarrowCurrencies) {
        row.payee = qint32(f.payee);
        row.other = qint32(f.other);
        row.check = qint32(f.checkNumber);
        row.currency = quint8(f.currency);
    } else {
        row.hasExtra = true;
        // From here on `check` is an index into the extras, not a check number, and payee, other
        // and currency are not set in the row. Read them through facts(), which looks at hasExtra
        // first.
        row.check = qint32(extras.add(f));
    }
    return row;
}

RowFacts CompactRow::facts(const RowExtras* extras) const
{
    if (hasExtra && extras && quint32(check) < extras->size()) {
        RowFacts f = extras->at(quint32(check));
        // What the list changed of the row since it was packed.
        f.reconciled = reconciled;
        return f;
    }
    RowFacts f;
    f.id = id;
    f.sortKey = sortKey;
    f.shown = shown;
    f.colour = colour;
    f.amountColumn = amountColumn == 1 ? qint16(RegisterColumns::Amount5) : amountColumn == 2 ? qint16(RegisterColumns::Amount7) : qint16(-1);
    f.editable = editable;
    f.splitMark = splitMark;
    f.reconciled = reconciled;
    f.hasConvertedTag = tagIsShown;
    f.convertedTag = tagIsShown ? shown : 0;
    // A row with extras whose table was not passed gets here too. Its `check` is an index then, so
    // these four fields are left alone instead of being filled with wrong values.
    if (!hasExtra) {
        f.payee = payee;
        f.other = other;
        f.checkNumber = check;
        f.currency = currency;
    }
    return f;
}

// Gives the same result as RowFacts::balanceChange without unpacking: a row without extras has
// either no converted figure or one equal to `shown`. Rows with extras need the table of their
// load; without it, a converted figure of their own is lost and counts as 0 when currencies are
// on.
double CompactRow::balanceChange(const RowExtras* extras, bool useCurrencies, qint64 viewedType) const
{
    if (hasExtra)
        return facts(extras).balanceChange(useCurrencies, viewedType);
    double figure = 0;
    if (amountColumn != 0) {
        figure = useCurrencies ? (tagIsShown ? shown : 0) : ValueText::roundHalfAway(shown, 2);
        if (amountColumn == 1)
            figure = -figure;
    }
    return viewedType == 2 ? -figure : figure;
}

// For an ID both sides know, the entry of `other` wins. Colours, split mark and the extras table
// stay as they are, so rows that point into the other table need RowExtras::append and new
// indices.
void RowLookups::merge(const RowLookups& other)
{
    for (auto it = other.accounts.constBegin(); it != other.accounts.constEnd(); ++it)
        accounts.insert(it.key(), it.value());
    for (auto it = other.people.constBegin(); it != other.people.constEnd(); ++it)
        people.insert(it.key(), it.value());
    for (auto it = other.currencies.constBegin(); it != other.currencies.constEnd(); ++it)
        currencies.insert(it.key(), it.value());
}

namespace RegisterRows {

// ---- text forms -----------------------------------------------------------------------------

QString TextCache::money(double value) const { return m_money.text(value); }

QString TextCache::date(const QDateTime& dt)
{
    if (!dt.isValid())
        return QString();
    const qint64 day = dt.date().toJulianDay();
    // Rows come mostly in date order: the day of the row before is tried first.
    if (day == m_lastDay)
        return m_lastDate;
    // The day is noted before its text is known; both ways out below set m_lastDate, so the pair
    // always matches for the next call.
    m_lastDay = day;
    auto it = m_dates.constFind(day);
    if (it != m_dates.constEnd()) {
        m_lastDate = it.value();
        return m_lastDate;
    }
    const QString text = ValueText::formatDate(dt.date());
    m_dates.insert(day, text);
    m_lastDate = text;
    return text;
}

// Accepts just two forms, "YYYY-MM-DD" and "YYYY-MM-DD hh:mm:ss", told apart by length, and needs
// no terminating zero. On false, `key` is untouched, and readStoredDate then tries the slower
// general parser.
bool storedDateKey(const char* s, int n, qint64& key)
{
    if (!s || (n != 19 && n != 10))
        return false;
    auto digits = [&](int at, int count, int& out) {
        out = 0;
        for (int i = 0; i < count; ++i) {
            const char c = s[at + i];
            if (c < '0' || c > '9')
                return false;
            out = out * 10 + (c - '0');
        }
        return true;
    };
    int y, mo, d, h = 0, mi = 0, sec = 0;
    // The time positions are looked at only when the length is 19, which keeps the reads inside
    // the text; a bare date keeps time 0. The last two tests refuse dates such as 2024-02-30 whose
    // digits are fine.
    if (s[4] == '-' && s[7] == '-' && digits(0, 4, y) && digits(5, 2, mo) && digits(8, 2, d)
        && (n == 10 || (s[10] == ' ' && s[13] == ':' && s[16] == ':' && digits(11, 2, h) && digits(14, 2, mi)
                        && digits(17, 2, sec)))
        && QDate::isValid(y, mo, d) && QTime::isValid(h, mi, sec)) {
        // The decimal digits line up as year, month, day, hour, minute, second: "2024-03-05
        // 14:07:09" becomes 20240305140709. Comparing two keys as numbers therefore compares the
        // moments.
        key = ((qint64(y) * 100 + mo) * 100 + d) * 1000000LL + h * 10000 + mi * 100 + sec;
        return true;
    }
    return false;
}

// Undoes the key: 20240305140709 splits into day 20240305 and time 140709, then into pairs of
// digits. UTC has no clock changes, so every time of day stays exactly as stored.
QDateTime dateOfKey(qint64 key)
{
    if (key < 0)
        return {};
    const int time = int(key % 1000000);
    const qint64 day = key / 1000000;
    return QDateTime(QDate(int(day / 10000), int(day / 100 % 100), int(day % 100)),
                     QTime(time / 10000, time / 100 % 100, time % 100), Qt::UTC);
}

QDateTime readStoredDate(const char* s, int n)
{
    if (!s || n <= 0)
        return {};
    qint64 key = -1;
    if (storedDateKey(s, n, key))
        return dateOfKey(key);
    return wallClock(Db::parseStoredDate(QString::fromUtf8(s, n)));
}

// Relabels, does not convert: 14:00 in any zone becomes 14:00 UTC. Dates from the general parser
// thus carry the same kind of time as those from dateOfKey.
QDateTime wallClock(const QDateTime& dt)
{
    if (!dt.isValid())
        return {};
    return QDateTime(dt.date(), dt.time(), Qt::UTC);
}

// Builds the same key as storedDateKey, so keys from either source can be compared. Milliseconds
// are dropped, which is why rowFacts stores them apart.
qint64 sortKeyOf(const QDateTime& dt)
{
    if (!dt.isValid())
        return -1;
    const QDate d = dt.date();
    const QTime t = dt.time();
    return ((qint64(d.year()) * 100 + d.month()) * 100 + d.day()) * 1000000LL + t.hour() * 10000 + t.minute() * 100
           + t.second();
}

// Compares calendar days, so a row earlier on the starting day still counts. Without a valid
// start, every dated row counts.
bool countsInBalance(const QDateTime& date, const QDateTime& start)
{
    if (!date.isValid())
        return false;
    return !start.isValid() || date.date() >= start.date();
}

void DateLine::see(qint64 key, qint64 mark)
{
    if (!m_found && key >= 0) {
        const bool later = key > m_reference;
        const bool earlier = key < m_reference;
        if (m_oldestFirst ? later : (m_seenLater && earlier)) {
            m_found = true;
            m_line = m_lastShown;
        } else if (!m_oldestFirst && later) {
            m_seenLater = true;
        }
    }
    // Must stay after the test above, which needs the mark of the previous row, not of this one.
    m_lastShown = mark;
}

// Compares whole keys, time included, unlike the date overload. To count the full starting day,
// `startKey` needs time 0, such as 20240305000000; a start of -1 lets every dated row count.
bool countsInBalance(qint64 sortKey, qint64 startKey) { return sortKey >= 0 && sortKey >= startKey; }

// The lowest balance can have the longer text though it is the smaller number, as with 950 and
// -1200. Length is counted in characters, and a tie goes to the highest.
QString longestBalanceText(double highest, double lowest)
{
    const TextCache texts;
    const QString high = texts.money(highest);
    const QString low = texts.money(lowest);
    return low.size() > high.size() ? low : high;
}

// ---- per-load context ---------------------------------------------------------------------------

RowPrefs RowPrefs::current()
{
    RowPrefs p;
    p.colorMode = Preferences::registerColorMode;
    p.accountColors = Preferences::accountColors;
    p.otherColors = Preferences::otherColors;
    return p;
}

// The context keeps using `db` for its later queries, so the database must outlive it.
RowContext::RowContext(SQLite::Database& db, qint64 account, qint64 type, const RowPrefs& prefs)
    : viewedAccount(account), viewedType(type), m_db(db), m_accountCurrencies(currencies, &db)
{
    useCurrencies = CurrencyRates::currenciesEnabled();
    colorMode = prefs.colorMode;
    accountColors = prefs.accountColors;
    otherColors = prefs.otherColors;
    splitMark = QStringLiteral(" [") + Localization::localText(QStringLiteral("split")) + QStringLiteral("]");
    // Colours and split mark are copied into the lookups because expandRow gets only those, not
    // the context.
    m_lookups.accountColors = accountColors;
    m_lookups.otherColors = otherColors;
    m_lookups.splitMark = splitMark;
    m_lookups.extras = std::make_shared<RowExtras>();
    {
        SQLite::Statement q(m_db, "SELECT Type, Currency FROM Accounts WHERE ID = ?");
        q.bind(1, static_cast<int64_t>(account));
        if (q.executeStep()) {
            viewedTypeOnFile = q.getColumn(0).getInt64();
            viewedCurrency = Db::readText(q.getColumn(1));
        }
    }
    // Has to follow the query above, which fills viewedCurrency.
    m_viewedFigures = AccountCurrencies::ofAccountCurrency(currencies, viewedCurrency);
}

RowContext::~RowContext() = default;

// An ID that is not in the table is cached too, with an empty name, so it is queried only once.
// accountName and accountType copy from the returned reference at once, so later insertions do not
// matter to them.
const RowContext::AccountFacts& RowContext::account(qint64 id)
{
    auto it = m_accounts.find(id);
    if (it != m_accounts.end())
        return it.value();
    if (!m_accountQuery)
        m_accountQuery = std::make_unique<SQLite::Statement>(m_db, "SELECT Name, Type FROM Accounts WHERE ID = ?");
    AccountFacts facts;
    m_accountQuery->reset();
    m_accountQuery->bind(1, static_cast<int64_t>(id));
    if (m_accountQuery->executeStep()) {
        facts.name = Db::readText(m_accountQuery->getColumn(0));
        facts.type = m_accountQuery->getColumn(1).getInt64();
    }
    // Resetting right after the read ends the statement's hold on the database; left open, it
    // could keep a read transaction going between rows.
    m_accountQuery->reset();
    m_lookups.accounts.insert(id, facts.name);
    return m_accounts.insert(id, facts).value();
}

// Fills the caches in advance for small tables. It asks for one row more than `limit` to learn
// whether the table is larger: with 500, a 501st row means nothing is kept and names are looked up
// one by one as rows need them. Accounts and people are decided separately.
void RowContext::readAllNames(int limit)
{
    const std::string bound = " LIMIT " + std::to_string(limit + 1);
    {
        SQLite::Statement q(m_db, "SELECT ID, Name, Type FROM Accounts" + bound);
        QHash<qint64, AccountFacts> all;
        while (q.executeStep() && all.size() <= limit) {
            AccountFacts facts;
            facts.name = Db::readText(q.getColumn(1));
            facts.type = q.getColumn(2).getInt64();
            all.insert(q.getColumn(0).getInt64(), facts);
        }
        if (all.size() <= limit) {
            for (auto it = all.cbegin(); it != all.cend(); ++it) {
                m_accounts.insert(it.key(), it.value());
                m_lookups.accounts.insert(it.key(), it->name);
            }
        }
    }
    {
        SQLite::Statement q(m_db, "SELECT ID, FirstName, LastName, Company FROM People" + bound);
        QHash<qint64, QString> all;
        while (q.executeStep() && all.size() <= limit)
            all.insert(q.getColumn(0).getInt64(),
                       PayeeInfo::composeName(Db::readText(q.getColumn(1)), Db::readText(q.getColumn(2)),
                                              Db::readText(q.getColumn(3))));
        if (all.size() <= limit) {
            for (auto it = all.cbegin(); it != all.cend(); ++it) {
                m_people.insert(it.key(), it.value());
                m_lookups.people.insert(it.key(), it.value());
            }
        }
    }
}

QString RowContext::accountName(qint64 id) { return account(id).name; }
qint64 RowContext::accountType(qint64 id) { return account(id).type; }

QString RowContext::personName(qint64 id)
{
    auto it = m_people.constFind(id);
    if (it != m_people.constEnd())
        return it.value();
    if (!m_personQuery)
        m_personQuery =
            std::make_unique<SQLite::Statement>(m_db, "SELECT FirstName, LastName, Company FROM People WHERE ID = ?");
    QString name;
    m_personQuery->reset();
    m_personQuery->bind(1, static_cast<int64_t>(id));
    if (m_personQuery->executeStep())
        name = PayeeInfo::composeName(Db::readText(m_personQuery->getColumn(0)),
                                      Db::readText(m_personQuery->getColumn(1)),
                                      Db::readText(m_personQuery->getColumn(2)));
    m_personQuery->reset();
    m_people.insert(id, name);
    m_lookups.people.insert(id, name);
    return name;
}

// A run of rows in one currency costs one string comparison each. The flag keeps the first call
// from matching a remembered ID that was never looked up.
QString RowContext::currencyText(const QString& id)
{
    if (m_lastCurrencyValid && id == m_lastCurrency)
        return m_lastCurrencyText;
    m_lastCurrencyValid = true;
    m_lastCurrency = id;
    m_lastCurrencyText = currencyTextLookup(id);
    return m_lastCurrencyText;
}

QString RowContext::currencyTextLookup(const QString& id)
{
    auto it = m_currencyTexts.constFind(id);
    if (it != m_currencyTexts.constEnd())
        return it.value();
    const QString text = CurrencyRates::currencyDescription(id);
    m_currencyTexts.insert(id, text);
    m_lookups.currencies.insert(id, text);
    return text;
}

// Remembering the last answer also spares a run of rows the lock on the shared number table.
quint16 RowContext::numberOfCurrency(const QString& id)
{
    if (!m_hasNumberedCurrency || id != m_lastNumberedCurrency) {
        m_lastNumberedCurrency = id;
        m_lastCurrencyNumber = currencyNumber(id);
        m_hasNumberedCurrency = true;
    }
    return m_lastCurrencyNumber;
}

namespace {
// One table for the whole program: `ids` at position n is the ID whose number is n, and `numbers`
// is the way back. Entries are only appended, so numbers already held in rows keep their meaning.
struct CurrencyNumbers {
    QMutex mutex;
    QHash<QString, quint16> numbers;
    QVector<QString> ids;
};
CurrencyNumbers& currencyNumbers()
{
    static CurrencyNumbers table;
    return table;
}
} // namespace

quint16 currencyNumber(const QString& id)
{
    CurrencyNumbers& t = currencyNumbers();
    QMutexLocker lock(&t.mutex);
    const auto it = t.numbers.constFind(id);
    if (it != t.numbers.constEnd())
        return it.value();
    // Real IDs get numbers 0 to 65534. The next new one puts an empty entry at 65535, and it and
    // all later IDs share that number, which currencyOfNumber reads back as an empty ID.
    constexpr qsizetype Last = 0xFFFF;
    if (t.ids.size() == Last)
        t.ids.append(QString());
    if (t.ids.size() > Last)
        return quint16(Last);
    const auto number = quint16(t.ids.size());
    t.ids.append(id);
    t.numbers.insert(id, number);
    return number;
}

QString currencyOfNumber(quint16 number)
{
    CurrencyNumbers& t = currencyNumbers();
    QMutexLocker lock(&t.mutex);
    return t.ids.value(number);
}

QString RowContext::rowCurrency(const QString& stored, qint64 fromAccount, qint64 toAccount)
{
    return stored.isEmpty() ? m_accountCurrencies.ofRowWithout(fromAccount, toAccount) : stored;
}

// The currency may be the stored one, perhaps empty, as totalSplit passes it, or already settled
// by rowCurrency, as rowFacts does. Empty falls back on the currency of the row's accounts.
double RowContext::converted(double amount, double rate, const QString& currency, qint64 fromAccount,
                             qint64 toAccount)
{
    if (currency.isEmpty())
        return currencies.recordAmountIn(amount, rate, m_accountCurrencies.ofRowWithout(fromAccount, toAccount),
                                         m_viewedFigures);
    return currencies.recordAmountIn(amount, rate, currency, m_viewedFigures);
}

// ---- rows ------------------------------------------------------------------------------------------

void totalSplit(const TransactionRecord& first, const QVector<const SplitLine*>& lines, RowContext& ctx, RowShape& shape)
{
    // The first record's amount sets the direction, and each line adds when it moves money the
    // same way for the viewed account and subtracts when it moves it back. A payment of 100 with a
    // further 30 paid and 20 received gives 110.
    const qint64 viewed = ctx.viewedAccount;
    const bool receives = first.accountTo == viewed && first.accountFrom != viewed;
    double s = first.amount;
    double c = ctx.useCurrencies
                   ? ctx.converted(first.amount, first.exchangeRate, first.currency, first.accountFrom, first.accountTo)
                   : 0;
    for (const SplitLine* line : lines) {
        double sign = 0;
        if (receives) {
            if (line->accountTo == viewed)
                sign = 1;
            else if (line->accountFrom == viewed)
                sign = -1;
        } else {
            if (line->accountTo == viewed)
                sign = -1;
            else if (line->accountFrom == viewed)
                sign = 1;
        }
        if (sign == 0)
            continue;
        // Each line is converted at its own rate and currency, so the converted total is not the
        // plain total times one rate.
        s += sign * line->amount;
        if (ctx.useCurrencies)
            c += sign * ctx.converted(line->amount, line->exchangeRate, line->currency, line->accountFrom,
                                      line->accountTo);
    }
    shape.totalled = true;
    shape.total = s;
    shape.convertedTotal = c;
}

Placement placeAmount(qint64 type, double s, bool inflowing)
{
    Placement p;
    // A negative amount reverses the direction: an outgoing -25 is money in. For type 0 it lands
    // in column 7 with factor -1 and shows as 25.
    const bool moneyIn = (inflowing && s >= 0) || (!inflowing && s < 0);
    switch (type) {
    case 0:
    case 1:
    case 2:
    case 7:
        p.column = moneyIn ? 7 : 5;
        p.factor = s >= 0 ? 1 : -1;
        p.clearOther = true;
        p.payment = !moneyIn;
        break;
    case 8:
    case 9:
        p.column = moneyIn ? 5 : 7;
        p.factor = s >= 0 ? 1 : -1;
        p.clearOther = true;
        p.payment = !moneyIn;
        break;
    case 3:
    case 6:
        // Types 3 to 6 use column 5 alone, so the sign tells the direction. An incoming 40 shows
        // as -40 for types 3 and 6, which balanceChange turns into +40; for types 4 and 5 it shows
        // as 40 and lowers the balance.
        p.column = 5;
        p.factor = inflowing ? -1 : 1;
        p.payment = type == 3 ? moneyIn : !moneyIn;
        break;
    case 4:
    case 5:
        p.column = 5;
        p.factor = inflowing ? 1 : -1;
        p.payment = type == 4 ? moneyIn : !moneyIn;
        break;
    default:
        p.column = -1;
        break;
    }
    p.shown = s * p.factor;
    return p;
}

CompactRow compactRow(const TransactionRecord& rec, const RowShape& shape, RowContext& ctx)
{
    return CompactRow::pack(rowFacts(rec, shape, ctx), *ctx.lookups().extras);
}

RowFacts rowFacts(const TransactionRecord& rec, const RowShape& shape, RowContext& ctx)
{
    RowFacts row;
    row.id = rec.id;
    row.editable = shape.editable;
    // A record may bring only a ready sort key instead of a date; the key is then taken as it is,
    // without milliseconds.
    if (rec.date.isValid()) {
        row.sortKey = sortKeyOf(rec.date);
        row.msec = quint16(rec.date.time().msec());
    } else {
        row.sortKey = rec.sortKey;
    }
    row.checkNumber = rec.checkNumber;
    row.payee = rec.payee;
    ctx.personName(rec.payee); // known to the lookups from here on
    // The Cur column names the row's currency: the one stored, else the one its accounts keep.
    const QString currency = ctx.rowCurrency(rec.currency, rec.accountFrom, rec.accountTo);
    row.currency = ctx.numberOfCurrency(currency);
    ctx.currencyText(currency);
    row.reconciled = rec.reconciled;

    const bool inflowing = rec.accountTo == ctx.viewedAccount;
    const qint64 other = inflowing ? rec.accountFrom : rec.accountTo;
    row.other = other;
    ctx.accountName(other);
    row.splitMark = shape.splitMark;

    // A totalled split replaces the record's own amount and conversion, so totalSplit must have
    // run before on the same shape.
    const double s = shape.totalled ? shape.total : rec.amount;
    const double c = shape.totalled ? shape.convertedTotal
                                    : (ctx.useCurrencies ? ctx.converted(rec.amount, rec.exchangeRate, currency,
                                                                         rec.accountFrom, rec.accountTo)
                                                         : 0);
    const Placement p = placeAmount(ctx.viewedType, s, inflowing);
    if (p.column > 0) {
        row.amountColumn = qint16(p.column);
        row.shown = p.shown;
        if (ctx.useCurrencies) {
            row.hasConvertedTag = true;
            // The same factor as for the shown figure, so both carry matching signs and the
            // balance moves the same way with or without currencies.
            row.convertedTag = c * p.factor;
        }
    }

    auto otherColour = [&](int k) { return k < ctx.otherColors.size() ? quint8(k) : quint8(RowFacts::Black); };
    // Stores a code, not a colour; expandRow looks it up in the lists of the lookups. Mode 2 goes
    // by the other account's type, mode 3 by transfer, payment or receipt. An account type past
    // its list, or whose code would reach Black, is shown black.
    switch (ctx.colorMode) {
    case 0:
    case 1:
        row.colour = CompactRow::Black;
        break;
    case 2:
        if (shape.severalLines) {
            row.colour = otherColour(0);
        } else {
            const qint64 t = ctx.accountType(other);
            row.colour = t >= 0 && t < ctx.accountColors.size() && t < CompactRow::Black - CompactRow::AccountColour
                             ? quint8(CompactRow::AccountColour + t)
                             : quint8(CompactRow::Black);
        }
        break;
    case 3: {
        const qint64 viewedT = ctx.viewedTypeOnFile;
        const qint64 otherT = ctx.accountType(other);
        const bool transfer = !shape.severalLines && viewedT != 3 && viewedT != 4 && otherT != 3 && otherT != 4;
        row.colour = otherColour(transfer ? 3 : (p.payment ? 1 : 2));
        break;
    }
    default:
        break;
    }
    return row;
}

RegisterRow expandRow(const RowFacts& c, const RowLookups& lookups, TextCache& texts)
{
    using namespace RegisterColumns;
    RegisterRow row;
    row.tag[ID] = c.id;
    // Tags do not follow their columns: the Date column's tag tells whether the row is editable,
    // the Number column's tag holds the date and the Reconciled column's tag the text colour. Code
    // reading tags relies on these places.
    row.tag[Date] = c.editable;
    const QDateTime date = c.date();
    row.text[Date] = texts.date(date);
    row.tag[Number] = date;
    if (c.checkNumber != 0)
        row.text[Number] = QString::number(c.checkNumber);
    // An ID missing from the lookups yields an empty text, not an error; the tag still keeps the
    // ID.
    row.text[Payee] = lookups.people.value(c.payee);
    row.tag[Payee] = c.payee;
    const QString currency = currencyOfNumber(c.currency);
    row.text[Currency] = lookups.currencies.value(currency);
    row.tag[Currency] = currency;
    row.check[Reconciled] = c.reconciled;
    row.tag[Account] = c.other;
    const QString name = lookups.accounts.value(c.other);
    row.text[Account] = c.splitMark ? name + lookups.splitMark : name;
    if (c.amountColumn > 0) {
        row.text[size_t(c.amountColumn)] = texts.money(c.shown);
        if (c.hasConvertedTag)
            row.tag[size_t(c.amountColumn)] = c.convertedTag;
    }
    const QColor black(0, 0, 0);
    if (c.colour == CompactRow::Black)
        row.tag[Reconciled] = black;
    else if (c.colour >= CompactRow::AccountColour && c.colour < CompactRow::Black)
        row.tag[Reconciled] = lookups.accountColors.value(c.colour - CompactRow::AccountColour, black);
    else if (c.colour < CompactRow::AccountColour)
        row.tag[Reconciled] = lookups.otherColors.value(c.colour, black);
    return row;
}

// Goes through the same facts as compactRow, so a row built directly and one expanded later get
// their cells by the same rules.
RegisterRow buildRow(const TransactionRecord& rec, const RowShape& shape, RowContext& ctx)
{
    return expandRow(rowFacts(rec, shape, ctx), ctx.lookups(), ctx.texts);
}

double readAmountText(const QString& text) { return ValueText::readNumber(text); }

// Works from the finished cells. Without currencies the amount text is read back, which is why the
// other two versions round to cents. Column 5 is looked at first, and column 7 counts only when 5
// is empty.
double balanceChange(const RegisterRow& row, bool useCurrencies, qint64 viewedType)
{
    using namespace RegisterColumns;
    double amount = 0;
    if (!row.text[Amount5].isEmpty())
        amount = -(useCurrencies ? row.tag[Amount5].toDouble() : readAmountText(row.text[Amount5]));
    else if (!row.text[Amount7].isEmpty())
        amount = useCurrencies ? row.tag[Amount7].toDouble() : readAmountText(row.text[Amount7]);
    if (viewedType == 2)
        amount = -amount;
    return amount;
}

} // namespace RegisterRows
