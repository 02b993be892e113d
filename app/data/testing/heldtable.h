// Another workstation holding a company table's write lock, as a workstation holds it while it
// commits (its disk slow to sync), until the test lets go: a separate process (the data layer's
// probe, tb_app_data_probe "hold"), so that the program's reads and writes of the table wait for
// it and, held long enough, are refused with the engine's lock errors. The holder waits on its
// standard input, never on a clock. Also the program's lock-wait bound for the test's time
// (TALLOBREMO_LOCK_WAIT_MS, read when the program's TLockWaitNotice is made). Not part of the
// product.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/data/testing/probeprocess.h"

namespace tb {

class THeldTable {
 public:
  THeldTable(const std::string& probe, const std::string& dataDir, const std::string& programDir,
             const std::string& table)
      : holder_({probe, dataDir, programDir, "hold", table}) {
    held_ = holder_.ReadLine() == "held";
    EXPECT_TRUE(held_) << "the other workstation could not take the lock of " << table;
  }
  ~THeldTable() { Release(); }
  THeldTable(const THeldTable&) = delete;
  THeldTable& operator=(const THeldTable&) = delete;

  bool Held() const { return held_; }
  // The other workstation lets go and ends; the lock is free once this returns.
  void Release() {
    if (!held_) return;
    held_ = false;
    holder_.CloseInput();
    EXPECT_EQ(holder_.Wait(), 0);
  }

 private:
  TProbeProcess holder_;
  bool held_ = false;
};

// The program's lock-wait bound (milliseconds) for as long as the object lives.
class TLockWaitBoundSetting {
 public:
  explicit TLockWaitBoundSetting(const std::string& ms) {
    if (const char* v = std::getenv(kName)) saved_ = v;
    setenv(kName, ms.c_str(), 1);
  }
  ~TLockWaitBoundSetting() {
    if (saved_) setenv(kName, saved_->c_str(), 1);
    else unsetenv(kName);
  }
  TLockWaitBoundSetting(const TLockWaitBoundSetting&) = delete;
  TLockWaitBoundSetting& operator=(const TLockWaitBoundSetting&) = delete;

 private:
  static constexpr const char* kName = "TALLOBREMO_LOCK_WAIT_MS";
  std::optional<std::string> saved_;
};

}  // namespace tb
