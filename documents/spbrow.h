// TfrmSpbrow: the one browse of the code tables. Its module code picks the list (spbrowrules.h):
// salesmen, debtors, creditors, stock categories, stock items, tax codes, GL transaction types,
// e-mail content templates and the e-invoice code lists. It opens the list's entry form for Add,
// Change and Display (forms of other areas through the screen registry by name), deletes a row
// that nothing uses (a debtor with its shipping addresses) with its user-log row in one
// transaction, runs the e-invoice readiness check of debtors, creditors and stock items, and
// offers the stock search and Add From for stock items. Under the grid of tax codes and stock
// items a bar shows the current row's validation error; purchase tax codes are drawn bold.
//
// A code the browse does not know shows the salesmen without any command but Close.
//
// Ownership: the list base (browseform.h) owns the grid and buttons; the form owns its extra
// buttons. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/forms/browseform.h"
#include "documents/spbrowrules.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"

namespace tb::documents {

inline constexpr const char* SRecordNotDeleted = "This record cannot be deleted at this time. Please try again later.";

class TfrmSpbrow : public TBrowseForm {
 public:
  explicit TfrmSpbrow(int32_t tag);
  ~TfrmSpbrow() override;

  TButton cmdAddFrom{this, "cmdAddFrom"};
  TButton cmdSearch{this, "cmdSearch"};
  TButton cmdEinvoice{this, "cmdEinvoice"};
  // Under the grid of tax codes and stock items: the current row's validation error.
  TPanel pnlValerror{this, "pnlValerror"};

  const TCodeList& List() const { return list_; }
  void cmdEinvoiceClick();
  void cmdSearchClick();
  void cmdAddFromClick();

 protected:
  std::unique_ptr<TForm> NewDetailForm(TEntryMode mode, int32_t key) override;
  bool MayOpenDetail(TEntryMode mode, int64_t code) override;
  void DeleteRecord(int32_t key) override;
  void FirstShow() override;

 private:
  void OpenCompanions(bool open);
  void PlaceErrorBar();
  void ShowRowError();

  TCodeList list_;
  std::vector<std::string> opened_;
  bool deleted_ = false;
};

}  // namespace tb::documents
