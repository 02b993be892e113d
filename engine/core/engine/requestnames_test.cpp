/*
 * Checks the lookup of request names against the table behind it. The first test compares spot
 * codes with literal names, so an entry with the wrong text shows up there. The other two take the
 * table as their reference and check its order, its uniqueness and the codes between its entries.
 */
#include "engine/core/engine/requestnames.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

namespace tb {
namespace {

// Spot values across the whole range of codes, as the server and the remote client know them.
TEST(RequestNames, CodesGiveTheirNames) {
  const struct {
    int32_t code;
    const char* name;
  } cases[] = {
      {0, "REQUEST_CONNECTPARAMS"},      {1, "REQUEST_PING"},
      {41, "REQUEST_DELALLMEMTABLES"},   {140, "REQUEST_CREATECURSOR"},
      {440, "REQUEST_GETDATAHEADER"},    {710, "REQUEST_TEXTINDEXPARAMS"},
      {921, "REQUEST_MODIFYPROC"},       {1150, "REQUEST_GETMAINPORT"},
      {1251, "REQUEST_PROCEDURE"},       {1360, "REQUEST_DELETERECORDBLOCK"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetRequestName(c.code), c.name) << "code " << c.code;
  // A server log record keeps only 30 characters; the name itself is whole.
  EXPECT_EQ(GetRequestName(1310), "REQUEST_READABSOLUTERECORDBLOCK");
}

TEST(RequestNames, TheTableHoldsEachCodeAndNameOnceInCodeOrder) {
  const auto names = RequestNames();
  EXPECT_EQ(names.size(), 153u);
  std::set<std::string> seen;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string name = names[i].Name;
    EXPECT_EQ(name.rfind("REQUEST_", 0), 0u) << name;
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(seen.insert(name).second) << "twice: " << name;
    // Strictly less also rules out a code listed twice, since equal neighbours fail as well.
    if (i > 0) EXPECT_LT(names[i - 1].Code, names[i].Code) << name;
    EXPECT_EQ(GetRequestName(names[i].Code), name);
  }
}

TEST(RequestNames, CodesWithoutANameGiveEmptyText) {
  std::set<int32_t> named;
  for (const auto& entry : RequestNames()) named.insert(entry.Code);
  for (int32_t code = -5; code <= 1400; ++code) {
    if (named.count(code) != 0) continue;
    EXPECT_EQ(GetRequestName(code), "") << "code " << code;
  }
  // The two integer limits lie outside the loop's range of -5 to 1400, where a lookup that indexed
  // by code would go wrong.
  for (int32_t code : {15, 1260, INT32_MIN, INT32_MAX}) EXPECT_EQ(GetRequestName(code), "");
}

}  // namespace
}  // namespace tb
