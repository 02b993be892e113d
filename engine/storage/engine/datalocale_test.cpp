/*
 * Checks the locale order tables, the character comparison that sorts them, and the small
 * comparers for integers and locale names. Tests that need real locales fill a local TDataEngine
 * through LoadLocales first; the others make a TDataLocale with a null engine, which is enough
 * because building a table reads LocaleId alone. Positions inverts a table, so that a test can ask
 * where a character sorts.
 */
#include "engine/storage/engine/datalocale.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/enginelocale.h"
#include "platform/os/ostext.h"

namespace tb {
namespace {

// Position of each character in a table.
std::array<int, 256> Positions(const TOrderTable& table) {
  std::array<int, 256> position{};
  // -1 marks a character that no position holds. With 256 positions for 256 characters, a
  // duplicate must leave another character at -1, so looking for -1 finds both faults.
  position.fill(-1);
  for (int p = 0; p < 256; ++p) position[table[size_t(p)]] = p;
  return position;
}

// A failed ASSERT leaves only this helper; the calling test goes on.
void ExpectPermutationKeepingControls(const TOrderTable& table, const std::string& what) {
  SCOPED_TRACE(what);
  const auto position = Positions(table);
  for (int c = 0; c < 256; ++c) ASSERT_NE(position[size_t(c)], -1) << "character " << c;
  for (int c = 0; c <= 30; ++c) EXPECT_EQ(table[size_t(c)], c);
}

TEST(OrderTable, AnsiStandardIsTheIdentity) {
  TDataLocale ansi(nullptr);
  const TOrderTable& table = ansi.GetOrderTable();
  for (int p = 0; p < 256; ++p) EXPECT_EQ(table[size_t(p)], p);
}

TEST(OrderTable, EveryListedLocaleGivesAPermutationSortedByItsCollation) {
  TDataEngine engine;
  LoadLocales(engine);
  ASSERT_GT(engine.Locales.size(), 1u);
  for (const auto& entry : engine.Locales) {
    const TOrderTable& table = entry->GetOrderTable();
    ExpectPermutationKeepingControls(table, entry->Name);
    // Position 31 is the first one sorted, so 31 and 32 form the first pair to compare. Equal
    // neighbours are allowed: the stable sort keeps them in code order.
    for (int p = 32; p < 256; ++p)
      ASSERT_LE(CompareLocaleChars(entry->LocaleId, table[size_t(p - 1)], table[size_t(p)]), 0)
          << entry->Name << " at " << p;
  }
}

TEST(OrderTable, EnglishOrdersLettersAlphabeticallyWithAccentsBesideTheirBase) {
  TDataEngine engine;
  LoadLocales(engine);
  // An id missing from the list gets byte order, where 'a' (97) follows 'B' (66); this tells a
  // missing locale from a wrong order.
  ASSERT_TRUE(IsLocaleInstalled(0x0409));
  const auto pos = Positions(GetLocaleOrder(engine, 0x0409));
  EXPECT_LT(pos['a'], pos['B']);
  EXPECT_LT(pos['B'], pos['c']);
  EXPECT_LT(pos['A'], pos['b']);
  EXPECT_LT(pos['9'], pos['a']);
  // Each accented letter (Windows-1252) lies after every form of the letter before its base and
  // before every form of the letter after it.
  struct Case {
    char before, base, after;
    const char* accented;
  };
  const Case cases[] = {
      {'d', 'e', 'f', "\xE9\xE8\xEA\xEB\xC9\xC8\xCA\xCB"},
      {'m', 'n', 'o', "\xF1\xD1"},
      {'t', 'u', 'v', "\xFA\xF9\xFB\xFC\xDA\xD9\xDB\xDC"},
      {'r', 's', 't', "\x9A\x8A"},
      {'y', 'z', '{', "\x9E\x8E"},
  };
  for (const Case& c : cases) {
    const int low = std::max(pos[uint8_t(c.before)], pos[AnsiUpperChar(uint8_t(c.before))]);
    for (const char* a = c.accented; *a; ++a) {
      // The cast matters where char is signed: '\xE9' would index with -23 instead of 233.
      const int p = pos[uint8_t(*a)];
      EXPECT_GT(p, low) << "character " << int(uint8_t(*a));
      // '{' stands for "no letter follows", so z has no upper bound to check.
      if (c.after != '{') {
        EXPECT_LT(p, pos[uint8_t(c.after)]) << "character " << int(uint8_t(*a));
        EXPECT_LT(p, pos[AnsiUpperChar(uint8_t(c.after))]) << "character " << int(uint8_t(*a));
      }
    }
  }
}

TEST(OrderTable, UnknownLocaleIdGivesTheOrderOfAnsiStandard) {
  TDataEngine engine;
  LoadLocales(engine);
  // Compares addresses: the very table of the first entry is returned, not an equal copy.
  EXPECT_EQ(&GetLocaleOrder(engine, 0x7777), &engine.Locales[0]->GetOrderTable());
  const TOrderTable& table = GetLocaleOrder(engine, 0x7777);
  for (int p = 0; p < 256; ++p) EXPECT_EQ(table[size_t(p)], p);
}

TEST(OrderTable, AskingAgainOrFromManyThreadsGivesTheOneTableBuiltOnce) {
  TDataLocale entry(nullptr);
  // Set before any thread asks, since the table is built once from this value.
  entry.LocaleId = 0x0407;
  std::vector<const TOrderTable*> seen(6, nullptr);
  std::vector<std::thread> threads;
  // Each thread writes its own element and the vector keeps its size, so the writes need no lock;
  // join makes them visible to the checks.
  for (size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&entry, &seen, t] { seen[t] = &entry.GetOrderTable(); });
  for (auto& thread : threads) thread.join();
  for (const TOrderTable* table : seen) EXPECT_EQ(table, &entry.GetOrderTable());
  // A copy, so that a later call that changed the table's contents would show.
  const TOrderTable copy = entry.GetOrderTable();
  EXPECT_EQ(entry.GetOrderTable(), copy);
  ExpectPermutationKeepingControls(copy, "German");
}

TEST(OrderTable, LocaleZeroComparesCharactersByByteValue) {
  EXPECT_LT(CompareLocaleChars(0, 'B', 'a'), 0);
  // The parameter is an unsigned char, so '\xE9' arrives as 233 and lies above 'f' (102). Under
  // English below, both this pair and 'B', 'a' change sides.
  EXPECT_GT(CompareLocaleChars(0, '\xE9', 'f'), 0);
  EXPECT_EQ(CompareLocaleChars(0, 'x', 'x'), 0);
  EXPECT_GT(CompareLocaleChars(0x0409, 'B', 'a'), 0);
  EXPECT_LT(CompareLocaleChars(0x0409, '\xE9', 'f'), 0);
}

// Extremes included: a subtraction would overflow and answer the wrong sign.
TEST(SortedLists, CompareIntegersGivesTheSignOfTheOrderWithoutOverflow) {
  const struct { int32_t a, b; int expected; } cases[] = {
      {1, 2, -1}, {2, 1, 1}, {7, 7, 0}, {-5, 3, -1},
      {INT32_MIN, INT32_MAX, -1}, {INT32_MAX, INT32_MIN, 1}, {INT32_MIN, INT32_MIN, 0}};
  for (const auto& c : cases) EXPECT_EQ(CompareIntegers(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST(LocaleNames, CompareByNameUnderTheListOrder) {
  TDataLocale a(nullptr), b(nullptr);
  a.Name = "English (United States)";
  b.Name = "German (Germany)";
  EXPECT_LT(CompareLocaleNames(a, b), 0);
  EXPECT_GT(CompareLocaleNames(b, a), 0);
  EXPECT_EQ(CompareLocaleNames(a, a), 0);
  b.Name = "english (United States)";  // case counts
  // Only inequality is asked for; which case sorts first is left open.
  EXPECT_NE(CompareLocaleNames(a, b), 0);
}

}  // namespace
}  // namespace tb
