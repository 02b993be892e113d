// TfrmImpubs: imports general-ledger accounts, debtors, creditors and stock items from the CSV
// files another accounting package exports (two dialects) into the current company. The file
// work is codeimport.h; the window checks the folder and files, remembers them in "impubs.txt"
// of the data directory, and runs the import once the user types YES. It needs the company to
// itself.
#pragma once

#include <functional>
#include <string>

#include "app/helpers/modulecodes.h"
#include "company/backup.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/form.h"
#include "platform/ui/labels.h"

namespace tb {

inline constexpr int32_t kImportCodesModule = code::ImportCodesFromAnotherAccountingPackage;
inline constexpr const char* SImportDone = "Import completed successfully";

class TfrmImpubs : public TForm {
 public:
  TfrmImpubs();

  TMemo memMsg;
  TGroupBox grpCriteria;
  TLabel lblDir;
  TDirectoryEdit dirEdit;
  TLabel lblGl, lblDr, lblCr, lblSt;
  TBrowseFileEdit edtGlname, edtDrname, edtCrname, edtStname;
  TLabel lblType;
  TRadioButton rdbEditionone, rdbEditiontwo;
  TLabel lblYes;
  TEdit edtYes;
  TButton cmdBackup, cmdOK, cmdCancel;
  TMemo memStatus;
  TStatusBar staBar;
  TProgressBar gauPrg;

  void FormShow();
  void FormClose();
  void FormKeyPress(char& key);
  void dirEditExit();
  void edtFileExit(TBrowseFileEdit& edit);
  void edtYesChange();
  void cmdBackupClick();
  void cmdOKClick();
  void cmdCancelClick();

  int ErrorCount() const { return errorCount_; }

 private:
  void MarkField(TControl& field, bool valid, const std::string& reason);
  std::string FullPath(const std::string& name) const;
  std::string SettingsFile() const;

  bool firstShow_ = true;
  bool browseUsed_ = false;
  int errorCount_ = 0;
};

}  // namespace tb
