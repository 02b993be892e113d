// The locales the engine can offer: the classic locale ids with the language names and
// abbreviations they have always carried. The engine lists those this system can collate.
#pragma once

#include <cstdint>
#include <span>

namespace tb {

struct TLocaleName {
  uint32_t LocaleId;
  const char* Name;          // Windows-1252
  const char* Abbreviation;  // three letters
};

// In ascending order of id; no id twice.
std::span<const TLocaleName> KnownLocales();

// The German phone-book order offered beside German (Germany): language 0x0407, sort 1.
inline constexpr TLocaleName GermanPhoneBookLocale = {0x00010407, "German (German Phone Book)",
                                                      "DEP"};

}  // namespace tb
