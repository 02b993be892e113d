/*
 * Runs a one-row detail form from opening to save. FirstShow settles the mode, has the derived
 * form declare its rows and then fills them through LoadNew or LoadRecord. The OK button leads
 * through cmdOKClick and the field checks to Save, which builds its SQL from the bound columns.
 * All of them share record_, which is 0 while a new record is being entered and otherwise names
 * the row that is shown, checked and updated.
 */
#include "claims/rowform.h"

#include <stdexcept>

#include "app/data/settings.h"
#include "app/forms/savetx.h"
#include "app/forms/storedagain.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb::claims {

namespace {

// A date column's parameter begins with "d", so that a blank date is written as Null of its type.
std::string ParamOf(const TFieldSet& fields, const std::string& column, size_t i) {
  // The index keeps the names apart: a date at position 2 becomes "d2", a text there "v2". A
  // column without a row counts as no date.
  const TFieldRow* row = fields.RowOf(column);
  const bool date = row != nullptr && row->Control->Kind() == TControlKind::DateEdit;
  return (date ? "d" : "v") + std::to_string(i);
}

}  // namespace

TRowForm::TRowForm(std::string name, TRowTable table, TEntryMode mode, int32_t record)
    : TEntryForm(std::move(name)),
      table_(std::move(table)),
      wanted_(mode),
      record_(mode == TEntryMode::Add ? 0 : record),
      fields_(std::make_unique<TFieldSet>()) {
  grpData.SetCaption("");
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  cmdCancel.SetCaption("Cancel");
  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  dbNav.SetVisible(false);
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) {
    // The navigator walks the list's own rows, so the form reloads from whichever record the list
    // now stands on.
    if (BrowseList == nullptr || BrowseList->IsEmpty()) return;
    LoadRecord(BrowseList->FieldByName("record")->AsInteger());
  };
  AddCloseHandler([this] { dbNav.SetDataSource(nullptr); });
}

// dtsList_ is declared after dbNav and is therefore destroyed before it; the navigator must let go
// of it first.
TRowForm::~TRowForm() { dbNav.SetDataSource(nullptr); }

void TRowForm::FirstShow() {
  // The list gives every mode the same module code: the mode is the one the form was made for.
  const int64_t tag = Tag();
  // Only the wanted mode gets the real tag and the other one gets -1. Display carries the tag in
  // every case, so it is the mode left over when neither Add nor Change matches.
  ModeFromTag({.Add = wanted_ == TEntryMode::Add ? tag : -1,
               .Change = wanted_ == TEntryMode::Change ? tag : -1,
               .Display = tag});
  // The rows must exist before they can be arranged, laid out or loaded.
  DeclareRows();
  fields_->Arrange();
  LayoutDialog(*this, fields_->Grid(), {&grpData}, {&dbNav, &cmdOK, &cmdCancel});
  SetSaveButton(cmdOK);
  AddFields(*fields_);
  if (Adding()) {
    LoadNew();
  } else {
    LoadRecord(record_);
  }
  SetEntryCaption(table_.Title);
  if (Displaying()) {
    ShowDisplayNavigator(dbNav, dtsList_, BrowseList, cmdOK, cmdCancel, {&grpData});
    cmdCancel.SetFocus();
    return;
  }
  CheckAllFields();
  // Comes after the loading and the first check, so that the form opens as unchanged.
  SetFieldsChanged(false);
  FirstField().SetFocus();
}

std::string TRowForm::UniqueCodeMessage(const std::string& column, const std::string& text, const char* blank) const {
  const std::string code = Trim(text);
  if (code.empty()) return blank;
  auto q = NewQuery();
  // Table and column are the form's own names, never user text; the code is bound.
  SetQuerySql(*q, "select record from " + table_.Table + " where \"" + column + "\"=:cCode and record<>:nRecord",
              {{"cCode", Variant(code)}, {"nRecord", Variant(record_)}});
  q->Open();
  const bool taken = !q->Eof();
  q->Close();
  return taken ? SDuplicateCode : "";
}

void TRowForm::LoadRecord(int32_t record) {
  TLoadScope loading(*this);
  auto q = NewQuery();
  // The table is the form's own name, never user text.
  SetQuerySql(*q, "select * from " + table_.Table + " where record=:nRecord", {{"nRecord", Variant(record)}});
  q->Open();
  // Thrown before record_ is changed, so a row that has vanished leaves the form on its former
  // record.
  if (q->Eof()) throw std::runtime_error("The " + table_.Title + " record " + std::to_string(record) + " no longer exists");
  record_ = record;
  KeepLoadedRecord(table_.Table, record_, *q);
  fields_->Load([&q](const std::string& column) { return q->FieldByName(column)->AsVariant(); });
  q->Close();
}

void TRowForm::ShowStoredAgain() {
  LoadStoredAgain(*this, table_.Table, record_, [this] { LoadRecord(record_); });
}

// Serves the opening in Add mode and also each further record after a save, so it has to drop the
// record and the rows kept from before.
void TRowForm::LoadNew() {
  TLoadScope loading(*this);
  record_ = 0;
  LoadedRows().Clear();
  fields_->Load(Defaults());
}

void TRowForm::cmdOKClick() {
  if (Displaying() || !CheckAllFields()) return;
  Save();
}

void TRowForm::Save() {
  const TColumnValues values = Adding() ? fields_->Values() : fields_->ChangedValues();
  const TFieldRow* codeRow = fields_->RowOf(table_.CodeColumn);
  // Read from the control and not from the values, because a change that leaves the code alone
  // does not list it among the changed columns.
  const std::string code = codeRow != nullptr ? Trim(ControlValue(*codeRow->Control).AsString()) : std::string();
  int32_t saved = record_;
  // Columns are the rows' own names, never user text; the values are bound.
  const auto work = [&] {
    TSqlArgs args;
    std::string columns, params, sets;
    // One pass builds the parts of both statements. A text column a and a date column b give the
    // columns "a", "b", the parameters :v0, :d1 and the sets "a"=:v0, "b"=:d1.
    for (size_t i = 0; i < values.size(); ++i) {
      const std::string p = ParamOf(*fields_, values[i].first, i);
      args.emplace_back(p, values[i].second);
      // Quoted: a column may be named like a word of the language ("desc").
      const std::string column = "\"" + values[i].first + "\"";
      columns += (i ? ", " : "") + column;
      params += (i ? ", :" : ":") + p;
      sets += (i ? ", " : "") + column + "=:" + p;
    }
    auto q = NewQuery();
    if (Adding()) {
      SetQuerySqlWithNullDates(*q, "insert into " + table_.Table + " (" + columns + ") values (" + params + ")", args);
      q->ExecSQL();
      saved = LastAutoIncRecord(table_.Table);
    } else if (!values.empty()) {
      args.emplace_back("nRecord", Variant(record_));
      SetQuerySqlWithNullDates(*q, "update " + table_.Table + " set " + sets + " where record=:nRecord", args);
      q->ExecSQL();
    }
    WriteUserLog(std::string(Adding() ? "Add " : "Change ") + table_.LogModule, Adding() ? "ADD" : "CHANGE", code);
  };
  if (!SaveInTransaction({table_.Table, "userlog"}, work, table_.Refusal, this)) {
    FirstField().SetFocus();
    return;
  }
  fields_->Apply();
  // Uses saved and not record_, which is still 0 after an insert. It is stored before
  // ContinueAfterSave, which may call LoadNew.
  SettingsBlock[slot::SelectedRecord] = Variant(saved);
  if (ContinueAfterSave([this] { LoadNew(); }, table_.Title)) FirstField().SetFocus();
}

}  // namespace tb::claims
