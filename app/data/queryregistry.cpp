/*
 * Keeps one program-wide list of pointers to the live shared queries and finds them by component
 * name. Registering checks the name through the same lookup that callers use, so two names that
 * differ in case alone count as the same. The list does not own the queries: whoever registers one
 * must unregister it before it is destroyed, or a later search would read a dead object.
 */
#include "app/data/queryregistry.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/components/tabraquery.h"
#include "platform/rtl/strutils.h"

namespace tb {
namespace {

// The list is a local static, built at the first call, so it is ready no matter in which order the
// program's other static objects are initialised.
std::vector<TTabraQuery*>& Registry() {
  static std::vector<TTabraQuery*> queries;
  return queries;
}

}  // namespace

// Both checks come before the list is changed, so a refused query leaves it as it was. The address
// is stored, which means the query must stay where it is until it is unregistered.
void RegisterSharedQuery(TTabraQuery& query) {
  if (query.Name().empty()) throw std::logic_error("A shared query needs a name");
  // The comparison ignores case: with "qrySales" registered, "QRYSALES" is refused. Registering
  // the same component a second time fails in the same way.
  if (FindSharedQuery(query.Name()) != nullptr) {
    throw std::logic_error("Shared query '" + query.Name() + "' is registered already");
  }
  Registry().push_back(&query);
}

// Removes by address and not by name, so another module's query with the same name is not
// affected. A query that is not in the list is ignored without an error.
void UnregisterSharedQuery(TTabraQuery& query) {
  auto& queries = Registry();
  std::erase(queries, &query);
}

// Linear search over the present names in order of registration. The name is read from the
// component at each search, so renaming a registered query changes the name it is found under,
// without a new check for duplicates.
TTabraQuery* FindSharedQuery(std::string_view name) {
  for (TTabraQuery* query : Registry()) {
    if (SameText(query->Name(), name)) return query;
  }
  return nullptr;
}

}  // namespace tb
