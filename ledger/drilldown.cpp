/*
 * Keeps a list query of accounts and one of four row queries in step. Choosing a ledger installs
 * its account statement, row query and columns; a new account or date range then goes through
 * LoadRows, which places the account list, binds its record and the dates to the row query, and
 * has the footer summed and the buttons set. The queries are shared, so FirstShow saves their
 * statements and hooks their scrolling, and the close handler undoes both. The last code and dates
 * dealt with are remembered, so leaving an unchanged field costs no reload. Opening a source
 * borrows one more query, which a scope guard gives back.
 */
#include "ledger/drilldown.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "app/checks/batchctx.h"
#include "app/checks/docchange.h"
#include "app/data/queryregistry.h"
#include "app/data/opentables.h"
#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "ledger/gltranbrules.h"
#include "platform/db/field.h"
#include "platform/db/fieldread.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"

namespace tb::ledger {

namespace {

// The shared look-up queries the source forms rely on while the audit is open.
constexpr const char* kLookupTables[] = {"prefer", "batch",    "mnpsmain", "glac",     "area",    "arptype", "sp",
                                         "ardata", "apdata",   "taxcode",  "gltype",   "paytype", "cctype",
                                         "bankname", "stokdat", "price",   "arship",   "country", "currency"};
// FirstShow hooks the scrolling of these queries only. A row query that a ledger names must stand
// here too, or moving through its rows would not update the buttons.
constexpr const char* kRowQueries[] = {"qryDrilldown", "qryDdar", "qryDdap", "qryDdst"};

// Raises when the query is missing, since the form cannot work without it. The close handler uses
// FindSharedQuery instead and skips a missing one, so that closing goes on.
TTabraQuery& SharedQuery(std::string_view name) {
  TTabraQuery* q = FindSharedQuery(name);
  if (q == nullptr) throw std::logic_error("The audit of posted transactions needs the query module's " + std::string(name));
  return *q;
}

// Whether the shared browse query of a table name is open ("prefer" -> qryPrefer).
bool LookupOpen(std::string table) {
  // The name is a copy, so it can be changed in place. It must not be empty, and the cast is
  // needed because toupper is undefined for negative char values.
  table[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(table[0])));
  const TTabraQuery* q = FindSharedQuery("qry" + table);
  return q != nullptr && q->Active();
}

// The second section of the mask gives negative sums a leading minus: with comma and point as
// separators, 1234.5 shows as 1,234.50 and -1234.5 as -1,234.50.
std::string Money(Currency value) { return FormatFloat("#,0.00;-#,0.00", value.ToExtended(), DefaultFormatSettings()); }

// An SQL sum over no rows is null, not zero, so an account without postings in the range comes
// through here as 0.
Currency CurrencyOf(const TField* f) { return f == nullptr || f->IsNull() ? Currency{} : f->AsCurrency(); }

}  // namespace

// Only builds and wires the controls. The shared queries are not touched before FirstShow, so
// until then rows_ and list_ are null and the handlers that can run early have to allow for that.
TfrmDrilldown::TfrmDrilldown() : TScreenForm("frmDrilldown") {
  SetCaption(SDrilldownCaption);
  grpCriteria.SetCaption("");
  grpRows.SetCaption("");
  edtGlcode.SetCharCase(TEditCharCase::UpperCase);
  lblOpening.SetCaption(SDrillOpeningBalance);
  TFont warning = lblOpening.Font();
  warning.Bold = true;
  warning.Color = clRed;
  lblOpening.SetFont(warning);
  lblOpening.SetVisible(false);

  // Indexed by the value of TDrillLedger, so the order must be that of the enumeration.
  // SelectLedger has the same array with the same condition.
  TRadioButton* radios[] = {&rdbGl, &rdbDl, &rdbCl, &rdbSl};
  for (const TDrillLedgerRow& l : DrillLedgers()) {
    TRadioButton& r = *radios[static_cast<size_t>(l.Id)];
    TFieldRow& row = fields.Add(std::string(l.Radio), r).Width(TFieldWidth::Short);
    if (l.Id != TDrillLedger::General) row.Follows();
  }
  fields.Add("C&ode (F2):", edtGlcode).Width(TFieldWidth::Code);
  fields.Add("", lblGlname).Follows().Units(30).CaptionAt(TCaptionPlace::Own);
  fields.Add("Date &Range:", datDate1).Width(TFieldWidth::Date);
  fields.Add("To", datDate2).Follows(3).Width(TFieldWidth::Date);
  fields.Add("", lblOpening).Follows().Width(TFieldWidth::Fill).CaptionAt(TCaptionPlace::Own);
  fields.Add("", grdGrid).Lines(12).Units(72).CaptionAt(TCaptionPlace::None);
  fields.Add("", lblRecs).Width(TFieldWidth::Code).CaptionAt(TCaptionPlace::Own);
  fields.Add("", lblDebit).Follows().Width(TFieldWidth::Amount).CaptionAt(TCaptionPlace::Own);
  fields.Add("", lblCredit).Follows().Width(TFieldWidth::Amount).CaptionAt(TCaptionPlace::Own);
  fields.Add("Balance:", lblBalcap).Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::Own);
  fields.Add("", lblBalance).Follows().Width(TFieldWidth::Amount).CaptionAt(TCaptionPlace::Own);
  fields.Arrange();
  {
    // The list takes the whole width of its box, from the left margin the footer starts at.
    const int right = grdGrid.Left() + grdGrid.Width();
    // Moves the left edge and keeps the right one: a grid at 120 with width 500 and a footer
    // starting at 10 becomes a grid at 10 with width 610.
    grdGrid.SetBounds(lblRecs.Left(), grdGrid.Top(), right - lblRecs.Left(), grdGrid.Height());
  }
  // Taken after Arrange, while all four buttons have their own places; PlaceRadios later deals
  // these places out to the visible ones.
  for (TRadioButton* r : radios) radioLefts_.push_back(r->Left());
  for (TLabel* l : {&lblDebit, &lblCredit, &lblBalance}) l->SetAlignment(taRightJustify);

  cmdChange.SetCaption("C&hange");
  cmdDisplay.SetCaption("Dis&play");
  cmdCancel.SetCaption("Close");
  cmdCancel.SetCancel(true);
  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  LayoutDialog(*this, fields.Grid(), {&grpCriteria, &grpRows}, {&dbNav, &cmdChange, &cmdDisplay, &cmdCancel});
  cmdChange.SetEnabled(false);
  cmdDisplay.SetEnabled(false);

  rdbGl.OnClick = [this](TUiComponent&) { SelectLedger(TDrillLedger::General); };
  rdbDl.OnClick = [this](TUiComponent&) { SelectLedger(TDrillLedger::Debtors); };
  rdbCl.OnClick = [this](TUiComponent&) { SelectLedger(TDrillLedger::Creditors); };
  rdbSl.OnClick = [this](TUiComponent&) { SelectLedger(TDrillLedger::Stock); };
  // Noted on entry so that CodeExit can tell a changed code from one merely tabbed through.
  edtGlcode.OnEnter = [this](TUiComponent&) { enteredCode_ = Trim(edtGlcode.Text()); };
  edtGlcode.OnExit = [this](TUiComponent&) { CodeExit(); };
  edtGlcode.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_F2) return;
    // Clearing the key marks it as handled, so that it gets no further processing.
    key = 0;
    PickAccount();
  };
  // Both defaults are read when the field is left, not when the handler is set, so the start date
  // is the one FirstShow has worked out by then.
  datDate1.OnExit = [this](TUiComponent&) { DateExit(datDate1, defaultStart_); };
  datDate2.OnExit = [this](TUiComponent&) { DateExit(datDate2, ProgramDate); };
  // The navigator has already moved the account list. ShowAccount must come first, because
  // LoadRows goes by the code in the edit field; with the new code there it finds the list in
  // place and does not search.
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) {
    ShowAccount();
    LoadRows(false);
  };
  cmdChange.OnClick = [this](TUiComponent&) { cmdDisplayClick(true); };
  cmdDisplay.OnClick = [this](TUiComponent&) { cmdDisplayClick(false); };
  cmdCancel.OnClick = [this](TUiComponent&) { Close(); };
  grdGrid.OnDblClick = [this](TUiComponent&) { cmdDisplayClick(false); };
  grdGrid.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_ESCAPE) return;
    key = 0;
    Close();
  };
  AddCloseHandler([this] {
    // The controls let go of the data before the queries are closed, so they do not follow the
    // closing and the change of statement.
    grdGrid.SetDataSource(nullptr);
    dbNav.SetDataSource(nullptr);
    // The handlers hold a pointer to this form while the shared queries live on, so they must go.
    // Clearing them before the queries close also keeps RowChanged from running during the
    // clean-up.
    for (const char* name : kRowQueries)
      if (TTabraQuery* q = FindSharedQuery(name); q != nullptr) q->AfterScroll = nullptr;
    for (auto& [query, sql] : statements_) {
      query->Close();
      query->SetSQLText(sql);
    }
    statements_.clear();
    // With both pointers null, a late event finds nothing to work on: LoadRows, SelectLedger and
    // cmdDisplayClick return early.
    rows_ = list_ = nullptr;
    for (const char* t : openedLookups_) OpenQueries(t, false);
    openedLookups_.clear();
    SettingsBlock[slot::DrilldownOpen] = Variant(false);
  });
}

// The data sources are declared after the grid and the navigator and are therefore destroyed
// before them. Detaching here keeps the controls from pointing at a destroyed source, also when
// the form goes without having been closed.
TfrmDrilldown::~TfrmDrilldown() {
  grdGrid.SetDataSource(nullptr);
  dbNav.SetDataSource(nullptr);
}

void TfrmDrilldown::FirstShow() {
  TCursorGuard hourglass;
  // Step 1: the ledgers of modules that are off are hidden; the others close up to the left.
  rdbDl.SetVisible(DebtorsModuleOn);
  rdbCl.SetVisible(CreditorsModuleOn);
  PlaceRadios();
  // The click this sets off reaches SelectLedger while list_ is still null, so it only notes the
  // ledger. The load waits for the last step, when the queries and dates are ready.
  rdbGl.SetChecked(true);
  // Step 2: the look-ups the source forms rely on; only those this form opened are closed again.
  for (const char* t : kLookupTables) {
    if (!LookupOpen(t) && OpenQueries(t, true)) openedLookups_.push_back(t);
  }
  SettingsBlock[slot::DrilldownOpen] = Variant(true);
  // Step 3: the borrowed queries' own statements.
  list_ = &SharedQuery("qryDrillglac");
  // Has to be saved before SelectLedger puts a ledger's own account statement in its place.
  statements_.emplace_back(list_, list_->SQLText());
  for (const char* name : kRowQueries) {
    TTabraQuery& q = SharedQuery(name);
    statements_.emplace_back(&q, q.SQLText());
    q.AfterScroll = [this](TDataSet&) { RowChanged(); };
  }
  dtsList_.SetDataSet(list_);
  dbNav.SetDataSource(&dtsList_);
  // Step 4: the fiscal year's first month of the current year to the program date.
  auto prefer = NewQuery();
  SetQuerySql(*prefer, "select fiscalmonth1, currentyear from prefer");
  prefer->Open();
  // Without a settings row the month is 1 and the year 0, and a year of 0 is replaced below by
  // that of the program date: a program date in 2024 then gives DrillDefaultStart(1, 2024).
  const int32_t month = prefer->Eof() ? 1 : prefer->Fields()[0]->AsInteger();
  const int32_t year = prefer->Eof() ? 0 : prefer->Fields()[1]->AsInteger();
  int programYear = 0, programMonth = 0, programDay = 0;
  DecodeDate(ProgramDate, programYear, programMonth, programDay);
  defaultStart_ = DrillDefaultStart(month, year > 0 ? year : programYear);
  datDate1.SetDate(defaultStart_);
  datDate2.SetDate(ProgramDate);
  // Read back from the controls rather than copied from the values set, so that DateExit later
  // compares like with like.
  date1_ = datDate1.Date();
  date2_ = datDate2.Date();
  // Step 5: the first account and its rows.
  SelectLedger(TDrillLedger::General);
}

// The place advances only for a visible button. With the creditors' ledger hidden, general and
// debtors' keep places 0 and 1 and stock moves up to place 2.
void TfrmDrilldown::PlaceRadios() {
  size_t slot = 0;
  for (TRadioButton* r : {&rdbGl, &rdbDl, &rdbCl, &rdbSl}) {
    if (!r->Visible()) continue;
    r->SetBounds(radioLefts_[slot++], r->Top(), r->Width(), r->Height());
  }
}

void TfrmDrilldown::ApplyColumns() {
  const TFieldGrid& g = fields.Grid();
  std::vector<TGridColumn> columns;
  for (const TDrillColumn& c : DrillColumns(ledger_)) {
    using W = TDrillColumn::TWidth;
    const int width = c.Width == W::Date     ? g.ShortWidth
                      : c.Width == W::Code   ? g.CodeWidth
                      : c.Width == W::Amount ? g.AmountWidth
                      : c.Width == W::Short  ? g.ShortWidth
                                             : g.FieldWidth;
    columns.push_back({.FieldName = std::string(c.Field),
                       .Caption = std::string(c.Caption),
                       .Width = width,
                       .DisplayFormat = std::string(c.Format),
                       .Alignment = c.Right ? taRightJustify : taLeftJustify,
                       .EditKind = c.Check ? TGridEditKind::CheckBox : TGridEditKind::None});
  }
  // The text column takes what the others leave of the list's width (a scroll bar's room kept).
  int others = 0;
  // With widths of 80, 60, 90 and a text column of 300, the others come to 530 - 300 = 230. A grid
  // of 700 and a unit of 8 then give the text column 700 - 230 - 16 = 454; in a narrow grid it
  // does not fall below FieldWidth.
  for (const TGridColumn& c : columns) others += c.Width;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (DrillColumns(ledger_)[i].Width != TDrillColumn::TWidth::Text) continue;
    others -= columns[i].Width;
    columns[i].Width = std::max(g.FieldWidth, grdGrid.Width() - others - 2 * g.Unit);
  }
  // The columns must be in the grid before the footer is placed, since PlaceFooter reads positions
  // and widths back from it.
  grdGrid.SetColumns(std::move(columns));
  PlaceFooter();
}

void TfrmDrilldown::PlaceFooter() {
  // The sums stand under the columns they add up: Debit and Credit, or the signed Amount.
  const int column[] = {grdGrid.ColumnByField("debit"),
                        ledger_ == TDrillLedger::General ? grdGrid.ColumnByField("credit") : -1};
  TLabel* labels[] = {&lblDebit, &lblCredit};
  for (size_t i = 0; i < 2; ++i) {
    // A negative index means the ledger has no such column, and its label is hidden instead of
    // being left under an unrelated one.
    labels[i]->SetVisible(column[i] >= 0);
    if (column[i] < 0) continue;
    int left = grdGrid.Left();
    // The label starts where its column does: after columns of 80, 60 and 454 it stands 594 from
    // the grid's left edge.
    for (int c = 0; c < column[i]; ++c) left += grdGrid.Columns()[static_cast<size_t>(c)].Width;
    const int width = grdGrid.Columns()[static_cast<size_t>(column[i])].Width;
    labels[i]->SetBounds(left, labels[i]->Top(), width, labels[i]->Height());
  }
}

void TfrmDrilldown::SelectLedger(TDrillLedger ledger) {
  const TDrillLedgerRow& row = DrillLedgerOf(ledger);
  ledger_ = ledger;
  TRadioButton* radios[] = {&rdbGl, &rdbDl, &rdbCl, &rdbSl};
  // Setting the button comes back here through its click with the button checked, and that inner
  // call does the work. Going on after it would load everything twice.
  if (!radios[static_cast<size_t>(ledger)]->Checked()) {
    radios[static_cast<size_t>(ledger)]->SetChecked(true);  // runs this again through its click
    return;
  }
  // Before the first showing and after closing there is no list; the choice is kept in ledger_ and
  // nothing is loaded.
  if (list_ == nullptr) return;
  // The grid is detached before its rows are closed and its columns replaced; LoadRows attaches it
  // again once the new query is open.
  grdGrid.SetDataSource(nullptr);
  if (rows_ != nullptr) rows_->Close();
  rows_ = &SharedQuery(row.RowQuery);
  dtsRows_.SetDataSet(rows_);
  ApplyColumns();
  lblBalcap.SetVisible(row.ShowsBalance);
  lblBalance.SetVisible(row.ShowsBalance);
  list_->Close();
  list_->SetSQLText(std::string(row.ListSql));
  LoadRows(true);
}

// Copies the list's current account into the code field and its name beside it. enteredCode_
// follows, so that a code set by the program does not look like one the user typed.
void TfrmDrilldown::ShowAccount() {
  const TDrillLedgerRow& row = DrillLedgerOf(ledger_);
  if (list_ == nullptr || !list_->Active() || list_->IsEmpty()) {
    edtGlcode.SetText("");
    lblGlname.SetCaption("");
    enteredCode_.clear();
    return;
  }
  edtGlcode.SetText(Trim(list_->FieldByName(std::string(row.CodeField))->AsString()));
  lblGlname.SetCaption(Trim(list_->FieldByName(std::string(row.NameField))->AsString()));
  enteredCode_ = Trim(edtGlcode.Text());
}

// Moves the account list to the code and shows the name; the rows are left to the caller. The list
// is opened even for an empty code, so that it can be read after a failed search.
bool TfrmDrilldown::FindCode(const std::string& code) {
  const TDrillLedgerRow& row = DrillLedgerOf(ledger_);
  if (!list_->Active()) list_->Open();
  if (code.empty() || !list_->Locate(std::string(row.CodeField), Variant(code), {})) return false;
  lblGlname.SetCaption(Trim(list_->FieldByName(std::string(row.NameField))->AsString()));
  return true;
}

void TfrmDrilldown::LoadRows(bool firstAccount) {
  if (list_ == nullptr || rows_ == nullptr) return;
  TCursorGuard hourglass;
  const TDrillLedgerRow& row = DrillLedgerOf(ledger_);
  const std::string code = Trim(edtGlcode.Text());
  // Without a code to go by, the list is read afresh and its first account taken. Otherwise the
  // list is moved only when it stands on another code.
  if (firstAccount || code.empty()) {
    list_->Close();
    list_->Open();
    list_->First();
    ShowAccount();
  } else if (!list_->Active() || Trim(list_->FieldByName(std::string(row.CodeField))->AsString()) != code) {
    FindCode(code);
  }
  grdGrid.SetDataSource(nullptr);
  rows_->Close();
  // With no account at all, -1 is bound, so the row query and the footer's aggregate still run
  // with a complete set of parameters.
  const int32_t record = list_->IsEmpty() ? -1 : list_->FieldByName("record")->AsInteger();
  rows_->ParamByName("nRecord")->SetValue(Variant(record));
  rows_->ParamByName("dDate1")->SetValue(Variant::FromDate(datDate1.Date()));
  rows_->ParamByName("dDate2")->SetValue(Variant::FromDate(datDate2.Date()));
  rows_->Open();
  grdGrid.SetDataSource(&dtsRows_);
  // Must follow the binding above, because the totals take their account and dates from the row
  // query's parameters.
  ShowTotals();
  // Called directly, so that the buttons and the opening balance mark do not depend on the opening
  // having raised a scroll event.
  RowChanged();
}

void TfrmDrilldown::ShowTotals() {
  const TDrillLedgerRow& row = DrillLedgerOf(ledger_);
  const bool active = rows_ != nullptr && rows_->Active();
  int64_t count = 0;
  Currency debit{}, credit{};
  // Reset first, so that closed rows leave a balance of zero and not that of the previous account.
  balance_ = Currency{};
  if (active) {
    // One aggregate over the listed rows: the grid need not read them all for the footer.
    const std::string where = " from " + std::string(row.RowTable) + " a where a." + std::string(row.AccountColumn) +
                              "=:nRecord and a.trandate between :dDate1 and :dDate2";
    // Stock rows are split by isin: 500.00 in and 180.00 out give a balance of 320.00. Debtors'
    // and creditors' rows have one sum, so credit stays zero and the balance equals that sum.
    const std::string sums = ledger_ == TDrillLedger::Stock
                                 ? "select count(*), sum(if(a.isin,a.netamt,0.00)), sum(if(a.isin,0.00,a.netamt))"
                             : ledger_ == TDrillLedger::General ? "select count(*), sum(a.debit), sum(a.credit)"
                                                                : "select count(*), sum(a.debit)";
    auto q = NewQuery();
    // The values come from the row query and not from the edit fields, so the footer sums the
    // account and range the rows were opened with, whatever has been typed since.
    SetQuerySql(*q, sums + where,
                {{"nRecord", rows_->ParamByName("nRecord")->Value()},
                 {"dDate1", rows_->ParamByName("dDate1")->Value()},
                 {"dDate2", rows_->ParamByName("dDate2")->Value()}});
    q->Open();
    if (!q->Eof()) {
      count = q->Fields()[0]->AsInteger();
      debit = CurrencyOf(q->Fields()[1]);
      if (q->FieldCount() > 2) credit = CurrencyOf(q->Fields()[2]);
    }
    balance_ = debit - credit;
  }
  lblRecs.SetCaption("Recs: " + FormatFloat("#,0", static_cast<Extended>(count), DefaultFormatSettings()));
  const bool general = ledger_ == TDrillLedger::General;
  const bool party = ledger_ == TDrillLedger::Debtors || ledger_ == TDrillLedger::Creditors;
  // The stock ledger uses both sums for its balance only, so these captions stay blank there.
  lblDebit.SetCaption(general || party ? Money(debit) : std::string());
  lblCredit.SetCaption(general ? Money(credit) : std::string());
  lblBalance.SetCaption(DrillBalanceText(balance_));
  TFont font = lblBalance.Font();
  font.Color = DrillBalanceColor(balance_);
  font.Bold = true;
  lblBalance.SetFont(font);
}

// Runs after each scroll and each load. Without a current row the type is empty and both buttons
// go off; the record number is read only when there is a row.
void TfrmDrilldown::RowChanged() {
  const bool row = rows_ != nullptr && rows_->Active() && !rows_->IsEmpty();
  const std::string type = row ? FieldText(*rows_, "trantype") : std::string();
  const bool opens = row && DrillRowOpens(type, rows_->FieldByName("tranrecno")->AsInteger());
  cmdChange.SetEnabled(opens);
  cmdDisplay.SetEnabled(opens);
  lblOpening.SetVisible(ShowsOpeningBalance(type));
}

void TfrmDrilldown::CodeExit() {
  lblOpening.SetVisible(false);
  const std::string code = Trim(edtGlcode.Text());
  // An unchanged code ends here, but an empty one goes on to the warning even if it was empty
  // before.
  if (!code.empty() && code == enteredCode_) return;
  if (code.empty() || !FindCode(code)) {
    ShowWarning(SDrillCodeInvalid);
    // An invalid code must not leave another account's postings beside it: the rows are closed,
    // after which ShowTotals shows zeros and RowChanged disables the buttons.
    grdGrid.SetDataSource(nullptr);
    if (rows_ != nullptr) rows_->Close();
    ShowTotals();
    RowChanged();
    enteredCode_ = code;
    return;
  }
  enteredCode_ = code;
  LoadRows(false);
}

void TfrmDrilldown::PickAccount() {
  const std::string typed = Trim(edtGlcode.Text());
  const auto chosen = PickCode(DrillLedgerOf(ledger_).LookupKind, typed);
  // A cancelled or empty choice, or the code already shown, changes nothing.
  if (!chosen || chosen->empty() || Trim(*chosen) == enteredCode_) return;
  edtGlcode.SetText(Trim(*chosen));
  // Noted here so that leaving the field afterwards does not take the picked code for a new one
  // and load it again.
  enteredCode_ = Trim(*chosen);
  if (!FindCode(enteredCode_)) {
    lblGlname.SetCaption(SDrillInvalidCode);
    return;
  }
  LoadRows(false);
}

void TfrmDrilldown::DateExit(TDateEdit& date, TDateTime empty) {
  // A date of 0 is an emptied field. If the default put back equals the date last loaded, the
  // comparison below finds no change and the rows stay.
  if (date.Date() == TDateTime(0)) date.SetDate(empty);
  if (datDate1.Date() == date1_ && datDate2.Date() == date2_) return;
  date1_ = datDate1.Date();
  date2_ = datDate2.Date();
  LoadRows(false);
}

void TfrmDrilldown::cmdDisplayClick(bool change) {
  if (rows_ == nullptr || !rows_->Active() || rows_->IsEmpty()) return;
  // Step 1: the row.
  const std::string type = FieldText(*rows_, "trantype");
  // Copied now, because the reload at the end closes and reopens the rows, and type and number are
  // needed then to find this one again.
  const int32_t tranrecno = rows_->FieldByName("tranrecno")->AsInteger();
  const TDateTime trandate = rows_->FieldByName("trandate")->AsDateTime();
  const int32_t batchrecno = rows_->FieldByName("batchrecno")->AsInteger();
  const std::optional<TDrillSource> source = DrillRowOpens(type, tranrecno) ? DrillSourceOf(type) : std::nullopt;
  // A double click on the grid gets here without passing the disabled buttons, so the row is
  // tested again.
  if (!source) return;
  // Step 2: the source form knows it was opened from here.
  SettingsBlock[slot::CurrentTranType] = Variant(std::string(kDrilldownTranType));
  // The guards run on every way out, in reverse order: the browse query is given back first, then
  // the grid takes the focus, then the transaction type is cleared.
  auto tranType = ScopeExit([] { SettingsBlock[slot::CurrentTranType] = Variant(std::string()); });
  auto focus = ScopeExit([this] {
    if (grdGrid.Visible()) grdGrid.SetFocus();
  });
  const TChangeContext ctx = CurrentChangeContext();
  // Step 3: the fiscal year.
  if (change) {
    // Tested before the batch is looked up, so a change refused for its date leaves the current
    // batch as it was.
    if (const std::string refusal = DrillDateRefusal(trandate, ctx); !refusal.empty()) {
      ShowWarning(refusal);
      return;
    }
  }
  // Steps 4 and 5: the batch becomes the current batch; a locked one takes no change.
  const std::optional<TBatchRow> batch = FindBatchByRecord(batchrecno);
  if (!batch) {
    ShowError(SDrillBatchNotFound);
    return;
  }
  SetCurrentBatch(*batch);
  if (change && batch->Locked) {
    ShowWarning(SDrillLockedBatch);
    return;
  }
  // Step 6: the source's browse query holds the one record for the run.
  TTabraQuery& edit = SharedQuery(source->EditQuery);
  // Kept before SetQuerySql replaces it; the guard holds its own copy of the text.
  const std::string editSql = edit.SQLText();
  auto giveBack = ScopeExit([&edit, editSql] {
    edit.Close();
    edit.SetSQLText(editSql);
  });
  SetQuerySql(edit, source->Sql,
              {{"nBatchrecno1", Variant(batch->Record)},
               {"nBatchrecno2", Variant(batch->Record)},
               {"nRecord", Variant(tranrecno)}});
  edit.Open();
  // Step 7: the record, its lock, and the change checks of the source's own manager.
  if (edit.IsEmpty()) {
    ShowError(SDrillTranNotFound);
    return;
  }
  if (change) {
    if (FieldFlag(edit, "locked")) {
      ShowError(SDrillLockedTran);
      return;
    }
    if (!MayUseBatch(*batch)) {
      ShowWarning(SBatchNotAuthorised);
      return;
    }
    std::string refusal;
    // A source without a document kind is checked by the general ledger rules, whose date column
    // is trandate. Documents use date and also pass their owner. In both cases an empty text means
    // the change is allowed.
    if (source->Kind == nullptr) {
      refusal = GlChangeRefusal({.Date = edit.FieldByName("trandate")->AsDateTime(),
                                 .Locked = FieldFlag(edit, "locked"),
                                 .Cancelled = FieldFlag(edit, "cancelled"),
                                 .Printed = FieldFlag(edit, "printed")},
                                ctx);
    } else {
      TDocFacts doc{.Date = edit.FieldByName("date")->AsDateTime(),
                    .Owner = edit.FieldByName("userrecno")->AsInteger(),
                    .Locked = FieldFlag(edit, "locked"),
                    .Cancelled = FieldFlag(edit, "cancelled"),
                    .Printed = FieldFlag(edit, "printed")};
      // Read only for kinds that name such a column; the others keep the default of TDocFacts.
      if (source->Kind->InUseColumn) doc.InUse = FieldFlag(edit, "inuse");
      refusal = ChangeRefusal(*source->Kind, doc, ctx);
    }
    if (!refusal.empty()) {
      ShowWarning(refusal);
      return;
    }
  }
  // Step 8: the form, under the module code of the command.
  const int32_t code = change ? source->ChangeCode : source->DisplayCode;
  // Cleared before the run, so that a flag left from earlier work is not taken for a change made
  // in this one.
  SettingsBlock[slot::DataChanged] = Variant(false);
  if (!CheckModuleAccess(code, false, "")) return;
  const int32_t saved = RunDetail(source->Form, code);
  // Either sign is enough: a positive result from the form, or the flag it set while running.
  const bool changed = saved > 0 || SettingsBlock[slot::DataChanged].AsBoolean();
  SettingsBlock[slot::SelectedRecord] = Variant(0);
  if (change && changed) {
    LoadRows(false);
    // The type is matched along with the number, so that a row of another type with the same
    // number is not preferred. The number alone is tried only when that pair is no longer listed.
    if (!rows_->Locate("trantype;tranrecno", Variant::ArrayOf({Variant(type), Variant(tranrecno)}), {})) {
      rows_->Locate("tranrecno", Variant(tranrecno), {});
    }
  }
}

}  // namespace tb::ledger
