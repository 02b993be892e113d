// TfrmImpzkdata: one window for two imports, chosen by the module code in its Tag.
//
//  - ImportDataFromEarlierProduct: the migration of the company from the earlier product's data
//    files in a source directory (impzkmig.h). The directory is checked when it is left; Import
//    needs "YES" and the company to itself, logs each step ("...Done"), and ends with the
//    completion message and closes. Only a whole run sets the settings slot DataChanged, so the
//    main window rebuilds and validates the ledgers afterwards; a failed run names its step,
//    leaves the company as it was and starts no rebuild.
//  - ImportDataFromGeneralInsuranceProgram: a general-insurance data file (".DB") read into the
//    working table `impgi` and validated (impgirules.h), shown in the "Imported Data " grid with
//    the rows in error highlighted, listed (report ListOfImportedGiDataPrint, opened by name
//    through the screen registry) and posted into a GL batch under an import ID. A completed
//    posting sets DataChanged and closes the window.
//
// The validated fields (directory or file, import ID) are marked yellow with the message as
// hint while wrong; Import is enabled exactly while no field is marked and "YES" is typed.
// The field's last value is kept in the preferences row (impzkdir, impgifile) when it closes.
//
// Ownership: owns its controls. User-interface thread only.
#pragma once

#include <memory>
#include <string>

#include "app/forms/entryform.h"
#include "app/helpers/fieldmessages.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"
#include "platform/ui/lists.h"

namespace tb {

class TTabraQuery;

inline constexpr const char* SMigrationCaption = "Import Data From Pre-VOSK (TALLO) Software";
inline constexpr const char* SGiCaption = "Import Data From General Insurance System";
inline constexpr const char* SImportIdBlank = SFieldBlank;
inline constexpr const char* SImportIdNew = "New ID";
inline constexpr const char* SImportIdUsed = "ID already used. Previous transactions will be removed first.";
inline constexpr const char* SMigrationNotCompleted = "The import could not be completed. Nothing was changed.";
// A general-insurance import that failed while the file was read into the working table (one
// transaction: the rows of the earlier import stay), and one that failed while its rows were
// validated (they are in the table, unchecked, and cannot be posted until imported again).
inline constexpr const char* SGiNotImported =
    "The file could not be imported at this time. Please try again later. Nothing of the file was imported.";
inline constexpr const char* SGiNotValidated =
    "The imported data could not be validated at this time. Please try again later. Import the file again "
    "before posting it.";

// The posting question: the warning, the count of rows in error when there are any, the question.
std::string GiPostQuestion(int errors);

class TfrmImpzkdata : public TEntryForm {
 public:
  TfrmImpzkdata();
  ~TfrmImpzkdata() override;

  TMemo memMsg{this, "memMsg"};
  TPanel pnlFields{this, "pnlFields"};
  TDirectoryEdit dirEdit{&pnlFields, "dirEdit"};
  TEdit edtCompany{&pnlFields, "edtCompany"};
  TFileNameEdit edtFilename{&pnlFields, "edtFilename"};
  TComboBox cboBatch{&pnlFields, "cboBatch"};
  TEdit edtBatchDesc{&pnlFields, "edtBatchDesc"};
  TEdit edtImpid{&pnlFields, "edtImpid"};
  TEdit edtImpidState{&pnlFields, "edtImpidState"};
  TPageControl pgcMain{this, "pgcMain"};
  TTabSheet tabStatus{&pgcMain, "tabStatus"};
  TMemo memStatus{&tabStatus, "memStatus"};
  TTabSheet tabData{&pgcMain, "tabData"};
  TLabel lblMismatch{&tabData, "lblMismatch"};
  TDBGrid grdData{&tabData, "grdData"};
  TPanel pnlConfirm{this, "pnlConfirm"};
  TEdit edtYes{&pnlConfirm, "edtYes"};
  TButton cmdBackup{this, "cmdBackup"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdList{this, "cmdList"};
  TButton cmdPost{this, "cmdPost"};
  TButton cmdCancel{this, "cmdCancel"};
  TStatusBar staBar{this, "staBar"};
  TFieldSet fields;

  bool Migration() const;
  void dirEditExit();
  void edtFilenameExit();
  void edtImpidExit();
  void cboBatchChange();
  void edtYesChange();
  void cmdOKClick();
  void cmdListClick();
  void cmdPostClick();
  void cmdBackupClick();
  bool Mismatch() const { return mismatch_; }

 protected:
  void FirstShow() override;

 private:
  void DeclareRows();
  void Arrange();
  void FormKeyDown(uint16_t& key);
  void UpdateImport();
  void AddLog(const std::string& line);
  void AppendLog(const std::string& text);
  void StartRun();
  void EndRun();
  void RunMigrationSteps();
  void RunGiImport();
  void OpenGrid();
  int GiRowCount() const;
  void RememberSource();

  bool mismatch_ = false;
  std::string defaultBatch_;
  std::unique_ptr<TTabraQuery> grid_;
  TDataSource dtsGrid_{nullptr};
};

}  // namespace tb
