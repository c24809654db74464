#pragma once
#include "model/Localization.h"

#include <QString>
#include <functional>

// The lookup the self-translating controls and windows pass their texts through: the
// interface-text lookup, unless a test has put another lookup in its place to see which
// texts are looked up.
namespace LocalizedText {

using Lookup = std::function<QString(const QString&)>;

inline Lookup& replacement()
{
    static Lookup lookup;
    return lookup;
}

inline QString lookup(const QString& text)
{
    const Lookup& other = replacement();
    return other ? other(text) : Localization::localText(text);
}

// Puts `lookup` in place of the interface-text lookup; an empty function restores it.
inline void replaceLookup(Lookup lookup) { replacement() = std::move(lookup); }

} // namespace LocalizedText
