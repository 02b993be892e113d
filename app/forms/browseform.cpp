#include "app/forms/browseform.h"

#include <algorithm>
#include <stdexcept>

#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/busy.h"
#include "app/forms/savetx.h"
#include "app/services/moduleaccess.h"
#include "app/services/numbering.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/cleanup.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/frontend.h"

namespace tb {

bool HandleListKey(uint16_t& key, const std::function<void()>& change, const std::function<void()>& close,
                   const std::function<void()>& remove) {
  const std::function<void()>* action = key == VK_RETURN   ? &change
                                        : key == VK_ESCAPE ? &close
                                        : key == VK_DELETE ? &remove
                                                           : nullptr;
  if (action == nullptr || !*action) return false;
  key = 0;
  (*action)();
  return true;
}

int64_t TBrowseCodes::For(TEntryMode mode) const {
  switch (mode) {
    case TEntryMode::Add: return Add;
    case TEntryMode::Change: return Change;
    case TEntryMode::Display: return Display;
  }
  return 0;
}

TBrowseList TBrowseList::Shared(std::string table, std::string queryName, std::string keyField) {
  TBrowseList list;
  list.Table = std::move(table);
  list.QueryName = std::move(queryName);
  list.KeyField = std::move(keyField);
  return list;
}

TBrowseList TBrowseList::Own(std::string sql, TSqlArgs args, std::string keyField) {
  TBrowseList list;
  list.Sql = std::move(sql);
  list.Args = std::move(args);
  list.KeyField = std::move(keyField);
  return list;
}

// --- Set-up ------------------------------------------------------------------------------------

TBrowseForm::TBrowseForm(std::string name, const std::string& caption, TBrowseCodes codes, TBrowseList list)
    : TScreenForm(std::move(name)),
      grdList(this, "grdList"),
      cmdAdd(this, "cmdAdd"),
      cmdChange(this, "cmdChange"),
      cmdDisplay(this, "cmdDisplay"),
      cmdDelete(this, "cmdDelete"),
      cmdClose(this, "cmdClose"),
      codes_(codes),
      list_(std::move(list)) {
  SetDialogFrame(caption);
  grdList.SetEditable(false);
  for (auto [button, text, code] : {std::tuple{&cmdAdd, "&Add", codes_.Add},
                                    {&cmdChange, "&Change", codes_.Change},
                                    {&cmdDisplay, "&Display", codes_.Display},
                                    {&cmdDelete, "De&lete", codes_.Delete}}) {
    button->SetCaption(text);
    button->SetVisible(code != 0);
  }
  cmdClose.SetCaption("Close");
  cmdClose.SetCancel(true);
  cmdClose.SetModalResult(TModalResult::Cancel);

  // Coming back to the window shows what other workstations stored meanwhile; the activation
  // of the first showing finds the list just read.
  OnActivate = [this](TUiComponent&) {
    if (activatedOnce_ && listOpen_) ReloadAndLocate(CurrentKey());
    activatedOnce_ = true;
  };
  grdList.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) { ListKeyDown(key); };
  grdList.OnDblClick = [this](TUiComponent&) {
    OpenDetail(codes_.Change != 0 ? TEntryMode::Change : TEntryMode::Display);
  };
  cmdAdd.OnClick = [this](TUiComponent&) { OpenDetail(TEntryMode::Add); };
  cmdChange.OnClick = [this](TUiComponent&) { OpenDetail(TEntryMode::Change); };
  cmdDisplay.OnClick = [this](TUiComponent&) { OpenDetail(TEntryMode::Display); };
  cmdDelete.OnClick = [this](TUiComponent&) { DeleteCurrent(); };
  // A form shown again after closing reads its list again.
  AddShowHandler([this] {
    if (!listOpen_) OpenList();
  });
  AddCloseHandler([this] { ReleaseList(); });
  LayOutList();
}

TBrowseForm::~TBrowseForm() {
  // A form freed without being closed lets its list go here (the query may be shared).
  SwallowError([this] { ReleaseList(); });  // a destructor cannot report; closing is best effort
}

void TBrowseForm::SetListColumns(std::vector<TGridColumn> columns) {
  grdList.SetColumns(std::move(columns));
  LayOutList(listRows_);
}

void TBrowseForm::AddListButton(TButton& button, const std::string& caption) {
  button.SetCaption(caption);
  button.SetTabOrder(cmdClose.TabOrder());  // before Close, after the buttons added earlier
  extraButtons_.push_back(&button);
  LayOutList(listRows_);
}

void TBrowseForm::LayOutList(int rows) {
  listRows_ = std::max(rows, 1);
  PlaceListControls();
}

// The list as wide as its visible columns and rows lines high, the buttons in a column at its
// right (Close at the bottom), and the form's client area around them, on the metrics every
// screen shares (LayoutBrowse places them).
void TBrowseForm::PlaceListControls() {
  // The grid's own chrome around its cells: frame, header line, vertical scroll bar, a line.
  constexpr int kGridFrame = 4, kGridHeader = 22, kGridScrollBar = 18, kGridLine = 18;
  const TFieldGrid g;
  std::vector<TControl*> buttons;
  for (TButton* b : {&cmdAdd, &cmdChange, &cmdDisplay, &cmdDelete}) {
    if (b->Visible()) buttons.push_back(b);
  }
  for (TButton* b : extraButtons_) {
    if (b->Visible()) buttons.push_back(b);
  }
  buttons.push_back(&cmdClose);

  int listWidth = kGridFrame + kGridScrollBar;
  for (const TGridColumn& c : grdList.Columns()) {
    if (c.Visible) listWidth += c.Width;
  }
  // The button column needs its buttons and a gap above Close.
  const int buttonsHeight = int(buttons.size()) * (g.ButtonHeight + g.ButtonGap) + g.BlockGap;
  const int listHeight = std::max(kGridFrame + kGridHeader + listRows_ * kGridLine, buttonsHeight);
  SetClientSize(listWidth + 3 * g.BlockGap + g.ButtonWidth, listHeight + 2 * g.BlockGap);
  LayoutBrowse(*this, g, grdList, buttons);
}

// --- The list ----------------------------------------------------------------------------------

TTabraQuery& TBrowseForm::ListQuery() const {
  if (list_.QueryName.empty()) {
    if (!ownQuery_) throw std::logic_error("The list of " + Name() + " is not open");
    return *ownQuery_;
  }
  TTabraQuery* q = FindSharedQuery(list_.QueryName);
  if (q == nullptr) throw std::logic_error("The list " + list_.QueryName + " is not loaded");
  return *q;
}

void TBrowseForm::OpenList() {
  TBusyScope busy(nullptr);  // the form is being shown: the hourglass alone
  if (list_.QueryName.empty()) {
    if (!ownQuery_) ownQuery_ = NewQuery();
    SetQuerySql(*ownQuery_, list_.Sql, list_.Args);
    ownQuery_->Open();
  } else {
    OpenQueries(list_.Table, true);
  }
  dtsList_.SetDataSet(&ListQuery());
  grdList.SetDataSource(&dtsList_);
  listOpen_ = true;
}

void TBrowseForm::ReleaseList() {
  if (!listOpen_) return;
  listOpen_ = false;
  grdList.SetDataSource(nullptr);
  dtsList_.SetDataSet(nullptr);
  if (list_.QueryName.empty()) {
    ownQuery_->Close();
  } else {
    OpenQueries(list_.Table, false);
  }
}

void TBrowseForm::FirstShow() {
  if (!listOpen_) OpenList();
  FocusList();
}

void TBrowseForm::FocusList() {
  if (grdList.CanFocus()) grdList.SetFocus();
}

int32_t TBrowseForm::CurrentKey() const {
  if (!listOpen_) return 0;
  TTabraQuery& q = ListQuery();
  if (!q.Active() || q.IsEmpty()) return 0;
  return q.FieldByName(list_.KeyField)->AsInteger();
}

bool TBrowseForm::ReloadAndLocate(int32_t key) {
  if (!listOpen_) return false;
  grdList.BeginUpdate();
  auto update = ScopeExit([this] { grdList.EndUpdate(); });
  TTabraQuery& q = ListQuery();
  q.Close();
  q.Open();
  return key > 0 && q.Locate(list_.KeyField, Variant(key), {});
}

// --- Actions -----------------------------------------------------------------------------------

void TBrowseForm::ListKeyDown(uint16_t& key) {
  std::function<void()> open;
  if (codes_.Change != 0) open = [this] { OpenDetail(TEntryMode::Change); };
  else if (codes_.Display != 0) open = [this] { OpenDetail(TEntryMode::Display); };
  std::function<void()> remove;
  if (codes_.Delete != 0) remove = [this] { DeleteCurrent(); };
  // While a search is typed, Esc ends the search (the grid's own key) before it closes.
  std::function<void()> close;
  if (grdList.SearchText().empty()) close = [this] { Close(); };
  HandleListKey(key, open, close, remove);
}

void TBrowseForm::OpenDetail(TEntryMode mode) {
  const int64_t code = codes_.For(mode);
  if (code == 0) return;
  const int32_t key = mode == TEntryMode::Add ? 0 : CurrentKey();
  if (mode != TEntryMode::Add && key <= 0) return;
  // The detail form loads the record as stored now, not as the list last read it: another
  // workstation may have changed it since (a record gone meanwhile leaves the list without it).
  if (key > 0 && !ReloadAndLocate(key)) {
    DetailRowGone(mode);
    return FocusList();
  }
  if (!MayOpenDetail(mode, code)) return;
  // An access check reads the shared user list: a detail form working on the list's current row
  // (the users list) finds it on the row it was opened for.
  if (key > 0) ListQuery().Locate(list_.KeyField, Variant(key), {});
  SettingsBlock[slot::SelectedRecord] = Variant(0);
  {
    std::unique_ptr<TForm> form = NewDetailForm(mode, key);
    form->SetTag(code);
    form->ShowModal();
  }
  const int32_t saved = SettingsBlock[slot::SelectedRecord].AsInteger();
  // Also without a save the list is read again: the form may have found its record changed or
  // deleted at another workstation.
  if (saved > 0 || key > 0) ReloadAndLocate(saved > 0 ? saved : key);
  FocusList();
}

void TBrowseForm::DeleteRecord(int32_t key) {
  // Table and key field are the program's own names, never user text.
  RunSql("delete from " + delete_.Table + " where " + list_.KeyField + "=:nKey", {{"nKey", Variant(key)}});
}

void TBrowseForm::DeleteCurrent() {
  if (codes_.Delete == 0) return;
  const int32_t key = CurrentKey();
  if (key <= 0) return;
  if (!delete_.InUseKind.empty() && CheckInUse(key, delete_.InUseKind)) {
    ShowWarning(delete_.InUseMessage);
    FocusList();
    return;
  }
  if (!CheckModuleAccess(static_cast<int32_t>(codes_.Delete), false, "")) {
    FocusList();
    return;
  }
  if (const std::string refusal = DeleteRefusal(key); !refusal.empty()) {
    ShowWarning(refusal);
    FocusList();
    return;
  }
  if (!ConfirmNo(delete_.Question)) {
    FocusList();
    return;
  }
  // The checks may have moved the list (the access check reads the shared user list): back on
  // the record, which another user may have deleted meanwhile.
  TTabraQuery& q = ListQuery();
  if (!q.Locate(list_.KeyField, Variant(key), {})) {
    ReloadAndLocate(0);
    FocusList();
    return;
  }
  const std::string remarks = delete_.LogRemarks   ? delete_.LogRemarks(q)
                              : delete_.LogField.empty() ? std::string()
                                                         : q.FieldByName(delete_.LogField)->AsString();
  // The row to stand on once this one is gone: the next, else the one before.
  q.Next();
  if (q.Eof()) q.Prior();
  const int32_t neighbour = q.Eof() || q.Bof() ? 0 : q.FieldByName(list_.KeyField)->AsInteger();

  std::vector<std::string> tables = {delete_.Table};
  tables.insert(tables.end(), delete_.MoreTables.begin(), delete_.MoreTables.end());
  tables.push_back("userlog");
  const bool deleted = SaveInTransaction(tables, [&] {
    WriteUserLog(delete_.LogModule, "DELETE", remarks);
    DeleteRecord(key);
  }, delete_.Refusal, this);
  // Read again either way: after a failure no row may show what is not stored.
  ReloadAndLocate(deleted ? (neighbour != key ? neighbour : 0) : key);
  FocusList();
}

}  // namespace tb
