// A dataset written out as one worksheet of an .xlsx workbook: a title row of the field names,
// then one row per record from the first. Numbers stay numbers ("#,##0.00" for decimals, plain
// whole numbers), dates and times stay dates shown dd/mm/yyyy and hh:mm:ss whatever the
// regional settings, booleans are the texts "True" and "False", empty values empty cells.
//
//   ExportDataSetToXlsx(query, "C:\\OUT\\DATA.XLS");  // xlsx content under the name given
//
// The workbook is written beside the output under a temporary name and renamed over it at the
// end, so a failure leaves an earlier file as it was. `progress` gets the rows written.
#pragma once

#include <functional>
#include <string>

namespace tb {

class TDataSet;

// Throws EOSFileError (platform/os/osfileerror.h) when the system refuses the file (its error
// number and the file: a full disk, a folder that may not be written, a missing folder), and
// EReportError when the workbook cannot be made for another reason.
void ExportDataSetToXlsx(TDataSet& data, const std::string& fileName,
                         const std::function<void(int rows)>& progress = {});

}  // namespace tb
