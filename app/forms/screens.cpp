/*
 * Keeps one process-wide map from a name to the action that opens its screen. Registering a name
 * again replaces its action, and an empty action removes it. Running an unknown name shows a
 * message and returns false.
 */
#include "app/forms/screens.h"

#include <map>

#include "platform/ui/frontend.h"

namespace tb {

namespace {

// Built on first use, so registration during static initialisation finds it ready. std::less<>
// allows lookup by string_view.
std::map<std::string, TScreenAction, std::less<>>& Screens() {
  static std::map<std::string, TScreenAction, std::less<>> screens;
  return screens;
}

}  // namespace

void RegisterScreen(const std::string& target, TScreenAction action) {
  if (action) {
    Screens()[target] = std::move(action);
  } else {
    Screens().erase(target);
  }
}

bool ScreenRegistered(std::string_view target) { return Screens().find(target) != Screens().end(); }

std::vector<std::string> RegisteredScreens() {
  std::vector<std::string> names;
  for (const auto& [name, action] : Screens()) names.push_back(name);
  return names;
}

void ClearScreens() { Screens().clear(); }

bool RunScreen(std::string_view target, int32_t tag) {
  const auto it = Screens().find(target);
  if (it == Screens().end()) {
    ShowInformation(SNotAvailable);
    return false;
  }
  // A copy: the screen may change the registry.
  const TScreenAction action = it->second;
  action(tag);
  return true;
}

}  // namespace tb
