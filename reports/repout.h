// The output stage shared by the report dialogs: the output file name as typed, the device it
// picks, the overwrite question, the user-log remark of a run, the template check before a
// dialog opens and the "printed" marks of documents.
//
//   OutputFile f = NormaliseOutputFile(edtFilename->Text(), "LEDGER.PDF");
//   if (!f.Error.empty()) mark the field (Print disabled)
//   if (!ConfirmOverwrite(choice)) stop;
//   WriteUserLog(caption, "PRINT", PrintRemarks(selection, choice));
//   SetReportOutput(report, choice); report.Reset(); report.Print();
#pragma once

#include <optional>
#include <string>

#include "platform/report/report.h"

namespace tb {

inline constexpr const char* SBlankFileName = "Blank file name not allowed";

enum class OutputKind : uint8_t { Screen, Printer, File, Email };

struct OutputChoice {
  OutputKind Kind = OutputKind::Screen;
  std::string FileName;  // File and Email: the name as normalised
};

struct OutputFile {
  std::string Name;
  std::string Error;  // SBlankFileName when the name is blank
};

// Leaving the file-name edit: an empty text is the default file; double quotes go; the name is
// upper-cased and gets ".PDF" unless it holds ".PDF" or ".XLS". A text of spaces (or quotes)
// only is blank and marked.
OutputFile NormaliseOutputFile(const std::string& text, const std::string& defaultFile);

// PDFFile when the name holds ".pdf" (any case), else ExcelFile (".XLS", ".XLSX").
report::DeviceKind FileDevice(const std::string& fileName);

// With File chosen and the file existing: "File name <name> exists. Do you wish to overwrite?"
// (Confirm, Yes/No, No the default). True to go on.
bool ConfirmOverwrite(const OutputChoice& choice);

// The selection of a run for the user log. A range shows when Start/End are given (empty values
// become "!!" and "zz"); dates are written dd/mm/yyyy.
struct PrintSelection {
  std::optional<std::pair<std::string, std::string>> Range, StkRange, SpRange;
  std::optional<TDateTime> Date1, Date2;  // both: "Dates: a To b"; one: "Date: a"
};
// "!!" for an empty start, "zz" for an empty end.
std::pair<std::string, std::string> RangeDefaults(const std::string& start,
                                                  const std::string& end);
// selection text + ", " + "PRINTER" / "SCR" / "FILE: " + NAME.
std::string PrintRemarks(const PrintSelection& selection, const OutputChoice& choice);

// Where a file of the output goes: a name typed without a folder goes into the current company's
// folder (never into whatever folder the program happens to stand in).
std::string OutputFilePath(const std::string& fileName);

// Device, output file and dialogs of the choice (Screen, Printer or a file).
void SetReportOutput(report::Report& report, const OutputChoice& choice);

// After a run to a file: the user is told which file now holds the report.
inline constexpr const char* SReportFileWritten = "The report was written to the file ";
void TellFileWritten(const OutputChoice& choice);

// The template of a dialog: the file in the data directory (case-insensitive). False after
// "Report file <PATH> not found" when it is missing: the dialog closes.
bool LoadDialogTemplate(report::Report& report, const std::string& fileName,
                        const std::string& dataDir);

// Marks the documents of the range printed: the update of the document code's table (none for
// a code that is not a document). `deliveryOrder`: "Delivery Order" ticked on an invoice run;
// `fromConsignment`: invoices printed from consignment sales.
void MarkDocumentsPrinted(int code, const std::string& start, const std::string& end,
                          bool deliveryOrder, bool fromConsignment);
// True for the document codes whose runs mark printed.
bool IsDocumentCode(int code);

}  // namespace tb
