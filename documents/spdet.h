// TfrmSpdet: code, name and commission rate of a salesman (sp; add 1000105, change 1000110,
// display 1000115) or code and name of a stock category (stokcat; add 1000680, change 1000685).
// Change and display work on the current row of the shared list (qrySp / qryStokcat). A code
// must be filled and unique, a name filled, a commission rate from 0 to 100. The save writes the
// row and its user-log row in one transaction and puts the record into SelectedRecord; add mode
// stays open for the next one, except for a quick add from a document's "not found" question
// (AddFromEntry with the typed text in NewCodeName), which closes after its save.
//
// Ownership: owns its controls; closes the shared list again when it opened it.
// User-interface thread only.
#pragma once

#include <string>

#include "app/forms/entryform.h"
#include "app/forms/savetx.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"

namespace tb {
class TTabraQuery;
}

namespace tb::documents {

inline constexpr const char* SCodeNotSaved = SRecordNotSaved;

class TfrmSpdet : public TEntryForm {
 public:
  TfrmSpdet();
  ~TfrmSpdet() override;

  TGroupBox grpData{this, "grpData"};
  TEdit edtCode{&grpData, "edtCode"};
  TEdit edtName{&grpData, "edtName"};
  TEdit edtCommrate{&grpData, "edtCommrate"};
  TDBNavigator dbnList{this, "dbnList"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;

  void cmdOKClick();
  bool Salesman() const { return salesman_; }

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

 private:
  TTabraQuery& List() const;
  void LoadRow();
  void LoadNew();
  std::string CodeCheck();

  bool salesman_ = true;
  bool opened_ = false;
  bool quickAdd_ = false;
  int32_t record_ = 0;
  TDataSource dtsList_{nullptr};
};

}  // namespace tb::documents
