// Which failures the user must act on, by the engine's code or the system's error number of a
// file written outside the engine, and the cause told for them.
#include "app/forms/failcause.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

#include "engine/components/tabraengine.h"
#include "platform/os/osfileerror.h"

namespace tb {
namespace {

// Builds the engine's exception from a code and its named items alone. No finished sentence is
// passed in, so the texts expected below are what ErrorText() composes from those two.
ETabraEngineError EngineError(uint16_t code, TErrorItems items) {
  TErrorContext context;
  context.Code = code;
  context.Items = std::move(items);
  return ETabraEngineError(context);
}

// Covers the branch of ActionableCause that goes by the engine's code: codes with a row in
// kActionableCodes give a text, the others give an empty string.
TEST(ActionableCause, AFullDiskOrAFileThatCannotGrowIsToldAndALockOrAnyOtherFailureIsNot) {
  const std::string file = "/data/co/272000.idx";
  struct TCase {
    const char* Name;
    ETabraEngineError Error;
    std::string Cause;  // "" for a failure that keeps the screen's words alone
  };
  // The first two rows share TABRA_WRITEERR and differ in the Message item alone: with it the
  // advice is about making room, without it AdviceWithoutCause is told. The full table has no
  // Message either, but its row holds no second advice, so the lookup falls back on Advice.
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
  // The whole text is compared, including the single full stop and the "\r\n" between cause and
  // advice, so a change of wording in failcause.cpp has to be made here too.
  for (const TCase& c : cases) EXPECT_EQ(ActionableCause(c.Error), c.Cause) << c.Name;
  // A std::runtime_error passes neither dynamic_cast in ActionableCause, so the words "disk full"
  // in its message are never looked at.
  EXPECT_EQ(ActionableCause(std::runtime_error("Cannot write /data/x.dat: disk full")), "")
      << "not the engine's: its text is for no user";
}

// Covers the other branch, which goes by the error number of an EOSFileError. The path supplies
// both the file and the folder told: in "/media/usb/OUT.XLS" the text between the last two slashes
// is "usb".
TEST(ActionableCause, AFileTheSystemRefusesForRoomOrRightIsToldWithItsFolderAndAMissingFolderIsNot) {
  const std::string file = "/media/usb/OUT.XLS";
  // The two advices are spelled out again because the constants in failcause.cpp sit in an unnamed
  // namespace and cannot be reached from here.
  const std::string room =
      "Nothing more can be written there until room is made: free some space on that disk (or ask whoever "
      "looks after it), then try again.";
  const std::string right =
      "The file cannot be written there: make sure that this computer may write to that folder (or ask "
      "whoever looks after it), then try again.";
  struct TCase {
    const char* Name;
    EOSFileError Error;
    std::string Cause;  // "" for a failure that keeps the screen's words alone
  };
  // Makes the error with a message, a path and a number. Only the path and the number show up in
  // the expected causes; the message is there to prove that it is not passed on to the user.
  const auto refused = [](const std::string& path, int err) {
    return EOSFileError("Cannot write " + path + ": " + std::generic_category().message(err), path, err);
  };
  // "/OUT.XLS" has its only slash at position 0 and the empty path has none, so both say "its
  // folder" without a name, and the empty path also turns the file into "a file". ENOENT, EIO and
  // 0 have no row in kActionableErrnos and give an empty string.
  const TCase cases[] = {
      {"a full disk", refused(file, ENOSPC),
       "Error writing to the file '" + file + "' - the disk holding its folder 'usb' is full.\r\n" + room},
      {"a spent quota", refused(file, EDQUOT),
       "Error writing to the file '" + file + "' - the space this user may take on the disk holding its folder "
       "'usb' is used up.\r\n" + room},
      {"the process's file-size limit", refused(file, EFBIG),
       "Error writing to the file '" + file + "' - the file reached the size limit this process may write.\r\n"
       "The file cannot grow past that limit: ask whoever looks after this computer, then try again."},
      {"a read-only disk", refused(file, EROFS),
       "Error writing to the file '" + file + "' - the disk holding its folder 'usb' can only be read.\r\n" +
           right},
      {"a folder without the right to write", refused(file, EACCES),
       "Error writing to the file '" + file + "' - this computer may not write there.\r\n" + right},
      {"an operation not permitted", refused(file, EPERM),
       "Error writing to the file '" + file + "' - this computer may not write there.\r\n" + right},
      {"a file in the root folder", refused("/OUT.XLS", ENOSPC),
       "Error writing to the file '/OUT.XLS' - the disk holding its folder is full.\r\n" + room},
      {"no file named", refused("", ENOSPC), "Error writing to a file - the disk holding its folder is full.\r\n" + room},
      {"a missing folder", refused("/nodir/OUT.XLS", ENOENT), ""},
      {"a failing device", refused(file, EIO), ""},
      {"no system error (a damaged archive)", EOSFileError("The archive entry x.dat is damaged", "", 0), ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(ActionableCause(c.Error), c.Cause) << c.Name;
  // ENOSPC does have a row, but a plain std::system_error is not an EOSFileError: the type is
  // tested before the number, so a thread that could not start is not reported as a full disk.
  EXPECT_EQ(ActionableCause(std::system_error(ENOSPC, std::generic_category(), "a thread")), "")
      << "only a file the system refused is told";
}

}  // namespace
}  // namespace tb
