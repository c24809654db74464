#include "model/Localization.h"

namespace Localization {

QString localText(const QString& text)
{
    // No translation table is shipped: the English text is shown as it is.
    return text;
}

} // namespace Localization
