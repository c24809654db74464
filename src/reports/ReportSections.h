#pragma once
// What the report engine's reading (ReportLoader.cpp) and drawing (ReportEngine.cpp) share:
// the currency word "trans", rounding to cents, the stop test, and the sections of top-level
// accounts each report kind lists through the account block.
#include "reports/ReportEngine.h"

namespace Reports::Internal {

bool sameID(const QString& a, const QString& b);
// The currency word that shows each amount in its own currency.
bool isTrans(const QString& currency);
double cents(double v);

// A stop asked of the read or drawing, or of the thread it runs on (the company file closes).
bool cancelled(const StopTest& stop);

bool isTopLevel(const AccountRec& a);
// The taxable condition of a list: -1 none, else the Taxable value the accounts must have.
bool passesTaxable(const AccountRec& a, int taxable);

// What a kind lists through the account block: its sections, each a taxable condition and the
// top-level accounts.
struct Section {
    int taxable = -1;
    QVector<qint64> tops;
};

QVector<Section> blockSections(const Options& o, const Data& d);

} // namespace Reports::Internal
