/*
 * Exercises passphrase encryption of text through its public functions, from plain text to base64
 * and back. Most tests encrypt a text, decode the base64 into the raw record, change a byte, the
 * length or the passphrase, and check what decryption reports. Plain decryption answers a failed
 * check with "", the checked form with no value, while text that is not base64 raises an error in
 * both. One test fixes the salt and pins the complete output, so a change to the record format
 * shows up there.
 */
#include "app/helpers/textcipher.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/crypto/base64.h"
#include "platform/crypto/cryptoerror.h"

namespace tb {
namespace {

// An 11-character passphrase like the program's own.
const std::string kPassphrase = "Xk4#pQ9!wR2";

std::vector<uint8_t> Record(const std::string& text) { return DecodeMimeBase64(text); }

// The two results differ because a new salt is drawn for each call. The record grows byte for byte
// with the text: 24 characters here, on top of the fixed part.
TEST(TextCipher, SameTextTwiceGivesTwoTextsThatBothDecipher) {
  const std::string plain = "SAMPLE COMPANY SDN. BHD.";
  const std::string first = EncryptText(plain, kPassphrase);
  const std::string second = EncryptText(plain, kPassphrase);
  EXPECT_NE(first, second);
  EXPECT_EQ(DecryptText(first, kPassphrase), plain);
  EXPECT_EQ(DecryptText(second, kPassphrase), plain);
  EXPECT_EQ(Record(first).size(), TextCipherFixedSize + plain.size());
}

TEST(TextCipher, WrongPassphraseGivesEmptyText) {
  const std::string text = EncryptText("Syarikat Maju", kPassphrase);
  // This passphrase differs from the right one in its last character only.
  EXPECT_EQ(DecryptText(text, "Xk4#pQ9!wR3"), "");
  EXPECT_EQ(DecryptText(text, ""), "");
}

TEST(TextCipher, EmptyTextIsARecordOfSaltAndCheckOnly) {
  const std::string text = EncryptText("", kPassphrase);
  EXPECT_EQ(Record(text).size(), 32u);
  // Base64 turns every 3 bytes, or part of 3, into 4 characters: 32 bytes make 11 groups, so 44.
  EXPECT_EQ(text.size(), 44u);
  EXPECT_EQ(DecryptText(text, kPassphrase), "");
}

TEST(TextCipher, RecordShorterThanItsFixedPartDeciphersToEmptyText) {
  // The sizes include a record as long as the salt alone (16) and one a byte short of the fixed
  // part (31).
  for (size_t n : {0u, 1u, 16u, 31u}) {
    const std::string text = EncodeMimeBase64(std::vector<uint8_t>(n, 0x41));
    EXPECT_EQ(DecryptText(text, kPassphrase), "") << n;
  }
}

TEST(TextCipher, EveryDamagedByteGivesEmptyText) {
  const std::string plain = "Kedai Runcit Ah Chong & Anak-Anak";
  const std::vector<uint8_t> record = Record(EncryptText(plain, kPassphrase));
  // The flipped byte walks through salt, check and enciphered text in turn, so no region may be
  // left out of the check.
  for (size_t i = 0; i < record.size(); ++i) {
    std::vector<uint8_t> damaged = record;
    damaged[i] ^= 0x01;
    EXPECT_EQ(DecryptText(EncodeMimeBase64(damaged), kPassphrase), "") << "byte " << i;
  }
  // Cut short or grown by a byte.
  std::vector<uint8_t> shorter(record.begin(), record.end() - 1);
  EXPECT_EQ(DecryptText(EncodeMimeBase64(shorter), kPassphrase), "");
  std::vector<uint8_t> longer = record;
  longer.push_back(0);
  EXPECT_EQ(DecryptText(EncodeMimeBase64(longer), kPassphrase), "");
}

TEST(TextCipher, TextThatIsNoBase64RaisesTheCipherError) {
  EXPECT_THROW(DecryptText("not base64!", kPassphrase), ECryptoError);
  EXPECT_THROW(DecryptCheckedText("not base64!", kPassphrase), ECryptoError);
}

// The checked form tells an enciphered empty text (a value, "") from a text that is no record of
// the passphrase (no value), where the plain form gives "" for both.
TEST(TextCipher, CheckedDecipherTellsAnEmptyTextFromAFailedCheck) {
  const std::string empty = EncryptText("", kPassphrase);
  // ASSERT stops the test here when there is no value; the next line dereferences the optional.
  ASSERT_TRUE(DecryptCheckedText(empty, kPassphrase).has_value());
  EXPECT_EQ(*DecryptCheckedText(empty, kPassphrase), "");
  EXPECT_EQ(DecryptCheckedText(EncryptText("Rahsia123", kPassphrase), kPassphrase), std::optional<std::string>("Rahsia123"));

  EXPECT_EQ(DecryptCheckedText(empty, "Xk4#pQ9!wR3"), std::nullopt);  // another passphrase
  std::vector<uint8_t> damaged = Record(empty);
  // Byte 20 lies behind the 16 salt bytes, so this damages the check itself.
  damaged[20] ^= 0x01;
  EXPECT_EQ(DecryptCheckedText(EncodeMimeBase64(damaged), kPassphrase), std::nullopt);
  for (size_t n : {0u, 1u, 31u}) {
    EXPECT_EQ(DecryptCheckedText(EncodeMimeBase64(std::vector<uint8_t>(n, 0x41)), kPassphrase), std::nullopt) << n;
  }
}

TEST(TextCipher, AnsiBytesAndLongTextsReadBack) {
  std::string plain;
  for (int i = 1; i < 256; ++i) plain.push_back(static_cast<char>(i));  // every byte but 0
  // A zero byte at the end proves that lengths are carried along and no C string cuts the text.
  plain.push_back('\0');
  const std::string text = EncryptText(plain, "caf\xE9");
  EXPECT_NE(text.find("\r\n"), std::string::npos);  // long records are broken into lines
  EXPECT_EQ(DecryptText(text, "caf\xE9"), plain);
  EXPECT_EQ(DecryptText(text, "CAF\xC9"), "");
}

TEST(TextCipher, KnownAnswerUnderAFixedSalt) {
  TTextCipherSalt salt;
  // Salt bytes 0, 1, 2 and so on make the start of the record predictable, which the prefix below
  // relies on.
  for (size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<uint8_t>(i);
  const std::string text = EncryptTextWithSalt("SAMPLE COMPANY", kPassphrase, salt);
  // The salt stands first in the record as drawn.
  EXPECT_EQ(text.substr(0, 20), "AAECAwQFBgcICQoLDA0O");
  // Pinned: records written by earlier versions must keep reading back.
  EXPECT_EQ(text, "AAECAwQFBgcICQoLDA0ODzGww+dJgbT64I6yuDwBCr47fA3aArQFiBizKova+A==");
  EXPECT_EQ(DecryptText(text, kPassphrase), "SAMPLE COMPANY");
}

}  // namespace
}  // namespace tb
