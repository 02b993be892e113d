// The component base of the user-interface layer: a headless object with the properties and
// events forms use, and the entry points through which a front end feeds what the user did.
//
// Ownership: a control is created with its parent container (usually as a member of the form
// class, declared after its parent) and registers itself there; the parent does not own it. A
// control destroyed before its parent unregisters itself. Controls made at run time can be handed
// to their parent to own (TWinControl::Adopt).
//
// Renderers: a control reports each property change to one observer (TControlObserver), its own
// or, when it has none, the nearest ancestor's; a front end sets itself as the form's observer
// when it shows the form. Changes are reported on the user-interface thread only.
//
// "User did X" entry points (UserClick, UserKeyDown, UserTypeText, UserFocus ...) run the event
// order both front ends share: the Qt front end calls them from widget events, the scripted front
// end from tests. Programmatic changes (SetText, SetFocus, Click) are what form code calls.
//
// Text is Windows-1252 bytes; front ends convert at their boundary (platform/os/cp1252.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/uitypes.h"

namespace tb {

class TControl;
class TWinControl;
class TForm;
class TPopupMenu;

// The mnemonic letter of a caption ("&OK" -> 'O', upper-cased; "&&" is a plain ampersand),
// '\0' when none.
// The warning for typed text holding characters the code page has none for (`characters`, as
// UTF-8): 'The characters "<characters>" cannot be stored, and were not entered.' ("The
// character ... was not entered." for one).
std::string UnstorableTextMessage(std::string_view characters);

char MnemonicOf(std::string_view caption);

// Root of every named object of the layer: controls, menu items, timers, workers.
class TUiComponent {
 public:
  explicit TUiComponent(std::string name = {});
  virtual ~TUiComponent();
  TUiComponent(const TUiComponent&) = delete;
  TUiComponent& operator=(const TUiComponent&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // Free number the forms use (module codes, modes).
  int64_t Tag() const { return tag_; }
  void SetTag(int64_t tag) { tag_ = tag; }

 private:
  std::string name_;
  int64_t tag_ = 0;
};

using TNotifyEvent = std::function<void(TUiComponent& sender)>;
// key may be set to 0 by the handler to swallow it.
using TKeyEvent = std::function<void(TUiComponent& sender, uint16_t& key, TShiftState shift)>;
// key may be changed or set to '\0' by the handler to swallow it.
using TKeyPressEvent = std::function<void(TUiComponent& sender, char& key)>;

// The one listener a renderer installs; told of every property change and of destruction.
class TControlObserver {
 public:
  virtual ~TControlObserver() = default;
  virtual void ControlChanged(TControl& control, TChange what) = 0;
  // Called from the control's destructor, before it leaves its parent.
  virtual void ControlDestroyed(TControl& control) = 0;
};

class TControl : public TUiComponent {
 public:
  // parent may be null for a form or a control placed later (SetParent).
  TControl(TWinControl* parent, std::string name);
  ~TControl() override;

  virtual TControlKind Kind() const = 0;

  // --- Place in the tree
  TWinControl* Parent() const { return parent_; }
  void SetParent(TWinControl* parent);
  // The form at the root of the tree (the control itself when it is a form), or null.
  TForm* ParentForm();
  const TForm* ParentForm() const;

  // --- Geometry in pixels, relative to the parent's client area
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetBounds(int left, int top, int width, int height);
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);
  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors anchors) { anchors_ = anchors; }

  // --- State
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible itself and every container up to the form (and, on a page control, on the active
  // page).
  bool Showing() const;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled itself and every container up to the form.
  bool IsEnabled() const;

  // --- Look
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& font);
  const std::string& Hint() const { return hint_; }
  void SetHint(std::string hint);
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool show);
  // Caption and Text are the same string (as in the classic controls).
  const std::string& Caption() const { return text_; }
  void SetCaption(std::string caption) { SetText(std::move(caption)); }
  const std::string& Text() const { return text_; }
  virtual void SetText(std::string text);
  TPopupMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(TPopupMenu* menu) { popupMenu_ = menu; }

  // --- Focus and tab order
  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int order);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool stop) { tabStop_ = stop; }
  // The kind takes the keyboard focus at all (edits, buttons, grids; not labels or panels).
  virtual bool Focusable() const { return false; }
  // Focusable, showing and enabled.
  bool CanFocus() const;
  bool Focused() const;
  // Programmatic focus move: the leaving control's OnExit, then this one's OnEnter. Raises when
  // the control cannot take the focus.
  void SetFocus();

  // --- Events
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TNotifyEvent OnChange;
  TKeyEvent OnKeyDown;
  TKeyPressEvent OnKeyPress;
  TKeyEvent OnKeyUp;

  // Programmatic click: the kind's click behaviour (a check box toggles, a button sets the
  // form's modal result) and OnClick.
  virtual void Click();

  // --- What the user did (front ends call these; the order of events is the layer's)
  // Mouse click: focus moves here first when the kind takes focus (running OnExit of the control
  // left), then the click runs even when an OnExit handler kept the focus elsewhere.
  virtual void UserClick();
  virtual void UserDblClick();
  // Key on this control: focus moves here first, then the form routes the key (form.h).
  void UserKeyDown(uint16_t key, TShiftState shift = 0);
  // Release of a key on this control (the focused control of the form takes it, as key downs).
  void UserKeyUp(uint16_t key, TShiftState shift = 0);
  // A whole key stroke as a keyboard gives it: the key down and, when nothing used it, the
  // character it types (ch, Windows-1252; '\0' for none). Enter, Esc and Backspace type their
  // own characters. Returns true when the key down was used.
  bool UserKey(uint16_t key, TShiftState shift, char ch);
  // Printable characters (and '\r', '\b', '\x1b') typed on this control, one KeyPress each.
  void UserTypeText(std::string_view text);
  // Text as the system gives it (UTF-8: a key's character, an input method's word), the one way
  // typed text comes in from outside the code page: typed as UserTypeText types it when the code
  // page holds every character; otherwise none of it is typed and a warning names the characters
  // that cannot be stored (UnstorableTextMessage), the focus staying where it is. Text is never
  // kept with '?' in place of what was typed.
  void UserTypeUnicode(std::string_view utf8);
  void UserFocus();

  // --- Renderer hooks
  void SetObserver(TControlObserver* observer) { observer_ = observer; }
  // Own observer or nearest ancestor's (null when none).
  TControlObserver* Observer() const;

  // --- Key handling of the kind (called by the form's routing, form.h)
  // Default behaviour of a key the handlers did not swallow; true when the kind used it.
  virtual bool DoKeyDown(uint16_t key, TShiftState shift);
  // Default behaviour of a typed character the handlers did not swallow.
  virtual void DoKeyPress(char key);
  // The kind wants Enter as a character (a memo with WantReturns) and not as the default button.
  virtual bool WantsReturn() const { return false; }
  // The kind wants arrow keys itself (edits, lists, grids).
  virtual bool WantsArrows() const { return false; }
  // The mnemonic letter of the caption ("&OK" -> 'O'), '\0' when none.
  char Mnemonic() const;
  // The kind's reaction to its mnemonic (a button clicks, a label focuses its target).
  virtual void DoMnemonic();

  // Called by the form when the focus arrives and leaves (after/before OnEnter/OnExit).
  virtual void DoEnter() {}
  virtual void DoExit() {}

  // Reports a change to the observer.
  void Changed(TChange what);

 protected:
  // Start of a user action on this control: false when it is hidden or disabled, or when it
  // takes focus and an OnExit handler of the control left kept the focus elsewhere (the action
  // is then dropped, as a real control loses the click).
  bool BeginUserAction();
  // End of a user action: a modal form whose result was set may end now.
  void EndUserAction();

  // Anchored re-placing when the parent's client size changes by (dw, dh).
  void ParentResized(int dw, int dh);
  friend class TWinControl;

 private:
  TWinControl* parent_ = nullptr;
  TControlObserver* observer_ = nullptr;
  TPopupMenu* popupMenu_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TAlign align_ = TAlign::None;
  TAnchors anchors_ = DefaultAnchors;
  bool visible_ = true;
  bool enabled_ = true;
  bool showHint_ = false;
  bool tabStop_ = true;
  int tabOrder_ = -1;
  TColor color_ = clDefault;
  TFont font_;
  std::string hint_;
  std::string text_;
};

// A control that holds others (form, group box, panel, tab sheet, page control).
class TWinControl : public TControl {
 public:
  TWinControl(TWinControl* parent, std::string name);
  ~TWinControl() override;

  // Children in creation order.
  const std::vector<TControl*>& Controls() const { return children_; }
  int ControlCount() const { return int(children_.size()); }
  // Children sorted by TabOrder.
  std::vector<TControl*> TabList() const;
  // A descendant by name (case-insensitive), or null.
  TControl* FindChildControl(std::string_view name) const;
  // Takes ownership of a control created at run time with this container as parent.
  template <class C>
  C& Adopt(std::unique_ptr<C> control) {
    C& ref = *control;
    owned_.push_back(std::move(control));
    return ref;
  }

  // Client area (the whole control unless a kind reserves a border or caption).
  virtual int ClientWidth() const { return Width(); }
  virtual int ClientHeight() const { return Height(); }
  // Re-places aligned children (top, bottom, left, right, then client) in creation order.
  void Realign();
  // True when the child is on display inside this container (a page control shows only its
  // active page).
  virtual bool ChildShowing(const TControl& child) const;

 private:
  friend class TControl;
  void AddChild(TControl* child);
  void RemoveChild(TControl* child);
  std::vector<TControl*> children_;
  std::vector<std::unique_ptr<TControl>> owned_;
  int nextTabOrder_ = 0;
  bool realigning_ = false;
};

// Raised for programming faults of the layer (focusing a hidden control, no front end ...).
class EUiError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tb
