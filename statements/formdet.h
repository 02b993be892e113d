// TfrmFormdet: one financial-statement format, "Financial Statement Format": its name, the GL
// types it covers and its text. Add starts from the default format (formedrules.h) and stays
// open for the next format; Change and Display work on the current row of the format browse
// (qryGlformat), Display with the navigator. The name must be filled and unused by another
// format, the GL types blank or among BS, PL, RE, DL, CL separated by commas, the text not blank.
// The save writes the format with its line numbers and its user-log row in one transaction and
// puts the record into SelectedRecord. F2 in the text inserts a GL code chosen in the look-up.
//
// Ownership: owns its controls. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/entryform.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb {
class TTabraQuery;
}

namespace tb::statements {

class TfrmFormdet : public TEntryForm {
 public:
  TfrmFormdet();
  ~TfrmFormdet() override;

  TGroupBox grpData{this, "grpData"};
  TEdit edtFormname{&grpData, "edtFormname"};
  TEdit edtGltype{&grpData, "edtGltype"};
  TLabel lblGltypeNote{&grpData, "lblGltypeNote"};
  TMemo memFormcontent{&grpData, "memFormcontent"};
  TLabel lblF2Note{&grpData, "lblF2Note"};
  TDBNavigator dbnList{this, "dbnList"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;

  void cmdOKClick();
  // F2 in the text: the chosen GL code at the caret.
  void InsertGlCode();

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

 private:
  TTabraQuery& List() const;
  void LoadRow();
  void LoadNew();
  std::string NameCheck();

  int32_t record_ = 0;
  TDataSource dtsList_{nullptr};
};

}  // namespace tb::statements
