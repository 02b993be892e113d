// The record object over a cursor's own record buffers: field objects read the current and the
// old record, write into the current one only while editing, the dataset shows exactly one
// record, and the cursor frees the record object it keeps when it closes.
#include "engine/components/tabrarecord.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/components/testing/datasettest_util.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {
namespace {

using dsctest::F_NAME;

class TabraRecordTest : public dsctest::TDataSetTest {
protected:
  void SetUp() override {
    dsctest::TDataSetTest::SetUp();
    auto ds = Open();
    Fill(*ds, {"alpha", "beta"});
    ds->Close();
    cursor_ = std::make_unique<TDataCursor>(Db());
    cursor_->SetTableName("items");
    cursor_->Open();
    current_.assign(static_cast<size_t>(cursor_->GetRecordSize()), 0);
    cursor_->SetToBegin();
    ASSERT_EQ(cursor_->GetNextRecord(current_.data()), 0);
    old_ = current_;
  }
  void TearDown() override { cursor_.reset(); }

  // The Name field as stored in the current buffer.
  std::string StoredName() const {
    std::vector<char> text(64, '\0');
    bool isNull = true;
    cursor_->GetTableField(F_NAME, current_.data(), isNull, text.data());
    return isNull ? std::string() : std::string(text.data());
  }

  std::unique_ptr<TDataCursor> cursor_;
  std::vector<uint8_t> current_, old_;
};

TEST_F(TabraRecordTest, TheDatasetShowsOneRecordOfTheTablesFields) {
  TTabraRecord record;
  record.Load(*cursor_, 7, true, old_.data(), current_.data());
  TTabraRecordDataSet& ds = record.DataSet();
  EXPECT_TRUE(ds.Active());
  EXPECT_EQ(ds.FieldCount(), 6);
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.RecNo(), 7);
  EXPECT_EQ(ds.GetRecordSize(), cursor_->GetRecordSize());
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "alpha");
  EXPECT_EQ(ds.FieldByName("Amount")->AsFloat(), 10.0);
  EXPECT_EQ(ds.FieldByName("Note")->AsString(), "note 1");
  EXPECT_TRUE(ds.FieldByName("Born")->IsNull());
  EXPECT_TRUE(ds.FieldByName("Id")->IsIndexField());
  EXPECT_FALSE(ds.FieldByName("Name")->IsIndexField());
  ds.Next();
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "alpha");
  EXPECT_TRUE(cursor_->OpenBlobs.empty());
}

TEST_F(TabraRecordTest, AssignmentsReachTheEngineBufferOnlyWhileEditing) {
  TTabraRecord record;
  record.Load(*cursor_, 1, true, old_.data(), current_.data());
  TField& name = *record.DataSet().FieldByName("Name");
  name.SetAsString("ignored");  // browse state: no error, no change
  EXPECT_EQ(StoredName(), "alpha");
  EXPECT_FALSE(record.IsEditing());

  record.BeginEdit();
  EXPECT_TRUE(record.IsEditing());
  name.SetAsString("gamma");
  EXPECT_EQ(StoredName(), "gamma");
  EXPECT_EQ(name.OldValue().AsString(), "alpha");
  // The old record is the engine's and stays as it was.
  record.DataSet().SetStateFieldValue(dsOldValue, &name, Variant("delta"));
  EXPECT_EQ(name.OldValue().AsString(), "alpha");
  record.EndEdit();
  EXPECT_FALSE(record.IsEditing());
  EXPECT_EQ(StoredName(), "gamma");
  EXPECT_EQ(name.AsString(), "gamma");
}

TEST_F(TabraRecordTest, LoadingAnotherRecordRefreshesTheOpenDataset) {
  TTabraRecord record;
  record.Load(*cursor_, 1, true, old_.data(), current_.data());
  std::vector<uint8_t> second(current_.size());
  ASSERT_EQ(cursor_->GetNextRecord(second.data()), 0);
  record.Load(*cursor_, 2, true, second.data(), second.data());
  EXPECT_EQ(record.RecNo(), 2);
  EXPECT_EQ(record.DataSet().FieldByName("Name")->AsString(), "beta");
  EXPECT_EQ(record.DataSet().FieldByName("Note")->OldValue().AsString(), "note 2");
  EXPECT_FALSE(record.DataSet().Eof());
}

TEST_F(TabraRecordTest, ClosingTheCursorFreesTheRecordObjectItKeeps) {
  auto kept = std::make_shared<TTabraRecord>();
  kept->Load(*cursor_, 1, true, old_.data(), current_.data());
  kept->BeginEdit();
  cursor_->TriggerRecord = kept;
  const std::weak_ptr<TTabraRecord> watch = kept;
  kept.reset();
  cursor_->Close();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace tb
