/*
 * Builds and looks after a set of query and data source pairs made from catalogue rows. The
 * constructor creates both components for a row, sets them up, links them and enters the query in
 * the shared registry unless its name is listed as unregistered. Lookups scan the queries by
 * component name, and a data source is found through the position of its query. Teardown runs in a
 * fixed order: leave the registry, close the queries, drop their handlers, and let the base class
 * free the components. The registry holds plain pointers, so both the destructor and a failed
 * constructor have to take the module's queries out of it.
 */
#include "app/data/querymodule.h"

#include <stdexcept>

#include "app/data/queryregistry.h"
#include "platform/rtl/strutils.h"

namespace tb {
namespace {

// Linear search that ignores case, as the registry does, so a name that would clash there is
// recognised here too. With the default empty span nothing is found and all rows are registered.
bool NamedIn(std::span<const TQueryDef> rows, std::string_view name) {
  for (const TQueryDef& row : rows)
    if (SameText(row.Name, name)) return true;
  return false;
}

}  // namespace

// A row that fails, through a bad design-time value or a name already registered, ends the whole
// construction: no module with part of its queries is left behind. The unregistered rows are
// compared by name alone; their texts play no part.
TQueryModule::TQueryModule(TComponent* owner, std::span<const TQueryDef> rows,
                           std::span<const TQueryDef> unregistered)
    : TComponent(owner) {
  // With the space reserved up front, storing a pointer inside the loop does not have to grow
  // these two vectors.
  queries_.reserve(rows.size());
  sources_.reserve(rows.size());
  try {
    // One pass adds one entry to queries_ and one to sources_, which keeps the two vectors
    // parallel. Source() relies on that, so a change here must not skip one of the two for some
    // rows.
    for (const TQueryDef& row : rows) {
      auto* query = new TTabraQuery(this);
      queries_.push_back(query);
      // Gives the query its name, which RegisterSharedQuery below requires; registering before
      // this step would raise std::logic_error.
      SetUpSharedQuery(*query, row);
      auto* source = new TDataSource(this);
      sources_.push_back(source);
      source->SetName(DataSourceNameFor(row.Name));
      // Linked once at creation, so whatever shows this data source follows the query through
      // later changes of text and reopening.
      source->SetDataSet(query);
      // A query left out here is still created, found by FindQuery and closed by CloseAll; it is
      // missing from FindSharedQuery alone, where another module's query of the same name can
      // stand.
      if (!NamedIn(unregistered, row.Name)) {
        RegisterSharedQuery(*query);
        // Remembers what this module itself entered, so that cleanup removes those queries and no
        // others. If the fifth row fails after four were registered, the catch below takes out
        // these four.
        registered_.push_back(query);
      }
    }
  } catch (...) {
    // The owned components go with ~TComponent; the registry must not keep them.
    for (TTabraQuery* query : registered_) UnregisterSharedQuery(*query);
    // The error goes on to the creator of the module. Since the constructor did not finish,
    // ~TQueryModule does not run, which is why the registry had to be cleared here.
    throw;
  }
}

// The order matters. Leaving the registry comes first so that FindSharedQuery cannot hand out a
// query that is being closed. The vectors are gone by the time ~TComponent frees the queries, so
// whatever needs them has to happen in this body.
TQueryModule::~TQueryModule() {
  for (TTabraQuery* query : registered_) UnregisterSharedQuery(*query);
  // Handlers may reach other queries of the module: close while every one still exists, and
  // leave no handler to run while the components are freed.
  CloseAll();
  // Done after closing, so handlers are still in place while the queries close. From here until
  // the components are freed, these events can no longer call into a module whose derived part is
  // already destroyed.
  for (TTabraQuery* query : queries_) {
    query->BeforeOpen = nullptr;
    query->AfterOpen = nullptr;
    query->AfterScroll = nullptr;
  }
}

// Compares with the query's present Name(), not with the catalogue row, and searches in row order;
// the first match wins. This covers queries that were kept out of the registry as well.
TTabraQuery* TQueryModule::FindQuery(std::string_view name) const {
  for (TTabraQuery* query : queries_)
    if (SameText(query->Name(), name)) return query;
  return nullptr;
}

// For callers that name a query the module is bound to have. Use FindQuery where a missing query
// is a normal case; the reference returned here stays valid as long as the module lives.
TTabraQuery& TQueryModule::Query(std::string_view name) const {
  TTabraQuery* query = FindQuery(name);
  if (query == nullptr)
    throw std::out_of_range(ClassName() + " has no query named " + std::string(name));
  return *query;
}

// Searches by the query's name, not by the "dts" name, and does its own loop because it needs the
// position: a match at index 2 returns sources_[2]. An unknown name raises std::out_of_range, as
// in Query().
TDataSource& TQueryModule::Source(std::string_view queryName) const {
  for (size_t i = 0; i < queries_.size(); ++i)
    if (SameText(queries_[i]->Name(), queryName)) return *sources_[i];
  throw std::out_of_range(ClassName() + " has no query named " + std::string(queryName));
}

// Closes in row order and includes the unregistered queries. The components, their texts and their
// parameters remain, so a query can be opened again afterwards; the destructor uses this as its
// closing step.
void TQueryModule::CloseAll() {
  for (TTabraQuery* query : queries_) query->Close();
}

}  // namespace tb
