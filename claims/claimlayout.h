// What the claims forms share in their layout and keys: the field grid with a wider caption
// column (captions such as "Ex&pense Code (F2):" and "&Amount (inc. GST):"), the F2 code look-up
// of an edit, and the check box that unlocks a memo for editing.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/forms/entryform.h"
#include "app/forms/handoff.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/buttons.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"

namespace tb::claims {

// The display navigator of a claims form, hidden until display mode shows it: each move loads
// the record the list (rows carrying "record") then stands on. `list` is read at each move (the
// opener sets it after making the form).
inline void SetUpRecordNavigator(TDBNavigator& nav, TDataSet* const& list, std::function<void(int32_t)> load) {
  nav.SetVisibleButtons(kNavigateMoveButtons);
  nav.SetVisible(false);
  nav.OnNavClick = [&list, load = std::move(load)](TUiComponent&, TNavigateBtn) {
    if (list == nullptr || list->IsEmpty()) return;
    load(list->FieldByName("record")->AsInteger());
  };
}

inline TFieldGrid WideCaptionGrid() {
  TFieldGrid g;
  g.LabelWidth += 4 * g.Unit;
  return g;
}

// F2 on the edit opens the look-up of the kind on its text; the chosen code replaces the text,
// and the field is checked again and marked.
inline void PickCodeOnF2(TEntryForm& form, TEdit& edit, int32_t kind, std::function<std::string()> check) {
  edit.OnKeyDown = [&form, &edit, kind, check = std::move(check)](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_F2) return;
    key = 0;
    if (auto chosen = PickCode(kind, Trim(edit.Text()))) edit.SetText(*chosen);
    form.MarkField(edit, check());
  };
}

// The memo is read-only until the box is ticked; while it is open Enter stays in the memo, and
// leaving it locks it again.
inline void MemoBehindCheckBox(TEntryForm& form, TCheckBox& box, TMemo& memo) {
  memo.SetEnabled(false);
  box.OnClick = [&form, &box, &memo](TUiComponent&) {
    memo.SetEnabled(box.Checked());
    form.SetEnterAsTab(!box.Checked());
    if (box.Checked() && memo.CanFocus()) memo.SetFocus();
  };
  memo.OnExit = [&form, &box, &memo](TUiComponent&) {
    box.SetChecked(false);
    memo.SetEnabled(false);
    form.SetEnterAsTab(true);
  };
}

}  // namespace tb::claims
