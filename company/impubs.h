// TfrmImpubs: imports general-ledger accounts, debtors, creditors and stock items from the CSV
// files another accounting package exports (two dialects) into the current company. The file
// work is codeimport.h; the window checks the folder and files, remembers them in "impubs.txt"
// of the data directory, and runs the import once the user types YES. It needs the company to
// itself.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "app/forms/runform.h"
#include "app/helpers/modulecodes.h"
#include "company/backup.h"
#include "company/codeimport.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/labels.h"

namespace tb {

inline constexpr int32_t kImportCodesModule = code::ImportCodesFromAnotherAccountingPackage;
inline constexpr const char* SImportDone = "Import completed successfully";
// A run that failed part-way (a full disk, a table another workstation holds): the transaction
// leaves every table as it was.
inline constexpr const char* SCodesNotImported =
    "The codes could not be imported at this time. None of the files was imported. Please try again later.";
// After the list of the rows refused.
inline constexpr const char* SCorrectRowsAndImportAgain =
    "None of the files was imported. Correct these rows and import the files again.";

// The run dialog of the import (TRunForm): the note, the folder, the four files and the dialect as
// its criteria, "T&ype YES To Confirm:" with the run's status lines under it, Backup, Start and
// Cancel, and the status bar with the gauge of the file being read.
class TfrmImpubs : public TRunForm {
 public:
  TfrmImpubs();

  TDirectoryEdit dirEdit{&grpCriteria, "dirEdit"};
  TBrowseFileEdit edtGlname{&grpCriteria, "edtGlname"}, edtDrname{&grpCriteria, "edtDrname"},
      edtCrname{&grpCriteria, "edtCrname"}, edtStname{&grpCriteria, "edtStname"};
  TLabel lblType{&grpCriteria, "lblType"};
  TRadioButton rdbEditionone{&grpCriteria, "rdbEditionone"}, rdbEditiontwo{&grpCriteria, "rdbEditiontwo"};
  TMemo memStatus{&pnlConfirm, "memStatus"};

  void FormClose();
  void dirEditExit();
  void edtFileExit(TBrowseFileEdit& edit);
  void cmdOKClick() override;

  // The refused rows the message box lists; memStatus lists more.
  static constexpr size_t kRefusedShown = 20, kRefusedListed = 500;

  // The fields marked wrong (a missing folder or file).
  int ErrorCount() const { return InvalidFieldCount(); }

 protected:
  void FirstShow() override;
  void AfterBackup() override;

 private:
  std::string FullPath(const std::string& name) const;
  std::string SettingsFile() const;
  void ReportImported(const std::vector<const char*>& kinds, const TCodeImportResult& result);
  void ReportRefused(const TCodeImportResult& result);

  bool browseUsed_ = false;
};

}  // namespace tb
