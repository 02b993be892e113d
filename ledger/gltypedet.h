// TfrmGltypedet, "GL Transaction Types": adds (Tag GlTransactionTypesAdd) or changes
// (GlTransactionTypesChange) one GL transaction type: its one-character number, description,
// source document (whose number series its transactions use) and two-letter short code. Opened
// by the code-table browse through the screen registry, standing on the row of the shared list
// (qryGltype) to change.
//
// A new type proposes the lowest free number 1 to 9; with all nine taken the number is marked
// "Duplicate number found" and nothing can be saved. Number, description and short code are each
// unique. Save writes the row with bound values and its user-log row in one transaction, hands
// the saved record to the opener in SelectedRecord (DataChanged set) and reloads the
// program-wide type numbers and short codes the GL screens read.
//
// User-interface thread only; the form owns its controls.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/entryform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"
#include "platform/ui/lists.h"

namespace tb::ledger {

class TfrmGltypedet : public TEntryForm {
 public:
  TfrmGltypedet();

  TGroupBox grpType{this, "grpType"};
  TSpinEdit spnTypeno{&grpType, "spnTypeno"};
  TEdit edtShortcode{&grpType, "edtShortcode"};
  TEdit edtDesc{&grpType, "edtDesc"};
  TComboBox cboSrcdoc{&grpType, "cboSrcdoc"};
  TLabel lblWarning{&grpType, "lblWarning"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;  // after the controls: its labels leave first

  // The source document the list shows ("PC" ...).
  std::string SourceDocument() const;
  void cmdOKClick();

  std::string CheckNumber();
  std::string CheckDesc();
  std::string CheckShortcode();

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

 private:
  void LoadFromList();
  void LoadNew();

  int32_t record_ = 0;
};

}  // namespace tb::ledger
