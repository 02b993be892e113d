/*
 * Turns simple calls for messages, questions, text input, file and directory dialogs and the busy
 * window into requests to the front end that Application() holds. The message helpers fill in
 * caption, buttons and default, then pass through MessageBox, except the Unicode warning, which
 * builds its own request. Cancelled input and dialogs come back as an empty optional or false. The
 * busy-window calls alone go through Synchronize, so workers may make them; the others reach the
 * front end on the calling thread.
 */
#include "platform/ui/frontend.h"

#include "platform/ui/application.h"

namespace tb {

std::string DefaultCaption(TMsgDlgType kind) {
  switch (kind) {
    case TMsgDlgType::Warning: return "Warning";
    case TMsgDlgType::Error: return "Error";
    case TMsgDlgType::Information: return "Information";
    case TMsgDlgType::Confirmation: return "Confirm";
    // Custom has no caption of its own and falls out of the switch to the application title.
    case TMsgDlgType::Custom: break;
  }
  return Application().Title;
}

namespace {

// Picks by the order of the table, not by bit value: No with Cancel gives No. An empty set falls
// through to OK.
TModalResult FirstButton(TMsgDlgButtons buttons) {
  static constexpr std::pair<TMsgDlgBtnBits, TModalResult> order[] = {
      {mbOK, TModalResult::OK},       {mbYes, TModalResult::Yes},
      {mbNo, TModalResult::No},       {mbCancel, TModalResult::Cancel},
      {mbAbort, TModalResult::Abort}, {mbRetry, TModalResult::Retry},
      {mbIgnore, TModalResult::Ignore}};
  for (const auto& [bit, result] : order) {
    if (buttons & bit) return result;
  }
  return TModalResult::OK;
}

}  // namespace

TModalResult MessageBox(const std::string& text, const std::string& caption, TMsgDlgType kind,
                        TMsgDlgButtons buttons, TModalResult defaultButton) {
  TMessageRequest r;
  r.Kind = kind;
  r.Caption = caption;
  r.Text = text;
  r.Buttons = buttons;
  r.Default = defaultButton;
  return Application().FrontEnd().ShowMessage(r);
}

TModalResult MessageDlg(const std::string& text, TMsgDlgType kind, TMsgDlgButtons buttons,
                        TModalResult defaultButton) {
  return MessageBox(text, DefaultCaption(kind), kind, buttons, defaultButton);
}

TModalResult MessageDlg(const std::string& text, TMsgDlgType kind, TMsgDlgButtons buttons) {
  // The default is the first button of the set, so one with Yes and No defaults to Yes. Where No
  // is the safer default, use ConfirmNo or pass it explicitly.
  return MessageDlg(text, kind, buttons, FirstButton(buttons));
}

void ShowMessage(const std::string& text) {
  MessageBox(text, Application().Title, TMsgDlgType::Information, mbOK, TModalResult::OK);
}
void ShowInformation(const std::string& text) { MessageDlg(text, TMsgDlgType::Information, mbOK); }
void ShowWarning(const std::string& text) { MessageDlg(text, TMsgDlgType::Warning, mbOK); }
void ShowError(const std::string& text) { MessageDlg(text, TMsgDlgType::Error, mbOK); }
void ShowUnicodeWarning(const std::string& utf8) {
  TMessageRequest r;
  r.Kind = TMsgDlgType::Warning;
  r.Caption = DefaultCaption(r.Kind);
  r.Text = utf8;
  // MessageBox has no parameter for this flag, which is why the request is built by hand here.
  r.Unicode = true;
  Application().FrontEnd().ShowMessage(r);
}

// Enter lands on No by default, and every answer other than Yes counts as a refusal.
bool ConfirmNo(const std::string& text) {
  return MessageBox(text, "Confirm", TMsgDlgType::Confirmation, mbYesNo, TModalResult::No) ==
         TModalResult::Yes;
}

TModalResult ConfirmYesNoCancel(const std::string& text, TModalResult defaultButton) {
  return MessageBox(text, "Confirm", TMsgDlgType::Confirmation, mbYesNoCancel, defaultButton);
}

std::string InputBox(const std::string& caption, const std::string& prompt,
                     const std::string& preset) {
  std::string value = preset;
  // The result can be ignored because a cancelled query leaves value alone: the caller then gets
  // the preset back, just as if it had been accepted unchanged.
  InputQuery(caption, prompt, value);
  return value;
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  TInputRequest r;
  r.Caption = caption;
  r.Prompt = prompt;
  r.Value = value;
  std::optional<std::string> answer = Application().FrontEnd().InputQuery(r);
  // Tests for an answer, not for text: an accepted empty string clears value and returns true,
  // while a cancel returns false with value untouched.
  if (!answer) return false;
  value = *answer;
  return true;
}

std::optional<TFileDialogResult> OpenDialog(const TFileDialogRequest& request) {
  // Works on a copy, so the caller's request stays as it was and whatever Kind it carried is
  // overridden.
  TFileDialogRequest r = request;
  r.Kind = TFileDialogKind::Open;
  return Application().FrontEnd().FileDialog(r);
}

std::optional<TFileDialogResult> SaveDialog(const TFileDialogRequest& request) {
  TFileDialogRequest r = request;
  r.Kind = TFileDialogKind::Save;
  return Application().FrontEnd().FileDialog(r);
}

std::optional<std::string> SelectDirectory(const TDirectoryRequest& request) {
  return Application().FrontEnd().DirectoryDialog(request);
}

// The busy window is a window of the user-interface thread: workers hand the call over to it.
int ShowBusyWindow(const std::string& message) {
  int handle = 0;
  // The lambda writes to a local by reference, so this relies on Synchronize returning only after
  // the call has run.
  Application().Synchronize([&] { handle = Application().FrontEnd().ShowBusyWindow(message); });
  return handle;
}

void CloseBusyWindow(int handle) {
  Application().Synchronize([handle] { Application().FrontEnd().CloseBusyWindow(handle); });
}

void ProcessMessages() { Application().FrontEnd().ProcessMessages(); }

}  // namespace tb
