#include "model/Localization.h"

#include "model/ValueText.h"

namespace Localization {

QString localText(const QString& text)
{
    // No translation table is shipped: the English text is shown as it is.
    return text;
}

QString countedText(qint64 count, const char* one, const char* many)
{
    return ValueText::formatCount(count) + QLatin1Char(' ') + localText(QString::fromUtf8(count == 1 ? one : many));
}

} // namespace Localization
