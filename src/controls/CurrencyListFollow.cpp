/*
 * Passes currency record changes on to a window's callback, and refills its list while telling
 * whether the choice survived, judged by the stored ID and not by the row number.
 */
#include "controls/CurrencyListFollow.h"

#include "model/RecordChanges.h"

#include <QComboBox>
#include <QString>

namespace CurrencyListFollow {

void listen(QObject* owner, std::function<void()> follow)
{
    Globals::listenForRecordChanges(owner, [follow = std::move(follow)](Globals::RecordKinds kinds) {
        if (kinds & Globals::RecordKind::Currencies)
            follow();
    });
}

bool reload(const QComboBox* list, const std::function<void(const QString& chosenID)>& load)
{
    const auto chosenID = [list] {
        const int row = list->currentIndex();
        return row >= 0 ? list->itemData(row).toString() : QString();
    };
    const QString before = chosenID();
    load(before);
    // Case is ignored: "usd" before and "USD" after count as the same choice.
    return chosenID().compare(before, Qt::CaseInsensitive) != 0;
}

} // namespace CurrencyListFollow
