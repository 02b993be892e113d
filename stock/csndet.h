// TfrmCsndet, the entry form of one consignment document (kind and mode from the module code in
// Tag): party, date, number and remarks above the grid of its lines, the line commands (TfrmCsndet2),
// "&Get All" and "Sa&ve". The lines are a working copy: the result of the kind's line query,
// edited in memory by this form and the line form; Save writes header and lines in one
// transaction (SaveConsignmentDocument, csnsave.h) after the balance check has passed.
//
// User-interface thread only; the form owns its controls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/entryform.h"
#include "app/posting/consignpost.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"
#include "stock/csnsave.h"

namespace tb {
class TTabraQuery;
class TDataSet;
}  // namespace tb

namespace tb::stock {

// The working copy's rows as lines (current: the index of the row under the cursor, npos when
// empty), and one line written into the copy's current row (the copy in insert or edit state).
std::vector<TConsignLine> LinesOfCopy(TDataSet& copy, size_t* current = nullptr);
void PutLine(TDataSet& copy, const TConsignLine& line);

class TfrmCsndet : public TEntryForm {
 public:
  // rows: the browse's documents, through which the navigator moves in display mode (may be null).
  TfrmCsndet(TConsignKind kind, int32_t record, TDataSet* rows = nullptr);
  ~TfrmCsndet() override;

  TGroupBox grpHeader{this, "grpHeader"};
  TEdit edtArpcode{&grpHeader, "edtArpcode"};
  TLabel dbtArpname{&grpHeader, "dbtArpname"};
  TDateEdit datDate{&grpHeader, "datDate"};
  TEdit edtTranno{&grpHeader, "edtTranno"};
  TLabel lblAuto{&grpHeader, "lblAuto"};
  TEdit dbtInvno{&grpHeader, "dbtInvno"};
  TDBGrid grdGrid{this, "grdGrid"};
  TLabel dbtValerror{this, "dbtValerror"};
  TCheckBox chkRemarks{&grpHeader, "chkRemarks"};
  TMemo memRemarks{&grpHeader, "memRemarks"};
  TButton cmdAdd{this, "cmdAdd"};
  TButton cmdChange{this, "cmdChange"};
  TButton cmdDisplay{this, "cmdDisplay"};
  TButton cmdDelete{this, "cmdDelete"};
  TButton cmdGetall{this, "cmdGetall"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TDBNavigator dbNav{this, "dbNav"};
  TStatusBar staBar{this, "staBar"};
  TFieldSet fields;  // after the controls: its labels leave first

  TConsignKind DocKind() const { return kind_; }
  int32_t Party() const { return party_; }
  int32_t HeaderRecord() const { return header_.Record; }
  TTabraQuery& Lines() const { return *lines_; }

  std::string CheckParty();
  std::string CheckDate();
  std::string CheckTranno();
  void OpenLine(int32_t code);
  void DeleteLine();
  void GetAll();
  void cmdOKClick();

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

 private:
  void NewDocument();
  void LoadDocument();
  void OpenLines();
  void ShowValerror();

  TConsignKind kind_;
  TConsignHeader header_;
  int32_t party_ = 0;
  std::unique_ptr<TTabraQuery> lines_;
  TDataSource dtsLines_{nullptr};
  TDataSet* rows_ = nullptr;
  TDataSource dtsRows_{nullptr};
};

}  // namespace tb::stock
