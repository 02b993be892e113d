// TfrmClassdet, "Display Classification Data": the current row of the e-invoice classification
// list (qryClassify) read-only, with its full description and a navigator over the list.
//
// User-interface thread only; the list belongs to the browse that opened the form.
#pragma once

#include "app/forms/screenform.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"

namespace tb::documents {

class TfrmClassdet : public TScreenForm {
 public:
  TfrmClassdet();
  ~TfrmClassdet() override;

  TGroupBox grpData{this, "grpData"};
  TEdit edtCode{&grpData, "edtCode"};
  TEdit edtName{&grpData, "edtName"};
  TMemo memFulldesc{&grpData, "memFulldesc"};
  TDBNavigator dbnList{this, "dbnList"};
  TButton cmdClose{this, "cmdClose"};
  TFieldSet fields;

  void LoadRow();

 protected:
  void FirstShow() override;

 private:
  TDataSource dtsList_{nullptr};
};

}  // namespace tb::documents
