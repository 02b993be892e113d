/*
 * Holds the fixed tables that give the names of the expression language their meaning, and the
 * lookups over them. A function name leads to its table row, whose form tells the grammar how to
 * parse the arguments and whose code goes into the node. Date part names translate to operator
 * codes and back by their position in an array. SQL type names translate to a data type and
 * subtype, while SqlTypeText goes the other way, from stored type values to text. The tables are
 * constant, and the rows handed out are pointers into them, so callers neither free nor change
 * them.
 */
#include "engine/expr/expfunctions.h"

#include <iterator>
#include <string>
#include <unordered_map>

#include "engine/expr/exptoken.h"
#include "engine/storage/convert/fieldtypes.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

using F = TFunctionForm;

// Synonyms are separate rows with the same code, so UPPER and UCASE build the same operation and
// differ in spelling only. MOD carries OP_MOD, the code that the infix operator gets too, so
// MOD(a, b) and a MOD b share one operator. The EXTRACT row holds the code of the first date part;
// the other parts have the codes that follow it.
constexpr TFunctionDef kFunctions[] = {
    {"SUM", FN_SUM, F::Aggregate, 0, 0, nullptr, nullptr},
    {"RUNSUM", FN_RUNSUM, F::Aggregate, 0, 0, nullptr, nullptr},
    {"AVG", FN_AVG, F::Aggregate, 0, 0, nullptr, nullptr},
    {"STDDEV", FN_STDDEV, F::Aggregate, 0, 0, nullptr, nullptr},
    {"MIN", FN_MIN, F::Aggregate, 0, 0, nullptr, nullptr},
    {"MAX", FN_MAX, F::Aggregate, 0, 0, nullptr, nullptr},
    {"COUNT", FN_COUNT, F::Aggregate, 0, 0, nullptr, nullptr},
    {"UPPER", FN_UPPER, F::OneSimple, FLD_STRING, 0, nullptr, nullptr},
    {"UCASE", FN_UPPER, F::OneSimple, FLD_STRING, 0, nullptr, nullptr},
    {"LOWER", FN_LOWER, F::OneSimple, FLD_STRING, 0, nullptr, nullptr},
    {"LCASE", FN_LOWER, F::OneSimple, FLD_STRING, 0, nullptr, nullptr},
    {"LEFT", FN_LEFT, F::TwoSimple, FLD_STRING, 0, "FOR", "FOR or ,"},
    {"RIGHT", FN_RIGHT, F::TwoSimple, FLD_STRING, 0, "FOR", "FOR or ,"},
    {"REPEAT", FN_REPEAT, F::TwoSimple, FLD_STRING, 0, "FOR", "FOR or ,"},
    {"CONCAT", FN_CONCAT, F::TwoSimple, FLD_STRING, 0, "WITH", "WITH or ,"},
    {"LENGTH", FN_LENGTH, F::OneSimple, FLD_INTEGER, 4, nullptr, nullptr},
    {"SUBSTRING", FN_SUBSTRING, F::Substring, FLD_STRING, 0, nullptr, "FROM or ,"},
    {"REPLACE", FN_REPLACE, F::Replace, FLD_STRING, 0, nullptr, nullptr},
    {"POSITION", FN_POSITION, F::TwoSimple, FLD_INTEGER, 4, "IN", "IN or ,"},
    {"POS", FN_POSITION, F::TwoSimple, FLD_INTEGER, 4, "IN", "IN or ,"},
    {"OCCURS", FN_OCCURS, F::TwoSimple, FLD_INTEGER, 4, "IN", "IN or ,"},
    {"CAST", FN_CAST, F::Cast, 0, 0, "AS", "AS or ,"},
    {"TRIM", FN_ALLTRIM, F::Trim, FLD_STRING, 0, "FROM", "FROM or ,"},
    {"LTRIM", FN_LTRIM, F::TrimShort, FLD_STRING, 0, nullptr, nullptr},
    {"RTRIM", FN_RTRIM, F::TrimShort, FLD_STRING, 0, nullptr, nullptr},
    {"ALLTRIM", FN_ALLTRIM, F::TrimShort, FLD_STRING, 0, nullptr, nullptr},
    {"EXTRACT", FN_EXTRACT_YEAR, F::Extract, FLD_INTEGER, 4, "FROM", "FROM or ,"},
    {"YEARSFROMMSECS", FN_YEARSFROMMSECS, F::OneSimple, FLD_INTEGER, 4, nullptr, nullptr},
    {"DAYSFROMMSECS", FN_DAYSFROMMSECS, F::OneSimple, FLD_INTEGER, 4, nullptr, nullptr},
    {"HOURSFROMMSECS", FN_HOURSFROMMSECS, F::OneSimple, FLD_INTEGER, 4, nullptr, nullptr},
    {"MINSFROMMSECS", FN_MINSFROMMSECS, F::OneSimple, FLD_INTEGER, 4, nullptr, nullptr},
    {"SECSFROMMSECS", FN_SECSFROMMSECS, F::OneSimple, FLD_INTEGER, 4, nullptr, nullptr},
    {"MSECSFROMMSECS", FN_MSECSFROMMSECS, F::OneSimple, FLD_INTEGER, 4, nullptr, nullptr},
    {"ABS", FN_ABS, F::OneSimple, 0, 0, nullptr, nullptr},
    {"ROUND", FN_ROUND, F::RoundTo, 0, 0, "TO", nullptr},
    {"TRUNCATE", FN_TRUNCATE, F::RoundTo, 0, 0, "TO", nullptr},
    {"TRUNC", FN_TRUNCATE, F::RoundTo, 0, 0, "TO", nullptr},
    {"MOD", OP_MOD, F::CommaPair, 0, 0, nullptr, nullptr},
    {"ACOS", FN_ACOS, F::OneSimple, FLD_FLOAT, 8, nullptr, nullptr},
    {"ASIN", FN_ASIN, F::OneSimple, FLD_FLOAT, 8, nullptr, nullptr},
    {"ATAN", FN_ATAN, F::OneSimple, FLD_FLOAT, 8, nullptr, nullptr},
    {"COS", FN_COS, F::OneSimple, FLD_FLOAT, 8, nullptr, nullptr},
    {"COT", FN_COT, F::OneSimple, FLD_FLOAT, 8, nullptr, nullptr},
    {"DEGREES", FN_DEGREES, F::OneSimple, FLD_FLOAT, 8, nullptr, nullptr},
    {"EXP", FN_EXP, F::OneSimple, FLD_FLOAT, 8, nullptr, nullptr},
    {"LOG", FN_LOG, F::OneSimple, FLD_FLOAT, 8, nullptr, nullptr},
    {"LOG10", FN_LOG10, F::OneSimple, FLD_FLOAT, 8, nullptr, nullptr},
    {"RADIANS", FN_RADIANS, F::OneSimple, FLD_FLOAT, 8, nullptr, nullptr},
    {"SIN", FN_SIN, F::OneSimple, FLD_FLOAT, 8, nullptr, nullptr},
    {"SQRT", FN_SQRT, F::OneSimple, FLD_FLOAT, 8, nullptr, nullptr},
    {"TAN", FN_TAN, F::OneSimple, FLD_FLOAT, 8, nullptr, nullptr},
    {"ATAN2", FN_ATAN2, F::CommaPair, FLD_FLOAT, 8, nullptr, nullptr},
    {"POWER", FN_POWER, F::TwoSimple, FLD_FLOAT, 8, "TO", "TO or ,"},
    {"CEILING", FN_CEILING, F::OneSimple, FLD_LARGEINT, 8, nullptr, nullptr},
    {"CEIL", FN_CEILING, F::OneSimple, FLD_LARGEINT, 8, nullptr, nullptr},
    {"FLOOR", FN_FLOOR, F::OneSimple, FLD_LARGEINT, 8, nullptr, nullptr},
    {"PI", FN_PI, F::NoArguments, FLD_FLOAT, 8, nullptr, nullptr},
    {"RAND", FN_RAND, F::Rand, FLD_FLOAT, 8, nullptr, nullptr},
    {"SIGN", FN_SIGN, F::OneSimple, FLD_INTEGER, 4, nullptr, nullptr},
    {"IF", FN_IF, F::If, 0, 0, nullptr, nullptr},
    {"IFNULL", FN_IFNULL, F::IfNull, 0, 0, nullptr, nullptr},
    {"NULLIF", FN_NULLIF, F::NullIf, 0, 0, nullptr, nullptr},
    {"COALESCE", FN_COALESCE, F::Coalesce, 0, 0, nullptr, nullptr},
    {"CASE", FN_CASE, F::Case, 0, 0, nullptr, nullptr},
    {"TEXTSEARCH", FN_TEXTSEARCH, F::SimpleInFactor, FLD_BOOLEAN, 0, "IN", "IN or ,"},
    {"TEXTOCCURS", FN_TEXTOCCURS, F::SimpleInFactor, FLD_WORD, 0, "IN", "IN or ,"},
    {"LASTAUTOINC", FN_LASTAUTOINC, F::OneFactor, FLD_INTEGER, 4, nullptr, nullptr},
    {"IDENT_CURRENT", FN_IDENT_CURRENT, F::OneFactor, FLD_INTEGER, 4, nullptr, nullptr},
    {"CURRENT_DATE", FN_CURRENT_DATE, F::NoArguments, FLD_DATE, 4, nullptr, nullptr},
    {"CURRENT_TIME", FN_CURRENT_TIME, F::NoArguments, FLD_TIME, 4, nullptr, nullptr},
    {"CURRENT_TIMESTAMP", FN_CURRENT_TIMESTAMP, F::NoArguments, FLD_TIMESTAMP, 8, nullptr,
     nullptr},
    {"CURRENT_GUID", FN_CURRENT_GUID, F::NoArguments, FLD_STRING, 39, nullptr, nullptr},
    {"TRUE", 0, F::Constant, FLD_BOOLEAN, 2, nullptr, nullptr},
    {"FALSE", 0, F::Constant, FLD_BOOLEAN, 2, nullptr, nullptr},
    {"NULL", 0, F::Constant, 0, 0, nullptr, nullptr},
};

// The position is the meaning here: entry i belongs to code FN_EXTRACT_YEAR + i. A new part must
// go in at the place its code has in the sequence.
constexpr const char* kExtractParts[] = {"YEAR",      "MONTH",     "WEEK", "DAY",
                                         "DAYOFWEEK", "DAYOFYEAR", "HOUR", "MINUTE",
                                         "SECOND",    "MSECOND"};
// Stops the build when the number of names and the range of codes drift apart, which keeps the
// indexing in ExtractPartName within the array. It checks the count only; two swapped names would
// still compile.
static_assert(std::size(kExtractParts) == FN_EXTRACT_MSECOND - FN_EXTRACT_YEAR + 1);

using A = TTypeArguments;

// A subtype of -1 and FLDSUB_NONE differ: -1 leaves the node's subtype alone, while FLDSUB_NONE
// overwrites it, as VARCHAR and BLOB do. Synonyms such as INT and INTEGER must agree in every
// column to behave alike.
constexpr TSqlTypeDef kSqlTypes[] = {
    {"SMALLINT", FLD_SMALLINT, -1, A::None, false},
    {"WORD", FLD_WORD, -1, A::None, false},
    {"INTEGER", FLD_INTEGER, -1, A::None, true},
    {"INT", FLD_INTEGER, -1, A::None, true},
    {"LARGEINT", FLD_LARGEINT, -1, A::None, false},
    {"AUTOINC", FLD_INTEGER, FLDSUB_AUTOINC, A::None, false},
    {"DECIMAL", FLD_BCD, -1, A::OptionalPrecisionScale, false},
    {"NUMERIC", FLD_BCD, -1, A::OptionalPrecisionScale, false},
    {"FLOAT", FLD_FLOAT, -1, A::OptionalPrecisionScale, false},
    {"MONEY", FLD_FLOAT, FLDSUB_MONEY, A::None, false},
    {"CHARACTER", FLD_STRING, FLDSUB_FIXED, A::RequiredLength, false},
    {"CHAR", FLD_STRING, FLDSUB_FIXED, A::RequiredLength, false},
    {"VARCHAR", FLD_STRING, FLDSUB_NONE, A::RequiredLength, false},
    {"WIDECHAR", FLD_STRING, FLDSUB_WIDE, A::RequiredLength, false},
    {"GUID", FLD_STRING, FLDSUB_GUID, A::None, false},
    {"BYTES", FLD_BYTES, -1, A::RequiredLength, false},
    {"BINARY", FLD_BYTES, -1, A::RequiredLength, false},
    {"VARBYTES", FLD_VARBYTES, -1, A::RequiredLength, false},
    {"VARBINARY", FLD_VARBYTES, -1, A::RequiredLength, false},
    {"DATE", FLD_DATE, -1, A::None, false},
    {"TIME", FLD_TIME, -1, A::None, false},
    {"TIMESTAMP", FLD_TIMESTAMP, -1, A::None, false},
    {"BOOLEAN", FLD_BOOLEAN, -1, A::None, false},
    {"BOOL", FLD_BOOLEAN, -1, A::None, false},
    {"BIT", FLD_BOOLEAN, -1, A::None, false},
    {"BLOB", FLD_BLOB, FLDSUB_NONE, A::None, false},
    {"LONGVARBINARY", FLD_BLOB, FLDSUB_NONE, A::None, false},
    {"LONGVARCHAR", FLD_BLOB, FLDSUB_MEMO, A::None, false},
    {"MEMO", FLD_BLOB, FLDSUB_MEMO, A::None, false},
    {"GRAPHIC", FLD_BLOB, FLDSUB_GRAPHIC, A::None, false},
};

}  // namespace

const TFunctionDef* FindFunction(std::string_view name) {
  // Every identifier of every statement is looked up here, so the table is found by its names
  // upper-cased as AnsiSameText compares them (the first entry of a name is the one a walk of
  // the table finds) instead of walked entry by entry.
  static const std::unordered_map<std::string, const TFunctionDef*> byName = [] {
    // Built once, on the first call; the language makes that initialization of a local static
    // thread-safe. The values point into kFunctions, which has static storage, so they stay valid
    // as long as the map does.
    std::unordered_map<std::string, const TFunctionDef*> names;
    for (const TFunctionDef& def : kFunctions) names.emplace(AnsiUpperCase(def.Name), &def);
    return names;
  }();
  // The name must go through the same upper-casing as the keys, so "Sum" and "sum" both find SUM.
  // An unknown name gives nullptr, which ParseFactor takes as the sign to try custom functions and
  // then columns.
  const auto found = byName.find(AnsiUpperCase(name));
  return found != byName.end() ? found->second : nullptr;
}

const char* ExtractPartName(uint8_t code) {
  // Both ends are checked before the subtraction, because a code below the first would otherwise
  // give a negative index. With codes starting at 51, code 53 gives index 2, "WEEK".
  if (code < FN_EXTRACT_YEAR || code > FN_EXTRACT_MSECOND) return "";
  return kExtractParts[code - FN_EXTRACT_YEAR];
}

// The inverse of ExtractPartName: the index of the matching name is added to the first code, so
// "month" at index 1 gives 52.
uint8_t FindExtractPart(std::string_view name) {
  for (size_t i = 0; i < std::size(kExtractParts); ++i)
    if (AnsiSameText(name, kExtractParts[i])) return uint8_t(FN_EXTRACT_YEAR + i);
  // Zero can mean "not found" because the codes of the parts start well above it.
  return 0;
}

const TSqlTypeDef* FindSqlType(std::string_view name) {
  // Compares entry by entry without building a map; the returned pointer refers to the static
  // table.
  for (const TSqlTypeDef& def : kSqlTypes)
    if (AnsiSameText(name, def.Name)) return &def;
  return nullptr;
}

// Several names share one type, so the text is one chosen spelling and not necessarily the one the
// user wrote: NUMERIC comes back as DECIMAL and VARBINARY as VARBYTES.
std::string SqlTypeText(uint8_t dataType, uint8_t subType, int32_t valueSize, uint8_t scale) {
  switch (dataType) {
    case FLD_STRING:
      if (subType == FLDSUB_GUID) return "GUID";
      // The size of a string value counts its terminating zero, so the declared length is one
      // less: a size of 11 gives CHAR(10). Widening to 64 bits first keeps the subtraction from
      // overflowing at the smallest 32-bit value.
      if (subType == FLDSUB_FIXED) return "CHAR(" + IntToStr(int64_t(valueSize) - 1) + ")";
      if (subType == FLDSUB_WIDE) return "WIDECHAR(" + IntToStr(int64_t(valueSize) - 1) + ")";
      // Any string subtype not tested above ends up as VARCHAR, so a new subtype needs its own
      // test before this line.
      return "VARCHAR(" + IntToStr(int64_t(valueSize) - 1) + ")";
    case FLD_DATE: return "DATE";
    case FLD_BLOB:
      if (subType == FLDSUB_MEMO) return "MEMO";
      if (subType == FLDSUB_GRAPHIC) return "GRAPHIC";
      return "BLOB";
    case FLD_BOOLEAN: return "BOOLEAN";
    case FLD_SMALLINT: return "SMALLINT";
    case FLD_INTEGER: return subType == FLDSUB_AUTOINC ? "AUTOINC" : "INTEGER";
    case FLD_FLOAT: return subType == FLDSUB_MONEY ? "MONEY" : "FLOAT";
    // Only the scale is passed in, so the precision is always written as 0.
    case FLD_BCD: return "DECIMAL(0," + IntToStr(scale) + ")";
    // Byte types have no terminator, so unlike the string cases the size is the length as it
    // stands: 10 gives BYTES(10).
    case FLD_BYTES: return "BYTES(" + IntToStr(valueSize) + ")";
    case FLD_TIME: return "TIME";
    case FLD_TIMESTAMP: return "TIMESTAMP";
    case FLD_WORD: return "WORD";
    case FLD_VARBYTES: return "VARBYTES(" + IntToStr(valueSize) + ")";
    case FLD_LARGEINT: return "LARGEINT";
    default: return "";
  }
}

}  // namespace tb
