// A check the entry form tests share: a save that another workstation's commit (between the
// form's load and its save) may have refused.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/forms/entryform.h"

namespace tb::formtest {

// The messages the save showed are the refusal's alone (none when `refusal` is empty: it saved).
// Refused, the form stays open with no change counted, so that it closes without asking. True
// when it was refused.
inline bool ExpectSaveRefusedWith(const TEntryForm& form, const std::vector<std::string>& shown,
                                  const std::string& refusal) {
  EXPECT_EQ(shown, refusal.empty() ? std::vector<std::string>{} : std::vector<std::string>{refusal});
  if (refusal.empty()) return false;
  EXPECT_TRUE(form.Visible());
  EXPECT_FALSE(form.FieldsChanged());
  return true;
}

}  // namespace tb::formtest
