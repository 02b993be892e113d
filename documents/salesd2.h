// TfrmSalesd2, the line dialog of the priced documents ("Sales Details"): adds, changes or
// displays one line of the document the entry form (TfrmSalesdet) holds, in the shared line
// buffer qrySalesdet. Its Tag is the kind's line code (salesdetrules.h: LineTagOf). It never
// writes a document table: the entry form's save writes the lines.
//
// Add appends a buffer row at once (record -999, order NextLineOrder, quantity 1, the kind's
// default account and tax code) and keeps it on Save, then offers the next line until the buffer
// holds 200; Change edits the current row and closes on Save; Display shows it. Closing cancels
// a row not yet kept. A new line's price comes from the party's price level or its special price
// row (LookupUnitPrice); the amounts follow every change (RecalcLineAmounts). Field checks mark
// wrong fields and keep Save disabled while any is marked.
//
// The header values of the document (tax code, header GST, origin) are the entry form's, handed
// in with SetDocumentHeader before the dialog shows; without them the header counts as empty.
//
// With an items-to-invoice code in Tag the dialog edits one item of the items-to-invoice list
// instead (the list's current row when changing or displaying): a small header (debtor, date,
// reference and three flags) shows above the line, the line is kept in a buffer of its own, and
// Save writes the item and its user-log row to the table in one transaction. A change is refused
// when another workstation changed or deleted the item since the dialog read it; a changed item
// is then shown as stored.
// Display shows a navigator: over the document's lines, or over the items-to-invoice list; each
// move shows the line or item it stands on.
// The form owns its controls; the buffer belongs to the query module. User-interface thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/forms/entryform.h"
#include "documents/salesdetrules.h"
#include "documents/salesdetsave.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb {
class TTabraQuery;
}

namespace tb::documents {

class TfrmSalesd2 : public TEntryForm {
 public:
  TfrmSalesd2();
  ~TfrmSalesd2() override;

  TGroupBox grpHeader{this, "grpHeader"};  // items to invoice only
  TEdit edtArpcode{&grpHeader, "edtArpcode"};
  TEdit edtArpname{&grpHeader, "edtArpname"};
  TDateEdit datDate{&grpHeader, "datDate"};
  TEdit edtRef{&grpHeader, "edtRef"};
  TCheckBox chkRecurring{&grpHeader, "chkRecurring"};
  TCheckBox chkDnote{&grpHeader, "chkDnote"};
  TCheckBox chkConsol{&grpHeader, "chkConsol"};
  TGroupBox grpData{this, "grpData"};
  TEdit edtCode{&grpData, "edtCode"};
  TButton spdCheck{&grpData, "spdCheck"};
  TEdit edtName{&grpData, "edtName"};
  TEdit edtUms{&grpData, "edtUms"};
  TLabel lblQtyonhand{&grpData, "lblQtyonhand"};
  TEdit edtInvno{&grpData, "edtInvno"};
  TButton cmdInv{&grpData, "cmdInv"};
  TDateEdit datInvdate{&grpData, "datInvdate"};
  TEdit edtRemarks{&grpData, "edtRemarks"};
  TEdit edtMaindesc{&grpData, "edtMaindesc"};
  TMemo memAdddesc{&grpData, "memAdddesc"};
  TCheckBox chkEditdesc{&grpData, "chkEditdesc"};
  TGroupBox grpAmounts{this, "grpAmounts"};
  TMoneyEdit edtQty{&grpAmounts, "edtQty"};
  TMoneyEdit edtUnitp{&grpAmounts, "edtUnitp"};
  TMoneyEdit edtGrossamt{&grpAmounts, "edtGrossamt"};
  TMoneyEdit edtDiscprct{&grpAmounts, "edtDiscprct"};
  TLabel lblCdiscamt{&grpAmounts, "lblCdiscamt"};
  TMoneyEdit edtDiscamt{&grpAmounts, "edtDiscamt"};
  TEdit edtTaxcode{&grpAmounts, "edtTaxcode"};
  TLabel lblTaxdesc{&grpAmounts, "lblTaxdesc"};
  TMoneyEdit edtTaxamt{&grpAmounts, "edtTaxamt"};
  TEdit edtTotal{&grpAmounts, "edtTotal"};
  TEdit edtGlcode{&grpAmounts, "edtGlcode"};
  TLabel lblGlname{&grpAmounts, "lblGlname"};
  TDateEdit datExpdate{&grpAmounts, "datExpdate"};
  TCheckBox chkMancalc{&grpAmounts, "chkMancalc"};
  TCheckBox chkRefresh{&grpAmounts, "chkRefresh"};
  TDBNavigator dbNav{this, "dbNav"};  // display mode: walks the lines (or the items to invoice)
  TButton cmdForex{this, "cmdForex"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;  // after the controls: its labels leave first

  // The entry form's header values (borrowed; must outlive the dialog's run).
  void SetDocumentHeader(const std::map<std::string, Variant>* header) { header_ = header; }
  const TSalesKind& DocKind() const { return *kind_; }

  // --- Checks ("" when right)
  std::string CheckCode();  // the stock-code exit
  std::string CheckQty();
  std::string CheckUnitp();
  std::string CheckDiscount(TMoneyEdit& edit);
  std::string CheckTaxcode();
  std::string CheckTaxamt();
  std::string CheckGlcode();
  std::string CheckInvno();  // notes: the invoice the line applies to
  std::string CheckDebtor();    // items to invoice
  std::string CheckItemDate();  // items to invoice

  void RecalcLineAmounts();
  // Fills the note line from the invoice's line of its stock item (or, without one, sets the
  // account by the item or the kind's default).
  void CopyInvoiceLineToNote(const std::string& invoiceNumber);
  void spdCheckClick();
  void cmdForexClick();
  void cmdInvClick();
  void cmdOKClick();
  // The lines kept into the buffer in this run.
  int KeptLines() const { return kept_; }
  // Tests only: called as the line is about to be stored in the form's list; a throw there is a
  // line the dialog could not store.
  std::function<void()> FailLineStoreForTest;

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

 private:
  TTabraQuery& Lines() const;
  TTabraQuery* Buffer() const;  // the line being edited (null when none is open)
  bool Items() const { return kind_ != nullptr && kind_->Is(TSalesKindId::ItemToInvoice); }
  bool OpenItemBuffer();  // false: the item changed or shown is gone
  void LoadItemHeader();
  int32_t WriteItem();
  void LayOut();
  void LoadLineDefaults();
  void LoadLine();
  void ShowStockDetails(bool replace);
  void LookupPrice();
  void ApplyManCalc();
  void ShowTaxCode();
  void ShowGlCode();
  bool WriteLine();
  // The line the rows hold, with its stock record, discount and net amount worked out.
  TSalesLine LineToStore();
  static bool IsItemColumn(const std::string& column);  // the item-to-invoice header's columns
  void NextLine();
  Variant HeaderValue(const char* name) const;
  void ShowNavigatedRow();  // display mode: the line or item the navigator reached

  const TSalesKind* kind_ = nullptr;
  const std::map<std::string, Variant>* header_ = nullptr;
  std::string prevCode_;
  std::string prevInvno_;  // notes: the invoice number whose date the line took
  bool fromInvoice_ = false;  // the note line was just filled from an invoice
  int kept_ = 0;
  std::string savedTranType_;
  std::vector<std::pair<int32_t, int32_t>> csnLines_;  // (line record, stock record) of a delivery
  std::unique_ptr<TTabraQuery> itemBuffer_;  // items to invoice: the item being edited
  int32_t itemRecord_ = 0;                    // items to invoice: the item changed or shown
  TDataSource dtsNav_{nullptr};               // what the navigator walks
  // The line's fields the kind hides but still counts (the price's discount of a consignment
  // line, the tax code and amount with GST off): loaded and written, not laid out.
  TFieldSet hidden_;
};

}  // namespace tb::documents
