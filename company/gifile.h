// The general-insurance system's data file: a table of the Paradox format (".DB") with the fields
// date, type, amount, debit_ac_no, credit_ac_no, receipt_no, payment_part, description and
// customer (names matched without regard to case; a field the file lacks reads empty). The reader
// follows the file's chain of data blocks and stops at the first row it cannot read (a block
// outside the file, a chain that loops, a value that is not a date or a number): the rows before
// it are kept and the stop is reported with the row's number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/datetime.h"

namespace tb {

struct TGiRow {
  TDateTime Date = 0;  // 0: blank
  std::string Type;
  double Amount = 0;
  std::string DrAcno, CrAcno, RctNo, PayPart, Desc, Customer;
};

struct TGiFile {
  std::vector<TGiRow> Rows;
  // Empty when the whole file was read; else why reading stopped.
  std::string Error;
};

// Reads the file's bytes (texts cut to the working table's widths).
TGiFile ReadGiData(std::string_view bytes);
// Reads the file; a file that cannot be opened gives Error.
TGiFile ReadGiFile(const std::string& path);

}  // namespace tb
