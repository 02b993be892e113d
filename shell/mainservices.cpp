/*
 * Fills two settings slots from the company's prefer row, then looks up the company's display name
 * in the program database by its data directory.
 */
#include "shell/mainservices.h"

#include "app/data/dtatemp.h"
#include "app/data/settings.h"
#include "app/services/sqlrun.h"
#include "platform/rtl/strutils.h"

namespace tb::shell {

void LoadCompanyDisplayName() {
  {
    auto q = NewQuery();
    SetQuerySql(*q, "select rmdrefresh, showreset from prefer");
    q->Open();
    // Without a prefer row both slots keep their earlier values.
    if (!q->Eof()) {
      SettingsBlock[slot::ReminderRefresh] = Variant(q->FieldByName("rmdrefresh")->AsInteger());
      SettingsBlock[slot::ResetMenuOn] = Variant(q->FieldByName("showreset")->AsBoolean());
    }
    q->Close();
  }
  auto q = NewQuery("Default", kProgramDatabase);
  // The path is upper-cased on both sides, so case does not matter, and either directory column
  // may match.
  SetQuerySql(*q,
              "select coname from colist where upper(dirname)=:cDir or upper(altdirname)=:cDir",
              {{"cDir", Variant(UpperCase(DataPath))}});
  q->Open();
  if (q->Eof()) {
    CompanyDisplayName = "ADD DIRECTORY TO COMPANY DATA";
  } else {
    const std::string name = q->FieldByName("coname")->AsString();
    CompanyDisplayName = name.empty() ? "SAMPLE COMPANY" : name;
  }
  q->Close();
}

}  // namespace tb::shell
