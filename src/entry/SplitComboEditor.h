#pragma once
#include <QComboBox>
#include <QPointer>
#include <QStringList>

class SplitLineList;

// The in-place combo editor of the transaction lines (Payee, From Account and Pmt Meth.
// cells). Typed text is completed to the row it stands for by the TypeAhead rule: a row
// whose name equals the text (letter case ignored) wins, else the first row that begins with
// it. The cell receives the completed name and the row's ID (-1 when no row matches).
class SplitComboEditor : public QComboBox {
    Q_OBJECT
public:
    explicit SplitComboEditor(QWidget* parent = nullptr);

    bool isLoading = false;
    QPointer<SplitLineList> lineList;
    qint64 listKind = 0; // 1 people, 0 accounts, 3 payment methods
    // The cell the editor was loaded for (set by the list). What the combo reports after the
    // edit has moved on (it confirms its text when it loses the focus) is not written into
    // the next cell.
    qint64 editRow = -1;
    qint64 editColumn = -1;
    // Loads the editor for a cell: remembers it and forgets the text typed in the last cell,
    // so the first letter typed here completes instead of counting as a deletion.
    void setEditCell(qint64 row, qint64 column);

    // The row the typed text stands for (see the class comment); false for an empty text or
    // when no row matches. The combo's own text is not changed.
    bool findRowFromName(qint64& id, QString& name) const;
    // Ends the edit.
    void confirmInput();
    // Reports the current text to the list (the text-change handling).
    void onTextChanged(const QString& text);

private:
    QString m_lastTyped;
};
