// TfrmBdebtsdet, "Bad Debts": one GST bad-debt record (a claim of relief or a recovery) added,
// changed or displayed, opened by TfrmBdebts with BadDebtRecordsAdd/Change/Display in Tag (any
// other code displays). Change and display show the record given (display walks the browse's
// list with the navigator).
//
// Naming the debtor and the invoice number takes the invoice amount, the payments, the GST paid
// and the outstanding amount from the debtors' ledger; the most GST that may be claimed shows
// beside the GST claimed. A claim and a recovery lay the form out differently (bdebtsrules.h has
// the rules). Save writes the record and its user-log row in one transaction and puts the record
// into SelectedRecord; add mode then starts the next record.
//
// Ownership: owns its controls. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/entryform.h"
#include "documents/bdebtsrules.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb::documents {

class TfrmBdebtsdet : public TEntryForm {
 public:
  // record: the record shown in change and display modes.
  explicit TfrmBdebtsdet(int32_t record = 0);
  ~TfrmBdebtsdet() override;

  TGroupBox grpData{this, "grpData"};
  TCheckBox chkClaim{&grpData, "chkClaim"};
  TEdit edtArpcode{&grpData, "edtArpcode"};
  TLabel lblArpname{&grpData, "lblArpname"};
  TEdit edtInvref{&grpData, "edtInvref"};
  TDateEdit datInvdate{&grpData, "datInvdate"};
  TMoneyEdit edtInvamt{&grpData, "edtInvamt"};
  TMoneyEdit edtGstpaid{&grpData, "edtGstpaid"};
  TDateEdit datTaxperiodpaid1{&grpData, "datTaxperiodpaid1"};
  TDateEdit datTaxperiodpaid2{&grpData, "datTaxperiodpaid2"};
  TMoneyEdit edtInvpaid{&grpData, "edtInvpaid"};
  TDateEdit datRcvdate{&grpData, "datRcvdate"};
  TMoneyEdit edtInvbal{&grpData, "edtInvbal"};
  TMoneyEdit edtGstclaimed{&grpData, "edtGstclaimed"};
  TLabel lblMaxclaim{&grpData, "lblMaxclaim"};
  TLabel lblMaxamt{&grpData, "lblMaxamt"};
  TEdit edtInvage{&grpData, "edtInvage"};
  TEdit edtTaxcode{&grpData, "edtTaxcode"};
  TLabel lblTaxdesc{&grpData, "lblTaxdesc"};
  TDateEdit datTaxperiodclaim1{&grpData, "datTaxperiodclaim1"};
  TDBNavigator dbNav{this, "dbNav"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;  // after the controls: its labels leave first

  void cmdOKClick();
  void chkClaimClick();
  // The record as the fields hold it.
  TBdebtRecord FromFields() const;
  // The most GST that may be claimed, as shown.
  Currency MaxClaimable() const;

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

 private:
  void ShowRecord(const TBdebtRecord& r);
  void KeepStoredRecord(int32_t record);
  void StartRecord(const TBdebtRecord& r);
  void ApplyLayout();
  void ShowMaximum();
  void InvoiceExit();
  void InvdateExit();
  void AmountExit();
  void Lookup(TEdit& field, int32_t kind);
  std::string InvoiceCheck();
  std::string DebtorCheck();
  std::string TaxCodeCheck();
  std::string RcvdateMessage() const;
  std::string GstclaimedMessage() const;
  std::string InvageMessage() const;
  void RecheckMarked();
  TDateTime InvdateIfValid() const;
  bool Editing() const { return !Displaying(); }

  int32_t startRecord_ = 0;
  TBdebtPrefer prefer_;
  TBdebtRecord row_;
  bool showing_ = false;  // a record is being put into the fields
  TDataSource dtsList_{nullptr};
};

}  // namespace tb::documents
