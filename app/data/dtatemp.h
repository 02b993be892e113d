// TdtaTemp: the four database components that map the program's database names to directories,
// one general-purpose table component, and the grid styles every list view uses.
//
//   dbaData      "MyData"      the company data directory (every company table)
//   dbaTempdata  "MyTempData"  another company directory while it is created, verified or copied
//   dbaMain      "MyMainData"  follows the data directory
//   dbaPrgdir    "MyPrgdir"    the program directory (company list, module catalogue)
//
// All four belong to the session "Default". Start-up (or the test kit) creates the module once,
// right after the main window, and points the databases at their directories with
// SetDirectories before any table opens; a company switch calls SetDataDirectory with every
// table of the data modules closed. Reached through the program-wide pointer `dtaTemp`, which
// the constructor sets and the destructor clears.
#pragma once

#include <string>

#include "engine/components/tabradatabase.h"
#include "engine/components/tabratable.h"
#include "platform/db/classes.h"
#include "platform/db/datasource.h"
#include "platform/ui/gridstyles.h"

namespace tb {

inline constexpr const char* kDataDatabase = "MyData";
inline constexpr const char* kTempDataDatabase = "MyTempData";
inline constexpr const char* kMainDataDatabase = "MyMainData";
inline constexpr const char* kProgramDatabase = "MyPrgdir";

class TdtaTemp : public TComponent {
 public:
  // Only one instance may exist at a time (std::logic_error otherwise).
  explicit TdtaTemp(TComponent* owner = nullptr);
  ~TdtaTemp() override;
  TdtaTemp(const TdtaTemp&) = delete;
  TdtaTemp& operator=(const TdtaTemp&) = delete;
  std::string ClassName() const override { return "TdtaTemp"; }

  // Points "MyData", "MyMainData" and "MyTempData" at dataDir and "MyPrgdir" at programDir, and
  // connects "MyData" (so that a missing directory fails here, not at the first table).
  // Databases that are connected are closed first: call it with every shared table closed.
  void SetDirectories(const std::string& dataDir, const std::string& programDir);
  // The company switch: "MyData", "MyMainData" and "MyTempData" follow dataDir.
  void SetDataDirectory(const std::string& dataDir);

  TTabraDatabase dbaData;
  TTabraDatabase dbaTempdata;
  TTabraDatabase dbaMain;
  TTabraDatabase dbaPrgdir;
  // On "MyData" with no table name: forms point it at any table at run time.
  TTabraTable tblTemp;
  TDataSource dtsTemp;

  // The style repository: every named grid style and the list views' style sheet.
  const std::vector<TGridStyle>& Styles() const { return GridStyles(); }
  const TGridStyleSheet& StyleSheet() const { return styleSheet_; }

 private:
  TGridStyleSheet styleSheet_;
};

// The instance while one exists, else null.
extern TdtaTemp* dtaTemp;

}  // namespace tb
