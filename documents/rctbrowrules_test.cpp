// The transaction manager's rules without a window.
#include "documents/rctbrowrules.h"

#include <gtest/gtest.h>

namespace tb::documents {
namespace {

// A batch choice is judged by record number and lock. With record 12, locking takes away Add,
// AddFrom, Change, Lock and Transfer but leaves Validate, Display, List and Print; record -999
// leaves the default-constructed commands.
TEST(RctbrowRules, ALockedOrInaccessibleBatchAllowsOnlyWhatCannotWrite) {
  TManagerCommands open;
  open.Add = open.AddFrom = open.Change = open.Display = open.Lock = open.Validate = open.Transfer = open.List =
      open.Print = true;
  TManagerCommands locked = open;
  locked.Add = locked.AddFrom = locked.Change = locked.Lock = locked.Transfer = false;
  TManagerCommands searchOnly;
  const struct {
    const char* Name;
    // When false, the record number must not matter: the last case also passes -999 and still
    // expects the open set.
    bool Chooses;
    int32_t Record;
    bool Locked;
    TManagerCommands Expected;
  } cases[] = {
      {"open batch", true, 12, false, open},
      {"locked batch", true, 12, true, locked},
      {"no accessible batch", true, -999, false, searchOnly},
      {"no batch selection: the module's first batch", false, -999, false, open},
  };
  for (const auto& c : cases) EXPECT_EQ(CommandsForBatch(c.Chooses, c.Record, c.Locked), c.Expected) << c.Name;
}

TEST(RctbrowRules, OnlyBatchedKindsChooseABatch) {
  // Runs over the whole kind table, so a newly added kind is expected to choose a batch unless it
  // is excepted here.
  for (const TDocKindRow& kind : DocKinds()) {
    const bool expected = kind.Id != TDocKindId::Quotation && kind.Id != TDocKindId::PurchaseOrder &&
                          kind.Id != TDocKindId::CreatedInvoice;
    EXPECT_EQ(ChoosesBatch(kind, true), expected) << kind.Caption;
    EXPECT_FALSE(ChoosesBatch(kind, false)) << kind.Caption;
  }
}

TEST(RctbrowRules, QuestionsNameTheDocument) {
  const TDocKindRow& di = DocKind(TDocKindId::DebtorInvoice);
  // The second argument is the present state, and the question offers the opposite: false reads
  // UNLOCKED and asks about LOCKED.
  EXPECT_EQ(LockQuestion(di, false),
            "This invoice data is currently UNLOCKED. Are you sure you want to change the status to LOCKED?");
  EXPECT_EQ(LockQuestion(DocKind(TDocKindId::DebtorCredit), true),
            "This credit note data is currently LOCKED. Are you sure you want to change the status to UNLOCKED?");
  EXPECT_EQ(AddFromQuestion(DocKind(TDocKindId::Quotation), "QT0001"),
            "Are you sure you want to CREATE a new quotation from quotation # QT0001?");
}

}  // namespace
}  // namespace tb::documents
