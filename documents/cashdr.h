// TfrmCashdr, the cash debtor's own details on a debtors' invoice to a cash debtor ("Changing
// Cash Debtor Details"): name, three address lines, contact and mobile, kept in the header values
// of the entry form (csarpname, csarpadd1 to csarpadd3, csarpcp, csarphp), handed in with
// SetHeader. "Sa&ve" keeps what was typed; Cancel leaves the header as it was.
// User-interface thread.
#pragma once

#include <map>
#include <string>

#include "app/forms/entryform.h"
#include "platform/rtl/variant.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"

namespace tb::documents {

class TfrmCashdr : public TEntryForm {
 public:
  TfrmCashdr();

  TGroupBox grpData{this, "grpData"};
  TEdit edtName{&grpData, "edtName"};
  TEdit edtAdd1{&grpData, "edtAdd1"};
  TEdit edtAdd2{&grpData, "edtAdd2"};
  TEdit edtAdd3{&grpData, "edtAdd3"};
  TEdit edtCp{&grpData, "edtCp"};
  TEdit edtHp{&grpData, "edtHp"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;

  void SetHeader(std::map<std::string, Variant>* header) { header_ = header; }
  void cmdOKClick();

 protected:
  void FirstShow() override;

 private:
  std::map<std::string, Variant>* header_ = nullptr;
};

}  // namespace tb::documents
