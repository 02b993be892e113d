// The rules of the users, module-rights and module-list screens that need no window: the module
// list text of a user's rights, the catalogue rows an ordinary company never offers, the line of
// "modlist.txt" with its two ledger rules, the signature-file check, and the guard that keeps at
// least one user able to manage users and rights.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/helpers/modulecodes.h"

namespace tb::shell {

// --- Module rights (mnpsmain.modules): each allowed 7-digit code between two underscores.
struct TModuleRight {
  std::string Module;  // the 7-digit code as text, catalogue order
  bool Allow = false;
};
// "_2007005__2007300_" for 2007005 and 2007300 allowed; "" for none.
std::string BuildModuleRights(const std::vector<TModuleRight>& rows);
// True when the list holds "_" + code + "_".
bool RightsHold(std::string_view modules, std::string_view code);
// Clone's test: only the leading underscore belongs to it.
bool RightsHoldPrefix(std::string_view modules, std::string_view code);
// Catalogue codes never offered for the company's variant flags (an ordinary company: all four).
std::vector<std::string> HiddenCatalogueModules(bool variantB, bool variantC);

// The two codes a user needs to manage users (the users window) and their rights (the editor).
inline constexpr int32_t kUsersModule = code::UsersAndModuleAccessManage;
inline constexpr int32_t kRightsModule = code::ModuleAccessManage;
// A company must keep one user who holds both: a save or delete that would leave none would lock
// everybody out of user management for good.
inline constexpr const char* SLastSupervisor =
    "At least one user must keep the rights to manage users and module access";
// True when after the change (the user `record` gets `newModules`, or is deleted when
// `deleted`) some user of mnpsmain still holds both supervisor codes. Reads "MyData".
bool SupervisorRemains(int32_t record, const std::string& newModules, bool deleted);

// --- Module list ("modlist.txt")
inline constexpr const char* kModlistFileName = "modlist.txt";
// The tokens in the order the line lists them.
inline constexpr const char* kModlistTokens[] = {"GL", "DL", "CL", "QT", "CSN", "PO", "CSNC", "SL", "GST"};
struct TModuleChoice {
  bool GL = true, DL = false, CL = false, QT = false, CSN = false, PO = false, CSNC = false,
       SL = false, GST = false;
};
inline constexpr const char* SDebtorsLedgerNeeded =
    "The debtors' ledger must be selected if you choose quotation and/or consignment modules";
inline constexpr const char* SCreditorsLedgerNeeded =
    "The creditors' ledger must be selected if you choose purchase order and/or consignment modules";
// "_GL_" + each chosen token and "_" in the fixed order.
std::string BuildModlistLine(const TModuleChoice& choice);
// The choice of a line: a token counts with an underscore on each side ("_CSN_" is not in "_CSNC_").
TModuleChoice ParseModlistLine(std::string_view line, bool glAlways = true);
// The ledger rule the choice breaks (its message), empty when none.
std::string ModlistRuleBroken(const TModuleChoice& choice);
// The file's first line; false when there is no file (an unreadable one raises EInOutError).
bool ReadModlistFile(const std::string& path, std::string& line);

// --- Signature file
inline constexpr const char* SFileNotFound = "File not found";
// Upper-cases the text in place and adds ".jpg" when it has no "."; the message of the check
// ("" when the text is empty or the file exists, the path mapped by the OS layer).
std::string CheckSignatureFile(std::string& text);

}  // namespace tb::shell
