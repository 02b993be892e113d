/*
 * Decides who may work in a batch, reads rows of `batch`, and publishes one of them as the current
 * batch in the settings slots. The text and access rules at the top work on plain values alone, so
 * they can be tested without a company. The look-ups each run one bound query through FirstRow or
 * a loop and hand back copies. SetCurrentBatch does not ask the access rule: a caller has to ask
 * MayUseBatch itself and take the record back with ClearCurrentBatchRecord on a refusal.
 */
#include "app/checks/batchctx.h"

#include <algorithm>

#include "app/data/settings.h"
#include "app/services/entrydate.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// The underscore on both sides makes a search match whole numbers: user 7 gives "_7_", which is
// found in "_3_7_" but not in "_77_" or "_17_".
std::string Marker(int32_t record) { return "_" + std::to_string(record) + "_"; }

TBatchRow RowOf(TTabraQuery& q) {
  TBatchRow b;
  b.Record = q.FieldByName("record")->AsInteger();
  b.BatchId = q.FieldByName("batchid")->AsString();
  b.Module = q.FieldByName("module")->AsString();
  b.Description = q.FieldByName("description")->AsString();
  b.Owner = q.FieldByName("userrecno")->AsInteger();
  b.Start = q.FieldByName("startdate")->AsDateTime();
  b.End = q.FieldByName("enddate")->AsDateTime();
  b.Locked = q.FieldByName("locked")->AsBoolean();
  b.Recurring = q.FieldByName("recurring")->AsBoolean();
  b.Hide = q.FieldByName("hide")->AsBoolean();
  b.AllowedUsers = q.FieldByName("allowedusers")->AsString();
  return b;
}

// Only the first row is read, so a statement that can match several rows needs an "order by" when
// it matters which one is returned.
std::optional<TBatchRow> FirstRow(const std::string& sql, const TSqlArgs& args) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->Open();
  if (q->IsEmpty()) return std::nullopt;
  return RowOf(*q);
}

}  // namespace

bool BatchAccessAllowed(bool ownerOrOverride, const std::string& allowedUsers, int32_t user) {
  return ownerOrOverride || allowedUsers.find(Marker(user)) != std::string::npos;
}

std::string BatchDescriptionText(const TBatchRow& batch) {
  return batch.Description + (batch.Locked ? " (LOCKED)" : "");
}

std::string TransferTargetMessage(const std::string& target, const std::string& source,
                                  const std::optional<TBatchRow>& found) {
  if (Trim(target).empty()) return "Batch ID cannot be blank";
  // Both sides are trimmed and upper-cased, so " jan" against "JAN" counts as the same batch.
  if (UpperCase(Trim(target)) == UpperCase(Trim(source))) {
    return "The target batch ID cannot be the same as the source batch ID";
  }
  // This test has to come before the next one, which reads through `found`.
  if (!found) return "Target batch ID not found";
  if (found->Locked) return "Target batch ID is locked";
  return {};
}

bool AllowedUserTicked(const std::string& allowedUsers, const TAllowedUser& entry,
                       const std::string& ownerName) {
  return allowedUsers.find(Marker(entry.Record)) != std::string::npos || entry.Name == ownerName;
}

std::string AllowedUsersText(const std::vector<TAllowedUser>& entries, const std::string& ownerName) {
  // The opening underscore is there from the start, so each piece brings only its closing one:
  // records 3 and 7 build "_", "_3_", "_3_7_". With nobody to list the text stays "_", which
  // matches no user.
  std::string text = "_";
  for (const TAllowedUser& e : entries) {
    if (!e.Checked && e.Name != ownerName) continue;
    const std::string piece = std::to_string(e.Record) + "_";
    // The search includes the underscores, so 7 is still added after 77, while a record that is
    // already listed is skipped.
    if (text.find("_" + piece) == std::string::npos) text += piece;
  }
  return text;
}

std::optional<TBatchRow> FindBatch(const std::string& module, const std::string& batchId) {
  if (module.empty()) {
    return FirstRow("select * from batch where batchid=:cBatchid", {{"cBatchid", Variant(batchId)}});
  }
  return FirstRow("select * from batch where module=:cModule and batchid=:cBatchid",
                  {{"cModule", Variant(module)}, {"cBatchid", Variant(batchId)}});
}

std::optional<TBatchRow> FindBatchByRecord(int32_t record) {
  return FirstRow("select * from batch where record=:nRecord", {{"nRecord", Variant(record)}});
}

std::vector<std::string> SelectableBatchIds(const std::string& module) {
  auto q = NewQuery();
  SetQuerySql(*q,
              "select batchid from batch where module=:cModule and left(batchid,2)<>'!!' and not hide "
              "order by batchid",
              {{"cModule", Variant(module)}});
  q->Open();
  std::vector<std::string> ids;
  for (q->First(); !q->Eof(); q->Next()) ids.push_back(q->FieldByName("batchid")->AsString());
  return ids;
}

std::optional<TBatchRow> FirstBatchOfModule(const std::string& module) {
  return FirstRow("select * from batch where module=:cModule order by batchid", {{"cModule", Variant(module)}});
}

bool MayUseBatch(const TBatchRow& batch) {
  return BatchAccessAllowed(CanOverrideOwner(batch.Owner), batch.AllowedUsers, CurrentUserRecord);
}

void SetCurrentBatch(const TBatchRow& batch) {
  SettingsBlock[slot::CurrentBatchId] = Variant(batch.BatchId);
  SettingsBlock[slot::CurrentBatchRecord] = Variant(batch.Record);
  SettingsBlock[slot::CurrentBatchDesc] = Variant(batch.Description);
  SettingsBlock[slot::CurrentBatchLocked] = Variant(batch.Locked);
  SettingsBlock[slot::CurrentBatchStart] = Variant::FromDate(batch.Start);
  SettingsBlock[slot::CurrentBatchEnd] = Variant::FromDate(batch.End);
}

// The value is negative, so a test for a real record, such as record > 0 in LoadBatch, fails after
// this call.
void ClearCurrentBatchRecord() { SettingsBlock[slot::CurrentBatchRecord] = Variant(kNoBatchRecord); }

}  // namespace tb
