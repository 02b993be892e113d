/*
 * Turns catalogue rows into ready shared queries. The query module passes a fresh component and
 * its row to SetUpSharedQuery, which sets the fixed settings, then the text, then types and fills
 * the parameters that belong to that text. The type comes from the parameter's name and decides
 * how a design-time value is stored, so typing has to come before filling. A value given in the
 * row wins over the built-in range defaults. No state is kept between calls, and an integer value
 * that cannot be read raises std::logic_error to the caller.
 */
#include "app/data/querycatalogue.h"

#include <optional>
#include <stdexcept>

#include "engine/components/tabraparams.h"
#include "engine/components/tabraquery.h"
#include "platform/rtl/strutils.h"

namespace tb {
namespace {

// The design-time value of name in "name=value;..." (nullopt: none given).
std::optional<std::string> GivenValue(std::string_view values, std::string_view name) {
  size_t pos = 0;
  // Walks the list item by item. For "cStart=!!;cEnd=zz" and the name cEnd, the first item ends at
  // the ';' at 9, the second runs from 10 to the end at 17, and "zz" is returned.
  while (pos < values.size()) {
    size_t end = values.find(';', pos);
    // The last item needs no closing ';': its end is then the end of the list, and the step past
    // it ends the loop.
    if (end == std::string_view::npos) end = values.size();
    const std::string_view item = values.substr(pos, end - pos);
    // The item is split at its first '=', so a value may itself contain '=' but not ';'. Spaces
    // are not trimmed and would count as part of the name or value.
    const size_t eq = item.find('=');
    // An item without '=' is skipped. The first match wins if a name is given twice, and "name="
    // yields an empty string, which differs from nullopt: it counts as a given value and keeps the
    // range defaults away.
    if (eq != std::string_view::npos && SameText(item.substr(0, eq), name))
      return std::string(item.substr(eq + 1));
    // Steps over the ';'. After the last item this lands one past the size, which is why the loop
    // tests with < and not with !=.
    pos = end + 1;
  }
  return std::nullopt;
}

// Stores a value from the row according to the type the parameter already has, so TypeParamByName
// must have run on it first. Integer parameters take a parsed number; the other types take the
// text as it stands.
void SetDesignValue(TTabraParam& param, std::string_view given) {
  if (param.DataType() != ftInteger) {
    param.SetAsString(std::string(given));
    return;
  }
  int32_t v = 0;
  // A bad number in a row is a mistake in the program's own data, so it raises an error naming the
  // parameter instead of leaving 0 in place. For a query module this makes its construction fail.
  if (!TryStrToInt(given, v))
    throw std::logic_error("Design-time value of " + param.Name() + " is not a number");
  param.SetAsInteger(v);
}

}  // namespace

// Swaps the first three characters and leaves the rest alone, case included: "qryStockhelp"
// becomes "dtsStockhelp" and "qrystkmv" becomes "dtsstkmv". The prefix is matched without regard
// to case; a name without it comes back unchanged.
std::string DataSourceNameFor(std::string_view queryName) {
  std::string name(queryName);
  if (name.size() >= 3 && SameText(name.substr(0, 3), "qry")) name.replace(0, 3, "dts");
  return name;
}

// Looks at the first letter alone, and in lower case: nSalerecno becomes an integer, dDate1 a date
// and cInvno1 text. A name starting with "N" or "D" would therefore be typed as text.
void TypeParamByName(TTabraParam& param) {
  const std::string& name = param.Name();
  // An empty name is treated like a "c" name and ends up as text.
  const char kind = name.empty() ? 'c' : name[0];
  if (kind == 'n') param.SetDataType(ftInteger);
  else if (kind == 'd') param.SetDataType(ftDate);
  else param.SetDataType(ftString);
}

// Expects a newly created query. The order of the steps matters: the text is set before the
// parameters are read, and a parameter is typed before it is given a value.
void SetUpSharedQuery(TTabraQuery& query, const TQueryDef& def) {
  query.SetName(std::string(def.Name));
  query.SetSessionName("Default");
  query.SetDatabaseName("MyData");
  query.SetAutoDisplayLabels(false);
  query.SetCopyOnAppend(false);
  query.SetMaxRowCount(-1);
  // Rows such as qryShopcart and qryTemp carry no text; for them the text is left untouched, and
  // their forms set it before they open the query.
  if (!def.Sql.empty()) query.SetSQLText(std::string(def.Sql));
  TTabraParams& params = query.Params();
  // Goes through the query's own parameters, not through the row's value list, so a name in
  // ParamValues that matches no parameter is silently ignored.
  for (int i = 0; i < params.Count(); ++i) {
    TTabraParam& param = *params.Items(i);
    // Must come first in the loop: both the given value and the range default below depend on
    // DataType().
    TypeParamByName(param);
    const std::string& name = param.Name();
    // A given value takes precedence over the default. qrySanaly needs this because its range is
    // named cStart and cEnd, which end in neither 1 nor 2; qryAtrail uses it to start cRemarks as
    // "%", which matches any text in a LIKE.
    if (auto given = GivenValue(def.ParamValues, name)) {
      SetDesignValue(param, *given);
    } else if (param.DataType() == ftString && name.size() > 1) {
      // A text range pair starts around every code.
      if (name.back() == '1') param.SetAsString("!!");
      else if (name.back() == '2') param.SetAsString("zz");
    }
  }
}

}  // namespace tb
