#pragma once
// Driving the import windows as a user does, for the test areas that import.
#include <QByteArray>
#include <QStringList>

class DelimitedImportWindow;

namespace ImportWizards {

// The delimited-import wizard opened by its command (`kindRow` of its kind pop-up) over a
// file holding `csv`, on its labelling page with the comma as delimiter, the first line left
// out as the header (start row 2), and `headings` put on
// the columns as a user picks them (a blank heading leaves its column unlabelled); nullptr
// when a step did not come.
DelimitedImportWindow* delimitedOnLabels(const QByteArray& csv, int kindRow, const QStringList& headings);

} // namespace ImportWizards
