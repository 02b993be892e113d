// TfrmSrchbcode, "Search Stock Codes": finds stock items by barcode, stock code or name (the kind
// kept in BarcodeSearchMode for the next search), the text bound as a parameter so that any
// character, a quote included, is searched as typed. Select hands the chosen stock code back in
// BarcodeSearchCode; Cancel and Escape close without a choice.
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
#include "platform/ui/labels.h"

namespace tb {
class TTabraQuery;
}

namespace tb::documents {

class TfrmSrchbcode : public TScreenForm {
 public:
  TfrmSrchbcode();
  ~TfrmSrchbcode() override;

  TGroupBox grpSearch{this, "grpSearch"};
  TRadioGroup rgpKind{&grpSearch, "rgpKind"};
  TEdit edtSearch{&grpSearch, "edtSearch"};
  TButton cmdSearch{&grpSearch, "cmdSearch"};
  TLabel lblFound{&grpSearch, "lblFound"};
  TDBGrid grdStock{&grpSearch, "grdStock"};
  TButton cmdSelect{this, "cmdSelect"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;

  void cmdSearchClick();
  void cmdSelectClick();

 protected:
  void FirstShow() override;

 private:
  std::unique_ptr<TTabraQuery> query_;
  TDataSource dtsStock_{nullptr};
  bool found_ = false;
};

}  // namespace tb::documents
