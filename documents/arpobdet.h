// TfrmArpobdet: one debtor's or creditor's opening item ("Adding Debtor's Opening Balances
// (Count: n)"), opened by TfrmArpob with the side's add, change or display code in Tag.
//
// The form edits a row of the side's working set (qryArob or qryApob) and never a table. A new
// item starts on the first party of the side, the program date, "New Invoice" and 1.00 (debtors)
// or -1.00 (creditors); after an add the form stays open with the next item on the same party
// and date. The party code is looked up with a bound value; an unknown code opens the party
// look-up with the typed text. The GST field shows only while GST is on.
//
// User-interface thread only; the form owns its controls.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/entryform.h"
#include "documents/arpobrules.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb {
class TTabraQuery;
}

namespace tb::documents {

class TfrmArpobdet : public TEntryForm {
 public:
  TfrmArpobdet();
  ~TfrmArpobdet() override;

  TGroupBox grpItem{this, "grpItem"};
  TEdit edtArpcode{&grpItem, "edtArpcode"};
  TLabel lblArpname{&grpItem, "lblArpname"};
  TEdit edtInvref{&grpItem, "edtInvref"};
  TDateEdit datTrandate{&grpItem, "datTrandate"};
  TEdit edtCkoref{&grpItem, "edtCkoref"};
  TEdit edtRef{&grpItem, "edtRef"};
  TEdit edtDebit{&grpItem, "edtDebit"};
  TLabel lblCreditnote{&grpItem, "lblCreditnote"};
  TEdit edtTaxdebit{&grpItem, "edtTaxdebit"};
  TDBNavigator dbNav{this, "dbNav"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;  // after the controls: its labels leave first

  void cmdOKClick();
  std::string CheckParty();
  const TArpobSide& Side() const { return *side_; }

 protected:
  void FirstShow() override;

 private:
  void LoadNew(int32_t party, const std::string& code, const std::string& name, TDateTime date);
  void LoadCurrent();
  void PartyExit();
  void Lookup();
  void SaveItem();

  const TArpobSide* side_ = &DebtorsSide();
  TTabraQuery* items_ = nullptr;
  TDataSource dtsItems_{nullptr};
  int32_t party_ = 0;
  std::string partyName_;
};

}  // namespace tb::documents
