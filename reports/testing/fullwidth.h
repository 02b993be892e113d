// Texts at the full width their columns allow, in wide letters, for the reports' tests of what
// prints whole.
#pragma once

namespace tb {

// A company name of the 50 characters the company's name column holds.
inline constexpr const char* kFullWidthCompanyName = "SYARIKAT PERNIAGAAN DAN PERDAGANGAN AM BERHAD (M)W";

}  // namespace tb
