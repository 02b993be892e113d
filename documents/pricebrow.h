// TfrmPricebrow, "Manage Price Table": the rows of the price table (debtor, stock item and
// salesman with their names), ordered by debtor code, stock code and salesman. Add, Change and
// Display open the price entry form (pricedet.h) with the current row's triple; Delete removes
// the current row with its user-log row and stands on the row that followed it. "Sales&men",
// "&Prices", "&Fast Add" and "Fa&st Delete" open the bulk change forms and afterwards read the
// list again on the row it stood on; "Lis&t" prints the price-table list through the report
// dialog. Each command checks its module code first.
//
// Ownership: the list base (browseform.h) owns the grid and buttons; the form owns its extra
// buttons. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "app/forms/browseform.h"
#include "platform/ui/buttons.h"

namespace tb::documents {

class TfrmPricebrow : public TBrowseForm {
 public:
  TfrmPricebrow();
  ~TfrmPricebrow() override;

  TButton cmdSp{this, "cmdSp"};
  TButton cmdPrices{this, "cmdPrices"};
  TButton cmdFastadd{this, "cmdFastadd"};
  TButton cmdFastdele{this, "cmdFastdele"};
  TButton cmdList{this, "cmdList"};

  // The bulk forms (by screen name) and the list; each is refused without its module access.
  void cmdSpClick();
  void cmdPricesClick();
  void cmdFastaddClick();
  void cmdFastdeleClick();
  void cmdListClick();

 protected:
  std::unique_ptr<TForm> NewDetailForm(TEntryMode mode, int32_t key) override;
  bool MayOpenDetail(TEntryMode mode, int64_t code) override;
  void DetailRowGone(TEntryMode mode) override;

 private:
  // Shows a bulk form modally; the list is read again on the row it stood on.
  void RunBulk(TForm& form, int32_t code, bool needsRow);
};

}  // namespace tb::documents
