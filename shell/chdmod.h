// TfrmChgmod, "Change Modules": the modules the company uses, chosen with nine boxes and kept as
// the one line of "modlist.txt" in the working (data) directory. Save sets settings slot
// ModuleList, the module switches and FieldsChanged, which tells the caller to configure its
// menus again. The line's format and the two ledger rules are userrules.h's.
//
// Created without an owner by the main window's Modules command, run modally and freed.
#pragma once

#include <string>

#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/form.h"
#include "platform/ui/labels.h"
#include "shell/userrules.h"

namespace tb::shell {

class TfrmChgmod : public TForm {
 public:
  TfrmChgmod();

  TGroupBox grpModules;
  TLabel lblRequired;
  TCheckBox chkGL;
  TLabel lblOptional;
  TLabel lblDebtors;
  TCheckBox chkDL;
  TCheckBox chkQT;
  TCheckBox chkCsn;
  TLabel lblCreditors;
  TCheckBox chkCL;
  TCheckBox chkPO;
  TCheckBox chkCsnc;
  TLabel lblMisc;
  TCheckBox chkSL;
  TCheckBox chkGST;
  TButton cmdAll;
  TButton cmdNone;
  TButton cmdOK;
  TButton cmdCancel;

  void FormShow();
  void cmdAllClick(const TButton& sender);
  void cmdOKClick();

  // The file read and written: "modlist.txt" of the data directory.
  std::string ModlistPath() const;
  TModuleChoice Choice() const;

 private:
  void SetChoice(const TModuleChoice& c);
  bool firstShow_ = true;
};

}  // namespace tb::shell
