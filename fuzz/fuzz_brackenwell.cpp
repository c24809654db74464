// Brackenwell replies from any bytes: the framer fed in pieces of every size while the replies
// it completes go through the reply queue, held at times as during a write of received items;
// then each reply's payload through the readers of types, people, items, invoices and
// currencies.
#include "sync/SyncProtocol.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace SyncProtocol;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    ReplyFramer framer;
    ReplyQueue queue;
    QVector<Reply> replies;
    QVector<Reply> handed;
    // requests for some kinds, more than one of a kind; the reply of any other kind is dropped
    const QDateTime sent(QDate(2026, 1, 1), QTime(0, 0));
    for (const char* kind : {"CURRENCIES", "02-DEBTS", "02-debts", "EMPLOYEES", "K"})
        queue.asked(QString::fromLatin1(kind), false, sent);
    int asked = 5, accepted = 0, dropped = 0;
    // the first byte sets the piece size, so replies split across reads are tried too; each
    // piece's first byte says whether a write runs while it arrives (replies then wait)
    const qsizetype step = size > 0 ? 1 + data[0] % 64 : 1;
    for (qsizetype at = 0; at < bytes.size(); at += step) {
        const qsizetype before = replies.size();
        framer.feed(bytes.mid(at, step), replies);
        for (qsizetype i = before; i < replies.size(); ++i) {
            Reply copy = replies[i];
            if (queue.accept(std::move(copy)))
                ++accepted;
            else
                ++dropped;
        }
        const bool writing = (data[at] & 1) != 0;
        while (!writing && queue.hasNext())
            handed.append(queue.takeNext().reply);
    }
    while (queue.hasNext())
        handed.append(queue.takeNext().reply);
    // nothing accepted is lost, and nothing is handed on that nobody asked for
    if (handed.size() != accepted || accepted + dropped != replies.size() || accepted > asked)
        __builtin_trap();
    // accepted replies keep the order in which they arrived
    qsizetype next = 0;
    for (const Reply& r : handed) {
        while (next < replies.size() && (replies[next].kind != r.kind || replies[next].payload != r.payload))
            ++next;
        if (next == replies.size())
            __builtin_trap();
        ++next;
    }
    QVector<QString> payloads{QString::fromUtf8(bytes)};
    for (const Reply& r : replies)
        payloads.append(r.payload);
    for (const QString& p : payloads) {
        parseTypes(p);
        parsePeople(p);
        for (const TransferItem& t : parseTransferItems(p))
            (void)t.readable;
        for (const SyncInvoice& inv : parseInvoices(p)) {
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
