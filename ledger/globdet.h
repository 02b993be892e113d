// TfrmGlobdet, "GL Opening Balance": adds, changes or displays one line of the GL opening
// balances' working set (qryGlob), opened by TfrmGlob with its mode in Tag
// (GlOpeningBalancesAdd, ...Change, ...Display).
//
// The form writes only the working set, never a table. Each account has at most one opening
// line: a code already listed is refused (except the line's own code when changing), and a
// control account is refused while its ledger's module is off. A new line starts with the
// amount that balances the set (1.00 on a balanced set); a positive amount is a debit, a negative
// one a credit. In Add mode the form stays open after each save with a fresh line, whose amount
// balances the set again. The saved line's code goes to SavedGlCode for the opener to stand on.
//
// User-interface thread only; the form owns its controls; the working set belongs to the query
// data module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/forms/entryform.h"
#include "platform/db/datasource.h"
#include "platform/rtl/currency.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb {
class TTabraQuery;
}

namespace tb::ledger {

class TfrmGlobdet : public TEntryForm {
 public:
  TfrmGlobdet();
  ~TfrmGlobdet() override;

  TGroupBox grpLine{this, "grpLine"};
  TEdit edtGlcode{&grpLine, "edtGlcode"};
  TEdit edtGlname{&grpLine, "edtGlname"};
  TEdit edtTranno{&grpLine, "edtTranno"};
  TEdit edtAddref{&grpLine, "edtAddref"};
  TEdit edtSdesc{&grpLine, "edtSdesc"};
  TMemo memDesc{&grpLine, "memDesc"};
  TCheckBox chkChange{&grpLine, "chkChange"};
  TLabel lblTabexit{&grpLine, "lblTabexit"};
  TEdit edtAmt{&grpLine, "edtAmt"};
  TLabel lblCreditnote{&grpLine, "lblCreditnote"};
  TDBNavigator dbNav{this, "dbNav"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;  // after the controls: its labels leave first

  void cmdOKClick();
  std::string CheckCode();
  // The codes the working set lists (the line's own included when changing).
  const std::vector<std::string>& ListedCodes() const { return listed_; }

 protected:
  void FirstShow() override;

 private:
  void LoadNew();
  void LoadCurrent();
  void CodeExit();
  void SdescExit();
  void DescExit();
  void ChangeClick();
  void Lookup();
  void SaveLine();

  TTabraQuery* glob_ = nullptr;
  TDataSource dtsGlob_{nullptr};
  std::vector<std::string> listed_;
  std::string ownCode_;
  int32_t account_ = 0;
  std::string gltype_;
};

}  // namespace tb::ledger
