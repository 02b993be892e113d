#include "company/reset.h"

#include <memory>

#include "app/data/dtatemp.h"
#include "app/data/opentables.h"
#include "app/data/settings.h"
#include "app/helpers/texthelp.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "company/backup.h"
#include "engine/components/tabrasession.h"
#include "platform/os/osfile.h"
#include "platform/rtl/random.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"

namespace tb {

namespace {

std::string DeleteAll(const std::vector<std::string>& tables) {
  std::string text;
  for (const std::string& t : tables) text += "delete from " + t + "; ";
  return text;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

std::vector<TResetGroup> ResetGroups(const TResetOptions& o) {
  std::vector<TResetGroup> groups;
  groups.push_back({"Resetting GL Tables...",
                    {DeleteAll(Concat(o.GlCodes ? std::vector<std::string>{"glac", "gltype"} : std::vector<std::string>{},
                                      {"gltran", "gltran2", "gledger", "arpgl"}))}});
  groups.push_back(
      {"Resetting DL Tables...",
       {DeleteAll(Concat(o.DebtorCodes ? std::vector<std::string>{"ardata", "arship"} : std::vector<std::string>{},
                         {"sales", "salesdet", "arcn", "arcn2", "ardn", "ardn2", "arledger", "quote", "quote2",
                          "price", "sp", "consign", "consign2", "csnsale", "csnsale2", "csnretn", "csnretn2",
                          "order", "orderdet"}))}});
  groups.push_back({"Resetting CL Tables...",
                    {DeleteAll(Concat(o.CreditorCodes ? std::vector<std::string>{"apdata"} : std::vector<std::string>{},
                                      {"apinv", "apinv2", "apcn", "apcn2", "apdn", "apdn2", "apledger", "porder",
                                       "porder2", "csncsal", "csncsal2", "csncret", "csncret2", "csncrct",
                                       "csncrct2"}))}});
  groups.push_back({"Resetting SL Tables...",
                    {(o.StockCodes ? DeleteAll({"stokdat", "stokcat"}) : std::string("update stokdat set qtyonhand=0; ")) +
                     DeleteAll({"stokadj", "stokadj2", "stokmove", "stokob"})}});
  TResetGroup misc{"Resetting Miscellaneous Tables...",
                   {DeleteAll({"prefer", "gstsub", "repctrl", "userlog", "valerror", "mnpsmain", "batch", "paytype",
                               "bdebts"})}};
  if (o.Misc && o.DebtorCodes)
    misc.SqlTexts.push_back(DeleteAll({"area", "cctype", "idcode", "indcode", "indtype", "paytype", "arptype"}));
  groups.push_back(misc);
  return groups;
}

TfrmReset::TfrmReset()
    : TForm("frmReset"),
      lblWarning(this, "lblWarning"),
      memMsg(this, "memMsg"),
      grpReset(this, "grpReset"),
      chkGlcode(&grpReset, "chkGlcode"),
      chkArcode(&grpReset, "chkArcode"),
      chkApcode(&grpReset, "chkApcode"),
      chkStkcode(&grpReset, "chkStkcode"),
      chkMisc(&grpReset, "chkMisc"),
      grpList(this, "grpList"),
      chkGlgr(&grpList, "chkGlgr"),
      chkArlgr(&grpList, "chkArlgr"),
      chkAplgr(&grpList, "chkAplgr"),
      chkStklgr(&grpList, "chkStklgr"),
      chkPrefer(&grpList, "chkPrefer"),
      lblNumber(this, "lblNumber"),
      edtNumber(this, "edtNumber"),
      cmdBackup(this, "cmdBackup"),
      cmdOK(this, "cmdOK"),
      cmdCancel(this, "cmdCancel"),
      staMsg(this, "staMsg"),
      gauPrg(this, "gauPrg") {
  SetCaption("Reset Data Files");
  SetBorderStyle(TBorderStyle::Single);
  SetPosition(TFormPosition::ScreenCenter);
  SetClientSize(560, 388);
  SetKeyPreview(true);

  lblWarning.SetBounds(8, 8, 544, 28);
  lblWarning.SetCaption("W A R N I N G");
  lblWarning.SetAlignment(taCenter);
  lblWarning.SetColor(clBlack);
  lblWarning.SetFont({.Size = 15, .Bold = true, .Color = clYellow});
  memMsg.SetBounds(8, 40, 544, 84);
  memMsg.SetReadOnly(true);
  memMsg.SetColor(clInfoBk);
  memMsg.SetTabStop(false);
  // The first three lines are one paragraph, wrapped by the memo.
  memMsg.SetWordWrap(true);
  memMsg.SetLines({"This module resets all data files associated with the selections you make and prepares them "
                   "for new data entries. Make sure that no one else is using TALLO BREMO and this is what you want "
                   "to do as this is NOT REVERSIBLE! At least one selection must be made and a backup is required.",
                   "", "Once the process is completed, TALLO BREMO will close."});

  grpReset.SetBounds(8, 132, 268, 150);
  grpReset.SetCaption("Options");
  const std::pair<TCheckBox*, const char*> options[] = {{&chkGlcode, "Reset &GL Codes/Type"},
                                                         {&chkArcode, "Reset &Debtor Codes"},
                                                         {&chkApcode, "Reset &Creditor Codes"},
                                                         {&chkStkcode, "Reset S&tock Codes"},
                                                         {&chkMisc, "Reset &Locations, Industry Codes, etc."}};
  int y = 22;
  for (const auto& [box, caption] : options) {
    box->SetBounds(12, y, 248, 20);
    box->SetCaption(caption);
    box->SetChecked(true);
    y += 24;
  }
  grpList.SetBounds(284, 132, 268, 150);
  grpList.SetCaption("Reset Completion Status");
  grpList.SetEnabled(false);
  const std::pair<TCheckBox*, const char*> done[] = {{&chkGlgr, "General Ledger"},
                                                      {&chkArlgr, "Debtors' Ledger"},
                                                      {&chkAplgr, "Creditors' Ledger"},
                                                      {&chkStklgr, "Stock Ledger"},
                                                      {&chkPrefer, "Miscellaneous"}};
  y = 22;
  for (const auto& [box, caption] : done) {
    box->SetBounds(12, y, 248, 20);
    box->SetCaption(caption);
    y += 24;
  }
  lblNumber.SetBounds(8, 296, 280, 20);
  lblNumber.SetCaption("Type The Number <B><FONT color=\"#FF0000\"   >999999</FONT></B> To Confirm:");
  edtNumber.SetBounds(292, 292, 90, 22);
  edtNumber.SetCharCase(TEditCharCase::UpperCase);
  cmdBackup.SetBounds(296, 326, 80, 26);
  cmdBackup.SetCaption("&Backup");
  cmdBackup.SetFont({.Bold = true});
  cmdOK.SetBounds(384, 326, 80, 26);
  cmdOK.SetCaption("&Start");
  cmdOK.SetEnabled(false);
  cmdCancel.SetBounds(472, 326, 80, 26);
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  staMsg.SetBounds(0, 362, 560, 26);
  staMsg.SetPanels({{.Text = "Ready", .Width = 560, .Alignment = taCenter, .Bold = true}});
  gauPrg.SetBounds(0, 356, 560, 6);
  gauPrg.ShowText = false;

  OnShow = [this](TUiComponent&) { FormShow(); };
  OnKeyPress = [this](TUiComponent&, char& key) { FormKeyPress(key); };
  edtNumber.OnChange = [this](TUiComponent&) { edtNumberChange(); };
  chkArcode.OnClick = [this](TUiComponent&) { chkArcodeClick(); };
  memMsg.OnEnter = [this](TUiComponent&) { edtNumber.SetFocus(); };
  cmdBackup.OnClick = [this](TUiComponent&) { cmdBackupClick(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { cmdCancelClick(); };
}

void TfrmReset::SetConfirmationNumber(int number) {
  confirmation_ = ZeroPad(number, 6);
  std::string caption = "Type The Number <B><FONT color=\"#FF0000\"   >999999</FONT></B> To Confirm:";
  caption.replace(caption.find("999999"), 6, confirmation_);
  lblNumber.SetCaption(caption);
}

void TfrmReset::FormShow() {
  if (!firstShow_) return;
  firstShow_ = false;
  SettingsBlock[slot::ResetBackupDone] = Variant(false);
  if (confirmation_.empty()) {
    Randomize();
    SetConfirmationNumber(Random(999999));
  }
  SettingsBlock[slot::DataChanged] = Variant(false);
  Application().SetCursor(TCursor::Default);
  chkGlcode.SetFocus();
}

void TfrmReset::FormKeyPress(char& key) {
  if (key != '\r') return;
  key = 0;
  SelectNext(true);
}

void TfrmReset::edtNumberChange() {
  const bool option = chkGlcode.Checked() || chkArcode.Checked() || chkApcode.Checked() || chkStkcode.Checked() ||
                      chkMisc.Checked();
  // Only a developer may stand a file in for the backup.
  const bool testShortcut = DeveloperMode && (OSFileExists(DataPath + "/testreset.") || OSFileExists(DataPath + "/testreset"));
  const bool backedUp = SettingsBlock[slot::ResetBackupDone].AsBoolean() || testShortcut;
  cmdOK.SetEnabled(edtNumber.Text() == confirmation_ && option && backedUp);
}

void TfrmReset::chkArcodeClick() {
  chkMisc.SetEnabled(true);
  if (!chkArcode.Checked()) {
    chkMisc.SetChecked(false);
    chkMisc.SetEnabled(false);
  }
}

void TfrmReset::cmdBackupClick() {
  if (CheckModuleAccess(kBackupModule, false, "")) {
    auto backup = std::make_unique<TfrmBackup>();
    backup->SetTag(kBackupModule);
    backup->ShowModal();
  }
  if (SettingsBlock[slot::ResetBackupDone].AsBoolean()) {
    cmdBackup.SetFont({.Bold = false});
    edtNumberChange();
  }
  edtNumber.SetFocus();
}

void TfrmReset::cmdCancelClick() { SetModalResult(TModalResult::Cancel); }

void TfrmReset::cmdOKClick() {
  if (!TakeCompanyForExclusiveUse()) {
    edtNumber.SetFocus();
    return;
  }
  Application().SetCursor(TCursor::HourGlass);
  staMsg.SetPanelText(0, "Preparing Files...");
  cmdOK.SetEnabled(false);
  cmdCancel.SetEnabled(false);
  SetEnabled(false);
  bool ok = true;
  {
    auto query = NewQuery();
    TCheckBox* const completion[] = {&chkGlgr, &chkArlgr, &chkAplgr, &chkStklgr, &chkPrefer};
    const TResetOptions options{chkGlcode.Checked(), chkArcode.Checked(), chkApcode.Checked(), chkStkcode.Checked(),
                                chkMisc.Checked()};
    try {
      if (!DeveloperMode) {
        const auto groups = ResetGroups(options);
        for (size_t i = 0; i < groups.size(); ++i) {
          staMsg.SetPanelText(0, groups[i].Status);
          for (const std::string& text : groups[i].SqlTexts) {
            query->SetSQLText(text);
            query->ExecSQL();
          }
          completion[i]->SetChecked(true);
        }
        staMsg.SetPanelText(0, "Setting Up Initial Values...");
        if (dtaTemp != nullptr) dtaTemp->dbaData.Open();
        OpenTables("all", true, false);
        OpenTables("all", false, false);
        OpenQueries("cosele", true);
        OpenQueries("cosele", false);
      }
      Application().SetCursor(TCursor::Default);
      SetEnabled(true);
      staMsg.SetPanelText(0, "Completed");
      MessageDlg(SResetDone, TMsgDlgType::Information, mbOK);
    } catch (const std::exception&) {
      ok = false;
      Application().SetCursor(TCursor::Default);
      SetEnabled(true);
      staMsg.SetPanelText(0, "Error");
      MessageDlg(SResetFailed, TMsgDlgType::Warning, mbOK);
    }
  }
  if (dtaTemp != nullptr && !dtaTemp->dbaData.Connected()) dtaTemp->dbaData.Open();
  gauPrg.SetPosition(0);
  Application().SetCursor(TCursor::Default);
  SetEnabled(true);
  cmdCancel.SetEnabled(true);
  edtNumber.SetText("");
  staMsg.SetPanelText(0, "");
  if (ok) {
    SettingsBlock[slot::DataChanged] = Variant(true);
    SetModalResult(TModalResult::OK);
  } else {
    edtNumber.SetFocus();
  }
}

}  // namespace tb
