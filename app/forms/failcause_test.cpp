// Which failures the user must act on, by the engine's code, and the cause told for them.
#include "app/forms/failcause.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/components/tabraengine.h"

namespace tb {
namespace {

ETabraEngineError EngineError(uint16_t code, TErrorItems items) {
  TErrorContext context;
  context.Code = code;
  context.Items = std::move(items);
  return ETabraEngineError(context);
}

TEST(ActionableCause, AFullDiskOrAFileThatCannotGrowIsToldAndALockOrAnyOtherFailureIsNot) {
  const std::string file = "/data/co/272000.idx";
  struct TCase {
    const char* Name;
    ETabraEngineError Error;
    std::string Cause;  // "" for a failure that keeps the screen's words alone
  };
  const TCase cases[] = {
      {"a full disk",
       EngineError(TABRA_WRITEERR, {.Table = file, .Message = "the disk holding its folder 'co' is full"}),
       "Error writing to the table or backup file '" + file + "' - the disk holding its folder 'co' is full.\r\n"
       "Nothing more can be written there until room is made: free some space on that disk (or ask whoever "
       "looks after it), then try again."},
      {"a write that failed for another reason", EngineError(TABRA_WRITEERR, {.Table = file}),
       "Error writing to the table or backup file '" + file + "'.\r\nThe file cannot be written: make sure that "
       "the disk holding it is working and that this computer may write to its folder, then try again."},
      {"a table at its size limit", EngineError(TABRA_TABLEFULL, {.Table = "gledger"}),
       "The table 'gledger' is full and cannot contain any more data.\r\nThe table has reached the largest size "
       "its files may have: ask whoever looks after the company's data."},
      {"another workstation's record lock", EngineError(TABRA_RECLOCKFAILED, {.Table = "gltran"}), ""},
      {"another workstation's transaction", EngineError(TABRA_TRANSLOCK, {.Database = "MyData"}), ""},
      {"a table held exclusively elsewhere", EngineError(TABRA_OSEACCES, {.Table = "area"}), ""},
      {"a statement that does not parse", EngineError(TABRA_SQLPARSE, {}), ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(ActionableCause(c.Error), c.Cause) << c.Name;
  EXPECT_EQ(ActionableCause(std::runtime_error("Cannot write /data/x.dat: disk full")), "")
      << "not the engine's: its text is for no user";
}

}  // namespace
}  // namespace tb
