// libFuzzer target over the delimited import's reader: decoding any bytes, choosing the line
// break, splitting with option sets taken from the first input byte, and guessing the layout
// a file opens with.
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQUILLMARK_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_delimited && build-fuzz/fuzz/fuzz_delimited -max_total_time=600
#include "import/DelimitedText.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t options = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QByteArray text;
    QString error;
    if (!DelimitedText::decode(bytes, text, error))
        return 0;
    const std::array<bool, 5> flags{bool(options & 1), bool(options & 2), bool(options & 4), bool(options & 8),
                                    bool(options & 16)};
    const QString qualifier = (options & 32) ? QStringLiteral("\"") : QString();
    const bool collapse = options & 64;
    const qint64 start = (options & 128) ? 1 : 0;
    const QString other = QString::fromUtf8(text.left(4)).left(1);
    const DelimitedTable t = ValueText::splitDelimited(text, flags, other, collapse, qualifier, start);
    const DelimitedTable skipped = ValueText::splitSkippedLines(text, flags, other, collapse, qualifier, start);
    // Every row stays within the table's width, and every cell can be read.
    for (const DelimitedTable* table : {&t, &skipped}) {
        for (int r = 0; r < table->rowCount(); ++r) {
            if (table->storedCells(r) > table->columns || table->columns > DelimitedText::MaxColumns)
                std::abort();
            for (int c = 0; c < table->columns; ++c)
                (void)DelimitedText::trimQualifier(table->cell(r, c), r % 3);
        }
    }
    (void)DelimitedText::startRowFromText(QString::fromUtf8(text.left(32)));
    const DelimitedText::Layout layout = DelimitedText::guessLayout(text, qualifier);
    if (layout.delimiter < -1 || layout.delimiter > 2)
        std::abort();
    return 0;
}
