// BLOB streams over a memo field of a real table: reading, writing at offsets, seeking, sizing
// and truncating, what a write leaves after post, and the refusals at creation.
#include "engine/components/tabrablobstream.h"

#include <gtest/gtest.h>

#include "engine/components/testing/datasettest_util.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {
namespace {

using dsctest::RefusalOf;

// Each test starts in browse state on one posted record whose memo is 100 times 'm', so sizes and
// offsets below count from 100.
class BlobStreamTest : public dsctest::TDataSetTest {
 protected:
  void SetUp() override {
    dsctest::TDataSetTest::SetUp();
    ds_ = Open();
    Fill(*ds_, {"a"});
    ds_->First();
    ds_->Edit();
    Note()->SetAsString(std::string(100, 'm'));
    ds_->Post();
  }
  TField* Note() { return ds_->FieldByName("Note"); }
  std::string ReadAll(TStream& s) {
    s.SetPosition(0);
    return s.ReadAll();
  }
  // The memo as stored, read through a fresh dataset.
  std::string Stored() {
    // A second dataset has a record buffer of its own, so it shows what was posted and not what
    // ds_ still holds in an edit.
    auto other = Open();
    other->First();
    return other->FieldByName("Note")->AsString();
  }
  std::unique_ptr<dsctest::TTestDataSet> ds_;
};

TEST_F(BlobStreamTest, AReadStreamInBrowseReadsTheStoredBlobAndReleasesIt) {
  {
    // The inner block ends the stream's life before the checks on open BLOBs, as the release
    // happens in its destructor.
    auto s = ds_->CreateBlobStream(Note(), bmRead);
    EXPECT_EQ(s->Size(), 100);
    char buf[8] = {};
    s->Seek(96, soBeginning);
    EXPECT_EQ(s->Read(buf, 8), 4);  // only what is there
    EXPECT_EQ(std::string(buf, 4), "mmmm");
    // The end is 100, so 50 past it gives 150; seeking there does not grow the BLOB.
    EXPECT_EQ(s->Seek(50, soEnd), 150);
    EXPECT_EQ(s->Read(buf, 8), 0);  // beyond the end reads nothing
    EXPECT_EQ(ds_->LastCursor->OpenBlobs.size(), 1u);
  }
  EXPECT_TRUE(ds_->LastCursor->OpenBlobs.empty());
  EXPECT_FALSE(ds_->IsBlobModified(*Note()));
}

TEST_F(BlobStreamTest, AWriteStreamReplacesTheMemoAndMarksTheFieldModified) {
  ds_->Edit();
  {
    auto s = ds_->CreateBlobStream(Note(), bmWrite);
    EXPECT_EQ(s->Size(), 0);  // a write stream starts empty
    s->WriteBuffer("0123456789", 10);
  }
  // The mark is set by the stream's destructor, so it can only be checked after the block.
  EXPECT_TRUE(ds_->IsBlobModified(*Note()));
  EXPECT_TRUE(ds_->Modified());
  // Read before the post: the field already gives the new text from the edited record.
  EXPECT_EQ(Note()->AsString(), "0123456789");
  ds_->Post();
  EXPECT_EQ(Stored(), "0123456789");
}

TEST_F(BlobStreamTest, AReadWriteStreamAppendsAtTheEndAndWritesAtOffsets) {
  ds_->Edit();
  {
    auto s = ds_->CreateBlobStream(Note(), bmReadWrite);
    // Unlike bmWrite, this mode keeps the old text, so the end is at 100 and "END" makes the size
    // 103.
    s->Seek(0, soEnd);
    s->WriteBuffer("END", 3);
    s->Seek(10, soBeginning);
    s->WriteBuffer("xy", 2);
  }
  // A later stream of the same edit works on the written BLOB as it stands.
  {
    // The field is marked modified by now, so this stream neither opens the BLOB again nor frees
    // it when it goes.
    auto s = ds_->CreateBlobStream(Note(), bmRead);
    EXPECT_EQ(s->Size(), 103);
  }
  ds_->Post();
  // "xy" overwrites bytes 10 and 11 instead of being inserted: 10 + 2 + 88 + 3 = 103.
  EXPECT_EQ(Stored(), std::string(10, 'm') + "xy" + std::string(88, 'm') + "END");
}

TEST_F(BlobStreamTest, SetSizeGrowsAndShrinksAndTruncateCutsAtThePosition) {
  ds_->Edit();
  {
    auto s = ds_->CreateBlobStream(Note(), bmReadWrite);
    s->SetSize(120);
    EXPECT_EQ(s->Size(), 120);
    s->SetSize(40);
    EXPECT_EQ(s->Size(), 40);
    s->Seek(25, soBeginning);
    // The cast is needed because Truncate is the class's own method and not an override of
    // TStream.
    static_cast<TTabraBlobStream*>(s.get())->Truncate();
    EXPECT_EQ(s->Size(), 25);
  }
  ds_->Post();
  // The 20 bytes added by growing to 120 were cut off again, so only the first 25 of the original
  // text remain.
  EXPECT_EQ(Stored(), std::string(25, 'm'));
}

TEST_F(BlobStreamTest, CancelDropsWhatAStreamWrote) {
  ds_->Edit();
  {
    auto s = ds_->CreateBlobStream(Note(), bmWrite);
    s->WriteBuffer("gone", 4);
  }
  // The stream left its written BLOB open for the post, so Cancel has to free it as well as bring
  // back the old text.
  ds_->Cancel();
  EXPECT_EQ(Note()->AsString(), std::string(100, 'm'));
  EXPECT_EQ(Stored(), std::string(100, 'm'));
  EXPECT_TRUE(ds_->LastCursor->OpenBlobs.empty());
}

TEST_F(BlobStreamTest, WritingStreamsAreRefusedOutsideEditingAndOnReadOnlyFields) {
  // Still in browse state and the field is writable, so the state alone causes these two refusals.
  EXPECT_EQ(RefusalOf([&] { ds_->CreateBlobStream(Note(), bmWrite); }),
            "Table is not in edit or insert mode");
  EXPECT_EQ(RefusalOf([&] { ds_->CreateBlobStream(Note(), bmReadWrite); }),
            "Table is not in edit or insert mode");
  Note()->SetReadOnly(true);
  // Now the state would allow writing, which leaves the read-only field as the only reason to
  // refuse.
  ds_->Edit();
  EXPECT_EQ(RefusalOf([&] { ds_->CreateBlobStream(Note(), bmWrite); }),
            "Field 'Note' cannot be modified");
  ds_->Cancel();
}

TEST_F(BlobStreamTest, GetBlobFieldDataReadsTheWholeBlob) {
  // Starts at 3 bytes to show that the call resizes the buffer to the BLOB's 100.
  TBlobByteData bytes(3);
  EXPECT_EQ(ds_->GetBlobFieldData(dsctest::F_NOTE, bytes), 100);
  EXPECT_EQ(bytes.size(), 100u);
  EXPECT_EQ(bytes[99], 'm');
  EXPECT_TRUE(ds_->LastCursor->OpenBlobs.empty());
}

}  // namespace
}  // namespace tb
