// TfrmImpcsn, "Import Consignments/Sales Data From Invoice Table": every debtors' invoice, oldest
// first, with its date, number, debtor and amount and a one-letter Type the user marks: "C" (the
// invoice was a consignment delivery), "S" (a consignment sale) or blank. Only Type can be edited
// (a letter other than C or S is emptied, lower case becomes upper case); rows are neither added
// nor deleted. The marks are taken back from the company's `impcsn` at the first showing and
// written there again whenever the form closes. "&Import" asks once and runs the import of
// impcsnrules.h with the starting consignment sale number of the spin field, then reports the
// count and errors and closes.
//
// The list lives in an in-memory table of this process (this workstation's TempTable1 when set),
// dropped when the form closes. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/screenform.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "stock/impcsnrules.h"

namespace tb {
class TTabraQuery;
}

namespace tb::stock {

// The starting number's spin field: emptied, it gets back the value it had when entered.
class TStartingNumberEdit : public TSpinEdit {
 public:
  using TSpinEdit::TSpinEdit;
  void DoEnter() override;
  void DoExit() override;

 private:
  int64_t entered_ = 1;
};

class TfrmImpcsn : public TScreenForm {
 public:
  TfrmImpcsn();
  ~TfrmImpcsn() override;

  TDBGrid tblView{this, "tblView"};
  TPanel pnlNumber{this, "pnlNumber"};
  TStartingNumberEdit spnNextcsnsno{&pnlNumber, "spnNextcsnsno"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TStatusBar staMsg{this, "staMsg"};
  TFieldSet fields;

  void cmdOKClick();
  // The list as it stands, in grid order.
  std::vector<TImportRow> Rows();
  // Tests only: handed to the import (inside its transaction, after the copies).
  std::function<void()> AfterCopies;

 protected:
  void FirstShow() override;

 private:
  void LoadList();
  void SaveMarks();
  void ShowStatus(const std::string& text);

  std::unique_ptr<TTabraQuery> list_;
  TDataSource dtsList_{nullptr};
  std::string table_;  // the in-memory table's quoted path
};

void RegisterImpcsnScreen();

}  // namespace tb::stock
