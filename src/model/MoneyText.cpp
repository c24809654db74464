#include "model/MoneyText.h"

#include "model/ValueText.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <cstring>

MoneyText::MoneyText()
{
    const QLocale loc;
    m_decimal = loc.decimalPoint();
    m_group = loc.groupSeparator();
    m_decimalUtf8 = m_decimal.toUtf8();
    m_groupUtf8 = m_group.toUtf8();
}

bool MoneyText::split(double value, Parts& p)
{
    // Below 10^13 a figure of two decimals keeps every digit through a double, so the general
    // formatter's read-back and second format give the text of the first: one pass suffices.
    // Larger figures (and infinities, NaN) are left to it.
    if (!(std::fabs(value) < 1e13))
        return false;
    char* buf = p.buffer;
    const auto res = std::to_chars(buf + 1, buf + sizeof p.buffer - 4, std::fabs(value), std::chars_format::fixed);
    if (res.ec != std::errc())
        return false;
    // buf[0] is a spare leading digit for a carry out of the rounding.
    buf[0] = '0';
    char* end = res.ptr;
    char* dot = static_cast<char*>(std::memchr(buf + 1, '.', size_t(end - buf - 1)));
    if (!dot) {
        dot = end;
        *end++ = '.';
    }
    while (end - dot < 4)
        *end++ = '0';
    // Round to two decimals on the written digits.
    if (dot[3] >= '5') {
        char* k = dot + 2;
        while (true) {
            if (k == dot) {
                --k;
                continue;
            }
            if (*k == '9') {
                *k = '0';
                --k;
                continue;
            }
            ++*k;
            break;
        }
    }
    const char* first = buf;
    while (first < dot && *first == '0')
        ++first;
    p.negative = value < 0 && (first < dot || dot[1] != '0' || dot[2] != '0');
    p.digits = first;
    p.count = int(dot - first);
    p.cents[0] = dot[1];
    p.cents[1] = dot[2];
    return true;
}

QString MoneyText::text(double value) const
{
    Parts p;
    if (!split(value, p))
        return ValueText::formatMoneyValue(value, false);
    QString text;
    text.reserve(p.count + p.count / 3 * m_group.size() + m_decimal.size() + 3);
    if (p.negative)
        text += u'-';
    for (int i = 0; i < p.count; ++i) {
        if (i > 0 && (p.count - i) % 3 == 0)
            text += m_group;
        text += QChar::fromLatin1(p.digits[i]);
    }
    text += m_decimal;
    text += QChar::fromLatin1(p.cents[0]);
    text += QChar::fromLatin1(p.cents[1]);
    return text;
}

void MoneyText::appendUtf8(double value, QByteArray& out) const
{
    Parts p;
    // At most 13 digits (see split): four group marks, the decimal mark and the cents.
    char line[256];
    if (!split(value, p) || m_groupUtf8.size() > 32 || m_decimalUtf8.size() > 32) {
        out += ValueText::formatMoneyValue(value, false).toUtf8();
        return;
    }
    char* w = line;
    if (p.negative)
        *w++ = '-';
    for (int i = 0; i < p.count; ++i) {
        if (i > 0 && (p.count - i) % 3 == 0) {
            std::memcpy(w, m_groupUtf8.constData(), size_t(m_groupUtf8.size()));
            w += m_groupUtf8.size();
        }
        *w++ = p.digits[i];
    }
    std::memcpy(w, m_decimalUtf8.constData(), size_t(m_decimalUtf8.size()));
    w += m_decimalUtf8.size();
    *w++ = p.cents[0];
    *w++ = p.cents[1];
    out.append(line, qsizetype(w - line));
}
