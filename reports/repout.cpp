/*
 * Turns the choices of a report dialog into what a run needs. A typed name is first normalised,
 * and the result then picks the device, is resolved to a full path for the overwrite question and
 * the report's output file, and appears in the log remark. After a document run the rows of the
 * same range are marked printed through SQL updates. Remark and update both take their bounds from
 * RangeDefaults, so the logged range is the marked one. The functions keep no state of their own;
 * the company folder is read from the settings at each call.
 */
#include "reports/repout.h"

#include <algorithm>
#include <array>

#include "app/data/settings.h"
#include "app/helpers/filehelp.h"
#include "app/helpers/modulecodes.h"
#include "app/helpers/uihelp.h"
#include "app/services/sqlrun.h"
#include "platform/os/osfile.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"

namespace tb {

namespace {

struct PrintedTable {
  int Code;
  const char* Table;
};
// Both IsDocumentCode and MarkDocumentsPrinted read this list, so a row added here is recognised
// and marked alike. Each table named must have the columns invno, printed and invprinted.
constexpr std::array<PrintedTable, 9> kInvoiceTables = {{{code::DebtorsInvoicesPrint, "sales"},
                                                         {code::QuotationsPrint, "quote"},
                                                         {code::PurchaseOrdersPrint, "porder"},
                                                         {code::DebtorsCreditNotesPrint, "arcn"},
                                                         {code::DebtorsDebitNotesPrint, "ardn"},
                                                         {code::CreditorsDebitNotesPrint, "apdn"},
                                                         {code::ConsignmentNotePrint, "consign"},
                                                         {code::WarrantyClaimInvoicesPrint, "wcbill"},
                                                         {code::SelfBilledInvoicesPrint, "apinv"}}};

// A "/" in the format stands for the date separator of the settings, so it is fixed here to keep
// the log text the same under any regional setting.
std::string Dmy(TDateTime d) {
  TFormatSettings fs;
  fs.DateSeparator = '/';
  return FormatDateTime("dd/mm/yyyy", d, fs);
}

}  // namespace

OutputFile NormaliseOutputFile(const std::string& text, const std::string& defaultFile) {
  // Tested before the quotes are removed: an untouched field gives the default file, while a typed
  // pair of quotes falls through to the blank-name error.
  if (text.empty()) return {defaultFile, {}};
  std::string name = text;
  name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
  if (Trim(name).empty()) return {name, SBlankFileName};
  name = FileNameInCapitals(name);
  // The file's own name decides; a folder's ".pdf" is no extension.
  const size_t slash = name.find_last_of("/\\");
  // The search starts after the last slash: in "/tmp/old.pdf/ledger" the folder's ending is passed
  // over and the name becomes "LEDGER.PDF".
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  // Capitals suffice here because the name was upper-cased above. ".XLS" also matches
  // "TRIAL.XLSX", which therefore gets no second ending.
  if (name.find(".PDF", base) == std::string::npos && name.find(".XLS", base) == std::string::npos)
    name += ".PDF";
  return {name, {}};
}

// Only the part after the last slash counts, as in NormaliseOutputFile, so the bare name and its
// full path give the same device.
report::DeviceKind FileDevice(const std::string& fileName) {
  const size_t slash = fileName.find_last_of("/\\");
  const std::string name = LowerCase(slash == std::string::npos ? fileName : fileName.substr(slash + 1));
  return name.find(".pdf") != std::string::npos ? report::DeviceKind::PDFFile : report::DeviceKind::ExcelFile;
}

std::string OutputFilePath(const std::string& fileName) {
  const std::string name = Trim(fileName);
  // A name with a slash of either kind is taken as already placed and is not moved; a blank one
  // stays empty instead of becoming the folder itself.
  if (name.empty() || name.find_first_of("/\\") != std::string::npos) return name;
  const std::string dir = SettingsBlock[slot::DataDir].AsString();
  if (dir.empty()) return name;
  // The empty folder was dealt with above, so back() has a character to read. "/data/c1" and
  // "/data/c1/" both give "/data/c1/LEDGER.PDF".
  return dir.back() == '/' || dir.back() == '\\' ? dir + name : dir + "/" + name;
}

// Email is left out although it also writes a file. The existence test keeps the message away when
// the run left no file at the path.
void TellFileWritten(const OutputChoice& choice) {
  if (choice.Kind != OutputKind::File) return;
  const std::string path = OutputFilePath(choice.FileName);
  if (OSFileExists(path)) ShowInformation(SReportFileWritten + path);
}

// The existence test uses the resolved path, the same one SetReportOutput writes to, while the
// question shows the name as chosen. Email output goes on without a question.
bool ConfirmOverwrite(const OutputChoice& choice) {
  if (choice.Kind != OutputKind::File || !OSFileExists(OutputFilePath(choice.FileName))) return true;
  return ConfirmNo("File name " + choice.FileName + " exists. Do you wish to overwrite?");
}

// Gives "between" two bounds even when an end is open: "!" sorts before digits and letters in
// character order, and "z" after them. A start of "INV002" with no end becomes "INV002" to "zz".
std::pair<std::string, std::string> RangeDefaults(const std::string& start,
                                                  const std::string& end) {
  return {start.empty() ? "!!" : start, end.empty() ? "zz" : end};
}

std::string PrintRemarks(const PrintSelection& s, const OutputChoice& choice) {
  std::string text;
  auto join = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  // An absent range adds nothing, whereas a present one with empty ends is logged as "!! To zz".
  auto range = [&](const char* label, const auto& r) {
    if (!r) return;
    const auto [a, b] = RangeDefaults(r->first, r->second);
    join(std::string(label) + a + " To " + b);
  };
  range("Range: ", s.Range);
  range("Stk Range: ", s.StkRange);
  range("SP Range: ", s.SpRange);
  if (s.Date1 && s.Date2)
    join("Dates: " + Dmy(*s.Date1) + " To " + Dmy(*s.Date2));
  else if (s.Date1 || s.Date2)
    join("Date: " + Dmy(s.Date1 ? *s.Date1 : *s.Date2));
  std::string output;
  switch (choice.Kind) {
    case OutputKind::Printer: output = "PRINTER"; break;
    case OutputKind::Screen: output = "SCR"; break;
    case OutputKind::File:
    case OutputKind::Email: output = "FILE: " + FileNameInCapitals(choice.FileName); break;
  }
  // This separator is unconditional, unlike the one in join, so a run without any selection logs
  // ", SCR".
  return text + ", " + output;
}

// Screen changes nothing but the device, so the dialog flags keep the values the report already
// had. A file run turns both dialogs off and allows file output before the device and path are
// set.
void SetReportOutput(report::Report& report, const OutputChoice& choice) {
  switch (choice.Kind) {
    case OutputKind::Screen: report.SetDevice(report::DeviceKind::Screen); break;
    case OutputKind::Printer:
      report.ShowCancelDialog = true;
      report.SetDevice(report::DeviceKind::Printer);
      break;
    case OutputKind::File:
    case OutputKind::Email:
      report.ShowCancelDialog = false;
      report.ShowPrintDialog = false;
      report.AllowPrintToFile = true;
      report.AllowPrintToArchive = true;
      report.SetDevice(FileDevice(choice.FileName));
      report.SetOutputFile(OutputFilePath(choice.FileName));
      break;
  }
}

// The template is set only once the file is found; on false the report keeps the template it had.
bool LoadDialogTemplate(report::Report& report, const std::string& fileName,
                        const std::string& dataDir) {
  const std::string path = ReportTemplatePath(fileName, dataDir);
  if (!ReportTemplateFound(path)) return false;
  report.SetTemplateFile(OSPath(path));
  return true;
}

bool IsDocumentCode(int code) {
  return code == code::StatementOfSalesPrint || code == code::StatementOfReturnsPrint ||
         std::any_of(kInvoiceTables.begin(), kInvoiceTables.end(),
                     [&](const PrintedTable& t) { return t.Code == code; });
}

// The bounds travel as parameters, and only fixed table names are joined into the SQL text. Two
// empty ends cover "!!" to "zz", not an empty range.
void MarkDocumentsPrinted(int code, const std::string& start, const std::string& end,
                          bool deliveryOrder, bool fromConsignment) {
  const auto [a, b] = RangeDefaults(start, end);
  // These two codes stand outside the table list because their rows are keyed by tranno and only
  // the printed column is set.
  if (code == code::StatementOfSalesPrint || code == code::StatementOfReturnsPrint) {
    RunSql(std::string("update ") + (code == code::StatementOfSalesPrint ? "csncsal" : "csncret") +
               " set printed=True where tranno between :cInvno1 and :cInvno2 ",
           {{"cInvno1", Variant(a)}, {"cInvno2", Variant(b)}});
    return;
  }
  for (const PrintedTable& t : kInvoiceTables) {
    if (t.Code != code) continue;
    // For an invoice run with a delivery order the statement reads "update sales set
    // invprinted=True, doprinted=True, printed=True where ...".
    RunSql(std::string("update ") + t.Table + " set invprinted=True, " +
               (code == code::DebtorsInvoicesPrint && deliveryOrder ? "doprinted=True, " : "") +
               "printed=True where invno between :cInvno1 and :cInvno2 ",
           {{"cInvno1", Variant(a)}, {"cInvno2", Variant(b)}});
    // Invoices raised from consignment have rows in csnsale too; invrecno>0 limits the update to
    // rows that carry an invoice record number.
    if (code == code::DebtorsInvoicesPrint && fromConsignment)
      RunSql("update csnsale set printed=True where invrecno>0 and invno between :cInvno1 and "
             ":cInvno2 ",
             {{"cInvno1", Variant(a)}, {"cInvno2", Variant(b)}});
  }
}

}  // namespace tb
