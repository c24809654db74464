/*
 * Turns the text of a money or time field into its formatted value when the field loses the focus
 * or a plain = is pressed. Both routes meet in calculatemyval, which leaves a field of neither
 * kind untouched. Other keys go on to the base field.
 */
#include "controls/moneyfield.h"

#include "app/App.h"
#include "model/Formatters.h"

#include <QGuiApplication>

moneyfield::moneyfield(QWidget* parent)
    : SelectAllEditField(parent)
{
}

void moneyfield::calculatemyval()
{
    App().addcurrentmethod(QStringLiteral("0001099"));
    QString t = text();
    if (isthisamoneyfield) {
        t = Formatters::formatmoney(t, allowunlimited, false, QString());
        // A field of one sign forces it: 5.00 in a negative field becomes -5.00, and -5.00 in a
        // positive one becomes 5.00.
        if (!allowpositiveornegative) {
            const bool negative = t.startsWith(QLatin1Char('-'));
            if (isnegativemoneyfield && !negative)
                t.prepend(QLatin1Char('-'));
            else if (!isnegativemoneyfield && negative)
                t.remove(0, 1);
        }
    } else if (isthisatimeamountfield) {
        t = Formatters::formattimevalue(t);
    } else {
        return;
    }
    if (t != text())
        setText(t);
}

bool moneyfield::raiseKeyDown(const QString& key)
{
    if (key == QLatin1String("=") && (isthisamoneyfield || isthisatimeamountfield)) {
        // The live keyboard state decides, not the state recorded with the key.
        const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
        if (!(held & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier))) {
            calculatemyval();
            setSelection(0, static_cast<int>(text().size())); // the whole new text
            return true;
        }
    }
    return SelectAllEditField::raiseKeyDown(key);
}

void moneyfield::raiseLostFocus()
{
    // Only this class's own handler can keep the text as typed, by returning true; the base
    // field's handler runs either way.
    bool keep = false;
    if (LostFocus)
        keep = LostFocus();
    if (SelectAllEditField::LostFocus)
        SelectAllEditField::LostFocus();
    if (!keep)
        calculatemyval();
}
