// The batch managers' shared texts, without a window (the forms are tested with their screens).
#include "app/checks/batchmanager.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

TEST(BatchManagerTexts, ValidationMessageCountsErrorsWithoutAPluralForOne) {
  const struct {
    int32_t Errors;
    const char* Message;
  } cases[] = {{0, "Validation completed without errors"},
               {1, "Validation completed WITH 1 error"},
               {2, "Validation completed WITH 2 errors"},
               {11, "Validation completed WITH 11 errors"}};
  for (const auto& c : cases) EXPECT_EQ(ValidationMessage(c.Errors), c.Message) << c.Errors;
}

TEST(BatchManagerTexts, TransferQuestionAndLogNameTheBatches) {
  EXPECT_EQ(TransferQuestion("FEB"), "Are you sure you want to TRANSFER this transaction to batch FEB?");
  EXPECT_EQ(TransferLogText("INV0001", "JAN", "FEB"), "INV0001: From JAN To FEB");
}

}  // namespace
}  // namespace tb
