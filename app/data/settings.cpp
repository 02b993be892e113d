/*
 * Defines the shared globals and gives them their starting values, once while the program loads
 * and again on each later call. InitialiseGlobals reads the date once and passes it to three
 * helpers: one assigns the plain globals, the other two empty an array and then refill its slots
 * by kind. The definition of kInitialised triggers the first run, so the values are in place
 * before main. FinaliseGlobals goes the other way, leaving both arrays Empty and the scratch
 * queries destroyed.
 */
#include "app/data/settings.h"

#include <cstdlib>

#include "app/schema/schema.h"
#include "engine/components/tabraquery.h"
#include "platform/rtl/currency.h"

namespace tb {

// These definitions must stay above kInitialised. Globals of one source file are constructed from
// top to bottom, so a string, vector or array defined below it would be assigned before its
// constructor had run, and the constructor would then wipe the starting value.
std::array<Variant, kSettingsSlotCount> SettingsBlock;
std::array<Variant, kReportVariableCount> ReportVariables;

bool AccessGranted;
bool LoginAsUser;
bool MainLoopStarted;
int32_t CurrentUserRecord;
std::string CurrentUserName;
int32_t CurrentUserLevel;
bool CurrentUserOverride;
bool CloseWithoutAsking;
std::string ProgramVersion;
std::string ProgramDir;
std::string DataPath;
TDateTime ProgramDate;
std::string ShortDateFormatText;
std::string ShortTimeFormatText;
std::string VersionFileName;
std::string TablePassword;
std::string ReportDesignCode;
bool ReportDesignUnlocked;
bool DeveloperMode;
bool DeveloperModeParent;
std::string CompanyDisplayName;
bool CustomerVariantA;
bool CustomerVariantB;
bool CustomerVariantC;
bool GlModuleOn;
bool DebtorsModuleOn;
bool CreditorsModuleOn;
bool StockModuleOn;
bool GstModuleOn;
bool DebtorConsignmentOn;
bool CreditorConsignmentOn;
int32_t RunMarker;
bool DetailModified;
bool LineModified;
bool FormSaved;
bool OpenedFromForm;
bool AddFromEntry;
std::string NewCodeName;
int32_t OpenerModuleCode;
bool BatchFormOpen;
int32_t AddedReminderRecord;
std::string LookupChosenCode;
std::string LookupFilter;
std::string LookupLastValue;
std::string AllocationSource;
int32_t SessionRowKey;
int32_t LineErrorCount;
std::string EntryMethod;
std::string DefaultGlCode;
std::string DefaultGlName;
int32_t DefaultGlRecord;
int32_t LastLineAccount;
Currency GlDifference;
Currency ApplicationLineAmount;
Currency ApplicationRemaining;
std::vector<std::string> GlTypeNumbers;
std::vector<std::string> GlTypeShortCodes;
// The header only forward-declares TTabraQuery. Destroying or resetting these pointers needs the
// full class, which is why this file includes tabraquery.h.
std::unique_ptr<TTabraQuery> ScratchQuery1;
std::unique_ptr<TTabraQuery> ScratchQuery2;
std::unique_ptr<TTabraQuery> ScratchQuery3;

namespace {

// The report-format design code is a program setting with a built-in value.
constexpr const char* kReportDesignCodeSetting = "TALLOBREMO_REPORT_DESIGN_CODE";
constexpr const char* kBuiltInReportDesignCode = "tbdsgn";

// Reads an environment variable and falls back to builtIn when it is unset or set to an empty
// text, so an override cannot blank the setting. The result is a copy, because the buffer getenv
// returns may change when the environment does.
std::string SettingOr(const char* name, const char* builtIn) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::string(value) : std::string(builtIn);
}

// Assigns every plain global explicitly instead of relying on its constructed value, because a
// later call must also undo whatever was written since. A global added above needs its line here
// too, or it keeps its old value across a restart.
void InitialisePlainGlobals(TDateTime today) {
  AccessGranted = false;
  LoginAsUser = false;
  MainLoopStarted = false;
  CurrentUserRecord = -1;
  CurrentUserName = "Unknown";
  CurrentUserLevel = 9;
  CurrentUserOverride = false;
  CloseWithoutAsking = false;
  ProgramVersion.clear();
  ProgramDir.clear();
  DataPath.clear();
  ProgramDate = today;
  ShortDateFormatText = "dd/mm/yyyy";
  ShortTimeFormatText = "hh:mm";
  VersionFileName = "version.chk";
  // On the first run this call happens before main, so CompanyTablePassword must not depend on
  // anything that main sets up.
  TablePassword = company::CompanyTablePassword();
  // The environment is read afresh on each call, so a changed override takes effect at the next
  // InitialiseGlobals.
  ReportDesignCode = SettingOr(kReportDesignCodeSetting, kBuiltInReportDesignCode);
  ReportDesignUnlocked = false;
  DeveloperMode = false;
  DeveloperModeParent = false;
  CompanyDisplayName.clear();
  CustomerVariantA = CustomerVariantB = CustomerVariantC = false;
  GlModuleOn = DebtorsModuleOn = CreditorsModuleOn = StockModuleOn = GstModuleOn = false;
  DebtorConsignmentOn = CreditorConsignmentOn = false;
  RunMarker = 0;
  DetailModified = LineModified = FormSaved = OpenedFromForm = AddFromEntry = false;
  NewCodeName.clear();
  OpenerModuleCode = 0;
  BatchFormOpen = false;
  AddedReminderRecord = 0;
  LookupChosenCode.clear();
  LookupFilter.clear();
  LookupLastValue.clear();
  AllocationSource.clear();
  SessionRowKey = -1;
  LineErrorCount = 0;
  EntryMethod.clear();
  DefaultGlCode.clear();
  DefaultGlName.clear();
  DefaultGlRecord = 0;
  LastLineAccount = 0;
  GlDifference = ApplicationLineAmount = ApplicationRemaining = Currency{};
  GlTypeNumbers.clear();
  GlTypeShortCodes.clear();
  // Resetting destroys any query left from earlier use, so pointers or references to it are
  // invalid after this call.
  ScratchQuery1.reset();
  ScratchQuery2.reset();
  ScratchQuery3.reset();
}

void InitialiseReportVariables(TDateTime today) {
  // Emptying everything first is what leaves slots 39 and 40 Empty, also on a repeated call, since
  // no line below assigns them.
  for (Variant& v : ReportVariables) v = Variant();
  // An empty text is not the same as Empty: both read as '', but this slot's type is text from the
  // start.
  const Variant text{std::string()};
  for (int i : {repvar::reportname, repvar::coname, repvar::str1, repvar::str2, repvar::conumber,
                repvar::prgmodule}) {
    ReportVariables[i] = text;
  }
  // Covers sstr0 to sstr24, which are slots 9 to 33. The bound 24 must match the names in
  // ColumnNames; one step more would write slot 34, which is float1.
  for (int i = 0; i <= 24; ++i) ReportVariables[repvar::sstr(i)] = text;
  ReportVariables[repvar::prgdate] = Variant::FromDate(today);
  ReportVariables[repvar::repdate] = Variant::FromDate(today);
  ReportVariables[repvar::int1] = Variant(int32_t{0});
  ReportVariables[repvar::bool1] = Variant(false);
  ReportVariables[repvar::bool2] = Variant(false);
  ReportVariables[repvar::float1] = Variant(Currency{});
  ReportVariables[repvar::float2] = Variant(Currency{});
  ReportVariables[repvar::emailed] = Variant(false);
}

// Works in passes: empty all slots, fill groups that share a starting value, then set the
// individual ones. A slot named in none of them stays Empty, so a new slot with a typed default
// must be added to one of the lists.
void InitialiseSettingsBlock(TDateTime today) {
  using namespace slot;
  auto& s = SettingsBlock;
  for (Variant& v : s) v = Variant();
  // One typed value per kind, copied into the slots below. The type matters as well as the value:
  // an amount slot holds Currency 0, not integer 0 or Empty, and VarType tells them apart.
  const Variant zero{int32_t{0}}, no{false}, yes{true}, text{std::string()}, money{Currency{}};
  const Variant day = Variant::FromDate(today);
  for (int i : {SelectedRecord, DialogResult, DocPartyRecord, DocSalesmanRecord,
                CurrentPartyRecord, CurrentBatchRecord, CurrentEmployeeRecord,
                PostingBatchRecord, NewGlLineCounter, SearchRecord, CurrentStockRecord,
                RetainedEarningsRecord, ReminderRefresh}) {
    s[i] = zero;
  }
  for (int i : {AccessPrompt, CurrentItemCode, RefInvoiceDate, AllocPartyName, CurrentBatchId,
                CurrentBatchDesc, CurrentTranType, SearchBatchId, ChequeNo, ChequeBankText,
                DocSourceKind, LastAssetCode, LastAssetName, AssetTranTempTable, LineInvoiceNo,
                VoucherTranType, ComputerName, ExcludeBatchId, SavedGlCode, ExcludeGlBatchId,
                DataDir, BarcodeSearchCode, ChosenMsicCode, EmailDocKind, EmailBatchId,
                TempTable11}) {
    s[i] = text;
  }
  // Only the first ten scratch table slots are contiguous, 110 to 119. The eleventh is slot 140,
  // so it is named in the list above instead of being reached by this loop.
  for (int i = TempTable1; i <= TempTable10; ++i) s[i] = text;
  for (int i : {PriceCheckQty, PriceCheckUnitPrice, PriceCheckDiscPct, PriceCheckDiscAmt,
                HandOverAmount, RefInvoiceAmount, RemainingAmount, LookupDebit,
                AmountToAllocate, AmountAllocated, TaxableAmount, ControlOpeningBalance,
                LookupCredit}) {
    s[i] = money;
  }
  for (int i : {PriceCheckAllChosen, PriceCheckPriceChosen, CurrentBatchLocked,
                CompanySwitchPending, DataChanged, DetailSyncOn, ApplicationsDisplayOnly,
                ResizeOption, AssetAddedFromGl, UserLogOn, BackupDone, CashRoundingOn,
                RebuildRunning, PreviewPrinted, StockRefreshLogReady, DrilldownOpen,
                AllowPrevYearUpdates, FromConsignment, PurchaseOrdersOn, QuotationsOn,
                SalesOrdersOn, ResetBackupDone, EinvoiceOn, EmailLogsDeleted}) {
    s[i] = no;
  }
  for (int i : {SkinExtendedBorders, BatchesOn, GstOn, DefaultCompany, GstLockOn, ResetMenuOn}) {
    s[i] = yes;
  }
  // These slots hold true date values, all from the same day number, in contrast to GstLockDate
  // below.
  for (int i : {DocDate, CurrentBatchStart, CurrentBatchEnd, FiscalYearStart}) s[i] = day;
  // These two start at -1, while the record slots in the integer list above start at 0.
  s[AllocTranRecord] = Variant(int32_t{-1});
  s[ReturnedRecord] = Variant(int32_t{-1});
  s[StockCostMethod] = Variant("FIFO");
  s[ReminderLetterNo] = Variant(int32_t{1});
  // The number of places and the format text are separate slots and must agree: 4 goes with four
  // zeros after the point here, and 2 with two zeros for the quantity pair below.
  s[DecimalPlaces] = Variant(int32_t{4});
  s[DecimalFormat] = Variant("#,0.0000;-#,0.0000");
  s[MaxLogLines] = Variant(int32_t{100});
  s[SavedOrderRecord] = Variant(int32_t{1});
  s[NextLineOrder] = Variant(int32_t{1});
  s[QtyDecimalPlaces] = Variant(int32_t{2});
  s[QtyDecimalFormat] = Variant("#,0.00;-#,0.00");
  // A plain number of days, not a date value.
  s[GstLockDate] = Variant(static_cast<double>(today) - 7300.0);
  s[ModuleList] = Variant("_GL_DL_CL_IV_SL_GST_QT_PO_");
  s[BarcodeSearchMode] = Variant(int32_t{1});
  s[BarcodeType] = Variant("EAN13");
}

// The globals hold their fresh-start values before main runs.
const bool kInitialised = (InitialiseGlobals(), true);

}  // namespace

// The position in the array is the slot number, so the order must follow the repvar constants:
// sstr(24) is 33 and names[33] is "sstr24". Slots 39 and 40 have no name, so an index must stay
// below 39. Leaving out a name would still compile, shifting those after it and ending in a null
// pointer.
const std::array<const char*, 39>& repvar::ColumnNames() {
  static const std::array<const char*, 39> names = {
      "reportname", "coname", "prgdate", "repdate", "str1",   "str2",   "int1",   "bool1",
      "bool2",      "sstr0",  "sstr1",   "sstr2",   "sstr3",  "sstr4",  "sstr5",  "sstr6",
      "sstr7",      "sstr8",  "sstr9",   "sstr10",  "sstr11", "sstr12", "sstr13", "sstr14",
      "sstr15",     "sstr16", "sstr17",  "sstr18",  "sstr19", "sstr20", "sstr21", "sstr22",
      "sstr23",     "sstr24", "float1",  "float2",  "conumber", "prgmodule", "emailed"};
  return names;
}

void InitialiseGlobals() {
  // Read once and shared, so that ProgramDate, the report dates and the date slots agree even when
  // midnight passes during the call.
  const TDateTime today = Date();
  InitialisePlainGlobals(today);
  InitialiseReportVariables(today);
  InitialiseSettingsBlock(today);
}

void FinaliseGlobals() {
  ScratchQuery1.reset();
  ScratchQuery2.reset();
  ScratchQuery3.reset();
  // The slots end Empty, not at their starting values: GstOn reads False after this, where a fresh
  // start gives True. Call InitialiseGlobals before using the settings again.
  for (Variant& v : SettingsBlock) v = Variant();
  for (Variant& v : ReportVariables) v = Variant();
  GlTypeNumbers.clear();
  GlTypeShortCodes.clear();
}

}  // namespace tb
