// TfrmGetcsncsale, "Get Creditors' Consignment Sales", and TfrmAssigncsnc, "Assign Numbers To
// Creditor's Consignment Sales": the two jobs of the creditors' consignment sales
// (csncsalerules.h) on the worker trdSub. The extraction asks for the document date; the
// numbering shows the numbering preferences and asks for "YES". Each lists what its run reports
// in memMsg, cannot be closed while the run lasts and closes itself when the run ends.
//
// User-interface thread, except the run's body on trdSub.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/forms/busy.h"
#include "app/forms/entryform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/worker.h"
#include "stock/csncsalerules.h"

namespace tb::stock {

class TfrmGetcsncsale : public TEntryForm {
 public:
  // assign: the numbering form, else the extraction.
  explicit TfrmGetcsncsale(bool assign);
  ~TfrmGetcsncsale() override;

  TMemo memMsg{this, "memMsg"};
  TGroupBox grpCriteria{this, "grpCriteria"};
  TDateEdit datDate{&grpCriteria, "datDate"};
  TEdit edtNextcsncsaleno{&grpCriteria, "edtNextcsncsaleno"};
  TEdit edtCsncsaleprefix{&grpCriteria, "edtCsncsaleprefix"};
  TEdit edtCsncsalesuffix{&grpCriteria, "edtCsncsalesuffix"};
  TEdit edtCsncsalelpad{&grpCriteria, "edtCsncsalelpad"};
  TPanel pnlConfirm{this, "pnlConfirm"};
  TEdit edtYes{&pnlConfirm, "edtYes"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TStatusBar staBar{this, "staBar"};
  TWorkerThread trdSub{this, "trdSub"};
  TFieldSet fields;

  void cmdOKClick();

 protected:
  void FirstShow() override;

 private:
  void UpdateStart();
  void trdSubStart();
  void trdSubExecute();
  void trdSubTerminate();

  bool assign_;
  TDateTime date_ = 0;
  std::string message_;
  bool error_ = false;
  std::vector<std::string> lines_;
  std::unique_ptr<TBusyScope> busy_;
};

void RegisterCreditorConsignmentSaleScreens();

}  // namespace tb::stock
