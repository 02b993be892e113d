// TfrmFormed: the browse of the financial-statement formats (glformat), "Format Editor For
// Financial Statements". Add, Change and Display open TfrmFormdet; Delete removes the format with
// its user-log row in one transaction; Check runs the format check (formedrules.h) and stores the
// checked text; List prints the format listing and Print the financial statement of the current
// format through the report dialog, Print only when the check finds no error. Check works on the
// format as stored, not as the list last read it, so that it never undoes another workstation's
// change.
//
// Ownership: the list base (browseform.h) owns the grid and buttons; the form owns its own
// buttons. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "app/forms/browseform.h"
#include "platform/ui/buttons.h"

namespace tb::statements {

class TfrmFormed : public TBrowseForm {
 public:
  TfrmFormed();
  ~TfrmFormed() override;

  TButton cmdCheck{this, "cmdCheck"};
  TButton cmdList{this, "cmdList"};
  TButton cmdPrint{this, "cmdPrint"};

  // Checks the current format as stored now, stores its checked text and returns the number of
  // errors; with showMessage the closing message follows. A format another workstation deleted
  // since the list read it is told so, and gives -1.
  int CheckFormat(bool showMessage);
  void cmdCheckClick();
  // List (FormatListingPrint) or Print (FinancialStatementPrint).
  void cmdListClick(int32_t code);

 protected:
  std::unique_ptr<TForm> NewDetailForm(TEntryMode mode, int32_t key) override;
  bool MayOpenDetail(TEntryMode mode, int64_t code) override;
};

}  // namespace tb::statements
