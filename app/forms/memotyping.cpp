/*
 * Focuses a memo and moves its caret behind the text.
 */
#include "app/forms/memotyping.h"

namespace tb {

void FocusAfterText(TMemo& memo) {
  memo.SetFocus();
  memo.SetSelStart(int(memo.Text().size()));
}

}  // namespace tb
