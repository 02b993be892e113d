// TfrmWcdet, "Warranty Claims": adds, changes or displays one warranty claim (`wclaims`): the
// warranty, the item or service claimed, its quantity (minutes when billed by time) at a unit
// cost, whether to invoice it and an external invoice. The mode comes from Tag
// (WarrantyClaimsAdd .. WarrantyClaimsDisplay); change and display work on the claim named by
// SelectedRecord. Each field is checked when it is left; Save writes the claim in one
// transaction (SaveWarrantyClaim, wdetrules.h), numbering it from the claim series when its
// number was left empty. Add mode stays open for the next claim; change mode closes.
//
// User-interface thread only; the form owns its controls.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/entryform.h"
#include "platform/db/datasource.h"
#include "claims/claimlayout.h"
#include "platform/ui/buttons.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb::claims {

class TfrmWcdet : public TEntryForm {
 public:
  TfrmWcdet();
  ~TfrmWcdet() override;

  TGroupBox grpData{this, "grpData"};
  TEdit edtTranno{&grpData, "edtTranno"};
  TLabel lblAuto{&grpData, "lblAuto"};
  TEdit edtWno{&grpData, "edtWno"};
  TDateEdit datTrandate{&grpData, "datTrandate"};
  TEdit edtStkcode{&grpData, "edtStkcode"};
  TLabel staStkname{&grpData, "staStkname"};
  TMemo memDesc{&grpData, "memDesc"};
  TCheckBox chkBillbytime{&grpData, "chkBillbytime"};
  TDateEdit datStartdate{&grpData, "datStartdate"};
  TDateEdit datEnddate{&grpData, "datEnddate"};
  TMoneyEdit edtQty{&grpData, "edtQty"};
  TLabel staMinutes{&grpData, "staMinutes"};
  TMoneyEdit edtUnitcost{&grpData, "edtUnitcost"};
  TLabel lblTotalcost{&grpData, "lblTotalcost"};
  TLabel staTotalcost{&grpData, "staTotalcost"};
  TCheckBox chkLocked{&grpData, "chkLocked"};
  TGroupBox grpInvoice{this, "grpInvoice"};
  TCheckBox chkTobill{&grpInvoice, "chkTobill"};
  TLabel lblInvno{&grpInvoice, "lblInvno"};
  TLabel staInvno{&grpInvoice, "staInvno"};
  TEdit edtExtinvno{&grpInvoice, "edtExtinvno"};
  TDateEdit datExtinvdate{&grpInvoice, "datExtinvdate"};
  TDBNavigator dbNav{this, "dbNav"};  // display mode: walks BrowseList
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields{WideCaptionGrid()};  // after the controls: its labels leave first
  TFieldSet invoiceFields{WideCaptionGrid()};

  int32_t ClaimRecord = 0;  // the claim to change or display (0: SelectedRecord)
  // The list the form was opened from (rows carry "record"); borrowed, outlives the form.
  TDataSet* BrowseList = nullptr;

  std::string CheckTranno();
  std::string CheckWno();
  std::string CheckStkcode();
  std::string CheckTimes();
  std::string CheckQty();
  void BillByTimeChanged();
  void cmdOKClick();

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

 private:
  void LoadNew();
  void LoadRecord();
  void ShowTotal();
  void TakeUnitCost();

  int32_t record_ = 0;
  TDataSource dtsList_{nullptr};
  int32_t invrecno_ = -1;
};

}  // namespace tb::claims
