// Where the opening routines (OpenQueries, the first-run rows) find the shared query components
// of the two query data modules: by component name ("qrySales", "qryUserlist", "qryEmloghdr").
//
// The query modules register every query they create, in their constructors, and unregister it
// in their destructors; nothing else registers. A name is registered once at a time (a second
// registration of a live name raises std::logic_error). Used on the user-interface thread only.
#pragma once

#include <string_view>

namespace tb {

class TTabraQuery;

// By the query's component name (Name()), compared without regard to case.
void RegisterSharedQuery(TTabraQuery& query);
void UnregisterSharedQuery(TTabraQuery& query);
// The registered query of that component name; null when none is.
TTabraQuery* FindSharedQuery(std::string_view name);

}  // namespace tb
