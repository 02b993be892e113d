// The table object and the cursor as the buffered files see them, for the tests, fuzz targets
// and benchmarks of table files: every answer is a public member the caller sets, and what the
// files report back (written marks, log lines, cache misses, password asks) is counted in
// members the caller reads.
//
// Typical use:
//   filetest::TTestTable table("orders");
//   table.PageSize = 1024;
//   TIndexFile file(table);
//   filetest::TTestCursor cursor;
//   file.VerifyHeader(&cursor, true);   // cursor.Lines holds what the check logged
//
// The table must outlive every file made over it; neither object is shared between threads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/base/digest.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/files/buffertable.h"

namespace tb::filetest {

class TTestTable final : public TBufferedTable {
public:
  explicit TTestTable(std::string displayName = "items", std::string databaseName = "Sales")
      : DisplayName(std::move(displayName)), DatabaseName(std::move(databaseName)) {}
  bool IsInTransaction() const override { return InTransaction; }
  bool IsWritten() const override { return Written; }
  void SetWritten() override { Written = true; }
  bool ForceBufferFlush() const override { return ForceFlush; }
  bool StrictChangeDetection() const override { return Strict; }
  std::string GetDisplayName() const override { return DisplayName; }
  std::string GetDatabaseName() const override { return DatabaseName; }
  // Fits only the password UsePassword gave.
  bool FindPassword(const TDigest& check) override {
    ++PasswordAsks;
    return Cipher != nullptr && check == PasswordCheck;
  }
  TCipherContext* GetCipherContext() override { return Cipher.get(); }
  int32_t GetIndexPageSize() const override { return PageSize; }
  int32_t GetFieldCount() const override { return static_cast<int32_t>(Fields.size()); }
  const TFieldDefinition* GetFieldByNumber(int32_t n) const override {
    return n >= 1 && n <= GetFieldCount() ? &Fields[static_cast<size_t>(n - 1)] : nullptr;
  }

  // Makes `password` the table's password (its cipher and check) and returns the check.
  TDigest UsePassword(const std::string& password) {
    Cipher = GetDataEngine().CryptoInit(password.data(), password.size());
    PasswordCheck = MD5DigestString(password);
    GetDataEngine().EncryptBuffer(*Cipher, PasswordCheck.data(),
                                  static_cast<int64_t>(PasswordCheck.size()));
    return PasswordCheck;
  }

  std::string DisplayName;
  std::string DatabaseName;
  bool InTransaction = false;
  bool Written = false;
  bool ForceFlush = false;
  bool Strict = true;        // a miss then needs no change check
  int32_t PageSize = 0;      // the index page size; 0 unknown
  std::vector<TFieldDefinition> Fields;  // field n at n - 1
  std::unique_ptr<TCipherContext> Cipher;
  TDigest PasswordCheck{};
  int PasswordAsks = 0;
};

// A field definition of a table the test describes, its stored size worked out.
inline TFieldDefinition TestField(const char* name, uint8_t type, uint8_t subType = 0,
                                  uint16_t size = 0) {
  TFieldDefinition f = EmptyFieldDefinition();
  f.Name.Set(name);
  f.DataType = type;
  f.SubType = subType;
  f.Size = size;
  CalcFieldPhysicalSize(f);
  return f;
}

class TTestCursor final : public TBufferCursor {
public:
  explicit TTestCursor(int32_t readAhead = 1) : ReadAhead(readAhead) {}

  // Counts the miss, runs OnMiss, and answers Changed.
  bool ReadLockOnMiss() override {
    ++MissChecks;
    if (OnMiss) OnMiss();
    return Changed;
  }
  int32_t GetReadAheadCount(int32_t limit, int direction) override {
    LastDirection = direction;
    return std::min(ReadAhead, limit);
  }
  // Scattered, at most limit of them, each miss.
  void GetScatteredReadAhead(int32_t /*n*/, int32_t limit, int /*direction*/,
                             std::vector<int32_t>& blocks) override {
    ++ScatteredAsks;
    for (int32_t b : Scattered)
      if (static_cast<int32_t>(blocks.size()) < limit) blocks.push_back(b);
  }
  void DoLog(const std::string& message) override { Lines.push_back(message); }

  int32_t ReadAhead;  // buffers a fetch may read at once, cut to the file's limit
  std::vector<int32_t> Scattered;  // blocks named for a miss without consecutive read-ahead
  int ScatteredAsks = 0;
  bool Changed = false;
  int MissChecks = 0;
  int LastDirection = 0;
  std::function<void()> OnMiss;
  std::vector<std::string> Lines;  // logged by verify and repair
};

}  // namespace tb::filetest
