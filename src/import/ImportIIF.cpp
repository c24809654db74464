#include "import/ImportIIF.h"

#include "model/Globals.h"
#include "model/ModDataDoers.h"
#include "model/localizations.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace ModDataDoers {

QString TrimQuotes(const QString& text, int mode)
{
    QChar quote;
    if (mode == 0)
        quote = QLatin1Char('"');
    else if (mode == 1)
        quote = QLatin1Char('\'');
    else
        return QString();
    if (text.size() >= 2 && text.front() == quote && text.back() == quote)
        return text.mid(1, text.size() - 2);
    return text;
}

QString GetQuillmarkTypeNumberFromQuickbooksType(const QString& word)
{
    static const char* const table[][2] = {{"EXP", "4"}, {"EXEXP", "4"}, {"INC", "3"}, {"EXINC", "3"},
                                           {"BANK", "0"}, {"CCARD", "2"}, {"AR", "5"},    {"AP", "6"}};
    for (const auto& row : table) {
        if (word.compare(QLatin1String(row[0]), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(row[1]);
    }
    return QStringLiteral("-1");
}

} // namespace ModDataDoers

namespace ImportIIF {

namespace {

QString L(const char* text) { return localizations::getlocalstring(QString::fromUtf8(text)); }

// The header lines of the current run, indexed once as they are read: the first line of each
// kind ("!TRNS" ...), upper-cased, with its column names upper-cased.
class HeaderRun {
public:
    void addLine(const QString& line)
    {
        if (!m_open) {
            m_columns.clear();
            m_open = true;
        }
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        const QString kind = (tab < 0 ? line : line.left(tab)).toUpper();
        if (m_columns.contains(kind))
            return; // the first line of a kind serves it
        QStringList fields = line.split(QLatin1Char('\t'));
        for (QString& f : fields)
            f = f.toUpper();
        m_columns.insert(kind, fields);
    }
    void endRun() { m_open = false; }
    // The column names of the header line of `kind` (without "!"); nullptr when the run has none.
    const QStringList* columnsOf(const QString& kind) const
    {
        const auto it = m_columns.constFind(QLatin1Char('!') + kind.toUpper());
        return it == m_columns.constEnd() ? nullptr : &it.value();
    }

private:
    bool m_open = false;
    QHash<QString, QStringList> m_columns;
};

// Calls `take(column, value)` for each column of the data line's header line, left to right.
template <class F>
void forColumns(const HeaderRun& run, const QStringList& fields, F&& take)
{
    const QStringList* header = run.columnsOf(fields.value(0));
    if (!header)
        return;
    for (int n = 1; n < header->size(); ++n)
        take(header->at(n), ModDataDoers::TrimQuotes(fields.value(n), 0));
}

int personType(const QString& kind)
{
    if (kind.compare(QLatin1String("VEND"), Qt::CaseInsensitive) == 0)
        return 0;
    if (kind.compare(QLatin1String("EMP"), Qt::CaseInsensitive) == 0)
        return 1;
    if (kind.compare(QLatin1String("CUST"), Qt::CaseInsensitive) == 0)
        return 2;
    if (kind.compare(QLatin1String("OTHERNAME"), Qt::CaseInsensitive) == 0)
        return 3;
    return -1;
}

// The transaction being collected.
struct Collector {
    bool open = false;
    int line = 0;
    QString date, account; // head values: kept from one head to the next
    QStringList accounts, names, amounts, memos;
    QVector<int> lines;

    void clearSplits()
    {
        accounts.clear();
        names.clear();
        amounts.clear();
        memos.clear();
        lines.clear();
    }
    void pad(int lineNo)
    {
        const qsizetype n = std::max({accounts.size(), names.size(), amounts.size(), memos.size()});
        for (QStringList* l : {&accounts, &names, &amounts, &memos})
            while (l->size() < n)
                l->append(QString());
        while (lines.size() < n)
            lines.append(lineNo);
    }
};

} // namespace

Mode modeFromText(const QString& mode)
{
    if (mode.isEmpty())
        return Mode::Transactions;
    if (mode.compare(QLatin1String("accounts"), Qt::CaseInsensitive) == 0)
        return Mode::Accounts;
    if (mode.compare(QLatin1String("people"), Qt::CaseInsensitive) == 0)
        return Mode::People;
    return Mode::None;
}

Result parse(const QByteArray& bytes, Mode mode)
{
    Result r;
    r.mode = mode;
    HeaderRun run;
    // Each distinct date text is read, and made a local moment, once: a file repeats its
    // dates many times.
    QHash<QString, QDateTime> dates;
    auto readDate = [&dates](const QString& text, QDateTime& date) {
        auto it = dates.constFind(text);
        if (it == dates.constEnd()) {
            QDateTime d;
            if (!ModDataDoers::parsedateb(text, d, false))
                d = QDateTime();
            it = dates.insert(text, d);
        }
        date = *it;
        return date.isValid();
    };
    Collector t;

    ImportFileText::forEachLine(bytes, r.problems, [&](int number, const QString& text) {
        if (text.startsWith(QLatin1Char('!'))) {
            run.addLine(text);
            return true;
        }
        run.endRun();
        if (mode == Mode::None)
            return true;
        const QStringList fields = text.split(QLatin1Char('\t'));
        const QString kind = fields.value(0);
        if (mode == Mode::Transactions) {
            if (kind.compare(QLatin1String("TRNS"), Qt::CaseInsensitive) == 0) {
                if (t.open)
                    r.problems.append({number, L("a second TRNS line comes before the ENDTRNS line of the transaction of line") +
                                                   QLatin1Char(' ') + QString::number(t.line)});
                t.open = true;
                t.line = number;
                t.clearSplits();
                forColumns(run, fields, [&](const QString& column, const QString& value) {
                    if (column == QLatin1String("DATE"))
                        t.date = value;
                    else if (column == QLatin1String("ACCNT"))
                        t.account = value;
                });
            } else if (kind.compare(QLatin1String("SPL"), Qt::CaseInsensitive) == 0) {
                if (!t.open) {
                    r.problems.append({number, L("an SPL line comes outside a transaction (before its TRNS line)")});
                    return true;
                }
                forColumns(run, fields, [&](const QString& column, const QString& value) {
                    if (column == QLatin1String("ACCNT")) {
                        t.accounts.append(value);
                    } else if (column == QLatin1String("NAME")) {
                        t.names.append(value);
                    } else if (column == QLatin1String("AMOUNT")) {
                        double v = 0;
                        if (!value.trimmed().isEmpty() && !ImportFileText::readFileAmount(value, v))
                            r.problems.append({number, ImportFileText::amountProblem(value)});
                        t.amounts.append(value);
                    } else if (column == QLatin1String("MEMO")) {
                        t.memos.append(value);
                    }
                });
                t.pad(number);
            } else if (kind.compare(QLatin1String("ENDTRNS"), Qt::CaseInsensitive) == 0) {
                if (!t.open)
                    return true; // nothing collected
                t.open = false;
                Transaction tr_;
                tr_.line = t.line;
                tr_.account = t.account;
                if (!readDate(t.date.trimmed(), tr_.date)) {
                    r.problems.append({t.line, t.date.trimmed().isEmpty()
                                                   ? L("the transaction has no date")
                                                   : ImportFileText::dateProblem(t.date)});
                }
                for (int i = 0; i < t.accounts.size(); ++i) {
                    SplitLine s;
                    s.line = t.lines.at(i);
                    s.account = t.accounts.at(i);
                    s.name = t.names.at(i);
                    s.memo = t.memos.at(i);
                    ImportFileText::readFileAmount(t.amounts.at(i), s.amount); // empty: 0
                    tr_.splits.append(s);
                }
                t.clearSplits();
                if (!tr_.splits.isEmpty())
                    r.transactions.append(std::move(tr_));
            }
        } else if (mode == Mode::Accounts) {
            if (kind.compare(QLatin1String("ACCNT"), Qt::CaseInsensitive) != 0)
                return true;
            Account a;
            a.line = number;
            QString typeWord, opening;
            forColumns(run, fields, [&](const QString& column, const QString& value) {
                if (column == QLatin1String("NAME"))
                    a.name = value;
                else if (column == QLatin1String("DESC"))
                    a.description = value;
                else if (column == QLatin1String("ACCNTTYPE"))
                    typeWord = value;
                else if (column == QLatin1String("OBAMOUNT"))
                    opening = value;
            });
            a.type = ModDataDoers::GetQuillmarkTypeNumberFromQuickbooksType(typeWord).toInt();
            if (a.type < 0) {
                // No counterpart among the account types: left out, and said so.
                const QString word = typeWord.trimmed().toUpper();
                auto it = std::find_if(r.leftOutTypes.begin(), r.leftOutTypes.end(),
                                       [&word](const auto& e) { return e.first == word; });
                if (it == r.leftOutTypes.end())
                    it = r.leftOutTypes.insert(r.leftOutTypes.end(), {word, {}});
                it->second.append(a.name);
                return true;
            }
            if (!opening.trimmed().isEmpty() && !ImportFileText::readFileAmount(opening, a.startingBalance)) {
                r.problems.append({number, ImportFileText::amountProblem(opening)});
                return true;
            }
            r.accounts.append(a);
        } else if (mode == Mode::People) {
            const int type = personType(kind);
            if (type < 0)
                return true;
            Person p;
            p.line = number;
            p.type = type;
            auto has = [&p](const char* column) {
                for (const auto& c : p.columns)
                    if (c.first == QLatin1String(column))
                        return true;
                return false;
            };
            forColumns(run, fields, [&](const QString& column, const QString& value) {
                static const char* const plain[][2] = {{"PHONE1", "Phone1"},        {"PHONE2", "Phone2"},
                                                       {"FAXNUM", "Fax"},           {"NOTE", "Notes"},
                                                       {"ADDR2", "Address1"},       {"ADDR3", "Address2"},
                                                       {"COMPANYNAME", "Company"},  {"CUSTFIELD1", "Other1"},
                                                       {"CUSTFIELD2", "Other2"}};
                static const char* const once[][2] = {{"BADDR2", "Address1"}, {"SADDR2", "Address1"},
                                                      {"BADDR3", "Address2"}, {"SADDR3", "Address2"},
                                                      {"FIRSTNAME", "FirstName"}, {"LASTNAME", "LastName"}};
                if (column == QLatin1String("NAME")) {
                    p.columns.append({QStringLiteral("FirstName"), Globals::SplitNameFromString(value, QStringLiteral("first"))});
                    p.columns.append({QStringLiteral("LastName"), Globals::SplitNameFromString(value, QStringLiteral("last"))});
                    return;
                }
                for (const auto& row : plain) {
                    if (column == QLatin1String(row[0])) {
                        p.columns.append({QString::fromLatin1(row[1]), value});
                        return;
                    }
                }
                for (const auto& row : once) {
                    if (column == QLatin1String(row[0])) {
                        if (!has(row[1]))
                            p.columns.append({QString::fromLatin1(row[1]), value});
                        return;
                    }
                }
            });
            r.people.append(std::move(p));
        }
        return true;
    });

    if (mode == Mode::Transactions && t.open)
        r.problems.append({t.line, L("the transaction begun here has no ENDTRNS line")});
    std::stable_sort(r.problems.begin(), r.problems.end(),
                     [](const ImportProblem& a, const ImportProblem& b) { return a.line < b.line; });
    return r;
}

} // namespace ImportIIF
