#pragma once
#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QVector>

class QLabel;
class QPushButton;
class AlternatingListBox;

// Asks which lines of a transaction of several lines one check is for: lists the first line
// and every attached line (date, number, account, unsigned amount), lets the user pick one
// or several and hands back their Transactions IDs in list order. A new dialog per question;
// it writes nothing.
class SelectSplitPartDialog : public QDialog {
    Q_OBJECT
public:
    explicit SelectSplitPartDialog(QWidget* parent = nullptr);

    QVector<qint64> chosenIDs; // the IDs chosen (empty: cancelled)

    AlternatingListBox* lineList() const;
    QPushButton* okButton() const; // OK
    QPushButton* cancelButton() const; // Cancel
    QLabel* questionLabel() const;
    QLabel* hintLabel() const;

    // Lists the lines of the transaction whose first line is `transactionID`, shows the
    // dialog modally and returns the IDs picked, or an empty list when cancelled or closed.
    QVector<qint64> askForLines(qint64 transactionID);
    // The listing step of askForLines: empties the choice and lists the first line (on top)
    // and its attached lines. A failed read is reported.
    void loadLines(qint64 transactionID);
    // One line as listed.
    struct ListedLine {
        qint64 id = 0;
        QDateTime date;
        QString checkNumber;
        qint64 to = 0, from = 0;
        double amount = 0.0;
    };
    // Adds the line; its account cell shows the line's account other than the one all the
    // transaction's lines share (on whichever side it is stored).
    void appendLine(const ListedLine& line, qint64 sharedAccount);
    // OK: with a row selected, takes the selected rows' IDs in list order and closes;
    // with none, does nothing.
    void takeSelection();

    void onLineDoubleClicked();
    void onOkClicked();
    void onCancelClicked();
};
