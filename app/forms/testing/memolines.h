// A step the screen tests share: a person types two lines into a memo opened for typing, with
// Enter between them, and leaves it with Tab.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/edits.h"
#include "platform/ui/form.h"
#include "platform/ui/scripted.h"

namespace tb::formtest {

// Clears the memo (it holds the keyboard), types `first`, Enter and `second`, then Tab. Checks
// that Enter kept the keyboard in the memo and broke the line, that Tab took the keyboard out of
// it, and that Enter moves on from field to field again afterwards. What the screen does with a
// memo it closes again (disabled, read-only, its box unticked) is the caller's to check.
inline void TypeTwoLinesAndTabOut(TScriptedFrontEnd& ui, TForm& form, TMemo& memo, const std::string& first,
                                  const std::string& second) {
  SCOPED_TRACE(memo.Name());
  ASSERT_EQ(form.ActiveControl(), &memo);
  memo.SetText("");
  ui.Type(memo, first + "\r" + second);
  EXPECT_EQ(form.ActiveControl(), &memo) << "Enter stays in the memo";
  EXPECT_EQ(memo.Lines(), (std::vector<std::string>{first, second}));
  ui.Type(memo, "\t");
  EXPECT_NE(form.ActiveControl(), &memo) << "Tab leaves the memo";
  EXPECT_TRUE(form.EnterAsTab()) << "out of the memo Enter moves to the next field again";
}

}  // namespace tb::formtest
