// The gate of every screen and guarded command: may the current user use the module of a
// 7-digit code (5-digit module and 2-digit mode)? The same routine logs users in: code 9999900.
//
//   if (!CheckModuleAccess(1000605, false, "")) return;        // a guarded command
//   if (CheckModuleAccess(kLoginModule, true, "Login New User")) ...  // a log-in
//
// With somebody logged in and any code but 9999900 the answer comes from the user's module list,
// silently, with SNoModuleAccess on refusal. Otherwise the log-in dialog (access.h) asks for a
// name and password: with the log-in flag a successful dialog makes that user the current user;
// without it the dialog only checks that the person typing has a level high enough for the
// module. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "app/helpers/modulecodes.h"

namespace tb {

inline constexpr int32_t kLoginModule = code::Login;
inline constexpr const char* SNoModuleAccess = "You have not been allowed access to this module";

bool CheckModuleAccess(int32_t code, bool logIn, const std::string& prompt);

// True when the logged-in user's module list (mnpsmain.modules, codes each between "_") holds the
// whole code; False while nobody is logged in.
bool UserHasModuleRight(int32_t code);
// The same after re-reading the shared user query.
bool UserHasModuleRightFresh(int32_t code);

}  // namespace tb
