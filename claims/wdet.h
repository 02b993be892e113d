// TfrmWdet, "Warranty Data": adds, changes or displays one warranty (`warranty`): the item sold
// under warranty to a debtor with its purchase and end dates on the Details page, and on the
// Limits page its cost limits, one per covered stock item (`wperiod`). The mode comes from Tag
// (WarrantiesAdd .. WarrantiesDisplay); change and display work on the warranty named by
// WarrantyRecord (or SelectedRecord, set by the warranty list).
//
// The limits are a working copy edited in memory through the limit editor (Add, Change, Delete
// on the Limits page); leaving the editor keeps its row when the editor's fields are right (the
// warranty's own fields may still be incomplete), else drops it.
// Save refuses a list with two limits of one item or a limit ending outside the warranty (the
// rows are marked), then writes the warranty and replaces its limits in one transaction
// (SaveWarranty, wdetrules.h). Add mode stays open for the next warranty; change mode closes.
//
// User-interface thread only; the form owns its controls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/entryform.h"
#include "claims/claimlayout.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb {
class TTabraQuery;
}

namespace tb::claims {

struct TWarrantyLimitRow;

inline constexpr const char* SDeleteWarrantyLimit = "Are you sure you want to delete this warranty limit?";

class TfrmWdet : public TEntryForm {
 public:
  TfrmWdet();
  ~TfrmWdet() override;

  TPageControl pgcPages{this, "pgcPages"};
  TTabSheet tabDetails{&pgcPages, "tabDetails"};
  TTabSheet tabLimits{&pgcPages, "tabLimits"};
  TGroupBox grpDetails{&tabDetails, "grpDetails"};
  TEdit edtWno{&grpDetails, "edtWno"};
  TEdit edtArpcode{&grpDetails, "edtArpcode"};
  TLabel lblArpname{&grpDetails, "lblArpname"};
  TLabel staArpname{&grpDetails, "staArpname"};
  TEdit edtStkcode{&grpDetails, "edtStkcode"};
  TLabel lblStkname{&grpDetails, "lblStkname"};
  TLabel staStkname{&grpDetails, "staStkname"};
  TDateEdit datPdate{&grpDetails, "datPdate"};
  TDateEdit datEnddate{&grpDetails, "datEnddate"};
  TEdit edtInvoice{&grpDetails, "edtInvoice"};
  TEdit edtAddref{&grpDetails, "edtAddref"};
  TMoneyEdit edtPcost{&grpDetails, "edtPcost"};
  TEdit edtDealer{&grpDetails, "edtDealer"};
  TEdit edtLocation{&grpDetails, "edtLocation"};
  TEdit edtSerialno{&grpDetails, "edtSerialno"};
  TCheckBox chkLocked{&grpDetails, "chkLocked"};
  TLabel lblWno2{&tabLimits, "lblWno2"};
  TLabel staWno2{&tabLimits, "staWno2"};
  TDBGrid tblView{&tabLimits, "tblView"};
  TButton cmdAdd{&tabLimits, "cmdAdd"};
  TButton cmdChange{&tabLimits, "cmdChange"};
  TButton cmdDelete{&tabLimits, "cmdDelete"};
  TGroupBox grpData{&tabLimits, "grpData"};
  TEdit edtStkcode2{&grpData, "edtStkcode2"};
  TLabel staStkname2{&grpData, "staStkname2"};
  TLabel staUms{&grpData, "staUms"};
  TMoneyEdit edtMaxqty{&grpData, "edtMaxqty"};
  TMoneyEdit edtUnitcost{&grpData, "edtUnitcost"};
  TDateEdit datEnddate2{&grpData, "datEnddate2"};
  TMemo memRemarks{&grpData, "memRemarks"};
  TLabel lblRemarksHint{&grpData, "lblRemarksHint"};
  TDBNavigator dbNav{this, "dbNav"};  // display mode: walks BrowseList
  TButton cmdOK{this, "cmdOK"};
  TButton cmdNext{this, "cmdNext"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields{WideCaptionGrid()};  // after the controls: its labels leave first
  // The limit editor's rows, bound to the columns of the limits list (`wperiod`), whose item and
  // end date share their names with the warranty's own.
  TFieldSet limitFields{WideCaptionGrid()};

  // The warranty to change or display (0: SelectedRecord).
  int32_t WarrantyRecord = 0;
  // The list the form was opened from (rows carry "record"); borrowed, outlives the form.
  TDataSet* BrowseList = nullptr;

  TTabraQuery& Limits() const { return *limits_; }
  bool EditorOpen() const { return editor_ != TEntryMode::Display; }

  std::string CheckWno();
  std::string CheckArpcode();
  std::string CheckStkcode();
  std::string CheckPdate();
  std::string CheckEnddate();
  std::string CheckStkcode2();
  std::string CheckMaxqty();
  std::string CheckUnitcost();
  std::string CheckEnddate2();
  void AddLimit();
  void ChangeLimit();
  void DeleteLimit();
  // Leaves the limit editor: its row is kept when the editor's fields are right, else dropped.
  void LeaveEditor();
  void cmdOKClick();

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

 private:
  void NewWarranty();
  void LoadWarranty();
  void OpenLimits();
  void OpenEditor(TEntryMode mode);
  void ShowEditorRow();
  std::vector<TWarrantyLimitRow> LimitRows();
  void MarkLimitErrors(const std::vector<TWarrantyLimitRow>& rows);
  bool LimitRowHasItem() const;
  bool EditorFieldsRight();

  int32_t record_ = 0;
  TDataSource dtsList_{nullptr};
  TEntryMode editor_ = TEntryMode::Display;  // Display: the editor is closed
  std::unique_ptr<TTabraQuery> limits_;
  TDataSource dtsLimits_{nullptr};
};

}  // namespace tb::claims
