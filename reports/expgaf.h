// The GST Audit File of a taxable period and its form TfrmExpgaf ("Export/Print GAF", module
// 4000850; viewing the file needs 4000855).
//
// The file holds one line per record, each field followed by "|", lines ending in CR LF: the
// company record "C", a "P" record per purchase line (one per creditors' invoice with header
// GST), an "S" record per supply line (debtors' invoices not numbered "!?"), the ledger records
// "L" of every account with postings (an opening line, then each period posting with its running
// balance), and the footer "F" with the counts and totals. Amounts are written with "." and
// exactly two decimals (foreign-currency amounts five); CR and LF inside a text become blanks. A
// record whose "|" count is not its type's (a "|" in a name) is written behind the prefix
// ">>Error (n/m) " and counted.
//
//   TGafRun run{start, end, GafExportPath(dir, name)};
//   run.Status = [&](const std::string& s) { staMsg.SetPanelText(0, s); };
//   TGafTotals t = ExportGaf(run);   // std::runtime_error when the file cannot be written
//
// The file is written under a temporary name in the same folder and renamed when whole, so an
// export that fails or is killed leaves the previous file as it was. The export reads committed
// data and changes nothing in the company. User-interface thread (or a modal job's worker).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/forms/entryform.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb {

inline constexpr const char* SGafCreated = "GAF created successfully";
inline constexpr const char* SGafNotCreated = "GAF could not be created";
inline constexpr const char* SGafUnable = "Unable to create GAF";
inline constexpr const char* SGafPrintNote = "If report is printed, wide paper is required.";
inline constexpr const char* SGafDirBlank = "Directory cannot be blank";
inline constexpr const char* SGafDirMissing = "Directory does not exist";
inline constexpr const char* SGafStartAfterEnd = "Starting date must be earlier than the ending date";
inline constexpr const char* SGafEndBeforeStart = "Ending date must be later than the starting date";

// The expected "|" count of each record type.
inline constexpr int kGafFieldsC = 9, kGafFieldsP = 16, kGafFieldsS = 16, kGafFieldsL = 13,
                     kGafFieldsF = 11;

// A local-currency amount: "-" for negatives, "." and exactly two decimals, no separators.
std::string GafAmount(Currency amount);
// A foreign-currency amount with five decimals.
std::string GafForeign(double amount);
// A text field: CR and LF become blanks.
std::string GafText(const std::string& text);
// The fields, each followed by "|"; when the "|" count differs from `expected` the line is
// prefixed ">>Error (count/expected) " and `errors` grows by one. No line end.
std::string GafRecord(const std::vector<std::string>& fields, int expected, int32_t& errors);
// The digits of the serial part of the transaction identifiers for that many postings (>= 4).
int GafSerialWidth(int64_t postings);
// yyyy-mm-<serial padded to width> of a posting's date.
std::string GafTransactionId(TDateTime date, int64_t serial, int width);
// "n line(s) detected with more vertical bars than allowed. Please review contents of the GAF file."
std::string GafErrorsMessage(int32_t errors);
// The folder (without a trailing separator; Linux folder names keep their case) joined with the
// file name.
std::string GafExportPath(const std::string& directory, const std::string& name);

struct TGafRun {
  TDateTime Start = 0, End = 0;
  std::string Path;
  std::function<void(const std::string&)> Status;
  std::function<void(int64_t done, int64_t total)> Progress;
};
struct TGafTotals {
  int32_t P = 0, S = 0, L = 0;
  Currency PValue, PGst, SValue, SGst;
  Currency Debit, Credit, PriorNet;
  int32_t Errors = 0;
};
// Writes the file of the period (see above); std::runtime_error when it cannot be written, the
// previous file at the path left as it was.
TGafTotals ExportGaf(const TGafRun& run);

class TfrmExpgaf : public TEntryForm {
 public:
  TfrmExpgaf();

  TGroupBox grpPeriod{this, "grpPeriod"};
  TDateEdit datStarting{&grpPeriod, "datStarting"};
  TDateEdit datEnding{&grpPeriod, "datEnding"};
  TGroupBox grpFile{this, "grpFile"};
  TDirectoryEdit edtGafdir{&grpFile, "edtGafdir"};
  TLabel lblFileName{&grpFile, "lblFileName"};
  TLabel lblGafname{&grpFile, "lblGafname"};
  TLabel lblPrint{&grpFile, "lblPrint"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdPrint{this, "cmdPrint"};
  TButton cmdCancel{this, "cmdCancel"};
  TStatusBar staMsg{this, "staMsg"};  // panel 0: messages; panel 1: the gauge
  TFieldSet fields;  // after the controls: its labels leave first

  void cmdOKClick();
  void cmdPrintClick();
  void FormClose();
  // The path of the last export (recomputed at show and at each export).
  const std::string& ExportPath() const { return path_; }
  bool Exported() const { return exported_; }
  // The lines View/Print shows (each cut at 160 characters); empty before a view.
  const std::vector<std::string>& ViewLines() const { return viewLines_; }

 protected:
  void FirstShow() override;

 private:
  std::string CheckDate(bool ending);
  std::string CheckDir();
  void UpdateButtons();
  void Arrange();
  void ExportPathChanged();
  std::string path_;
  bool exported_ = false;
  std::vector<std::string> viewLines_;
};

// Registers the GAF form with the screen registry.
void RegisterGafScreens();

}  // namespace tb
