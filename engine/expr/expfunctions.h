// The vocabulary of the expression language: built-in function names and the node each call
// becomes, the date parts of EXTRACT, and the SQL data type names with their reverse mapping.
//
// Names compare without regard to case. Only a bare identifier can name a function; a
// bracketed or double-quoted name is always a column.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tb {

// How a call's arguments are written; the grammar parses each form.
enum class TFunctionForm : uint8_t {
  Aggregate,        // name "(" simple ")"; COUNT parses its argument with AllowStar
  OneSimple,        // name "(" simple ")"
  TwoSimple,        // name "(" simple (Keyword1 | ,) simple ")"
  Substring,        // SUBSTRING "(" simple (FROM | ,) simple [ (FOR | ,) simple ] ")"
  Replace,          // REPLACE "(" simple (WITH | ,) simple (IN | ,) simple ")"
  Cast,             // CAST "(" full (AS | ,) data-type ")"
  Trim,             // TRIM "(" (LEADING | TRAILING | BOTH) factor (FROM | ,) simple ")"
  TrimShort,        // LTRIM, RTRIM, ALLTRIM "(" simple ")" with a blank as argument 0
  Extract,          // EXTRACT "(" part (FROM | ,) simple ")"
  RoundTo,          // name "(" simple [ (TO | ,) factor ] ")"
  CommaPair,        // name "(" simple "," simple ")"
  NoArguments,      // name, or name "(" ")"
  Rand,             // RAND [ "(" [ [RANGE] simple ] ")" ]
  If,               // IF "(" full (THEN | ,) full (ELSE | ,) full ")" with AllowPredicates
  IfNull,           // IFNULL "(" full (THEN | ,) full (ELSE | ,) full ")"
  NullIf,           // NULLIF "(" full "," full ")"
  Coalesce,         // COALESCE "(" full { "," full } ")"
  Case,             // CASE ... END
  SimpleInFactor,   // name "(" simple (IN | ,) factor ")"
  OneFactor,        // name "(" factor ")"
  Constant,         // TRUE, FALSE, NULL
};

// One built-in name.
struct TFunctionDef {
  const char* Name;
  uint8_t Code;        // operator code of the node (exptoken.h); 0 for the constants
  TFunctionForm Form;
  uint8_t ParseType;   // DataType the parser pre-sets; 0 none
  uint8_t ParseSize;   // ValueSize the parser pre-sets; 0 leaves it
  const char* Keyword; // the keyword of a TwoSimple form
  const char* Words;   // <what> of the Expected error when neither the keyword nor "," follows
};

// The built-in definition of an identifier, or nil; ignoring case.
const TFunctionDef* FindFunction(std::string_view name);

// EXTRACT's date parts in code order (codes 51 to 60); "" for other codes.
const char* ExtractPartName(uint8_t code);
// The code of a date part (ignoring case), or 0.
uint8_t FindExtractPart(std::string_view name);
// <what> of the Expected error for a missing date part.
inline constexpr const char* kExtractPartWords =
    "YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or MSECOND";

// How the argument list after an SQL data type name is written.
enum class TTypeArguments : uint8_t {
  None,
  OptionalPrecisionScale,  // [ "(" precision "," scale ")" ]
  RequiredLength,          // "(" length ")"
};

// One SQL data type name.
struct TSqlTypeDef {
  const char* Name;
  uint8_t DataType;
  int16_t SubType;        // -1 leaves the node's subtype as it is
  TTypeArguments Arguments;
  bool TakesIdentity;     // INTEGER and INT: a following IDENTITY gives AutoInc
};

// The definition of an SQL data type name (ignoring case), or nil.
const TSqlTypeDef* FindSqlType(std::string_view name);

// The SQL text of a type, as CAST targets and query plans show it: "CHAR(10)", "DECIMAL(0,2)",
// "MONEY" and so on; empty for a type without a name.
std::string SqlTypeText(uint8_t dataType, uint8_t subType, int32_t valueSize, uint8_t scale);

}  // namespace tb
