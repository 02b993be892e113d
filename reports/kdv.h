// TfrmKdv, "Perform Ad-Hoc Query": the saved SQL scripts of the company (table kdvcmd), each
// with a name and the workbook its result is exported to. The window browses them in a grid and
// shows the current one's fields on the "&Details" page; Add and Change edit them in place until
// Save or Cancel. A script runs on the company database (kdvrules.h: the INTO rule, the test
// run that is always rolled back); its result is copied into this workstation's first scratch
// table and shown on the "Re&sults " page, from where Export writes it to the workbook.
//
// A script another workstation changed or deleted since Change was pressed is not written over:
// the save is refused and the script shown as stored, still being changed.
//
// Every action but browsing checks its own module code: Add, Change, Delete, Run and Test
// Script, Export. The status bar shows the run's state and the engine's progress.
//
// User-interface thread only; the form opens the shared kdvcmd and kdvfld tables on its first
// showing and closes them, and the scratch table object, when it closes.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/entryform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb {

class TTabraQuery;

inline constexpr const char* SKdvDiscard =
    "One or more fields have been updated. Are you sure you want to discard these changes?";
inline constexpr const char* SKdvDuplicateName = "Duplicate name found";
inline constexpr const char* SKdvDeleteQuestion = "Are you sure you want to DELETE this record?";

// The edit mode of the window.
enum class TKdvEdit : uint8_t { Off, Adding, Changing };

// A company whose field help (kdvfld) is empty takes the rows the program ships in its own
// directory (kdvfld.dat there, made from the program's data); a company with any row keeps its
// own. Returns the number of rows added.
int32_t FillFieldHelp();

// The name check: blank, or another saved query of the name ("Duplicate name found"); record is
// the query being changed (0 when adding).
std::string KdvNameCheck(const std::string& name, int32_t record);
// Where the export file goes: a bare name into the data directory, a name with a directory or
// drive where it names.
std::string KdvExportPath(const std::string& file);

class TfrmKdv : public TEntryForm {
 public:
  TfrmKdv();
  ~TfrmKdv() override;

  TPanel pnlQueries{this, "pnlQueries"};
  TDBGrid grdQueries{&pnlQueries, "grdQueries"};
  TButton cmdAdd{&pnlQueries, "cmdAdd"};
  TButton cmdChange{&pnlQueries, "cmdChange"};
  TButton cmdDelete{&pnlQueries, "cmdDelete"};
  TButton cmdHelp{&pnlQueries, "cmdHelp"};
  TLabel lblStatus{&pnlQueries, "lblStatus"};

  TPageControl pgcKdv{this, "pgcKdv"};
  TTabSheet tabDetails{&pgcKdv, "tabDetails"};
  TTabSheet tabResults{&pgcKdv, "tabResults"};
  TEdit edtName{&tabDetails, "edtName"};
  TMemo memSql{&tabDetails, "memSql"};
  TLabel lblTabexit{&tabDetails, "lblTabexit"};
  TFileNameEdit edtFilename{&tabDetails, "edtFilename"};
  TDBGrid grdResults{&tabResults, "grdResults"};

  TButton cmdRun{this, "cmdRun"};
  TButton cmdExport{this, "cmdExport"};
  TButton cmdTestScript{this, "cmdTestScript"};
  TButton cmdSave{this, "cmdSave"};
  TButton cmdCancel{this, "cmdCancel"};
  TButton cmdClose{this, "cmdClose"};
  TStatusBar staBar{this, "staBar"};
  TFieldSet fields;  // after the controls: its labels leave first

  TKdvEdit EditMode() const { return edit_; }
  // The record of the saved query shown (0 when none is saved).
  int32_t CurrentRecord() const;
  // True while a result is shown on the results page.
  bool ResultShown() const;

  // Handlers (the buttons, keys and tests run these).
  void cmdAddClick();
  void cmdChangeClick();
  void cmdDeleteClick();
  void cmdHelpClick();
  void cmdRunClick();
  void cmdTestScriptClick();
  void cmdExportClick();
  void cmdSaveClick();
  void cmdCancelClick();
  // Loads the fields from the current saved query and closes any result.
  void LoadCurrent();

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

 private:
  void LoadFields();  // the current saved query's values, or the defaults without one
  bool ReopenAtChanged();
  void SetEditMode(TKdvEdit mode);
  void RunScript(bool test);
  void CloseResult();
  void ShowResult(TTabraQuery& result);
  void ClearMarks();
  void FileNameLeft();
  std::string NameCheck();
  std::string ScriptCheck();
  std::string FileCheck();
  void FieldKeyDown(uint16_t& key);

  TKdvEdit edit_ = TKdvEdit::Off;

  int32_t changing_ = 0;  // the script Change was pressed on
  bool testing_ = false;
  bool fileDialogUsed_ = false;
  bool tablesOpen_ = false;
};

// Registers TfrmKdv and TfrmKdvhelp under their class names.
void RegisterAdHocQueryScreens();

}  // namespace tb
