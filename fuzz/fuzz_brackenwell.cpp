// Brackenwell replies from any bytes: the framer fed in pieces of every size, then each reply's
// payload through the readers of types, people, items, invoices and currencies.
#include "sync/BrackProtocol.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace BrackProtocol;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    ReplyFramer framer;
    QVector<Reply> replies;
    // the first byte sets the piece size, so replies split across reads are tried too
    const qsizetype step = size > 0 ? 1 + data[0] % 64 : 1;
    for (qsizetype at = 0; at < bytes.size(); at += step)
        framer.feed(bytes.mid(at, step), replies);
    QVector<QString> payloads{QString::fromUtf8(bytes)};
    for (const Reply& r : replies)
        payloads.append(r.payload);
    for (const QString& p : payloads) {
        parseTypes(p);
        parsePeople(p);
        for (const TransferItem& t : parseTransferItems(p))
            (void)t.readable;
        for (const BRKInvoiceInfo& inv : parseInvoices(p)) {
            double amount = 0, rate = 0;
            QDate from, paid;
            bool hasRate = false;
            inv.read(amount, from, paid, hasRate, rate);
        }
        parseCurrencies(p);
        const Fields f(p);
        if (f.value(QStringLiteral("</ID/>")) != field(p, QStringLiteral("</ID/>")))
            __builtin_trap(); // the one-pass reader answers as the plain one
    }
    return 0;
}
