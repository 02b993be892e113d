/*
 * Edits one row of taxcode or taxanly. FirstShow settles analysis_ from the Tag before anything
 * else, since the type list, the rows, the queries and the captions all follow from it. Values
 * reach the controls from the current row of the shared list or from LoadNew's defaults. SaveRow
 * reads them back by column name, so that list entries return as codes and the account as a record
 * number, and writes the row with its log entry in one transaction.
 */
#include "ledger/taxdet.h"

#include <charconv>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/rowvalues.h"
#include "app/forms/savetx.h"
#include "app/forms/storedagain.h"
#include "app/helpers/modulecodes.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "ledger/ledgerqueries.h"
#include "ledger/taxdetrules.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb::ledger {

namespace {

inline constexpr const char* STaxDiscardQuestion =
    "One or more fields have been updated. Are you sure you want to discard these changes?";

std::vector<std::string> EntriesOf(std::span<const TCodeText> list) {
  std::vector<std::string> entries;
  for (const TCodeText& e : list) entries.emplace_back(e.Text);
  return entries;
}

// Matches the whole text, so "Supply - Standard Rated" gives "SS". A text that is not in the list
// gives an empty code, which TypeExit takes as no type chosen.
std::string CodeOfEntry(std::span<const TCodeText> list, const std::string& text) {
  for (const TCodeText& e : list)
    if (text == e.Text) return e.Code;
  return {};
}

std::string EntryOfCode(std::span<const TCodeText> list, const std::string& code) {
  for (const TCodeText& e : list)
    if (code == e.Code) return e.Text;
  return {};
}

// Gives 0 when the shared list is not found, closed or empty; LoadNew takes that as no record to
// propose.
int32_t CurrentRecordOf(const char* queryName) {
  TTabraQuery* q = FindSharedQuery(queryName);
  if (q == nullptr || !q->Active() || q->IsEmpty()) return 0;
  return q->FieldByName("record")->AsInteger();
}

// Reads the leading whole number: "12a" gives 12, while "abc", an empty text or a number too large
// for 32 bits keep the initial 0, because from_chars leaves the value alone on failure.
int32_t WholeNumber(const std::string& text) {
  const std::string t = Trim(text);
  int32_t value = 0;
  std::from_chars(t.data(), t.data() + t.size(), value);
  return value;
}

}  // namespace

TfrmTaxdet::TfrmTaxdet() : TEntryForm("frmTaxdet") {
  grpTax.SetCaption("Details");
  cboType.SetStyle(TComboStyle::DropDownList);
  edtCode.SetCharCase(TEditCharCase::UpperCase);
  edtCode.SetMaxLength(10);
  edtDesc.SetMaxLength(100);
  edtGrp.SetMaxLength(10);
  cboReptype.SetStyle(TComboStyle::DropDownList);
  cboReptype.SetItems(EntriesOf(AnalysisReportTypes()));
  edtGlcode.SetCharCase(TEditCharCase::UpperCase);
  edtGlcode.SetMaxLength(10);
  for (TEdit* map : {&edtGst03mapexp, &edtGst03maptax}) {
    map->SetCharCase(TEditCharCase::LowerCase);
    map->SetMaxLength(10);
  }
  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  dbNav.SetVisible(false);
  // The navigator moves the shared list itself, so the form only has to read the new current row.
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) { LoadFromList(); };
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  SetDiscardQuestion(STaxDiscardQuestion);

  chkIsflatrate.OnClick = [this](TUiComponent&) { chkIsflatrateClick(); };
  edtGlcode.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_F2) return;
    key = 0;
    PickGlCode();
  };
  // Entering these fields clears their marks; leaving them checks them again.
  edtSortorder.OnEnter = [this](TUiComponent&) { MarkField(edtSortorder, ""); };
  edtGst03maptax.OnEnter = [this](TUiComponent&) { MarkField(edtGst03maptax, ""); };
}

// The data source is declared after the navigator and so is destroyed before it; detaching first
// keeps the navigator from holding a source that is gone.
TfrmTaxdet::~TfrmTaxdet() { dbNav.SetDataSource(nullptr); }

// The rows of the mode: a tax code shows its rate, account and GST-03 boxes; an analysis code its
// group, sort order and report type. The other mode's fields stay hidden and unplaced.
void TfrmTaxdet::DeclareRows() {
  // The mapping functions below copy this span, not the entries it points at, so the tables behind
  // it must outlive the rows.
  const std::span<const TCodeText> types = analysis_ ? AnalysisTypes() : GstTypes();
  fields.Add("&Type:", cboType, "type")
      .At(0, 0, 2)
      .Checked([this] {
        TypeExit();
        return std::string();
      })
      .Maps([types](const Variant& code) { return Variant(EntryOfCode(types, Trim(code.AsString()))); },
            [types](const Variant& text) { return Variant(CodeOfEntry(types, text.AsString())); });
  fields.Add("&Code:", edtCode, "code").Width(TFieldWidth::Code).Checked([this] { return CheckCode(); });
  if (!analysis_) fields.Add("Sho&w In Code Selection Window", chkShowinhelp, "showinhelp").At(1, 1);
  fields.Add("&Description:", edtDesc, "desc").At(2, 0, 2).Checked([this] { return CheckDesc(); });
  fields.Add("C&laimable", chkClaimable, "claimable").At(3, 0);
  if (analysis_) {
    fields.Add("&Group:", edtGrp, "grp").Width(TFieldWidth::Short).Checked([this] {
      return AnalysisFieldMessage(edtGrp.Text());
    });
    fields.Add("&Sort Order:", edtSortorder, "sortorder").Width(TFieldWidth::Short).Checked([this] {
      return AnalysisFieldMessage(edtSortorder.Text());
    });
    fields.Add("&Report Type:", cboReptype, "reptype")
        .Width(TFieldWidth::Code)
        .Maps([](const Variant& code) { return Variant(EntryOfCode(AnalysisReportTypes(), Trim(code.AsString()))); },
              [](const Variant& text) { return Variant(CodeOfEntry(AnalysisReportTypes(), text.AsString())); });
    for (TControl* hidden : std::initializer_list<TControl*>{&chkShowinhelp, &chkIsflatrate, &edtRate, &edtGlcode,
                                                             &staGlname, &edtGst03mapexp, &edtGst03maptax})
      hidden->SetVisible(false);
  } else {
    fields.Add("&Flat Rate", chkIsflatrate, "isflatrate").At(3, 1);
    fields.Add("&Rate:", edtRate, "rate").Width(TFieldWidth::Amount).Checked([this] { return CheckRate(); });
    // The field shows an account code while its column holds a record number. The first function
    // turns the record into the code, the second turns the code back into a record, with 0 when no
    // account has it.
    ShowsCodeOf(fields.Add("&GL Code (F2):", edtGlcode, "glrecno")
                    .Width(TFieldWidth::Code)
                    .Checked([this] { return CheckGlcode(); }),
                TCodeLookup{[](int32_t record) {
                              return FirstText("select glcode from glac where record=:nRecord ",
                                               {{"nRecord", Variant(record)}}, "glcode");
                            },
                            [](const std::string& glcode) {
                              const std::vector<int32_t> account = RecordsOf(
                                  "select record from glac where glcode=:cGlcode ", {{"cGlcode", Variant(glcode)}});
                              return account.empty() ? 0 : account.front();
                            }});
    fields.Add("", staGlname).At(5, 1).Place.Caption = TCaptionPlace::Own;  // beside the code
    fields.Add("GST-03 &Amount:", edtGst03mapexp, "gst03mapexp").Width(TFieldWidth::Short).Checked([this] {
      return Gst03MapMessage(edtGst03mapexp.Text());
    });
    fields.Add("GST-03 Ta&x:", edtGst03maptax, "gst03maptax").Width(TFieldWidth::Short).Checked([this] {
      return Gst03MapMessage(edtGst03maptax.Text());
    });
    for (TControl* hidden : std::initializer_list<TControl*>{&edtGrp, &edtSortorder, &cboReptype})
      hidden->SetVisible(false);
  }
  fields.Arrange();
  LayoutDialog(*this, fields.Grid(), {&grpTax}, {&dbNav, &cmdOK, &cmdCancel});
  SetSaveButton(cmdOK);
  AddFields(fields);
}

void TfrmTaxdet::FirstShow() {
  const int32_t tag = static_cast<int32_t>(Tag());
  // The Tag is set after construction, so the mode, and with it the set of rows, can only be
  // settled here.
  analysis_ = tag == code::TaxAnalysisCodesAdd || tag == code::TaxAnalysisCodesChange ||
              tag == code::TaxAnalysisCodesDisplay;
  if (analysis_) {
    ModeFromTag({.Add = code::TaxAnalysisCodesAdd, .Change = code::TaxAnalysisCodesChange,
                 .Display = code::TaxAnalysisCodesDisplay});
  } else {
    ModeFromTag({.Add = code::TaxCodesAdd, .Change = code::TaxCodesChange, .Display = code::TaxCodesDisplay});
  }
  // The list must be filled before a row is loaded, as the type is chosen by its entry text; the
  // rows must be declared before that too, as loading goes through them.
  cboType.SetItems(EntriesOf(analysis_ ? AnalysisTypes() : GstTypes()));
  DeclareRows();
  if (Adding()) {
    LoadNew();
  } else {
    LoadFromList();
  }
  SetEntryCaption(analysis_ ? "Tax Analysis Codes" : "Tax Codes");
  if (Displaying()) {
    ShowDisplayNavigator(dbNav, dtsList_, FindSharedQuery(analysis_ ? "qryTaxanly" : "qryTaxcode"), cmdOK, cmdCancel, {&grpTax});
    return;
  }
  CheckAllFields();
  cboType.SetFocus();
}

std::string TfrmTaxdet::TypeCode() const {
  return CodeOfEntry(analysis_ ? AnalysisTypes() : GstTypes(), cboType.Text());
}

void TfrmTaxdet::SetType(const std::string& code) {
  cboType.SetText(EntryOfCode(analysis_ ? AnalysisTypes() : GstTypes(), Trim(code)));
}

// Leaves the controls as they were when the list is closed or empty. Two columns without a
// control, anlyrecno and suppexporder, are carried in members until the save.
void TfrmTaxdet::LoadFromList() {
  TTabraQuery* q = FindSharedQuery(analysis_ ? "qryTaxanly" : "qryTaxcode");
  if (q == nullptr || !q->Active() || q->IsEmpty()) return;
  TLoadScope loading(*this);
  record_ = q->FieldByName("record")->AsInteger();
  KeepLoadedRecord(analysis_ ? "taxanly" : "taxcode", record_, *q);
  fields.Load(ColumnsOf(*q));
  if (!analysis_) {
    anlyrecno_ = q->FieldByName("anlyrecno")->AsInteger();
    suppexporder_ = q->FieldByName("suppexporder")->AsInteger();
    // The name is looked up from the account code, which the load above has already put into the
    // box; asked earlier, it would belong to the previous row.
    staGlname.SetCaption(FirstText("select glname from glac where glcode=:cGlcode ",
                                   {{"cGlcode", Variant(Trim(edtGlcode.Text()))}}, "glname"));
    LockRate(chkIsflatrate.Checked());
  }
  ShowClaimable();
  fields.Apply();
}

void TfrmTaxdet::ShowStoredAgain() {
  LoadFromListAgain(*this, analysis_ ? "qryTaxanly" : "qryTaxcode", record_, [this] { LoadFromList(); });
}

void TfrmTaxdet::LoadNew() {
  TLoadScope loading(*this);
  record_ = 0;
  LoadedRows().Clear();
  if (analysis_) {
    // A new analysis code starts empty.
    for (TEdit* e : {&edtCode, &edtDesc, &edtGrp, &edtSortorder}) e->SetText("");
    cboType.SetText("");
    cboReptype.SetText("");
    chkClaimable.SetChecked(false);
  } else {
    SetType("PS");
    // This column has no control; a new tax code is stored with 1.
    suppexporder_ = 1;
    edtCode.SetText("*NEW*");
    edtDesc.SetText("*Change Me*");
    edtRate.SetValue(Currency());
    anlyrecno_ = CurrentRecordOf("qryTaxanly");
    const int32_t glrecno = CurrentRecordOf("qryGlac");
    edtGlcode.SetText(glrecno > 0 ? FirstText("select glcode from glac where record=:nRecord ",
                                              {{"nRecord", Variant(glrecno)}}, "glcode")
                                  : std::string());
    staGlname.SetCaption(FirstText("select glname from glac where glcode=:cGlcode ",
                                   {{"cGlcode", Variant(Trim(edtGlcode.Text()))}}, "glname"));
    chkShowinhelp.SetChecked(true);
    chkClaimable.SetChecked(true);
    chkIsflatrate.SetChecked(false);
    edtGst03mapexp.SetText("");
    edtGst03maptax.SetText("");
    LockRate(false);
  }
  ShowClaimable();
  fields.Apply();
}

// For a tax code whose type begins with S, such as "SS", the tick is removed at once, and going
// back to a purchase type does not restore it. In analysis mode only the enabling changes; the
// tick stays, and ClaimableSaved has the last word in SaveRow.
void TfrmTaxdet::ShowClaimable() {
  const std::string type = TypeCode();
  const bool allowed = ClaimableAllowed(type, analysis_);
  chkClaimable.SetEnabled(allowed);
  if (!analysis_ && !type.empty() && type.front() == 'S') chkClaimable.SetChecked(false);
}

void TfrmTaxdet::TypeExit() {
  if (TypeCode().empty()) {
    // An empty type takes its side's default; the list shows the first entry of that side.
    const std::string side = TaxTypeOrDefault("", analysis_);
    // The comparison is a prefix test: a side of "P" would accept "PS". The loop stops at the
    // first match, so the order of the table decides the default.
    for (const TCodeText& e : analysis_ ? AnalysisTypes() : GstTypes())
      if (std::string(e.Code).rfind(side, 0) == 0) {
        cboType.SetText(e.Text);
        break;
      }
  }
  ShowClaimable();
}

// Read-only and out of the tab order go together, so the user neither types into nor stops at a
// flat rate. The label gives up its access key mark while locked.
void TfrmTaxdet::LockRate(bool locked) {
  edtRate.SetReadOnly(locked);
  edtRate.SetTabStop(!locked);
  if (const TFieldRow* row = fields.RowOf(edtRate); row != nullptr && row->Label != nullptr)
    row->Label->SetCaption(locked ? "Rate:" : "&Rate:");
}

// Ticking replaces the typed rate with flatgstrate from prefer, or zero when prefer has no row: a
// typed 6 becomes 2.50 if that is the company's rate. Clearing the box only unlocks the field; the
// flat rate stays in it until another is typed.
void TfrmTaxdet::chkIsflatrateClick() {
  const bool flat = chkIsflatrate.Checked();
  if (flat) {
    auto q = NewQuery();
    SetQuerySql(*q, "select flatgstrate from prefer");
    q->Open();
    edtRate.SetValue(q->Eof() ? Currency() : q->FieldByName("flatgstrate")->AsCurrency());
    q->Close();
    // The value was set by code, not typed and left, so a mark from an earlier check, say for a
    // negative rate, has to be renewed here.
    MarkField(edtRate, CheckRate());
  }
  LockRate(flat);
}

void TfrmTaxdet::PickGlCode() {
  if (edtGlcode.ReadOnly() || Displaying()) return;
  if (const auto chosen = PickCode(lookup::GlAccounts, Trim(edtGlcode.Text()))) {
    edtGlcode.SetText(*chosen);
    MarkField(edtGlcode, CheckGlcode());
  }
}

// Collects the records that already use the code and leaves the verdict to TaxCodeMessage. The
// form's own record goes along, so that a row being changed can be told from a real duplicate. An
// empty code skips the query.
std::string TfrmTaxdet::CheckCode() {
  const std::string code = Trim(edtCode.Text());
  const std::string table = analysis_ ? "taxanly" : "taxcode";
  const std::vector<int32_t> found =
      code.empty() ? std::vector<int32_t>{}
                   : RecordsOf("select record from " + table + " where code=:cCode and record>0 ",
                               {{"cCode", Variant(code)}});
  return TaxCodeMessage(code, Adding(), found, record_);
}

std::string TfrmTaxdet::CheckDesc() { return TaxDescMessage(edtDesc.Text()); }

std::string TfrmTaxdet::CheckRate() { return RateMessage(edtRate.Value()); }

// Also refreshes the name beside the code, blank for an unknown account. Existence is asked
// separately from the name, so an account with an empty name still counts as found.
std::string TfrmTaxdet::CheckGlcode() {
  const std::string glcode = Trim(edtGlcode.Text());
  const std::string name =
      glcode.empty() ? std::string()
                     : FirstText("select glname from glac where glcode=:cGlcode ", {{"cGlcode", Variant(glcode)}},
                                 "glname");
  const bool found = !glcode.empty() &&
                     !RecordsOf("select record from glac where glcode=:cGlcode ", {{"cGlcode", Variant(glcode)}})
                          .empty();
  staGlname.SetCaption(name);
  return TaxGlCodeMessage(glcode, found);
}

void TfrmTaxdet::cmdOKClick() {
  if (Displaying() || !CheckAllFields()) return;
  // A failed save leaves the typed values in place and returns to the first field.
  if (!SaveRow()) {
    cboType.SetFocus();
    return;
  }
  fields.Apply();
  ContinueAfterSave([this] { LoadNew(); }, analysis_ ? "Tax Analysis Codes" : "Tax Codes", cboType);
}

// Insert and update of a table share one argument list, so a new column has to be added to the
// arguments and to both statements. Returns false when the transaction fails, with the settings
// for the opener left untouched.
bool TfrmTaxdet::SaveRow() {
  const std::string code = Trim(fields.Value("code").AsString());
  const std::string type = fields.Value("type").AsString();
  // The box alone does not decide: type and mode have their say in the stored flag.
  const bool claimable = ClaimableSaved(type, analysis_, fields.Value("claimable").AsBoolean());
  const auto text = [this](const char* column) { return Variant(Trim(fields.Value(column).AsString())); };
  const std::string what = analysis_ ? "Tax Analysis Codes" : "Tax Codes";
  const std::string table = analysis_ ? "taxanly" : "taxcode";
  TSqlArgs args;
  std::string sql;
  if (analysis_) {
    args = {{"cCode", Variant(code)},
            {"cDesc", text("desc")},
            {"cType", Variant(type)},
            {"lClaimable", Variant(claimable)},
            {"cGrp", text("grp")},
            {"nSortorder", Variant(WholeNumber(fields.Value("sortorder").AsString()))},
            {"cReptype", fields.Value("reptype")}};
    sql = Adding() ? "insert into taxanly (code, \"desc\", type, claimable, grp, sortorder, reptype) values "
                     "(:cCode, :cDesc, :cType, :lClaimable, :cGrp, :nSortorder, :cReptype)"
                   : "update taxanly set code=:cCode, \"desc\"=:cDesc, type=:cType, claimable=:lClaimable, "
                     "grp=:cGrp, sortorder=:nSortorder, reptype=:cReptype where record=:nRecord";
  } else {
    // suppexporder and anlyrecno come from members, so changing a code writes back the values it
    // was loaded with. glrecno arrives as a record number through the account look-up, not as the
    // typed code.
    args = {{"cType", Variant(type)},
            {"nSuppexporder", Variant(suppexporder_)},
            {"cCode", Variant(code)},
            {"cDesc", text("desc")},
            {"nRate", fields.Value("rate")},
            {"nAnlyrecno", Variant(anlyrecno_)},
            {"nGlrecno", fields.Value("glrecno")},
            {"lShowinhelp", Variant(fields.Value("showinhelp").AsBoolean())},
            {"cGst03mapexp", text("gst03mapexp")},
            {"cGst03maptax", text("gst03maptax")},
            {"lClaimable", Variant(claimable)},
            {"lIsflatrate", Variant(fields.Value("isflatrate").AsBoolean())}};
    sql = Adding() ? "insert into taxcode (type, suppexporder, code, \"desc\", rate, anlyrecno, glrecno, showinhelp, "
                     "gst03mapexp, gst03maptax, claimable, isflatrate) values (:cType, :nSuppexporder, :cCode, "
                     ":cDesc, :nRate, :nAnlyrecno, :nGlrecno, :lShowinhelp, :cGst03mapexp, :cGst03maptax, "
                     ":lClaimable, :lIsflatrate)"
                   : "update taxcode set type=:cType, suppexporder=:nSuppexporder, code=:cCode, \"desc\"=:cDesc, "
                     "rate=:nRate, anlyrecno=:nAnlyrecno, glrecno=:nGlrecno, showinhelp=:lShowinhelp, "
                     "gst03mapexp=:cGst03mapexp, gst03maptax=:cGst03maptax, claimable=:lClaimable, "
                     "isflatrate=:lIsflatrate where record=:nRecord";
  }
  // Only the update names this parameter; a new row has no record number yet.
  if (!Adding()) args.emplace_back("nRecord", Variant(record_));
  int32_t saved = record_;
  const bool ok = SaveInTransaction(
      {table, "userlog"},
      [&] {
        RunSql(sql, args);
        if (Adding()) {
          // The insert does not hand back the new row's number, so it is read by code inside the
          // same transaction; the last record found is taken, or 0 if there is none.
          const std::vector<int32_t> records =
              RecordsOf("select record from " + table + " where code=:cCode ", {{"cCode", Variant(code)}});
          saved = records.empty() ? 0 : records.back();
        }
        WriteUserLog((Adding() ? "Add " : "Change ") + what, Adding() ? "ADD" : "CHANGE", code);
      },
      STaxNotSaved, this);
  if (!ok) return false;
  // Reached only after the transaction has succeeded, so the opener is not sent to a record that
  // was not stored.
  SettingsBlock[slot::SelectedRecord] = Variant(saved);
  SettingsBlock[slot::DataChanged] = Variant(true);
  return true;
}

}  // namespace tb::ledger
