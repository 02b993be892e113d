// The code tables a company directory receives as files rather than from the creation routine:
// tax codes and their analysis codes, areas, countries, currencies, industry codes, the module
// catalogue, the report-template list, the company-name list and the e-invoice code lists.
// CreateMissingTables never makes them (a company gets them by copying an existing directory or
// from the installation); their layouts are written here once so that the table data module,
// the test kit and the sample company read them from the same place as every other table.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/schema/schema.h"

namespace tb::company {

// In the order listed above.
std::span<const TableDef> ShippedTables();
// By name (case-insensitive); null when it is not a shipped table.
const TableDef* FindShippedTable(std::string_view name);
// A company table or a shipped one; null when neither.
const TableDef* FindAnyTable(std::string_view name);

// Creates, empty, every shipped table missing from directory (as CreateMissingTables does for
// the company tables). Failures propagate as ETabraEngineError.
void CreateShippedTables(const std::string& directory);

}  // namespace tb::company
