// The registry of screens by name: how one screen opens another it may not include. The business
// areas (ledger/, documents/, stock/ ...) are of equal rank and never include one another; each
// registers its screens under their form class ("TfrmBatch") at start-up, and any screen, menu
// command or test opens one by name with the Tag the form receives, handing further context over
// through the settings slots. The main window's command table names its targets the same way.
//
// Used on the user-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/form.h"

namespace tb {

// Shown when a screen or command that is not built (or not registered) is asked for.
inline constexpr const char* SNotAvailable = "This function is not available yet";

// Opens a screen with a Tag (modally; returns when the form has been freed).
using TScreenAction = std::function<void(int32_t tag)>;

// Registers (or, with an empty action, removes) the screen of a name.
void RegisterScreen(const std::string& target, TScreenAction action);
bool ScreenRegistered(std::string_view target);
// The names of every registered screen, in name order.
std::vector<std::string> RegisteredScreens();
// Forgets every screen (tests).
void ClearScreens();
// Runs a target's screen, or tells the user SNotAvailable. True when a screen ran.
bool RunScreen(std::string_view target, int32_t tag);

// Registers the form class F under target: created without an owner, the Tag set where the
// caller gives one (0 keeps the form's own), shown modally and freed when the run ends (also by
// an exception).
template <class F>
void RegisterForm(const std::string& target) {
  RegisterScreen(target, [](int32_t tag) {
    auto form = TForm::Create<F>();
    if (tag != 0) form->SetTag(tag);
    form->ShowModal();
  });
}

}  // namespace tb
