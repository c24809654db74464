// Any bytes through the readers of pasted PayPal history and Braintree statement lines.
// The readers use the program's number and date text (ValueText), so the target links the
// library and compiles only the readers with coverage (fuzz/CMakeLists.txt):
//   build-fuzz/fuzz_pasted -max_total_time=600 fuzz/corpus/pasted
#include "import/BraintreeImport.h"
#include "import/PastedStatementImport.h"
#include "import/PayPalImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (PastedImport::tooLarge(text))
        return 0;
    const PayPalImport::PastedRows rows = PayPalImport::splitRows(text);
    (void)PayPalImport::payments(rows.rows, PayPalImport::Columns{1, 0, 2, 3}, QDate(2026, 1, 15), nullptr);
    const PastedImport::Settings settings = PastedImport::readSettings(text);
    for (int k = 0; k < 8; ++k)
        (void)settings.typeOf(k);
    const int count = BraintreeImport::MinCount + (size ? data[0] % 95 : 4);
    for (const BraintreeImport::Payout& p : BraintreeImport::payouts(text, count)) {
        QDate d;
        (void)BraintreeImport::readDate(p.date, 2014, d);
        (void)p.netDiffers();
    }
    int n = 0;
    (void)BraintreeImport::readCount(text.left(8), n);
    (void)BraintreeImport::steppedCount(text.left(16), 1);
    (void)BraintreeImport::readYear(text.left(8), n);
    return 0;
}
