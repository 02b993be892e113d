/*
 * Opens one ledger account for adding, changing or displaying, checks what is typed and writes it
 * to `glac`. FirstShow takes the mode from the tag, connects the link lists and fills the fields
 * through LoadNew or LoadFromList. record_ ties the steps together: loading sets it, the
 * uniqueness checks compare against it and the update selects its row by it. Save runs the field
 * checks first, then writes the account and its log row in one transaction, and afterwards rereads
 * the open account lists. An ordinary add then starts the next entry, while other saves close the
 * form.
 */
#include "ledger/glcode.h"

#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/savetx.h"
#include "app/forms/storedagain.h"
#include "app/helpers/modulecodes.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "ledger/glcoderules.h"
#include "ledger/ledgerqueries.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb::ledger {

namespace {

// An empty key means no account is chosen and becomes 0, which is also how "no link" is stored.
// Any other key must begin with a number, because std::stoi throws when it finds none.
int32_t KeyOf(const TDBLookupComboBox& list) {
  const std::string key = Trim(list.KeyValue());
  return key.empty() ? 0 : std::stoi(key);
}

// Reopens a shared query that is open, so that it shows what was just written.
void Reread(const char* name) {
  // A query that is missing or closed is left alone, so a save never opens a list that nobody had
  // open.
  if (TTabraQuery* q = FindSharedQuery(name); q != nullptr && q->Active()) {
    q->Close();
    q->Open();
  }
}

std::vector<std::string> EntriesOf(std::span<const TCodeText> list) {
  std::vector<std::string> entries;
  for (const TCodeText& e : list) entries.emplace_back(e.Text);
  return entries;
}

}  // namespace

TfrmGlcode::TfrmGlcode() : TEntryForm("frmGlcode") {
  grpDetails.SetCaption("Details");
  grpFinancial.SetCaption("Financial Statements");
  edtGlcode.SetCharCase(TEditCharCase::UpperCase);
  edtGlcode.SetMaxLength(10);
  edtGlname.SetMaxLength(50);
  cboGltype.SetStyle(TComboStyle::DropDownList);
  // The lists show the full entry texts, so the codes are read back from the first two characters
  // by GlType and FinCategory.
  cboGltype.SetItems(EntriesOf(GlTypes()));
  cboFincategory.SetStyle(TComboStyle::DropDownList);
  cboFincategory.SetItems(EntriesOf(FinCategories()));
  cboFincategory.SetDropDownCount(11);
  spnFinorder.SetRange(1, 999);
  const TFieldGrid& g = fields.Grid();
  for (TDBLookupComboBox* list : {&cboGrprecno, &cboFadepnrecno}) {
    list->SetKeyField("record");
    list->SetListColumns({{"glcode", g.CodeWidth}, {"glname", 2 * g.FieldWidth}});
  }

  fields.Add("&Code:", edtGlcode, "glcode").Width(TFieldWidth::Code).Checked([this] { return CheckCode(); });
  fields.Add("&Name:", edtGlname, "glname").At(1, 0, 2).Checked([this] { return CheckName(); });
  // Type and category are added without a column name because their lists show entries and not the
  // stored codes. LoadFromList therefore fills these two by hand.
  fields.Add("&Type:", cboGltype).Checked([this] { return CheckType(); });
  fields.Add("Cate&gory:", cboFincategory).At(0, 0, 2);
  fields.Add("&Order:", spnFinorder, "finorder").Width(TFieldWidth::Short);
  fields.Add("G&roup Code:", cboGrprecno, "grprecno").Width(TFieldWidth::Code);
  // The linked accounts' names stand beside their lists, in the second column.
  fields.Add("", lblGrpname).At(2, 1).Place.Caption = TCaptionPlace::Own;
  fields.Add("&Depn. Code:", cboFadepnrecno, "fadepnrecno").Width(TFieldWidth::Code);
  fields.Add("", lblDepnnametxt).At(3, 1).Place.Caption = TCaptionPlace::Own;
  fields.Arrange();

  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  dbNav.SetVisible(false);
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) { LoadFromList(); };
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  LayoutDialog(*this, g, {&grpDetails, &grpFinancial}, {&dbNav, &cmdOK, &cmdCancel});

  SetSaveButton(cmdOK);
  AddFields(fields);
  SetDiscardQuestion(SGlDiscardQuestion);
  // Entering the type list clears its mark; leaving it checks it again.
  cboGltype.OnEnter = [this](TUiComponent&) { MarkField(cboGltype, ""); };
  // Leaving the category can clear the depreciation link, so it needs its own handler beside the
  // field checks.
  cboFincategory.OnExit = [this](TUiComponent&) { CategoryExit(); };
  cboGrprecno.OnExit = [this](TUiComponent&) { LinkExit(); };
  cboFadepnrecno.OnExit = [this](TUiComponent&) { LinkExit(); };
  // The lists let go of their sources before the queries behind them close. The shared glacref is
  // closed only if this form opened it, since other users may still be reading it, and clearing
  // ownsGlacref_ keeps a second run from closing it again.
  AddCloseHandler([this] {
    cboGrprecno.SetListSource(nullptr);
    cboFadepnrecno.SetListSource(nullptr);
    dbNav.SetDataSource(nullptr);
    if (qryDepn_) qryDepn_->Close();
    if (ownsGlacref_) OpenQueries("glacref", false);
    ownsGlacref_ = false;
  });
}

// The data sources and qryDepn_ are declared after the controls, so they are destroyed before
// them. Detaching here keeps the controls from pointing at destroyed sources, even if the close
// handler did not run.
TfrmGlcode::~TfrmGlcode() {
  cboGrprecno.SetListSource(nullptr);
  cboFadepnrecno.SetListSource(nullptr);
  dbNav.SetDataSource(nullptr);
}

void TfrmGlcode::FirstShow() {
  // The mode must be set first, as Adding and Displaying below depend on it.
  ModeFromTag({.Add = code::GlCodesAdd, .Change = code::GlCodesChange, .Display = code::GlCodesDisplay});
  TTabraQuery* glacref = FindSharedQuery("qryGlacref");
  // Ownership is taken only when the query was closed on arrival; a list that was already open
  // stays open after this form closes.
  if (glacref != nullptr && !glacref->Active()) ownsGlacref_ = OpenQueries("glacref", true);
  dtsGlacref_.SetDataSet(glacref);
  cboGrprecno.SetListSource(&dtsGlacref_);
  qryDepn_ = NewQuery();
  // Only accounts in the accumulated depreciation category (AD) can be picked as a depreciation
  // link.
  SetQuerySql(*qryDepn_, "select record, glcode, glname from glac where fincategory='AD' order by glcode ");
  qryDepn_->Open();
  dtsDepn_.SetDataSet(qryDepn_.get());
  cboFadepnrecno.SetListSource(&dtsDepn_);

  if (Adding()) {
    // A quick add takes its name from the look-up that asked for it; an ordinary add starts with a
    // placeholder.
    LoadNew("NEW CODE", AddFromEntry ? NewCodeName : std::string("New Name"), "BS");
  } else {
    LoadFromList();
  }
  SetEntryCaption("General Ledger Codes");
  // Display mode ends here: it needs no checks and no cursor in the code field. Its navigator
  // moves through qryGlac, and each click loads the row again through LoadFromList.
  if (Displaying()) {
    ShowDisplayNavigator(dbNav, dtsGlac_, FindSharedQuery("qryGlac"), cmdOK, cmdCancel, {&grpDetails, &grpFinancial});
    return;
  }
  CheckAllFields();
  edtGlcode.SetFocus();
  edtGlcode.SelectAll();
}

std::string TfrmGlcode::GlType() const { return GlTypeOfEntry(cboGltype.Text()); }
std::string TfrmGlcode::FinCategory() const { return FinCategoryOfEntry(cboFincategory.Text()); }

void TfrmGlcode::LoadFromList() {
  TTabraQuery* glac = FindSharedQuery("qryGlac");
  // With no current row the fields and record_ stay as they were.
  if (glac == nullptr || !glac->Active() || glac->IsEmpty()) return;
  TLoadScope loading(*this);
  record_ = glac->FieldByName("record")->AsInteger();
  // The columns the save writes back (an account's balances are the postings').
  KeepLoadedRecord("glac", record_, *glac,
                   {"glcode", "glname", "gltype", "fincategory", "finorder", "grprecno", "fadepnrecno"});
  fields.Load([glac](const std::string& column) { return glac->FieldByName(column)->AsVariant(); });
  // The stored code is turned into its list entry, for example "PL" into "PL - Profit And Loss".
  cboGltype.SetText(GlTypeEntry(Trim(glac->FieldByName("gltype")->AsString())));
  // An unknown stored category is read as "IN", so the list shows a valid entry and the
  // depreciation list follows that same value.
  const std::string category = FinCategoryOfEntry(glac->FieldByName("fincategory")->AsString());
  cboFincategory.SetText(FinCategoryEntry(category));
  SetDepreciationEnabled(CarriesDepreciationLink(category));
  ShowLinkNames();
  fields.Apply();
}

void TfrmGlcode::ShowStoredAgain() {
  // The reload uses the same LoadFromList as the first opening, so entries, enabled state and link
  // names are rebuilt together.
  LoadFromListAgain(*this, "qryGlac", record_, [this] { LoadFromList(); });
}

void TfrmGlcode::LoadNew(const std::string& code, const std::string& name, const std::string& type) {
  TLoadScope loading(*this);
  // Record 0 marks an account that has no row yet, and the rows kept from an earlier load are
  // dropped with it.
  record_ = 0;
  LoadedRows().Clear();
  edtGlcode.SetText(code);
  edtGlname.SetText(name);
  cboGltype.SetText(GlTypeEntry(type));
  // Category, order and links return to their defaults on each call, so a following entry repeats
  // only the code, name and type.
  cboFincategory.SetText(FinCategoryEntry("IN"));
  spnFinorder.SetValue(1);
  cboGrprecno.SetKeyValue("");
  cboFadepnrecno.SetKeyValue("");
  SetDepreciationEnabled(false);
  ShowLinkNames();
  fields.Apply();
}

std::string TfrmGlcode::AccountName(int32_t record) const {
  // No link needs no query; the label beside the list is simply emptied.
  if (record <= 0) return {};
  return FirstText("select glcode, glname from glac where record=:nRecord ", {{"nRecord", Variant(record)}},
                   "glname");
}

void TfrmGlcode::ShowLinkNames() {
  // Names are looked up by record in `glac` and not taken from the lists, so a linked account
  // outside the AD list still shows its name.
  lblGrpname.SetCaption(AccountName(KeyOf(cboGrprecno)));
  lblDepnnametxt.SetCaption(AccountName(KeyOf(cboFadepnrecno)));
}

void TfrmGlcode::SetDepreciationEnabled(bool on) {
  cboFadepnrecno.SetEnabled(on);
  lblDepnnametxt.SetEnabled(on);
  // The row's label is greyed with its list; the row or its label may be absent, so both are
  // tested.
  if (const TFieldRow* row = fields.RowOf(cboFadepnrecno); row != nullptr && row->Label != nullptr)
    row->Label->SetEnabled(on);
}

std::string TfrmGlcode::CheckCode() {
  const std::string code = Trim(edtGlcode.Text());
  // A blank code skips the look-up, and GlCodeMessage reports it as blank. When record 7 is being
  // changed, finding {7} is right and finding {9} is a duplicate.
  const std::vector<int32_t> found =
      code.empty() ? std::vector<int32_t>{}
                   : RecordsOf("select record from glac where glcode=:cGlcode and record>0 ",
                               {{"cGlcode", Variant(code)}});
  return GlCodeMessage(code, Adding(), found, record_);
}

std::string TfrmGlcode::CheckName() { return GlNameMessage(edtGlname.Text()); }

std::string TfrmGlcode::CheckType() {
  const std::string type = GlType();
  // A blank list already counts as "BS", so the entry is filled in to show what would be saved.
  if (Trim(cboGltype.Text()).empty()) cboGltype.SetText(GlTypeEntry(type));
  // BS and PL may be shared by many accounts, so they need no look-up.
  if (!GlTypeHeldOnce(type)) return {};
  const std::vector<int32_t> found =
      RecordsOf("select record from glac where gltype=:cGltype and record>0 ", {{"cGltype", Variant(type)}});
  return GlTypeMessage(type, Adding(), found, record_);
}

void TfrmGlcode::CategoryExit() {
  const std::string category = FinCategory();
  // The text is rewritten only when it differs from the proper entry of its category.
  if (cboFincategory.Text() != FinCategoryEntry(category)) cboFincategory.SetText(FinCategoryEntry(category));
  const bool fixedAsset = CarriesDepreciationLink(category);
  SetDepreciationEnabled(fixedAsset);
  // A link left from an earlier fixed-asset choice is cleared, and the names are read again to
  // empty its label.
  if (!fixedAsset && !cboFadepnrecno.KeyValue().empty()) {
    cboFadepnrecno.SetKeyValue("");
    ShowLinkNames();
  }
}

void TfrmGlcode::LinkExit() { ShowLinkNames(); }

void TfrmGlcode::cmdOKClick() {
  if (Displaying() || !CheckAllFields()) return;
  SaveAccount();
}

void TfrmGlcode::SaveAccount() {
  const std::string code = Trim(edtGlcode.Text());
  const std::string name = Trim(edtGlname.Text());
  const std::string type = GlType();
  const std::string category = FinCategory();
  // The link is dropped here too, so a category other than FA stores 0 whatever the list still
  // holds.
  const int32_t depreciation = CarriesDepreciationLink(category) ? KeyOf(cboFadepnrecno) : 0;
  const TSqlArgs values = {{"cGlcode", Variant(code)},
                           {"cGlname", Variant(name)},
                           {"cGltype", Variant(type)},
                           {"cFincategory", Variant(category)},
                           {"nFinorder", Variant(static_cast<int32_t>(spnFinorder.Value()))},
                           {"nGrprecno", Variant(KeyOf(cboGrprecno))},
                           {"nFadepnrecno", Variant(depreciation)}};
  int32_t saved = 0;
  const bool ok = SaveInTransaction(
      {"glac", "userlog"},
      [&] {
        if (Adding()) {
          RunSql("insert into glac (glcode, glname, gltype, fincategory, finorder, grprecno, fadepnrecno) values "
                 "(:cGlcode, :cGlname, :cGltype, :cFincategory, :nFinorder, :nGrprecno, :nFadepnrecno) ",
                 values);
        } else {
          TSqlArgs args = values;
          // The record is added only for the update, since the insert has no such parameter.
          args.emplace_back("nRecord", Variant(record_));
          RunSql("update glac set glcode=:cGlcode, glname=:cGlname, gltype=:cGltype, fincategory=:cFincategory, "
                 "finorder=:nFinorder, grprecno=:nGrprecno, fadepnrecno=:nFadepnrecno where record=:nRecord ",
                 args);
        }
        WriteUserLog(Adding() ? "Add GL Code" : "Change GL Code", Adding() ? "ADD" : "CHANGE", code);
        // The insert does not hand back its record, so it is found by the code, which CheckCode
        // has found to be unique. Reading it inside the transaction includes the row just written.
        const std::vector<int32_t> records =
            RecordsOf("select record from glac where glcode=:cGlcode ", {{"cGlcode", Variant(code)}});
        saved = records.empty() ? 0 : records.front();
      },
      SGlNotSaved, this);
  // After a failure the form stays open with the entries intact, and the opener's settings are not
  // touched.
  if (!ok) {
    edtGlcode.SetFocus();
    return;
  }
  SettingsBlock[slot::SelectedRecord] = Variant(saved);
  SettingsBlock[slot::DataChanged] = Variant(true);
  Reread("qryGlacref");
  Reread("qryGlacref2");
  // The saved account may have entered or left the AD category or been renamed, so the private
  // list is read again.
  if (qryDepn_) {
    qryDepn_->Close();
    qryDepn_->Open();
  }
  fields.Apply();
  // What is on screen is now stored, so the fields no longer count as changed.
  SetFieldsChanged(false);
  if (!Adding() || AddFromEntry) {
    SetModalResult(TModalResult::OK);
    Close();
    return;
  }
  // The next account repeats the saved one for overtyping: its code is a duplicate until changed.
  StartNextEntry(
      [&] {
        // The locals are used because LoadNew overwrites the controls they were read from.
        LoadNew(code, name, type);
        // CheckCode now finds the account just saved, so the duplicate message shows at once. A
        // repeated RE, DL or CL type is a conflict too, which CheckType reports when it next runs.
        MarkField(edtGlcode, CheckCode());
      },
      edtGlcode);
  SetEntryCaption("General Ledger Codes");
  edtGlcode.SelectAll();
}

}  // namespace tb::ledger
