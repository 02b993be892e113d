#include "app/forms/failcause.h"

#include "engine/components/tabraengine.h"

namespace tb {

namespace {

struct TActionableCode {
  uint16_t Code;
  // What to do, told after the engine's text of the failure; for a write error the first when
  // the engine gave a cause (its message item: a full disk), the second when it did not.
  const char* Advice;
  const char* AdviceWithoutCause;
};

constexpr TActionableCode kActionableCodes[] = {
    {TABRA_WRITEERR,
     "Nothing more can be written there until room is made: free some space on that disk (or ask "
     "whoever looks after it), then try again.",
     "The file cannot be written: make sure that the disk holding it is working and that this "
     "computer may write to its folder, then try again."},
    {TABRA_TABLEFULL,
     "The table has reached the largest size its files may have: ask whoever looks after the "
     "company's data.",
     nullptr},
    {TABRA_DATABASEFULL,
     "The database holds as many tables as it may: ask whoever looks after the company's data.",
     nullptr},
};

}  // namespace

std::string ActionableCause(const std::exception& failure) {
  const auto* engine = dynamic_cast<const ETabraEngineError*>(&failure);
  if (engine == nullptr) return {};
  for (const TActionableCode& row : kActionableCodes) {
    if (row.Code != engine->ErrorCode()) continue;
    const bool causeGiven = !engine->ContextMessage().empty();
    const char* advice =
        row.AdviceWithoutCause != nullptr && !causeGiven ? row.AdviceWithoutCause : row.Advice;
    std::string cause = engine->ErrorText();
    if (!cause.empty() && cause.back() != '.') cause += '.';
    return cause + "\r\n" + advice;
  }
  return {};
}

}  // namespace tb
