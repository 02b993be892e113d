// TfrmRfshstk, "Refresh Stock Costs": asks for "YES" and runs the stock-cost refresh
// (rfshcost.h) under the progress window, for the flagged items ("&Changed Stocks Only") or for
// all ("&All Stocks").
//
// Opened by the main window's command with Tag 0 (its access check done by the opener), by the
// stock reports' "Refresh" button, and right after a stock bring-forward with the automatic-run
// code in Tag: the form then hides the confirmation, picks "&All Stocks" and starts by itself.
// A stock report's question ("Refresh them now?") opens it with the automatic-run code of the
// changed records: it starts by itself on "&Changed Stocks Only".
//
// A run that ends writes the user log ("Refresh Stock Costs", "RFSHSTOCK"), sets
// StockRefreshLogReady, shows "Stock Costs Refreshed Successfully" and closes the form. A run
// that fails shows SRefreshFailed (a refusal's reason after it, never the engine's text), logs
// nothing, leaves StockRefreshLogReady as it was and keeps the form open; the items the run did
// not finish keep their flags for the next run.
//
// User-interface thread only; the form owns its controls.
#pragma once

#include "app/forms/screenform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"
#include "platform/ui/timer.h"

namespace tb::stock {

class TfrmRfshstk : public TScreenForm {
 public:
  TfrmRfshstk();
  ~TfrmRfshstk() override;

  TPanel pnlMsg{this, "pnlMsg"};
  TMemo memMsg{&pnlMsg, "memMsg"};
  THtmlLabel lblHtml{&pnlMsg, "lblHtml"};
  TGroupBox grpOptions{this, "grpOptions"};
  TRadioButton rdbChange{&grpOptions, "rdbChange"};
  TRadioButton rdbAll{&grpOptions, "rdbAll"};
  TPanel pnlYes{this, "pnlYes"};
  TEdit edtYes{&pnlYes, "edtYes"};
  TStatusBar staMsg{&pnlYes, "staMsg"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TTimer tmrStart{"tmrStart"};
  TFieldSet fields;  // after the controls: its labels leave first

  void edtYesChange();
  void cmdOKClick();
  // The run ended and was logged.
  bool Refreshed() const { return refreshed_; }

 protected:
  void FirstShow() override;

 private:
  bool refreshed_ = false;
};

}  // namespace tb::stock
