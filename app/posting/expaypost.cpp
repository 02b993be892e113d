/*
 * Turns a stored expense payment into ledger rows in two stages. ExpensePaymentRows reads the
 * header once into a template row, copies that for each line and fills in the line's own values;
 * PostExpensePayment then writes the finished list through PostGlRow. Both queries are closed
 * before the first write, so no cursor of this code is open while rows are posted.
 */
#include "app/posting/expaypost.h"

#include "app/data/settings.h"
#include "app/posting/glwrite.h"
#include "app/posting/preparedsql.h"
#include "platform/db/field.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

std::string TextOf(TTabraQuery& q, const char* name) {
  TField* f = q.FindField(name);
  return f == nullptr || f->IsNull() ? std::string() : f->AsString();
}
Currency MoneyOf(TTabraQuery& q, const char* name) {
  TField* f = q.FindField(name);
  return f == nullptr || f->IsNull() ? Currency{} : RoundMoney(f->AsCurrency());
}

}  // namespace

std::vector<TGlRow> ExpensePaymentRows(int32_t record) {
  std::vector<TGlRow> rows;
  TTabraQuery& h = PreparedSql("select * from expay where record=:nRecord", {{"nRecord", Variant(record)}});
  h.Open();
  // The guard closes the header query on the early return for a missing record as well as at the
  // normal end.
  auto closeHeader = ScopeExit([&h] { h.Close(); });
  if (h.Eof()) return rows;
  TGlRow base;
  base.Date = h.FieldByName("trandate")->IsNull() ? TDateTime{0} : h.FieldByName("trandate")->AsDateTime();
  base.Number = TextOf(h, "tranno");
  base.AddRef = TextOf(h, "addref");
  base.ShortDesc = TextOf(h, "desc");
  base.Trantype = "EXPAY";
  base.Tranrecno = record;
  base.User = CurrentUserRecord;
  TTabraQuery& lines = PreparedSql("select * from expay2 where gltranrecno=:nRecord order by record",
                                   {{"nRecord", Variant(record)}});
  lines.Open();
  auto closeLines = ScopeExit([&lines] { lines.Close(); });
  for (; !lines.Eof(); lines.Next()) {
    TGlRow row = base;
    row.Account = lines.FieldByName("glrecno")->AsInteger();
    const std::string desc = TextOf(lines, "desc");
    // Trim serves only the test: a line description of "   " gives way to the header's, while "
    // Taxi" is kept with its leading spaces.
    row.Desc = Trim(desc).empty() ? base.ShortDesc : desc;
    row.Debit = MoneyOf(lines, "debit");
    row.Credit = MoneyOf(lines, "credit");
    rows.push_back(std::move(row));
  }
  return rows;
}

int PostExpensePayment(int32_t record) {
  const std::vector<TGlRow> rows = ExpensePaymentRows(record);
  for (const TGlRow& row : rows) PostGlRow(row);
  return static_cast<int>(rows.size());
}

const std::vector<std::string>& ExpensePaymentPostingTables() {
  static const std::vector<std::string> tables = {"expay", "expay2", "gledger", "gltran", "prefer", "gltype"};
  return tables;
}

}  // namespace tb
