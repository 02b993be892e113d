/*
 * Opens and closes shared table components and browse queries by walking two fixed key lists and
 * handling the entries that the caller's names select. OpenTables wraps the names in underscores,
 * tests each entry against them and hands the chosen ones to ProcessTableEntry, which opens the
 * component, sets its index and runs the first-run step. One TFirstRunState travels through the
 * whole run, so the order of the entries matters. OpenQueries and TQueriesHeld both go through
 * ProcessQueryEntry; the first turns errors into False, the second lets them out. Status texts
 * pass through one panel object shared by the whole program.
 */
#include "app/data/opentables.h"

#include <algorithm>
#include <exception>
#include <string_view>

#include "app/data/dtamod.h"
#include "app/data/firstrun.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "engine/components/tabraquery.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"

namespace tb {
namespace {

// Built at the first call, so the panel can be set or read at any moment of the program's start,
// and both functions are empty until SetStatusPanel fills them.
TStatusPanelAccess& Panel() {
  static TStatusPanelAccess panel;
  return panel;
}

// The test is needed because calling an empty std::function throws bad_function_call, which would
// end a run only for want of a panel.
void ShowStatus(const std::string& text) {
  if (Panel().SetText) Panel().SetText(text);
}

// Which consignment module, if any, an entry belongs to.
enum class Module : uint8_t { Any, DebtorConsignment, CreditorConsignment };

// Key is what name lists are matched against and Component is the name looked up in dtaMod. Rows
// that leave out Switch get Any and are never held back by a module.
struct TableEntry {
  const char* Key;
  const char* Component;
  const char* Index;  // "" the primary order
  bool File;          // status "Opening SALES.DAT..." and index set at every opening
  Module Switch = Module::Any;
};

// In the order they are processed.
constexpr TableEntry kTableEntries[] = {
    {"prefer", "tblPrefer", "", true},
    {"ardata", "tblArdata", "arpname", true},
    {"area", "tblArea", "code", true},
    {"sp", "tblSp", "code", true},
    {"arptype", "tblArptype", "code", true},
    {"paytype", "tblPaytype", "code", true},
    {"cctype", "tblCctype", "code", true},
    {"bankname", "tblBankname", "code", true},
    {"arship", "tblArship", "arprecno", false},
    {"apdata", "tblApdata", "arpname", true},
    {"rmdcat", "tblRmdcat", "name", false},
    {"remind", "tblRemind", "expdate", false},
    {"stokbal", "tblStokbal", "record", false},
    {"stokcat", "tblStokcat", "code", false},
    {"stokdat", "tblStokdat", "code", true},
    {"stokmove", "tblStokmove", "trandate", true},
    {"stokadj", "tblStokadj", "date", true},
    {"stokadj2", "tblStokadj2", "tranrecno", true},
    {"stokob", "tblStokob", "stkrecno", true},
    {"mnpsmain", "tblMnpsmain", "", true},
    {"mnmodcod", "tblMnmodcod", "module", true},
    {"valerror", "tblValerror", "", true},
    {"sales", "tblSales", "date", true},
    {"salesdet", "tblSalesdet", "salerecno", true},
    {"quote", "tblQuote", "date", true},
    {"quote2", "tblQuote2", "salerecno", true},
    {"price", "tblPrice", "arprecno", true},
    {"repctrl", "tblRepctrl", "reportname", true},
    {"mdaccess", "tblMdaccess", "module", true},
    {"arledger", "tblArledger", "arprecno", true},
    {"arcn", "tblArcn", "date", true},
    {"arcn2", "tblArcn2", "salerecno", true},
    {"ardn", "tblArdn", "date", true},
    {"ardn2", "tblArdn2", "salerecno", true},
    {"apledger", "tblApledger", "arprecno", true},
    {"apinv", "tblApinv", "date", true},
    {"apinv2", "tblApinv2", "salerecno", true},
    {"porder", "tblPorder", "date", true},
    {"porder2", "tblPorder2", "salerecno", true},
    {"apcn", "tblApcn", "date", true},
    {"apcn2", "tblApcn2", "salerecno", true},
    {"apdn", "tblApdn", "date", true},
    {"apdn2", "tblApdn2", "salerecno", true},
    {"glac", "tblGlac", "", true},
    {"gledger", "tblGledger", "glrecno", true},
    {"gltran", "tblGltran", "trandate", true},
    {"gltran2", "tblGltran2", "gltranrecno", true},
    {"arpgl", "tblArpgl", "gltranrecno", false},
    {"bspl", "tblBspl", "pl", false},
    {"country", "tblCountry", "code", true},
    {"currency", "tblCurrency", "code", true},
    {"idcode", "tblIdcode", "code", false},
    {"stmtage", "tblStmtage", "arprecno", true},
    {"colist", "tblColist", "coname", true},
    {"batch", "tblBatch", "modulebatchid", false},
    {"gltype", "tblGltype", "typeno", false},
    {"taxcode", "tblTaxcode", "code", false},
    {"taxanly", "tblTaxanly", "code", false},
    {"bdebts", "tblBdebts", "taxperiodclaim1", false},
    {"defefile", "tblDefefile", "userrecno", false},
    {"conames", "tblConames", "coname", false},
    {"glformat", "tblGlformat", "formname", false},
    {"finstmt", "tblFinstmt", "glformrecno", false},
    {"glacwork", "tblGlacwork", "record", false},
    {"userlog", "tblUserlog", "datetime", false},
    {"indcode", "tblIndcode", "code", false},
    {"gstsub", "tblGstsub", "taxdate1", false},
    {"consign", "tblConsign", "date", false, Module::DebtorConsignment},
    {"consign2", "tblConsign2", "salerecno", false, Module::DebtorConsignment},
    {"csnsale", "tblCsnsale", "date", false, Module::DebtorConsignment},
    {"csnsale2", "tblCsnsale2", "salerecno", false, Module::DebtorConsignment},
    {"csnretn", "tblCsnretn", "date", false, Module::DebtorConsignment},
    {"csnretn2", "tblCsnretn2", "salerecno", false, Module::DebtorConsignment},
    {"csncrct", "tblCsncrct", "date", false, Module::CreditorConsignment},
    {"csncrct2", "tblCsncrct2", "salerecno", false, Module::CreditorConsignment},
    {"csncret", "tblCsncret", "date", false, Module::CreditorConsignment},
    {"csncret2", "tblCsncret2", "salerecno", false, Module::CreditorConsignment},
    {"csncsal", "tblCsncsal", "date", false, Module::CreditorConsignment},
    {"csncsal2", "tblCsncsal2", "salerecno", false, Module::CreditorConsignment},
    {"replist", "tblReplist", "rep3p", false},
};

// Asked for closing as well as opening, so an entry whose module is off is passed over in both
// directions.
bool SwitchedOn(Module m) {
  switch (m) {
    case Module::Any: return true;
    case Module::DebtorConsignment: return DebtorConsignmentOn;
    case Module::CreditorConsignment: return CreditorConsignmentOn;
  }
  // Reached only by a value outside the enumeration, which then counts as off.
  return false;
}

// "_" + the list with blanks removed and "," turned into "_" + "_".
std::string MatchForm(const std::string& list) {
  // "sales, salesdet" becomes "_sales_salesdet_", so the first and last names have an underscore
  // on both sides like the others. An empty list becomes "__", which contains no key.
  std::string out = "_";
  for (char c : list) {
    if (c == ' ') continue;
    out += c == ',' ? '_' : c;
  }
  return out + "_";
}

// The underscores make the match one of whole names: "_sales_" does not occur in "_salesdet_". The
// word all has to be the entire list; "_all_sales_" fails the first comparison and selects just
// sales.
bool Selected(const std::string& match, std::string_view key) {
  return match == "_all_" || match.find("_" + std::string(key) + "_") != std::string::npos;
}

// Raises for a null dtaMod as well as for an unknown name. ProcessTableEntry calls this first and
// can therefore use dtaMod afterwards without testing it.
TTabraTable& Component(const char* name) {
  TTabraTable* table = dtaMod != nullptr ? dtaMod->FindTable(name) : nullptr;
  if (table == nullptr) throw std::logic_error(std::string("No table component ") + name);
  return *table;
}

void ProcessTableEntry(const TableEntry& e, bool open, bool showStatus, TFirstRunState& st) {
  TTabraTable& table = Component(e.Component);
  // The glac entry stands for two components, tblGlac and tblGlacref, which have to be opened and
  // closed together.
  const bool glac = std::string_view(e.Key) == "glac";
  if (!open) {
    table.Close();
    if (glac) dtaMod->tblGlacref.Close();
    return;
  }
  if (e.File) {
    if (showStatus) ShowStatus("Opening " + UpperCase(e.Key) + ".DAT...");
    if (std::string_view(e.Key) == "mnmodcod") SynchroniseModuleCodes();
    // Unlike OpenOneTable, this path has no early return for an active table, so a component that
    // was already open on another index is put back on the entry's index.
    table.Open();
    // Of the two glac components only the look-up cursor is given an index.
    if (!glac) table.SetIndexName(e.Index);
    if (glac) {
      dtaMod->tblGlacref.Open();
      dtaMod->tblGlacref.SetIndexName("glcode");
    }
  } else {
    OpenOneTable(true, showStatus, table, e.Index);
  }
  // Runs after every opening, also when the component was already active. What it leaves in st is
  // passed on to later entries and to FixDebtorReferences.
  RunTableFirstRun(e.Key, *dtaMod, st);
}

// The browse query of an OpenQueries key.
TTabraQuery& QueryFor(std::string_view key) {
  // Builds the registered name from the key: "sales" gives "qrySales". Only emaillog departs from
  // the pattern.
  std::string name;
  if (key == "emaillog") {
    name = "qryEmloghdr";
  } else {
    name = "qry" + std::string(key);
    // Position 3 is the first letter after "qry". The arithmetic holds for a lower-case letter
    // only, so every key in kQueryKeys has to start with one.
    name[3] = static_cast<char>(name[3] - 'a' + 'A');
  }
  TTabraQuery* query = FindSharedQuery(name);
  if (query == nullptr) throw std::logic_error("No shared query " + name);
  return *query;
}

constexpr const char* kQueryKeys[] = {
    "apcn2",    "apdata",   "apinv",    "apinv2",   "apcn",     "apcn2",    "apdn",
    "apdn2",    "arcn",     "arcn2",    "ardn",     "ardn2",    "ardata",   "area",
    "arinv",    "arinv2",   "arptype",  "arship",   "bankname", "batch",    "bdebts",
    "classify", "umstype",  "colist",   "conames",  "consign",  "consign2", "cosele",
    "country",  "csnretn",  "csnretn2", "csncret",  "csncret2", "csncrct",  "csncrct2",
    "csncsal",  "csncsal2", "csnsale",  "csnsale2", "currency", "dorder",   "dorder2",
    "einvtype", "emailcnt", "emaillog", "finstmt",  "glac",     "glacref",  "glacref2",
    "glacwork", "glformat", "gltran",   "gltran2",  "gltype",   "gstsub",   "indcode",
    "item2inv", "mnmodcod", "mnpsmain", "order",    "payment",  "payment2", "paytype",
    "porder",   "porder2",  "prefer",   "price",    "quote",    "quote2",   "receipt",
    "receipt2", "remind",   "repctrl",  "replist",  "rorder",   "rorder2",  "sales",
    "salesdet", "sp",       "stmtage",  "stokadj",  "stokadj2", "stokrct",  "stokrct2",
    "stokbal",  "stokcat",  "stokdat",  "stokloc",  "stokgrp",  "stokob",   "taxanly",
    "taxcode",  "taxtype",  "tfilelst", "userlist"};

// The texts of the program directory's lists, built once (a text holding a double quote).
void PointAtProgramDirectory(std::string_view key, TTabraQuery& query) {
  std::string text;
  for (const std::string& line : query.SQL()) text += line + "\n";
  // The paths written below contain double quotes, so a text that has one is taken as already
  // pointed at the program directory and is left alone.
  if (text.find('"') != std::string::npos) return;
  const auto path = [](const char* file) { return "\"" + ProgramDir + "\\" + file + "\""; };
  // A doubled ampersand in a company name is listed as a single one, so "A && B" appears as "A &
  // B".
  if (key == "colist") {
    query.SetSQLText(
        "select record, cocode, yearend, corecno, replace('&&' with '&' in coname) as coname, "
        "dirname, altdirname, remarks, defcompany, hide, error  from " +
        path("colist.dat") + " order by cocode, yearend ");
  } else if (key == "conames") {
    query.SetSQLText("select * from " + path("conames.dat") + " ");
  } else {
    // The caller passes only three keys, so what is left here is cosele. Another key added to the
    // caller's test needs its own branch.
    query.SetSQLText("select * from " + path("cosele.dat") + " order by coname ");
  }
}

void ProcessQueryEntry(std::string_view key, bool open) {
  TTabraQuery& query = QueryFor(key);
  // This query depends on the current user, so it is closed and run again even when it is active;
  // otherwise it would go on showing the rows of the user it was last opened for.
  if (key == "userlist") {
    query.Close();
    if (!open) return;
    query.ParamByName("nUserrecno")->SetValue(Variant(CurrentUserRecord));
    query.Open();
    return;
  }
  if (!open) {
    query.Close();
    return;
  }
  // Has to come before Open, since the text decides which file is read.
  if (key == "colist" || key == "conames" || key == "cosele") PointAtProgramDirectory(key, query);
  // An active query keeps its position, and its first-run rows are not looked at again.
  if (query.Active()) return;
  query.Open();
  // Comes after Open because the first-run branches test the open result for emptiness.
  RunQueryFirstRun(std::string(key), query);
}

}  // namespace

void SetStatusPanel(TStatusPanelAccess access) { Panel() = std::move(access); }
// The reference is to the one shared object, so it also shows what a later SetStatusPanel
// installs.
const TStatusPanelAccess& StatusPanel() { return Panel(); }

void OpenOneTable(bool open, bool showStatus, TTabraTable& table, const std::string& indexName) {
  if (!open) {
    table.Close();
    return;
  }
  // Returning here leaves the index and the position of an open component as its present user set
  // them.
  if (table.Active()) return;
  if (showStatus) ShowStatus("Opening " + table.Name() + "...");
  table.Open();
  table.SetIndexName(indexName);
}

bool OpenTables(const std::string& list, bool open, bool showStatus) {
  // Read before any entry writes its text. The restore at the end is not tied to showStatus, so
  // the panel is written once even in a silent run.
  const std::string saved = Panel().GetText ? Panel().GetText() : std::string();
  const std::string match = MatchForm(list);
  bool ok = true;
  try {
    // Made anew for each run, so nothing noted in one call reaches the next.
    TFirstRunState state;
    for (const TableEntry& e : kTableEntries) {
      if (SwitchedOn(e.Switch) && Selected(match, e.Key)) {
        ProcessTableEntry(e, open, showStatus, state);
      }
      // Whether or not indcode was selected, opening or closing.
      if (std::string_view(e.Key) == "indcode") FixDebtorReferences(state);
    }
  } catch (const std::exception&) {
    ok = false;
  }
  // Shown after the loop has ended, so one failing run gives one message. The panel still holds
  // the last "Opening" text while the message is up and is restored afterwards, on failure too.
  if (!ok) MessageDlg(STablesNotOpened, TMsgDlgType::Error, mbOK);
  if (Panel().SetText) Panel().SetText(saved);
  return ok;
}

bool OpenQueries(const std::string& name, bool open) {
  // The name is not passed through MatchForm, so blanks and commas are not treated: "sales, quote"
  // matches no key. A name that matches nothing still gives True.
  const std::string match = "_" + name + "_";
  try {
    for (const char* key : kQueryKeys) {
      if (match.find("_" + std::string(key) + "_") == std::string::npos) continue;
      ProcessQueryEntry(key, open);
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// Checks each name against kQueryKeys first, so a misspelt name raises a clear error here, where
// OpenQueries would pass over it in silence.
TQueriesHeld::TQueriesHeld(std::initializer_list<const char*> tables) {
  try {
    for (const char* table : tables) {
      if (std::find(std::begin(kQueryKeys), std::end(kQueryKeys), std::string_view(table)) == std::end(kQueryKeys))
        throw std::logic_error(std::string("No browse query for the table ") + table);
      // A query that is already open is not noted in opened_, so the destructor does not close it
      // under the code that opened it. This also means an open userlist is not run again for the
      // current user.
      if (QueryFor(table).Active()) continue;
      ProcessQueryEntry(table, true);
      opened_.emplace_back(table);
    }
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the queries opened so
    // far have to be closed here before the error goes on.
    for (const std::string& table : opened_) QueryFor(table).Close();
    throw;
  }
}

TQueriesHeld::~TQueriesHeld() {
  for (const std::string& table : opened_) QueryFor(table).Close();
}

// lastIndex is inclusive and limited to the size of the array: {"sales", "salesdet", "glac"} with
// 1 gives "sales,salesdet". A negative value gives an empty list, which selects no table.
bool OpenTableList(const std::vector<std::string>& names, int lastIndex, bool open) {
  std::string list;
  for (int i = 0; i <= lastIndex && i < static_cast<int>(names.size()); ++i) {
    if (i > 0) list += ",";
    list += names[static_cast<size_t>(i)];
  }
  return OpenTables(list, open, false);
}

}  // namespace tb
