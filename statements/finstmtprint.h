// The print of a financial statement through the report dialog (module code
// FinancialStatementPrint): the data production the statements area registers for it. It reads
// the current format of the shared browse query qryGlformat, refuses a statement date outside the
// 24 fiscal months, generates the statement (finstmtgen.h) into `finstmt`, keeps the headings and
// the report variables in the report's `repctrl` row, and hands the run's own rows to the dialog,
// through "repFinst.rtm" for up to two columns and "repfins2.rtm" for more. The run's rows are
// deleted again after the output.
//
// Report variables of the run, written once into `repctrl` before the print: reportname
// "printformat", str1 and str2 the format's headings 1 and 2 (".RH", "??" when missing), int1 the
// last column named by a column-heading line (2 when none) and bool1 the ".#" flag.
#pragma once

namespace tb {
class TfrmReports;
}

namespace tb::statements {

inline constexpr const char* SFinstmtTemplate = "repFinst.rtm";
inline constexpr const char* SFinstmtWideTemplate = "repfins2.rtm";

// The production: false (nothing printed) after a refusal or when the statement has no rows.
bool ProduceFinancialStatement(TfrmReports& dialog);

void RegisterFinancialStatementReports();

}  // namespace tb::statements
