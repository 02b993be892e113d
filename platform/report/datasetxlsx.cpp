/*
 * Walks a dataset once from its first record and writes it through libxlsxwriter into a workbook
 * beside the target, which is then renamed into place. The column types are sorted into a few cell
 * kinds up front, and the kind picks the write call and number format for each value. Until the
 * workbook is closed a guard cleans up on any exception; from the close onward the code does so by
 * hand. Failures of the output file become EOSFileError and the others raised here EReportError.
 */
#include "platform/report/datasetxlsx.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/cp1252.h"
#include "platform/os/osfile.h"
#include "platform/os/osfileerror.h"
#include "platform/report/reporterror.h"

namespace tb {

namespace {

enum class TCellKind : uint8_t { Text, Whole, Decimal, Date, Time, DateTime, Boolean };

// A field type not listed falls to Text and is exported through AsString.
TCellKind KindOf(TFieldType t) {
  switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: return TCellKind::Whole;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: return TCellKind::Decimal;
    case ftDate: return TCellKind::Date;
    case ftTime: return TCellKind::Time;
    case ftDateTime:
    case ftTimeStamp: return TCellKind::DateTime;
    case ftBoolean: return TCellKind::Boolean;
    default: return TCellKind::Text;
  }
}

// Whether the library failed on the output file itself (creating, writing or closing it), not on
// its data or its own temporary files.
bool IsOutputFileError(lxw_error err) {
  // Decides the exception type after the close: these errors can carry a system error number,
  // while others go out as EReportError.
  return err == LXW_ERROR_CREATING_XLSX_FILE || err == LXW_ERROR_ZIP_FILE_OPERATION ||
         err == LXW_ERROR_ZIP_FILE_ADD || err == LXW_ERROR_ZIP_CLOSE;
}

}  // namespace

// Moves the dataset's cursor and leaves it at the end; the caller has to reposition it if the
// current record matters.
void ExportDataSetToXlsx(TDataSet& data, const std::string& fileName, const std::function<void(int)>& progress) {
  const std::string output = OSPath(fileName);
  // Being in the same folder keeps the final rename within one file system. The process id keeps
  // two processes exporting to the same name from sharing a temporary file.
  const std::string temp = output + ".tmp" + std::to_string(::getpid());
  lxw_workbook_options options{};
  // The library then holds just the current row in memory, so cells must be written in row order,
  // as the loops below do.
  options.constant_memory = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(temp.c_str(), &options);
  if (!book) throw report::EReportError("Cannot create file " + fileName);
  bool closed = false;
  // Frees the workbook and removes the temporary file when an exception leaves the function early.
  // It holds a reference to the flag, so it sees the value at the time of leaving.
  struct Guard {
    lxw_workbook* b;
    bool& closed;
    const std::string& temp;
    ~Guard() {
      if (closed) return;
      lxw_workbook_free(b);
      ::unlink(temp.c_str());
    }
  } guard{book, closed, temp};
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
  if (!sheet) throw report::EReportError("Cannot create file " + fileName);
  // Formats belong to the workbook and are freed with it.
  lxw_format* whole = workbook_add_format(book);
  format_set_num_format(whole, "0");
  lxw_format* decimal = workbook_add_format(book);
  format_set_num_format(decimal, "#,##0.00");
  lxw_format* date = workbook_add_format(book);
  format_set_num_format(date, "dd/mm/yyyy");
  lxw_format* time = workbook_add_format(book);
  format_set_num_format(time, "hh:mm:ss");
  lxw_format* dateTime = workbook_add_format(book);
  format_set_num_format(dateTime, "dd/mm/yyyy hh:mm:ss");
  lxw_format* bold = workbook_add_format(book);
  format_set_bold(bold);

  // Turns a library error into an exception. A row beyond the sheet's limit of 1,048,576 ends the
  // export this way instead of being dropped.
  auto check = [&](lxw_error err) {
    if (err != LXW_NO_ERROR) throw report::EReportError("Cannot write the workbook " + fileName + ": " + lxw_strerror(err));
  };
  const int count = data.FieldCount();
  std::vector<TCellKind> kinds;
  for (int i = 0; i < count; ++i) {
    const TField& f = *data.Fields()[i];
    kinds.push_back(KindOf(f.DataType()));
    check(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(i), Cp1252ToUtf8(f.FieldName()).c_str(), bold));
  }
  // Row 0 is the title row. Counting up before writing puts the first record in row 1 and makes
  // row equal to the number of records written.
  lxw_row_t row = 0;
  for (data.First(); !data.Eof(); data.Next()) {
    ++row;
    for (int i = 0; i < count; ++i) {
      const TField& f = *data.Fields()[i];
      if (f.IsNull()) continue;
      const auto c = static_cast<lxw_col_t>(i);
      switch (kinds[size_t(i)]) {
        // The cell value is a double, so whole numbers are exact up to 2^53.
        case TCellKind::Whole: check(worksheet_write_number(sheet, row, c, f.AsFloat(), whole)); break;
        case TCellKind::Decimal: check(worksheet_write_number(sheet, row, c, f.AsFloat(), decimal)); break;
        // Both count days from 30 December 1899: the value is the serial number as it is.
        case TCellKind::Date: check(worksheet_write_number(sheet, row, c, f.AsDateTime(), date)); break;
        case TCellKind::Time: check(worksheet_write_number(sheet, row, c, f.AsDateTime(), time)); break;
        case TCellKind::DateTime: check(worksheet_write_number(sheet, row, c, f.AsDateTime(), dateTime)); break;
        case TCellKind::Boolean:
          check(worksheet_write_string(sheet, row, c, f.AsBoolean() ? "True" : "False", nullptr));
          break;
        case TCellKind::Text: {
          const std::string text = f.AsString();
          if (!text.empty()) check(worksheet_write_string(sheet, row, c, Cp1252ToUtf8(text).c_str(), nullptr));
          break;
        }
      }
    }
    // With 2500 records this reports 1000 and 2000, and with fewer than 1000 nothing. An exception
    // thrown by the callback ends the export through the guard.
    if (progress && row % 1000 == 0) progress(static_cast<int>(row));
  }
  // Set before the close because workbook_close frees the workbook even when it fails; the guard
  // would otherwise free it a second time.
  closed = true;
  // The workbook is written into its file at the close; the library keeps no system error of its
  // own, but errno is the one of the call that failed.
  errno = 0;
  const lxw_error err = workbook_close(book);
  // Saved at once, since the unlink below may overwrite errno.
  const int systemError = errno;
  if (err != LXW_NO_ERROR) {
    ::unlink(temp.c_str());
    const std::string message = "Cannot write the workbook " + fileName + ": " + lxw_strerror(err);
    if (IsOutputFileError(err) && systemError != 0)
      throw EOSFileError(message + ": " + std::strerror(systemError), output, systemError);
    throw report::EReportError(message);
  }
  // The rename replaces an existing file in one step, so the earlier one stays whole until this
  // point.
  if (::rename(temp.c_str(), output.c_str()) != 0) {
    const int renameError = errno;
    ::unlink(temp.c_str());
    throw EOSFileError("Cannot create file " + fileName + ": " + std::strerror(renameError), output, renameError);
  }
}

}  // namespace tb
