/*
 * Loads the company's module selection into check boxes and saves it again. FormShow reads the
 * stored line and spreads it over the boxes through SetChoice; the All and None buttons go through
 * SetChoice as well. Save collects the boxes with Choice, tests the ledger rules and only then
 * writes the file, the settings block and the global module switches. DetailModified is cleared on
 * the first showing and set by a completed Save.
 */
#include "shell/chdmod.h"

#include "app/data/settings.h"
#include "app/data/versionfile.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"

namespace tb::shell {

TfrmChgmod::TfrmChgmod()
    : TForm("frmChgmod"),
      grpModules(this, "grpModules"),
      lblRequired(&grpModules, "lblRequired"),
      chkGL(&grpModules, "chkGL"),
      lblOptional(&grpModules, "lblOptional"),
      lblDebtors(&grpModules, "lblDebtors"),
      chkDL(&grpModules, "chkDL"),
      chkQT(&grpModules, "chkQT"),
      chkCsn(&grpModules, "chkCsn"),
      lblCreditors(&grpModules, "lblCreditors"),
      chkCL(&grpModules, "chkCL"),
      chkPO(&grpModules, "chkPO"),
      chkCsnc(&grpModules, "chkCsnc"),
      lblMisc(&grpModules, "lblMisc"),
      chkSL(&grpModules, "chkSL"),
      chkGST(&grpModules, "chkGST"),
      cmdAll(this, "cmdAll"),
      cmdNone(this, "cmdNone"),
      cmdOK(this, "cmdOK"),
      cmdCancel(this, "cmdCancel") {
  SetCaption("Change Modules");
  SetBorderStyle(TBorderStyle::Single);
  SetPosition(TFormPosition::ScreenCenter);
  SetClientSize(420, 404);
  SetKeyPreview(true);
  grpModules.SetBounds(8, 6, 404, 354);
  grpModules.SetCaption("Choose One Or More Of The Following");
  // The two lambdas below share this running y, so the order of the calls is the layout from top
  // to bottom. A heading takes 20 and a box 24: "Required Modules" sits at 22, chkGL at 42,
  // "Optional Modules" at 66, and chkGST, the last, at 314.
  int y = 22;
  auto heading = [&](TLabel& l, const char* text, int x) {
    l.SetBounds(x, y, 300, 16);
    l.SetCaption(text);
    y += 20;
  };
  auto box = [&](TCheckBox& b, const char* text) {
    b.SetBounds(32, y, 360, 20);
    b.SetCaption(text);
    y += 24;
  };
  heading(lblRequired, "Required Modules", 12);
  box(chkGL, "&General Ledger (GL)");
  heading(lblOptional, "Optional Modules", 12);
  heading(lblDebtors, "Debtors", 20);
  box(chkDL, "&Ledger (DL) (Required if one or more below selected)");
  box(chkQT, "&Quotations (QT)");
  box(chkCsn, "Consignments (CSN)");
  heading(lblCreditors, "Creditors", 20);
  box(chkCL, "Le&dger (CL) (Required if one or more below selected)");
  box(chkPO, "&Purchase Orders (PO)");
  box(chkCsnc, "Consignments (CSNC)");
  heading(lblMisc, "Miscellaneous", 12);
  box(chkSL, "&Stock Ledger (SL)");
  box(chkGST, "Goods && Services Tax (GST)");
  chkGL.SetChecked(true);
  // General Ledger cannot be unticked; Choice sets GL without reading this box.
  chkGL.SetReadOnly(true);

  cmdAll.SetBounds(8, 370, 80, 26);
  cmdAll.SetCaption("&All");
  cmdNone.SetBounds(92, 370, 80, 26);
  cmdNone.SetCaption("N&one");
  cmdOK.SetBounds(248, 370, 80, 26);
  cmdOK.SetCaption("Sa&ve");
  cmdCancel.SetBounds(332, 370, 80, 26);
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  // Cancel has no click handler: the modal result alone ends the dialog, and nothing is saved.
  cmdCancel.SetModalResult(TModalResult::Cancel);

  OnShow = [this](TUiComponent&) { FormShow(); };
  cmdAll.OnClick = [this](TUiComponent&) { cmdAllClick(cmdAll); };
  cmdNone.OnClick = [this](TUiComponent&) { cmdAllClick(cmdNone); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
}

std::string TfrmChgmod::ModlistPath() const {
  // With an empty DataPath the bare file name is used, relative to the working directory; a
  // leading "/" would point at the root instead.
  return DataPath.empty() ? std::string(kModlistFileName) : DataPath + "/" + kModlistFileName;
}

TModuleChoice TfrmChgmod::Choice() const {
  TModuleChoice c;
  c.GL = true;
  c.DL = chkDL.Checked();
  c.CL = chkCL.Checked();
  c.QT = chkQT.Checked();
  c.CSN = chkCsn.Checked();
  c.PO = chkPO.Checked();
  c.CSNC = chkCsnc.Checked();
  c.SL = chkSL.Checked();
  c.GST = chkGST.Checked();
  return c;
}

void TfrmChgmod::SetChoice(const TModuleChoice& c) {
  chkGL.SetChecked(true);
  chkDL.SetChecked(c.DL);
  chkCL.SetChecked(c.CL);
  chkQT.SetChecked(c.QT);
  chkCsn.SetChecked(c.CSN);
  chkPO.SetChecked(c.PO);
  chkCsnc.SetChecked(c.CSNC);
  chkSL.SetChecked(c.SL);
  chkGST.SetChecked(c.GST);
}

// Only the first showing loads the file, so a later show event does not overwrite ticks not yet
// saved. A file that cannot be read gives the default TModuleChoice.
void TfrmChgmod::FormShow() {
  if (!firstShow_) return;
  TCursorGuard hourglass;
  std::string line;
  if (ReadModlistFile(ModlistPath(), line)) SetChoice(ParseModlistLine(line));
  else SetChoice(TModuleChoice{});
  firstShow_ = false;
  DetailModified = false;
  chkGL.SetFocus();
}

void TfrmChgmod::cmdAllClick(const TButton& sender) {
  // The sender is recognised by its address, so this must be called with the form's own cmdAll to
  // tick the boxes; another button clears them.
  const bool all = &sender == &cmdAll;
  TModuleChoice c;
  c.DL = c.CL = c.QT = c.CSN = c.PO = c.CSNC = c.SL = c.GST = all;
  SetChoice(c);
  chkGL.SetFocus();
}

void TfrmChgmod::cmdOKClick() {
  const TModuleChoice c = Choice();
  // An empty text means both rules hold. Otherwise the text is shown, and it also decides which
  // ledger box gets the focus; the dialog stays open with nothing written.
  const std::string broken = ModlistRuleBroken(c);
  if (!broken.empty()) {
    ShowWarning(broken);
    (broken == SDebtorsLedgerNeeded ? chkDL : chkCL).SetFocus();
    return;
  }
  const std::string line = BuildModlistLine(c);
  WriteVersionFile(ModlistPath(), line);
  // The slot gets the same line as the file, and the switches below repeat it module by module, so
  // a new module needs a place in both.
  SettingsBlock[slot::ModuleList] = Variant(line);
  GlModuleOn = true;
  DebtorsModuleOn = c.DL;
  CreditorsModuleOn = c.CL;
  SettingsBlock[slot::QuotationsOn] = Variant(c.QT);
  DebtorConsignmentOn = c.CSN;
  SettingsBlock[slot::PurchaseOrdersOn] = Variant(c.PO);
  CreditorConsignmentOn = c.CSNC;
  StockModuleOn = c.SL;
  GstModuleOn = c.GST;
  DetailModified = true;
  Close();
}

}  // namespace tb::shell
