// The spreadsheet device: the band stream of a laid-out report as one worksheet of a real .xlsx
// workbook (libxlsxwriter).
//
// What becomes a row: the title and the first page's page header once at the top; every group
// header, detail, group footer and summary instance in the order printed, one row per line of
// the band (cells whose tops lie within a point of one another share a line); group headers
// printed again at the top of a page and page footers are dropped. Images, lines and charts
// carry no cells and are skipped.
//
// Columns: a cell goes to its element's xlscol. A cell without one takes the column of the
// numbered element whose left edge is the nearest at or left of its own (captions above their
// columns); in a report without any xlscol the columns are the sorted distinct left edges. Two
// cells of one row landing in one column: the later moves to the next free column on the right.
// A column is as wide as its widest numbered (else detail) element; bold carries over.
//
// Values: numbers stay numbers with the element's mask translated (ExcelNumberFormat), dates stay
// dates shown dd/mm/yyyy unless the mask says otherwise, texts stay texts; an element marked
// xlsnumber turns a preformatted amount ("(1,234.00)", "1,234.00-", "-12.5") into a number.
//
// The workbook is written beside the output under a temporary name and renamed over the output
// at EndJob, so a cancelled or failed run leaves an earlier file as it was. The output name is
// kept as typed (a ".XLS" name gets xlsx content) after the OS layer's path mapping.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/report/device.h"
#include "platform/rtl/formatsettings.h"

typedef struct lxw_workbook lxw_workbook;
typedef struct lxw_worksheet lxw_worksheet;
typedef struct lxw_format lxw_format;

namespace tb::report {

class XlsxDevice final : public IDevice {
 public:
  // settings: the report's, for reading preformatted amounts.
  XlsxDevice(std::string outputFile, const TFormatSettings& settings);
  ~XlsxDevice() override;
  XlsxDevice(const XlsxDevice&) = delete;
  XlsxDevice& operator=(const XlsxDevice&) = delete;

  bool WantsBands() const override { return true; }
  void BeginJob(const PageSet& pages) override;
  void Page(int index) override;
  void Band(const BandRecord& band) override;
  void EndJob() override;
  void Abort() override;

 private:
  void PlanColumns(const PageSet& pages);
  int ColumnOf(const BandCell& cell) const;
  void WriteCell(int row, int col, const BandCell& cell);
  lxw_format* Format(const std::string& numberFormat, bool bold);

  std::string output_;
  std::string temp_;
  TFormatSettings settings_;
  lxw_workbook* book_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  int page_ = 0;
  int row_ = 0;
  // Left edges (points) of the numbered elements and their columns, by edge.
  std::vector<std::pair<double, int>> anchors_;
  // Without any xlscol: the sorted distinct left edges (rounded to half points).
  std::vector<double> edges_;
  std::map<std::pair<std::string, bool>, lxw_format*> formats_;
};

// A FormatFloat or FormatDateTime mask of the program as an Excel number format:
// "#,0.00;-#,0.00" -> "#,##0.00;-#,##0.00", "dd/mm/yyyy hh:nn" -> "dd/mm/yyyy hh:mm",
// quoted literals in double quotes. dateMask: the value is a date.
std::string ExcelNumberFormat(std::string_view mask, bool dateMask);

// A printed amount read back: "(1,234.00)" -> -1234, "1,234.00-" -> -1234, "1.234,5" with
// settings of a comma decimal separator -> 1234.5. False for anything else (blank included).
bool ParsePrintedAmount(std::string_view text, const TFormatSettings& settings, double& value);

}  // namespace tb::report
