/*
 * Shows one GL account at a time with its last year's and current year's balances, and lets the
 * user change last year's. One query holds all accounts, and its current row is the account on
 * screen; moving by code or navigator changes the row and then reloads the controls from it. A
 * single editing flag decides which controls are enabled and pins the row until the change is
 * saved or cancelled. Saving hands the values to SaveLastYearBalances and then reopens the query,
 * so the display comes from the table again.
 */
#include "maintenance/lastyear.h"

#include <optional>
#include <string>

#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "app/services/sqlrun.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/uitypes.h"

namespace tb::maintenance {
namespace {

// The column names must match those given to the field set in the constructor, since ShowRow
// fetches each by name. Sorting by code sets the order in which the navigator moves.
std::string SelectAccounts() {
  std::string sql = "select record, glcode, glname";
  for (int n = 0; n < kLastYearColumns; ++n) {
    sql += ", glast" + std::to_string(n) + ", glcurr" + std::to_string(n);
  }
  return sql + " from glac order by glcode";
}

}  // namespace

TfrmLastyear::TfrmLastyear() : TEntryForm("frmLastyear") {
  SetCaption(SLastyearCaption);
  SetEnterAsTab(true);
  grpAccount.SetCaption("");
  grpBalances.SetCaption("");
  edtGlcode.SetCharCase(TEditCharCase::UpperCase);
  edtGlcode.SetOverwriteTyping(true);
  edtGlname.SetReadOnly(true);
  edtGlname.SetTabStop(false);
  lblLast.SetCaption("Last Year");
  lblCurrent.SetCaption("Current Year");
  fields.Add("&GL Code (F2):", edtGlcode, "glcode").Width(TFieldWidth::Code);
  fields.Add("", edtGlname, "glname").Units(30).Width(TFieldWidth::Units).Follows(1);
  fields.Add("", lblLast).Width(TFieldWidth::Amount).LabelUnits(6).CaptionAt(TCaptionPlace::Label);
  fields.Add("", lblCurrent).Width(TFieldWidth::Amount).Follows(1);
  for (int n = 0; n < kLastYearColumns; ++n) {
    edtGlast.push_back(std::make_unique<TMoneyEdit>(&grpBalances, "edtGlast" + std::to_string(n)));
    edtGlcurr.push_back(std::make_unique<TMoneyEdit>(&grpBalances, "edtGlcurr" + std::to_string(n)));
    TMoneyEdit& last = *edtGlast.back();
    TMoneyEdit& curr = *edtGlcurr.back();
    curr.SetReadOnly(true);
    curr.SetTabStop(false);
    fields.Add(n == 0 ? std::string("B/F:") : std::to_string(n) + ":", last, "glast" + std::to_string(n)).Width(TFieldWidth::Amount).LabelUnits(6);
    fields.Add("", curr, "glcurr" + std::to_string(n)).Width(TFieldWidth::Amount).Follows(1);
    // While editing, the Cancel button doesn't answer Esc (see SetEditing), so each balance
    // handles the key itself. Setting it to 0 marks it as handled.
    last.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
      if (key == VK_ESCAPE && editing_) {
        key = 0;
        cmdCancelClick();
      }
    };
  }
  fields.Arrange();
  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  // The controls aren't bound to the data source, so every move has to reload them.
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) { ShowRow(); };
  cmdChange.SetCaption("&Change");
  cmdOK.SetCaption("Sa&ve");
  cmdCancel.SetCaption("Close");
  cmdCancel.SetCancel(true);
  LayoutDialog(*this, fields.Grid(), {&grpAccount, &grpBalances}, {&dbNav, &cmdChange, &cmdOK, &cmdCancel});

  edtGlcode.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_F2) {
      key = 0;
      if (const std::optional<std::string> code = PickCode(lookup::GlAccounts, edtGlcode.Text())) {
        edtGlcode.SetText(*code);
        LookupCode();
      }
    } else if (key == VK_ESCAPE) {
      key = 0;
      Close();
    }
  };
  edtGlcode.OnExit = [this](TUiComponent&) { LookupCode(); };
  cmdChange.OnClick = [this](TUiComponent&) { cmdChangeClick(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { cmdCancelClick(); };
  AddCloseHandler([this] { dbNav.SetDataSource(nullptr); });
}

// The data source is declared after the navigator and so is destroyed before it; detaching here
// keeps the navigator from holding a dangling pointer.
TfrmLastyear::~TfrmLastyear() { dbNav.SetDataSource(nullptr); }

// Gives 0 when there is no open query or no current row, which callers treat as no account.
int32_t TfrmLastyear::Record() const {
  return qry_ && qry_->Active() && !qry_->Eof() ? qry_->FieldByName("record")->AsInteger() : 0;
}

void TfrmLastyear::FirstShow() {
  qry_ = NewQuery();
  SetQuerySql(*qry_, SelectAccounts());
  qry_->Open();
  dts_.SetDataSet(qry_.get());
  dbNav.SetDataSource(&dts_);
  // Must come before ShowRow: SetEditing enables Change regardless, and ShowRow then disables it
  // if there are no accounts.
  SetEditing(false);
  ShowRow();
  edtGlcode.SetFocus();
}

void TfrmLastyear::ShowRow() {
  const TLoadScope loading(*this);
  const bool any = qry_ && qry_->Active() && qry_->RecordCount() > 0;
  // Without an account every field is cleared.
  fields.Load([&](const std::string& column) { return any ? qry_->FieldByName(column)->AsVariant() : Variant(); });
  cmdChange.SetEnabled(any && !editing_);
}

void TfrmLastyear::LookupCode() {
  // Moving during an edit would put the typed balances against another account. The query is also
  // null until FirstShow has run.
  if (editing_ || !qry_) return;
  const int32_t record = AccountOrFirst(edtGlcode.Text());
  if (record > 0) qry_->Locate("record", Variant(record), {});
  ShowRow();
}

// Disabling the code field and the navigator keeps the query on the account being edited. Esc
// belongs to the Cancel button only while browsing, where it closes the form.
void TfrmLastyear::SetEditing(bool on) {
  editing_ = on;
  for (auto& e : edtGlast) e->SetEnabled(on);
  edtGlcode.SetEnabled(!on);
  dbNav.SetEnabled(!on);
  cmdChange.SetEnabled(!on);
  cmdOK.SetEnabled(on);
  cmdCancel.SetCaption(on ? "Cancel" : "Close");
  cmdCancel.SetCancel(!on);
}

void TfrmLastyear::cmdChangeClick() {
  if (Record() == 0) return;
  SetEditing(true);
  edtGlast[0]->SetFocus();
}

void TfrmLastyear::cmdOKClick() {
  if (!editing_) return;
  // The record number is kept from before the save because reopening the query loses the position;
  // Locate uses it to return to the same account.
  const int32_t record = Record();
  const std::string code = fields.Value("glcode").AsString();
  TLastYearBalances values{};
  for (int n = 0; n < kLastYearColumns; ++n)
    values[static_cast<size_t>(n)] = fields.Value("glast" + std::to_string(n)).AsCurrency();
  // If this throws, the lines below don't run, so the form stays in the edit state with the typed
  // values.
  SaveLastYearBalances(record, values, code, Caption());
  SetEditing(false);
  // The buffer shows what was written.
  qry_->Close();
  qry_->Open();
  qry_->Locate("record", Variant(record), {});
  ShowRow();
  SetFieldsChanged(false);
}

// One button with two roles: it closes the form while browsing and discards the edit otherwise.
// Discarding only reloads the controls from the query's row, which the edit never touched.
void TfrmLastyear::cmdCancelClick() {
  if (!editing_) {
    Close();
    return;
  }
  SetEditing(false);
  ShowRow();
  SetFieldsChanged(false);
  edtGlcode.SetFocus();
}

void RegisterLastyearScreen() { RegisterForm<TfrmLastyear>("TfrmLastyear"); }

}  // namespace tb::maintenance
