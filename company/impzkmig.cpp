/*
 * Replaces a company's data with that of an earlier product's data directory, in 22 steps run in a
 * fixed order inside one company transaction. Source files are read through SQL as quoted table
 * names, and records get new numbers, so links between tables are rebuilt by looking up
 * upper-cased codes instead of copying record numbers. The order matters: accounts, areas,
 * salesmen, stock items and parties have to be in place before the preferences, documents and
 * ledgers that refer to them. RunMigration checks the directory, then runs the steps, which report
 * through optional callbacks. A failure surfaces as TMigrationError naming the step, and the
 * current-user globals take their new values as a set only after the transaction has ended.
 */
#include "company/impzkmig.h"

#include <sys/stat.h>

#include <map>
#include <memory>

#include "app/data/dtatemp.h"
#include "app/data/settings.h"
#include "app/forms/savetx.h"
#include "app/helpers/rounding.h"
#include "app/services/passwords.h"
#include "app/services/sqlrun.h"
#include "app/services/dslookup.h"
#include "company/boundsql.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/db/fieldread.h"
#include "platform/os/osnames.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// False also when stat fails, so a missing path and an unreadable one look the same to the caller.
bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Accepts regular files only; a directory that happens to carry a source file's name does not
// count.
bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Adds a slash only when the directory does not already end in either kind of separator: "/old/"
// and "/old" both give "/old/prefer.dat". An empty directory would give a path at the root, which
// is why CheckMigrationDirectory turns blank input away first.
std::string Joined(const std::string& dir, const std::string& name) {
  if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) return dir + name;
  return dir + "/" + name;
}

// The source file as it exists in the directory, its name matched without regard to case.
bool SourceFileExists(const std::string& dir, const std::string& name) {
  // The name is resolved first, so "PREFER.DAT" is satisfied by a file stored as "prefer.dat".
  return IsFile(ResolveExistingPath(Joined(dir, name)));
}

// Indexed by step number in Run, so entry n must describe step n of the list there. Adding or
// moving a step means changing both lists, and also the step numbers 4, 5 and 10 that Run tests
// for.
const std::vector<std::string> kStepTexts = {
    "Removing and importing area codes...",
    "Removing and importing salesmen codes...",
    "Removing and importing debtor type codes...",
    "Removing user logs...",
    "Removing and importing user names...",
    "Removing and importing GL codes...",
    "Removing and importing preferences...",
    "Removing and importing stock codes...",
    "Removing stock receipts/adjustments/movement...",
    "Removing asset ledger...",
    "Removing and importing debtor codes...",
    "Removing and importing debtor invoices...",
    "Removing debtor credit notes...",
    "Removing debtor debit notes...",
    "Removing and importing creditor codes...",
    "Removing and importing creditor invoices...",
    "Removing creditor credit notes...",
    "Removing creditor debit notes...",
    "Removing and importing opening GL balances...",
    "Removing and importing GL transactions...",
    "Removing and importing opening debtor balances...",
    "Removing and importing opening creditor balances...",
};

// Every table of the company the run writes.
const std::vector<std::string> kTouchedTables = {
    "area",     "sp",      "arptype", "userlog", "mnpsmain", "glac",    "taxcode",  "prefer",  "stokdat",
    "stokrct",  "stokrct2", "stokadj", "stokadj2", "stokmove", "stokob", "aledger",  "asset",   "assetcat",
    "ardata",   "sales",   "salesdet", "arcn",    "arcn2",    "arcninv", "ardn",     "ardn2",   "ardninv",
    "apdata",   "apinv",   "apinv2",  "apcn",    "apcn2",    "apcninv", "apdn",     "apdn2",   "apdninv",
    "gledger",  "gltran",  "gltran2", "arpgl",   "arledger", "apledger"};

// The code of the non-stock item the migrated documents' lines take.
constexpr const char* kNonStockCode = "!NS";

// One string may hold several statements separated by semicolons, as the delete steps do.
// Arguments are matched to the ":name" placeholders by name.
void Exec(const std::string& sql, const TSqlArgs& args = {}) { ExecSql(sql, "Default", kDataDatabase, args); }

// Reads the first column of the first row. No row gives 0, the same as a stored zero, so callers
// that need a real record test for a value above 0.
int32_t ScalarInt(const std::string& sql, const TSqlArgs& args = {}) {
  auto q = OpenBoundSelect(sql, args);
  return q->Eof() ? 0 : static_cast<int32_t>(FieldNumber(*q, q->Fields()[0]->FieldName()));
}

// Hands the value on as a variant in the field's own type, which suits dates and other columns
// that are copied without conversion.
Variant FieldValue(const TTabraQuery& q, const std::string& name) { return q.FieldByName(name)->AsVariant(); }

// code -> record of a company table.
std::map<std::string, int32_t> CodeRecords(const std::string& table, const std::string& codeColumn) {
  std::map<std::string, int32_t> out;
  auto q = OpenBoundSelect("select record, " + codeColumn + " from " + table);
  // emplace keeps the first record when a code occurs twice. The keys are the codes as stored and
  // the map compares case, so lookups depend on the imports writing upper(code) and on the source
  // queries selecting upper(code) too.
  for (; !q->Eof(); q->Next()) out.emplace(FieldText(*q, codeColumn), static_cast<int32_t>(FieldNumber(*q, "record")));
  return out;
}

// Gives -1 for an unknown code. Some callers skip the row on that, while others store the -1 as
// the link, so changing this value changes what lands in the tables.
int32_t Find(const std::map<std::string, int32_t>& codes, const std::string& code) {
  const auto it = codes.find(code);
  return it == codes.end() ? -1 : it->second;
}

// One migration run. The steps hand nothing to each other in memory except through the database:
// each one reads the code-to-record maps it needs afresh, because the record numbers are new after
// every import.
class TMigration {
 public:
  TMigration(const std::string& dir, bool variantB, const TMigrationProgress& progress)
      : dir_(dir), b_(variantB), progress_(progress) {}

  void Run();

 private:
  // The source file in double quotes: the directory as typed, the file as it exists.
  std::string Src(const std::string& file) const {
    // The path becomes a quoted table name inside the SQL text. A double quote in the directory
    // would end that name early, so CheckMigrationDirectory refuses such a directory beforehand.
    const std::string found = ResolveExistingPath(Joined(dir_, file));
    return "\"" + found + "\"";
  }
  // Chooses between the column names of the two source layouts. L("vref", "tranno") gives "vref"
  // for the standard one and "tranno" for variant B; the queries then alias the result to one name
  // so the loops need not care.
  const char* L(const char* standard, const char* second) const { return b_ ? second : standard; }
  // Does nothing when the caller set no gauge callback. The importing loops finish with Gauge(0,
  // 100) to put the gauge back to its start.
  void Gauge(int position, int maximum) const {
    if (progress_.Gauge) progress_.Gauge(position, maximum);
  }
  int RowCount(TTabraQuery& q) const { return q.RecordCount(); }

  void ReplaceCodes(const std::string& table, const std::string& columns, const std::string& selected,
                    const std::string& file);
  void Users();
  void Accounts();
  void Preferences();
  void StockItems();
  void Debtors();
  void Invoices(bool debtors);
  void GlOpening();
  void GlTransactions();
  void PartyOpening(bool debtors);
  int32_t FirstBatch(const std::string& module);
  void NonStockItem(int32_t& record, std::string& name);

  std::string dir_;
  bool b_;
  // Held by reference, so the caller's progress object must outlive the run.
  const TMigrationProgress& progress_;
};

// The insert pairs columns with selected expressions by position, so both lists need the same
// length and order. The source record numbers are not carried over in these lists; whatever links
// to the table has to be found again by code.
void TMigration::ReplaceCodes(const std::string& table, const std::string& columns, const std::string& selected,
                              const std::string& file) {
  Exec("delete from " + table);
  Exec("insert into " + table + " (" + columns + ") select " + selected + " from " + Src(file));
}

// Replaces all users with the source's. The source name serves as both login name and real name,
// and each user receives the same module list, made of every module in the program's own
// mdaccess.dat. Run looks up the current user again straight after this step.
void TMigration::Users() {
  Exec("delete from mnpsmain");
  std::string modules;
  {
    auto q = OpenBoundSelect("select module from \"" + ProgramDir + "\\mdaccess.dat\"");
    // Each module is wrapped in underscores, so modules A and B give "_A__B_".
    for (; !q->Eof(); q->Next()) modules += "_" + FieldText(*q, "module") + "_";
  }
  TBoundStatement insert(
      "insert into mnpsmain (name, password, access, override, realname, modules) values (:cName, :cPassword, "
      ":nAccess, :lOverride, :cRealname, :cModules)");
  auto q = OpenBoundSelect("select name, password, access, override from " + Src("mnpsmain.dat"));
  for (; !q->Eof(); q->Next()) {
    const Variant name = FieldValue(*q, "name");
    // The earlier product kept passwords as typed: they are stored as hashes here.
    insert.Run({{"cName", name},
                {"cPassword", Variant(HashPassword(FieldText(*q, "password")))},
                {"nAccess", FieldValue(*q, "access")},
                {"lOverride", Variant(FieldFlag(*q, "override"))},
                {"cRealname", name},
                {"cModules", Variant(modules)}});
  }
}

// Replaces the chart of accounts, rebuilds the links between accounts, makes sure the four GST
// accounts exist and repairs the tax codes' account links. It must run before the steps that look
// up account codes.
void TMigration::Accounts() {
  Exec("delete from glac");
  std::string columns = "glcode, glname, gltype, finorder, fincategory, glcurr, glcurr0, glast, glast0, ";
  // Adds the numbered columns glcurr1 to glcurr24, glast1 to glast24 and glb1 to glb24, 72 in all.
  for (const char* stem : {"glcurr", "glast", "glb"})
    for (int i = 1; i <= 24; ++i) columns += stem + std::to_string(i) + ", ";
  // Drops the ", " left after the last column, which would break the statement.
  columns.resize(columns.size() - 2);
  std::string selected = columns;
  // "glcode" is the first six characters of the list; only the select side is changed, so the
  // codes arrive in upper case while the insert still names the plain column. The list must
  // therefore keep starting with glcode.
  selected.replace(0, 6, "upper(glcode)");
  Exec("insert into glac (" + columns + ") select " + selected + " from " + Src("glac.dat"));
  // Read after the insert so that it holds the new record numbers. The loops below use it both for
  // the links and to see which GST accounts are there already.
  auto codes = CodeRecords("glac", "glcode");
  // Accumulated-depreciation and group-account links, through the codes.
  for (const auto& [link, column] : {std::pair<const char*, const char*>{"fadepnrecno", "fadepnrecno"},
                                     std::pair<const char*, const char*>{"grprecno", "grprecno"}}) {
    // The source file is joined to itself to turn a link by source record number into a pair of
    // codes. If account 12 with code A100 links to record 40 with code A200, the row is (A100,
    // A200), which can be looked up in the new table.
    auto q = OpenBoundSelect(std::string("select upper(a.glcode) as glcode, upper(b.glcode) as linkcode from ") +
                        Src("glac.dat") + " a left join " + Src("glac.dat") + " b on (a." + link +
                        "=b.record) where a." + link + ">0");
    TBoundStatement update(std::string("update glac set ") + column + "=:nLink where record=:nRecord");
    for (; !q->Eof(); q->Next()) {
      const int32_t own = Find(codes, FieldText(*q, "glcode"));
      const int32_t target = Find(codes, FieldText(*q, "linkcode"));
      // Both ends must exist in the new chart; otherwise the link is left as the insert made it.
      if (own > 0 && target > 0) update.Run({{"nLink", Variant(target)}, {"nRecord", Variant(own)}});
    }
  }
  struct TGstAccount {
    const char *Code, *Name, *Category;
    int Order;
  };
  const TGstAccount gst[] = {{"INPTAX", "GST - Input Tax", "CA", 3},
                             {"OUTTAX", "GST - Output Tax", "CL", 2},
                             {"ZEROTAX", "GST - Zero Tax", "CA", 3},
                             {"XMTAX", "GST - Exempt", "CA", 3}};
  for (const TGstAccount& a : gst) {
    // An account with this code that came from the source is kept as it is, name and category
    // included.
    if (codes.count(a.Code) != 0) continue;
    Exec("insert into glac (glcode, glname, gltype, fincategory, finorder) values (:cCode, :cName, 'BS', "
         ":cCategory, :nOrder)",
         {{"cCode", Variant(std::string(a.Code))},
          {"cName", Variant(std::string(a.Name))},
          {"cCategory", Variant(std::string(a.Category))},
          {"nOrder", Variant(a.Order)}});
  }
  // Reported here, once the accounts are in, because the method can return early below. Run
  // therefore skips its own report for this step.
  if (progress_.StepDone) progress_.StepDone();
  // Tax codes keep their rows; when one points at an account that is gone, every tax code of the
  // four GST groups is pointed at its group's account.
  if (ScalarInt("select coalesce(count(record),0) as nCount from taxcode where not glrecno in (select record from "
                "glac) ") <= 0)
    return;
  // Read again because the GST accounts just added are not in the earlier map. After this, each of
  // the four codes used below is found.
  codes = CodeRecords("glac", "glcode");
  const std::pair<const char*, const char*> groups[] = {
      {"INPTAX", "type='P' and rate>0 and left(code,2)<>'TX' and code<>'EP'"},
      {"OUTTAX", "left(type,1)='S' and rate>0 and left(code,2)<>'ES'"},
      {"ZEROTAX", "type='P' and rate=0 and left(code,2)<>'TX' and code<>'EP'"},
      {"ZEROTAX", "left(type,1)='S' and rate=0 and left(code,2)<>'ES'"},
      {"XMTAX", "type='P' and (left(code,2)='TX' or code='EP')"},
      {"XMTAX", "left(type,1)='S' and left(code,2)='ES'"}};
  // The conditions do not overlap, so a tax code takes at most one account and the order of the
  // updates has no effect. A sales code starting with "ES" at rate 0, for example, is left out of
  // the ZEROTAX condition and goes to XMTAX.
  for (const auto& [account, condition] : groups)
    Exec(std::string("update taxcode set glrecno=:nAccount where ") + condition,
         {{"nAccount", Variant(Find(codes, account))}});
}

// Replaces the company preferences but carries a few of the company's own settings across, then
// sets the default accounts by code. It needs the new chart of accounts, so it runs after
// Accounts.
void TMigration::Preferences() {
  std::string keptDir, keptGiFile;
  Variant keptLogUser(false), keptLogLines(0), keptDecPlaces(0);
  {
    // Has to be read before the delete below. With no row in prefer, the initial values false, 0
    // and 0 and the empty texts are what is written back.
    auto q = OpenBoundSelect("select impzkdir, impgifile, loguser, loglines, decplaces from prefer ");
    if (!q->Eof()) {
      keptDir = FieldText(*q, "impzkdir");
      keptGiFile = FieldText(*q, "impgifile");
      keptLogUser = Variant(FieldFlag(*q, "loguser"));
      keptLogLines = Variant(static_cast<int32_t>(FieldNumber(*q, "loglines")));
      keptDecPlaces = Variant(static_cast<int32_t>(FieldNumber(*q, "decplaces")));
    }
  }
  Exec("delete from prefer");
  std::string columns = "coname, conumber, coadd1, coadd2, coadd3, cotel1, cotel2, cofax, cocontact, coemail, cowebsite";
  // Each kind adds four columns; "inv" gives invprefix, invsuffix, invlpad and nextinvno.
  for (const char* kind : {"inv", "rct", "cn", "dn", "grn", "pc", "pv", "jv", "do", "bl", "ccn", "cdn"})
    columns += std::string(", ") + kind + "prefix, " + kind + "suffix, " + kind + "lpad, next" + kind + "no";
  columns +=
      ", fiscalmonth1, currentyear, entrydate1, entrydate2, viewdate1, viewdate2, age1, age2, age3, age4, age5, "
      "odmonth, pltitle, wantdledger, wantcledger, showbeta, svrinitpath, clientno, prncompdetvr, showtodo, "
      "expandcolist, grppl, grpbs, lastarinvcode, lastapinvcode";
  // The same column list serves both sides, since these names are alike in the source and in the
  // company table. The default accounts are left out because their values are source record
  // numbers.
  Exec("insert into prefer (" + columns + ") select " + columns + " from " + Src("prefer.dat"));
  // Puts the kept settings back. When no import directory was stored before, the directory of this
  // run is remembered instead.
  Exec("update prefer set impzkdir=:cDir, impgifile=:cFile, loguser=:lLog, loglines=:nLines, decplaces=:nPlaces",
       {{"cDir", Variant(keptDir.empty() ? dir_ : keptDir)},
        {"cFile", Variant(keptGiFile)},
        {"lLog", keptLogUser},
        {"nLines", keptLogLines},
        {"nPlaces", keptDecPlaces}});
  // Default accounts through the codes of the source's default accounts.
  const std::pair<const char*, const char*> defaults[] = {
      {"defdrctrl", "defdrctrl"},
      {"defsales", "defsales"},
      {L("defsalesreturn", "defsalesretn"), "defsalesretn"},
      {"defcrctrl", "defcrctrl"},
      {"defglcode", "defglcode"},
      {"defpurchases", "defpurchases"},
      {L("defpurchasesreturn", "defpurchasesretn"), "defpurchasesretn"},
      {"defrcvbank", "defrcvbank"},
      {"defpaybank", "defpaybank"},
      {L("defbankcharge", "defbcharge"), "defbcharge"},
      {"defdiscallowed", "defdiscallowed"},
      {L("defdiscreceived", "defdiscrcv"), "defdiscrcv"}};
  std::string select = "select ", joins;
  // Each default account needs its own join to the chart, so each takes the next letter as alias:
  // twelve pairs use b to m, and a stands for prefer itself.
  char alias = 'b';
  for (const auto& [source, target] : defaults) {
    // The first pair yields "upper(b.glcode) as cdefdrctrl" with a join on a.defdrctrl=b.record.
    // Naming the result after the target column lets the loop below find it the same way for both
    // source layouts.
    select += std::string(alias == 'b' ? "" : ", ") + "upper(" + alias + ".glcode) as c" + target;
    joins += std::string(" left join ") + Src("glac.dat") + " " + alias + " on (a." + source + "=" + alias +
             ".record)";
    ++alias;
  }
  auto q = OpenBoundSelect(select + " from " + Src("prefer.dat") + " a" + joins);
  // Without a source preferences row there is nothing to take default accounts from, and the tax
  // and cash defaults below are skipped as well.
  if (q->Eof()) return;
  const auto codes = CodeRecords("glac", "glcode");
  std::string sets;
  TSqlArgs args;
  for (const auto& [source, target] : defaults) {
    const int32_t record = Find(codes, FieldText(*q, std::string("c") + target));
    // A default whose account is unset or not found is left out of the update rather than set to
    // -1.
    if (record < 0) continue;
    sets += std::string(target) + "=:n" + target + ", ";
    args.emplace_back(std::string("n") + target, Variant(record));
  }
  args.emplace_back("nPurtax", Variant(ScalarInt("select record from taxcode where code='TX' ")));
  args.emplace_back("nSaletax", Variant(ScalarInt("select record from taxcode where code='SR' ")));
  // The collected part is either empty or ends in ", ", so the fixed assignments that follow make
  // a valid list in both cases.
  Exec("update prefer set " + sets + "defpurtaxrecno=:nPurtax, defsaletaxrecno=:nSaletax, emailyes=False", args);
  // Has to follow the update above, which sets defrcvbank and defpaybank; the cash defaults are
  // filled from those two only where they are zero or null.
  Exec("update prefer set defcashsale=defrcvbank where defcashsale=0 or defcashsale is null");
  Exec("update prefer set defcashpur=defpaybank where defcashpur=0 or defcashpur is null");
}

void TMigration::StockItems() {
  const std::string columns =
      "code, nonstock, barcode, name, fulldesc, ums, baseprice, baseprice1, baseprice2, baseprice3, baseprice4, "
      "baseprice5, reorder, minimum, maximum, costmethod, stdcost, binno, supp1, supp2, packing ";
  // "code, " is six characters long, so substr(6) gives the rest of the list and the code itself
  // is replaced by its upper-case form. The list must go on starting with exactly that text.
  ReplaceCodes("stokdat", columns, "upper(code), " + columns.substr(6), "stokdat.dat");
  // The documents' lines take the non-stock item "!NS", the code every part of the program makes
  // and recognises as the non-stock item (a non-stock code without "!" fails the validation). A
  // source item of that code becomes the non-stock item; otherwise one is added.
  if (ScalarInt("select count(*) from stokdat where code=:cCode", {{"cCode", Variant(kNonStockCode)}}) > 0) {
    Exec("update stokdat set nonstock=True where code=:cCode", {{"cCode", Variant(kNonStockCode)}});
    return;
  }
  Exec("insert into stokdat (code, nonstock, name, fulldesc, ums) values (:cCode, True, 'Non-Stock Item', "
       "'Non-Stock Item', 'EA')",
       {{"cCode", Variant(kNonStockCode)}});
}

// Imports the debtors, then links each to its area, salesman and industry by code. The area and
// salesman steps must have run; the industry table is not replaced by the run and is used as the
// company has it.
void TMigration::Debtors() {
  const std::string columns =
      "arpcode, arpname, arpadd1, arpadd2, arpadd3, arptel1, arptel2, arpfax, arpcp, arpterms, arpcredit, arpemail, "
      "arpwebsite, arpsp, arpstmt, arprmd, arpstmtbyemail ";
  // "arpcode, " is nine characters long, hence substr(9).
  ReplaceCodes("ardata", columns, "upper(arpcode), " + columns.substr(9), "ardata.dat");
  // Reported once the debtors are inserted, before the slower linking. Run leaves out its own
  // report for this step.
  if (progress_.StepDone) progress_.StepDone();
  const auto debtors = CodeRecords("ardata", "arpcode");
  const auto areas = CodeRecords("area", "code");
  const auto salesmen = CodeRecords("sp", "code");
  const auto industries = CodeRecords("indcode", "code");
  const auto first = [](const char* table) {
    return ScalarInt(std::string("select record, code from ") + table + " order by code");
  };
  // The record with the lowest code in each table, or 0 when the table is empty.
  const int32_t firstArea = first("area"), firstSp = first("sp"), firstInd = first("indcode");
  auto q = OpenBoundSelect("select upper(a.arpcode) as arpcode, upper(b.\"code\") as areacode, upper(c.\"code\") as spcode, "
                      "upper(d.\"code\") as indcode from " +
                      Src("ardata.dat") + " a left join " + Src("area.dat") + " b on (a.arparearecno=b.record) " +
                      "left join " + Src("sp.dat") + " c on (a.arpsprecno=c.record) left join " + Src("indcode.dat") +
                      " d on (a.arpmsicrecno=d.record)");
  TBoundStatement update(
      "update ardata set arparearecno=:nArea, arpsprecno=:nSp, arpmsicrecno=:nInd where record=:nRecord");
  const auto link = [](const std::map<std::string, int32_t>& codes, const std::string& code, int32_t fallback) {
    // Two cases differ here: a debtor with no code in the source gets the first area, salesman or
    // industry, while a code the company's table does not hold gives -1. Only the missing link
    // falls back.
    return code.empty() ? fallback : Find(codes, code);
  };
  for (; !q->Eof(); q->Next()) {
    const int32_t debtor = Find(debtors, FieldText(*q, "arpcode"));
    if (debtor < 0) continue;
    update.Run({{"nArea", Variant(link(areas, FieldText(*q, "areacode"), firstArea))},
                {"nSp", Variant(link(salesmen, FieldText(*q, "spcode"), firstSp))},
                {"nInd", Variant(link(industries, FieldText(*q, "indcode"), firstInd))},
                {"nRecord", Variant(debtor)}});
  }
}

// Takes the batch of the module with the lowest batchid, or -1 when there is none. The run only
// reads the batch table.
int32_t TMigration::FirstBatch(const std::string& module) {
  auto q = OpenBoundSelect("select record, batchid from batch where module=:cModule order by batchid", {{"cModule", Variant(module)}});
  return q->Eof() ? -1 : static_cast<int32_t>(FieldNumber(*q, "record"));
}

// Tries three choices in turn: the flagged "!NS" item, then the first non-stock item by code, then
// the first item of any kind. StockItems makes sure the first one succeeds when the steps run in
// order. With no items at all the record is -1 and the name is empty.
void TMigration::NonStockItem(int32_t& record, std::string& name) {
  auto q = OpenBoundSelect("select record, name, code from stokdat where code=:cCode and nonstock",
                           {{"cCode", Variant(kNonStockCode)}});
  if (q->Eof()) q = OpenBoundSelect("select record, name, code from stokdat where nonstock order by code");
  if (q->Eof()) q = OpenBoundSelect("select record, name, code from stokdat order by code");
  record = q->Eof() ? -1 : static_cast<int32_t>(FieldNumber(*q, "record"));
  name = q->Eof() ? "" : FieldText(*q, "name");
}

// Imports debtor or creditor invoices with one routine, as the two differ in table names and in
// the payment, salesman and area columns. The query returns a row per invoice line with the
// header's values repeated; a header is inserted when the party or number changes, and then every
// row adds a line under it.
void TMigration::Invoices(bool debtors) {
  const std::string header = debtors ? "sales" : "apinv";
  const std::string lines = debtors ? "salesdet" : "apinv2";
  const std::string party = debtors ? "ardata" : "apdata";
  Exec("delete from " + header + "; delete from " + lines + ";");
  int32_t item = -1;
  std::string itemName;
  NonStockItem(item, itemName);
  int32_t payMode = -1;
  if (debtors) {
    // Falls back to the first payment type returned when there is no ACCOUNT type; 0 means the
    // table is empty.
    payMode = ScalarInt("select record from paytype where code='ACCOUNT'");
    if (payMode <= 0) payMode = ScalarInt("select record from paytype");
  }
  const int32_t batch = FirstBatch(debtors ? "DI" : "CI");
  const auto parties = CodeRecords(party, "arpcode");
  const auto accounts = CodeRecords("glac", "glcode");
  std::map<int32_t, std::pair<int32_t, int32_t>> partyLinks;  // debtor -> salesman, area
  if (debtors) {
    auto q = OpenBoundSelect("select record, arpsprecno, arparearecno from ardata");
    for (; !q->Eof(); q->Next())
      partyLinks[static_cast<int32_t>(FieldNumber(*q, "record"))] = {
          static_cast<int32_t>(FieldNumber(*q, "arpsprecno")), static_cast<int32_t>(FieldNumber(*q, "arparearecno"))};
  }
  const std::string src = debtors ? "ar" : "ap";
  // Aliases bring both source layouts to the same result names. The ordering by party and number
  // keeps the rows of one invoice together, which the header test in the loop relies on.
  auto q = OpenBoundSelect(std::string("select c.arpcode, a.tranno, a.") + L("trandate", "\"date\"") +
                      " as trandate, a." + L("ref", "addref") + " as ref, a.amt as hdramt, upper(d.glcode) as " +
                      "ctrlglcode, a.remarks, upper(e.glcode) as detglcode, b.amt as detamt, a.record as hrec, b.record as " +
                      "lrec from " +
                      Src(src + "inv.dat") + " a left join " + Src(src + "inv2.dat") +
                      " b on (a.record=b.tranrecno) left join " + Src(party + ".dat") +
                      " c on (a.arprecno=c.record) left join " + Src("glac.dat") + " d on (a." +
                      L("glrecno", "ctrlrecno") + "=d.record) left join " + Src("glac.dat") +
                      " e on (b.glrecno=e.record) order by arpcode, tranno, hrec, lrec");
  // The three extra columns and their placeholders are added under the same condition, as the two
  // lists must match. Gross and net both take the source header's amount.
  TBoundStatement insertHeader(
      "insert into " + header + " (arprecno, \"date\", invno, " + (debtors ? "payrecno, sprecno, arearecno, " : "") +
      "othrref, ctrlrecno, grossamt, netamt, remarks, batchrecno) values (:nParty, :dDate, :cInvno, " +
      (debtors ? ":nPay, :nSp, :nArea, " : "") + ":cRef, :nCtrl, :nAmt, :nAmt, :cRemarks, :nBatch)");
  // The source line carries only an amount, so it becomes quantity 1 of the non-stock item: a line
  // of 250.00 gets unit price, gross amount and total of 250.00. The item's name fills both
  // descriptions.
  TBoundStatement insertLine("insert into " + lines +
                        " (salerecno, invno, invdate, glrecno, stkrecno, maindesc, adddesc, qty, unitp, grossamt, "
                        "total) values (:nHeader, :cInvno, :dDate, :nAccount, :nItem, :cDesc, :cDesc, 1, :nAmt, "
                        ":nAmt, :nAmt)");
  const int rows = RowCount(*q);
  std::string lastParty, lastNumber;
  bool started = false;
  int32_t headerRecord = 0;
  Variant date;
  for (int row = 0; !q->Eof(); q->Next(), ++row) {
    // The query selects this code as stored, so it is raised to upper case here to match the keys
    // in parties.
    const std::string code = UpperCase(FieldText(*q, "arpcode"));
    const std::string number = q->FieldByName("tranno")->AsString();
    // The started flag covers a first row whose party and number are both blank, which would
    // otherwise equal the empty starting values and leave its line without a header.
    if (!started || code != lastParty || number != lastNumber) {
      started = true;
      lastParty = code;
      lastNumber = number;
      const int32_t partyRecord = Find(parties, code);
      date = FieldValue(*q, "trandate");
      TSqlArgs args = {{"nParty", Variant(partyRecord)},
                       {"dDate", date},
                       {"cInvno", Variant(number)},
                       {"cRef", Variant(FieldText(*q, "ref"))},
                       {"nCtrl", Variant(Find(accounts, FieldText(*q, "ctrlglcode")))},
                       {"nAmt", Variant(FieldNumber(*q, "hdramt"))},
                       {"cRemarks", Variant(FieldText(*q, "remarks"))},
                       {"nBatch", Variant(batch)}};
      if (debtors) {
        // The salesman and area come from the debtor's new record, set earlier by Debtors, not
        // from the source invoice. A debtor that is not found gives -1 for both.
        const auto it = partyLinks.find(partyRecord);
        args.emplace_back("nPay", Variant(payMode));
        args.emplace_back("nSp", Variant(it == partyLinks.end() ? -1 : it->second.first));
        args.emplace_back("nArea", Variant(it == partyLinks.end() ? -1 : it->second.second));
      }
      insertHeader.Run(args);
      // Read directly after the insert, since the lines that follow need the new header's record.
      headerRecord = LastAutoIncRecord(header);
    }
    insertLine.Run({{"nHeader", Variant(headerRecord)},
                    {"cInvno", Variant(number)},
                    {"dDate", date},
                    {"nAccount", Variant(Find(accounts, FieldText(*q, "detglcode")))},
                    {"nItem", Variant(item)},
                    {"cDesc", Variant(itemName)},
                    {"nAmt", Variant(FieldNumber(*q, "detamt"))}});
    Gauge(row + 1, rows);
  }
  Gauge(0, 100);
}

// Empties the whole ledger and brings back only the source rows flagged as opening balances. They
// are written with type GLOB and the ob flag set, and an account that cannot be found is stored as
// -1.
void TMigration::GlOpening() {
  Exec("delete from gledger");
  const auto accounts = CodeRecords("glac", "glcode");
  auto q = OpenBoundSelect(std::string("select upper(b.glcode) as glcode, a.trandate, a.") + L("vref", "tranno") +
                      " as vref, a." + L("ckoref", "addref") + " as ckoref, a.\"desc\" as gdesc, a.debit, a.credit, " +
                      "a.sdesc from " + Src("gledger.dat") + " a left join " + Src("glac.dat") + " b on (a." +
                      L("glcoderecno", "glrecno") + "=b.record) where a.ob ");
  TBoundStatement insert(
      "insert into gledger (glrecno, trandate, tranno, addref, \"desc\", sdesc, debit, credit, trantype, ob) values "
      "(:nAccount, :dDate, :cTranno, :cAddref, :cDesc, :cSdesc, :nDebit, :nCredit, 'GLOB', True)");
  const int rows = RowCount(*q);
  for (int row = 0; !q->Eof(); q->Next(), ++row) {
    insert.Run({{"nAccount", Variant(Find(accounts, FieldText(*q, "glcode")))},
                {"dDate", FieldValue(*q, "trandate")},
                {"cTranno", Variant(FieldText(*q, "vref"))},
                {"cAddref", Variant(FieldText(*q, "ckoref"))},
                {"cDesc", Variant(FieldText(*q, "gdesc"))},
                {"cSdesc", Variant(FieldText(*q, "sdesc"))},
                {"nDebit", Variant(FieldNumber(*q, "debit"))},
                {"nCredit", Variant(FieldNumber(*q, "credit"))}});
    Gauge(row + 1, rows);
  }
  Gauge(0, 100);
}

// Imports GL transaction headers, their lines and the party applications attached to them. Three
// sets of new record numbers are needed at once: the header's for its lines, and both header's and
// line's for each application.
void TMigration::GlTransactions() {
  Exec("delete from gltran; delete from gltran2; delete from arpgl;");
  // The account type is kept next to the record because it decides below whether a line can carry
  // applications.
  std::map<std::string, std::pair<int32_t, std::string>> accounts;  // code -> record, type
  {
    auto g = OpenBoundSelect("select record, glcode, gltype from glac");
    for (; !g->Eof(); g->Next())
      accounts[FieldText(*g, "glcode")] = {static_cast<int32_t>(FieldNumber(*g, "record")), FieldText(*g, "gltype")};
  }
  const auto debtors = CodeRecords("ardata", "arpcode");
  const auto creditors = CodeRecords("apdata", "arpcode");
  const int32_t batch = FirstBatch("GT");
  // Read in source header and line order: the lines of one header come together, and a header
  // is told apart by its record, not by its number.
  auto q = OpenBoundSelect(std::string("select a.record, a.trantype, a.trandate, a.") + L("vref", "tranno") + " as vref, a." +
                      L("ckoref", "addref") + " as ckoref, a.\"desc\" as hdrdesc, a.amt as hdramt, a.payee, " +
                      "a.entrytype, upper(d.glcode) as glcode, b.\"desc\" as detdesc, b.debit, b.credit, b.record as lrec from " +
                      Src("gltran.dat") + " a left join " + Src("gltran2.dat") +
                      " b on (a.record=b.gltranrecno) left join " + Src("glac.dat") + " d on (b." +
                      L("glcoderecno", "glrecno") + "=d.record) where a.record>0 order by record, lrec");
  // Opened again for each line that may have applications, with only the parameter changed. The
  // same arprecno is joined to both debtors and creditors, and the row's debtor flag tells which
  // of the two codes counts.
  auto applications = NewQuery();
  SetQuerySql(*applications,
              "select a.invref, a.amt as appliedamt, a.debtor, upper(b.arpcode) as darpcode, upper(c.arpcode) as "
              "carpcode from " +
                  Src("arpgl.dat") + " a left join " + Src("ardata.dat") + " b on (a.arprecno=b.record) left join " +
                  Src("apdata.dat") + " c on (a.arprecno=c.record) where a.gltranrecno=:nGltranrecno ");
  TBoundStatement insertHeader(
      "insert into gltran (trantype, trandate, tranno, addref, payee, \"desc\", amt, entrytype, batchrecno, "
      "userrecno) values (:cTrantype, :dDate, :cTranno, :cAddref, :cPayee, :cDesc, :nAmt, :cEntrytype, :nBatch, "
      ":nUser)");
  TBoundStatement insertLine(
      "insert into gltran2 (gltranrecno, glrecno, \"desc\", debit, credit) values (:nHeader, :nAccount, :cDesc, "
      ":nDebit, :nCredit)");
  TBoundStatement insertApplication(
      "insert into arpgl (gltranrecno, gltranrecno2, arprecno, invref, amt, debtor) values (:nHeader, :nLine, "
      ":nParty, :cInvref, :nAmt, :lDebtor)");
  const int rows = RowCount(*q);
  int32_t sourceHeader = 0, headerRecord = 0;
  bool started = false;
  for (int row = 0; !q->Eof(); q->Next(), ++row) {
    const int32_t record = static_cast<int32_t>(FieldNumber(*q, "record"));
    if (!started || record != sourceHeader) {
      started = true;
      sourceHeader = record;
      // The user written here is the one Run set after the user import, so the record belongs to
      // the new user table.
      insertHeader.Run({{"cTrantype", FieldValue(*q, "trantype")},
                        {"dDate", FieldValue(*q, "trandate")},
                        {"cTranno", Variant(FieldText(*q, "vref"))},
                        {"cAddref", Variant(FieldText(*q, "ckoref"))},
                        {"cPayee", Variant(FieldText(*q, "payee"))},
                        {"cDesc", Variant(FieldText(*q, "hdrdesc"))},
                        {"nAmt", Variant(FieldNumber(*q, "hdramt"))},
                        {"cEntrytype", Variant(FieldText(*q, "entrytype"))},
                        {"nBatch", Variant(batch)},
                        {"nUser", Variant(CurrentUserRecord)}});
      headerRecord = LastAutoIncRecord("gltran");
    }
    // The left join returns such a header once, with its line columns null. The header is already
    // inserted at this point; only the line is skipped, and the gauge still moves on.
    if (q->FieldByName("debit")->IsNull() && q->FieldByName("credit")->IsNull() &&
        q->FieldByName("detdesc")->IsNull()) {
      Gauge(row + 1, rows);
      continue;  // a header without lines
    }
    const auto account = accounts.find(FieldText(*q, "glcode"));
    const double debit = FieldNumber(*q, "debit");
    insertLine.Run({{"nHeader", Variant(headerRecord)},
                    {"nAccount", Variant(account == accounts.end() ? -1 : account->second.first)},
                    {"cDesc", Variant(FieldText(*q, "detdesc"))},
                    {"nDebit", Variant(debit)},
                    {"nCredit", Variant(FieldNumber(*q, "credit"))}});
    const std::string type = account == accounts.end() ? "" : account->second.second;
    // Only accounts of type "DL" or "CL" lead to applications: "CL" is found at position 3, "BS"
    // not at all. The empty test is needed because find returns 0 for an empty text, which would
    // let a line without an account through.
    if (!type.empty() && std::string("DL_CL").find(type) != std::string::npos) {
      // Must be read before the inserts into arpgl below, while the line is still the latest
      // insert.
      const int32_t lineRecord = LastAutoIncRecord("gltran2");
      const bool debitLine = debit > 0;
      applications->Close();
      // The application file refers to source record numbers, so it is searched by the source
      // header and not by the new one.
      applications->ParamByName("nGltranrecno")->SetAsInteger(sourceHeader);
      applications->Open();
      for (; !applications->Eof(); applications->Next()) {
        const double applied = FieldNumber(*applications, "appliedamt");
        // Applications go to the line on their own side. A line with debit 500 takes an
        // application of 500 and passes over one of -200, a credit line does the reverse, and zero
        // amounts are dropped in both cases.
        if (debitLine ? applied <= 0 : applied >= 0) continue;
        const bool debtor = FieldFlag(*applications, "debtor");
        // The flag has to choose the map along with the code, since the same source number can
        // belong to a debtor and to a creditor.
        const int32_t partyRecord = debtor ? Find(debtors, FieldText(*applications, "darpcode"))
                                           : Find(creditors, FieldText(*applications, "carpcode"));
        insertApplication.Run({{"nHeader", Variant(headerRecord)},
                               {"nLine", Variant(lineRecord)},
                               {"nParty", Variant(partyRecord)},
                               {"cInvref", Variant(FieldText(*applications, "invref"))},
                               {"nAmt", Variant(applied)},
                               {"lDebtor", Variant(debtor)}});
      }
    }
    Gauge(row + 1, rows);
  }
  Gauge(0, 100);
}

// Works like GlOpening for the debtor or creditor ledger: the whole ledger is emptied and only
// rows flagged ob return, written with type OB. The parties must already be imported, as they are
// matched by code.
void TMigration::PartyOpening(bool debtors) {
  const std::string prefix = debtors ? "ar" : "ap";
  const std::string party = debtors ? "ardata" : "apdata";
  Exec("delete from " + prefix + "ledger");
  const auto parties = CodeRecords(party, "arpcode");
  // "left" is a reserved word in SQL, so the column is quoted and read under the name lft.
  auto q = OpenBoundSelect("select upper(b.arpcode) as arpcode, a.trandate, a.invref, a.ref, a.ckoref, a.debit, "
                      "a.\"left\" as lft, a.trantype from " +
                      Src(prefix + "ledger.dat") + " a left join " + Src(party + ".dat") +
                      " b on (a.arprecno=b.record) where a.ob ");
  TBoundStatement insert("insert into " + prefix +
                    "ledger (arprecno, trandate, invref, ref, ckoref, debit, \"left\", trantype, ob) values "
                    "(:nParty, :dDate, :cInvref, :cRef, :cCkoref, :nDebit, :nLeft, 'OB', True)");
  const int rows = RowCount(*q);
  for (int row = 0; !q->Eof(); q->Next(), ++row) {
    insert.Run({{"nParty", Variant(Find(parties, FieldText(*q, "arpcode")))},
                {"dDate", FieldValue(*q, "trandate")},
                {"cInvref", Variant(FieldText(*q, "invref"))},
                {"cRef", Variant(FieldText(*q, "ref"))},
                {"cCkoref", Variant(FieldText(*q, "ckoref"))},
                {"nDebit", Variant(FieldNumber(*q, "debit"))},
                {"nLeft", Variant(FieldNumber(*q, "lft"))}});
    Gauge(row + 1, rows);
  }
  Gauge(0, 100);
}

// Runs the steps in one transaction and afterwards applies the current user's new identity. The
// step counter is declared outside the try block so that the handler can tell which step failed.
void TMigration::Run() {
  size_t step = 0;
  const auto deletes = [](const std::string& script) { Exec(script); };
  // The position in this list is the step number, shared with kStepTexts. Codes come before what
  // refers to them: areas and salesmen before debtors, accounts before preferences, stock items
  // before invoices, and debtors and creditors before the GL transactions.
  const std::vector<std::function<void()>> steps = {
      [&] { ReplaceCodes("area", "code, name", "upper(code), name", "area.dat"); },
      [&] { ReplaceCodes("sp", "code, name, commrate", "upper(code), name, commrate", "sp.dat"); },
      [&] { ReplaceCodes("arptype", "code, name", "upper(code), name", "arptype.dat"); },
      [&] { deletes("delete from userlog"); },
      [&] { Users(); },
      [&] { Accounts(); },
      [&] { Preferences(); },
      [&] { StockItems(); },
      [&] {
        deletes("delete from stokrct; delete from stokrct2; delete from stokadj; delete from stokadj2; delete from "
                "stokmove; delete from stokob;");
      },
      [&] { deletes("delete from aledger; delete from asset; delete from assetcat;"); },
      [&] { Debtors(); },
      [&] { Invoices(true); },
      [&] { deletes("delete from arcn; delete from arcn2; delete from arcninv;"); },
      [&] { deletes("delete from ardn; delete from ardn2; delete from ardninv;"); },
      [&] {
        const std::string columns =
            "arpcode, arpname, arpadd1, arpadd2, arpadd3, arptel1, arptel2, arpfax, arpcp, arpterms, arpcredit, "
            "arpemail, arpwebsite ";
        ReplaceCodes("apdata", columns, "upper(arpcode), " + columns.substr(9), "apdata.dat");
      },
      [&] { Invoices(false); },
      [&] { deletes("delete from apcn; delete from apcn2; delete from apcninv;"); },
      [&] { deletes("delete from apdn; delete from apdn2; delete from apdninv;"); },
      [&] { GlOpening(); },
      [&] { GlTransactions(); },
      [&] { PartyOpening(true); },
      [&] { PartyOpening(false); },
  };
  // The user found again after the run; applied only when the whole run is committed.
  std::string userName;
  // Starting values only; they reach the globals solely when a user was found and its record is
  // above 0.
  int32_t userRecord = -1, userLevel = 9;
  bool userOverride = false;
  try {
    // The table list is passed along with the work, so a step that writes to a new table needs
    // that table added to kTouchedTables.
    InCompanyTransaction(kTouchedTables, [&] {
      for (step = 0; step < steps.size(); ++step) {
        if (progress_.StepStarted) progress_.StepStarted(kStepTexts[step]);
        steps[step]();
        // The steps that report their insert early (chart of accounts, debtors) have done so.
        if (step != 5 && step != 10 && progress_.StepDone) progress_.StepDone();
        // The user import has just given everyone a new record, so the current user is looked up
        // by name before the later steps need it.
        if (step == 4) {
          auto q = OpenBoundSelect("select name, record, access, override from mnpsmain where name=:cName",
                              {{"cName", Variant(CurrentUserName)}});
          // When the current name is not among the imported users, the user with the lowest record
          // takes its place.
          if (q->Eof()) q = OpenBoundSelect("select name, record, access, override from mnpsmain order by record");
          if (!q->Eof()) {
            userName = q->FieldByName("name")->AsString();
            userRecord = static_cast<int32_t>(FieldNumber(*q, "record"));
            userLevel = static_cast<int32_t>(FieldNumber(*q, "access"));
            userOverride = FieldFlag(*q, "override");
            CurrentUserRecord = userRecord;  // the GL transactions are written under this user
          }
        }
      }
    });
  } catch (const std::exception& e) {
    // The step tells the user where it stopped; a failure of the engine or of a file says no more.
    const std::string stepText = step < kStepTexts.size() ? kStepTexts[step] : "";
    // When the failure comes after the last step, the counter is past the end of the texts; the
    // step is then empty and the message leaves it out.
    throw TMigrationError(stepText, RefusalText(e, "Migration from the earlier product" +
                                                       (stepText.empty() ? std::string() : ": " + stepText)));
  }
  // Reached only when no exception was thrown. If the source had no users, the globals stay as
  // they were.
  if (userRecord > 0) {
    CurrentUserName = userName;
    CurrentUserRecord = userRecord;
    CurrentUserLevel = userLevel;
    CurrentUserOverride = userOverride;
  }
}

}  // namespace

// The closing sentence of the message relies on two things: the directory is checked before the
// first write, and all writes of the steps happen inside InCompanyTransaction. With an empty
// reason the first sentence simply ends in a full stop.
TMigrationError::TMigrationError(const std::string& step, const std::string& reason)
    : std::runtime_error("The import stopped at \"" + step + "\"" + (reason.empty() ? "." : ": " + reason) +
                         "\r\nNothing was changed: the company's data is as it was before the import."),
      step_(step) {}

// Returns the message to show, or an empty text when the directory can be used. Only a few telling
// files are looked for; any other source file that is missing shows up when its step reads it.
std::string CheckMigrationDirectory(const std::string& dir, bool variantB) {
  if (Trim(dir).empty()) return SMigrationDirBlank;
  // Source paths are placed between double quotes in the SQL, so a quote within the directory name
  // cannot be supported.
  if (dir.find('"') != std::string::npos) return SMigrationDirQuote;
  if (!IsDirectory(dir)) return SMigrationDirMissing;
  // Both files are required for the standard layout, and the lack of either gives the same
  // message. Variant B skips this test and needs only PREFER.DAT.
  if (!variantB && (!SourceFileExists(dir, "GICLASS.DAT") || !SourceFileExists(dir, "TODOLIST.DAT")))
    return SMigrationNoGiclass;
  if (!SourceFileExists(dir, "PREFER.DAT")) return SMigrationNoPrefer;
  return "";
}

// Entries are in running order, matching the texts passed to StepStarted.
const std::vector<std::string>& MigrationStepTexts() { return kStepTexts; }

void RunMigration(const std::string& dir, bool variantB, const TMigrationProgress& progress) {
  const std::string refused = CheckMigrationDirectory(dir, variantB);
  // The check is repeated here whatever the caller did, and it refuses before any table is
  // touched. The step is empty because none has started.
  if (!refused.empty()) throw TMigrationError("", refused);
  const int32_t userBefore = CurrentUserRecord;
  try {
    TMigration(dir, variantB, progress).Run();
  } catch (...) {
    // Run changes this one global during the transaction so that GL transactions carry the new
    // user. After a failure it would point at a record of the abandoned import, so the earlier
    // value is put back; the other user globals are not changed until success.
    CurrentUserRecord = userBefore;
    throw;
  }
}

}  // namespace tb
