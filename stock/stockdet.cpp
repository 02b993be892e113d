/*
 * Edits one stock item through a table of field rows that ties each control to its column, its
 * conversion and its check. The constructor builds that table and wires the events; FirstShow then
 * settles the mode, opens the look-up lists and loads either the defaults or the list's current
 * item. Leaving a field runs its check, which may also refresh a description label. Saving gathers
 * the controls into a TStockItemRow, writes it with its log row in one transaction, then refreshes
 * the shared stock list. The record number held by the form decides which row is reloaded, checked
 * and written.
 */
#include "stock/stockdet.h"

#include <map>
#include <optional>
#include <stdexcept>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/memotyping.h"
#include "app/forms/rowvalues.h"
#include "app/forms/savetx.h"
#include "app/forms/storedagain.h"
#include "app/helpers/modulecodes.h"
#include "app/helpers/rounding.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"
#include "stock/stockdetrules.h"
#include "stock/stocksave.h"

namespace tb::stock {

namespace {

// One row of a select with bound values: column -> value (empty when no row).
std::map<std::string, Variant> RowOf(const std::string& sql, const TSqlArgs& args) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->Open();
  std::map<std::string, Variant> row;
  // Just the first row is read. No row gives an empty map, which differs from a row whose columns
  // are null, though the readers below turn both into "" or 0.
  if (!q->Eof())
    for (TField* f : q->Fields()) row[f->FieldName()] = f->AsVariant();
  return row;
}

// A missing column, a null and a blank value all come back as "", so callers need a single test
// for "nothing there".
std::string RowText(const std::map<std::string, Variant>& row, const char* column) {
  const auto it = row.find(column);
  return it == row.end() || it->second.IsNullOrEmpty() ? std::string() : Trim(it->second.AsString());
}
int32_t Int(const std::map<std::string, Variant>& row, const char* column) {
  const auto it = row.find(column);
  return it == row.end() || it->second.IsNullOrEmpty() ? 0 : it->second.AsInteger();
}
std::string Money(double value) { return FormatFloat("0.00", value, DefaultFormatSettings()); }
// The key is the text of a record number, as the lists use "record" as their key field; 0 stands
// for no choice. Text that is not a number would make std::stoi throw.
int32_t KeyOf(const TDBLookupComboBox& list) {
  const std::string key = Trim(list.KeyValue());
  return key.empty() ? 0 : std::stoi(key);
}

// The record and description of a code typed into one of the code fields (0 and "" when unknown).
struct TCodeFound {
  int32_t Record = 0;
  std::string Desc;
  std::string Type;
};
TCodeFound TaxCodeByCode(const std::string& code) {
  const auto row = RowOf("select record, desc, type from taxcode where code=:cCode ", {{"cCode", Variant(code)}});
  return {Int(row, "record"), RowText(row, "desc"), RowText(row, "type")};
}
TCodeFound CreditorByCode(const std::string& code) {
  const auto row = RowOf("select record, arpname from apdata where arpcode=:cCode ", {{"cCode", Variant(code)}});
  return {Int(row, "record"), RowText(row, "arpname"), {}};
}
TCodeFound GlByCode(const std::string& code) {
  const auto row = RowOf("select record, glname from glac where glcode=:cCode ", {{"cCode", Variant(code)}});
  return {Int(row, "record"), RowText(row, "glname"), {}};
}
// Takes the first entry of the row, and the map is ordered by column name, so the select must name
// exactly one column. A record of 0 or less gives "" without a query, and so does a record that is
// not found.
std::string CodeOfRecord(const char* sql, int32_t record) {
  if (record <= 0) return {};
  const auto row = RowOf(sql, {{"nRecord", Variant(record)}});
  return row.empty() ? std::string() : Trim(row.begin()->second.AsString());
}
std::string TaxCodeText(int32_t r) { return CodeOfRecord("select code from taxcode where record=:nRecord ", r); }
std::string CreditorText(int32_t r) { return CodeOfRecord("select arpcode from apdata where record=:nRecord ", r); }
std::string GlText(int32_t r) { return CodeOfRecord("select glcode from glac where record=:nRecord ", r); }

int32_t RecordNumber(const Variant& v) { return v.IsNullOrEmpty() ? 0 : v.AsInteger(); }

// Maps of the rows whose field shows something else than its column holds: a look-up list shows
// the record as its key ("" for none); a number field shows the amount with two decimals (and
// gives it back rounded to four).
Variant KeyShown(const Variant& record) {
  const int32_t r = RecordNumber(record);
  return Variant(r > 0 ? std::to_string(r) : std::string());
}
// The reverse of KeyShown: "12" is stored as 12, and a blank or null key as 0, the value for no
// choice.
Variant KeyStored(const Variant& key) {
  const std::string text = key.IsNullOrEmpty() ? std::string() : Trim(key.AsString());
  return Variant(text.empty() ? 0 : std::stoi(text));
}
// A null amount shows as 0.00, the same as a stored zero.
Variant MoneyShown(const Variant& value) { return Variant(Money(value.IsNullOrEmpty() ? 0.0 : value.AsDouble())); }
Variant MoneyStored(const Variant& text) {
  return Variant(Currency::FromExtended(RoundDecimals(4, SafeStrToFloat(text.IsNullOrEmpty() ? "" : text.AsString()))));
}
// The code fields' look-ups: the code of a record and the record of a code.
template <std::string (*Text)(int32_t), TCodeFound (*Find)(const std::string&)>
TCodeLookup CodesOf() {
  // Both functions are template arguments, so the look-up holds no state and nothing has to
  // outlive it. An unknown code gives record 0.
  return {Text, [](const std::string& code) { return Find(code).Record; }};
}

// The caller owns the returned query and must keep it alive for as long as a data source points to
// it.
std::unique_ptr<TTabraQuery> OpenList(const std::string& sql) {
  auto q = NewQuery();
  SetQuerySql(*q, sql);
  q->Open();
  return q;
}

}  // namespace

TfrmStockdet::TfrmStockdet() : TEntryForm("frmStockdet") {
  SetEnterAsTab(true);
  grpItem.SetCaption("Item");
  grpPrices.SetCaption("Prices and Levels");
  grpTax.SetCaption("Tax Codes and Accounts (F2)");
  grpSupp.SetCaption("Suppliers (F2)");
  edtCode.SetCharCase(TEditCharCase::UpperCase);
  edtCode.SetMaxLength(20);
  edtBarcode.SetCharCase(TEditCharCase::UpperCase);
  edtName.SetMaxLength(50);
  memFulldesc.SetEnabled(false);
  chkChange.SetCaption("Change");
  lblTabexit.SetCaption("(Tab To Exit)");
  lblTabexit.SetVisible(false);
  edtQtyonhand.SetReadOnly(true);
  edtQtyonhand.SetTabStop(false);
  chkIscsnc.SetCaption("Cr. Consignment It&em");
  chkHide.SetCaption("Hide In He&lp");
  const TFieldGrid& g = fields.Grid();
  // These boxes show code and name but hold the record number as their key, which is what
  // KeyShown, KeyStored and KeyOf work with.
  for (TDBLookupComboBox* list : {&cboUmstyperecno, &cboCatrecno, &cboClassifyrecno}) {
    list->SetKeyField("record");
    list->SetListColumns({{"code", g.CodeWidth}, {"name", 2 * g.FieldWidth}});
  }
  for (TEdit* e : {&edtCode, &edtName, &edtBarcode, &edtBinno, &edtPacking, &edtGstcode, &edtPurtaxcode,
                   &edtSupp1, &edtSupp2, &edtSalecode, &edtPurcode})
    e->SetOverwriteTyping(true);

  fields.Add("&Code:", edtCode, "code").Width(TFieldWidth::Code).Checked([this] { return CheckCode(); });
  fields.Add("&Barcode:", edtBarcode, "barcode").At(0, 1).Checked([this] { return CheckBarcode(); });
  fields.Add("&Name:", edtName, "name").At(1, 0, 2).Checked([this] { return CheckName(); });
  fields.Add("&Full Desc.:", memFulldesc, "fulldesc").At(2, 0, 2).Lines(3).KeepsBlanks();
  fields.Add("", chkChange).At(5, 0).CaptionAt(TCaptionPlace::Own);
  fields.Add("", lblTabexit).At(5, 1).CaptionAt(TCaptionPlace::Own);
  fields.Add("&Unit Type:", cboUmstyperecno, "umstyperecno").At(6, 0).Width(TFieldWidth::Code).Maps(KeyShown, KeyStored);
  fields.Add("Ca&tegory:", cboCatrecno, "catrecno").At(6, 1).Width(TFieldWidth::Code).Maps(KeyShown, KeyStored);
  fields.Add("Classif&ication:", cboClassifyrecno, "classifyrecno").At(7, 0).Width(TFieldWidth::Code).Maps(KeyShown, KeyStored);
  fields.Add("", lblClassifyname).At(7, 1).CaptionAt(TCaptionPlace::Own);
  fields.Add("Bi&n No.:", edtBinno, "binno").At(8, 0);
  fields.Add("Pac&king:", edtPacking, "packing").At(8, 1);
  fields.Add("", chkIscsnc, "iscsnc").At(9, 0).CaptionAt(TCaptionPlace::Own);
  fields.Add("", chkHide, "hide").At(9, 1).CaptionAt(TCaptionPlace::Own);

  // Makes the check of a number field. It holds a reference to the edit, which is a member of the
  // form and so lives as long as the check can be called from it.
  const auto number = [](TEdit& e) { return [&e] { return NonNegativeMessage(SafeStrToFloat(e.Text())); }; };
  fields.Add("&Default:", edtBaseprice, "baseprice").At(0, 0).Width(TFieldWidth::Amount).Maps(MoneyShown, MoneyStored)
      .Checked([this] { return CheckDefaultPrice(); });
  TEdit* levels[] = {&edtBaseprice1, &edtBaseprice2, &edtBaseprice3, &edtBaseprice4, &edtBaseprice5};
  // Level 1 is bound to baseprice1 in grid row 1, and so on to level 5 in row 5; row 0 is taken by
  // the default price, which has a check of its own.
  for (int i = 0; i < 5; ++i)
    fields.Add("Level &" + std::to_string(i + 1) + ":", *levels[i], "baseprice" + std::to_string(i + 1))
        .At(1 + i, 0).Width(TFieldWidth::Amount).Maps(MoneyShown, MoneyStored).Checked(number(*levels[i]));
  fields.Add("MSRP:", edtMsrp, "msrp").At(0, 1).Width(TFieldWidth::Amount).Maps(MoneyShown, MoneyStored).Checked(number(edtMsrp));
  fields.Add("Standard Cos&t:", edtStdcost, "stdcost").At(1, 1).Width(TFieldWidth::Amount).Maps(MoneyShown, MoneyStored)
      .Checked(number(edtStdcost));
  fields.Add("&Reorder:", edtReorder, "reorder").At(2, 1).Width(TFieldWidth::Amount).Maps(MoneyShown, MoneyStored)
      .Checked(number(edtReorder));
  fields.Add("&Minimum:", edtMinimum, "minimum").At(3, 1).Width(TFieldWidth::Amount).Maps(MoneyShown, MoneyStored)
      .Checked(number(edtMinimum));
  fields.Add("Ma&ximum:", edtMaximum, "maximum").At(4, 1).Width(TFieldWidth::Amount).Maps(MoneyShown, MoneyStored)
      .Checked(number(edtMaximum));
  // Loaded and shown like the other amounts but given no check, because the edit is read-only.
  fields.Add("Available:", edtQtyonhand, "qtyonhand").At(5, 1).Width(TFieldWidth::Amount).Maps(MoneyShown, MoneyStored);

  // The column holds a record number while the field shows a code, so CodesOf supplies both
  // directions: the text for a loaded record, and the record for the typed code when the value is
  // read back.
  ShowsCodeOf(fields.Add("Sale Ta&x Code (F2):", edtGstcode, "taxrecno"), CodesOf<TaxCodeText, TaxCodeByCode>()).At(0, 0).LabelUnits(14).Width(TFieldWidth::Code).Checked([this] { return CheckTaxCode(true); });
  fields.Add("", staGstdesc).At(0, 1).CaptionAt(TCaptionPlace::Own);
  ShowsCodeOf(fields.Add("Pur. Tax C&ode (F2):", edtPurtaxcode, "purtaxrecno"), CodesOf<TaxCodeText, TaxCodeByCode>()).At(1, 0).LabelUnits(14).Width(TFieldWidth::Code).Checked([this] { return CheckTaxCode(false); });
  fields.Add("", staPurtaxcodedesc).At(1, 1).CaptionAt(TCaptionPlace::Own);
  ShowsCodeOf(fields.Add("&Sales:", edtSalecode, "salerecno"), CodesOf<GlText, GlByCode>()).At(2, 0).LabelUnits(14).Width(TFieldWidth::Code).Checked([this] { return CheckGlCode(edtSalecode, staSaledesc); });
  fields.Add("", staSaledesc).At(2, 1).CaptionAt(TCaptionPlace::Own);
  ShowsCodeOf(fields.Add("Purc&hases:", edtPurcode, "purrecno"), CodesOf<GlText, GlByCode>()).At(3, 0).LabelUnits(14).Width(TFieldWidth::Code).Checked([this] { return CheckGlCode(edtPurcode, staPurdesc); });
  fields.Add("", staPurdesc).At(3, 1).CaptionAt(TCaptionPlace::Own);
  ShowsCodeOf(fields.Add("&Primary:", edtSupp1, "supp1recno"), CodesOf<CreditorText, CreditorByCode>()).At(0, 0).Width(TFieldWidth::Code).Checked([this] { return CheckSupplier(edtSupp1, staSupp1); });
  fields.Add("", staSupp1).At(0, 1).CaptionAt(TCaptionPlace::Own);
  ShowsCodeOf(fields.Add("Secondar&y:", edtSupp2, "supp2recno"), CodesOf<CreditorText, CreditorByCode>()).At(1, 0).Width(TFieldWidth::Code).Checked([this] { return CheckSupplier(edtSupp2, staSupp2); });
  fields.Add("", staSupp2).At(1, 1).CaptionAt(TCaptionPlace::Own);
  fields.Arrange();

  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  dbNav.SetVisible(false);
  // The navigator moves the shared stock list, and this loads whichever item the list now stands
  // on. A list that is closed or empty leaves the fields as they are.
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) {
    if (TTabraQuery* list = FindSharedQuery("qryStokdat"); list != nullptr && list->Active() && !list->IsEmpty())
      LoadFromRow(list->FieldByName("record")->AsInteger(), false);
  };
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  cmdOK.SetCaption("Sa&ve");
  LayoutDialog(*this, g, {&grpItem, &grpPrices, &grpTax, &grpSupp}, {&dbNav, &cmdOK, &cmdCancel});

  // F2 in a code field opens its look-up; Escape closes the form from any field.
  const auto keys = [this](TEdit& edit, int32_t kind, const char* side) {
    // The key is set to 0 before the look-up opens, so F2 is used up here. The side is "S" or "P"
    // for the two tax fields and null where the look-up needs no filter.
    edit.OnKeyDown = [this, &edit, kind, side](TUiComponent&, uint16_t& key, TShiftState) {
      if (key == VK_F2) {
        key = 0;
        PickInto(edit, kind, side);
      }
    };
  };
  keys(edtGstcode, lookup::TaxCodes, "S");
  keys(edtPurtaxcode, lookup::TaxCodes, "P");
  keys(edtSupp1, lookup::Creditors, nullptr);
  keys(edtSupp2, lookup::Creditors, nullptr);
  keys(edtSalecode, lookup::GlAccounts, nullptr);
  keys(edtPurcode, lookup::GlAccounts, nullptr);
  memFulldesc.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_ESCAPE) {
      key = 0;
      Close();
    }
  };
  // The full description stays disabled until this box is ticked, so passing through the form does
  // not land in it by accident; leaving the memo unticks the box and disables it again.
  chkChange.OnClick = [this](TUiComponent&) {
    memFulldesc.SetEnabled(chkChange.Checked());
    if (chkChange.Checked()) FocusAfterText(memFulldesc);
  };
  // While the memo has the focus Enter stays in it; Tab leaves.
  memFulldesc.OnEnter = [this](TUiComponent&) {
    memFulldesc.SetWantReturns(true);
    SetEnterAsTab(false);  // Enter starts a new line of the description until Tab leaves it
    lblTabexit.SetVisible(true);
  };
  memFulldesc.OnExit = [this](TUiComponent&) {
    memFulldesc.SetWantReturns(false);
    SetEnterAsTab(true);
    lblTabexit.SetVisible(false);
    chkChange.SetChecked(false);
    memFulldesc.SetEnabled(false);
    // A description left blank is filled from the name, or with a fixed text when the name is
    // blank too.
    if (Trim(memFulldesc.Text()).empty())
      memFulldesc.SetText(Trim(edtName.Text()).empty() ? std::string("Some Name") : edtName.Text());
  };
  // A list left without a key gets its default back, and the classification name follows the key
  // now chosen.
  cboUmstyperecno.OnExit = [this](TUiComponent&) { ApplyListDefaults(); };
  cboClassifyrecno.OnExit = [this](TUiComponent&) { ApplyListDefaults(); };
  cboCatrecno.OnExit = [this](TUiComponent&) { ApplyListDefaults(); };

  SetSaveButton(cmdOK);
  // Checks of every row; text fields count as changes at once, the numeric ones only when their
  // value differs from the one shown.
  for (const TFieldRow& row : fields.Rows()) {
    // Rows without a check, such as the labels and tick boxes, are skipped; the others run theirs
    // when the field is left and again from CheckAllFields at save time.
    if (row.Check) AddFieldCheck(*row.Control, row.Check);
  }
  for (TControl* c : std::initializer_list<TControl*>{&edtCode, &edtBarcode, &edtName, &memFulldesc, &edtBinno,
                                                       &edtPacking, &edtGstcode, &edtPurtaxcode, &edtSalecode,
                                                       &edtPurcode, &edtSupp1, &edtSupp2})
    WatchField(*c);
  for (TEdit* e : {&edtBaseprice, &edtBaseprice1, &edtBaseprice2, &edtBaseprice3, &edtBaseprice4, &edtBaseprice5,
                   &edtReorder, &edtMinimum, &edtMaximum, &edtMsrp, &edtStdcost})
    e->OnChange = [this](TUiComponent&) {
      // Works in one direction: once the form counts as changed, typing the old value back does
      // not clear it, and the comparison is no longer made.
      if (!FieldsChanged() && NumbersChanged()) SetFieldsChanged(true);
    };
  SetDiscardQuestion(SStockDiscardQuestion);
  AddCloseHandler([this] {
    for (TDBLookupComboBox* list : {&cboUmstyperecno, &cboCatrecno, &cboClassifyrecno}) list->SetListSource(nullptr);
    dbNav.SetDataSource(nullptr);
  });
}

TfrmStockdet::~TfrmStockdet() {
  // The data sources are declared after the controls and are therefore destroyed before them.
  // Detaching here keeps the boxes and the navigator from pointing to a source that is gone when
  // the form is destroyed without its close handler having run.
  for (TDBLookupComboBox* list : {&cboUmstyperecno, &cboCatrecno, &cboClassifyrecno}) list->SetListSource(nullptr);
  dbNav.SetDataSource(nullptr);
}

void TfrmStockdet::FirstShow() {
  // Read from the tag first, because ModeFromTag below is given whichever of the two add codes
  // applies; Adding() is then true for both kinds of add, and addFrom_ tells them apart.
  addFrom_ = Tag() == code::StocksFromExistingStockAdd;
  ModeFromTag({.Add = addFrom_ ? code::StocksFromExistingStockAdd : code::StocksAdd,
               .Change = code::StocksChange,
               .Display = code::StocksDisplay});
  // The three lists must be open before an item is loaded, as ApplyListDefaults walks through
  // them. Their order by code also decides which row is the fallback default.
  qryUms_ = OpenList("select record, code, name from umstype order by code ");
  qryCat_ = OpenList("select record, code, name from stokcat order by code ");
  qryClassify_ = OpenList("select record, code, name from classify order by code ");
  dtsUms_.SetDataSet(qryUms_.get());
  dtsCat_.SetDataSet(qryCat_.get());
  dtsClassify_.SetDataSet(qryClassify_.get());
  cboUmstyperecno.SetListSource(&dtsUms_);
  cboCatrecno.SetListSource(&dtsCat_);
  cboClassifyrecno.SetListSource(&dtsClassify_);

  // Without GST the tax fields, their descriptions and their captions are hidden but still loaded,
  // and SaveItem still reads them, so an item keeps its tax codes.
  const bool gst = SettingsBlock[slot::GstOn].AsBoolean();
  for (TControl* c : std::initializer_list<TControl*>{&edtGstcode, &staGstdesc, &edtPurtaxcode, &staPurtaxcodedesc}) {
    c->SetVisible(gst);
    if (const TFieldRow* row = fields.RowOf(*c); row != nullptr && row->Label != nullptr) row->Label->SetVisible(gst);
  }
  grpSupp.SetVisible(CreditorsModuleOn);
  chkIscsnc.SetVisible(CreditorConsignmentOn);

  TTabraQuery* list = FindSharedQuery("qryStokdat");
  // Stays 0 when the shared list is missing, closed or empty.
  const int32_t current =
      list != nullptr && list->Active() && !list->IsEmpty() ? list->FieldByName("record")->AsInteger() : 0;
  if (Adding() && !addFrom_) {
    LoadNew();
  } else {
    // Change, display and add-from all start from an existing item, so they cannot go on without
    // one; a plain add never gets here.
    if (current == 0) throw std::logic_error("No stock item is current in the stock list");
    LoadFromRow(current, addFrom_);
  }
  edtBarcode.SetMaxLength(SettingsBlock[slot::BarcodeType].AsString() == "EAN13" ? 13 : 0);
  ShowCaption();
  // Display mode ends here, after the fields are loaded, with the navigator in use and no field
  // given the focus for typing.
  if (Displaying()) {
    ShowDisplayNavigator(dbNav, dtsStokdat_, list, cmdOK, cmdCancel, {&grpItem, &grpPrices, &grpTax, &grpSupp});
    return;
  }
  edtCode.SetFocus();
  edtCode.SelectAll();
}

// Reads the count of added items and the source code, so it has to run after a load and after
// CountAddedEntry to show current values.
void TfrmStockdet::ShowCaption() {
  SetCaption(StockDataCaption(ModeWord(EntryMode()), Adding(), addFrom_, AddedCount(), sourceCode_));
}

void TfrmStockdet::LoadNew() {
  TLoadScope loading(*this);
  // Record 0 marks an item not stored yet, and with the loaded rows cleared nothing of the
  // previous item is left to compare against.
  record_ = 0;
  LoadedRows().Clear();
  const auto prefer = RowOf("select defsaletaxrecno, defpurtaxrecno, defsales, defpurchases from prefer ", {});
  // A missing prefer row gives an empty Variant, so the form still opens, with those code fields
  // blank.
  const auto defaultOf = [&prefer](const char* column) {
    const auto it = prefer.find(column);
    return it == prefer.end() ? Variant() : it->second;
  };
  // A quick add from a look-up starts with the name handed over in NewCodeName; otherwise the
  // standard new name is used. The same text goes into the full description.
  const std::string name = AddFromEntry && !NewCodeName.empty() ? NewCodeName : std::string(kNewStockName);
  // The columns not named start empty (the amounts at 0.00).
  fields.Load(std::map<std::string, Variant>{{"code", Variant(std::string(kNewStockCode))},
                                             {"name", Variant(name)},
                                             {"fulldesc", Variant(name)},
                                             {"taxrecno", defaultOf("defsaletaxrecno")},
                                             {"purtaxrecno", defaultOf("defpurtaxrecno")},
                                             {"salerecno", defaultOf("defsales")},
                                             {"purrecno", defaultOf("defpurchases")},
                                             {"baseprice", Variant(1.0)},
                                             {"msrp", Variant(1.0)}});
  // Follows the load because it fills just the boxes that are still without a key; run earlier,
  // its choices would be overwritten by the load.
  ApplyListDefaults();
  ShowCodeDescriptions();
}

// Reads the item back by its own record number and not as a copy, so record_ keeps its value
// through the reload.
void TfrmStockdet::ShowStoredAgain() {
  LoadStoredAgain(*this, "stokdat", record_, [this] { LoadFromRow(record_, false); });
}

void TfrmStockdet::LoadFromRow(int32_t record, bool asCopy) {
  TLoadScope loading(*this);
  const auto row = RowOf("select * from stokdat where record=:nRecord ", {{"nRecord", Variant(record)}});
  // A copy is loaded from the source but belongs to no row yet, so record_ becomes 0 while
  // sourceRecord_ keeps the source for the costing method. This must come before Keep below, which
  // is passed record_.
  record_ = asCopy ? 0 : record;
  sourceRecord_ = record;
  sourceCode_ = RowText(row, "code");
  fields.Load(row);
  LoadedRows().Clear();
  LoadedRows().Keep("stokdat", record_, row, StockItemSaveColumns());
  // These changes come after the load, which would otherwise put the source's values back. The new
  // item gets a code derived from the source's, no barcode and a quantity of 0.00.
  if (asCopy) {
    edtCode.SetText(AddFromCode(sourceCode_));
    edtBarcode.SetText("");
    edtQtyonhand.SetText(Money(0));
  }
  // In display mode a blank list stays blank, so what is shown is what is stored.
  if (!Displaying()) ApplyListDefaults();
  ShowCodeDescriptions();
}

// Gives a key to each list box that has none: the row with the preferred code if there is one,
// otherwise the first row. With unit codes BX, EA and KG the unit box gets EA; with BX and KG it
// gets BX. An empty list leaves its box blank.
void TfrmStockdet::ApplyListDefaults() {
  const auto fill = [](TDBLookupComboBox& box, TTabraQuery* list, const char* code) {
    if (list == nullptr || !Trim(box.KeyValue()).empty() || list->IsEmpty()) return;
    std::string first;
    std::string wanted;
    // Walks the same query the box lists from, so this also moves that query's current row and
    // leaves it at the end.
    for (list->First(); !list->Eof(); list->Next()) {
      const std::string record = list->FieldByName("record")->AsString();
      if (first.empty()) first = record;
      if (code != nullptr && Trim(list->FieldByName("code")->AsString()) == code) wanted = record;
    }
    box.SetKeyValue(wanted.empty() ? first : wanted);
  };
  fill(cboClassifyrecno, qryClassify_.get(), "022");
  fill(cboUmstyperecno, qryUms_.get(), "EA");
  // Categories have no preferred code, so the first one by code is taken.
  fill(cboCatrecno, qryCat_.get(), nullptr);
  const int32_t classify = KeyOf(cboClassifyrecno);
  // Set on each call, even when no box was filled, because the user may have picked another
  // classification.
  lblClassifyname.SetCaption(
      classify > 0 ? CodeOfRecord("select name from classify where record=:nRecord ", classify) : std::string());
}

// Works from the codes now in the fields, so it must run after they are loaded. An unknown or
// blank code clears its description.
void TfrmStockdet::ShowCodeDescriptions() {
  staGstdesc.SetCaption(TaxCodeByCode(Trim(edtGstcode.Text())).Desc);
  staPurtaxcodedesc.SetCaption(TaxCodeByCode(Trim(edtPurtaxcode.Text())).Desc);
  staSaledesc.SetCaption(GlByCode(Trim(edtSalecode.Text())).Desc);
  staPurdesc.SetCaption(GlByCode(Trim(edtPurcode.Text())).Desc);
  staSupp1.SetCaption(CreditorByCode(Trim(edtSupp1.Text())).Desc);
  staSupp2.SetCaption(CreditorByCode(Trim(edtSupp2.Text())).Desc);
}

// A number field counts as changed only when its value differs from the one loaded ("1" for
// "1.00" is no change).
bool TfrmStockdet::NumbersChanged() const {
  for (const TEdit* e : {&edtBaseprice, &edtBaseprice1, &edtBaseprice2, &edtBaseprice3, &edtBaseprice4, &edtBaseprice5,
                         &edtReorder, &edtMinimum, &edtMaximum, &edtMsrp, &edtStdcost}) {
    // RowOf is used without a null test: an edit named in this loop must also have been added to
    // the field rows in the constructor.
    const Variant loaded = fields.Applied(fields.RowOf(*e)->Column);
    if (SafeStrToFloat(e->Text()) != SafeStrToFloat(loaded.IsNullOrEmpty() ? "" : loaded.AsString())) return true;
  }
  return false;
}

// Opens the look-up on the code already typed. The filter is shared state outside this form, so
// its earlier value is put back on both ways out, including when the look-up throws; otherwise
// later look-ups would keep the tax side.
void TfrmStockdet::PickInto(TEdit& edit, int32_t kind, const char* taxSide) {
  const std::string before = LookupFilter;
  if (taxSide != nullptr) LookupFilter = taxSide;
  std::optional<std::string> chosen;
  try {
    chosen = PickCode(kind, Trim(edit.Text()));
  } catch (...) {
    LookupFilter = before;
    throw;
  }
  LookupFilter = before;
  // No choice, or an empty one, leaves the typed code untouched.
  if (chosen && !chosen->empty()) edit.SetText(Trim(*chosen));
}

// Collects the records that already use this code and passes them on with the mode and record_, so
// that an item's own row can be told apart from another item's. A blank code is not looked up.
std::string TfrmStockdet::CheckCode() {
  const std::string code = Trim(edtCode.Text());
  std::vector<int32_t> found;
  if (!code.empty()) {
    auto q = NewQuery();
    SetQuerySql(*q, "select record from stokdat where code=:cCode and record>0 ", {{"cCode", Variant(code)}});
    q->Open();
    for (; !q->Eof(); q->Next()) found.push_back(q->FieldByName("record")->AsInteger());
  }
  return StockCodeMessage(code, Adding(), found, record_);
}

std::string TfrmStockdet::CheckName() {
  const std::string message = StockNameMessage(edtName.Text());
  // Leaving a valid name can also change the full description, as long as that text still counts
  // as following the name. A refused name leaves it alone.
  if (message.empty() && DescriptionFollowsName(memFulldesc.Text())) memFulldesc.SetText(edtName.Text());
  return message;
}

std::string TfrmStockdet::CheckBarcode() {
  return BarcodeMessage(edtBarcode.Text(), SettingsBlock[slot::BarcodeType].AsString());
}

std::string TfrmStockdet::CheckDefaultPrice() {
  // The code goes along with the price because a non-stock item may have a price of 0; the answer
  // therefore depends on both fields.
  return DefaultPriceMessage(Trim(edtCode.Text()), SafeStrToFloat(edtBaseprice.Text()));
}

// One check for both tax fields; the flag picks the edit and label and tells TaxCodeMessage which
// side the code's type must suit. The description is set even when the code is refused, so it
// cannot go on showing the previous code's text.
std::string TfrmStockdet::CheckTaxCode(bool sale) {
  TEdit& edit = sale ? edtGstcode : edtPurtaxcode;
  TLabel& desc = sale ? staGstdesc : staPurtaxcodedesc;
  const std::string code = Trim(edit.Text());
  const TCodeFound found = code.empty() ? TCodeFound{} : TaxCodeByCode(code);
  desc.SetCaption(found.Desc);
  return TaxCodeMessage(code, found.Record > 0, found.Type, sale);
}

// Record 0 means the creditor was not found. A blank code skips the query, clears the description
// and leaves KnownCodeMessage to decide on it.
std::string TfrmStockdet::CheckSupplier(TEdit& edit, TLabel& desc) {
  const std::string code = Trim(edit.Text());
  const TCodeFound found = code.empty() ? TCodeFound{} : CreditorByCode(code);
  desc.SetCaption(found.Desc);
  return KnownCodeMessage(code, found.Record > 0);
}

std::string TfrmStockdet::CheckGlCode(TEdit& edit, TLabel& desc) {
  const std::string code = Trim(edit.Text());
  const TCodeFound found = code.empty() ? TCodeFound{} : GlByCode(code);
  desc.SetCaption(found.Desc);
  return KnownCodeMessage(code, found.Record > 0);
}

void TfrmStockdet::cmdOKClick() {
  // Fields are checked together before saving, so one that was never left is covered as well.
  if (Displaying() || !CheckAllFields()) return;
  SaveItem();
}

void TfrmStockdet::SaveItem() {
  TStockItemRow item;
  item.Code = Trim(edtCode.Text());
  item.Name = Trim(edtName.Text());
  item.Fulldesc = memFulldesc.Text();
  item.Barcode = Trim(edtBarcode.Text());
  // Values are read through the field rows rather than from the text: a code field gives its
  // record number, and an amount field its rounded Currency.
  const auto record = [this](const TControl& field) { return fields.Value(field).AsInteger(); };
  const auto money = [this](const TControl& field) { return fields.Value(field).AsCurrency(); };
  item.Classifyrecno = record(cboClassifyrecno);
  item.Umstyperecno = record(cboUmstyperecno);
  item.Catrecno = record(cboCatrecno);
  // The item carries the unit's code as well as its record number, so the code is looked up from
  // the record chosen.
  item.Ums = CodeOfRecord("select code from umstype where record=:nRecord ", item.Umstyperecno);
  item.Taxrecno = record(edtGstcode);
  item.Purtaxrecno = record(edtPurtaxcode);
  item.Supp1recno = record(edtSupp1);
  item.Supp2recno = record(edtSupp2);
  item.Salerecno = record(edtSalecode);
  item.Purrecno = record(edtPurcode);
  const TEdit* prices[] = {&edtBaseprice, &edtBaseprice1, &edtBaseprice2, &edtBaseprice3, &edtBaseprice4, &edtBaseprice5};
  // Index 0 is the default price and 1 to 5 are the levels, the order WriteStockItem receives them
  // in. The array here has six entries, so Prices must not grow without it.
  for (size_t i = 0; i < item.Prices.size(); ++i) item.Prices[i] = money(*prices[i]);
  item.Reorder = money(edtReorder);
  item.Minimum = money(edtMinimum);
  item.Maximum = money(edtMaximum);
  item.Msrp = money(edtMsrp);
  item.Stdcost = money(edtStdcost);
  item.Binno = Trim(edtBinno.Text());
  item.Packing = Trim(edtPacking.Text());
  item.Iscsnc = chkIscsnc.Checked();
  item.Hide = chkHide.Checked();
  // A changed item keeps its method; add-from copies its source's.
  if (!Adding() || addFrom_) {
    // An add-from has record_ 0, so the method is read from sourceRecord_. If the stored method is
    // blank, the item keeps the value TStockItemRow starts with.
    const auto row = RowOf("select costmethod from stokdat where record=:nRecord ",
                           {{"nRecord", Variant(Adding() ? sourceRecord_ : record_)}});
    if (!RowText(row, "costmethod").empty()) item.Costmethod = RowText(row, "costmethod");
  }
  // Filled inside the transaction and used below just when that succeeded.
  int32_t saved = 0;
  const bool ok = SaveInTransaction(
      {"stokdat", "userlog"},
      [&] {
        WriteUserLog(!Adding() ? "Change Stock Data" : addFrom_ ? "Add From Stock Data" : "Add Stock Data",
                     !Adding() ? "CHANGE" : addFrom_ ? "ADDFROM" : "ADD", item.Code);
        // For an add record_ is 0 and the returned number is that of the new row, which is why the
        // code below uses saved and not record_.
        saved = WriteStockItem(item, Adding(), record_);
      },
      SStockNotSaved, this);
  if (!ok) {
    // The code checked again: another workstation may have taken it since it was left.
    MarkField(edtCode, CheckCode());
    edtCode.SetFocus();
    // The form stays open with what was typed, so the user can correct the code and save again.
    return;
  }
  SettingsBlock[slot::SelectedRecord] = Variant(saved);
  SettingsBlock[slot::DataChanged] = Variant(true);
  if (TTabraQuery* list = FindSharedQuery("qryStokdat"); list != nullptr && list->Active()) {
    // Reopened so that it shows the saved values, then positioned on the saved item by its record
    // number, since reopening does not keep the place.
    list->Close();
    list->Open();
    list->Locate("record", Variant(saved), {});
  }
  // Cleared before the form closes or loads the next item, because what was typed is now stored.
  SetFieldsChanged(false);
  // Just a plain add that was not started from a look-up goes on to the next item.
  if (!Adding() || addFrom_ || AddFromEntry) {
    SetModalResult(TModalResult::OK);
    Close();
    return;
  }
  // Counted before ShowCaption, which puts the number of added items in the caption. LoadNew
  // resets the fields to the defaults in between.
  CountAddedEntry();
  LoadNew();
  ShowCaption();
  edtCode.SetFocus();
  edtCode.SelectAll();
}

}  // namespace tb::stock
