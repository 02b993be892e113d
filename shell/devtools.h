// The developers' tools of the main window: the report-list rebuild from the template files,
// the move of a company's transaction dates into another year, and the recreation of last
// year's GL balances from a saved copy of the chart of accounts. None makes an access check
// and none opens a form; they run on the user-interface thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tb::shell {

inline constexpr const char* SReplistUpdated = "Table REPLIST.DAT updated successfully";
inline constexpr const char* SDateIncrementDone =
    "Date increment completed. Please rebuild and validate the ledgers.";
inline constexpr const char* SYearNotValid = "The year is not valid. Do you want to enter again?";
inline constexpr const char* SGlastRecreated =
    "The data recreation for GLAST was completed successfully";
inline constexpr const char* SGlastFailed =
    "There was a problem encountered and processing did not complete";
// The one installation the GLAST recreation works on, and the copy of its chart of accounts.
inline constexpr const char* kGlastSourcePath = "/TALLOBREMO/DATA";
inline constexpr const char* kGlastInstallationName = "TALLO BREMO DATA";

// An answer to the year question: a year of 4 digits from 2018 on, "none" (or a cancelled box),
// an empty answer, or anything else.
enum class TYearAnswer : uint8_t { Valid, None, Empty, Invalid };
TYearAnswer ClassifyYearAnswer(std::string_view answer);

// Rebuilds replist from the "rep*.rtm" files of the data directory.
void UpdateReportList();
// Asks the year; nothing when the user ended the questions.
std::optional<int> AskNewYear();
// Moves every transaction date before `year` into it, and the preferences' and batches' date
// ranges to 1 January of the year .. 31 December of the next.
void MoveDatesIntoYear(int year);
// The whole tool: the questions, the move and the closing message.
void IncrementDates();
// Last year's balances of glac from the copy in the installation's ".KIP" directory.
void RecreateGlast();

void RegisterDeveloperTools();

}  // namespace tb::shell
