// The program-wide state every screen reads and writes directly: the settings block (150
// dynamically typed slots, addressed by number), the report variables (41 slots, one per
// `repctrl` column) and the plain typed globals (the logged-in user, the directories, the
// program date, the module switches, the hand-over flags).
//
// Nothing here is stored: InitialiseGlobals gives every value its fresh-start value (the static
// initialisation of this unit calls it once, before main) and start-up, the preference load and
// the forms overwrite them. There is no accessor layer and no lock: the user-interface thread and
// the workers of modal jobs (whose owner form keeps the rest of the program disabled) take turns.
//
// A slot is a Variant: Empty reads as 0, '' and False; a writer stores any kind and a reader
// converts. Address slots through the names of namespace `slot`:
//   SettingsBlock[slot::GstOn].AsBoolean()
//   SettingsBlock[slot::SelectedRecord] = Variant(rec);
//
// One name per global. The two halves of the program named some of these differently; this is
// the name used in code, with the other spelling (which must not be introduced):
//
//   name used                 other spelling
//   ---------------------     -----------------------------------------
//   AccessGranted             LoginAccepted
//   MainLoopStarted           StartupComplete
//   CloseWithoutAsking        ExitWithoutAsking
//   ProgramDir                ProgramDirPath
//   DataPath                  DataDirPath
//   DebtorsModuleOn           DlModuleOn
//   CreditorsModuleOn         ClModuleOn
//   StockModuleOn             SlModuleOn
//   DebtorConsignmentOn       CsnModuleOn
//   CreditorConsignmentOn     CsncModuleOn
//   LookupChosenCode          LookupCode
//   DetailModified            FieldsChanged
//   LineModified              SubFieldsChanged
//   SessionRowKey             TempRecordKey
//   LookupChosenCode          ChosenCode
//   LookupFilter              TaxCodeSide
//   AllocationSource          ApplicationSide
//   AddFromEntry              QuickAddPending
//   NewCodeName               QuickAddText
//   OpenerModuleCode          CodeTableKind
//   CurrentUserOverride       "the current user's override right"
//   SearchBatchId (slot 57)   SearchTranNo
//   NextLineOrder (slot 78)   SalesOrderRecord
//   CustomerVariantB          CompanyVariantFlag
//   TablePassword             "the program's table password text"
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

namespace tb {

class TTabraQuery;

inline constexpr int kSettingsSlotCount = 150;
inline constexpr int kReportVariableCount = 41;

// The settings block, slots 0 to 149.
extern std::array<Variant, kSettingsSlotCount> SettingsBlock;
// The report variables, slots 0 to 40 (39 and 40 stay Empty).
extern std::array<Variant, kReportVariableCount> ReportVariables;

// Slot numbers of the settings block. Reserved slots (13 to 15, 31, 33, 37 to 42, 49, 50, 55,
// 64, 65, 69, 81, 89, 90, 92, 93, 97, 102, 107 to 109, 120, 121, 123 to 125, 141 to 149) keep
// their places so that the numbers below never move.
namespace slot {
inline constexpr int SelectedRecord = 0;
inline constexpr int DialogResult = 1;
inline constexpr int DocPartyRecord = 2;
inline constexpr int DocDate = 3;
inline constexpr int DocSalesmanRecord = 4;
inline constexpr int AccessPrompt = 5;
inline constexpr int CurrentItemCode = 6;
inline constexpr int PriceCheckQty = 7;
inline constexpr int PriceCheckUnitPrice = 8;
inline constexpr int PriceCheckDiscPct = 9;
inline constexpr int PriceCheckDiscAmt = 10;
inline constexpr int PriceCheckAllChosen = 11;
inline constexpr int PriceCheckPriceChosen = 12;
inline constexpr int HandOverAmount = 14;  // reserved, Currency 0
inline constexpr int RefInvoiceDate = 16;
inline constexpr int RefInvoiceAmount = 17;
inline constexpr int RemainingAmount = 18;
inline constexpr int LookupDebit = 19;
inline constexpr int CurrentPartyRecord = 20;
inline constexpr int AmountToAllocate = 21;
inline constexpr int AmountAllocated = 22;
inline constexpr int AllocPartyName = 23;
inline constexpr int AllocTranRecord = 24;
inline constexpr int CurrentBatchId = 25;
inline constexpr int CurrentBatchRecord = 26;
inline constexpr int CurrentBatchDesc = 27;
inline constexpr int CurrentBatchLocked = 28;
inline constexpr int CurrentBatchStart = 29;
inline constexpr int CurrentBatchEnd = 30;
inline constexpr int CurrentEmployeeRecord = 32;
inline constexpr int CompanySwitchPending = 33;  // reserved, Boolean False
inline constexpr int PostingBatchRecord = 34;
inline constexpr int NewGlLineCounter = 35;
inline constexpr int CurrentTranType = 36;
inline constexpr int SkinExtendedBorders = 43;
inline constexpr int StockCostMethod = 44;
inline constexpr int BatchesOn = 45;
inline constexpr int GstOn = 46;
inline constexpr int DataChanged = 47;
inline constexpr int DetailSyncOn = 48;
inline constexpr int ApplicationsDisplayOnly = 51;
inline constexpr int ReturnedRecord = 52;
inline constexpr int DefaultCompany = 53;
inline constexpr int ResizeOption = 54;
inline constexpr int TaxableAmount = 56;
inline constexpr int SearchBatchId = 57;  // batch ID of the transaction a search found
inline constexpr int SearchRecord = 58;
inline constexpr int ReminderLetterNo = 59;
inline constexpr int ControlOpeningBalance = 60;
inline constexpr int ChequeNo = 61;
inline constexpr int ChequeBankText = 62;
inline constexpr int LookupCredit = 63;
inline constexpr int DocSourceKind = 66;
inline constexpr int DecimalPlaces = 67;
inline constexpr int DecimalFormat = 68;
inline constexpr int LastAssetCode = 70;
inline constexpr int LastAssetName = 71;
inline constexpr int AssetAddedFromGl = 72;
inline constexpr int AssetTranTempTable = 73;
inline constexpr int UserLogOn = 74;
inline constexpr int MaxLogLines = 75;
inline constexpr int LineInvoiceNo = 76;
inline constexpr int SavedOrderRecord = 77;
inline constexpr int NextLineOrder = 78;  // order number of the next document line
inline constexpr int BackupDone = 79;
inline constexpr int VoucherTranType = 80;
inline constexpr int QtyDecimalPlaces = 82;
inline constexpr int QtyDecimalFormat = 83;
inline constexpr int GstLockDate = 84;
inline constexpr int ModuleList = 85;
inline constexpr int CashRoundingOn = 86;
inline constexpr int ComputerName = 87;
inline constexpr int RebuildRunning = 88;
inline constexpr int CurrentStockRecord = 91;
inline constexpr int GstLockOn = 94;
inline constexpr int ExcludeBatchId = 95;
inline constexpr int SavedGlCode = 96;
inline constexpr int ExcludeGlBatchId = 98;
inline constexpr int DataDir = 99;
inline constexpr int PreviewPrinted = 100;
inline constexpr int StockRefreshLogReady = 101;
inline constexpr int RetainedEarningsRecord = 103;
inline constexpr int DrilldownOpen = 104;
inline constexpr int AllowPrevYearUpdates = 105;
inline constexpr int FiscalYearStart = 106;
inline constexpr int TempTable1 = 110;  // TempTable1 .. TempTable10 are 110 .. 119
inline constexpr int TempTable10 = 119;
inline constexpr int FromConsignment = 122;
inline constexpr int PurchaseOrdersOn = 126;
inline constexpr int QuotationsOn = 127;
inline constexpr int SalesOrdersOn = 128;
inline constexpr int ResetMenuOn = 129;
inline constexpr int ResetBackupDone = 130;
inline constexpr int ReminderRefresh = 131;
inline constexpr int BarcodeSearchCode = 132;
inline constexpr int BarcodeSearchMode = 133;
inline constexpr int BarcodeType = 134;
inline constexpr int EinvoiceOn = 135;
inline constexpr int ChosenMsicCode = 136;
inline constexpr int EmailLogsDeleted = 137;
inline constexpr int EmailDocKind = 138;
inline constexpr int EmailBatchId = 139;
inline constexpr int TempTable11 = 140;
// The slot of scratch table n (1 to 11).
constexpr int TempTable(int n) { return n <= 10 ? TempTable1 + n - 1 : TempTable11; }
}  // namespace slot

// Report variable slots, one per `repctrl` column.
namespace repvar {
inline constexpr int reportname = 0;
inline constexpr int coname = 1;
inline constexpr int prgdate = 2;
inline constexpr int repdate = 3;
inline constexpr int str1 = 4;
inline constexpr int str2 = 5;
inline constexpr int int1 = 6;
inline constexpr int bool1 = 7;
inline constexpr int bool2 = 8;
inline constexpr int sstr0 = 9;  // sstr0 .. sstr24 are 9 .. 33
inline constexpr int float1 = 34;
inline constexpr int float2 = 35;
inline constexpr int conumber = 36;
inline constexpr int prgmodule = 37;
inline constexpr int emailed = 38;
constexpr int sstr(int n) { return sstr0 + n; }
// The `repctrl` column of each slot 0 to 38, in slot order.
const std::array<const char*, 39>& ColumnNames();
}  // namespace repvar

// --- The plain globals (fresh-start values in the comments) ---

// Log-in state.
extern bool AccessGranted;          // False
extern bool LoginAsUser;            // False
extern bool MainLoopStarted;        // False
extern int32_t CurrentUserRecord;   // -1: nobody is logged in (0 or less)
extern std::string CurrentUserName; // "Unknown"
extern int32_t CurrentUserLevel;    // 9
extern bool CurrentUserOverride;    // False
extern bool CloseWithoutAsking;     // False

// Program and directories.
extern std::string ProgramVersion;  // '' (start-up sets the release date "yyyy.mm.dd")
extern std::string ProgramDir;      // ''
extern std::string DataPath;        // ''
extern TDateTime ProgramDate;       // the computer's date when the program loads
extern std::string ShortDateFormatText;  // "dd/mm/yyyy"
extern std::string ShortTimeFormatText;  // "hh:mm"
extern std::string VersionFileName;      // "version.chk"
// The password of the engine's encrypted tables, also the passphrase of the text cipher. It is
// the company schema's setting (TALLOBREMO_TABLE_PASSWORD overrides the built-in value).
extern std::string TablePassword;
// The access code of the report-format design lock; a program setting
// (TALLOBREMO_REPORT_DESIGN_CODE overrides the built-in value).
extern std::string ReportDesignCode;
extern bool ReportDesignUnlocked;   // False
extern bool DeveloperMode;          // False
extern bool DeveloperModeParent;    // False
extern std::string CompanyDisplayName;  // ''
extern bool CustomerVariantA;       // False
extern bool CustomerVariantB;       // False
extern bool CustomerVariantC;       // False

// Module switches ("GL", "DL", "CL", "SL", "GST", "CSN", "CSNC"), all False.
extern bool GlModuleOn;
extern bool DebtorsModuleOn;
extern bool CreditorsModuleOn;
extern bool StockModuleOn;
extern bool GstModuleOn;
extern bool DebtorConsignmentOn;
extern bool CreditorConsignmentOn;
extern int32_t RunMarker;           // 0; minus four random numbers 0-19 written together

// Hand-over flags between forms.
extern bool DetailModified;         // False
extern bool LineModified;           // False
extern bool FormSaved;              // False
extern bool OpenedFromForm;         // False
extern bool AddFromEntry;           // False
extern std::string NewCodeName;     // ''
extern int32_t OpenerModuleCode;    // 0
extern bool BatchFormOpen;          // False
extern int32_t AddedReminderRecord; // 0
extern std::string LookupChosenCode;  // ''
extern std::string LookupFilter;      // ''
extern std::string LookupLastValue;   // ''
extern std::string AllocationSource;  // ''
extern int32_t SessionRowKey;         // -1
// The document entry form's count of fields marked invalid, handed to its line dialog.
extern int32_t LineErrorCount;        // 0
// The open GL transaction, shared between its form and its line dialog: the entry method ("N",
// "C" or "M"), the default account, the proposed next line account and the current difference.
extern std::string EntryMethod;       // ''
extern std::string DefaultGlCode;     // ''
extern std::string DefaultGlName;     // ''
extern int32_t DefaultGlRecord;       // 0
extern int32_t LastLineAccount;       // 0
extern Currency GlDifference;         // 0.00
// The invoice-application hand-over: the GL line's debit minus credit, and the part not yet
// applied.
extern Currency ApplicationLineAmount;  // 0.00
extern Currency ApplicationRemaining;   // 0.00
extern std::vector<std::string> GlTypeNumbers;     // empty
extern std::vector<std::string> GlTypeShortCodes;  // empty

// The three shared scratch queries, none until first used (the SQL runners create them on the
// default session and the database "MyData"; clearing one makes the next use create a new one).
extern std::unique_ptr<TTabraQuery> ScratchQuery1;
extern std::unique_ptr<TTabraQuery> ScratchQuery2;
extern std::unique_ptr<TTabraQuery> ScratchQuery3;

// Gives every global its fresh-start value, in the order plain globals, report variables,
// settings block. "Today" is the computer's date at the call; GstLockDate holds a plain number
// of days (today - 7300), not a date. Runs once before main; tests call it to start afresh.
void InitialiseGlobals();
// Releases the texts, slot values and scratch queries (end of the process, or a test's end).
void FinaliseGlobals();

}  // namespace tb
