/*
 * Issues document and asset numbers from stored counters, translates between codes and record
 * numbers of master files, and tells whether other rows still refer to a record. A document kind
 * is mapped to a stem, the stem names four columns of prefer, and the number is built from them
 * while the counter moves on in the same transaction. Look-ups choose between a table object, a
 * shared query and a statement of their own, depending on whether a rebuild is running and which
 * objects exist. In-use checks run a fixed list of small queries until one finds a row.
 */
#include "app/services/numbering.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "app/data/dtamod.h"
#include "app/data/dtatemp.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/texthelp.h"
#include "app/services/dslookup.h"
#include "app/services/sqlrun.h"
#include "app/services/workscope.h"
#include "engine/components/tabraengine.h"
#include "engine/components/tabrasession.h"
#include "engine/components/tabratable.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"

namespace tb {

// --- Numbering -------------------------------------------------------------------------------

std::string DocumentStem(const std::string& kind, bool companyVariant) {
  struct TStemRow {
    std::string_view Kind;
    std::string_view Stem;
  };
  // Kinds with the same stem share one number series: PV and APPAY both advance nextPVno, INV and
  // ARINV both advance nextINVno.
  static constexpr TStemRow kStems[] = {
      {"PC", "PC"},          {"PV", "PV"},          {"APPAY", "PV"},     {"JV", "JV"},
      {"RT", "RCT"},         {"ARDN", "DN"},        {"ARCN", "CN"},      {"APDN", "CDN"},
      {"INV", "INV"},        {"ARINV", "INV"},      {"BL", "BL"},        {"DO", "DO"},
      {"GR", "GRN"},         {"OT", "OT"},          {"WC", "WC"},        {"EX", "EX"},
      {"QT", "QT"},          {"PO", "PO"},          {"APCN", "CCN"},     {"SA", "SA"},
      {"CSN", "CSN"},        {"CSNS", "CSNSALE"},   {"CSNR", "CSNRETN"}, {"CSNCRETN", "CSNCRETN"},
      {"CSNCSALE", "CSNCSALE"},
  };
  // Neither PR nor TT is in the table, so without the variant both end at OT. With it TT moves to
  // PC, while PR gets OT either way.
  if (companyVariant && kind == "PR") return "OT";
  if (companyVariant && kind == "TT") return "PC";
  // The comparison is exact and case-sensitive, so "pc" finds no row and falls through to OT.
  for (const TStemRow& row : kStems) {
    if (row.Kind == kind) return std::string(row.Stem);
  }
  return "OT";
}

// The suffix keeps its blanks, so a separator can be stored in it: " PC ", 7, width 5 and " /A"
// give "PC00007 /A".
std::string FormatDocumentNumber(const std::string& prefix, int64_t number, int32_t width,
                                 const std::string& suffix) {
  return Trim(prefix) + Trim(ZeroPad(number, width)) + suffix;
}

namespace {
// Lost races a draw outside a transaction on `prefer` tolerates before it gives up.
constexpr int kDrawAttempts = 1000;
}  // namespace

// Reads the counter, formats the number, then advances the counter with an update that succeeds
// only if the value is still the one read. The loop is left only after an update that changed a
// row, so a number formatted in a lost round is overwritten and never returned.
std::string DrawDocumentNumber(const std::string& stem) {
  // The stem comes from the fixed table of DocumentStem; it names columns, never values.
  const std::string next = "next" + stem + "no";
  std::string result;
  InCompanyTransaction({"prefer"}, [&] {
    // Inside the transaction no other writer can change the counter until it ends. A caller's
    // transaction over other tables does not hold `prefer`: the update then takes the counter
    // only while it still holds the value read, and a lost race reads again. A run that draws
    // many numbers in a work scope keeps the three statements prepared.
    for (int attempt = 0;; ++attempt) {
      // The column names are put together from the stem: RCT reads RCTprefix, nextRCTno, RCTlpad
      // and RCTsuffix. The aliases let the code below use the same field names for every stem.
      TScopeStatement read("select " + stem + "prefix as cPrefix, " + next + " as nNext, " + stem +
                           "lpad as nPad, " + stem + "suffix as cSuffix from prefer");
      read->Open();
      TField* stored = read->FieldByName("nNext");
      // Remembered separately because in SQL a comparison with NULL is never true: an empty
      // counter must be matched with "is null" in the update below.
      const bool wasNull = stored->IsNull();
      const int32_t old = stored->AsInteger();
      // The number issued and the value read are kept apart. A stored 0 issues 1 and writes 2,
      // while the update still has to look for the 0 that is in the table.
      const int64_t number = std::max<int64_t>(1, old);
      result = FormatDocumentNumber(read->FieldByName("cPrefix")->AsString(), number,
                                    read->FieldByName("nPad")->AsInteger(),
                                    read->FieldByName("cSuffix")->AsString());
      read->Close();
      // If two callers both read 40, the first update writes 41; the second then finds no row with
      // 40, changes nothing and goes round again to read 41.
      TScopeStatement take("update prefer set " + next + "=:nNext where " + next +
                           (wasNull ? " is null" : "=:nOld"));
      take->ParamByName("nNext")->SetValue(Variant(static_cast<int32_t>(number + 1)));
      if (!wasNull) take->ParamByName("nOld")->SetValue(Variant(old));
      take->ExecSQL();
      if (take->RowsAffected() > 0) break;
      // The count starts at 0, so the exception comes with the 1001st lost round. It leaves the
      // transaction body without a number having been taken.
      if (attempt >= kDrawAttempts) {
        throw std::runtime_error("The document counter " + next +
                                 " is changing too often to draw a number; please retry");
      }
    }
  });
  return result;
}

// A numeric kind is first turned into its source document, and only then into a stem: type "8"
// with srcdoc "PV" draws from the PV counter. Other kinds go straight to DocumentStem.
std::string NextDocumentNumber(const std::string& kind) {
  std::string docKind = kind;
  if (IsNumberText(kind)) {
    TScopeStatement type("select srcdoc from gltype where typeno=:cTypeno", {{"cTypeno", Variant(kind)}});
    type->Open();
    docKind = type->Eof() ? std::string() : type->FieldByName("srcdoc")->AsString();
    type->Close();
    // A missing type row and a blank srcdoc are treated alike. "NA" has no row in the stem table,
    // so both draw from the OT counter.
    if (Trim(docKind).empty()) docKind = "NA";
  }
  const std::string number = DrawDocumentNumber(DocumentStem(docKind, CustomerVariantB));
  // The shared preferences query shows the new counter.
  if (TTabraQuery* prefer = FindSharedQuery("qryPrefer"); prefer != nullptr && prefer->Active()) {
    prefer->Close();
    prefer->Open();
  }
  return number;
}

// The table must already stand on the wanted category, as the counter, prefix, width and suffix
// are all taken from its current row. The code carries the number held from before the increment:
// a stored 7 issues 7 and leaves 8, a stored 0 issues 1 and leaves 2.
std::string NextAssetCode(TTabraTable& assetcat) {
  const int64_t number = std::max<int64_t>(1, assetcat.FieldByName("catnextno")->AsInteger());
  assetcat.Edit();
  assetcat.FieldByName("catnextno")->SetAsInteger(static_cast<int32_t>(number + 1));
  PostTable(assetcat);
  return FormatDocumentNumber(assetcat.FieldByName("catprefix")->AsString(), number,
                              assetcat.FieldByName("catlpad")->AsInteger(),
                              assetcat.FieldByName("catsuffix")->AsString());
}

// --- Code look-ups ---------------------------------------------------------------------------

namespace {

// Describes one master file for the different ways of reaching it: Table for the table object,
// Query for the shared query, and Kind as the table name in a statement. The two columns apply to
// all of them.
struct TMasterKind {
  std::string_view Kind;       // also the table
  std::string_view Table;      // component name of the table object
  std::string_view Query;      // component name of the shared look-up query
  std::string_view CodeColumn;
  std::string_view NameColumn;
};

const TMasterKind& MasterKind(const std::string& kind) {
  static constexpr TMasterKind kKinds[] = {
      {"ardata", "tblArdata", "qryArdata", "arpcode", "arpname"},
      {"apdata", "tblApdata", "qryApdata", "arpcode", "arpname"},
      {"stokdat", "tblStokdat", "qryStokdat", "code", "name"},
      {"glac", "tblGlac", "qryGlac", "glcode", "glname"},
      {"sp", "tblSp", "qrySp", "code", "name"},
  };
  for (const TMasterKind& k : kKinds) {
    if (k.Kind == kind) return k;
  }
  // The index depends on the order of the rows above: "sp" must stay the fifth, or unlisted kinds
  // would be looked up in another master file.
  return kKinds[4];  // any other kind: the salesmen
}

// While this flag is set, the look-ups below prefer the table objects to the shared queries.
bool RebuildRunning() { return SettingsBlock[slot::RebuildRunning].AsBoolean(); }

// Gives null when the data module does not exist. The look-ups test for null and then go on to the
// shared query or a statement.
TTabraTable* TableObject(const TMasterKind& k) {
  return dtaMod != nullptr ? dtaMod->FindTable(k.Table) : nullptr;
}

// A table name a caller may address: lower-case letters and digits only.
bool IsPlainTableName(std::string_view name) {
  // The test for an empty name is needed because all_of is true for an empty range.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

}  // namespace

// The first source available gives the final answer: the table object during a rebuild, then the
// shared query, then a statement. A miss in one source is not retried in the next.
int32_t FindRecordByCode(const std::string& text, const std::string& kind, int byName) {
  const TMasterKind& k = MasterKind(kind);
  const std::string column(byName == 1 ? k.NameColumn : k.CodeColumn);
  if (RebuildRunning()) {
    if (TTabraTable* table = TableObject(k); table != nullptr) {
      // A negative result is raised to 0, the value that tells callers there is no such record.
      return std::max(0, FindKeyInteger(Variant(text), *table, column, "record", true));
    }
  }
  if (TTabraQuery* query = FindSharedQuery(k.Query); query != nullptr) {
    return LookupInteger(Variant(text), *query, column, "record", true);
  }
  // Table and column names come from the fixed list of kinds, and the text searched for is passed
  // as a parameter, so an apostrophe in a name does not end the literal.
  return SqlScalarInt("select record from " + std::string(k.Kind) + " where " + column +
                          "=:cText",
                      "record", "Default", kDataDatabase, {{"cText", Variant(text)}});
}

// The reverse of FindRecordByCode, matching on record and returning the code column. Here the
// shared query is used only while it is open; otherwise the code is read with a statement.
std::string GetCodeOfRecord(int32_t record, const std::string& kind) {
  const TMasterKind& k = MasterKind(kind);
  const std::string column(k.CodeColumn);
  if (RebuildRunning()) {
    if (TTabraTable* table = TableObject(k); table != nullptr) {
      return FindKeyString(Variant(record), *table, "record", column, true);
    }
  }
  if (TTabraQuery* query = FindSharedQuery(k.Query); query != nullptr && query->Active()) {
    return LookupString(Variant(record), *query, "record", column, true);
  }
  // An unknown kind names its table; only a plain table name goes into the statement.
  if (!IsPlainTableName(kind)) return {};
  // Kept prepared for a work scope: checks look up a code per row.
  TScopeStatement q("select " + column + " from " + kind + " where record=:nRecord", {{"nRecord", Variant(record)}});
  q->Open();
  return q->Eof() ? std::string() : q->FieldByName(column)->AsString();
}

// --- In-use checks ---------------------------------------------------------------------------

namespace {

// Condition takes two forms, told apart by ProbeSql: a bare column name, or a full condition that
// already contains :nRecord. An empty Table stands for the company list file.
struct TProbe {
  std::string_view Table;
  std::string_view Condition;  // on :nRecord
};
struct TInUseKind {
  std::string_view Kind;
  std::vector<TProbe> Probes;
};

// Makes one probe per table for a column that has the same name in all of them. The probes hold
// views, not copies, so the names passed in must outlive the list; string literals do.
std::vector<TProbe> ByColumn(std::initializer_list<std::string_view> tables,
                             std::string_view column) {
  std::vector<TProbe> probes;
  for (std::string_view t : tables) probes.push_back({t, column});
  return probes;
}

// Built on first use and then kept. A new table that refers to a master record needs a probe here,
// or CheckInUse will report the record as free. Some probes need more than a column: gltran holds
// a type number, so the gltype probe translates the record first, and the glac probe on its own
// table leaves out the account itself.
const std::vector<TInUseKind>& InUseKinds() {
  static const std::vector<TInUseKind> kinds = {
      {"sp", {{"sales", "sprecno"}, {"ardata", "arpsprecno"}, {"price", "arpsprecno"}}},
      {"area", {{"sales", "arearecno"}, {"ardata", "arparearecno"}}},
      {"arptype", {{"ardata", "arpdtyperecno"}}},
      {"indcode", {{"arptype", "indcoderecno"}}},
      {"paytype", {{"sales", "payrecno"}}},
      // Every table that names a stock item, movements and opening stock included, so that a
      // delete never leaves ledger rows without their item.
      {"stokdat", ByColumn({"salesdet", "price", "arcn2", "ardn2", "apcn2", "apdn2", "apinv2",
                            "item2inv", "stokadj2", "stokmove", "stokob", "consign2", "quote2",
                            "porder2", "wcbill2", "warranty", "wclaims"},
                           "stkrecno")},
      {"ardata",
       {{"sales", "arprecno"}, {"price", "arprecno"}, {"arcn", "arprecno"}, {"ardn", "arprecno"},
        {"arpgl", "debtor and arprecno=:nRecord"}, {"bdebts", "arprecno"},
        {"item2inv", "arprecno"}, {"quote", "arprecno"},
        // A debtor with only opening items, a consignment delivery, a warranty bill or a
        // warranty is in use too.
        {"arledger", "arprecno"}, {"consign", "arprecno"}, {"wcbill", "arprecno"},
        {"warranty", "arprecno"}}},
      {"apdata",
       {{"apinv", "arprecno"}, {"apcn", "arprecno"}, {"apdn", "arprecno"},
        {"arpgl", "not debtor and arprecno=:nRecord"}, {"porder", "arprecno"},
        {"apledger", "arprecno"}}},
      {"warranty", {{"wclaims", "wrecno"}}},
      {"assetcat", {{"asset", "catrecno"}}},
      {"asset", {{"aledger", "farecno"}}},
      {"leave", {{"leaveemp", "leaverecno"}}},
      {"taxanly", {{"taxcode", "anlyrecno"}}},
      {"taxcode", [] {
         // Built in a lambda called on the spot, because the list from ByColumn has to be extended
         // before it goes into the initializer.
         auto probes = ByColumn({"stokdat", "gltran2", "sales", "salesdet", "arcn", "arcn2", "ardn",
                                 "ardn2", "apinv", "apinv2", "apcn", "apcn2", "apdn", "apdn2",
                                 "quote", "quote2", "porder", "porder2", "consign", "consign2",
                                 "item2inv", "exclaim2", "bdebts", "gledger"},
                                "taxrecno");
         // A stock item holds two tax codes, so stokdat is probed twice: for taxrecno in the list
         // above and for purtaxrecno here.
         probes.push_back({"stokdat", "purtaxrecno"});
         // The preferences' default tax codes of new sales and purchase lines.
         probes.push_back({"prefer", "defsaletaxrecno=:nRecord or defpurtaxrecno=:nRecord"});
         return probes;
       }()},
      {"gltype",
       {{"gltran", "trantype in (select typeno from gltype where record=:nRecord)"}}},
      {"batchgt", {{"gltran", "batchrecno"}}},
      {"batchdi", {{"sales", "batchrecno"}}},
      {"batchdc", {{"arcn", "batchrecno"}}},
      {"batchdd", {{"ardn", "batchrecno"}}},
      {"batchci", {{"apinv", "batchrecno"}}},
      {"batchcc", {{"apcn", "batchrecno"}}},
      {"batchcd", {{"apdn", "batchrecno"}}},
      {"batchdn", {{"consign", "batchrecno"}}},
      {"batchsa", {{"stokadj", "batchrecno"}}},
      {"glac",
       {{"gltran2", "glrecno"}, {"gledger", "glrecno"}, {"apinv", "ctrlrecno"},
        {"apinv2", "glrecno"}, {"arcn", "ctrlrecno"}, {"arcn2", "glrecno"},
        {"arinv", "ctrlrecno"}, {"arinv2", "glrecno"},
        {"receipt", "bchargerecno=:nRecord or bankrecno=:nRecord or ctrlrecno=:nRecord"},
        {"receipt2", "glrecno"}, {"sales", "ctrlrecno"}, {"salesdet", "glrecno"},
        {"cwbank", "glrecno"}, {"exlimit", "glrecno"}, {"item2inv", "glrecno"},
        // Every other row that names an account: deleting one of these accounts would leave
        // tax postings, stock defaults, documents, claims or the preferences' defaults pointing
        // at a missing account.
        {"taxcode", "glrecno"}, {"stokdat", "salerecno=:nRecord or purrecno=:nRecord"},
        {"glac", "(grprecno=:nRecord or fadepnrecno=:nRecord) and record<>:nRecord"},
        {"ardn", "ctrlrecno"}, {"ardn2", "glrecno"}, {"apcn", "ctrlrecno"}, {"apcn2", "glrecno"},
        {"apdn", "ctrlrecno"}, {"apdn2", "glrecno"}, {"consign", "ctrlrecno"},
        {"consign2", "glrecno"}, {"quote", "ctrlrecno"}, {"quote2", "glrecno"},
        {"porder", "ctrlrecno"}, {"porder2", "glrecno"}, {"wcbill", "ctrlrecno"},
        {"wcbill2", "glrecno"}, {"gltran", "defglrecno"}, {"expay2", "glrecno"},
        {"exclaim", "payglrecno"}, {"exclaim2", "glrecno"}, {"wclaims", "glrecno"},
        {"prefer",
         "defsales=:nRecord or defsalesretn=:nRecord or defbcharge=:nRecord or "
         "defrcvbank=:nRecord or defpaybank=:nRecord or defcashsale=:nRecord or "
         "defcashpur=:nRecord or defpurchases=:nRecord or defpurchasesretn=:nRecord or "
         "defdiscallowed=:nRecord or defdiscrcv=:nRecord or defdrctrl=:nRecord or "
         "defcrctrl=:nRecord or defroundingadj=:nRecord or defglcode=:nRecord"}}},
      {"quote", {{"sales", "qtrecno"}}},
      {"porder", {{"apinv", "porecno"}}},
      {"cwbank", {{"cwchq", "cwbankrecno"}, {"cwlog", "cwbankrecno"}}},
      {"employee", {{"exclaim", "emprecno"}, {"exlimit", "emprecno"}}},
      {"user", ByColumn({"userlog", "remind", "gledger", "aledger", "arledger", "apledger",
                         "gltran"},
                        "userrecno")},
      {"cosele", {{"", "corecno"}}},  // the program directory's company list
      {"stokcat", {{"stokdat", "catrecno"}}},
      {"csncrct", {{"csncsal2", "csnrecno"}, {"csncret2", "csnrecno"}}},
      {"sales", {{"csnsale", "invrecno"}}},
  };
  return kinds;
}

// Table "sales" with "sprecno" becomes "select record from sales where sprecno=:nRecord top 1".
// One row is enough, since the caller only asks whether there is any.
std::string ProbeSql(const TProbe& probe) {
  const std::string table = probe.Table.empty()
                                ? "\"" + ProgramDir + "\\colist.dat\""
                                : std::string(probe.Table);
  // A colon marks a complete condition, which is used unchanged; anything else is taken as a
  // column and compared with :nRecord.
  const std::string condition = probe.Condition.find(':') == std::string_view::npos
                                    ? std::string(probe.Condition) + "=:nRecord"
                                    : std::string(probe.Condition);
  return "select record from " + table + " where " + condition + " top 1 ";
}

}  // namespace

// Runs the probes in their listed order and stops at the first that finds a row, so a free record
// costs the full list of queries. A kind that is not listed is answered before any query is made.
bool CheckInUse(int32_t record, const std::string& kind) {
  const auto& kinds = InUseKinds();
  const auto it = std::find_if(kinds.begin(), kinds.end(),
                               [&](const TInUseKind& k) { return k.Kind == kind; });
  if (it == kinds.end()) return false;
  TCursorGuard hourglass(TCursor::HourGlass);
  auto query = NewQuery();
  for (const TProbe& probe : it->Probes) {
    SetQuerySql(*query, ProbeSql(probe), {{"nRecord", Variant(record)}});
    query->Open();
    const bool found = !query->IsEmpty();
    // The same query object serves the next probe, so it is closed before its statement is
    // replaced.
    query->Close();
    if (found) return true;
  }
  return false;
}

}  // namespace tb
