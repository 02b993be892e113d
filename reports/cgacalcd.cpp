/*
 * Calculates, stores and edits a table of input tax by interval for one asset, held in a
 * TCgaEntry. SetCgaIntervals derives the dates and RecalcCga the amounts, while LoadCga and
 * SaveCga carry the entry from and to cgacalc, one row per interval. TfrmCgacalcd reads its fields
 * into entry_, recalculates and shows the result; saving checks the fields, recalculates and then
 * writes in a transaction. LandBuilding decides between 10 and 5 intervals, so it must be right
 * before dates or amounts are worked out.
 */
#include "reports/cgacalcd.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/savetx.h"
#include "app/forms/storedagain.h"
#include "app/helpers/datearith.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/modulecodes.h"
#include "app/helpers/rounding.h"
#include "app/helpers/texthelp.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/frontend.h"
#include "reports/gstsub.h"

namespace tb {

// Accepts exactly "L" or "B". The length test is needed because find also succeeds for an empty
// string and for "LB".
bool IsLandAndBuildingType(const std::string& assetType) {
  return assetType.size() == 1 && std::string("LB").find(assetType) != std::string::npos;
}

int CgaIntervalCount(bool landBuilding) { return landBuilding ? 10 : 5; }

// For 1 July 2025 to 30 June 2026 this gives "(07/25 - 06/26)". The slash is joined on as plain
// text, so it does not follow the date separator of the format settings.
std::string CgaIntervalWords(TDateTime first, TDateTime last) {
  const TFormatSettings& fs = DefaultFormatSettings();
  return "(" + FormatDateTime("mm", first, fs) + "/" + FormatDateTime("yy", first, fs) + " - " +
         FormatDateTime("mm", last, fs) + "/" + FormatDateTime("yy", last, fs) + ")";
}

// The first interval is the period entered, of whatever length; each later one starts the day
// after the one before it and lasts a year. With a first period of 1 March to 30 June 2025, the
// second runs from 1 July 2025 to 30 June 2026. Dates are filled in for unused intervals too, but
// their words stay empty. Amounts are not touched.
void SetCgaIntervals(TCgaEntry& e) {
  const int n = CgaIntervalCount(e.LandBuilding);
  for (int i = 0; i < kCgaMaxIntervals; ++i) {
    TCgaInterval& v = e.Intervals[size_t(i)];
    if (i == 0) {
      v.Date1 = e.Date1;
      v.Date2 = e.Date2;
    } else {
      v.Date1 = e.Intervals[size_t(i - 1)].Date2 + 1;
      v.Date2 = AddYears(v.Date1, 1) - 1;
    }
    v.Words = i < n ? CgaIntervalWords(v.Date1, v.Date2) : std::string();
  }
}

namespace {
double Round2(double x) { return RoundAmount(2, false, x); }
}  // namespace

// Works out the derived columns from the two inputs, Intaxin and Pe, which it leaves alone. It
// must go upwards, because each interval uses results of the one before. With 5 intervals, 1000 at
// 60% in the first claims 600 and adjusts nothing. If the second has no new tax and 80%, its
// Intaxadj is 1000, its baseline 60 and its Cgaprct 20, so Cgaamt is 1000 / 5 * 20 * 0.01 = 40.
void RecalcCga(TCgaEntry& e) {
  const int n = CgaIntervalCount(e.LandBuilding);
  double claimedBefore = 0;
  for (int b = 0; b < kCgaMaxIntervals; ++b) {
    TCgaInterval& v = e.Intervals[size_t(b)];
    if (b >= n) {
      // Clears results left from a time when the entry had ten intervals, as CgaTotals adds up the
      // whole array.
      v.Intaxcl = v.Intaxadj = v.Cgabase = v.Cgaprct = v.Cgaamt = 0;
      continue;
    }
    // Adds the claim recalculated on the previous pass; at the third interval this holds the
    // claims of the first two.
    if (b > 0) claimedBefore += e.Intervals[size_t(b - 1)].Intaxcl;
    v.Intaxcl = Round2(v.Intaxin * v.Pe * 0.01);
    // A running sum: the tax incurred in all earlier intervals, without the present one.
    v.Intaxadj = b == 0 ? 0 : e.Intervals[size_t(b - 1)].Intaxadj + e.Intervals[size_t(b - 1)].Intaxin;
    v.Cgabase = b < 2 ? e.Intervals[0].Pe : Round2(SafeDivide(v.Intaxadj, 100 * claimedBefore));
    v.Cgaprct = v.Pe - v.Cgabase;
    v.Cgaamt = Round2(v.Intaxadj / n * v.Cgaprct * 0.01);
  }
}

// The sums are rounded again because adding binary fractions can leave tiny remainders.
// Percentages and baselines are not totalled.
TCgaTotals CgaTotals(const TCgaEntry& e) {
  TCgaTotals t;
  for (const TCgaInterval& v : e.Intervals) {
    t.Intaxin += v.Intaxin;
    t.Intaxcl += v.Intaxcl;
    t.Cgaamt += v.Cgaamt;
  }
  t.Intaxin = Round2(t.Intaxin);
  t.Intaxcl = Round2(t.Intaxcl);
  t.Cgaamt = Round2(t.Cgaamt);
  return t;
}

// An empty result means the value is accepted. Zero passes, 100 passes as a percentage, and
// amounts have no upper limit.
std::string CgaValueMessage(double value, bool percentage) {
  if (value < 0) return SCgaNegative;
  if (percentage && value > 100) return SCgaOver100;
  return {};
}

// When no asset has this code the default TCgaAsset comes back, and callers take Record 0 as "not
// found". The left join still finds an asset whose category is missing.
TCgaAsset FindCgaAsset(const std::string& code) {
  TCgaAsset a;
  auto q = NewQuery();
  SetQuerySql(*q,
              "select a.record, a.sname, b.assettype from asset a left join assetcat b on "
              "(a.catrecno=b.record) where a.code=:cCode",
              {{"cCode", Variant(code)}});
  q->Open();
  if (q->Eof()) return a;
  a.Record = q->FieldByName("record")->AsInteger();
  a.Name = q->FieldByName("sname")->AsString();
  a.LandBuilding = IsLandAndBuildingType(q->FieldByName("assettype")->AsString());
  return a;
}

// Tests in order for a blank code, an unknown asset and, when adding, an asset that already has
// CGA rows. An empty result means the code is good. The last test is skipped for a change, where
// the asset's rows are expected to exist.
std::string CgaCodeMessage(const std::string& code, bool adding) {
  if (Trim(code).empty()) return SGstSubFieldBlank;
  const TCgaAsset a = FindCgaAsset(code);
  if (a.Record == 0) return SCgaCodeInvalid;
  if (adding) {
    auto q = NewQuery();
    SetQuerySql(*q, "select count(record) as nRecords from cgacalc where assrecno=:nAssrecno and record>0 ",
                {{"nAssrecno", Variant(a.Record)}});
    q->Open();
    if (!q->Eof() && q->Fields()[0]->AsInteger() > 0) return SCgaDuplicate;
  }
  return {};
}

// For an asset without rows the entry comes back with an empty Code and both dates set to
// programDate; Load recognises a missing entry by that empty Code.
TCgaEntry LoadCga(int32_t asset, TDateTime programDate) {
  TCgaEntry e;
  e.Asset = asset;
  e.Date1 = e.Date2 = programDate;
  auto q = NewQuery();
  SetQuerySql(*q,
              "select a.*, b.code, b.sname, c.assettype from cgacalc a left join asset b on "
              "(a.assrecno=b.record) left join assetcat c on (b.catrecno=c.record) where "
              "a.assrecno=:nAssrecno order by a.assrecno, a.interval",
              {{"nAssrecno", Variant(asset)}});
  q->Open();
  // The heading values are repeated on each row, so the first one supplies them. The query is not
  // advanced here, and the loop below starts on this same row.
  if (!q->Eof()) {
    e.Code = q->FieldByName("code")->AsString();
    e.Name = q->FieldByName("sname")->AsString();
    e.Date1 = q->FieldByName("date1")->AsDateTime();
    e.Date2 = q->FieldByName("date2")->AsDateTime();
    e.LandBuilding = IsLandAndBuildingType(q->FieldByName("assettype")->AsString());
  }
  const int n = CgaIntervalCount(e.LandBuilding);
  for (; !q->Eof(); q->Next()) {
    const int i = q->FieldByName("interval")->AsInteger();
    // Keeps the array index in range and drops rows beyond the asset's count, such as interval 7
    // of an asset with 5.
    if (i < 1 || i > n) continue;
    TCgaInterval& v = e.Intervals[size_t(i - 1)];
    v.Intaxin = q->FieldByName("intaxin")->AsFloat();
    v.Pe = q->FieldByName("pe")->AsFloat();
    v.Intaxcl = q->FieldByName("intaxcl")->AsFloat();
    v.Cgabase = q->FieldByName("cgabase")->AsFloat();
    v.Intaxadj = q->FieldByName("intaxadj")->AsFloat();
    v.Cgaprct = q->FieldByName("cgaprct")->AsFloat();
    v.Cgaamt = q->FieldByName("cgaamt")->AsFloat();
  }
  // Interval dates and words are derived afresh from the first period instead of being read from
  // the rows. The amounts stay as stored.
  SetCgaIntervals(e);
  return e;
}

// Replaces the asset's rows as a whole: the old ones are deleted and 5 or 10 new ones inserted,
// including intervals that are all zero. Dates and words are rebuilt on a copy, but amounts are
// written as given, so the caller must have run RecalcCga. afterRow gets the interval number, from
// 1, while the transaction is still open.
void SaveCga(const TCgaEntry& entry, const std::function<void(int interval)>& afterRow) {
  TCgaEntry e = entry;
  SetCgaIntervals(e);
  const int n = CgaIntervalCount(e.LandBuilding);
  InCompanyTransaction({"cgacalc"}, [&] {
    auto del = NewQuery();
    SetQuerySql(*del, "delete from cgacalc where assrecno=:nAssrecno", {{"nAssrecno", Variant(e.Asset)}});
    del->ExecSQL();
    auto ins = NewQuery();
    for (int i = 0; i < n; ++i) {
      const TCgaInterval& v = e.Intervals[size_t(i)];
      // Each row carries the first period in date1 and date2 beside its own interval dates;
      // LoadCga relies on that. The column name is quoted because INTERVAL is an SQL keyword.
      SetQuerySql(*ins,
                  "insert into cgacalc (assrecno, date1, date2, \"interval\", intwords, intdate1, intdate2, "
                  "intaxin, pe, intaxcl, cgabase, intaxadj, cgaprct, cgaamt) values (:nAssrecno, :dDate1, "
                  ":dDate2, :nInterval, :cIntwords, :dIntdate1, :dIntdate2, :nIntaxin, :nPe, :nIntaxcl, "
                  ":nCgabase, :nIntaxadj, :nCgaprct, :nCgaamt)",
                  {{"nAssrecno", Variant(e.Asset)},
                   {"dDate1", Variant::FromDate(e.Date1)},
                   {"dDate2", Variant::FromDate(e.Date2)},
                   {"nInterval", Variant(i + 1)},
                   {"cIntwords", Variant(v.Words)},
                   {"dIntdate1", Variant::FromDate(v.Date1)},
                   {"dIntdate2", Variant::FromDate(v.Date2)},
                   {"nIntaxin", Variant(v.Intaxin)},
                   {"nPe", Variant(v.Pe)},
                   {"nIntaxcl", Variant(v.Intaxcl)},
                   {"nCgabase", Variant(v.Cgabase)},
                   {"nIntaxadj", Variant(v.Intaxadj)},
                   {"nCgaprct", Variant(v.Cgaprct)},
                   {"nCgaamt", Variant(v.Cgaamt)}});
      ins->ExecSQL();
      if (afterRow) afterRow(i + 1);
    }
  });
}

// Takes the asset's record number, not that of a cgacalc row. An asset without rows is no error:
// the delete simply matches nothing.
void DeleteCga(int32_t asset) {
  InCompanyTransaction({"cgacalc"}, [&] {
    auto del = NewQuery();
    SetQuerySql(*del, "delete from cgacalc where assrecno=:nAssrecno", {{"nAssrecno", Variant(asset)}});
    del->ExecSQL();
  });
}

// --- The entry form ----------------------------------------------------------------------------

namespace {

constexpr const char* kCgaTitle = "Capital Goods Adjustment Data";

// With comma and point as separators, 1234.5 becomes "1,234.50"; CheckInput strips the commas
// again before it parses a field.
std::string Amount2(double v) { return FormatFloat("#,0.00", v, DefaultFormatSettings()); }

// The interval table's grid: one narrow column per value, no caption column.
TFieldGrid IntervalGrid() {
  TFieldGrid g;
  g.LabelWidth = 0;
  g.LabelGap = 0;
  g.FieldWidth = g.AmountWidth;
  g.ColumnGap = g.FollowGap;
  return g;
}

void SetBold(TControl& c, bool bold) {
  TFont f = c.Font();
  f.Bold = bold;
  c.SetFont(f);
}

}  // namespace

// Builds and arranges the controls and attaches their handlers, but loads no entry: asset is a
// record number kept in asset_ until FirstShow, when the mode is known.
TfrmCgacalcd::TfrmCgacalcd(int32_t asset) : TEntryForm("frmCgacalcd"), intervalFields(IntervalGrid()), asset_(asset) {
  SetEnterAsTab(true);
  grpAsset.SetCaption("Asset");
  grpIntervals.SetCaption("");
  edtCode.SetCharCase(TEditCharCase::UpperCase);
  edtCode.SetMaxLength(30);
  lblLandbldg.SetCaption("* LAND AND BUILDING *");
  assetFields.Add("C&ode (F2):", edtCode).Width(TFieldWidth::Code);
  assetFields.Add("", staSname).Follows().Width(TFieldWidth::Units).Units(30);
  assetFields.Add("1st &Period:", datDate1).Width(TFieldWidth::Date);
  assetFields.Add("To", datDate2).Follows(3).Width(TFieldWidth::Date);
  assetFields.Add("", lblLandbldg).Follows().Width(TFieldWidth::Units).Units(20);
  assetFields.Arrange();

  // Headings on two lines over the columns.
  const char* top[] = {"Interval", "Input Tax", "PE %", "Input Tax", "CGA %", "Input Tax", "CGA", "CGA"};
  const char* bottom[] = {"", "Incurred", "", "Claimed", "Baseline", "To Be Adj.", "%", "Amount"};
  for (int col = 0; col < 8; ++col) {
    for (int line = 0; line < 2; ++line) {
      const char* text = line == 0 ? top[col] : bottom[col];
      auto l = std::make_unique<TLabel>(&grpIntervals, "lblHead" + std::to_string(line) + std::to_string(col));
      l->SetCaption(text);
      if (col > 0) l->SetAlignment(taRightJustify);
      // Grid column 1 belongs to the interval's words, which have no heading, so headings after
      // the first move one to the right: "PE %" is heading 2 and sits in column 3.
      intervalFields.Add("", *l).At(line, col == 0 ? 0 : col + 1).CaptionAt(TCaptionPlace::None);
      // The form keeps the labels alive here; the grid was given only a reference.
      headings.push_back(std::move(l));
    }
  }
  for (int i = 1; i <= kCgaMaxIntervals; ++i) {
    TRow& r = rows[size_t(i - 1)];
    const std::string n = std::to_string(i);
    r.lblInt = std::make_unique<TLabel>(&grpIntervals, "lblInt" + n);
    r.lblIntw = std::make_unique<TLabel>(&grpIntervals, "lblInt" + n + "w");
    r.edtIntaxin = std::make_unique<TEdit>(&grpIntervals, "edtIntaxin" + n);
    r.edtPe = std::make_unique<TEdit>(&grpIntervals, "edtPe" + n);
    r.staIntaxcl = std::make_unique<TLabel>(&grpIntervals, "staIntaxcl" + n);
    r.staCgabase = std::make_unique<TLabel>(&grpIntervals, "staCgabase" + n);
    r.staIntaxadj = std::make_unique<TLabel>(&grpIntervals, "staIntaxadj" + n);
    r.staCgaprct = std::make_unique<TLabel>(&grpIntervals, "staCgaprct" + n);
    r.staCgaamt = std::make_unique<TLabel>(&grpIntervals, "staCgaamt" + n);
    // "&1" .. "&5", then "&6*" .. "&9*" and "1&0*".
    r.lblInt->SetCaption(i < 6 ? "&" + n : (i < 10 ? "&" + n + "*" : std::string("1&0*")));
    // The number is the row's shortcut key, and pressing it leads to the row's input tax field.
    r.lblInt->SetFocusControl(r.edtIntaxin.get());
    // The two heading lines take rows 0 and 1, so interval 1 is in row 2.
    const int row = i + 1;
    intervalFields.Add("", *r.lblInt).At(row, 0).Width(TFieldWidth::Units).Units(3).CaptionAt(TCaptionPlace::None);
    intervalFields.Add("", *r.lblIntw).Follows().Width(TFieldWidth::Units).Units(13).CaptionAt(TCaptionPlace::None);
    // The seven values fill columns 2 to 8 in this order, and the totals below use columns 2, 4
    // and 8 to stand under Intaxin, Intaxcl and Cgaamt. Changing the order means moving headings
    // and totals too.
    int col = 2;
    for (TControl* c : std::initializer_list<TControl*>{r.edtIntaxin.get(), r.edtPe.get(), r.staIntaxcl.get(),
                                                        r.staCgabase.get(), r.staIntaxadj.get(), r.staCgaprct.get(),
                                                        r.staCgaamt.get()}) {
      intervalFields.Add("", *c).At(row, col++).CaptionAt(TCaptionPlace::None);
      if (auto* l = dynamic_cast<TLabel*>(c)) {
        l->SetAutoSize(false);
        l->SetAlignment(taRightJustify);
      }
    }
    for (TEdit* e : {r.edtIntaxin.get(), r.edtPe.get()}) {
      // i and e are captured by value because the loop moves on; the check tells the percentage
      // field from the amount field by comparing pointers.
      AddFieldCheck(*e, [this, i, e] { return CheckInput(i, e == rows[size_t(i - 1)].edtPe.get()); });
      e->OnChange = [this](TUiComponent&) {
        // Filling the fields before the form is visible must not ask for a recalculation. Later
        // refills can raise this event as well, which is why Load and cmdRecalcClick clear the
        // flag after ShowEntry, not before.
        if (!Visible()) return;
        recalcPending_ = true;
        SetBold(cmdRecalc, true);
      };
      WatchField(*e);
    }
  }
  lblTotals.SetCaption("TOTALS:");
  intervalFields.Add("", lblTotals).At(kCgaMaxIntervals + 2, 0).CaptionAt(TCaptionPlace::None);
  intervalFields.Add("", staIntaxinttl).At(kCgaMaxIntervals + 2, 2).CaptionAt(TCaptionPlace::None);
  intervalFields.Add("", staIntaxclttl).At(kCgaMaxIntervals + 2, 4).CaptionAt(TCaptionPlace::None);
  intervalFields.Add("", staCgaamtttl).At(kCgaMaxIntervals + 2, 8).CaptionAt(TCaptionPlace::None);
  lblNote.SetCaption("* Land and building assets only");
  intervalFields.Add("", lblNote).At(kCgaMaxIntervals + 3, 0, 3).CaptionAt(TCaptionPlace::None);
  for (TLabel* l : {&staIntaxinttl, &staIntaxclttl, &staCgaamtttl}) {
    l->SetAutoSize(false);
    l->SetAlignment(taRightJustify);
  }
  intervalFields.Arrange();

  cmdRecalc.SetCaption("&Recalc");
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  SetSaveButton(cmdOK);
  cmdRecalc.OnClick = [this](TUiComponent&) { cmdRecalcClick(); };
  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  dbNav.SetVisible(false);
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) {
    // Without a list, or with the list at its end, there is no row to load and the present entry
    // stays on screen.
    if (BrowseList == nullptr || BrowseList->Eof()) return;
    asset_ = BrowseList->FieldByName("assrecno")->AsInteger();
    Load(asset_);
  };
  // Lets go of the list's query on closing, since it belongs to the list form and not to this one.
  AddCloseHandler([this] { dbNav.SetDataSource(nullptr); });
  LayoutDialog(*this, assetFields.Grid(), {&grpAsset, &grpIntervals}, {&dbNav, &cmdRecalc, &cmdOK, &cmdCancel});

  AddFieldCheck(edtCode, [this] { return CheckCode(); });
  AddFieldCheck(datDate1, [this] { return CheckDate(false); });
  AddFieldCheck(datDate2, [this] { return CheckDate(true); });
  WatchField(edtCode);
  WatchField(datDate1);
  WatchField(datDate2);
  edtCode.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    // F2 does nothing while the code is read-only. Setting key to 0 marks it as used, and if
    // nothing is picked the typed code stays.
    if (key != VK_F2 || edtCode.ReadOnly()) return;
    key = 0;
    if (const auto code = PickCode(lookup::Assets, edtCode.Text())) {
      edtCode.SetText(*code);
      edtCode.SetFocus();
    }
  };
  SetDiscardQuestion(SCgaDiscard);
}

// Detaches the navigator again for a form that is destroyed without having been closed.
TfrmCgacalcd::~TfrmCgacalcd() { dbNav.SetDataSource(nullptr); }

void TfrmCgacalcd::FirstShow() {
  // The mode has to be set first: Load and the lines below ask for it.
  ModeFromTag({.Add = code::CapitalGoodsAdjustmentsAdd, .Change = code::CapitalGoodsAdjustmentsChange,
               .Display = code::CapitalGoodsAdjustmentsDisplay});
  // Adding starts from asset 0, which gives an empty entry dated with the program date.
  Load(Adding() ? 0 : asset_);
  SetEntryCaption(kCgaTitle);
  // The interval fields become read-only one by one instead of being disabled with their group.
  // Display mode ends here, before the focus would go to the code field in the disabled group.
  if (Displaying()) {
    grpAsset.SetEnabled(false);
    for (TRow& r : rows)
      for (TEdit* e : {r.edtIntaxin.get(), r.edtPe.get()}) {
        e->SetReadOnly(true);
        e->SetTabStop(false);
      }
    cmdRecalc.SetVisible(false);
    ShowDisplayNavigator(dbNav, dtsList_, BrowseList, cmdOK, cmdCancel, {});
    return;
  }
  edtCode.SetFocus();
}

void TfrmCgacalcd::Load(int32_t asset) {
  TLoadScope loading(*this);
  // The asset's rows, kept before they are read: a change between the two refuses the save rather
  // than being missed.
  loaded_ = asset;
  LoadedRows().Clear();
  if (EntryMode() == TEntryMode::Change && asset > 0) LoadedRows().KeepStored("cgacalc", "assrecno", asset);
  entry_ = LoadCga(asset, ProgramDate);
  hasEntry_ = !entry_.Code.empty();
  // With no entry found there is nothing stored to compare with at saving.
  if (!hasEntry_) LoadedRows().Clear();
  // With no rows, LoadCga could not learn the kind of asset, so it is looked up from the code
  // still in the field. The intervals are then rebuilt because their number depends on it.
  if (!hasEntry_ && !Trim(edtCode.Text()).empty() && asset != 0) {
    const TCgaAsset a = FindCgaAsset(edtCode.Text());
    entry_.LandBuilding = a.LandBuilding;
    SetCgaIntervals(entry_);
  }
  ShowEntry();
  recalcPending_ = false;
  SetBold(cmdRecalc, false);
}

void TfrmCgacalcd::ShowStoredAgain() { Load(loaded_); }

// Writes entry_ into all fields, including the code, so whatever was typed there and not yet
// copied to entry_ is lost.
void TfrmCgacalcd::ShowEntry() {
  TLoadScope loading(*this);
  edtCode.SetText(entry_.Code);
  staSname.SetCaption(entry_.Name);
  datDate1.SetDate(entry_.Date1);
  datDate2.SetDate(entry_.Date2);
  for (int i = 0; i < kCgaMaxIntervals; ++i) {
    const TCgaInterval& v = entry_.Intervals[size_t(i)];
    TRow& r = rows[size_t(i)];
    r.edtIntaxin->SetText(Amount2(v.Intaxin));
    r.edtPe->SetText(Amount2(v.Pe));
    r.staIntaxcl->SetCaption(Amount2(v.Intaxcl));
    r.staCgabase->SetCaption(Amount2(v.Cgabase));
    r.staIntaxadj->SetCaption(Amount2(v.Intaxadj));
    r.staCgaprct->SetCaption(Amount2(v.Cgaprct));
    r.staCgaamt->SetCaption(Amount2(v.Cgaamt));
  }
  const TCgaTotals t = CgaTotals(entry_);
  staIntaxinttl.SetCaption(Amount2(t.Intaxin));
  staIntaxclttl.SetCaption(Amount2(t.Intaxcl));
  staCgaamtttl.SetCaption(Amount2(t.Cgaamt));
  // Reads the dates back from the date fields, so those must have been filled above or the entry's
  // dates would be overwritten with the old ones.
  ShowLabels();
  SetInputsState();
}

// Refreshes the interval dates and words from the date fields at once; amounts wait for a
// recalculation.
void TfrmCgacalcd::ShowLabels() {
  entry_.Date1 = datDate1.Date();
  entry_.Date2 = datDate2.Date();
  SetCgaIntervals(entry_);
  for (int i = 0; i < kCgaMaxIntervals; ++i) rows[size_t(i)].lblIntw->SetCaption(entry_.Intervals[size_t(i)].Words);
  lblLandbldg.SetVisible(entry_.LandBuilding);
}

void TfrmCgacalcd::SetInputsState() {
  // In display mode FirstShow has made the inputs read-only, and going on would open intervals 6
  // to 10 of a land and building asset for typing.
  if (Displaying()) return;
  // Index 5 is interval 6, the first that other assets do not have.
  for (int i = 5; i < kCgaMaxIntervals; ++i)
    for (TEdit* e : {rows[size_t(i)].edtIntaxin.get(), rows[size_t(i)].edtPe.get()}) {
      e->SetReadOnly(!entry_.LandBuilding);
      e->SetTabStop(entry_.LandBuilding);
      e->SetColor(entry_.LandBuilding ? clWindow : clBtnFace);
    }
}

// Copies just the two input columns; the derived amounts in entry_ stay as last calculated until
// RecalcCga runs.
void TfrmCgacalcd::ReadInputs() {
  for (int i = 0; i < kCgaMaxIntervals; ++i) {
    entry_.Intervals[size_t(i)].Intaxin = SafeStrToFloat(rows[size_t(i)].edtIntaxin->Text());
    entry_.Intervals[size_t(i)].Pe = SafeStrToFloat(rows[size_t(i)].edtPe->Text());
  }
}

std::string TfrmCgacalcd::CheckCode() {
  const std::string code = Trim(edtCode.Text());
  const std::string message = CgaCodeMessage(code, Adding());
  const TCgaAsset a = FindCgaAsset(code);
  staSname.SetCaption(a.Name);
  // An unknown code clears the name but keeps the previous kind of asset. A duplicate one still
  // updates name and intervals, though its message is returned.
  if (a.Record != 0) {
    entry_.LandBuilding = a.LandBuilding;
    ShowLabels();
    SetInputsState();
  }
  return message;
}

std::string TfrmCgacalcd::CheckDate(bool second) {
  TDateEdit& field = second ? datDate2 : datDate1;
  if (field.IsBlank()) field.SetDate(ProgramDate);
  // The two dates are judged as a pair, so a mark on the other field is cleared before this one is
  // checked; correcting either date settles both. Equal dates are accepted.
  MarkField(second ? datDate1 : datDate2, "");
  std::string message;
  if (datDate2.Date() < datDate1.Date()) message = second ? SCgaEndBeforeStart : SCgaStartAfterEnd;
  ShowLabels();
  return message;
}

std::string TfrmCgacalcd::CheckInput(int interval, bool percentage) {
  // Intervals 6 to 10 are closed for other assets, so their contents must not block a save.
  if (!entry_.LandBuilding && interval > 5) return {};
  TEdit& e = percentage ? Pe(interval) : Intaxin(interval);
  const std::string text = StripCommas(Trim(e.Text()));
  // "1,234.5" is read as 1234.5 and shown as 1,234.50. Blank or unreadable text counts as 0 and is
  // replaced by 0.00.
  const double value = text.empty() || !IsNumberText(text) ? 0.0 : SafeStrToFloat(text);
  {
    TLoadScope keep(*this);
    // Reformatting the text is not an edit by the user, so the changed state is put back as it
    // was.
    const bool changed = FieldsChanged();
    e.SetText(Amount2(value));
    SetFieldsChanged(changed);
  }
  (percentage ? entry_.Intervals[size_t(interval - 1)].Pe : entry_.Intervals[size_t(interval - 1)].Intaxin) = value;
  // The input tax total follows each amount immediately; the other two totals need the derived
  // columns and wait for a recalculation.
  if (!percentage) {
    ReadInputs();
    staIntaxinttl.SetCaption(Amount2(CgaTotals(entry_).Intaxin));
  }
  return CgaValueMessage(value, percentage);
}

void TfrmCgacalcd::cmdRecalcClick() {
  ReadInputs();
  // For a new entry the typed code must reach entry_ first, because ShowEntry writes entry_.Code
  // back into the field and would otherwise wipe it.
  if (!hasEntry_) {
    const TCgaAsset a = FindCgaAsset(Trim(edtCode.Text()));
    entry_.Code = Trim(edtCode.Text());
    entry_.Name = a.Name;
    entry_.LandBuilding = a.LandBuilding;
  }
  entry_.Date1 = datDate1.Date();
  entry_.Date2 = datDate2.Date();
  SetCgaIntervals(entry_);
  RecalcCga(entry_);
  // Refilling the fields must neither set nor clear the record of the user's own changes.
  const bool changed = FieldsChanged();
  ShowEntry();
  SetFieldsChanged(changed);
  recalcPending_ = false;
  SetBold(cmdRecalc, false);
  if (edtCode.CanFocus()) edtCode.SetFocus();
}

void TfrmCgacalcd::cmdOKClick() {
  if (!CheckAllFields()) return;
  // Brings the displayed figures up to date with the inputs before they are saved.
  if (recalcPending_) cmdRecalcClick();
  ReadInputs();
  const TCgaAsset a = FindCgaAsset(Trim(edtCode.Text()));
  entry_.Asset = a.Record;
  entry_.Code = Trim(edtCode.Text());
  entry_.Name = a.Name;
  entry_.LandBuilding = a.LandBuilding;
  entry_.Date1 = datDate1.Date();
  entry_.Date2 = datDate2.Date();
  // Runs even when nothing was pending, since SaveCga stores the amounts as they stand and the
  // kind of asset has just been looked up again.
  RecalcCga(entry_);
  SettingsBlock[slot::CurrentItemCode] = Variant(entry_.Code);
  const bool adding = Adding();
  // The rows and the log line share one transaction, so neither is kept without the other. If it
  // fails, the form stays open with its fields and its changed state.
  if (!SaveInTransaction({"cgacalc", "userlog"}, [&] {
        SaveCga(entry_);
        WriteUserLog(adding ? "Add CGA" : "Change CGA", adding ? "ADD" : "CHANGE", entry_.Code + ", " + entry_.Name);
      }, SRecordNotSaved, this)) {
    edtCode.SetFocus();
    return;
  }
  SettingsBlock[slot::SelectedRecord] = Variant(entry_.Asset);
  SetFieldsChanged(false);
  // A change closes the form, while adding goes on with an empty entry for the next asset.
  if (!adding) {
    SetModalResult(TModalResult::OK);
    Close();
    return;
  }
  CountAddedEntry();
  {
    TLoadScope loading(*this);
    edtCode.SetText("");
  }
  Load(0);
  SetEntryCaption(kCgaTitle);
  edtCode.SetFocus();
}

}  // namespace tb
