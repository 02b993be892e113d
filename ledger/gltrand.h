// TfrmGltrand, the GL transaction entry form ("GL Transactions"): adds (Tag GlTransactionsAdd,
// one after another into the current batch), changes (GlTransactionsChange) or displays
// (GlTransactionsDisplay) one journal, payment, receipt or petty-cash voucher: its header and its
// lines. The lines live in the line working table (gltranlines.h) and are edited in the line
// dialog TfrmGltrand2; the invoice applications of a control-account line are chosen in the
// applications form, opened by name ("TfrmArpglb"); Save hands the header, the lines and the
// application tables to SaveGlTransaction (gltrandsave.h).
//
// The opener leaves the shared browse qryGltran standing on the transaction (change, display)
// and sets the batch slots and CurrentTranType ("ASSTRAN" from the asset list, "DRILLDOWN" from
// the audit). After the modal run DataChanged is True after a save and SelectedRecord holds the
// record saved last.
//
// Save is enabled only while no header field is failing, the debit and credit totals (GST on each
// line's side) agree, and no account is used with two tax codes.
//
// An expense-claim payment (Tags ExpenseClaimPaymentsChange and ExpenseClaimPaymentsDisplay,
// opened by the claim billing manager with SelectedRecord = the `expay` record) is changed or
// shown in the same form: header from `expay`, lines from `expay2` (no GST, no voucher mark, no
// applications, no batch), its reference checked against both tables; Save hands it to
// SaveExpensePayment, which keeps each line's claim link and posts through the shared payment
// posting.
//
// The form owns its controls; the working tables belong to the query module and the scratch
// tables of this workstation. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/forms/entryform.h"
#include "ledger/gltrandrules.h"
#include "ledger/gltranlines.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"
#include "platform/ui/lists.h"

namespace tb::ledger {

// The names the form opens screens by.
inline constexpr const char* kArpglbScreen = "TfrmArpglb";

class TfrmGltrand : public TEntryForm {
 public:
  TfrmGltrand();
  ~TfrmGltrand() override;

  TGroupBox grpHeader{this, "grpHeader"};
  TDateEdit datTrandate{&grpHeader, "datTrandate"};
  TComboBox cboTrantype{&grpHeader, "cboTrantype"};
  TEdit edtTranno{&grpHeader, "edtTranno"};
  TLabel lblAutoassign{&grpHeader, "lblAutoassign"};
  TEdit edtAddref{&grpHeader, "edtAddref"};
  TEdit edtPayee{&grpHeader, "edtPayee"};
  TEdit edtDesc{&grpHeader, "edtDesc"};
  TLabel lblStatus{&grpHeader, "lblStatus"};
  TCheckBox chkPrnchq{&grpHeader, "chkPrnchq"};  // never shown
  TGroupBox grpEntry{this, "grpEntry"};
  TComboBox cboEntrytype{&grpEntry, "cboEntrytype"};
  TEdit edtGlcode{&grpEntry, "edtGlcode"};
  TEdit edtGlname{&grpEntry, "edtGlname"};
  TGroupBox grpLines{this, "grpLines"};
  TDBGrid grdGridGltran2{&grpLines, "grdGridGltran2"};
  TButton cmdAdd{&grpLines, "cmdAdd"};
  TButton cmdChange{&grpLines, "cmdChange"};
  TButton cmdDisplay{&grpLines, "cmdDisplay"};
  TButton cmdDelete{&grpLines, "cmdDelete"};
  TButton cmdApply{&grpLines, "cmdApply"};
  TLabel staDiff{&grpLines, "staDiff"};
  TLabel staDuptaxrecno{&grpLines, "staDuptaxrecno"};
  TLabel dbtValerror{this, "dbtValerror"};
  TDBNavigator dbNav{this, "dbNav"};  // display mode: walks the list the form was opened from
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;  // after the controls: its labels leave first

  // --- Checks ("" when right)
  std::string CheckDate();
  std::string CheckTrantype();
  std::string CheckTranno();
  std::string CheckDesc();
  std::string CheckAddref();
  std::string CheckDefaultGl();
  // Totals, difference, the tax-code clash and the Save button, from the line working table.
  void ComputeTotals();
  const TGlTotals& Totals() const { return totals_; }
  void cboEntrytypeChange();

  // --- Commands
  void OpenLine(TEntryMode mode);  // Add, Change, Display of a line
  void cmdDeleteClick();
  void cmdApplyClick();
  void cmdOKClick();

  int32_t HeaderRecord() const { return record_; }
  // The list the header comes from: the asset-transaction list (qryAsstran) when opened from it
  // ("ASSTRAN") and it stands on a row, else the transaction manager's qryGltran.
  static TTabraQuery* HeaderList();
  // Display mode, after the navigator moved: the header, entry method, default account, status
  // and lines of the transaction now current in the list.
  void ShowNavigatedHeader();
  int32_t ProvisionalNumber() const { return provisional_; }
  // The type number chosen in the type list ("1" when none).
  std::string TypeNumber() const;

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

 private:
  void SetUpGrid();
  void LoadTypes();
  void LoadHeader();
  void LoadPaymentHeader();
  void ShowStoredHeader(TTabraQuery& q);
  void KeepLoadedTransaction(const TTabraQuery& header);
  void ShowTransaction(const std::function<void()>& load);
  // Entry method and default account of the stored header, as the entry-control group shows them.
  void ShowEntryControl(const std::string& entryType, int32_t defaultAccount);
  void NewHeader();
  void OpenWorkingTables(int32_t key);
  void ShowPvcColumn();
  void ShowStatus();
  void MarkHeader();
  bool HasCurrentLine();
  void UpdateApply();
  std::string SourceDocument() const;

  struct TTypeItem {
    std::string No, Desc, SourceDoc;
  };
  std::vector<TTypeItem> types_;
  TDataSource dtsLines_{nullptr};
  TDataSource dtsList_{nullptr};  // the navigator's list
  int32_t record_ = 0;        // the gltran record (0 while adding)
  int32_t provisional_ = 0;   // the provisional number of a new transaction
  bool expensePayment_ = false;
  bool autoAssignOnly_ = false;
  int32_t drctrl_ = 0, crctrl_ = 0;
  // What the stored header row (change, display) holds beyond the header's fields; the new
  // header's values while adding. The values carried to the next new header.
  struct TStoredHeader {
    std::string EntryType = "N";
    int32_t DefaultAccount = 0;  // defglrecno
    bool Locked = false, Cancelled = false, Printed = false;
    std::optional<int32_t> Batch;  // batchrecno; none: the current batch
    int32_t BatchNo = 1;
    std::string ImpGid;
    bool CompDepn = false;
  } stored_;
  struct TCarried {
    std::string Type = "1";
    TDateTime Date = 0;
    std::string Ref, Addref, Desc = "No Description";
  } carried_;
  std::string debtorApps_, creditorApps_;  // the application scratch tables once loaded
  TGlTotals totals_;
};

}  // namespace tb::ledger
