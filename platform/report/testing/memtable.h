// Test kit: an in-memory table behind a data source, filled from rows of Variants (tests and
// benchmarks of the report engine only).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/db/datasource.h"
#include "platform/db/testing/memdataset.h"

namespace tb::report::testing {

struct MemTable {
  // fields: name and type (texts are 60 bytes).
  MemTable(const std::vector<std::pair<std::string, TFieldType>>& fields,
           const std::vector<std::vector<Variant>>& rows) {
    for (const auto& [name, type] : fields)
      Data.FieldDefs().Add(name, type, type == ftString ? 60 : 0);
    Data.Open();
    for (const auto& row : rows) Data.AppendRecord(row);
    Data.First();
    Source.SetDataSet(&Data);
  }
  ~MemTable() { Source.SetDataSet(nullptr); }
  MemTable(const MemTable&) = delete;
  MemTable& operator=(const MemTable&) = delete;

  tb::testing::TMemDataSet Data;
  TDataSource Source{nullptr};
};

}  // namespace tb::report::testing
