#include "import/ImportIIF.h"

#include "model/Globals.h"
#include "model/ValueText.h"
#include "model/Localization.h"

#include <QHash>
#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>

namespace ValueText {

QString stripQuotes(const QString& text, int mode)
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

QString accountTypeFromIIFType(const QString& word)
{
    static const char* const table[][2] = {
        {"EXP", "4"},     {"EXEXP", "4"},   {"COGS", "4"},     {"INC", "3"},     {"EXINC", "3"},
        {"BANK", "0"},    {"CCARD", "2"},   {"AR", "5"},       {"AP", "6"},      {"OCASSET", "7"},
        {"FIXASSET", "7"}, {"OASSET", "7"}, {"OCLIAB", "8"},   {"LTLIAB", "8"},  {"EQUITY", "9"}};
    for (const auto& row : table) {
        if (word.compare(QLatin1String(row[0]), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(row[1]);
    }
    return QStringLiteral("-1");
}

} // namespace ValueText

namespace ImportIIF {

namespace {

using FileBytes::sameWord;

QString L(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

// The tab-separated fields of a line (at least one, maybe empty).
void splitFields(QByteArrayView line, QVarLengthArray<QByteArrayView, 16>& fields)
{
    fields.clear();
    qsizetype from = 0;
    for (;;) {
        const qsizetype tab = line.indexOf('\t', from);
        if (tab < 0) {
            fields.append(line.sliced(from));
            return;
        }
        fields.append(line.sliced(from, tab - from));
        from = tab + 1;
    }
}

// The line without the blanks and tabs before its first word.
QByteArrayView withoutIndent(QByteArrayView line)
{
    qsizetype n = 0;
    while (n < line.size() && (line[n] == ' ' || line[n] == '\t'))
        ++n;
    return line.sliced(n);
}

// The value of a field: the blanks the file pads it with taken off, then one pair of
// surrounding double quotes (what they enclose is kept as it stands).
QByteArrayView valueOf(QByteArrayView field)
{
    const QByteArrayView v = FileBytes::trimAscii(field);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        return v.sliced(1, v.size() - 2);
    return v;
}

// The header lines of the current run, indexed once as they are read: the first line of each
// kind ("!TRNS" ...), with its column names upper-cased.
class HeaderRun {
public:
    void addLine(QByteArrayView line)
    {
        if (!m_open) {
            m_kinds.clear();
            m_open = true;
        }
        const qsizetype tab = line.indexOf('\t');
        const QByteArrayView kind = tab < 0 ? line : line.first(tab);
        for (const Kind& k : std::as_const(m_kinds))
            if (sameWord(k.columns.first(), kind))
                return; // the first line of a kind serves it
        QVarLengthArray<QByteArrayView, 16> fields;
        splitFields(line, fields);
        Kind k;
        for (const QByteArrayView f : fields)
            k.columns.append(f.toByteArray().toUpper());
        m_kinds.append(std::move(k));
    }
    void endRun() { m_open = false; }
    // The column names of the header line of `kind` (without "!"), the first being the kind;
    // nullptr when the run has none.
    const QVector<QByteArray>* columnsOf(QByteArrayView kind) const
    {
        for (const Kind& k : m_kinds)
            if (sameWord(QByteArrayView(k.columns.first()).sliced(1), kind))
                return &k.columns;
        return nullptr;
    }

private:
    struct Kind {
        QVector<QByteArray> columns; // the first is the kind, "!" included
    };
    bool m_open = false;
    QVector<Kind> m_kinds;
};

// Calls `take(column, value)` for each column of the data line's header line, left to right.
template <class F>
void forColumns(const HeaderRun& run, const QVarLengthArray<QByteArrayView, 16>& fields, F&& take)
{
    const QVector<QByteArray>* header = run.columnsOf(fields.first());
    if (!header)
        return;
    for (qsizetype n = 1; n < header->size(); ++n)
        take(QByteArrayView(header->at(n)), valueOf(n < fields.size() ? fields.at(n) : QByteArrayView()));
}

int personType(QByteArrayView kind)
{
    if (sameWord(kind, "VEND"))
        return 0;
    if (sameWord(kind, "EMP"))
        return 1;
    if (sameWord(kind, "CUST"))
        return 2;
    if (sameWord(kind, "OTHERNAME"))
        return 3;
    return -1;
}

// The transaction being collected: views into the file's bytes.
struct Collector {
    bool open = false;
    int line = 0;
    QByteArrayView date, account; // head values: kept from one head to the next
    TransactionType type = TransactionType::Journal; // of the last head's TRNSTYPE
    QByteArrayView typeWord;                         // that TRNSTYPE as written
    QVector<FileText> accounts, names, memos;
    QVector<double> amounts;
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
        for (QVector<FileText>* l : {&accounts, &names, &memos})
            l->resize(n);
        amounts.resize(n);
        lines.resize(n, lineNo);
    }
};

// Whether a TRNSTYPE names a transaction that posts nothing to the books: an estimate or a
// purchase order.
bool isNonPostingType(QByteArrayView word)
{
    const QByteArrayView w = FileBytes::trimAscii(word);
    return sameWord(w, "ESTIMATE") || sameWord(w, "PURCHORD");
}

// Adds one to the count of `word` (kept in order of first meeting).
void countWord(QVector<QPair<QString, int>>& counts, const QString& word)
{
    auto it = std::find_if(counts.begin(), counts.end(), [&word](const auto& e) { return e.first == word; });
    if (it == counts.end())
        it = counts.insert(counts.end(), {word, 0});
    ++it->second;
}

// Leaves out the rows on the accounts the file's account list names NONPOSTING (a name
// listed twice counts as its first line lists it): a transaction whose head is such an
// account goes whole, else its split lines on such accounts.
void leaveOutNonPostingAccounts(Result& r)
{
    QHash<QString, bool> listed;
    bool any = false;
    for (const Account& a : std::as_const(r.namedAccounts)) {
        const QString key = r.text(a.name).toCaseFolded();
        if (!listed.contains(key)) {
            listed.insert(key, a.isNonPosting);
            any = any || a.isNonPosting;
        }
    }
    if (!any)
        return;
    PerSpelling<bool> nonPosting; // each spelling of a name looked up once
    auto isNonPosting = [&](FileText name) {
        return !name.isEmpty() && nonPosting.value(r.texts.view(name), [&](QByteArrayView) {
            return listed.value(r.text(name).toCaseFolded(), false);
        });
    };
    QVector<Transaction> kept;
    QVector<SplitLine> keptLines;
    kept.reserve(r.transactions.size());
    keptLines.reserve(r.splitLines.size());
    for (Transaction t : std::as_const(r.transactions)) {
        const auto splits = r.splitsOf(t);
        if (isNonPosting(t.account)) {
            r.nonPostingRows += int(splits.size());
            continue;
        }
        const int first = int(keptLines.size());
        for (const SplitLine& s : splits) {
            if (isNonPosting(s.account))
                ++r.nonPostingRows;
            else
                keptLines.append(s);
        }
        t.firstSplit = first;
        t.splitCount = int(keptLines.size()) - first;
        if (t.splitCount > 0)
            kept.append(t);
    }
    r.transactions = std::move(kept);
    r.splitLines = std::move(keptLines);
}

const char* const kColumnNames[] = {"FirstName", "LastName", "Phone1", "Phone2", "Fax", "Notes",
                                    "Address1",  "Address2", "Company", "Other1", "Other2"};

} // namespace

QString columnName(PersonColumn column) { return QString::fromLatin1(kColumnNames[int(column)]); }

TransactionType transactionTypeOf(QByteArrayView word)
{
    using T = TransactionType;
    static const std::pair<const char*, T> table[] = {
        {"CHECK", T::Check},           {"DEPOSIT", T::Deposit},          {"CASH SALE", T::CashSale},
        {"CREDIT CARD", T::CreditCard}, {"CCARD REFUND", T::CreditCard}, {"INVOICE", T::Invoice},
        {"CREDIT MEMO", T::Invoice},   {"PAYMENT", T::Payment},          {"BILL", T::Bill},
        {"ITEM RECEIPT", T::Bill},     {"BILLPMT", T::BillPayment},      {"PAYCHECK", T::Paycheck},
        {"TRANSFER", T::Transfer}};
    const QByteArrayView w = FileBytes::trimAscii(word);
    for (const auto& [name, type] : table)
        if (sameWord(w, name))
            return type;
    return T::Journal;
}

std::optional<qint64> lineType(TransactionType type, bool isHead, double amount)
{
    constexpr qint64 bank = 0, creditCard = 2, income = 3, expense = 4, receivable = 5, payable = 6, liability = 8;
    // By the line's sign: a debit (positive), a credit (negative); a line of 0 has neither.
    auto bySign = [amount](qint64 debit, qint64 credit) -> std::optional<qint64> {
        if (amount == 0)
            return std::nullopt;
        return amount > 0 ? debit : credit;
    };
    using T = TransactionType;
    switch (type) {
    case T::Journal: return std::nullopt;
    case T::Check:
    case T::Deposit: return isHead ? bank : bySign(expense, income);
    case T::CashSale: return isHead ? bank : income;
    case T::CreditCard: return isHead ? creditCard : bySign(expense, income);
    case T::Invoice: return isHead ? receivable : income;
    case T::Bill: return isHead ? payable : expense;
    case T::Payment: return bySign(bank, receivable);
    case T::BillPayment: return bySign(payable, bank);
    case T::Paycheck: return isHead ? bank : bySign(expense, liability);
    case T::Transfer: return bank;
    }
    return std::nullopt;
}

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
    if (ImportFileText::tooLarge(bytes, r.problems))
        return r;
    r.texts = FileTexts(bytes);
    FileTexts& texts = r.texts;
    HeaderRun run;
    // Each distinct date text is read once: a file repeats its dates many times.
    PerSpelling<QDate> dates;
    auto readDate = [&](QByteArrayView text) {
        return dates.value(text, [&texts](QByteArrayView t) {
            QDateTime d;
            return ValueText::parseDate(texts.decode(t).trimmed(), d, false) ? d.date() : QDate();
        });
    };
    auto amountOf = [&](QByteArrayView value, int number) {
        double v = 0;
        if (!texts.isBlank(value) && !ImportFileText::readFileAmount(texts, value, v))
            r.problems.append({number, ImportFileText::amountProblem(texts.decode(value))});
        return v;
    };
    Collector t;
    QVarLengthArray<QByteArrayView, 16> fields;
    // An account line of a type word without a counterpart here: named in the result, under
    // its word.
    auto noteUntyped = [&](const Account& a, QByteArrayView typeWord) {
        const QString word = texts.decode(typeWord).trimmed().toUpper();
        auto it = std::find_if(r.leftOutTypes.begin(), r.leftOutTypes.end(),
                               [&word](const auto& e) { return e.first == word; });
        if (it == r.leftOutTypes.end())
            it = r.leftOutTypes.insert(r.leftOutTypes.end(), {word, {}});
        it->second.append(texts.text(a.name));
    };
    // The columns of an account line: its name, description, type word and opening balance;
    // false (a problem of its line) when the opening balance does not read.
    auto readAccount = [&](Account& a, QByteArrayView& typeWord, QByteArrayView& opening) {
        forColumns(run, fields, [&](QByteArrayView column, QByteArrayView value) {
            if (column == "NAME")
                a.name = texts.at(value);
            else if (column == "DESC")
                a.description = texts.at(value);
            else if (column == "ACCNTTYPE")
                typeWord = value;
            else if (column == "OBAMOUNT")
                opening = value;
        });
        a.type = ValueText::accountTypeFromIIFType(texts.decode(typeWord)).toInt();
        a.isNonPosting = sameWord(FileBytes::trimAscii(typeWord), "NONPOSTING");
        // The accounts import leaves a line of no type out, and its opening unread; a
        // transactions import gives it to an account made for the name.
        const bool openingUsed = a.type >= 0 || mode == Mode::Transactions;
        if (!openingUsed || texts.isBlank(opening) || ImportFileText::readFileAmount(texts, opening, a.startingBalance))
            return true;
        r.problems.append({a.line, ImportFileText::amountProblem(texts.decode(opening))});
        return false;
    };

    ImportFileText::forEachLine(texts, r.problems, [&](int number, QByteArrayView text) {
        // A line may be indented by blanks or tabs: its kind ("!VEND", "TRNS" ...) is the
        // first word, and its columns are counted from there, as its header's are.
        text = withoutIndent(text);
        if (text.startsWith('!')) {
            run.addLine(text);
            return true;
        }
        run.endRun();
        if (mode == Mode::None)
            return true;
        splitFields(text, fields);
        const QByteArrayView kind = fields.first();
        // A line of a kind this import does not read: counted, and named in the result.
        auto passOver = [&] {
            const QString word = texts.decode(FileBytes::trimAscii(kind)).toUpper();
            if (word.isEmpty() || word == QLatin1String("HDR"))
                return; // an empty line; the file's own header (the program that wrote it)
            countWord(r.otherKinds, word);
        };
        if (mode == Mode::Transactions) {
            if (sameWord(kind, "TRNS")) {
                if (t.open)
                    r.problems.append({number, L("a second TRNS line comes before the ENDTRNS line of the transaction of line") +
                                                   QLatin1Char(' ') + QString::number(t.line)});
                t.open = true;
                t.line = number;
                t.clearSplits();
                t.type = TransactionType::Journal;
                t.typeWord = QByteArrayView();
                forColumns(run, fields, [&](QByteArrayView column, QByteArrayView value) {
                    if (column == "DATE")
                        t.date = value;
                    else if (column == "ACCNT")
                        t.account = value;
                    else if (column == "TRNSTYPE") {
                        t.type = transactionTypeOf(value);
                        t.typeWord = value;
                    }
                });
            } else if (sameWord(kind, "SPL")) {
                if (!t.open) {
                    r.problems.append({number, L("an SPL line comes outside a transaction (before its TRNS line)")});
                    return true;
                }
                forColumns(run, fields, [&](QByteArrayView column, QByteArrayView value) {
                    if (column == "ACCNT")
                        t.accounts.append(texts.at(value));
                    else if (column == "NAME")
                        t.names.append(texts.at(value));
                    else if (column == "AMOUNT")
                        t.amounts.append(amountOf(value, number)); // empty: 0
                    else if (column == "MEMO")
                        t.memos.append(texts.at(value));
                });
                t.pad(number);
            } else if (sameWord(kind, "ENDTRNS")) {
                if (!t.open)
                    return true; // nothing collected
                t.open = false;
                if (isNonPostingType(t.typeWord)) {
                    // An estimate or a purchase order: nothing of it posts to the books.
                    countWord(r.nonPostingTransactions, texts.decode(FileBytes::trimAscii(t.typeWord)).toUpper());
                    t.clearSplits();
                    return true;
                }
                Transaction tr_;
                tr_.line = t.line;
                tr_.account = texts.at(t.account);
                tr_.type = t.type;
                tr_.headIsBank = t.type == TransactionType::Check || t.type == TransactionType::Deposit;
                tr_.date = readDate(t.date);
                if (!tr_.date.isValid()) {
                    r.problems.append({t.line, texts.isBlank(t.date) ? L("the transaction has no date")
                                                                     : ImportFileText::dateProblem(texts.decode(t.date))});
                }
                tr_.firstSplit = int(r.splitLines.size());
                for (int i = 0; i < t.accounts.size(); ++i) {
                    if (t.accounts.at(i).isEmpty() && t.amounts.at(i) == 0) {
                        // No account and no amount: nothing to store.
                        if (r.emptySplitLineNumbers.size() < 5)
                            r.emptySplitLineNumbers.append(t.lines.at(i));
                        ++r.emptySplitLines;
                        continue;
                    }
                    SplitLine s;
                    s.line = t.lines.at(i);
                    s.account = t.accounts.at(i);
                    s.name = t.names.at(i);
                    s.memo = t.memos.at(i);
                    s.amount = t.amounts.at(i);
                    r.splitLines.append(s);
                }
                tr_.splitCount = int(r.splitLines.size()) - tr_.firstSplit;
                const bool hadSplitLines = !t.accounts.isEmpty();
                t.clearSplits();
                if (tr_.splitCount > 0)
                    r.transactions.append(tr_);
                else if (!hadSplitLines)
                    ++r.emptyTransactions; // (one of empty split lines only: they are named instead)
            } else if (sameWord(kind, "ACCNT")) {
                // Not imported here, but an account made for the name starts as what the
                // line gives it: its type, description and opening balance.
                ++r.accountListLines;
                Account a;
                a.line = number;
                QByteArrayView typeWord, opening;
                if (!readAccount(a, typeWord, opening) || a.name.isEmpty())
                    return true;
                if (a.type < 0)
                    noteUntyped(a, typeWord);
                r.namedAccounts.append(a);
            } else {
                passOver();
            }
        } else if (mode == Mode::Accounts) {
            if (!sameWord(kind, "ACCNT")) {
                passOver();
                return true;
            }
            Account a;
            a.line = number;
            QByteArrayView typeWord, opening;
            if (!readAccount(a, typeWord, opening))
                return true;
            if (a.type < 0) {
                noteUntyped(a, typeWord); // no counterpart among the account types: left out
                return true;
            }
            r.accounts.append(a);
        } else if (mode == Mode::People) {
            const int type = personType(kind);
            if (type < 0) {
                passOver();
                return true;
            }
            Person p;
            p.line = number;
            p.type = type;
            p.firstValue = int(r.personValues.size());
            auto add = [&](PersonColumn column, FileText value) {
                r.personValues.append({column, value});
                ++p.valueCount;
            };
            auto has = [&](PersonColumn column) {
                for (const PersonValue& v : r.valuesOf(p))
                    if (v.column == column)
                        return true;
                return false;
            };
            forColumns(run, fields, [&](QByteArrayView column, QByteArrayView value) {
                using C = PersonColumn;
                static const std::pair<const char*, C> plain[] = {
                    {"PHONE1", C::Phone1},   {"PHONE2", C::Phone2},   {"FAXNUM", C::Fax},
                    {"NOTE", C::Notes},      {"ADDR2", C::Address1},  {"ADDR3", C::Address2},
                    {"COMPANYNAME", C::Company}, {"CUSTFIELD1", C::Other1}, {"CUSTFIELD2", C::Other2}};
                static const std::pair<const char*, C> once[] = {
                    {"BADDR2", C::Address1}, {"SADDR2", C::Address1},   {"BADDR3", C::Address2},
                    {"SADDR3", C::Address2}, {"FIRSTNAME", C::FirstName}, {"LASTNAME", C::LastName}};
                if (column == "NAME") {
                    const QString name = texts.decode(value);
                    add(C::FirstName, texts.add(Globals::personNamePart(name, QStringLiteral("first"))));
                    add(C::LastName, texts.add(Globals::personNamePart(name, QStringLiteral("last"))));
                    return;
                }
                for (const auto& [name, c] : plain) {
                    if (column == name) {
                        add(c, texts.at(value));
                        return;
                    }
                }
                for (const auto& [name, c] : once) {
                    if (column == name) {
                        if (!has(c))
                            add(c, texts.at(value));
                        return;
                    }
                }
            });
            r.people.append(p);
        }
        return true;
    });

    if (mode == Mode::Transactions && t.open)
        r.problems.append({t.line, L("the transaction begun here has no ENDTRNS line")});
    if (mode == Mode::Transactions)
        leaveOutNonPostingAccounts(r);
    std::stable_sort(r.problems.begin(), r.problems.end(),
                     [](const ImportProblem& a, const ImportProblem& b) { return a.line < b.line; });
    texts.squeeze();
    return r;
}

} // namespace ImportIIF
