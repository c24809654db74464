/*
 * Drives imports from start to end by simulated clicks and keys. runImport() writes the bytes to a
 * new file and either walks the delimited wizard through delimitedOnLabels() or calls the command
 * for the other formats. Questions that come through the prompter take their answers from its
 * queue, which must be filled before the step that asks. Modal account windows block the code that
 * opened them, so PickerAnswers works from a timer, which still ticks inside their event loops; it
 * has to exist before the import starts.
 */
#include "ImportWizards.h"

#include "TestSupport.h"

#include "accounts/AccountWindow.h"
#include "accounts/SelectAccountDialog.h"
#include "app/AppCommands.h"
#include "controls/LocalizedCheckBox.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/LocalizedPushButton.h"
#include "controls/SelectAllEditField.h"
#include "import/DelimitedImportWindow.h"
#include "import/DelimitedPreview.h"
#include "mainwindow/AccountTreeList.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>

namespace ImportWizards {

// Each nullptr return leaves the wizard as it stood at that step, still open if it had opened.
DelimitedImportWindow* delimitedOnLabels(const QByteArray& csv, int kindRow, const QStringList& headings)
{
    AppCommands::hooks().showDelimitedImport(kindRow);
    DelimitedImportWindow* w = DelimitedImportWindow::existing();
    if (!w)
        return nullptr;
    const QString path = TestEnv::newPath(QStringLiteral(".csv"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(csv) != csv.size())
        return nullptr;
    f.close();
    // The path is queued before the click, because the file question is answered while the click
    // is being handled.
    TestEnv::prompter().files << path;
    QTest::mouseClick(w->chooseFileButton, Qt::LeftButton);
    QTest::mouseClick(w->nextButton, Qt::LeftButton); // page 2: the file read, its layout guessed
    if (!QTest::qWaitFor([w] { return !w->isBusy(); }, 5000))
        return nullptr;
    // A box is clicked only when its state differs from the wanted one, since a click on a box
    // already right would turn it the wrong way.
    for (int box : {0, 2}) // Tab off, Comma on, whatever was guessed
        if (w->delimiterCheckBoxes[size_t(box)]->isChecked() != (box == 2))
            w->delimiterCheckBoxes[size_t(box)]->click();
    w->startRowField->setText(QStringLiteral("2")); // the first line is the header
    // The preview may be worked out again after the new start row, so the next page waits until
    // the window is idle.
    if (!QTest::qWaitFor([w] { return !w->isBusy(); }, 5000))
        return nullptr;
    QTest::mouseClick(w->nextButton, Qt::LeftButton); // page 3
    for (int c = 0; c < headings.size(); ++c) {
        if (headings[c].trimmed().isEmpty())
            continue;
        // a click on the column's first cell chooses the column
        const QRect cell = w->labelPreview->visualRect(w->labelPreview->tableModel()->index(0, c));
        QTest::mouseClick(w->labelPreview->viewport(), Qt::LeftButton, {}, cell.center());
        // The pop-up sets the type of the highlighted column; going on with another one
        // highlighted would label the wrong column.
        if (w->labelPreview->highlightedColumn != c)
            return nullptr;
        // The heading must equal an entry of the pop-up; one that is not offered ends the walk
        // instead of leaving the column unlabelled.
        const int row = w->columnTypePopup->findText(headings[c]);
        if (row < 0)
            return nullptr;
        w->columnTypePopup->setCurrentIndex(row);
    }
    return w;
}

PickerAnswers::PickerAnswers()
{
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [this] { answer(); });
    timer.start();
}

// Each tick handles at most one modal window, and only once it is active and holds the focus, as
// the keys go to the focused widget. A window not ready yet is tried again on the next tick, 20 ms
// later.
void PickerAnswers::answer()
{
    QWidget* modal = QApplication::activeModalWidget();
    auto* picker = qobject_cast<SelectAccountDialog*>(modal);
    auto* editor = qobject_cast<AccountWindow*>(modal);
    if (!picker && !editor)
        return; // a progress window: it goes by itself
    if (QApplication::activeWindow() != modal)
        modal->activateWindow();
    QWidget* focus = QApplication::focusWidget();
    // `last` keeps a window from being answered twice while it stays open. Being a QPointer, it
    // turns null when that window is destroyed, so a new one at the same address is still
    // answered.
    if (modal == last || !focus || focus->window() != modal)
        return;
    last = modal;
    // Sent from a timer of their own: a key that opens a window waits in its loop.
    if (picker) {
        AccountTreeList* list = picker->accountList();
        const int row = list->listIndex();
        pickersOpenedOn << (row >= 0 ? list->cellText(row, 0).trimmed() : QString());
        prompts << picker->promptLabel()->text();
        // With no steps left the picker is cancelled, so an unexpected one does not hold the
        // import forever.
        const QString step = pickerSteps.isEmpty() ? QStringLiteral("cancel") : pickerSteps.takeFirst();
        // The picker is the timer's context object, so the step is dropped if the picker is
        // destroyed before it runs.
        QTimer::singleShot(0, picker, [this, picker, step] {
            if (step == QLatin1String("new")) {
                // At most six Tabs are sent to reach the button, so a focus order that lacks it
                // cannot loop without end.
                for (int i = 0; i < 6 && TestEnv::focused() != picker->newAccountButton(); ++i)
                    QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
                QTest::keyClick(TestEnv::focused(), Qt::Key_Space);
            } else if (step.startsWith(QLatin1String("pick "))) {
                AccountTreeList* list = picker->accountList();
                // "pick Checking" gives "Checking" from its sixth character on. The first row with
                // exactly that name is clicked; when none has it, Return acts on the row already
                // selected.
                const QString wanted = step.mid(5);
                for (int r = 0; r < list->listCount(); ++r) {
                    if (list->cellText(r, 0).trimmed() != wanted)
                        continue;
                    const QRect cell = list->visualItemRect(list->topLevelItem(r));
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
                    break;
                }
                const qsizetype before = TestEnv::prompter().asked.size();
                QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
                const QList<Prompter::Request>& asked = TestEnv::prompter().asked;
                // A message counts only if it was asked after this Return and over this picker, so
                // an older one is not noted again. `picks` then holds "closed", "open", or either
                // followed by the message.
                const bool over = asked.size() > before && asked.last().parent == picker;
                picks << QString::fromLatin1(picker->isVisible() ? "open" : "closed")
                             + (over ? QStringLiteral(": ") + asked.last().message : QString());
                if (picker->isVisible())
                    last = nullptr; // the same picker takes the next step
            } else {
                QTest::keyClick(TestEnv::focused(), step == QLatin1String("choose") ? Qt::Key_Return : Qt::Key_Escape);
            }
        });
        return;
    }
    editorsSeen << editor->typePopup()->currentText()
                       + (editor->openingDateField()->isVisible()
                              ? QStringLiteral(", opening date ") + editor->openingDateField()->text()
                              : QString());
    // The keys are taken from the queue now and captured, so a further account window opened by
    // one of them takes the next entry.
    const QList<QKeyCombination> keys =
        editorKeys.isEmpty() ? QList<QKeyCombination>{QKeyCombination(Qt::Key_Return)} : editorKeys.takeFirst();
    // The name is typed only into an empty field; a name the window opens with is kept.
    const QString typed = editor->accountNameField()->text().isEmpty() ? name : QString();
    QTimer::singleShot(0, editor, [this, editor, keys, typed] {
        if (!typed.isEmpty())
            QTest::keyClicks(TestEnv::focused(), typed);
        for (qsizetype i = 0; i < keys.size(); ++i) {
            // With three keys the state is noted after the second and before the third; a single
            // key notes nothing. The message here is the latest one asked, if its parent is this
            // window, whenever it came up.
            if (i > 0 && i == keys.size() - 1) {
                const QList<Prompter::Request>& asked = TestEnv::prompter().asked;
                const bool over = !asked.isEmpty() && asked.last().parent == editor;
                beforeLastKey << QString::fromLatin1(editor->isVisible() ? "open" : "closed")
                                     + (over ? QStringLiteral(": ") + asked.last().message : QString());
            }
            // The focus is looked up anew for each key, since the one before may have moved it or
            // left no widget focused.
            if (QWidget* target = TestEnv::focused())
                QTest::keyClick(target, keys[i].key(), keys[i].keyboardModifiers());
        }
    });
}

// For "qif" and "iif" true means only that the file was written and the command returned; the
// result has to be checked in the stored rows. Any source other than "delimited" and "qif" goes to
// the IIF command.
bool runImport(const QString& source, const QByteArray& bytes, const QStringList& headings, const QStringList& answers)
{
    TestEnv::prompter().answers = answers;
    if (source == QLatin1String("delimited")) {
        // The guarded pointer matters at the end: the wizard may be deleted when the import is
        // done, and the wait takes a deleted or a hidden window as finished.
        QPointer<DelimitedImportWindow> w = delimitedOnLabels(bytes, 1, headings);
        if (!w)
            return false;
        w->activateWindow();
        w->nextButton->setFocus();
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return); // Import
        return QTest::qWaitFor([&w] { return w.isNull() || !w->isVisible(); }, 10000);
    }
    const QString path = TestEnv::newPath(QLatin1Char('.') + source);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    if (source == QLatin1String("qif"))
        AppCommands::hooks().importQIF(path);
    else
        AppCommands::hooks().importIIF(path, QString());
    return true;
}

} // namespace ImportWizards
