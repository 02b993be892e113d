/*
 * Shows one row of the table prefer in a tabbed window and writes back what the user changed. The
 * Build methods create the pages and note in bindings_, glRows_ and numberRows_ which control
 * belongs to which column; WireChecks then hangs checks and change tracking on those lists, so it
 * has to run after them. On the first showing LoadRow reads the row into loaded_ (values as
 * edited) and stored_ (values as read), and FillControls shows loaded_. A save goes the other way:
 * EditedRow builds a row from the controls, and SaveRow plans the updates from its difference to
 * loaded_. The updates and the log row share one transaction, and the shared settings are
 * refreshed only after it has succeeded. The mail test and the save are linked through
 * emailVerified_ and mailTestPassed_.
 */
#include "shell/prefer.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "app/data/settings.h"
#include "app/forms/columnwidths.h"
#include "app/forms/screens.h"
#include "app/forms/helpform.h"
#include "app/forms/savetx.h"
#include "app/services/dslookup.h"
#include "app/services/moduleaccess.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "platform/db/dbtypes.h"
#include "platform/db/field.h"
#include "platform/mail/smtpclient.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"
#include "shell/commands.h"
#include "shell/main.h"

namespace tb::shell {

// Points at the form from its first showing until it closes. FormClose and the destructor clear it
// only while it still points at their own form, so one form going away can't wipe the pointer to
// another.
TfrmPrefer* frmPrefer = nullptr;
// Called with the statement's number inside the save transaction, just before each planned update.
// It is empty unless someone sets it, so SaveRow tests it first; an exception it throws leaves the
// transaction body like one from the update itself.
std::function<void(int)> TfrmPrefer::BeforeStatement;

namespace {

// Serves both as the window title and as the text of the user log row, so a change here changes
// what new log rows say.
constexpr const char* kCaption = "Change Preferences";
constexpr uint16_t kF2 = 0x71;
// The width the mail password column needs for an enciphered password of 30 characters.
constexpr int kPasswordColumnWidth = 100;

// The numbering rows by inner page, in page order; the switch decides whether a row shows.
enum class TRowSwitch { Always, Quotations, SalesOrders, Consign, ConsignCreditors, PurchaseOrders, Never };
// Page indexes both the pages array in BuildSourceDocsPage and the y array in LayoutHiddenRows, so
// it must stay within 0 to 3. Stem yields the row's four column names through StemColumns and also
// ends the names of its controls.
struct TRowDef {
  int Page;  // 0 GL, 1 DL, 2 CL, 3 SL
  const char* Caption;
  const char* Stem;
  TRowSwitch Switch;
};
// LayoutHiddenRows pairs this table with numberRows_ by index, which holds because
// BuildSourceDocsPage pushes exactly one row per entry in this order. Rows of the same page are
// stacked in table order, so moving an entry moves it on the screen.
constexpr TRowDef kRows[] = {
    {0, "&Receipt:", "rct", TRowSwitch::Always},
    {0, "&Journal Vr.:", "jv", TRowSwitch::Always},
    {0, "Pett&y Cash Vr.:", "pc", TRowSwitch::Always},
    {0, "Pay&ment Vr.:", "pv", TRowSwitch::Always},
    {0, "&Other Vr.:", "ot", TRowSwitch::Always},
    {1, "&Invoice/DO:", "inv", TRowSwitch::Always},
    {1, "Cr&edit Note:", "cn", TRowSwitch::Always},
    {1, "De&bit Note:", "dn", TRowSwitch::Always},
    {1, "&Quotation:", "qt", TRowSwitch::Quotations},
    {1, "Sales Order:", "ord", TRowSwitch::SalesOrders},
    {1, "Consi&gn. Dlvry:", "csn", TRowSwitch::Consign},
    {1, "Consign. Sales:", "csnsale", TRowSwitch::Consign},
    {1, "Consign. Retn.:", "csnretn", TRowSwitch::Consign},
    {1, "&POS:", "pos", TRowSwitch::Never},
    {2, "&Debit Note:", "cdn", TRowSwitch::Always},
    {2, "P&urchase Order:", "po", TRowSwitch::PurchaseOrders},
    {2, "Con&sign. Retn.:", "csncretn", TRowSwitch::ConsignCreditors},
    {2, "Consign. Sales:", "csncsale", TRowSwitch::ConsignCreditors},
    {3, "Adjus&tment:", "sa", TRowSwitch::Always},
};

// Decides visibility only. A row that is not shown, the Never one included, still has its
// controls, stays bound and takes part in loading and saving.
bool RowShown(TRowSwitch s) {
  switch (s) {
    case TRowSwitch::Always: return true;
    case TRowSwitch::Quotations: return SettingsBlock[slot::QuotationsOn].AsBoolean();
    case TRowSwitch::SalesOrders: return SettingsBlock[slot::SalesOrdersOn].AsBoolean();
    case TRowSwitch::Consign: return DebtorConsignmentOn;
    case TRowSwitch::ConsignCreditors: return CreditorConsignmentOn;
    case TRowSwitch::PurchaseOrders: return SettingsBlock[slot::PurchaseOrdersOn].AsBoolean();
    case TRowSwitch::Never: return false;
  }
  return false;
}

// The position ties the stored text to the costing combo's item: "MA" is index 2 and so selects
// the third item. FillControls and EditedRow both rely on it, so this list and the items set in
// BuildMiscPage must keep the same order.
constexpr const char* kCostMethods[] = {"FIFO", "LIFO", "MA", "SC"};

// A Variant of the loaded value's kind from a control's text.
Variant TypedLike(const Variant& loaded, const std::string& text) {
  // The kind of the loaded value decides, not the kind of control: a spin edit over a text column
  // gives text back. Keeping the kind lets the edited row be compared with the loaded one value by
  // value.
  switch (loaded.VarType()) {
    case varSmallint: case varInteger: case varInt64: {
      // A text that is no whole number (a port typed wrongly) reads as 0.
      const std::string t = Trim(text);
      int32_t n = 0;
      const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
      // The whole trimmed text has to be consumed without error. "587" gives 587, while "58x"
      // stops at the x and gives 0; an empty text and a number too large for 32 bits also give 0.
      return Variant(ec == std::errc() && end == t.data() + t.size() ? n : 0);
    }
    default: return Variant(text);
  }
}

// The value an empty column of the type shows: texts "", numbers 0, switches False; dates and
// the rest stay Null.
Variant EmptyValueOf(TFieldType type) {
  // Null is replaced so that an untouched empty column equals what its control gives back: a Null
  // text loads as "" and the empty edit also reads "", so merely opening the window makes no
  // difference between the two rows.
  switch (type) {
    case ftString: case ftFixedChar: case ftWideString: return Variant(std::string());
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: return Variant(int32_t(0));
    case ftBoolean: return Variant(false);
    default: return Variant::Null();
  }
}

}  // namespace

// A bound control and its column of prefer.
struct TfrmPrefer::TBinding {
  // The control is not owned here; it is a member of the form or was adopted by one of its pages.
  // The column is the lower-case field name under which loaded_ keeps the value.
  TControl* Control;
  std::string Column;
};

// --- Construction -----------------------------------------------------------------------------

TfrmPrefer::TfrmPrefer()
    : TEntryForm("frmPrefer"),
      pgcPrefer(this, "pgcPrefer"),
      tabCompany(&pgcPrefer, "tabCompany"),
      tabGlcodes(&pgcPrefer, "tabGlcodes"),
      tabSourcedocs(&pgcPrefer, "tabSourcedocs"),
      tabEmail(&pgcPrefer, "tabEmail"),
      tabStockbal(&pgcPrefer, "tabStockbal"),
      tabControl(&pgcPrefer, "tabControl"),
      tabEinvoice(&pgcPrefer, "tabEinvoice"),
      tabMisc(&pgcPrefer, "tabMisc"),
      grpDetails(&tabCompany, "grpDetails"),
      edtConumber(&grpDetails, "edtConumber"),
      edtCocode(&grpDetails, "edtCocode"),
      edtCoadd1(&grpDetails, "edtCoadd1"),
      edtCoadd2(&grpDetails, "edtCoadd2"),
      edtCoadd3(&grpDetails, "edtCoadd3"),
      edtCotel1(&grpDetails, "edtCotel1"),
      edtCotel2(&grpDetails, "edtCotel2"),
      edtCofax(&grpDetails, "edtCofax"),
      edtCocontact(&grpDetails, "edtCocontact"),
      edtCodesignate(&grpDetails, "edtCodesignate"),
      edtCoemail(&grpDetails, "edtCoemail"),
      edtCowebsite(&grpDetails, "edtCowebsite"),
      datEntrydate1(&grpDetails, "datEntrydate1"),
      datEntrydate2(&grpDetails, "datEntrydate2"),
      chkChgafterprint(&grpDetails, "chkChgafterprint"),
      chkAsk4date(&grpDetails, "chkAsk4date"),
      chkBatches(&grpDetails, "chkBatches"),
      spnFiscalmonth1(&grpDetails, "spnFiscalmonth1"),
      spnCurrentyear(&grpDetails, "spnCurrentyear"),
      spnDecplaces(&grpDetails, "spnDecplaces"),
      spnQtydecplaces(&grpDetails, "spnQtydecplaces"),
      spnAge1(&grpDetails, "spnAge1"),
      spnAge2(&grpDetails, "spnAge2"),
      spnAge3(&grpDetails, "spnAge3"),
      spnAge4(&grpDetails, "spnAge4"),
      spnAge5(&grpDetails, "spnAge5"),
      chkAgefollowmonth(&grpDetails, "chkAgefollowmonth"),
      grpGlcodes(&tabGlcodes, "grpGlcodes"),
      edtDefsales(&grpGlcodes, "edtDefsales"),
      edtDefsalesretn(&grpGlcodes, "edtDefsalesretn"),
      edtDefcashsale(&grpGlcodes, "edtDefcashsale"),
      edtDefroundingadj(&grpGlcodes, "edtDefroundingadj"),
      edtDefdrctrl(&grpGlcodes, "edtDefdrctrl"),
      edtDefpurchases(&grpGlcodes, "edtDefpurchases"),
      edtDefpurchasesretn(&grpGlcodes, "edtDefpurchasesretn"),
      edtDefcashpur(&grpGlcodes, "edtDefcashpur"),
      edtDefcrctrl(&grpGlcodes, "edtDefcrctrl"),
      pgcSourcedocs(&tabSourcedocs, "pgcSourcedocs"),
      tabGl(&pgcSourcedocs, "tabGl"),
      tabDl(&pgcSourcedocs, "tabDl"),
      tabCl(&pgcSourcedocs, "tabCl"),
      tabSl(&pgcSourcedocs, "tabSl"),
      grpEmail(&tabEmail, "grpEmail"),
      edtEmailsvr(&grpEmail, "edtEmailsvr"),
      chkEmailsecure(&grpEmail, "chkEmailsecure"),
      edtEmailsmtpport(&grpEmail, "edtEmailsmtpport"),
      edtEmailname(&grpEmail, "edtEmailname"),
      edtEmailpass(&grpEmail, "edtEmailpass"),
      edtEmailfrom(&grpEmail, "edtEmailfrom"),
      spnEmailpausecnt(&grpEmail, "spnEmailpausecnt"),
      spnEmailpausetime(&grpEmail, "spnEmailpausetime"),
      cmdTest(&grpEmail, "cmdTest"),
      grpSalesinv(&tabControl, "grpSalesinv"),
      grpPurinv(&tabControl, "grpPurinv"),
      grpGeneral(&tabControl, "grpGeneral"),
      chkValidqt4inv(&grpSalesinv, "chkValidqt4inv"),
      chkOne2oneqt4inv(&grpSalesinv, "chkOne2oneqt4inv"),
      chkValidpo4apinv(&grpPurinv, "chkValidpo4apinv"),
      chkOne2onepo4apinv(&grpPurinv, "chkOne2onepo4apinv"),
      chkAutoassignonly(&grpGeneral, "chkAutoassignonly"),
      chkRounding(&grpGeneral, "chkRounding"),
      chkAllowprevyrupd(&grpGeneral, "chkAllowprevyrupd"),
      chkPostnetsales(&grpGeneral, "chkPostnetsales"),
      chkShowreset(&grpGeneral, "chkShowreset"),
      chkCoeinv(&tabEinvoice, "chkCoeinv"),
      edtCotin(&tabEinvoice, "edtCotin"),
      edtCoicno(&tabEinvoice, "edtCoicno"),
      edtCopassportno(&tabEinvoice, "edtCopassportno"),
      edtCosstno(&tabEinvoice, "edtCosstno"),
      edtCotourtaxregnno(&tabEinvoice, "edtCotourtaxregnno"),
      cboComsicrecno(&tabEinvoice, "cboComsicrecno"),
      spdSrchmsic(&tabEinvoice, "spdSrchmsic"),
      edtCobusidesc(&tabEinvoice, "edtCobusidesc"),
      edtBackupdir(&tabMisc, "edtBackupdir"),
      chkBackuponexit(&tabMisc, "chkBackuponexit"),
      grpStocks(&tabMisc, "grpStocks"),
      cboStkcostmethod(&grpStocks, "cboStkcostmethod"),
      chkAllownegstkqty(&grpStocks, "chkAllownegstkqty"),
      grpGst(&tabMisc, "grpGst"),
      edtDefpurtaxcode(&grpGst, "edtDefpurtaxcode"),
      edtDefsaletaxcode(&grpGst, "edtDefsaletaxcode"),
      grpReports(&tabMisc, "grpReports"),
      spnKey4rep(&grpReports, "spnKey4rep"),
      grpUserlog(&tabMisc, "grpUserlog"),
      chkLoguser(&grpUserlog, "chkLoguser"),
      spnLoglines(&grpUserlog, "spnLoglines"),
      spnClearlog(&grpUserlog, "spnClearlog"),
      grpOthers(&tabMisc, "grpOthers"),
      edtRmdrefresh(&grpOthers, "edtRmdrefresh"),
      radEan13(&grpOthers, "radEan13"),
      radCode39(&grpOthers, "radCode39"),
      radCode128(&grpOthers, "radCode128"),
      lblStatus(this, "lblStatus"),
      cmdNext(this, "cmdNext"),
      cmdOK(this, "cmdOK"),
      cmdCancel(this, "cmdCancel") {
  SetCaption(kCaption);
  SetBorderStyle(TBorderStyle::Single);
  SetPosition(TFormPosition::ScreenCenter);
  SetClientSize(640, 470);
  // With key preview the form sees a key press before the focused control does, which the Enter
  // handling in OnKeyPress below depends on.
  SetKeyPreview(true);

  pgcPrefer.SetBounds(8, 8, 624, 416);
  tabCompany.SetCaption("Company");
  tabGlcodes.SetCaption("GL Codes");
  tabSourcedocs.SetCaption("Source Docs");
  tabEmail.SetCaption("Email");
  tabStockbal.SetCaption("Stock Balances");
  // The page exists but its tab stays hidden; cmdNextClick skips it because of this flag, and
  // pgcPreferChange leaves it out of its list.
  tabStockbal.SetTabVisible(false);
  tabControl.SetCaption("Control");
  tabEinvoice.SetCaption("E-Invoicing");
  tabMisc.SetCaption("Miscellaneous");
  // The company page is built first because the next call works on companyFields_, which is empty
  // until then.
  BuildCompanyPage();
  LimitToColumnWidths(companyFields_, "prefer");
  BuildGlPage();
  BuildSourceDocsPage();
  BuildEmailPage();
  BuildControlPage();
  BuildEinvoicePage();
  BuildMiscPage();

  lblStatus.SetBounds(12, 440, 300, 18);
  TFont statusFont = lblStatus.Font();
  statusFont.Color = clRed;
  statusFont.Bold = true;
  lblStatus.SetFont(statusFont);
  lblStatus.Hide();
  cmdNext.SetBounds(380, 434, 80, 28);
  cmdNext.SetCaption("&Next");
  cmdOK.SetBounds(464, 434, 80, 28);
  cmdOK.SetCaption("Sa&ve");
  cmdCancel.SetBounds(548, 434, 84, 28);
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  SetSaveButton(cmdOK);

  // Must follow all the Build methods: it walks companyFields_, glRows_ and bindings_, and a
  // control added to them later would get neither its check nor change tracking.
  WireChecks();
  AddShowHandler([this] { FormShow(); });
  OnClose = [this](TUiComponent&, TCloseAction&) { FormClose(); };
  OnKeyPress = [this](TUiComponent&, char& key) {
    if (key != '\r') return;
    key = 0;  // Enter moves on and never saves
    SelectNext(true);
  };
  pgcPrefer.OnChange = [this](TUiComponent&) { pgcPreferChange(); };
  cmdNext.OnClick = [this](TUiComponent&) { cmdNextClick(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { cmdCancelClick(); };
  cmdTest.OnClick = [this](TUiComponent&) { cmdTestClick(); };
  chkCoeinv.OnClick = [this](TUiComponent&) { chkCoeinvClick(); };
  chkBatches.OnClick = [this](TUiComponent&) { chkBatchesClick(); };
  chkLoguser.OnClick = [this](TUiComponent&) { chkLoguserClick(); };
}

TfrmPrefer::~TfrmPrefer() {
  // Covers a form that is destroyed without having gone through FormClose.
  if (frmPrefer == this) frmPrefer = nullptr;
}

// Exact match on the stem, such as "inv" or "csnretn"; an unknown stem gives null. The pointer
// leads into numberRows_, which is filled only while the form is constructed, so it stays good for
// the form's life.
const TNumberRow* TfrmPrefer::NumberRow(const std::string& stem) const {
  for (const TNumberRow& row : numberRows_) {
    if (row.Stem == stem) return &row;
  }
  return nullptr;
}

// Compares addresses, not names, so the argument must be one of this form's own GL code edits; any
// other control gives null.
TLabel* TfrmPrefer::GlNameLabel(const TControl& edit) const {
  for (const TGlCodeRow& row : glRows_) {
    if (row.Edit == &edit) return row.Name;
  }
  return nullptr;
}

// The name must be in lower case, since LoadRow stores fields under lower-case names. A name not
// found in loaded_ shows as an empty value and is passed over by EditedRow, so a misspelt column
// raises no error here.
void TfrmPrefer::Bind(TControl& control, std::string column) { bindings_.push_back({&control, std::move(column)}); }

namespace {

TLabel& AddLabel(TWinControl& parent, const std::string& caption, int x, int y, int w, TControl* focus) {
  // Static, so the numbering runs on across all forms of the process and no two of these labels
  // share a name, even when the window is opened again.
  static int counter = 0;
  auto label = std::make_unique<TLabel>(&parent, "lblPrefer" + std::to_string(++counter));
  // The label sits 3 pixels below the given y so that its text lines up with the 22 pixel high
  // edit placed at the same y. Callers therefore pass the edit's own y.
  label->SetBounds(x, y + 3, w, 16);
  label->SetCaption(caption);
  label->SetFocusControl(focus);
  // The parent takes ownership; the reference handed back is good as long as the parent keeps the
  // label.
  return parent.Adopt(std::move(label));
}

void PlaceCheck(TCheckBox& box, const std::string& caption, int x, int y, int w) {
  box.SetBounds(x, y, w, 20);
  box.SetCaption(caption);
}

void PlaceSpin(TSpinEdit& spin, int x, int y, int w, int64_t lo, int64_t hi) {
  spin.SetBounds(x, y, w, 22);
  spin.SetRange(lo, hi);
}

}  // namespace

// Works in three steps: the rows are declared in companyFields_, Arrange places them, and the loop
// after it binds those with a column. The check given to a row is only stored here; WireChecks
// attaches it later. The checks capture references to members of the form and so must not outlive
// it.
void TfrmPrefer::BuildCompanyPage() {
  grpDetails.SetBounds(6, 6, 606, 376);
  grpDetails.SetCaption("Details");
  TFieldSet& f = companyFields_;
  const auto company = [](TEdit& e) { return [&e] { return CompanyFieldMessage(e.Name(), e.Text()); }; };
  f.Add("C&ompany No.:", edtConumber, "conumber").Checked(company(edtConumber));
  f.Add("Company ID:", edtCocode, "cocode").At(0, 1);
  f.Add("&Address:", edtCoadd1, "coadd1").At(1, 0, 2).Checked(company(edtCoadd1));
  f.Add("", edtCoadd2, "coadd2").At(2, 0, 2).Checked(company(edtCoadd2));
  f.Add("", edtCoadd3, "coadd3").At(3, 0, 2).Checked(company(edtCoadd3));
  f.Add("Telephone &1:", edtCotel1, "cotel1").Width(TFieldWidth::Code).Checked(company(edtCotel1));
  f.Add("&2:", edtCotel2, "cotel2").Follows(2).Width(TFieldWidth::Code).Checked(company(edtCotel2));
  f.Add("&Fax:", edtCofax, "cofax").Follows(3).Units(16).Checked(company(edtCofax));
  f.Add("&Contact Person:", edtCocontact, "cocontact").Checked(company(edtCocontact));
  f.Add("&Designation:", edtCodesignate, "codesignate").At(5, 1).Checked(company(edtCodesignate));
  f.Add("E-&Mail:", edtCoemail, "coemail").Checked(company(edtCoemail));
  f.Add("&Web Site:", edtCowebsite, "cowebsite").At(6, 1).Checked(company(edtCowebsite));
  // The two dates are judged as a pair. Both marks are cleared first, because correcting one date
  // can cure the error shown at the other. A blank in the checked field is reported before the
  // order, and the order is compared only when both are filled; equal dates pass, so a range of
  // one day is allowed.
  const auto entryDate = [this](TDateEdit& d) {
    return [this, &d] {
      MarkField(datEntrydate1, "");
      MarkField(datEntrydate2, "");
      if (d.IsBlank() || Trim(d.Text()).empty()) return std::string(SDateBlank);
      if (!datEntrydate1.IsBlank() && !datEntrydate2.IsBlank() && datEntrydate1.Date() > datEntrydate2.Date()) {
        return std::string(SDateOrder);
      }
      return std::string();
    };
  };
  f.Add("Allowed Da&tes:", datEntrydate1, "entrydate1").Width(TFieldWidth::Date).Checked(entryDate(datEntrydate1));
  f.Add("&To:", datEntrydate2, "entrydate2").Follows(3).Width(TFieldWidth::Date).Checked(entryDate(datEntrydate2));
  f.Add("Allow Chan&ge After Doc. Printed:", chkChgafterprint, "chgafterprint").Units(22);
  f.Add("Prompt Date At Start&up:", chkAsk4date, "ask4date").Follows().Units(17);
  f.Add("&Batch Processing:", chkBatches, "batches").Follows().Units(15);
  f.Add("&1st Fiscal Month:", spnFiscalmonth1, "fiscalmonth1").Width(TFieldWidth::Short);
  f.Add("Unit&P. Dec.:", spnDecplaces, "decplaces").At(9, 1).Width(TFieldWidth::Short);
  f.Add("Current Y&r.:", spnCurrentyear, "currentyear").At(10).Width(TFieldWidth::Short);
  f.Add("&Qty. Dec.:", spnQtydecplaces, "qtydecplaces").At(10, 1).Width(TFieldWidth::Short);
  // The periods take a line of their own under their caption, beside which the month option sits.
  TLabel& ageCaption = grpDetails.Adopt(std::make_unique<TLabel>(&grpDetails, "lblAgeing"));
  // The caption stands in a row of its own whose control is this label, so its shortcut has to be
  // pointed at the first period by hand.
  ageCaption.SetFocusControl(&spnAge1);
  f.Add("A&geing Periods:", ageCaption).At(11).Units(9);
  f.Add("Follow Mont&h", chkAgefollowmonth, "agefollowmonth").At(11).CaptionAt(TCaptionPlace::None).Units(12);
  // One check serves all five periods, because whether a period is right depends on its
  // neighbours.
  const auto ageing = [this] { return CheckAgeing(); };
  f.Add("", spnAge1, "age1").At(12).CaptionAt(TCaptionPlace::Own).Units(8).Checked(ageing);
  const std::pair<TSpinEdit*, const char*> laterAges[] = {
      {&spnAge2, "age2"}, {&spnAge3, "age3"}, {&spnAge4, "age4"}, {&spnAge5, "age5"}};
  for (const auto& [age, column] : laterAges) f.Add("to", *age, column).Follows(2).Units(8).Checked(ageing);
  f.Add("and above.", grpDetails.Adopt(std::make_unique<TLabel>(&grpDetails, "lblAgeabove"))).Follows().Units(6);
  f.Arrange();

  // Two rows, the ageing caption and "and above.", have a label as their control and no column;
  // the column test keeps them out of bindings_.
  for (const TFieldRow& row : f.Rows()) {
    if (row.Check) row.Control->SetShowHint(true);  // a wrong field's message is its hint
    if (!row.Column.empty()) Bind(*row.Control, row.Column);
  }
  edtCocode.SetShowHint(true);
  chkBatches.SetShowHint(true);
  edtCocode.SetReadOnly(true);
  edtCocode.SetCharCase(TEditCharCase::UpperCase);
  edtCocode.SetColor(clSilver);
  edtCocode.SetTabStop(false);
  // A Null or zero date in the table must be able to show as blank. Blank is still no valid entry:
  // the date check answers SDateBlank for it.
  for (TDateEdit* d : {&datEntrydate1, &datEntrydate2}) d->SetAllowBlank(true);
  spnFiscalmonth1.SetRange(1, 12);
  spnCurrentyear.SetRange(2000, 2999);
  spnDecplaces.SetRange(0, 4);
  spnQtydecplaces.SetRange(0, 4);
  for (TSpinEdit* age : {&spnAge1, &spnAge2, &spnAge3, &spnAge4, &spnAge5}) age->SetRange(0, 999);
}

// These edits go into glRows_ and not through Bind, because the table holds a GL record number
// while the user sees a code. LoadRow turns the record into the code and SaveRow turns it back.
void TfrmPrefer::BuildGlPage() {
  grpGlcodes.SetBounds(6, 6, 606, 376);
  grpGlcodes.SetCaption("Default GL Codes (Press F2 To Select)");
  AddLabel(grpGlcodes, "Debtors:-", 10, 20, 100, nullptr);
  AddLabel(grpGlcodes, "Creditors:-", 10, 190, 100, nullptr);
  struct TRow {
    const char* Caption;
    TEdit* Edit;
    const char* Column;
    TGlCodeRole Role;
    int Y;
  };
  const TRow rows[] = {
      {"&Sales:", &edtDefsales, "defsales", TGlCodeRole::Other, 44},
      {"Sa&les Return:", &edtDefsalesretn, "defsalesretn", TGlCodeRole::Other, 70},
      {"&Cash Sale Rct.:", &edtDefcashsale, "defcashsale", TGlCodeRole::Other, 96},
      {"R&ounding Adj.:", &edtDefroundingadj, "defroundingadj", TGlCodeRole::Other, 122},
      {"Deb&tors' Control:", &edtDefdrctrl, "defdrctrl", TGlCodeRole::DebtorsControl, 148},
      {"P&urchases:", &edtDefpurchases, "defpurchases", TGlCodeRole::Other, 214},
      {"Purch&ases Return:", &edtDefpurchasesretn, "defpurchasesretn", TGlCodeRole::Other, 240},
      {"Cas&h Pur. Pay.:", &edtDefcashpur, "defcashpur", TGlCodeRole::Other, 266},
      {"Cr&editors' Control:", &edtDefcrctrl, "defcrctrl", TGlCodeRole::CreditorsControl, 292},
  };
  for (const TRow& r : rows) {
    AddLabel(grpGlcodes, r.Caption, 30, r.Y, 120, r.Edit);
    r.Edit->SetBounds(156, r.Y, 130, 22);
    r.Edit->SetCharCase(TEditCharCase::UpperCase);
    r.Edit->SetShowHint(true);
    // Starts empty; CheckGlCode writes the account's name, or the text for an invalid code, beside
    // the edit.
    TLabel& name = AddLabel(grpGlcodes, "", 296, r.Y, 300, nullptr);
    glRows_.push_back({r.Column, r.Role, r.Edit, &name});
  }
}

void TfrmPrefer::BuildSourceDocsPage() {
  pgcSourcedocs.SetBounds(6, 6, 606, 376);
  tabGl.SetCaption("General Ledger");
  tabDl.SetCaption("Debtors' Ledger");
  tabCl.SetCaption("Creditors' Ledger");
  tabSl.SetCaption("Stock Ledger");
  TTabSheet* pages[] = {&tabGl, &tabDl, &tabCl, &tabSl};
  for (TTabSheet* page : pages) {
    int x = 130;
    for (const char* head : {"Next No.", "Prefix", "Suffix", "Left Zeroes No."}) {
      AddLabel(*page, head, x, 8, 110, nullptr);
      x += 120;
    }
  }
  // Creates the five controls of each numbering row on its page and binds four of them to the
  // columns of its stem. The pages own the controls; numberRows_ only points at them.
  for (const TRowDef& def : kRows) {
    TTabSheet& page = *pages[def.Page];
    const TStemColumns c = StemColumns(def.Stem);
    const std::string stem = def.Stem;
    TNumberRow row;
    row.Stem = stem;
    row.Next = &page.Adopt(std::make_unique<TSpinEdit>(&page, "spnNext" + stem));
    row.Prefix = &page.Adopt(std::make_unique<TEdit>(&page, "edtPrefix" + stem));
    row.Suffix = &page.Adopt(std::make_unique<TEdit>(&page, "edtSuffix" + stem));
    row.Pad = &page.Adopt(std::make_unique<TSpinEdit>(&page, "spnLpad" + stem));
    row.Caption = &AddLabel(page, def.Caption, 10, 0, 116, row.Next);
    row.Next->SetRange(1, 99999999);
    row.Pad->SetRange(1, 9);
    row.Prefix->SetCharCase(TEditCharCase::UpperCase);
    row.Suffix->SetCharCase(TEditCharCase::UpperCase);
    Bind(*row.Next, c.Next);
    Bind(*row.Prefix, c.Prefix);
    Bind(*row.Suffix, c.Suffix);
    Bind(*row.Pad, c.Pad);
    numberRows_.push_back(row);
  }
  // Until this call the captions sit at the top of their page and the edits have no bounds at all.
  LayoutHiddenRows();
}

// Shown rows stand one under the other from the top of their page; hidden rows close up.
void TfrmPrefer::LayoutHiddenRows() {
  // The next free line of each page. With quotations off and sales orders on, the debtors' page
  // places its first three rows at 32, 60 and 88, and the sales order row takes 116, where the
  // quotation row would have stood.
  int y[4] = {32, 32, 32, 32};
  for (size_t i = 0; i < numberRows_.size(); ++i) {
    TNumberRow& row = numberRows_[i];
    const TRowDef& def = kRows[i];
    const bool shown = RowShown(def.Switch);
    for (TControl* c : {static_cast<TControl*>(row.Caption), static_cast<TControl*>(row.Next),
                        static_cast<TControl*>(row.Prefix), static_cast<TControl*>(row.Suffix),
                        static_cast<TControl*>(row.Pad)}) {
      // Set in both directions, so a row hidden by an earlier call comes back once its switch is
      // on; FormShow calls this again after the constructor did.
      c->SetVisible(shown);
    }
    if (!shown) continue;
    row.Caption->SetBounds(10, y[def.Page] + 3, 116, 16);
    row.Next->SetBounds(130, y[def.Page], 100, 22);
    row.Prefix->SetBounds(250, y[def.Page], 100, 22);
    row.Suffix->SetBounds(370, y[def.Page], 100, 22);
    row.Pad->SetBounds(490, y[def.Page], 50, 22);
    y[def.Page] += 28;
  }
}

void TfrmPrefer::BuildEmailPage() {
  grpEmail.SetBounds(6, 6, 606, 376);
  grpEmail.SetCaption("Parameters");
  AddLabel(grpEmail, "SMTP Mail &Server:", 10, 24, 130, &edtEmailsvr);
  edtEmailsvr.SetBounds(146, 24, 300, 22);
  PlaceCheck(chkEmailsecure, "Se&cure Connection:", 10, 52, 160);
  AddLabel(grpEmail, "(Required for Gmail and other mail servers with this requirement)", 176, 52, 420, nullptr);
  AddLabel(grpEmail, "S&MTP Port:", 10, 80, 130, &edtEmailsmtpport);
  edtEmailsmtpport.SetBounds(146, 80, 80, 22);
  AddLabel(grpEmail, "&User Name:", 10, 108, 130, &edtEmailname);
  edtEmailname.SetBounds(146, 108, 300, 22);
  AddLabel(grpEmail, "User &Password:", 10, 136, 130, &edtEmailpass);
  edtEmailpass.SetBounds(146, 136, 200, 22);
  edtEmailpass.SetPasswordChar('*');
  AddLabel(grpEmail, "Email &From:", 10, 164, 130, &edtEmailfrom);
  edtEmailfrom.SetBounds(146, 164, 300, 22);
  AddLabel(grpEmail, "P&ause Count:", 10, 192, 130, &spnEmailpausecnt);
  PlaceSpin(spnEmailpausecnt, 146, 192, 72, 0, 999);
  AddLabel(grpEmail, "Paus&e Time:", 10, 220, 130, &spnEmailpausetime);
  PlaceSpin(spnEmailpausetime, 146, 220, 72, 0, 999);
  AddLabel(grpEmail, "seconds", 226, 220, 60, nullptr);
  cmdTest.SetBounds(146, 256, 80, 28);
  cmdTest.SetCaption("Test");
  AddLabel(grpEmail, "* Enter \"-\" (no double quotes) for the SMTP mail server if no emails will be sent", 10, 296,
           580, nullptr);
  Bind(edtEmailsvr, "emailsvr");
  Bind(chkEmailsecure, "emailsecure");
  // A plain edit, so anything can be typed. The port check judges the text, and EditedRow turns it
  // into a number when the loaded column is numeric.
  Bind(edtEmailsmtpport, "emailport");
  Bind(edtEmailname, "emailname");
  Bind(edtEmailpass, "emailpass");
  Bind(edtEmailfrom, "emailfrom");
  Bind(spnEmailpausecnt, "emailpausecnt");
  Bind(spnEmailpausetime, "emailpausetime");
}

// Gives the three groups no bounds, because their places depend on which of them are visible;
// FormShow stacks them. The positions of the boxes count from their own group.
void TfrmPrefer::BuildControlPage() {
  grpSalesinv.SetCaption("Sales Invoices");
  PlaceCheck(chkValidqt4inv, "&Quotation Is Required", 12, 20, 260);
  PlaceCheck(chkOne2oneqt4inv, "&One Quotation Per Invoice", 12, 44, 260);
  grpPurinv.SetCaption("Purchase Invoices");
  PlaceCheck(chkValidpo4apinv, "&P/Order Is Required", 12, 20, 260);
  PlaceCheck(chkOne2onepo4apinv, "One P/O&rder Per Invoice", 12, 44, 260);
  grpGeneral.SetCaption("General");
  PlaceCheck(chkAutoassignonly, "&Auto Assign Numbers Only", 12, 20, 260);
  PlaceCheck(chkRounding, "Rounding Ad&justment", 12, 44, 260);
  PlaceCheck(chkAllowprevyrupd, "Prev. &Year Tran. Update", 12, 68, 260);
  PlaceCheck(chkPostnetsales, "Post Net &Sales/Purchases", 12, 92, 200);
  AddLabel(grpGeneral, "(If selected, sales/purchase amount will be net of body discount)", 216, 92, 380, nullptr);
  PlaceCheck(chkShowreset, "Sho&w Reset Data Menu", 12, 116, 260);
  Bind(chkValidqt4inv, "validqt4inv");
  Bind(chkOne2oneqt4inv, "one2oneqt4inv");
  Bind(chkValidpo4apinv, "validpo4apinv");
  Bind(chkOne2onepo4apinv, "one2onepo4apinv");
  Bind(chkAutoassignonly, "autoassignonly");
  Bind(chkRounding, "rounding");
  Bind(chkAllowprevyrupd, "allowprevyrupd");
  Bind(chkPostnetsales, "postnetsales");
  Bind(chkShowreset, "showreset");
}

// The captions are collected in einvoiceLabels_ so that ApplyEinvoiceEnable can grey them together
// with their fields. The MSIC combo is not bound: its column holds a record number, which is found
// through msicRecords_.
void TfrmPrefer::BuildEinvoicePage() {
  PlaceCheck(chkCoeinv, "Enable:", 20, 16, 100);
  Bind(chkCoeinv, "coeinv");
  struct TRow {
    const char* Caption;
    TEdit* Edit;
    const char* Column;
    int W;
  };
  const TRow rows[] = {
      {"TIN:", &edtCotin, "cotin", 200},
      {"I/C No.:", &edtCoicno, "coicno", 200},
      {"Passport No.:", &edtCopassportno, "copassportno", 200},
      {"SST No.:", &edtCosstno, "cosstno", 200},
      {"Tour Tax Regn.:", &edtCotourtaxregnno, "cotourtaxregnno", 200},
  };
  // Five rows of 28 starting at 46 put the MSIC line at 186 and the business description at 214; a
  // row added to the table pushes both down by itself.
  int y = 46;
  for (const TRow& r : rows) {
    einvoiceLabels_.push_back(&AddLabel(tabEinvoice, r.Caption, 20, y, 110, r.Edit));
    r.Edit->SetBounds(136, y, r.W, 22);
    r.Edit->SetCharCase(TEditCharCase::UpperCase);
    r.Edit->SetShowHint(true);
    Bind(*r.Edit, r.Column);
    y += 28;
  }
  einvoiceLabels_.push_back(&AddLabel(tabEinvoice, "MSIC Code:", 20, y, 110, &cboComsicrecno));
  cboComsicrecno.SetBounds(136, y, 410, 22);
  cboComsicrecno.SetStyle(TComboStyle::DropDownList);
  spdSrchmsic.SetBounds(550, y, 26, 22);
  spdSrchmsic.SetCaption("...");
  spdSrchmsic.SetHint("Search MSIC table for code");
  spdSrchmsic.SetShowHint(true);
  spdSrchmsic.SetTabStop(false);
  spdSrchmsic.OnClick = [this](TUiComponent&) { spdSrchmsicClick(); };
  y += 28;
  einvoiceLabels_.push_back(&AddLabel(tabEinvoice, "Business Desc.:", 20, y, 110, &edtCobusidesc));
  edtCobusidesc.SetBounds(136, y, 440, 22);
  edtCobusidesc.SetShowHint(true);
  Bind(edtCobusidesc, "cobusidesc");
}

// The backup directory, the costing method and the barcode buttons are not bound here;
// FillControls and EditedRow handle them by hand, so a change to one of these controls has to be
// made in both places.
void TfrmPrefer::BuildMiscPage() {
  AddLabel(tabMisc, "&Backup Directory:", 10, 10, 110, &edtBackupdir);
  edtBackupdir.SetBounds(126, 10, 360, 22);
  edtBackupdir.SetShowHint(true);
  PlaceCheck(chkBackuponexit, "&Prompt For Backup Upon Program Exit", 126, 36, 300);
  Bind(chkBackuponexit, "backuponexit");

  grpStocks.SetBounds(6, 62, 606, 76);
  grpStocks.SetCaption("Stocks");
  AddLabel(grpStocks, "C&osting Method:", 10, 20, 110, &cboStkcostmethod);
  cboStkcostmethod.SetBounds(126, 20, 220, 22);
  cboStkcostmethod.SetStyle(TComboStyle::DropDownList);
  // The items must keep the order of kCostMethods, since only the index links them to the stored
  // text.
  cboStkcostmethod.SetItems({"FIFO - First In First Out", "LIFO - Last In First Out", "MA - Moving Average",
                             "SC - Standard Cost"});
  PlaceCheck(chkAllownegstkqty, "Allo&w Issuance Of Stock Even When Insufficient Quantity", 10, 48, 420);
  Bind(chkAllownegstkqty, "allownegstkqty");

  grpGst.SetCaption("GST");
  grpGst.SetBounds(0, 0, 10, 10);
  // The group is hidden but its two tax code edits are still filled on load. EditedRow does not
  // read them, so the tax record columns keep the values they were loaded with.
  grpGst.Hide();

  grpReports.SetBounds(6, 142, 606, 50);
  grpReports.SetCaption("Reports");
  AddLabel(grpReports, "&Key For Rep. Writer:", 10, 20, 120, &spnKey4rep);
  PlaceSpin(spnKey4rep, 136, 20, 64, 9, 12);
  AddLabel(grpReports, "(Used in conjunction with SHIFT Fx where x is this key)", 210, 20, 380, nullptr);
  Bind(spnKey4rep, "key4rep");

  grpUserlog.SetBounds(6, 196, 606, 76);
  grpUserlog.SetCaption("User Logging");
  PlaceCheck(chkLoguser, "En&able", 10, 20, 100);
  AddLabel(grpUserlog, "Maximum &Lines:", 10, 46, 100, &spnLoglines);
  // The lower limits, 20 here and 1 for the lines to clear, are the values CheckLogLines puts in
  // when a field has been emptied; change them together.
  PlaceSpin(spnLoglines, 116, 46, 80, 20, 99999);
  AddLabel(grpUserlog, "Lines To &Clear:", 216, 46, 100, &spnClearlog);
  PlaceSpin(spnClearlog, 320, 46, 80, 1, 99999);
  spnLoglines.SetShowHint(true);
  spnClearlog.SetShowHint(true);
  Bind(chkLoguser, "loguser");
  Bind(spnLoglines, "loglines");
  Bind(spnClearlog, "clearlog");

  grpOthers.SetBounds(6, 276, 606, 100);
  grpOthers.SetCaption("Others");
  AddLabel(grpOthers, "&Reminder Refresh:", 10, 20, 110, &edtRmdrefresh);
  edtRmdrefresh.SetBounds(126, 20, 60, 22);
  edtRmdrefresh.SetShowHint(true);
  AddLabel(grpOthers, "seconds (0=None or 3 to 300)", 192, 20, 220, nullptr);
  Bind(edtRmdrefresh, "rmdrefresh");
  AddLabel(grpOthers, "Barcode Type:", 10, 50, 110, nullptr);
  radEan13.SetBounds(126, 50, 90, 20);
  radEan13.SetCaption("EAN1&3");
  radCode39.SetBounds(222, 50, 90, 20);
  radCode39.SetCaption("Code 3&9");
  radCode128.SetBounds(318, 50, 100, 20);
  radCode128.SetCaption("Code 12&8");
}

// --- Checks -----------------------------------------------------------------------------------

void TfrmPrefer::WireChecks() {
  // The company page's checks are its rows' (company fields, allowed dates, ageing periods).
  for (const TFieldRow& row : companyFields_.Rows()) {
    if (row.Check) AddFieldCheck(*row.Control, row.Check);
  }
  // The fourth period becomes 0 at once when emptied.
  spnAge4.OnChange = [this](TUiComponent&) {
    if (Trim(spnAge4.Text()).empty()) spnAge4.SetValue(0);
  };
  for (TGlCodeRow& row : glRows_) {
    // The handlers below keep this pointer, so glRows_ must not grow after this loop, or they
    // would point at freed memory.
    TGlCodeRow* r = &row;
    // The code is looked up at every change of the text, so the name beside it follows the typing.
    // During the first load the lookup still runs, but the form is not counted as changed.
    r->Edit->OnChange = [this, r](TUiComponent&) {
      CheckGlCode(*r);
      if (!firstShow_) SetFieldsChanged(true);
    };
    r->Edit->OnKeyDown = [r](TUiComponent&, uint16_t& key, TShiftState) {
      if (key != kF2) return;
      key = 0;
      // The shared LookupChosenCode carries the current code into the lookup and the chosen one
      // back. If it comes back empty, the edit keeps what it had.
      LookupChosenCode = r->Edit->Text();
      ShowCodeLookup(9000155);
      if (!LookupChosenCode.empty()) r->Edit->SetText(LookupChosenCode);
    };
    AddFieldCheck(*r->Edit, [this, r] {
      CheckGlCode(*r);
      // CheckGlCode has already marked the edit; its hint carries the message, or nothing when the
      // code is right, which is what a field check has to return.
      return r->Edit->Hint();
    });
  }
  // All three share one check because any one of the numbers is enough to identify the company.
  for (TEdit* e : {&edtCotin, &edtCoicno, &edtCopassportno}) {
    AddFieldCheck(*e, [this] { return CheckEinvoiceIdentity(); });
  }
  AddFieldCheck(edtCobusidesc, [this] {
    return chkCoeinv.Checked() && Trim(edtCobusidesc.Text()).empty() ? std::string(SFieldBlank) : std::string();
  });
  // With a list to choose from, the field cannot be left without a choice: the first item, the
  // lowest code, is taken. An empty list is left alone, and so is the field during the first load.
  cboComsicrecno.OnExit = [this](TUiComponent&) {
    if (!firstShow_ && cboComsicrecno.ItemIndex() < 0 && !msicRecords_.empty()) cboComsicrecno.SetItemIndex(0);
  };
  AddFieldCheck(edtBackupdir, [this] {
    const std::string dir = Trim(edtBackupdir.Text());
    // No directory at all is accepted; only one that is named has to exist.
    if (dir.empty()) return std::string();
    std::error_code ec;
    // The overload with an error code answers false where the other would throw, so a path that
    // cannot be examined is reported as missing.
    return std::filesystem::is_directory(dir, ec) ? std::string() : std::string(SDirectoryMissing);
  });
  AddFieldCheck(edtEmailsmtpport, [this] {
    return MailPortValid(edtEmailsmtpport.Text()) ? std::string() : std::string(SValueInvalid);
  });
  // A sender no message could go out with is named here and at the save, not first at a send.
  AddFieldCheck(edtEmailfrom, [this] { return MailSenderMessage(edtEmailfrom.Text(), edtEmailsvr.Text()); });
  AddFieldCheck(spnLoglines, [this] { return CheckLogLines(true); });
  AddFieldCheck(spnClearlog, [this] { return CheckLogLines(false); });
  spnClearlog.OnEnter = [this](TUiComponent&) { MarkField(spnClearlog, ""); };
  edtRmdrefresh.OnEnter = [this](TUiComponent&) { MarkField(edtRmdrefresh, ""); };
  AddFieldCheck(edtRmdrefresh, [this] {
    // An emptied field is turned into 0, shown on the form as none, before it is judged.
    if (Trim(edtRmdrefresh.Text()).empty()) edtRmdrefresh.SetText("0");
    return ReminderRefreshValid(edtRmdrefresh.Text()) ? std::string() : std::string(SValueInvalid);
  });

  // Change tracking: every bound field but the fourth ageing period.
  for (const TBinding& b : bindings_) {
    if (b.Control == &spnAge4) continue;
    if (auto* box = dynamic_cast<TCheckBox*>(b.Control)) {
      // These three get their OnClick in the constructor, and those handlers set the changed state
      // themselves; wrapping them here would do it twice.
      if (box == &chkCoeinv || box == &chkBatches || box == &chkLoguser) continue;  // their handlers
      // The handler found is kept by value and run first, so a box that already reacts to a click
      // goes on doing so.
      TNotifyEvent previous = box->OnClick;
      box->OnClick = [this, previous](TUiComponent& sender) {
        if (previous) previous(sender);
        if (!firstShow_) SetFieldsChanged(true);
      };
    } else {
      WatchField(*b.Control);
    }
  }
  // These controls are not in bindings_, so the loop above does not reach them.
  for (TControl* c : std::initializer_list<TControl*>{&edtBackupdir, &edtDefpurtaxcode, &edtDefsaletaxcode,
                                                      &cboStkcostmethod, &cboComsicrecno}) {
    WatchField(*c);
  }
  // A change of a mail parameter asks for a new test.
  for (TControl* c : std::initializer_list<TControl*>{&edtEmailsvr, &edtEmailsmtpport, &edtEmailname,
                                                      &edtEmailpass, &edtEmailfrom, &spnEmailpausecnt,
                                                      &spnEmailpausetime}) {
    // Wraps whatever handler is there and runs it first. The loop therefore has to come after the
    // watching above: a handler assigned to OnChange later would drop the call to
    // EmailParamChanged.
    TNotifyEvent previous = c->OnChange;
    c->OnChange = [this, previous](TUiComponent& sender) {
      if (previous) previous(sender);
      EmailParamChanged();
    };
  }
  // Replaces the handler the tracking loop gave this box, which is why it sets the changed state
  // itself as well as asking for a new test.
  chkEmailsecure.OnClick = [this](TUiComponent&) {
    EmailParamChanged();
    if (!firstShow_) SetFieldsChanged(true);
  };
}

void TfrmPrefer::EmailParamChanged() {
  // Filling the controls on the first showing also fires change handlers; without this line the
  // stored settings would count as untested as soon as the window opened.
  if (firstShow_) return;
  // Closes the gate in cmdOKClick until cmdTestClick succeeds again.
  emailVerified_ = false;
  // A marked sender follows its text and the server ("-": no mail, nothing to mark).
  if (IsMarked(edtEmailfrom)) MarkField(edtEmailfrom, MailSenderMessage(edtEmailfrom.Text(), edtEmailsvr.Text()));
}

std::string TfrmPrefer::CheckAgeing() {
  // The marks of all five are cleared before judging, since changing one period can put the order
  // right for another that is still marked. The message returned goes to the field whose check
  // ran.
  TSpinEdit* ages[] = {&spnAge1, &spnAge2, &spnAge3, &spnAge4, &spnAge5};
  std::array<int, 5> values{};
  for (int i = 0; i < 5; ++i) {
    MarkField(*ages[i], "");
    values[i] = static_cast<int>(ages[i]->Value());
  }
  return AgeingAscending(values) ? std::string() : std::string(SAgeingOrder);
}

// The two fields share one rule but have a message each: maxLeft says which one is being checked
// and so picks the text. The other field's mark is cleared, so the pair shows at most the error of
// the field checked last.
std::string TfrmPrefer::CheckLogLines(bool maxLeft) {
  MarkField(maxLeft ? static_cast<TControl&>(spnClearlog) : static_cast<TControl&>(spnLoglines), "");
  // Emptied fields get their least values, 20 and 1, before Value is read, so the rule is judged
  // on real numbers.
  if (Trim(spnLoglines.Text()).empty()) spnLoglines.SetValue(20);
  if (Trim(spnClearlog.Text()).empty()) spnClearlog.SetValue(1);
  if (LogLinesValid(static_cast<int>(spnLoglines.Value()), static_cast<int>(spnClearlog.Value()))) return {};
  return maxLeft ? SMaxLinesTooSmall : SClearLinesTooBig;
}

std::string TfrmPrefer::CheckEinvoiceIdentity() {
  for (TEdit* e : {&edtCotin, &edtCoicno, &edtCopassportno}) MarkField(*e, "");
  // With e-invoicing off nothing is demanded, and the marks cleared just above stay cleared.
  if (!chkCoeinv.Checked()) return {};
  const bool any = !Trim(edtCotin.Text()).empty() || !Trim(edtCoicno.Text()).empty() ||
                   !Trim(edtCopassportno.Text()).empty();
  return any ? std::string() : std::string(SEinvoiceIdentity);
}

// Looks the typed code up in glac and sets two things from the result: the name beside the edit
// and the mark on it. The role goes into the judgement together with the account's type, since the
// two control accounts have roles of their own. The code is bound as a parameter, so quotes typed
// into it stay part of the value.
void TfrmPrefer::CheckGlCode(TGlCodeRow& row) {
  const std::string code = Trim(row.Edit->Text());
  std::string name, type;
  bool found = false;
  // An empty code is not looked up; it stays not found and is judged as such.
  if (!code.empty()) {
    auto q = NewQuery();
    SetQuerySql(*q, "select glname, gltype from glac where glcode=:cCode", {{"cCode", Variant(code)}});
    q->Open();
    if (!q->Eof()) {
      found = true;
      name = q->FieldByName("glname")->AsString();
      type = q->FieldByName("gltype")->AsString();
    }
    q->Close();
  }
  row.Name->SetCaption(found ? name : SCodeInvalid);
  MarkField(*row.Edit, GlCodeMessage(row.Role, found, type));
}

// The hidden tax codes show their description; they are not marked, since the user cannot reach
// them to put them right.
std::string TfrmPrefer::CheckTaxCode(bool purchase) {
  TEdit& edit = purchase ? edtDefpurtaxcode : edtDefsaletaxcode;
  const std::string code = Trim(edit.Text());
  std::string type;
  bool found = false;
  // As with the GL codes, an empty code is not looked up. TaxCodeMessage receives the code itself
  // too and can tell an empty one from an unknown one.
  if (!code.empty()) {
    auto q = NewQuery();
    SetQuerySql(*q, "select type from taxcode where code=:cCode", {{"cCode", Variant(code)}});
    q->Open();
    found = !q->Eof();
    if (found) type = q->FieldByName("type")->AsString();
    q->Close();
  }
  const std::string message = TaxCodeMessage(purchase, code, found, type);
  edit.SetHint(message);
  return message;
}

// Brings the e-invoice page in line with its box. It runs on a click, on the first showing and
// after a reload, because the box can change in all three cases. The box itself is left enabled,
// or e-invoicing could not be switched on again.
void TfrmPrefer::ApplyEinvoiceEnable() {
  const bool on = chkCoeinv.Checked();
  for (TControl* c : std::initializer_list<TControl*>{&edtCotin, &edtCoicno, &edtCopassportno, &edtCosstno,
                                                      &edtCotourtaxregnno, &cboComsicrecno, &spdSrchmsic, &edtCobusidesc}) {
    c->SetEnabled(on);
  }
  for (TLabel* caption : einvoiceLabels_) caption->SetEnabled(on);
  // Judged under the box's new state: with e-invoicing off every field here is right.
  for (TEdit* e : {&edtCotin, &edtCoicno, &edtCopassportno}) MarkField(*e, CheckEinvoiceIdentity());
  MarkField(edtCobusidesc, on && Trim(edtCobusidesc.Text()).empty() ? SFieldBlank : "");
}

void TfrmPrefer::spdSrchmsicClick() {
  RunScreen("TfrmSrchmsic", 0);
  // The search screen hands its choice back through the shared settings block; an empty code there
  // changes nothing.
  const std::string chosen = SettingsBlock[slot::ChosenMsicCode].AsString();
  if (chosen.empty()) return;
  const std::vector<std::string>& items = cboComsicrecno.Items();
  for (size_t i = 0; i < items.size(); ++i) {
    // FillControls builds the items as code, two spaces, name. Comparing the code together with
    // both spaces keeps a short code from matching a longer one: "0111" is compared as the six
    // characters "0111  ", which an item starting "01111 " does not equal. A code not in the list
    // leaves the choice as it was.
    if (items[i].compare(0, chosen.size() + 2, chosen + "  ") == 0) {
      cboComsicrecno.SetItemIndex(static_cast<int>(i));
      SetFieldsChanged(true);
      return;
    }
  }
}

void TfrmPrefer::chkCoeinvClick() {
  ApplyEinvoiceEnable();
  if (!firstShow_) SetFieldsChanged(true);
}

void TfrmPrefer::chkBatchesClick() {
  if (!firstShow_) SetFieldsChanged(true);
  // The batch table is not queried while the window is loading or closing.
  if (firstShow_ || closing_) return;
  if (chkBatches.Checked()) {
    MarkField(chkBatches, "");
    return;
  }
  // One count for each module that has rows in batch; with no batches at all the list is empty.
  // The box stays as the user set it and only gets the mark.
  std::vector<int> counts;
  auto q = NewQuery();
  SetQuerySql(*q, "select module, count(batchid) as nBatchid from batch group by module");
  q->Open();
  for (; !q->Eof(); q->Next()) counts.push_back(q->FieldByName("nBatchid")->AsInteger());
  q->Close();
  MarkField(chkBatches, BatchesMaySwitchOff(counts) ? "" : SBatchesInUse);
}

void TfrmPrefer::chkLoguserClick() {
  spnLoglines.SetEnabled(chkLoguser.Checked());
  if (!firstShow_) SetFieldsChanged(true);
}

// --- Load -------------------------------------------------------------------------------------

void TfrmPrefer::LoadRow() {
  auto q = NewQuery();
  SetQuerySql(*q, "select * from prefer");
  q->Open();
  // Both maps are emptied because this also serves a reload, where values of the earlier reading
  // must not survive. If the table has no row, they end up with little more than the empty
  // password and GL codes.
  loaded_.clear();
  stored_.clear();
  if (!q->Eof()) {
    for (int i = 0; i < q->FieldCount(); ++i) {
      const TField* f = q->Fields()[i];
      if (IsBlobType(f->DataType())) continue;  // memos are never edited here
      // The declared width of the password column is kept for SaveRow, which widens the column if
      // an enciphered password would not fit.
      if (LowerCase(f->FieldName()) == "emailpass") passwordWidth_ = f->Size();
      loaded_[LowerCase(f->FieldName())] = f->IsNull() ? EmptyValueOf(f->DataType()) : f->AsVariant();
      // stored_ keeps Null as Null and the GL columns as record numbers, for the comparison with
      // the table at the save. loaded_ holds the forms the user edits and serves the comparison
      // with the controls.
      stored_[LowerCase(f->FieldName())] = f->IsNull() ? Variant() : f->AsVariant();
    }
  }
  q->Close();
  // The window works with the plain password; the table holds it enciphered.
  const std::string stored = loaded_.count("emailpass") ? loaded_["emailpass"].AsString() : "";
  const std::string plain = DecipherMailPassword(stored);
  // Text that comes out of deciphering unchanged was never enciphered. SaveRow then writes the
  // password in enciphered form even if the user did not touch it.
  passwordStoredPlain_ = !stored.empty() && plain == stored;
  loaded_["emailpass"] = Variant(plain);
  // From here on the GL columns of loaded_ hold codes, with an empty text for no account or a
  // missing column. SaveRow must therefore not write them to the table as they are.
  for (const TGlCodeRow& row : glRows_) {
    const int32_t record = loaded_.count(row.Column) ? loaded_[row.Column].AsInteger() : 0;
    loaded_[row.Column] = Variant(record > 0 ? GetCodeOfRecord(record, "glac") : std::string());
  }
}

void TfrmPrefer::FillControls() {
  const auto value = [this](const std::string& column) {
    const auto it = loaded_.find(column);
    // A column this company's table lacks gives an empty value, so its control is simply shown
    // empty.
    return it == loaded_.end() ? Variant() : it->second;
  };
  for (const TBinding& b : bindings_) {
    const Variant v = value(b.Column);
    // The kind of control decides how the value is shown. The general TCustomEdit is tried last,
    // so that date and spin edits are taken by their own branches first.
    if (auto* box = dynamic_cast<TCheckBox*>(b.Control)) {
      box->SetChecked(v.AsBoolean());
    } else if (auto* date = dynamic_cast<TDateEdit*>(b.Control)) {
      // A stored date of 0 counts as no date, just like Null.
      if (v.IsNullOrEmpty() || v.AsDateTime() == 0) date->SetBlank();
      else date->SetDate(v.AsDateTime());
    } else if (auto* spin = dynamic_cast<TSpinEdit*>(b.Control)) {
      spin->SetValue(v.AsInteger());
    } else if (auto* edit = dynamic_cast<TCustomEdit*>(b.Control)) {
      edit->SetText(Trim(v.AsString()));
    }
  }
  // The default GL codes, checked in the order of the first showing.
  for (TGlCodeRow& row : glRows_) row.Edit->SetText(Trim(value(row.Column).AsString()));
  for (const char* column : {"defsales", "defsalesretn", "defpurchases", "defpurchasesretn", "defdrctrl",
                             "defcrctrl", "defcashsale", "defcashpur", "defroundingadj"}) {
    for (TGlCodeRow& row : glRows_) {
      if (row.Column == column) CheckGlCode(row);
    }
  }
  for (const auto& [edit, column] : {std::pair{&edtDefpurtaxcode, "defpurtaxrecno"},
                                     std::pair{&edtDefsaletaxcode, "defsaletaxrecno"}}) {
    // The columns hold the record of the tax code, so the code is fetched for display; a record of
    // 0 shows as empty.
    const int32_t record = value(column).AsInteger();
    edit->SetText(record > 0 ? Trim(SqlScalarString("select code from taxcode where record=:nRecord", "code",
                                                     "Default", "MyData", {{"nRecord", Variant(record)}}))
                             : std::string());
  }
  CheckTaxCode(true);
  CheckTaxCode(false);
  edtBackupdir.SetText(Trim(value("backupdir").AsString()));
  const std::string method = Trim(value("stkcostmethod").AsString());
  for (int i = 0; i < 4; ++i) {
    // A stored method that matches none of the four sets no item, and EditedRow then keeps the
    // loaded text if no item is selected.
    if (method == kCostMethods[i]) cboStkcostmethod.SetItemIndex(i);
  }
  // MSIC codes, lowest first; the row's record chooses the item.
  std::vector<std::string> items;
  // Filled in step with items, so that an index in the combo is also the index of its record.
  // EditedRow relies on this, so the combo must not be sorted or filtered by itself.
  msicRecords_.clear();
  auto q = NewQuery();
  SetQuerySql(*q, "select record, code, name from indcode order by code");
  q->Open();
  for (; !q->Eof(); q->Next()) {
    msicRecords_.push_back(q->FieldByName("record")->AsInteger());
    items.push_back(Trim(q->FieldByName("code")->AsString()) + "  " + Trim(q->FieldByName("name")->AsString()));
  }
  q->Close();
  cboComsicrecno.SetItems(items);
  cboComsicrecno.SetItemIndex(-1);  // no MSIC code chosen until the row names one
  const int32_t msic = value("comsicrecno").AsInteger();
  for (size_t i = 0; i < msicRecords_.size(); ++i) {
    if (msicRecords_[i] == msic) cboComsicrecno.SetItemIndex(static_cast<int>(i));
  }
  switch (BarcodeButton(value("barcodetype").AsString())) {
    case 0: radEan13.SetChecked(true); break;
    case 1: radCode39.SetChecked(true); break;
    default: radCode128.SetChecked(true); break;
  }
}

void TfrmPrefer::FormShow() {
  // Everything below belongs to the first showing; a later one keeps what the user has entered.
  if (!firstShow_) return;
  frmPrefer = this;
  TCursorGuard hourglass;
  {
    // The load scope ends with this block, before the changed state is reset below.
    TLoadScope load(*this);
    LoadRow();
    FillControls();
    // Settings as stored count as verified until a mail parameter is changed, so a user who edits
    // only other pages is not asked for a mail test.
    emailVerified_ = true;
    pgcSourcedocs.SetActivePage(&tabGl);
    LayoutHiddenRows();
    tabStockbal.SetTabVisible(false);
    const bool quotations = SettingsBlock[slot::QuotationsOn].AsBoolean();
    const bool purchaseOrders = SettingsBlock[slot::PurchaseOrdersOn].AsBoolean();
    grpSalesinv.SetVisible(quotations);
    grpPurinv.SetVisible(purchaseOrders);
    // The visible groups are stacked with gaps of 6. With quotations off and purchase orders on,
    // the purchase group stands at 6 with height 74 and the general group at 86; with both off the
    // general group moves up to 6.
    int y = 6;
    for (TGroupBox* g : {&grpSalesinv, &grpPurinv, &grpGeneral}) {
      if (!g->Visible()) continue;
      const int h = g == &grpGeneral ? 146 : 74;
      g->SetBounds(6, y, 606, h);
      y += h + 6;
    }
    spnLoglines.SetEnabled(chkLoguser.Checked());
    ApplyEinvoiceEnable();
    pgcPrefer.SetActivePage(&tabCompany);
    tabCompany.SetHighlighted(true);
    tabGl.SetHighlighted(true);
    edtConumber.SetFocus();
  }
  // The order matters: the change handlers stay quiet while firstShow_ is true, so it is cleared
  // last, once the controls are filled and the changed state is reset.
  SetFieldsChanged(false);
  firstShow_ = false;
}

TPreferRow TfrmPrefer::EditedRow() const {
  // Starts from the loaded row, so columns without a control go through unchanged and give the
  // update plan no difference. The result is in the form the user edits: GL codes instead of
  // records and the password in plain text.
  TPreferRow row = loaded_;
  for (const TBinding& b : bindings_) {
    const auto it = loaded_.find(b.Column);
    if (it == loaded_.end()) continue;  // a column the company's table lacks
    Variant v;
    if (auto* box = dynamic_cast<TCheckBox*>(b.Control)) {
      v = Variant(box->Checked());
    } else if (auto* date = dynamic_cast<TDateEdit*>(b.Control)) {
      // A blank date keeps the loaded value instead of writing an empty one.
      v = date->IsBlank() ? it->second : Variant::FromDate(date->Date());
    } else if (auto* spin = dynamic_cast<TSpinEdit*>(b.Control)) {
      v = TypedLike(it->second, std::to_string(spin->Value()));
    } else if (auto* edit = dynamic_cast<TCustomEdit*>(b.Control)) {
      v = TypedLike(it->second, edit->Text());
    }
    row[b.Column] = v;
  }
  for (const TGlCodeRow& g : glRows_) row[g.Column] = Variant(Trim(g.Edit->Text()));
  row["backupdir"] = Variant(Trim(edtBackupdir.Text()));
  const int method = cboStkcostmethod.ItemIndex();
  // Index -1, nothing chosen, leaves the loaded method in place; the MSIC code below is treated
  // the same way.
  if (method >= 0) row["stkcostmethod"] = Variant(std::string(kCostMethods[method]));
  const int msic = cboComsicrecno.ItemIndex();
  if (msic >= 0) row["comsicrecno"] = Variant(msicRecords_[static_cast<size_t>(msic)]);
  // The buttons count 0, 1, 2 in the order FillControls expects from BarcodeButton, and 2 is also
  // what results when neither of the first two is checked.
  row["barcodetype"] = Variant(BarcodeText(radEan13.Checked() ? 0 : radCode39.Checked() ? 1 : 2));
  return row;
}

// --- Moving around and closing ----------------------------------------------------------------

void TfrmPrefer::FocusFirstField(TTabSheet* page) {
  // Stays null for a page without an entry, such as the source documents, and the focus is then
  // left where it is. On the control page the first box depends on which groups the settings show.
  TControl* first = nullptr;
  if (page == &tabCompany) first = &edtConumber;
  else if (page == &tabGlcodes) first = &edtDefsales;
  else if (page == &tabEmail) first = &edtEmailsvr;
  else if (page == &tabEinvoice) first = &chkCoeinv;
  else if (page == &tabMisc) first = &edtBackupdir;
  else if (page == &tabControl) first = grpSalesinv.Visible() ? static_cast<TControl*>(&chkValidqt4inv)
                                        : grpPurinv.Visible() ? static_cast<TControl*>(&chkValidpo4apinv)
                                                              : static_cast<TControl*>(&chkAutoassignonly);
  if (first != nullptr && first->Visible()) first->SetFocus();
}

void TfrmPrefer::pgcPreferChange() {
  for (TTabSheet* page : {&tabCompany, &tabGlcodes, &tabSourcedocs, &tabEmail, &tabControl, &tabEinvoice, &tabMisc}) {
    page->SetHighlighted(page == pgcPrefer.ActivePage());
  }
  FocusFirstField(pgcPrefer.ActivePage());
}

void TfrmPrefer::cmdNextClick() {
  const int count = pgcPrefer.PageCount();
  int index = pgcPrefer.ActivePageIndex();
  // Goes round the pages at most once, wrapping from the last to the first and passing hidden
  // tabs. From Email, index 3, it steps over the hidden stock balances at 4 and stops at Control,
  // index 5. The limit ends the loop even if no tab is visible.
  for (int step = 0; step < count; ++step) {
    index = (index + 1) % count;
    TTabSheet* page = pgcPrefer.Pages()[static_cast<size_t>(index)];
    if (page->TabVisible()) {
      pgcPrefer.SetActivePage(page);
      return;
    }
  }
}

void TfrmPrefer::cmdCancelClick() { SetModalResult(TModalResult::Cancel); }

void TfrmPrefer::FormClose() {
  // Tells chkBatchesClick not to query the batches any more.
  closing_ = true;
  if (frmPrefer == this) frmPrefer = nullptr;
}

// --- The SMTP test ----------------------------------------------------------------------------

void TfrmPrefer::cmdTestClick() {
  // The test uses what stands on the screen, not the stored row, so settings can be tried before
  // they are saved.
  const TPreferRow row = EditedRow();
  // A server of "-" means that no mail is sent, so there is nothing to test, and the result of an
  // earlier test stays as it is.
  if (Trim(row.at("emailsvr").AsString()) == "-") return;
  // The sender is checked before any connection: a test that passes must leave settings every
  // message can go out with.
  const std::string sender = MailSenderMessage(edtEmailfrom.Text(), edtEmailsvr.Text());
  if (!sender.empty()) {
    emailVerified_ = false;
    mailTestPassed_ = false;
    MarkField(edtEmailfrom, sender);
    ShowError(SMailSenderInvalid);
    edtEmailfrom.SetFocus();
    return;
  }
  lblStatus.SetCaption("Connecting to the mail server...");
  lblStatus.Show();
  // The login below holds up this thread; without letting pending messages through first, the
  // status text would not be painted until it is over.
  ProcessMessages();
  try {
    TestMailLogin(row, row.at("emailpass").AsString());
    emailVerified_ = true;
    // The two flags differ: emailVerified_ also holds for settings merely loaded and left alone,
    // while this one records that a test really succeeded in this window. SaveRow needs both for
    // the emailtested column.
    mailTestPassed_ = true;
    lblStatus.SetCaption("Success");
    ShowInformation(SMailTestOk);
  } catch (const EMailError&) {
    // The cause (host, TLS, credentials) is not shown: one message for every failure.
    emailVerified_ = false;
    mailTestPassed_ = false;
    lblStatus.SetCaption("Error");
    ShowError(SMailTestFailed);
  }
  lblStatus.Hide();
  edtEmailsvr.SetFocus();
}

// --- The save ---------------------------------------------------------------------------------

void TfrmPrefer::cmdOKClick() {
  // The gates run in a fixed order: field checks, the mail test, complete e-invoice data, then the
  // save itself. Each refusal returns without a modal result, so the window stays open with the
  // entries in it; all but the first also move to a page and field where the user can go on.
  if (!CheckAllFields()) return;
  TPreferRow edited = EditedRow();
  if (EmailGateStops(FieldsChanged(), emailVerified_, edited["emailsvr"].AsString())) {
    ShowWarning(SEmailNotTested);
    pgcPrefer.SetActivePage(&tabEmail);
    cmdTest.SetFocus();
    return;
  }
  if (!EinvoiceComplete(edited)) {
    ShowWarning(SEinvoiceIncomplete);
    pgcPrefer.SetActivePage(&tabCompany);
    edtConumber.SetFocus();
    return;
  }
  if (!SaveRow(std::move(edited))) {
    pgcPrefer.SetActivePage(&tabCompany);
    edtConumber.SetFocus();
    return;
  }
  SetFieldsChanged(false);
  // RunPreferences reads this after the window has closed and so learns whether anything was
  // saved.
  FormSaved = true;
  SetModalResult(TModalResult::OK);
}

bool TfrmPrefer::SaveRow(TPreferRow edited) {
  // Verified means tested in this window, or tested before and left alone since.
  const bool testedBefore = loaded_.count("emailtested") && loaded_.at("emailtested").AsBoolean();
  // Loading alone sets emailVerified_, so it does not prove a test. If the column was false and
  // the mail page is untouched, the result stays false; if it was true and untouched, it stays
  // true; a successful test in this window makes it true.
  edited["emailtested"] = Variant(emailVerified_ && (testedBefore || mailTestPassed_));
  // Both rows are still in the edited form, so codes are compared with codes and the plain
  // password with the plain one. Translating before this point would make unchanged columns look
  // changed.
  std::vector<TPreferStatement> plan = PlanPreferUpdate(loaded_, edited);
  // Row values as the table stores them: GL records, tax records, the enciphered password.
  TPreferRow stored = edited;
  for (const TGlCodeRow& g : glRows_) {
    const std::string code = edited[g.Column].AsString();
    // No code is stored as record 0, which LoadRow turns back into an empty code.
    stored[g.Column] = Variant(code.empty() ? 0 : FindRecordByCode(code, "glac", 0));
  }
  const std::string plainPassword = edited["emailpass"].AsString();
  // The password is written if it was changed, or if the table still holds it in plain text.
  bool writePassword = passwordStoredPlain_;
  for (const TPreferStatement& st : plan) {
    for (const std::string& c : st.Columns) writePassword = writePassword || c == "emailpass";
  }
  if (writePassword) {
    stored["emailpass"] = Variant(EncipherMailPassword(plainPassword));
    // The password belongs to the statement numbered 3. If the plan has none, one is inserted
    // before the first with a higher number, so the numbers stay in order: 1, 2, 4 becomes 1, 2,
    // 3, 4. With no higher number, or an empty plan, it goes to the end.
    auto it = std::find_if(plan.begin(), plan.end(), [](const TPreferStatement& s) { return s.Number == 3; });
    if (it == plan.end()) it = plan.insert(std::find_if(plan.begin(), plan.end(), [](const TPreferStatement& s) {
                                             return s.Number > 3;
                                           }),
                                           TPreferStatement{3, {}});
    // The column may already be in the plan because the user changed the password; it must not be
    // set twice in one statement.
    if (std::find(it->Columns.begin(), it->Columns.end(), "emailpass") == it->Columns.end()) {
      it->Columns.push_back("emailpass");
    }
  }
  // Runs before the transaction starts, so the wider column stays even if the save then fails.
  // That loses no data, and the width noted below keeps a second attempt from altering the table
  // again. If the change itself fails, nothing has been saved yet.
  if (writePassword && passwordWidth_ < kPasswordColumnWidth) {
    try {
      // A directory made before the password was enciphered: its column is too narrow.
      RunSql("alter table prefer redefine emailpass varchar(" + std::to_string(kPasswordColumnWidth) + ")");
    } catch (const std::exception& e) {
      ShowRefusal(RefusalOf(e, SPreferSaveFailed));
      return false;
    }
    passwordWidth_ = kPasswordColumnWidth;
  }
  // The save is refused when another workstation changed a column it writes since the row was
  // loaded; the others it leaves as they are stored.
  LoadedRows().Clear();
  std::vector<std::string> written;
  for (const TPreferStatement& st : plan) written.insert(written.end(), st.Columns.begin(), st.Columns.end());
  const auto record = stored_.find("record");
  // Nothing is kept for comparison when no column is written or the row has no record number.
  // stored_ is used rather than loaded_, because loaded_ holds codes, the plain password and
  // replacements for Null that the table does not contain.
  if (!written.empty() && record != stored_.end() && !record->second.IsNullOrEmpty())
    LoadedRows().Keep("prefer", record->second.AsInteger(), stored_, written);
  const Variant oldLogOn = SettingsBlock[slot::UserLogOn];
  if (!SaveInTransaction({"prefer", "userlog"}, [&] {
      for (const TPreferStatement& st : plan) {
        if (BeforeStatement) BeforeStatement(st.Number);
        TSqlArgs args;
        // The values come from stored, with GL records and the enciphered password; a column in
        // the plan but missing from stored makes at throw, which ends the transaction body.
        for (const std::string& c : st.Columns) args.emplace_back(PreferParamName(c, stored.at(c)), stored.at(c));
        auto q = NewQuery();
        SetQuerySql(*q, PreferUpdateSql(st, stored), args);
        q->ExecSQL();
      }
      // The log follows the logging switch as this save sets it.
      SettingsBlock[slot::UserLogOn] = Variant(stored["loguser"].AsBoolean());
      try {
        WriteUserLog(kCaption, "CHGPREFER", "");
      } catch (...) {
        // The shared switch is put back on both ways out. At this point the transaction is not yet
        // finished, so the new value must not stay in the settings; RefreshSettingsFromPrefer
        // takes the new row over once the save has succeeded.
        SettingsBlock[slot::UserLogOn] = oldLogOn;
        throw;
      }
      SettingsBlock[slot::UserLogOn] = oldLogOn;
    }, SPreferSaveFailed, this))
    return false;  // rolled back and told
  // Reached only after a successful save, so a refused one leaves the shared settings as they
  // were. It is given the row as the table stores it, not as edited.
  RefreshSettingsFromPrefer(stored);
  // The saved values become the base of the next comparison, in the edited form that
  // PlanPreferUpdate needs.
  loaded_ = edited;
  passwordStoredPlain_ = false;
  return true;
}

// Drops the user's entries and shows the row as it is in the table now. Unlike FormShow it leaves
// the page and the focus alone, and it can run any number of times.
void TfrmPrefer::ShowStoredAgain() {
  {
    TLoadScope load(*this);
    LoadRow();
    FillControls();
    // Set after the controls are filled: firstShow_ is already false here, so a change handler
    // running during the fill would take the flag away again. The result of an earlier test is
    // dropped too, since it was made with entries that are now gone.
    emailVerified_ = true;
    mailTestPassed_ = false;
    spnLoglines.SetEnabled(chkLoguser.Checked());
    ApplyEinvoiceEnable();
  }
  // Comes last for the same reason: handlers that run while the controls are being filled may have
  // set the changed state.
  SetFieldsChanged(false);
}

// --- The command ------------------------------------------------------------------------------

bool RunPreferences() {
  // Without the right to this module the window is not even created, and the caller sees the same
  // false as for a cancelled one.
  if (!CheckModuleAccess(kPreferModuleCode, false, "")) return false;
  // The flag is shared by the program's forms, so a value left by an earlier one must not pass for
  // a save made here.
  FormSaved = false;
  {
    TfrmPrefer form;
    form.ShowModal();
  }
  return FormSaved;
}

// The menu item and the speed button share one action. After a save it clears the shared flag,
// which has served its purpose, and has the main window reload the company settings if there is a
// main window; after a cancel or a denied access it does nothing.
void RegisterPreferCommand() {
  const TCommandAction action = [](const std::string&) {
    if (!RunPreferences()) return;
    FormSaved = false;
    if (frmMain != nullptr) frmMain->ReloadCompanySettings();
  };
  RegisterCommand("mnuPrefer", action);
  RegisterCommand("spdPrefer", action);
}

}  // namespace tb::shell
