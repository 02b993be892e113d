// TfrmSearch, "Search For Transaction": finds the documents (or GL transactions) of the caller's
// kind whose number contains the typed reference, in any letter case and in every batch, hidden
// and temporary ones included, and hands the chosen one's batch ID and record back in the
// settings slots SearchBatchId and SearchRecord. The reference is a bound parameter of the
// contains-search, so any text (a quote included) is searched for as typed.
//
// Opened by a transaction manager through the screen registry with its own browse code in Tag;
// modal; the user-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/forms/screenform.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb {
class TTabraQuery;
}

namespace tb::documents {

inline constexpr const char* SSearchNotFound = "* Not Found *";

// The statement of a caller's code: the numbers (as `invno`), dates (as `date`), records and
// batch IDs of the table, those whose number holds :cPattern.
std::string SearchStatement(int32_t code);
// The pattern of a reference: "%" + the reference in upper case + "%".
std::string SearchPattern(const std::string& reference);

class TfrmSearch : public TScreenForm {
 public:
  TfrmSearch();
  ~TfrmSearch() override;

  TPanel pnlSearch;
  TEdit edtSearch;
  TLabel lblNotFound;
  TDBGrid grdFound;
  TButton cmdOK;      // "&Search"
  TButton cmdSelect;  // "Se&lect"
  TButton cmdCancel;

  // Runs the search for the reference typed (nothing for an empty one); the number of rows found.
  int RunSearch();
  // Hands the current row back and closes (nothing without a row).
  void Select();

 protected:
  void FirstShow() override;

 private:
  std::unique_ptr<TTabraQuery> query_;
  TDataSource dtsFound_{nullptr};
  TFieldSet fields_;
};

}  // namespace tb::documents
