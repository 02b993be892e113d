// The GST-03 return of one taxable period (report code 4000845): the return's fifteen lines of
// thirteen columns (twelve months and the period) from the extraction's tax-code rows, boxes 7
// and 8 (payable, claimable), the upload line of 25 "|"-separated fields and its file
// "TPyymmdd.TXT", the summary row the printed return reads, and the dialog's run.
//
//   TGst03Lines lines = {};
//   for (each xsecomp row) AddToGst03Lines(lines, code, value, gst);
//   SettleGst03Lines(lines);
//   std::string line = Gst03UploadLine(lines, refundCf, xouttaxRows);
//   WriteGst03UploadFile(dir, Gst03UploadFileName(end), line);
//
// The run itself (ProduceGst03Return) is registered with the report selection dialog by
// RegisterGstReports, with the GST submission list behind the dialog's "Upd. Sub." button.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "reports/ledgerrep.h"  // SNoDataAfterProcessing

namespace tb {

class TfrmReports;

inline constexpr const char* SGst03Validated =
    "Have you validated the transactions and ledgers with NO ERRORS found?";
inline constexpr const char* STapFileCreated = "The TAP file has been successfully created";
inline constexpr const char* STapFileNotCreated = "The TAP file could not be created";
inline constexpr const char* SGst03PeriodPrefix = "Starting and ending dates are not ";

inline constexpr int kGst03Lines = 15;
using TGst03Columns = std::array<Currency, 13>;
using TGst03Lines = std::array<TGst03Columns, kGst03Lines>;  // index 0 is line 1

// The return lines (1 to 15) a tax-code row feeds, and whether its value or GST columns. Line
// 14 and 15 take value plus GST. Codes are matched whole ("ES" is not "TX-ES").
struct TGst03Feed {
  int Line;
  bool Value, Gst;
};
std::vector<TGst03Feed> Gst03FeedsOf(const std::string& code);
void AddToGst03Lines(TGst03Lines& lines, const std::string& code, const TGst03Columns& value,
                     const TGst03Columns& gst);
// Lines 5 and 6 per column: line 2 - line 4 when positive, or its opposite.
void SettleGst03Lines(TGst03Lines& lines);

// An amount of the upload line: fixed notation, exactly two decimals, "." and no separators.
std::string Gst03Amount(Currency amount);
// One row of xouttax, in its stored order.
struct TIndustryTax {
  std::string Code;
  Currency Amount;
};
// The 25 fields joined by "|" (filler codes "00000" written empty), no line end.
std::string Gst03UploadLine(const TGst03Lines& lines, bool refundCarriedForward,
                            const std::vector<TIndustryTax>& industries);
// "TP" + yymmdd + ".TXT".
std::string Gst03UploadFileName(TDateTime ending);
// Writes the line under a temporary name in the directory and renames it to name when whole
// (replacing an older file); std::runtime_error with the system's message on failure, leaving
// no partial file under the name.
void WriteGst03UploadFile(const std::string& directory, const std::string& name,
                          const std::string& line);
// The shares of the five industry amounts (fields 16 .. 24) and of "others" in the total output
// tax (percent, 2 decimals); all 0.00 when the total is 0.00 or less.
std::array<Currency, 6> Gst03Shares(Currency totalOutputTax, const std::array<Currency, 5>& amounts);

// The period rule of the dialog: the dates moved to the first and last day of their months;
// the message of a period that is not `months` months long, else "".
std::string Gst03PeriodMessage(TDateTime& start, TDateTime& end, int months);

// The tax codes the return needs: "Tax code <code> not found in tax code table" for the first
// of SR-0, TX-0, ZRL, ZP missing, else "".
std::string MissingGst03TaxCode();

// The data production of 4000845 (the dialog's Print run).
bool ProduceGst03Return(TfrmReports& dialog);

// Registers the GST runs with the report selection dialog and the GST submission screens.
void RegisterGstReports();

}  // namespace tb
