// TfrmItem2invb, "Manage Items To Invoice": the items kept for debtors until they are billed
// (table item2inv), and the commands that turn them into invoices.
//
//  - Add, Change and Display open the line dialog in its items-to-invoice mode (by name through
//    the screen registry, "TfrmSalesd2", with the mode's code); it writes the item itself. While
//    the line dialog does not know the item codes, the user is told the function is not
//    available. Change and Delete refuse an item dated on or before the GST lock date while the
//    lock is on.
//  - Delete asks once and deletes the item with its user-log row in one transaction.
//  - List and Print open the report dialog with their codes.
//  - Create makes one unnumbered invoice per debtor in the temporary batch (item2invbrules.h),
//    Remove takes the created invoices away again, Invoices opens the transaction manager on
//    them (code 1002145), where "P&ost To" numbers and posts them.
//
// The form owns its controls; the list is the shared query of the items. User-interface thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/forms/browseform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/labels.h"

namespace tb::documents {

// The names the items list opens screens by.
inline constexpr const char* kLineDialogScreen = "TfrmSalesd2";
inline constexpr const char* kManagerScreen = "TfrmRctbrow";

class TfrmItem2invb : public TBrowseForm {
 public:
  TfrmItem2invb();
  ~TfrmItem2invb() override;

  TButton cmdList{this, "cmdList"};
  TButton cmdPrint{this, "cmdPrint"};
  TButton cmdCreate{this, "cmdCreate"};
  TButton cmdRemove{this, "cmdRemove"};
  TButton cmdInvoice{this, "cmdInvoice"};
  TLabel staStatus{this, "staStatus"};
  TProgressBar prgGauge{this, "prgGauge"};

  // --- Commands (the buttons run these; tests call them as a person clicks)
  void cmdListClick() { ListOrPrint(false); }
  void cmdPrintClick() { ListOrPrint(true); }
  void cmdCreateClick();
  void cmdRemoveClick();
  void cmdInvoiceClick();

 protected:
  bool MayOpenDetail(TEntryMode mode, int64_t code) override;
  std::unique_ptr<TForm> NewDetailForm(TEntryMode mode, int32_t key) override;
  std::string DeleteRefusal(int32_t key) override;

 private:
  void ListOrPrint(bool print);
  void PlaceStatus();
  // The current item is dated on or before the GST lock date while the lock is on.
  bool CurrentGstLocked();
};

}  // namespace tb::documents
