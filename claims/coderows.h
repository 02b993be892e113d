// Field rows of the claims screens whose field shows the code of the record their column holds:
// an employee's number for `emprecno`, an account's GL code for `glrecno` or `payglrecno`. The
// row loads the code of the stored record (none for 0) and gives back the record of the code
// typed (0 when no row has it), so a screen neither looks codes up by hand when it loads nor when
// it saves.
//
// User-interface thread; the look-ups run on "MyData" with bound values.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/fieldrows.h"

namespace tb::claims {

// The employee number and the GL code of a record ("" for none).
std::string EmployeeCodeOf(int32_t emprecno);
std::string AccountCodeOf(int32_t glrecno);

TFieldRow& ShowsEmployeeCode(TFieldRow& row);
TFieldRow& ShowsAccountCode(TFieldRow& row);

}  // namespace tb::claims
