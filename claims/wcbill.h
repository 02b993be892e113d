// TfrmWcbill: the claim billing manager, warranty-claim invoices (Tag
// WarrantyClaimInvoicesManage, "Manage Warranty Claim Invoices") or expense-claim payments
// (ExpenseClaimPaymentsManage, "Manage Expense Claim Payments"). It lists the documents and runs
// Generate (TfrmGenwcbill), Change and Display (the document forms, opened by name), Cancel,
// Delete, Assign, Lock, List and Print; each command checks its own module code first. The
// commands' rules and writes are wcbillrules.h.
//
// Ownership: the list base owns the grid and buttons. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/forms/browseform.h"
#include "claims/wcbillrules.h"

namespace tb::claims {

class TfrmWcbill : public TBrowseForm {
 public:
  explicit TfrmWcbill(int32_t tag);

  TButton cmdGenerate{this, "cmdGenerate"};
  TButton cmdCantran{this, "cmdCantran"};
  TButton cmdAssign{this, "cmdAssign"};
  TButton cmdLock{this, "cmdLock"};
  TButton cmdList{this, "cmdList"};
  TButton cmdPrint{this, "cmdPrint"};

  TBillMode Mode() const { return mode_; }
  void Generate();
  void Assign();
  void CancelDocument();
  void Lock();
  void List(bool print);

 protected:
  std::unique_ptr<TForm> NewDetailForm(TEntryMode mode, int32_t key) override;
  bool MayOpenDetail(TEntryMode mode, int64_t code) override;
  std::string DeleteRefusal(int32_t key) override;
  void DeleteRecord(int32_t key) override;

 private:
  int32_t CodeOf(int32_t warrantyCode, int32_t expenseCode) const;

  TBillMode mode_;
};

void RegisterWcbillScreens();

}  // namespace tb::claims
