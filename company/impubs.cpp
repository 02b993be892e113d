/*
 * Runs a code import from a dialog: the user names a folder and up to four files, and each field
 * is checked on leaving it. The start button hands the filled-in files to ImportExportFiles inside
 * Run, whose second function then reports one of three outcomes: failure, refused rows or success.
 * The status memo carries state between these steps, as line i belongs to the i-th file imported.
 * The field texts are loaded on first show and saved on closing, in the same order both times.
 */
#include "company/impubs.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <cstdint>
#include <exception>
#include <vector>
#include <memory>

#include "app/data/dtatemp.h"
#include "app/data/settings.h"
#include "app/forms/savetx.h"
#include "app/helpers/filehelp.h"
#include "app/services/moduleaccess.h"
#include "company/codeimport.h"
#include "engine/components/tabrasession.h"
#include "platform/os/osfile.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"

namespace tb {

namespace {

// A path that exists but is a file gives false.
bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// For example, "/Export/gl.csv" becomes "/Export/GL.CSV".
std::string UpperName(const std::string& path) {
  // The file name in capitals; folders keep the case the system gives them.
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? UpperCase(path) : path.substr(0, slash + 1) + UpperCase(path.substr(slash + 1));
}

}  // namespace

TfrmImpubs::TfrmImpubs() : TRunForm("frmImpubs", "Import Codes From Another Accounting Package") {
  // A job form: closing asks nothing.
  ModeFromTag({.Add = -1, .Change = -1, .Display = -1});
  SetEnterAsTab(true);
  memMsg.SetWordWrap(true);
  memMsg.SetLines({"This module imports codes from another accounting package. These codes are contained within CSV "
                   "files exported from that package and should be placed together in the same directory. Existing "
                   "codes will not be removed.",
                   "", "WARNING: You should make a complete backup of your data files before you start the import."});
  NoteRow().Units(58).Lines(3);
  constexpr int kLabelUnits = 14;
  const std::pair<TControl*, const char*> files[] = {{&dirEdit, "S&ource Directory:"},
                                                     {&edtGlname, "&GL File Name:"},
                                                     {&edtDrname, "&Debtor File Name:"},
                                                     {&edtCrname, "&Creditor File Name:"},
                                                     {&edtStname, "Stoc&k File Name:"}};
  for (const auto& [edit, caption] : files) {
    fields.Add(caption, *edit).LabelUnits(kLabelUnits).Units(42);
    edit->SetShowHint(true);
  }
  dirEdit.DialogTitle = "Select Directory";
  for (TBrowseFileEdit* e : {&edtGlname, &edtDrname, &edtCrname, &edtStname}) {
    e->Filter = "CSV files (*.csv)|*.CSV";
    // Only notes that a browse took place; edtFileExit acts on it when the field is left.
    e->OnBrowse = [this] { browseUsed_ = true; };
    e->OnExit = [this, e](TUiComponent&) { edtFileExit(*e); };
  }
  lblType.SetCaption("Import Type:");
  rdbEditionone.SetCaption("Edition &One");
  rdbEditiontwo.SetCaption("Edition &Two");
  rdbEditiontwo.SetChecked(true);
  fields.Add("", lblType).Units(kLabelUnits).CaptionAt(TCaptionPlace::Own);
  fields.Add("", rdbEditionone).Follows().Units(14).CaptionAt(TCaptionPlace::Own);
  fields.Add("", rdbEditiontwo).Follows().Units(14).CaptionAt(TCaptionPlace::Own);

  // The status lines of a run under the confirmation.
  SetConfirmCaption("T&ype YES To Confirm:", 16);
  AddConfirmRow();
  memStatus.SetReadOnly(true);
  memStatus.SetTabStop(false);
  fields.Add("", memStatus).Units(58).Lines(5).CaptionAt(TCaptionPlace::Own);
  FinishLayout();
  // Start stays off until the exit handlers have checked the fields and called UpdateStart.
  cmdOK.SetEnabled(false);
  cmdCancel.SetCaption("Cancel");
  AddCloseHandler([this] { FormClose(); });
  dirEdit.OnExit = [this](TUiComponent&) { dirEditExit(); };
}

std::string TfrmImpubs::SettingsFile() const { return DataPath + "/impubs.txt"; }

// A name with a slash is taken as it stands, even a relative one. Otherwise the folder goes in
// front, with a slash added only when it lacks one: "/export" and "GL.CSV" give "/export/GL.CSV".
std::string TfrmImpubs::FullPath(const std::string& name) const {
  if (name.find_first_of("/\\") != std::string::npos) return name;
  const std::string dir = dirEdit.Text();
  return dir.empty() || dir.back() == '/' || dir.back() == '\\' ? dir + name : dir + "/" + name;
}

// The data directory is the folder offered when no settings were saved; a saved first line
// replaces it, even a blank one.
void TfrmImpubs::FirstShow() {
  browseUsed_ = false;
  dirEdit.SetText(DataPath);
  std::ifstream in(SettingsFile(), std::ios::binary);
  std::string line;
  TCustomEdit* const targets[] = {&dirEdit, &edtGlname, &edtDrname, &edtCrname, &edtStname};
  for (int i = 0; std::getline(in, line); ++i) {
    // The file is read as binary and FormClose ends lines with "\r\n", so the "\r" has to be
    // removed here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The index stops at 4, so surplus lines in the file land in the stock field instead of
    // running past the array.
    targets[std::min(i, 4)]->SetText(line);
  }
  Application().SetCursor(TCursor::Default);
  dirEdit.SetFocus();
}

void TfrmImpubs::FormClose() {
  RestoreDataDir(DataPath);
  // With a field still marked wrong, nothing is written and the settings saved earlier stay. The
  // data directory is restored in either case.
  if (ErrorCount() != 0) return;
  std::ofstream out(SettingsFile(), std::ios::binary | std::ios::trunc);
  for (const TCustomEdit* e : {static_cast<const TCustomEdit*>(&dirEdit), static_cast<const TCustomEdit*>(&edtGlname),
                               static_cast<const TCustomEdit*>(&edtDrname), static_cast<const TCustomEdit*>(&edtCrname),
                               static_cast<const TCustomEdit*>(&edtStname)})
    out << e->Text() << "\r\n";
}

void TfrmImpubs::dirEditExit() {
  const std::string dir = Trim(dirEdit.Text());
  std::string message;
  if (dir.empty()) {
    message = "Directory cannot be blank";
  } else if (!DirectoryExists(OSPath(dir))) {
    message = "Directory does not exist";
  } else {
    // Only a folder that exists becomes the starting point of the four browse dialogs.
    for (TBrowseFileEdit* e : {&edtGlname, &edtDrname, &edtCrname, &edtStname}) e->InitialDir = dir;
  }
  MarkField(dirEdit, message);
  UpdateStart();
}

void TfrmImpubs::edtFileExit(TBrowseFileEdit& edit) {
  const std::string name = UpperName(Trim(edit.Text()));
  if (name != edit.Text()) edit.SetText(name);
  bool valid = true;
  // A blank name is valid because each file is optional; cmdOKClick skips the blank ones.
  if (!name.empty()) valid = OSFileExists(OSPath(FullPath(name)));
  // The flag is cleared only on a valid name, so after a wrong one the restore waits for the next
  // valid exit, or for FormClose.
  if (valid && browseUsed_) {
    RestoreDataDir(DataPath);
    browseUsed_ = false;
  }
  MarkField(edit, valid ? "" : "File does not exist");
  UpdateStart();
}

void TfrmImpubs::AfterBackup() { dirEdit.SetFocus(); }

void TfrmImpubs::cmdOKClick() {
  // Without the confirmation nothing happens, and the company is not claimed for exclusive use.
  if (!Confirmed()) return;
  if (!TakeCompanyForExclusiveUse()) {
    dirEdit.SetFocus();
    return;
  }
  const TExportDialect dialect = rdbEditionone.Checked() ? TExportDialect::First : TExportDialect::Second;
  const struct {
    TExportKind Kind;
    const char* Name;
    TBrowseFileEdit* Edit;
  } kinds[] = {{TExportKind::Gl, "GL", &edtGlname},
               {TExportKind::Debtors, "DR", &edtDrname},
               {TExportKind::Creditors, "CR", &edtCrname},
               {TExportKind::Stock, "ST", &edtStname}};
  std::vector<TExportFile> files;
  std::vector<const char*> names;
  for (const auto& k : kinds) {
    const std::string file = Trim(k.Edit->Text());
    if (file.empty()) continue;
    // Both lists grow together, so one index serves both. With only the GL and creditor files
    // given, files[1] is the creditor file and names[1] is "CR".
    files.push_back({k.Kind, OSPath(FullPath(file))});
    names.push_back(k.Name);
  }
  // Emptied before the run, because ReportImported matches line i to file i.
  memStatus.SetLines({});
  TCodeImportResult result;
  std::exception_ptr failure;
  Run(
      "Preparing...",
      [&](const TProgressSink& progress) {
        // The exception is kept rather than let out, so that the finishing function below can
        // report it with the status lines.
        try {
          result = ImportExportFiles(files, dialect, [&](size_t file, int row, int rows) {
            // Row 0 announces a new file and adds its line to the memo; later calls only move the
            // gauge.
            if (row == 0) {
              const std::string text = std::string("Importing ") + names[file] + "...";
              progress.Status(text);
              auto lines = memStatus.Lines();
              lines.push_back(text);
              memStatus.SetLines(lines);
            }
            // Row 50 of 200 gives 25. The product is taken in 64 bits because an int would
            // overflow beyond some 21 million rows; a file without rows shows 100 and avoids
            // dividing by zero.
            progress.Gauge(rows > 0 ? static_cast<int>(int64_t{row} * 100 / rows) : 100);
          });
        } catch (const std::exception&) {
          failure = std::current_exception();
        }
      },
      [&] {
        if (failure) {
          // The transaction left every table as it was.
          staMsg.SetPanelText(0, "Failed");
          auto lines = memStatus.Lines();
          // The last line is that of the file being read, giving "Importing DR...Failed". There is
          // none when the run failed before the first file.
          if (!lines.empty()) lines.back() += "Failed";
          lines.push_back("None of the files was imported.");
          memStatus.SetLines(lines);
          ShowFailure(failure, ERefusal(SCodesNotImported, {"dirEdit"}), this);
        } else if (!result.Imported()) {
          ReportRefused(result);
        } else {
          ReportImported(names, result);
        }
      });
  dirEdit.SetFocus();
}

// `kinds` has to be the name list built beside the files, since results, names and memo lines are
// matched by position.
void TfrmImpubs::ReportImported(const std::vector<const char*>& kinds, const TCodeImportResult& result) {
  auto lines = memStatus.Lines();
  std::string counts;
  // Bounded by the memo's lines as well, so a file that was never announced is left out instead of
  // reading past the end.
  for (size_t i = 0; i < result.Files.size() && i < lines.size(); ++i) {
    lines[i] += "Done (" + ImportCountsText(result.Files[i]) + ")";
    counts += std::string("\r\n") + kinds[i] + ": " + ImportCountsText(result.Files[i]);
  }
  memStatus.SetLines(lines);
  staMsg.SetPanelText(0, "Completed");
  // Each count starts with its own line break, so the extra one here leaves a blank line under the
  // heading.
  MessageDlg(std::string(SImportDone) + (counts.empty() ? "" : "\r\n" + counts), TMsgDlgType::Information, mbOK);
}

void TfrmImpubs::ReportRefused(const TCodeImportResult& result) {
  const size_t n = result.Refused.size();
  const std::string head = std::to_string(n) + (n == 1 ? " row cannot" : " rows cannot") + " be imported as written:";
  // Replaces the "Importing" lines altogether. The heading gives the full number of refused rows,
  // while the lists have their own limits: with 30 refused, the memo's limit of 500 covers them
  // all and the message box's limit is 20.
  memStatus.SetLines({"Nothing imported. " + head, RefusedRowsText(result.Refused, kRefusedListed)});
  staMsg.SetPanelText(0, "Not imported");
  MessageDlg(head + "\r\n\r\n" + RefusedRowsText(result.Refused, kRefusedShown) + "\r\n\r\n" +
                 SCorrectRowsAndImportAgain,
             TMsgDlgType::Warning, mbOK);
}

}  // namespace tb
