// The GST returns a company has submitted (table gstsub): the list TfrmGstsub ("Manage GST
// Submission Data", code 4000875), opened from the main menu and from the GST-03 dialog's
// "Upd. Sub." button, and its detail form TfrmGstsubdet ("GST Submission Data", Tag 4000880 add,
// 4000885 change, 4000887 display). The end of the latest submitted period is the GST lock date:
// closing the list sets the settings slot GstLockDate from LastGstSubmissionDate, so entry on or
// before it is refused while the GST lock is on.
//
// The period rules (a period is prefer.gstretnmonth months long, starts on a first day of a month
// and not before 01/04/2015), the new-row proposal and the checks are free functions, tested
// without a form. Save runs one transaction: the insert or update with bound values; a row another
// workstation changed or deleted since the form loaded it is not written over (the save is refused
// and the row shown as stored).
// User-interface thread only; the forms own their controls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "app/forms/browseform.h"
#include "app/forms/entryform.h"
#include "app/helpers/fieldmessages.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/buttons.h"
#include "platform/db/datasource.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb {

inline constexpr const char* SGstSubDuplicate = "Duplicate date found";
inline constexpr const char* SGstSubDateBlank = "Date cannot be blank";
inline constexpr const char* SGstSubBeforeTo =
    "Submission date must be later than or equal to the tax period's \"TO\" date";
inline constexpr const char* SGstSubFieldBlank = SFieldBlank;
inline constexpr const char* SGstSubZeroAmount = "Value cannot be 0.00";
inline constexpr const char* SGstSubDelete = "Are you sure you want to DELETE this record?";
inline constexpr const char* SGstSubNotDeleted =
    "This record could not be deleted at this time. Please try again later.";
inline constexpr const char* SGstSubDiscard =
    "One or more fields were updated. Are you sure you want to discard these changes?";
inline constexpr const char* SGstSubGoneElsewhere =
    "This record was deleted at another workstation after the list was read.";
inline constexpr const char* SGstSubImportant =
    "Transactions with dates earlier than or equal to the \"Tax Date To\" will be blocked from "
    "changes or deletions or used in additions unless you override the behaviour in Change "
    "Preferences.";

// The earliest first day of a GST period.
TDateTime GstStartOfGst();

// A taxable period.
struct TGstSubPeriod {
  TDateTime From = 0, To = 0;
};
// Leaving "Tax Period From": from the first day of its month (not before 01/04/2015), n months.
TGstSubPeriod GstSubPeriodFromStart(TDateTime from, int months);
// Leaving "Tax Period To": the n months ending in its month (starting not before 01/04/2015).
TGstSubPeriod GstSubPeriodFromEnd(TDateTime to, int months);
// The proposal of a new row on the program date.
struct TGstSubmission {
  TGstSubPeriod Period;
  TDateTime SubDate = 0;
  Currency TaxAmount;
  std::string Reference;
  bool ClaimCf = false;
  std::string Remarks;
};
TGstSubmission NewGstSubmission(TDateTime programDate, int months);
// "The tax periods cannot exceed n month(s)" when the period is not n months long, else "".
std::string GstSubPeriodMessage(const TGstSubPeriod& period, int months);
// The submission date must not precede the period's end.
std::string GstSubDateMessage(TDateTime subDate, TDateTime to);
// Another row of the table starts on that day (record: the row being changed, 0 when adding).
std::string GstSubDuplicateMessage(TDateTime from, int32_t record);
// Saves the row (insert when record is 0) in one transaction; the saved record.
int32_t SaveGstSubmission(const TGstSubmission& row, int32_t record);

class TfrmGstsubdet : public TEntryForm {
 public:
  // key: the record changed or displayed (0 when adding).
  explicit TfrmGstsubdet(int32_t key = 0);
  ~TfrmGstsubdet() override;

  TGroupBox grpDetail{this, "grpDetail"};
  TDateEdit datTaxdate1{&grpDetail, "datTaxdate1"};
  TDateEdit datTaxdate2{&grpDetail, "datTaxdate2"};
  TDateEdit datSubdate{&grpDetail, "datSubdate"};
  TEdit edtSubtranno{&grpDetail, "edtSubtranno"};
  TMoneyEdit edtTaxamt{&grpDetail, "edtTaxamt"};
  TLabel lblTaxamtNote{&grpDetail, "lblTaxamtNote"};
  TCheckBox chkClaimcf{&grpDetail, "chkClaimcf"};
  TCheckBox chkRemarks{&grpDetail, "chkRemarks"};
  TMemo memRemarks{&grpDetail, "memRemarks"};
  TLabel lblTabExit{&grpDetail, "lblTabExit"};
  TDBNavigator dbNav{this, "dbNav"};  // display mode: walks the list's rows
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;

  void datTaxdate1Exit();
  void datTaxdate2Exit();
  void chkClaimcfEnter();
  void chkRemarksClick();
  void memRemarksExit();
  void cmdOKClick();
  // The row as the fields hold it.
  TGstSubmission Row() const;
  int Months() const { return months_; }

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

 private:
  void LoadRow(const TGstSubmission& row);
  // Display: the row the navigator reached in the list.
  void ShowNavigatedRow();
  // The stored row of the record in the fields (in Change mode kept as loaded).
  void LoadStored(int32_t record);
  std::string CheckFrom();
  std::string CheckTo();
  std::string CheckSubdate();
  int months_ = 1;
  int32_t record_ = 0;
  TDataSource dtsList_{nullptr};
};

class TfrmGstsub : public TBrowseForm {
 public:
  TfrmGstsub();
  TLabel lblImportant{this, "lblImportant"};
  TLabel lblInfo{this, "lblInfo"};

 protected:
  std::unique_ptr<TForm> NewDetailForm(TEntryMode mode, int32_t key) override;

 private:
  void PlaceNotice();
};

// Registers TfrmGstsub with the screen registry and as the GST-03 dialog's "Upd. Sub.".
void RegisterGstSubmissionScreens();

}  // namespace tb
