// The controls a letter of a window reaches (Alt with the letter, or the letter alone on a
// control that takes no text): every shown control whose caption carries it ("Sa&ve"), and the
// radio groups with an item that carries it ("&File"). The screens' own check lists the letters
// a push button shares with another control; the form's letter rule is TForm::RunMnemonic.
#pragma once

#include <vector>

#include "platform/ui/control.h"

namespace tb {

// A control shown with the letter: a caption's owner, or a radio group through one of its items.
struct TLetterOwner {
  TControl* Control;
  int RadioItem;  // -1: the control's own caption
};

// The owners of the letter (upper-case) under root, in tab order. A page's own tab letter is
// not its (it belongs to the page's fields); a push button shown but disabled keeps its letter;
// any other disabled control has none.
std::vector<TLetterOwner> LetterOwners(const TWinControl& root, char letter);

}  // namespace tb
