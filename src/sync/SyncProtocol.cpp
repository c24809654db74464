/*
 * Turns the bytes of Brackenwell's replies into records. ReplyFramer::feed takes bytes as they
 * arrive, cuts them at the separators and hands out whole replies, and ReplyQueue::accept pairs a
 * reply with the oldest open request of its kind. The parse functions then take a payload apart:
 * RecordIndex or a plain marker search finds the records, and Fields or field reads the tagged
 * values inside them. Numbers, amounts, rates and dates go through the read functions, which
 * return false for a text they refuse.
 */
#include "sync/SyncProtocol.h"

#include "model/ValueRanges.h"
#include "model/ValueText.h"

#include <QLocale>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <utility>

namespace SyncProtocol {

namespace {
const QByteArray Separator = QByteArrayLiteral("<BRKDO>");
// Must stay the length of Separator in bytes. feed() also relies on SepLen - 1, which is 6, as the
// longest unfinished separator the buffer can end with.
constexpr qsizetype SepLen = 7;
} // namespace

QByteArray listRequest(const QString& what)
{
    return (QStringLiteral("<QMKDO>00001<QMKDO>") + what + QStringLiteral("<QMKDO>")).toUtf8();
}

QByteArray transferRequest(const QString& what, const QString& mode, const QString& since)
{
    return (QStringLiteral("<QMKDO>00002<QMKDO>") + mode + QStringLiteral("---") + what + QStringLiteral("---")
            + since + QStringLiteral("<QMKDO>"))
        .toUtf8();
}

// ---- framing ------------------------------------------------------------------------------------

qsizetype ReplyFramer::MaxBytes = qsizetype(64) * 1024 * 1024;

void ReplyFramer::clear()
{
    m_buf.clear();
    m_dropped = 0;
    m_scan = 0;
    m_seps = 0;
    m_decodedTo = 0;
    m_kind.clear();
    m_payload.clear();
    m_badText = false;
}

// The decoder keeps no state between calls, so `end` must lie on a character boundary; feed() sees
// to that. m_badText stays set until the reply ends, so one bad piece spoils the whole reply.
void ReplyFramer::decodeTo(qsizetype end)
{
    if (end <= m_decodedTo)
        return;
    const QByteArrayView bytes = QByteArrayView(m_buf).sliced(m_decodedTo, end - m_decodedTo);
    // A long payload gets room for the longest reply at once: its memory is taken only as it is
    // filled, and the text is never copied to a larger block as it grows.
    constexpr qsizetype LongPayload = qsizetype(1) << 20;
    const qsizetype needed = m_payload.size() + bytes.size();
    if (needed > m_payload.capacity() && needed > LongPayload)
        m_payload.reserve(std::max(needed, MaxBytes));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    m_payload += decoder.decode(bytes);
    m_badText = m_badText || decoder.hasError();
    m_decodedTo = end;
}

// m_seps counts the separators of the current reply found so far: at 0 its start is sought, at 1
// the end of its kind, at 2 the end of its payload. A reply may come in many pieces and one call
// may complete several, so the loop runs until the buffer holds no further separator. BadText can
// come back together with good replies in `out`, while TooLarge drops what was held and adds
// nothing.
ReplyFramer::Error ReplyFramer::feed(const QByteArray& bytes, QVector<Reply>& out)
{
    m_buf.append(bytes);
    if (buffered() > MaxBytes) {
        clear();
        return Error::TooLarge;
    }
    Error result = Error::None;
    for (;;) {
        const qsizetype at = m_buf.indexOf(Separator, m_scan);
        if (at < 0) {
            if (m_seps == 0) {
                // text before a reply is ignored; keep only what may be the start of a separator
                if (m_buf.size() > SepLen - 1)
                    m_buf = m_buf.right(SepLen - 1);
                m_scan = 0;
            } else {
                // The last 6 bytes may begin a separator whose rest has not arrived, so the next
                // search starts there: with 100 bytes in the buffer, at 94. The max keeps the
                // search from moving back into a separator already counted.
                m_scan = std::max(m_scan, m_buf.size() - (SepLen - 1));
                if (m_seps == 2) {
                    // what lies before the scan point is payload; it is decoded up to the last
                    // character that begins there (a character is never cut in two) and let go
                    qsizetype end = m_scan;
                    // Bytes of the form 10xxxxxx continue a character. If the scan point falls on
                    // the third byte of a character, `end` goes back two bytes to its first, and
                    // the whole character waits for the next decode.
                    while (end > m_decodedTo && end < m_buf.size() && (uchar(m_buf.at(end)) & 0xC0) == 0x80)
                        --end;
                    decodeTo(end);
                    m_buf.remove(0, m_decodedTo);
                    // Counts the bytes of this reply that have left the buffer. m_scan is a
                    // position in the buffer, so it has to move by the same amount.
                    m_dropped += m_decodedTo;
                    m_scan -= m_decodedTo;
                    m_decodedTo = 0;
                }
            }
            return result;
        }
        if (m_seps == 0) {
            m_buf.remove(0, at);
            m_seps = 1;
            m_scan = SepLen;
            continue;
        }
        if (m_seps == 1) {
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            m_kind = decoder.decode(QByteArrayView(m_buf).sliced(SepLen, at - SepLen));
            m_badText = decoder.hasError();
            m_payload.clear();
            m_seps = 2;
            m_scan = m_decodedTo = at + SepLen;
            continue;
        }
        // the third separator: the reply is whole
        decodeTo(at);
        Reply reply;
        reply.kind = std::exchange(m_kind, {});
        reply.payload = std::exchange(m_payload, {});
        if (reply.payload.capacity() > 2 * reply.payload.size())
            reply.payload.squeeze(); // the room not filled goes back
        if (m_badText)
            result = Error::BadText; // this reply is dropped; the ones after it still count
        else
            out.append(std::move(reply));
        m_buf.remove(0, at + SepLen);
        m_dropped = 0;
        m_decodedTo = 0;
        m_badText = false;
        m_seps = 0;
        m_scan = 0;
    }
}

// ---- replies and their requests ------------------------------------------------------------------

void ReplyQueue::asked(const QString& kind, bool forCompanySetup, const QDateTime& sentAt)
{
    m_requests[kind.toUpper()].append(Request{forCompanySetup, sentAt});
    ++m_outstanding;
}

// Replies are matched by kind alone, in the order their requests were noted by asked(). With no
// open request of its kind, a reply is refused and not moved from. Each request taken lowers
// m_outstanding by one, which keeps it equal to the number of requests still in the lists.
bool ReplyQueue::accept(Reply&& reply)
{
    const auto it = m_requests.find(reply.kind.toUpper());
    if (it == m_requests.end() || it->isEmpty())
        return false;
    const Request request = it->takeFirst();
    --m_outstanding;
    m_ready.append(Entry{std::move(reply), request.forCompanySetup, request.sentAt});
    return true;
}

// Replies already in m_ready stay, unlike in clear(). One that arrives later for a forgotten
// request is refused by accept().
void ReplyQueue::forgetRequests()
{
    m_requests.clear();
    m_outstanding = 0;
}

void ReplyQueue::clear()
{
    m_requests.clear();
    m_outstanding = 0;
    m_ready.clear();
}

// ---- records and fields -------------------------------------------------------------------------

RecordIndex::RecordIndex(const QString& payload, const QString& opening) : m_payload(payload)
{
    const qsizetype n = payload.size();
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = payload.indexOf(opening, from);
        if (at < 0)
            break;
        from = at + 1;
        qsizetype p = at + opening.size();
        const qsizetype digitsStart = p;
        while (p < n && payload[p].isDigit() && payload[p].unicode() < 128 && p - digitsStart < 10)
            ++p;
        const qsizetype digits = p - digitsStart;
        // Nine digits at most keep the number within an int; the loop above reads a tenth only to
        // notice that there are too many.
        if (digits == 0 || digits > 9 || p >= n || payload[p] != QLatin1Char('>'))
            continue;
        if (digits > 1 && payload[digitsStart] == QLatin1Char('0'))
            continue; // no leading zeros
        const int number = QStringView(payload).sliced(digitsStart, digits).toInt();
        // Markers are found from left to right, so m_starts is sorted, as the binary search in
        // record() needs.
        m_starts.append(at);
        // The first marker of a number opens its record, the second closes it, and further ones
        // are not noted here. For marker 0, the text a, marker 0, marker 1 and the text b, record
        // 0 is a, and record 1, never closed, is b.
        Marks& m = m_marks[number];
        if (m.firstEnd < 0)
            m.firstEnd = p + 1;
        else if (m.secondStart < 0)
            m.secondStart = at;
        from = p + 1;
    }
    // Counts the numbers from 0 up to the first gap: with markers 0, 1 and 3, m_count is 2.
    while (m_marks.contains(m_count))
        ++m_count;
}

QStringView RecordIndex::record(int n) const
{
    const auto it = m_marks.constFind(n);
    if (it == m_marks.cend())
        return {};
    const qsizetype start = it->firstEnd;
    qsizetype end = it->secondStart;
    if (end < 0) {
        // no closing marker: the record ends where the next record's marker begins
        const auto next = std::lower_bound(m_starts.cbegin(), m_starts.cend(), start);
        end = next == m_starts.cend() ? m_payload.size() : *next;
    }
    return m_payload.sliced(start, end - start);
}

QString field(QStringView record, const QString& tag)
{
    const qsizetype at = record.indexOf(tag);
    if (at < 0)
        return QString();
    const qsizetype start = at + tag.size();
    const qsizetype end = record.indexOf(tag, start);
    return (end < 0 ? record.sliced(start) : record.sliced(start, end - start)).toString();
}

// One pass notes where the value of each tag lies, so reading many tags does not search the record
// again. The first copy of a tag opens a value that runs to the end of the record, the second
// closes it, and later copies change nothing. Tags of other names inside a value do not end it.
Fields::Fields(QStringView record) : m_record(record)
{
    const qsizetype n = record.size();
    qsizetype at = record.indexOf(u"</");
    while (at >= 0) {
        // a tag is "</" NAME "/>" with a name of letters and digits
        qsizetype p = at + 2;
        while (p < n && record[p].isLetterOrNumber())
            ++p;
        if (p == at + 2 || p + 1 >= n || record[p] != QLatin1Char('/') || record[p + 1] != QLatin1Char('>')) {
            at = record.indexOf(u"</", at + 2);
            continue;
        }
        const QStringView name = record.sliced(at + 2, p - at - 2);
        const qsizetype after = p + 2;
        auto it = m_spans.find(name);
        if (it == m_spans.end()) {
            m_spans.insert(name, Span{after, n, false});
        } else if (!it->closed) {
            it->end = at; // the second copy closes the value
            it->closed = true;
        }
        at = record.indexOf(u"</", after);
    }
}

QString Fields::value(const QString& tag) const
{
    // tag is "</NAME/>"
    if (tag.size() < 5)
        return field(m_record, tag);
    // The spans are keyed by the bare name, so two characters come off each end of the tag.
    const auto it = m_spans.constFind(QStringView(tag).sliced(2, tag.size() - 4));
    if (it == m_spans.cend())
        return QString();
    return m_record.sliced(it->start, it->end - it->start).toString();
}

// `value` is written only on success. The C locale makes the point the decimal sign whatever the
// user's settings are, and group separators are refused, so 1,234.50 fails while 1234.50 is read.
bool readNumber(const QString& text, double& value)
{
    static const QLocale c = [] {
        QLocale l = QLocale::c();
        l.setNumberOptions(QLocale::RejectGroupSeparator);
        return l;
    }();
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    const double v = c.toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool readAmount(const QString& text, double& value)
{
    double v = 0;
    if (!readNumber(text, v) || !ValueRanges::amountInRange(v))
        return false;
    // Rounded to cents as a typed amount is; what rounds to nothing is no amount to book.
    v = ValueText::roundHalfAway(v, 2);
    if (v == 0)
        return false;
    value = v;
    return true;
}

bool readRate(const QString& text, double& value)
{
    double v = 0;
    if (!readNumber(text, v) || !ValueRanges::rateInRange(v))
        return false;
    value = v;
    return true;
}

bool readDate(const QString& text, QDate& date)
{
    if (text.size() != 10 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-'))
        return false;
    // toInt alone would also take a sign, so +5 could pass as a month; each digit position is
    // therefore checked first.
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return false;
    const QDate d(text.left(4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt());
    if (!ValueRanges::dateInRange(d))
        return false;
    date = d;
    return true;
}

QVector<TypeRecord> parseTypes(const QString& payload)
{
    QVector<TypeRecord> out;
    const RecordIndex index(payload, QStringLiteral("<DCTYPE"));
    const QString sep = QStringLiteral("//////////");
    for (int i = 0; i < index.count(); ++i) {
        const QStringView rec = index.record(i);
        TypeRecord t;
        qsizetype from = 0;
        // The array follows the order of the parts in the record. Rent, ten slashes and T7 give
        // the name Rent and the id T7, while code stays empty. Text after a third separator is
        // dropped.
        QString* fields[] = {&t.name, &t.id, &t.code};
        for (QString* f : fields) {
            if (from < 0)
                break;
            const qsizetype at = rec.indexOf(sep, from);
            *f = (at < 0 ? rec.sliced(from) : rec.sliced(from, at - from)).toString();
            from = at < 0 ? -1 : at + sep.size();
        }
        out.append(std::move(t));
    }
    keepLastOfEachID(out, [](const TypeRecord& t) { return t.id; });
    return out;
}

QVector<PersonRecord> parsePeople(const QString& payload)
{
    QVector<PersonRecord> out;
    const RecordIndex index(payload, QStringLiteral("<CLIENTCONTACT"));
    out.reserve(index.count());
    for (int i = 0; i < index.count(); ++i) {
        const QStringView rec = index.record(i);
        PersonRecord p;
        p.text = rec.toString();
        const Fields f(rec);
        p.id = f.value(QStringLiteral("</ID/>"));
        p.firstName = f.value(QStringLiteral("</FirstName/>"));
        p.lastName = f.value(QStringLiteral("</LastName/>"));
        p.addressBookID = f.value(QStringLiteral("</AddressBookID/>"));
        out.append(std::move(p));
    }
    // blank lines are spacers, not people: each stays
    keepLastOfEachID(out, [](const PersonRecord& p) {
        return same(p.id, QStringLiteral("BLANKLINE")) ? QString() : p.id;
    });
    return out;
}

// The texts are filled in even when a value cannot be read, so an unreadable item can still be
// shown; amount, date and rate count only when `readable` is set. An empty date or rate is
// allowed, but one that is present must be valid.
TransferItem readTransferItem(const QString& text)
{
    TransferItem t;
    t.text = text;
    const Fields f(text);
    t.id = f.value(QStringLiteral("</ID/>"));
    t.description = f.value(QStringLiteral("</DESCRIPTION/>"));
    t.amountText = f.value(QStringLiteral("</AMOUNT/>"));
    t.currency = f.value(QStringLiteral("</CURRENCY/>"));
    t.sqlDate = f.value(QStringLiteral("</SQLDATE/>"));
    t.debtType = f.value(QStringLiteral("</DEBTTYPE/>"));
    t.paid = f.value(QStringLiteral("</PAID/>"));
    t.itemExchange = f.value(QStringLiteral("</ITEMEXCHANGE/>"));
    t.payeeID = f.value(QStringLiteral("</PAYEEID/>"));
    bool ok = readAmount(t.amountText, t.amount);
    if (!t.sqlDate.isEmpty())
        ok = readDate(t.sqlDate, t.date) && ok;
    if (!t.itemExchange.isEmpty()) {
        t.hasExchange = readRate(t.itemExchange, t.exchange);
        ok = ok && t.hasExchange;
    }
    t.readable = ok;
    return t;
}

QVector<TransferItem> parseTransferItems(const QString& payload)
{
    QVector<TransferItem> out;
    const RecordIndex index(payload, QStringLiteral("<POSSIBLTRANSACTIONITEM"));
    out.reserve(index.count());
    for (int i = 0; i < index.count(); ++i)
        out.append(readTransferItem(index.record(i).toString()));
    keepLastOfEachID(out, [](const TransferItem& t) { return t.id; });
    return out;
}

bool SyncInvoice::paid() const { return same(paidText, QStringLiteral("YES")); }

// The outputs are fit for use only when this returns true, since amount may already be set when a
// date fails. An empty date text gives a null date, and `exchange` is left untouched when the
// invoice has no rate of its own.
bool SyncInvoice::read(double& amount, QDate& dateFrom, QDate& datePaid, bool& hasExchange,
                          double& exchange) const
{
    if (id.isEmpty() || !readAmount(amountText, amount))
        return false;
    dateFrom = QDate();
    datePaid = QDate();
    if (!dateFromText.isEmpty() && !readDate(dateFromText, dateFrom))
        return false;
    if (!datePaidText.isEmpty() && !readDate(datePaidText, datePaid))
        return false;
    hasExchange = !itemExchange.isEmpty();
    if (hasExchange && !readRate(itemExchange, exchange))
        return false;
    return true;
}

// Invoices are parted by a marker without a number, which RecordIndex would pass over, so the
// payload is cut at each marker here. Empty pieces, such as the one before a leading marker, give
// no invoice.
QVector<SyncInvoice> parseInvoices(const QString& payload)
{
    QVector<SyncInvoice> out;
    const QString marker = QStringLiteral("<POSSIBLTRANSACTIONITEM>");
    qsizetype from = 0;
    while (from <= payload.size()) {
        qsizetype at = payload.indexOf(marker, from);
        const qsizetype end = at < 0 ? payload.size() : at;
        const QStringView piece = QStringView(payload).sliced(from, end - from);
        if (!piece.isEmpty()) {
            SyncInvoice inv;
            const Fields f(piece);
            inv.id = f.value(QStringLiteral("</ID/>"));
            inv.paidText = f.value(QStringLiteral("</PAID/>"));
            inv.datePaidText = f.value(QStringLiteral("</SQLDATEPAID/>"));
            inv.dateFromText = f.value(QStringLiteral("</SQLDATEFROM/>"));
            inv.amountText = f.value(QStringLiteral("</AMOUNT/>"));
            inv.currency = f.value(QStringLiteral("</CURRENCY/>"));
            inv.itemExchange = f.value(QStringLiteral("</ITEMEXCHANGE/>"));
            inv.payeeID = f.value(QStringLiteral("</PAYEEID/>"));
            inv.memo = f.value(QStringLiteral("</MEMO/>"));
            out.append(std::move(inv));
        }
        if (at < 0)
            break;
        from = at + marker.size();
    }
    keepLastOfEachID(out, [](const SyncInvoice& inv) { return inv.id; });
    return out;
}

// Values are kept as text, so reading the exchange rate is left to the caller.
QVector<CurrencyRecord> parseCurrencies(const QString& payload)
{
    QVector<CurrencyRecord> out;
    const RecordIndex index(payload, QStringLiteral("<CURRENCY"));
    for (int i = 0; i < index.count(); ++i) {
        const QStringView rec = index.record(i);
        out.append(CurrencyRecord{field(rec, QStringLiteral("</ID/>")), field(rec, QStringLiteral("</CHAR/>")),
                                  field(rec, QStringLiteral("</ONLINEID/>")),
                                  field(rec, QStringLiteral("</EXCHANGE/>"))});
    }
    return out;
}

} // namespace SyncProtocol
