// TQueryModule: what the two query data modules (TdtaQry3, TdtaQry) share: the query components
// made from rows of the query catalogue (querycatalogue.h), each with its data source, found by
// component name.
//
// Ownership: the module owns its queries and data sources (as their TComponent owner) and
// closes every query before it frees them. It registers its queries with the shared-query
// registry (queryregistry.h) while it lives, except those whose names the other module's rows
// also use (the registry holds one component per name: the browse module's). User-interface
// thread only.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/querycatalogue.h"
#include "engine/components/tabraquery.h"
#include "platform/db/classes.h"
#include "platform/db/datasource.h"

namespace tb {

class TQueryModule : public TComponent {
 public:
  ~TQueryModule() override;
  TQueryModule(const TQueryModule&) = delete;
  TQueryModule& operator=(const TQueryModule&) = delete;

  int QueryCount() const { return static_cast<int>(queries_.size()); }
  TTabraQuery& Queries(int index) const { return *queries_.at(static_cast<size_t>(index)); }
  // The query of that component name (case-insensitive); null when the module has none.
  TTabraQuery* FindQuery(std::string_view name) const;
  // As FindQuery; std::out_of_range naming it when the module has none (a program fault).
  TTabraQuery& Query(std::string_view name) const;
  // The data source of a query, by the query's name ("qrySales" -> dtsSales).
  TDataSource& Source(std::string_view queryName) const;
  // Closes every query of the module.
  void CloseAll();

 protected:
  // Creates one query and data source per row, in row order. Rows named in `unregistered` are
  // created but left out of the shared-query registry.
  TQueryModule(TComponent* owner, std::span<const TQueryDef> rows,
               std::span<const TQueryDef> unregistered = {});

 private:
  std::vector<TTabraQuery*> queries_;  // owned through TComponent
  std::vector<TDataSource*> sources_;  // owned through TComponent; sources_[i] shows queries_[i]
  std::vector<TTabraQuery*> registered_;
};

}  // namespace tb
