/*
 * Numbers and posts a list of stored invoices, moves their batch and then settles the items behind
 * them. For each invoice a free number is drawn, written to the header and carried into the
 * posting through the loaded document. Batch and items are handled once, after the loop.
 */
#include "documents/createdpost.h"

#include <algorithm>

#include "app/posting/docload.h"
#include "app/posting/document.h"
#include "app/posting/preparedsql.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "app/services/workscope.h"
#include "platform/rtl/strutils.h"

namespace tb::documents {

namespace {

// The SQL passed in must name its parameter cInvno, as that is the only one bound here.
bool Exists(const std::string& sql, const std::string& number) {
  TTabraQuery& q = PreparedSql(sql, {{"cInvno", Variant(number)}});
  q.Open();
  const bool found = !q.Eof();
  q.Close();
  return found;
}

// Taken: an open item of the party ledger carries it, or any invoice has it in upper case.
bool NumberTaken(const std::string& number) {
  return Exists("select record from arledger where invref=:cInvno and record>0 ", number) ||
         Exists("select record from sales where upper(invno)=:cInvno and record>0 ", UpperCase(number));
}

std::string DrawFreeNumber() {
  // Ends only with a free number: if INV00001 and INV00002 are taken, the third draw returns
  // INV00003.
  for (;;) {
    std::string number = NextDocumentNumber("INV");
    if (!NumberTaken(number)) return number;
  }
}

}  // namespace

TCreatedPostResult PostCreatedInvoices(const TCreatedPosting& posting) {
  TCreatedPostResult result;
  // An empty list returns before the batch and the items are touched.
  if (posting.Invoices.empty()) return result;
  TCompanyWorkScope scope;
  for (int32_t record : posting.Invoices) {
    ++result.Visited;
    std::optional<TDocument> doc = LoadDocument(TDocumentKind::DebtorInvoice, record);
    if (doc && !doc->Lines.empty()) {
      doc->Number = DrawFreeNumber();
      // Setting the number on the document changes only the loaded copy, so the stored header is
      // updated too.
      PreparedSql("update sales set invno=:cInvno where record=:nRecord",
                  {{"cInvno", Variant(doc->Number)}, {"nRecord", Variant(record)}})
          .ExecSQL();
      PostDocument(*doc);
      ++result.Posted;
    }
    if (posting.Progress) posting.Progress(result.Visited);
  }
  // Selects by batch and not by the list, so headers that were not posted move as well.
  RunSql("update sales set batchrecno=:nTarget where batchrecno=:nTemp",
         {{"nTarget", Variant(posting.TargetBatch)}, {"nTemp", Variant(posting.TempBatch)}});
  if (posting.FailBeforeItems) posting.FailBeforeItems();
  // Must run before the update below, which clears the very mark this deletion selects by.
  RunSql("delete from item2inv where invoiced and not recurring");
  RunSql("update item2inv set invoiced=False where invoiced");
  return result;
}

const std::vector<std::string>& CreatedPostingTables() {
  static const std::vector<std::string> tables = [] {
    std::vector<std::string> t = DocumentPostingTables();
    for (const char* more : {"sales", "item2inv", "userlog"}) {
      // Skips a name the document posting already lists, so no table appears twice.
      if (std::find(t.begin(), t.end(), more) == t.end()) t.emplace_back(more);
    }
    return t;
  }();
  // The list is built on the first call and lives until the program ends, so the reference stays
  // valid.
  return tables;
}

std::string InvoicesPostedMessage(int32_t count) {
  return std::to_string(count) + " invoice" + (count == 1 ? "" : "s") + " posted successfully";
}

}  // namespace tb::documents
