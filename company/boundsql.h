// A statement of the company's imports prepared once on "MyData" and run many times with bound
// values: the rows of an import are written through it without parsing the text again. A Null
// value of a parameter named "d..." (a date, by the program's naming) keeps the date type, so
// that the engine writes the null.
#pragma once

#include <memory>
#include <string>

#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"

namespace tb {

// A select on a throw-away query of "MyData" with its values bound, opened.
std::unique_ptr<TTabraQuery> OpenBoundSelect(const std::string& sql, const TSqlArgs& args = {});

class TBoundStatement {
 public:
  explicit TBoundStatement(const std::string& sql);
  // Binds the values and executes the statement.
  void Run(const TSqlArgs& args);
  // Binds the values and opens the query (a select); the rows are read through Query().
  TTabraQuery& Open(const TSqlArgs& args);
  TTabraQuery& Query() { return *q_; }

 private:
  void Bind(const TSqlArgs& args);
  std::unique_ptr<TTabraQuery> q_;
};

}  // namespace tb
