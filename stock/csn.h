// TfrmCsn, the browse of the consignment documents of one kind (debtor sales and returns,
// creditor receipts, sales and returns; the kind from the Manage code in Tag): documents from the
// filter date on, with Add, Change, Display (TfrmCsndet), Cancel / un-cancel, Delete and Lock
// (csnsave.h, one transaction each), Validate, and List and Print through the report dialog.
// Creditor sales show "&Extract" and "A&ssign", debtor sales "&Gen. Inv.": those jobs are other
// screens, opened by name.
//
// The filter date is remembered per kind in prefer (csnsaledate ...) when the browse closes; the
// first time a kind opens it shows the documents from 1 January of the current year.
//
// User-interface thread only; the form owns its controls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/forms/browseform.h"
#include "app/posting/consignpost.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/labels.h"
#include "stock/csnsave.h"

namespace tb::stock {

// The prefer column remembering the kind's filter date.
const char* FilterDateColumn(TConsignKind kind);
// The stored filter date of the kind, or 1 January of the year of `today` when there is none.
TDateTime LoadFilterDate(TConsignKind kind, TDateTime today);
void SaveFilterDate(TConsignKind kind, TDateTime date);

class TfrmCsn : public TBrowseForm {
 public:
  explicit TfrmCsn(int32_t tag);
  ~TfrmCsn() override;

  TLabel lblDate{this, "lblDate"};
  TDateEdit datDate{this, "datDate"};
  TLabel dbtValerror{this, "dbtValerror"};
  TStatusBar staBar{this, "staBar"};
  TButton cmdCantran{this, "cmdCantran"};
  TButton cmdLock{this, "cmdLock"};
  TButton cmdValidate{this, "cmdValidate"};
  TButton cmdGeninv{this, "cmdGeninv"};
  TButton cmdList{this, "cmdList"};
  TButton cmdPrint{this, "cmdPrint"};

  TConsignKind DocKind() const { return kind_; }
  void ApplyFilter();
  void RunCommand(TConsignCommand command);
  bool Validate(bool reportSuccess);
  void OpenReport(int32_t code);

 protected:
  std::unique_ptr<TForm> NewDetailForm(TEntryMode mode, int32_t key) override;
  bool MayOpenDetail(TEntryMode mode, int64_t code) override;
  void FirstShow() override;

 private:
  void PlaceControls();
  void ShowValerror();

  TConsignKind kind_;
};

void RegisterConsignmentScreens();

}  // namespace tb::stock
