#include "company/impubs.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "app/data/dtatemp.h"
#include "app/data/settings.h"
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

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string UpperName(const std::string& path) {
  // The file name in capitals; folders keep the case the system gives them.
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? UpperCase(path) : path.substr(0, slash + 1) + UpperCase(path.substr(slash + 1));
}

}  // namespace

TfrmImpubs::TfrmImpubs()
    : TForm("frmImpubs"),
      memMsg(this, "memMsg"),
      grpCriteria(this, "grpCriteria"),
      lblDir(&grpCriteria, "lblDir"),
      dirEdit(&grpCriteria, "dirEdit"),
      lblGl(&grpCriteria, "lblGl"),
      lblDr(&grpCriteria, "lblDr"),
      lblCr(&grpCriteria, "lblCr"),
      lblSt(&grpCriteria, "lblSt"),
      edtGlname(&grpCriteria, "edtGlname"),
      edtDrname(&grpCriteria, "edtDrname"),
      edtCrname(&grpCriteria, "edtCrname"),
      edtStname(&grpCriteria, "edtStname"),
      lblType(&grpCriteria, "lblType"),
      rdbEditionone(&grpCriteria, "rdbEditionone"),
      rdbEditiontwo(&grpCriteria, "rdbEditiontwo"),
      lblYes(this, "lblYes"),
      edtYes(this, "edtYes"),
      cmdBackup(this, "cmdBackup"),
      cmdOK(this, "cmdOK"),
      cmdCancel(this, "cmdCancel"),
      memStatus(this, "memStatus"),
      staBar(this, "staBar"),
      gauPrg(this, "gauPrg") {
  SetCaption("Import Codes From Another Accounting Package");
  SetBorderStyle(TBorderStyle::Single);
  SetPosition(TFormPosition::ScreenCenter);
  SetClientSize(600, 470);
  SetKeyPreview(true);

  memMsg.SetBounds(8, 8, 584, 64);
  memMsg.SetReadOnly(true);
  memMsg.SetWordWrap(true);
  memMsg.SetTabStop(false);
  memMsg.SetLines({"This module imports codes from another accounting package. These codes are contained within CSV "
                   "files exported from that package and should be placed together in the same directory. Existing "
                   "codes will not be removed.",
                   "", "WARNING: You should make a complete backup of your data files before you start the import."});
  grpCriteria.SetBounds(8, 78, 584, 206);
  grpCriteria.SetCaption("Criteria");
  const std::pair<TLabel*, const char*> labels[] = {{&lblDir, "S&ource Directory:"}, {&lblGl, "&GL File Name:"},
                                                     {&lblDr, "&Debtor File Name:"},   {&lblCr, "&Creditor File Name:"},
                                                     {&lblSt, "Stoc&k File Name:"}};
  TControl* const edits[] = {&dirEdit, &edtGlname, &edtDrname, &edtCrname, &edtStname};
  int y = 22;
  for (size_t i = 0; i < 5; ++i) {
    labels[i].first->SetBounds(12, y + 4, 140, 16);
    labels[i].first->SetCaption(labels[i].second);
    labels[i].first->SetFocusControl(edits[i]);
    edits[i]->SetBounds(156, y, 416, 22);
    edits[i]->SetShowHint(true);
    y += 30;
  }
  dirEdit.DialogTitle = "Select Directory";
  for (TBrowseFileEdit* e : {&edtGlname, &edtDrname, &edtCrname, &edtStname}) {
    e->Filter = "CSV files (*.csv)|*.CSV";
    e->OnBrowse = [this] { browseUsed_ = true; };
    e->OnExit = [this, e](TUiComponent&) { edtFileExit(*e); };
  }
  lblType.SetBounds(12, y + 4, 140, 16);
  lblType.SetCaption("Import Type:");
  rdbEditionone.SetBounds(156, y + 2, 140, 20);
  rdbEditionone.SetCaption("Edition &One");
  rdbEditiontwo.SetBounds(300, y + 2, 140, 20);
  rdbEditiontwo.SetCaption("Edition &Two");
  rdbEditiontwo.SetChecked(true);

  lblYes.SetBounds(8, 296, 160, 16);
  lblYes.SetCaption("T&ype YES To Confirm:");
  lblYes.SetFocusControl(&edtYes);
  edtYes.SetBounds(170, 292, 60, 22);
  edtYes.SetCharCase(TEditCharCase::UpperCase);
  cmdBackup.SetBounds(336, 290, 80, 26);
  cmdBackup.SetCaption("&Backup");
  cmdOK.SetBounds(424, 290, 80, 26);
  cmdOK.SetCaption("&Start");
  cmdOK.SetEnabled(false);
  cmdCancel.SetBounds(512, 290, 80, 26);
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  memStatus.SetBounds(8, 324, 584, 118);
  memStatus.SetReadOnly(true);
  memStatus.SetTabStop(false);
  staBar.SetBounds(0, 448, 600, 22);
  staBar.SetPanels({{.Text = "Ready", .Width = 300}, {.Text = "", .Width = 300}});
  staBar.SetGaugePanel(1);
  gauPrg.SetBounds(302, 450, 296, 18);

  OnShow = [this](TUiComponent&) { FormShow(); };
  OnClose = [this](TUiComponent&, TCloseAction&) { FormClose(); };
  OnKeyPress = [this](TUiComponent&, char& key) { FormKeyPress(key); };
  dirEdit.OnExit = [this](TUiComponent&) { dirEditExit(); };
  edtYes.OnChange = [this](TUiComponent&) { edtYesChange(); };
  cmdBackup.OnClick = [this](TUiComponent&) { cmdBackupClick(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { cmdCancelClick(); };
}

std::string TfrmImpubs::SettingsFile() const { return DataPath + "/impubs.txt"; }

std::string TfrmImpubs::FullPath(const std::string& name) const {
  if (name.find_first_of("/\\") != std::string::npos) return name;
  const std::string dir = dirEdit.Text();
  return dir.empty() || dir.back() == '/' || dir.back() == '\\' ? dir + name : dir + "/" + name;
}

void TfrmImpubs::FormShow() {
  if (!firstShow_) return;
  browseUsed_ = false;
  errorCount_ = 0;
  dirEdit.SetText(DataPath);
  std::ifstream in(SettingsFile(), std::ios::binary);
  std::string line;
  TCustomEdit* const targets[] = {&dirEdit, &edtGlname, &edtDrname, &edtCrname, &edtStname};
  for (int i = 0; std::getline(in, line); ++i) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    targets[std::min(i, 4)]->SetText(line);
  }
  firstShow_ = false;
  Application().SetCursor(TCursor::Default);
  dirEdit.SetFocus();
}

void TfrmImpubs::FormClose() {
  RestoreDataDir(DataPath);
  if (errorCount_ != 0) return;
  std::ofstream out(SettingsFile(), std::ios::binary | std::ios::trunc);
  for (const TCustomEdit* e : {static_cast<const TCustomEdit*>(&dirEdit), static_cast<const TCustomEdit*>(&edtGlname),
                               static_cast<const TCustomEdit*>(&edtDrname), static_cast<const TCustomEdit*>(&edtCrname),
                               static_cast<const TCustomEdit*>(&edtStname)})
    out << e->Text() << "\r\n";
}

void TfrmImpubs::FormKeyPress(char& key) {
  if (key != '\r') return;
  key = 0;
  SelectNext(true);
}

void TfrmImpubs::MarkField(TControl& field, bool valid, const std::string& reason) {
  field.SetHint(valid ? "" : reason);
  const TColor wanted = valid ? clWindow : clYellow;
  if (field.Color() == wanted) return;
  field.SetColor(wanted);
  if (valid) {
    if (errorCount_ > 0) --errorCount_;
    if (errorCount_ == 0) cmdOK.SetEnabled(edtYes.Text() == "YES");
  } else {
    cmdOK.SetEnabled(false);
    ++errorCount_;
  }
}

void TfrmImpubs::dirEditExit() {
  const std::string dir = Trim(dirEdit.Text());
  if (dir.empty()) {
    MarkField(dirEdit, false, "Directory cannot be blank");
  } else if (!DirectoryExists(OSPath(dir))) {
    MarkField(dirEdit, false, "Directory does not exist");
  } else {
    MarkField(dirEdit, true, "");
    for (TBrowseFileEdit* e : {&edtGlname, &edtDrname, &edtCrname, &edtStname}) e->InitialDir = dir;
  }
}

void TfrmImpubs::edtFileExit(TBrowseFileEdit& edit) {
  const std::string name = UpperName(Trim(edit.Text()));
  if (name != edit.Text()) edit.SetText(name);
  bool valid = true;
  if (!name.empty()) valid = OSFileExists(OSPath(FullPath(name)));
  if (valid && browseUsed_) {
    RestoreDataDir(DataPath);
    browseUsed_ = false;
  }
  MarkField(edit, valid, "File does not exist");
}

void TfrmImpubs::edtYesChange() { cmdOK.SetEnabled(edtYes.Text() == "YES" && errorCount_ == 0); }

void TfrmImpubs::cmdBackupClick() {
  if (CheckModuleAccess(kBackupModule, false, "")) {
    auto backup = std::make_unique<TfrmBackup>();
    backup->SetTag(kBackupModule);
    backup->ShowModal();
  }
  dirEdit.SetFocus();
}

void TfrmImpubs::cmdCancelClick() { SetModalResult(TModalResult::Cancel); }

void TfrmImpubs::cmdOKClick() {
  if (!TakeCompanyForExclusiveUse()) {
    dirEdit.SetFocus();
    return;
  }
  Application().SetCursor(TCursor::HourGlass);
  SetEnabled(false);
  cmdOK.SetEnabled(false);
  cmdCancel.SetEnabled(false);
  staBar.SetPanelText(0, "Preparing...");
  const TExportDialect dialect = rdbEditionone.Checked() ? TExportDialect::First : TExportDialect::Second;
  memStatus.SetLines({});
  auto finish = [this] {
    staBar.SetPanelText(0, "Ready");
    edtYes.SetText("");
    cmdOK.SetEnabled(false);
    cmdCancel.SetEnabled(true);
    gauPrg.SetPosition(0);
    SetEnabled(true);
    Application().SetCursor(TCursor::Default);
    dirEdit.SetFocus();
  };
  try {
    const std::pair<TExportKind, TBrowseFileEdit*> files[] = {{TExportKind::Gl, &edtGlname},
                                                              {TExportKind::Debtors, &edtDrname},
                                                              {TExportKind::Creditors, &edtCrname},
                                                              {TExportKind::Stock, &edtStname}};
    const char* const names[] = {"GL", "DR", "CR", "ST"};
    for (size_t i = 0; i < 4; ++i) {
      const std::string file = Trim(files[i].second->Text());
      if (file.empty()) continue;
      const std::string text = std::string("Importing ") + names[i] + "...";
      staBar.SetPanelText(0, text);
      auto lines = memStatus.Lines();
      lines.push_back(text);
      memStatus.SetLines(lines);
      const int read = ImportExportFile(files[i].first, dialect, OSPath(FullPath(file)), [this](int line, int count) {
        gauPrg.SetRange(0, count);
        gauPrg.SetPosition(line);
      });
      lines.back() += "Done (" + std::to_string(read) + " Lines)";
      memStatus.SetLines(lines);
      gauPrg.SetPosition(gauPrg.Max());
    }
    SetEnabled(true);
    Application().SetCursor(TCursor::Default);
    staBar.SetPanelText(0, "Completed");
    MessageDlg(SImportDone, TMsgDlgType::Information, mbOK);
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

}  // namespace tb
