/*
 * Holds one process-wide map from component names to actions and, beside it, a single
 * company-choice callback. RunCommand and RunCompanyChoice run what was set earlier, or show
 * SNotAvailable. ClearCommands empties both.
 */
#include "shell/commands.h"

#include <map>

#include "platform/ui/frontend.h"

namespace tb::shell {

namespace {

// Built at first use, so a registration made during static initialisation still finds the map. The
// transparent std::less<> allows lookup by string_view.
std::map<std::string, TCommandAction, std::less<>>& Registry() {
  static std::map<std::string, TCommandAction, std::less<>> registry;
  return registry;
}

}  // namespace

void RegisterCommand(const std::string& componentName, TCommandAction action) {
  if (action) {
    Registry()[componentName] = std::move(action);
  } else {
    Registry().erase(componentName);
  }
}

bool CommandRegistered(std::string_view componentName) {
  return Registry().find(componentName) != Registry().end();
}

void RunCommand(const std::string& componentName) {
  auto it = Registry().find(componentName);
  if (it == Registry().end()) {
    ShowInformation(SNotAvailable);
    return;
  }
  // A copy: the action may change the registry.
  const TCommandAction action = it->second;
  action(componentName);
}

void ClearCommands() {
  Registry().clear();
  SetCompanyChoice({});
}

namespace {
TCompanyChoice& CompanyChoice() {
  static TCompanyChoice choice;
  return choice;
}
}  // namespace

void SetCompanyChoice(TCompanyChoice choice) { CompanyChoice() = std::move(choice); }

bool HasCompanyChoice() { return static_cast<bool>(CompanyChoice()); }

bool RunCompanyChoice() {
  if (!CompanyChoice()) {
    ShowInformation(SNotAvailable);
    return false;
  }
  // Copied so that a choice calling SetCompanyChoice does not replace the function while it runs.
  const TCompanyChoice choice = CompanyChoice();
  return choice();
}

}  // namespace tb::shell
