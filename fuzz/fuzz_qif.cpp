// Any bytes through the QIF reader, and the opening balance it finds in what it read.
#include "import/ImportQIF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ImportQIF::Result r =
        ImportQIF::parse(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    (void)ImportQIF::openingBalance(r);
    return 0;
}
