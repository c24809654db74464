#pragma once
// Small helpers shared by the files of TransactionWindow (the frame, its line list and its
// saving); not for other windows.
#include "model/Localization.h"

#include <QString>
#include <QVector>

namespace TransactionWindowHelpers {

// The text shown to the user in the user's language.
inline QString uiText(const char* text)
{
    return Localization::localText(QString::fromUtf8(text));
}

inline const QString kQuote = QStringLiteral("\"");

inline void appendOnce(QVector<qint64>& list, qint64 value)
{
    if (!list.contains(value))
        list.append(value);
}

} // namespace TransactionWindowHelpers
