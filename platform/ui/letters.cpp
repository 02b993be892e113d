#include "platform/ui/letters.h"

#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"

namespace tb {

namespace {

// The item of a radio group whose caption carries the letter ("&File"); -1 when none does.
int RadioItemOf(const TRadioGroup& group, char want) {
  for (size_t i = 0; i < group.Items().size(); ++i) {
    if (MnemonicOf(group.Items()[i]) == want) return int(i);
  }
  return -1;
}

void CollectLetterOwners(const TWinControl& w, char want, std::vector<TLetterOwner>& owners) {
  for (TControl* c : w.TabList()) {
    if (!c->Showing()) continue;
    // The page shown has nothing to do on its tab's letter: the letter is its fields' ("C&ontrol"
    // leaves Alt+O to "Allow &Overdue Invoicing" on it).
    const bool page = dynamic_cast<TTabSheet*>(c) != nullptr;
    // A push button shown but disabled still owns its letter: the letter never passes to a box
    // that shares it ("Sa&ve" greyed does not let Alt+V tick "In&voice").
    const bool button = dynamic_cast<TButton*>(c) != nullptr;
    if (!page && c->Mnemonic() == want && (button || c->IsEnabled())) owners.push_back({c, -1});
    if (!c->IsEnabled()) continue;
    // A radio group's items carry letters of their own: Alt+F chooses "&File".
    if (auto* group = dynamic_cast<TRadioGroup*>(c)) {
      const int item = RadioItemOf(*group, want);
      if (item >= 0 && group->ItemEnabled(item)) owners.push_back({c, item});
    }
    if (auto* sub = dynamic_cast<TWinControl*>(c)) CollectLetterOwners(*sub, want, owners);
  }
}

}  // namespace

std::vector<TLetterOwner> LetterOwners(const TWinControl& root, char letter) {
  std::vector<TLetterOwner> owners;
  CollectLetterOwners(root, letter, owners);
  return owners;
}

}  // namespace tb
