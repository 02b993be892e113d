// The registry of screens: what each menu item, ribbon button, pop-up item and side-bar item of
// the main window runs, by the component's name. Commands whose screens are not built yet are
// not registered, and the main window answers them with SNotAvailable.
//
// Registration happens once at start-up (before the main window is shown) from the code that
// knows the screens; the registry only maps names to actions. Used on the user-interface thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/forms/screens.h"

namespace tb::shell {

// The action of a component's command; it receives the clicked component's name.
using TCommandAction = std::function<void(const std::string& componentName)>;

// Registers (or, with an empty action, removes) the command of a component name (exact,
// case-sensitive, as the shared handlers compare names).
void RegisterCommand(const std::string& componentName, TCommandAction action);
bool CommandRegistered(std::string_view componentName);
// Runs the registered command, or tells the user SNotAvailable (information, OK).
void RunCommand(const std::string& componentName);
// Forgets every registration (tests).
void ClearCommands();

// The company list window opened for a choice at the first showing: true when a company was
// chosen (the window has then logged a user in for it), false when it was cancelled.
using TCompanyChoice = std::function<bool()>;
void SetCompanyChoice(TCompanyChoice choice);
// Whether one is set (the program's own window is set only where nothing else was, e.g. a test).
bool HasCompanyChoice();
// Runs it; without one, tells the user SNotAvailable and returns false.
bool RunCompanyChoice();

}  // namespace tb::shell
