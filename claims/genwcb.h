// TfrmGenwcbill: the generation of unnumbered claim billing documents, warranty-claim invoices
// (Tag GenerateWarrantyClaimInvoices) or expense-claim payments (Tag
// GenerateExpenseClaimPayments), through GenerateWarrantyInvoices / GenerateExpensePayments
// (genwcbrules.h). Start is enabled while the GL account is valid and "YES" is typed; the run's
// log lines go to the status memo, its end to an information message, and the form stays open.
//
// Ownership: owns its controls. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/runform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"
#include "platform/ui/lists.h"

namespace tb::claims {

// The account's message ("" when it may be used): blank, unknown, or of a type DL, CL or AL.
std::string GenerationAccountMessage(const std::string& glcode, bool found, const std::string& gltype);

class TfrmGenwcbill : public TRunForm {
 public:
  explicit TfrmGenwcbill(int32_t tag);

  TCheckBox chkClear{&grpCriteria, "chkClear"};
  TCheckBox chkLimit{&grpCriteria, "chkLimit"};
  TDateEdit datEnddate{&grpCriteria, "datEnddate"};
  TComboBox cboTrantype{&grpCriteria, "cboTrantype"};
  TDateEdit datInvdate{&grpCriteria, "datInvdate"};
  TEdit edtGlcode{&grpCriteria, "edtGlcode"};
  TLabel lblF2{&grpCriteria, "lblF2"};
  TEdit edtGlname{&grpCriteria, "edtGlname"};
  TMemo memStatus{&pnlConfirm, "memStatus"};

  bool WarrantyMode() const { return warranty_; }
  std::string CheckGlcode();
  void cmdOKClick() override;

 protected:
  void FirstShow() override;

 private:
  void PickAccount();
  int32_t AccountRecord() const;

  bool warranty_;
};

}  // namespace tb::claims
