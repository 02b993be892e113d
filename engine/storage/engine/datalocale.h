// One entry of the engine's locale list: a locale the engine can offer for ordering table text.
// Entries are made by LoadLocales (enginelocale.h) and owned by the engine's list; their identity
// does not change after the list is loaded.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

namespace tb {

class TDataEngine;

// The 256 single-byte characters in the order a locale sorts them: position p holds the
// character that sorts at position p. Always a permutation; positions 0 to 30 hold the control
// characters 0 to 30.
using TOrderTable = std::array<unsigned char, 256>;

class TDataLocale {
public:
  explicit TDataLocale(TDataEngine* engine) : Engine(engine) {}
  TDataLocale(const TDataLocale&) = delete;
  TDataLocale& operator=(const TDataLocale&) = delete;

  TDataEngine* Engine;       // the engine whose list holds this entry
  uint32_t LocaleId = 0;     // 0 for "ANSI Standard"
  std::string Name;          // language name, at most 255 characters; "ANSI Standard" for 0
  std::string Abbreviation;  // abbreviated language name, at most 255 characters; "ANSI" for 0

  // The order table of LocaleId, built on the first call (by whichever thread asks first; the
  // others wait for it) and the same table afterwards. LocaleId must not change once asked.
  const TOrderTable& GetOrderTable() const;

private:
  mutable std::once_flag orderBuilt_;  // the order table has been built
  mutable TOrderTable order_{};        // written once, under orderBuilt_
};

// Two characters under a locale, as the order table sorts them: the locale's collation of the
// two one-character texts, accents and other non-spacing marks ignored; locale 0 compares the
// byte values. -1, 0 or 1.
int CompareLocaleChars(uint32_t localeId, unsigned char a, unsigned char b);

// Two integers in ascending order (the sorted record-ID list of a table repair): -1, 0 or 1.
constexpr int CompareIntegers(int32_t a, int32_t b) { return (a > b) - (a < b); }

}  // namespace tb
