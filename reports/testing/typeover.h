// A step the report dialogs' screen tests share: a person goes to a field, selects what it holds
// and types over it (a "\t" at the end leaves it). Not part of the product.
#pragma once

#include <string>

#include "platform/ui/edits.h"
#include "platform/ui/scripted.h"

namespace tb::testing_reports {

inline void TypeOver(TScriptedFrontEnd& ui, TCustomEdit& field, const std::string& text) {
  ui.Focus(field);
  field.SelectAll();
  ui.Type(field, text);
}

}  // namespace tb::testing_reports
