/*
 * Reads the selectable batches into plain values and looks up an ID among them. Trailing blanks
 * are stripped while reading, so that a trimmed input can match.
 */
#include "app/forms/batchpick.h"

#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb {

std::vector<TBatchChoice> RunBatches() {
  auto q = NewQuery();
  SetQuerySql(*q,
              "select record, batchid, description from batch where module=:cModule and left(batchid,2)<>'!!' "
              "and not hide order by batchid",
              {{"cModule", Variant("GT")}});
  q->Open();
  std::vector<TBatchChoice> out;
  for (; !q->Eof(); q->Next())
    out.push_back({TrimRight(q->FieldByName("batchid")->AsString()), q->FieldByName("record")->AsInteger(),
                   TrimRight(q->FieldByName("description")->AsString())});
  return out;
}

// The result points into batches and holds only while that vector lives unchanged. The loop runs
// to the end, so the last of equal IDs would win.
const TBatchChoice* FindBatchChoice(const std::vector<TBatchChoice>& batches, const std::string& id) {
  const TBatchChoice* found = nullptr;
  for (const TBatchChoice& b : batches)
    if (b.Id == Trim(id)) found = &b;
  return found;
}

}  // namespace tb
