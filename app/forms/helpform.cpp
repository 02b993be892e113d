/*
 * Shows one kind of code list in a modal dialog and hands the selected code back through globals.
 * The kind travels in the form's Tag; FormShow turns it into a spec, borrows the shared query the
 * spec names and places the cursor. Selecting writes LookupChosenCode and sets the DialogResult
 * slot to 1. The query belongs to others, so FormClose removes the filter and restores a replaced
 * statement, and the destructor calls it if the dialog never closed normally.
 */
#include "app/forms/helpform.h"

#include <stdexcept>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/rtlerror.h"
#include "platform/ui/application.h"

namespace tb {

namespace {

// The static inside the function is built on first use, so a runner can be set whatever the order
// in which files are initialised. Until one is set it is empty, and the Add button stays hidden.
TLookupAddRunner& AddRunner() {
  static TLookupAddRunner runner;
  return runner;
}

// Fills the gaps of a kind's column with the defaults. A column without a field is hidden, not
// left out, so the indexes stay 0 for the code, 1 for the name and 2 for the third column.
TGridColumn ColumnOf(const TLookupKindColumn& c, const std::string& defaultCaption, int defaultWidth) {
  TGridColumn g;
  g.FieldName = c.Field;
  g.Caption = c.Caption.empty() ? defaultCaption : c.Caption;
  g.Width = c.Width > 0 ? c.Width : defaultWidth;
  g.Alignment = c.Alignment;
  g.DisplayFormat = c.Format;
  g.Visible = !c.Field.empty();
  return g;
}

}  // namespace

void SetLookupAddRunner(TLookupAddRunner runner) { AddRunner() = std::move(runner); }

// The Tag must be set before ShowModal, because FormShow reads it to find the spec.
void ShowCodeLookup(int32_t kind) {
  auto form = std::make_unique<TfrmHelpform>();
  form->SetTag(kind);
  form->ShowModal();
}

TfrmHelpform::TfrmHelpform()
    : TForm("frmHelpform"), grdGrid(this, "grdGrid"), cmdAdd(this, "cmdAdd"), cmdOK(this, "cmdOK"),
      cmdCancel(this, "cmdCancel") {
  SetCaption("Help Display For Stock Codes");
  SetBorderStyle(TBorderStyle::Single);
  SetPosition(TFormPosition::ScreenCenter);
  SetClientSize(640, 440);
  SetKeyPreview(true);
  grdGrid.SetBounds(8, 8, 624, 386);
  grdGrid.SetEditable(false);
  grdGrid.SetIncSearch(true);
  grdGrid.SetIncSearchColumn(0);
  cmdAdd.SetBounds(8, 404, 80, 26);
  cmdAdd.SetCaption("&Add");
  cmdAdd.SetTabStop(false);
  cmdOK.SetBounds(464, 404, 80, 26);
  cmdOK.SetCaption("&Select");
  cmdCancel.SetBounds(552, 404, 80, 26);
  cmdCancel.SetCaption("Close");
  cmdCancel.SetCancel(true);

  OnShow = [this](TUiComponent&) { FormShow(); };
  OnClose = [this](TUiComponent&, TCloseAction&) { FormClose(); };
  grdGrid.OnDblClick = [this](TUiComponent&) { cmdOKClick(); };
  grdGrid.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) { grdGridKeyDown(key); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { cmdCancelClick(); };
  cmdAdd.OnClick = [this](TUiComponent&) { cmdAddClick(); };
}

TfrmHelpform::~TfrmHelpform() {
  // A dialog freed without closing (an error while it opened) still gives the query back.
  if (!closed_ && list_ != nullptr) FormClose();
}

void TfrmHelpform::FormShow() {
  TCursorGuard hourglass;
  spec_ = LookupSpecFor(Tag());
  list_ = FindSharedQuery(spec_.Query);
  if (list_ == nullptr) throw std::logic_error("The look-up list " + spec_.Query + " is not loaded");
  SetCaption(spec_.Title);

  // Noted before the statement or the arguments are touched, since that can close the query;
  // FormClose needs the state in which its owner left it.
  wasOpen_ = list_->Active();
  if (!spec_.Sql.empty()) {
    savedSql_ = list_->SQLText();
    replacedSql_ = true;
    SetQuerySql(*list_, spec_.Sql, spec_.Args);
  } else if (!spec_.Args.empty()) {
    // Open, a parameterised list may still hold another key's rows (another employee's codes).
    list_->Close();
    for (const TSqlArg& arg : spec_.Args) BindSqlArg(*list_, arg);
  }
  if (!list_->Active()) list_->Open();
  if (!spec_.Filter.empty()) {
    list_->SetFilter(spec_.Filter);
    list_->SetFiltered(true);
    list_->First();
  }

  source_ = std::make_unique<TDataSource>(nullptr);
  source_->SetDataSet(list_);
  grdGrid.SetColumns({ColumnOf(spec_.Code, "Code", 129), ColumnOf(spec_.Name, "Name", 407),
                      ColumnOf(spec_.Third, "UMS", 63)});
  grdGrid.SetDataSource(source_.get());
  if (spec_.SortByCode) grdGrid.SetSort(0, false);
  if (spec_.SortByName) grdGrid.SetSort(1, false);
  // Typing searches the code column, or the name column for a kind that has no code field.
  grdGrid.SetIncSearchColumn(spec_.Code.Field.empty() ? 1 : 0);

  // Add appears only when the kind names a module code, a runner is set and the user holds the
  // right to that module.
  cmdAdd.SetVisible(spec_.AddCode > 0 && AddRunner() && UserHasModuleRightFresh(spec_.AddCode));

  // The caller's code wins. With none, the list opens on LookupLastValue, the row on which the
  // previous look-up closed.
  if (!LookupChosenCode.empty()) LookupLastValue = LookupChosenCode;
  Position(LookupLastValue);
  grdGrid.SetFocus();
}

// The row whose key equals value; the first row when none does. A value of another kind's list
// (a text where this list's key is a date) matches nothing.
void TfrmHelpform::Position(const std::string& value) {
  bool found = false;
  if (!value.empty()) {
    try {
      found = list_->Locate(spec_.KeyField, Variant(value), {});
    } catch (const EConvertError&) {
      found = false;
    }
  }
  if (!found) list_->First();
}

std::string TfrmHelpform::KeyOfCurrentRow() const {
  if (list_ == nullptr || !list_->Active() || list_->IsEmpty()) return "";
  return list_->FieldByName(spec_.KeyField)->AsString();
}

void TfrmHelpform::grdGridKeyDown(uint16_t& key) {
  if (key == VK_RETURN) {
    key = 0;
    cmdOKClick();
  } else if (key == VK_SPACE) {
    // Space sorts by the focused column: 0 the code, 1 the third column, any other the name.
    key = 0;
    const int focused = grdGrid.FocusedColumn();
    grdGrid.SetSort(focused == 0 ? 0 : focused == 1 ? 2 : 1, false);
  }
}

// Reached from the Select button, a double-click and Enter. On an empty list it does nothing and
// the dialog stays open.
void TfrmHelpform::cmdOKClick() {
  if (list_ == nullptr || list_->IsEmpty()) return;
  LookupChosenCode = LookupResultText(spec_.Kind, KeyOfCurrentRow());
  // The kind's own hook runs while the query still stands on the selected row, so it can read
  // further fields from it.
  if (spec_.OnSelect) spec_.OnSelect(*list_);
  SettingsBlock[slot::DialogResult] = Variant(1);
  SetModalResult(TModalResult::OK);
}

void TfrmHelpform::cmdCancelClick() {
  // PickCode accepts 1 alone, so 2 means that nothing was selected. LookupChosenCode keeps the
  // value it had.
  SettingsBlock[slot::DialogResult] = Variant(2);
  SetModalResult(TModalResult::Cancel);
}

void TfrmHelpform::cmdAddClick() {
  // The right is checked again at the click, with the same module code that decided whether the
  // button shows.
  if (spec_.AddCode <= 0 || !AddRunner() || !CheckModuleAccess(spec_.AddCode, false, "")) return;
  AddRunner()(spec_.AddCode);
  // Closing and opening runs the query again, so that a record just added can appear in the list.
  list_->Close();
  list_->Open();
  if (!LookupChosenCode.empty()) Position(LookupChosenCode);
  grdGrid.SetFocus();
}

// Can be called by both OnClose and the destructor; closed_ makes the second call do nothing.
void TfrmHelpform::FormClose() {
  if (closed_ || list_ == nullptr) return;
  closed_ = true;
  if (!spec_.Filter.empty()) {
    list_->SetFiltered(false);
    list_->SetFilter("");
  }
  // Must be read before the query closes below: KeyOfCurrentRow gives "" for a closed list, and
  // the next look-up would lose its starting row.
  LookupLastValue = KeyOfCurrentRow();
  // The grid lets go of the query first, so it does not follow the closing and the change of
  // statement.
  grdGrid.SetDataSource(nullptr);
  if (replacedSql_) {
    // The query gets its own statement back, open again when its owner had it open.
    list_->Close();
    list_->SetSQLText(savedSql_);
    if (wasOpen_) list_->Open();
  } else if (!wasOpen_) {
    // A query that was closed before the look-up is closed again; one that was open stays open for
    // its owner.
    list_->Close();
  }
}

}  // namespace tb
