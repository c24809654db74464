#include "model/localizations.h"

namespace localizations {

QString getlocalstring(const QString& text)
{
    // No translation table is shipped: the English text is shown as it is.
    return text;
}

} // namespace localizations
