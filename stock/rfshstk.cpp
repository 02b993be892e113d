/*
 * Runs the stock-cost refresh from a small dialog, either once the user has typed YES or
 * unattended when the form's tag holds one of the two automatic-run codes. The constructor only
 * builds and wires the controls; FirstShow reads the tag, so a caller has to set it before showing
 * the form. Both routes end in cmdOKClick, which takes the scope from the radio buttons, runs the
 * job under the progress window, and then reports the failure or records the success. The enabled
 * state of cmdOK is the gate they share.
 */
#include "stock/rfshstk.h"

#include <exception>

#include "app/data/settings.h"
#include "app/forms/progress.h"
#include "app/forms/savetx.h"
#include "app/helpers/modulecodes.h"
#include "app/services/userlog.h"
#include "platform/ui/frontend.h"
#include "stock/rfshcost.h"
#include "stock/rfshstkrules.h"

namespace tb::stock {

namespace {
constexpr TColor kSkyBlue = 0xA6CAF0;

// Opened to run by itself: after a bring-forward on every item, after a stock report's question
// on the changed ones.
bool RunsByItself(int64_t tag) { return tag == code::AutoRun || tag == code::AutoRunChanged; }
}  // namespace

TfrmRfshstk::TfrmRfshstk() : TScreenForm("frmRfshstk") {
  SetDialogFrame(SRefreshCaption);
  SetEnterAsTab(true);
  memMsg.SetReadOnly(true);
  memMsg.SetColor(clInfoBk);
  memMsg.SetWordWrap(true);
  memMsg.SetTabStop(false);
  memMsg.SetLines({"This module refreshes the stock costs from purchases, purchase adjustments, sales, sales "
                   "adjustments and stock adjustments. Please ensure that no one else is using TALLO BREMO "
                   "while the process is being carried out as the costs will not be accurate if users are "
                   "changing quantities and/or costs at the same time."});
  lblHtml.SetCaption("<b><font color=\"red\">WARNING</font></b>: This process <b>SHOULD NOT</b> be carried "
                     "out if another user is using TALLO BREMO");
  grpOptions.SetCaption("Refresh Options");
  rdbChange.SetCaption("&Changed Stocks Only");
  rdbChange.SetChecked(true);
  rdbAll.SetCaption("&All Stocks");
  edtYes.SetCharCase(TEditCharCase::UpperCase);
  edtYes.SetOverwriteTyping(true);
  edtYes.SetMaxLength(3);
  staMsg.SetPanels({{.Text = "Ready", .Alignment = taCenter, .Color = kSkyBlue, .Bold = true}});
  cmdOK.SetCaption("&Start");
  // Stays off until edtYesChange sees the confirmation or FirstShow recognises an automatic run.
  cmdOK.SetEnabled(false);
  cmdCancel.SetCaption("Close");
  cmdCancel.SetCancel(true);

  fields.Add("", memMsg).At(0, 0, 3).Lines(3).CaptionAt(TCaptionPlace::Own);
  fields.Add("", lblHtml).At(3, 0, 3).CaptionAt(TCaptionPlace::Own);
  fields.Add("", rdbChange).At(0, 0, 1).CaptionAt(TCaptionPlace::Own);
  fields.Add("", rdbAll).At(0, 1, 1).CaptionAt(TCaptionPlace::Own);
  fields.Add("Type &YES To Confirm:", edtYes).Width(TFieldWidth::Short).LabelUnits(16);
  fields.Add("", staMsg).At(1, 0, 3).CaptionAt(TCaptionPlace::Own);
  for (TPanel* panel : {&pnlMsg, &pnlYes}) panel->SetBevelOuter(TBevelKind::None);
  fields.Arrange();
  LayoutDialog(*this, fields.Grid(), {&pnlMsg, &grpOptions, &pnlYes}, {&cmdOK, &cmdCancel});

  edtYes.OnChange = [this](TUiComponent&) { edtYesChange(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { Close(); };
  tmrStart.SetEnabled(false);
  tmrStart.SetInterval(100);
  tmrStart.OnTimer = [this](TUiComponent&) {
    // Switched off before the run, so the timer cannot fire again while the progress window or a
    // message is open.
    tmrStart.SetEnabled(false);
    cmdOKClick();
  };
}

TfrmRfshstk::~TfrmRfshstk() = default;

void TfrmRfshstk::FirstShow() {
  if (RunsByItself(Tag())) {
    // The follow-up of a bring-forward (every item) or of a stock report's question (the
    // changed items): the command was confirmed already.
    pnlYes.SetVisible(false);
    // The changed-only code needs no branch, because the constructor has already checked
    // rdbChange.
    if (Tag() == code::AutoRun) rdbAll.SetChecked(true);
    cmdOK.SetEnabled(true);
    // The run starts from the timer instead of here, so FirstShow returns before a modal progress
    // window opens.
    tmrStart.SetEnabled(true);
    return;
  }
  edtYes.SetFocus();
}

void TfrmRfshstk::edtYesChange() { cmdOK.SetEnabled(edtYes.Text() == "YES"); }

void TfrmRfshstk::cmdOKClick() {
  if (!cmdOK.Enabled()) return;
  const TRefreshOptions options{.AllItems = rdbAll.Checked()};
  cmdOK.SetEnabled(false);
  cmdCancel.SetEnabled(false);
  staMsg.SetPanelText(0, "Preparing...");
  // Holding the exception lets the status text and the Close button be restored once, for both
  // outcomes, before any message appears.
  std::exception_ptr failure;
  try {
    RunWithProgress(SRefreshCaption, [&](const TProgressSink& progress) {
      progress.Status("Preparing...");
      RefreshStockCosts(options, &progress);
    });
    // Inside the try, so an exception from the log write also takes the failure path and
    // refreshed_ stays false.
    WriteUserLog(SRefreshCaption, "RFSHSTOCK", "");
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  staMsg.SetPanelText(0, "Ready");
  cmdCancel.SetEnabled(true);
  if (failure) {
    // Typed confirmation is still in the box after a failure, so Start comes back on. An automatic
    // run has an empty box, which turns Start off here, hence the next line.
    edtYesChange();
    if (RunsByItself(Tag())) cmdOK.SetEnabled(true);
    // A refusal's reason follows; the engine's text does not.
    const std::string why = RefusalText(failure, SRefreshCaption);
    ShowWarning(std::string(SRefreshFailed) + (why.empty() ? "" : "\r\n" + why));
    // An automatic run has its confirmation panel hidden, so it closes after the warning; a
    // confirmed run stays open for another try.
    if (RunsByItself(Tag())) Close();
    return;
  }
  refreshed_ = true;
  SettingsBlock[slot::StockRefreshLogReady] = Variant(true);
  staMsg.SetPanelText(0, "Completed");
  ShowInformation(SRefreshDone);
  edtYes.SetText("");
  Close();
}

}  // namespace tb::stock
