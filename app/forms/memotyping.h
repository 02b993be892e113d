// A memo held closed until a box beside it is ticked ("Edit Desc.", "Change Remarks") opens with
// the keyboard in it and the caret after its text: a person goes on writing after what the
// memo holds, not before it.
#pragma once

#include "platform/ui/edits.h"

namespace tb {

// Puts the keyboard in the memo with the caret at the end of its text (no selection).
void FocusAfterText(TMemo& memo);

}  // namespace tb
