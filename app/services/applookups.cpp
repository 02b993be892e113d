/*
 * Answers small questions from the company's tables and leaves some of the answers in program-wide
 * state: a settings slot and the GL type arrays. Most functions that read tables use a query of
 * their own. The retained-earnings check and the signature-file search borrow shared queries
 * instead, so they must release them before they return. The consignment update is the one
 * function here that changes company data, and it needs the scratch table name in the settings to
 * be set beforehand.
 */
#include "app/services/applookups.h"

#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/filehelp.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/rtl/cleanup.h"
#include "platform/ui/frontend.h"

namespace tb {

TDateTime LastGstSubmissionDate() {
  auto query = NewQuery();
  SetQuerySql(*query, "select taxdate1, taxdate2 from gstsub order by taxdate1");
  query->Open();
  if (query->IsEmpty()) return EncodeDate(1980, 12, 31);
  query->Last();
  return query->FieldByName("taxdate2")->AsDateTime();
}

bool CheckRetainedEarningsCode() {
  RunSql3("select record from glac where gltype='RE' ");
  const int32_t record =
      ScratchQuery3->IsEmpty() ? 0 : ScratchQuery3->FieldByName("record")->AsInteger();
  ScratchQuery3->Close();
  // Stored before the test, so a failed check leaves 0 in the slot and not the record of an
  // earlier, successful one.
  SettingsBlock[slot::RetainedEarningsRecord] = Variant(record);
  if (record > 0) return true;
  ShowWarning(SNoRetainedEarningsCode);
  return false;
}

std::string FindMissingSignatureFile() {
  TTabraQuery* users = FindSharedQuery("qryMnpsmain");
  if (users == nullptr) throw std::logic_error("the shared query qryMnpsmain is not created");
  const bool wasOpen = users->Active();
  if (wasOpen) users->Close();
  users->Open();
  // Back to the row and state it was found in, controls enabled again, however the walk ends.
  const TBookmark row = users->GetBookmark();
  // Keeps controls bound to this shared query from following the walk row by row.
  users->DisableControls();
  const auto restore = ScopeExit([&] {
    if (!wasOpen) {
      users->Close();
    } else if (!row.empty() && users->BookmarkValid(row)) {
      users->GotoBookmark(row);
    }
    users->EnableControls();
  });
  for (users->First(); !users->Eof(); users->Next()) {
    const std::string file = users->FieldByName("sigfile")->AsString();
    if (!file.empty() && !FileExistsUnquoted(file)) {
      return file + " for user " + users->FieldByName("name")->AsString();
    }
  }
  return {};
}

std::string DocumentStatusText(TDataSet& document) {
  std::string text;
  const std::pair<const char*, const char*> pieces[] = {
      {"locked", "Lck "}, {"cancelled", "Can "}, {"printed", "Prn "}};
  for (const auto& [column, piece] : pieces) {
    if (!document.FieldByName(column)->AsBoolean()) continue;
    // Tests the text and not the position in the list, so a document that is only printed gives
    // "Prn " with no bar in front.
    if (!text.empty()) text += " | ";
    text += piece;
  }
  return text;
}

// The amounts are added to what consign2 already holds, and they cover every invoiced sale and
// every return of the delivery, not just new ones. A repeat call therefore counts the same
// quantities again unless the totals were reset first.
void UpdateConsignmentQty(int32_t consignRecord) {
  const std::string work =
      "\"\\memory\\" + SettingsBlock[slot::TempTable1].AsString() + "\"";
  auto update = NewQuery();
  SetQuerySql(*update,
              "update consign2 set qtysold=qtysold+:nQtysold, qtyretn=qtyretn+:nQtyretn "
              "where salerecno=:nConsign and stkrecno=:nStkrecno ");
  update->Prepare();
  auto lines = NewQuery();
  const TSqlArgs consign = {{"nConsign", Variant(consignRecord)}};
  // Sale lines drawn from this delivery whose consignment sale has been invoiced, then the
  // returned lines, into this workstation's scratch table.
  SetQuerySql(*lines,
              "select stkrecno, maindesc, qty as qtysold, 0.00 as qtyretn into " + work +
                  " from csnsale2 where csnrecno=:nConsign and salerecno in "
                  "(select record from csnsale where invrecno>0) ",
              consign);
  lines->ExecSQL();
  lines->Close();
  // Needs the table that the select above created. Returns carry 0.00 as the quantity sold, as
  // sales carry 0.00 as the quantity returned, so one update statement serves both kinds of row.
  SetQuerySql(*lines,
              "insert into " + work +
                  " (stkrecno, maindesc, qtysold, qtyretn) select stkrecno, maindesc, 0.00, qty "
                  "from csnretn2 where csnrecno=:nConsign",
              consign);
  lines->ExecSQL();
  SetQuerySql(*lines, "select * from " + work);
  lines->Open();
  // Rows are not summed per item beforehand; the repeated additions do that. Sales of 5 and 3 and
  // a return of 2 for one item make three updates, which add 8 to qtysold and 2 to qtyretn.
  for (lines->First(); !lines->Eof(); lines->Next()) {
    // Quantities go as fixed-point values: the columns are four-decimal BCD.
    update->ParamByName("nQtysold")->SetValue(Variant(lines->FieldByName("qtysold")->AsCurrency()));
    update->ParamByName("nQtyretn")->SetValue(Variant(lines->FieldByName("qtyretn")->AsCurrency()));
    update->ParamByName("nConsign")->SetValue(Variant(consignRecord));
    update->ParamByName("nStkrecno")->SetValue(Variant(lines->FieldByName("stkrecno")->AsInteger()));
    update->ExecSQL();
  }
}

void EnsureGlTypeCodes() {
  if (!GlTypeNumbers.empty()) return;
  auto query = NewQuery();
  SetQuerySql(*query, "select typeno, shortcode from gltype order by typeno");
  query->Open();
  // An empty GlTypeNumbers is the sign that nothing is loaded yet. The short codes are cleared as
  // well so that both arrays keep the same index for the same type.
  GlTypeShortCodes.clear();
  for (query->First(); !query->Eof(); query->Next()) {
    GlTypeNumbers.push_back(query->FieldByName("typeno")->AsString());
    GlTypeShortCodes.push_back(query->FieldByName("shortcode")->AsString());
  }
}

std::string TitleSuffix() { return {}; }

}  // namespace tb
