/*
 * Runs one entry dialog over two tables, with salesman_ choosing the table, shared list, captions
 * and SQL throughout. FirstShow settles that flag and the mode from the form's tag, and the other
 * methods rely on it, so nothing may touch the list before then. LoadRow and LoadNew fill the
 * fields and set record_, which the duplicate check and the update's where clause use later.
 * cmdOKClick saves, then closes the form or prepares it for another entry.
 */
#include "documents/spdet.h"

#include <map>

#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/savetx.h"
#include "app/forms/storedagain.h"
#include "app/helpers/modulecodes.h"
#include "app/helpers/rounding.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "documents/arpcode.h"
#include "documents/arpcoderules.h"
#include "documents/arpsave.h"
#include "documents/spbrowrules.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb::documents {

// The table is not known yet while the form is built, so the checks and handlers are lambdas that
// read salesman_ when they run. Labels and captions that depend on it wait for FirstShow.
TfrmSpdet::TfrmSpdet() : TEntryForm("frmSpdet") {
  SetDiscardQuestion(SPartyDiscard);
  SetKeyPreview(true);
  grpData.SetCaption("");
  edtCode.SetCharCase(TEditCharCase::UpperCase);
  edtCode.SetMaxLength(10);
  edtName.SetMaxLength(50);
  fields.Add("&Code:", edtCode, "code").Width(TFieldWidth::Code).Checked([this] { return CodeCheck(); });
  fields.Add("&Name:", edtName, "name").Units(30).Width(TFieldWidth::Units).Checked([this] {
    return Trim(edtName.Text()).empty() ? std::string(SNameBlank) : std::string();
  });
  // For a stock category this check always passes. The field is hidden then, and a message on it
  // would count in InvalidFieldCount and block the save with nothing visible to correct.
  fields.Add("Co&mmission %:", edtCommrate, "commrate").Width(TFieldWidth::Short).Checked([this] {
    return salesman_ ? CommissionRateMessage(edtCommrate.Text()) : std::string();
  });
  fields.Arrange();
  cmdOK.SetCaption("Sa&ve");
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);
  dbnList.SetVisibleButtons(kNavigateMoveButtons);
  LayoutDialog(*this, fields.Grid(), {&grpData}, {&dbnList, &cmdOK, &cmdCancel});
  SetSaveButton(cmdOK);
  AddFields(fields);
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  dbnList.OnNavClick = [this](TUiComponent&, TNavigateBtn) { LoadRow(); };
  // The navigator lets go of the list before the list is closed. Only a list this form opened is
  // closed; one that was already active stays open for its other users. Resetting opened_ keeps a
  // second run from closing it again.
  AddCloseHandler([this] {
    dbnList.SetDataSource(nullptr);
    if (opened_) OpenQueries(salesman_ ? "sp" : "stokcat", false);
    opened_ = false;
  });
}

// dtsList_ is declared after dbnList and so is destroyed before it; detaching here keeps the
// navigator from holding a pointer to a source that is gone.
TfrmSpdet::~TfrmSpdet() { dbnList.SetDataSource(nullptr); }

// Throws when the shared list is not registered, so callers get a usable reference and need no
// null test.
TTabraQuery& TfrmSpdet::List() const {
  TTabraQuery* q = FindSharedQuery(salesman_ ? "qrySp" : "qryStokcat");
  if (q == nullptr) throw std::logic_error("the code list is not loaded");
  return *q;
}

// The order matters: the kind and mode come first, then the list is opened, and only then do the
// data source and the loaders use it. Tag 1000110 lies between 1000105 and 1000115 and so means a
// salesman in change mode; 1000680 lies outside and means adding a stock category.
void TfrmSpdet::FirstShow() {
  const int32_t tag = static_cast<int32_t>(Tag());
  salesman_ = tag >= code::SalesmenAdd && tag <= code::SalesmenDisplay;
  if (salesman_) {
    ModeFromTag({.Add = code::SalesmenAdd, .Change = code::SalesmenChange, .Display = code::SalesmenDisplay});
  } else {
    // Stock categories have no display code, so the read-only branches below serve salesmen only.
    ModeFromTag({.Add = code::StockCategoriesAdd, .Change = code::StockCategoriesChange});
  }
  edtCommrate.SetVisible(salesman_);
  // The label is a control of its own and has to be hidden along with the edit.
  if (const TFieldRow* row = fields.RowOf(edtCommrate); row != nullptr && row->Label != nullptr)
    row->Label->SetVisible(salesman_);
  TTabraQuery* q = FindSharedQuery(salesman_ ? "qrySp" : "qryStokcat");
  if (q == nullptr || !q->Active()) opened_ = OpenQueries(salesman_ ? "sp" : "stokcat", true);
  // Must be set before LoadNew, which picks the starting code and name by it.
  quickAdd_ = Adding() && AddFromEntry;
  dtsList_.SetDataSet(&List());
  dbnList.SetDataSource(&dtsList_);
  dbnList.SetVisible(Displaying());
  if (Adding()) {
    LoadNew();
  } else {
    LoadRow();
  }
  if (Displaying()) {
    grpData.SetEnabled(false);
    cmdOK.SetVisible(false);
    cmdCancel.SetCaption("Close");
  } else {
    edtCode.SetFocus();
  }
  SetEntryCaption(std::string(salesman_ ? "Salesman" : "Stock Category") + " Data");
}

// Also runs on each navigator click, so record_ follows the list's current row. An empty list
// gives record 0.
void TfrmSpdet::LoadRow() {
  TLoadScope loading(*this);
  TTabraQuery& q = List();
  record_ = q.IsEmpty() ? 0 : q.FieldByName("record")->AsInteger();
  KeepLoadedRecord(salesman_ ? "sp" : "stokcat", record_, q);
  // A stock category has no commission rate: its hidden field stays as it is.
  const std::string rate = edtCommrate.Text();
  // For a category the rate is answered from the edit's own text, so the stokcat list is never
  // asked for a commrate column.
  fields.Load([&](const std::string& column) {
    return column == "commrate" && !salesman_ ? Variant(rate) : q.FieldByName(column)->AsVariant();
  });
}

void TfrmSpdet::ShowStoredAgain() {
  LoadFromListAgain(*this, salesman_ ? "qrySp" : "qryStokcat", record_, [this] { LoadRow(); });
}

// Record 0 stands for a row not stored yet, and the rows remembered from an earlier load are
// dropped. A quick add typed as "ab1" starts with code "AB1" and name "ab1".
void TfrmSpdet::LoadNew() {
  TLoadScope loading(*this);
  record_ = 0;
  LoadedRows().Clear();
  fields.Load(std::map<std::string, Variant>{{"code", Variant(quickAdd_ ? UpperCase(NewCodeName) : "NEW CODE")},
                                             {"name", Variant(quickAdd_ ? NewCodeName : "New Name")},
                                             {"commrate", Variant(std::string("0"))}});
}

// Hands the number of matches and the first match's record to DuplicateCodeFound together with
// record_, so that a row being changed can be told from another row with the same code. Only rows
// with a record above 0 are looked at.
std::string TfrmSpdet::CodeCheck() {
  const std::string code = Trim(edtCode.Text());
  if (code.empty()) return SCodeBlank;
  auto q = NewQuery();
  SetQuerySql(*q, std::string("select record from ") + (salesman_ ? "sp" : "stokcat") +
                      " where code=:cCode and record>0 ",
              {{"cCode", Variant(code)}});
  q->Open();
  const int found = q->RecordCount();
  const int first = found > 0 ? q->FieldByName("record")->AsInteger() : 0;
  return DuplicateCodeFound(Adding(), found, first, record_) ? SDuplicateCode : "";
}

// Table names and the commission part are joined into the SQL from fixed strings, while everything
// typed goes in as parameters. nCommrate is added only for salesmen, so the arguments match the
// placeholders of either statement.
void TfrmSpdet::cmdOKClick() {
  if (Displaying() || InvalidFieldCount() > 0) return;
  const std::string table = salesman_ ? "sp" : "stokcat";
  const std::string code = UpperCase(Trim(fields.Value("code").AsString()));
  const std::string title = salesman_ ? "Salesman Data" : "Stock Category Data";
  TSqlArgs args = {{"cCode", Variant(code)}, {"cName", Variant(Trim(fields.Value("name").AsString()))}};
  if (salesman_) args.emplace_back("nCommrate", Variant(SafeStrToFloat(fields.Value("commrate").AsString())));
  const std::string rate = salesman_ ? ", commrate" : "";
  int32_t saved = record_;
  const bool ok = SaveInTransaction({table, "userlog"}, [&] {
    WriteUserLog(std::string(Adding() ? "Add " : "Change ") + title, Adding() ? "ADD" : "CHANGE", code);
    if (Adding()) {
      RunSql("insert into " + table + " (code, name" + rate + ") values (:cCode, :cName" +
                 (salesman_ ? ", :nCommrate" : "") + ") ",
             args);
      // The insert hands back no key, so the new record is looked up by its code.
      saved = RecordOfCode(table, "code", code);
    } else {
      args.emplace_back("nRecord", Variant(record_));
      RunSql("update " + table + " set code=:cCode, name=:cName" + (salesman_ ? ", commrate=:nCommrate" : "") +
                 " where record=:nRecord",
             args);
    }
  }, SCodeNotSaved, this);
  // After a failed save the form stays open with its input, and the settings slots keep their old
  // values.
  if (!ok) {
    edtCode.SetFocus();
    return;
  }
  SettingsBlock[slot::SelectedRecord] = Variant(saved);
  SettingsBlock[slot::DataChanged] = Variant(true);
  SetFieldsChanged(false);
  // A change or a quick add is finished after one save. A normal add goes on with fresh starting
  // values.
  if (!Adding() || quickAdd_) {
    Close();
    return;
  }
  CountAddedEntry();
  LoadNew();
  SetEntryCaption(std::string(salesman_ ? "Salesman" : "Stock Category") + " Data");
  edtCode.SetFocus();
}

}  // namespace tb::documents
