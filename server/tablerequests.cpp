// Backup, restore, data header and table-maintenance requests of a client connection.
#include "server/serverthread.h"

namespace tb {

// Not answered yet: each handler replies as to an unknown request until it is built.
void TServerThread::DoBackup() { InvalidRequest(); }
void TServerThread::DoBackupInfo() { InvalidRequest(); }
void TServerThread::DoRestore() { InvalidRequest(); }
void TServerThread::DoGetDataHeader() { InvalidRequest(); }
void TServerThread::DoCreateTable() { InvalidRequest(); }
void TServerThread::DoAlterTable() { InvalidRequest(); }
void TServerThread::DoRepairTable() { InvalidRequest(); }
void TServerThread::DoUpgradeTable() { InvalidRequest(); }
void TServerThread::DoEmptyTable() { InvalidRequest(); }
void TServerThread::DoDeleteTable() { InvalidRequest(); }
void TServerThread::DoRenameTable() { InvalidRequest(); }
void TServerThread::DoOptimizeTable() { InvalidRequest(); }
void TServerThread::DoCopyTable() { InvalidRequest(); }
void TServerThread::DoImportTable() { InvalidRequest(); }
void TServerThread::DoExportTable() { InvalidRequest(); }
void TServerThread::DoLoadFromStream() { InvalidRequest(); }
void TServerThread::DoSaveToStream() { InvalidRequest(); }
void TServerThread::DoAddPrimaryIndex() { InvalidRequest(); }
void TServerThread::DoAddSecondaryIndex() { InvalidRequest(); }
void TServerThread::DoDeleteIndex() { InvalidRequest(); }
void TServerThread::DoDeleteAllIndexes() { InvalidRequest(); }
void TServerThread::DoTextIndexParams() { InvalidRequest(); }

}  // namespace tb
