// TfrmEmailcnt, the e-mail content template of one document kind: its subject and body with the
// placeholders the PDF e-mailing fills in ("[contact]", "[docno]" ...). Opened by the template
// browse on its current row of qryEmailcnt: with Tag EmailContentTemplatesChange to change it,
// otherwise to display it (with a navigator over the templates, nothing editable).
//
// The body is edited only after ticking "C&ontent:" (Enter then makes a new line; leaving the
// body unticks it). An empty subject or body is marked "Field cannot be blank" and keeps Save
// disabled. Save writes the row and positions the list on it again; a failed save leaves the
// form open on the subject. A template another workstation changed or deleted since the form
// loaded it is not written over: the save is refused and the template shown as stored.
//
// User-interface thread only; the list belongs to the browse that opened the form.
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
#include "platform/ui/lists.h"

namespace tb {

inline constexpr const char* SEmailTemplateDiscard =
    "One or more fields have been updated. Are you sure you want to discard these changes?";

// Saves a template's subject and body (one statement on its row).
void SaveEmailTemplate(int32_t record, const std::string& subject, const std::string& content);

class TfrmEmailcnt : public TEntryForm {
 public:
  TfrmEmailcnt();
  ~TfrmEmailcnt() override;

  TGroupBox grpData{this, "grpData"};
  TEdit edtDoctype{&grpData, "edtDoctype"};
  TEdit edtSubject{&grpData, "edtSubject"};
  TCheckBox chkContent{&grpData, "chkContent"};
  TMemo memContent{&grpData, "memContent"};
  TLabel lblTabexit{&grpData, "lblTabexit"};
  TLabel lblBlank{&grpData, "lblBlank"};
  TListBox lstCodes{&grpData, "lstCodes"};
  TDBNavigator dbnList{this, "dbnList"};
  TButton cmdSave{this, "cmdSave"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;  // after the controls: its labels leave first

  void cmdSaveClick();
  void LoadRow();

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

 private:
  void ContentTicked();
  void ContentLeft();
  std::string ContentCheck();
  TDataSource dtsList_{nullptr};
  int32_t record_ = 0;
};

// Registers TfrmEmailcnt under "TfrmEmailcnt".
void RegisterEmailTemplateScreen();

}  // namespace tb
