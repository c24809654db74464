#include "reports/ReportEngine.h"

#include "reports/ReportSections.h"

#include "controls/TextFit.h"

#include "model/Formatters.h"
#include "model/StoredDates.h"
#include "model/ValueText.h"
#include "model/Localization.h"
#include "platform/Clock.h"
#include "platform/Db.h"

#include <QDate>
#include <sqlite3.h>
#include <QPainter>
#include <QSet>
#include <optional>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace Reports {

using namespace Internal;

namespace {

QString tr(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

QStringList defaultTypeNames()
{
    QStringList names;
    for (const char* n : {"Bank", "Cash", "Credit Card", "Income", "Expense", "Accounts Receivable",
                          "Accounts Payable", "Asset", "Liability", "Equity"})
        names << tr(n);
    return names;
}

// ---- drawing ------------------------------------------------------------------------------

class Drawer {
public:
    Drawer(const Options& o, const Data& d, Graphics& g, bool toScreen, const StopTest& cancel)
        : o(o), d(d), g(g), toScreen(toScreen), cancel(cancel), fa(o.fontAdjustment), lineUnit(o.fontAdjustment + 15)
    {
        typeNames = o.accountTypeNames.isEmpty() ? defaultTypeNames() : o.accountTypeNames;
    }

    DrawResult run()
    {
        DrawResult r;
        // The page and the title.
        g.setColor(QColor(255, 255, 255));
        g.fillRect(0, 0, g.width(), g.height());
        taxable = -1;
        g.setColor(QColor(0, 0, 0));
        g.setBold(true);
        qint64 y = 50 + drawTitle(reportTitle(o, d), o.reportType == BalanceSheet || o.reportType == CashFlows);
        qint64 usedWidth = 0;

        if (!d.error.isEmpty()) {
            g.drawString(readFailureNotice(d.error), 40, double(y));
            y += lineUnit;
            r.reportHeight = y + 40;
            r.reportWidth = g.width();
            return r;
        }
        // Rows another program stored with a date that does not read, left out by the window.
        if (d.unreadableLeftOut > 0) {
            g.setBold(false);
            g.drawString(StoredDates::leftOutNote(d.unreadableLeftOut), 40, double(y));
            g.setBold(true);
            y += lineUnit;
        }

        bool stop = false;
        switch (o.reportType) {
        case GeneralLedger: {
            double total = 0;
            stop = drawSection(blockSections(o, d).value(0), y, total);
            usedWidth = g.width();
            break;
        }
        case TaxableIncome:
        case DeductibleExpenses:
        case NonTaxableIncome:
        case NonDeductibleExpenses:
        case AllIncome:
        case AllExpenses: {
            double total = 0;
            stop = listWithTotal(blockSections(o, d).value(0), tr("TOTAL"), y, total);
            if (!stop)
                usedWidth = g.width();
            break;
        }
        case TaxableIncomeAndDeductibleExpenses:
        case NonTaxableIncomeAndNonDeductibleExpenses:
        case AllIncomeAndExpenses:
        case ProfitAndLoss: {
            const QVector<Section> sections = blockSections(o, d);
            double income = 0, expense = 0;
            stop = listWithTotal(sections.value(0), tr("INCOME TOTAL"), y, income);
            if (stop)
                break;
            y += 2 * lineUnit;
            stop = listWithTotal(sections.value(1), tr("EXPENSE TOTAL"), y, expense);
            if (stop)
                break;
            y += 2 * lineUnit + 20;
            totalLine(o.reportType == ProfitAndLoss ? tr("NET INCOME") : tr("TOTAL (Income - Expenses)"),
                      income - expense, y, true);
            y += 2 * lineUnit;
            usedWidth = g.width();
            break;
        }
        case SpecificAccount: {
            double total = 0;
            stop = drawAccount(o.accountID, 10, y, total, true, false);
            if (stop)
                break;
            y += 10;
            totalLine(tr("TOTAL"), total, y, false);
            usedWidth = g.width();
            break;
        }
        case BalanceSheet: stop = balanceSheet(y); break;
        case CashFlows: stop = cashFlows(y, usedWidth); break;
        default: break;
        }
        r.reportHeight = y + 40;
        if (interrupted) {
            r.cancelled = true;
            return r;
        }
        if (stop) {
            r.stopped = true;
            r.reportWidth = -1;
            return r;
        }
        r.reportWidth = usedWidth;
        return r;
    }

private:
    // The title, at the left margin or centred. A title wider than the page takes a smaller
    // type, and one still too wide runs on over further lines; returns the height those add.
    qint64 drawTitle(const QString& title, bool atLeft)
    {
        const qint64 left = atLeft ? 40 : 20;
        const qint64 room = std::max<qint64>(40, g.width() - left - 20);
        const int full = int(fa + 12);
        const int size = fitLabel(title, full, [room](int) { return double(room); }, {}, full - std::max(7, full - 4)).size;
        QStringList lines;
        QString line;
        const QStringList words = g.stringWidth(title) > room ? title.split(QLatin1Char(' ')) : QStringList();
        if (words.isEmpty())
            line = title;
        for (const QString& word : words) {
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (!line.isEmpty() && g.stringWidth(longer) > room) {
                lines << line;
                line = word;
            } else {
                line = longer;
            }
        }
        lines << line;
        const qint64 step = size + 4;
        qint64 y = 20;
        for (const QString& text : std::as_const(lines)) {
            const QString shown = g.stringWidth(text) > room ? fit(text, room) : text;
            const double x = atLeft ? double(left) : g.width() / 2.0 - g.stringWidth(shown) / 2.0;
            g.drawString(shown, x, double(y));
            y += step;
        }
        return (lines.size() - 1) * step;
    }

    // A statement line: its label at `x` and its amount ending at `right`, both in type of
    // `size`. A label that would run into the amount takes a smaller type with its amount, and
    // one still too long is cut with dots, so the two never touch.
    void labelAndAmount(const QString& label, qint64 x, const QString& amount, qint64 right, qint64 y, int size)
    {
        const qint64 gap = 10;
        const qint64 end = amount.isNull() ? g.width() - 20 : right;
        const QString shown = fitLabel(label, size, [&](int s) {
            g.setTextSize(s);
            return double(end - x - (amount.isNull() ? 0 : g.stringWidth(amount) + gap));
        }).text;
        g.drawString(shown, double(x), double(y));
        if (!amount.isNull())
            rightAligned(amount, right, y);
    }

    // A label in type of `size` within `room(size)`, smaller by up to `shrink` sizes while that
    // helps, then cut with dots; the type is left at the size found, which is returned with the
    // text to draw.
    // A label that ends in a word of its own (`suffix`, as " Total" after an account's name)
    // keeps that word and has the name before it cut.
    TextFit::PrintedFit fitLabel(const QString& label, int size, const std::function<double(int)>& room,
                                 const QString& suffix = QString(), int shrink = 4)
    {
        auto widthAt = [this](const QString& t, int s) {
            g.setTextSize(s);
            return double(g.stringWidth(t));
        };
        TextFit::PrintedFit f = TextFit::fitPrinted(label, size, shrink, room, widthAt);
        if (f.text != label && !suffix.isEmpty() && label.endsWith(suffix)) {
            const double left = room(f.size) - widthAt(suffix, f.size);
            g.setTextSize(f.size);
            const QString name = fit(label.chopped(suffix.size()), qint64(std::floor(left)));
            f.text = name.isEmpty() ? fit(label, qint64(room(f.size))) : name + suffix;
        }
        g.setTextSize(f.size);
        return f;
    }

    // A closing label (a total or subtotal) with its amount on the line `y`: the amount ends at
    // the right margin, the label ends 120 units left of the sheet's right edge or a gap before
    // the amount, and starts at `left` at the furthest. Both shrink together, then the label is
    // cut (before its `suffix`). Returns where the label starts (its rule starts there too).
    qint64 closingLine(const QString& label, const QString& amount, int size, qint64 left, qint64 y,
                       const QString& suffix = QString())
    {
        const qint64 W = g.width();
        auto labelEnd = [&](int s) {
            g.setTextSize(s);
            return std::min<qint64>(W - 120, W - 20 - g.stringWidth(amount) - 10);
        };
        const auto fit = fitLabel(label, size, [&](int s) { return double(labelEnd(s) - left); }, suffix);
        const QString& shown = fit.text;
        const qint64 end = labelEnd(fit.size); // the size the label is drawn at
        const qint64 x = std::max(left, end - g.stringWidth(shown));
        g.drawString(shown, double(x), double(y));
        rightAligned(amount, W - 20, y);
        return x;
    }

    bool checkCancel()
    {
        if (cancelled(cancel))
            interrupted = true;
        return interrupted;
    }

    // Loop over the top-level accounts of a list or section.
    bool drawSection(const Section& s, qint64& y, double& total)
    {
        taxable = s.taxable;
        for (qint64 id : s.tops) {
            if (drawAccount(id, 10, y, total, true, false))
                return true;
            if (checkPageEnd(y))
                return true;
        }
        return false;
    }

    // A list or section and its total line; true when the report stops.
    bool listWithTotal(const Section& s, const QString& label, qint64& y, double& total)
    {
        if (drawSection(s, y, total))
            return true;
        y += 10;
        totalLine(label, total, y, false);
        return false;
    }

    bool checkPageEnd(qint64& y)
    {
        if (checkCancel())
            return true;
        if (!toScreen) {
            if (!g.hasPageSetup())
                return false;
            const double limit = g.pageHeight() - std::fabs(2 * g.pageTop());
            if (double(y + 60) >= limit) {
                y = lineUnit * 2;
                g.nextPage();
            }
            return false;
        }
        if (y + 200 >= g.height()) {
            g.setColor(QColor(0, 0, 0));
            g.setBold(true);
            // The notice shows whole on the picture's width: smaller type, then one line per
            // sentence.
            const QString notice = tr("Report too long to load. Please print or Generate to PDF to continue viewing.");
            const qint64 room = g.width() - 20;
            int size = int(fa + 14);
            g.setTextSize(size);
            while (size > 8 && g.stringWidth(notice) > room)
                g.setTextSize(--size);
            if (g.stringWidth(notice) <= room) {
                g.drawString(notice, 10, double(y + 20));
                y += 20;
                return true;
            }
            const int split = int(notice.indexOf(QLatin1String(". "))) + 1;
            const QStringList parts = split > 0 ? QStringList{notice.left(split), notice.mid(split + 1)} : QStringList{notice};
            for (const QString& part : parts) {
                g.drawString(part, 10, double(y + 20));
                y += 20;
            }
            return true;
        }
        return false;
    }

    void rightAligned(const QString& text, qint64 rightEdge, qint64 y)
    {
        g.drawString(text, double(rightEdge - g.stringWidth(text)), double(y));
    }

    // The text cut with dots to be narrower than `maxWidth` in the current type (nothing when
    // not even the dots are).
    QString fit(const QString& text, qint64 maxWidth)
    {
        return TextFit::elidePrinted(text, double(maxWidth), [this](const QString& t) { return double(g.stringWidth(t)); });
    }

    void totalLine(const QString& label, double value, qint64& y, bool last)
    {
        paperCheck(y);
        g.setColor(QColor(0, 0, 0));
        g.setBold(true);
        const qint64 W = g.width();
        const qint64 x = closingLine(label, amountText(value), int(fa + (last ? 14 : 12)), 20, y);
        const qint64 r1 = y - (fa + (last ? 19 : 17));
        const qint64 r2 = y - (fa + (last ? 21 : 19));
        g.drawLine(int(x), int(r1), int(W - 20), int(r1));
        g.drawLine(int(x), int(r2), int(W - 20), int(r2));
    }

    QString currencyText(int index) const { return index >= 0 && index < d.currencyTexts.size() ? d.currencyTexts[index] : QString(); }

    QString rowDate(const ItemRow& r) const
    {
        const QString dateText = QString::fromUtf8(d.dates.data() + r.dateOffset, int(r.dateLength));
        // A stored date that does not read shows as it is stored.
        const QDateTime date = Db::parseStoredDate(dateText);
        return date.isValid() ? ValueText::formatDate(date) : dateText;
    }
    QString rowAmount(const ItemRow& r, bool trans) const
    {
        QString amount = amountText(r.shown);
        if (trans)
            amount += QLatin1Char(' ') + currencyText(r.currency);
        return amount;
    }

    // Where the columns of the transaction rows stand, the same in every block of the report.
    // Each column starts at its designed place, or further right where the widest date or check
    // number of the report (at the rows' size, and the heading above it) would reach it; the
    // payee, account and memo move right together, and the memo ends a gap before the widest
    // amount of the report. Payee and account names are cut a gap before the next column. On a
    // page too narrow for a useful memo column beside the account (A4 paper), each memo takes a
    // line of its own under its row, from the payee's column to the amount's.
    struct RowColumns {
        qint64 date = 0, number = 0, payee = 0, account = 0, memo = 0;
        qint64 payeeWidth = 117, accountWidth = 122, memoWidth = 0;
        bool memoBelow = false;
        bool anyMemo = false; // a row of the block has a memo
    };
    // The widest date, check number and amount a row of the report can show, at the rows' size
    // and with the headings above them: measured once a drawing from the widest date of the
    // format and the largest figures of every block, not text by text.
    struct RowWidths {
        qint64 date = 0, number = 0, amount = 0;
    };
    std::optional<RowWidths> m_rowWidths;
    RowWidths rowWidths()
    {
        if (m_rowWidths)
            return *m_rowWidths;
        RowWidths w;
        g.setBold(true);
        g.setTextSize(int(fa + 9));
        w.date = g.stringWidth(tr("Date"));
        w.number = g.stringWidth(tr("Num"));
        w.amount = g.stringWidth(tr("Amount"));
        g.setBold(false);
        g.setTextSize(int(fa + 10));
        qint64 lowCheck = 0, highCheck = 0;
        double lowAmount = 0, highAmount = 0;
        bool anyDate = false;
        for (const Block& block : d.blocks) {
            for (const ItemRow& r : block.rows) {
                lowCheck = std::min(lowCheck, r.check);
                highCheck = std::max(highCheck, r.check);
                lowAmount = std::min(lowAmount, r.shown);
                highAmount = std::max(highAmount, r.shown);
                anyDate = anyDate || r.dateLength > 0;
                // a stored date that does not read shows as it is stored: measured as such
                if (r.dateLength > 0 &&
                    !StoredDates::reads(SQLITE_TEXT, std::string_view(d.dates.data() + r.dateOffset, r.dateLength)))
                    w.date = std::max<qint64>(w.date, g.stringWidth(rowDate(r)));
            }
        }
        if (anyDate)
            for (int month = 1; month <= 12; ++month) // two-digit days in every month's name
                w.date = std::max<qint64>(w.date, g.stringWidth(ValueText::formatDate(QDate(2028, month, 28))));
        for (const qint64 check : {lowCheck, highCheck})
            if (check != 0)
                w.number = std::max<qint64>(w.number, g.stringWidth(QString::number(check)));
        QString widestCurrency;
        if (isTrans(o.displayedCurrency))
            for (const QString& text : d.currencyTexts)
                if (g.stringWidth(text) > g.stringWidth(widestCurrency))
                    widestCurrency = text;
        for (const double amount : {lowAmount, highAmount}) {
            const QString text = amountText(amount) + (widestCurrency.isEmpty() ? QString() : QLatin1Char(' ') + widestCurrency);
            w.amount = std::max<qint64>(w.amount, g.stringWidth(text));
        }
        m_rowWidths = w;
        return w;
    }
    RowColumns rowColumns(qint64 indent, const Block* block)
    {
        const qint64 gap = 8;
        const RowWidths widths = rowWidths();
        const qint64 dateWidth = widths.date, numberWidth = widths.number, amountWidth = widths.amount;
        g.setBold(false);
        g.setTextSize(int(fa + 10));
        RowColumns c;
        if (block)
            for (const ItemRow& r : block->rows)
                c.anyMemo = c.anyMemo || r.memoLength > 0;
        const qint64 W = g.width();
        c.date = indent + 30;
        c.number = std::max(indent + 90, c.date + dateWidth + gap);
        c.payee = std::max(indent + 140, c.number + numberWidth + gap);
        const qint64 shift = c.payee - (indent + 140);
        c.account = indent + 265 + shift;
        c.memo = indent + 395 + shift;
        const qint64 amountLeft = W - 20 - amountWidth - gap;
        c.memoWidth = std::max<qint64>(0, std::min<qint64>(W - 515, amountLeft - c.memo));
        g.setBold(true);
        g.setTextSize(int(fa + 9));
        const qint64 usefulMemo = std::max<qint64>(120, g.stringWidth(tr("Memo")) + gap);
        g.setBold(false);
        if (c.memoWidth < usefulMemo) {
            // the memo's own line has no amount: it runs to the right margin
            c.memoBelow = true;
            c.memo = c.payee;
            c.memoWidth = std::max<qint64>(0, W - 20 - c.memo);
            c.accountWidth = std::max<qint64>(0, std::min(c.accountWidth, amountLeft - gap - c.account));
        }
        g.setTextSize(int(fa + 10));
        return c;
    }

    // The account block: the account with its rows and sub-accounts; true when the report stops.
    bool drawAccount(qint64 id, qint64 indent, qint64& y, double& total, bool withSubAccounts, bool isSubAccount)
    {
        if (o.excludedAccounts.contains(id))
            return false;
        if (checkCancel())
            return true;
        paperCheck(y);
        const double atEntry = total;
        const qint64 W = g.width();
        const qint64 line = lineUnit;
        const auto blockIt = d.blocks.constFind(id);
        g.setColor(QColor(0, 0, 0));
        g.setBold(!isSubAccount);
        const AccountRec* a = d.account(id);
        const qint64 type = a ? a->type : -1;
        const bool balanceAccount = type != 3 && type != 4;
        QString head, headType;
        if (a && type >= 0 && type < typeNames.size()) {
            headType = QLatin1Char(' ') + typeNames.at(int(type));
            head = a->name + headType;
        }
        // Without rows the account's own amount (its subtotal, or its total when it has no
        // sub-accounts) ends this line: the heading ends a gap before it, both in type smaller
        // by as much as the heading needs (up to four sizes), then the heading is cut.
        int headShrink = 0;
        {
            const QString ownAmount =
                amountText((atEntry + (blockIt != d.blocks.constEnd() ? blockIt->counted : 0)) - atEntry, balanceAccount);
            const int size = int(fa + 11);
            const TextFit::PrintedFit shown = fitLabel(head, size, [&](int s) {
                qint64 end = W - 20;
                if (!o.drawEachItem) {
                    g.setTextSize(s - 1);
                    end -= g.stringWidth(ownAmount) + 10;
                }
                return double(end - (indent + 20));
            }, headType);
            headShrink = size - shown.size;
            g.drawString(shown.text, double(indent + 20), double(y));
        }
        if (o.drawEachItem || !isSubAccount)
            g.drawLine(int(indent + 20), int(y + 2), int(W - 20), int(y + 2));
        if (o.drawEachItem)
            y += line;

        const RowColumns cols = o.drawEachItem ? rowColumns(indent, blockIt != d.blocks.constEnd() ? &*blockIt : nullptr)
                                               : RowColumns();
        if (o.drawEachItem && !isSubAccount) {
            g.setColor(QColor(150, 150, 150));
            g.setTextSize(int(fa + 9));
            g.setBold(true); // as the account line above it
            g.drawString(tr("Date"), double(cols.date), double(y));
            g.drawString(tr("Num"), double(cols.number), double(y));
            g.drawString(tr("Payee"), double(cols.payee), double(y));
            g.drawString(tr("Account To/From"), double(cols.account), double(y));
            if (cols.memoWidth > 0 && !cols.memoBelow)
                g.drawString(tr("Memo"), double(cols.memo), double(y));
            const QString amount = tr("Amount");
            g.drawString(amount, double(W - g.stringWidth(amount) - 20), double(y));
            y += line;
            if (cols.memoBelow && cols.anyMemo) {
                g.drawString(tr("Memo"), double(cols.memo), double(y));
                y += line;
            }
        }

        if (blockIt != d.blocks.constEnd()) {
            total += blockIt->counted;
            if (o.drawEachItem) {
                const bool trans = isTrans(o.displayedCurrency);
                for (const ItemRow& r : blockIt->rows) {
                    paperCheck(y); // a row and the memo under it on one page
                    g.setColor(QColor(0, 0, 0));
                    g.setTextSize(int(fa + 10));
                    g.setBold(false);
                    g.drawString(rowDate(r), double(cols.date), double(y));
                    if (r.check != 0)
                        g.drawString(QString::number(r.check), double(cols.number), double(y));
                    g.drawString(fit(d.payees.value(r.payee), cols.payeeWidth), double(cols.payee), double(y));
                    g.drawString(fit(d.accountName(r.other), cols.accountWidth), double(cols.account), double(y));
                    const QString memo = QString::fromUtf8(d.memos.data() + r.memoOffset, int(r.memoLength));
                    if (cols.memoWidth > 0 && !cols.memoBelow)
                        g.drawString(fit(memo, cols.memoWidth), double(cols.memo), double(y));
                    rightAligned(rowAmount(r, trans), W - 20, y);
                    y += line;
                    if (cols.memoBelow && !memo.trimmed().isEmpty()) {
                        // a smaller type (by up to two sizes) before the memo is cut
                        const QString shown =
                            fitLabel(memo, int(fa + 10), [&](int) { return double(cols.memoWidth - 1); }, {}, 2).text;
                        g.drawString(shown, double(cols.memo), double(y));
                        y += line;
                    }
                    if (checkPageEnd(y))
                        return true;
                }
            }
        }

        bool subDrawn = false;
        QVector<qint64> subs;
        for (qint64 sub : d.children.value(id))
            if (passesTaxable(d.accounts[sub], taxable) && sub != id)
                subs << sub;
        if (!subs.isEmpty()) {
            if (o.drawEachItem) {
                y += 3;
                paperCheck(y);
            }
            g.setColor(QColor(0, 0, 0));
            g.setBold(false);
            const QString word = QLatin1Char(' ') + tr("Subtotal");
            const QString label = (a ? a->name : QString()) + word;
            const QString amount = amountText(total - atEntry, balanceAccount);
            if (o.drawEachItem) {
                const qint64 x = closingLine(label, amount, int(fa + 10), indent + 20, y, word);
                g.drawLine(int(x), int(y - (fa + 12)), int(W - 20), int(y - (fa + 12)));
            } else {
                g.setTextSize(int(fa + 10) - headShrink); // on the account's line
                rightAligned(amount, W - 20, y);
            }
            y += line;
            for (qint64 sub : subs) {
                if (onPath.contains(sub))
                    continue; // a damaged tree: each account once
                subDrawn = true;
                onPath.insert(id);
                const bool s = drawAccount(sub, indent, y, total, true, true);
                onPath.remove(id);
                if (s)
                    return true;
            }
        }

        if (o.drawEachItem)
            y += 3;
        const bool ownLine = o.drawEachItem || !subs.isEmpty();
        if (ownLine)
            paperCheck(y);
        g.setColor(QColor(0, 0, 0));
        g.setBold(!isSubAccount);
        const QString word = QLatin1Char(' ') + (isSubAccount ? tr("Subtotal") : tr("Total"));
        const QString label = (a ? a->name : QString()) + word;
        const QString amount = amountText(total - atEntry, balanceAccount);
        if (o.drawEachItem || subDrawn) {
            const qint64 x = closingLine(label, amount, int(fa + 10), indent + 20, y, word);
            if (o.drawEachItem || !isSubAccount)
                g.drawLine(int(x), int(y - (fa + 12)), int(W - 20), int(y - (fa + 12)));
        } else {
            // the amount alone: on the account's line when nothing came between
            g.setTextSize(int(fa + 10) - (ownLine ? 0 : headShrink));
            rightAligned(amount, W - 20, y);
        }
        y += isSubAccount ? line : 2 * line;
        if (o.reportType == GeneralLedger && balanceAccount)
            total = atEntry;
        return false;
    }

    // ---- balance sheet ----

    // On paper a fixed line of a statement (heading, total) goes to the next page too when the
    // page is full, so the statement's end never falls below the sheet.
    void paperCheck(qint64& y)
    {
        if (!toScreen)
            checkPageEnd(y);
    }

    void bsLine(const QString& label, const QString& amount, qint64 x, bool bold, qint64& y, qint64 step,
                bool setBlack)
    {
        paperCheck(y);
        if (setBlack)
            g.setColor(QColor(0, 0, 0));
        g.setBold(bold);
        labelAndAmount(label, x, amount, 500, y, int(fa + 12));
        y += step;
    }

    QString figureText(double shown, qint64 account) const
    {
        QString t = amountText(shown);
        if (isTrans(o.displayedCurrency)) {
            const AccountRec* a = d.account(account);
            const int idx = a ? int(d.currencyNames.indexOf(a->currency)) : -1;
            t += QLatin1Char(' ') + currencyText(idx);
        }
        return t;
    }

    // One section of the balance sheet; true when the report stops.
    bool bsSection(const QVector<qint64>& types, bool topLevelOnly, int section, qint64 x, double& sum, qint64& y)
    {
        for (qint64 type : types) {
            for (qint64 id : d.byName) {
                const AccountRec& a = d.accounts[id];
                if (a.type != type || (topLevelOnly && !isTopLevel(a)))
                    continue;
                const auto f = d.figures.constFind(id);
                double shown = f == d.figures.constEnd() ? 0 : f->shown;
                double counted = f == d.figures.constEnd() ? 0 : f->total;
                bool draw = true;
                if (type == 2) {
                    // A card in credit is an asset; a card that owes money a liability, shown as the
                    // positive amount owed.
                    draw = section == 0 ? shown < 0 : shown > 0;
                    if (section == 0) {
                        shown = -shown;
                        counted = -counted;
                    }
                } else if (type == 6) {
                    // Accounts payable is negative while money is owed: show what is owed.
                    shown = -shown;
                    counted = -counted;
                }
                if (draw) {
                    g.setBold(false);
                    labelAndAmount(a.name, x, figureText(shown, id), 500, y, int(fa + 12));
                    sum += counted;
                    y += 18;
                }
                if (checkPageEnd(y))
                    return true;
            }
        }
        return false;
    }

    bool balanceSheet(qint64& y)
    {
        double A = 0, L = 0, E = 0;
        bsLine(tr("ASSETS"), QString(), 20, true, y, 20, true);
        if (bsSection({0, 1, 2, 5, 7}, false, 0, 30, A, y))
            return true;
        A = cents(A);
        bsLine(tr("TOTAL ASSETS"), amountText(A), 40, true, y, 40, true);
        bsLine(tr("LIABILITIES AND STOCKHOLDERS EQUITY"), QString(), 20, true, y, 20, true);
        bsLine(tr("LIABILITIES"), QString(), 30, false, y, 20, true);
        if (bsSection({2, 6, 8}, false, 1, 40, L, y))
            return true;
        L = cents(L);
        bsLine(tr("TOTAL LIABILITIES"), amountText(L), 50, true, y, 18, true);
        bsLine(tr("STOCKHOLDERS' EQUITY"), QString(), 30, false, y, 20, true);
        if (bsSection({9}, true, 2, 40, E, y))
            return true;
        E = cents(E);
        const double R = cents(A - (L + E));
        bsLine(tr("Retained Earnings"), amountText(R), 40, false, y, 18, false);
        bsLine(tr("TOTAL EQUITY"), amountText(cents(E + R)), 50, true, y, 18, true);
        bsLine(tr("TOTAL LIABILITIES AND STOCKHOLDERS EQUITY"), amountText(A), 60, true, y, 40, true);
        return false;
    }

    // ---- cash flows ----

    void cfLine(const QString& label, qint64 x, int size, const QString& amount, qint64& y, qint64 step,
                std::initializer_list<int> rulesAt = {})
    {
        paperCheck(y);
        for (int offset : rulesAt)
            g.drawLine(400, int(y + offset), 500, int(y + offset));
        g.setColor(QColor(0, 0, 0));
        g.setBold(true);
        labelAndAmount(label, x, amount, 500, y, int(fa + size));
        y += step;
    }

    // The rows of one group of the statement, each showing its effect on cash, which `sum`
    // adds up; true when the report stops.
    bool cfRows(const QVector<qint64>& types, double& sum, qint64& y)
    {
        for (qint64 id : d.byName) {
            const AccountRec& a = d.accounts[id];
            if (!types.contains(a.type))
                continue;
            const auto f = d.figures.constFind(id);
            double shown = f == d.figures.constEnd() ? 0 : f->shown;
            double counted = f == d.figures.constEnd() ? 0 : f->total;
            if (a.type != 2 && a.type != 8 && a.type != 9) {
                // Credit cards, liabilities and equity count what is owed as positive, so their
                // growth brought cash in; the growth of every other account took cash out.
                shown = -shown;
                counted = -counted;
            }
            cfLine(a.name, 60, 11, figureText(shown, id), y, 18 + fa);
            sum += counted;
            if (checkPageEnd(y))
                return true;
        }
        return false;
    }

    bool cashFlows(qint64& y, qint64& usedWidth)
    {
        if (!o.startDate.isValid() || !o.stopDate.isValid()) {
            usedWidth = g.width();
            g.drawString(tr("You must enter a start and stop date for Cash Flow Reports"), 40, 40);
            return false;
        }
        double I = 0, X = 0, A = 0, F = 0;
        for (qint64 id : d.byName) {
            const AccountRec& a = d.accounts[id];
            const auto f = d.figures.constFind(id);
            if (f == d.figures.constEnd())
                continue;
            if (a.type == 3)
                I += f->total;
            else if (a.type == 4)
                X += f->total;
        }
        const double N = cents(I - X);
        cfLine(tr("OPERATING ACTIVITIES"), 40, 12, QString(), y, 20 + fa);
        cfLine(tr("Net Income"), 50, 11, amountText(N), y, 18 + fa);
        cfLine(tr("Adjustments"), 50, 11, QString(), y, 18 + fa);
        if (cfRows({2, 5, 6, 7, 8}, A, y))
            return true;
        A = cents(A);
        const double O = cents(N + A);
        cfLine(tr("Net Cash from Operating Activities"), 40, 11, amountText(O), y, 38 + fa, {-16});
        cfLine(tr("FINANCING ACTIVITIES"), 40, 12, QString(), y, 20 + fa);
        if (cfRows({9}, F, y))
            return true;
        F = cents(F);
        cfLine(tr("Net Cash from Financing Activities"), 40, 11, amountText(F), y, 38 + fa, {-16, 2});
        const double C = cents(O + F);
        cfLine(tr("Net Cash increase for period"), 40, 11, amountText(C), y, 38 + fa);
        const double B = d.cashAtStart;
        cfLine(tr("Cash at beginning of period"), 40, 11, amountText(B), y, 18 + fa, {2});
        cfLine(tr("Cash at end of period"), 30, 11, amountText(cents(B + C)), y, 18 + fa, {2, 4});
        return false;
    }

    const Options& o;
    const Data& d;
    Graphics& g;
    bool toScreen;
    const StopTest& cancel;
    qint64 fa;
    qint64 lineUnit;
    int taxable = -1;
    bool interrupted = false;
    QStringList typeNames;
    QSet<qint64> onPath;
};

} // namespace

// ---- PainterGraphics ------------------------------------------------------------------------

PainterGraphics::PainterGraphics(QPainter& painter, int width, int height)
    : m_painter(painter), m_width(width), m_height(height)
{
    m_painter.setPen(QPen(m_color, 0));
    applyFont();
}

void PainterGraphics::setColor(const QColor& c)
{
    m_color = c;
    m_painter.setPen(QPen(m_color, 0));
}

void PainterGraphics::setTextSize(int size)
{
    if (size == m_size)
        return;
    m_size = size;
    applyFont();
}

void PainterGraphics::setBold(bool bold)
{
    if (bold == m_bold)
        return;
    m_bold = bold;
    applyFont();
}

void PainterGraphics::applyFont()
{
    QFont f = m_painter.font();
    f.setPixelSize(std::max(1, m_size));
    f.setBold(m_bold);
    m_painter.setFont(f);
}

void PainterGraphics::drawString(const QString& text, double x, double y) { m_painter.drawText(QPointF(x, y), text); }

void PainterGraphics::drawLine(int x1, int y1, int x2, int y2) { m_painter.drawLine(x1, y1, x2, y2); }

void PainterGraphics::fillRect(int x, int y, int w, int h) { m_painter.fillRect(x, y, w, h, m_color); }

int PainterGraphics::stringWidth(const QString& text)
{
    return int(std::trunc(m_painter.fontMetrics().horizontalAdvance(text)));
}

// ---- titles and texts -------------------------------------------------------------------

QString reportTitle(const Options& o, const Data& d)
{
    QString name;
    switch (o.reportType) {
    case TaxableIncome: name = tr("Taxable Income"); break;
    case DeductibleExpenses: name = tr("Deductible Expenses"); break;
    case TaxableIncomeAndDeductibleExpenses: name = tr("Taxable Income and Deductible Expenses"); break;
    case NonTaxableIncome: name = tr("Non-Taxable Income"); break;
    case NonDeductibleExpenses: name = tr("Non-Deductible Expenses"); break;
    case NonTaxableIncomeAndNonDeductibleExpenses: name = tr("Non-Taxable Income and Non-Deductible Expenses"); break;
    case AllIncome: name = tr("All Income"); break;
    case AllExpenses: name = tr("All Expenses"); break;
    case AllIncomeAndExpenses: name = tr("All Income and Expenses"); break;
    case SpecificAccount: name = d.accountName(o.accountID); break;
    case BalanceSheet: name = d.legalName + QLatin1Char(' ') + tr("Balance Sheet"); break;
    case ProfitAndLoss: name = tr("Profit and Loss Standard"); break;
    case CashFlows: name = tr("Statement of Cash Flows"); break;
    case GeneralLedger: name = tr("General Ledger"); break;
    default: break;
    }
    QString datePart;
    if (o.reportType == BalanceSheet) {
        datePart = ValueText::formatDate(o.startDate.isValid() ? o.startDate.date() : Clock::instance().now().date());
    } else if (!o.startDate.isValid() && !o.stopDate.isValid()) {
        datePart = tr("All Dates");
    } else if (o.startDate.isValid() && o.stopDate.isValid()) {
        datePart = tr("From") + QLatin1Char(' ') + ValueText::formatDate(o.startDate.date()) + QLatin1Char(' ') +
                   tr("To") + QLatin1Char(' ') + ValueText::formatDate(o.stopDate.date());
    } else if (o.startDate.isValid()) {
        datePart = tr("From") + QLatin1Char(' ') + ValueText::formatDate(o.startDate.date());
    } else {
        datePart = tr("To") + QLatin1Char(' ') + ValueText::formatDate(o.stopDate.date());
    }
    return name + QStringLiteral(" - ") + datePart;
}

DrawResult drawReport(const Options& options, const Data& data, Graphics& g, bool toScreen,
                     const StopTest& cancel)
{
    return Drawer(options, data, g, toScreen, cancel).run();
}

QString readFailureNotice(const QString& error)
{
    return tr("The report could not be read from the company file:") + QLatin1Char(' ') + error;
}

QString amountText(double value, bool plus)
{
    // An amount that rounds to no cents prints as ".00": neither "+.00" nor "-.00".
    if (std::isfinite(value) && std::llround(value * 100.0) == 0)
        return Formatters::formatMoney(ValueText::formatAmount(0.0), false, false);
    return Formatters::formatMoney(ValueText::formatAmount(value), false, plus);
}

} // namespace Reports
