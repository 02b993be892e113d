// Entry dates, periods, display formats and the user context of the main window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/datetime.h"

namespace tb {

struct TDateCheck {
  bool Ok = true;
  std::string Message;  // empty when Ok
};

// Whether a transaction date may be entered, with the message of the first rule it breaks:
//  1. within the preferences' entry range, both ends included ("Date is not within the
//     preference's allowed date range of 01/01/2024 to 31/12/2024");
//  2. in GL, debtors' or creditors' work with a current batch (settings slots BatchesOn,
//     CurrentBatchRecord > 0, CurrentTranType; not while the batch form itself is open), within
//     the batch's range ("Date is not within the batch's allowed date range of ... to ... for
//     batch").
// The GST lock is not one of them: the entry forms that must keep out of a returned tax period
// check it themselves, and report periods may start before it.
// The preferences come from the open shared query qryPrefer, or from the table when it is closed.
TDateCheck ValidateEntryDate(TDateTime date);

// The facts an entry form's date check weighs, as the company stands: the preferences' entry
// range (prefer.entrydate1 .. entrydate2, read from the table; 0 when empty) and the settings
// slots of the current batch, the GST lock and the fiscal year.
struct TEntryDateFacts {
  TDateTime EntryFrom = 0, EntryTo = 0;
  bool BatchesOn = false;
  TDateTime BatchStart = 0, BatchEnd = 0;
  bool GstLockOn = false;
  TDateTime GstLockDate = 0;
  bool AllowPrevYearUpdates = false;
  TDateTime FiscalYearStart = 0;
};
TEntryDateFacts CurrentEntryDateFacts();

// The fiscal month (1 to 24) of a date, the year starting on the first of firstMonth/firstYear:
// "0" before the start, "24" for any date after the 24th month.
std::string FiscalPeriodOfDate(int32_t firstMonth, int32_t firstYear, TDateTime date);

// The GST return period holding the date: a submitted period (gstsub) that contains it, else from
// the first of the date's month to the end of the month gstretnmonth - 1 months later.
std::pair<TDateTime, TDateTime> GstPeriodOfDate(TDateTime date);

// A text with "-" shown in brackets without its minus signs ("-1,234.50" -> "(1,234.50)").
std::string BracketNegative(const std::string& text);

// The display format for a number of decimals ("#,0.00;-#,0.00" for 2; four decimals for any
// count other than 0 to 3) and its edit format (the same without ",").
std::string DisplayFormatFor(int32_t decimals);
std::string EditFormatFor(const std::string& displayFormat);
// Applies the format to the price and cost fields (ApplyPriceDisplayFormat) or the quantity
// fields (ApplyQtyDisplayFormat) of the data modules, and returns it for the settings slot.
std::string ApplyPriceDisplayFormat(int32_t decimals);
std::string ApplyQtyDisplayFormat(int32_t decimals);

// The export file a user last used for a report's module code (defefile); nothing is kept or
// found while nobody is logged in. A name kept inside another company's folder (the rows came
// with a restored backup or a copied year) is proposed at its place in the current company's.
void SaveDefaultExportFile(const std::string& module, const std::string& fileName);
std::string LoadDefaultExportFile(const std::string& module);

// May the logged-in user act on a record owned by that user record: always for the owner, else
// by the logged-in user's override right in mnpsmain.
bool CanOverrideOwner(int32_t ownerUserRecord);

// The main window's caption and status bar. The main window installs its writers; without them
// (tests, before the main window exists) the texts are only kept in MainWindowTexts().
struct TMainWindowTexts {
  std::string Caption;
  std::string Panel0;
  std::string Panel1;
};
struct TMainWindowAccess {
  std::function<void(const std::string&)> SetCaption;
  std::function<void(int panel, const std::string&)> SetPanelText;
};
void SetMainWindowAccess(TMainWindowAccess access);
const TMainWindowTexts& MainWindowTexts();
// Title "TALLO BREMO"; caption title + " " + company name + " - " + user in upper case; panel 0
// the directory of "MyData" as UpdateMainStatusBar writes it, with CurrentUserName.
void UpdateMainTitle(const std::string& userName);
// Panel 0: "Current Directory: " + DataPath upper-cased + ". User: " + user + ". E-Invoicing: "
// + "Enabled" or "Disabled".
void UpdateMainStatusBar(const std::string& userText);
// Panel 1: the program date as dd/mm/yyyy.
void ShowProgramDate();

// Opens or closes the shared queries of the non-empty names of elements 0 to lastIndex.
void OpenQueryList(const std::vector<std::string>& names, int lastIndex, bool open);

}  // namespace tb
