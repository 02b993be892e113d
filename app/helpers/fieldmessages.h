// Texts of the field checks that entry forms and their rules share.
#pragma once

namespace tb {

// A required field left empty.
inline constexpr const char* SFieldBlank = "Field cannot be blank";

}  // namespace tb
