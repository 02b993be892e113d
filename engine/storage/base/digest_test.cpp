/*
 * Checks the MD5 code against known digests, then against itself. Fixed messages go through both
 * one-shot functions, while longer ones are fed to a context in pieces to exercise the buffering
 * between Update calls. The remaining tests cover what Final leaves in the context and how digests
 * are compared.
 */
#include "engine/storage/base/digest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tb {
namespace {

// High nibble first, so byte 0xd4 becomes "d4" and the text follows the digest's byte order.
std::string Hex(const TDigest& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : digest) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

struct TDigestCase {
  std::string Message;
  const char* Digest;
};

// The RFC 1321 test suite, then messages whose padding falls on either side of the 56-byte mark
// and of a block boundary, where a wrong pad length or a lost carry shows first.
const TDigestCase kDigestCases[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
    {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
    {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
    {std::string(57, 'a'), "652b906d60af96844ebd21b674f35e93"},
    {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
    {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
    {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
    {std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613"},
    {std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537"},
    {std::string(128, 'a'), "e510683b3f5ffe4093d021808bc6ff70"},
};

TEST(DigestKnownAnswer, BufferAndStringGiveThePublishedDigests) {
  for (const auto& c : kDigestCases) {
    // The lengths in the table all differ, so the length alone identifies a failing case.
    SCOPED_TRACE("length " + std::to_string(c.Message.size()));
    EXPECT_EQ(Hex(MD5DigestBuffer(c.Message.data(), c.Message.size())), c.Digest);
    EXPECT_EQ(Hex(MD5DigestString(c.Message)), c.Digest);
  }
}

// A default string_view has a null data pointer; with a count of 0, Update skips its memcpy and
// only the padding is hashed.
TEST(DigestKnownAnswer, EmptyStringViewWithoutStorageIsTheEmptyMessage) {
  EXPECT_EQ(Hex(MD5DigestString(std::string_view())), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Hex(MD5DigestBuffer(nullptr, 0)), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(DigestKnownAnswer, MillionBytesInUnevenPiecesCarryTheBitCount) {
  // 997 is 15 * 64 + 37, so successive pieces start at shifting offsets in the block buffer; the
  // last piece is 9 bytes.
  const std::string piece(997, 'a');
  TMD5Context context;
  size_t left = 1000000;
  while (left > 0) {
    const size_t n = left < piece.size() ? left : piece.size();
    context.Update(piece.data(), n);
    left -= n;
  }
  EXPECT_EQ(Hex(context.Final()), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(DigestSplitUpdate, EverySplitPointEqualsOneShot) {
  std::string message;
  // The step 37 is odd, so the 200 bytes are all different and a misplaced or repeated piece
  // changes the input.
  for (int i = 0; i < 200; ++i) message += char(i * 37 + 11);
  const TDigest whole = MD5DigestBuffer(message.data(), message.size());
  for (size_t first = 0; first <= message.size(); ++first) {
    for (size_t second : {size_t(0), size_t(1), size_t(63), size_t(64), size_t(65)}) {
      // Without this skip the third length, a size_t, would wrap around, as for 200 + 1.
      if (first + second > message.size()) continue;
      TMD5Context context;
      context.Update(message.data(), first);
      context.Update(message.data() + first, second);
      context.Update(message.data() + first + second, message.size() - first - second);
      ASSERT_TRUE(SameDigest(context.Final(), whole)) << first << "+" << second;
    }
  }
}

TEST(DigestFinal, WipesTheWholeContext) {
  TMD5Context context;
  // These 15 bytes don't fill a block, so they sit in the buffer until Final pads them.
  context.Update("secret password", 15);
  context.Final();
  // The members are arrays totalling 16 + 8 + 64 bytes with no padding between them, so the whole
  // object can be compared bytewise.
  unsigned char zero[sizeof(TMD5Context)] = {};
  EXPECT_EQ(std::memcmp(&context, zero, sizeof zero), 0);
}

TEST(DigestSame, ComparesAllSixteenBytes) {
  const TDigest a = MD5DigestString("abc");
  for (size_t i = 0; i < a.size(); ++i) {
    TDigest b = a;
    // One flipped bit per pass: a comparison that skipped byte i would fail at that index.
    b[i] ^= 1;
    EXPECT_FALSE(SameDigest(a, b)) << i;
  }
  EXPECT_TRUE(SameDigest(a, MD5DigestBuffer("abc", 3)));
}

}  // namespace
}  // namespace tb
