#include "app/App.h"
#include "platform/Db.h"
#include "platform/Prompter.h"

#include <sqlite3.h>

void QuillmarkApp::DisplayDatabaseError(bool rollback, int code, const QString& message)
{
    int shownCode = code;
    QString shownMessage = message;
    if (shownCode == -1 && shownMessage.isEmpty() && OrdersDB) {
        shownCode = OrdersDB->getErrorCode();
        shownMessage = QString::fromUtf8(OrdersDB->getErrorMsg());
    }
    if (rollback)
        Db::rollbackOpenTransaction();
    prompter().msgBox(QStringLiteral("Database Error: ") + QString::number(shownCode) + QStringLiteral("\n\n") +
                      shownMessage);
}
