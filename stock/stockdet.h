// TfrmStockdet, "Stock Data": adds, adds from, changes or displays one stock item.
//
// Opened by the stock list (the code-table browse) on its current row of the shared list
// qryStokdat, and by the stock code look-up's Add, with its mode in Tag (StocksAdd,
// StocksFromExistingStockAdd, StocksChange; any other code displays). The form writes `stokdat`
// with one statement of bound values in a transaction with its user-log row, checking the code
// for duplicates again inside that transaction (another workstation may have added it since the
// field was left), and hands the saved record to its opener in SelectedRecord.
//
// A code beginning with "!" makes the item non-stock (saved as `nonstock`); such an item may
// have a default price of 0. The cost columns, `qtyonhand` and `rfshcost` are never written
// here: posting and the cost refresh keep them.
//
// Each field is checked when it is left (stockdetrules.h); a wrong field turns yellow with its
// message and Save stays disabled until none is. In Add mode the form stays open after each save
// for the next item; add-from, change and a quick add from a look-up close after their save.
//
// User-interface thread only; the form owns its controls and its list queries.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "app/forms/entryform.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb {
class TTabraQuery;
}

namespace tb::stock {

class TfrmStockdet : public TEntryForm {
 public:
  TfrmStockdet();
  ~TfrmStockdet() override;

  TGroupBox grpItem{this, "grpItem"};
  TEdit edtCode{&grpItem, "edtCode"};
  TEdit edtBarcode{&grpItem, "edtBarcode"};
  TEdit edtName{&grpItem, "edtName"};
  TMemo memFulldesc{&grpItem, "memFulldesc"};
  TCheckBox chkChange{&grpItem, "chkChange"};
  TLabel lblTabexit{&grpItem, "lblTabexit"};
  TDBLookupComboBox cboUmstyperecno{&grpItem, "cboUmstyperecno"};
  TDBLookupComboBox cboCatrecno{&grpItem, "cboCatrecno"};
  TDBLookupComboBox cboClassifyrecno{&grpItem, "cboClassifyrecno"};
  TLabel lblClassifyname{&grpItem, "lblClassifyname"};
  TEdit edtBinno{&grpItem, "edtBinno"};
  TEdit edtPacking{&grpItem, "edtPacking"};
  TCheckBox chkIscsnc{&grpItem, "chkIscsnc"};
  TCheckBox chkHide{&grpItem, "chkHide"};
  TGroupBox grpPrices{this, "grpPrices"};
  TEdit edtBaseprice{&grpPrices, "edtBaseprice"};
  TEdit edtBaseprice1{&grpPrices, "edtBaseprice1"};
  TEdit edtBaseprice2{&grpPrices, "edtBaseprice2"};
  TEdit edtBaseprice3{&grpPrices, "edtBaseprice3"};
  TEdit edtBaseprice4{&grpPrices, "edtBaseprice4"};
  TEdit edtBaseprice5{&grpPrices, "edtBaseprice5"};
  TEdit edtMsrp{&grpPrices, "edtMsrp"};
  TEdit edtStdcost{&grpPrices, "edtStdcost"};
  TEdit edtReorder{&grpPrices, "edtReorder"};
  TEdit edtMinimum{&grpPrices, "edtMinimum"};
  TEdit edtMaximum{&grpPrices, "edtMaximum"};
  TEdit edtQtyonhand{&grpPrices, "edtQtyonhand"};
  TGroupBox grpTax{this, "grpTax"};
  TEdit edtGstcode{&grpTax, "edtGstcode"};
  TLabel staGstdesc{&grpTax, "staGstdesc"};
  TEdit edtPurtaxcode{&grpTax, "edtPurtaxcode"};
  TLabel staPurtaxcodedesc{&grpTax, "staPurtaxcodedesc"};
  TEdit edtSalecode{&grpTax, "edtSalecode"};
  TLabel staSaledesc{&grpTax, "staSaledesc"};
  TEdit edtPurcode{&grpTax, "edtPurcode"};
  TLabel staPurdesc{&grpTax, "staPurdesc"};
  TGroupBox grpSupp{this, "grpSupp"};
  TEdit edtSupp1{&grpSupp, "edtSupp1"};
  TLabel staSupp1{&grpSupp, "staSupp1"};
  TEdit edtSupp2{&grpSupp, "edtSupp2"};
  TLabel staSupp2{&grpSupp, "staSupp2"};
  TDBNavigator dbNav{this, "dbNav"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;  // after the controls: its labels leave first

  void cmdOKClick();
  // The checks run when a field is left (the message, "" when right).
  std::string CheckCode();
  std::string CheckName();
  std::string CheckBarcode();
  std::string CheckDefaultPrice();
  std::string CheckTaxCode(bool sale);
  std::string CheckSupplier(TEdit& edit, TLabel& desc);
  std::string CheckGlCode(TEdit& edit, TLabel& desc);

  // The item being edited (0 while adding).
  int32_t EditedRecord() const { return record_; }
  bool AddingFrom() const { return addFrom_; }

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

 private:
  void LoadNew();
  void LoadFromRow(int32_t record, bool asCopy);
  void ShowCaption();
  void ShowCodeDescriptions();
  void ApplyListDefaults();
  void PickInto(TEdit& edit, int32_t kind, const char* taxSide);
  void SaveItem();
  bool NumbersChanged() const;

  int32_t record_ = 0;
  bool addFrom_ = false;
  int32_t sourceRecord_ = 0;  // the item shown or copied from
  std::string sourceCode_;
  std::unique_ptr<TTabraQuery> qryUms_, qryCat_, qryClassify_;
  TDataSource dtsUms_{nullptr}, dtsCat_{nullptr}, dtsClassify_{nullptr}, dtsStokdat_{nullptr};
};

}  // namespace tb::stock
