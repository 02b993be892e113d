/*
 * Keeps the control tree and turns user input into an ordered series of events. A control's
 * parent_ and the parent's children_ mirror each other, and showing, enabling, form and observer
 * are found by walking parent_ upwards on demand instead of being cached. Property setters store
 * first and then call Changed, which tells the nearest observer. User actions begin with
 * BeginUserAction, which may move the focus, and finish by letting the form check for a modal end.
 * Size changes flow down through ParentResized and Realign, and aligned controls also make their
 * parent lay out again.
 */
#include "platform/ui/control.h"

#include <algorithm>

#include "platform/os/cp1252.h"
#include "platform/os/ostext.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "platform/ui/frontend.h"

namespace tb {

TUiComponent::TUiComponent(std::string name) : name_(std::move(name)) {}
TUiComponent::~TUiComponent() = default;

// --- TControl ---

TControl::TControl(TWinControl* parent, std::string name) : TUiComponent(std::move(name)) {
  // The parent's observer hears of the new child from inside this constructor, when the derived
  // parts of the control do not exist yet.
  if (parent) parent->AddChild(this);
  parent_ = parent;
}

TControl::~TControl() {
  // The observer is told first because finding it needs the parent chain. Every form above then
  // drops its references to this control before the parent's list lets go of it.
  if (TControlObserver* o = Observer()) o->ControlDestroyed(*this);
  for (TControl* p = parent_; p; p = p->parent_) {
    if (auto* f = dynamic_cast<TForm*>(p)) f->ForgetControl(this);
  }
  if (parent_) parent_->RemoveChild(this);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent_) {
    for (TControl* p = parent_; p; p = p->parent_) {
      if (auto* f = dynamic_cast<TForm*>(p)) f->ForgetControl(this);
    }
    parent_->RemoveChild(this);
  }
  parent_ = parent;
  if (parent_) parent_->AddChild(this);
}

TForm* TControl::ParentForm() {
  for (TControl* c = this; c; c = c->parent_) {
    if (auto* f = dynamic_cast<TForm*>(c)) return f;
  }
  return nullptr;
}

const TForm* TControl::ParentForm() const { return const_cast<TControl*>(this)->ParentForm(); }

TControlObserver* TControl::Observer() const {
  for (const TControl* c = this; c; c = c->parent_) {
    if (c->observer_) return c->observer_;
  }
  return nullptr;
}

void TControl::Changed(TChange what) {
  // The nearest observer up the tree hears the change, and with none installed the change is only
  // stored.
  if (TControlObserver* o = Observer()) o->ControlChanged(*this, what);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  // The differences must be taken before the fields are overwritten, since the children are moved
  // by them.
  const int dw = width - width_;
  const int dh = height - height_;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Changed(TChange::Bounds);
  if (auto* self = dynamic_cast<TWinControl*>(this); self && (dw != 0 || dh != 0)) {
    // Unaligned children follow their anchors here, and Realign then places the aligned ones in
    // the new client area.
    for (TControl* child : self->Controls()) child->ParentResized(dw, dh);
    self->Realign();
  }
  // An aligned control that changes size shifts its siblings. When the parent's own Realign made
  // this call, its guard flag turns the nested one into a no-op.
  if (parent_ && align_ != TAlign::None) parent_->Realign();
}

// Applies a change of the parent's size according to the anchors. With dw = 40, a control anchored
// only to the right moves 40 to the right, and one anchored left and right becomes 40 wider.
// Without the right anchor the horizontal place stays. The vertical direction works alike, and
// sizes stop at 0.
void TControl::ParentResized(int dw, int dh) {
  if (align_ != TAlign::None) return;
  int l = left_, t = top_, w = width_, h = height_;
  if (anchors_ & akRight) {
    if (anchors_ & akLeft) w += dw; else l += dw;
  }
  if (anchors_ & akBottom) {
    if (anchors_ & akTop) h += dh; else t += dh;
  }
  SetBounds(l, t, std::max(0, w), std::max(0, h));
}

void TControl::SetAlign(TAlign align) {
  if (align == align_) return;
  align_ = align;
  if (parent_) parent_->Realign();
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  Changed(TChange::Visible);
  // Realign skips hidden children, so hiding an aligned control frees its space and showing it
  // takes the space back.
  if (parent_ && align_ != TAlign::None) parent_->Realign();
}

bool TControl::Showing() const {
  if (!visible_) return false;
  // A tree whose root is not a form is never showing, even if everything in it is visible.
  if (!parent_) return dynamic_cast<const TForm*>(this) != nullptr;
  return parent_->Showing() && parent_->ChildShowing(*this);
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Changed(TChange::Enabled);
}

bool TControl::IsEnabled() const {
  for (const TControl* c = this; c; c = c->parent_) {
    if (!c->enabled_) return false;
  }
  return true;
}

void TControl::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Changed(TChange::Color);
}

void TControl::SetFont(const TFont& font) {
  if (font == font_) return;
  font_ = font;
  Changed(TChange::Font);
}

void TControl::SetHint(std::string hint) {
  if (hint == hint_) return;
  hint_ = std::move(hint);
  Changed(TChange::Hint);
}

void TControl::SetShowHint(bool show) {
  if (show == showHint_) return;
  showHint_ = show;
  Changed(TChange::Hint);
}

void TControl::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  Changed(TChange::Text);
}

// Moves this control to the given place among its siblings and renumbers them all from 0 without
// gaps. With A, B, C at 0, 1, 2, C.SetTabOrder(0) takes C out, inserts it in front and leaves C,
// A, B. A negative order means first and one too large means last. Without a parent the number is
// only stored, and AddChild replaces it later.
void TControl::SetTabOrder(int order) {
  if (!parent_) {
    tabOrder_ = order;
    return;
  }
  std::vector<TControl*> list = parent_->TabList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  const size_t at = std::min(size_t(std::max(order, 0)), list.size());
  list.insert(list.begin() + std::ptrdiff_t(at), this);
  for (size_t i = 0; i < list.size(); ++i) list[i]->tabOrder_ = int(i);
}

bool TControl::CanFocus() const { return Focusable() && Showing() && IsEnabled(); }

bool TControl::Focused() const {
  const TForm* f = ParentForm();
  return f && f->ActiveControl() == this;
}

void TControl::SetFocus() {
  TForm* f = ParentForm();
  if (!f || !CanFocus()) throw EUiError("Cannot focus a disabled or invisible window");
  f->FocusControl(this);
}

void TControl::Click() {
  if (OnClick) OnClick(*this);
}

bool TControl::BeginUserAction() {
  if (!Showing() || !IsEnabled()) return false;
  TForm* f = ParentForm();
  if (!f || !Focusable()) return true;
  if (!Focused()) f->FocusControl(this);
  // FocusControl can run an OnExit handler that keeps the focus elsewhere, so the outcome is
  // checked again instead of assumed.
  return Focused();
}

void TControl::EndUserAction() {
  if (TForm* f = ParentForm()) f->CheckModalEnd();
}

void TControl::UserClick() {
  if (BeginUserAction()) Click();
  // Runs even when the click was dropped, because handlers run by the focus move may have set the
  // modal result.
  EndUserAction();
}

void TControl::UserDblClick() {
  if (BeginUserAction() && OnDblClick) OnDblClick(*this);
  EndUserAction();
}

void TControl::UserFocus() {
  BeginUserAction();
  EndUserAction();
}

namespace {

TForm& FormOf(TControl& c) {
  TForm* f = c.ParentForm();
  if (!f) throw EUiError("Control '" + c.Name() + "' is on no form");
  return *f;
}

// One key stroke on the focused control of the form (fallback: the control the user aimed at).
bool KeyStroke(TForm& f, TControl& aimed, uint16_t key, TShiftState shift, char ch) {
  TControl* target = f.ActiveControl() ? f.ActiveControl() : &aimed;
  // The key down comes first, and the character follows only if nothing used the key.
  const bool used = f.RouteKeyDown(target, key, shift);
  if (!used) {
    char typed = ch;
    if (key == VK_RETURN) typed = '\r';
    else if (key == VK_ESCAPE) typed = '\x1b';
    else if (key == VK_BACK) typed = '\b';
    else if ((shift & (ssCtrl | ssAlt)) != 0) typed = '\0';
    // The focused control is looked up again because a key down handler may have moved the focus.
    if (typed != '\0') f.RouteKeyPress(f.ActiveControl() ? f.ActiveControl() : &aimed, typed);
  }
  f.CheckModalEnd();
  return used;
}

}  // namespace

bool TControl::UserKey(uint16_t key, TShiftState shift, char ch) {
  TForm& f = FormOf(*this);
  // The result is ignored on purpose: if the focus stayed elsewhere, the key goes to the control
  // that has it.
  if (CanFocus()) BeginUserAction();
  return KeyStroke(f, *this, key, shift, ch);
}

void TControl::UserKeyDown(uint16_t key, TShiftState shift) { UserKey(key, shift, '\0'); }

void TControl::UserKeyUp(uint16_t key, TShiftState shift) {
  TForm& f = FormOf(*this);
  f.RouteKeyUp(f.ActiveControl() ? f.ActiveControl() : this, key, shift);
  f.CheckModalEnd();
}

void TControl::UserTypeText(std::string_view text) {
  // The person starts typing on this control; what follows goes wherever the focus then is.
  TForm& f = FormOf(*this);
  if (CanFocus()) BeginUserAction();
  for (char c : text) {
    // An earlier character may have finished the modal form, and the rest of the text is then
    // dropped.
    if (f.ModalFinished()) break;
    switch (c) {
      case '\r': KeyStroke(f, *this, VK_RETURN, 0, '\0'); break;
      case '\x1b': KeyStroke(f, *this, VK_ESCAPE, 0, '\0'); break;
      case '\b': KeyStroke(f, *this, VK_BACK, 0, '\0'); break;
      case '\t': KeyStroke(f, *this, VK_TAB, 0, '\0'); break;
      default:
        // Other characters skip the key down stage and arrive only as key presses.
        f.RouteKeyPress(f.ActiveControl() ? f.ActiveControl() : this, c);
        f.CheckModalEnd();
    }
  }
}

void TControl::UserTypeUnicode(std::string_view utf8) {
  const std::string unstorable = UnstorableCharacters(utf8);
  if (unstorable.empty()) {
    UserTypeText(Utf8ToCp1252(utf8));
    return;
  }
  ShowUnicodeWarning(UnstorableTextMessage(unstorable));
}

std::string UnstorableTextMessage(std::string_view characters) {
  // One character or more: the code points, not the bytes, decide.
  size_t count = 0;
  // UTF-8 continuation bytes have the top bits 10 and are not counted. The bytes C5 91 form one
  // character: C5 counts, 91 does not, and the singular message is chosen.
  for (const char c : characters) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count == 1 ? "The character \"" + std::string(characters) + "\" cannot be stored, and was not entered."
                    : "The characters \"" + std::string(characters) + "\" cannot be stored, and were not entered.";
}

bool TControl::DoKeyDown(uint16_t /*key*/, TShiftState /*shift*/) { return false; }

void TControl::DoKeyPress(char key) {
  // A letter typed on a control that takes no text runs a mnemonic, as on a dialog.
  const auto u = static_cast<unsigned char>(key);
  // Control characters such as Enter, Esc and Backspace must not be looked up as mnemonics.
  if (u >= 32 && u != 127) {
    if (TForm* f = ParentForm()) f->RunMnemonic(key);
  }
}

char MnemonicOf(std::string_view caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      // Skips the second ampersand of a pair, which would otherwise mark the next character. "Save
      // && &Exit" thus gives 'E'. An ampersand at the very end marks nothing, as the loop stops
      // before it.
      ++i;
      continue;
    }
    return char(AnsiUpperChar(static_cast<unsigned char>(caption[i + 1])));
  }
  return '\0';
}

char TControl::Mnemonic() const { return MnemonicOf(text_); }

void TControl::DoMnemonic() {
  // The check matters because SetFocus throws when the control cannot take the focus.
  if (CanFocus()) SetFocus();
}

// --- TWinControl ---

TWinControl::TWinControl(TWinControl* parent, std::string name)
    : TControl(parent, std::move(name)) {}

TWinControl::~TWinControl() {
  // Owned children unregister themselves from children_ as they are destroyed, so they go while
  // that list still exists. Children that remain belong to others and lose their parent pointer,
  // so that their destructors do not reach into this container.
  owned_.clear();
  for (TControl* c : children_) c->parent_ = nullptr;
  children_.clear();
}

void TWinControl::AddChild(TControl* child) {
  children_.push_back(child);
  // The counter never goes down, so a new child always sorts after its existing siblings.
  child->tabOrder_ = nextTabOrder_++;
  Changed(TChange::Children);
}

void TWinControl::RemoveChild(TControl* child) {
  children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
  Changed(TChange::Children);
  if (child->Align() != TAlign::None) Realign();
}

std::vector<TControl*> TWinControl::TabList() const {
  std::vector<TControl*> list = children_;
  // The stable sort keeps creation order among children with equal tab order.
  std::stable_sort(list.begin(), list.end(),
                   [](const TControl* a, const TControl* b) { return a->TabOrder() < b->TabOrder(); });
  return list;
}

// Searches depth first: a child's whole subtree is searched before its next sibling. If names
// repeat, the first in that order wins.
TControl* TWinControl::FindChildControl(std::string_view name) const {
  for (TControl* c : children_) {
    if (SameText(c->Name(), name)) return c;
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
      if (TControl* found = w->FindChildControl(name)) return found;
    }
  }
  return nullptr;
}

bool TWinControl::ChildShowing(const TControl& /*child*/) const { return true; }

void TWinControl::Realign() {
  // Each SetBounds below calls back into Realign through the aligned child, and this flag stops
  // the recursion.
  if (realigning_) return;
  realigning_ = true;
  int left = 0, top = 0, right = ClientWidth(), bottom = ClientHeight();
  auto place = [&](TAlign which) {
    for (TControl* c : children_) {
      if (c->Align() != which || !c->Visible()) continue;
      switch (which) {
        case TAlign::Top:
          c->SetBounds(left, top, right - left, c->Height());
          top += c->Height();
          break;
        case TAlign::Bottom:
          c->SetBounds(left, bottom - c->Height(), right - left, c->Height());
          bottom -= c->Height();
          break;
        case TAlign::Left:
          c->SetBounds(left, top, c->Width(), bottom - top);
          left += c->Width();
          break;
        case TAlign::Right:
          c->SetBounds(right - c->Width(), top, c->Width(), bottom - top);
          right -= c->Width();
          break;
        case TAlign::Client:
          c->SetBounds(left, top, std::max(0, right - left), std::max(0, bottom - top));
          break;
        case TAlign::None: break;
      }
    }
  };
  // Each pass takes its strip from what the earlier ones left. In a 200 x 100 client area, a top
  // control 20 high, a bottom one 10 high and a left one 50 wide leave the client control at (50,
  // 20) with size 150 x 70. Client children take nothing away, so several of them get the same
  // rectangle.
  place(TAlign::Top);
  place(TAlign::Bottom);
  place(TAlign::Left);
  place(TAlign::Right);
  place(TAlign::Client);
  realigning_ = false;
}

}  // namespace tb
