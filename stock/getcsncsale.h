// TfrmGetcsncsale, "Get Creditors' Consignment Sales", and TfrmAssigncsnc, "Assign Numbers To
// Creditor's Consignment Sales": the two jobs of the creditors' consignment sales
// (csncsalerules.h), run dialogs without backup or GL batch pick whose job runs on the dialog's
// worker trdSub. The extraction asks for the document date and no confirmation; the numbering
// shows the numbering preferences and asks for "YES". Each lists what its run reports in memMsg,
// cannot be closed while the run lasts and closes itself when the run ends.
//
// User-interface thread, except the run's body on trdSub.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "app/forms/runform.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "stock/csncsalerules.h"

namespace tb::stock {

class TfrmGetcsncsale : public TRunForm {
 public:
  // assign: the numbering form, else the extraction.
  explicit TfrmGetcsncsale(bool assign);
  ~TfrmGetcsncsale() override;

  TDateEdit datDate{&grpCriteria, "datDate"};
  TEdit edtNextcsncsaleno{&grpCriteria, "edtNextcsncsaleno"};
  TEdit edtCsncsaleprefix{&grpCriteria, "edtCsncsaleprefix"};
  TEdit edtCsncsalesuffix{&grpCriteria, "edtCsncsalesuffix"};
  TEdit edtCsncsalelpad{&grpCriteria, "edtCsncsalelpad"};

  void cmdOKClick() override;

 protected:
  void FirstShow() override;

 private:
  void Execute(const TProgressSink& progress);
  void Executed(std::exception_ptr error);

  bool assign_;
  TDateTime date_ = 0;
  std::string message_;
  bool error_ = false;
  std::vector<std::string> lines_;
};

void RegisterCreditorConsignmentSaleScreens();

}  // namespace tb::stock
