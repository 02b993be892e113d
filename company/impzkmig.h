// The migration of a company from the earlier product, without windows: the earlier product keeps
// the same kinds of tables in the engine's format, one data file per table (area.dat, glac.dat
// ...) in one directory. The run empties this company's code tables, users, chart of accounts,
// preferences, stock items, parties, documents and ledgers and fills them again from those files,
// translating every link between tables through codes (record numbers differ between the two).
//
// The run is all or nothing: every step runs inside one engine transaction on "MyData", so a step
// that fails (a missing source file or column, a duplicate key) leaves every table of the company
// as it was and raises TMigrationError naming the step. It writes no ledger postings: the ledger
// rebuild that follows posts the migrated invoices and GL transactions.
//
// What is mended against the earlier product's own migration: the source directory is never put
// inside a string literal (a directory holding `"` is refused, every source file is named by its
// path in double quotes); folders keep their case and only the file names are matched without
// regard to case; migrated passwords are stored as hashes; GL opening rows are typed "GLOB" (the
// system's own GL opening type); GL transactions are read in source header and line order and
// grouped by the source header's record, so two transactions sharing a number stay two.
//
// The caller takes the company for itself first (TakeCompanyForExclusiveUse).
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tb {

inline constexpr const char* SMigrationDirBlank = "Directory cannot be blank";
inline constexpr const char* SMigrationDirMissing = "Directory does not exist";
inline constexpr const char* SMigrationNoGiclass =
    "Directory does not contain GICLASS.DAT and TODOLIST.DAT to import data from";
inline constexpr const char* SMigrationNoPrefer = "Directory does not contain PREFER.DAT";
inline constexpr const char* SMigrationDirQuote = "Directory name cannot contain a double quote";
inline constexpr const char* SMigrationCompleted =
    "Import process completed successfully. Click OK to start the rebuild and validation process.";

// The directory check of the screen: "" when the directory may be migrated, else the message.
// variantB: the customer's second layout (only PREFER.DAT is required).
std::string CheckMigrationDirectory(const std::string& dir, bool variantB);

// The log texts of the steps, in run order.
const std::vector<std::string>& MigrationStepTexts();

struct TMigrationProgress {
  std::function<void(const std::string& text)> StepStarted;  // a new log line
  std::function<void()> StepDone;                            // "Done" appended to it
  std::function<void(int position, int maximum)> Gauge;      // rows of the step
};

class TMigrationError : public std::runtime_error {
 public:
  TMigrationError(const std::string& step, const std::string& reason);
  const std::string& Step() const { return step_; }

 private:
  std::string step_;
};

// Runs the whole migration from the directory (checked by CheckMigrationDirectory). On success
// the logged-in user (CurrentUserName ...) is found again among the migrated users. On failure
// nothing is changed and TMigrationError is raised.
void RunMigration(const std::string& dir, bool variantB, const TMigrationProgress& progress = {});

}  // namespace tb
