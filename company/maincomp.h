// TfrmMaincomp: the company list window. It shows the entries of the program directory's company
// list grouped by company name, switches the running program to another company directory
// ("select", with a log-in to the new company) and maintains the list: delete, hide, verify.
// Tag 5000015 manages the list, 5000020 only selects.
//
// A switch is all or nothing: the databases, the data directory, the default-company flag, the
// display name and the current batch come back as they were when the new company's directory
// cannot be prepared or nobody logs in to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/helpers/modulecodes.h"
#include "company/codirops.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/form.h"

namespace tb {

class TTabraQuery;

inline constexpr int32_t kManageCompanies = code::CompanyDataManage;
inline constexpr int32_t kSelectCompany = code::SelectCompany;

// One entry of the company list.
struct TColistEntry {
  int32_t Record = 0;
  std::string Cocode;
  int32_t Yearend = 0;
  std::string Coname;  // as listed (single "&")
  std::string Dirname;
  std::string Altdirname;
  bool Defcompany = false;
  bool Hide = false;
};

// Switches the program to the entry's directory and asks for a log-in there. True when the
// program now works in it; false (everything restored) when it does not. `hideList` and
// `showList` hide the caller's window during the log-in and bring it back after a failure.
bool SwitchCompany(const TColistEntry& entry, const TDirectoryProgress& progress,
                   const std::function<void()>& hideList = {}, const std::function<void()>& showList = {});

class TfrmMaincomp : public TForm {
 public:
  TfrmMaincomp();
  ~TfrmMaincomp() override;

  TDBGrid grdGrid;
  TButton cmdSelect, cmdAdd, cmdAddfrom, cmdChange, cmdDisplay, cmdDelete, cmdHide, cmdVerify, cmdCosele,
      cmdCancel;
  TCheckBox chkShowall;
  TStatusBar staBar;
  TProgressBar gauPrg;

  void FormShow();
  void FormCloseQuery(bool& canClose);
  void FormClose();
  void cmdSelectClick();
  void cmdDeleteClick();
  void cmdHideClick();
  void cmdVerifyClick();
  void chkShowallClick();
  // Add, Add From, Change, Display: the entry form opened with the module code.
  void EntryClick(int32_t code);
  void cmdCoseleClick();

  bool SelectMode() const { return Tag() == kSelectCompany; }
  // The entry of the current row (Record 0 when there is none).
  TColistEntry Current() const;

 private:
  TDirectoryProgress Progress();
  void Reload(int32_t record);

  TTabraQuery* list_ = nullptr;
  std::unique_ptr<TDataSource> source_;
  bool firstShow_ = true;
};

}  // namespace tb
