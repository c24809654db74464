#pragma once
#include <QByteArray>
#include <QString>

// The money text of many figures, quickly: exactly ValueText::formatMoneyValue(value, false) (the
// same as Formatters::formatMoney of ValueText::formatAmount): rounded to cents on the figure's
// shortest decimal digits, halves away from zero; grouped in threes; no leading zero; two
// decimals; "-" only before a figure that is not zero. Made in one pass over the digits,
// without the general formatter's pattern, parse and second format. The locale's separators
// are taken when the object is made.
class MoneyText {
public:
    MoneyText();

    QString text(double value) const;
    // Appends the text as UTF-8.
    void appendUtf8(double value, QByteArray& out) const;

private:
    // The figure's sign, integer digits (none for a figure under 1) and two decimals; false
    // for a figure this fast form does not take (the general formatter writes it).
    struct Parts {
        bool negative = false;
        const char* digits = nullptr;
        int count = 0;
        char cents[2] = {'0', '0'};
        char buffer[400];
    };
    static bool split(double value, Parts& parts);

    QString m_decimal;
    QString m_group;
    QByteArray m_decimalUtf8;
    QByteArray m_groupUtf8;
};
