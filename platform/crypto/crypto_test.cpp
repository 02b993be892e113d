// Known answers of the cipher layer: the library primitives against their published vectors,
// and this system's own KDFx, CBCx and check value against independent computations with the
// cipher library's own modes.
#include <gcrypt.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/crypto/aes256.h"
#include "platform/crypto/base64.h"
#include "platform/crypto/cbcx.h"
#include "platform/crypto/cryptoerror.h"
#include "platform/crypto/gcryptinit.h"
#include "platform/crypto/kdfx.h"
#include "platform/crypto/randombytes.h"
#include "platform/crypto/sha256.h"
#include "platform/crypto/whirlpool.h"

namespace tb {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads two digits per byte; an odd digit at the end is dropped.
Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

std::string ToHex(std::span<const uint8_t> data) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : data) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// Steps of 7 modulo 256 repeat only after 256 bytes, so swapped or repeated blocks show up;
// Counting(3, 5) gives 5, 12, 19.
Bytes Counting(size_t n, uint8_t start = 0) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(start + i * 7);
  return out;
}

// One run of a libgcrypt mode over AES-256, as the independent reference.
Bytes GcryptRun(int mode, const Bytes& key, const Bytes& iv, const Bytes& in) {
  EnsureGcryptReady();
  gcry_cipher_hd_t h = nullptr;
  EXPECT_EQ(gcry_cipher_open(&h, GCRY_CIPHER_AES256, mode, 0), 0u);
  EXPECT_EQ(gcry_cipher_setkey(h, key.data(), key.size()), 0u);
  // ECB callers pass an empty vector, as that mode takes no initial vector.
  if (!iv.empty()) {
    EXPECT_EQ(gcry_cipher_setiv(h, iv.data(), iv.size()), 0u);
  }
  Bytes out(in.size());
  // Messages shorter than one block have an empty whole-block part, which gives an empty result
  // without calling the library.
  if (!in.empty()) {
    EXPECT_EQ(gcry_cipher_encrypt(h, out.data(), out.size(), in.data(), in.size()), 0u);
  }
  gcry_cipher_close(h);
  return out;
}

TEST(Aes256, Fips197Vector) {
  const Bytes key = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  const Bytes plain = FromHex("00112233445566778899aabbccddeeff");
  TAes256 aes(key);
  uint8_t out[16];
  aes.EncryptBlock(plain.data(), out);
  EXPECT_EQ(ToHex(out), "8ea2b7ca516745bfeafc49904b496089");
  // Deciphers in place, which also covers input and output being the same 16 bytes.
  aes.DecryptBlock(out, out);
  EXPECT_EQ(ToHex(out), ToHex(plain));
}

TEST(Aes256, RefusesKeyOfWrongLength) {
  EXPECT_THROW(TAes256(Bytes(16)), ECryptoError);
  // The chaining cipher has no length check of its own; the exception comes from its TAes256
  // member.
  EXPECT_THROW(TCbcxCipher(Bytes(31)), ECryptoError);
}

TEST(Sha256, FipsVectorsInTheFormSha256sumPrints) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Whirlpool, IsoVectors) {
  const std::string abc = "abc";
  EXPECT_EQ(ToHex(Whirlpool({})),
            "19fa61d75522a4669b44e39c1d2e1726c530232130d407f89afee0964997f7a7"
            "3e83be698b288febcf88e3e03c4f0757ea8964e59b63d93708b138cc42a66eb3");
  const Bytes a(abc.begin(), abc.end());
  EXPECT_EQ(ToHex(Whirlpool({a})),
            "4e2448a4c6f486bb16b6562c73b4020bf3043e3a731bce721ae1b303d97e6d4c"
            "7181eebdb6c57e277d0e34957114cbd6c797fc9d95d8b582d225292076d4eef5");
  // Parts hash as one buffer.
  const Bytes ab = {'a', 'b'}, c = {'c'};
  EXPECT_EQ(Whirlpool({ab, c}), Whirlpool({a}));
}

// The lengths 0 to 6 cover each remainder modulo 3, and so no padding, one "=" and two.
TEST(Base64, Rfc4648VectorsBothWays) {
  const struct {
    const char* plain;
    const char* text;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},       {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    const Bytes plain(c.plain, c.plain + std::strlen(c.plain));
    EXPECT_EQ(EncodeMimeBase64(plain), c.text);
    EXPECT_EQ(DecodeMimeBase64(c.text), plain) << c.text;
  }
  // Every byte value: the alphabet's last two characters are "+" and "/".
  EXPECT_EQ(EncodeMimeBase64(Bytes{0xfb, 0xff}), "+/8=");
}

// 57 bytes make 19 groups of 4 characters, exactly 76; one byte more adds a break and a padded
// group of 4.
TEST(Base64, LinesOf76CharactersJoinedByCrLf) {
  EXPECT_EQ(EncodeMimeBase64(Bytes(57)).size(), 76u);  // exactly one line, no break after it
  const std::string two = EncodeMimeBase64(Counting(58));
  ASSERT_EQ(two.size(), 76u + 2 + 4);
  EXPECT_EQ(two.substr(76, 2), "\r\n");
  const std::string many = EncodeMimeBase64(Counting(300));
  // A line and its break take 78 characters: 300 bytes encode to 400, with breaks at 76, 154, 232,
  // 310 and 388.
  for (size_t pos = 76; pos < many.size(); pos += 78) EXPECT_EQ(many.substr(pos, 2), "\r\n");
  EXPECT_NE(many.substr(many.size() - 2), "\r\n");
  EXPECT_EQ(DecodeMimeBase64(many), Counting(300));
  // Line breaks of any other length and bare LF read as well.
  EXPECT_EQ(DecodeMimeBase64("Zm9v\nYmFy\r\n"), Bytes({'f', 'o', 'o', 'b', 'a', 'r'}));
}

// Each text breaks a rule of the reader: length, alphabet, or the count and place of the padding.
// "Zg=a" has a valid length and only two characters from the first "=" on, so just the test for
// other characters after the padding refuses it.
TEST(Base64, RefusesWhatIsNoBase64) {
  for (const char* text : {"Zg=", "Z===", "====", "Zg==Zg==", "Zm9v!", "Zm 9v", "=Zg=", "Zm9\x80",
                           "Zg=a"}) {
    EXPECT_THROW(DecodeMimeBase64(text), ECryptoError) << text;
  }
}

// Builds the hash input by hand, the counter 1 as four big-endian bytes, then seed, then data, and
// hashes it with the library directly.
TEST(Kdfx, IsCountedWhirlpoolOfCounterSeedAndData) {
  const Bytes data = {'p', 'a', 's', 's'}, seed = Counting(16, 3);
  Bytes input = {0, 0, 0, 1};
  input.insert(input.end(), seed.begin(), seed.end());
  input.insert(input.end(), data.begin(), data.end());
  uint8_t expected[64];
  gcry_md_hash_buffer(GCRY_MD_WHIRLPOOL, expected, input.data(), input.size());
  EXPECT_EQ(ToHex(KDFx(data, seed, 32, 1)), ToHex(std::span<const uint8_t>(expected, 32)));
  // Longer output continues with the next counter.
  const Bytes longKey = KDFx(data, seed, 100, 1);
  ASSERT_EQ(longKey.size(), 100u);
  // 100 bytes are 64 from counter 1 and 36 from counter 2, so the tail must equal a 36-byte key
  // started at index 2.
  EXPECT_EQ(ToHex(std::span<const uint8_t>(longKey).subspan(64)),
            ToHex(KDFx(data, seed, 36, 2)));
  EXPECT_NE(KDFx(data, Counting(16, 4), 32, 1), KDFx(data, seed, 32, 1));
}

class CbcxLengths : public ::testing::TestWithParam<size_t> {};

// The library has no CBCx mode, so the reference is put together from two: CBC over the whole
// blocks and CFB over the tail. For a tail under 16 bytes, CFB enciphers its initial vector and
// XORs the result with the text, which is what CBCx does with its register.
TEST_P(CbcxLengths, MatchesCbcThenCfbOfTheLibraryAndReadsBack) {
  const size_t n = GetParam();
  const Bytes key = Counting(32, 11), plain = Counting(n, 5);
  TCbcxCipher cipher(key);
  const Bytes enciphered = cipher.Encode(plain);
  ASSERT_EQ(enciphered.size(), n);

  const auto whole = static_cast<std::ptrdiff_t>(n / 16 * 16);
  const Bytes iv(16, 0xff);
  const Bytes cbc = GcryptRun(GCRY_CIPHER_MODE_CBC, key, iv, Bytes(plain.begin(), plain.begin() + whole));
  EXPECT_EQ(ToHex(Bytes(enciphered.begin(), enciphered.begin() + whole)), ToHex(cbc));
  if (static_cast<std::ptrdiff_t>(n) > whole) {
    // The register at the tail holds the last cipher block, or still the initial vector when the
    // message is shorter than one block.
    const Bytes lastIv = whole == 0 ? iv : Bytes(cbc.end() - 16, cbc.end());
    const Bytes cfb = GcryptRun(GCRY_CIPHER_MODE_CFB, key, lastIv, Bytes(plain.begin() + whole, plain.end()));
    EXPECT_EQ(ToHex(Bytes(enciphered.begin() + whole, enciphered.end())), ToHex(cfb));
  }
  const TCbcxCheck check = cipher.CheckValue();

  // A second object is used so that the check compared below comes from deciphering and is not
  // left over from Encode.
  TCbcxCipher reader(key);
  EXPECT_EQ(reader.Decode(enciphered), plain);
  EXPECT_EQ(reader.CheckValue(), check);
}

// The sizes sit on and beside the block boundaries at 16 and 32; 0 runs neither part, 15 only the
// tail, 16 only whole blocks, and 100 is six blocks and 4 bytes.
INSTANTIATE_TEST_SUITE_P(EveryPartialBlock, CbcxLengths,
                         ::testing::Values(0, 1, 15, 16, 17, 31, 32, 33, 47, 100));

TEST(CbcxCheck, IsCbcMacOfLengthAndPlainTextUnderDerivedKey) {
  const Bytes key = Counting(32, 1), plain = Counting(21, 9);
  const Bytes constants = FromHex("00000000000000000000000000000001"
                                  "00000000000000000000000000000002");
  // ECB enciphers the two constant blocks independently, giving the 32 bytes of the second key.
  const Bytes checkKey = GcryptRun(GCRY_CIPHER_MODE_ECB, key, {}, constants);
  Bytes macInput = FromHex("00000000000000150000000000000000");  // n = 21
  macInput.insert(macInput.end(), plain.begin(), plain.end());
  macInput.resize(48, 0);  // length block, one whole block, 5 bytes filled up
  // With a zero initial vector, the last CBC cipher block is the CBC-MAC, so only the final 16
  // bytes are compared.
  const Bytes cbc = GcryptRun(GCRY_CIPHER_MODE_CBC, checkKey, Bytes(16, 0), macInput);

  TCbcxCipher cipher(key);
  cipher.Encode(plain);
  EXPECT_EQ(ToHex(cipher.CheckValue()), ToHex(Bytes(cbc.end() - 16, cbc.end())));
}

// Both messages fill up to the same zero-padded block, so only the length block, 1 against 2,
// separates their checks. The last case keeps the text and changes the key.
TEST(CbcxCheck, TellsTrailingZeroBytesAndOtherKeysApart) {
  const Bytes key = Counting(32, 1);
  TCbcxCipher cipher(key);
  cipher.Encode(Bytes{'a'});
  const TCbcxCheck one = cipher.CheckValue();
  cipher.Encode(Bytes{'a', 0});
  EXPECT_NE(cipher.CheckValue(), one);
  TCbcxCipher other(Counting(32, 2));
  other.Encode(Bytes{'a'});
  EXPECT_NE(other.CheckValue(), one);
}

// Two equal draws of 16 random bytes are possible in principle, but with a chance of 1 in 2^128.
TEST(RandomBytes, DrawsDifferentSalts) {
  Bytes a(16), b(16);
  RandomBytes(a);
  RandomBytes(b);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tb
