// TScreenForm: the life cycle every screen of the program shares, written once.
//
//  - Dialog frame. One call gives a screen its caption, a single (not sizeable) border, the
//    place in the middle of the screen and its client size; without a size the screen sizes
//    itself from its controls once they are placed (FitClientToControls).
//  - First show. FirstShow() runs once, on the first OnShow of the form's life, before the
//    show handlers; a later showing (a form shown again after Close) runs only the handlers.
//  - Handlers that compose. The base installs OnShow, OnClose and OnCloseQuery. A screen (and
//    each base between it and this one) adds its own with AddShowHandler, AddCloseHandler and
//    AddCloseQuery; they run in the order added, after the base's part. A screen derived from
//    TScreenForm never assigns OnShow, OnClose or OnCloseQuery itself: that would drop the
//    handlers of its bases.
//
//   class TfrmBank : public TScreenForm {
//    public:
//     TfrmBank() : TScreenForm("frmBank") {
//       SetDialogFrame("Bank Accounts");   // sized from its controls below
//       ...place the controls...
//       FitClientToControls();
//       AddCloseHandler([this] { OpenQueries("bank", false); });
//     }
//    protected:
//     void FirstShow() override { OpenQueries("bank", true); }
//   };
//
// Ownership: the handlers are owned by the form and run on the user-interface thread only. A
// handler that captures the derived form's `this` is safe: the handlers run only while the form
// is shown, never from the destructor.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/form.h"

namespace tb {

// The space between a form's edge and its controls (and between neighbouring controls).
inline constexpr int kScreenMargin = 8;

class TScreenForm : public TForm {
 public:
  explicit TScreenForm(std::string name);

  // --- Dialog frame
  // Caption, single border, screen centre; the client size when both are given (positive).
  void SetDialogFrame(const std::string& caption, int clientWidth = 0, int clientHeight = 0);
  // Client size = the far right and bottom edges of the visible controls plus the margin.
  void FitClientToControls(int margin = kScreenMargin);

  // --- Life cycle
  // True once the first OnShow ran (FirstShow included).
  bool ShownOnce() const { return shownOnce_; }
  // Handlers run in the order added, each after the ones of the bases.
  void AddShowHandler(std::function<void()> handler);
  void AddCloseHandler(std::function<void()> handler);
  // False keeps the form open; the queries after the first False are not asked.
  void AddCloseQuery(std::function<bool()> query);

 protected:
  // Runs once, on the first showing, before the show handlers.
  virtual void FirstShow() {}

 private:
  void RunShow();
  void RunClose();
  void RunCloseQuery(bool& canClose);

  bool shownOnce_ = false;
  std::vector<std::function<void()>> showHandlers_;
  std::vector<std::function<void()>> closeHandlers_;
  std::vector<std::function<bool()>> closeQueries_;
};

}  // namespace tb
