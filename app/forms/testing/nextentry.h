// A check the entry form tests share: after a new entry is saved, the next new entry starts as
// the first one did, also when Save's key was pressed with the caret in a later field.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/forms/entryform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/labels.h"

namespace tb::formtest {

// The reason the line under the form shows ("" while it is hidden or not yet made).
inline std::string FieldMessageShown(const TEntryForm& form) {
  const TLabel* line = form.FieldMessageLine();
  return line != nullptr && line->Visible() ? line->Caption() : std::string();
}

// Saves by Save's key with the caret in `later` (the click runs without the caret moving), then
// checks the next new entry: the caption `caption`, the caret in `first`, nothing named under
// the form and the form as high as `height` (its height when it opened). What the save may have
// shown in a box is the caller's to check.
inline void SaveByKeyFromAndExpectAQuietNextEntry(TEntryForm& form, TButton& save, TControl& later, TControl& first,
                                                  const std::string& caption, int height) {
  later.SetFocus();
  ASSERT_EQ(form.ActiveControl(), &later);
  save.Click();
  EXPECT_EQ(form.Caption(), caption);
  EXPECT_EQ(form.ActiveControl(), &first);
  EXPECT_EQ(FieldMessageShown(form), "");
  EXPECT_EQ(form.ClientHeight(), height);
}

}  // namespace tb::formtest
