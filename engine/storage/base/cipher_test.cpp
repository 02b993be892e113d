/*
 * Checks the Blowfish cipher and the byte scrambler against known results. Published vectors fix
 * the key schedule and the single-block calls first; the CBC tests then build on these, computing
 * expected chains by hand from BlowfishEncryptBlock. The CBC calls work in place and carry their
 * state in the context from one block to the next, so a new message needs a fresh or reset
 * context. The scrambler tests compare with a key stream computed separately, and also cover the
 * round trip and an empty run.
 */
#include "engine/storage/base/cipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tb {
namespace {

// Reads upper-case digits only; a lower-case letter would give a wrong value. "4E" becomes 4 x 16
// + 14 = 78. A single digit left at the end is ignored.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(uint8_t(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  return bytes;
}

// Writes two upper-case digits per byte, high half first, so 10 gives "0A" and the result can be
// compared with the vector texts directly.
std::string ToHex(const uint8_t* bytes, size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// The context is 4 KB: keep it off the stack.
std::unique_ptr<TBlowfishContext> MakeContext(const std::vector<uint8_t>& key) {
  auto ctx = std::make_unique<TBlowfishContext>();
  BlowfishInit(*ctx, key.data(), key.size());
  return ctx;
}

struct TVector {
  const char* Key;
  const char* Plain;
  const char* Cipher;
};

// The published Blowfish variable-key test vectors (8-byte keys).
const TVector kVariableKeyVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

TEST(BlowfishKnownAnswer, VariableKeyVectorsEncryptAndDecrypt) {
  for (const auto& v : kVariableKeyVectors) {
    SCOPED_TRACE(std::string("key ") + v.Key + " plain " + v.Plain);
    auto ctx = MakeContext(FromHex(v.Key));
    const std::vector<uint8_t> plain = FromHex(v.Plain);
    uint8_t out[8];
    BlowfishEncryptBlock(*ctx, plain.data(), out);
    EXPECT_EQ(ToHex(out, 8), v.Cipher);
    uint8_t back[8];
    // The same context serves both directions, since the block calls take it as const and leave no
    // state behind.
    BlowfishDecryptBlock(*ctx, out, back);
    EXPECT_EQ(ToHex(back, 8), v.Plain);
  }
}

TEST(BlowfishKnownAnswer, FirstCbcBlockWithZeroChainIsThePlainBlockCipher) {
  for (const auto& v : kVariableKeyVectors) {
    SCOPED_TRACE(std::string("key ") + v.Key);
    auto ctx = MakeContext(FromHex(v.Key));
    std::vector<uint8_t> block = FromHex(v.Plain);
    // The block is first mixed with the chain, and XOR with zeros changes nothing, so the plain
    // vectors apply. This holds for the first block only, hence a new context for each vector.
    BlowfishEncryptCBC(*ctx, block.data());
    EXPECT_EQ(ToHex(block.data(), 8), v.Cipher);
  }
}

// The published set-key vectors: prefixes of one 24-byte key, plain FEDCBA9876543210. They hunt
// faults in the cyclic use of keys whose length is not a multiple of four.
TEST(BlowfishKeySchedule, KeyLengthsOneToTwentyFourGiveThePublishedCiphers) {
  const std::vector<uint8_t> key = FromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
  const char* const kCiphers[24] = {
      "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05",
      "B39E44481BDB1E6E", "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82",
      "15750E7A4F4EC577", "122BA70B3AB64AE0", "3A833C9AFFC537F6", "9409DA87A90F6BF2",
      "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F", "93142887EE3BE15C",
      "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
      "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
  };
  const std::vector<uint8_t> plain = FromHex("FEDCBA9876543210");
  for (size_t length = 1; length <= 24; ++length) {
    SCOPED_TRACE("key length " + std::to_string(length));
    auto ctx = std::make_unique<TBlowfishContext>();
    // Passes the loop's length and not key.size(), so each round uses a longer prefix of the same
    // key bytes.
    BlowfishInit(*ctx, key.data(), length);
    uint8_t out[8];
    BlowfishEncryptBlock(*ctx, plain.data(), out);
    EXPECT_EQ(ToHex(out, 8), kCiphers[length - 1]);
  }
}

TEST(BlowfishKeySchedule, ShortKeyEqualsItsRepetitionToSeventyTwoBytes) {
  const std::vector<uint8_t> shortKey = {'a', 'b', 'c', 'd', 'e'};
  // The key schedule mixes key bytes into the 18 words of P, 18 x 4 = 72 bytes, starting the key
  // over when it runs out. Five bytes repeated to 72 therefore feed it exactly the same bytes.
  std::vector<uint8_t> longKey;
  while (longKey.size() < 72) longKey.push_back(shortKey[longKey.size() % shortKey.size()]);
  auto a = MakeContext(shortKey);
  auto b = MakeContext(longKey);
  // The members add up to the 4,184 bytes of the context with no padding, so comparing raw memory
  // compares just the tables and the two chains.
  EXPECT_EQ(std::memcmp(a.get(), b.get(), sizeof(TBlowfishContext)), 0);
}

TEST(BlowfishKeySchedule, InitialChainIsZeroUnlessGiven) {
  const std::vector<uint8_t> key = FromHex("0123456789ABCDEF");
  auto ctx = std::make_unique<TBlowfishContext>();
  // make_unique already zeroes the context. Filling it with another value makes sure that the
  // zeros found below were written by BlowfishInit.
  std::memset(ctx.get(), 0xA5, sizeof(TBlowfishContext));
  BlowfishInit(*ctx, key.data(), key.size());
  const uint8_t zero[8] = {};
  EXPECT_EQ(std::memcmp(ctx->InitialChain, zero, 8), 0);
  EXPECT_EQ(std::memcmp(ctx->Chain, zero, 8), 0);

  const uint8_t iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Runs on the context already in use, so it also shows that a second call replaces both chains.
  BlowfishInit(*ctx, key.data(), key.size(), iv);
  EXPECT_EQ(std::memcmp(ctx->InitialChain, iv, 8), 0);
  EXPECT_EQ(std::memcmp(ctx->Chain, iv, 8), 0);
}

TEST(BlowfishCbc, ChainsEachBlockOnThePreviousCiphertext) {
  auto ctx = MakeContext(FromHex("FEDCBA9876543210"));
  uint8_t blocks[16];
  // The index modulo 8 gives both blocks the bytes 40 to 47 hex, so any difference between their
  // ciphertexts comes from the chaining.
  for (int i = 0; i < 16; ++i) blocks[i] = uint8_t(0x40 + i % 8);  // two equal blocks
  uint8_t expected[16];
  // The expected bytes must be worked out before the CBC calls, which overwrite the blocks in
  // place. The second plain block is mixed with the first ciphertext and then encrypted.
  BlowfishEncryptBlock(*ctx, blocks, expected);
  uint8_t mixed[8];
  for (int i = 0; i < 8; ++i) mixed[i] = blocks[8 + i] ^ expected[i];
  BlowfishEncryptBlock(*ctx, mixed, expected + 8);

  BlowfishEncryptCBC(*ctx, blocks);
  BlowfishEncryptCBC(*ctx, blocks + 8);
  EXPECT_EQ(ToHex(blocks, 16), ToHex(expected, 16));
  EXPECT_NE(ToHex(blocks, 8), ToHex(blocks + 8, 8));
  // The chain is left holding the last ciphertext, ready for a following block.
  EXPECT_EQ(std::memcmp(ctx->Chain, blocks + 8, 8), 0);
}

TEST(BlowfishCbc, DecryptInvertsEncryptWithAnInitialChain) {
  const std::vector<uint8_t> key = FromHex("7CA110454A1A6E57");
  const uint8_t iv[8] = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
  auto ctx = std::make_unique<TBlowfishContext>();
  BlowfishInit(*ctx, key.data(), key.size(), iv);

  uint8_t data[40];
  for (int i = 0; i < 40; ++i) data[i] = uint8_t(i * 7);
  uint8_t work[40];
  std::memcpy(work, data, sizeof work);
  // 40 bytes are exactly five blocks; the cipher calls take whole blocks of 8 and add no padding.
  for (int b = 0; b < 5; ++b) BlowfishEncryptCBC(*ctx, work + 8 * b);
  EXPECT_NE(std::memcmp(work, data, sizeof work), 0);

  // After encryption the chain holds the fifth ciphertext. Decryption has to start from the
  // initial chain again, or the first block would come out wrong.
  BlowfishResetCBC(*ctx);
  EXPECT_EQ(std::memcmp(ctx->Chain, iv, 8), 0);
  for (int b = 0; b < 5; ++b) BlowfishDecryptCBC(*ctx, work + 8 * b);
  EXPECT_EQ(std::memcmp(work, data, sizeof work), 0);
}

TEST(BlowfishCbc, ResetMakesTheNextMessageStartAfresh) {
  auto ctx = MakeContext(FromHex("0123456789ABCDEF"));
  uint8_t first[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t second[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  BlowfishEncryptCBC(*ctx, first);
  // Without the reset, the second block would be mixed with the first ciphertext and come out
  // different, although the plain bytes are equal.
  BlowfishResetCBC(*ctx);
  BlowfishEncryptCBC(*ctx, second);
  EXPECT_EQ(ToHex(first, 8), ToHex(second, 8));
}

// Expected scrambler output for a zero buffer: the key stream itself.
uint8_t KeyStreamByte(size_t i, uint8_t lowSeed, uint8_t highSeed) {
  // The low seed counts up and the high seed down, each cut to 8 bits. With seeds 12 and F7 hex,
  // byte 1 is 13 XOR F6 = E5.
  return uint8_t(uint8_t(lowSeed + i) ^ uint8_t(highSeed - i));
}

TEST(ScrambleBytes, SeedsStepAndWrapAroundModulo256) {
  // The pair FF and 00 wraps on its very first step, to 00 and FF; the third pair wraps its two
  // seeds at different places.
  for (auto [low, high] : {std::pair<uint8_t, uint8_t>{0x00, 0x00}, {0xFF, 0x00}, {0x12, 0xF7}}) {
    std::vector<uint8_t> buffer(70000, 0);  // beyond 16 bits: every byte is processed
    ScrambleBytes(buffer.data(), buffer.size(), low, high);
    for (size_t i = 0; i < buffer.size(); ++i)
      ASSERT_EQ(buffer[i], KeyStreamByte(i, low, high)) << "byte " << i;
    // Both seeds are back at their start after 256 steps, so the stream repeats from there.
    for (size_t i = 256; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], buffer[i - 256]) << i;
  }
}

TEST(ScrambleBytes, TwiceWithTheSameSeedsRestores) {
  std::vector<uint8_t> data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13 + 5);
  std::vector<uint8_t> work = data;
  ScrambleBytes(work.data(), work.size(), 0x3C, 0xA7);
  EXPECT_NE(work, data);
  ScrambleBytes(work.data(), work.size(), 0x3C, 0xA7);
  EXPECT_EQ(work, data);
}

TEST(ScrambleBytes, CountZeroLeavesTheBufferUnchanged) {
  std::vector<uint8_t> data = {1, 2, 3, 4};
  std::vector<uint8_t> work = data;
  ScrambleBytes(work.data(), 0, 0x11, 0x22);
  EXPECT_EQ(work, data);
  // With a count of 0 the pointer must not be read, so null is allowed.
  ScrambleBytes(nullptr, 0, 0x11, 0x22);
}

}  // namespace
}  // namespace tb
