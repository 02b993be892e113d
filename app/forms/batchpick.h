// The GL batches a confirmed run may post to: the open batches of the GL transactions (not
// hidden, no "!!" ID), by ID, with their records and descriptions.
//
// Reads the company database; user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tb {

// A posting run's batch field left empty while batches are in use.
inline constexpr const char* SBatchMustBeSelected = "Batch must be selected";

struct TBatchChoice {
  std::string Id;
  int32_t Record = 0;
  std::string Description;
};

std::vector<TBatchChoice> RunBatches();

// The choice of the ID (trimmed as typed); nullptr for an ID not among them.
const TBatchChoice* FindBatchChoice(const std::vector<TBatchChoice>& batches, const std::string& id);

}  // namespace tb
