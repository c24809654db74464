#pragma once
// The Brackenwell sync protocol without any socket or window: the request texts, the framing
// of replies, and the readers of the numbered records and tagged fields of their payloads.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QHash>
#include <QString>
#include <QStringView>
#include <QVector>
#include <utility>

namespace SyncProtocol {

// "<QMKDO>00001<QMKDO>" what "<QMKDO>", as UTF-8.
QByteArray listRequest(const QString& what);
// "<QMKDO>00002<QMKDO>" mode "---" what "---" since "<QMKDO>", as UTF-8.
QByteArray transferRequest(const QString& what, const QString& mode, const QString& since);

// One complete reply: "<BRKDO>" kind "<BRKDO>" payload "<BRKDO>".
struct Reply {
    QString kind;
    QString payload;
};

// Cuts replies out of the received bytes in order. Text before a reply's first separator is
// ignored; what follows a complete reply stays for the next. A reply is decoded from UTF-8
// once it is whole.
class ReplyFramer {
public:
    enum class Error { None, TooLarge, BadText };
    static qsizetype MaxBytes; // 64 MiB: a buffer above it ends the connection

    // Appends `bytes` and moves every reply now complete to `out`. On an error the buffer is
    // dropped and the error returned (replies completed before it are in `out`).
    Error feed(const QByteArray& bytes, QVector<Reply>& out);
    // A reply has begun (its first separator arrived) and is not complete yet.
    bool midReply() const { return m_seps > 0; }
    // The bytes of the current reply taken so far (with any text after it).
    qsizetype buffered() const { return m_dropped + m_buf.size(); }
    void clear();

private:
    // Decodes the payload bytes from m_decodedTo up to `end` (a character boundary).
    void decodeTo(qsizetype end);

    QByteArray m_buf;       // what is not decoded yet
    qsizetype m_dropped = 0; // bytes of the current reply decoded and dropped from m_buf
    qsizetype m_scan = 0;   // where the search for the next separator goes on
    int m_seps = 0;         // separators of the current reply found so far (0 to 2)
    qsizetype m_decodedTo = 0;
    // The current reply is decoded as its bytes arrive, so a long reply costs no single long
    // pause when it is whole.
    QString m_kind, m_payload;
    bool m_badText = false;
};

// The replies of one connection on their way to their consumers. Each reply answers the
// oldest outstanding request of its kind (kinds compared without letter case); a reply that no
// request asked for is dropped. Accepted replies wait here, in the order they arrived, until
// taken: the syncer takes none while a write of received items runs.
class ReplyQueue {
public:
    struct Entry {
        Reply reply;
        bool forCompanySetup = false; // what the answered request said
        QDateTime sentAt;             // when it was sent
    };
    // A request whose reply will be of `kind` was sent.
    void asked(const QString& kind, bool forCompanySetup, const QDateTime& sentAt);
    // A request is still unanswered.
    bool outstanding() const { return m_outstanding > 0; }
    // Takes a complete reply; false (and dropped) when nothing asked for its kind.
    bool accept(Reply&& reply);
    bool hasNext() const { return !m_ready.isEmpty(); }
    int waiting() const { return int(m_ready.size()); }
    Entry takeNext() { return m_ready.takeFirst(); }
    // Moves the replies waiting in `other` behind those waiting here.
    void takeWaitingFrom(ReplyQueue& other) { m_ready.append(std::exchange(other.m_ready, {})); }
    // Forgets the unanswered requests (the connection ended); replies already taken stay.
    void forgetRequests();
    void clear();

private:
    struct Request {
        bool forCompanySetup = false;
        QDateTime sentAt;
    };
    QHash<QString, QList<Request>> m_requests; // by upper-case kind, oldest first
    int m_outstanding = 0;
    QList<Entry> m_ready;
};

// The records of a payload marked "<OPENING" n ">" (n = 0, 1, 2, ... without leading zeros),
// found in one pass. Record n runs from its first marker to its second, else to the next
// marker of any record, else to the end of the payload. Records are read from 0 up to the
// first number whose marker is missing.
class RecordIndex {
public:
    RecordIndex(const QString& payload, const QString& opening);
    // The number of records 0, 1, ... present without a gap.
    int count() const { return m_count; }
    QStringView record(int n) const;

private:
    struct Marks {
        qsizetype firstEnd = -1;   // just after the first marker
        qsizetype secondStart = -1;
    };
    QStringView m_payload;
    QHash<int, Marks> m_marks;
    QVector<qsizetype> m_starts; // every marker's start, ascending
    int m_count = 0;
};

// The value between the first and the second `tag` in `record`; to the end of the record when
// the tag occurs once; empty when it is missing.
QString field(QStringView record, const QString& tag);

// Every tagged field of one record ("</NAME/>value</NAME/>"), found in one pass: value()
// answers as field() does.
class Fields {
public:
    explicit Fields(QStringView record);
    QString value(const QString& tag) const;

private:
    struct Span {
        qsizetype start = -1, end = -1; // the value after the first tag, to the second (or the end)
        bool closed = false;
    };
    QStringView m_record;
    QHash<QStringView, Span> m_spans; // by tag name
};

// A protocol number: C-locale digits, finite ("1500.5"; not "abc", "1e999", "NaN", empty).
bool readNumber(const QString& text, double& value);
// A protocol amount: a protocol number within the amounts the company file takes, rounded to
// cents; one that rounds to 0 ("-0", "1e-300", "0.001") does not read.
bool readAmount(const QString& text, double& value);
// A protocol exchange rate: a protocol number within the rates a user may type
// (ValueRanges::rateInRange).
bool readRate(const QString& text, double& value);
// A protocol date: exactly YYYY-MM-DD, a real day, in a year the company file takes.
bool readDate(const QString& text, QDate& date);

// Brackenwell's IDs are unique: when a reply holds an ID more than once, its last record is
// the one that counts, listed where the ID first appeared. Records without an ID stay.
template <class Record, class IdOf>
void keepLastOfEachID(QVector<Record>& records, IdOf idOf)
{
    QHash<QString, qsizetype> first;
    QVector<Record> kept;
    kept.reserve(records.size());
    for (Record& r : records) {
        const QString id = idOf(r);
        if (id.isEmpty()) {
            kept.append(std::move(r));
            continue;
        }
        const auto it = first.constFind(id);
        if (it == first.cend()) {
            first.insert(id, kept.size());
            kept.append(std::move(r));
        } else {
            kept[*it] = std::move(r);
        }
    }
    records = std::move(kept);
}

// ---- payload records ------------------------------------------------------------------------
struct TypeRecord {
    QString name, id, code;
};
QVector<TypeRecord> parseTypes(const QString& payload);

struct PersonRecord {
    QString text; // the whole record, read again by the import
    QString id, firstName, lastName, addressBookID;
};
QVector<PersonRecord> parsePeople(const QString& payload);

// A debt or payment item.
struct TransferItem {
    QString text;
    QString id, description, amountText, currency, sqlDate, debtType, paid, itemExchange, payeeID;
    // Read values; `readable` false when the amount, the date or the item's rate does not read.
    bool readable = false;
    double amount = 0;
    QDate date;              // invalid: no date given
    bool hasExchange = false;
    double exchange = 0;
};
// Items with the same ID are listed once (the last one read counts).
QVector<TransferItem> parseTransferItems(const QString& payload);
// Reads the fields of one item's text (as parseTransferItems does for each).
TransferItem readTransferItem(const QString& text);

// An invoice of an "03-INVOICES" or "04-INVOICES" reply.
struct SyncInvoice {
    QString paidText, amountText, dateFromText, datePaidText, payeeID, currency, itemExchange, id, memo;
    bool paid() const;
    // The values read; false when the ID is empty or the amount, a given date or the
    // invoice's own rate does not read.
    bool read(double& amount, QDate& dateFrom, QDate& datePaid, bool& hasExchange, double& exchange) const;
};
QVector<SyncInvoice> parseInvoices(const QString& payload);

struct CurrencyRecord {
    QString id, symbol, onlineID, exchange;
};
QVector<CurrencyRecord> parseCurrencies(const QString& payload);

// Text comparisons of the protocol ignore letter case.
inline bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
inline bool startsWith(const QString& text, const QString& prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

} // namespace SyncProtocol
