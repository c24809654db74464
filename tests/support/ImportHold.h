#pragma once
// Holds an import's writer in the middle of its group of writes: a TEMP TRIGGER on `table`
// calls, for the inserted row that makes `when` true, a function that waits. Meanwhile
// `whileHeld` runs on the user-interface thread with the import's progress window (nullptr
// when none is shown); the writer goes on once it has returned.
#include "WriteHold.h"

#include <QString>
#include <functional>

class ImportProgressDialog;

class ImportHold : public WriteHold {
public:
    ImportHold(const QString& table, const QString& when, std::function<void(ImportProgressDialog*)> whileHeld);
    // The progress window's caption once it shows `expected` (its tick comes every 50 ms and
    // may first show an earlier count, however slow the machine), or after 10 s whatever it
    // shows then.
    static QString countShown(ImportProgressDialog* progress, const QString& expected);
};
