#pragma once
#include <QComboBox>
#include <QPointer>
#include <QStringList>

class LBSplitEditor;

// The in-place combo editor of the transaction lines (Payee, From Account and Pmt Meth.
// cells). Typed text is completed to the row it stands for: a row whose name equals the text
// (letter case ignored) wins, else the first row that begins with it. The cell receives the
// completed name and the row's ID (-1 when no row matches).
class SPLTcomboeditor : public QComboBox {
    Q_OBJECT
public:
    explicit SPLTcomboeditor(QWidget* parent = nullptr);

    bool loadingme = false;
    QPointer<LBSplitEditor> mylisttrns;
    qint64 itemtype = 0; // 1 people, 0 accounts, 3 payment methods

    // The row the typed text stands for (see the class comment); false for an empty text or
    // when no row matches. The combo's own text is not changed.
    bool findrowfromname(qint64& id, QString& name) const;
    // The same rule over a list of names: the index, or -1.
    static int findRow(const QStringList& names, const QString& typed);
    // Ends the edit.
    void DoConfirmInput();
    // Reports the current text to the list (the text-change handling).
    void Event_TextChanged(const QString& text);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool handleKey(QKeyEvent* event);
    QString m_lastTyped;
};

// Inline completion by the same rule for an editable combo box (the To-account field):
// typing a prefix completes it to the matching row with the added part selected.
void installExactFirstCompletion(QComboBox* combo);
