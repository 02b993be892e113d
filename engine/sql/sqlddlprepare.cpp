// Preparing CREATE TABLE, ALTER TABLE and CREATE INDEX: the parsed column and index clauses
// become the engine's field and index definitions (NewFieldDefs, NewIndexDefs) that the table
// operations are handed at execution, and ALTER TABLE learns whether it changes anything
// (RestructureNeeded).
//
// CREATE TABLE needs nothing but its own clauses. ALTER TABLE and CREATE INDEX start from the
// table's definitions, which they read through the statement's TSourceTableResolver; without a
// resolver they are left to the executor. The validation of the finished definitions (names,
// sizes, key sizes) belongs to the table operations, which run it on every writer.
#include <algorithm>

#include "engine/expr/expverify.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqlmodel.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/os/ostext.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// The name of the table a statement defines, for the limit errors.
[[noreturn]] void RaiseTableLimit(TDataQuery& query, uint16_t code) {
  TSourceTable target(&query);
  // The target name goes through a temporary TSourceTable because the error reports the database
  // and the table as separate values.
  target.SetTableName(query.TargetTableName);
  GetDataEngine().RaiseError(code, {.Database = target.DatabaseName, .Table = target.TableName});
}

// A field definition from a column clause, numbered `number`.
TFieldDefinition MakeFieldDefinition(const TCreateField& clause, int16_t number) {
  TFieldDefinition definition = EmptyFieldDefinition();
  definition.FieldNo = number;
  definition.Name.Set(clause.ColumnName);
  definition.Description.Set(clause.Description);
  definition.DataType = clause.DataType;
  definition.SubType = clause.SubType;
  // Length is signed, so a negative one is raised to 0 before the cast; -1 would otherwise become
  // 65535. Types without a size always get 0, whatever the clause holds.
  definition.Size = FieldTypeHasSize(clause.DataType)
                        ? uint16_t(std::max<int16_t>(clause.Length, 0))
                        : uint16_t(0);
  definition.Scale = clause.DataType == FLD_BCD ? clause.Scale : uint8_t(0);
  definition.Required = clause.Required ? 1 : 0;
  definition.CharCase = clause.CharCase;
  definition.DefaultValue.Set(clause.DefaultText);
  definition.MinValue.Set(clause.MinimumText);
  definition.MaxValue.Set(clause.MaximumText);
  definition.Compression = clause.CompressionLevel;
  definition.Calculated = 0;
  // Runs only after type, size and scale are set, the same order RedefineColumn keeps when it
  // changes a type.
  CalcFieldPhysicalSize(definition);
  CopyFieldScale(definition);
  return definition;
}

// The position in `fields` of the field named `name` (trimmed, without regard to case), or -1.
int FindFieldPosition(const std::vector<TFieldDefinition>& fields, const std::string& name) {
  // Both sides are trimmed, so padding in a stored or written name does not hide a match.
  const std::string wanted = Trim(name);
  for (size_t i = 0; i < fields.size(); ++i)
    if (CompareTextShort(Trim(fields[i].Name.Get()), wanted) == 0) return int(i);
  return -1;
}

// An index definition from an index clause, its columns resolved against `fields`.
void BuildIndexDefinition(TDataQuery& query, const TCreateIndex& clause,
                          const std::vector<TFieldDefinition>& fields,
                          TIndexDefinition& definition) {
  // Checked before anything is written: the loop below stores one entry per column in
  // FieldNumbers, and the count is narrowed to eight bits.
  if (clause.Fields.size() > size_t(MAX_INDEX_FIELDS)) RaiseTableLimit(query, TABRA_INDEXLIMIT);
  definition = EmptyIndexDefinition();
  definition.Name.Set(clause.IndexName);
  definition.Unique = clause.Unique ? 1 : 0;
  definition.CaseInsensitive = clause.NoCase ? 1 : 0;
  definition.Compression = clause.Compression;
  definition.FieldCount = uint8_t(clause.Fields.size());
  for (size_t i = 0; i < clause.Fields.size(); ++i) {
    const TCreateIndexField& column = *clause.Fields[i];
    const int position = FindFieldPosition(fields, column.ColumnName);
    // The table's own columns are tried first, so a real column called RecordID or RecordHash wins
    // over the built-in one. The last branch assigns nothing and so depends on the raise not
    // returning.
    uint16_t number;
    if (position >= 0)
      number = uint16_t(fields[size_t(position)].FieldNo);
    else if (CompareTextShort(Trim(column.ColumnName), "RecordID") == 0)
      number = INDEX_FIELD_RECORDID;
    else if (CompareTextShort(Trim(column.ColumnName), "RecordHash") == 0)
      number = INDEX_FIELD_RECORDHASH;
    else
      query.Statement->Verifier->RaiseExpected(*column.Expression, "column name");
    // The index stores the column's FieldNo, not its place in the list. With fields numbered 1, 3,
    // 4, an index on the second column stores 3, so moving columns does not disturb it.
    definition.FieldNumbers[i] = number;
    if (column.Descending) {
      definition.DescendingFields[i] = 1;
      // One descending column is enough to mark the whole index as descending; DescendingFields
      // tells which ones are.
      definition.Descending = 1;
    }
  }
}

// The full-text index "Sys Text" over the TEXT INDEX columns.
void BuildTextIndexDefinition(TDataQuery& query, const std::vector<TFieldDefinition>& fields,
                              TIndexDefinition& definition) {
  // This call resets the whole definition and fills it from the clause, so the fixed settings
  // below must come after it. Only the column numbers and their count survive from the clause; a
  // DESC or UNIQUE on it is discarded.
  BuildIndexDefinition(query, *query.TextIndex, fields, definition);
  definition.Name.Set(TEXT_INDEX_NAME);
  definition.Unique = 0;
  definition.CaseInsensitive = 0;
  definition.Compression = TEXT_INDEX_COMPRESSION;
  definition.FullText = 1;
  definition.Descending = 0;
  std::fill(std::begin(definition.DescendingFields), std::end(definition.DescendingFields), 0);
}

// True for an index without columns or with the record ID as its only column, the two forms
// treated as having no primary index of the user's own. PrepareAlterTable uses it to decide
// whether ADD may set one.
bool IsDefaultPrimaryIndex(const TIndexDefinition& definition) {
  return definition.FieldCount == 0 ||
         (definition.FieldCount == 1 && definition.FieldNumbers[0] == INDEX_FIELD_RECORDID);
}

// Columns come first because the index clauses are resolved against the finished NewFieldDefs.
// Limits are checked before the definitions they guard are built.
void PrepareCreateTable(TDataQuery& query) {
  if (query.CreateFields.size() > size_t(MAX_FIELD_COUNT)) RaiseTableLimit(query, TABRA_FLDLIMIT);
  query.NewFieldDefs.clear();
  int16_t number = 0;
  for (const auto& clause : query.CreateFields) {
    // Numbers start at 1 and follow the order of the clauses; the number is also written back to
    // the clause.
    clause->FieldNumber = ++number;
    query.NewFieldDefs.push_back(MakeFieldDefinition(*clause, number));
  }

  // Column-level and table-level index clauses in order of appearance: the first is the
  // primary index, each later one the next secondary index.
  if (query.CreateIndexes.size() > size_t(MAX_SECONDARY_INDEXES) + 1)
    RaiseTableLimit(query, TABRA_INDEXLIMIT);
  // Clears every slot, the text index slot included, so this must precede the builds below.
  query.NewIndexDefs.fill(EmptyIndexDefinition());
  for (size_t slot = 0; slot < query.CreateIndexes.size(); ++slot)
    BuildIndexDefinition(query, *query.CreateIndexes[slot], query.NewFieldDefs,
                         query.NewIndexDefs[slot]);
  if (query.CreateIndexes.empty()) query.NewIndexDefs[0] = DefaultPrimaryIndexDefinition();
  // Counts secondary indexes only: three clauses fill slots 0 to 2 and give 2, one clause gives 0.
  // The empty case is separate because 0 - 1 would wrap to 65535.
  query.NewIndexDefCount =
      uint16_t(query.CreateIndexes.empty() ? 0 : query.CreateIndexes.size() - 1);
  // The text index has a slot of its own and is not included in NewIndexDefCount.
  if (query.TextIndex)
    BuildTextIndexDefinition(query, query.NewFieldDefs, query.NewIndexDefs[TEXT_INDEX_SLOT]);
}

// Resolves the first index clause against the existing table's fields and leaves the result in
// slot 0, here the index to create rather than a primary index. Returns with nothing prepared when
// there is no resolver or no clause.
void PrepareCreateIndex(TDataQuery& query) {
  TSourceTableResolver* const resolver = query.Statement->TableResolver();
  if (resolver == nullptr || query.CreateIndexes.empty()) return;
  TSourceTable target(&query);
  target.SetTableName(query.TargetTableName);
  TSourceTableInfo info;
  resolver->DescribeTable(target, info);
  BuildIndexDefinition(query, *query.CreateIndexes.front(), info.Fields, query.NewIndexDefs[0]);
}

// Options not written are kept from the table; any option written changes it.
void TakeTableOptions(TDataQuery& query, const TSourceTableInfo& info) {
  // Only ever set to true here. A written option counts as a change even if it equals the table's
  // present value, as no comparison is made.
  bool& changed = query.RestructureNeeded;
  if (query.EncryptionGiven) {
    changed = true;
  } else {
    // Encryption and password are kept or replaced together, so an unmentioned encryption carries
    // the table's password along.
    query.Encrypted = info.Encrypted;
    query.Password = ShortText(info.Password);
  }
  if (query.LocaleGiven) changed = true; else query.LocaleId = info.LocaleId;
  if (query.IndexPageSizeGiven) changed = true; else query.IndexPageSize = info.IndexPageSize;
  if (query.BlobBlockSizeGiven) changed = true; else query.BlobBlockSize = info.BlobBlockSize;
  if (query.DescriptionGiven) changed = true; else query.Description = ShortText(info.Description);
  if (query.UserMajorVersionGiven)
    changed = true;
  else
    query.UserMajorVersion = int16_t(info.UserMajorVersion);
  if (query.UserMinorVersionGiven)
    changed = true;
  else
    query.UserMinorVersion = info.UserMinorVersion;
  if (query.TextIndex || query.StopWordsGiven || query.SpaceCharsGiven || query.IncludeCharsGiven)
    changed = true;
}

// Works on the list as earlier clauses of the same statement left it, so a column dropped by one
// clause can be added again by a later one, under a new number.
void AddColumn(TDataQuery& query, TCreateField& clause, int16_t& highest) {
  std::vector<TFieldDefinition>& fields = query.NewFieldDefs;
  if (FindFieldPosition(fields, clause.ColumnName) >= 0) {
    // Returns before the change flag and the number counter are touched, so a skipped column
    // leaves no trace.
    if (clause.IfNotExistsFlag) return;
    const TExpToken& name = *clause.NameNode;
    query.Statement->Verifier->RaiseErrorAt(
        name.Line, name.Column, "Duplicate " + clause.ColumnName + " column not allowed");
  }
  // Field numbers are never reused, so they can run out before the field count does.
  if (fields.size() >= size_t(MAX_FIELD_COUNT) || highest == INT16_MAX)
    RaiseTableLimit(query, TABRA_FLDLIMIT);
  query.RestructureNeeded = true;
  // Continues from the highest number the table had before its clauses ran: with fields 1, 2 and
  // 5, the first new column gets 6, even if 5 was dropped just before.
  clause.FieldNumber = ++highest;
  const TFieldDefinition definition = MakeFieldDefinition(clause, highest);
  // Positions count from 1, and the new column itself makes one more place. With three fields, 2
  // inserts before the second, 4 appends, and 0 or 9 falls through to appending.
  const size_t newCount = fields.size() + 1;
  if (clause.Position >= 1 && clause.Position <= newCount)
    fields.insert(fields.begin() + (clause.Position - 1), definition);
  else
    fields.push_back(definition);
}

// Changes only what the clause gives and keeps the field's number. The Given flags separate a
// setting that was written from one left out, so an empty default can be set on purpose.
void RedefineColumn(TDataQuery& query, TCreateField& clause) {
  std::vector<TFieldDefinition>& fields = query.NewFieldDefs;
  int position = FindFieldPosition(fields, clause.ColumnName);
  if (position < 0) {
    if (clause.IfExistsFlag) return;
    query.Statement->Verifier->RaiseExpected(*clause.NameNode, "column name");
  }
  bool& changed = query.RestructureNeeded;
  // A move is a change of the table: without it a REDEFINE ... AT alone would do nothing.
  if (clause.Position >= 1) {
    // A position past the end means the last place: with four fields, 9 becomes index 3.
    const size_t wanted = std::min<size_t>(clause.Position, fields.size()) - 1;
    if (wanted != size_t(position)) {
      // Copied by value because the erase destroys the original. Inserting after the erase lands
      // on the final position: moving A in A, B, C, D to place 3 gives B, C, A, D.
      const TFieldDefinition moved = fields[size_t(position)];
      fields.erase(fields.begin() + position);
      fields.insert(fields.begin() + ptrdiff_t(wanted), moved);
      position = int(wanted);
      changed = true;
    }
  }
  // Taken only after the move, since erase and insert would leave an earlier reference invalid or
  // on another field.
  TFieldDefinition& definition = fields[size_t(position)];
  clause.FieldNumber = definition.FieldNo;
  // FLD_UNKNOWN leaves the type alone; length and scale are then ignored too, as they are applied
  // only together with a type.
  if (clause.DataType != FLD_UNKNOWN) {
    definition.DataType = clause.DataType;
    definition.SubType = clause.SubType;
    definition.Size =
        FieldTypeHasSize(clause.DataType) ? uint16_t(std::max<int16_t>(clause.Length, 0)) : 0;
    definition.Scale = clause.DataType == FLD_BCD ? clause.Scale : 0;
    CalcFieldPhysicalSize(definition);
    CopyFieldScale(definition);
    changed = true;
  }
  // Later clauses of the statement find the column under its new name only.
  if (!clause.NewColumnName.empty()) {
    definition.Name.Set(clause.NewColumnName);
    changed = true;
  }
  if (clause.DescriptionGiven) {
    definition.Description.Set(clause.Description);
    changed = true;
  }
  if (clause.CharCaseGiven) {
    definition.CharCase = clause.CharCase;
    changed = true;
  }
  if (clause.NullabilityGiven) {
    definition.Required = clause.Required ? 1 : 0;
    changed = true;
  }
  if (clause.DefaultGiven) {
    definition.DefaultValue.Set(clause.DefaultText);
    changed = true;
  }
  if (clause.MinimumGiven) {
    definition.MinValue.Set(clause.MinimumText);
    changed = true;
  }
  if (clause.MaximumGiven) {
    definition.MaxValue.Set(clause.MaximumText);
    changed = true;
  }
  if (clause.CompressionGiven) {
    definition.Compression = clause.CompressionLevel;
    changed = true;
  }
}

void DropColumn(TDataQuery& query, const TCreateField& clause) {
  std::vector<TFieldDefinition>& fields = query.NewFieldDefs;
  const int position = FindFieldPosition(fields, clause.ColumnName);
  if (position < 0) {
    if (clause.IfExistsFlag) return;
    query.Statement->Verifier->RaiseExpected(*clause.NameNode, "column name");
  }
  // The remaining fields keep their numbers, so gaps can appear and a field's number need not
  // match its position.
  fields.erase(fields.begin() + position);
  query.RestructureNeeded = true;
}

// Starts from the table's present definition and applies the clauses to it: options, then columns,
// then indexes, which may name columns added or renamed by the same statement.
void PrepareAlterTable(TDataQuery& query) {
  TSourceTableResolver* const resolver = query.Statement->TableResolver();
  if (resolver == nullptr) return;
  TSourceTable target(&query);
  target.SetTableName(query.TargetTableName);
  // With IF EXISTS a missing table ends preparation quietly, leaving the definitions and the
  // change flag as they were.
  if (query.IfExists && !resolver->TableExists(target)) return;
  TSourceTableInfo info;
  resolver->DescribeTable(target, info);

  TakeTableOptions(query, info);

  query.NewFieldDefs = info.Fields;
  int16_t highest = 0;
  for (const TFieldDefinition& field : query.NewFieldDefs)
    highest = std::max<int16_t>(highest, field.FieldNo);
  // Clauses run in written order, each seeing the result of those before it.
  for (const auto& clause : query.CreateFields) {
    if (clause->AddColumn)
      AddColumn(query, *clause, highest);
    else if (clause->RedefineColumn)
      RedefineColumn(query, *clause);
    else if (clause->DropColumn)
      DropColumn(query, *clause);
  }

  // Copies all slots, so secondary indexes and an unmentioned text index carry over; the clauses
  // below replace only the primary index in slot 0.
  query.NewIndexDefs = info.Indexes;
  query.NewIndexDefCount = std::min<uint16_t>(info.IndexCount, MAX_SECONDARY_INDEXES);
  // Judged once from the table as it was, not from slot 0 as the clauses change it.
  const bool tableHasDefaultPrimary = IsDefaultPrimaryIndex(info.Indexes[0]);
  bool primaryDropped = false;
  for (const auto& clause : query.CreateIndexes) {
    if (!clause->AddIndex && !clause->RedefineIndex && !clause->DropIndex) continue;
    query.RestructureNeeded = true;
    if (clause->DropIndex) {
      query.NewIndexDefs[0] = DefaultPrimaryIndexDefinition();
      // Lets a later ADD in the same statement pass: DROP then ADD replaces the primary index,
      // while ADD alone over an existing one raises the error below. REDEFINE needs no such check.
      primaryDropped = true;
      continue;
    }
    if (clause->AddIndex && !tableHasDefaultPrimary && !primaryDropped)
      query.Statement->Verifier->RaiseErrorAt(
          clause->Line, clause->Column,
          "Cannot REDEFINE an existing primary index using the ADD keyword");
    BuildIndexDefinition(query, *clause, query.NewFieldDefs, query.NewIndexDefs[0]);
  }
  if (query.TextIndex)
    BuildTextIndexDefinition(query, query.NewFieldDefs, query.NewIndexDefs[TEXT_INDEX_SLOT]);
}

}  // namespace

// Entry point for the three kinds of definition statement; for other kinds it does nothing.
void TDataQuery::PrepareTableDefinition() {
  switch (StatementKind) {
    case TStatementKind::CreateTable: PrepareCreateTable(*this); break;
    case TStatementKind::AlterTable: PrepareAlterTable(*this); break;
    case TStatementKind::CreateIndex: PrepareCreateIndex(*this); break;
    default: break;
  }
}

}  // namespace tb
