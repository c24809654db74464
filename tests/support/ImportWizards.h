#pragma once
// Driving the import windows as a user does, for the test areas that import.
#include <QByteArray>
#include <QKeyCombination>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class DelimitedImportWindow;

namespace ImportWizards {

// The delimited-import wizard opened by its command (`kindRow` of its kind pop-up) over a
// file holding `csv`, on its labelling page with the comma as delimiter, the first line left
// out as the header (start row 2), and `headings` put on
// the columns as a user picks them (a blank heading leaves its column unlabelled); nullptr
// when a step did not come.
DelimitedImportWindow* delimitedOnLabels(const QByteArray& csv, int kindRow, const QStringList& headings);

// Answers the account picker and the account window while an import runs, as a user at
// the keyboard does (the import's other questions come through the scripted prompter).
// Each picker that comes up is noted by the account it opens on (`pickersOpenedOn`, "" when
// none) and its question (`prompts`), and takes the next of `pickerSteps`: "choose" (Return takes the account it opens on),
// "new" (New Account... by Tab and Space), "cancel" (Escape) or "pick NAME" (a click on the
// account NAME and Return: `picks` notes whether the picker is still open then, and the last
// message shown over it; a picker still open takes the next step). Each account window is
// noted as it opens (its type, and its opening date when it offers one), gets `name` typed
// when it opens without one, then the next of `editorKeys` (Return by default: OK). Before
// the last of several keys, `beforeLastKey` notes whether the window is still open and the
// last message shown over it.
struct PickerAnswers {
    QStringList pickerSteps;
    QString name;
    QList<QList<QKeyCombination>> editorKeys;
    QStringList pickersOpenedOn;
    QStringList prompts;
    QStringList editorsSeen;
    QStringList picks;
    QStringList beforeLastKey;
    QTimer timer;
    QPointer<QWidget> last;

    PickerAnswers();
    void answer();
};

// Runs an import of `bytes` as `source` ("delimited" with its column `headings`, "qif" or
// "iif") to its end, the scripted prompter answering `answers`.
bool runImport(const QString& source, const QByteArray& bytes, const QStringList& headings, const QStringList& answers);

} // namespace ImportWizards
