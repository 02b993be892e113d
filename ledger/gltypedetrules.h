// GL transaction types without a window: the number a new type proposes, the checks of the type
// form and the source documents a type may use.
//
// A type's number is one character, "1" to "9". A new type proposes the lowest number not yet
// used; when all nine are used there is none to propose (0), and the number field is marked as
// a duplicate, so nothing can be saved until a type is freed.
//
// Pure functions and constant data; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/forms/savetx.h"
#include "app/helpers/fieldmessages.h"
#include "ledger/glcoderules.h"

namespace tb::ledger {

inline constexpr const char* SDuplicateNumber = "Duplicate number found";
inline constexpr const char* SDuplicateDescription = "Duplicate description found";
inline constexpr const char* SGlTypeFieldBlank = SFieldBlank;
inline constexpr const char* SGlTypeNotSaved = SRecordNotSaved;
inline constexpr const char* SGlTypeCaution = "CAUTION";
inline constexpr const char* SGlTypeCautionText =
    ": Do not change the number and source document fields if they are being used.";

// The source documents: PC, PV, JV, RT, OT with their texts.
std::span<const TCodeText> SourceDocuments();

// The lowest of 1 to 9 not among the used numbers ("1".."9"; others are ignored); 0 when none.
int32_t ProposeTypeNumber(const std::vector<std::string>& usedNumbers);
// The number typed: empty becomes 1.
int32_t TypeNumberOfText(std::string_view text);
std::string TypeNumberMessage(int32_t number, bool adding, const std::vector<int32_t>& found,
                              int32_t editedRecord);
std::string TypeDescMessage(std::string_view desc, bool adding, const std::vector<int32_t>& found,
                            int32_t editedRecord);
std::string TypeShortCodeMessage(std::string_view shortcode, bool adding,
                                 const std::vector<int32_t>& found, int32_t editedRecord);

}  // namespace tb::ledger
