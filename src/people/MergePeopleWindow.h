#pragma once
#include "controls/LocalizedWindow.h"

#include <QVector>

class QComboBox;
class QLabel;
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
    // left out) in keptPersonPopup, tagged with the ID, and selects the first.
    void loadPeopleToMerge();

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

    // Gives `targetID` every transaction and recurring item of each person of `mergedIDs`
    // and deletes their People rows, as one group of writes. IDs of 0 or below and the
    // target itself are skipped. On failure nothing is changed, the error is reported and
    // false is returned.
    static bool mergeInto(qint64 targetID, const QVector<qint64>& mergedIDs);

protected:
    void Open() override;
    bool keyDown(const QString& key) override;
};
