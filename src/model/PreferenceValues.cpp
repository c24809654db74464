/*
 * Answers each preference by calling its reader from one global kept without a lock, so setReaders
 * must run before workers.
 */
#include "model/PreferenceValues.h"

namespace PreferenceValues {

namespace {
Readers g_readers;
} // namespace

void setReaders(Readers readers) { g_readers = std::move(readers); }

qint64 displayOrder() { return g_readers.displayOrder ? g_readers.displayOrder() : 0; }

bool includeSubAccountTotals() { return g_readers.includeSubAccountTotals && g_readers.includeSubAccountTotals(); }

} // namespace PreferenceValues
