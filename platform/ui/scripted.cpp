/*
 * Stands in for a real user interface by answering the application from queues. A test fills one
 * queue per kind of dialog; when the application asks, the matching override takes an entry or
 * calls Fail, which records the text, tells the handler and throws. Modal forms run a queued
 * script in place of an event loop. Time stands still until AdvanceTime moves the clock, firing
 * due timers in order and draining queued calls after each one. The cursor history has a lock of
 * its own, since cursors may be set from other threads.
 */
#include "platform/ui/scripted.h"

#include <algorithm>
#include <bit>

#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/form.h"
#include "platform/ui/timer.h"
#include "platform/ui/worker.h"

namespace tb {

namespace {

const char* ResultName(TModalResult r) {
  static constexpr const char* names[] = {"None", "OK",  "Cancel", "Abort", "Retry",
                                          "Ignore", "Yes", "No",   "All",   "Close"};
  return names[size_t(r)];
}

// A result with no case here counts as no button, so queueing it for a question with several
// buttons ends in Fail.
bool IsButtonOf(TModalResult r, TMsgDlgButtons buttons) {
  switch (r) {
    case TModalResult::Yes: return buttons & mbYes;
    case TModalResult::No: return buttons & mbNo;
    case TModalResult::OK: return buttons & mbOK;
    case TModalResult::Cancel: return buttons & mbCancel;
    case TModalResult::Abort: return buttons & mbAbort;
    case TModalResult::Retry: return buttons & mbRetry;
    case TModalResult::Ignore: return buttons & mbIgnore;
    default: return false;
  }
}

}  // namespace

TScriptedFrontEnd::TScriptedFrontEnd() {
  Application().SetUiThread();
  Application().SetFrontEnd(this);
  // A new session starts at a keyboard as it comes up: typing inserts until Insert is pressed,
  // whatever an earlier session in this process left toggled.
  Application().SetInsertToggled(false);
}

TScriptedFrontEnd::~TScriptedFrontEnd() {
  // Removes only itself: if another front end has been installed since, that one stays in place.
  if (Application().HasFrontEnd() && &Application().FrontEnd() == this) {
    Application().SetFrontEnd(nullptr);
  }
}

void TScriptedFrontEnd::Fail(const std::string& what) {
  failures_.push_back(what);
  if (failureHandler_) failureHandler_(what);
  throw EScriptError(what);
}

void TScriptedFrontEnd::SetFailureHandler(std::function<void(const std::string&)> handler) {
  failureHandler_ = std::move(handler);
}

// --- Answers ---

void TScriptedFrontEnd::Answer(TModalResult result) { answers_.push_back(result); }
void TScriptedFrontEnd::AnswerInput(std::optional<std::string> text) {
  inputAnswers_.push_back(std::move(text));
}
void TScriptedFrontEnd::AnswerFile(std::optional<TFileDialogResult> result) {
  fileAnswers_.push_back(std::move(result));
}
void TScriptedFrontEnd::AnswerDirectory(std::optional<std::string> directory) {
  dirAnswers_.push_back(std::move(directory));
}
void TScriptedFrontEnd::OnModal(std::string formName, std::function<void(TForm&)> script) {
  modalScripts_.push_back({std::move(formName), std::move(script)});
}

bool TScriptedFrontEnd::AllAnswersUsed() const {
  return answers_.empty() && inputAnswers_.empty() && fileAnswers_.empty() && dirAnswers_.empty() &&
         modalScripts_.empty();
}

const TRecordedMessage& TScriptedFrontEnd::LastMessage() const {
  if (messages_.empty()) throw EScriptError("No message was shown");
  return messages_.back();
}

std::vector<std::string> TScriptedFrontEnd::MessageTexts() const {
  std::vector<std::string> out;
  for (const TRecordedMessage& m : messages_) out.push_back(m.Text);
  return out;
}

std::vector<std::string> TScriptedFrontEnd::OpenBusyWindows() const {
  std::vector<std::string> out;
  for (const auto& [handle, text] : busy_) out.push_back(text);
  return out;
}

std::vector<TCursor> TScriptedFrontEnd::CursorHistory() const {
  std::lock_guard<std::mutex> lock(cursorMutex_);
  return cursors_;
}

// --- TFrontEnd: dialogs ---

TModalResult TScriptedFrontEnd::ShowMessage(const TMessageRequest& request) {
  TRecordedMessage m{request.Kind,    request.Caption,  request.Text, request.Buttons,
                     request.Default, TModalResult::OK, request.Unicode};
  // Runs before the message is recorded, so Messages() does not hold it yet and m.Answer is still
  // the initial OK.
  if (OnMessage) OnMessage(m);
  // Each button is one bit, so the count of set bits is the count of buttons: Yes and No give 2
  // and need an answer. With no bit set the loop finds nothing and the answer stays OK.
  if (std::popcount(unsigned(request.Buttons)) <= 1) {
    // A message with one button needs no answer: that button.
    for (TModalResult r : {TModalResult::OK, TModalResult::Yes, TModalResult::No,
                           TModalResult::Cancel, TModalResult::Abort, TModalResult::Retry,
                           TModalResult::Ignore}) {
      if (IsButtonOf(r, request.Buttons)) m.Answer = r;
    }
    messages_.push_back(m);
    return m.Answer;
  }
  // Recorded before the answer is looked up, so an unanswered question still shows in Messages(),
  // with the initial OK as its answer.
  messages_.push_back(m);
  if (answers_.empty()) Fail("Unanswered question: " + request.Text);
  const TModalResult answer = answers_.front();
  answers_.pop_front();
  if (!IsButtonOf(answer, request.Buttons)) {
    Fail(std::string("Answer ") + ResultName(answer) + " is no button of the question: " +
         request.Text);
  }
  messages_.back().Answer = answer;
  return answer;
}

std::optional<std::string> TScriptedFrontEnd::InputQuery(const TInputRequest& request) {
  inputs_.push_back(request);
  // An empty queue fails, but a queued nullopt is a real answer: the user pressed Cancel.
  if (inputAnswers_.empty()) Fail("Unanswered input box: " + request.Prompt);
  std::optional<std::string> answer = std::move(inputAnswers_.front());
  inputAnswers_.pop_front();
  return answer;
}

std::optional<TFileDialogResult> TScriptedFrontEnd::FileDialog(const TFileDialogRequest& request) {
  fileDialogs_.push_back(request);
  if (fileAnswers_.empty()) Fail("Unanswered file dialog: " + request.Title);
  std::optional<TFileDialogResult> answer = std::move(fileAnswers_.front());
  fileAnswers_.pop_front();
  return answer;
}

std::optional<std::string> TScriptedFrontEnd::DirectoryDialog(const TDirectoryRequest& request) {
  // Unlike input boxes and file dialogs, this request is not kept in a record.
  if (dirAnswers_.empty()) Fail("Unanswered directory dialog: " + request.Caption);
  std::optional<std::string> answer = std::move(dirAnswers_.front());
  dirAnswers_.pop_front();
  return answer;
}

// --- TFrontEnd: forms ---

void TScriptedFrontEnd::ShowForm(TForm& form) {
  // A form is listed once however often it is shown, and since HideForm does nothing it stays
  // listed until FormDestroyed.
  if (std::find(shown_.begin(), shown_.end(), &form) == shown_.end()) shown_.push_back(&form);
}

void TScriptedFrontEnd::HideForm(TForm& /*form*/) {}

void TScriptedFrontEnd::RunModal(TForm& form) {
  ShowForm(form);
  // Takes the first entry that fits, not simply the front one: with scripts queued for A and then
  // B, running B leaves A's waiting. An empty FormName fits any form, so queued early it is used
  // up first.
  auto it = std::find_if(modalScripts_.begin(), modalScripts_.end(), [&](const TModalScript& s) {
    return s.FormName.empty() || SameText(s.FormName, form.Name());
  });
  if (it == modalScripts_.end()) {
    Fail("No script for the modal form " + form.Name() + " \"" + form.Caption() + "\"");
  }
  // The script leaves the queue before it runs, so it can open another modal form or queue more
  // scripts without being found again itself.
  std::function<void(TForm&)> script = std::move(it->Script);
  modalScripts_.erase(it);
  script(form);
  // No event loop waits here, so a form the script left open would otherwise return to its caller
  // unfinished.
  if (!form.CheckModalEnd()) {
    Fail("The modal form " + form.Name() + " \"" + form.Caption() + "\" is still open after its script");
  }
}

void TScriptedFrontEnd::FormDestroyed(TForm& form) {
  shown_.erase(std::remove(shown_.begin(), shown_.end(), &form), shown_.end());
}

int TScriptedFrontEnd::ShowBusyWindow(const std::string& message) {
  busy_.emplace_back(nextBusy_, message);
  busyMessages_.push_back(message);
  // Handles start at 1 and count up without reuse; closing an unknown one removes nothing.
  return nextBusy_++;
}

void TScriptedFrontEnd::CloseBusyWindow(int handle) {
  busy_.erase(std::remove_if(busy_.begin(), busy_.end(),
                             [&](const auto& b) { return b.first == handle; }),
              busy_.end());
}

void TScriptedFrontEnd::ProcessMessages() { Application().ProcessQueuedCalls(); }

void TScriptedFrontEnd::CursorChanged(TCursor cursor) {
  std::lock_guard<std::mutex> lock(cursorMutex_);
  cursors_.push_back(cursor);
}

// --- Timers on the scripted clock ---

void TScriptedFrontEnd::TimerChanged(TTimer& timer) {
  // Dropping the old entry first keeps one entry per timer and restarts its count: a 200 ms timer
  // changed at clock 500 is next due at 700.
  TimerDestroyed(timer);
  if (timer.Enabled() && timer.Interval() > 0) due_.emplace_back(&timer, clock_ + timer.Interval());
}

void TScriptedFrontEnd::TimerDestroyed(TTimer& timer) {
  due_.erase(std::remove_if(due_.begin(), due_.end(), [&](const auto& d) { return d.first == &timer; }),
             due_.end());
}

void TScriptedFrontEnd::AdvanceTime(int ms) {
  const int64_t target = clock_ + ms;
  // Timers enabled before this front end existed start counting now.
  for (TTimer* t : Application().Timers()) {
    const bool known = std::any_of(due_.begin(), due_.end(), [&](const auto& d) { return d.first == t; });
    if (!known && t->Enabled() && t->Interval() > 0) due_.emplace_back(t, clock_ + t->Interval());
  }
  // Steps from one due time to the next instead of jumping to target. From clock 0, advancing by
  // 250 fires a 100 ms timer at 100 and 200, then leaves the clock at 250 with the next firing due
  // at 300. A timer due exactly at target still fires.
  for (;;) {
    auto next = std::min_element(due_.begin(), due_.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    if (next == due_.end() || next->second > target) break;
    TTimer* timer = next->first;
    clock_ = next->second;
    // The entry is moved on before Fire because the handler may change timers and so alter due_,
    // which invalidates next. It also means that a due time set by the handler for this same timer
    // is not overwritten afterwards.
    next->second += timer->Interval();
    timer->Fire();
    ProcessMessages();
    for (TForm* f : std::vector<TForm*>(shown_)) f->CheckModalEnd();
  }
  clock_ = target;
}

void TScriptedFrontEnd::WaitForWorker(TWorkerThread& worker) { worker.WaitFor(); }

// --- Driving ---

void TScriptedFrontEnd::Click(TControl& control) { control.UserClick(); }
void TScriptedFrontEnd::DblClick(TControl& control) { control.UserDblClick(); }
void TScriptedFrontEnd::Type(TControl& control, std::string_view text) {
  control.UserTypeText(text);
}
void TScriptedFrontEnd::TypeUnicode(TControl& control, std::string_view utf8) {
  control.UserTypeUnicode(utf8);
}
void TScriptedFrontEnd::Press(TControl& control, uint16_t key, TShiftState shift) {
  control.UserKeyDown(key, shift);
}
namespace {

// Keys given to a form go to its focused control, to the form itself when none has the focus.
TControl& KeyTarget(TForm& form) {
  if (TControl* c = form.ActiveControl()) return *c;
  return form;
}

}  // namespace

void TScriptedFrontEnd::Press(TForm& form, uint16_t key, TShiftState shift) {
  KeyTarget(form).UserKeyDown(key, shift);
}
void TScriptedFrontEnd::KeyUp(TControl& control, uint16_t key, TShiftState shift) {
  control.UserKeyUp(key, shift);
}
void TScriptedFrontEnd::KeyUp(TForm& form, uint16_t key, TShiftState shift) {
  KeyTarget(form).UserKeyUp(key, shift);
}
void TScriptedFrontEnd::Focus(TControl& control) { control.UserFocus(); }

void TScriptedFrontEnd::PickRow(TControl& grid, int row) {
  auto* g = dynamic_cast<TDBGrid*>(&grid);
  // Fail does not return, so g is not null below.
  if (!g) Fail("PickRow on " + grid.Name() + ", which is no grid");
  g->UserSelectRow(row);
}

void TScriptedFrontEnd::AfterAction(TControl& control) {
  if (TForm* f = control.ParentForm()) f->CheckModalEnd();
}

}  // namespace tb
