// TBusyScope: the one way a screen shows it is busy. For its scope the hourglass shows and the
// form is disabled (no click or key reaches it); both go back to what they were on every exit,
// an exception included. Scopes nest: an inner scope finds the hourglass on and the form
// disabled and puts back exactly that, so only the outermost one restores the screen.
//
//   void TfrmBank::cmdRecalcClick() {
//     TBusyScope busy(this);
//     RecalculateBalances();        // throws? the cursor and the form come back anyway
//   }
//
// A form that must move the focus while busy (the checks of an entry form do) passes no form:
// TBusyScope busy(nullptr) is the hourglass alone. Messages are best shown after the scope
// ended (SaveInTransaction does so), with the normal cursor over an enabled form.
//
// User-interface thread only; the form must outlive the scope.
#pragma once

#include "platform/ui/application.h"

namespace tb {

class TControl;

class TBusyScope {
 public:
  // form may be null: the hourglass alone.
  explicit TBusyScope(TControl* form);
  ~TBusyScope();
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  TCursorGuard hourglass_;
  TControl* form_;
  bool wasEnabled_;
};

}  // namespace tb
