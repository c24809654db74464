#include "controls/TypeAhead.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <memory>

namespace TypeAhead {

int findRow(const QStringList& names, const QString& typed)
{
    if (typed.isEmpty())
        return -1;
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(typed, Qt::CaseInsensitive) == 0)
            return i;
    }
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).startsWith(typed, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

QStringList rowNames(const QComboBox* combo)
{
    QStringList names;
    if (!combo)
        return names;
    names.reserve(combo->count());
    for (int i = 0; i < combo->count(); ++i)
        names.append(combo->itemText(i));
    return names;
}

QString typedPart(const QComboBox* combo)
{
    if (!combo)
        return QString();
    const QLineEdit* edit = combo->lineEdit();
    if (!edit)
        return combo->currentText();
    QString typed = edit->text();
    if (edit->hasSelectedText() && edit->selectionStart() + edit->selectedText().size() == typed.size())
        typed = typed.left(edit->selectionStart());
    return typed;
}

QString completeInline(QComboBox* combo, const QString& typed, QString& lastTyped)
{
    const bool deleting = typed.size() < lastTyped.size() && lastTyped.startsWith(typed, Qt::CaseInsensitive);
    lastTyped = typed;
    QLineEdit* edit = combo ? combo->lineEdit() : nullptr;
    if (!edit || deleting || typed.isEmpty())
        return typed;
    const QStringList names = rowNames(combo);
    const int row = findRow(names, typed);
    if (row < 0)
        return typed;
    const QString& name = names.at(row);
    if (name.size() > typed.size() && name.startsWith(typed, Qt::CaseInsensitive)) {
        const QSignalBlocker block(edit);
        edit->setText(typed + name.mid(typed.size()));
        edit->setSelection(int(typed.size()), int(name.size() - typed.size()));
    }
    return edit->text();
}

void install(QComboBox* combo)
{
    if (!combo || !combo->lineEdit())
        return;
    combo->setCompleter(nullptr);
    auto lastTyped = std::make_shared<QString>();
    QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo,
                     [combo, lastTyped](const QString& text) { completeInline(combo, text, *lastTyped); });
}

} // namespace TypeAhead
