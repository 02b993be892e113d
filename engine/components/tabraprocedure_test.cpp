// Server procedure values and the call a procedure finds through its session.
#include "engine/components/tabraprocedure.h"

#include <gtest/gtest.h>

#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/engine/dataengine.h"

namespace tb {
namespace {

// Each row stores one whole number and reads it back through the slot of its type. FLD_SMALLINT
// must return -5 with its sign, while FLD_WORD must return 65535 and not -1 from the same two
// bytes. IsNull has to agree with the slot: where no bytes were written, the value stays null and
// Integer gives 0.
TEST(TProcedureValue, ValuesTakeTheSlotOfTheirType) {
  struct TCase {
    uint8_t Type;
    uint16_t Size;
    int64_t Set;
    int64_t Read;
    size_t Bytes;
  };
  const TCase cases[] = {
      {FLD_SMALLINT, 0, -5, -5, 2},
      {FLD_WORD, 0, 65535, 65535, 2},
      {FLD_INTEGER, 0, -70000, -70000, 4},
      {FLD_LARGEINT, 0, int64_t(1) << 40, int64_t(1) << 40, 8},
      // Not whole numbers: nothing is set and nothing read.
      {FLD_FLOAT, 0, 3, 0, 0},
      {FLD_STRING, 10, 3, 0, 0},
  };
  for (const TCase& c : cases) {
    TProcedureValue v;
    v.DataType = c.Type;
    v.Size = c.Size;
    v.SetInteger(c.Set);
    EXPECT_EQ(v.Integer(), c.Read) << int(c.Type);
    EXPECT_EQ(v.Value.size(), c.Bytes) << int(c.Type);
    EXPECT_EQ(v.IsNull, c.Bytes == 0) << int(c.Type);
  }
}

// Size counts characters and the slot adds one byte for the closing zero, so Size 4 gives 5. The
// second SetText is shorter on purpose: "x" must read back alone, without the "bcd" of the text
// before it.
TEST(TProcedureValue, TextIsCutToItsSlotAndKeepsItsZeroByte) {
  TProcedureValue v;
  v.DataType = FLD_STRING;
  v.Size = 4;
  EXPECT_EQ(v.SlotSize(), 5);
  v.SetText("abcdefgh");
  EXPECT_EQ(v.Value.size(), 5u);
  EXPECT_EQ(v.Text(), "abcd");
  v.SetText("x");
  EXPECT_EQ(v.Text(), "x");
  // A value of another type has no text, and a BLOB no slot.
  TProcedureValue blob;
  blob.DataType = FLD_BLOB;
  blob.SetText("bytes");
  EXPECT_TRUE(blob.IsNull);
  EXPECT_EQ(blob.SlotSize(), 0);
}

// Scopes nest, and the lookup sees the innermost one alone: while b's scope is open, a finds
// nothing, though its own scope has not ended. Closing the inner scope brings the outer call back.
TEST(TServerProcedureCall, FoundOnlyForItsSessionOnItsThreadWhileTheScopeLasts) {
  TSessionBase a;
  TSessionBase b;
  TServerProcedureCall outer;
  TServerProcedureCall inner;
  EXPECT_EQ(ServerProcedureCallOf(&a), nullptr);
  {
    TServerProcedureScope scope(&a, outer);
    EXPECT_EQ(ServerProcedureCallOf(&a), &outer);
    EXPECT_EQ(ServerProcedureCallOf(&b), nullptr);
    EXPECT_EQ(ServerProcedureCallOf(nullptr), nullptr);
    {
      TServerProcedureScope nested(&b, inner);
      EXPECT_EQ(ServerProcedureCallOf(&b), &inner);
      EXPECT_EQ(ServerProcedureCallOf(&a), nullptr);
    }
    EXPECT_EQ(ServerProcedureCallOf(&a), &outer);
  }
  EXPECT_EQ(ServerProcedureCallOf(&a), nullptr);
}

// The size given to AddResult counts for text: 12 characters make a slot of 13. For FLD_INTEGER
// the same 12 is dropped and Size is 0.
TEST(TServerProcedureCall, ParametersAreFoundByNameIgnoringCase) {
  TServerProcedureCall call;
  call.Params.resize(2);
  call.Params[0].Name = "Amount";
  call.Params[1].Name = "Label";
  EXPECT_EQ(call.FindParam("LABEL"), &call.Params[1]);
  EXPECT_EQ(call.FindParam("missing"), nullptr);
  TProcedureValue& r = call.AddResult("Total", FLD_STRING, 12);
  EXPECT_TRUE(r.IsNull);
  EXPECT_EQ(r.SlotSize(), 13);
  EXPECT_EQ(call.AddResult("Count", FLD_INTEGER, 12).Size, 0);
  EXPECT_EQ(call.Results.size(), 2u);
}

}  // namespace
}  // namespace tb
