// The hand-off wrappers: how one screen asks another for a value and gets it back, without the
// caller touching the program-wide hand-over globals itself.
//
// PickCode opens the code look-up dialog (helpform.h) of a kind on the caller's current text and
// hands back the code the user selected; Close hands back nothing. It stands for the protocol
// "LookupChosenCode := text; ShowCodeLookup(kind); if LookupChosenCode <> '' then text := it".
//
// RunDetail opens a detail form modally with its module code in Tag and hands back the record it
// saved: the settings slot SelectedRecord is cleared first, the form writes it when it saves, and
// 0 means nothing was saved (cancelled or refused); an exception of the form passes on. The
// by-name variant opens the form through the screen registry (screens.h), so one business area
// opens another's form without including it; a name nobody registered tells the user
// SNotAvailable and hands back 0.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/data/settings.h"
#include "platform/ui/form.h"

namespace tb {

// The code the user selected in the look-up of `kind` (lookupkinds.h, `lookup::` names), the
// dialog starting on `current`; std::nullopt when the user closed it without selecting.
std::optional<std::string> PickCode(int32_t kind, const std::string& current);

// Runs the form class T modally with Tag = code and returns the record it saved, 0 for none.
template <class T>
int32_t RunDetail(int32_t code) {
  SettingsBlock[slot::SelectedRecord] = Variant(0);
  {
    auto form = TForm::Create<T>();
    form->SetTag(code);
    form->ShowModal();
  }
  return SettingsBlock[slot::SelectedRecord].AsInteger();
}

// The same through the screen registry: the form registered under `target` (its class name,
// "TfrmStock") runs with Tag = code. 0 also when no screen of that name is registered.
int32_t RunDetail(std::string_view target, int32_t code);

}  // namespace tb
