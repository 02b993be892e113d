/*
 * Checks the full-text index of slot 31 by driving a cursor on a small "docs" table and comparing
 * the keys it finds with expected ones. Record images are built by hand and passed to the indexing
 * routines, or go through append, modify and delete; Keys() then walks the index's leaf pages and
 * turns each entry into a readable string. The fixture owns one open cursor, and tests that change
 * the index take its write lock first, unless the record operations do the work. Later tests cover
 * the text hooks, the search in one record's text and the two search functions inside evaluated
 * expressions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datatable.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/expr/expeval.h"
#include "engine/expr/expparser.h"
#include "engine/expr/expresolver.h"
#include "engine/expr/expverify.h"
#include "engine/storage/engine/compression.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using coretest::Field;
using coretest::RaisedCode;

// Field positions of the "docs" table; Title, Body and Note are text-indexed, Code is not.
constexpr int32_t kId = 1, kTitle = 2, kBody = 3, kNote = 4, kCode = 5;

// CreateTable hands back a table reference, which is released at once because the fixture's cursor
// opens the table by name. AssignFieldOffsets has to run before the fields are copied into the
// settings, or the copies would lack their offsets.
void CreateDocsTable(TDataDirectory& db) {
  std::vector<TFieldDefinition> fields = {
      Field(kId, "Id", FLD_INTEGER, 0),          Field(kTitle, "Title", FLD_STRING, 80),
      Field(kBody, "Body", FLD_BLOB, 0, FLDSUB_MEMO), Field(kNote, "Note", FLD_STRING, 40),
      Field(kCode, "Code", FLD_STRING, 20)};
  AssignFieldOffsets(fields);
  TTableCreateSettings settings;
  settings.Fields = fields;
  // The list must have no gap, since its readers stop at the first 0. Its order is also the order
  // in which a record's fields are indexed.
  settings.TextIndex.FieldNumbers[0] = kTitle;
  settings.TextIndex.FieldNumbers[1] = kBody;
  settings.TextIndex.FieldNumbers[2] = kNote;
  settings.TextIndex.FieldCount = 3;
  settings.IndexPageSize = 1024;  // small pages: a few records split the tree
  db.ReleaseTable(db.CreateTable("docs", std::string(), settings));
}

// "field:WORD@RecordID#record" of every key of the full-text index.
using TKeys = std::vector<std::string>;

// Index order compares key bytes, while this compares the printed strings, so both sides of a
// comparison go through it. Tests that check the index's own order use Keys() directly.
TKeys Sorted(TKeys keys) {
  std::sort(keys.begin(), keys.end());
  return keys;
}

class CursorTextTest : public coretest::TDatabaseTest {
protected:
  void SetUp() override {
    CreateDocsTable(user_.Db());
    cursor_ = std::make_unique<TDataCursor>(user_.Db());
    cursor_->SetTableName("docs");
    cursor_->Open();
  }
  // The hooks sit on the shared data engine and not on the cursor, so one left set would run in
  // the next test too. They are cleared for tests that never set them as well, which costs
  // nothing. The lock is given back before the cursor closes.
  void TearDown() override {
    GetDataEngine().Hooks.OnTextIndexFilter = nullptr;
    GetDataEngine().Hooks.OnTextIndexTokenFilter = nullptr;
    if (locked_) cursor_->WriteUnlock();
    cursor_->Close();
  }

  TDataCursor& C() { return *cursor_; }

  // May be called repeatedly; the lock is taken once. The flag tells TearDown to release it, so a
  // test that unlocks the cursor itself must also reset locked_.
  void Lock() {
    if (!locked_) cursor_->WriteLock();
    locked_ = true;
  }

  // A record image with its slot number and RecordID; texts nil are NULL.
  std::vector<uint8_t> Record(int32_t recordNo, int32_t id, const char* title,
                              const char* note = nullptr, const char* code = nullptr) {
    // The image starts as zeros, so the memo field, which is not set here, has null flag 0 and
    // counts as NULL.
    std::vector<uint8_t> record(size_t(C().GetRecordSize()), 0);
    TDataCursor::SetBufferRecordNumber(record.data(), recordNo);
    TDataCursor::SetBufferRecordID(record.data(), id);
    C().SetField(kId, record.data(), false, false, &id);
    C().SetField(kTitle, record.data(), false, false, title);
    C().SetField(kNote, record.data(), false, false, note);
    C().SetField(kCode, record.data(), false, false, code);
    return record;
  }

  // Every key of slot 31 in index order, through the leaf chain.
  TKeys Keys() {
    // Leaves slot 31 as the cursor's active index. A root page of 0 means that the index has no
    // pages, which gives an empty list.
    C().SelectIndex(TEXT_INDEX_SLOT);
    TKeys keys;
    int32_t pageNo = C().GetIndexRootPage();
    if (pageNo == 0) return keys;
    for (;;) {
      TPage* page = Page(pageNo);
      if (page->IsLeaf()) {
        C().ReleaseIndexPage(page);
        break;
      }
      // Entries count from 1, so following the first pointer on each level leads to the leftmost
      // leaf. The child number is read before the page is released, as the page must not be
      // touched afterwards.
      const int32_t child = page->GetEntryPointer(1);
      C().ReleaseIndexPage(page);
      pageNo = child;
    }
    // The next page's number is likewise taken before the release; 0 ends the chain.
    while (pageNo != 0) {
      TPage* page = Page(pageNo);
      for (int32_t i = 1; i <= page->GetCount(); ++i) keys.push_back(KeyText(*page, i));
      pageNo = page->GetNextPage();
      C().ReleaseIndexPage(page);
    }
    return keys;
  }

  // Reverses BuildTextKey for a 68-byte key, reading the field number from bytes 1 and 2, high
  // byte first. A change of the key layout has to be made here as well.
  static std::string KeyText(const TPage& page, int32_t i) {
    const uint8_t* key = page.GetEntryKey(i);
    const int field = key[1] << 8 | key[2];
    const std::string word(reinterpret_cast<const char*>(key + 3),
                           strnlen(reinterpret_cast<const char*>(key + 3), 61));
    const uint32_t raw = uint32_t(key[64]) << 24 | uint32_t(key[65]) << 16 |
                         uint32_t(key[66]) << 8 | uint32_t(key[67]);
    // The stored RecordID has its sign bit flipped so that byte order equals numeric order.
    // RecordID 1 is stored as 80 00 00 01, and flipping the top bit again gives 1.
    const auto id = int32_t(raw ^ 0x80000000u);
    return std::to_string(field) + ":" + word + "@" + std::to_string(id) + "#" +
           std::to_string(page.GetEntryPointer(i));
  }

  // The caller must give the page back with ReleaseIndexPage. The checks are EXPECT and not ASSERT
  // because ASSERT macros can't be used in a function that returns a value.
  TPage* Page(int32_t n) {
    TPage* page = nullptr;
    EXPECT_TRUE(C().FetchIndexPage(n, page));
    EXPECT_NE(page, nullptr);
    return page;
  }

  // The words SplitTextWords gives, each with its number.
  std::vector<std::string> Words(const std::string& text, bool wildcard, bool countMode) {
    TTextIndexWords words;
    C().SplitTextWords("docs", "Title", wildcard, countMode, words, text);
    std::vector<std::string> out;
    for (int i = 0; i < words.Count(); ++i)
      out.push_back(words.Words[i] + "=" + std::to_string(words.Numbers[size_t(i)]));
    return out;
  }

  std::unique_ptr<TDataCursor> cursor_;
  bool locked_ = false;
};

// --- Words --------------------------------------------------------------------------------------

TEST_F(CursorTextTest, SplittingSortsAndMergesWordsIgnoringCaseWithPositionsOrCounts) {
  // Without counting, a word's number is the zero-based offset of its last occurrence: "the"
  // stands at 0 and 15 and gives 15, "Cat" at 4 and "cat" at 19 give 19. The spelling kept is that
  // of the first occurrence, hence "Cat".
  EXPECT_EQ(Words("the Cat sat on the cat", false, false),
            (std::vector<std::string>{"Cat=19", "on=12", "sat=8", "the=15"}));
  EXPECT_EQ(Words("the Cat sat on the cat", false, true),
            (std::vector<std::string>{"Cat=2", "on=1", "sat=1", "the=2"}));
  // Separators of the default settings; a star is a word character only with the wildcard.
  EXPECT_EQ(Words("gre*, red-blue", false, false),
            (std::vector<std::string>{"blue=10", "gre=0", "red=6"}));
  EXPECT_EQ(Words("gre*, red-blue", true, false),
            (std::vector<std::string>{"blue=10", "gre*=0", "red=6"}));
  // A word keeps its first 60 characters.
  const std::vector<std::string> longWord = Words(std::string(70, 'x'), false, false);
  ASSERT_EQ(longWord.size(), 1u);
  EXPECT_EQ(longWord[0], std::string(60, 'x') + "=0");
  EXPECT_TRUE(Words("", false, false).empty());
}

TEST_F(CursorTextTest, TableWithoutStoredSettingsUsesTheDefaultStopWords) {
  // The expected words go through a TLocaleStringList too, so the comparison uses that list's
  // order and not the order in which the defaults are given.
  EXPECT_EQ(C().GetTextIndexStopWords().Items(), [] {
    TLocaleStringList list;
    for (const std::string& w : DefaultTextIndexStopWords()) list.Add(w);
    return list.Items();
  }());
  EXPECT_EQ(C().GetTextIndexStopWords().Count(), int(DefaultStopWordCount));
}

TEST_F(CursorTextTest, OwnSettingsDecideSeparatorsAndStopWords) {
  TCharSet spaces, includes;
  spaces.set(' ');
  for (int c = 'a'; c <= 'z'; ++c) includes.set(size_t(c)).set(size_t(c - 'a' + 'A'));
  includes.set('#');
  const std::vector<std::string> stop = {"zz"};
  C().SetTextIndexParams(&stop, spaces, includes);
  // "-" neither separates nor belongs to a word here.
  EXPECT_EQ(Words("c# zz ZZ-top", false, true),
            (std::vector<std::string>{"c#=1", "zz=1", "ZZtop=1"}));
  Lock();
  auto record = Record(1, 1, "c# zz ZZ-top");
  C().IndexNewRecordText(record.data());
  EXPECT_EQ(Sorted(Keys()), (TKeys{"2:C#@1#1", "2:ZZTOP@1#1"}));
}

// --- Keys ---------------------------------------------------------------------------------------

TEST_F(CursorTextTest, KeyBytesAreFlagFieldNumberUpperCasedWordAndOrderedRecordID) {
  Lock();
  const std::string longest(60, 'q');
  // The RecordID has four different bytes, so a wrong byte order in the key would show. The second
  // word has exactly the 60 characters a key has room for.
  auto record = Record(7, 0x01020304, ("Cat " + longest).c_str());
  C().IndexNewRecordText(record.data());
  C().SelectIndex(TEXT_INDEX_SLOT);
  TPage* page = Page(C().GetIndexRootPage());
  // Two keys still fit on one page, so the root is itself a leaf and its entries can be read
  // directly.
  ASSERT_EQ(page->GetCount(), 2);
  std::vector<uint8_t> expected(68, 0);
  expected[0] = 1;
  expected[1] = 0;
  expected[2] = kTitle;
  std::memcpy(expected.data() + 3, "CAT", 3);
  // The top byte 0x01 with its sign bit flipped is 0x81; the other three bytes are stored as they
  // are.
  expected[64] = 0x81;
  expected[65] = 0x02;
  expected[66] = 0x03;
  expected[67] = 0x04;
  EXPECT_EQ(std::vector<uint8_t>(page->GetEntryKey(1), page->GetEntryKey(1) + 68), expected);
  EXPECT_EQ(page->GetEntryPointer(1), 7);
  // The longest word fills bytes 3..62; byte 63 stays 0.
  std::memset(expected.data() + 3, 'Q', 60);
  EXPECT_EQ(std::vector<uint8_t>(page->GetEntryKey(2), page->GetEntryKey(2) + 68), expected);
  C().ReleaseIndexPage(page);
}

TEST_F(CursorTextTest, NegativeRecordIDSortsBeforePositiveOnes) {
  Lock();
  auto a = Record(1, 5, "word");
  auto b = Record(2, -5, "word");
  C().IndexNewRecordText(a.data());
  C().IndexNewRecordText(b.data());
  // Both keys are equal up to the RecordID, so that part alone decides. -5 is stored as 7F FF FF
  // FB and 5 as 80 00 00 05, which puts -5 first. Keys() is left unsorted because the index order
  // is what is tested.
  EXPECT_EQ(Keys(), (TKeys{"2:WORD@-5#2", "2:WORD@5#1"}));
}

// --- Record maintenance -------------------------------------------------------------------------

TEST_F(CursorTextTest, AppendKeysOneDistinctNonStopWordPerIndexedStringField) {
  // In the first case the distinct words are Cat, on, sat and the; "on" and "the" are stop words,
  // which leaves two keys. "Red" in two fields gives two keys, because the field number is part of
  // the key. An empty string that is not NULL gives none, and neither does the Code field.
  struct Case {
    const char* title;
    const char* note;
    const char* code;
    TKeys keys;
  } cases[] = {
      {"the Cat sat on the cat", nullptr, nullptr, {"2:CAT@1#1", "2:SAT@1#1"}},
      {nullptr, nullptr, "never indexed", {}},
      {"A an AND", "", nullptr, {}},
      {"red", "Red fox", "fox", {"2:RED@1#1", "4:FOX@1#1", "4:RED@1#1"}},
  };
  Lock();
  for (const Case& c : cases) {
    auto record = Record(1, 1, c.title, c.note, c.code);
    C().IndexNewRecordText(record.data());
    EXPECT_EQ(Sorted(Keys()), Sorted(c.keys)) << (c.title ? c.title : "NULL");
    // All cases use slot 1 and RecordID 1, so each must leave the index empty or its keys would be
    // mistaken for the next case's.
    C().UnindexRecordText(record.data());
    EXPECT_TRUE(Keys().empty());
  }
}

TEST_F(CursorTextTest, ChangedTextDeletesOnlyLostWordsAndInsertsOnlyNewOnes) {
  Lock();
  auto old = Record(3, 9, "red green", "kept");
  C().IndexNewRecordText(old.data());
  auto changed = Record(3, 9, "green blue", "kept");
  // The new image comes first, the old one second. RED is deleted and BLUE inserted, while GREEN
  // and KEPT are in both texts and their keys are not touched.
  EXPECT_TRUE(C().ReindexRecordText(changed.data(), old.data()));
  EXPECT_EQ(Sorted(Keys()), (TKeys{"2:BLUE@9#3", "2:GREEN@9#3", "4:KEPT@9#3"}));
  // Only letter case changes: the words are the same.
  auto recased = Record(3, 9, "GREEN Blue", "KEPT");
  // The word lists compare ignoring case and the keys hold upper case, so there is nothing to
  // delete or insert and the answer is false.
  EXPECT_FALSE(C().ReindexRecordText(recased.data(), changed.data()));
  EXPECT_EQ(Sorted(Keys()), (TKeys{"2:BLUE@9#3", "2:GREEN@9#3", "4:KEPT@9#3"}));
}

TEST_F(CursorTextTest, ChangeInAnEarlierFieldIsReportedEvenWhenTheLastFieldIsUnchanged) {
  Lock();
  auto old = Record(1, 1, "alpha", "same");
  C().IndexNewRecordText(old.data());
  auto changed = Record(1, 1, "beta", "same");
  // Title reports a change and Note does not. The answer has to combine both; taking it from the
  // last field alone would give false, and the caller would then not write the index file.
  EXPECT_TRUE(C().ReindexRecordText(changed.data(), old.data()));
  EXPECT_EQ(Sorted(Keys()), (TKeys{"2:BETA@1#1", "4:SAME@1#1"}));
}

TEST_F(CursorTextTest, StringBecomingNullLosesItsKeysAndTwoNullsChangeNothing) {
  Lock();
  auto old = Record(2, 4, "one two", "three");
  C().IndexNewRecordText(old.data());
  auto cleared = Record(2, 4, nullptr, "three");
  // A NULL on one side counts as an empty text, so ONE and TWO are both lost words. When both
  // sides are NULL, as in the next call, the field is skipped.
  EXPECT_TRUE(C().ReindexRecordText(cleared.data(), old.data()));
  EXPECT_EQ(Keys(), (TKeys{"4:THREE@4#2"}));
  EXPECT_FALSE(C().ReindexRecordText(cleared.data(), cleared.data()));
  auto filled = Record(2, 4, "four", "three");
  EXPECT_TRUE(C().ReindexRecordText(filled.data(), cleared.data()));
  EXPECT_EQ(Sorted(Keys()), (TKeys{"2:FOUR@4#2", "4:THREE@4#2"}));
}

TEST_F(CursorTextTest, ChangedRecordIDMovesEveryKeyWithoutMissingTheOldOnes) {
  Lock();
  auto old = Record(2, 4, "same words");
  C().IndexNewRecordText(old.data());
  auto renumbered = Record(2, 40, "same words more");
  // With a different RecordID no old key can stay, even for a word that is in both texts. SAME and
  // WORDS are deleted under 4 and inserted again under 40, along with MORE.
  EXPECT_TRUE(C().ReindexRecordText(renumbered.data(), old.data()));
  EXPECT_EQ(Sorted(Keys()), (TKeys{"2:MORE@40#2", "2:SAME@40#2", "2:WORDS@40#2"}));
}

TEST_F(CursorTextTest, MissingOldKeyOfAChangedTextIsIndexCorruption) {
  Lock();
  auto old = Record(1, 1, "alpha beta");
  C().IndexNewRecordText(old.data());
  const TFieldDefinition& title = *C().GetTableFieldDef(kTitle);
  // The keys to delete are built from the text passed in and not from the record, so this removes
  // just BETA while the record's text still holds the word.
  C().DeleteTextKeys(kTitle, title, 1, "beta");
  auto changed = Record(1, 1, "alpha");
  // "beta" is a lost word, so its key is deleted without a check that it exists, and a missing key
  // raises 8965. UnindexRecordText differs here: it looks for each key first and passes over
  // missing ones.
  EXPECT_EQ(RaisedCode([&] { C().ReindexRecordText(changed.data(), old.data()); }), 8965);
}

TEST_F(CursorTextTest, DeletingRecordsRemovesTheirKeysInEveryFieldAndNoOtherRecordsKeys) {
  Lock();
  std::vector<std::vector<uint8_t>> records;
  for (int32_t n = 1; n <= 40; ++n) {
    // The RecordID is the slot number plus 100, so a mix-up of the two would show in the keys.
    records.push_back(Record(n, 100 + n, ("shared word" + std::to_string(n)).c_str(),
                             ("note" + std::to_string(n) + " Shared").c_str()));
    C().IndexNewRecordText(records.back().data());
  }
  // Each record gives four keys, SHARED and its numbered word in Title and the same again in Note,
  // so 40 records give 160.
  EXPECT_EQ(Keys().size(), 160u);
  // Even positions in the vector are the odd slots 1, 3, 5 and so on. Twenty records lose four
  // keys each, which leaves 80, all of them with an even record number.
  for (size_t i = 0; i < records.size(); i += 2) C().UnindexRecordText(records[i].data());
  const TKeys keys = Keys();
  EXPECT_EQ(keys.size(), 80u);
  for (const std::string& key : keys) {
    const int32_t record = std::stoi(key.substr(key.find('#') + 1));
    EXPECT_EQ(record % 2, 0) << key;
  }
  // Deleting again finds nothing to delete and raises nothing.
  EXPECT_NO_THROW(C().UnindexRecordText(records[0].data()));
  EXPECT_EQ(Keys().size(), 80u);
}

TEST_F(CursorTextTest, VerifyFindsEveryKeyAfterIndexingAndTheFirstMissingOne) {
  Lock();
  auto record = Record(6, 60, "the quick brown fox", "jumps");
  EXPECT_FALSE(C().VerifyRecordText(record.data()));
  C().IndexRecordText(record.data());
  EXPECT_EQ(Keys().size(), 4u);  // THE is a stop word
  EXPECT_TRUE(C().VerifyRecordText(record.data()));
  // Another record number is not this record's key.
  auto moved = Record(7, 60, "the quick brown fox", "jumps");
  // The key itself, built from field, word and RecordID 60, is in the index, but its entry points
  // to record 6, and verifying compares the record number too.
  EXPECT_FALSE(C().VerifyRecordText(moved.data()));
  const TFieldDefinition& note = *C().GetTableFieldDef(kNote);
  C().DeleteTextKeys(kNote, note, 60, "jumps");
  EXPECT_FALSE(C().VerifyRecordText(record.data()));
  // Verifying looks up the words of the given text and nothing else, so a part of the title in
  // another order passes. Title's keys are not affected by the loss in Note.
  EXPECT_TRUE(C().VerifyTextKeys(kTitle, *C().GetTableFieldDef(kTitle), 6, 60, "brown quick"));
}

TEST_F(CursorTextTest, TableWithoutTextIndexedFieldsKeepsItsActiveIndexAndAddsNothing) {
  coretest::CreateSampleTable(user_.Db(), "plain");
  TDataCursor plain(user_.Db());
  plain.SetTableName("plain");
  plain.Open();
  // With an empty field list the text routines return before they select slot 31. Index 0 must
  // therefore still be active at the end, or a caller working through another index would lose its
  // place.
  plain.SelectIndex(0);
  plain.WriteLock();
  std::vector<uint8_t> record(size_t(plain.GetRecordSize()), 0);
  record[30] = 1;
  std::memcpy(record.data() + 31, "words", 5);
  plain.IndexNewRecordText(record.data());
  EXPECT_FALSE(plain.ReindexRecordText(record.data(), record.data()));
  plain.UnindexRecordText(record.data());
  EXPECT_TRUE(plain.VerifyRecordText(record.data()));
  EXPECT_FALSE(plain.IsTextIndexedField(2));
  EXPECT_EQ(plain.ActiveIndex(), 0);
  plain.WriteUnlock();
  plain.Close();
}

TEST_F(CursorTextTest, TextIndexedFieldsAreThoseSlot31Lists) {
  EXPECT_TRUE(C().IsTextIndexedField(kTitle));
  EXPECT_TRUE(C().IsTextIndexedField(kBody));
  EXPECT_TRUE(C().IsTextIndexedField(kNote));
  EXPECT_FALSE(C().IsTextIndexedField(kId));
  EXPECT_FALSE(C().IsTextIndexedField(kCode));
  // 0 marks the end of the slot's field list, so it has to be refused as a field number.
  EXPECT_FALSE(C().IsTextIndexedField(0));
}

TEST_F(CursorTextTest, KeysSurviveCloseAndReopen) {
  Lock();
  auto record = Record(1, 1, "durable words");
  C().IndexNewRecordText(record.data());
  C().FlushBuffers({.IndexWritten = true});
  C().WriteUnlock();
  // The lock was released past the fixture, so the flag is reset by hand to keep TearDown from
  // unlocking a second time.
  locked_ = false;
  C().Close();
  C().Open();
  EXPECT_EQ(Sorted(Keys()), (TKeys{"2:DURABLE@1#1", "2:WORDS@1#1"}));
  C().SelectIndex(TEXT_INDEX_SLOT);
  EXPECT_TRUE(C().VerifyRecordText(record.data()));
}

// --- Memos and the record operations -------------------------------------------------------------

class CursorTextRecordsTest : public CursorTextTest {
protected:
  // Writes the memo of a record image through a BLOB opened on it for writing.
  void SetMemo(std::vector<uint8_t>& record, const std::string& text) {
    // The BLOB stays open after the write, because indexing a new or changed record finds memo
    // text only in the cursor's modified open BLOBs. Truncating to 0 first matters when the new
    // text is shorter: "green blue" written over "red green red" would otherwise keep the last
    // three characters.
    C().OpenBlob(kBody, record.data(), 2, false, false, false);
    C().TruncateBlob(kBody, record.data(), false, 0);
    C().PutBlob(kBody, record.data(), false, 0, int32_t(text.size()), text.data());
  }
  // The stored record of a slot, as an edit starts from it.
  std::vector<uint8_t> Stored(int32_t slot) {
    // Returns a copy, so a test can edit the image while the cursor's own buffer stays as it was
    // read.
    C().ReadPhysicalRecord(slot);
    const uint8_t* current = C().GetRecordBuffer();
    return std::vector<uint8_t>(current, current + C().GetRecordSize());
  }
  // Appends a record and returns its slot; its RecordID goes to `id`.
  int32_t Append(std::vector<uint8_t>& record, int32_t& id) {
    // The caller passes an image with slot and RecordID 0. The slot is read from the image after
    // the append, and the RecordID from the record as stored.
    C().AppendRecord(record.data(), {.ComputeHash = true});
    const int32_t slot = TDataCursor::GetBufferRecordNumber(record.data());
    id = TDataCursor::GetBufferRecordID(Stored(slot).data());
    return slot;
  }
  // Must give the same form as KeyText, since its results are compared with what Keys() returns.
  static std::string K(int field, const char* word, int32_t id, int32_t slot) {
    return std::to_string(field) + ":" + word + "@" + std::to_string(id) + "#" +
           std::to_string(slot);
  }
};

TEST_F(CursorTextRecordsTest, AppendPostAndDeleteKeepTheKeysOfStringsAndMemos) {
  auto record = Record(0, 0, "the Cat sat", "note one");
  SetMemo(record, "red green red");
  int32_t id = 0;
  const int32_t slot = Append(record, id);
  EXPECT_EQ(Sorted(Keys()), Sorted({K(2, "CAT", id, slot), K(2, "SAT", id, slot),
                                    K(3, "GREEN", id, slot), K(3, "RED", id, slot),
                                    K(4, "NOTE", id, slot), K(4, "ONE", id, slot)}));

  // The memo goes from "red green" to "green blue"; the note becomes NULL.
  auto edited = Stored(slot);
  ASSERT_EQ(C().GetCurrentRecord(edited.data(), true), 0);
  C().SetField(kTitle, edited.data(), false, false, "the dog sat");
  C().SetField(kNote, edited.data(), false, false, nullptr);
  SetMemo(edited, "green blue");
  // Title swaps CAT for DOG and keeps SAT, the memo swaps RED for BLUE and keeps GREEN, and the
  // NULL note loses NOTE and ONE.
  C().ModifyRecord(edited.data(), {.UnlockAfter = true});
  EXPECT_EQ(Sorted(Keys()), Sorted({K(2, "DOG", id, slot), K(2, "SAT", id, slot),
                                    K(3, "BLUE", id, slot), K(3, "GREEN", id, slot)}));

  auto doomed = Stored(slot);
  // The test opens no memo BLOB for the delete, yet the memo's keys have to go together with those
  // of the strings.
  C().DeleteRecord(doomed.data(), false);
  EXPECT_TRUE(Keys().empty());
}

TEST_F(CursorTextRecordsTest, NullMemoAddsNoKeys) {
  auto record = Record(0, 0, "title");
  int32_t id = 0;
  const int32_t slot = Append(record, id);
  EXPECT_EQ(Keys(), (TKeys{K(2, "TITLE", id, slot)}));
}

TEST_F(CursorTextRecordsTest, MemoKeptOpenAcrossPostsIsTakenOutByTheWordsTheIndexHolds) {
  Lock();
  // Both string fields are NULL, so every key in this test comes from the memo.
  auto record = Record(4, 8, nullptr);
  auto old = record;
  SetMemo(record, "first");
  // Once the keys are inserted, the buffer's read copy becomes "first". The next post takes its
  // old words from that copy, not from the old record image.
  C().IndexNewRecordText(record.data());
  EXPECT_EQ(Keys(), (TKeys{K(3, "FIRST", 8, 4)}));
  // The same open BLOB is written and posted twice more.
  SetMemo(record, "second");
  EXPECT_TRUE(C().ReindexRecordText(record.data(), old.data()));
  EXPECT_EQ(Keys(), (TKeys{K(3, "SECOND", 8, 4)}));
  SetMemo(record, "third");
  // The old words must now be "second". Were the read copy still "first", the post would try to
  // delete FIRST, which is already gone, and DeleteKey would raise 8965.
  EXPECT_TRUE(C().ReindexRecordText(record.data(), old.data()));
  EXPECT_EQ(Keys(), (TKeys{K(3, "THIRD", 8, 4)}));
  // Three writes to the same record image have to share one open BLOB; a second one would be a
  // second source of words for the same memo.
  EXPECT_EQ(C().OpenBlobs.size(), 1u);
}

TEST_F(CursorTextRecordsTest, RepairVerifiesAndRebuildsStoredMemoKeys) {
  auto record = Record(0, 0, "plain title");
  SetMemo(record, "memo words");
  int32_t id = 0;
  const int32_t slot = Append(record, id);
  const TKeys all = Sorted(Keys());
  ASSERT_EQ(all.size(), 4u);
  // With no BLOB open, the check below has to read the memo from the stored record, as a repair
  // does.
  C().FreeAllBlobs(true, true);
  Lock();
  auto stored = Stored(slot);
  EXPECT_TRUE(C().VerifyRecordText(stored.data()));
  // The memo was opened for the check only.
  EXPECT_TRUE(C().OpenBlobs.empty());
  // Opening and freeing the memo for the check must leave the record image as it is stored.
  EXPECT_EQ(stored, Stored(slot));
  C().DeleteTextKeys(kBody, *C().GetTableFieldDef(kBody), id, "words");
  EXPECT_FALSE(C().VerifyRecordText(stored.data()));

  // Rebuilt from nothing, the index holds the same keys again.
  C().SelectIndex(TEXT_INDEX_SLOT);
  // The pages are freed through the root, so this comes before the root is set to 0, which marks
  // the index as empty.
  C().FreeIndexPages(C().GetIndexRootPage());
  C().SetIndexRootPage(0);
  EXPECT_TRUE(Keys().empty());
  C().IndexRecordText(stored.data());
  EXPECT_EQ(Sorted(Keys()), all);
  EXPECT_TRUE(C().VerifyRecordText(stored.data()));
  EXPECT_TRUE(C().OpenBlobs.empty());
}

// --- Hooks --------------------------------------------------------------------------------------

TEST_F(CursorTextTest, TextFilterReplacesTheStoredTextAndWordFilterDropsWords) {
  std::vector<std::string> seen;
  GetDataEngine().Hooks.OnTextIndexFilter = [&](const std::string& table,
                                                 const std::string& field, std::string& text) {
    seen.push_back(table + "." + field);
    // When the hook throws, the text is indexed as it was: the note gives RAISE without EXTRA,
    // while the title becomes "open secret extra" and then loses "secret" to the token filter.
    if (text == "raise") throw std::runtime_error("filter failed");
    text += " extra";
  };
  GetDataEngine().Hooks.OnTextIndexTokenFilter =
      [](const std::string&, const std::string&, const std::string& word, bool& include) {
        include = word != "secret";
      };
  Lock();
  auto record = Record(1, 1, "open secret", "raise");
  C().IndexNewRecordText(record.data());
  EXPECT_EQ(Sorted(Keys()), (TKeys{"2:EXTRA@1#1", "2:OPEN@1#1", "4:RAISE@1#1"}));
  // The filter runs once for each of the two strings. Body is not passed to it, as no modified
  // BLOB holds a memo value.
  EXPECT_EQ(seen, (std::vector<std::string>{"docs.Title", "docs.Note"}));
}

// --- Search in one record -----------------------------------------------------------------------

TEST_F(CursorTextTest, SearchMatchesWordsAndPrefixesIgnoringCaseAndStopWords) {
  // Counts add up per search word, so overlapping prefixes count a word twice: "gre*" finds green
  // twice, greener and grey for 4, "gree*" finds 3 and "red" 1, together 8. Match and count are
  // independent: "gre* blue" fails for want of blue but still counts 1.
  struct Case {
    const char* text;
    const char* search;
    bool match;
    int32_t count;
  } cases[] = {
      {"Greenery and red", "gre* red", true, 2},
      {"Greenery and red", "gre* blue", false, 1},
      {"Greenery and red", "GREENERY", true, 1},
      {"red, Red and RED", "red", true, 3},
      {"green greener Green grey red", "gre*", true, 4},
      {"green greener Green grey red", "gre* gree* red", true, 8},
      {"green", "greenery*", false, 0},
      {"anything at all", "the a AND", true, 0},  // stop words only
      {"anything at all", "", true, 0},
      {"", "word", false, 0},
      {"", "", true, 0},
      {"the end", "the", true, 0},
      {"word-for-word", "word", true, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(C().TextSearchMatch("Title", c.text, c.search), c.match)
        << c.text << " / " << c.search;
    EXPECT_EQ(C().TextOccursCount("Title", c.text, c.search), c.count)
        << c.text << " / " << c.search;
  }
}

TEST_F(CursorTextTest, SearchFiltersTheRecordTextButNotTheSearchText) {
  std::vector<std::string> fields;
  GetDataEngine().Hooks.OnTextIndexFilter = [&](const std::string&, const std::string& field,
                                                 std::string& text) {
    fields.push_back(field);
    text = "alpha";
  };
  // The filter turns the record's text into "alpha" and leaves the search text alone, so "beta" is
  // no longer found although both arguments were equal. "Heading" is not a field of the table; the
  // name is simply handed on to the hook.
  EXPECT_FALSE(C().TextSearchMatch("Heading", "beta", "beta"));
  EXPECT_TRUE(C().TextSearchMatch("Heading", "beta", "alpha"));
  EXPECT_EQ(C().TextOccursCount("Heading", "beta", "alpha"), 1);
  // Three calls give three entries, so no call filtered its search text as well.
  EXPECT_EQ(fields, (std::vector<std::string>{"Heading", "Heading", "Heading"}));
}

// --- TEXTSEARCH and TEXTOCCURS of a filter expression -------------------------------------------

// Resolves Title and Note against a cursor, which becomes the columns' source.
class TCursorColumns : public TColumnResolver {
public:
  explicit TCursorColumns(void* source) : source_(source) {}
  bool ResolveColumn(const TExpToken& column, TResolvedColumn& result) override {
    const int16_t position = column.ColumnName == "Title" ? kTitle
                             : column.ColumnName == "Note" ? kNote
                                                           : 0;
    if (position == 0) return false;
    result.FieldNo = position;
    result.DataType = FLD_STRING;
    // One byte more than the declared lengths of 80 and 40.
    result.ValueSize = position == kTitle ? 81 : 41;
    result.Source = source_;
    return true;
  }

private:
  void* source_;
};

// The column values of one record image of the cursor.
struct TRecordRow {
  // Both pointers are borrowed, so the cursor and the image must outlive the evaluation.
  TDataCursor* Cursor;
  const uint8_t* Record;
  static void Provide(void* object, void*, TExpToken& column) {
    auto& row = *static_cast<TRecordRow*>(object);
    bool isNull = true;
    // Cleared before the read, so that a NULL or a shorter value leaves nothing behind from an
    // earlier one.
    std::memset(column.ValueData(), 0, column.ValueCapacity);
    row.Cursor->GetField(column.FieldNo, row.Record, isNull, column.ValueData());
    column.IsNull = isNull ? 1 : 0;
  }
};

// NextToken loads the first token and has to come before ParseExpression. The source pointer goes
// on into the verified columns, so what it points to must stay alive until the tree has been
// evaluated.
TExpTreePtr Verified(const std::string& text, bool condition, void* source) {
  TExpressionParser parser(nullptr);
  parser.SetText(text);
  parser.NextToken();
  TExpTreePtr tree = parser.ParseExpression(AllowPredicates);
  TCursorColumns resolver(source);
  TExpressionVerifier verifier(nullptr);
  verifier.SetColumnResolver(&resolver);
  verifier.Verify(*tree, condition, true);
  return tree;
}

int32_t Evaluate(TExpToken& tree, TRecordRow& row) {
  TEvalContext eval;
  eval.ProviderObject = &row;
  eval.Provider = &TRecordRow::Provide;
  eval.TextSearch = &TDataCursor::SearchCursorColumn;
  EvaluateExpression(tree, eval);
  int32_t value = 0;
  // A result that is not an integer takes 2 bytes, so value starts at 0 to keep its other two
  // bytes defined.
  std::memcpy(&value, tree.ValueData(), tree.DataType == FLD_INTEGER ? 4 : 2);
  return value;
}

TEST_F(CursorTextTest, ExpressionFunctionsAskTheColumnsCursor) {
  auto record = Record(1, 1, "Greenery and red", "red Red RED");
  TRecordRow row{cursor_.get(), record.data()};
  // A search for nothing but the stop word "the" is true for TEXTSEARCH and 0 for TEXTOCCURS,
  // because stop words are passed over in both. 'red gre*' counts one word for each of its two
  // parts.
  struct Case {
    const char* expression;
    bool condition;
    int32_t value;
  } cases[] = {
      {"TEXTSEARCH('gre* red' IN Title)", true, 1},
      {"TEXTSEARCH('gre* blue' IN Title)", true, 0},
      {"NOT TEXTSEARCH('blue', Title)", true, 1},
      {"TEXTSEARCH('the' IN Note)", true, 1},
      {"TEXTOCCURS('red' IN Note)", false, 3},
      {"TEXTOCCURS('red gre*' IN Title)", false, 2},
      {"TEXTOCCURS('the' IN Note)", false, 0},
  };
  for (const Case& c : cases) {
    TExpTreePtr tree = Verified(c.expression, c.condition, cursor_.get());
    EXPECT_EQ(Evaluate(*tree, row), c.value) << c.expression;
  }
}

TEST_F(CursorTextTest, ExpressionSourceThatIsNoLiveCursorAnswersFalseOrZero) {
  auto record = Record(1, 1, "red");
  TRecordRow row{cursor_.get(), record.data()};
  // Neither this integer nor the TRecordRow used as provider object is a live cursor, so
  // SearchCursorColumn has nothing to ask and answers false, which the evaluation turns into 0.
  int notACursor = 0;
  TExpTreePtr search = Verified("TEXTSEARCH('red' IN Title)", true, &notACursor);
  EXPECT_EQ(Evaluate(*search, row), 0);
  TExpTreePtr occurs = Verified("TEXTOCCURS('red' IN Title)", false, &notACursor);
  EXPECT_EQ(Evaluate(*occurs, row), 0);
  // Without a text-search provider in the evaluation a column with a source is refused.
  TExpTreePtr refused = Verified("TEXTSEARCH('red' IN Title)", true, cursor_.get());
  EXPECT_EQ(RaisedCode([&] {
              EvaluateExpression(*refused, nullptr, &row, 0, &TRecordRow::Provide);
            }),
            11949);
}

}  // namespace
}  // namespace tb
