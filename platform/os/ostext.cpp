// Locale-aware comparison and case mapping of Windows-1252 text.
//
// Locale 0 works on the bytes with the fixed Windows-1252 case map. Other locales go through
// ICU: the text is widened to UTF-16 and compared by a collator at primary strength (accents
// and other non-spacing marks ignored) with the case level on, or off when case is ignored;
// punctuation is never ignorable, as in a string sort. ICU collators must not be used by two
// threads at once without care, so each thread compares with its own clone of a shared
// prototype. Case mapping of a locale is a 256-entry table worked out once through ICU.
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/os/ostext.h"
#include "platform/os/cp1252.h"

namespace tb {

namespace {

constexpr std::array<unsigned char, 256> MakeUpperMap() {
  std::array<unsigned char, 256> map{};
  for (int c = 0; c < 256; ++c) map[c] = static_cast<unsigned char>(c);
  for (int c = 'a'; c <= 'z'; ++c) map[c] = static_cast<unsigned char>(c - 0x20);
  for (int c = 0xE0; c <= 0xFE; ++c) {
    if (c != 0xF7) map[c] = static_cast<unsigned char>(c - 0x20);
  }
  map[0x9A] = 0x8A;  // s caron
  map[0x9C] = 0x8C;  // oe
  map[0x9E] = 0x8E;  // z caron
  map[0xFF] = 0x9F;  // y diaeresis
  return map;
}

constexpr std::array<unsigned char, 256> MakeLowerMap() {
  std::array<unsigned char, 256> map{};
  for (int c = 0; c < 256; ++c) map[c] = static_cast<unsigned char>(c);
  for (int c = 'A'; c <= 'Z'; ++c) map[c] = static_cast<unsigned char>(c + 0x20);
  for (int c = 0xC0; c <= 0xDE; ++c) {
    if (c != 0xD7) map[c] = static_cast<unsigned char>(c + 0x20);
  }
  map[0x8A] = 0x9A;
  map[0x8C] = 0x9C;
  map[0x8E] = 0x9E;
  map[0x9F] = 0xFF;
  return map;
}

constexpr auto kUpperMap = MakeUpperMap();
constexpr auto kLowerMap = MakeLowerMap();

// The code page of engine text has no double-byte characters.
constexpr bool IsLeadByte(unsigned char /*c*/) { return false; }

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// ---- locale names ----

struct TLocaleName {
  uint32_t LocaleId;
  const char* Name;
};

// Sorted by id. Sort ids other than 0 only where a tailoring of that name exists.
constexpr TLocaleName kLocaleNames[] = {
    {0x0401, "ar_SA"}, {0x0402, "bg_BG"}, {0x0403, "ca_ES"}, {0x0404, "zh_TW"},
    {0x0405, "cs_CZ"}, {0x0406, "da_DK"}, {0x0407, "de_DE"}, {0x0408, "el_GR"},
    {0x0409, "en_US"}, {0x040A, "es_ES@collation=traditional"}, {0x040B, "fi_FI"},
    {0x040C, "fr_FR"}, {0x040D, "he_IL"}, {0x040E, "hu_HU"}, {0x040F, "is_IS"},
    {0x0410, "it_IT"}, {0x0411, "ja_JP"}, {0x0412, "ko_KR"}, {0x0413, "nl_NL"},
    {0x0414, "nb_NO"}, {0x0415, "pl_PL"}, {0x0416, "pt_BR"}, {0x0418, "ro_RO"},
    {0x0419, "ru_RU"}, {0x041A, "hr_HR"}, {0x041B, "sk_SK"}, {0x041D, "sv_SE"},
    {0x041E, "th_TH"}, {0x041F, "tr_TR"}, {0x0421, "id_ID"}, {0x0422, "uk_UA"},
    {0x0424, "sl_SI"}, {0x0425, "et_EE"}, {0x0426, "lv_LV"}, {0x0427, "lt_LT"},
    {0x042A, "vi_VN"}, {0x042D, "eu_ES"}, {0x0439, "hi_IN"}, {0x043E, "ms_MY"},
    {0x0456, "gl_ES"}, {0x0464, "fil_PH"}, {0x0804, "zh_CN"}, {0x0807, "de_CH"},
    {0x0809, "en_GB"}, {0x080A, "es_MX"}, {0x080C, "fr_BE"}, {0x0813, "nl_BE"},
    {0x0816, "pt_PT"}, {0x083E, "ms_BN"}, {0x0C04, "zh_HK"}, {0x0C07, "de_AT"},
    {0x0C09, "en_AU"}, {0x0C0A, "es_ES"}, {0x0C0C, "fr_CA"}, {0x1004, "zh_SG"},
    {0x1009, "en_CA"}, {0x100C, "fr_CH"}, {0x1409, "en_NZ"}, {0x1809, "en_IE"},
    {0x1C09, "en_ZA"}, {0x3409, "en_PH"}, {0x4009, "en_IN"}, {0x4809, "en_SG"},
    {0x00010407, "de_DE@collation=phonebook"}, {0x00020804, "zh_CN@collation=stroke"},
    {0x00030404, "zh_TW@collation=zhuyin"},
};
static_assert(std::is_sorted(std::begin(kLocaleNames), std::end(kLocaleNames),
                             [](const TLocaleName& a, const TLocaleName& b) {
                               return a.LocaleId < b.LocaleId;
                             }));

// ---- collators ----

std::unique_ptr<icu::Collator> MakeCollator(const std::string& name, bool ignoreCase) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = name.empty() ? icu::Locale::getRoot() : icu::Locale(name.c_str());
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
  if (U_FAILURE(status) || !collator) return nullptr;
  collator->setStrength(icu::Collator::PRIMARY);
  collator->setAttribute(UCOL_CASE_LEVEL, ignoreCase ? UCOL_OFF : UCOL_ON, status);
  collator->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, status);
  collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
  if (U_FAILURE(status)) return nullptr;
  return collator;
}

uint64_t CollatorKey(uint32_t locale, bool ignoreCase) {
  return (uint64_t(locale) << 1) | (ignoreCase ? 1u : 0u);
}

// Prototypes by key (nullptr: ICU could not make one). Guarded by gCollatorMutex; entries are
// never removed.
std::mutex gCollatorMutex;
std::unordered_map<uint64_t, std::unique_ptr<icu::Collator>> gPrototypes;

// This thread's clones of the prototypes; used by this thread only.
thread_local std::unordered_map<uint64_t, std::unique_ptr<icu::Collator>> tCollators;

// The calling thread's collator for a locale; an unknown locale id sorts by the root
// collation. nullptr only when ICU has none at all.
icu::Collator* ThreadCollator(uint32_t locale, bool ignoreCase) {
  uint64_t key = CollatorKey(locale, ignoreCase);
  auto found = tCollators.find(key);
  if (found != tCollators.end()) return found->second.get();
  std::unique_ptr<icu::Collator> clone;
  {
    std::lock_guard<std::mutex> guard(gCollatorMutex);
    auto [entry, inserted] = gPrototypes.try_emplace(key);
    if (inserted) entry->second = MakeCollator(IcuLocaleName(locale), ignoreCase);
    if (entry->second) clone.reset(entry->second->clone());
  }
  return (tCollators[key] = std::move(clone)).get();
}

// Bytewise, optionally under the fixed case map; stops at the first difference.
int CompareMapped(const char* s1, const char* s2, size_t count, bool ignoreCase) {
  for (size_t i = 0; i < count; ++i) {
    unsigned char a = static_cast<unsigned char>(s1[i]);
    unsigned char b = static_cast<unsigned char>(s2[i]);
    if (ignoreCase) {
      a = kUpperMap[a];
      b = kUpperMap[b];
    }
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

int Collate(uint32_t locale, bool ignoreCase, const char* s1, size_t n1, const char* s2,
            size_t n2) {
  icu::Collator* collator = ThreadCollator(locale, ignoreCase);
  if (collator == nullptr) {
    int result = CompareMapped(s1, s2, std::min(n1, n2), ignoreCase);
    return result != 0 ? result : Sign(int(n1 > n2) - int(n1 < n2));
  }
  std::u16string a = Cp1252ToUtf16(std::string_view(s1, n1));
  std::u16string b = Cp1252ToUtf16(std::string_view(s2, n2));
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult result = collator->compare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                              static_cast<int32_t>(b.size()), status);
  return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

// ---- case maps of locales ----

struct TCaseMaps {
  std::array<unsigned char, 256> Upper;
  std::array<unsigned char, 256> Lower;
};

// The byte a locale's case mapping gives for c. A mapping the code page cannot hold (Turkish
// dotted capital I, or one that grows, like sharp s to "SS") falls back to the locale-free
// simple mapping, and failing that the byte stays as it is.
unsigned char MapCase(const std::string& name, unsigned char c, bool upper) {
  char16_t source = Cp1252ToUnicode(c);
  char16_t mapped[8];
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = upper ? u_strToUpper(mapped, 8, &source, 1, name.c_str(), &status)
                         : u_strToLower(mapped, 8, &source, 1, name.c_str(), &status);
  if (U_SUCCESS(status) && length == 1) {
    int byte = UnicodeToCp1252(mapped[0]);
    if (byte >= 0) return static_cast<unsigned char>(byte);
  }
  int byte = UnicodeToCp1252(upper ? u_toupper(source) : u_tolower(source));
  return byte >= 0 ? static_cast<unsigned char>(byte) : c;
}

// Case maps by locale id; guarded by gCaseMutex. Entries are never removed or changed, so a
// reference stays valid after the lock is released.
std::mutex gCaseMutex;
std::map<uint32_t, TCaseMaps> gCaseMaps;

const TCaseMaps& LocaleCaseMaps(uint32_t locale) {
  std::lock_guard<std::mutex> guard(gCaseMutex);
  auto [entry, inserted] = gCaseMaps.try_emplace(locale);
  if (inserted) {
    std::string name = IcuLocaleName(locale);
    // Only the language part matters for case; keywords such as a collation are dropped.
    name = name.substr(0, name.find('@'));
    for (int c = 0; c < 256; ++c) {
      entry->second.Upper[c] = MapCase(name, static_cast<unsigned char>(c), true);
      entry->second.Lower[c] = MapCase(name, static_cast<unsigned char>(c), false);
    }
  }
  return entry->second;
}

void MapInPlace(std::string& s, const std::array<unsigned char, 256>& map) {
  for (char& c : s) c = static_cast<char>(map[static_cast<unsigned char>(c)]);
}

}  // namespace

std::string IcuLocaleName(uint32_t localeId) {
  const TLocaleName* end = std::end(kLocaleNames);
  const TLocaleName* found = std::lower_bound(
      std::begin(kLocaleNames), end, localeId,
      [](const TLocaleName& entry, uint32_t id) { return entry.LocaleId < id; });
  return (found != end && found->LocaleId == localeId) ? found->Name : "";
}

bool IsLocaleInstalled(uint32_t localeId) {
  std::string name = IcuLocaleName(localeId);
  if (name.empty()) return false;
  std::unique_ptr<icu::Collator> collator = MakeCollator(name, false);
  if (!collator) return false;
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale valid = collator->getLocale(ULOC_VALID_LOCALE, status);
  // ICU answers for any name, falling back to the root collation when it knows no better.
  return U_SUCCESS(status) && *valid.getName() != '\0' && std::strcmp(valid.getName(), "root") != 0;
}

unsigned char AnsiUpperChar(unsigned char c) { return kUpperMap[c]; }

unsigned char AnsiLowerChar(unsigned char c) { return kLowerMap[c]; }

int CompareTextShort(std::string_view a, std::string_view b) {
  int result = CompareMapped(a.data(), b.data(), std::min(a.size(), b.size()), true);
  if (result != 0) return result;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

int CompareChar(uint32_t locale, unsigned char c1, unsigned char c2) {
  if (locale == 0) return CompareBytes(&c1, &c2, 1, false);
  char a = static_cast<char>(c1), b = static_cast<char>(c2);
  return Collate(locale, false, &a, 1, &b, 1);
}

int CompareMBChar(uint16_t language, const char* s1, const char* s2) {
  int result = CompareChar(language, static_cast<unsigned char>(s1[0]),
                           static_cast<unsigned char>(s2[0]));
  if (language == 0 || result != 0 || !IsLeadByte(static_cast<unsigned char>(s1[0])))
    return result;
  unsigned char t1 = static_cast<unsigned char>(s1[1]);
  unsigned char t2 = static_cast<unsigned char>(s2[1]);
  if (t1 == 0 || t2 == 0) return Sign(int(t1 != 0) - int(t2 != 0));
  return CompareChar(language, t1, t2);
}

const char* StepChar(bool multiByte, const char* p) {
  if (*p == '\0') return p;
  if (multiByte && IsLeadByte(static_cast<unsigned char>(*p)) && p[1] != '\0') return p + 2;
  return p + 1;
}

int CompareBytes(const void* left, const void* right, size_t count, bool descending) {
  if (left == nullptr) return 1;
  if (right == nullptr) return -1;
  int result = CompareMapped(static_cast<const char*>(left), static_cast<const char*>(right),
                             count, false);
  return descending ? -result : result;
}

int LocaleCompareStr(uint32_t locale, const char* s1, const char* s2, bool ignoreCase,
                     size_t length) {
  if (s1 == nullptr) return 1;
  if (s2 == nullptr) return -1;
  if (locale == 0) {
    // Over length bytes, or s1 with its terminator; the comparison stops at the first
    // difference, so it never reads past the end of a shorter s2.
    size_t count = length != 0 ? length : std::strlen(s1) + 1;
    return CompareMapped(s1, s2, count, ignoreCase);
  }
  size_t n1 = length != 0 ? strnlen(s1, length) : std::strlen(s1);
  size_t n2 = length != 0 ? strnlen(s2, length) : std::strlen(s2);
  return Collate(locale, ignoreCase, s1, n1, s2, n2);
}

void LocaleUpperCase(uint32_t locale, std::string& s) {
  MapInPlace(s, locale == 0 ? kUpperMap : LocaleCaseMaps(locale).Upper);
}

void LocaleLowerCase(uint32_t locale, std::string& s) {
  MapInPlace(s, locale == 0 ? kLowerMap : LocaleCaseMaps(locale).Lower);
}

}  // namespace tb
