// The engine component's call-out events: unassigned they leave the engine's own behaviour in
// place; assigned, cipher and compression events replace it, and an encrypted table created
// while they are assigned reads back through them.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/components/tabradatabase.h"
#include "engine/components/tabraengine.h"
#include "engine/components/tabraquery.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/testing/recordtest_util.h"
#include "engine/core/table/datatable.h"
#include "platform/os/testtempdir.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {
namespace {

// A cipher context of the events: one key byte XORed into every byte.
struct TXorContext : TCipherContext {
  uint8_t Key = 0;
  // One byte, the size of the key.
  size_t Size() const override { return sizeof(Key); }
};

class TabraEventsTest : public ::testing::Test {
protected:
  void TearDown() override {
    engine.SetActive(false);
    // The cipher handlers count in a member of this fixture, which is destroyed after each test
    // while the engine lives on. Leaving them installed would let a later test call into a dead
    // object.
    engine.SetOnCryptoInit(nullptr);
    engine.SetOnEncryptBlock(nullptr);
    engine.SetOnDecryptBlock(nullptr);
    engine.SetOnCryptoReset(nullptr);
    engine.SetOnCompress(nullptr);
    engine.SetOnDecompress(nullptr);
  }
  void AssignXorCipher() {
    engine.SetOnCryptoInit([&](TTabraEngine&, const void* key, size_t length,
                               std::unique_ptr<TCipherContext>& context) {
      auto c = std::make_unique<TXorContext>();
      // Folds the whole key into one byte: the bytes 0x70 and 0x77 give 0x07.
      for (size_t i = 0; i < length; ++i) c->Key ^= static_cast<const uint8_t*>(key)[i];
      // Keeps the key from being zero, which would leave blocks unchanged and the stored text
      // readable. Two equal key bytes fold to 0 and become 1.
      c->Key |= 1;
      context = std::move(c);
    });
    // One function serves both directions, because XOR with the same byte twice restores the
    // original. The cast holds since the contexts come from the init event above.
    auto xorBlock = [&](TTabraEngine&, TCipherContext& data, uint8_t block[8]) {
      ++blockCalls;
      for (int i = 0; i < 8; ++i) block[i] ^= static_cast<TXorContext&>(data).Key;
    };
    engine.SetOnEncryptBlock(xorBlock);
    engine.SetOnDecryptBlock(xorBlock);
    // The key does not change from block to block, so there is nothing to reset. The event is
    // assigned all the same, to keep the engine's built-in reset away from a foreign context type.
    engine.SetOnCryptoReset([](TTabraEngine&, TCipherContext&) {});
  }

  // The bytes of a file of the database once the engine has let go of every file and cache.
  std::string StoredBytes(TTabraDatabase& db, const std::string& path) {
    // Both steps come before the file is read, so that what is still buffered has been written.
    // The caller has to open the database again afterwards.
    db.Close();
    engine.SetActive(false);
    // Binary mode, so that no byte is altered by newline translation.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  TTabraEngine& engine = DefaultEngine();
  TDataEngine& core = EngineOf(DefaultEngine());
  int blockCalls = 0;
};

TEST_F(TabraEventsTest, UnassignedEventsLeaveTheEnginesOwnBehaviour) {
  EXPECT_FALSE(core.CryptoHooks.OnCryptoInit);
  EXPECT_FALSE(core.CryptoHooks.OnEncryptBlock);
  EXPECT_FALSE(core.Hooks.OnCompress);
  EXPECT_FALSE(core.Hooks.OnDecompress);
  EXPECT_FALSE(core.Hooks.OnTextIndexFilter);
  // A run of 300 equal characters shrinks under zlib, so a smaller result shows that the built-in
  // compression ran.
  const std::string text(300, 'a');
  const std::vector<uint8_t> packed = core.CompressBuffer(text.data(), text.size(), 6);
  EXPECT_LT(packed.size(), text.size()) << "zlib";
}

TEST_F(TabraEventsTest, CompressionEventsReplaceZlibUntilRemoved) {
  int calls = 0;
  engine.SetOnCompress([&](TTabraEngine& sender, const void* in, size_t n, int level,
                           std::vector<uint8_t>& out) {
    EXPECT_EQ(&sender, &engine);
    EXPECT_EQ(level, 6);
    ++calls;
    // Copies the input and appends a mark, giving "abcabcabc!". The output is longer than the
    // input, which makes it easy to tell from zlib's.
    out.assign(static_cast<const uint8_t*>(in), static_cast<const uint8_t*>(in) + n);
    out.push_back('!');
  });
  engine.SetOnDecompress([&](TTabraEngine&, const void* in, size_t n, std::vector<uint8_t>& out) {
    ++calls;
    // Leaves out the last byte, the mark added by the compress event.
    out.assign(static_cast<const uint8_t*>(in), static_cast<const uint8_t*>(in) + n - 1);
  });
  const std::string text = "abcabcabc";
  const std::vector<uint8_t> packed = core.CompressBuffer(text.data(), text.size(), 6);
  EXPECT_EQ(std::string(packed.begin(), packed.end()), text + "!");
  const std::vector<uint8_t> back = core.DecompressBuffer(packed.data(), packed.size());
  EXPECT_EQ(std::string(back.begin(), back.end()), text);
  EXPECT_EQ(calls, 2);
  engine.SetOnCompress(nullptr);
  engine.SetOnDecompress(nullptr);
  EXPECT_FALSE(core.Hooks.OnCompress);
  // The count stays at 2, one call for each direction, so this compression no longer went through
  // the event.
  core.CompressBuffer(text.data(), text.size(), 6);
  EXPECT_EQ(calls, 2);
}

TEST_F(TabraEventsTest, CompressedBlobsOfATableCreatedUnderCompressionEventsReadBack) {
  // The "compression" turns every byte around and marks the block, so the file shows whose
  // compression wrote it.
  int compressed = 0;
  int decompressed = 0;
  engine.SetOnCompress([&](TTabraEngine&, const void* in, size_t n, int,
                           std::vector<uint8_t>& out) {
    ++compressed;
    out.assign(std::string_view("PACK").begin(), std::string_view("PACK").end());
    // Inverts each byte, so 'q' (0x71) is stored as 0x8E and the plain text cannot show up in the
    // file.
    for (size_t i = 0; i < n; ++i) out.push_back(static_cast<const uint8_t*>(in)[i] ^ 0xFF);
  });
  engine.SetOnDecompress([&](TTabraEngine&, const void* in, size_t n, std::vector<uint8_t>& out) {
    ++decompressed;
    const auto* bytes = static_cast<const uint8_t*>(in);
    // A fatal assertion here leaves just the handler, not the test, and is allowed because the
    // lambda returns nothing.
    ASSERT_GE(n, 4u);
    ASSERT_EQ(std::string(bytes, bytes + 4), "PACK");
    out.clear();
    // Skips the four bytes of the mark and inverts the rest again.
    for (size_t i = 4; i < n; ++i) out.push_back(bytes[i] ^ 0xFF);
  });
  TTestTempDir dir;
  TTabraDatabase db;
  db.SetDatabaseName("Packed");
  db.SetDirectory(dir.Path());
  db.Open();
  const std::string body(5000, 'q');
  // The query finds the database by name, so the lambda needs no capture and each statement gets a
  // fresh query.
  auto run = [](const std::string& sql) {
    TTabraQuery q;
    q.SetDatabaseName("Packed");
    q.SetSQLText(sql);
    q.ExecSQL();
  };
  // The compress clause on the memo field is what sends its contents through the compression
  // events.
  run("create table notes (Id integer, Body memo compress 6)");
  run("insert into notes (Id, Body) values (1, '" + body + "')");
  const std::string bytes = StoredBytes(db, dir.Path() + "/notes.blb");
  EXPECT_GT(compressed, 0);
  EXPECT_NE(bytes.find("PACK"), std::string::npos) << "written by the event";
  // Had the body been stored as it was, its 5000 equal letters would be found here.
  EXPECT_EQ(bytes.find("qqqq"), std::string::npos);

  // The engine was stopped in between, so the body has to come from the file and through the
  // decompress event, which is still assigned.
  db.Open();
  TTabraQuery q;
  q.SetDatabaseName("Packed");
  q.SetSQLText("select Body from notes where Id = 1");
  q.Open();
  EXPECT_EQ(q.FieldByName("Body")->AsString(), body);
  EXPECT_GT(decompressed, 0);
}

TEST_F(TabraEventsTest, EncryptedTableCreatedUnderCipherEventsReadsBack) {
  using recordtest::OpenCursor;
  using recordtest::TRecordImage;
  TTestTempDir dir;
  // Assigned before the table is created, because the file must be written and later read with the
  // same cipher.
  AssignXorCipher();
  TTabraDatabase db;
  db.SetDatabaseName("Secret");
  db.SetDirectory(dir.Path());
  db.Open();
  {
    // The inner block ends the life of the cursor and the record before StoredBytes closes the
    // database beneath them.
    const std::vector<TFieldDefinition> fields = coretest::SampleFields();
    TTableCreateSettings settings;
    settings.Fields = fields;
    settings.Encrypted = true;
    settings.Password = "pw";
    TDataDirectory& d = *EngineDirectoryOf(db);
    // Creation hands back a table in use; it is released at once, and the cursor opens it again by
    // name.
    d.ReleaseTable(d.CreateTable("vault", std::string(), settings));
    auto cursor = OpenCursor(d, "vault");
    TRecordImage r(*cursor);
    r.SetInt(1, 7);
    r.SetText(2, "plainword");
    cursor->AppendRecord(r.Data(), {.ComputeHash = true});
  }
  const std::string bytes = StoredBytes(db, dir.Path() + "/vault.dat");
  EXPECT_GT(blockCalls, 0);
  EXPECT_EQ(bytes.find("plainword"), std::string::npos) << "stored enciphered";

  db.Open();
  // The same password the table was created with, given to the session before the cursor opens the
  // table.
  DefaultSession().AddPassword("pw");
  auto cursor = OpenCursor(*EngineDirectoryOf(db), "vault");
  cursor->SetToBegin();
  TRecordImage r(*cursor);
  // Zero means a record was read. Fatal otherwise, since the buffer would hold nothing worth
  // comparing.
  ASSERT_EQ(cursor->GetNextRecord(r.Data()), 0);
  EXPECT_EQ(r.Int(1), 7);
  EXPECT_EQ(r.Text(2), "plainword");
}

}  // namespace
}  // namespace tb
