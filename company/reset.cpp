/*
 * Builds the statement texts that empty a company's tables and runs them from a dialog that guards
 * its Start button. The ticked options become a TResetOptions, ResetGroups turns that into five
 * groups of SQL, and cmdOKClick executes them in order, ticking one completion box per group. Two
 * settings slots carry state: ResetBackupDone records the backup that Start waits for, and
 * DataChanged ends up true only after a run without failure. An exception during the run is kept
 * and reported in the run's closing step.
 */
#include "company/reset.h"

#include <exception>
#include <memory>

#include "app/data/dtatemp.h"
#include "app/data/opentables.h"
#include "app/data/settings.h"
#include "app/forms/savetx.h"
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

// Joins one delete per table into a single text, so {"glac", "gltype"} gives "delete from glac;
// delete from gltype; ". An empty list gives an empty text. The trailing "; " lets another text be
// appended directly, as the stock group does.
std::string DeleteAll(const std::vector<std::string>& tables) {
  std::string text;
  for (const std::string& t : tables) text += "delete from " + t + "; ";
  return text;
}

// The first list is a copy, so appending leaves the caller's list alone. Its tables stay ahead of
// those of b, which puts the optional master tables at the start of the statement text.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// The order of the groups is tied to the completion array in cmdOKClick: group i ticks box i, so a
// group added or moved here needs the same change there. Transaction tables are emptied whatever
// the options say; an option only decides about the master tables.
std::vector<TResetGroup> ResetGroups(const TResetOptions& o) {
  std::vector<TResetGroup> groups;
  // Without GlCodes the first list is empty and the text starts at gltran. The vector type is
  // spelt out in both branches because a bare braced list cannot be an operand of ?:.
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
  // Stock items that are kept still lose their quantity, because the movement tables are emptied
  // in either case. An item with 12 on hand stays in stokdat with 0.
  groups.push_back({"Resetting SL Tables...",
                    {(o.StockCodes ? DeleteAll({"stokdat", "stokcat"}) : std::string("update stokdat set qtyonhand=0; ")) +
                     DeleteAll({"stokadj", "stokadj2", "stokmove", "stokob"})}});
  TResetGroup misc{"Resetting Miscellaneous Tables...",
                   {DeleteAll({"prefer", "gstsub", "repctrl", "userlog", "valerror", "mnpsmain", "batch", "paytype",
                               "bdebts"})}};
  // These code tables go only when the debtor codes go too. They form a second text in the same
  // group, so the group has two executions with both options set and one otherwise.
  if (o.Misc && o.DebtorCodes)
    misc.SqlTexts.push_back(DeleteAll({"area", "cctype", "idcode", "indcode", "indtype", "paytype", "arptype"}));
  groups.push_back(misc);
  return groups;
}

TfrmReset::TfrmReset() : TRunForm("frmReset", "Reset Data Files", TRunBackup::Offered, {}, TRunNote::None) {
  // A job form: closing asks nothing.
  ModeFromTag({.Add = -1, .Change = -1, .Display = -1});
  SetEnterAsTab(true);
  const TFieldGrid& g = fields.Grid();
  lblWarning.SetCaption("W A R N I N G");
  lblWarning.SetAlignment(taCenter);
  lblWarning.SetColor(clBlack);
  lblWarning.SetFont({.Size = 15, .Bold = true, .Color = clYellow});
  // The banner takes a row's height; the stack makes it as wide as the dialog.
  lblWarning.SetBounds(0, 0, 0, g.RowHeight);
  // The note, below the banner: the first three lines are one paragraph, wrapped by the memo.
  memMsg.SetVisible(true);
  memMsg.SetColor(clInfoBk);
  memMsg.SetWordWrap(true);
  memMsg.SetLines({"This module resets all data files associated with the selections you make and prepares them "
                   "for new data entries. Make sure that no one else is using TALLO BREMO and this is what you want "
                   "to do as this is NOT REVERSIBLE! At least one selection must be made and a backup is required.",
                   "", "Once the process is completed, TALLO BREMO will close."});
  fields.Add("", memMsg).Units(52).Width(TFieldWidth::Units).Lines(4).CaptionAt(TCaptionPlace::None);

  grpReset.SetCaption("Options");
  const std::pair<TCheckBox*, const char*> options[] = {{&chkGlcode, "Reset &GL Codes/Type"},
                                                         {&chkArcode, "Reset &Debtor Codes"},
                                                         {&chkApcode, "Reset &Creditor Codes"},
                                                         {&chkStkcode, "Reset S&tock Codes"},
                                                         {&chkMisc, "Reset &Locations, Industry Codes, etc."}};
  for (const auto& [box, caption] : options) {
    // All five options start ticked, so an untouched dialog resets everything. The click handlers
    // are assigned further down, so setting the ticks here cannot run them.
    box->SetChecked(true);
    fields.Add(caption, *box).Units(25).Width(TFieldWidth::Units);
  }
  grpList.SetCaption("Reset Completion Status");
  // The boxes in this group only report progress: cmdOKClick ticks them by code as the groups
  // finish.
  grpList.SetEnabled(false);
  const std::pair<TCheckBox*, const char*> done[] = {{&chkGlgr, "General Ledger"},
                                                      {&chkArlgr, "Debtors' Ledger"},
                                                      {&chkAplgr, "Creditors' Ledger"},
                                                      {&chkStklgr, "Stock Ledger"},
                                                      {&chkPrefer, "Miscellaneous"}};
  for (const auto& [box, caption] : done) fields.Add(caption, *box).Units(25).Width(TFieldWidth::Units);

  // "Type The Number 000042 To Confirm:" with the number in red, the number field beside it.
  SetConfirmationNumber(999999);
  numberChosen_ = false;
  fields.Add("", lblNumber).Units(30).Width(TFieldWidth::Units).CaptionAt(TCaptionPlace::Own);
  SetConfirmCaption("", 0);
  AddConfirmRow().Follows();
  SetBlocks({&lblWarning, &memMsg, &grpReset, &grpList});
  FinishLayout();
  cmdBackup.SetFont({.Bold = true});
  cmdOK.SetEnabled(false);
  cmdCancel.SetCaption("Cancel");
  staMsg.SetPanelText(0, "Ready");
  // The order matters: clearing the debtor codes also clears chkMisc, and UpdateStart must count
  // the options after that.
  chkArcode.OnClick = [this](TUiComponent&) {
    chkArcodeClick();
    UpdateStart();
  };
  for (TCheckBox* box : {&chkGlcode, &chkApcode, &chkStkcode, &chkMisc})
    box->OnClick = [this](TUiComponent&) { UpdateStart(); };
  memMsg.OnEnter = [this](TUiComponent&) { edtYes.SetFocus(); };
}

// Pads to six digits, so 42 has to be typed back as 000042. The confirm text is set first and the
// caption reads it back, which keeps the number shown and the number expected the same. A number
// set before the window is shown stands, because FirstShow then draws none.
void TfrmReset::SetConfirmationNumber(int number) {
  numberChosen_ = true;
  SetConfirmText(ZeroPad(number, 6));
  lblNumber.SetCaption("Type The Number <B><FONT color=\"#FF0000\"   >" + ConfirmText() + "</FONT></B> To Confirm:");
}

void TfrmReset::FirstShow() {
  // A backup recorded before this window was shown does not count. Code that sets the flag by hand
  // has to do so after the show.
  SettingsBlock[slot::ResetBackupDone] = Variant(false);
  if (!numberChosen_) {
    Randomize();
    SetConfirmationNumber(Random(999999));
  }
  SettingsBlock[slot::DataChanged] = Variant(false);
  Application().SetCursor(TCursor::Default);
  chkGlcode.SetFocus();
}

// Tests the options and the backup but not the typed number, which is left to the base class. A
// single ticked option is enough.
bool TfrmReset::StartAllowed() {
  const bool option = chkGlcode.Checked() || chkArcode.Checked() || chkApcode.Checked() || chkStkcode.Checked() ||
                      chkMisc.Checked();
  // Only a developer may stand a file in for the backup.
  const bool testShortcut = DeveloperMode && (OSFileExists(DataPath + "/testreset.") || OSFileExists(DataPath + "/testreset"));
  const bool backedUp = SettingsBlock[slot::ResetBackupDone].AsBoolean() || testShortcut;
  return option && backedUp;
}

// Lets the base class set the button first and then only withdraws it. A correct number therefore
// still leaves Start disabled while the option or the backup is lacking.
void TfrmReset::UpdateStart() {
  TRunForm::UpdateStart();
  if (cmdOK.Enabled() && !StartAllowed()) cmdOK.SetEnabled(false);
}

// Keeps the rule that chkMisc is ticked only together with chkArcode, matching the condition in
// ResetGroups. Ticking the debtor codes again enables chkMisc but leaves it clear, so the user has
// to choose it anew.
void TfrmReset::chkArcodeClick() {
  chkMisc.SetEnabled(true);
  if (!chkArcode.Checked()) {
    chkMisc.SetChecked(false);
    chkMisc.SetEnabled(false);
  }
}

// The number may have been typed before the backup was taken, so Start is worked out again here.
// Focus goes to the number field whether or not the backup was made.
void TfrmReset::AfterBackup() {
  if (SettingsBlock[slot::ResetBackupDone].AsBoolean()) {
    cmdBackup.SetFont({.Bold = false});
    UpdateStart();
  }
  edtYes.SetFocus();
}

void TfrmReset::cmdOKClick() {
  // Both conditions are tested again, so the reset does not rest on the state of the button alone.
  if (!Confirmed() || !StartAllowed()) return;
  if (!TakeCompanyForExclusiveUse()) {
    edtYes.SetFocus();
    return;
  }
  bool ok = true;
  // Carries the exception from the work step to the closing step, where ShowFailure reports it. An
  // exception_ptr keeps the exception alive after its catch block has ended.
  std::exception_ptr failure;
  TCheckBox* const completion[] = {&chkGlgr, &chkArlgr, &chkAplgr, &chkStklgr, &chkPrefer};
  const TResetOptions options{chkGlcode.Checked(), chkArcode.Checked(), chkApcode.Checked(), chkStkcode.Checked(),
                              chkMisc.Checked()};
  Run(
      "Preparing Files...",
      [&](const TProgressSink& progress) {
        try {
          // Leaves only this lambda: ok stays true, so a developer's run ends with the same
          // message, DataChanged value and modal result as a real one.
          if (DeveloperMode) return;
          auto query = NewQuery();
          const auto groups = ResetGroups(options);
          for (size_t i = 0; i < groups.size(); ++i) {
            progress.Status(groups[i].Status);
            for (const std::string& text : groups[i].SqlTexts) {
              query->SetSQLText(text);
              query->ExecSQL();
            }
            // Ticked only after every text of the group has run, so after a failure the ticks show
            // which groups were completed.
            completion[i]->SetChecked(true);
          }
          progress.Status("Setting Up Initial Values...");
          // Opening the tables writes the first-run rows, so this has to follow the deletes; done
          // earlier, those rows would be emptied as well.
          if (dtaTemp != nullptr) dtaTemp->dbaData.Open();
          OpenTables("all", true, false);
          OpenTables("all", false, false);
          OpenQueries("cosele", true);
          OpenQueries("cosele", false);
        } catch (const std::exception&) {
          failure = std::current_exception();
          ok = false;
        }
      },
      [&] {
        staMsg.SetPanelText(0, ok ? "Completed" : "Error");
        if (ok) {
          MessageDlg(SResetDone, TMsgDlgType::Information, mbOK);
        } else {
          ShowFailure(failure, SResetFailed);
        }
      });
  // Reached after success and failure alike, and also in developer mode, where the work step
  // returns before its own Open.
  if (dtaTemp != nullptr && !dtaTemp->dbaData.Connected()) dtaTemp->dbaData.Open();
  staMsg.SetPanelText(0, "");
  // Success closes the dialog and leaves DataChanged true, on which the program closes. After a
  // failure the window stays open with the number field focused, ready for another try.
  if (ok) {
    SettingsBlock[slot::DataChanged] = Variant(true);
    SetModalResult(TModalResult::OK);
  } else {
    edtYes.SetFocus();
  }
}

}  // namespace tb
