// TfrmPricedet, "Customer/Stock Price Data": adds, changes or displays one row of the price table
// (a price, a discount amount or percentage and a validity period for one debtor, stock item and
// salesman). The mode comes from Tag (PriceTableEntriesAdd .. PriceTableEntriesDisplay); the
// browse hands over the triple of its current row (BrowseTriple) and, for display, its list.
//
// Each field is checked when it is left (yellow with its message, Save disabled meanwhile): the
// three codes must be known and their triple free (one row per triple whatever the dates), the
// price above 0, a discount 0 or above (a discount above 0 clears the other one), the dates
// filled and in order. A change of a row that no longer exists says so and closes without
// writing; a row another workstation changed or deleted since the form loaded it is not written
// over (the save is refused and the row shown as stored, by its record). Save writes the row and its user-log row in one transaction; a refusal says the
// record could not be saved and keeps the fields. Add mode stays open for the next row, counting
// in its caption; change mode closes.
//
// User-interface thread only; the form owns its controls.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/entryform.h"
#include "documents/pricebulk.h"
#include "documents/pricerules.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb {
class TDataSet;
}

namespace tb::documents {

class TfrmPricedet : public TEntryForm {
 public:
  TfrmPricedet();
  ~TfrmPricedet() override;

  TGroupBox grpData{this, "grpData"};
  TEdit edtArpcode{&grpData, "edtArpcode"};
  TLabel lblArpname{&grpData, "lblArpname"};
  TLabel staArpname{&grpData, "staArpname"};
  TEdit edtCode{&grpData, "edtCode"};
  TLabel lblName{&grpData, "lblName"};
  TLabel staName{&grpData, "staName"};
  TEdit edtArpspcode{&grpData, "edtArpspcode"};
  TLabel lblSpname{&grpData, "lblSpname"};
  TLabel staSpname{&grpData, "staSpname"};
  TEdit edtPrice{&grpData, "edtPrice"};
  TEdit edtDiscamt{&grpData, "edtDiscamt"};
  TEdit edtDiscprct{&grpData, "edtDiscprct"};
  TDateEdit datStartdate{&grpData, "datStartdate"};
  TDateEdit datEnddate{&grpData, "datEnddate"};
  TLabel lblHelp{&grpData, "lblHelp"};
  TDBNavigator dbnList{this, "dbnList"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields{PriceFormGrid()};  // after the controls: its labels leave first

  // The triple of the browse's current row (zeros from an empty list) and, for display, the list.
  TPriceTriple BrowseTriple;
  TDataSet* BrowseList = nullptr;

  void cmdOKClick();
  std::string CheckCode(TEdit& field);
  std::string CheckDiscount(TEdit& field, TEdit& other);
  std::string CheckDate(bool startSide);
  int32_t Record() const { return record_; }

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

 private:
  void DeclareRows();
  void LoadTriple(const TPriceTriple& triple, bool addingNew);
  void ShowNames();
  TPriceTriple TypedTriple() const;
  void Pick(TEdit& field, int32_t kind);

  int32_t record_ = 0;
  TDataSource dtsList_{nullptr};
};

}  // namespace tb::documents
