// TScriptedFrontEnd: the front end of the tests. It answers dialogs from queues, records every
// message shown, runs modal forms through scripts the test queued, drives forms as a person
// would (through the controls' "user did X" entry points), keeps timers on its own clock, and
// runs the calls other threads queue for the user-interface thread while the test waits.
//
// Unanswered asks fail the test: a question (a message with more than one button), an input box,
// a file or directory dialog or a modal form with nothing queued for it raises EScriptError with
// the question's text and also goes to the failure handler (tests set it to ADD_FAILURE so a form
// that catches the exception still fails the test). A message with only an OK button needs no
// answer.
//
// Construction installs it as the application's front end and makes the calling thread the
// user-interface thread; destruction removes it.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/frontend.h"

namespace tb {

class TControl;
class TWorkerThread;

class EScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TRecordedMessage {
  TMsgDlgType Kind = TMsgDlgType::Information;
  std::string Caption;
  std::string Text;
  TMsgDlgButtons Buttons = mbOK;
  TModalResult Default = TModalResult::OK;
  TModalResult Answer = TModalResult::OK;
  bool Unicode = false;  // Text is UTF-8 (TMessageRequest::Unicode)
};

class TScriptedFrontEnd : public TFrontEnd {
 public:
  TScriptedFrontEnd();
  ~TScriptedFrontEnd() override;

  // --- Answers, consumed in order
  void Answer(TModalResult result);  // next question
  void AnswerInput(std::optional<std::string> text);  // next input box (nothing: Cancel)
  void AnswerFile(std::optional<TFileDialogResult> result);
  void AnswerDirectory(std::optional<std::string> directory);
  // The next modal run of a form named formName (empty: any form) runs script; the form must
  // have finished its modal run when the script returns.
  void OnModal(std::string formName, std::function<void(TForm&)> script);
  // Every answer was used.
  bool AllAnswersUsed() const;

  // --- Records
  const std::vector<TRecordedMessage>& Messages() const { return messages_; }
  // The last message (raises EScriptError when none was shown).
  const TRecordedMessage& LastMessage() const;
  // Texts only, in order.
  std::vector<std::string> MessageTexts() const;
  void ClearMessages() { messages_.clear(); }
  // Called with each message as it is shown, while the screen behind it is as the user sees it.
  std::function<void(const TRecordedMessage&)> OnMessage;
  const std::vector<TInputRequest>& Inputs() const { return inputs_; }
  const std::vector<TFileDialogRequest>& FileDialogs() const { return fileDialogs_; }
  // Busy windows open now (message by handle order) and every message ever shown in one.
  std::vector<std::string> OpenBusyWindows() const;
  const std::vector<std::string>& BusyMessages() const { return busyMessages_; }
  // Every cursor set, in order (any thread).
  std::vector<TCursor> CursorHistory() const;
  const std::vector<TForm*>& ShownForms() const { return shown_; }

  // --- Failures
  void SetFailureHandler(std::function<void(const std::string&)> handler);
  const std::vector<std::string>& Failures() const { return failures_; }

  // --- Driving (each also checks whether a modal form may end)
  void Click(TControl& control);
  void DblClick(TControl& control);
  void Type(TControl& control, std::string_view text);
  // Text typed as the system gives it, UTF-8 (a key or an input method outside the code page):
  // TControl::UserTypeUnicode, as the Qt front end types it.
  void TypeUnicode(TControl& control, std::string_view utf8);
  void Press(TControl& control, uint16_t key, TShiftState shift = 0);
  // Presses a key on the focused control of the form (the form itself when none).
  void Press(TForm& form, uint16_t key, TShiftState shift = 0);
  // Releases a key on a control, or on the focused control of the form (the form when none).
  void KeyUp(TControl& control, uint16_t key, TShiftState shift = 0);
  void KeyUp(TForm& form, uint16_t key, TShiftState shift = 0);
  void Focus(TControl& control);
  // Clicks a grid row (TDBGrid).
  void PickRow(TControl& grid, int row);

  // --- Time and threads
  // Advances the scripted clock, firing every active timer as often as its interval passed.
  void AdvanceTime(int ms);
  int64_t Clock() const { return clock_; }
  // Runs queued calls until the worker has finished (its OnFinish ran).
  void WaitForWorker(TWorkerThread& worker);

  // --- TFrontEnd
  TModalResult ShowMessage(const TMessageRequest& request) override;
  std::optional<std::string> InputQuery(const TInputRequest& request) override;
  std::optional<TFileDialogResult> FileDialog(const TFileDialogRequest& request) override;
  std::optional<std::string> DirectoryDialog(const TDirectoryRequest& request) override;
  void ShowForm(TForm& form) override;
  void HideForm(TForm& form) override;
  void RunModal(TForm& form) override;
  void FormDestroyed(TForm& form) override;
  int ShowBusyWindow(const std::string& message) override;
  void CloseBusyWindow(int handle) override;
  void ProcessMessages() override;
  void WakeUp() override {}
  void TimerChanged(TTimer& timer) override;
  void TimerDestroyed(TTimer& timer) override;
  void CursorChanged(TCursor cursor) override;

 private:
  [[noreturn]] void Fail(const std::string& what);
  void AfterAction(TControl& control);

  std::deque<TModalResult> answers_;
  std::deque<std::optional<std::string>> inputAnswers_;
  std::deque<std::optional<TFileDialogResult>> fileAnswers_;
  std::deque<std::optional<std::string>> dirAnswers_;
  struct TModalScript {
    std::string FormName;
    std::function<void(TForm&)> Script;
  };
  std::deque<TModalScript> modalScripts_;
  std::vector<TRecordedMessage> messages_;
  std::vector<TInputRequest> inputs_;
  std::vector<TFileDialogRequest> fileDialogs_;
  std::vector<std::pair<int, std::string>> busy_;
  std::vector<std::string> busyMessages_;
  int nextBusy_ = 1;
  mutable std::mutex cursorMutex_;  // guards cursors_
  std::vector<TCursor> cursors_;
  std::vector<TForm*> shown_;
  std::vector<std::string> failures_;
  std::function<void(const std::string&)> failureHandler_;
  int64_t clock_ = 0;
  // Next due time of each timer on the scripted clock.
  std::vector<std::pair<TTimer*, int64_t>> due_;
};

}  // namespace tb
