// Test support: a probe program's company, opened as another workstation would open it: the
// data and program directories set, user 1 current, the session open with the tables' password
// and the temporary tables' module ready for as long as it lives.
#pragma once

#include <memory>
#include <string>

#include "app/data/dtatemp.h"
#include "app/data/settings.h"
#include "engine/components/tabrasession.h"

namespace tb {

class TProbeCompany {
 public:
  TProbeCompany(const std::string& dataDir, const std::string& programDir) {
    DataPath = dataDir;
    ProgramDir = programDir;
    CurrentUserRecord = 1;
    DefaultSession().Open();
    DefaultSession().AddPassword(TablePassword);
    temp_ = std::make_unique<TdtaTemp>();
    temp_->SetDirectories(DataPath, ProgramDir);
  }
  TProbeCompany(const TProbeCompany&) = delete;
  TProbeCompany& operator=(const TProbeCompany&) = delete;

 private:
  std::unique_ptr<TdtaTemp> temp_;
};

}  // namespace tb
