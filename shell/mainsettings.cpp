// The main window's menus, caption, title, last-backup indicator and the settings it copies from
// the company's preferences row.
#include <fstream>

#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "app/helpers/rounding.h"
#include "app/posting/glpost.h"
#include "app/services/applookups.h"
#include "app/services/entrydate.h"
#include "app/services/errorlist.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"
#include "shell/about.h"
#include "shell/commands.h"
#include "shell/crashreport.h"
#include "shell/main.h"
#include "company/codirops.h"
#include "shell/startrules.h"

namespace tb::shell {

namespace {

// Visibility of menu items and ribbon buttons by the program state.
struct TVisibilityRow {
  std::string_view Name;
  // DeveloperMode follows the flag of that name and ResetMenu follows the slot ResetMenuOn; the
  // other two are fixed.
  enum class TRule : uint8_t { Always, Never, DeveloperMode, ResetMenu } Rule;
};
using TRule = TVisibilityRow::TRule;

// Applied from top to bottom by ConfigureMenus. A row here is not the last word:
// LoadSettingsFromPrefer sets mnuGst again from the GST setting after the table has hidden it.
constexpr TVisibilityRow kVisibility[] = {
    {"mnuReset", TRule::ResetMenu},
    {"mnuErrortest", TRule::DeveloperMode}, {"mnuRecreate", TRule::DeveloperMode},
    {"mnuTrend", TRule::Always}, {"mnuDrill", TRule::Always}, {"mnuQuote", TRule::Always},
    {"mnuSanly", TRule::Always}, {"mnuPorder", TRule::Always}, {"mnuAtrail", TRule::Always},
    {"spdDrill", TRule::Always}, {"spdQuote", TRule::Always}, {"spdPorder", TRule::Always},
    {"mnuStkadj", TRule::Always}, {"mnuStkrep", TRule::Always}, {"linStk", TRule::Always},
    {"mnuStkob", TRule::Always}, {"mnuRfshcost", TRule::Always}, {"spdStkadj", TRule::Always},
    {"linKoj", TRule::Never}, {"mnuImpzkdata", TRule::Never}, {"mnuImpgi", TRule::Never},
    {"mnuChqwriter", TRule::Never}, {"mnuItem2inv", TRule::Never}, {"mnuFormat", TRule::Never},
    {"mnuBudget", TRule::Never}, {"mnuMainemp", TRule::Never}, {"mnuClaims", TRule::Never},
    {"mnuFar", TRule::Never}, {"spdItem2inv", TRule::Never}, {"spdReminders", TRule::Never},
    {"mnuGst", TRule::Never},
    {"mnuSuppexp", TRule::Never}, {"mnuCga", TRule::Never}, {"mnuAnadj", TRule::Never},
    {"mnuArrefund", TRule::DeveloperMode}, {"linEinv", TRule::DeveloperMode},
    {"mnuGenconsol", TRule::DeveloperMode}, {"mnuInv2einv", TRule::DeveloperMode},
    {"mnuExptran4einv", TRule::DeveloperMode}, {"mnuOnline4einv", TRule::DeveloperMode},
    {"mnuQryeinvstat", TRule::DeveloperMode}, {"mnuAprefund", TRule::DeveloperMode},
    {"mnuImpeinv", TRule::DeveloperMode}, {"spdArrefund", TRule::DeveloperMode},
    {"spdAprefund", TRule::DeveloperMode},
    {"mnuImpcsn", TRule::Never},
};

// Sets a menu item (main menu or pop-up) or ribbon button visible or not, wherever it is.
void SetComponentVisible(TfrmMain& form, std::string_view name, bool on) {
  // The same name may stand in the main menu, the pop-up and the ribbon, so all three are tried. A
  // name found in none of them is passed over silently.
  if (TMenuItem* item = form.MenuItem(name)) item->SetVisible(on);
  if (TMenuItem* item = form.popConsign.Items().Find(name)) item->SetVisible(on);
  if (form.rbnMain.FindButton(name)) form.rbnMain.SetButtonVisible(name, on);
}

}  // namespace

// Reasons 1 and 12 do the full refresh, 99 leaves out the preferences, and any other value only
// sets the application title.
void TfrmMain::RefreshTitleAndSettings(int reason) {
  if (reason == 1 || reason == 12) {
    ShowLastBackup();
    // Must come before LoadSettingsFromPrefer: it resets GstModuleOn, which that method combines
    // with the gstyes column, and it hides mnuGst, which that method then sets by the result.
    ConfigureMenus();
    LoadSettingsFromPrefer(reason);
  } else if (reason == 99) {
    ShowLastBackup();
    ConfigureMenus();
  }
  Application().Title = kApplicationTitle;
}

// Puts the module switches back to fixed values and then applies the visibility table. It also
// sets the GstOn slot to false, so a caller that needs the company's value must read prefer
// afterwards.
void TfrmMain::ConfigureMenus() {
  // Either flag loads the module list, but the DeveloperMode rows of the table look at
  // DeveloperMode alone.
  const bool developer = DeveloperMode || DeveloperModeParent;
  if (developer) {
    // Only the first line counts. The file is opened in binary, so a Windows line end leaves a
    // '\r' that is cut off below. When the file is missing or empty, the slot ModuleList keeps its
    // value.
    std::ifstream in(DataPath + "/modlist.txt", std::ios::binary);
    std::string line;
    if (in && std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      SettingsBlock[slot::ModuleList] = Variant(line);
    }
  }
  GlModuleOn = DebtorsModuleOn = CreditorsModuleOn = true;
  SettingsBlock[slot::QuotationsOn] = Variant(true);
  SettingsBlock[slot::PurchaseOrdersOn] = Variant(true);
  DebtorConsignmentOn = CreditorConsignmentOn = false;
  StockModuleOn = true;
  GstModuleOn = false;
  SettingsBlock[slot::SalesOrdersOn] = Variant(false);
  SettingsBlock[slot::GstOn] = Variant(false);
  for (const TVisibilityRow& row : kVisibility) {
    bool on = false;
    switch (row.Rule) {
      case TRule::Always: on = true; break;
      case TRule::Never: on = false; break;
      case TRule::DeveloperMode: on = DeveloperMode; break;
      // LoadCompanyDisplayName fills this slot, so it has to run before the menus are configured
      // for a company.
      case TRule::ResetMenu: on = SettingsBlock[slot::ResetMenuOn].AsBoolean(); break;
    }
    SetComponentVisible(*this, row.Name, on);
  }
}

// Copies the prefer row into the settings slots. Without a row the slots keep their values, but
// the steps after the query still run and set the menus from whatever the slots hold.
void TfrmMain::LoadSettingsFromPrefer(int /*reason*/) {
  auto q = NewQuery();
  SetQuerySql(*q, "select * from prefer");
  q->Open();
  if (!q->Eof()) {
    const auto field = [&](const char* name) { return q->FieldByName(name); };
    askProgramDate_ = field("ask4date")->AsBoolean();
    const int32_t decimals = field("decplaces")->AsInteger();
    SettingsBlock[slot::DecimalPlaces] = Variant(decimals);
    // The format comes from the same number as the slot above; change the two together, or amounts
    // would be shown with other decimals than the setting says.
    SettingsBlock[slot::DecimalFormat] = Variant(ApplyPriceDisplayFormat(decimals));
    const int32_t qtyDecimals = field("qtydecplaces")->AsInteger();
    SettingsBlock[slot::QtyDecimalPlaces] = Variant(qtyDecimals);
    SettingsBlock[slot::QtyDecimalFormat] = Variant(ApplyQtyDisplayFormat(qtyDecimals));
    SettingsBlock[slot::UserLogOn] = Variant(field("loguser")->AsBoolean());
    SettingsBlock[slot::MaxLogLines] = Variant(field("loglines")->AsInteger());
    SettingsBlock[slot::BarcodeType] = Variant(field("barcodetype")->AsString());
    // The company's wish counts only while the module is on: gstyes true with GstModuleOn false
    // gives false.
    SettingsBlock[slot::GstOn] = Variant(field("gstyes")->AsBoolean() && GstModuleOn);
    SettingsBlock[slot::GstLockOn] = Variant(field("gstlock")->AsBoolean());
    SettingsBlock[slot::BatchesOn] = Variant(field("batches")->AsBoolean());
    SettingsBlock[slot::CashRoundingOn] = Variant(field("rounding")->AsBoolean());
    SettingsBlock[slot::AllowPrevYearUpdates] = Variant(field("allowprevyrupd")->AsBoolean());
    const int32_t month = field("fiscalmonth1")->AsInteger();
    const std::string year = field("currentyear")->AsString();
    // Month 7 with year "2024" stores 1 July 2024; month 13 gives no date and goes to the note
    // below.
    if (const auto start = FiscalYearStart(month, year)) {
      SettingsBlock[slot::FiscalYearStart] = Variant::FromDate(*start);
    } else {
      // An invalid fiscal start must not stop the program: the slot keeps its value.
      AppendErrorNote("TfrmMain.LoadSettingsFromPrefer",
                 "Fiscal year start skipped: month " + std::to_string(month) + ", year '" + year + "'");
    }
    SettingsBlock[slot::EinvoiceOn] = Variant(field("coeinv")->AsBoolean());
  }
  q->Close();
  RunMarker = -RandomDigits();
  if (!SettingsBlock[slot::SkinExtendedBorders].AsBoolean() && frmAbout && frmAbout->Visible()) {
    frmAbout->Hide();
  }
  // mnuBatch and the two GST status items below have no row in kVisibility, so their state has to
  // be set here.
  SetComponentVisible(*this, "mnuBatch", SettingsBlock[slot::BatchesOn].AsBoolean());
  const bool gst = SettingsBlock[slot::GstOn].AsBoolean();
  SetComponentVisible(*this, "mnuGst", gst);
  SetComponentVisible(*this, "mnuDgstvstat", gst);
  SetComponentVisible(*this, "mnuCgstvstat", gst);
  ShowBackupBanner();
  // Every start, not only the first after a version change, has the GL type cache the posting
  // routines read.
  if (GlTypeNumbers.empty()) CacheGlTypeCodes();
}

void TfrmMain::ReloadCompanySettings() {
  // Comes first because later steps use its results: SetMainCaption takes the company name and
  // ConfigureMenus the reset-menu setting.
  LoadCompanyDisplayName();
  // A company switched to for the first time (one just added through the company list) starts
  // with the default chart and its preference links, as the first showing gives a new company.
  InsertDefaultChart();
  auto q = NewQuery();
  SetQuerySql(*q, "select gstyes, coeinv, batches from prefer ");
  q->Open();
  if (!q->Eof()) {
    SettingsBlock[slot::GstOn] = Variant(q->FieldByName("gstyes")->AsBoolean() && GstModuleOn);
    SettingsBlock[slot::EinvoiceOn] = Variant(q->FieldByName("coeinv")->AsBoolean());
    // Batches follow the company's preference, as at the first showing.
    SettingsBlock[slot::BatchesOn] = Variant(q->FieldByName("batches")->AsBoolean());
  }
  q->Close();
  LoadGstLockDate();
  // The caption is built from this title, so the title is set before SetMainCaption.
  Application().Title = kApplicationTitle;
  SetMainCaption();
  SetComponentVisible(*this, "mnuBatch", SettingsBlock[slot::BatchesOn].AsBoolean());
  SetComponentVisible(*this, "mnuGst", SettingsBlock[slot::GstOn].AsBoolean());
  // Read again: after a switch the company is another one, with a backup of its own (or none).
  ShowLastBackup();
  ConfigureMenus();
}

void TfrmMain::SetMainCaption() {
  SetCaption(MainCaption(Application().Title, ProgramVersion, CompanyDisplayName));
}

// Reads the stamp, keeps the resulting indicator in backup_ and shows it in the status bar and the
// banner. With no prefer row or a null date the stamp stays empty, which reads "UNKNOWN" in red.
void TfrmMain::ShowLastBackup() {
  TBackupStamp stamp;
  auto q = NewQuery();
  SetQuerySql(*q, "select lastbackupdate from prefer");
  q->Open();
  if (!q->Eof() && !q->FieldByName("lastbackupdate")->IsNull()) {
    const TDateTime at = q->FieldByName("lastbackupdate")->AsDateTime();
    int h = 0, m = 0, s = 0, ms = 0;
    // A stored value of 14:30 gives hour 14 and minute 30. A date without a time decodes to 0 and
    // 0, so it shows as 0:00AM, not as a missing time.
    DecodeTime(at, h, m, s, ms);
    stamp.Date = at;
    stamp.Hour = h;
    stamp.Minute = m;
  }
  q->Close();
  backup_ = LastBackupIndicator(stamp, Date());
  staBackup.SetPanelColors(0, clBlack, backup_.FontColor);
  staBackup.SetPanelText(0, backup_.StatusText);
  // The banner tells the same as the status bar, at once (after a backup, after a company change).
  ShowBackupBanner();
}

// Works from backup_ without a query, so it shows the state of the last ShowLastBackup.
void TfrmMain::ShowBackupBanner() { lblBanner.SetCaption(BackupBannerHtml(backup_)); }

// Any component other than mnuRestore means a backup.
void TfrmMain::mnuBackupClick(const std::string& componentName) {
  OpenBackupForm(componentName == "mnuRestore" ? code::RestoreDataFiles : code::BackupDataFiles);
}

void TfrmMain::OpenBackupForm(int32_t code) {
  // Checked before the guard below exists, so a refused user gets neither the window nor a
  // refresh.
  if (!CheckModuleAccess(code, false, "")) return;
  // The indicator is refreshed also when the backup window fails.
  struct TRefresh {
    TfrmMain& form;
    // Runs when the scope is left, also while an exception from RunCommand unwinds. A destructor
    // is noexcept by default and an exception leaving it would end the program, so the database
    // read goes through RunReported.
    ~TRefresh() {
      RunReported("TfrmMain.ShowLastBackup", [this] { form.ShowLastBackup(); });
    }
  } refresh{*this};
  // The parameter does not hide the qualifier in code::RestoreDataFiles, because a name before ::
  // is looked up only among namespaces and types.
  RunCommand(code == code::RestoreDataFiles ? "mnuRestore" : "mnuBackup");
}

}  // namespace tb::shell
