#pragma once
#include "controls/LocalizedWindow.h"

#include <QVector>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

// The "Merge People" window: folds two or more people into the one picked under "Merge
// Into:". The kept person takes every transaction and recurring item of the others, whose
// People rows are then deleted; all of it is one group of writes.
class MergePeopleWindow : public LocalizedWindow {
    Q_OBJECT
public:
    explicit MergePeopleWindow(QWidget* parent = nullptr);

    // People.ID of everyone taking part (the kept person among them), in the main list's
    // order. Filled by the opener before loadPeopleToMerge.
    QVector<qint64> peopleToMerge;

    // Lists every person of peopleToMerge (IDs of 0 or below stand for no person and are
    // left out) in keptPersonPopup, tagged with the ID, and selects the first. Each row
    // is the person's description, so two people of one name can be told apart.
    void loadPeopleToMerge();
    // The name, then the company and the e-mail address where the person has them:
    // "Pat Lee - Acme, pat@acme.example"; the name alone without either.
    static QString describePerson(qint64 personID);

    // "Merge": merges every listed person but the selected one into the selected one.
    // Returns true when the merge was stored.
    bool onMergeClicked();
    // "Cancel": closes the window; nothing is written.
    void onCancelClicked();

    QPushButton* mergeButton = nullptr; // Merge
    QPushButton* cancelButton = nullptr; // Cancel
    QLabel* explanationLabel = nullptr;
    QLabel* warningLabel = nullptr;
    QLabel* mergeIntoLabel = nullptr;
    QComboBox* keptPersonPopup = nullptr;
    QLabel* mergedPeopleLabel = nullptr;
    // Everyone listed but the person selected under "Merge Into:", one row each.
    QListWidget* mergedPeopleList = nullptr;

    // Gives `targetID` every transaction and recurring item of each person of `mergedIDs`
    // and deletes their People rows, as one group of writes. IDs of 0 or below and the
    // target itself are skipped. On failure nothing is changed, the error is reported and
    // false is returned.
    static bool mergeInto(qint64 targetID, const QVector<qint64>& mergedIDs);

protected:
    void Open() override;
    void showMergedPeople();
    bool keyDown(const QString& key) override;
};
