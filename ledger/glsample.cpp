/*
 * Builds a chart of accounts from fixed lists in three passes: the accounts, the default-account
 * columns of the preferences, then the depreciation links. The later passes store record numbers,
 * which are known only once the accounts are inserted, so each code is looked up again through one
 * reused query. A separate check tells whether the ledger is still empty; the write does not make
 * that check itself, so it is up to the caller.
 */
#include "ledger/glsample.h"

#include <string>

#include "app/services/sqlrun.h"
#include "ledger/glcoderules.h"
#include "platform/db/field.h"

namespace tb::ledger {

namespace {

// Gives 0 when no account has the code, and both callers then skip that default or link. The query
// is closed before its parameter changes and again before returning, ready for the next code.
int32_t RecordOfCode(TTabraQuery& find, const char* glcode) {
  find.Close();
  find.ParamByName("cGlcode")->SetAsString(glcode);
  find.Open();
  const int32_t record = find.Eof() ? 0 : find.FieldByName("record")->AsInteger();
  find.Close();
  return record;
}

void WriteSample(const TSampleProgress& progress) {
  auto q = NewQuery();
  SetQuerySql(*q, "delete from glac ");
  q->ExecSQL();

  SetQuerySql(*q,
              "insert into glac (glcode, glname, gltype, fincategory, finorder) values "
              "(:cGlcode, :cGlname, :cGltype, :cFincategory, :nFinorder) ");
  size_t written = 0;
  for (const TSampleAccount& a : SampleChart()) {
    q->ParamByName("cGlcode")->SetAsString(a.Glcode);
    q->ParamByName("cGlname")->SetAsString(a.Glname);
    q->ParamByName("cGltype")->SetAsString(a.Gltype);
    q->ParamByName("cFincategory")->SetAsString(a.Fincategory);
    q->ParamByName("nFinorder")->SetAsInteger(a.Finorder);
    q->ExecSQL();
    ++written;
    if (progress) progress(written);
  }

  auto find = NewQuery();
  SetQuerySql(*find, "select record from glac where glcode=:cGlcode ");
  for (const TSampleDefault& d : SampleDefaults()) {
    const int32_t record = RecordOfCode(*find, d.Glcode);
    if (record <= 0) continue;
    // The column names come from the fixed list of defaults, never from outside.
    std::string sql = "update prefer set ";
    // Columns x and y become "x=:nRecord, y=:nRecord", so one bound value fills both. With no
    // where clause, the update reaches every prefer row.
    for (size_t i = 0; i < d.PreferColumns.size(); ++i)
      sql += std::string(i ? ", " : "") + d.PreferColumns[i] + "=:nRecord";
    SetQuerySql(*q, sql + " ", {{"nRecord", Variant(record)}});
    q->ExecSQL();
  }

  for (const TDepreciationLink& link : SampleDepreciationLinks()) {
    const int32_t record = RecordOfCode(*find, link.DepreciationCode);
    if (record <= 0) continue;
    SetQuerySql(*q, "update glac set fadepnrecno=:nRecord where glcode=:cGlcode ",
                {{"nRecord", Variant(record)}, {"cGlcode", Variant(std::string(link.AssetCode))}});
    q->ExecSQL();
  }
}

}  // namespace

void WriteSampleChart(const TSampleProgress& progress) {
  InCompanyTransaction({"glac", "prefer"}, [&] { WriteSample(progress); });
}

bool SampleChartAllowed() {
  auto q = NewQuery();
  // One row is enough for the answer, whatever its date or type.
  SetQuerySql(*q, "select record from gledger top 1 ");
  q->Open();
  const bool none = q->Eof();
  q->Close();
  return none;
}

}  // namespace tb::ledger
