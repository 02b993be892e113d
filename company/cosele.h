// TfrmCosele, "Manage Company Names": the company names under which the company list files its
// entries. Adds and changes names (TfrmCoseled) and deletes a name no entry uses, never the last
// one. Works on the shared company-names list the company list window keeps open; the caller
// reads DataChanged afterwards.
#pragma once

#include <cstdint>
#include <memory>

#include "app/helpers/modulecodes.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/form.h"

namespace tb {

class TTabraQuery;

inline constexpr int32_t kCompanyNames = code::CompanyNamesManage;
inline constexpr int32_t kCompanyNameDelete = code::CompanyNamesDelete;

class TfrmCosele : public TForm {
 public:
  TfrmCosele();
  ~TfrmCosele() override;

  TDBGrid grdGrid;
  TButton cmdAdd, cmdChange, cmdDelete, cmdCancel;

  void FormShow();
  void FormClose();
  void NameClick(int32_t code);  // Add (5000205) or Change (5000210)
  void cmdDeleteClick();

 private:
  int NameCount() const;
  int32_t CurrentRecord() const;
  void UpdateButtons();

  TTabraQuery* names_ = nullptr;
  std::unique_ptr<TDataSource> source_;
  bool firstShow_ = true;
};

}  // namespace tb
