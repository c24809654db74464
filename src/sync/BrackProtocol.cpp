/*
 * Builds the requests sent to Brackenwell and turns the bytes that come back into replies and
 * typed records. Bytes go through ReplyFramer::feed, which cuts whole replies out of the stream
 * and keeps a partial one for the next call. The parse functions take the payload of one reply,
 * split it into records and read the tagged values with field(). Values are kept as text;
 * readNumber and readDate decide whether a text counts as a number or a date. Bad input shows as a
 * false result, an empty string or a cleared flag, and nothing here touches a socket or the
 * company file.
 */
#include "sync/BrackProtocol.h"

#include <QLocale>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>

namespace BrackProtocol {

namespace {
const QByteArray Separator = QByteArrayLiteral("<BRKDO>");
// Must equal the length of Separator: the offsets and the look-back of the framer are computed
// from it.
constexpr qsizetype SepLen = 7;
} // namespace

QByteArray listRequest(const QString& what)
{
    return (QStringLiteral("<QMKDO>00001<QMKDO>") + what + QStringLiteral("<QMKDO>")).toUtf8();
}

QByteArray transferRequest(const QString& what, const QString& mode, const QString& since)
{
    // Mode, item and time travel as one part joined by three hyphens: 02, DEBTS and all become
    // 02---DEBTS---all.
    return (QStringLiteral("<QMKDO>00002<QMKDO>") + mode + QStringLiteral("---") + what + QStringLiteral("---")
            + since + QStringLiteral("<QMKDO>"))
        .toUtf8();
}

// ---- framing ------------------------------------------------------------------------------------

qsizetype ReplyFramer::MaxBytes = qsizetype(64) * 1024 * 1024;

// The offsets point into m_buf, so buffer and offsets have to be reset together.
void ReplyFramer::clear()
{
    m_buf.clear();
    m_scan = 0;
    m_seps = 0;
    m_kindStart = m_payloadStart = 0;
}

// A reply is three separators, with the kind between the first two and the payload between the
// last two; m_seps counts those found so far. This state lives in members, so a reply may arrive
// over several calls, and one call may append several replies. BadText can be returned together
// with good replies in `out`.
ReplyFramer::Error ReplyFramer::feed(const QByteArray& bytes, QVector<Reply>& out)
{
    m_buf.append(bytes);
    // Checked on all buffered bytes before a reply is cut out, so a piece that passes the limit
    // yields no replies, and the partial one is lost too.
    if (m_buf.size() > MaxBytes) {
        clear();
        return Error::TooLarge;
    }
    Error result = Error::None;
    // If an earlier call found the end of the kind, it is recovered here, one separator before the
    // payload: a kind of 6 bytes puts the payload at 7 + 6 + 7 = 20, and 20 - 7 = 13 is the end of
    // the kind. In the earlier states the value is overwritten before it is used.
    qsizetype kindEnd = m_payloadStart - SepLen;
    for (;;) {
        const qsizetype at = m_buf.indexOf(Separator, m_scan);
        if (at < 0) {
            if (m_seps == 0) {
                // text before a reply is ignored; keep only what may be the start of a separator
                if (m_buf.size() > SepLen - 1)
                    m_buf = m_buf.right(SepLen - 1);
                m_scan = 0;
            } else {
                // A separator may be split between two pieces, so the last six bytes are searched
                // again with the next piece. The maximum keeps the scan from going back over a
                // separator already counted.
                m_scan = std::max(m_scan, m_buf.size() - (SepLen - 1));
            }
            return result;
        }
        if (m_seps == 0) {
            // Dropping what precedes the separator puts it at offset 0, which is why the kind
            // starts at SepLen.
            m_buf.remove(0, at);
            m_seps = 1;
            m_kindStart = SepLen;
            m_scan = SepLen;
            continue;
        }
        if (m_seps == 1) {
            kindEnd = at;
            m_payloadStart = at + SepLen;
            m_seps = 2;
            m_scan = m_payloadStart;
            continue;
        }
        // the third separator: the reply is whole
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        Reply reply;
        reply.kind = decoder.decode(QByteArrayView(m_buf).sliced(m_kindStart, kindEnd - m_kindStart));
        reply.payload = decoder.decode(QByteArrayView(m_buf).sliced(m_payloadStart, at - m_payloadStart));
        // One decoder reads both parts, so an error in the kind or in the payload drops the reply.
        // Each reply gets a new decoder, so the error does not carry over to the next.
        if (decoder.hasError())
            result = Error::BadText; // this reply is dropped; the ones after it still count
        else
            out.append(std::move(reply));
        m_buf.remove(0, at + SepLen);
        m_seps = 0;
        m_scan = 0;
    }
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
        // The scan stops after ten digits, so a longer number is refused here too; nine digits, at
        // most 999999999, fit an int.
        if (digits == 0 || digits > 9 || p >= n || payload[p] != QLatin1Char('>'))
            continue;
        if (digits > 1 && payload[digitsStart] == QLatin1Char('0'))
            continue; // no leading zeros
        const int number = QStringView(payload).sliced(digitsStart, digits).toInt();
        m_starts.append(at);
        // The first marker of a number opens its record and the second closes it; further ones
        // change neither mark.
        Marks& m = m_marks[number];
        if (m.firstEnd < 0)
            m.firstEnd = p + 1;
        else if (m.secondStart < 0)
            m.secondStart = at;
        from = p + 1;
    }
    // Records count from 0 up to the first gap: with markers 0, 1 and 3 the count is 2, and loops
    // up to count() do not reach record 3.
    while (m_marks.contains(m_count))
        ++m_count;
}

// With DCTYPE0 markers at offsets 0 and 13, the first ends at 9 and the record is the four
// characters from 9 to 12. An unknown number gives an empty view. The view owns no text.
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
        // The search needs sorted starts, which holds because the constructor appends them in
        // payload order.
        end = next == m_starts.cend() ? m_payload.size() : *next;
    }
    return m_payload.sliced(start, end - start);
}

// The same tag stands before and after a value. Without a second tag the value runs to the end of
// the record; without the tag the result is an empty string.
QString field(QStringView record, const QString& tag)
{
    const qsizetype at = record.indexOf(tag);
    if (at < 0)
        return QString();
    const qsizetype start = at + tag.size();
    const qsizetype end = record.indexOf(tag, start);
    return (end < 0 ? record.sliced(start) : record.sliced(start, end - start)).toString();
}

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
    // A conversion can succeed with infinity or NaN, which no amount or rate may be. `value` is
    // left alone on failure.
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool readDate(const QString& text, QDate& date)
{
    if (text.size() != 10 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-'))
        return false;
    // toInt would also take a sign, so each place must hold a plain digit.
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return false;
    // Refuses days the calendar lacks, such as 2023-02-30.
    const QDate d(text.left(4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt());
    if (!d.isValid())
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
        QString* fields[] = {&t.name, &t.id, &t.code};
        // Name, ID and code are taken in this order; when a separator is missing, the fields after
        // it stay empty.
        for (QString* f : fields) {
            if (from < 0)
                break;
            const qsizetype at = rec.indexOf(sep, from);
            *f = (at < 0 ? rec.sliced(from) : rec.sliced(from, at - from)).toString();
            from = at < 0 ? -1 : at + sep.size();
        }
        out.append(std::move(t));
    }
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
        p.id = field(rec, QStringLiteral("</ID/>"));
        p.firstName = field(rec, QStringLiteral("</FirstName/>"));
        p.lastName = field(rec, QStringLiteral("</LastName/>"));
        p.addressBookID = field(rec, QStringLiteral("</AddressBookID/>"));
        out.append(std::move(p));
    }
    return out;
}

TransferItem readTransferItem(const QString& text)
{
    TransferItem t;
    t.text = text;
    t.id = field(text, QStringLiteral("</ID/>"));
    t.description = field(text, QStringLiteral("</DESCRIPTION/>"));
    t.amountText = field(text, QStringLiteral("</AMOUNT/>"));
    t.currency = field(text, QStringLiteral("</CURRENCY/>"));
    t.sqlDate = field(text, QStringLiteral("</SQLDATE/>"));
    t.debtType = field(text, QStringLiteral("</DEBTTYPE/>"));
    t.paid = field(text, QStringLiteral("</PAID/>"));
    t.itemExchange = field(text, QStringLiteral("</ITEMEXCHANGE/>"));
    t.payeeID = field(text, QStringLiteral("</PAYEEID/>"));
    bool ok = readNumber(t.amountText, t.amount);
    // An absent date or rate is no fault, but one that is present must read. readDate stands
    // before `ok` so the date is filled in even when the amount failed.
    if (!t.sqlDate.isEmpty())
        ok = readDate(t.sqlDate, t.date) && ok;
    if (!t.itemExchange.isEmpty()) {
        // A rate of 0 or below counts as unreadable, so it clears both hasExchange and readable.
        t.hasExchange = readNumber(t.itemExchange, t.exchange) && t.exchange > 0;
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
    return out;
}

bool BRKInvoiceInfo::paid() const { return same(sPaid, QStringLiteral("YES")); }

bool BRKInvoiceInfo::read(double& amount, QDate& dateFrom, QDate& datePaid, bool& hasExchange,
                          double& exchange) const
{
    // The outputs count only when the result is true, as a later failure leaves earlier ones
    // filled in. `exchange` is not written when the invoice has no rate.
    if (sID.isEmpty() || !readNumber(sAmount, amount))
        return false;
    dateFrom = QDate();
    datePaid = QDate();
    if (!sDateFrom.isEmpty() && !readDate(sDateFrom, dateFrom))
        return false;
    if (!sDatePaid.isEmpty() && !readDate(sDatePaid, datePaid))
        return false;
    hasExchange = !sExchange.isEmpty();
    if (hasExchange && (!readNumber(sExchange, exchange) || exchange <= 0))
        return false;
    return true;
}

QVector<BRKInvoiceInfo> parseInvoices(const QString& payload)
{
    QVector<BRKInvoiceInfo> out;
    const QString marker = QStringLiteral("<POSSIBLTRANSACTIONITEM>");
    qsizetype from = 0;
    // Invoice markers have no number and serve as dividers. A marker at the very end leaves `from`
    // equal to the size, which gives one last empty piece that is skipped.
    while (from <= payload.size()) {
        qsizetype at = payload.indexOf(marker, from);
        const qsizetype end = at < 0 ? payload.size() : at;
        const QStringView piece = QStringView(payload).sliced(from, end - from);
        if (!piece.isEmpty()) {
            BRKInvoiceInfo inv;
            inv.sID = field(piece, QStringLiteral("</ID/>"));
            inv.sPaid = field(piece, QStringLiteral("</PAID/>"));
            inv.sDatePaid = field(piece, QStringLiteral("</SQLDATEPAID/>"));
            inv.sDateFrom = field(piece, QStringLiteral("</SQLDATEFROM/>"));
            inv.sAmount = field(piece, QStringLiteral("</AMOUNT/>"));
            inv.sCurrency = field(piece, QStringLiteral("</CURRENCY/>"));
            inv.sExchange = field(piece, QStringLiteral("</ITEMEXCHANGE/>"));
            inv.sPayee = field(piece, QStringLiteral("</PAYEEID/>"));
            inv.sMemo = field(piece, QStringLiteral("</MEMO/>"));
            out.append(std::move(inv));
        }
        if (at < 0)
            break;
        from = at + marker.size();
    }
    return out;
}

QVector<CurrencyRecord> parseCurrencies(const QString& payload)
{
    QVector<CurrencyRecord> out;
    const RecordIndex index(payload, QStringLiteral("<CURRENCY"));
    for (int i = 0; i < index.count(); ++i) {
        const QStringView rec = index.record(i);
        // Filled by position, so the order here must follow the members of CurrencyRecord.
        out.append(CurrencyRecord{field(rec, QStringLiteral("</ID/>")), field(rec, QStringLiteral("</CHAR/>")),
                                  field(rec, QStringLiteral("</ONLINEID/>")),
                                  field(rec, QStringLiteral("</EXCHANGE/>"))});
    }
    return out;
}

} // namespace BrackProtocol
