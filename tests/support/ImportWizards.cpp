#include "ImportWizards.h"

#include "TestSupport.h"

#include "app/AppCommands.h"
#include "controls/LocalizedCheckBox.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/LocalizedPushButton.h"
#include "controls/SelectAllEditField.h"
#include "import/DelimitedImportWindow.h"
#include "import/DelimitedPreview.h"

#include <QFile>
#include <QHeaderView>

namespace ImportWizards {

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
    TestEnv::prompter().files << path;
    QTest::mouseClick(w->chooseFileButton, Qt::LeftButton);
    QTest::mouseClick(w->nextButton, Qt::LeftButton); // page 2: the file read, its layout guessed
    if (!QTest::qWaitFor([w] { return !w->isBusy(); }, 5000))
        return nullptr;
    for (int box : {0, 2}) // Tab off, Comma on, whatever was guessed
        if (w->delimiterCheckBoxes[size_t(box)]->isChecked() != (box == 2))
            w->delimiterCheckBoxes[size_t(box)]->click();
    w->startRowField->setText(QStringLiteral("2")); // the first line is the header
    if (!QTest::qWaitFor([w] { return !w->isBusy(); }, 5000))
        return nullptr;
    QTest::mouseClick(w->nextButton, Qt::LeftButton); // page 3
    for (int c = 0; c < headings.size(); ++c) {
        if (headings[c].trimmed().isEmpty())
            continue;
        // a click on the column's first cell chooses the column
        const QRect cell = w->labelPreview->visualRect(w->labelPreview->tableModel()->index(0, c));
        QTest::mouseClick(w->labelPreview->viewport(), Qt::LeftButton, {}, cell.center());
        if (w->labelPreview->highlightedColumn != c)
            return nullptr;
        const int row = w->columnTypePopup->findText(headings[c]);
        if (row < 0)
            return nullptr;
        w->columnTypePopup->setCurrentIndex(row);
    }
    return w;
}

} // namespace ImportWizards
