/*
 * Lists the reminder categories in a read-only grid and starts adding, changing or deleting them.
 * The grid shows the data module's shared table, so its current row is what the change form loads
 * and what the delete removes. The first show opens the tables and closing releases them, with two
 * flags keeping that pair matched. Each action checks the user's module access before it goes
 * ahead.
 */
#include "shell/category.h"

#include "app/data/dtamod.h"
#include "app/data/opentables.h"
#include "app/forms/browseform.h"
#include "app/services/moduleaccess.h"
#include "app/services/dslookup.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "platform/db/field.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"
#include "shell/catdet.h"

namespace tb::shell {

TfrmCategory::TfrmCategory()
    : TForm("frmCategory"),
      grdGrid(this, "grdGrid"),
      cmdAdd(this, "cmdAdd"),
      cmdChange(this, "cmdChange"),
      cmdDelete(this, "cmdDelete"),
      cmdCancel(this, "cmdCancel") {
  SetCaption("Manage Reminder Categories");
  SetBorderStyle(TBorderStyle::Single);
  SetPosition(TFormPosition::ScreenCenter);
  SetClientSize(420, 300);
  grdGrid.SetBounds(8, 8, 310, 284);
  grdGrid.SetEditable(false);
  grdGrid.SetIncSearch(true);
  int y = 8;
  // Stacks the buttons 32 apart, at tops 8, 40 and 72.
  for (auto [button, caption] : {std::pair{&cmdAdd, "&Add"}, {&cmdChange, "&Change"}, {&cmdDelete, "De&lete"}}) {
    button->SetBounds(328, y, 84, 26);
    button->SetCaption(caption);
    y += 32;
  }
  cmdCancel.SetBounds(328, 266, 84, 26);
  cmdCancel.SetCaption("Close");
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);
  OnShow = [this](TUiComponent&) { FormShow(); };
  OnClose = [this](TUiComponent&, TCloseAction&) { FormClose(); };
  grdGrid.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) { grdGridKeyDown(key); };
  // Passes the Change button as sender, so a double click takes the same path as pressing it.
  grdGrid.OnDblClick = [this](TUiComponent&) { cmdAddClick(cmdChange); };
  cmdAdd.OnClick = [this](TUiComponent&) { cmdAddClick(cmdAdd); };
  cmdChange.OnClick = [this](TUiComponent&) { cmdAddClick(cmdChange); };
  cmdDelete.OnClick = [this](TUiComponent&) { cmdDeleteClick(); };
}

// Covers a form freed without its close event: if it was shown, the tables it opened are still
// released. One never shown has nothing to release.
TfrmCategory::~TfrmCategory() {
  if (!firstShow_ && !closed_) FormClose();
}

void TfrmCategory::FormShow() {
  if (!firstShow_) return;
  TCursorGuard hourglass;
  OpenTableList({"rmdcat", "userlog"}, 1, true);
  grdGrid.SetColumns({{.FieldName = "name", .Caption = "Name", .Width = 290}});
  grdGrid.SetDataSource(&dtaMod->dtsRmdcat);
  dtaMod->tblRmdcat.First();
  firstShow_ = false;
  grdGrid.SetFocus();
}

// closed_ lets this run once, whether the close event or the destructor comes first. The grid is
// detached before the tables are released, so it does not stay bound to them.
void TfrmCategory::FormClose() {
  if (closed_) return;
  closed_ = true;
  grdGrid.SetDataSource(nullptr);
  if (dtaMod->tblRmdcat.Active() && dtaMod->tblRmdcat.State() != TDataSetState::dsBrowse)
    dtaMod->tblRmdcat.Cancel();
  OpenTableList({"rmdcat", "userlog"}, 1, false);
}

// Returns 0 when the table is closed or empty; callers treat 0 or less as no category selected.
int32_t TfrmCategory::CurrentRecord() const {
  TTabraTable& cats = dtaMod->tblRmdcat;
  if (!cats.Active() || cats.IsEmpty()) return 0;
  return cats.FieldByName("record")->AsInteger();
}

void TfrmCategory::grdGridKeyDown(uint16_t& key) {
  HandleListKey(key, [this] { cmdAddClick(cmdChange); }, [this] { Close(); }, [this] { cmdDeleteClick(); });
}

// Compares the sender by address: cmdAdd means add, anything else means change. A change needs a
// current row, since the entry form loads from it. The module code doubles as that form's Tag.
void TfrmCategory::cmdAddClick(const TButton& sender) {
  const bool adding = &sender == &cmdAdd;
  const int32_t code = adding ? kCategoryAdd : kCategoryChange;
  if (!adding && CurrentRecord() <= 0) return;
  if (!CheckModuleAccess(code, false, "")) return;
  auto form = TForm::Create<TfrmCatdet>();
  form->SetTag(code);
  form->ShowModal();
  grdGrid.SetFocus();
}

void TfrmCategory::cmdDeleteClick() {
  const int32_t record = CurrentRecord();
  if (record <= 0 || !CheckModuleAccess(kCategoryDelete, false, "")) return;
  // A category still used by reminders is kept. If two rows of remind carry its number in
  // grprecno, the count is 2 and the user gets the warning instead of the question.
  if (SqlScalarInt("select count(record) as record from remind where grprecno=:nRecord", "record",
                   "Default", "MyData", {{"nRecord", Variant(record)}}) > 0) {
    ShowWarning(SCategoryInUse);
    return;
  }
  if (!ConfirmNo("Are you sure you want to DELETE this category?")) return;
  TTabraTable& cats = dtaMod->tblRmdcat;
  // Read while the row is still current; after the delete the table no longer stands on it.
  const std::string name = cats.FieldByName("name")->AsString();
  // The log row and the delete share one transaction, so neither is stored without the other.
  InCompanyTransaction({"rmdcat", "userlog"}, [&] {
    WriteUserLog("Delete Reminder Category", "DELETE", name);
    cats.Delete();
  });
  grdGrid.SetFocus();
}

}  // namespace tb::shell
