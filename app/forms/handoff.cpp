#include "app/forms/handoff.h"

#include "app/forms/helpform.h"
#include "app/forms/screens.h"

namespace tb {

std::optional<std::string> PickCode(int32_t kind, const std::string& current) {
  LookupChosenCode = current;
  // Select alone sets 1; a dialog ended any other way (Close, the window's close box) hands
  // nothing back.
  SettingsBlock[slot::DialogResult] = Variant(0);
  ShowCodeLookup(kind);
  if (SettingsBlock[slot::DialogResult].AsInteger() != 1) return std::nullopt;
  return LookupChosenCode;
}

int32_t RunDetail(std::string_view target, int32_t code) {
  SettingsBlock[slot::SelectedRecord] = Variant(0);
  if (!RunScreen(target, code)) return 0;
  return SettingsBlock[slot::SelectedRecord].AsInteger();
}

}  // namespace tb
