/*
 * Matches typed text to a combo box's rows and completes it inside the line edit. install connects
 * the user's edits to completeInline, which takes the row texts from rowNames, picks one with
 * findRow and writes the rest of the name as a selection. typedPart reads that selection back to
 * tell typed text from completed text. The row texts are cached in a child object of the combo
 * box, which a model change marks stale and the next lookup refills.
 */
#include "controls/TypeAhead.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>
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
    // A second pass, so that an equal name further down beats an earlier prefix: in "Ann Lee",
    // "Ann" the text "ann" gives 1, while "an" gives 0.
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).startsWith(typed, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

namespace {

// A combo box's row texts, kept until its list changes: every key typed into a name cell looks
// them up (twice in a register cell), and reading a few hundred rows through the model on each
// key made fast typing wait on a busy machine.
class KeptNames : public QObject {
public:
    static constexpr const char* objectNameOfKept = "typeAheadKeptNames";
    explicit KeptNames(QComboBox* combo) : QObject(combo), m_combo(combo)
    {
        setObjectName(QLatin1String(objectNameOfKept));
    }

    // Refills only when needed. The model's signals don't tell of another model, column, root or
    // editable state being set on the combo box, so these are compared on each call; the first
    // call finds no model recorded and so starts the watching.
    const QStringList& names()
    {
        // (An editable combo box reads its rows' edit texts, another one their display texts.)
        if (m_model != m_combo->model() || m_column != m_combo->modelColumn()
            || m_root != QPersistentModelIndex(m_combo->rootModelIndex()) || m_editable != m_combo->isEditable())
            watch();
        if (!m_valid) {
            m_names.clear();
            m_names.reserve(m_combo->count());
            for (int i = 0; i < m_combo->count(); ++i)
                m_names.append(m_combo->itemText(i));
            m_valid = true;
        }
        return m_names;
    }

private:
    void watch()
    {
        // The old connections must go first, or a model no longer shown would keep marking the
        // names stale and connections would pile up with each switch.
        for (const QMetaObject::Connection& c : std::as_const(m_connections))
            disconnect(c);
        m_connections.clear();
        m_model = m_combo->model();
        m_column = m_combo->modelColumn();
        m_root = QPersistentModelIndex(m_combo->rootModelIndex());
        m_editable = m_combo->isEditable();
        m_valid = false;
        if (!m_model)
            return;
        // Only marks the names, so a burst of row insertions costs one refill at the next lookup.
        const auto stale = [this] { m_valid = false; };
        m_connections << connect(m_model, &QAbstractItemModel::dataChanged, this, stale)
                      << connect(m_model, &QAbstractItemModel::rowsInserted, this, stale)
                      << connect(m_model, &QAbstractItemModel::rowsRemoved, this, stale)
                      << connect(m_model, &QAbstractItemModel::rowsMoved, this, stale)
                      << connect(m_model, &QAbstractItemModel::columnsInserted, this, stale)
                      << connect(m_model, &QAbstractItemModel::columnsRemoved, this, stale)
                      << connect(m_model, &QAbstractItemModel::modelReset, this, stale)
                      << connect(m_model, &QAbstractItemModel::layoutChanged, this, stale);
    }

    QComboBox* m_combo;
    QPointer<QAbstractItemModel> m_model;
    int m_column = 0;
    QPersistentModelIndex m_root;
    bool m_editable = false;
    QList<QMetaObject::Connection> m_connections;
    QStringList m_names;
    bool m_valid = false;
};

} // namespace

QStringList rowNames(const QComboBox* combo)
{
    if (!combo)
        return {};
    // (KeptNames has no meta-object of its own: it is found by its name.)
    auto* kept = static_cast<KeptNames*>(
        combo->findChild<QObject*>(QLatin1String(KeptNames::objectNameOfKept), Qt::FindDirectChildrenOnly));
    // The combo box owns the cache as its parent, so both go together. The const_cast is needed
    // because adding a child alters the object, though not its rows.
    if (!kept)
        kept = new KeptNames(const_cast<QComboBox*>(combo));
    return kept->names();
}

QString typedPart(const QComboBox* combo)
{
    if (!combo)
        return QString();
    const QLineEdit* edit = combo->lineEdit();
    if (!edit)
        return combo->currentText();
    QString typed = edit->text();
    // Only a selection reaching the end counts as a completion: in "Ann Lee" with " Lee" selected,
    // 3 + 4 equals the length 7, so "Ann" is returned. With the whole text selected the result is
    // empty.
    if (edit->hasSelectedText() && edit->selectionStart() + edit->selectedText().size() == typed.size())
        typed = typed.left(edit->selectionStart());
    return typed;
}

QString completeInline(QComboBox* combo, const QString& typed, QString& lastTyped)
{
    // Going from "Ann" to "An" is deleting; replacing "Ann" by "B" is shorter too, but no prefix,
    // so it may complete.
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
        // Keeps the line edit's textChanged from going out for the completed part. The typed
        // letters keep their case: "ann" on "Ann Lee" becomes "ann Lee", with 4 characters
        // selected from position 3.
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
    // Shared because the lambda needs the previous text from one edit to the next, long after
    // install has returned.
    auto lastTyped = std::make_shared<QString>();
    QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo,
                     [combo, lastTyped](const QString& text) { completeInline(combo, text, *lastTyped); });
}

} // namespace TypeAhead
