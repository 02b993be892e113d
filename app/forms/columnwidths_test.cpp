// Edits bound to text columns take, as typed, no more than their columns keep.
#include "app/forms/columnwidths.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/edits.h"
#include "platform/ui/form.h"
#include "platform/ui/scripted.h"

namespace tb {
namespace {

TEST(ColumnWidthsTest, TypingStopsAtTheColumnsWidth) {
  TScriptedFrontEnd ui;
  ui.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
  TForm form("frmWidths");
  TEdit edtCocode(&form, "edtCocode"), edtConame(&form, "edtConame"), edtOwn(&form, "edtOwn"),
      edtLoose(&form, "edtLoose");
  TMemo memRemarks(&form, "memRemarks");
  TFieldSet fields;
  fields.Add("Company &ID:", edtCocode, "cocode");  // 15 characters
  fields.Add("&Name:", edtConame, "coname");         // 50
  fields.Add("&Own:", edtOwn, "coadd1");             // a maximum of its own
  fields.Add("&Loose:", edtLoose);                   // bound to nothing
  fields.Add("&Remarks:", memRemarks, "stmtremarks");
  edtOwn.SetMaxLength(5);
  LimitToColumnWidths(fields, "prefer");
  form.Show();
  const std::string typed(60, 'X');
  const struct {
    TControl* field;
    size_t kept;
  } cases[] = {{&edtCocode, 15}, {&edtConame, 50}, {&edtOwn, 5}, {&edtLoose, 60}};
  for (const auto& c : cases) {
    ui.Focus(*c.field);
    ui.Type(*c.field, typed);
    EXPECT_EQ(c.field->Text().size(), c.kept) << c.field->Name();
  }
  EXPECT_EQ(memRemarks.MaxLength(), 0);
  LimitToColumnWidths(fields, "nosuchtable");  // nothing to limit by
  EXPECT_EQ(edtLoose.MaxLength(), 0);
}

}  // namespace
}  // namespace tb
