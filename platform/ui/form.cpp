/*
 * Runs a form from showing to closing, keeps track of the focused control and decides who gets
 * each key. Show and ShowModal share ShowCommon, and closing goes through RunClose, where
 * CloseQuery and OnClose may refuse. A modal form is not hidden by Close: that only records
 * modalResult_, which CheckModalEnd later accepts or resets. Focus changes on a shown form pass
 * through FocusControl, where exiting_ and redirect_ let an exit handler send the focus elsewhere.
 * Keys go from menu to form to control, and what is left over drives Tab, the default and cancel
 * buttons and the Alt letters.
 */
#include "platform/ui/form.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/labels.h"
#include "platform/ui/menus.h"
#include "platform/ui/worker.h"

namespace tb {

TForm::TForm(std::string name) : TWinControl(nullptr, std::move(name)) {
  SetVisible(false);
  SetColor(clBtnFace);
}

TForm::~TForm() {
  // The application keeps a plain pointer to its main form, so it must be cleared before the form
  // is gone.
  if (Application().MainForm == this) Application().MainForm = nullptr;
  if (Application().HasFrontEnd()) Application().FrontEnd().FormDestroyed(*this);
}

void TForm::DoCreate() {
  if (OnCreate) OnCreate(*this);
}

void TForm::SetClientSize(int width, int height) {
  const int dw = width - clientWidth_;
  const int dh = height - clientHeight_;
  // The new size is stored before the notifications, so a handler that asks for the same size
  // again returns here instead of looping.
  if (dw == 0 && dh == 0) return;
  clientWidth_ = width;
  clientHeight_ = height;
  SetBounds(Left(), Top(), width, height);  // anchors and alignment follow the client area
  if (OnResize) OnResize(*this);
}

void TForm::SetBorderStyle(TBorderStyle style) {
  if (style == borderStyle_) return;
  borderStyle_ = style;
  Changed(TChange::Look);
}

void TForm::SetWindowState(TWindowState state) {
  if (state == windowState_) return;
  windowState_ = state;
  Changed(TChange::Look);
}

void TForm::SetMenu(TMainMenu* menu) {
  menu_ = menu;
  if (menu_) menu_->Items().SetHost(this);
  Changed(TChange::Items);
}

// --- Life cycle ---

void TForm::ShowCommon() {
  // FocusControl sets this flag, so after OnShow it tells FocusFirst whether a handler has already
  // chosen a control.
  entered_ = false;
  SetVisible(true);
  // Set before OnShow, so that SetActiveControl in a handler really moves the focus instead of
  // just noting the control.
  shown_ = true;
  // A modal form is handed to the front end by ShowModal, through RunModal.
  if (!modal_) Application().FrontEnd().ShowForm(*this);
  if (OnShow) OnShow(*this);
  FocusFirst();
  Activate();
}

void TForm::FocusFirst() {
  if (entered_) return;
  // A control chosen before showing wins if it can take the focus; otherwise the first tab stop is
  // used.
  TControl* target = (active_ && active_->CanFocus()) ? active_ : nullptr;
  if (!target) {
    for (TControl* c : TabSequence()) {
      if (c->CanFocus() && c->TabStop()) {
        target = c;
        break;
      }
    }
  }
  // Cleared first, because FocusControl returns early when the target is already active, and no
  // exit event should run for a control that was never entered.
  active_ = nullptr;
  if (target) FocusControl(target);
}

void TForm::Activate() {
  if (OnActivate) OnActivate(*this);
}

TModalResult TForm::ShowModal() {
  if (modal_ || Visible()) throw EUiError("Cannot make a visible window modal");
  TFrontEnd& fe = Application().FrontEnd();
  modalResult_ = TModalResult::None;
  modalFinished_ = false;
  modal_ = true;
  try {
    ShowCommon();
    // OnShow or a focus handler may already have set a result; if closing is then agreed, the
    // modal loop is not started at all.
    if (!CheckModalEnd()) fe.RunModal(*this);
  } catch (...) {
    // The state is restored before the exception goes on, so the form can be shown again. OnHide
    // is not run on this path.
    modal_ = false;
    shown_ = false;
    SetVisible(false);
    fe.HideForm(*this);
    throw;
  }
  modal_ = false;
  shown_ = false;
  SetVisible(false);
  fe.HideForm(*this);
  if (OnHide) OnHide(*this);
  return modalResult_;
}

void TForm::Show() {
  if (Visible()) {
    BringToFront();
    return;
  }
  ShowCommon();
}

void TForm::Close() {
  // An existing result is kept, so Close after an accepted choice does not turn it into Cancel.
  if (modal_) {
    if (modalResult_ == TModalResult::None) modalResult_ = TModalResult::Cancel;
    return;
  }
  if (Visible()) RunClose(false);
}

// Does the same as Close; the form object itself is not deleted here.
void TForm::Release() { Close(); }

bool TForm::CloseQuery() {
  // A running worker refuses the close before OnCloseQuery is asked, so the user gets no question
  // whose answer could not count.
  if (WorkerRunning()) return false;
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(*this, canClose);
  return canClose;
}

// Returns whether the close was agreed. For a modal form it stops at the decision, because
// ShowModal does the hiding and runs OnHide once its loop has ended.
bool TForm::RunClose(bool modal) {
  if (!CloseQuery()) return false;
  TCloseAction action = TCloseAction::Hide;
  if (OnClose) OnClose(*this, action);
  if (action == TCloseAction::None) return false;
  if (!modal) {
    shown_ = false;
    SetVisible(false);
    Application().FrontEnd().HideForm(*this);
    if (OnHide) OnHide(*this);
  }
  return true;
}

bool TForm::CheckModalEnd() {
  if (!modal_) return false;
  // Once agreed, the end is remembered, so further calls do not run OnCloseQuery and OnClose
  // again.
  if (modalFinished_) return true;
  if (modalResult_ == TModalResult::None) return false;
  if (RunClose(true)) {
    modalFinished_ = true;
  } else {
    // A refused close drops the result, so the form stays open until a new one is set: Cancel
    // refused by OnCloseQuery becomes None and this returns false.
    modalResult_ = TModalResult::None;
  }
  return modalFinished_;
}

void TForm::Repaint() {
  if (Application().HasFrontEnd()) Application().FrontEnd().RepaintForm(*this);
}

void TForm::BringToFront() {
  if (Application().HasFrontEnd()) Application().FrontEnd().BringToFront(*this);
}

// --- Focus ---

void TForm::SetActiveControl(TControl* control) {
  if (!shown_) {
    // Before the form is shown the control is only remembered; FocusFirst uses it later.
    active_ = control;
    return;
  }
  FocusControl(control);
}

void TForm::ForgetControl(TControl* control) {
  if (active_ == control) active_ = nullptr;
  // Clearing exiting_ also tells a FocusControl call in progress that the control it is leaving
  // has gone.
  if (exiting_ == control) exiting_ = nullptr;
  if (redirect_ == control) {
    redirect_ = nullptr;
    redirected_ = false;
  }
}

// A null target is allowed and leaves the form with no focused control.
void TForm::FocusControl(TControl* target) {
  if (target && !target->CanFocus()) throw EUiError("Cannot focus a disabled or invisible window");
  if (exiting_) {
    // An OnExit handler moves the focus itself: that move wins once the handler returns.
    redirect_ = target;
    redirected_ = true;
    return;
  }
  if (target == active_) return;
  if (TControl* old = active_) {
    exiting_ = old;
    redirected_ = false;
    try {
      old->DoExit();
      // DoExit may have led to ForgetControl for this control, so exiting_ is tested before old is
      // touched again.
      if (exiting_ && old->OnExit) old->OnExit(*old);
    } catch (...) {
      // Without this reset every later focus change would be taken for a redirection and never
      // happen. The old control stays active.
      exiting_ = nullptr;
      redirected_ = false;
      throw;
    }
    const bool oldAlive = exiting_ != nullptr;
    exiting_ = nullptr;
    if (redirected_) {
      redirected_ = false;
      // Sending the focus back to the control being left cancels the move, with no enter events.
      if (redirect_ == old && oldAlive) return;  // kept where it was
      target = redirect_;
    }
  }
  active_ = target;
  entered_ = true;
  Changed(TChange::Focus);
  if (!target) return;
  target->DoEnter();
  // DoEnter may itself have moved the focus on, in which case OnEnter of this target is left out.
  if (target->OnEnter && active_ == target) target->OnEnter(*target);
}

// Walks the tree depth first in tab order, a container before its children. It also lists controls
// that cannot take the focus just now, so callers filter with CanFocus.
std::vector<TControl*> TForm::TabSequence() const {
  std::vector<TControl*> out;
  std::function<void(const TWinControl&)> walk = [&](const TWinControl& w) {
    for (TControl* c : w.TabList()) {
      if (c->Focusable()) out.push_back(c);
      if (auto* sub = dynamic_cast<TWinControl*>(c)) walk(*sub);
    }
  };
  walk(*this);
  return out;
}

TControl* TForm::FindNextControl(TControl* from, bool forward) const {
  std::vector<TControl*> seq = TabSequence();
  std::vector<TControl*> ok;
  for (TControl* c : seq) {
    // The starting control stays in the list even if it has become disabled, so that the search
    // continues from its position.
    if ((c->CanFocus() && c->TabStop()) || c == from) ok.push_back(c);
  }
  if (ok.empty()) return nullptr;
  auto it = std::find(ok.begin(), ok.end(), from);
  if (it == ok.end()) return forward ? ok.front() : ok.back();
  const size_t n = ok.size();
  size_t i = size_t(it - ok.begin());
  // Wraps at both ends: with three controls, forward from 2 gives 0 and back from 0 gives (0 + 3 -
  // 1) % 3 = 2. Adding n first keeps the unsigned index from going below zero.
  i = forward ? (i + 1) % n : (i + n - 1) % n;
  return ok[i] == from ? nullptr : ok[i];
}

void TForm::SelectNext(bool forward) {
  if (TControl* next = FindNextControl(active_, forward)) FocusControl(next);
}

// --- Keys ---

namespace {

// Searches depth first in the order of Controls, not of tabs. Hidden or disabled buttons are
// passed over, so a later match can take the place of a disabled one.
template <class Pred>
TButton* FindButton(const TWinControl& w, Pred pred) {
  for (TControl* c : w.Controls()) {
    if (auto* b = dynamic_cast<TButton*>(c); b && pred(*b) && b->Showing() && b->IsEnabled()) {
      return b;
    }
    if (auto* sub = dynamic_cast<TWinControl*>(c)) {
      if (TButton* found = FindButton(*sub, pred)) return found;
    }
  }
  return nullptr;
}

}  // namespace

TButton* TForm::DefaultButton() const {
  return FindButton(*this, [](const TButton& b) { return b.Default(); });
}

TButton* TForm::CancelButton() const {
  return FindButton(*this, [](const TButton& b) { return b.Cancel(); });
}

bool TForm::RouteKeyDown(TControl* target, uint16_t key, TShiftState shift) {
  // The key is not used up here; it goes on to the menu, the handlers and the control.
  if (key == VK_INSERT && shift == 0) {
    Application().SetInsertToggled(!Application().InsertToggled());
  }
  // Menu shortcuts come before the handlers, so neither the form nor the control sees a key that
  // the menu takes.
  if (menu_ && key != 0) {
    if (TMenuItem* item = menu_->Items().FindShortCut(ShortCut(key, shift))) {
      item->Click();
      return true;
    }
  }
  // A handler swallows a key by setting it to 0; a key that came in as 0 was not swallowed.
  const bool swallowable = key != 0;
  if (keyPreview_ && OnKeyDown) {
    OnKeyDown(*this, key, shift);
    if (swallowable && key == 0) return true;
  }
  if (target && target != this) {
    if (target->OnKeyDown) {
      target->OnKeyDown(*target, key, shift);
      if (swallowable && key == 0) return true;
    }
    if (target->DoKeyDown(key, shift)) return true;
  }
  // Reached only with keys nobody used. A handler may have replaced the key, and it is the
  // replacement that counts here.
  switch (key) {
    case VK_TAB:
      if (shift & (ssCtrl | ssAlt)) return false;
      SelectNext((shift & ssShift) == 0);
      return true;
    case VK_RETURN:
      // A control that wants Return for itself, as a text of several lines may, keeps it from the
      // default button.
      if (target && target->WantsReturn()) return false;
      if (TButton* b = DefaultButton()) {
        b->Click();
        return true;
      }
      return false;
    case VK_ESCAPE:
      if (TButton* b = CancelButton()) {
        b->Click();
        return true;
      }
      return false;
    default: break;
  }
  if ((shift & ssAlt) && ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))) {
    return RunMnemonic(char(key));
  }
  return false;
}

void TForm::RouteKeyUp(TControl* target, uint16_t key, TShiftState shift) {
  if (keyPreview_ && OnKeyUp) {
    OnKeyUp(*this, key, shift);
    if (key == 0) return;
  }
  if (target && target != this && target->OnKeyUp) target->OnKeyUp(*target, key, shift);
}

void TForm::RouteKeyPress(TControl* target, char key) {
  if (keyPreview_ && OnKeyPress) {
    OnKeyPress(*this, key);
    if (key == '\0') return;
  }
  if (target && target != this && target->OnKeyPress) {
    target->OnKeyPress(*target, key);
    if (key == '\0') return;
  }
  // Checked after the handlers, which can still swallow the Return; the control's own DoKeyPress
  // does not get it.
  if (key == '\r' && enterAsTab_) {
    SelectNext(true);
    return;
  }
  if (target && target != this) target->DoKeyPress(key);
}

namespace {

// The item of a radio group whose caption carries the letter ("&File"); -1 when none does.
int RadioItemOf(const TRadioGroup& group, char want) {
  for (size_t i = 0; i < group.Items().size(); ++i) {
    if (MnemonicOf(group.Items()[i]) == want) return int(i);
  }
  return -1;
}

}  // namespace

// Returns true when the letter belongs to something on the form, even if nothing could be done
// with it, so true does not mean that the focus moved.
bool TForm::RunMnemonic(char letter) {
  const char want = (letter >= 'a' && letter <= 'z') ? char(letter - 'a' + 'A') : letter;
  // A control that takes the letter, and the item of a radio group it chooses (-1: none).
  struct TMatch {
    TControl* Control;
    int RadioItem;
  };
  std::vector<TMatch> matches;
  std::function<void(const TWinControl&, bool)> collect = [&](const TWinControl& w, bool buttonsOnly) {
    for (TControl* c : w.TabList()) {
      if (!c->Showing()) continue;
      const bool button = dynamic_cast<TButton*>(c) != nullptr;
      // The page shown has nothing to do on its tab's letter: the letter is its fields' ("C&ontrol"
      // leaves Alt+O to "Allow &Overdue Invoicing" on it).
      const bool page = dynamic_cast<TTabSheet*>(c) != nullptr;
      // A button shown but disabled still owns its letter (see below).
      if (!page && c->Mnemonic() == want && (buttonsOnly ? button : c->IsEnabled())) {
        matches.push_back({c, -1});
        // A match is not searched further, so its children cannot claim the same letter as well.
        continue;
      }
      if (!c->IsEnabled()) continue;
      // A radio group's items carry letters of their own: Alt+F chooses "&File".
      if (auto* group = dynamic_cast<TRadioGroup*>(c); group != nullptr && !buttonsOnly) {
        const int item = RadioItemOf(*group, want);
        if (item >= 0 && group->ItemEnabled(item)) {
          matches.push_back({c, item});
          continue;
        }
      }
      if (auto* sub = dynamic_cast<TWinControl*>(c)) collect(*sub, buttonsOnly);
    }
  };
  // A push button's accelerator wins over a field or box that shares its letter: Alt+V presses
  // "Sa&ve" even while a page shows a box "In&voice", and while Save is disabled the key does
  // nothing rather than tick the box.
  collect(*this, true);
  if (!matches.empty() && !matches.front().Control->IsEnabled()) {
    if (auto* held = dynamic_cast<TButton*>(matches.front().Control); held != nullptr && held->OnHeldAccelerator)
      held->OnHeldAccelerator(*held);
    return true;
  }
  // Among buttons sharing a letter the first in tab order is taken, without turns.
  size_t next = 0;
  if (matches.empty()) {
    collect(*this, false);
    if (matches.empty()) return false;
    // Fields that share a letter take it in turn in their tab order: pressed again, the letter
    // moves on from the field it reached last ("T&ype:" and then "Pa&yee:"), and from the last
    // back to the first.
    // A label stands for the field it names; one whose field cannot take the keyboard (disabled)
    // is passed over.
    const auto target = [](TControl* c) -> TControl* {
      auto* label = dynamic_cast<TLabel*>(c);
      return label != nullptr ? label->FocusControl() : c;
    };
    std::erase_if(matches, [&](const TMatch& m) {
      return dynamic_cast<TLabel*>(m.Control) != nullptr && (target(m.Control) == nullptr || !target(m.Control)->CanFocus());
    });
    // The letter has an owner, though none that can take the keyboard now, so it counts as used.
    if (matches.empty()) return true;
    for (size_t i = 0; i < matches.size(); ++i) {
      // With two matches and the first one active, next is (0 + 1) % 2 = 1; with the second active
      // it is 0 again.
      if (target(matches[i].Control) == active_) next = (i + 1) % matches.size();
    }
  }
  const TMatch chosen = matches[next];
  if (auto* group = dynamic_cast<TRadioGroup*>(chosen.Control); group != nullptr && chosen.RadioItem >= 0) {
    group->UserSelect(chosen.RadioItem);
    return true;
  }
  chosen.Control->DoMnemonic();
  return true;
}

// --- Workers ---

void TForm::AddWorker(TWorkerThread* worker) { workers_.push_back(worker); }

// Takes the worker off the list without deleting it: the form holds plain pointers, so a worker
// must be removed before it is destroyed.
void TForm::RemoveWorker(TWorkerThread* worker) {
  workers_.erase(std::remove(workers_.begin(), workers_.end(), worker), workers_.end());
}

bool TForm::WorkerRunning() const {
  return std::any_of(workers_.begin(), workers_.end(),
                     [](const TWorkerThread* w) { return w->Running(); });
}

}  // namespace tb
