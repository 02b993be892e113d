// The structure upgrade's steps as data: statement texts, the open-item index check of a ledger
// and the primary-index move of a table. tblcheck.cpp runs them; nothing else should.
#pragma once

#include <string>
#include <vector>

namespace tb {

struct TUpgradeAction {
  enum class Kind { Sql, LedgerIndex, PrimaryMove };
  Kind What;
  std::string Progress;                 // shown before the step ('' for none)
  std::vector<std::string> Executions;  // Sql: statement texts, one execution each
  std::string Table;                    // LedgerIndex, PrimaryMove: the table
};

std::vector<TUpgradeAction> UpgradeActions();

}  // namespace tb
