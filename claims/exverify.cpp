/*
 * Shows the expense claim lines the current user may act on and stamps them as verified or
 * approved. The constructor builds the controls and their handlers; FirstShow then takes the mode
 * from Tag, creates the query and fills the grid. Each reading of the list goes through OpenList,
 * which turns Filter() into SQL and brings the buttons, caution and details into line with the
 * result. OneLine and AllOrNone write their stamps through SaveInTransaction and then reopen the
 * list at the line the user was on. Both need list_, so they may run only after FirstShow.
 */
#include "claims/exverify.h"

#include "app/data/settings.h"
#include "app/forms/busy.h"
#include "app/forms/savetx.h"
#include "app/forms/handoff.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"

namespace tb::claims {

TfrmExverify::TfrmExverify() : TScreenForm("frmExverify") {
  SetDialogFrame("Verify Expense Claims");
  const TFieldGrid g;
  grdGrid.SetColumns({{.FieldName = "trandate", .Caption = "Date", .Width = g.DateWidth, .DisplayFormat = "dd/mm/yyyy",
                       .Alignment = taCenter},
                      {.FieldName = "tranno", .Caption = "Tran. No.", .Width = g.CodeWidth},
                      {.FieldName = "glname", .Caption = "Expense Description", .Width = g.FieldWidth + g.CodeWidth},
                      {.FieldName = "amt", .Caption = "Amount", .Width = g.AmountWidth, .DisplayFormat = "#,0.00",
                       .Alignment = taRightJustify},
                      {.FieldName = "verified", .Caption = "Ver", .Width = g.ShortWidth / 2, .Alignment = taCenter,
                       .EditKind = TGridEditKind::CheckBox},
                      {.FieldName = "approved", .Caption = "Appv", .Width = g.ShortWidth / 2, .Alignment = taCenter,
                       .EditKind = TGridEditKind::CheckBox}});
  grdGrid.SetBounds(0, 0, 2 * g.FieldWidth + g.CodeWidth + g.DateWidth + g.AmountWidth + g.ShortWidth,
                    10 * g.RowHeight);
  grdGrid.OnFocusedRowChanged = [this](TUiComponent&) { ShowDetails(); };
  grdGrid.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    // Zeroing the key marks it as used, so Escape is not handled a second time after the form
    // closes.
    if (key == VK_ESCAPE) {
      key = 0;
      Close();
    }
  };

  grpDetails.SetCaption("Details");
  for (TEdit* e : {&staEname, &staDesc}) {
    e->SetReadOnly(true);
    e->SetTabStop(false);
  }
  // The employee's name shows without the blanks around it.
  const auto trimmed = [](const Variant& v) { return v.IsNullOrEmpty() ? v : Variant(Trim(v.AsString())); };
  details.Add("Employee:", staEname, "ename").Width(TFieldWidth::Units).Units(40).Maps(trimmed, {});
  details.Add("Expense Details:", staDesc, "desc").At(1, 0).Width(TFieldWidth::Units).Units(40);
  details.Arrange();
  lblCaution.SetCaption("CAUTION: Unverified AND unapproved claims will not be paid!");
  lblCaution.SetFont({.Bold = true, .Color = clRed});
  lblCaution.SetBounds(0, 0, grdGrid.Width(), g.LabelHeight);

  grpFilter.SetCaption("Filter Control");
  chkEmpname.SetCaption("By &Employee Name (F2)");
  chkGlname.SetCaption("By Ex&pense Description (F2)");
  chkBydate.SetCaption("By &Date");
  chkBystatus.SetCaption("By Stat&us");
  chkVerified.SetCaption("Veri&fied");
  chkApproved.SetCaption("Appr&oved");
  cmdRefresh.SetCaption("Refres&h");
  filter.Add("", chkEmpname).CaptionAt(TCaptionPlace::Own);
  filter.Add("", edtByempname).Follows().Units(24).CaptionAt(TCaptionPlace::None);
  filter.Add("", chkGlname).At(1, 0).CaptionAt(TCaptionPlace::Own);
  filter.Add("", edtByglname).Follows().Units(24).CaptionAt(TCaptionPlace::None);
  filter.Add("", chkBydate).At(2, 0).CaptionAt(TCaptionPlace::Own);
  filter.Add("&Start Date:", datStartdate).Follows(8).Width(TFieldWidth::Date);
  filter.Add("&End Date:", datEnddate).Follows(8).Width(TFieldWidth::Date);
  filter.Add("", chkBystatus).At(3, 0).CaptionAt(TCaptionPlace::Own);
  filter.Add("", chkVerified).Follows().Units(10).CaptionAt(TCaptionPlace::Own);
  filter.Add("", chkApproved).Follows().Units(10).CaptionAt(TCaptionPlace::Own);
  filter.Add("", cmdRefresh).At(4, 0).Units(10).CaptionAt(TCaptionPlace::None);
  filter.Arrange();
  // The filter inputs start disabled, and ticking their box enables them through the handlers
  // below.
  for (TControl* c : std::initializer_list<TControl*>{&edtByempname, &edtByglname, &datStartdate, &datEnddate,
                                                      &chkVerified, &chkApproved})
    c->SetEnabled(false);
  // Ties a box to the inputs it governs and moves the focus to the first one when ticked, so the
  // list must not be empty. The controls are copied into a vector because an initializer_list's
  // array does not outlive the call, while the box is captured by reference as a member of the
  // form.
  const auto tick = [](TCheckBox& box, std::initializer_list<TControl*> controls) {
    box.OnClick = [&box, controls = std::vector<TControl*>(controls)](TUiComponent&) {
      for (TControl* c : controls) c->SetEnabled(box.Checked());
      if (box.Checked() && controls.front()->CanFocus()) controls.front()->SetFocus();
    };
  };
  tick(chkEmpname, {&edtByempname});
  tick(chkGlname, {&edtByglname});
  tick(chkBystatus, {&chkVerified, &chkApproved});
  // Dates need more than tick does: blank ends are filled with today and the end of this month, so
  // ticking on 10 March gives 10 to 31 March. Dates already entered are kept, and unticking leaves
  // them in place.
  chkBydate.OnClick = [this](TUiComponent&) {
    datStartdate.SetEnabled(chkBydate.Checked());
    datEnddate.SetEnabled(chkBydate.Checked());
    if (!chkBydate.Checked()) return;
    if (datStartdate.IsBlank()) datStartdate.SetDate(Date());
    if (datEnddate.IsBlank()) datEnddate.SetDate(EndOfMonth(Date()));
    if (datStartdate.CanFocus()) datStartdate.SetFocus();
  };
  // A date left blank is filled on exit, because Filter() drops the whole range when either end is
  // missing.
  datStartdate.OnExit = [this](TUiComponent&) {
    if (datStartdate.IsBlank()) datStartdate.SetDate(Date());
  };
  datEnddate.OnExit = [this](TUiComponent&) {
    // The default end follows the start date, not today: a start of 10 February 2026 gives 28
    // February 2026.
    if (datEnddate.IsBlank()) datEnddate.SetDate(EndOfMonth(datStartdate.IsBlank() ? Date() : datStartdate.Date()));
  };
  // F2 opens the lookup with the trimmed text already typed. When nothing is chosen the text stays
  // as it was.
  const auto pick = [](TEdit& edit, int32_t kind) {
    edit.OnKeyDown = [&edit, kind](TUiComponent&, uint16_t& key, TShiftState) {
      if (key != VK_F2) return;
      key = 0;
      if (auto chosen = PickCode(kind, Trim(edit.Text()))) edit.SetText(*chosen);
    };
  };
  pick(edtByempname, lookup::EmployeeNames);
  pick(edtByglname, lookup::ExpenseDescriptions);

  const std::pair<TButton*, const char*> captions[] = {{&cmdVerify, "&Verify"}, {&cmdApprove, "&Approve"},
                                                        {&cmdAll, "&All"},       {&cmdNone, "&None"},
                                                        {&cmdCancel, "Close"}};
  for (const auto& [button, caption] : captions) button->SetCaption(caption);
  cmdCancel.SetCancel(true);
  cmdRefresh.OnClick = [this](TUiComponent&) { Refresh(); };
  cmdVerify.OnClick = [this](TUiComponent&) { OneLine(); };
  cmdApprove.OnClick = [this](TUiComponent&) { OneLine(); };
  cmdAll.OnClick = [this](TUiComponent&) { AllOrNone(true); };
  cmdNone.OnClick = [this](TUiComponent&) { AllOrNone(false); };
  cmdCancel.OnClick = [this](TUiComponent&) { Close(); };
  LayoutDialog(*this, g, {&grdGrid, &grpDetails, &lblCaution, &grpFilter},
               {&cmdVerify, &cmdApprove, &cmdAll, &cmdNone, &cmdCancel});
  // The grid lets go of the data source before the query closes. list_ is still null if the form
  // closes without having been shown.
  AddCloseHandler([this] {
    grdGrid.SetDataSource(nullptr);
    if (list_) list_->Close();
  });
}

// Members are destroyed in reverse order of declaration, so dtsList_ and list_ go before grdGrid.
// Detaching here keeps the grid from pointing at a data source that no longer exists.
TfrmExverify::~TfrmExverify() { grdGrid.SetDataSource(nullptr); }

// Tag must be set before the form is first shown; any value other than the approval code gives
// verification. The button of the other mode is hidden.
void TfrmExverify::FirstShow() {
  mode_ = Tag() == code::ApproveExpenseClaims ? TVerifyMode::Approve : TVerifyMode::Verify;
  if (mode_ == TVerifyMode::Approve) {
    SetCaption("Approve Expense Claims");
    cmdVerify.SetVisible(false);
    // Read only in approval mode, so verifyAsWell_ stays false when verifying. It is not read
    // again while the form is open.
    verifyAsWell_ = UserHasModuleRightFresh(code::ApproveExpenseClaims);
  } else {
    cmdApprove.SetVisible(false);
  }
  list_ = NewQuery();
  dtsList_.SetDataSet(list_.get());
  grdGrid.SetDataSource(&dtsList_);
  OpenList(0);
  if (grdGrid.CanFocus()) grdGrid.SetFocus();
}

// A box that is not ticked leaves its part of the filter at the default, whatever its inputs still
// hold.
TVerifyFilter TfrmExverify::Filter() const {
  TVerifyFilter f;
  if (chkEmpname.Checked()) f.EmployeeName = Trim(edtByempname.Text());
  if (chkGlname.Checked()) f.AccountName = Trim(edtByglname.Text());
  // The range counts only with both ends present; with one end blank neither Start nor End is set.
  if (chkBydate.Checked() && !datStartdate.IsBlank() && !datEnddate.IsBlank()) {
    f.Start = datStartdate.Date();
    f.End = datEnddate.Date();
  }
  if (chkBystatus.Checked()) {
    f.OnlyVerified = chkVerified.Checked();
    f.OnlyApproved = chkApproved.Checked();
  }
  return f;
}

// Builds the query afresh from the current user and filter, closing the old one before its SQL is
// replaced. A positive locate looks for that record again; 0 skips the search.
void TfrmExverify::OpenList(int32_t locate) {
  const TVerifyListQuery q = VerifyListQuery(CurrentUserRecord, Filter());
  list_->Close();
  SetQuerySql(*list_, q.Sql, q.Args);
  list_->Open();
  // The result is not checked, since a line whose stamp has just changed may no longer pass the
  // filter.
  if (locate > 0) list_->Locate("record", Variant(locate), {});
  const bool rows = !list_->IsEmpty();
  // An empty list leaves nothing to stamp, so all four actions are disabled and the caution is
  // hidden.
  for (TButton* b : {&cmdAll, &cmdNone, &cmdVerify, &cmdApprove}) b->SetEnabled(rows);
  lblCaution.SetVisible(rows);
  ShowDetails();
}

// The grid's focus event can call this before the query exists or while it is closed, hence the
// three tests. Without a row each field gets an empty Variant, which clears the previous line's
// details.
void TfrmExverify::ShowDetails() {
  const bool row = list_ && list_->Active() && !list_->IsEmpty();
  details.Load([&](const std::string& column) { return row ? list_->FieldByName(column)->AsVariant() : Variant(); });
}

// The inner block ends the busy state before the focus goes back to the grid.
void TfrmExverify::Refresh() {
  {
    TBusyScope busy(this);
    OpenList(0);
  }
  if (grdGrid.CanFocus()) grdGrid.SetFocus();
}

// Toggles the stamp that belongs to the mode. In approval mode a line with approvedrecno above 0
// gives set = true, and StampLines receives !set = false, which clears it. OneLineStep first
// decides from both stamps whether to go ahead, ask or refuse; each refusal or declined question
// returns before anything is written.
void TfrmExverify::OneLine() {
  if (list_->IsEmpty() || list_->FieldByName("record")->AsInteger() <= 0) return;
  const int32_t record = list_->FieldByName("record")->AsInteger();
  const bool verified = list_->FieldByName("verifiedrecno")->AsInteger() > 0;
  const bool approved = list_->FieldByName("approvedrecno")->AsInteger() > 0;
  const bool set = mode_ == TVerifyMode::Verify ? verified : approved;
  bool asWell = verifyAsWell_;
  switch (OneLineStep(mode_, verified, approved, verifyAsWell_)) {
    case TOneLineStep::AskVerifyAndApprove:
      if (!ConfirmNo(SApproveUnverifiedQuestion)) return;
      // Holds for this line only; verifyAsWell_ is unchanged, so the next unverified line is
      // judged anew.
      asWell = true;
      break;
    case TOneLineStep::Refuse:
      ShowWarning(SVerifyAfterApproval);
      return;
    case TOneLineStep::Ask:
      if (!ConfirmNo(OneLineQuestion(mode_, set))) return;
      break;
    case TOneLineStep::Change:
      break;
  }
  const std::string tranno = Trim(list_->FieldByName("tranno")->AsString());
  // The verify-as-well flag is passed on in approval mode alone, and "ONE" with the claim number
  // tells StampLines that a single line was changed.
  SaveInTransaction(
      StampTables(),
      [&] {
        StampLines({record}, mode_, !set, mode_ == TVerifyMode::Approve && asWell, CurrentUserRecord, Date(),
                   Caption(), "ONE", tranno);
      },
      SDataNotSaved, this);
  // The list is read again rather than patched, so the grid shows the stamps as stored.
  OpenList(record);
  if (grdGrid.CanFocus()) grdGrid.SetFocus();
}

// Sets or clears the mode's stamp without the questions OneLine asks. VerifyList gathers the lines
// inside the transaction, so list_ is not stepped through and its position does not matter.
void TfrmExverify::AllOrNone(bool set) {
  if (list_->IsEmpty()) return;
  // Remembered before the save so that the reopened list can return to the same line.
  const int32_t here = list_->FieldByName("record")->AsInteger();
  SaveInTransaction(
      StampTables(),
      [&] {
        StampAll(VerifyList(CurrentUserRecord, Filter()), mode_, set, verifyAsWell_, CurrentUserRecord, Date(),
                 Caption());
      },
      SDataNotSaved, this);
  OpenList(here);
  if (grdGrid.CanFocus()) grdGrid.SetFocus();
}

}  // namespace tb::claims
