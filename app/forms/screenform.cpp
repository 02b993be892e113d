/*
 * Spreads a form's single show, close and close-query events over lists of handlers, so that
 * several classes can each add a part. The constructor ties the events to the Run methods, which
 * walk the lists in the order they were filled. Sizing is separate: a frame set without a size is
 * completed by fitting the client area to controls already placed.
 */
#include "app/forms/screenform.h"

#include <algorithm>

namespace tb {

TScreenForm::TScreenForm(std::string name) : TForm(std::move(name)) {
  OnShow = [this](TUiComponent&) { RunShow(); };
  OnClose = [this](TUiComponent&, TCloseAction&) { RunClose(); };
  OnCloseQuery = [this](TUiComponent&, bool& canClose) { RunCloseQuery(canClose); };
}

// --- Dialog frame ------------------------------------------------------------------------------

void TScreenForm::SetDialogFrame(const std::string& caption, int clientWidth, int clientHeight) {
  SetCaption(caption);
  SetBorderStyle(TBorderStyle::Single);
  SetPosition(TFormPosition::ScreenCenter);
  // Both must be positive: 300 by 0 leaves the size untouched.
  if (clientWidth > 0 && clientHeight > 0) SetClientSize(clientWidth, clientHeight);
}

void TScreenForm::FitClientToControls(int margin) {
  // With no visible control the client area becomes margin by margin. A control at 20, 30 sized 80
  // by 28 gives 108 by 66 with a margin of 8.
  int right = 0, bottom = 0;
  for (const TControl* c : Controls()) {
    if (!c->Visible()) continue;
    right = std::max(right, c->Left() + c->Width());
    bottom = std::max(bottom, c->Top() + c->Height());
  }
  SetClientSize(right + margin, bottom + margin);
}

// --- Life cycle --------------------------------------------------------------------------------

void TScreenForm::AddShowHandler(std::function<void()> handler) { showHandlers_.push_back(std::move(handler)); }

void TScreenForm::AddCloseHandler(std::function<void()> handler) { closeHandlers_.push_back(std::move(handler)); }

void TScreenForm::AddCloseQuery(std::function<bool()> query) { closeQueries_.push_back(std::move(query)); }

void TScreenForm::RunShow() {
  if (!shownOnce_) {
    shownOnce_ = true;  // set first: a FirstShow that fails is not run a second time
    FirstShow();
  }
  // A handler must not add another show handler, since growing the vector invalidates this loop.
  for (const auto& handler : showHandlers_) handler();
}

void TScreenForm::RunClose() {
  for (const auto& handler : closeHandlers_) handler();
}

void TScreenForm::RunCloseQuery(bool& canClose) {
  for (const auto& query : closeQueries_) {
    if (!query()) {
      canClose = false;
      return;
    }
  }
  // Also reached with no queries at all, so such a form may close.
  canClose = true;
}

}  // namespace tb
