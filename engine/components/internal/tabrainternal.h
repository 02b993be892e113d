// Behind the front door: the engine objects a component stands for, for the components' own
// sources, the engine's client and server, and tests. Code above the engine never includes this
// header (scripts/check_includes.sh): a screen holds components, never a raw cursor, engine
// session or directory.
#pragma once

#include "engine/components/tabradatabase.h"
#include "engine/components/tabradataset.h"
#include "engine/components/tabraengine.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabrasession.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/engine/tabraeng.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/sql/altertable.h"
#include "engine/sql/querystmt.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/db/datasource.h"
#include "platform/db/params.h"

namespace tb {

static_assert(TABRA_MAX_INDEX_FIELDS == MAX_INDEX_FIELDS);

// The one friend of the components that hands out what they keep of the engine.
struct TTabraInternals {
  static TDataCursor* Cursor(const TTabraBaseDataSet& dataSet) { return dataSet.Cursor(); }
  static TDataSession* EngineSession(const TTabraSession& session) {
    return session.EngineSession();
  }
  static void Adopt(TTabraSession& session, TDataSession& engineSession) {
    session.Adopt(engineSession);
  }
  static TDataDirectory* EngineDirectory(const TTabraDatabase& database) {
    return database.EngineDirectory();
  }
  static void Adopt(TTabraDatabase& database, TDataDirectory& directory) {
    database.Adopt(directory);
  }
  static TDataEngine& Engine(const TTabraEngine& engine) { return engine.Engine(); }
  static TEngineHost& Host(const TTabraEngine& engine) { return engine.Host(); }
  static TQueryStatement* Statement(const TTabraQuery& query) { return query.Statement(); }
};

// The open cursor of a dataset, null while closed.
inline TDataCursor* CursorOf(const TTabraBaseDataSet& dataSet) {
  return TTabraInternals::Cursor(dataSet);
}
// The engine session of an active session component, else null.
inline TDataSession* EngineSessionOf(const TTabraSession& session) {
  return TTabraInternals::EngineSession(session);
}
// The engine directory of a connected database component, else null.
inline TDataDirectory* EngineDirectoryOf(const TTabraDatabase& database) {
  return TTabraInternals::EngineDirectory(database);
}
// The engine object behind the engine component.
inline TDataEngine& EngineOf(const TTabraEngine& engine) { return TTabraInternals::Engine(engine); }
inline TEngineHost& EngineHostOf(const TTabraEngine& engine) { return TTabraInternals::Host(engine); }
// The prepared statement of a query, null while unprepared.
inline TQueryStatement* StatementOf(const TTabraQuery& query) {
  return TTabraInternals::Statement(query);
}

}  // namespace tb
