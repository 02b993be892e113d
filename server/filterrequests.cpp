// Filter, save-result and server procedure requests of a client connection.
#include "server/serverthread.h"

namespace tb {

// Not answered yet: each handler replies as to an unknown request until it is built.
void TServerThread::DoAddExpressionFilter() { InvalidRequest(); }
void TServerThread::DoAddCallbackFilter() { InvalidRequest(); }
void TServerThread::DoDropFilter() { InvalidRequest(); }
void TServerThread::DoActivateFilter() { InvalidRequest(); }
void TServerThread::DoDeactivateFilter() { InvalidRequest(); }
void TServerThread::DoSaveResult() { InvalidRequest(); }
void TServerThread::DoProcedure() { InvalidRequest(); }

}  // namespace tb
