// TForm: one screen. Holds its components, runs focus moves and key routing, and the modal and
// non-modal life cycle through the front end.
//
// Key routing of a key pressed on the focused control (UserKeyDown):
//   1. a shortcut of the form's menus runs the item and ends;
//   2. KeyPreview on: the form's OnKeyDown (may swallow);
//   3. the control's OnKeyDown (may swallow), then the kind's own key (caret moves, grid rows);
//   4. dialog keys: Tab / Shift+Tab move focus; Enter clicks the focused button, else the
//      default button (not when the control wants Enter); Esc clicks the cancel button;
//      Alt+letter runs a mnemonic;
//   5. Enter, Esc and Backspace not used above go on as typed characters (KeyPress).
// A typed character (UserTypeText): KeyPreview on: the form's OnKeyPress; then the control's
// OnKeyPress; then, when it is still Enter and EnterAsTab is on, focus moves to the next control;
// else the kind inserts it.
//
// Focus moves (SetFocus, Tab, a click): the leaving control's OnExit runs first; when that handler
// moves the focus itself (back to the control it left or elsewhere), that move wins; otherwise the
// target gets the focus and its OnEnter runs. An exception from OnExit leaves the focus where it
// was and propagates.
//
// Modal run: ShowModal sets ModalResult None, shows the form (OnShow, focus, OnActivate) and hands
// it to the front end, which returns once ModalFinished(). A non-None ModalResult ends the run
// after the handler that set it returns: OnCloseQuery may veto (and a running worker of the form
// always does), then OnClose; a vetoed close resets ModalResult to None.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace tb {

class TButton;
class TMainMenu;
class TWorkerThread;

using TCloseQueryEvent = std::function<void(TUiComponent& sender, bool& canClose)>;
using TCloseEvent = std::function<void(TUiComponent& sender, TCloseAction& action)>;

class TForm : public TWinControl {
 public:
  explicit TForm(std::string name = {});
  ~TForm() override;

  // Constructs a form and runs its OnCreate (set by the form's constructor).
  template <class F, class... A>
  static std::unique_ptr<F> Create(A&&... args) {
    auto form = std::make_unique<F>(std::forward<A>(args)...);
    form->DoCreate();
    return form;
  }
  void DoCreate();

  TControlKind Kind() const override { return TControlKind::Form; }

  // --- Window properties (Caption is the window title)
  int ClientWidth() const override { return clientWidth_; }
  int ClientHeight() const override { return clientHeight_; }
  void SetClientSize(int width, int height);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle style);
  TFormPosition Position() const { return position_; }
  void SetPosition(TFormPosition position) { position_ = position; }
  TWindowState WindowState() const { return windowState_; }
  void SetWindowState(TWindowState state);
  bool KeyPreview() const { return keyPreview_; }
  void SetKeyPreview(bool on) { keyPreview_ = on; }
  // Enter typed in any control moves the focus on like Tab (where the form asks for it).
  bool EnterAsTab() const { return enterAsTab_; }
  void SetEnterAsTab(bool on) { enterAsTab_ = on; }
  TMainMenu* Menu() const { return menu_; }
  void SetMenu(TMainMenu* menu);

  // --- Life cycle
  TModalResult ShowModal();
  void Show();
  // Non-modal: close query, OnClose, hide. Modal: sets ModalResult Cancel (ends after checks).
  void Close();
  void Release();  // as Close, then the front end may free an application-owned form
  bool Modal() const { return modal_; }
  // True once the modal run may end (ModalResult set and not vetoed).
  bool ModalFinished() const { return modalFinished_; }
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult result) { modalResult_ = result; }
  // Runs the close checks when ModalResult is set on a modal form; true when the run ends.
  // User entry points call it after each action; front ends after timers and queued calls.
  bool CheckModalEnd();
  // OnCloseQuery plus the worker check; false vetoes.
  bool CloseQuery();
  // Called by the front end when the window is activated (runs OnActivate).
  void Activate();
  // Asks the front end to repaint now (splash progress).
  void Repaint();
  void BringToFront();

  // --- Focus
  // The focused control (null before the form was shown or when nothing can take focus).
  TControl* ActiveControl() const { return active_; }
  // Before showing: the control that gets the focus first. After: a focus move.
  void SetActiveControl(TControl* control);
  // Moves the focus to control, running OnExit then OnEnter as described above.
  void FocusControl(TControl* control);
  // Moves to the next (or previous) control in tab order that can take focus, skipping hidden
  // and disabled ones; wraps around.
  void SelectNext(bool forward = true);
  TControl* FindNextControl(TControl* from, bool forward) const;
  // Every focusable control in tab order (containers expanded in place).
  std::vector<TControl*> TabSequence() const;

  // --- Keys (front ends and TControl::UserKeyDown route here)
  // True when the key was used (a handler swallowed it, the kind used it, or a dialog key ran).
  bool RouteKeyDown(TControl* target, uint16_t key, TShiftState shift);
  void RouteKeyPress(TControl* target, char key);
  // Release of a key: KeyPreview on: the form's OnKeyUp (may swallow); then the control's OnKeyUp.
  void RouteKeyUp(TControl* target, uint16_t key, TShiftState shift);
  bool RunMnemonic(char letter);

  // --- Default and cancel buttons (TButton registers itself)
  TButton* DefaultButton() const;
  TButton* CancelButton() const;

  // --- Workers (TWorkerThread registers itself; the form refuses to close while one runs)
  void AddWorker(TWorkerThread* worker);
  void RemoveWorker(TWorkerThread* worker);
  bool WorkerRunning() const;

  // Called when a control of the form goes away (the focus forgets it).
  void ForgetControl(TControl* control);

  // A descendant by name (case-insensitive), or null; FindComponent of the classic forms.
  TControl* FindComponent(std::string_view name) const { return FindChildControl(name); }

  // --- Events
  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnHide;
  TNotifyEvent OnResize;
  TCloseQueryEvent OnCloseQuery;
  TCloseEvent OnClose;

 private:
  void ShowCommon();
  bool RunClose(bool modal);
  void FocusFirst();

  int clientWidth_ = 0, clientHeight_ = 0;
  TBorderStyle borderStyle_ = TBorderStyle::Sizeable;
  TFormPosition position_ = TFormPosition::Designed;
  TWindowState windowState_ = TWindowState::Normal;
  bool keyPreview_ = false;
  bool enterAsTab_ = false;
  TMainMenu* menu_ = nullptr;
  TControl* active_ = nullptr;
  // Focus move in progress: the control whose OnExit is running, and where a handler redirected.
  TControl* exiting_ = nullptr;
  TControl* redirect_ = nullptr;
  bool redirected_ = false;
  bool shown_ = false;
  bool entered_ = false;  // a control of this showing got the focus
  bool modal_ = false;
  bool modalFinished_ = false;
  TModalResult modalResult_ = TModalResult::None;
  std::vector<TWorkerThread*> workers_;
};

}  // namespace tb
