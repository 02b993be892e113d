/*
 * Checks the engine's cipher operations: the built-in Blowfish against a reference made straight
 * from the cipher functions, the hooks that can replace its steps, and the remembered plain text
 * of definitions areas. A context comes from CryptoInit and goes through EncryptBuffer or
 * DecryptBuffer, which walk the whole 8-byte blocks and end with a reset. The fixture gives each
 * test its own engine, so hooks set in one do not reach the next. The memory behind
 * DecryptDefinitionArea is shared by the whole process instead.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/storage/base/cipher.h"
#include "engine/storage/base/digest.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/definitionmemo.h"

namespace tb {
namespace {

// Byte i is start + 3 * i modulo 256: 0x30, 0x33, 0x36 and so on. As 3 and 256 share no factor,
// the pattern repeats only after 256 bytes, and the blocks of a shorter buffer all differ.
std::vector<uint8_t> Bytes(size_t count, uint8_t start = 0x30) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(start + i * 3);
  return bytes;
}

// Each buffer is one CBC message under the password's digest with a zero initial value.
std::vector<uint8_t> ReferenceEncrypt(const TDigest& key, std::vector<uint8_t> data) {
  auto ctx = std::make_unique<TBlowfishContext>();
  BlowfishInit(*ctx, key.data(), key.size());
  // Stops before a partial block, as the engine does: 13 bytes give one step, at i = 0.
  for (size_t i = 0; i + 8 <= data.size(); i += 8) BlowfishEncryptCBC(*ctx, data.data() + i);
  return data;
}

class EngineCryptoTest : public ::testing::Test {
protected:
  TDataEngine engine;
  const TDigest key = MD5DigestString("Sesame");
};

TEST_F(EngineCryptoTest, BuiltInContextReportsTheBlowfishSize) {
  auto context = engine.CryptoInit(key.data(), key.size());
  ASSERT_NE(context, nullptr);
  // The size is sizeof(TBlowfishContext), so a change to that struct's layout shows up here.
  EXPECT_EQ(context->Size(), 4184u);
}

TEST_F(EngineCryptoTest, EncryptBufferIsCbcWithZeroInitialValue) {
  auto context = engine.CryptoInit(key.data(), key.size());
  std::vector<uint8_t> data = Bytes(32);
  // Computed first, because EncryptBuffer overwrites data in place.
  const std::vector<uint8_t> expected = ReferenceEncrypt(key, data);
  engine.EncryptBuffer(*context, data.data(), int64_t(data.size()));
  EXPECT_EQ(data, expected);
}

TEST_F(EngineCryptoTest, DecryptBufferInvertsEncryptForEveryLength) {
  auto context = engine.CryptoInit(key.data(), key.size());
  // Lengths 0 to 41 cover zero to five whole blocks and every tail of 0 to 7 bytes. One context
  // serves them all, which works only if each buffer leaves the chain reset.
  for (size_t length = 0; length <= 41; ++length) {
    SCOPED_TRACE("length " + std::to_string(length));
    const std::vector<uint8_t> plain = Bytes(length);
    std::vector<uint8_t> data = plain;
    engine.EncryptBuffer(*context, data.data(), int64_t(length));
    // Below 8 bytes there is no whole block, so the data rightly stays equal to the plain text.
    if (length >= 8) {
      EXPECT_NE(data, plain);
    }
    engine.DecryptBuffer(*context, data.data(), int64_t(length));
    EXPECT_EQ(data, plain);
  }
}

TEST_F(EngineCryptoTest, TailAfterTheLastWholeBlockIsLeftAsItIs) {
  auto context = engine.CryptoInit(key.data(), key.size());
  const std::vector<uint8_t> plain = Bytes(13);
  std::vector<uint8_t> data = plain;
  engine.EncryptBuffer(*context, data.data(), 13);
  EXPECT_NE(std::memcmp(data.data(), plain.data(), 8), 0);
  // 13 / 8 is one block; bytes 8 to 12 are the tail and stay in plain form.
  EXPECT_EQ(std::memcmp(data.data() + 8, plain.data() + 8, 5), 0);
  engine.DecryptBuffer(*context, data.data(), 13);
  EXPECT_EQ(data, plain);
}

TEST_F(EngineCryptoTest, ShortAndNegativeLengthsTouchNoByte) {
  auto context = engine.CryptoInit(key.data(), key.size());
  const std::vector<uint8_t> plain = Bytes(16);
  // All of these come to zero blocks: the negative ones by the test for length > 0, and 7 because
  // 7 / 8 is 0.
  for (int64_t length : {int64_t(-1), int64_t(-8), int64_t(-17), INT64_MIN, int64_t(0),
                         int64_t(7)}) {
    std::vector<uint8_t> data = plain;
    engine.EncryptBuffer(*context, data.data(), length);
    EXPECT_EQ(data, plain) << length;
    engine.DecryptBuffer(*context, data.data(), length);
    EXPECT_EQ(data, plain) << length;
  }
}

TEST_F(EngineCryptoTest, SameBufferTwiceGivesTheSameCiphertext) {
  auto context = engine.CryptoInit(key.data(), key.size());
  std::vector<uint8_t> first = Bytes(16);
  std::vector<uint8_t> second = first;
  engine.EncryptBuffer(*context, first.data(), 16);
  engine.EncryptBuffer(*context, second.data(), 16);
  // Without the reset between the calls, the second buffer would be chained to the last cipher
  // block of the first and come out different.
  EXPECT_EQ(first, second);
}

TEST_F(EngineCryptoTest, EqualBlocksInOneBufferEncryptDifferently) {
  auto context = engine.CryptoInit(key.data(), key.size());
  std::vector<uint8_t> data(16, 0x5A);
  engine.EncryptBuffer(*context, data.data(), 16);
  // CBC mixes the first cipher block into the second plain block, so a repeated block does not
  // show in the output.
  EXPECT_NE(std::memcmp(data.data(), data.data() + 8, 8), 0);
}

TEST_F(EngineCryptoTest, ContextsOfDifferentPasswordsDiffer) {
  // Differs from the fixture's password only in the case of one letter, which must be enough to
  // give another key.
  const TDigest other = MD5DigestString("sesame");
  auto a = engine.CryptoInit(key.data(), key.size());
  auto b = engine.CryptoInit(other.data(), other.size());
  std::vector<uint8_t> x = Bytes(8), y = Bytes(8);
  engine.EncryptBuffer(*a, x.data(), 8);
  engine.EncryptBuffer(*b, y.data(), 8);
  EXPECT_NE(x, y);
}

// A stand-in cipher for the hooks: XOR with a counter, recording every call.
class TRecordingContext : public TCipherContext {
public:
  // Unlike the built-in 4184, so a test can tell whose context it was given.
  size_t Size() const override { return 77; }
  std::vector<std::string> Calls;
  // Addresses within the caller's buffer, kept to check which blocks were visited and in what
  // order.
  std::vector<const uint8_t*> Blocks;
};

// The cast to a reference throws std::bad_cast if the context came from elsewhere.
TRecordingContext& Recording(TCipherContext& c) { return dynamic_cast<TRecordingContext&>(c); }

// throwOnBlock is the zero-based index of the block that fails, counted by Blocks.size() over
// encryption and decryption together. The default -1 matches no count, so nothing throws.
void InstallRecordingHooks(TDataEngine& engine, int throwOnBlock = -1) {
  engine.CryptoHooks.OnCryptoInit = [](const void*, size_t keyLength) {
    auto context = std::make_unique<TRecordingContext>();
    context->Calls.push_back("init " + std::to_string(keyLength));
    return std::unique_ptr<TCipherContext>(std::move(context));
  };
  auto block = [throwOnBlock](const char* name) {
    return [throwOnBlock, name](TCipherContext& c, uint8_t b[8]) {
      TRecordingContext& r = Recording(c);
      // Thrown before the call is recorded or a byte changed, so a failing block appears in
      // neither list and keeps its contents.
      if (int(r.Blocks.size()) == throwOnBlock) throw std::runtime_error("cipher failed");
      r.Calls.push_back(name);
      r.Blocks.push_back(b);
      // XOR with 0xFF undoes itself (0x30 becomes 0xCF, then 0x30 again), so one body serves both
      // directions.
      for (int i = 0; i < 8; ++i) b[i] ^= 0xFF;
    };
  };
  engine.CryptoHooks.OnEncryptBlock = block("encrypt");
  engine.CryptoHooks.OnDecryptBlock = block("decrypt");
  engine.CryptoHooks.OnCryptoReset = [](TCipherContext& c) { Recording(c).Calls.push_back("reset"); };
}

TEST_F(EngineCryptoTest, HooksReplaceEveryBuiltInStep) {
  InstallRecordingHooks(engine);
  auto context = engine.CryptoInit(key.data(), key.size());
  EXPECT_EQ(context->Size(), 77u);
  std::vector<uint8_t> data = Bytes(21);
  const std::vector<uint8_t> plain = data;
  engine.EncryptBuffer(*context, data.data(), 21);
  engine.DecryptBuffer(*context, data.data(), 21);
  TRecordingContext& r = Recording(*context);
  // 21 bytes hold two whole blocks, hence two steps and one reset each way; 16 is the length of
  // the MD5 digest used as key.
  EXPECT_EQ(r.Calls, (std::vector<std::string>{"init 16", "encrypt", "encrypt", "reset",
                                               "decrypt", "decrypt", "reset"}));
  const std::vector<const uint8_t*> blocks = {data.data(), data.data() + 8, data.data(),
                                              data.data() + 8};
  EXPECT_EQ(r.Blocks, blocks);
  EXPECT_EQ(data, plain);
}

TEST_F(EngineCryptoTest, ResetRunsWhenTheBufferHasNoWholeBlock) {
  InstallRecordingHooks(engine);
  auto context = engine.CryptoInit(key.data(), key.size());
  std::vector<uint8_t> data = Bytes(8);
  engine.EncryptBuffer(*context, data.data(), -5);
  engine.DecryptBuffer(*context, data.data(), 3);
  // The reset comes after the block loop, so it runs even when the loop has nothing to do.
  EXPECT_EQ(Recording(*context).Calls, (std::vector<std::string>{"init 16", "reset", "reset"}));
}

TEST_F(EngineCryptoTest, ThrowingBlockHookStillResetsAndLeavesLaterBlocks) {
  InstallRecordingHooks(engine, /*throwOnBlock=*/1);
  auto context = engine.CryptoInit(key.data(), key.size());
  const std::vector<uint8_t> plain = Bytes(24);
  std::vector<uint8_t> data = plain;
  EXPECT_THROW(engine.EncryptBuffer(*context, data.data(), 24), std::runtime_error);
  TRecordingContext& r = Recording(*context);
  EXPECT_EQ(r.Calls, (std::vector<std::string>{"init 16", "encrypt", "reset"}));
  EXPECT_NE(std::memcmp(data.data(), plain.data(), 8), 0);
  // Block 0 was done, block 1 threw and block 2 was never reached, so the last 16 bytes are
  // unchanged.
  EXPECT_EQ(std::memcmp(data.data() + 8, plain.data() + 8, 16), 0);

  r.Blocks.clear();  // the next failure comes on the second block again
  r.Calls.clear();
  EXPECT_THROW(engine.DecryptBuffer(*context, data.data(), 24), std::runtime_error);
  EXPECT_EQ(r.Calls, (std::vector<std::string>{"decrypt", "reset"}));
}

// The built-in chain must be back at its initial value after a failed buffer, or every later
// buffer under that password would come out wrong.
TEST_F(EngineCryptoTest, BuiltInChainIsResetAfterAHookThrowsMidBuffer) {
  TDataEngine plain;  // no hooks: the built-in steps
  auto context = engine.CryptoInit(key.data(), key.size());
  int calls = 0;
  // Set after CryptoInit, so the context is a built-in one. The hook passes the block to the
  // engine without hooks, which moves the real chain; calling this engine's own EncryptBlock would
  // run the hook again without end.
  engine.CryptoHooks.OnEncryptBlock = [&](TCipherContext& c, uint8_t b[8]) {
    if (++calls == 2) throw std::runtime_error("cipher failed");
    plain.EncryptBlock(c, b);  // advances the built-in chain
  };
  std::vector<uint8_t> data = Bytes(16);
  EXPECT_THROW(engine.EncryptBuffer(*context, data.data(), 16), std::runtime_error);

  // Back to the built-in step with the same context: a chain still holding the first cipher block
  // would make the result differ from the reference.
  engine.CryptoHooks.OnEncryptBlock = nullptr;
  std::vector<uint8_t> again = Bytes(16);
  engine.EncryptBuffer(*context, again.data(), 16);
  EXPECT_EQ(again, ReferenceEncrypt(key, Bytes(16)));
}

TEST_F(EngineCryptoTest, HookContextWithoutBlockHooksIsRefusedNotMisread) {
  InstallRecordingHooks(engine);
  auto context = engine.CryptoInit(key.data(), key.size());
  // The context still comes from the init hook, but the block step and the reset are now built in.
  // Both go through BuiltIn, which throws logic_error before any byte is touched.
  engine.CryptoHooks.OnEncryptBlock = nullptr;
  engine.CryptoHooks.OnCryptoReset = nullptr;
  std::vector<uint8_t> data = Bytes(8);
  EXPECT_THROW(engine.EncryptBuffer(*context, data.data(), 8), std::logic_error);
  EXPECT_EQ(data, Bytes(8));
}

TEST_F(EngineCryptoTest, InitHookReturningNoContextIsRefused) {
  engine.CryptoHooks.OnCryptoInit = [](const void*, size_t) {
    return std::unique_ptr<TCipherContext>();
  };
  // CryptoInit turns the null into an error itself, so callers can use its result unchecked.
  EXPECT_THROW(engine.CryptoInit(key.data(), key.size()), std::logic_error);
}

TEST(EngineCryptoGlobal, ProcessEngineRunsTheBuiltInCipher) {
  const TDigest key = MD5DigestString("table password");
  // This engine is shared by the process, so the test holds only while nobody leaves hooks on it;
  // the hook tests set theirs on the fixture's engine.
  auto context = GetDataEngine().CryptoInit(key.data(), key.size());
  EXPECT_EQ(context->Size(), 4184u);
  std::vector<uint8_t> data = Bytes(16);
  GetDataEngine().EncryptBuffer(*context, data.data(), 16);
  EXPECT_EQ(data, ReferenceEncrypt(key, Bytes(16)));
}

// A definitions area seen before is taken from memory: whatever the order and the keys, each
// decryption equals the cipher's own, and bytes seen under one key are never answered for another.
TEST_F(EngineCryptoTest, DefinitionAreasDecryptAsTheCipherDoesUnderEveryKey) {
  const TDigest other = MD5DigestString("Other");
  auto first = engine.CryptoInit(key.data(), key.size());
  auto second = engine.CryptoInit(other.data(), other.size());
  const std::vector<uint8_t> plain = Bytes(4096, 0x11);
  const std::vector<uint8_t> stored = ReferenceEncrypt(key, plain);
  // The first round leaves both results in memory, so the later rounds can be answered from there
  // and must give the same bytes.
  for (int round = 0; round < 3; ++round) {
    std::vector<uint8_t> area = stored;
    DecryptDefinitionArea(engine, *first, area.data(), area.size());
    EXPECT_EQ(area, plain) << "round " << round;
    // The same stored bytes under another key decrypt to what that key makes of them.
    std::vector<uint8_t> elsewhere = stored;
    std::vector<uint8_t> expected = stored;
    // DecryptBuffer does not look in the memory, so it gives an independent expectation.
    engine.DecryptBuffer(*second, expected.data(), static_cast<int64_t>(expected.size()));
    // The look-up key is 16 zero bytes encrypted under the context's key, followed by the stored
    // bytes; the same area under another password is therefore a separate entry.
    DecryptDefinitionArea(engine, *second, elsewhere.data(), elsewhere.size());
    EXPECT_EQ(elsewhere, expected) << "round " << round;
    EXPECT_NE(elsewhere, plain);
  }
  // A context made again from the same key finds what the first one left.
  auto again = engine.CryptoInit(key.data(), key.size());
  // The fingerprint depends on the key, not on the context object. The check holds whether the
  // answer comes from memory or from the cipher.
  std::vector<uint8_t> area = stored;
  DecryptDefinitionArea(engine, *again, area.data(), area.size());
  EXPECT_EQ(area, plain);
}

}  // namespace
}  // namespace tb
