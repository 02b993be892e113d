// Company directory operations: what the company list does to a company's directory on disk.
//
// CompanyDirectoryOperation prepares the directory of a company list entry: it creates the
// directory when it is missing and then, by mode, gives it the company's tables and checks them
// (Add, Verify, and the check before a switch), or fills it with a copy of another year's files
// (Add From, the next financial year). A new company also gets the code tables the program ships
// before its tables are checked, so that Add works on an empty directory.
//
// Add From never overwrites and never deletes what it did not make: an existing target is first
// moved aside to "<target>.o01" (".o02" ... ".o10"); when it cannot be moved aside nothing is
// copied; files whose names begin with "nc" (workstation scratch tables) are never copied; a
// failed copy removes only the directory this run created.
//
// Also here: the names of companies as captions show them, and the company identity of the data
// directory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/helpers/modulecodes.h"

namespace tb {

// Modes (the callers' module codes).
inline constexpr int32_t kCompanyAdd = code::CompaniesAdd;
inline constexpr int32_t kCompanyAddFrom = code::CompaniesFromExistingCompanyAdd;
inline constexpr int32_t kCompanyVerify = code::CompaniesChange;
inline constexpr int32_t kCompanySelect = code::SelectCompany;

// Where an operation reports; every member may be empty. The caller's window is disabled while
// the operation runs (Busy true) and enabled at its end (Busy false), also after an error.
struct TDirectoryProgress {
  std::function<void(const std::string& text)> Status;
  std::function<void(int percent)> Gauge;
  std::function<void(bool busy)> Busy;
};

// Prepares `target` for the company list entry `record` by `mode`; `source` is the directory
// copied from in Add From. `showMessages` shows the refusals and the final result. True when the
// directory exists (or was made) and every copy succeeded. Errors of the table check pass on.
bool CompanyDirectoryOperation(int32_t record, bool showMessages, const std::string& source,
                               const std::string& target, int32_t mode, const TDirectoryProgress& progress = {});

// The master report templates of the program directory ("*.rtm") that companyDir lacks, names
// compared without case, copied keeping their file dates; a company's own templates are never
// replaced. Returns the names copied. Used at a company's first start, Add and Verify.
std::vector<std::string> CopyMissingReportTemplates(const std::string& programDir,
                                                    const std::string& companyDir);

// The name an earlier copy of target moves to: target + ".o01" ... ".o10", the first that does
// not exist; "" when all ten do.
std::string AsideName(const std::string& target);

// A directory path as it exists on disk: each component matched without regard to case (company
// list entries hold directories in capitals); from the first component that does not exist on, the
// rest as given.
std::string ResolveDirectoryCase(const std::string& path);

// The display form of a company name, made current (CompanyDisplayName): a name holding "&" but
// not "&&" has every "&" doubled, so captions show one.
std::string SetCompanyDisplayName(const std::string& name);

// The company identity of the data directory: CompanyDisplayName from the company list entry of
// DataPath ("SAMPLE COMPANY" for an empty name and for the one company of a new installation,
// whose list is still empty; "ADD DIRECTORY TO COMPANY DATA" for a directory the list leaves
// out), the settings ReminderRefresh and ResetMenuOn from the preferences, and the name as the
// first company name when there is none.
void LoadCompanyDisplayName();

}  // namespace tb
