// Build-time generator of the table data module's components (dtamod_tables.h / .cpp).
//
// Reads the company schema (app/schema) and writes, for every table component of the data
// module, a class deriving from TTabraTable with one typed field member per column (named after
// the component and the column: tblSalesinvno), its look-up and calculated fields, and the
// holder TdtaModTables with every component and its data source. Run by CMake:
//   gen_dtamod <output directory>
// The files are rewritten only when their text changes. A component whose table or look-up
// column the schema lacks, or two members of one name, fail the build here.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/schema/schema.h"
#include "app/schema/shippedtables.h"

namespace {

using tb::company::FieldDef;
using tb::company::FieldKind;
using tb::company::TableDef;

// The components of the module, in its order: component name, table, database.
struct Component {
  const char* Name;
  const char* Table;
  const char* Database = "MyData";
};
// The company list lives in the program directory; every other table in the company's.
const Component kComponents[] = {
    {"tblPrefer", "prefer"},
    {"tblArdata", "ardata"},
    {"tblArea", "area"},
    {"tblArptype", "arptype"},
    {"tblMnmodcod", "mnmodcod"},
    {"tblMnpsmain", "mnpsmain"},
    {"tblPrice", "price"},
    {"tblSales", "sales"},
    {"tblSalesdet", "salesdet"},
    {"tblSp", "sp"},
    {"tblStokdat", "stokdat"},
    {"tblRepctrl", "repctrl"},
    {"tblMdaccess", "mdaccess"},
    {"tblCctype", "cctype"},
    {"tblBankname", "bankname"},
    {"tblPaytype", "paytype"},
    {"tblReceipt", "receipt"},
    {"tblReceipt2", "receipt2"},
    {"tblArledger", "arledger"},
    {"tblArcn", "arcn"},
    {"tblArcn2", "arcn2"},
    {"tblApdata", "apdata"},
    {"tblApledger", "apledger"},
    {"tblApinv", "apinv"},
    {"tblApinv2", "apinv2"},
    {"tblArinv", "arinv"},
    {"tblArinv2", "arinv2"},
    {"tblGlac", "glac"},
    {"tblGledger", "gledger"},
    {"tblGltran", "gltran"},
    {"tblGltran2", "gltran2"},
    {"tblGlacref", "glac"},
    {"tblPayment", "payment"},
    {"tblPayment2", "payment2"},
    {"tblApdn", "apdn"},
    {"tblApdn2", "apdn2"},
    {"tblStokmove", "stokmove"},
    {"tblStokrct", "stokrct"},
    {"tblStokrct2", "stokrct2"},
    {"tblStokadj", "stokadj"},
    {"tblStokadj2", "stokadj2"},
    {"tblStokob", "stokob"},
    {"tblAsset", "asset"},
    {"tblAssetcat", "assetcat"},
    {"tblAledger", "aledger"},
    {"tblCountry", "country"},
    {"tblChildren", "children"},
    {"tblEaben", "eaben"},
    {"tblEmployer", "employer"},
    {"tblEmployee", "employee"},
    {"tblLeave", "leave"},
    {"tblLeaveemp", "leaveemp"},
    {"tblStmtage", "stmtage"},
    {"tblBatch", "batch"},
    {"tblWarranty", "warranty"},
    {"tblWperiod", "wperiod"},
    {"tblWclaims", "wclaims"},
    {"tblWcbill", "wcbill"},
    {"tblWcbill2", "wcbill2"},
    {"tblExlimit", "exlimit"},
    {"tblExclaim", "exclaim"},
    {"tblExclaim2", "exclaim2"},
    {"tblExpay", "expay"},
    {"tblExpay2", "expay2"},
    {"tblIdcode", "idcode"},
    {"tblPaymap", "paymap"},
    {"tblPayroll", "payroll"},
    {"tblPaymap2", "paymap2"},
    {"tblColist", "colist", "MyPrgdir"},
    {"tblArpgl", "arpgl"},
    {"tblBspl", "bspl"},
    {"tblValerror", "valerror"},
    {"tblTaxcode", "taxcode"},
    {"tblTaxanly", "taxanly"},
    {"tblArship", "arship"},
    {"tblGltype", "gltype"},
    {"tblArcninv", "arcninv"},
    {"tblArdn", "ardn"},
    {"tblArdn2", "ardn2"},
    {"tblArdninv", "ardninv"},
    {"tblApcn", "apcn"},
    {"tblApcn2", "apcn2"},
    {"tblApcninv", "apcninv"},
    {"tblApdninv", "apdninv"},
    {"tblKdvcmd", "kdvcmd"},
    {"tblKdvfld", "kdvfld"},
    {"tblBdebts", "bdebts"},
    {"tblRemind", "remind"},
    {"tblRmdcat", "rmdcat"},
    {"tblDefefile", "defefile"},
    {"tblQuote", "quote"},
    {"tblQuote2", "quote2"},
    {"tblPorder", "porder"},
    {"tblPorder2", "porder2"},
    {"tblCwbank", "cwbank"},
    {"tblCwchq", "cwchq"},
    {"tblCwlog", "cwlog"},
    {"tblConames", "conames"},
    {"tblImpgi", "impgi"},
    {"tblItem2inv", "item2inv"},
    {"tblGlformat", "glformat"},
    {"tblFinstmt", "finstmt"},
    {"tblStokbal", "stokbal"},
    {"tblGlacwork", "glac"},
    {"tblRace", "race"},
    {"tblAtrntype", "atrntype"},
    {"tblUserlog", "userlog"},
    {"tblCgacalc", "cgacalc"},
    {"tblIndcode", "indcode"},
    {"tblCurrency", "currency"},
    {"tblGstsub", "gstsub"},
    {"tblConsign", "consign"},
    {"tblConsign2", "consign2"},
    {"tblCsnsale", "csnsale"},
    {"tblCsnsale2", "csnsale2"},
    {"tblCsnretn", "csnretn"},
    {"tblCsnretn2", "csnretn2"},
    {"tblCsncrct", "csncrct"},
    {"tblCsncrct2", "csncrct2"},
    {"tblCsncret", "csncret"},
    {"tblCsncret2", "csncret2"},
    {"tblReplist", "replist"},
    {"tblCsncsal", "csncsal"},
    {"tblCsncsal2", "csncsal2"},
    {"tblStokcat", "stokcat"},
    {"tblEmailcnt", "emailcnt"},
};

// Look-up fields: in component, field name, from component, result column, key column of this
// table, key column of the other.
struct Lookup {
  const char* Component;
  const char* Field;
  const char* From;
  const char* Result;
  const char* Key;
  const char* OtherKey = "record";
};
const Lookup kLookups[] = {
    {"tblSales", "Arpname", "tblArdata", "arpname", "arprecno"},
    {"tblReceipt", "Arpname", "tblArdata", "arpname", "arprecno"},
    {"tblArcn", "Arpname", "tblArdata", "arpname", "arprecno"},
    {"tblArdn", "Arpname", "tblArdata", "arpname", "arprecno"},
    {"tblArinv", "Arpname", "tblArdata", "arpname", "arprecno"},
    {"tblPayment", "Arpname", "tblArdata", "arpname", "arprecno"},
    {"tblWarranty", "Arpname", "tblArdata", "arpname", "arprecno"},
    {"tblWcbill", "Arpname", "tblArdata", "arpname", "arprecno"},
    {"tblBdebts", "Arpname", "tblArdata", "arpname", "arprecno"},
    {"tblQuote", "Arpname", "tblArdata", "arpname", "arprecno"},
    {"tblItem2inv", "Arpname", "tblArdata", "arpname", "arprecno"},
    {"tblConsign", "Arpname", "tblArdata", "arpname", "arprecno"},
    {"tblApinv", "Arpname", "tblApdata", "arpname", "arprecno"},
    {"tblApdn", "Arpname", "tblApdata", "arpname", "arprecno"},
    {"tblApcn", "Arpname", "tblApdata", "arpname", "arprecno"},
    {"tblStokrct", "Arpname", "tblApdata", "arpname", "arprecno"},
    {"tblPorder", "Arpname", "tblApdata", "arpname", "arprecno"},
    {"tblGlac", "Grpcode", "tblGlacref", "glcode", "grprecno"},
    {"tblStokob", "Code", "tblStokdat", "code", "stkrecno"},
    {"tblStokob", "Name", "tblStokdat", "name", "stkrecno"},
    {"tblAsset", "Catcode", "tblAssetcat", "code", "catrecno"},
    {"tblBatch", "Username", "tblMnpsmain", "name", "userrecno"},
    {"tblWclaims", "Wno", "tblWarranty", "wno", "wrecno"},
    {"tblWclaims", "Arprecno", "tblWarranty", "arprecno", "wrecno"},
    {"tblExlimit", "Empname", "tblEmployee", "ename", "emprecno"},
    {"tblExlimit", "Glname", "tblGlac", "glname", "glrecno"},
    {"tblExclaim", "Empname", "tblEmployee", "ename", "emprecno"},
    {"tblExclaim2", "Glname", "tblGlac", "glname", "glrecno"},
    {"tblPaymap", "Empname", "tblEmployee", "ename", "emprecno"},
    {"tblPaymap", "Empcode", "tblEmployee", "eno", "emprecno"},
    {"tblPaymap", "Iddesc", "tblIdcode", "desc", "idrecno"},
    {"tblCwbank", "Glcode", "tblGlac", "glcode", "glrecno"},
    {"tblCwbank", "Glname", "tblGlac", "glname", "glrecno"},
    {"tblImpgi", "Drglname", "tblGlac", "glname", "dracno", "glcode"},
    {"tblImpgi", "Crglname", "tblGlac", "glname", "cracno", "glcode"},
};

// Calculated fields: in component, field name, kind, size (texts).
struct Calculated {
  const char* Component;
  const char* Field;
  FieldKind Kind;
  int Size;
};
const Calculated kCalculated[] = {
    {"tblSales", "Arpnamebrow", FieldKind::String, 50},
    {"tblConsign", "Arpnamebrow", FieldKind::String, 50},
    {"tblGltran", "Trantypedesc", FieldKind::String, 5},
    {"tblGltran", "Descpayee", FieldKind::String, 50},
    {"tblAsset", "tcost", FieldKind::Float, 0},
    {"tblAsset", "Glcode", FieldKind::String, 10},
    {"tblAsset", "IsValError", FieldKind::Boolean, 0},
    {"tblWclaims", "Sdesc", FieldKind::String, 50},
    {"tblWclaims", "Arpname", FieldKind::String, 50},
    {"tblExpay", "Trantypedesc", FieldKind::String, 10},
};

const char* FieldClass(FieldKind kind) {
  switch (kind) {
    case FieldKind::AutoInc: return "TAutoIncField";
    case FieldKind::Integer: return "TIntegerField";
    case FieldKind::String: return "TStringField";
    case FieldKind::Bcd: return "TBCDField";
    case FieldKind::Float: return "TFloatField";
    case FieldKind::Boolean: return "TBooleanField";
    case FieldKind::Date: return "TDateField";
    case FieldKind::Timestamp: return "TDateTimeField";
    case FieldKind::Memo: return "TMemoField";
  }
  throw std::logic_error("unknown field kind");
}

std::string ClassName(std::string_view component) { return "T" + std::string(component); }

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

const TableDef& TableOf(const Component& c) {
  const TableDef* def = tb::company::FindAnyTable(c.Table);
  if (def == nullptr) {
    throw std::runtime_error(std::string(c.Name) + ": the schema has no table " + c.Table);
  }
  return *def;
}

const Component& ComponentNamed(std::string_view name) {
  for (const Component& c : kComponents) {
    if (name == c.Name) return c;
  }
  throw std::runtime_error("no component " + std::string(name));
}

const FieldDef& ColumnOf(const TableDef& table, std::string_view column, std::string_view who) {
  for (const FieldDef& f : table.Fields) {
    if (f.Name == column) return f;
  }
  throw std::runtime_error(std::string(who) + ": table " + std::string(table.Name) +
                           " has no column " + std::string(column));
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return out;
}

// One member of a component class.
struct Member {
  std::string Name;   // C++ member and component name
  std::string Field;  // field name
  FieldKind Kind;
  int Size;
  std::string Origin;  // data fields
  enum { Data, LookupField, CalcField } Role = Data;
  const Lookup* Look = nullptr;
};

std::vector<Member> MembersOf(const Component& c) {
  const TableDef& table = TableOf(c);
  std::vector<Member> out;
  std::set<std::string> names;  // field names, lower case: one per dataset
  auto add = [&](Member m) {
    if (!names.insert(Lower(m.Field)).second) {
      throw std::runtime_error(std::string(c.Name) + ": two fields named " + m.Field);
    }
    out.push_back(std::move(m));
  };
  for (const FieldDef& f : table.Fields) {
    add({std::string(c.Name) + std::string(f.Name), std::string(f.Name), f.Kind,
         f.Kind == FieldKind::String ? f.Size : (f.Kind == FieldKind::Bcd ? f.Size : 0),
         std::string(table.Name) + "." + std::string(f.Name)});
  }
  for (const Lookup& l : kLookups) {
    if (std::string_view(l.Component) != c.Name) continue;
    const TableDef& from = TableOf(ComponentNamed(l.From));
    const FieldDef& result = ColumnOf(from, l.Result, l.Component);
    ColumnOf(table, l.Key, l.Component);
    ColumnOf(from, l.OtherKey, l.Component);
    Member m{std::string(c.Name) + l.Field, l.Field, result.Kind,
             result.Kind == FieldKind::Memo ? 0 : result.Size, {}};
    if (m.Kind == FieldKind::Memo) {
      // A look-up shows text: a memo result is read as a string of the memo's first bytes.
      m.Kind = FieldKind::String;
      m.Size = 255;
    }
    if (m.Kind == FieldKind::AutoInc) m.Kind = FieldKind::Integer;
    m.Role = Member::LookupField;
    m.Look = &l;
    add(std::move(m));
  }
  for (const Calculated& k : kCalculated) {
    if (std::string_view(k.Component) != c.Name) continue;
    Member m{std::string(c.Name) + k.Field, k.Field, k.Kind, k.Size, {}};
    m.Role = Member::CalcField;
    add(std::move(m));
  }
  return out;
}

void WriteIfChanged(const std::string& path, const std::string& text) {
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::stringstream old;
      old << in.rdbuf();
      if (old.str() == text) return;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string Header() {
  std::ostringstream h;
  h << "// Generated at build time from the company schema by app/data/tools/gen_dtamod.cpp.\n"
       "// Do not edit: change the schema (app/schema) or the generator.\n"
       "#pragma once\n\n"
       "#include <vector>\n\n"
       "#include \"engine/components/tabratable.h\"\n"
       "#include \"platform/db/datasource.h\"\n"
       "#include \"platform/db/fieldkinds.h\"\n\n"
       "namespace tb {\n\n";
  for (const Component& c : kComponents) {
    const TableDef& table = TableOf(c);
    h << "// " << c.Name << ": table " << table.Name << " on \"" << c.Database << "\".\n";
    h << "class " << ClassName(c.Name) << " final : public TTabraTable {\n public:\n";
    h << "  explicit " << ClassName(c.Name) << "(TComponent* owner = nullptr);\n";
    h << "  ~" << ClassName(c.Name) << "() override;\n";
    for (const Member& m : MembersOf(c)) {
      h << "  " << FieldClass(m.Kind) << "* " << m.Name << ";";
      if (m.Role == Member::LookupField) {
        h << "  // look-up: " << m.Look->From << "." << m.Look->Result;
      } else if (m.Role == Member::CalcField) {
        h << "  // calculated";
      }
      h << "\n";
    }
    h << "};\n\n";
  }
  h << "// Every component of the table data module with its data source.\n"
       "class TdtaModTables {\n public:\n"
       "  TdtaModTables();\n  virtual ~TdtaModTables();\n"
       "  TdtaModTables(const TdtaModTables&) = delete;\n"
       "  TdtaModTables& operator=(const TdtaModTables&) = delete;\n\n";
  for (const Component& c : kComponents) h << "  " << ClassName(c.Name) << " " << c.Name << ";\n";
  h << "\n";
  for (const Component& c : kComponents) {
    h << "  TDataSource dts" << (c.Name + 3) << ";\n";
  }
  h << "\n protected:\n"
       "  // Every component, in the module's order.\n"
       "  const std::vector<TTabraTable*>& TableList() const { return tables_; }\n\n"
       " private:\n  std::vector<TTabraTable*> tables_;\n};\n\n"
       "inline constexpr int kDataModuleTableCount = "
    << std::size(kComponents) << ";\n\n}  // namespace tb\n";
  return h.str();
}

std::string Source() {
  std::ostringstream s;
  s << "// Generated at build time from the company schema by app/data/tools/gen_dtamod.cpp.\n"
       "// Do not edit: change the schema (app/schema) or the generator.\n"
       "#include \"app/data/dtamod_tables.h\"\n\n"
       "#include \"app/data/dtamodfields.h\"\n\n"
       "namespace tb {\n\n";
  for (const Component& c : kComponents) {
    const TableDef& table = TableOf(c);
    const std::string cls = ClassName(c.Name);
    s << cls << "::" << cls << "(TComponent* owner) : TTabraTable(owner) {\n";
    s << "  SetUpTableComponent(*this, " << Quoted(c.Name) << ", " << Quoted(c.Database) << ", "
      << Quoted(table.Name) << ");\n";
    for (const Member& m : MembersOf(c)) {
      s << "  " << m.Name << " = ";
      switch (m.Role) {
        case Member::Data:
          s << "AddDataField<" << FieldClass(m.Kind) << ">(*this, " << Quoted(m.Name) << ", "
            << Quoted(m.Field) << ", " << Quoted(m.Origin) << ", " << m.Size << ");\n";
          break;
        case Member::LookupField:
        case Member::CalcField:
          s << "AddExtraField<" << FieldClass(m.Kind) << ">(*this, " << Quoted(m.Name) << ", "
            << Quoted(m.Field) << ", "
            << (m.Role == Member::LookupField ? "fkLookup" : "fkCalculated") << ", " << m.Size
            << ");\n";
          break;
      }
    }
    s << "}\n\n" << cls << "::~" << cls << "() { Destroying(); }\n\n";
  }
  s << "TdtaModTables::TdtaModTables()\n    : ";
  bool first = true;
  for (const Component& c : kComponents) {
    s << (first ? "" : ",\n      ") << "dts" << (c.Name + 3) << "(nullptr)";
    first = false;
  }
  s << " {\n  tables_ = {";
  first = true;
  for (const Component& c : kComponents) {
    s << (first ? "" : ", ") << "&" << c.Name;
    first = false;
  }
  s << "};\n";
  for (const Component& c : kComponents) {
    s << "  SetUpDataSource(dts" << (c.Name + 3) << ", \"dts" << (c.Name + 3) << "\", " << c.Name
      << ");\n";
  }
  for (const Lookup& l : kLookups) {
    s << "  SetUpLookup(*" << l.Component << "." << l.Component << l.Field << ", " << l.From
      << ", " << Quoted(l.Key) << ", " << Quoted(l.OtherKey) << ", " << Quoted(l.Result)
      << ");\n";
  }
  s << "}\n\nTdtaModTables::~TdtaModTables() = default;\n\n}  // namespace tb\n";
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: gen_dtamod <output directory>\n";
    return 2;
  }
  try {
    const std::string dir = argv[1];
    WriteIfChanged(dir + "/dtamod_tables.h", Header());
    WriteIfChanged(dir + "/dtamod_tables.cpp", Source());
  } catch (const std::exception& e) {
    std::cerr << "gen_dtamod: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
