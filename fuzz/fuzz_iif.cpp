// Any bytes through the IIF reader, in each of its modes.
#include "import/ImportIIF.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    for (ImportIIF::Mode m : {ImportIIF::Mode::Transactions, ImportIIF::Mode::Accounts, ImportIIF::Mode::People})
        (void)ImportIIF::parse(bytes, m);
    return 0;
}
