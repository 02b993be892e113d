/*
 * Builds the engine's sorted locale list, answers lookups in it, and turns ICU's data for a locale
 * into the runtime's single-byte format settings. LoadLocales has to run before FindLocaleEntry or
 * GetLocaleOrder, which throw on an empty list; the name lookups merely find nothing then. The
 * formats half does not touch the list: GetLocaleFormats sends id 0 to EngineFormatSettings and
 * other ids to ReadLocaleFormats. That function starts from English defaults and overwrites a
 * field when ICU gives a value that fits Windows-1252, so a failed step leaves the default in
 * place instead of raising an error.
 */
#include "engine/storage/engine/enginelocale.h"

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

#include "engine/storage/convert/localetable.h"
#include "engine/storage/convert/textformat.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/os/ostext.h"
#include "platform/rtl/strutils.h"

namespace tb {

// --- The list -------------------------------------------------------------------------------

namespace {

// The entry keeps a plain pointer to the engine, so the engine must outlive it.
std::unique_ptr<TDataLocale> MakeEntry(TDataEngine& engine, const TLocaleName& locale) {
  auto entry = std::make_unique<TDataLocale>(&engine);
  entry->LocaleId = locale.LocaleId;
  entry->Name = locale.Name;
  entry->Abbreviation = locale.Abbreviation;
  return entry;
}

// Locale names are ordered the way the user interface's language sorts them: case-sensitive,
// accents as secondary differences.
constexpr uint32_t NameOrderLocale = 0x0409;

}  // namespace

// Entries are collected and sorted in a local vector first, so "ANSI Standard" can go in front
// without taking part in the sort. Reloading frees the old entries: references from
// FindLocaleEntry taken before the call are dangling after it.
void LoadLocales(TDataEngine& engine) {
  ClearLocales(engine);
  std::vector<std::unique_ptr<TDataLocale>> found;
  for (const TLocaleName& locale : KnownLocales()) {
    if (!IsLocaleInstalled(locale.LocaleId)) continue;
    found.push_back(MakeEntry(engine, locale));
    // The phone book order is a second entry beside plain German. It is offered only when the
    // system can collate both ids.
    if (locale.LocaleId == 0x0407 && IsLocaleInstalled(GermanPhoneBookLocale.LocaleId))
      found.push_back(MakeEntry(engine, GermanPhoneBookLocale));
  }
  // Stable, so entries whose names compare equal keep the order in which they were found.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return CompareLocaleNames(*a, *b) < 0; });
  // Must be pushed before the sorted entries: FindLocaleEntry uses the front of the list as its
  // fallback.
  engine.Locales.push_back(MakeEntry(engine, {0, "ANSI Standard", "ANSI"}));
  for (auto& entry : found) engine.Locales.push_back(std::move(entry));
}

// Both names are compared under one fixed locale, not under the locales they name, so the order of
// the list does not depend on which entries are in it.
int CompareLocaleNames(const TDataLocale& a, const TDataLocale& b) {
  return LocaleCompareStr(NameOrderLocale, a.Name.c_str(), b.Name.c_str(), false, 0);
}

void ClearLocales(TDataEngine& engine) {
  while (!engine.Locales.empty()) engine.Locales.pop_back();
}

// Id 0 is accepted without asking the system. Other ids are checked against the system and not
// against engine.Locales, so this works before LoadLocales. An id accepted here may still have no
// entry, and FindLocaleEntry then gives entry 0.
bool IsValidLocaleId(uint32_t localeId) { return localeId == 0 || IsLocaleInstalled(localeId); }

namespace {

// The result points into the list and is valid until the list is cleared. Null means no match,
// which includes an empty list.
const TDataLocale* FindByName(const TDataEngine& engine, std::string_view name) {
  for (const auto& entry : engine.Locales)
    if (CompareTextShort(entry->Name, name) == 0) return entry.get();
  return nullptr;
}

}  // namespace

bool LocaleNameExists(const TDataEngine& engine, std::string_view name) {
  return FindByName(engine, name) != nullptr;
}

uint32_t LocaleIdOfName(const TDataEngine& engine, std::string_view name) {
  const TDataLocale* entry = FindByName(engine, name);
  return entry ? entry->LocaleId : 0;
}

const TDataLocale& FindLocaleEntry(const TDataEngine& engine, uint32_t localeId) {
  // front() on an empty vector is undefined behaviour, so the fallback below needs this check.
  if (engine.Locales.empty())
    throw std::logic_error("FindLocaleEntry: the locale list has not been loaded");
  for (const auto& entry : engine.Locales)
    if (entry->LocaleId == localeId) return *entry;
  return *engine.Locales.front();
}

// Inherits the rules of FindLocaleEntry: an unloaded list throws, while an unknown id quietly gets
// the order of entry 0.
const TOrderTable& GetLocaleOrder(const TDataEngine& engine, uint32_t localeId) {
  return FindLocaleEntry(engine, localeId).GetOrderTable();
}

// --- Formats --------------------------------------------------------------------------------

namespace {

// The Windows-1252 text of an ICU string; nothing when the code page cannot hold it all (the
// caller then keeps its default).
std::optional<std::string> ToAnsi(const icu::UnicodeString& text) {
  // An empty string counts as no value, so a symbol that ICU leaves blank does not wipe out a
  // default.
  if (text.isBogus() || text.isEmpty()) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open("windows-1252", &status),
                                                               &ucnv_close);
  if (U_FAILURE(status)) return std::nullopt;
  // ICU's default callback writes a substitution character for what the code page lacks. The stop
  // callback turns that into an error, so the caller sees a failure instead of altered text.
  ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
  // Windows-1252 needs one byte per character, so twice the UTF-16 length plus 4 is ample. The
  // resize below cuts the buffer to the bytes written.
  std::string result(size_t(text.length()) * 2 + 4, '\0');
  const int32_t n = ucnv_fromUChars(converter.get(), result.data(), int32_t(result.size()),
                                    text.getBuffer(), text.length(), &status);
  if (U_FAILURE(status)) return std::nullopt;
  result.resize(size_t(n));
  return result;
}

// A currency sign outside the code page, such as U+20B9, fails to convert, and the field keeps the
// value it had.
void SetText(std::string& field, const icu::UnicodeString& text) {
  if (auto ansi = ToAnsi(text)) field = *ansi;
}

// A number separator: its first character; the narrow and thin spaces some locales group
// digits with become the code page's no-break space.
void SetSeparator(char& field, const icu::UnicodeString& text) {
  if (text.isBogus() || text.isEmpty()) return;
  const UChar32 c = text.char32At(0);
  // Windows-1252 has none of these three spaces. Without this case the conversion would fail and
  // the default separator would stay.
  if (c == 0x202F || c == 0x2009 || c == 0x2007) {
    field = '\xA0';
    return;
  }
  if (auto ansi = ToAnsi(icu::UnicodeString(c))) field = (*ansi)[0];
}

// The ICU pattern of a date format as this runtime writes date formats: y runs as yy or yyyy,
// E runs as ddd or dddd, M, L and d runs kept, quoted text kept, other pattern letters (eras,
// time zones) dropped.
std::string DateFormatFromPattern(const std::string& pattern) {
  // For example "EEEE, MMMM d, y" becomes "dddd, MMMM d, yyyy": the E run of 4 gives dddd, the M
  // run stays, the single y widens to yyyy, and commas and blanks are copied.
  std::string result;
  for (size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    if (c == '\'') {
      // The quotes are copied along with the text. A quote that is never closed takes the rest of
      // the pattern.
      const size_t end = pattern.find('\'', i + 1);
      const size_t stop = end == std::string::npos ? pattern.size() : end + 1;
      result.append(pattern, i, stop - i);
      i = stop;
      continue;
    }
    size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    if (c == 'y')
      result += run == 2 ? "yy" : "yyyy";
    else if (c == 'E' || c == 'c')
      result += run >= 4 ? "dddd" : "ddd";
    else if (c == 'M' || c == 'L')
      result.append(std::min<size_t>(run, 4), 'M');
    else if (c == 'd')
      result.append(std::min<size_t>(run, 2), 'd');
    else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      // a pattern letter this runtime has no use for; drop it with a blank that follows
      if (i + run < pattern.size() && pattern[i + run] == ' ') ++run;
    } else
      result.append(run, c);
    i += run;
  }
  // Dropping a letter at the end leaves the blank before it: "y G" gives "yyyy " until it is
  // trimmed.
  return Trim(result);
}

// The first character between the fields of a pattern that is not a blank or a letter.
std::optional<char> SeparatorOfPattern(const std::string& pattern) {
  // "dd.MM.yy" gives '.', "M/d/yyyy" gives '/'. Commas are skipped as well, since they punctuate a
  // date rather than separate its numbers.
  for (char c : pattern)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ' || c == '\'' || c == ','))
      return c;
  return std::nullopt;
}

std::optional<std::string> PatternOf(icu::DateFormat::EStyle style, bool time,
                                     const icu::Locale& locale) {
  std::unique_ptr<icu::DateFormat> format(time
                                              ? icu::DateFormat::createTimeInstance(style, locale)
                                              : icu::DateFormat::createDateInstance(style, locale));
  // The cast also gives null when ICU returned no format object, so one test covers both cases.
  auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
  if (!simple) return std::nullopt;
  icu::UnicodeString pattern;
  simple->toPattern(pattern);
  // The pattern converts as a whole: one character outside the code page and the caller keeps its
  // default format.
  return ToAnsi(pattern);
}

// The classic codes of where the currency symbol goes, from an ICU currency pattern.
// Positive: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $". Negative: the 16 classic layouts.
std::string CurrencyShape(const icu::UnicodeString& pattern) {
  // Reduces the pattern to its layout: a run of digits and separators becomes one N, the currency
  // sign $, and the three kinds of space a blank. Thus "¤#,##0.00" gives "$N" and "#,##0.00 ¤"
  // gives "N $". Other characters are left out.
  std::string shape;
  bool inNumber = false;
  for (int32_t i = 0; i < pattern.length(); ++i) {
    const char16_t c = pattern[i];
    // Digits 1 to 9 can appear in ICU patterns as a rounding increment, so they belong to the
    // number too.
    const bool numberChar = c == '#' || c == '0' || c == ',' || c == '.' || (c >= '1' && c <= '9');
    if (numberChar) {
      if (!inNumber) shape += 'N';
      inNumber = true;
      continue;
    }
    inNumber = false;
    if (c == 0x00A4)
      shape += '$';
    else if (c == '-' || c == '(' || c == ')')
      shape += char(c);
    else if (c == ' ' || c == 0x00A0 || c == 0x202F)
      shape += ' ';
  }
  return shape;
}

void ReadCurrencyFormats(const icu::Locale& locale, TFormatSettings& fs) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> format(
      icu::NumberFormat::createCurrencyInstance(locale, status));
  auto* decimal = dynamic_cast<icu::DecimalFormat*>(format.get());
  // On failure the decimals and both layout codes keep the caller's values.
  if (U_FAILURE(status) || !decimal) return;
  fs.CurrencyDecimals = decimal->getMaximumFractionDigits();
  icu::UnicodeString pattern;
  decimal->toPattern(pattern);
  const int32_t semicolon = pattern.indexOf(char16_t(';'));
  const icu::UnicodeString positive =
      semicolon < 0 ? pattern : icu::UnicodeString(pattern, 0, semicolon);
  // An ICU pattern without a negative part means a minus sign before the positive one. "#,##0.00
  // ¤" thus becomes "-N $", code 8.
  const icu::UnicodeString negative = semicolon < 0 ? icu::UnicodeString(u"-") + positive
                                                    : icu::UnicodeString(pattern, semicolon + 1);

  static const char* const PositiveShapes[] = {"$N", "N$", "$ N", "N $"};
  static const char* const NegativeShapes[] = {"($N)", "-$N",  "$-N",   "$N-",  "(N$)", "-N$",
                                               "N-$",  "N$-",  "-N $",  "-$ N", "N $-", "$ N-",
                                               "$ -N", "N- $", "($ N)", "(N $)"};
  // The index of the matching shape is the code, so the order of both tables is fixed. A layout
  // found in neither table leaves the field alone.
  const std::string pos = CurrencyShape(positive), neg = CurrencyShape(negative);
  for (uint8_t i = 0; i < 4; ++i)
    if (pos == PositiveShapes[i]) fs.CurrencyFormat = i;
  for (uint8_t i = 0; i < 16; ++i)
    if (neg == NegativeShapes[i]) fs.NegCurrFormat = i;
}

// The system's defaults of a locale other than 0, with the usual English values where it has
// none.
TFormatSettings ReadLocaleFormats(uint32_t localeId) {
  // These values are set first because each later step replaces only what it managed to read.
  TFormatSettings fs;
  fs.CurrencyString = "$";
  fs.CurrencyFormat = 0;
  fs.NegCurrFormat = 0;
  fs.ThousandSeparator = ',';
  fs.DecimalSeparator = '.';
  fs.CurrencyDecimals = 0;
  fs.DateSeparator = '/';
  fs.ShortDateFormat = "M/d/yyyy";
  fs.LongDateFormat = "dddd, MMMM dd, yyyy";
  fs.TimeSeparator = ':';
  fs.TimeAMString = "AM";
  fs.TimePMString = "PM";
  fs.ShortTimeFormat = "h:mm AMPM";
  fs.LongTimeFormat = "h:mm:ss AMPM";

  const std::string name = IcuLocaleName(localeId);
  if (name.empty()) return fs;
  const icu::Locale locale(name.c_str());

  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols numbers(locale, status);
  if (U_SUCCESS(status)) {
    SetText(fs.CurrencyString, numbers.getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol));
    SetSeparator(fs.ThousandSeparator,
                 numbers.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
    SetSeparator(fs.DecimalSeparator,
                 numbers.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
  }
  ReadCurrencyFormats(locale, fs);

  // The separator is taken from the converted format, so letters that were dropped cannot affect
  // it.
  if (auto pattern = PatternOf(icu::DateFormat::kShort, false, locale)) {
    fs.ShortDateFormat = DateFormatFromPattern(*pattern);
    if (auto separator = SeparatorOfPattern(fs.ShortDateFormat)) fs.DateSeparator = *separator;
  }
  if (auto pattern = PatternOf(icu::DateFormat::kFull, false, locale))
    fs.LongDateFormat = DateFormatFromPattern(*pattern);
  if (auto pattern = PatternOf(icu::DateFormat::kMedium, true, locale)) {
    const std::string& p = *pattern;
    // H and k are ICU's 24-hour letters. "HH:mm:ss" gives "hh:mm" and "hh:mm:ss"; "h:mm:ss a"
    // gives "h:mm AMPM" and "h:mm:ss AMPM".
    const bool twentyFour = p.find('H') != std::string::npos || p.find('k') != std::string::npos;
    const bool leadingZero = p.find("HH") != std::string::npos || p.find("hh") != std::string::npos;
    const std::string hour = leadingZero ? "hh" : "h";
    const std::string suffix = twentyFour ? "" : " AMPM";
    fs.ShortTimeFormat = hour + ":mm" + suffix;
    fs.LongTimeFormat = hour + ":mm:ss" + suffix;
    // The formats above are written with ':' whatever the locale uses; its own character goes into
    // TimeSeparator. In "HH.mm.ss" the first character after the hour letters is '.'.
    const size_t h = p.find_first_of("Hhk");
    if (h != std::string::npos) {
      const size_t after = p.find_first_not_of("Hhk", h);
      if (after != std::string::npos && p[after] != 'm') fs.TimeSeparator = p[after];
    }
  }

  // ICU calls do nothing when handed a failed status, so an earlier failure must be cleared or the
  // names would be skipped too.
  status = U_ZERO_ERROR;
  icu::DateFormatSymbols symbols(locale, status);
  if (U_SUCCESS(status)) {
    int32_t count = 0;
    const icu::UnicodeString* amPm = symbols.getAmPmStrings(count);
    if (count >= 2) {
      SetText(fs.TimeAMString, amPm[0]);
      SetText(fs.TimePMString, amPm[1]);
    }
    const icu::UnicodeString* months = symbols.getShortMonths(count);
    // Some calendars report more than twelve months; the extra ones are ignored.
    for (int32_t i = 0; i < std::min(count, 12); ++i)
      SetText(fs.ShortMonthNames[size_t(i)], months[i]);
    months = symbols.getMonths(count);
    for (int32_t i = 0; i < std::min(count, 12); ++i)
      SetText(fs.LongMonthNames[size_t(i)], months[i]);
    // ICU numbers the days from 1 = Sunday; index 0 is unused.
    const icu::UnicodeString* days = symbols.getShortWeekdays(count);
    // days[1], Sunday, goes to index 0 and days[7], Saturday, to index 6.
    for (int32_t i = 1; i < std::min(count, 8); ++i)
      SetText(fs.ShortDayNames[size_t(i - 1)], days[i]);
    days = symbols.getWeekdays(count);
    for (int32_t i = 1; i < std::min(count, 8); ++i)
      SetText(fs.LongDayNames[size_t(i - 1)], days[i]);
  }
  return fs;
}

}  // namespace

// Other ids are read from ICU again on each call, so a caller with many conversions should keep
// the value.
TFormatSettings GetLocaleFormats(uint32_t localeId) {
  return localeId == 0 ? EngineFormatSettings() : ReadLocaleFormats(localeId);
}

}  // namespace tb
