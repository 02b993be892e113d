// Another workstation holding one row of a company table in edit, for as long as the object
// lives: a write of that row by the program fails with the engine's record-lock error (10258)
// until the holder lets go. Its own session ("Other") and database ("OtherData") on the company
// directory, so the program's sessions see a second user. Not part of the product.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/data/settings.h"
#include "engine/components/tabradatabase.h"
#include "engine/components/tabrasession.h"
#include "engine/components/tabratable.h"

namespace tb {

class THeldRow {
 public:
  THeldRow(const std::string& dataDir, const std::string& table, int32_t record) {
    session_.SetSessionName("Other");
    session_.Open();
    session_.AddPassword(TablePassword);
    db_.SetSessionName("Other");
    db_.SetDatabaseName("OtherData");
    db_.SetDirectory(dataDir);
    held_.SetSessionName("Other");
    held_.SetDatabaseName("OtherData");
    held_.SetTableName(table);
    held_.Open();
    EXPECT_TRUE(held_.Locate("record", Variant(record), {}));
    held_.Edit();
  }
  ~THeldRow() {
    held_.Cancel();
    held_.Close();
  }
  THeldRow(const THeldRow&) = delete;
  THeldRow& operator=(const THeldRow&) = delete;

 private:
  TTabraSession session_;
  TTabraDatabase db_;
  TTabraTable held_;
};

}  // namespace tb
