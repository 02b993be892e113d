/*
 * Writes ledger rows and takes them back by their source, the pair of trantype and tranrecno.
 * PostGeneralLedger checks the array, then sends it down one of two paths chosen by the
 * RebuildRunning setting, which is read again on each call; both paths store the same 17 values.
 * UnpostGeneralLedger works by SQL alone and uses two constant lists to decide which other tables
 * lose rows with the source. No transaction is started or committed here, so a failure midway
 * leaves the earlier statements for the caller to roll back. The remaining functions read the
 * preferences and the transaction types.
 */
#include "app/posting/glpost.h"

#include <memory>

#include "app/posting/preparedsql.h"

#include "app/data/dtamod.h"
#include "app/data/dtatemp.h"
#include "app/data/settings.h"
#include "app/services/dslookup.h"
#include "app/services/sqlrun.h"
#include "platform/ui/application.h"

namespace tb {

namespace {

// The column "desc" is quoted because DESC is an SQL keyword. Columns and parameters are listed in
// the order of glarr, but InsertThroughSql binds by name, so a parameter added here also needs its
// own line there.
constexpr const char* kInsertGledger =
    "insert into gledger (glrecno, trandate, tranno, addref, sdesc, \"desc\", debit, credit, "
    "taxdebit, taxcredit, taxrecno, trantype, tranrecno, tranrecno2, ob, batchrecno, userrecno) "
    "values (:nGlrecno, :dTrandate, :cTranno, :cAddref, :cSdesc, :cDesc, :nDebit, :nCredit, "
    ":nTaxdebit, :nTaxcredit, :nTaxrecno, :cTrantype, :nTranrecno, :nTranrecno2, :lOb, "
    ":nBatchrecno, :nUserrecno) ";

// The rebuild's path: one row through the open table object, no statement to prepare.
void AppendThroughTable(const TPostingArray& v) {
  // dtaMod must exist and tblGledger must already be open, since nothing here creates or opens
  // them. Whoever sets RebuildRunning has to see to that before the first posting.
  TtblGledger& t = dtaMod->tblGledger;
  t.Append();
  t.tblGledgerglrecno->SetAsInteger(PostingInt(v, glarr::Glrecno));
  t.tblGledgertrandate->SetAsDateTime(PostingDate(v, glarr::Trandate));
  t.tblGledgertranno->SetAsString(PostingText(v, glarr::Tranno));
  t.tblGledgeraddref->SetAsString(PostingText(v, glarr::Addref));
  t.tblGledgersdesc->SetAsString(PostingText(v, glarr::Sdesc));
  t.tblGledgerdesc->SetAsString(PostingText(v, glarr::Desc));
  t.tblGledgerdebit->SetAsCurrency(PostingMoney(v, glarr::Debit));
  t.tblGledgercredit->SetAsCurrency(PostingMoney(v, glarr::Credit));
  t.tblGledgertaxdebit->SetAsCurrency(PostingMoney(v, glarr::Taxdebit));
  t.tblGledgertaxcredit->SetAsCurrency(PostingMoney(v, glarr::Taxcredit));
  t.tblGledgertaxrecno->SetAsInteger(PostingInt(v, glarr::Taxrecno));
  t.tblGledgertrantype->SetAsString(PostingText(v, glarr::Trantype));
  t.tblGledgertranrecno->SetAsInteger(PostingInt(v, glarr::Tranrecno));
  t.tblGledgertranrecno2->SetAsInteger(PostingInt(v, glarr::Tranrecno2));
  t.tblGledgerob->SetAsBoolean(PostingBool(v, glarr::Ob));
  t.tblGledgerbatchrecno->SetAsInteger(PostingInt(v, glarr::Batchrecno));
  t.tblGledgeruserrecno->SetAsInteger(PostingInt(v, glarr::Userrecno));
  t.Post();
}

// Stores the same values as AppendThroughTable. A new ledger column therefore has to be added in
// four places: glarr, kInsertGledger, this function and the table path. If one path is forgotten,
// rebuilt rows differ from those posted normally.
void InsertThroughSql(const TPostingArray& v) {
  TTabraQuery& q = PreparedSql(kInsertGledger);
  q.ParamByName("nGlrecno")->SetAsInteger(PostingInt(v, glarr::Glrecno));
  q.ParamByName("dTrandate")->SetAsDateTime(PostingDate(v, glarr::Trandate));
  q.ParamByName("cTranno")->SetAsString(PostingText(v, glarr::Tranno));
  q.ParamByName("cAddref")->SetAsString(PostingText(v, glarr::Addref));
  q.ParamByName("cSdesc")->SetAsString(PostingText(v, glarr::Sdesc));
  q.ParamByName("cDesc")->SetAsString(PostingText(v, glarr::Desc));
  q.ParamByName("nDebit")->SetAsBCD(PostingMoney(v, glarr::Debit));
  q.ParamByName("nCredit")->SetAsBCD(PostingMoney(v, glarr::Credit));
  q.ParamByName("nTaxdebit")->SetAsBCD(PostingMoney(v, glarr::Taxdebit));
  q.ParamByName("nTaxcredit")->SetAsBCD(PostingMoney(v, glarr::Taxcredit));
  q.ParamByName("nTaxrecno")->SetAsInteger(PostingInt(v, glarr::Taxrecno));
  q.ParamByName("cTrantype")->SetAsString(PostingText(v, glarr::Trantype));
  q.ParamByName("nTranrecno")->SetAsInteger(PostingInt(v, glarr::Tranrecno));
  q.ParamByName("nTranrecno2")->SetAsInteger(PostingInt(v, glarr::Tranrecno2));
  q.ParamByName("lOb")->SetAsBoolean(PostingBool(v, glarr::Ob));
  q.ParamByName("nBatchrecno")->SetAsInteger(PostingInt(v, glarr::Batchrecno));
  q.ParamByName("nUserrecno")->SetAsInteger(PostingInt(v, glarr::Userrecno));
  q.ExecSQL();
}

// Runs one statement with the source's two parameters on a throw-away query.
void ExecForSource(const std::string& sql, int32_t tranrecno) {
  PreparedSql(sql, {{"nTranrecno", Variant(tranrecno)}}).ExecSQL();
}

// The line table of a source kind whose lines go with it when it is deleted, and its link column.
struct TLineTable {
  const char* Trantype;
  const char* Table;
  const char* Link;
};
// The link column differs by kind: purchase invoice lines point to their header through salerecno,
// not tranrecno. These names are joined into the SQL text, so they must stay constants; only the
// record number is bound as a parameter. A kind that is absent here, such as "INV", loses no line
// rows on deletion.
constexpr TLineTable kLineTables[] = {
    {"GLTRAN", "gltran2", "gltranrecno"},
    {"EXPAY", "expay2", "gltranrecno"},
    {"ARINV", "arinv2", "tranrecno"},
    {"APINV", "apinv2", "salerecno"},
};

// The "GLTRAN" rows of the side ledgers and the asset register fed by a GL transaction, with the
// data module's component refreshed when a form has it open.
struct TGlSideTable {
  const char* Table;
  TTabraTable* (*Component)();
};
// Each entry holds a function instead of a pointer so that dtaMod is looked up at the moment of
// use. A pointer stored here would be fixed when the program starts, whatever happens to the data
// module later. Without a data module the result is null and the caller skips the refresh.
const TGlSideTable kGlSideTables[] = {
    {"arledger", [] { return static_cast<TTabraTable*>(dtaMod ? &dtaMod->tblArledger : nullptr); }},
    {"apledger", [] { return static_cast<TTabraTable*>(dtaMod ? &dtaMod->tblApledger : nullptr); }},
    {"aledger", [] { return static_cast<TTabraTable*>(dtaMod ? &dtaMod->tblAledger : nullptr); }},
    {"asset", [] { return static_cast<TTabraTable*>(dtaMod ? &dtaMod->tblAsset : nullptr); }},
};

}  // namespace

void PostGeneralLedger(const TPostingArray& values) {
  // This has to come before either path: a short array is then refused while the table is
  // untouched, not after Append has begun a new row.
  CheckPostingArray(values, glarr::Count, "PostGeneralLedger");
  TCursorGuard hourglass;
  if (SettingsBlock[slot::RebuildRunning].AsBoolean()) {
    AppendThroughTable(values);
  } else {
    InsertThroughSql(values);
  }
  // The net amount is debit less credit, so a debit of 123.45 gives 123.45 and a credit of 50.00
  // gives -50.00.
  AfterLedgerPosting(PostingInt(values, glarr::Glrecno), PostingBool(values, glarr::Ob),
                     PostingDate(values, glarr::Trandate),
                     PostingMoney(values, glarr::Debit) - PostingMoney(values, glarr::Credit));
}

void UnpostGeneralLedger(const std::string& trantype, int32_t tranrecno, bool doDelete) {
  // Both conditions are needed because record numbers come from separate source tables: expense
  // payment 40 and GL transaction 40 can both exist, and only the type tells their rows apart.
  const std::string where = "where tranrecno=:nTranrecno and trantype=:cTrantype";
  const TSqlArgs args = {{"cTrantype", Variant(trantype)}, {"nTranrecno", Variant(tranrecno)}};
  // AfterLedgerPosting has no body and keeps no balance, so the rows are not read back for it.
  if (doDelete) {
    PreparedSql("delete from gledger " + where, args).ExecSQL();
  } else {
    PreparedSql("update gledger set debit=0.00, credit=0.00, taxdebit=0.00, taxcredit=0.00, "
                "taxrecno=0 " + where,
                args)
        .ExecSQL();
  }
  if (trantype == "GLTRAN") {
    for (const TGlSideTable& side : kGlSideTables) {
      ExecForSource(std::string("delete from ") + side.Table +
                        " where trantype='GLTRAN' and tranrecno=:nTranrecno",
                    tranrecno);
      TTabraTable* component = side.Component();
      // The rows were deleted by SQL, behind the back of the table component, so one that is open
      // has to reread its data or it could go on showing them.
      if (component != nullptr && component->Active()) component->Refresh();
    }
  }
  // A cancellation ends here, with the line tables and arpgl untouched.
  if (!doDelete) return;
  for (const TLineTable& lines : kLineTables) {
    if (trantype != lines.Trantype) continue;
    ExecForSource(std::string("delete from ") + lines.Table + " where " + lines.Link +
                      "=:nTranrecno",
                  tranrecno);
    if (trantype == "GLTRAN") {
      // A GL transaction has a second dependent table that the list does not hold. The statement
      // runs once, because "GLTRAN" occurs once in kLineTables.
      ExecForSource("delete from arpgl where gltranrecno=:nTranrecno", tranrecno);
    }
  }
}

void AfterLedgerPosting(int32_t glrecno, bool ob, TDateTime date, Currency net) {
  // Balances are sums over gledger; nothing is kept up to date here.
  (void)glrecno;
  (void)ob;
  (void)date;
  (void)net;
}

namespace {

// AllowedTypes joins the permitted codes with underscores and is searched as plain text: "PL" is
// found at position 4 of "_BS_PL_", while "BS" is not found in "_DL_".
struct TDefaultAccountRule {
  const char* Column;
  const char* AllowedTypes;
};
constexpr TDefaultAccountRule kDefaultAccountRules[] = {
    {"defsales", "_BS_PL_"},     {"defsalesretn", "_BS_PL_"}, {"defdrctrl", "_DL_"},
    {"defpurchases", "_BS_PL_"}, {"defpurchasesretn", "_BS_PL_"}, {"defcashsale", "_BS_PL_"},
    {"defcashpur", "_BS_PL_"},   {"defcrctrl", "_CL_"},        {"defroundingadj", "_BS_PL_"},
};

}  // namespace

bool CheckDefaultGlCodes() {
  TCursorGuard hourglass;
  auto prefer = NewQuery();
  SetQuerySql(*prefer, "select * from prefer");
  prefer->Open();
  for (const TDefaultAccountRule& rule : kDefaultAccountRules) {
    // Without a preferences row each account counts as 0, and the lookup below then decides as for
    // any other number.
    const int32_t account = prefer->Eof() ? 0 : prefer->FieldByName(rule.Column)->AsInteger();
    // The empty result needs its own test below: searching a string for "" reports a match at
    // position 0, so a missing account would otherwise pass for each rule.
    const std::string type = SqlScalarString("select gltype from glac where record=:nRecord",
                                             "gltype", "Default", kDataDatabase,
                                             {{"nRecord", Variant(account)}});
    // An account that does not exist has no type, and "" occurs in no list.
    if (type.empty() || std::string(rule.AllowedTypes).find(type) == std::string::npos) {
      return false;
    }
  }
  return true;
}

std::string GetGlTypeSourceDoc(const std::string& typeNo) {
  const std::string srcdoc =
      SqlScalarString("select srcdoc from gltype where typeno=:cTypeno", "srcdoc",
                      "Default", kDataDatabase, {{"cTypeno", Variant(typeNo)}});
  return srcdoc.empty() ? "??" : srcdoc;
}

void CacheGlTypeCodes() {
  auto q = NewQuery();
  SetQuerySql(*q, "select * from gltype order by typeno");
  q->Open();
  // The lists are cleared only after the query has opened, so an error in opening leaves the
  // previous contents in place. Both are filled in the same pass and must stay parallel: entry i
  // of each comes from the same gltype row.
  GlTypeNumbers.clear();
  GlTypeShortCodes.clear();
  for (; !q->Eof(); q->Next()) {
    GlTypeNumbers.push_back(q->FieldByName("typeno")->AsString());
    GlTypeShortCodes.push_back(q->FieldByName("shortcode")->AsString());
  }
}

}  // namespace tb
