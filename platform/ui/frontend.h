// TFrontEnd: everything a form shows or asks goes through this one interface. Two
// implementations: the Qt front end (renders forms, runs the message loop) and the scripted front
// end of the tests (scripted.h). Forms reach it through Application().FrontEnd() or, usually,
// through the free functions at the end of this file.
//
// Threads: every member runs on the user-interface thread, except CursorChanged and WakeUp,
// which any thread may call.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/uitypes.h"

namespace tb {

class TForm;
class TTimer;
class TPopupMenu;

enum class TMsgDlgType : uint8_t { Warning, Error, Information, Confirmation, Custom };

// Buttons of a message dialog, as bits.
enum TMsgDlgBtnBits : uint16_t {
  mbYes = 1,
  mbNo = 2,
  mbOK = 4,
  mbCancel = 8,
  mbAbort = 16,
  mbRetry = 32,
  mbIgnore = 64,
};
using TMsgDlgButtons = uint16_t;
inline constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
inline constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
inline constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

struct TMessageRequest {
  TMsgDlgType Kind = TMsgDlgType::Information;
  std::string Caption;  // window title
  std::string Text;
  TMsgDlgButtons Buttons = mbOK;
  TModalResult Default = TModalResult::OK;  // the button Enter presses
  // Text is UTF-8, not Windows-1252: it names characters the code page has no byte for
  // (ShowUnicodeWarning). Every other message is the program's own text, in the code page.
  bool Unicode = false;
};

struct TInputRequest {
  std::string Caption;
  std::string Prompt;
  std::string Value;  // preset answer
  bool Password = false;
};

enum class TFileDialogKind : uint8_t { Open, Save };

struct TFileDialogRequest {
  TFileDialogKind Kind = TFileDialogKind::Open;
  std::string Title;
  // Pairs "description|pattern[;pattern]" joined by "|".
  std::string Filter;
  int FilterIndex = 1;  // 1-based
  std::string InitialDir;
  std::string FileName;
  std::string DefaultExt;
  bool FileMustExist = false;
  bool OverwritePrompt = false;
};

struct TFileDialogResult {
  std::string FileName;
  int FilterIndex = 1;  // the filter chosen, 1-based
};

struct TDirectoryRequest {
  std::string Caption;
  std::string Root;
  std::string Directory;  // initial
};

class TFrontEnd {
 public:
  virtual ~TFrontEnd() = default;

  // --- Dialogs
  // The button pressed (Cancel for closing the box with Esc where Cancel is a button).
  virtual TModalResult ShowMessage(const TMessageRequest& request) = 0;
  // The text typed, or nothing when cancelled.
  virtual std::optional<std::string> InputQuery(const TInputRequest& request) = 0;
  virtual std::optional<TFileDialogResult> FileDialog(const TFileDialogRequest& request) = 0;
  virtual std::optional<std::string> DirectoryDialog(const TDirectoryRequest& request) = 0;

  // --- Forms
  // The form became visible (non-modal) or hidden.
  virtual void ShowForm(TForm& form) = 0;
  virtual void HideForm(TForm& form) = 0;
  // Runs events until form.ModalFinished() (the form is already showing).
  virtual void RunModal(TForm& form) = 0;
  // Called by the form's destructor.
  virtual void FormDestroyed(TForm& form) = 0;
  virtual void RepaintForm(TForm& /*form*/) {}
  virtual void BringToFront(TForm& /*form*/) {}
  virtual void ShowPopup(TPopupMenu& /*menu*/, int /*x*/, int /*y*/) {}

  // --- Busy window: a centred 400 x 164 popup with a message, shown and painted at once.
  virtual int ShowBusyWindow(const std::string& message) = 0;
  virtual void CloseBusyWindow(int handle) = 0;

  // --- Event loop
  // Runs pending events, queued calls and due timers, then returns.
  virtual void ProcessMessages() = 0;
  // Any thread: a call was queued for the user-interface thread (Application().QueueCall).
  virtual void WakeUp() = 0;
  virtual void TimerChanged(TTimer& /*timer*/) {}
  virtual void TimerDestroyed(TTimer& /*timer*/) {}

  // --- Screen facts and odds and ends
  // Any thread.
  virtual void CursorChanged(TCursor /*cursor*/) {}
  virtual int ScreenWidth() const { return 1024; }
  virtual int ScreenHeight() const { return 768; }
  // Width in pixels of text drawn in font.
  virtual int TextWidth(const std::string& text, const TFont& /*font*/) const {
    return int(text.size()) * 7;
  }
  virtual std::string ClipboardText() const { return clipboard_; }
  virtual void SetClipboardText(const std::string& text) { clipboard_ = text; }
  // Drops keyboard input the user typed ahead.
  virtual void FlushKeyboard() {}
  virtual void Beep() {}

 private:
  std::string clipboard_;
};

// --- What forms call (through Application().FrontEnd()) ---

// The caption by kind when none is given: "Warning", "Error", "Information", "Confirm".
std::string DefaultCaption(TMsgDlgType kind);
// A message with the kind's caption. Default button: OK, else Yes, else the first button.
TModalResult MessageDlg(const std::string& text, TMsgDlgType kind, TMsgDlgButtons buttons);
TModalResult MessageDlg(const std::string& text, TMsgDlgType kind, TMsgDlgButtons buttons,
                        TModalResult defaultButton);
// A message with a caption of the caller's.
TModalResult MessageBox(const std::string& text, const std::string& caption, TMsgDlgType kind,
                        TMsgDlgButtons buttons, TModalResult defaultButton);
void ShowMessage(const std::string& text);  // information, OK
void ShowInformation(const std::string& text);
void ShowWarning(const std::string& text);
void ShowError(const std::string& text);
// A warning whose text is UTF-8 (TMessageRequest::Unicode).
void ShowUnicodeWarning(const std::string& utf8);
// Yes/No question with caption "Confirm" and No the default; true for Yes.
bool ConfirmNo(const std::string& text);
// Yes/No/Cancel question with caption "Confirm"; the default is given.
TModalResult ConfirmYesNoCancel(const std::string& text, TModalResult defaultButton);
// The text typed; Cancel returns the preset.
std::string InputBox(const std::string& caption, const std::string& prompt,
                     const std::string& preset);
// True and value := the text typed when OK; value unchanged when cancelled.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);
std::optional<TFileDialogResult> OpenDialog(const TFileDialogRequest& request);
std::optional<TFileDialogResult> SaveDialog(const TFileDialogRequest& request);
std::optional<std::string> SelectDirectory(const TDirectoryRequest& request);
// The busy window of the long jobs; from another thread the call runs on the user-interface
// thread and the caller waits for it.
int ShowBusyWindow(const std::string& message);
void CloseBusyWindow(int handle);
void ProcessMessages();

}  // namespace tb
