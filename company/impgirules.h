// The general-insurance import's rules, without windows: the file field's check, the reading of
// the file into the working table `impgi`, the validation of its rows, the numbering of receipts
// without a number and the posting of the rows as GL transactions tagged with the import ID.
//
// The import ID reaches SQL only as a bound value. The posting is one engine transaction on
// "MyData": the earlier posting with the ID is removed and the new one written, or nothing is.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "company/gifile.h"

namespace tb {

inline constexpr const char* SGiFileBlank = "File cannot be blank";
inline constexpr const char* SGiFileMissing = "File does not exist";
inline constexpr const char* SGiFileFormat = "File is not in the correct format";
inline constexpr const char* SGiNoRecords = "No records imported from GIS";
inline constexpr const char* SGiBatchOrId = "Either the batch number is not valid or the import ID is blank";
inline constexpr const char* SGiPostCompleted =
    "Posting completed. TALLO BREMO will now perform a ledger rebuild to complete the process.";

// The file's name as the field shows it (the file name in capitals; folders keep their case)
// and the check's message, "" when the file may be imported.
std::string GiFileFieldText(const std::string& typed);
std::string CheckGiFile(const std::string& path);

// Empties `impgi` and fills it with the rows of the file; the rows read before a bad row are
// kept. Returns the file's reading (Error set when it stopped early).
TGiFile ImportGiFile(const std::string& path);

struct TGiValidation {
  int Errors = 0;  // rows with a message, plus 1 when the totals differ
  double Debits = 0, Credits = 0;
  bool Mismatch = false;
};
// Validates every row of `impgi` (messages in `error`); progress gets each row done.
TGiValidation ValidateGiRows(const std::function<void(int row, int rows)>& progress = {});
// "The total for debits is 1,000.00 while the total for credits is 990.00"
std::string GiMismatchText(const TGiValidation& v);
// "Validation completed. 1 error encountered."
std::string GiSummaryText(int errors);
// The number of `impgi` rows with a message.
int CountGiErrorRows();

// The import ID, a hyphen and the smallest n from 1 that no GL transaction uses as its number.
std::string NextImportTranno(const std::string& importId);
// Whether a GL transaction carries the ID.
bool ImportIdUsed(const std::string& importId);

// Posts the valid rows of `impgi` into the batch under the ID, after removing the GL
// transactions of the earlier posting with that ID, then empties `impgi`; one transaction.
// Returns the number of GL transactions written. std::invalid_argument (SGiBatchOrId) when the
// batch is 0 or the ID empty.
int PostGiRows(const std::string& importId, int32_t batchRecord,
               const std::function<void(int row, int rows)>& progress = {});

}  // namespace tb
