// libFuzzer target over whole SQL statements: the statement front end, the statement grammar and
// the expression grammar below it, and preparation against a fixed pair of tables.
//
// The first input byte chooses whether tables are described (bit 0), whether the statement starts
// on a later line and column of a script (bit 1) and the database kind (bit 2); the rest is the
// text. Every outcome must be a prepared statement or an engine error: any other exception, a
// crash, a leak, a hang or an out-of-bounds read is a finding.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/sql/querystmt.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/strutils.h"

namespace {

tb::TFieldDefinition Field(const char* name, uint8_t type, uint16_t size, uint8_t subType,
                           int16_t number) {
  tb::TFieldDefinition d = tb::EmptyFieldDefinition();
  d.FieldNo = number;
  d.Name.Set(name);
  d.DataType = type;
  d.SubType = subType;
  d.Size = size;
  tb::CalcFieldPhysicalSize(d);
  tb::CopyFieldScale(d);
  return d;
}

class TFuzzDatabase : public tb::TStatementDatabase, public tb::TSourceTableResolver {
public:
  bool Memory = false;
  std::string GetDatabaseName() const override { return Memory ? "Memory" : "c:\\data"; }
  std::string GetDirectory() const override { return "c:\\data"; }
  bool IsMemory() const override { return Memory; }
  void AddStatement(tb::TQueryStatement&) override {}
  void RemoveStatement(tb::TQueryStatement&) override {}
  void DescribeTable(const tb::TSourceTable& table, tb::TSourceTableInfo& info) override {
    if (tb::SameText(table.TableName, "t") || tb::SameText(table.TableName, "glac")) {
      info.Fields = {Field("a", tb::FLD_INTEGER, 0, 0, 1), Field("b", tb::FLD_STRING, 20, 0, 2),
                     Field("c", tb::FLD_FLOAT, 0, 0, 3),
                     Field("m", tb::FLD_BLOB, 0, tb::FLDSUB_MEMO, 4),
                     Field("d", tb::FLD_DATE, 0, 0, 5)};
      return;
    }
    if (tb::SameText(table.TableName, "u")) {
      info.Fields = {Field("a", tb::FLD_STRING, 10, 0, 1), Field("x", tb::FLD_BCD, 10, 0, 2)};
      return;
    }
    tb::GetDataEngine().RaiseError(tb::TABRA_OSENOENT, {.Table = table.TableName});
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  TFuzzDatabase database;
  database.Memory = (mode & 4) != 0;
  tb::TQueryStatement statement(&database);
  if (mode & 1) statement.SetTableResolver(&database);
  try {
    if (mode & 2)
      statement.Prepare(text, 7, 40);
    else
      statement.Prepare(text);
    // Binding no parameters changes nothing and must be safe.
    statement.BindParameters({});
  } catch (const tb::ETabraEngineError&) {
  }
  return 0;
}
