#include "sync/SyncWindows.h"

#include "app/AppCommands.h"
#include "app/CompanyFile.h"
#include "sync/SyncImport.h"
#include "sync/SyncLookups.h"
#include "sync/SyncConnection.h"

namespace SyncWindows {

void registerSyncWindows()
{
    AppCommandHooks& h = AppCommands::hooks();
    h.brackenwellRequest = [](const QString& request) { SyncConnection::ensureShared()->sendRequest(request, false); };
    h.brackenwellRequestFromSettings = [](const QString& request) {
        SyncConnection::ensureShared()->sendRequest(request, true);
    };
    h.brackenwellTransactions = [] { Globals::requestBrackenwellTransfers(QString()); };
    h.brackenwellImportFromSettings = [](const QString& mode) { Globals::requestBrackenwellTransfers(mode); };
    static bool once = false;
    if (!once) {
        once = true;
        // a late reply must never land in another company file
        // (a write of received items that runs ends whole first, while the file is open)
        CompanyFile::whenClosing([] {
            SyncImport::finishWrite();
            SyncConnection::dropShared();
        });
    }
}

} // namespace SyncWindows
