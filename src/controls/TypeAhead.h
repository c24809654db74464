#pragma once
#include <QString>
#include <QStringList>

class QComboBox;

// The type-ahead rule of the editable name lists (payees, accounts, payment methods): a
// name equal to the typed text (letter case ignored) wins, else the first name that begins
// with it. So "Ann" can be chosen even when "Ann Lee" sorts before it.
namespace TypeAhead {

// The index of the name the typed text stands for, or -1 (also for an empty text).
int findRow(const QStringList& names, const QString& typed);

// The texts of a combo box's rows, in order.
QStringList rowNames(const QComboBox* combo);

// The part of an editable combo's text the user typed: the text before an inline
// completion's selection (the whole text when nothing trails selected).
QString typedPart(const QComboBox* combo);

// Completes `typed` inline in the combo's line edit to the row it stands for, the added
// part selected so that further typing replaces it. Deleting never completes: `lastTyped`
// holds the previous typed text and is updated. Returns the text now in the field.
QString completeInline(QComboBox* combo, const QString& typed, QString& lastTyped);

// Gives an editable combo box inline completion by this rule instead of Qt's completer
// (which would take the first prefix match in its own order).
void install(QComboBox* combo);

} // namespace TypeAhead
