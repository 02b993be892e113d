// The main window's command table and its dispatcher. Every menu item, ribbon button and pop-up
// item of TfrmMain is one row of data: the handler it is bound to, the 7-digit module code that
// passes the access check, the form class it opens and the Tag that form receives, the checks
// made first and the follow-up run after the form is freed.
//
// Forms are reached through the screen registry (app/forms/screens.h): the layer that builds a
// screen registers it; a command whose form is not registered answers
// SNotAvailable before any check, so it asks nothing and logs nothing. A component that has a
// command of its own in the component registry (commands.h) runs that command instead.
//
// Used on the user-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"

namespace tb::shell {

// What a command checks before it opens its form.
enum class TCommandCheck : uint8_t {
  None,              // no access check (Code is 0)
  Access,            // CheckModuleAccess(Code)
  RetainedEarnings,  // CheckRetainedEarningsCode, then the access check
  Document,          // as RetainedEarnings, then the default GL codes when the GL module is on
  Prompt,            // the access check with the login prompt "Import Consignments/Sales"
  Own,               // the target makes its checks itself, in its own order
};

// What a command does after its form is freed.
enum class TFollowUp : uint8_t {
  None,
  LastBackup,    // refresh the last-backup indicator
  YearEnd,       // automatic rebuild after a finished closing, completion message, last backup
  BringForward,  // automatic cost refresh after a finished stock bring-forward
  DataImport,    // re-read the current user and rebuild when the import changed data
  Reset,         // close the program without asking, or reload the settings
  Preferences,   // reload the company settings when the preferences were saved
  CompanyList,   // reload the company settings
  ModuleList,    // configure the menus when the module list was saved
};

// Target forms of the report commands (a dialog not built yet answers SNotAvailable).
inline constexpr std::string_view kReportsDialog = "TfrmReports";
inline constexpr std::string_view kRepdlgrDialog = "TfrmRepdlgr";
inline constexpr std::string_view kBsplDialog = "TfrmBspl";
// A target that begins with this prefix runs the named command of the table instead (the
// ribbon pop-up items that click a menu item).
inline constexpr std::string_view kForwardPrefix = "=";

struct TCommandEntry {
  std::string_view Component;  // exact, case-sensitive
  std::string_view Handler;    // the shared handler the component is bound to ("" : none)
  int32_t Code;                // the module code of the access check (0: none)
  std::string_view Target;     // form class or tool name ("" : the command does nothing)
  int32_t Tag;                 // Tag of the target form (0: the form keeps its own)
  TCommandCheck Check;
  TFollowUp FollowUp;
};

// Every command of the main window, in menu order, then the ribbon and the pop-ups.
std::span<const TCommandEntry> CommandTable();
// The row of a component name; null when the name is none of the table's.
const TCommandEntry* FindCommandEntry(std::string_view component);

// Runs the command of a clicked component: its own command (commands.h) when one is
// registered, else its table row; a name in neither answers SNotAvailable.
void DispatchCommand(const std::string& component);

// Registers the screens that exist (company data windows, users, module lists) and the
// main window's own commands of the backup window.
void RegisterStandardScreens();

// What the Add button of a code look-up runs (installed by RegisterStandardScreens): the detail
// form of the look-up's add code with that code as its Tag, or SNotAvailable for a code whose
// form is not built.
void RunLookupAdd(int32_t addCode);

// Shown by the document commands when a default GL account of the preferences is not valid.
inline constexpr const char* SDefaultGlCodesInvalid =
    "One or more default GL codes in Change Preferences is not valid";
inline constexpr const char* SYearEndCompleted =
    "Year-end closing completed. If you encounter any validation errors, they must be resolved "
    "and re-validated.";
// The module code that makes the rebuild and cost-refresh forms run by themselves.
inline constexpr int32_t kAutoRunTag = code::AutoRun;

}  // namespace tb::shell
