// TfrmAreadet: code and name of a state (area) or a payment mode (paytype). The module code it is
// opened with says which table: the payment-mode codes (5001505 add, from the document form's
// "not found" question and the payment-mode look-up) give payment modes, every other code
// states; 5001505 and 5001605 add, any other code shows the current row of the list. A quick add
// (AddFromEntry with the typed text in NewCodeName) takes the text upper-cased as code and the
// text as name, and closes after its save. The save writes the row and its user-log row in one
// transaction and puts the record into SelectedRecord.
//
// Ownership: owns its controls; closes the shared list again when it opened it.
// User-interface thread only.
#pragma once

#include <string>

#include "app/forms/entryform.h"
#include "documents/spbrowrules.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"

namespace tb::documents {

class TfrmAreadet : public TEntryForm {
 public:
  TfrmAreadet();
  ~TfrmAreadet() override;

  TGroupBox grpData{this, "grpData"};
  TEdit edtCode{&grpData, "edtCode"};
  TEdit edtName{&grpData, "edtName"};
  TDBNavigator dbnList{this, "dbnList"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;

  void cmdOKClick();
  const TCodeTable& Table() const { return table_; }

 protected:
  void FirstShow() override;

 private:
  void LoadRow();
  void LoadNew();
  std::string CodeCheck();

  TCodeTable table_;
  bool opened_ = false;
  bool quickAdd_ = false;
  TDataSource dtsList_{nullptr};
};

}  // namespace tb::documents
