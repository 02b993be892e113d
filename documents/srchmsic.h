// TfrmSrchmsic, "Search For MSIC Codes": finds MSIC industry codes by words of their name
// (anywhere in the name, regardless of letter case) and hands the chosen code back in the
// settings slot ChosenMsicCode ('' when nothing was chosen). Opened by the party form and the
// company preferences.
//
// Ownership: owns its search query. User-interface thread only.
#pragma once

#include <memory>

#include "app/forms/screenform.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"

namespace tb {
class TTabraQuery;
}

namespace tb::documents {

class TfrmSrchmsic : public TScreenForm {
 public:
  TfrmSrchmsic();
  ~TfrmSrchmsic() override;

  TGroupBox grpSearch{this, "grpSearch"};
  TEdit edtWords{&grpSearch, "edtWords"};
  TButton cmdSearch{&grpSearch, "cmdSearch"};
  TDBGrid grdMsic{&grpSearch, "grdMsic"};
  TButton cmdClose{this, "cmdClose"};
  TFieldSet fields;

  void cmdSearchClick();
  // Takes the grid's current row (double click or Enter).
  void ChooseCurrent();

 protected:
  void FirstShow() override;

 private:
  std::unique_ptr<TTabraQuery> query_;
  TDataSource dtsMsic_{nullptr};
};

}  // namespace tb::documents
